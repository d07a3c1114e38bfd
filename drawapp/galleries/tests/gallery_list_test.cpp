// The gallery item list: its grid arithmetic, scrolling, the scroll bar that
// comes and goes, selection redrawing only two items, drags off the pressed
// item, and captions shortened with an ellipsis.
#include "style_env.h"

#include "galleries/gallery_list.h"

#include "mfc/gdiobj.h"
#include "win/gdi.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace styletest;

namespace {

// Notes the index of each call, so a case can tell exactly which items were drawn, erased, dragged
// or released, and in what order.
class Cells : public CGalleryListWnd {
public:
    std::vector<int> drawn, erased, drags, released;
    void DrawItem(HDC dc, int index, BOOL selected, BOOL erase) override
    {
        (erase ? erased : drawn).push_back(index);
        RECT r = GetItemRect(index);
        // The selected colour, 200, 30, 30, is looked for again as a pixel in the selection case.
        HBRUSH b = ::CreateSolidBrush(selected ? RGB(200, 30, 30) : RGB(40, 90, 200));
        ::FillRect(dc, &r, b);
        ::DeleteObject(b);
    }
    void BeginDrag(int index) override { drags.push_back(index); }
    void ReleaseItem(int index) override { released.push_back(index); }
    std::string GetItemText(int index) override { return "Item " + std::to_string(index); }
};

// Each case gets a fresh parent window; the list's own window appears only when a case calls make.
class GalleryList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        parent = makeWindow();
        ::SetWindowPos(parent, nullptr, 10, 10, 300, 300, SWP_NOZORDER);
    }
    void TearDown() override
    {
        // The grid case and others never call make, so the list may have no window to destroy.
        if (list.m_hWnd) list.DestroyWindow();
        ::DestroyWindow(parent);
        drain();
    }
    // The count is set before the window exists, and Refresh then lays the list out for it, so the
    // state is settled when a case starts looking.
    void make(int count, int width, int height)
    {
        list.m_nCount = count;
        ASSERT_TRUE(list.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height),
                                CWnd::FromHandle(parent), 100));
        list.Refresh();
        drain();
    }
    HWND parent = nullptr;
    Cells list;
};

TEST_F(GalleryList, TheGridOfTenItemsInThreeColumns)
{
    // No window is created here: CalcGrid works from the rectangle it is given.
    Cells l;
    l.m_nCount = 10;
    // 3 columns of 50 + 3 and 2 rows of 50 + 3.
    ASSERT_TRUE(l.CalcGrid(0, 0, 3 + 3 * 53, 2 * 53 + 10));
    // The width is 162; less the left gap of 3 that leaves 159, which is three cells of 53.
    EXPECT_EQ(l.m_nColumns, 3);
    // The height is 116 and two rows end at 109 with their gaps, so the third row has 7 pixels and
    // counts as visible in part but not as a whole row.
    EXPECT_EQ(l.m_nVisibleRows, 2);
    // Ten items in threes fill three rows and start a fourth.
    EXPECT_EQ(l.m_nTotalRows, 4);
    EXPECT_EQ(l.visibleEnd(), 9) << "items 0 to 8: two whole rows and one partly shown";
    // Item 4 is in row 1, column 1, so it starts at 3 + 53 = 56 both ways and is 50 wide and high.
    EXPECT_EQ(CRect(l.GetItemRect(4)), CRect(56, 56, 106, 106));
    l.m_nTop = 5;
    EXPECT_TRUE(l.CalcGrid(0, 0, 3 + 3 * 53, 2 * 53 + 10));
    // The 5 set before is rounded down to the start of its row, 3, which is below the last allowed
    // top of 6.
    EXPECT_EQ(l.m_nTop, 3) << "the top is a whole row";
    EXPECT_FALSE(l.CalcGrid(0, 0, 40, 200)) << "narrower than a cell";
    // A failed calculation leaves the earlier column count in place.
    EXPECT_EQ(l.m_nColumns, 3);
}

TEST_F(GalleryList, ScrollingAndTheScrollBarThatComesAndGoes)
{
    // 3 columns fit beside the bar (14 px), 2 rows.
    make(10, 3 + 3 * 53 + CGalleryListWnd::kScrollWidth, 2 * 53 + 10);
    // Ten items need four rows and two fit, so the bar is needed.
    EXPECT_TRUE(list.m_bScrollShown);
    EXPECT_EQ(list.m_nColumns, 3);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(list.m_pScrollBar->GetScrollInfo(&si));
    EXPECT_EQ(si.nMin, 0);
    // The range counts rows, 0 to 3, and not items. With a page of 2 the furthest position is 2.
    EXPECT_EQ(si.nMax, 3);
    EXPECT_EQ(si.nPage, 2u);
    EXPECT_EQ(si.nPos, 0);

    list.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    // One line is one row, so the top moves on by three items.
    EXPECT_EQ(list.m_nTop, 3);
    list.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(list.m_nTop, 6);
    list.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(list.m_nTop, 6) << "a line down at the end does nothing";
    // The top is item 6, which is row 6 / 3 = 2.
    EXPECT_EQ(list.m_pScrollBar->GetScrollPos(), 2);
    // Item 0 was released when its row scrolled out of view.
    EXPECT_NE(std::find(list.released.begin(), list.released.end(), 0), list.released.end());
    list.SendMessage(WM_VSCROLL, SB_PAGEUP);
    // A page is the two whole rows, six items, which brings the top from 6 back to 0.
    EXPECT_EQ(list.m_nTop, 0);

    // Tall enough for every row: the bar goes and gives its width back.
    ::SetWindowPos(list.m_hWnd, nullptr, 0, 0, 3 + 3 * 53 + CGalleryListWnd::kScrollWidth, 5 * 53,
                   SWP_NOMOVE | SWP_NOZORDER);
    drain();
    // The window is now 265 high and the four rows end at 215. Without the bar the width is 176,
    // still three columns.
    EXPECT_FALSE(list.m_bScrollShown);
    EXPECT_FALSE(list.m_pScrollBar->IsWindowVisible());
    // The flag is set directly, so Refresh has to follow before the layout is looked at.
    list.m_bGrid = FALSE;
    list.Refresh();
    CRect c;
    list.GetClientRect(&c);
    // One row per item: ten rows no longer fit, and the bar's strip is not the rows'.
    EXPECT_TRUE(list.m_bScrollShown);
    // The row ends one horizontal gap before the strip of the scroll bar, so nothing is drawn
    // under the bar.
    EXPECT_EQ(list.GetItemRect(0).right, c.right - CGalleryListWnd::kScrollWidth - list.m_nHGap);
}

class NumberedCells : public CGalleryListWnd {
public:
    // The red part names the cell: twelve cells use 0 to 220, which stays within a byte.
    static COLORREF colourOf(int index) { return RGB(20 * index, 90, 200); }
    void DrawItem(HDC dc, int index, BOOL, BOOL) override
    {
        RECT r = GetItemRect(index);
        HBRUSH b = ::CreateSolidBrush(colourOf(index));
        ::FillRect(dc, &r, b);
        ::DeleteObject(b);
    }
};

// Cells must not keep their old pixels when the columns change: item 3 moves from the start of the
// second row to the fourth place in the first.
TEST_F(GalleryList, AWiderWindowShowsEveryCellWhereTheNewColumnsPutIt)
{
    NumberedCells cells;
    cells.m_nCount = 12;
    ASSERT_TRUE(cells.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 3 + 3 * 53, 280),
                             CWnd::FromHandle(parent), 101));
    cells.Refresh();
    drain();
    ASSERT_EQ(cells.m_nColumns, 3);
    ::SetWindowPos(cells.m_hWnd, nullptr, 0, 0, 3 + 5 * 53, 280, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    // The new width of 268 less the gap of 3 is five cells of 53.
    ASSERT_EQ(cells.m_nColumns, 5);
    // Reads what the window already holds. A grab of the widget would render it anew and could
    // hide pixels left over from the old layout.
    const QImage* shown = kvWindowSurface(cells.m_hWnd);
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < cells.m_nCount; ++i) {
        const CPoint middle = CRect(cells.GetItemRect(i)).CenterPoint();
        const QColor c = shown->pixelColor(middle.x, middle.y);
        EXPECT_EQ(RGB(c.red(), c.green(), c.blue()), NumberedCells::colourOf(i)) << "cell " << i;
    }
    // The window is destroyed while its C++ object, a local of this case, is still alive.
    cells.DestroyWindow();
}

TEST_F(GalleryList, SelectingRedrawsTwoItemsAndDragsStartOffThePressedItem)
{
    make(6, 3 + 3 * 53, 3 * 53);
    // Drops the drawing done while the list was being made, so only what the clicks cause is
    // counted.
    list.drawn.clear();
    const CRect first(list.GetItemRect(0)), second(list.GetItemRect(1));
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.CenterPoint().x, first.CenterPoint().y));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(first.CenterPoint().x, first.CenterPoint().y));
    // Nothing was selected before, so there is no old item to erase.
    EXPECT_EQ(list.drawn, std::vector<int>{0});
    list.drawn.clear();
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(second.CenterPoint().x, second.CenterPoint().y));
    EXPECT_EQ(list.drawn, std::vector<int>{1});
    // The old selection is redrawn with the erase flag set and the new one without it, and no
    // other item is touched.
    EXPECT_EQ(list.erased, std::vector<int>{0});
    EXPECT_EQ(list.m_nSelected, 1);
    // Inside the widened rectangle (one pixel into the gap): no drag.
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(second.left - 1, second.top));
    EXPECT_TRUE(list.drags.empty());
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(second.CenterPoint().x + 53, second.CenterPoint().y));
    // The pointer is one column further, over item 2, but the drag belongs to item 1, where the
    // button went down.
    EXPECT_EQ(list.drags, std::vector<int>{1});
    list.SendMessage(WM_LBUTTONUP, 0, 0);
    // A press off every item never drags.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 150));
    // The press at y 150 was below the second row, which ends at 106. Passing over item 1
    // afterwards must not start a drag.
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 20));
    EXPECT_EQ(list.drags.size(), 1u);
    list.SendMessage(WM_LBUTTONUP, 0, 0);
    ::RedrawWindow(list.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    drain();
    const QImage shot = kvWidgetOfWindow(list.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_list"));
    // 0xC81E1E is 200, 30, 30, the selected colour, with the alpha byte masked off. Item 1 is
    // therefore still selected after the press on empty space.
    EXPECT_EQ(shot.pixel(second.CenterPoint().x, second.CenterPoint().y) & 0xFFFFFFu, 0xC81E1Eu);
}

TEST_F(GalleryList, FitTextWithEllipsis)
{
    HDC dc = ::GetDC(nullptr);
    CString text("Coloured pencil outline");
    SIZE whole{}, dots{};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &whole);
    ::GetTextExtentPoint32A(dc, "...", 3, &dots);
    CString same(text);
    // One pixel more than the text needs, so it fits and must come back unchanged.
    FitTextWithEllipsis(dc, same, whole.cx + 1);
    EXPECT_EQ(same.str(), text.str());
    CString shorter(text);
    FitTextWithEllipsis(dc, shorter, whole.cx / 2);
    EXPECT_LT(shorter.GetLength(), text.GetLength());
    EXPECT_EQ(shorter.str().substr(shorter.str().size() - 3), "...");
    SIZE got{};
    ::GetTextExtentPoint32A(dc, shorter, shorter.GetLength(), &got);
    // The width is measured with the dots included and has to stay strictly below the limit.
    EXPECT_LT(got.cx, whole.cx / 2);
    CString none(text);
    // Not even the three dots fit, so the text is emptied and not cut to part of an ellipsis.
    FitTextWithEllipsis(dc, none, dots.cx - 1);
    EXPECT_TRUE(none.IsEmpty());
    ::ReleaseDC(nullptr, dc);
}

} // namespace
