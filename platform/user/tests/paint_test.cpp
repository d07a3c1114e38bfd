// Update regions, WM_PAINT and WM_ERASEBKGND, and DCs over the backing image.
#include "test_util.h"

#include "win/commctrl.h"
#include "win/gdi.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string>

using namespace kvtest;

namespace {

const char* paintClass(const char* name, int brushColor)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = recProc;
    wc.hbrBackground = brushColor < 0 ? nullptr : reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(brushColor + 1));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    return name;
}

QRgb px(HWND h, int x, int y)
{
    return kvWindowSurface(h)->pixel(x, y) & 0xFFFFFFu;
}

void fill(HWND h, RECT r, COLORREF c)
{
    HDC dc = GetDC(h);
    ASSERT_TRUE(dc);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EXPECT_EQ(ReleaseDC(h, dc), 1);
}

struct PaintTest : ::testing::Test {
    std::vector<PAINTSTRUCT> paints;
    void SetUp() override
    {
        clearLog();
        // Every WM_PAINT goes through BeginPaint/EndPaint and is remembered.
        hook() = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
            if (m != WM_PAINT) return false;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            paints.push_back(ps);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
    }
    void TearDown() override { hook() = nullptr; }
};

TEST_F(PaintTest, DrawingOutsidePaintStays)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    drain();
    ASSERT_FALSE(paints.empty()); // shown: painted once, erased white
    EXPECT_EQ(px(h, 50, 50), 0xFFFFFFu);

    fill(h, {10, 10, 20, 20}, RGB(255, 0, 0));
    EXPECT_EQ(px(h, 15, 15), 0xFF0000u);
    EXPECT_EQ(px(h, 20, 20), 0xFFFFFFu); // right and bottom edges excluded
    drain();
    EXPECT_EQ(px(h, 15, 15), 0xFF0000u);
    // The widget shows the image.
    QImage shown = kvWidgetOfWindow(h)->grab().toImage();
    EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFFu, 0xFF0000u);

    // Growing keeps what overlaps and paints only the new part.
    paints.clear();
    SetWindowPos(h, nullptr, 0, 0, 150, 120, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(kvWindowSurface(h)->width(), 150);
    EXPECT_EQ(kvWindowSurface(h)->height(), 120);
    drain();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(px(h, 15, 15), 0xFF0000u);
    EXPECT_EQ(px(h, 140, 110), 0xFFFFFFu);
    // Shrinking loses nothing inside.
    SetWindowPos(h, nullptr, 0, 0, 30, 30, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    EXPECT_EQ(px(h, 15, 15), 0xFF0000u);
    DestroyWindow(h);
}

// What the screen shows at a point of a window's client area.
QRgb screenPixel(HWND h, int x, int y)
{
    QWidget* w = kvWidgetOfWindow(h);
    const QImage shot = w->screen()->grabWindow(w->winId()).toImage();
    return shot.pixel(x, y) & 0xFFFFFFu;
}

// A DC held from a press to a release (the tools' feedback) shows each mark
// at once: at GdiFlush, and at the loop's next turn without one.
TEST_F(PaintTest, AHeldWindowDcReachesTheScreenAtGdiFlushAndAtTheLoopsTurn)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    drain();
    ASSERT_EQ(screenPixel(h, 15, 15), 0xFFFFFFu);
    HDC dc = GetDC(h);
    ASSERT_TRUE(dc);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT first{10, 10, 30, 30};
    FillRect(dc, &first, red);
    EXPECT_EQ(screenPixel(h, 15, 15), 0xFFFFFFu) << "not yet shown";
    EXPECT_TRUE(GdiFlush());
    EXPECT_EQ(screenPixel(h, 15, 15), 0xFF0000u);

    // An XOR line, as the marks are drawn, left to the loop.
    SetROP2(dc, R2_NOT);
    MoveToEx(dc, 50, 5, nullptr);
    LineTo(dc, 50, 60);
    EXPECT_EQ(screenPixel(h, 50, 20), 0xFFFFFFu);
    QEventLoop turn;
    QTimer::singleShot(1, &turn, &QEventLoop::quit); // the loop waits once
    turn.exec();
    EXPECT_EQ(screenPixel(h, 50, 20), 0x000000u);
    EXPECT_EQ(screenPixel(h, 15, 15), 0xFF0000u);

    // Drawn again, the line is gone from the screen too.
    MoveToEx(dc, 50, 5, nullptr);
    LineTo(dc, 50, 60);
    GdiFlush();
    EXPECT_EQ(screenPixel(h, 50, 20), 0xFFFFFFu);
    EXPECT_EQ(ReleaseDC(h, dc), 1);
    DeleteObject(red);
    DestroyWindow(h);
}

// A window without a non-client area: its window DC is its client DC, and
// an XOR frame drawn twice through it leaves the pixels as they were.
TEST_F(PaintTest, AFramelessWindowsWindowDcDrawsItsClientArea)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    drain();
    fill(h, RECT{0, 0, 60, 40}, RGB(0, 0, 255));
    for (QRgb expected : {0xFFFF00u, 0x0000FFu}) {
        HDC dc = GetWindowDC(h);
        ASSERT_TRUE(dc);
        SetROP2(dc, R2_NOTXORPEN);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 5, 5, 20, 20);
        EXPECT_EQ(ReleaseDC(h, dc), 1);
        EXPECT_EQ(px(h, 5, 10), expected);
        EXPECT_EQ(px(h, 10, 10), 0x0000FFu);
    }
    DestroyWindow(h);
}

// What a DC given back draws goes to the screen, and only that: a DC taken
// and given back without drawing repaints nothing of its window.
TEST_F(PaintTest, AReleasedDcRepaintsOnlyWhatItDrew)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    drain();
    QWidget* widget = kvWidgetOfWindow(h);
    ASSERT_TRUE(widget);
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    widget->installEventFilter(&painted);
    const struct {
        const char* name;
        bool draw;
        QRect shown; // empty: nothing repainted
    } cases[] = {
        {"nothing drawn", false, QRect()},
        {"a clipped fill", true, QRect(10, 10, 20, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        painted.region = QRegion();
        HDC dc = GetDC(h);
        ASSERT_TRUE(dc);
        if (c.draw) {
            IntersectClipRect(dc, 10, 10, 30, 30);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            const RECT all{0, 0, 100, 80};
            FillRect(dc, &all, red);
            DeleteObject(red);
        }
        EXPECT_EQ(ReleaseDC(h, dc), 1);
        drain();
        EXPECT_EQ(painted.region.boundingRect(), c.shown);
        if (c.draw) {
            EXPECT_EQ(screenPixel(h, 15, 15), 0xFF0000u);
            EXPECT_EQ(screenPixel(h, 50, 50), 0xFFFFFFu);
        }
    }
    widget->removeEventFilter(&painted);
    DestroyWindow(h);
}

TEST_F(PaintTest, ResizeWaitsForAnOpenDC)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                             nullptr, nullptr, nullptr, nullptr);
    drain();
    HDC dc = GetDC(h);
    const QImage* img = kvWindowSurface(h);
    SetWindowPos(h, nullptr, 0, 0, 80, 80, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(kvWindowSurface(h)->width(), 40); // still drawn into
    RECT r{0, 0, 40, 40};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
    EXPECT_EQ(kvWindowSurface(h), img);
    EXPECT_EQ(kvWindowSurface(h)->width(), 80);
    EXPECT_EQ(px(h, 39, 39), 0x0000FFu);
    DestroyWindow(h);
    // A DC that outlives its window is still released cleanly.
    HWND g = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    HDC late = GetDC(g);
    DestroyWindow(g);
    EXPECT_EQ(WindowFromDC(late), nullptr);
    EXPECT_EQ(ReleaseDC(g, late), 1);
    EXPECT_EQ(ReleaseDC(g, late), 0);
}

TEST_F(PaintTest, InvalidRegionsAndPaintOrder)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    drain();
    paints.clear();
    clearLog();
    RECT r{5, 6, 15, 16};
    InvalidateRect(h, &r, TRUE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
    EXPECT_TRUE(EqualRect(&u, &r));
    PostMessageA(h, WM_USER, 0, 0);
    drain();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(EqualRect(&paints[0].rcPaint, &r));
    EXPECT_FALSE(paints[0].fErase); // the class brush erased it
    EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
    // Posted messages come before WM_PAINT.
    std::vector<UINT> order;
    for (auto& e : logOf(h))
        if (e.msg == WM_USER || e.msg == WM_PAINT || e.msg == WM_ERASEBKGND) order.push_back(e.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_ERASEBKGND}));

    // Validated before the loop runs: no WM_PAINT.
    paints.clear();
    InvalidateRect(h, nullptr, FALSE);
    ValidateRect(h, nullptr);
    drain();
    EXPECT_TRUE(paints.empty());

    // Two rectangles: one paint covering both.
    RECT a{0, 0, 10, 10}, b{50, 50, 60, 60};
    InvalidateRect(h, &a, FALSE);
    InvalidateRect(h, &b, FALSE);
    drain();
    ASSERT_EQ(paints.size(), 1u);
    RECT both{0, 0, 60, 60};
    EXPECT_TRUE(EqualRect(&paints[0].rcPaint, &both));

    // UpdateWindow paints at once.
    paints.clear();
    InvalidateRect(h, &a, FALSE);
    UpdateWindow(h);
    EXPECT_EQ(paints.size(), 1u);
    DestroyWindow(h);
}

TEST_F(PaintTest, EraseFillsOnlyTheUpdateRegion)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestNavy", COLOR_HIGHLIGHT), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    drain();
    EXPECT_EQ(px(h, 50, 50), 0x000080u);
    fill(h, {0, 0, 100, 100}, RGB(0, 255, 0));
    RECT a{0, 0, 10, 10}, b{50, 50, 60, 60};
    InvalidateRect(h, &a, TRUE);
    InvalidateRect(h, &b, TRUE);
    drain();
    EXPECT_EQ(px(h, 5, 5), 0x000080u);
    EXPECT_EQ(px(h, 55, 55), 0x000080u);
    EXPECT_EQ(px(h, 30, 30), 0x00FF00u); // inside the bounding box, outside the region
    DestroyWindow(h);

    // Without a class brush the application is told to erase.
    paints.clear();
    HWND n = CreateWindowExA(0, paintClass("KvTestNoBrush", -1), "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                             nullptr, nullptr, nullptr);
    drain();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(paints[0].fErase);
    DestroyWindow(n);
}

TEST_F(PaintTest, UpdateRegionIntoARegionHandle)
{
    HWND h = CreateWindowExA(0, paintClass("KvTestNavy", COLOR_HIGHLIGHT), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    drain();
    fill(h, {0, 0, 100, 100}, RGB(0, 255, 0));
    clearLog();
    HRGN rgn = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), NULLREGION);
    RECT box{};
    EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);

    RECT a{0, 0, 10, 10}, b{50, 50, 60, 60};
    InvalidateRect(h, &a, TRUE);
    InvalidateRect(h, &b, TRUE);
    EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(rgn, 5, 5));
    EXPECT_TRUE(PtInRegion(rgn, 59, 59));
    EXPECT_FALSE(PtInRegion(rgn, 30, 30));
    EXPECT_FALSE(PtInRegion(rgn, 60, 60));
    EXPECT_TRUE(logOf(h, WM_ERASEBKGND).empty());
    EXPECT_EQ(px(h, 5, 5), 0x00FF00u);

    // bErase erases once, inside the region only, and validates nothing.
    EXPECT_EQ(GetUpdateRgn(h, rgn, TRUE), COMPLEXREGION);
    EXPECT_EQ(px(h, 5, 5), 0x000080u);
    EXPECT_EQ(px(h, 55, 55), 0x000080u);
    EXPECT_EQ(px(h, 30, 30), 0x00FF00u);
    EXPECT_EQ(GetUpdateRgn(h, rgn, TRUE), COMPLEXREGION);
    EXPECT_EQ(logOf(h, WM_ERASEBKGND).size(), 1u);

    ValidateRect(h, &a);
    EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), SIMPLEREGION);
    GetRgnBox(rgn, &box);
    EXPECT_TRUE(EqualRect(&box, &b));
    ValidateRect(h, nullptr);
    EXPECT_EQ(GetUpdateRgn(h, rgn, FALSE), NULLREGION);
    EXPECT_FALSE(PtInRegion(rgn, 55, 55));

    EXPECT_EQ(GetUpdateRgn(h, nullptr, FALSE), ERROR);
    DeleteObject(rgn);
    DestroyWindow(h);
    HRGN other = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(h, other, FALSE), ERROR); // destroyed
    DeleteObject(other);
}

TEST_F(PaintTest, HiddenWindowsWaitAndChildrenRedraw)
{
    HWND top = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_POPUP, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, paintClass("KvTestWhite", COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20,
                                 top, nullptr, nullptr, nullptr);
    InvalidateRect(top, nullptr, TRUE);
    drain();
    EXPECT_TRUE(paints.empty()); // hidden: nothing painted yet
    ShowWindow(top, SW_SHOWNA);
    drain();
    size_t n = paints.size();
    EXPECT_GE(n, 2u);
    paints.clear();
    clearLog();
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(countOf(top, WM_PAINT), 1u);
    EXPECT_EQ(countOf(child, WM_PAINT), 1u);
    DestroyWindow(top);
}

// The screen DC reads what the program's windows show: the topmost visible
// window at a point (its deepest visible child), nothing outside them.
TEST_F(PaintTest, TheScreenDcReadsTheTopmostWindowAtAPoint)
{
    const auto popup = [](int x, int y, int w, int h, DWORD style) {
        return CreateWindowExA(0, paintClass("KvTestScreenRead", COLOR_WINDOW), "", WS_POPUP | style, x, y, w, h,
                               nullptr, nullptr, nullptr, nullptr);
    };
    HWND below = popup(600, 600, 100, 80, WS_VISIBLE);
    HWND above = popup(650, 640, 100, 80, WS_VISIBLE);
    HWND hidden = popup(800, 600, 100, 80, 0);
    HWND child = CreateWindowExA(0, paintClass("KvTestScreenRead", COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, 5, 5, 20,
                                 20, below, nullptr, nullptr, nullptr);
    ASSERT_TRUE(below && above && hidden && child);
    drain();
    fill(below, {0, 0, 100, 80}, RGB(255, 0, 0));
    fill(above, {0, 0, 100, 80}, RGB(0, 0, 255));
    fill(hidden, {0, 0, 100, 80}, RGB(0, 255, 0));
    fill(child, {0, 0, 20, 20}, RGB(0, 128, 0));
    SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    const struct {
        POINT at;
        COLORREF colour;
    } cases[] = {
        {{610, 670}, RGB(255, 0, 0)}, // the lower window alone
        {{612, 612}, RGB(0, 128, 0)}, // its child
        {{740, 710}, RGB(0, 0, 255)}, // the upper window alone
        {{660, 650}, RGB(0, 0, 255)}, // the overlap: the upper window
        {{850, 640}, CLR_INVALID},    // a hidden window: nothing
        {{590, 590}, CLR_INVALID},    // outside every window
    };
    for (const auto& c : cases) EXPECT_EQ(GetPixel(screen, c.at.x, c.at.y), c.colour) << c.at.x << ", " << c.at.y;
    SetWindowPos(below, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetPixel(screen, 660, 650), RGB(255, 0, 0)) << "raised, the lower window shows in the overlap";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    for (HWND h : {above, below, hidden}) DestroyWindow(h);
}

TEST_F(PaintTest, ScreenDC)
{
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(WindowFromDC(dc), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, reinterpret_cast<HDC>(0x1234)), 0);
}

} // namespace

// A window that keeps edges of its own: its answer to WM_NCCALCSIZE places
// the client area, WM_NCPAINT comes when the edges need drawing, and what it
// draws through its window DC shows around the client area, never over it.
// Its hit-test codes decide the non-client mouse messages.
TEST_F(PaintTest, AWindowDrawsItsOwnNonClientEdges)
{
    constexpr LONG kLeft = 3, kTop = 15, kRight = 3, kBottom = 4;
    HWND top = CreateWindowExA(0, paintClass("KvTestNcTop", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    HWND bar = nullptr;
    int ncPaints = 0;
    auto base = hook();
    hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* r) {
        if (h != bar || !bar) return base(h, m, wp, lp, r);
        if (m == WM_NCCALCSIZE && wp) {
            RECT& c = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0];
            c.left += kLeft, c.top += kTop, c.right -= kRight, c.bottom -= kBottom;
            *r = 0;
            return true;
        }
        if (m == WM_NCPAINT) {
            ++ncPaints;
            RECT wr;
            GetWindowRect(h, &wr);
            HDC dc = GetWindowDC(h);
            RECT all{0, 0, wr.right - wr.left, wr.bottom - wr.top}, band{0, 0, all.right, kTop};
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(dc, &all, red); // over the client area too: that part never shows
            FillRect(dc, &band, blue);
            DeleteObject(red);
            DeleteObject(blue);
            ReleaseDC(h, dc);
            *r = 0;
            return true;
        }
        if (m == WM_NCHITTEST) {
            RECT wr;
            GetWindowRect(h, &wr);
            int y = GET_Y_LPARAM(lp) - wr.top;
            // A sizing strip at the top; the rest of the band counts as the client area.
            *r = y < 5 ? HTTOP : y >= wr.bottom - wr.top - kBottom ? HTBOTTOM : HTCLIENT;
            return true;
        }
        if (m == WM_NCLBUTTONDOWN) { // the window tracks its edge itself
            *r = 0;
            return true;
        }
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT c;
            GetClientRect(h, &c);
            HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
            FillRect(dc, &c, green);
            DeleteObject(green);
            EndPaint(h, &ps);
            *r = 0;
            return true;
        }
        return false;
    };
    // Made hidden, so the first answer comes with the hook in place.
    bar = CreateWindowExA(0, recClass(), "bar", WS_CHILD, 20, 30, 120, 80, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bar);
    SetWindowPos(bar, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ShowWindow(bar, SW_SHOW);
    drain();

    auto placeOfClient = [&] {
        RECT wr, cr;
        GetWindowRect(bar, &wr);
        GetClientRect(bar, &cr);
        POINT o{0, 0};
        ClientToScreen(bar, &o);
        return std::array<LONG, 4>{o.x - wr.left, o.y - wr.top, cr.right, cr.bottom};
    };
    EXPECT_EQ(placeOfClient(), (std::array<LONG, 4>{kLeft, kTop, 120 - kLeft - kRight, 80 - kTop - kBottom}));
    EXPECT_GE(ncPaints, 1);
    auto shot = [&] { return kvWidgetOfWindow(bar)->grab().toImage(); };
    QImage img = shot();
    ASSERT_EQ(img.size(), QSize(120, 80));
    EXPECT_EQ(img.pixel(60, 5) & 0xFFFFFFu, 0x0000FFu);  // the band
    EXPECT_EQ(img.pixel(1, 40) & 0xFFFFFFu, 0xFF0000u);  // the left edge
    EXPECT_EQ(img.pixel(60, 78) & 0xFFFFFFu, 0xFF0000u); // the bottom edge
    EXPECT_EQ(img.pixel(60, 40) & 0xFFFFFFu, 0x00FF00u); // the client area as WM_PAINT drew it

    // A new size: asked again, drawn again at the new size.
    const int before = ncPaints;
    SetWindowPos(bar, nullptr, 0, 0, 160, 100, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    EXPECT_EQ(placeOfClient(), (std::array<LONG, 4>{kLeft, kTop, 160 - kLeft - kRight, 100 - kTop - kBottom}));
    EXPECT_GT(ncPaints, before);
    img = shot();
    EXPECT_EQ(img.pixel(158, 50) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(img.pixel(150, 50) & 0xFFFFFFu, 0x00FF00u);

    // A frame redraw asks for the edges alone.
    const int redraws = ncPaints;
    RedrawWindow(bar, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    drain();
    EXPECT_EQ(ncPaints, redraws + 1);

    // A press on the sizing strip is a non-client press with the window's
    // code; one on the band that answers HTCLIENT a client press above the
    // client area.
    QWidget* w = kvWidgetOfWindow(bar);
    auto click = [&](QPoint at) {
        clearLog();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
        drain();
    };
    click(QPoint(50, 2));
    auto presses = logOf(bar, WM_NCLBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].wp, WPARAM(HTTOP));
    EXPECT_TRUE(logOf(bar, WM_LBUTTONDOWN).empty());
    click(QPoint(50, 10));
    EXPECT_TRUE(logOf(bar, WM_NCLBUTTONDOWN).empty());
    auto bandPresses = logOf(bar, WM_LBUTTONDOWN);
    ASSERT_EQ(bandPresses.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(bandPresses[0].lp), 50 - kLeft);
    EXPECT_EQ(GET_Y_LPARAM(bandPresses[0].lp), 10 - kTop);

    hook() = base;
    DestroyWindow(top);
}

namespace {

// What a subclassed control answers and draws in a non-client area of its own.
struct OwnEdges {
    static constexpr LONG kLeft = 9, kTop = 5;
    WNDPROC base = nullptr;
    int ncPaints = 0;
    LPARAM press = -1;
};
OwnEdges g_edges;

LRESULT CALLBACK ownEdgesProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_NCCALCSIZE && wp) {
        LRESULT r = CallWindowProcA(g_edges.base, h, m, wp, lp);
        RECT& c = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0];
        c.left += OwnEdges::kLeft;
        c.top += OwnEdges::kTop;
        return r;
    }
    if (m == WM_NCPAINT) {
        ++g_edges.ncPaints;
        RECT wr;
        GetWindowRect(h, &wr);
        HDC dc = GetWindowDC(h);
        RECT all{0, 0, wr.right - wr.left, wr.bottom - wr.top};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &all, blue);
        DeleteObject(blue);
        ReleaseDC(h, dc);
        return 0;
    }
    if (m == WM_LBUTTONDOWN) g_edges.press = lp;
    return CallWindowProcA(g_edges.base, h, m, wp, lp);
}

// A control of the layer asked for its client area like any window: its
// default keeps the whole window, a subclass may keep edges, which it draws
// through its window DC; the control's own drawing and input stay inside the
// client area. The toolbar paints through its window image, the edit through
// a widget of its own.
TEST(ControlNonClient, SubclassedControlsKeepEdgesOfTheirOwn)
{
    HWND top = CreateWindowExA(0, paintClass("KvTestCtlNcTop", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    for (const char* cls : {TOOLBARCLASSNAMEA, "Edit"}) {
        SCOPED_TRACE(cls);
        const DWORD style = WS_CHILD | (std::string(cls) == "Edit" ? 0u : DWORD(CCS_NORESIZE | CCS_NOPARENTALIGN));
        HWND plain = CreateWindowExA(0, cls, "", style | WS_VISIBLE, 10, 120, 120, 30, top, nullptr, nullptr, nullptr);
        ASSERT_TRUE(plain);
        RECT cr;
        GetClientRect(plain, &cr);
        EXPECT_EQ(cr.right, 120);
        EXPECT_EQ(cr.bottom, 30);

        HWND h = CreateWindowExA(0, cls, "", style, 20, 30, 120, 40, top, nullptr, nullptr, nullptr);
        ASSERT_TRUE(h);
        g_edges = {};
        g_edges.base =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ownEdgesProc)));
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        ShowWindow(h, SW_SHOW);
        drain();
        RECT wr;
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        POINT o{0, 0};
        ClientToScreen(h, &o);
        EXPECT_EQ(o.x - wr.left, OwnEdges::kLeft);
        EXPECT_EQ(o.y - wr.top, OwnEdges::kTop);
        EXPECT_EQ(cr.right, 120 - OwnEdges::kLeft);
        EXPECT_EQ(cr.bottom, 40 - OwnEdges::kTop);
        EXPECT_GE(g_edges.ncPaints, 1);
        QImage img = kvWidgetOfWindow(h)->grab().toImage();
        ASSERT_EQ(img.size(), QSize(120, 40));
        EXPECT_EQ(img.pixel(3, 20) & 0xFFFFFFu, 0x0000FFu);  // the left edge
        EXPECT_EQ(img.pixel(60, 2) & 0xFFFFFFu, 0x0000FFu);  // the top edge
        EXPECT_NE(img.pixel(60, 25) & 0xFFFFFFu, 0x0000FFu); // the control's own face
        // A press on the control's widget comes at client coordinates.
        QWidget* frame = kvWidgetOfWindow(h);
        QWidget* inner = frame->childAt(QPoint(60, 25));
        ASSERT_TRUE(inner);
        const QPoint at = inner->mapFrom(frame, QPoint(60, 25));
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, QPointF(at), QPointF(inner->mapToGlobal(at)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(inner, &e);
        }
        drain();
        EXPECT_EQ(GET_X_LPARAM(g_edges.press), 60 - OwnEdges::kLeft);
        EXPECT_EQ(GET_Y_LPARAM(g_edges.press), 25 - OwnEdges::kTop);
        // A new size asks again and draws again.
        const int before = g_edges.ncPaints;
        SetWindowPos(h, nullptr, 0, 0, 150, 44, SWP_NOMOVE | SWP_NOZORDER);
        drain();
        GetClientRect(h, &cr);
        EXPECT_EQ(cr.right, 150 - OwnEdges::kLeft);
        EXPECT_GT(g_edges.ncPaints, before);
        DestroyWindow(h);
        DestroyWindow(plain);
    }
    DestroyWindow(top);
}

// WS_POPUP with WS_CHILD: a pop-up owned by the parent's top-level window,
// placed in screen coordinates and never clipped by the parent.
TEST(ControlNonClient, PopupChildIsAnOwnedPopup)
{
    HWND top = CreateWindowExA(0, paintClass("KvTestPopChildTop", COLOR_WINDOW), "", WS_POPUP | WS_VISIBLE, 40, 40, 300,
                               200, nullptr, nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExA(0, paintClass("KvTestPopChildIn", COLOR_WINDOW), "", WS_CHILD | WS_VISIBLE, 10, 10,
                                 100, 50, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && inner);
    HWND pop = CreateWindowExA(0, paintClass("KvTestPopChild", COLOR_WINDOW), "", WS_POPUP | WS_CHILD, 500, 400, 123,
                               31, inner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pop);
    EXPECT_FALSE(IsChild(inner, pop));
    EXPECT_FALSE(IsChild(top, pop));
    EXPECT_EQ(GetWindow(pop, GW_OWNER), top);
    EXPECT_EQ(GetAncestor(pop, GA_ROOT), pop);
    RECT wr;
    GetWindowRect(pop, &wr);
    EXPECT_EQ(wr.left, 500);
    EXPECT_EQ(wr.top, 400);
    ShowWindow(pop, SW_SHOWNA);
    drain();
    QWidget* w = kvWidgetOfWindow(pop);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(pop)); // owned: destroyed with its owner
}

} // namespace
