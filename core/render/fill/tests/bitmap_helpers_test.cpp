// The bitmap helpers: copies, colour replacement and swapping, the disabled
// look, the in-place scroll and the coverage blit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kmf/render/bitmap_helpers.h"
#include "win/user.h"

namespace {

// A screen-compatible bitmap with pixels set through a memory DC.
struct Ddb {
    // Created in the constructor and deleted in the destructor. Between calls it is selected into
    // no DC, since GDI lets a bitmap sit in only one DC at a time and will not delete one that is
    // still selected.
    HBITMAP bm;
    int w, h;
    Ddb(int width, int height, COLORREF fill) : w(width), h(height)
    {
        // The screen DC gives the bitmap the display's colour format. A fresh memory DC holds a
        // one-bit bitmap, so a bitmap made compatible with that would be monochrome.
        HDC screen = GetDC(nullptr);
        bm = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        Paint([&](HDC dc) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) SetPixel(dc, x, y, fill);
        });
    }
    ~Ddb() { DeleteObject(bm); }
    template <class F>
    void Paint(F f) const
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        f(dc);
        // Putting the old bitmap back before DeleteDC leaves bm free for the next DC.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    void Set(int x, int y, COLORREF c) const
    {
        Paint([&](HDC dc) { SetPixel(dc, x, y, c); });
    }
    // Static, so that it can also read the bitmaps the helpers return, which no Ddb owns.
    static COLORREF At(HBITMAP b, int x, int y)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, b);
        const COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return c;
    }
    COLORREF At(int x, int y) const { return At(bm, x, y); }
};

// Compared exactly after a trip through the display format, which therefore has to keep eight bits
// a channel: with five bits of blue, 210 could not be stored.
constexpr COLORREF kRed = RGB(200, 0, 0), kGreen = RGB(0, 180, 0), kBlue = RGB(0, 0, 210), kGrey = RGB(90, 90, 90);

TEST(BitmapHelpers, CopyHasTheSameDescriptionAndBits)
{
    Ddb a(5, 3, kGrey);
    // The marked pixel is the last column of the bottom row, so a copy that came out a row or
    // column short would miss it.
    a.Set(4, 2, kRed);
    HBITMAP copy = CopyBitmap(a.bm);
    ASSERT_NE(copy, nullptr);
    BITMAP x{}, y{};
    GetObjectA(a.bm, sizeof x, &x);
    GetObjectA(copy, sizeof y, &y);
    EXPECT_EQ(x.bmWidth, y.bmWidth);
    EXPECT_EQ(x.bmHeight, y.bmHeight);
    EXPECT_EQ(x.bmBitsPixel, y.bmBitsPixel);
    EXPECT_EQ(x.bmWidthBytes, y.bmWidthBytes);
    EXPECT_EQ(Ddb::At(copy, 4, 2), kRed);
    a.Set(4, 2, kBlue); // independent of the source
    EXPECT_EQ(Ddb::At(copy, 4, 2), kRed);
    DeleteObject(copy);
    EXPECT_EQ(CopyBitmap(nullptr), nullptr);
}

TEST(BitmapHelpers, ChangeAndSwapColours)
{
    Ddb a(4, 2, kGrey);
    a.Set(0, 0, kRed);
    a.Set(1, 0, kGreen);
    a.Set(2, 1, kRed);
    a.Set(3, 1, kGreen);
    ChangeBitmapColor(a.bm, kRed, kBlue, nullptr);
    EXPECT_EQ(a.At(0, 0), kBlue);
    EXPECT_EQ(a.At(2, 1), kBlue);
    EXPECT_EQ(a.At(1, 0), kGreen);
    EXPECT_EQ(a.At(3, 0), kGrey);
    // Both present: each turns into the other once.
    SwapBitmapColors(a.bm, kBlue, kGreen, nullptr);
    // Two plain replacements in a row would fail here: blue to green makes all four marked pixels
    // green, and green to blue then makes all four blue.
    EXPECT_EQ(a.At(0, 0), kGreen);
    EXPECT_EQ(a.At(2, 1), kGreen);
    EXPECT_EQ(a.At(1, 0), kBlue);
    EXPECT_EQ(a.At(3, 1), kBlue);
    EXPECT_EQ(a.At(3, 0), kGrey);
}

TEST(BitmapHelpers, MonochromeBitmapKeepsItsColours)
{
    // 0xA0 is 1010 0000, so pixels 0 and 2 are white, 1 and 3 black. CreateBitmap takes rows
    // padded to 16 bits, hence the second byte.
    const BYTE row[2] = {0xA0, 0x00}; // 1 0 1 0 ...
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, row);
    // Carried out, this would turn the whole row black; the pattern is expected to come through
    // unchanged instead.
    ChangeBitmapColor(mono, RGB(255, 255, 255), RGB(0, 0, 0), nullptr);
    EXPECT_EQ(Ddb::At(mono, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(Ddb::At(mono, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(Ddb::At(mono, 2, 0), RGB(255, 255, 255));
    DeleteObject(mono);
}

TEST(BitmapHelpers, DisabledLookEmbossesTheDrawing)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    // With two of these system colours equal, the checks below could not tell shadow, light and
    // face apart.
    ASSERT_TRUE(face != light && face != shadow && light != shadow);
    // A black square on white: the shadow above and left of it, the light
    // along its own bottom and right edge.
    Ddb a(8, 8, RGB(255, 255, 255));
    a.Paint([](HDC dc) {
        for (int y = 2; y <= 5; ++y)
            for (int x = 2; x <= 5; ++x) SetPixel(dc, x, y, RGB(0, 0, 0));
    });
    HBITMAP d = CreateDisabledBitmap(a.bm);
    ASSERT_NE(d, nullptr);
    // The expected pixels fit a one-pixel diagonal shift. Where only the neighbour below right is
    // black, the pixel is shadow: (1,1) looks at (2,2). Where the pixel is black and that
    // neighbour is not, it is light: (5,5) looks at (6,6). Where both or neither are black it
    // stays face, as at (3,3) and (6,6).
    struct Case {
        int x, y;
        COLORREF want;
    } cases[] = {{1, 1, shadow}, {1, 3, shadow}, {3, 1, shadow}, {5, 5, light}, {3, 5, light},
                 {5, 2, light},  {3, 3, face},   {0, 0, face},   {7, 7, face},  {6, 6, face}};
    for (const Case& c : cases) EXPECT_EQ(Ddb::At(d, c.x, c.y), c.want) << c.x << "," << c.y;
    DeleteObject(d);
    // The top-left pixel is taken as background: a black image with a white
    // dot comes out as the dot's outline.
    Ddb b(8, 8, RGB(0, 0, 0));
    b.Set(4, 4, RGB(255, 255, 255));
    HBITMAP e = CreateDisabledBitmap(b.bm);
    EXPECT_EQ(Ddb::At(e, 4, 4), light);
    EXPECT_EQ(Ddb::At(e, 3, 3), shadow);
    EXPECT_EQ(Ddb::At(e, 1, 1), face);
    DeleteObject(e);
}

// A bitmap in plain memory with no GDI handle, for the helpers that take a header and raw bits.
// The height is positive, so the buffer starts with the lowest image row.
struct Dib {
    BITMAPINFOHEADER h{};
    std::vector<BYTE> bits;
    Dib(int w, int hgt, int bpp)
    {
        h.biSize = sizeof h;
        h.biWidth = w;
        h.biHeight = hgt;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bpp);
        // Rows are padded to four bytes: 10 pixels of 8 bits are 80 bits, (80 + 31) / 32 * 4 = 12
        // bytes, so three rows take 36.
        bits.assign(static_cast<size_t>((bpp * w + 31) / 32 * 4 * hgt), 0);
    }
    // Has to stay the same formula as the allocation in the constructor, because Row steps through
    // the buffer by it.
    size_t Stride() const { return static_cast<size_t>((h.biBitCount * h.biWidth + 31) / 32 * 4); }
    // Image row y from the top (rows are stored bottom-up).
    BYTE* Row(int y) { return bits.data() + static_cast<size_t>(h.biHeight - 1 - y) * Stride(); }
};

TEST(BitmapHelpers, ScrollDibBits)
{
    Dib d(10, 3, 8);
    // The 36 bytes get the values 0 to 35, all different, so each one found later tells where it
    // came from.
    for (size_t i = 0; i < d.bits.size(); ++i) d.bits[i] = static_cast<BYTE>(i);
    const std::vector<BYTE> before = d.bits;
    ScrollDibBits(&d.h, d.bits.data(), 10, 0); // not below the width: unmoved
    ScrollDibBits(&d.h, d.bits.data(), 0, -3);
    EXPECT_EQ(d.bits, before);
    ScrollDibBits(&d.h, d.bits.data(), -3, 0);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 10; ++x) {
            // Columns 0 to 6 take the byte three to their right, column 6 taking column 9, the
            // last pixel. Columns 7 to 9 keep their old bytes: vacated pixels are not cleared, and
            // row padding is not pulled in.
            const size_t at = static_cast<size_t>(r) * d.Stride() + x;
            EXPECT_EQ(d.bits[at], before[at + (x < 7 ? 3 : 0)]) << r << "," << x;
        }
    // Rows: dy > 0 toward the buffer's start, dy < 0 toward its end.
    Dib v(2, 4, 24);
    for (size_t i = 0; i < v.bits.size(); ++i) v.bits[i] = static_cast<BYTE>(i / v.Stride());
    // Each row holds its own index, so 0 1 2 3 becomes 1 2 3 3, the last row staying as it was.
    // The scroll by -2 further down then gives 1 2 1 2.
    ScrollDibBits(&v.h, v.bits.data(), 0, 1);
    EXPECT_EQ(v.bits[0], 1);
    EXPECT_EQ(v.bits[2 * v.Stride()], 3);
    EXPECT_EQ(v.bits[3 * v.Stride()], 3);
    ScrollDibBits(&v.h, v.bits.data(), 0, -2);
    EXPECT_EQ(v.bits[2 * v.Stride()], 1);
    EXPECT_EQ(v.bits[0], 1);
    // 24-bit pixels sideways by whole pixels; 4-bit pixels not at all.
    Dib p(3, 1, 24);
    for (size_t i = 0; i < 9; ++i) p.bits[i] = static_cast<BYTE>(i + 1);
    ScrollDibBits(&p.h, p.bits.data(), 1, 0);
    // One pixel is three bytes: the first two pixels move right, the third drops out and the
    // vacated first one keeps 1, 2, 3.
    EXPECT_EQ(std::vector<BYTE>(p.bits.begin(), p.bits.begin() + 9), (std::vector<BYTE>{1, 2, 3, 1, 2, 3, 4, 5, 6}));
    Dib n(8, 1, 4);
    n.bits[0] = 0x12;
    ScrollDibBits(&n.h, n.bits.data(), 2, 0);
    EXPECT_EQ(n.bits[0], 0x12);
}

// A one-bit mask, 0 bits where the text rows (top row first) show '#'.
Dib Mask(const std::vector<std::string>& rows)
{
    // The width comes from the first row, so the list must not be empty and no row may be longer
    // than the first.
    Dib m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        BYTE* row = m.Row(y);
        std::memset(row, 0xFF, m.Stride());
        // The leftmost pixel is the top bit of a byte: x = 9 clears 0x40 in the second byte.
        for (size_t x = 0; x < rows[size_t(y)].size(); ++x)
            if (rows[size_t(y)][x] == '#') row[x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    }
    return m;
}

TEST(BitmapHelpers, CoverageBlitLevels)
{
    // Two destination pixels: full coverage, then 8 of 16.
    Dib m = Mask({"########", "########", "####....", "####...."});
    Dib d(4, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (size_t i = 0; i < 12; ++i) d.Row(y)[i] = 200;
    const COLORREF colour = RGB(10, 100, 250);
    ASSERT_EQ(BlitMaskCoverage(&d.h, d.bits.data(), 1, 1, &m.h, m.bits.data(), colour), 1);
    const BYTE* row = d.Row(1);
    EXPECT_EQ(row[3], 250); // blue, green, red
    EXPECT_EQ(row[4], 100);
    EXPECT_EQ(row[5], 10);
    // Each four by four cell of the mask makes one destination pixel, with 16 levels. At 8 of 16
    // blue goes from 200 to 225, green to 150 and red to 105.
    EXPECT_EQ(row[6], 200 - (200 - 250) * 8 / 16);
    EXPECT_EQ(row[7], 200 - (200 - 100) * 8 / 16);
    EXPECT_EQ(row[8], 200 - (200 - 10) * 8 / 16);
    EXPECT_EQ(row[0], 200); // outside the block
    EXPECT_EQ(d.Row(0)[3], 200);
    EXPECT_EQ(d.Row(2)[3], 200);

    // Palette destinations change nothing; one-bit ones are cleared where covered.
    Dib e(4, 2, 8);
    std::fill(e.bits.begin(), e.bits.end(), 7);
    const std::vector<BYTE> eBefore = e.bits;
    // Still returns 1: the result says that the call was accepted, not that a pixel changed.
    EXPECT_EQ(BlitMaskCoverage(&e.h, e.bits.data(), 0, 0, &m.h, m.bits.data(), colour), 1);
    EXPECT_EQ(e.bits, eBefore);
    Dib one(8, 1, 1);
    std::fill(one.bits.begin(), one.bits.end(), 0xFF);
    EXPECT_EQ(BlitMaskCoverage(&one.h, one.bits.data(), 3, 0, &m.h, m.bits.data(), colour), 1);
    // Clearing 0x10 and 0x08 from 0xFF leaves 0xE7. Pixel 4 has only 8 of 16 covered and is
    // cleared as well.
    EXPECT_EQ(one.bits[0], 0xE7); // pixels 3 and 4
}

TEST(BitmapHelpers, CoverageBlitRefusals)
{
    Dib m = Mask({"####", "####", "####", "####"});
    Dib d(4, 4, 24);
    Dib eight(4, 4, 8);
    EXPECT_EQ(BlitMaskCoverage(&d.h, d.bits.data(), -1, 0, &m.h, m.bits.data(), 0), 0);
    EXPECT_EQ(BlitMaskCoverage(&d.h, d.bits.data(), 0, 4, &m.h, m.bits.data(), 0), 0);
    // The mask itself has to be one bit deep; an 8-bit one is refused.
    EXPECT_EQ(BlitMaskCoverage(&d.h, d.bits.data(), 0, 0, &eight.h, eight.bits.data(), 0), 0);
    EXPECT_EQ(BlitMaskCoverage(nullptr, d.bits.data(), 0, 0, &m.h, m.bits.data(), 0), 0);
    // Cut to what fits at the corner.
    EXPECT_EQ(BlitMaskCoverage(&d.h, d.bits.data(), 3, 3, &m.h, m.bits.data(), RGB(1, 2, 3)), 1);
    // Byte 9 is the blue of pixel 3, and RGB(1, 2, 3) has blue 3.
    EXPECT_EQ(d.Row(3)[9], 3);
}

TEST(BitmapHelpers, EdgeAwareCoverageKeepsTheInside)
{
    // A 3 x 3 block of full coverage: only its centre has four fully covered
    // neighbours.
    Dib m = Mask({"############", "############", "############", "############", "############", "############",
                  "############", "############", "############", "############", "############", "############"});
    Dib d(5, 5, 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            BYTE* p = d.Row(y) + 3 * x;
            p[0] = p[1] = p[2] = static_cast<BYTE>(20 * (x + y));
        }
    const std::vector<BYTE> before = d.bits;
    // The centre is fully covered, yet it is expected to keep its 80 instead of turning into the
    // colour's 255. The colour has its high byte set, unlike the plain RGB values used above.
    ASSERT_EQ(BlitMaskCoverage(&d.h, d.bits.data(), 1, 1, &m.h, m.bits.data(), 0x01FFFFFF), 1);
    // Reading the first channel is enough for these checks, as the fill gave all three the same
    // value.
    auto px = [](Dib& dib, int x, int y) { return dib.Row(y)[3 * x]; };
    // A copy of the header with the earlier bits, so that px can read the old picture through Row.
    Dib was = d;
    was.bits = before;
    EXPECT_EQ(px(d, 2, 2), px(was, 2, 2));
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(px(d, 0, y), px(was, 0, y)) << y; // outside the block
        EXPECT_EQ(px(d, 4, y), px(was, 4, y)) << y;
    }
}

} // namespace
