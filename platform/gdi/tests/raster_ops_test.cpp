// Binary and ternary raster operations against their boolean definitions,
// and the monochrome conversions of block transfers.
#include "canvas.h"
#include "win/gdi_surface.h"

#include <functional>
#include <random>
#include <vector>

namespace {

using Bin = std::function<uint32_t(uint32_t p, uint32_t d)>;

// Each function takes the pen or brush value first and the destination second. The operations are
// purely bitwise, so byte order does not matter as long as both operands share it. The
// complementing entries also set the top byte, so the caller must mask the result to 24 bits.
const std::pair<int, Bin> kRop2[] = {
    {R2_BLACK, [](uint32_t, uint32_t) { return 0u; }},
    {R2_NOTMERGEPEN, [](uint32_t p, uint32_t d) { return ~(p | d); }},
    {R2_MASKNOTPEN, [](uint32_t p, uint32_t d) { return ~p & d; }},
    {R2_NOTCOPYPEN, [](uint32_t p, uint32_t) { return ~p; }},
    {R2_MASKPENNOT, [](uint32_t p, uint32_t d) { return p & ~d; }},
    {R2_NOT, [](uint32_t, uint32_t d) { return ~d; }},
    {R2_XORPEN, [](uint32_t p, uint32_t d) { return p ^ d; }},
    {R2_NOTMASKPEN, [](uint32_t p, uint32_t d) { return ~(p & d); }},
    {R2_MASKPEN, [](uint32_t p, uint32_t d) { return p & d; }},
    {R2_NOTXORPEN, [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
    {R2_NOP, [](uint32_t, uint32_t d) { return d; }},
    {R2_MERGENOTPEN, [](uint32_t p, uint32_t d) { return ~p | d; }},
    {R2_COPYPEN, [](uint32_t p, uint32_t) { return p; }},
    {R2_MERGEPENNOT, [](uint32_t p, uint32_t d) { return p | ~d; }},
    {R2_MERGEPEN, [](uint32_t p, uint32_t d) { return p | d; }},
    {R2_WHITE, [](uint32_t, uint32_t) { return ~0u; }},
};

// The pen is checked on row 0 and the brush on row 2, while row 3 shows that the fill stopped
// where it should.
TEST(Rop2, AllSixteenCodesOnPensAndBrushes)
{
    // A fixed seed makes the colours the same on every run, so a failure can be reproduced from
    // the traced code.
    std::mt19937 rng(7);
    for (const auto& [code, f] : kRop2) {
        SCOPED_TRACE(code);
        for (int trial = 0; trial < 4; ++trial) {
            const COLORREF pen = rng() & 0xFFFFFF, dst = rng() & 0xFFFFFF;
            Canvas cv(4, 4, true, dst);
            HPEN hp = CreatePen(PS_SOLID, 1, pen);
            HBRUSH hb = CreateSolidBrush(pen);
            SelectObject(cv.dc, hp);
            SelectObject(cv.dc, hb);
            // SetROP2 returns the previous mode. Expecting R2_COPYPEN relies on the canvas, and
            // with it the DC, being new in each trial.
            EXPECT_EQ(SetROP2(cv.dc, code), R2_COPYPEN);
            EXPECT_EQ(GetROP2(cv.dc), code);
            MoveToEx(cv.dc, 0, 0, nullptr);
            // LineTo leaves out its end point, so ending at x = 4 paints pixels 0 to 3, the full
            // width of the canvas.
            LineTo(cv.dc, 4, 0); // the pen
            SelectObject(cv.dc, GetStockObject(NULL_PEN));
            // Without a pen the rectangle loses a further pixel at the right and bottom, so 5 and
            // 4 fill columns 0 to 3 and rows 1 to 2.
            Rectangle(cv.dc, 0, 1, 5, 4); // the brush: rows 1 to 2
            // Both operands are COLORREF values, so the result can be compared with cv.at()
            // directly once the complemented top byte is masked off.
            const COLORREF want = f(pen, dst) & 0xFFFFFF;
            EXPECT_EQ(cv.at(1, 0), want);
            EXPECT_EQ(cv.at(1, 2), want);
            EXPECT_EQ(cv.at(1, 3), dst);
            // Stock objects are selected first because a pen or brush must not be deleted while a
            // DC still holds it.
            SelectObject(cv.dc, GetStockObject(BLACK_PEN));
            SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
            DeleteObject(hp);
            DeleteObject(hb);
        }
    }
}

TEST(Rop2, XorTwiceRestoresTheImage)
{
    Canvas cv(24, 16);
    std::mt19937 rng(3);
    for (int i = 0; i < cv.w * cv.h; ++i) cv.bits[i] = rng() & 0xFFFFFF;
    // This snapshot is the reference for both comparisons below. It copies whole 32-bit pixels, so
    // a changed top byte would also show up in the final check.
    std::vector<uint32_t> before(cv.bits, cv.bits + cv.w * cv.h);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0x5A, 0xC3, 0x0F));
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0x12, 0x34, 0x56));
    SelectObject(cv.dc, pen);
    SelectObject(cv.dc, brush);
    SetROP2(cv.dc, R2_XORPEN);
    // The second pass must repeat exactly the same calls. Where outline, hatch and polyline
    // overlap, a pixel is combined several times, but the same values come round again and cancel:
    // (d ^ p) ^ p = d.
    for (int pass = 0; pass < 2; ++pass) {
        Ellipse(cv.dc, 2, 2, 20, 14);
        const POINT pts[] = {{0, 0}, {23, 5}, {3, 15}, {12, 1}};
        Polyline(cv.dc, pts, 4);
        if (pass == 0) {
            // Without this check the test would also pass if nothing were drawn at all.
            EXPECT_NE(std::vector<uint32_t>(cv.bits, cv.bits + cv.w * cv.h), before);
        }
    }
    EXPECT_EQ(std::vector<uint32_t>(cv.bits, cv.bits + cv.w * cv.h), before);
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

// The code's bit (pattern << 2 | source << 1 | destination) is the result.
uint32_t rop3Reference(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    // Stopping at 24 bits leaves the top byte of the result zero, which is why callers mask the
    // surface's pixel before comparing.
    for (int bit = 0; bit < 24; ++bit) {
        // For example, p = 1, s = 0, d = 1 gives index 5. Code 0x5A (pattern XOR destination) has
        // bit 5 clear, so the result is 0. With d = 0 the index is 4, that bit is set, and the
        // result is 1.
        const int idx = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        r |= static_cast<uint32_t>((code >> idx) & 1) << bit;
    }
    return r;
}

TEST(Rop3, AllCodesOnRandomBits)
{
    std::mt19937 rng(11);
    // Both canvases serve all 256 codes, so their pixels are refilled for each code and the brush
    // is put back at the end of each round.
    Canvas src(8, 2), dst(8, 2);
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        for (int i = 0; i < 16; ++i) {
            src.bits[i] = rng() & 0xFFFFFF;
            dst.bits[i] = rng() & 0xFFFFFF;
        }
        // The blit overwrites its destination, so the old values that the reference function needs
        // have to be saved first.
        const std::vector<uint32_t> d0(dst.bits, dst.bits + 16);
        const COLORREF pat = rng() & 0xFFFFFF;
        HBRUSH b = CreateSolidBrush(pat);
        HGDIOBJ old = SelectObject(dst.dc, b);
        // The operation index sits in bits 16 to 23. Named codes such as SRCCOPY (0x00CC0020) also
        // fill the low word. Here it is zero, so the result has to follow from the index byte
        // alone.
        const DWORD rop = static_cast<DWORD>(code) << 16;
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 2, src.dc, 0, 0, rop));
        // A COLORREF keeps red in the low byte, while the surface's pixels keep blue there.
        // Passing blue first swaps them: 0x00030201 becomes 0x00010203. Without the swap the
        // pattern bits would line up with the wrong channels.
        const uint32_t p = RGB(GetBValue(pat), GetGValue(pat), GetRValue(pat)); // as 0x00RRGGBB bits
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(dst.bits[i] & 0xFFFFFF, rop3Reference(static_cast<uint8_t>(code), p, src.bits[i], d0[i])) << i;
        SelectObject(dst.dc, old);
        DeleteObject(b);
    }
}

TEST(Rop3, NamedCodesMeanWhatTheySay)
{
    // The functions take pattern, source and destination in that order, the same order as
    // rop3Reference, and unused operands are left unnamed.
    struct Named {
        DWORD rop;
        std::function<uint32_t(uint32_t, uint32_t, uint32_t)> f;
    } named[] = {
        {SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
        {SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
        {SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
        {SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
        {NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
        {NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
        {MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
        {MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
        {PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
        {PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
        {PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
        {DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
        {BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
        {WHITENESS, [](uint32_t, uint32_t, uint32_t) { return ~0u; }},
    };
    // Between them these values contain all eight combinations of pattern, source and destination
    // bits. The top colour byte (FF, F0, AA) has the four with pattern 1, and the upper half of
    // the middle byte (0, C, 5) has the four with pattern 0. One pixel is therefore enough to tell
    // any two operations apart.
    const uint32_t s = 0x00F0CC33, d = 0x00AA55C3, p = 0x00FF0F3C;
    for (const Named& n : named) {
        SCOPED_TRACE(n.rop);
        Canvas src(1, 1), dst(1, 1);
        src.bits[0] = s;
        dst.bits[0] = d;
        // p is in 0x00RRGGBB order, so it is taken apart into red 0xFF, green 0x0F and blue 0x3C
        // to build the matching COLORREF.
        HBRUSH b = CreateSolidBrush(RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF));
        SelectObject(dst.dc, b);
        BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, n.rop);
        EXPECT_EQ(dst.bits[0] & 0xFFFFFF, n.f(p, s, d) & 0xFFFFFF);
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(b);
    }
}

TEST(Rop3, PatBltUsesBrushPatternAndRefusesSourceCodes)
{
    Canvas cv(8, 8);
    HBRUSH b = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
    SelectObject(cv.dc, b);
    // PATCOPY writes the gaps of the hatch as well as its lines. The expected picture fixes the
    // phase of the 8 by 8 tile: the vertical line in column 4, the horizontal one in row 3.
    ASSERT_TRUE(PatBlt(cv.dc, 0, 0, 8, 8, PATCOPY));
    EXPECT_EQ(cv.ascii(),
              rows({"....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#...", "....#..."}));
    // PatBlt has no source, so an operation that depends on one must fail.
    EXPECT_FALSE(PatBlt(cv.dc, 0, 0, 8, 8, SRCCOPY));
    // DSTINVERT needs neither source nor pattern. Row 0 held the hatch's "....#...", so column 0
    // turns from white to black and column 4 from black to white.
    ASSERT_TRUE(PatBlt(cv.dc, 0, 0, 8, 1, DSTINVERT));
    EXPECT_EQ(cv.at(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(cv.at(4, 0), RGB(255, 255, 255));
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
}

TEST(Blit, OverlappingCopyWithinOneSurface)
{
    Canvas cv(6, 1);
    for (int i = 0; i < 6; ++i) cv.bits[i] = static_cast<uint32_t>(i + 1);
    // Source and destination share pixels 1 to 4. A plain left-to-right copy would read values it
    // had just written and spread the first one, giving 1 1 1 1 1 1. Pixel 0 lies outside the
    // destination and keeps its 1.
    BitBlt(cv.dc, 1, 0, 5, 1, cv.dc, 0, 0, SRCCOPY);
    const uint32_t want[] = {1, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cv.bits[i] & 0xFFFFFF, want[i]) << i;
}

// A bottom-up 24-bit DIB copied into a 32-bit one (as a back buffer goes to
// a window) keeps every colour, stays inside the clip region and leaves the
// rest, here and through a destination origin.
TEST(Blit, TwentyFourBitSourceIntoThirtyTwoBitsThroughAClip)
{
    const int w = 7, h = 5;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // Rows of a DIB are padded to a multiple of four bytes: 7 pixels take 21 bytes, rounded up to
    // 24.
    const int stride = (w * 3 + 3) & ~3;
    // The colours differ from pixel to pixel, so a shifted or flipped copy is noticed. At this
    // size the channels reach at most 61, 82 and 46, so none overflows a byte.
    auto colourAt = [](int x, int y) { return RGB(10 * x + 1, 20 * y + 2, 3 * x + 7 * y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A positive height stores the bottom row first, so the top row, y = 0, is the last of
            // the five and starts at byte 4 * 24 = 96.
            BYTE* px = static_cast<BYTE*>(p) + static_cast<size_t>(h - 1 - y) * stride + 3 * x;
            const COLORREF c = colourAt(x, y);
            // 24-bit pixels are stored as blue, green, red.
            px[0] = GetBValue(c);
            px[1] = GetGValue(c);
            px[2] = GetRValue(c);
        }
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    Canvas dst(w + 2, h + 2);
    HRGN clip = CreateRectRgn(1, 1, 6, 4); // device pixels 1..5 by 1..3
    SelectClipRgn(dst.dc, clip);
    // The origin moves the copy but not the clip region, which is in device units. The blit would
    // cover device columns 1 to 7 and rows 1 to 5, and the clip cuts that down to 1 to 5 by 1 to
    // 3.
    SetViewportOrgEx(dst.dc, 1, 1, nullptr);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, w, h, source, 0, 0, SRCCOPY));
    for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 2; ++x) {
            const bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 3;
            // Subtracting 1 undoes the viewport origin: device pixel (5, 3) must show source pixel
            // (4, 2). Outside the clip region this value is computed but not used.
            const COLORREF c = colourAt(x - 1, y - 1);
            const uint32_t want = inside ? (GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)) : 0xFFFFFFu;
            EXPECT_EQ(dst.bits[y * (w + 2) + x] & 0xFFFFFF, want) << x << "," << y;
        }
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
    DeleteObject(clip);
}

TEST(Blit, SourceOutsideItsBitmapLeavesDestination)
{
    Canvas src(2, 2, true, RGB(0, 0, 0)), dst(4, 4);
    // Destination pixel (x, y) reads source (x - 1, y - 1), so only columns and rows 1 to 2 fall
    // within the 2 by 2 bitmap. The others have no source pixel and must stay white.
    BitBlt(dst.dc, 0, 0, 4, 4, src.dc, -1, -1, SRCCOPY);
    EXPECT_EQ(dst.ascii(), rows({"....", ".##.", ".##.", "...."}));
}

TEST(Blit, StretchNearestNeighbourAndMirror)
{
    Canvas src(2, 1), dst(4, 2);
    src.bits[0] = 0x000000;
    src.bits[1] = 0xFFFFFF;
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    EXPECT_EQ(GetStretchBltMode(dst.dc), COLORONCOLOR);
    // Doubling the width makes destination columns 0 and 1 read source pixel 0, and columns 2 and
    // 3 read pixel 1.
    StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    // A width of -4 from x = 4 covers the same columns 0 to 3 but runs backwards, so the black
    // half ends up on the right.
    StretchBlt(dst.dc, 4, 1, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.ascii(), rows({"##..", "..##"}));
}

// HALFTONE (what a metafile asks for a smoothly stretched picture) filters:
// bilinear between pixel centres when enlarging, the covered span averaged
// when shrinking, mirrored like any stretch; the other modes stay nearest.
TEST(Blit, HalftoneStretchInterpolatesAndAverages)
{
    Canvas ramp(2, 1), stripes(4, 1);
    ramp.bits[0] = 0x000000;
    ramp.bits[1] = 0xFFFFFF;
    for (int i = 0; i < 4; ++i) stripes.bits[i] = i % 2 ? 0xFFFFFF : 0x000000;
    // Reading red alone is enough because the pictures are grey, with equal channels.
    auto grey = [](const Canvas& c, int y) {
        std::vector<int> v;
        for (int x = 0; x < c.w; ++x) v.push_back(GetRValue(c.at(x, y)));
        return v;
    };
    Canvas dst(4, 3);
    StretchBlt(dst.dc, 0, 0, 4, 1, ramp.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(grey(dst, 0), (std::vector<int>{0, 0, 255, 255})) << "the default mode";
    // The return value is the previous mode, which confirms that the stretch above ran under the
    // default.
    ASSERT_EQ(SetStretchBltMode(dst.dc, HALFTONE), BLACKONWHITE);
    // Destination centres map to source positions -0.25, 0.25, 0.75 and 1.25. The outer two are
    // held at the edge pixels, giving 0 and 255. The inner two give 63.75 and 191.25, rounded to
    // 64 and 191.
    StretchBlt(dst.dc, 0, 1, 4, 1, ramp.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(grey(dst, 1), (std::vector<int>{0, 64, 191, 255}));
    StretchBlt(dst.dc, 4, 2, -4, 1, ramp.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(grey(dst, 2), (std::vector<int>{255, 191, 64, 0}));
    Canvas half(2, 1);
    SetStretchBltMode(half.dc, HALFTONE);
    // Each destination pixel covers one black and one white stripe, and their average of 127.5
    // rounds up to 128.
    StretchBlt(half.dc, 0, 0, 2, 1, stripes.dc, 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(grey(half, 0), (std::vector<int>{128, 128}));
    // A 1:1 copy under HALFTONE is the copy itself.
    Canvas same(4, 1);
    SetStretchBltMode(same.dc, HALFTONE);
    BitBlt(same.dc, 0, 0, 4, 1, stripes.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(grey(same, 0), (std::vector<int>{0, 255, 0, 255}));
}

TEST(Blit, MonochromeConversions)
{
    // Colour to monochrome: the source's background colour becomes white (1),
    // everything else black (0).
    Canvas colour(3, 1);
    colour.bits[0] = 0xFF0000; // red  (as 0x00RRGGBB)
    colour.bits[1] = 0x00FF00; // green
    colour.bits[2] = 0x0000FF;
    HDC mdc = CreateCompatibleDC(colour.dc);
    HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    // The key colour is set on the source DC, not on the monochrome one. Only the green pixel
    // equals it, so the bitmap becomes 0 1 0, and the blit back to colour further down starts from
    // those bits.
    SetBkColor(colour.dc, RGB(0, 255, 0));
    BitBlt(mdc, 0, 0, 3, 1, colour.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mdc, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mdc, 2, 0), RGB(0, 0, 0));

    // Monochrome to colour: 0 takes the destination's text colour, 1 its background.
    Canvas out(3, 1);
    SetTextColor(out.dc, RGB(10, 20, 30));
    SetBkColor(out.dc, RGB(200, 100, 50));
    BitBlt(out.dc, 0, 0, 3, 1, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(out.at(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(out.at(1, 0), RGB(200, 100, 50));

    SelectObject(mdc, old);
    DeleteObject(mono);
    DeleteDC(mdc);
}

TEST(Blit, CompatibleBitmapOfFreshMemoryDcIsMonochrome)
{
    // A new memory DC holds a one by one monochrome bitmap, and a compatible bitmap takes its
    // format from whatever bitmap the DC holds.
    HDC mdc = CreateCompatibleDC(nullptr);
    HBITMAP a = CreateCompatibleBitmap(mdc, 5, 5);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(a, sizeof bm, &bm), static_cast<INT>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Five pixels at one bit each fit in a byte, but rows of such a bitmap are aligned to 16 bits,
    // hence 2.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    HDC screen = kvGdiCreateScreenDC();
    HBITMAP c = CreateCompatibleBitmap(screen, 5, 5);
    ASSERT_EQ(GetObjectA(c, sizeof bm, &bm), static_cast<INT>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // Selecting a colour bitmap makes the memory DC's next compatible bitmap colour too.
    HGDIOBJ old = SelectObject(mdc, c);
    HBITMAP d = CreateCompatibleBitmap(mdc, 2, 2);
    GetObjectA(d, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // Putting the first bitmap back releases c, which could not be deleted while selected.
    SelectObject(mdc, old);
    DeleteObject(d);
    DeleteObject(c);
    kvGdiDeleteSurfaceDC(screen);
    DeleteObject(a);
    DeleteDC(mdc);
}

// A monochrome bitmap on a memory DC of its own.
struct Mono {
    // The order of the fields matters: members are initialised in the order they are declared, and
    // old is set by selecting bm into dc, so both must come before it.
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    // No initial bits are supplied, so a test has to fill the mask before it reads from it.
    Mono(int w, int h)
        : dc(CreateCompatibleDC(nullptr)), bm(CreateBitmap(w, h, 1, 1, nullptr)), old(SelectObject(dc, bm))
    {}
    // The steps undo the constructor in reverse: the bitmap has to leave the DC before it can be
    // deleted.
    ~Mono()
    {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // A copy would hold the same handles, and both destructors would then release them.
    Mono(const Mono&) = delete;
    Mono& operator=(const Mono&) = delete;
};

// The masked brush operations of the bitmap helpers: a mask made from one
// colour (the source's background colour gives 1), then a brush through the
// mask (1 brush with 0xE20746, 0 brush with 0xB8074A), with the destination's
// text colour black and background white so that the mask's 0 and 1 become
// black and white.
TEST(MaskedRop, ColourMaskThenBrushThroughIt)
{
    const COLORREF old = RGB(200, 10, 10), other = RGB(5, 150, 5), brushColour = RGB(20, 40, 250);
    // Read with the index rule of rop3Reference, 0xE2 yields the pattern where the source is 1 and
    // the destination where it is 0. 0xB8 does the opposite.
    for (DWORD rop : {0x00E20746u, 0x00B8074Au}) {
        SCOPED_TRACE(rop);
        Canvas img(4, 1);
        img.bits[0] = 0xC80A0A; // old (0x00RRGGBB)
        img.bits[1] = 0x059605; // other
        img.bits[2] = 0xC80A0A;
        img.bits[3] = 0xFFFFFF;
        Mono mask(4, 1);
        SetBkColor(img.dc, old);
        // Pixels 0 and 2 equal the background colour, so the mask becomes 1 0 1 0. White is not
        // the key colour here and gives 0 like any other.
        BitBlt(mask.dc, 0, 0, 4, 1, img.dc, 0, 0, SRCCOPY);
        EXPECT_EQ(GetPixel(mask.dc, 0, 0), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(mask.dc, 1, 0), RGB(0, 0, 0));
        // The destination's colours decide what mask bits mean, not the mask's own.
        SetTextColor(img.dc, RGB(0, 0, 0));
        // This must wait until the mask is made, because the same setting served as the key colour
        // there. With 1 expanded to all ones and 0 to all zeros, the operation chooses whole
        // pixels instead of mixing bits of brush and image.
        SetBkColor(img.dc, RGB(255, 255, 255));
        // An odd colour on the mask's DC would show up in the result if the expansion wrongly used
        // it.
        SetTextColor(mask.dc, RGB(9, 9, 9));
        HBRUSH brush = CreateSolidBrush(brushColour);
        HGDIOBJ was = SelectObject(img.dc, brush);
        BitBlt(img.dc, 0, 0, 4, 1, mask.dc, 0, 0, rop);
        SelectObject(img.dc, was);
        DeleteObject(brush);
        // With the mask at 1 0 1 0, 0xE20746 paints pixels 0 and 2 and keeps the others. 0xB8074A
        // paints pixels 1 and 3 instead.
        const bool onOne = rop == 0x00E20746u;
        EXPECT_EQ(img.at(0, 0), onOne ? brushColour : old);
        EXPECT_EQ(img.at(1, 0), onOne ? other : brushColour);
        EXPECT_EQ(img.at(2, 0), onOne ? brushColour : old);
        EXPECT_EQ(img.at(3, 0), onOne ? RGB(255, 255, 255) : brushColour);
    }
}

// MERGEPAINT into a monochrome mask (not source or destination) and
// SRCINVERT of a monochrome mask onto colour, which takes the destination's
// text colour for 0 and background colour for 1 before combining.
TEST(MaskedRop, MergePaintAndInvertWithMonochrome)
{
    Canvas src(3, 1);
    src.bits[0] = 0x000000;
    src.bits[1] = 0xFFFFFF;
    src.bits[2] = 0x000000;
    SetBkColor(src.dc, RGB(255, 255, 255)); // white is background: 1
    Mono m(3, 1);
    PatBlt(m.dc, 0, 0, 3, 1, WHITENESS);
    PatBlt(m.dc, 2, 0, 1, 1, BLACKNESS);
    // ~S | D: S = 0 1 0, D = 1 1 0 gives 1 1 1.
    BitBlt(m.dc, 0, 0, 3, 1, src.dc, 0, 0, MERGEPAINT);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(m.dc, x, 0), RGB(255, 255, 255)) << x;
    // D = 0 0 0: ~S alone, 1 0 1.
    PatBlt(m.dc, 0, 0, 3, 1, BLACKNESS);
    // The earlier result of all ones could also come from a blit that simply writes white.
    // Starting from zeros shows that the source really is inverted.
    BitBlt(m.dc, 0, 0, 3, 1, src.dc, 0, 0, MERGEPAINT);
    EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m.dc, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m.dc, 2, 0), RGB(255, 255, 255));
    Canvas dst(3, 1, true, RGB(0x10, 0x20, 0x30));
    SetTextColor(dst.dc, RGB(0x01, 0x02, 0x03));
    SetBkColor(dst.dc, RGB(0xF0, 0xE0, 0xD0));
    PatBlt(m.dc, 0, 0, 3, 1, WHITENESS);
    PatBlt(m.dc, 0, 0, 1, 1, BLACKNESS); // 0 1 1
    // The mask bits become colours before the XOR. Pixel 0 combines with the text colour to give
    // 0x11, 0x22, 0x33, and pixel 1 with the background colour to give 0xE0, 0xC0, 0xE0.
    BitBlt(dst.dc, 0, 0, 3, 1, m.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(dst.at(0, 0), RGB(0x10 ^ 0x01, 0x20 ^ 0x02, 0x30 ^ 0x03));
    EXPECT_EQ(dst.at(1, 0), RGB(0x10 ^ 0xF0, 0x20 ^ 0xE0, 0x30 ^ 0xD0));
}

// StretchDIBits mirrors when the destination extent is negative (the extent
// then counts back from the origin), for top-down and bottom-up bits alike.
TEST(MaskedRop, StretchDibitsMirrors)
{
    // The picture is written as it should appear, top row first, in 0x00RRGGBB order. Its six
    // colours all differ, so any misplaced pixel is caught.
    const uint32_t px[2][3] = {{0x000000, 0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF, 0x808080}};
    for (bool topDown : {true, false}) {
        SCOPED_TRACE(topDown);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = 3;
        // A negative height marks the rows as stored from the top down.
        bmi.bmiHeader.biHeight = topDown ? -2 : 2;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        uint32_t bits[6];
        // Both layouts describe the same picture: for bottom-up bits the top row goes into
        // elements 3 to 5, so the expectations below need not depend on topDown.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) bits[(topDown ? y : 1 - y) * 3 + x] = px[y][x];
        auto colour = [](uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
        Canvas plain(3, 2), flipX(3, 2), flipY(3, 2);
        StretchDIBits(plain.dc, 0, 0, 3, 2, 0, 0, 3, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY);
        // An extent of -3 from x = 3 covers columns 0 to 2 in reverse, so source column 0 lands in
        // column 2.
        StretchDIBits(flipX.dc, 3, 0, -3, 2, 0, 0, 3, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY);
        // The same holds vertically: from y = 2, an extent of -2 puts the top row of the picture
        // in row 1, whichever way the bits are stored.
        StretchDIBits(flipY.dc, 0, 2, 3, -2, 0, 0, 3, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(plain.at(x, y), colour(px[y][x])) << x << "," << y;
                EXPECT_EQ(flipX.at(2 - x, y), colour(px[y][x])) << x << "," << y;
                EXPECT_EQ(flipY.at(x, 1 - y), colour(px[y][x])) << x << "," << y;
            }
    }
}

} // namespace
