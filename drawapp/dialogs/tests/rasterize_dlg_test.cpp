// The Rasterize dialog: the fresh defaults, the enabling rules, the user
// resolution clamped on reading, and Cancel storing nothing.
#include "dialogs_env.h"

#include "dialogs/rasterize_dlg.h"

#include "kmf/runtime/reg_settings.h"
#include "win/registry.h"

#include <gtest/gtest.h>

using namespace dlgtest;

namespace {

constexpr const char* kRasterKey = "Dialogs\\Rasterize";
constexpr int kRasterEightBits = 1607, kRasterGreyCheck = 1613, kRasterDiffusion = 1621, kRasterAdaptive = 1618,
              kRasterUserDefined = 1612, kRasterUserDpi = 1623, kRasterPaper = 1602, kRasterTrueColor = 1605,
              kRasterDpi75 = 1611, kRasterQuality = 1609, kRasterCyan = 1608;

// Deletes the dialog's key so that the next dialog finds nothing stored. The result is ignored
// because the key may not exist yet, and the root key is opened and closed here.
void forgetSettings()
{
    if (HKEY root = GetRegRootKey(0)) {
        ::RegDeleteKeyA(root, kRasterKey);
        ::RegCloseKey(root);
    }
}

bool rasterEnabled(CDialog& d, int id)
{
    return ::IsWindowEnabled(item(d, id)) != 0;
}

// The click is sent, so the dialog's handler has finished on return and the enabled states can be
// read at once.
void rasterClick(CDialog& d, int id)
{
    ::SendMessageA(item(d, id), BM_CLICK, 0, 0);
}

} // namespace

// Reads the dialog with no stored settings and cancels. Diffusion and Adaptive must be checked and
// yet disabled: a choice that does not apply at 24 bits is still kept and shown.
TEST(Rasterize, AFreshInstallOpensOnItsDefaults)
{
    ASSERT_TRUE(started());
    forgetSettings();
    CRasterizeDlg dlg;
    runModal(dlg, [&](CDialog& d) {
        for (int id : {kRasterTrueColor, kRasterDpi75, kRasterDiffusion, kRasterAdaptive, kRasterPaper})
            EXPECT_TRUE(isChecked(item(d, id))) << id;
        EXPECT_EQ(text(item(d, kRasterQuality)), "Anti-Aliasing");
        // Dithering and palette mean nothing at 24 bits; separations are off.
        EXPECT_FALSE(rasterEnabled(d, kRasterDiffusion));
        EXPECT_FALSE(rasterEnabled(d, kRasterAdaptive));
        EXPECT_FALSE(rasterEnabled(d, kRasterGreyCheck));
        EXPECT_FALSE(rasterEnabled(d, kRasterCyan));
        EXPECT_FALSE(rasterEnabled(d, kRasterUserDpi));
        EXPECT_TRUE(screenshot(d.m_hWnd, "rasterize_dialog"));
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
}

TEST(Rasterize, GreyScaleAtEightBitsTakesDitheringAndPaletteAway)
{
    ASSERT_TRUE(started());
    forgetSettings();
    CRasterizeDlg dlg;
    std::vector<bool> states;
    const INT_PTR result = runModal(dlg, [&](CDialog& d) {
        // Each look adds two values: whether the grey box is enabled, and whether dithering and
        // palette are both enabled. The three looks come after choosing eight bits, after grey on
        // and after grey off again.
        auto look = [&] {
            states.push_back(rasterEnabled(d, kRasterGreyCheck));
            states.push_back(rasterEnabled(d, kRasterDiffusion) && rasterEnabled(d, kRasterAdaptive));
        };
        rasterClick(d, kRasterEightBits);
        look();
        rasterClick(d, kRasterGreyCheck);
        look();
        rasterClick(d, kRasterGreyCheck);
        look();
        // The fourth click leaves grey scale on, so OK has a changed value to store.
        rasterClick(d, kRasterGreyCheck);
        d.PostMessage(WM_COMMAND, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(states, (std::vector<bool>{true, true, true, false, true, true}));
    // Depth 1 is the eight-bit choice, and the same number is written under "BPP".
    EXPECT_EQ(dlg.m_nDepth, 1);
    EXPECT_EQ(dlg.m_bGreyScale, 1);
    EXPECT_EQ(LoadRegInt(kRasterKey, "BPP", -1, 0, 0, 0), 1);
    EXPECT_EQ(LoadRegBOOL(kRasterKey, "Grayscale", -1, 0), 1);
}

// A stored resolution opens held to 1 to 999: 0 shows 1, 5000 shows 999, and 600 stays.
TEST(Rasterize, StoredUserResolutionOpensInRangeAndCancelStoresNothing)
{
    ASSERT_TRUE(started());
    struct Case {
        int stored;
        int shown;
    } cases[] = {{0, 1}, {5000, 999}, {600, 600}};
    for (const Case& c : cases) {
        forgetSettings();
        SaveRegInt(kRasterKey, "User DPI", c.stored, 0);
        // DPI choice 2 is the user-defined one, and it is what enables the resolution field.
        SaveRegInt(kRasterKey, "DPI", 2, 0);
        CRasterizeDlg dlg;
        int shown = 0;
        bool userEnabled = false;
        runModal(dlg, [&](CDialog& d) {
            shown = std::stoi(text(item(d, kRasterUserDpi)));
            userEnabled = rasterEnabled(d, kRasterUserDpi);
            // These two clicks give Cancel something to throw away, a new depth and a new
            // resolution choice.
            rasterClick(d, kRasterEightBits);
            rasterClick(d, kRasterDpi75);
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
        EXPECT_EQ(shown, c.shown) << c.stored;
        EXPECT_TRUE(userEnabled);
        EXPECT_EQ(LoadRegInt(kRasterKey, "User DPI", -1, 0, 0, 0), c.stored);
        EXPECT_EQ(LoadRegInt(kRasterKey, "DPI", -1, 0, 0, 0), 2);
        // forgetSettings removed the key and the test never writes "BPP", so getting the default
        // of -1 back proves that the eight-bit click was not stored.
        EXPECT_EQ(LoadRegInt(kRasterKey, "BPP", -1, 0, 0, 0), -1);
    }
}
