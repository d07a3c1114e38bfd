// The colour grid over a real document's palettes: cells and the no-colour
// cell, the two click modes, drags and drops that move or insert entries of
// the palette the grid shows.
#include "style_env.h"

#include "galleries/color_grid.h"

#include "kmf/document/kw_doc.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "win/user_qt.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace styletest;

namespace {

struct Report {
    UINT message;
    bool noColour;
    COLORREF rgb;
};
std::vector<Report> g_reports;

LRESULT CALLBACK parentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == CColorsGalleryView::kLeftClick || m == CColorsGalleryView::kRightClick) {
        g_reports.push_back({m, w == 0, w ? *reinterpret_cast<COLORREF*>(w) : 0});
        return 0;
    }
    return ::DefWindowProcA(h, m, w, l);
}

CKWDoc* g_doc = nullptr;
CKWDoc* activeDocument()
{
    return g_doc;
}

class ColorGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        document = newDocument();
        ASSERT_NE(document, nullptr);
        g_doc = KmfGetKWDocFromIUnknownNR(document);
        ASSERT_NE(g_doc, nullptr);
        static const ColorGridServices services{&activeDocument, nullptr};
        SetColorGridServices(&services);
        WNDCLASSA wc{};
        wc.lpfnWndProc = parentProc;
        wc.lpszClassName = "KvColorGridTestParent";
        ::RegisterClassA(&wc);
        parent = ::CreateWindowExA(0, wc.lpszClassName, "grid", WS_POPUP | WS_VISIBLE, 20, 20, 200, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        g_reports.clear();
    }
    void TearDown() override
    {
        if (grid.m_hWnd) grid.DestroyWindow();
        ::DestroyWindow(parent);
        SetColorGridServices(nullptr);
        g_doc = nullptr;
        if (document) document->Release();
        drain();
    }
    // A palette of the given colours after the document's; its number.
    int addPalette(const std::vector<COLORREF>& colours)
    {
        auto* p = new CKWPalette;
        p->Create("Test", 0, 1);
        for (COLORREF c : colours) {
            CColor colour(c); // the palette keeps a copy
            p->AddColor(&colour);
        }
        if (!g_doc->InsertPalette(p, -1)) return -1;
        return g_doc->GetNumPalettes() - 1;
    }
    void make(int width = 109, int height = 60)
    {
        ASSERT_TRUE(grid.Create(nullptr, "ColorsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                CRect(0, 0, width, height), CWnd::FromHandle(parent), 0xFFFF));
        drain();
    }
    CPoint centre(int cell) const { return CRect(grid.GetItemRect(cell)).CenterPoint(); }
    void press(UINT down, UINT up, CPoint at, CPoint release)
    {
        grid.SendMessage(down, 0, MAKELPARAM(at.x, at.y));
        if (at != release) grid.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(release.x, release.y));
        grid.SendMessage(up, MK_SHIFT, MAKELPARAM(release.x, release.y));
    }
    std::vector<COLORREF> colours(int palette) const
    {
        std::vector<COLORREF> out;
        CKWPalette* p = g_doc->GetPalette(palette);
        for (unsigned i = 0; p && i < p->GetCount(); ++i) out.push_back(COLORREF(p->GetColor(LONG(i))->GetRGB(1)));
        return out;
    }
    IUnknown* document = nullptr;
    HWND parent = nullptr;
    CColorsGalleryView grid;
};

const std::vector<COLORREF> kEight = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0),
                                      RGB(50, 0, 0), RGB(60, 0, 0), RGB(70, 0, 0), RGB(80, 0, 0)};

TEST_F(ColorGrid, TheNoColourCellOfAThreeColourPalette)
{
    const int n = addPalette({RGB(255, 128, 0), RGB(0, 0, 255), RGB(0, 255, 0)});
    make(109 + 2, 60);
    grid.SetPalette(n);
    EXPECT_EQ(grid.m_nCount, 4);
    CRect c;
    grid.GetClientRect(&c);
    EXPECT_EQ(c.Width(), 109);
    EXPECT_EQ(grid.m_nColumns, 8) << "(109 - 1) / 13";
    EXPECT_EQ(grid.GetItemText(0), "");
    EXPECT_EQ(grid.GetItemText(1), "R:255 G:128 B:0");
    EXPECT_FALSE(grid.IsColorCellAt(centre(0).x, centre(0).y));
    EXPECT_TRUE(grid.IsColorCellAt(centre(1).x, centre(1).y));
    POINT s = centre(0);
    ::ClientToScreen(grid.m_hWnd, &s);
    POINTL at{s.x, s.y};
    EXPECT_EQ(grid.m_dropTarget.GetDropEffect(&at, 0), 0u) << "nothing is dropped on the no-colour cell";
    // Drag mode: a click is reported on release.
    press(WM_LBUTTONDOWN, WM_LBUTTONUP, centre(0), centre(0));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_TRUE(g_reports[0].noColour);
    EXPECT_EQ(grid.m_bShift, MK_SHIFT);
    press(WM_LBUTTONDOWN, WM_LBUTTONUP, centre(2), centre(2));
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[1].rgb, RGB(0, 0, 255));
    // Pressed on one cell, released on another: a drag, no report.
    press(WM_LBUTTONDOWN, WM_LBUTTONUP, centre(1), centre(3));
    EXPECT_EQ(g_reports.size(), 2u);
    grid.SetCurSel(3);
    ::RedrawWindow(grid.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    drain();
    const QImage shot = kvWidgetOfWindow(grid.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "color_grid"));
    EXPECT_EQ(shot.pixel(centre(1).x + 1, centre(1).y + 1) & 0xFFFFFFu, 0xFF8000u);
}

TEST_F(ColorGrid, ImmediateModeReportsAtThePressAndARightClickTwice)
{
    const int n = addPalette({RGB(255, 0, 0), RGB(0, 0, 255)});
    grid.m_bDragColors = 0;
    make();
    grid.SetPalette(n);
    press(WM_LBUTTONDOWN, WM_LBUTTONUP, centre(1), centre(1));
    EXPECT_EQ(g_reports.size(), 1u);
    press(WM_RBUTTONDOWN, WM_RBUTTONUP, centre(2), centre(2));
    ASSERT_EQ(g_reports.size(), 3u);
    EXPECT_EQ(g_reports[1].message, CColorsGalleryView::kRightClick);
    EXPECT_EQ(g_reports[2].message, CColorsGalleryView::kRightClick);
    EXPECT_EQ(g_reports[2].rgb, RGB(0, 0, 255));
}

TEST_F(ColorGrid, DragsInsideTheGridMoveTheEntry)
{
    const int n = addPalette(kEight);
    make();
    grid.SetPalette(n);
    struct Move {
        int from, to;
        std::vector<COLORREF> after;
    };
    const Move moves[] = {
        // Cell 5 (entry 4) onto cell 2: before the entry cell 2 showed.
        {5, 2, {kEight[0], kEight[4], kEight[1], kEight[2], kEight[3], kEight[5], kEight[6], kEight[7]}},
        // Cell 2 (entry 1) onto cell 5: after the entry cell 5 showed.
        {2, 5, {kEight[0], kEight[2], kEight[3], kEight[4], kEight[1], kEight[5], kEight[6], kEight[7]}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.from);
        const int p = addPalette(kEight);
        grid.SetPalette(p);
        CColor moved(grid.GetItemColor(m.from));
        grid.m_nPressed = m.from;
        grid.m_bDraggingOwn = 1;
        grid.InsertDroppedColor(&moved, FALSE, centre(m.to));
        grid.m_bDraggingOwn = 0;
        EXPECT_EQ(colours(p), m.after);
        EXPECT_EQ(grid.m_nCount, 9);
    }
    // The no-colour value dropped changes nothing.
    grid.SetPalette(n);
    grid.InsertDroppedColor(nullptr, TRUE, centre(3));
    EXPECT_EQ(colours(n), kEight);
    EXPECT_EQ(grid.m_nDropHover, -1);
}

TEST_F(ColorGrid, ADropEditsThePaletteTheGridShowsNotTheActiveOne)
{
    addPalette(kEight);
    const int shown = addPalette(kEight);
    g_doc->SetActivePalette(0);
    ASSERT_NE(g_doc->GetActivePalette(), shown);
    const std::vector<COLORREF> active = colours(g_doc->GetActivePalette());
    grid.m_bNoColorCell = 0;
    grid.m_bSelectOnClick = 1;
    make();
    grid.SetPalette(shown);
    CColor dropped(RGB(1, 2, 3));
    grid.InsertDroppedColor(&dropped, FALSE, centre(3));
    EXPECT_EQ(colours(g_doc->GetActivePalette()), active);
    std::vector<COLORREF> expected = kEight;
    expected.insert(expected.begin() + 3, RGB(1, 2, 3));
    EXPECT_EQ(colours(shown), expected);
    EXPECT_EQ(grid.GetCurSel(), 3);
    // SetSelectedColor writes the selected entry; not the no-colour cell.
    CColor green(RGB(0, 200, 0));
    grid.SetSelectedColor(&green);
    EXPECT_EQ(colours(shown)[3], RGB(0, 200, 0));
}

} // namespace
