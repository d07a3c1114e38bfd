// The transparency image window: the zoom presets and their limits, the
// zoom tool's click and drag, the magic wand at 1, 4, 8 and 24 bits on
// pictures whose region is known by construction, the history's eleven
// states, a lasso of many points, and the picture centred on pale yellow.
#include "dialogs_env.h"

#include "dialogs/image_mask_wnd.h"

#include "kbl32c.h"
#include "mfc/app.h"

#include "win/user_qt.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace dlgtest;

namespace {

// The drag and centring figures further down are worked from this client size: its centre is (200,
// 150), and a 400 x 300 picture at 100 % fills it exactly.
constexpr int kClientW = 400, kClientH = 300;

// A top-level window holding the image window, which it tells what it did.
class Host {
public:
    Host()
    {
        // The class has to be registered before the window named "IMGWND4" is created. A
        // constructor can't use the ASSERT macros, so a failure is recorded here and the test goes
        // on.
        EXPECT_TRUE(RegisterImageWindowClass());
        m_frame = ::CreateWindowExA(0, "Static", "mask host", WS_POPUP | WS_VISIBLE, 0, 0, kClientW + 40, kClientH + 40,
                                    nullptr, nullptr, AfxGetInstanceHandle(), nullptr);
        m_window = ::CreateWindowExA(0, "IMGWND4", "", WS_CHILD | WS_VISIBLE, 0, 0, kClientW, kClientH, m_frame,
                                     HMENU(1734), AfxGetInstanceHandle(), nullptr);
        drain();
    }
    ~Host()
    {
        // Destroying the frame destroys the image window with it, as its child, so m_window needs
        // no call of its own.
        if (m_frame) ::DestroyWindow(m_frame);
        drain();
    }
    // Looks the C++ object up from the handle on each call; the reference is good only as long as
    // the host's window exists.
    CImageMaskWnd& wnd() const { return *static_cast<CImageMaskWnd*>(CWnd::FromHandlePermanent(m_window)); }
    HWND hwnd() const { return m_window; }
    // The mouse messages are sent, not posted, so each has been handled by the time the call
    // returns and a test can check the window's state on the next line.
    void press(POINT at) const { ::SendMessageA(m_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y)); }
    void move(POINT at) const { ::SendMessageA(m_window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y)); }
    void release(POINT at) const { ::SendMessageA(m_window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y)); }
    void click(POINT at) const
    {
        press(at);
        release(at);
    }
    // The client point over an image pixel's centre.
    POINT over(int x, int y) const
    {
        // Zoom is in percent, so pixel x starts x * zoom / 100 from the picture's left edge, and
        // half a pixel more reaches its middle. At 800 %, x = 5 gives (4000 + 400) / 100 = 44,
        // inside the 40 to 47 that the pixel covers. The scroll position is taken off because
        // ImageRect doesn't include it.
        const RECT r = wnd().ImageRect();
        const POINT scroll = wnd().ScrollPosition();
        const int zoom = wnd().GetZoom();
        return POINT{LONG(r.left - scroll.x + (x * zoom + zoom / 2) / 100),
                     LONG(r.top - scroll.y + (y * zoom + zoom / 2) / 100)};
    }

private:
    HWND m_frame = nullptr;
    HWND m_window = nullptr;
};

// Owns one picture handle and deletes it at the end of the scope; 0 stands for no picture and is
// left alone. Copying is ruled out because two owners would delete the same handle twice.
struct Image {
    short handle = 0;
    explicit Image(short h) : handle(h) {}
    ~Image()
    {
        if (handle) KBLDeleteImage(handle);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

std::set<std::pair<int, int>> maskedPixels(short mask)
{
    std::set<std::pair<int, int>> set;
    const int w = KBLWidth(mask), h = KBLHeight(mask), stride = KBLCalcScanBytes(w, 1);
    const BYTE* bits = KBLGetBits(mask);
    // Rows are stored bottom up and the leftmost pixel is a byte's highest bit. In a mask 16 high,
    // pixel (10, 5) is in stored row 10, byte 1, bit 0x80 >> 2 = 0x20. The set holds coordinates
    // with row 0 at the top, as put() takes them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bits[size_t(h - 1 - y) * size_t(stride) + size_t(x / 8)] & (0x80 >> (x % 8))) set.insert({x, y});
    return set;
}

// Writes a palette index or colour at (x, y), row 0 the top.
void put(short image, int x, int y, DWORD value)
{
    const int w = KBLWidth(image), h = KBLHeight(image), bpp = KBLbpp(image);
    // The row length comes from KBLCalcScanBytes, not from the width, since rows may be padded.
    // Nothing checks x and y, so they must lie inside the picture.
    BYTE* row = KBLGetBits(image) + size_t(h - 1 - y) * size_t(KBLCalcScanBytes(w, bpp));
    switch (bpp) {
    case 1:
        if (value)
            row[x / 8] |= BYTE(0x80 >> (x % 8));
        else
            row[x / 8] &= BYTE(~(0x80 >> (x % 8)));
        break;
    case 4:
        // Two pixels share a byte, the even x in the high half. The other half is masked and kept,
        // so the neighbour written before survives.
        row[x / 2] = (x % 2) ? BYTE((row[x / 2] & 0xF0) | (value & 0x0F)) : BYTE((row[x / 2] & 0x0F) | (value << 4));
        break;
    case 8: row[x] = BYTE(value); break;
    default:
        // A COLORREF has red in its lowest byte, while the picture stores blue first: RGB(100,
        // 150, 200) is written as 200, 150, 100.
        row[3 * x] = BYTE(value >> 16);
        row[3 * x + 1] = BYTE(value >> 8);
        row[3 * x + 2] = BYTE(value);
    }
}

} // namespace

TEST(ImageMask, ZoomPresetsAndTheirLimits)
{
    ASSERT_TRUE(started());
    Host host;
    Image picture(KBLCreateImage(60, 40, 24));
    host.wnd().SetImages(picture.handle, 0, TRUE);
    // The pairs lie on both sides of a switch between presets. It isn't the nearest preset that
    // wins: 44 is closer to 50 yet gives 25, and 175 is closer to 200 yet gives 100. Values beyond
    // the ends take the end preset.
    const std::pair<int, int> presets[] = {{44, 25},    {45, 50},     {175, 100}, {176, 200},
                                           {1400, 800}, {1401, 1600}, {5, 25},    {9999, 1600}};
    for (auto [asked, preset] : presets) EXPECT_EQ(host.wnd().SetZoom(asked), preset) << asked;
    // Going through 400 first makes a wrong answer visible: a -1 that stepped back one preset
    // would give 400, not 50.
    host.wnd().SetZoom(400);
    host.wnd().SetZoom(50);
    host.wnd().SetZoom(-1);
    EXPECT_EQ(host.wnd().GetZoom(), 50) << "-1 restores the last preset";
    host.wnd().SetZoom(25);
    host.wnd().ZoomOut();
    EXPECT_EQ(host.wnd().GetZoom(), 25);
    host.wnd().SetZoom(1600);
    host.wnd().ZoomIn();
    EXPECT_EQ(host.wnd().GetZoom(), 1600);
    // The index counts the seven presets from 0 to 6 and clamps at both ends, but a value between
    // two presets, such as 300, gives -1 and isn't rounded as SetZoom does.
    for (auto [zoom, index] : std::vector<std::pair<int, int>>{{25, 0}, {1600, 6}, {10, 0}, {2000, 6}, {300, -1}})
        EXPECT_EQ(CImageMaskWnd::ZoomIndexOf(zoom), index) << zoom;
}

TEST(ImageMask, TheZoomToolDoublesOnAClickAndFitsADrag)
{
    ASSERT_TRUE(started());
    Host host;
    Image picture(KBLCreateImage(400, 300, 24));
    CImageMaskWnd& w = host.wnd();
    w.SetImages(picture.handle, 0, TRUE);
    w.SetTool(CImageMaskWnd::TOOL_ZOOM);
    // A click on pixel (300, 75) at 100 %: 200 %, that pixel at the centre.
    host.click(host.over(300, 75));
    EXPECT_EQ(w.GetZoom(), 200);
    // At 200 % the picture is 800 x 600, so centring (300, 75) takes a scroll of 600 - 200 = 400
    // across and 150 - 150 = 0 down, the furthest right and up at which the picture still fills
    // the window. One pixel of rounding is allowed.
    const POINT centre = w.ClientToImage(POINT{kClientW / 2, kClientH / 2});
    EXPECT_NEAR(centre.x, 300, 1);
    EXPECT_NEAR(centre.y, 75, 1);
    // A drag over 50 x 20 client pixels at 200 %: 400 / 50 x 200 = 1600.
    w.SetZoom(200);
    const POINT a{100, 100};
    host.press(a);
    host.move(POINT{150, 120});
    host.release(POINT{150, 120});
    EXPECT_EQ(w.GetZoom(), 1600);
    // A drag of 200 x 150 at 100 %: 2 x 100 % along the longer side, 200.
    w.SetZoom(100);
    host.press(POINT{100, 75});
    host.move(POINT{300, 225});
    host.release(POINT{300, 225});
    EXPECT_EQ(w.GetZoom(), 200);
}

TEST(ImageMask, TheMagicWandMasksTheConnectedPixelsWithinTheToleranceAtEveryDepth)
{
    ASSERT_TRUE(started());
    constexpr int W = 24, H = 16, kTolerance = 10;
    // The region: columns 2-9 of rows 2-9, whose colours lie within the
    // tolerance of the seed's (one exactly at it); a border one step too far;
    // a patch of the seed colour at columns 16-19 that no path reaches.
    auto inRegion = [](int x, int y) { return x >= 2 && x <= 9 && y >= 2 && y <= 9; };
    // This square includes the region itself, so the fill below has to test for the region first.
    auto inBorder = [](int x, int y) { return x >= 1 && x <= 10 && y >= 1 && y <= 10; };
    auto inPatch = [](int x, int y) { return x >= 16 && x <= 19 && y >= 4 && y <= 7; };
    // The tolerance holds for each channel by itself: near differs by 10, 10 and 0, which would be
    // 20 if summed, and still counts. One channel off by 11 is enough to put far outside.
    const COLORREF seed = RGB(100, 150, 200), near = RGB(110, 140, 200), far = RGB(100, 161, 200);
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        Image picture(KBLCreateImage(W, H, bpp));
        ASSERT_NE(picture.handle, 0);
        // Palette pictures: entry 1 the seed, 2 within the tolerance, 3 outside.
        if (bpp == 4 || bpp == 8) {
            KBLSetColorToPalette(picture.handle, 0, RGB(0, 0, 0));
            KBLSetColorToPalette(picture.handle, 1, seed);
            KBLSetColorToPalette(picture.handle, 2, near);
            KBLSetColorToPalette(picture.handle, 3, far);
        }
        std::set<std::pair<int, int>> expected;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                DWORD value = 0;
                if (bpp == 1) {
                    value = inRegion(x, y) || inPatch(x, y) ? 1 : 0;
                } else if (inRegion(x, y) || inPatch(x, y)) {
                    // The second shade runs in diagonals where x + y divides by 3. The seed (5, 5)
                    // has the sum 10, between the diagonals 9 and 12, so a wand that ignored the
                    // tolerance would stop at that narrow band.
                    const bool other = inRegion(x, y) && (x + y) % 3 == 0;
                    value = bpp == 24 ? (other ? near : seed) : (other ? 2 : 1);
                } else if (inBorder(x, y)) {
                    value = bpp == 24 ? far : 3;
                }
                put(picture.handle, x, y, value);
                // The patch is left out of the expected set although it has the seed's colour,
                // which tells a connected fill from a plain colour match.
                if (inRegion(x, y)) expected.insert({x, y});
            }
        Host host;
        CImageMaskWnd& w = host.wnd();
        w.SetImages(picture.handle, 0, TRUE);
        w.SetZoom(800);
        w.SetTolerance(kTolerance);
        w.SetTool(CImageMaskWnd::TOOL_WAND);
        // Stores the state before the click, so the wand's own state is the second one.
        w.PushHistory();
        host.click(host.over(5, 5));
        EXPECT_EQ(maskedPixels(w.Mask()), expected);
        EXPECT_EQ(w.HistoryCount(), 2);
        // On a masked pixel, or outside the picture: no change, no state.
        host.click(host.over(3, 3));
        // At 800 % the picture is 192 x 128 and starts at (104, 86) when centred, so (1, 1) falls
        // on the surround.
        host.click(POINT{1, 1});
        EXPECT_EQ(w.HistoryCount(), 2);
        EXPECT_EQ(maskedPixels(w.Mask()), expected);
    }
}

TEST(ImageMask, TheHistoryKeepsElevenStatesAndAChangeAfterUndoDropsRedo)
{
    ASSERT_TRUE(started());
    Host host;
    Image picture(KBLCreateImage(100, 100, 24));
    CImageMaskWnd& w = host.wnd();
    w.SetImages(picture.handle, 0, TRUE);
    w.SetTool(CImageMaskWnd::TOOL_RECTANGLE);
    // The starting state counts too: with the twelve changes there are thirteen, and eleven are
    // kept.
    w.PushHistory();
    // Twelve changes: rectangles of growing width, one column more each.
    for (int i = 1; i <= 12; ++i) {
        const POINT a = host.over(0, 0);
        host.press(a);
        host.release(POINT{a.x + i, a.y + 4});
    }
    EXPECT_EQ(w.HistoryCount(), CImageMaskWnd::kHistoryStates);
    // Ten steps lead back from the newest state to the oldest; the further calls must leave the
    // index at 0.
    for (int i = 0; i < 20; ++i) w.Undo();
    EXPECT_EQ(w.HistoryIndex(), 0);
    // The oldest kept state is the second change (the first two went).
    const size_t oldest = maskedPixels(w.Mask()).size();
    // The unmasked starting state was one of the two dropped, so even the oldest one left has
    // masked pixels.
    EXPECT_GT(oldest, 0u);
    w.Redo();
    w.Redo();
    EXPECT_EQ(w.HistoryIndex(), 2);
    // Inverting adds a state of its own after index 2. The eight states that followed are dropped,
    // which leaves 0 to 3.
    EXPECT_TRUE(w.InvertMask());
    EXPECT_EQ(w.HistoryIndex(), 3);
    EXPECT_EQ(w.HistoryCount(), 4) << "the redo states went";
    w.Redo();
    EXPECT_EQ(w.HistoryIndex(), 3);
}

TEST(ImageMask, ALongLassoEndsNormallyAndMasksItsArea)
{
    ASSERT_TRUE(started());
    Host host;
    Image picture(KBLCreateImage(200, 150, 24));
    CImageMaskWnd& w = host.wnd();
    w.SetImages(picture.handle, 0, TRUE);
    w.SetTool(CImageMaskWnd::TOOL_LASSO);
    w.PushHistory();
    const POINT a = host.over(20, 20), b = host.over(120, 100);
    host.press(a);
    // 100,000 points running round the rectangle a-b.
    const int n = 100000;
    // Each side gets 25,000 points, far more than it has pixels, so many points repeat. side is
    // the whole part of i * 4 / n and t the rest: i = 25,000 gives side 1 with t = 0, the corner
    // (b.x, a.y).
    for (int i = 0; i < n; ++i) {
        const int side = i * 4 / n, t = (i * 4) % n;
        const LONG dx = (b.x - a.x) * t / n, dy = (b.y - a.y) * t / n;
        const POINT p = side == 0   ? POINT{a.x + dx, a.y}
                        : side == 1 ? POINT{b.x, a.y + dy}
                        : side == 2 ? POINT{b.x - dx, b.y}
                                    : POINT{a.x, b.y - dy};
        host.move(p);
    }
    host.release(a);
    // All the moves together make one change: the starting state and the finished lasso.
    EXPECT_EQ(w.HistoryCount(), 2);
    const auto masked = maskedPixels(w.Mask());
    // One pixel in the middle of the outline and two well outside it; none is near the edge, where
    // rounding could decide.
    EXPECT_TRUE(masked.count({70, 60}));
    EXPECT_FALSE(masked.count({150, 120}));
    EXPECT_FALSE(masked.count({10, 10}));
}

TEST(ImageMask, ASmallPictureShowsCentredOnPaleYellow)
{
    ASSERT_TRUE(started());
    Host host;
    Image picture(KBLCreateImage(100, 80, 24));
    KBLFillImageByRGBColor(picture.handle, RGB(0, 0, 160));
    CImageMaskWnd& w = host.wnd();
    w.SetImages(picture.handle, 0, TRUE);
    const RECT r = w.ImageRect();
    EXPECT_EQ(r.left, (kClientW - 100) / 2);
    EXPECT_EQ(r.top, (kClientH - 80) / 2);
    ::InvalidateRect(host.hwnd(), nullptr, FALSE);
    ASSERT_TRUE(screenshot(host.hwnd(), "image_mask_window"));
    QWidget* widget = kvWidgetOfWindow(host.hwnd());
    ASSERT_NE(widget, nullptr);
    const QImage shot = widget->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Qt's value has alpha in the top byte, which the mask removes, and red above blue. The fill
    // RGB(0, 0, 160) therefore reads as 0x0000A0 below.
    EXPECT_EQ(shot.pixelColor(5, 5).rgb() & 0xFFFFFF, 0xFFFFC0u);
    EXPECT_EQ(shot.pixelColor(r.left + 50, r.top + 40).rgb() & 0xFFFFFF, 0x0000A0u);
    EXPECT_EQ(shot.pixelColor(r.right + 5, r.top + 40).rgb() & 0xFFFFFF, 0xFFFFC0u);
}
