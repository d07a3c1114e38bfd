// Image lists (mask colours and mask bitmaps, the drawing styles, drag
// images) and DrawTextA (alignment, vertical centring, ellipses, prefixes,
// measuring), checked on the pixels of a memory DC.
#include "control_util.h"

#include "win/gdi.h"
#include "win/dib.h"
#include "win/gdi_text.h"

#include <cstring>

using namespace kvtest;

namespace {

// A white 32-bit canvas in a memory DC, its pixels readable.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int w, h;
    Canvas(int cx, int cy) : w(cx), h(cy)
    {
        void* p = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = kvGdiCreateTopDownDib(dc, cx, cy, &p);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bmp);
        clear();
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void clear()
    {
        GdiFlush();
        for (int i = 0; i < w * h; ++i) bits[i] = 0x00FFFFFFu;
    }
    COLORREF at(int x, int y)
    {
        GdiFlush();
        uint32_t v = bits[y * w + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    bool ink(int x, int y) { return GetRValue(at(x, y)) < 128; }
    // The box of dark pixels; empty when none.
    RECT inkBox()
    {
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (ink(x, y)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
    bool save(const char* name)
    {
        GdiFlush();
        QImage img(reinterpret_cast<const uchar*>(bits), w, h, QImage::Format_RGB32);
        return img.save(screenshotDir() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
};

HFONT pinnedFont(int px = 16)
{
    LOGFONTA lf{};
    lf.lfHeight = -px;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    return CreateFontIndirectA(&lf);
}

int extent(HDC dc, const char* s)
{
    SIZE sz{};
    GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &sz);
    return sz.cx;
}

struct TextTest : ::testing::Test {
    Canvas c{240, 60};
    HFONT font = pinnedFont();
    HGDIOBJ oldFont = nullptr;
    TEXTMETRICA tm{};
    void SetUp() override
    {
        oldFont = SelectObject(c.dc, font);
        SetTextColor(c.dc, RGB(0, 0, 0));
        SetBkMode(c.dc, TRANSPARENT);
        GetTextMetricsA(c.dc, &tm);
    }
    void TearDown() override
    {
        SelectObject(c.dc, oldFont);
        DeleteObject(font);
    }
};

TEST_F(TextTest, SingleLineAlignment)
{
    RECT box{20, 5, 220, 55};
    int textW = extent(c.dc, "Alignment");
    struct Case {
        UINT fmt;
        int x; // expected left of the text
        int y; // expected top of the line
    } cases[] = {
        {DT_SINGLELINE | DT_LEFT | DT_TOP, 20, 5},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 20 + (200 - textW) / 2, 5 + (50 - tm.tmHeight) / 2},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 220 - textW, 55 - tm.tmHeight},
        {DT_LEFT | DT_VCENTER, 20, 5}, // centring is for single lines only
    };
    for (auto& k : cases) {
        c.clear();
        RECT rc = box;
        int h = DrawTextA(c.dc, "Alignment", -1, &rc, k.fmt);
        EXPECT_GT(h, 0);
        RECT ink = c.inkBox();
        // The ink lies inside the line's cell: a pixel or two of side bearing, the ascent above the baseline.
        EXPECT_NEAR(ink.left, k.x, 2) << std::hex << k.fmt;
        EXPECT_NEAR(ink.right, k.x + textW, 3) << std::hex << k.fmt;
        EXPECT_GE(ink.top, k.y) << std::hex << k.fmt;
        EXPECT_LE(ink.bottom, k.y + tm.tmHeight) << std::hex << k.fmt;
        EXPECT_LE(ink.top, k.y + tm.tmAscent / 2) << std::hex << k.fmt;
    }
    // Clipped to the rectangle unless told otherwise.
    c.clear();
    RECT narrow{0, 0, 30, 30};
    DrawTextA(c.dc, "Clipped text", -1, &narrow, DT_SINGLELINE);
    EXPECT_LE(c.inkBox().right, 30);
    c.clear();
    DrawTextA(c.dc, "Clipped text", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(c.inkBox().right, 30);
}

TEST_F(TextTest, EllipsisPrefixesAndMeasuring)
{
    // The end ellipsis fits the width; the shortened text goes back with DT_MODIFYSTRING.
    char buf[64] = "A rather long label that cannot fit";
    RECT rc{10, 5, 110, 30};
    DrawTextA(c.dc, buf, -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    size_t n = std::strlen(buf);
    ASSERT_GT(n, 3u);
    EXPECT_STREQ(buf + n - 3, "...");
    EXPECT_LE(extent(c.dc, buf), 100);
    EXPECT_EQ(std::strncmp(buf, "A rather", 8), 0) << buf;
    EXPECT_LE(c.inkBox().right, 110);
    char fits[] = "Short";
    DrawTextA(c.dc, fits, -1, &rc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    EXPECT_STREQ(fits, "Short");

    // Prefixes: one ampersand underlines the next character, two make one.
    struct Prefix {
        const char* text;
        UINT fmt;
        const char* shown; // what is measured
        bool underline;
    } prefixes[] = {
        {"&File", 0, "File", true},
        {"&File", DT_NOPREFIX, "&File", false},
        {"&File", DT_HIDEPREFIX, "File", false},
        {"Save && exit", 0, "Save & exit", false},
    };
    for (auto& p : prefixes) {
        RECT calc{0, 0, 0, 0};
        DrawTextA(c.dc, p.text, -1, &calc, DT_SINGLELINE | DT_CALCRECT | p.fmt);
        EXPECT_EQ(calc.right, extent(c.dc, p.shown)) << p.text << " " << p.fmt;
        EXPECT_EQ(calc.bottom, tm.tmHeight) << p.text;
        c.clear();
        RECT at{10, 10, 200, 10 + tm.tmHeight};
        DrawTextA(c.dc, p.text, -1, &at, DT_SINGLELINE | p.fmt);
        // An underline is a row below the baseline with ink under the first letter only.
        int uy = 10 + tm.tmAscent + 1;
        int fw = extent(c.dc, "F");
        bool under = true;
        for (int x = 11; x < 10 + fw - 1; ++x) under = under && c.ink(x, uy);
        EXPECT_EQ(under, p.underline) << p.text << " " << p.fmt;
        if (p.underline) {
            EXPECT_FALSE(c.ink(10 + fw + 4, uy)) << "only the marked letter";
        }
    }
    c.clear();
    RECT show{10, 10, 200, 10 + tm.tmHeight};
    DrawTextA(c.dc, "&File and &Edit", -1, &show, DT_SINGLELINE);
    EXPECT_TRUE(c.save("draw_text_prefix"));

    // Measuring: lines, wrapping at words, and the height returned.
    RECT lines{0, 0, 0, 0};
    EXPECT_EQ(DrawTextA(c.dc, "a\nbb\r\nccc", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
    EXPECT_EQ(lines.bottom, 3 * tm.tmHeight);
    EXPECT_EQ(lines.right, extent(c.dc, "ccc"));
    RECT wrapped{0, 0, 90, 0};
    int h = DrawTextA(c.dc, "words that wrap within ninety pixels", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_GE(h, 3 * tm.tmHeight);
    EXPECT_EQ(h % tm.tmHeight, 0);
    EXPECT_LE(wrapped.right, 90);
    RECT one{0, 0, 0, 0};
    EXPECT_EQ(DrawTextA(c.dc, "a\nb", -1, &one, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    // Counted text stops at the count.
    RECT counted{0, 0, 0, 0};
    DrawTextA(c.dc, "abcdef", 3, &counted, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(counted.right, extent(c.dc, "abc"));
    // The vertically centred form answers the bottom of the text from the top.
    RECT vc{0, 0, 100, 50};
    EXPECT_EQ(DrawTextA(c.dc, "x", -1, &vc, DT_SINGLELINE | DT_VCENTER), (50 - tm.tmHeight) / 2 + tm.tmHeight);
    EXPECT_EQ(DrawTextA(nullptr, "x", -1, &vc, 0), 0);
}

// ---- image lists ----------------------------------------------------------------------------------

// Two 8 x 8 images: a red square (0) and a green one (1) inside a magenta border.
HBITMAP makePair()
{
    std::vector<uint32_t> px(16 * 8, 0xFFFF00FFu);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) {
            px[static_cast<size_t>(y * 16 + x)] = 0xFFFF0000u;
            px[static_cast<size_t>(y * 16 + 8 + x)] = 0xFF00FF00u;
        }
    return CreateBitmap(16, 8, 1, 32, px.data());
}

// DrawStateA with an icon: as it is, or embossed (highlight one pixel right
// and down, shadow in place) over what lies below; other kinds are refused.
TEST(DrawState, IconNormalAndDisabled)
{
    HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2);
    ASSERT_TRUE(il);
    HBITMAP pair = makePair();
    ImageList_AddMasked(il, pair, RGB(255, 0, 255));
    DeleteObject(pair);
    HICON icon = ImageList_GetIcon(il, 0, ILD_NORMAL);
    ASSERT_TRUE(icon);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    Canvas c(40, 16);
    HBRUSH brush = CreateSolidBrush(face);
    RECT all{0, 0, 40, 16};
    FillRect(c.dc, &all, brush);
    DeleteObject(brush);
    const LPARAM data = reinterpret_cast<LPARAM>(icon);
    EXPECT_TRUE(DrawStateA(c.dc, nullptr, nullptr, data, 0, 0, 0, 0, 0, DST_ICON | DSS_NORMAL));
    EXPECT_TRUE(DrawStateA(c.dc, nullptr, nullptr, data, 0, 20, 2, 12, 12, DST_ICON | DSS_DISABLED));
    struct {
        int x, y;
        COLORREF want;
    } cases[] = {
        {3, 3, RGB(255, 0, 0)}, {1, 1, face}, // normal: the square, the mask shows what lay below
        {22, 4, shadow},        {25, 7, shadow}, {26, 8, light}, {26, 5, light}, // the square's ink, embossed
        {21, 3, face},          {27, 9, face},                                   // outside the ink
    };
    for (auto& k : cases) EXPECT_EQ(c.at(k.x, k.y), k.want) << k.x << "," << k.y;
    EXPECT_FALSE(DrawStateA(c.dc, nullptr, nullptr, data, 0, 0, 0, 0, 0, DST_TEXT));
    EXPECT_FALSE(DrawStateA(c.dc, nullptr, nullptr, 0, 0, 0, 0, 0, 0, DST_ICON | DSS_DISABLED));
    DestroyIcon(icon);
    ImageList_Destroy(il);
}

TEST(ImageList, MasksAndDrawingStyles)
{
    HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2);
    ASSERT_TRUE(il);
    HBITMAP pair = makePair();
    EXPECT_EQ(ImageList_AddMasked(il, pair, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(il, &cx, &cy);
    EXPECT_EQ(cx, 8);

    Canvas c(80, 16);
    COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    auto mid = [](int a, int b) { return (a + b) / 2; };
    struct Case {
        int image;
        UINT style;
        COLORREF bk; // of the list
        COLORREF inside, border;
        int tolerance;
    } cases[] = {
        {0, ILD_TRANSPARENT, CLR_NONE, RGB(255, 0, 0), RGB(255, 255, 255), 0},
        {1, ILD_NORMAL, CLR_NONE, RGB(0, 255, 0), RGB(255, 255, 255), 0},
        {0, ILD_NORMAL, RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 0, 255), 0}, // the list's background fills the mask
        {0, ILD_MASK, CLR_NONE, RGB(0, 0, 0), RGB(255, 255, 255), 0},
        {0, ILD_TRANSPARENT | ILD_BLEND50, CLR_NONE,
         RGB(mid(255, GetRValue(hl)), mid(0, GetGValue(hl)), mid(0, GetBValue(hl))), RGB(255, 255, 255), 3},
    };
    for (auto& k : cases) {
        ImageList_SetBkColor(il, k.bk);
        c.clear();
        ASSERT_TRUE(ImageList_Draw(il, k.image, c.dc, 4, 4, k.style)) << k.style;
        COLORREF in = c.at(8, 8), out = c.at(5, 5);
        EXPECT_NEAR(GetRValue(in), GetRValue(k.inside), k.tolerance) << "style " << k.style;
        EXPECT_NEAR(GetGValue(in), GetGValue(k.inside), k.tolerance) << "style " << k.style;
        EXPECT_NEAR(GetBValue(in), GetBValue(k.inside), k.tolerance) << "style " << k.style;
        EXPECT_EQ(out, k.border) << "style " << k.style;
        EXPECT_EQ(c.at(2, 2), RGB(255, 255, 255)) << "nothing outside the image";
    }
    // A mask bitmap instead of a colour: white is transparent.
    std::vector<uint32_t> m(16 * 8, 0xFFFFFFFFu);
    for (int y = 0; y < 8; ++y)
        for (int xx = 0; xx < 4; ++xx) m[static_cast<size_t>(y * 16 + xx)] = 0xFF000000u;
    HBITMAP mask = CreateBitmap(16, 8, 1, 32, m.data());
    EXPECT_EQ(ImageList_Add(il, pair, mask), 2);
    ImageList_SetBkColor(il, CLR_NONE);
    c.clear();
    ImageList_Draw(il, 2, c.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(c.at(1, 1), RGB(255, 0, 255)) << "kept by the mask";
    EXPECT_EQ(c.at(6, 1), RGB(255, 255, 255)) << "masked out";

    // A strip drawn side by side, for the eye.
    c.clear();
    for (int i = 0; i < 2; ++i) ImageList_Draw(il, i, c.dc, 4 + 12 * i, 4, ILD_TRANSPARENT);
    ImageList_Draw(il, 0, c.dc, 28, 4, ILD_TRANSPARENT | ILD_BLEND50);
    ImageList_Draw(il, 1, c.dc, 40, 4, ILD_MASK);
    EXPECT_TRUE(c.save("image_list_styles"));
    // Out of range and destroyed lists fail.
    EXPECT_FALSE(ImageList_Draw(il, 4, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(il, -1, c.dc, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Destroy(il));
    DeleteObject(pair);
    DeleteObject(mask);
}

// A masked image laid over a picture leaves every pixel around its shape as
// it was and gives the shape its own colours, wherever it lies, partly off
// the DC too.
TEST(ImageList, AMaskedImageKeepsWhatLiesAroundIt)
{
    HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2);
    ASSERT_TRUE(il);
    HBITMAP pair = makePair();
    ASSERT_EQ(ImageList_AddMasked(il, pair, RGB(255, 0, 255)), 0);
    DeleteObject(pair);
    Canvas c(40, 16);
    auto picture = [&](int x, int y) { return uint32_t((x * 6) << 16 | (y * 15) << 8 | ((x + y) * 4)); };
    const POINT places[] = {{4, 4}, {-3, -2}, {36, 10}};
    for (const POINT& at : places) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        GdiFlush();
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) c.bits[y * c.w + x] = picture(x, y);
        ASSERT_TRUE(ImageList_Draw(il, 0, c.dc, at.x, at.y, ILD_TRANSPARENT));
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int ix = x - at.x, iy = y - at.y;
                const bool shape = ix >= 2 && ix < 6 && iy >= 2 && iy < 6;
                const uint32_t want = shape ? 0xFF0000u : picture(x, y);
                const COLORREF got = c.at(x, y);
                wrong += RGB((want >> 16) & 0xFF, (want >> 8) & 0xFF, want & 0xFF) != got;
            }
        EXPECT_EQ(wrong, 0);
    }
    ImageList_Destroy(il);
}

TEST(ImageList, DragImages)
{
    HIMAGELIST il = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2);
    HBITMAP pair = makePair();
    ImageList_AddMasked(il, pair, RGB(255, 0, 255));
    HWND top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 200, 120);
    drain();
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
    ASSERT_TRUE(ImageList_BeginDrag(il, 1, 2, 3));
    POINT pt{}, hot{};
    HIMAGELIST d = ImageList_GetDragImage(&pt, &hot);
    ASSERT_TRUE(d);
    EXPECT_NE(d, il) << "a list of its own";
    EXPECT_EQ(ImageList_GetImageCount(d), 1);
    EXPECT_EQ(hot.x, 2);
    EXPECT_EQ(hot.y, 3);
    // Positions are relative to the locked window.
    ASSERT_TRUE(ImageList_DragEnter(top, 10, 20));
    ImageList_DragMove(30, 25);
    ImageList_GetDragImage(&pt, nullptr);
    RECT wr;
    GetWindowRect(top, &wr);
    EXPECT_EQ(pt.x, wr.left + 30);
    EXPECT_EQ(pt.y, wr.top + 25);
    // The dragged image is the source's second image.
    Canvas c(16, 16);
    ImageList_Draw(d, 0, c.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(c.at(4, 4), RGB(0, 255, 0));
    EXPECT_TRUE(ImageList_DragLeave(top));
    ImageList_EndDrag();
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
    EXPECT_FALSE(ImageList_DragMove(1, 1));
    EXPECT_FALSE(ImageList_BeginDrag(il, 5, 0, 0));
    DestroyWindow(top);
    ImageList_Destroy(il);
    DeleteObject(pair);
}

} // namespace
