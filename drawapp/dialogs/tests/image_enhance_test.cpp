// Image enhancement: the option rules, the previews' sizes, and the result
// as the bridge makes it from a 24-bit copy of the source at any depth.
#include "dialogs_env.h"

#include "dialogs/image_enhance_dlg.h"
#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"
#include "win/kernel_testing.h"
#include "win/module.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// Registry section of the dialog's options; settings() writes them before a dialog is constructed.
constexpr const char* kEnhanceKey = "Dialogs\\VTI";
constexpr int kColorCast = 4012, kNone = 4013, kAutomatic = 4023, kManual = 4024, kSharp = 4025, kVivid = 4026;

// A dark picture with a ramp, which the enhancement changes.
short darkPicture(int w, int h, int bpp = 24)
{
    // Filled as 24-bit at first whatever depth is asked for, as the loop writes three bytes a
    // pixel. The caller owns the image returned; 0 means that it could not be created.
    const short image = KBLCreateImage(w, h, 24);
    if (image <= 0) return 0;
    BYTE* bits = KBLGetBits(image);
    // Rows are stepped by the scan width, which can be larger than w * 3 because of padding.
    const int scan = KBLGetScanBytes(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = bits + y * scan + x * 3;
            // The three channels stay within 20 to 59, 30 to 59 and 25 to 74, so the picture has
            // no bright pixel and leaves the enhancement something to do.
            p[0] = BYTE(20 + x % 40);
            p[1] = BYTE(30 + y % 30);
            p[2] = BYTE(25 + (x + y) % 50);
        }
    if (bpp == 24) return image;
    const short converted = KBLColorConvert(image, bpp, KBL_DITHER_NONE, KBL_PALETTE_ADAPTIVE, FALSE, 0, nullptr);
    // The 24-bit original is released here and ownership passes to the converted image.
    KBLDeleteImage(image);
    return converted;
}

std::vector<BYTE> bitsOf(short image)
{
    // There is no null check, so the image has to be valid; the tests assert that for their
    // pictures first.
    const BYTE* bits = KBLGetBits(image);
    return std::vector<BYTE>(bits, bits + KBLSizeImage(image));
}

// The bridge's own automatic enhancement of a 24-bit copy (through the
// dialog's names for the bridge's records, as the dialog calls it).
__attribute__((no_sanitize("function"))) std::vector<BYTE> bridgeAuto(short source)
{
    HMODULE bridge = ::LoadLibraryA((std::string(kvModuleFolder()) + "/VtiBridge.dll").c_str());
    if (!bridge) return {};
    auto get = reinterpret_cast<EnhanceBridgeEntry>(::GetProcAddress(bridge, "VtiGetInterface"));
    EnhanceBridgeTable table{};
    // The size is filled in before the table goes to the bridge, which fills in the entries.
    table.size = sizeof table;
    std::vector<BYTE> out;
    // The bridge changes the pixels in place, so it gets a copy and the source stays as it was for
    // the dialog.
    const short copy = KBLbpp(source) == 24 ? KBLCreateImageFrom(source, 0)
                                            : KBLColorConvert(source, 24, KBL_DITHER_NONE, 0, FALSE, 0, nullptr);
    if (get && get(&table) && copy > 0) {
        // The record points straight at the copy's pixels, so the copy may be deleted only after
        // bitsOf has taken the result.
        EnhanceImageDesc desc{KBLWidth(copy), KBLHeight(copy), KBLGetBits(copy)};
        if (table.autoEnhance(&desc)) out = bitsOf(copy);
    }
    if (copy > 0) KBLDeleteImage(copy);
    ::FreeLibrary(bridge);
    return out;
}

// Mode 0 is automatic and 1 manual. The three switches are cleared, so manual mode with filter 0
// starts with nothing chosen.
void settings(int mode, int filter = 0)
{
    SaveRegInt(kEnhanceKey, "AutoEnhance", mode, 0);
    SaveRegInt(kEnhanceKey, "Filter", filter, 0);
    SaveRegBOOL(kEnhanceKey, "ColorCast", 0, 0);
    SaveRegBOOL(kEnhanceKey, "Sharp", 0, 0);
    SaveRegBOOL(kEnhanceKey, "Vivid", 0, 0);
}

} // namespace

TEST(ImageEnhance, ManualWithoutChoiceDisablesOkAndAutomaticDisablesTheOptions)
{
    ASSERT_TRUE(started());
    const short picture = darkPicture(120, 90);
    ASSERT_GT(picture, 0);
    settings(1);
    CImageEnhanceDlg dlg(nullptr, picture);
    ASSERT_TRUE(dlg.BridgeLoaded());
    struct State {
        bool ok, options;
        bool same;
    } manual{}, automatic{};
    // Read inside the running dialog, since windows and previews belong to it; the values are
    // compared after it has closed.
    auto state = [&](CDialog& d) {
        State s{};
        s.ok = ::IsWindowEnabled(item(d, IDOK));
        s.options = true;
        // True only when all four controls are enabled, so one disabled control is enough to make
        // it false.
        for (int id : {kColorCast, kNone, kSharp, kVivid}) s.options = s.options && ::IsWindowEnabled(item(d, id));
        // Byte for byte equality of the two previews stands for "nothing enhanced"; a missing
        // enhanced preview counts as different.
        s.same = dlg.EnhancedPreview() && bitsOf(dlg.EnhancedPreview()) == bitsOf(dlg.SourcePreview());
        return s;
    };
    const INT_PTR result = runModal(dlg, [&](CDialog& d) {
        manual = state(d);
        ::SendMessageA(item(d, kAutomatic), BM_CLICK, 0, 0);
        // Lets pending messages run, so that the state is read after the switch to automatic has
        // taken effect.
        drain();
        automatic = state(d);
        EXPECT_TRUE(screenshot(d.m_hWnd, "image_enhance_dialog"));
        ::SendMessageA(item(d, kManual), BM_CLICK, 0, 0);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.GetResultImage(), 0);
    EXPECT_FALSE(manual.ok);
    EXPECT_TRUE(manual.options);
    EXPECT_TRUE(manual.same);
    EXPECT_TRUE(automatic.ok);
    EXPECT_FALSE(automatic.options);
    EXPECT_FALSE(automatic.same);
    KBLDeleteImage(picture);
}

TEST(ImageEnhance, OkGivesTheBridgesEnhancementOfATwentyFourBitCopy)
{
    ASSERT_TRUE(started());
    for (int bpp : {24, 8}) {
        SCOPED_TRACE(bpp);
        const short picture = darkPicture(64, 48, bpp);
        ASSERT_GT(picture, 0);
        ASSERT_EQ(KBLbpp(picture), bpp);
        // Made from the same picture before the dialog sees it. An empty vector means the bridge
        // gave no result, so the next line stops the test there.
        const std::vector<BYTE> expected = bridgeAuto(picture);
        ASSERT_FALSE(expected.empty());
        settings(0);
        CImageEnhanceDlg dlg(nullptr, picture);
        EXPECT_EQ(runModal(dlg, [](CDialog& d) { d.PostMessage(WM_COMMAND, IDOK); }), IDOK);
        // The result belongs to the caller, who deletes it below along with the source.
        const short made = dlg.GetResultImage();
        ASSERT_GT(made, 0);
        EXPECT_EQ(KBLbpp(made), 24);
        EXPECT_EQ(bitsOf(made), expected);
        KBLDeleteImage(made);
        KBLDeleteImage(picture);
    }
}

TEST(ImageEnhance, PreviewsKeepSmallAndOneWayLargePicturesAndShrinkLargeOnes)
{
    ASSERT_TRUE(started());
    settings(0);
    struct Case {
        int w, h;
        // Shrinking needs both sides too large: 2000x40 is wider than the box but keeps its size,
        // while 1600x1200 exceeds it both ways.
        bool scaled;
    } cases[] = {{40, 30, false}, {2000, 40, false}, {1600, 1200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const short picture = darkPicture(c.w, c.h);
        ASSERT_GT(picture, 0);
        CImageEnhanceDlg dlg(nullptr, picture);
        int w = 0, h = 0, areaW = 0, areaH = 0;
        bool same = false;
        runModal(dlg, [&](CDialog& d) {
            same = bitsOf(dlg.SourcePreview()) == bitsOf(picture);
            w = KBLWidth(dlg.SourcePreview());
            h = KBLHeight(dlg.SourcePreview());
            RECT box{};
            ::GetClientRect(item(d, 4020), &box);
            // The picture area is the box's client area less 4 pixels in each direction.
            areaW = box.right - 4;
            areaH = box.bottom - 4;
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
        if (c.scaled) {
            EXPECT_LE(w, areaW);
            EXPECT_LE(h, areaH);
            // With the proportions kept, one side normally reaches the box before the other, so it
            // is enough that either comes within a pixel of its limit.
            EXPECT_TRUE(w >= areaW - 1 || h >= areaH - 1) << w << "x" << h << " in " << areaW << "x" << areaH;
        } else {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            EXPECT_TRUE(same);
        }
        KBLDeleteImage(picture);
    }
}

TEST(ImageEnhance, WithoutTheBridgeModuleOkGivesNoImage)
{
    ASSERT_TRUE(started());
    // A copy of the module folder without the bridge, the module folder while the test runs.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir bin(QStringLiteral(KDRAW_BIN_DIR));
    // The modules are linked, not copied, into the temporary folder, and the bridge is the one
    // left out.
    for (const QString& name : bin.entryList(QDir::Files))
        if (name != QLatin1String("VtiBridge.dll"))
            ASSERT_TRUE(QFile::link(bin.filePath(name), folder.filePath(name))) << name.toStdString();
    // Set before the dialog is constructed, because BridgeLoaded() is asked right after
    // construction.
    kvSetModuleFolderForTesting(folder.path().toUtf8().constData());
    const short picture = darkPicture(64, 48);
    ASSERT_GT(picture, 0);
    settings(0);
    {
        // The inner block destroys the dialog before the module folder is changed back.
        CImageEnhanceDlg dlg(nullptr, picture);
        EXPECT_FALSE(dlg.BridgeLoaded());
        EXPECT_EQ(runModal(dlg, [](CDialog& d) { d.PostMessage(WM_COMMAND, IDOK); }), IDOK);
        // OK still closes the dialog with IDOK, so callers have to test the image for 0 and not
        // rely on the return value.
        EXPECT_EQ(dlg.GetResultImage(), 0);
    }
    // Null ends the override while the temporary folder still exists; QTemporaryDir removes it
    // when the test returns.
    kvSetModuleFolderForTesting(nullptr);
    KBLDeleteImage(picture);
}
