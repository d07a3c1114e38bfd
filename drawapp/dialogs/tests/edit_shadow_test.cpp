// The Edit Shadow dialog: the kinds against the value's types, the controls
// each kind shows, the numbers kept while the kind or the "%" form changes,
// and the value written on every change.
#include "dialogs_env.h"

#include "dialogs/edit_shadow_dlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace dlgtest;

namespace {

// Control numbers of the Edit Shadow dialog, used with item() and, for the kind list, in
// WM_COMMAND.
constexpr int kBlurBox = 1664, kColor = 1666, kOffsetX = 1667, kPercent = 1668, kPreview = 1669, kSkew = 1670,
              kPercentBox = 1671, kValueLabel = 1672, kType = 1673, kOffsetY = 1674;

// The rows are 0 none, 1 colour, 2 brightness, 3 transparent and 4 soft, which is not a promise
// about the SHADOWVALUE_ constants. The notification is sent by hand because CB_SETCURSEL raises
// none.
void choose(CDialog& d, int index)
{
    ::SendMessageA(item(d, kType), CB_SETCURSEL, WPARAM(index), 0);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(kType, CBN_SELCHANGE), LPARAM(item(d, kType)));
}

// The rightmost column of the preview holding the colour; -1 when none does.
int rightmostOf(HWND preview, QRgb colour)
{
    // Columns are searched from the right, so the first hit is the shadow's right edge. The
    // comparison masks out alpha and wants the exact colour, so a blended pixel does not count.
    const QImage image = grab(preview);
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return x;
    return -1;
}

int number(HWND box)
{
    // atoi stops at the first character that is no digit, so a unit after the number does no harm;
    // an empty box reads as 0.
    return std::atoi(text(box).c_str());
}

class EditShadow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        ASSERT_NE(document.doc(), nullptr);
    }
    // A member, so each test gets its own document, alive for as long as its dialog runs.
    Document document;
};

TEST_F(EditShadow, EachTypeOpensOnItsKindWithItsControls)
{
    struct Case {
        int type, index;
        bool percentage, blur, colour;
        const char* label;
    };
    for (const Case& c : {Case{SHADOWVALUE_SOFT, 4, true, true, true, "Transp.:"},
                          Case{SHADOWVALUE_TRANSPARENT, 3, true, false, false, "Transp.:"},
                          Case{SHADOWVALUE_BRIGHTNESS, 2, true, false, false, "Brightness"},
                          Case{SHADOWVALUE_COLOR, 1, false, false, true, "Transp.:"}}) {
        // Both numbers are set in each case, so the one box for the percentage shows which of them
        // the kind picks: -20 for brightness, 35 for the others that have it.
        CShadowValue v;
        v.m_nType = c.type;
        v.m_nTransparency = 35;
        v.m_nBrightness = -20;
        CEditShadowDlg dlg(nullptr, &v);
        runModal(dlg, [&](CDialog& d) {
            EXPECT_EQ(::SendMessageA(item(d, kType), CB_GETCURSEL, 0, 0), c.index) << c.type;
            // The BOOL is compared with 0 first, as Windows promises no more than a nonzero value
            // for true.
            EXPECT_EQ(::IsWindowVisible(item(d, kPercentBox)) != 0, c.percentage) << c.type;
            EXPECT_EQ(::IsWindowVisible(item(d, kBlurBox)) != 0, c.blur) << c.type;
            EXPECT_EQ(::IsWindowVisible(item(d, kColor)) != 0, c.colour) << c.type;
            EXPECT_EQ(text(item(d, kValueLabel)), c.label) << c.type;
            if (c.percentage)
                EXPECT_EQ(number(item(d, kPercentBox)), c.type == SHADOWVALUE_BRIGHTNESS ? -20 : 35) << c.type;
            if (c.type == SHADOWVALUE_SOFT) EXPECT_TRUE(screenshot(d.m_hWnd, "edit_shadow_dialog"));
            pressEscape();
        });
        EXPECT_EQ(v.m_nType, c.type) << "nothing changed, nothing written";
    }
}

TEST_F(EditShadow, EveryChangeIsWrittenAtOnceSoCancelReturnsItChanged)
{
    CShadowValue v;
    v.m_nType = SHADOWVALUE_SOFT;
    CEditShadowDlg dlg(nullptr, &v);
    // The result is still IDCANCEL; a caller that wants the old shadow back has to keep its own
    // copy.
    EXPECT_EQ(runModal(dlg,
                       [&](CDialog& d) {
                           setText(item(d, kSkew), "12.5");
                           EXPECT_FLOAT_EQ(v.m_fSkew, 12.5f);
                           setText(item(d, kPercentBox), "60");
                           EXPECT_EQ(v.m_nTransparency, 60);
                           setText(item(d, kOffsetX), "7");
                           // Offsets are held in thousandths of the number typed, so 7 becomes
                           // 7000.
                           EXPECT_EQ(v.m_nOffsetX, 7000);
                           choose(d, 2);
                           EXPECT_EQ(v.m_nType, SHADOWVALUE_BRIGHTNESS);
                           d.PostMessage(WM_COMMAND, IDCANCEL);
                       }),
              IDCANCEL);
    EXPECT_EQ(v.m_nType, SHADOWVALUE_BRIGHTNESS);
    EXPECT_EQ(v.m_nOffsetX, 7000);
}

TEST_F(EditShadow, TheKindAndThePercentFormKeepTheNumbersTypedBefore)
{
    CShadowValue v;
    v.m_nType = SHADOWVALUE_BRIGHTNESS;
    v.m_nBrightness = 10;
    v.m_nOffsetX = 3000;
    v.m_nOffsetY = -2000;
    CEditShadowDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        setText(item(d, kPercentBox), "-45");
        EXPECT_EQ(v.m_nBrightness, -45);
        choose(d, 3);
        EXPECT_EQ(v.m_nType, SHADOWVALUE_TRANSPARENT);
        // The transparency was not set on this value, so the box changes from -45 to 0 and does
        // not carry the brightness over.
        EXPECT_EQ(number(item(d, kPercentBox)), 0);
        setText(item(d, kPercentBox), "70");
        choose(d, 2);
        EXPECT_EQ(number(item(d, kPercentBox)), -45);
        EXPECT_EQ(v.m_nBrightness, -45);
        // Soft and transparent share one transparency number, so the 70 typed under row 3 shows
        // again under row 4, although brightness was chosen in between.
        choose(d, 4);
        EXPECT_EQ(number(item(d, kPercentBox)), 70);

        // "%" on: the relative offsets (10 % at first); typed ones are kept
        // through the next two toggles.
        ::SendMessageA(item(d, kPercent), BM_CLICK, 0, 0);
        EXPECT_EQ(v.m_bRelative, 1);
        EXPECT_EQ(number(item(d, kOffsetX)), 10);
        setText(item(d, kOffsetX), "25");
        EXPECT_FLOAT_EQ(v.m_fRelativeX, 25.0f);
        ::SendMessageA(item(d, kPercent), BM_CLICK, 0, 0);
        EXPECT_EQ(v.m_bRelative, 0);
        // The same boxes held the relative numbers a moment ago; the absolute offsets come back as
        // 3000 and -2000, not as the 25 typed for the relative form.
        EXPECT_EQ(v.m_nOffsetX, 3000);
        EXPECT_EQ(v.m_nOffsetY, -2000);
        ::SendMessageA(item(d, kPercent), BM_CLICK, 0, 0);
        EXPECT_EQ(number(item(d, kOffsetX)), 25);
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

TEST_F(EditShadow, NoneDisablesTheValueControlsAndStillWritesTheOffsets)
{
    CShadowValue v;
    v.m_nType = SHADOWVALUE_COLOR;
    CEditShadowDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        choose(d, 0);
        for (int id : {kOffsetX, kOffsetY, kSkew, kPercentBox, kBlurBox, kColor, kPercent})
            EXPECT_FALSE(::IsWindowEnabled(item(d, id))) << id;
        // setText reaches a disabled box too, and the change is still written, as 4000, while the
        // type stays none.
        setText(item(d, kOffsetY), "4");
        EXPECT_EQ(v.m_nOffsetY, 4000);
        EXPECT_EQ(v.m_nType, SHADOWVALUE_NONE);
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

TEST_F(EditShadow, ThePreviewShowsTheEditedShadowAsItChanges)
{
    CShadowValue v;
    v.m_nType = SHADOWVALUE_COLOR;
    // A pure blue makes the exact colour match of rightmostOf workable.
    v.m_Color = CColor(RGB(0, 0, 255));
    v.m_nOffsetX = 3000;
    v.m_nOffsetY = 3000;
    CEditShadowDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        const QRgb blue = qRgb(0, 0, 255);
        const int before = rightmostOf(item(d, kPreview), blue);
        // Without this a preview with no shadow would give -1 and the comparison below would start
        // from a column that does not exist.
        ASSERT_GE(before, 0) << "the shadow in its colour";
        // 1500 micrometres a preview pixel: 9 mm more is 6 pixels further right.
        setText(item(d, kOffsetX), "12");
        EXPECT_EQ(rightmostOf(item(d, kPreview), blue), before + 6);
        EXPECT_TRUE(screenshot(item(d, kPreview), "edit_shadow_preview"));
        choose(d, 0);
        EXPECT_EQ(rightmostOf(item(d, kPreview), blue), -1) << "no shadow";
        d.PostMessage(WM_COMMAND, IDOK);
    });
}

} // namespace
