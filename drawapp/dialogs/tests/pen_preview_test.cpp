// The pen sample button: the width it draws in pixels, its background for a
// white pen, the crossed box for no pen, and the button in the Edit Pen
// template.
#include "dialogs_env.h"

#include "dialogs/pen_preview.h"

#include "shell/app_lists.h"
#include "shell/style_values.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dlgtest;

namespace {

constexpr int kW = 200, kH = 60;
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kLightGrey = RGB(192, 192, 192);

// The button's drawing into a kW × kH bitmap, row by row; the bitmap starts
// mid grey so that what is not drawn shows.
std::vector<COLORREF> render(CPenPreviewButton& button, UINT action = ODA_DRAWENTIRE)
{
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, kW, kH);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, kW, kH};
    HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(dc, &all, grey);
    ::DeleteObject(grey);
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.itemAction = action;
    d.hDC = dc;
    d.rcItem = all;
    button.DrawItem(&d);
    std::vector<COLORREF> out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) out.push_back(::GetPixel(dc, x, y) & 0xFFFFFF);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return out;
}

COLORREF at(const std::vector<COLORREF>& p, int x, int y)
{
    return p[size_t(y * kW + x)];
}

// Pixels of one column in the pen's colour.
int inkInColumn(const std::vector<COLORREF>& p, int x, COLORREF ink)
{
    int n = 0;
    for (int y = 1; y < kH - 1; ++y) n += at(p, x, y) == ink;
    return n;
}

CLineValue pen(int width, COLORREF colour)
{
    CLineValue v;
    v.m_nWidth = width;
    v.m_Color = CColor(DWORD(colour));
    v.m_nCap = PENCAP_ROUND;
    v.m_nJoin = PENJOIN_ROUND;
    return v;
}

TEST(PenPreview, TheWidthGoesInPixelsAtNinetySixPerInchAndAtLeastOne)
{
    ASSERT_TRUE(started());
    const struct {
        int micrometres, pixels, minInk, maxInk;
    } cases[] = {
        {0, 1, 1, 3},        {100, 1, 1, 3}, {264, 1, 1, 3}, // below 1/96 inch
        {265, 1, 1, 3},      {530, 2, 2, 4}, {2000, 7, 7, 12},
        {25400, 96, 40, kH}, // wider than the box: clipped, not the frame
    };
    for (const auto& c : cases) {
        CPenPreviewButton button;
        button.SetPen(pen(c.micrometres, kBlack));
        EXPECT_EQ(button.PenData().nWidth, c.pixels) << c.micrometres;
        const std::vector<COLORREF> p = render(button);
        // Near the start the curve rises gently: a column crosses it about
        // as thick as the pen.
        const int ink = inkInColumn(p, 30, kBlack);
        EXPECT_GE(ink, c.minInk) << c.micrometres;
        EXPECT_LE(ink, c.maxInk) << c.micrometres;
    }
}

TEST(PenPreview, AWhitePenShowsOnLightGreyAndOthersOnWhite)
{
    ASSERT_TRUE(started());
    const struct {
        COLORREF colour, background;
    } cases[] = {{kWhite, kLightGrey}, {kBlack, kWhite}, {RGB(255, 0, 0), kWhite}, {RGB(254, 255, 255), kWhite}};
    for (const auto& c : cases) {
        CPenPreviewButton button;
        button.SetPen(pen(1000, c.colour));
        const std::vector<COLORREF> p = render(button);
        EXPECT_EQ(at(p, 0, 0), kBlack); // the frame
        EXPECT_EQ(at(p, kW - 1, kH - 1), kBlack);
        EXPECT_EQ(at(p, 3, 3), c.background) << std::hex << c.colour;
        EXPECT_GE(inkInColumn(p, 30, c.colour), 3) << std::hex << c.colour;
    }
}

TEST(PenPreview, NoPenShowsTheCrossedBoxWhateverTheOtherFields)
{
    ASSERT_TRUE(started());
    for (const COLORREF colour : {kWhite, kBlack}) {
        CLineValue value = pen(5000, colour);
        value.m_bNoPen = TRUE;
        CPenPreviewButton button;
        button.SetPen(value);
        EXPECT_TRUE(button.IsNoPen());
        const std::vector<COLORREF> p = render(button);
        int black = 0, white = 0;
        for (COLORREF c : p) black += c == kBlack, white += c == kWhite;
        EXPECT_EQ(black + white, kW * kH); // nothing but frame, cross and white
        // Frame and two one-pixel diagonals only: no wide stroke.
        EXPECT_LE(black, 2 * (kW + kH) + 2 * kW + 8);
        // Each diagonal has one black pixel per column, near its line.
        for (const int x : {kW / 4, kW / 2, 3 * kW / 4}) {
            const int down = x * (kH - 1) / kW, up = kH - 1 - down;
            EXPECT_TRUE(at(p, x, down) == kBlack || at(p, x, down + 1) == kBlack || at(p, x, down - 1) == kBlack) << x;
            EXPECT_TRUE(at(p, x, up) == kBlack || at(p, x, up + 1) == kBlack || at(p, x, up - 1) == kBlack) << x;
            if (x != kW / 2) EXPECT_EQ(inkInColumn(p, x, kBlack), 2) << x;
        }
        EXPECT_EQ(at(p, kW / 2, 5), kWhite);
        EXPECT_EQ(at(p, 5, kH / 2), kWhite);
    }
}

TEST(PenPreview, OnlyAWholeDrawingPaints)
{
    ASSERT_TRUE(started());
    CPenPreviewButton button;
    button.SetPen(pen(1000, kBlack));
    for (const UINT action : {UINT(ODA_FOCUS), UINT(ODA_SELECT)}) {
        const std::vector<COLORREF> p = render(button, action);
        for (COLORREF c : p) ASSERT_EQ(c, RGB(128, 128, 128));
    }
}

// The Edit Pen template with only its preview button bound.
class PreviewHost : public CDialog {
public:
    PreviewHost() : CDialog(1819, nullptr) {}
    CPenPreviewButton m_Preview;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, 1548, m_Preview);
    }
};

TEST(PenPreview, TheButtonPaintsInItsDialogAndTakesTheFocusWithoutAFrame)
{
    ASSERT_TRUE(started());
    PreviewHost host;
    runModal(host, [&host](CDialog& d) {
        CLineValue value = pen(3000, RGB(0, 0, 200));
        if (g_nPenStyles == 0) LoadPenStyles();
        int dashes[2] = {0, 0};
        GetPenStyle(3, dashes); // a built-in dashed type
        value.m_dwPattern1 = DWORD(dashes[0]);
        value.m_dwPattern2 = DWORD(dashes[1]);
        host.m_Preview.SetPen(value);
        ::SetFocus(item(d, 1548));
        drain();
        EXPECT_EQ(::GetFocus(), item(d, 1548));
        EXPECT_TRUE(screenshot(item(d, 1548), "pen_preview_button"));
        host.m_Preview.SetPen(pen(1500, kWhite));
        EXPECT_TRUE(screenshot(item(d, 1548), "pen_preview_button_white"));
        CLineValue none;
        none.m_bNoPen = TRUE;
        host.m_Preview.SetPen(none);
        EXPECT_TRUE(screenshot(item(d, 1548), "pen_preview_button_none"));
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
}

} // namespace
