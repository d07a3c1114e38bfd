// A window's backing image across resizes: what it showed stays, and what a
// resize uncovers is white, also where an earlier, larger size drew.
#include "test_util.h"

#include "win/gdi.h"

using namespace kvtest;

namespace {

TEST(SurfaceRoom, ResizesKeepPixelsAndUncoverWhite)
{
    HWND h = makeTop(WS_POPUP | WS_VISIBLE, 0, 0, 100, 80);
    auto paintAll = [&](COLORREF c) {
        HDC dc = GetDC(h);
        RECT r{};
        GetClientRect(h, &r);
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
    };
    paintAll(RGB(255, 0, 0));
    // Bigger, painted blue, smaller, bigger again: the part the red image
    // did not have must come back white, not blue.
    MoveWindow(h, 0, 0, 200, 160, FALSE);
    EXPECT_EQ(kvWindowSurface(h)->pixel(50, 40), qRgb(255, 0, 0));
    EXPECT_EQ(kvWindowSurface(h)->pixel(150, 120), qRgb(255, 255, 255));
    paintAll(RGB(0, 0, 255));
    MoveWindow(h, 0, 0, 60, 50, FALSE);
    const QImage* small = kvWindowSurface(h);
    EXPECT_EQ(small->size(), QSize(60, 50));
    EXPECT_EQ(small->pixel(59, 49), qRgb(0, 0, 255));
    MoveWindow(h, 0, 0, 180, 140, FALSE);
    const QImage* again = kvWindowSurface(h);
    EXPECT_EQ(again->size(), QSize(180, 140));
    EXPECT_EQ(again->pixel(30, 30), qRgb(0, 0, 255));
    EXPECT_EQ(again->pixel(100, 30), qRgb(255, 255, 255)) << "right of the small size";
    EXPECT_EQ(again->pixel(30, 100), qRgb(255, 255, 255)) << "below the small size";
    // Far beyond the room: a new image with the old pixels.
    MoveWindow(h, 0, 0, 900, 700, FALSE);
    EXPECT_EQ(kvWindowSurface(h)->pixel(30, 30), qRgb(0, 0, 255));
    EXPECT_EQ(kvWindowSurface(h)->pixel(800, 600), qRgb(255, 255, 255));
    DestroyWindow(h);
}

} // namespace
