// Several windows placed as one change, tool windows on the desktop, and the
// caption buttons of windows that draw their own caption.
#include "test_util.h"

#include "win/errors.h"
#include "win/gdi.h"

#include <QWidget>
#include <QWindow>

using namespace kvtest;

namespace {

struct DeferTest : ::testing::Test {
    void SetUp() override
    {
        clearLog();
        hook() = nullptr;
    }
    void TearDown() override { hook() = nullptr; }
};

RECT rectIn(HWND h)
{
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(DeferTest, PositionsApplyTogetherAtTheEnd)
{
    HWND top = makeTop(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300);
    HWND a = makeChild(top, 1, 0, 0, 10, 10);
    HWND b = makeChild(top, 2, 0, 0, 10, 10);
    HDWP h = BeginDeferWindowPos(2);
    ASSERT_TRUE(h);
    h = DeferWindowPos(h, a, nullptr, 5, 6, 50, 60, SWP_NOZORDER);
    h = DeferWindowPos(h, b, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    // The same window again: the later position, the earlier hide kept.
    h = DeferWindowPos(h, b, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(h);
    // Nothing moves before the end.
    EXPECT_EQ(rectIn(a).right, 10);
    EXPECT_TRUE(IsWindowVisible(b));
    EXPECT_TRUE(EndDeferWindowPos(h));
    RECT ra = rectIn(a), rb = rectIn(b);
    EXPECT_EQ(ra.left, 5);
    EXPECT_EQ(ra.bottom, 66);
    EXPECT_EQ(rb.left, 70);
    EXPECT_EQ(rb.right - rb.left, 10);
    EXPECT_FALSE(IsWindowVisible(b));
    // A handle used up, or never made, fails; so does a stale window.
    EXPECT_FALSE(EndDeferWindowPos(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeferWindowPos(reinterpret_cast<HDWP>(0x7777), a, nullptr, 0, 0, 0, 0, SWP_NOSIZE));
    HDWP h2 = BeginDeferWindowPos(1);
    DestroyWindow(b);
    EXPECT_FALSE(DeferWindowPos(h2, b, nullptr, 0, 0, 0, 0, SWP_NOSIZE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(EndDeferWindowPos(h2));
    EXPECT_FALSE(BeginDeferWindowPos(-1));
    DestroyWindow(top);
}

TEST_F(DeferTest, AToolWindowIsTheDesktopsUndecoratedUtilityKind)
{
    HWND owner = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW, recClass(), "tool", WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 10, 120,
                                60, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tool);
    ShowWindow(tool, SW_SHOWNOACTIVATE);
    QWidget* w = kvWidgetOfWindow(tool);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowType(), Qt::Tool);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    // It stays above its owner.
    ASSERT_TRUE(w->windowHandle());
    EXPECT_EQ(w->windowHandle()->transientParent(), kvWidgetOfWindow(owner)->windowHandle());
    // Its caption is its own: the client area is the whole window.
    RECT wr{}, cr{};
    GetWindowRect(tool, &wr);
    GetClientRect(tool, &cr);
    EXPECT_EQ(cr.right, wr.right - wr.left);
    EXPECT_EQ(cr.bottom, wr.bottom - wr.top);
    DestroyWindow(tool);
    DestroyWindow(owner);
}

TEST_F(DeferTest, CaptionButtonsHaveAFaceAndAGlyph)
{
    HWND top = makeTop(WS_POPUP | WS_VISIBLE, 0, 0, 100, 40);
    HDC dc = GetDC(top);
    RECT whole{0, 0, 100, 40};
    FillRect(dc, &whole, GetSysColorBrush(COLOR_WINDOW));
    const UINT kinds[] = {DFCS_CAPTIONCLOSE, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX, DFCS_CAPTIONRESTORE};
    for (int i = 0; i < 4; ++i) {
        RECT r{2 + 20 * i, 2, 18 + 20 * i, 16};
        EXPECT_TRUE(DrawFrameControl(dc, &r, DFC_CAPTION, kinds[i])) << i;
    }
    ReleaseDC(top, dc);
    const QImage* img = kvWindowSurface(top);
    ASSERT_TRUE(img);
    const QRgb face = img->pixel(4, 14);
    const QRgb window = img->pixel(90, 30);
    EXPECT_NE(face, window) << "the button face";
    for (int i = 0; i < 4; ++i) {
        // Some pixel of each glyph is darker than the face.
        int dark = 0;
        for (int y = 4; y < 14; ++y)
            for (int x = 4 + 20 * i; x < 16 + 20 * i; ++x)
                if (qGray(img->pixel(x, y)) < qGray(face) - 60) ++dark;
        EXPECT_GT(dark, 3) << i;
    }
    DestroyWindow(top);
}

TEST_F(DeferTest, AMaximisedWindowIsTheDesktopsToSizeAndARestoreGivesItBack)
{
    // The window manager sizes a maximised window to the work area less its
    // decorations; the screen's rectangle would put the foot below the screen.
    HWND top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 30, 300, 200);
    QWidget* w = kvWidgetOfWindow(top);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
    ShowWindow(top, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(IsZoomed(top));
    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
    RECT r{};
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right - r.left, 300);
    // Maximised before it first shows, it shows maximised.
    HWND later = makeTop(WS_OVERLAPPEDWINDOW, 10, 10, 200, 100);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.showCmd = SW_SHOWMAXIMIZED;
    wp.rcNormalPosition = {10, 10, 210, 110};
    ASSERT_TRUE(SetWindowPlacement(later, &wp));
    QWidget* lw = kvWidgetOfWindow(later);
    ASSERT_TRUE(lw);
    EXPECT_TRUE(lw->windowState() & Qt::WindowMaximized);
    DestroyWindow(later);
    DestroyWindow(top);
}

} // namespace
