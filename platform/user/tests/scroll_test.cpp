// Scroll bars: a window's own bars sit outside its client area, hold what
// SetScrollInfo gives (clamped to the page), tell the window of the user's
// actions as SB_* codes ending in SB_ENDSCROLL and keep the program's
// position; the scroll bar control tells its parent; ScrollWindowEx moves
// the window's pixels, its update region and, when asked, its children.
#include "control_util.h"

#include "win/gdi.h"

#include <QScrollBar>

using namespace kvtest;

namespace {

struct ScrollTest : ::testing::Test {
    HWND win = nullptr;
    void SetUp() override
    {
        clearLog();
        notes().clear();
        dialogHook() = nullptr;
    }
    void TearDown() override
    {
        if (win) DestroyWindow(win);
        drain();
        hook() = nullptr;
    }
};

std::vector<std::pair<UINT, int>> scrollCodes(HWND h, UINT msg)
{
    std::vector<std::pair<UINT, int>> r;
    for (auto& e : logOf(h, msg)) r.push_back({LOWORD(e.wp), static_cast<short>(HIWORD(e.wp))});
    return r;
}

TEST_F(ScrollTest, WindowScrollBarsLieOutsideTheClientArea)
{
    win = CreateWindowExA(0, recClass(), "bars", WS_OVERLAPPED | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 10, 10, 200, 150,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(win);
    RECT wr{}, cr{};
    GetWindowRect(win, &wr);
    GetClientRect(win, &cr);
    RECT plain{0, 0, 100, 100};
    AdjustWindowRectEx(&plain, WS_OVERLAPPED, FALSE, 0);
    int frameW = (plain.right - plain.left) - 100, frameH = (plain.bottom - plain.top) - 100;
    EXPECT_EQ(cr.right, 200 - frameW - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(cr.bottom, 150 - frameH - GetSystemMetrics(SM_CYHSCROLL));

    // SetScrollInfo keeps the position inside max - page + 1.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
    EXPECT_EQ(SetScrollInfo(win, SB_VERT, &si, TRUE), 90);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(win, SB_VERT, &got));
    EXPECT_EQ(got.nMax, 99);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 90);
    EXPECT_EQ(SetScrollPos(win, SB_VERT, 20, TRUE), 90);
    EXPECT_EQ(GetScrollPos(win, SB_VERT), 20);
    int lo = -1, hi = -1;
    GetScrollRange(win, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 99);
    drain();
    auto* bar = kvWidgetOfWindow(win)->findChild<QScrollBar*>(QStringLiteral("kvNcVScroll"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(bar->maximum(), 90);
    EXPECT_EQ(bar->pageStep(), 10);

    // The user's click on the down arrow: SB_LINEDOWN, then SB_ENDSCROLL on
    // release; the bar stays where the program put it.
    clearLog();
    QPoint arrow(bar->width() / 2, bar->height() - 3);
    qtMouse(bar, QEvent::MouseButtonPress, arrow);
    drain();
    qtMouse(bar, QEvent::MouseButtonRelease, arrow);
    drain();
    auto codes = scrollCodes(win, WM_VSCROLL);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front().first, static_cast<UINT>(SB_LINEDOWN));
    EXPECT_EQ(codes.back().first, static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(GetScrollPos(win, SB_VERT), 20);

    // Hidden bars give their room back to the client area.
    ShowScrollBar(win, SB_BOTH, FALSE);
    GetClientRect(win, &cr);
    EXPECT_EQ(cr.right, 200 - frameW);
    EXPECT_EQ(cr.bottom, 150 - frameH);
}

TEST_F(ScrollTest, TheScrollBarControlTellsItsParent)
{
    win = CreateWindowExA(0, recClass(), "parent", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 200, 150, nullptr, nullptr,
                          nullptr, nullptr);
    HWND sb = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 100, win,
                              reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(sb);
    EXPECT_EQ(SendMessageA(sb, SBM_SETRANGE, 0, 50), 0);
    EXPECT_EQ(SendMessageA(sb, SBM_SETPOS, 30, TRUE), 0);
    EXPECT_EQ(SendMessageA(sb, SBM_SETPOS, 80, TRUE), 30);
    EXPECT_EQ(SendMessageA(sb, SBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 50);
    SendMessageA(sb, SBM_SETPOS, 10, TRUE);
    drain();
    clearLog();
    auto* bar = qtOf<QScrollBar>(sb);
    ASSERT_TRUE(bar);
    qtMouse(bar, QEvent::MouseButtonPress, QPoint(bar->width() / 2, 3)); // the up arrow
    drain();
    qtMouse(bar, QEvent::MouseButtonRelease, QPoint(bar->width() / 2, 3));
    drain();
    auto msgs = logOf(win, WM_VSCROLL);
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(LOWORD(msgs.front().wp), SB_LINEUP);
    EXPECT_EQ(msgs.front().lp, reinterpret_cast<LPARAM>(sb));
    EXPECT_EQ(LOWORD(msgs.back().wp), SB_ENDSCROLL);
    EXPECT_TRUE(logOf(win, WM_HSCROLL).empty());
    EXPECT_EQ(SendMessageA(sb, SBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(SendMessageA(sb, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(ScrollTest, ScrollWindowExMovesPixelsUpdatesAndChildren)
{
    win = CreateWindowExA(0, recClass(), "scroll", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr,
                          nullptr);
    HWND kid =
        CreateWindowExA(0, recClass(), "", WS_CHILD | WS_VISIBLE, 20, 20, 10, 10, win, nullptr, nullptr, nullptr);
    drain();
    ValidateRect(win, nullptr);
    HDC dc = GetDC(win);
    RECT all{0, 0, 100, 100}, band{0, 0, 100, 10};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, white);
    FillRect(dc, &band, red);
    ReleaseDC(win, dc);

    RECT upd{};
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(ScrollWindowEx(win, 0, 30, nullptr, nullptr, rgn, &upd, SW_INVALIDATE | SW_SCROLLCHILDREN), ERROR);
    // The red band moved down by 30; the uncovered top is to be painted.
    dc = GetDC(win);
    EXPECT_EQ(GetPixel(dc, 50, 35), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 50, 45), RGB(255, 255, 255));
    ReleaseDC(win, dc);
    EXPECT_EQ(upd.top, 0);
    EXPECT_EQ(upd.bottom, 30);
    EXPECT_EQ(upd.right, 100);
    RECT box{};
    GetRgnBox(rgn, &box);
    EXPECT_TRUE(EqualRect(&box, &upd));
    RECT pending{};
    EXPECT_TRUE(GetUpdateRect(win, &pending, FALSE));
    EXPECT_TRUE(EqualRect(&pending, &upd));
    HRGN left = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(win, left, FALSE), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(left, rgn));
    DeleteObject(left);
    // The child moved with the pixels.
    RECT kr{};
    GetWindowRect(kid, &kr);
    POINT tl{kr.left, kr.top};
    ScreenToClient(win, &tl);
    EXPECT_EQ(tl.y, 50);

    // A scroll rectangle limits what moves; without SW_INVALIDATE nothing is queued.
    ValidateRect(win, nullptr);
    RECT part{0, 0, 50, 100};
    EXPECT_NE(ScrollWindowEx(win, 0, -30, &part, &part, nullptr, &upd, 0), ERROR);
    dc = GetDC(win);
    EXPECT_EQ(GetPixel(dc, 25, 5), RGB(255, 0, 0));  // moved back up on the left
    EXPECT_EQ(GetPixel(dc, 75, 35), RGB(255, 0, 0)); // the right half stayed
    ReleaseDC(win, dc);
    EXPECT_EQ(upd.top, 70);
    EXPECT_EQ(upd.right, 50);
    EXPECT_FALSE(GetUpdateRect(win, nullptr, FALSE));
    DeleteObject(rgn);
    DeleteObject(white);
    DeleteObject(red);
}

TEST_F(ScrollTest, PendingUpdatesMoveWithTheScrolledPixels)
{
    win = CreateWindowExA(0, recClass(), "scroll", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr,
                          nullptr);
    drain();
    ValidateRect(win, nullptr);
    RECT old{10, 40, 20, 50};
    InvalidateRect(win, &old, FALSE);
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0), update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(ScrollWindowEx(win, 0, 30, nullptr, nullptr, uncovered, nullptr, SW_INVALIDATE), SIMPLEREGION);
    // What scrolling uncovered, with the older update moved down by 30.
    EXPECT_EQ(GetUpdateRgn(win, update, FALSE), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(update, 50, 29));
    EXPECT_FALSE(PtInRegion(update, 50, 30));
    EXPECT_TRUE(PtInRegion(update, 15, 75));
    EXPECT_FALSE(PtInRegion(update, 15, 45));
    EXPECT_FALSE(PtInRegion(uncovered, 15, 75)); // the scroll's own region is only what it uncovered
    // Scrolled past the bottom, the older update leaves the client area.
    ValidateRect(win, nullptr);
    RECT low{10, 90, 20, 100};
    InvalidateRect(win, &low, FALSE);
    ScrollWindowEx(win, 0, 20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(GetUpdateRgn(win, update, FALSE), SIMPLEREGION);
    RECT box{};
    GetRgnBox(update, &box);
    RECT top{0, 0, 100, 20};
    EXPECT_TRUE(EqualRect(&box, &top));
    DeleteObject(uncovered);
    DeleteObject(update);
}

TEST_F(ScrollTest, TrackPositionWhileTheThumbIsDragged)
{
    win = CreateWindowExA(0, recClass(), "track", WS_OVERLAPPED | WS_VSCROLL | WS_VISIBLE, 10, 10, 200, 150, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_TRUE(win);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 199999, 1000, 10, 0};
    SetScrollInfo(win, SB_VERT, &si, TRUE);
    drain();
    auto* bar = kvWidgetOfWindow(win)->findChild<QScrollBar*>(QStringLiteral("kvNcVScroll"));
    ASSERT_TRUE(bar);
    // What the window reads while it is told of the drag; beyond 16 bits.
    std::vector<std::pair<int, int>> seen; // (track, pos)
    hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT*) {
        if (h != win || m != WM_VSCROLL) return false;
        SCROLLINFO got{sizeof got, SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
        EXPECT_TRUE(GetScrollInfo(win, SB_VERT, &got));
        if (LOWORD(wp) == SB_THUMBTRACK) seen.push_back({got.nTrackPos, got.nPos});
        return false;
    };
    bar->setSliderDown(true);
    bar->setSliderPosition(123456);
    drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 123456);
    EXPECT_EQ(seen[0].second, 10); // the program's position until it moves it
    SCROLLINFO mid{sizeof mid, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(win, SB_VERT, &mid);
    EXPECT_EQ(mid.nTrackPos, 123456);
    bar->setSliderDown(false);
    drain();
    hook() = nullptr;
    // After the drag the track position is the position again.
    SCROLLINFO after{sizeof after, SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(win, SB_VERT, &after);
    EXPECT_EQ(after.nTrackPos, after.nPos);
    EXPECT_EQ(after.nPos, 10);
}

} // namespace
