// The Gradient Fill page inside Edit Fill and the Fractal Fill dialog: the
// stops repaired on first showing, edits stored as whole numbers, the
// controls each gradient type uses, the ramp's colour questions, and the
// plasma texture coloured through the ramp.
#include "dialogs_env.h"

#include "dialogs/color_questions.h"
#include "dialogs/edit_fill_dlg.h"
#include "dialogs/fractal_fill_dlg.h"

#include "controls/color_ramp.h"
#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dlgtest;

namespace {

constexpr UINT kFillTypes = 45248;
// Controls of the gradient page, apart from kLevel, which is the text box of the level dialog.
constexpr int kCenterX = 1247, kCenterY = 1258, kAngle = 1239, kStartButton = 1254, kEndButton = 1245, kRemove = 1243,
              kAdd = 1238, kLevel = 1733;

// The controls are children of the page, not of the Edit Fill dialog around it, so the page's
// window is the one to ask.
HWND gradItem(CEditFillDlg& d, int id)
{
    return ::GetDlgItem(d.m_GradPage.m_hWnd, id);
}

void chooseKind(CEditFillDlg& d, int index)
{
    // SetCurSel does not notify the dialog; the message sent next makes it switch to the page of
    // the chosen kind.
    d.m_TypeCombo.SetCurSel(index);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kFillTypes, CBN_SELCHANGE), LPARAM(d.m_TypeCombo.m_hWnd));
}

// The level dialog that opens next is answered with a level and OK; its
// starting text is kept.
void answerLevel(HWND over, const char* level, std::string* start)
{
    // Call it before the click that opens the level dialog. start may be null; otherwise it has to
    // live until the popup has been answered.
    onNextPopup(over, [level, start](HWND popup) {
        // Read before the next line overwrites the text.
        if (start) *start = text(::GetDlgItem(popup, kLevel));
        setText(::GetDlgItem(popup, kLevel), level);
        ::PostMessageA(popup, WM_COMMAND, IDOK, 0);
    });
}

class GradientFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // The ramp asks for colours through one global function, so TearDown sets it back to null
        // for the tests that follow.
        SetRampColorQuestion(&AskFillColor);
    }
    void TearDown() override { SetRampColorQuestion(nullptr); }
    Document document;
};

TEST_F(GradientFill, TheStopsAreRepairedWhenThePageFirstShowsAndEditsStoreWholeNumbers)
{
    // An empty list and a list with one stop have to end the same way: white at 0 and black at
    // 100. The lone stop at 40 is not kept.
    for (const int stops : {0, 1}) {
        CFillValue v;
        v.m_nType = FILL_LINEAR;
        if (stops) v.InsertStop(CColor(DWORD(RGB(9, 9, 9))), 40, TRUE);
        CEditFillDlg dlg(nullptr, &v, TRUE);
        runModal(dlg, [&](CDialog& base) {
            // runModal passes the dialog as its base class; the cast holds because the object is
            // the CEditFillDlg given to it.
            auto& d = static_cast<CEditFillDlg&>(base);
            EXPECT_EQ(d.m_Sheet.GetActiveIndex(), 2);
            if (stops == 0) EXPECT_TRUE(screenshot(d.m_hWnd, "edit_fill_gradient"));
            setText(gradItem(d, kAngle), "12.7");
            d.PostMessage(WM_COMMAND, IDOK);
        });
        ASSERT_EQ(v.GetStopCount(), 2u) << stops;
        EXPECT_EQ(DWORD(v.GetStops()[0].color), DWORD(RGB(255, 255, 255)));
        EXPECT_EQ(v.GetStops()[0].position, 0u);
        EXPECT_EQ(DWORD(v.GetStops()[1].color), DWORD(RGB(0, 0, 0)));
        EXPECT_EQ(v.GetStops()[1].position, 100u);
        EXPECT_EQ(v.m_nAngle, 12) << "truncated";
    }
}

TEST_F(GradientFill, EachTypeEnablesTheCentreAndTheAngleItUses)
{
    struct Case {
        int index; // the kind in the combo's order
        bool centre, angle;
    };
    CFillValue v;
    v.m_nType = FILL_LINEAR;
    CEditFillDlg dlg(nullptr, &v, TRUE);
    runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CEditFillDlg&>(base);
        // Linear, conical, radial, rectangular, cross-shaped, flexible.
        for (const Case& c : {Case{2, false, true}, Case{3, true, true}, Case{4, true, false}, Case{5, true, true},
                              Case{6, true, true}, Case{7, true, false}}) {
            chooseKind(d, c.index);
            EXPECT_EQ(::IsWindowEnabled(gradItem(d, kCenterX)) != 0, c.centre) << c.index;
            EXPECT_EQ(::IsWindowEnabled(gradItem(d, kCenterY)) != 0, c.centre) << c.index;
            EXPECT_EQ(::IsWindowEnabled(gradItem(d, kAngle)) != 0, c.angle) << c.index;
        }
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
}

TEST_F(GradientFill, ATransparencyAsksForLevelsAndRemoveKeepsTheEndStops)
{
    CFillValue v;
    v.m_nType = FILL_RADIAL;
    v.InsertStop(CColor(DWORD(RGB(128, 128, 128))), 0, TRUE);
    v.InsertStop(CColor(DWORD(RGB(128, 128, 128))), 100, TRUE);
    CEditFillDlg dlg(nullptr, &v, FALSE);
    std::string addStart;
    runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CEditFillDlg&>(base);
        ::SendMessageA(gradItem(d, kRemove), BM_CLICK, 0, 0);
        // The two stops present are the ends, so a click on Remove changes nothing.
        EXPECT_EQ(v.GetStopCount(), 2u);
        // Each answer is prepared before its click. Levels become greys: 100 gives 255, 0 gives 0,
        // and 40 gives 255 * 0.4 = 102.
        answerLevel(d.m_hWnd, "100", nullptr);
        ::SendMessageA(gradItem(d, kStartButton), BM_CLICK, 0, 0);
        answerLevel(d.m_hWnd, "0", nullptr);
        ::SendMessageA(gradItem(d, kEndButton), BM_CLICK, 0, 0);
        // The ramp's own question: a level, starting at 50.
        answerLevel(d.m_hWnd, "40", &addStart);
        ::SendMessageA(gradItem(d, kAdd), BM_CLICK, 0, 0);
        d.PostMessage(WM_COMMAND, IDOK);
    });
    ASSERT_EQ(v.GetStopCount(), 3u);
    EXPECT_EQ(DWORD(v.GetStops()[0].color), DWORD(RGB(255, 255, 255)));
    EXPECT_EQ(DWORD(v.GetStops()[2].color), DWORD(RGB(0, 0, 0)));
    EXPECT_EQ(addStart, " 50%");
    // The added stop lands midway between the ends at 0 and 100.
    EXPECT_EQ(v.GetStops()[1].position, 50u);
    EXPECT_EQ(DWORD(v.GetStops()[1].color), DWORD(RGB(102, 102, 102)));
}

// ---- fractal fill ----

std::vector<BYTE> pixels(short image)
{
    // A null pointer, as for a missing image, gives an empty vector; the texture test checks for
    // that, since two empty vectors would compare equal.
    const BYTE* bits = KBLGetBits(image);
    return bits ? std::vector<BYTE>(bits, bits + KBLSizeImage(image)) : std::vector<BYTE>{};
}

CFillValue redToBlue()
{
    // The type is left as the constructor sets it, which the test below finds to be FILL_SOLID.
    CFillValue v;
    v.InsertStop(CColor(DWORD(RGB(255, 0, 0))), 0, TRUE);
    v.InsertStop(CColor(DWORD(RGB(0, 0, 255))), 100, TRUE);
    return v;
}

TEST_F(GradientFill, OkWithoutATextureHandsBackNoneAndTheSettingsAreReadClamped)
{
    // Both stored values are out of range on purpose: resolution 5 is read as 2, the highest, and
    // optimize 3 as plain true.
    SaveRegInt("Dialogs\\Fractal", "resolution", 5, 0);
    SaveRegInt("Dialogs\\Fractal", "optimize", 3, 0);
    CFillValue source = redToBlue();
    CFractalFillDlg dlg(nullptr, &source);
    int resolution = -1;
    bool optimize = false;
    EXPECT_EQ(runModal(dlg,
                       [&](CDialog& d) {
                           resolution = dlg.m_nResolution;
                           optimize = isChecked(item(d, 1273));
                           EXPECT_TRUE(isChecked(item(d, 1280)));
                           EXPECT_TRUE(screenshot(d.m_hWnd, "fractal_fill_dialog"));
                           ::SendMessageA(item(d, 1278), BM_CLICK, 0, 0);
                           d.PostMessage(WM_COMMAND, IDOK);
                       }),
              IDOK);
    EXPECT_EQ(resolution, 2);
    EXPECT_TRUE(optimize);
    EXPECT_EQ(dlg.m_hTexture, 0);
    // The click on 1278 chose resolution 0, so OK replaces the stored 5.
    EXPECT_EQ(LoadRegInt("Dialogs\\Fractal", "resolution", 9, 0, 0, 0), 0) << "written on OK";
    // The caller's own stops stay as they were.
    ASSERT_EQ(source.GetStopCount(), 2u);
    EXPECT_EQ(source.m_nType, FILL_SOLID);
    // Cancel writes nothing.
    CFractalFillDlg cancelled(nullptr, &source);
    // The other resolution button is clicked before Cancel, so the stored 0 would change if Cancel
    // saved anything.
    runModal(cancelled, [](CDialog& d) {
        ::SendMessageA(item(d, 1279), BM_CLICK, 0, 0);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(LoadRegInt("Dialogs\\Fractal", "resolution", 9, 0, 0, 0), 0);
}

TEST_F(GradientFill, TheTextureKeepsItsHeightsAcrossRecalculationsAndTakesTheRampsColours)
{
    for (const int resolution : {0, 1, 2}) {
        SaveRegInt("Dialogs\\Fractal", "resolution", resolution, 0);
        CFillValue source = redToBlue();
        CFractalFillDlg dlg(nullptr, &source);
        std::vector<BYTE> first, second, regenerated;
        COLORREF middle = 0, last = 0, firstEntry = 0;
        runModal(dlg, [&](CDialog& d) {
            ::SendMessageA(item(d, 1277), BM_CLICK, 0, 0);
            // The bytes are copied at once, because the next recalculation may replace the image
            // behind m_hTexture.
            first = pixels(dlg.m_hTexture);
            ::SendMessageA(item(d, 1277), BM_CLICK, 0, 0);
            second = pixels(dlg.m_hTexture);
            // The palette is read while the ramp still runs from red to blue; the end colour turns
            // green just below.
            firstEntry = KBLGetColorFromPalette(dlg.m_hTexture, 0);
            middle = KBLGetColorFromPalette(dlg.m_hTexture, 128);
            last = KBLGetColorFromPalette(dlg.m_hTexture, 255);
            // New colours, the same heights.
            dlg.m_Ramp.SetEndColor(CColor(DWORD(RGB(0, 255, 0))));
            ::SendMessageA(item(d, 1277), BM_CLICK, 0, 0);
            // The image has 8 bits a pixel, so the pixels are palette indexes, the heights. New
            // colours change the palette and leave these bytes as they were.
            EXPECT_EQ(pixels(dlg.m_hTexture), first);
            EXPECT_EQ(KBLGetColorFromPalette(dlg.m_hTexture, 255), RGB(0, 255, 0));
            // A seed outside the drawn range: the next is another.
            dlg.m_nSeed = 200;
            ::SendMessageA(item(d, 1272), BM_CLICK, 0, 0);
            regenerated = pixels(dlg.m_hTexture);
            d.PostMessage(WM_COMMAND, IDOK);
        });
        ASSERT_NE(dlg.m_hTexture, 0);
        // Resolutions 0, 1 and 2 give sides of 100, 200 and 300 pixels.
        const int side = CFractalFillDlg::SizeOfResolution(resolution);
        EXPECT_EQ(side, 100 * (resolution + 1));
        EXPECT_EQ(KBLWidth(dlg.m_hTexture), side);
        EXPECT_EQ(KBLHeight(dlg.m_hTexture), side);
        EXPECT_EQ(KBLbpp(dlg.m_hTexture), 8);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, second);
        EXPECT_NE(regenerated, first);
        // Entry i is the ramp's colour at i / 2.55 percent.
        EXPECT_EQ(firstEntry, RGB(255, 0, 0));
        EXPECT_EQ(last, RGB(0, 0, 255));
        // Entry 128 lies at 128 / 2.55 = 50.2 percent, so t is about 0.502 and the colour about
        // red 127, blue 128. The tolerance of 1 leaves room for rounding.
        const double t = (128 / 2.55) / 100.0;
        EXPECT_NEAR(GetRValue(middle), 255 * (1 - t), 1.0);
        EXPECT_NEAR(GetBValue(middle), 255 * t, 1.0);
        // The dialog keeps the texture in m_hTexture and does not put it into the fill it was
        // given; the caller has to fetch it.
        EXPECT_EQ(source.m_hBitmap, 0);
    }
}

TEST_F(GradientFill, TheBitmapPageTakesTheTextureOver)
{
    // Resolution 0 is stored so that the nested dialog makes the 100-pixel texture checked at the
    // end.
    SaveRegInt("Dialogs\\Fractal", "resolution", 0, 0);
    CFillValue v = redToBlue();
    v.m_nType = FILL_BITMAP;
    CEditFillDlg dlg(nullptr, &v, TRUE);
    runModal(dlg, [&](CDialog& base) {
        auto& d = static_cast<CEditFillDlg&>(base);
        // The nested dialog is answered in two steps: 1277 calculates the texture, then OK hands
        // it back. OK without the first step would give no texture.
        onNextPopup(d.m_hWnd, [](HWND fractal) {
            ::SendMessageA(::GetDlgItem(fractal, 1277), BM_CLICK, 0, 0);
            ::PostMessageA(fractal, WM_COMMAND, IDOK, 0);
        });
        ::SendMessageA(::GetDlgItem(d.m_BitmapPage.m_hWnd, 1120), BM_CLICK, 0, 0);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d.m_BitmapPage.m_hWnd, 1128)));
        d.PostMessage(WM_COMMAND, IDOK);
    });
    ASSERT_NE(v.m_hBitmap, 0);
    EXPECT_EQ(KBLWidth(v.m_hBitmap), 100);
    // Entry 0 is the ramp's start, so red shows that the fractal dialog took the stops of this
    // fill.
    EXPECT_EQ(KBLGetColorFromPalette(v.m_hBitmap, 0), RGB(255, 0, 0));
}

} // namespace
