// The span fill's run writers against the pixel-by-pixel fill they replaced
// (kept here as the reference): every depth, every ROP2 code, solid inks and
// a pattern with transparent pixels, a plain, a one-rectangle and a banded
// clip; the whole buffer, padding included, must come out byte for byte the
// same.
#include "draw_target.h"
#include "inks.h"
#include "pixel_runs.h"
#include "pixels.h"
#include "raster_ops.h"
#include "scan_convert.h"
#include "span_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using kvgdi::Ink;
using kvgdi::Pixels;
using kvgdi::Target;
using kvgdi::XSpan;

namespace reference {

// Paints columns x0 up to but not including x1 of row y, one pixel at a time. It is the yardstick
// for the tests below, so keep it plain and free of the run writers it checks.
void fillSpan(const Target& t, int y, int x0, int x1, const Ink& ink, int rop2)
{
    if (ink.none || rop2 == R2_NOP || y < t.bounds.top() || y > t.bounds.bottom()) return;
    const Pixels& px = t.px;
    // Cuts results to the bits of one pixel. An inverting ROP2 code sets high bits that a 4-bit
    // pixel, for example, has no room for.
    const uint32_t mask = px.valueMask();
    auto pixels = [&](int a, int b) {
        for (int x = a; x < b; ++x) {
            bool skip;
            const uint32_t v = ink.at(x, y, &skip);
            if (skip) continue;
            // R2_COPYPEN does not depend on the old pixel, so it is not read and 0 stands in for
            // it.
            const uint32_t d = rop2 == R2_COPYPEN ? 0 : px.get(x, y);
            px.put(x, y, kvgdi::applyRop2(rop2, v, d) & mask);
        }
    };
    if (t.rectClip) {
        // QRect::right() is the last column inside, so adding 1 gives the exclusive end. The
        // one-rectangle clip of the test, QRect(7, 1, 61, 7), ends at column 67 and paints up to
        // 68.
        const int a = std::max(x0, t.bounds.left()), b = std::min(x1, t.bounds.right() + 1);
        if (a < b) pixels(a, b);
        return;
    }
    // The rectangles must not overlap: with R2_XORPEN a pixel painted twice would get its old
    // value back.
    for (const QRect& r : t.rects()) {
        if (r.top() > y || r.bottom() < y) continue;
        const int a = std::max(x0, r.left()), b = std::min(x1, r.right() + 1);
        if (a < b) pixels(a, b);
    }
}

} // namespace reference

struct Format {
    const char* name;
    int bpp;
    uint32_t masks[3];
    uint32_t alpha;
};

// Rows of random bytes with a stride beyond the pixels, so that a write past
// a row's end shows in its padding.
struct Surface {
    // px.row0 points into bytes, so a copied Surface still points at the buffer of its source
    // until row0 is set again.
    std::vector<uint8_t> bytes;
    Pixels px;
    Surface(const Format& f, int w, int h, std::mt19937& rng)
    {
        // Rounds the row up to 32 bits and adds 4 more bytes. For 83 pixels of 24 bits, 1992 bits
        // become 252 bytes and the stride 256, which leaves 7 padding bytes after the 249 of the
        // pixels.
        const ptrdiff_t stride = ((static_cast<ptrdiff_t>(w) * f.bpp + 31) / 32) * 4 + 4;
        bytes.resize(static_cast<size_t>(stride * h));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        px.row0 = bytes.data();
        px.stride = stride;
        px.w = w;
        px.h = h;
        px.bpp = f.bpp;
        std::memcpy(px.masks, f.masks, sizeof px.masks);
        px.alpha = f.alpha;
    }
};

TEST(SpanFill, RunsMatchThePixelByPixelFill)
{
    const Format formats[] = {
        {"1 bit", 1, {0, 0, 0}, 0},
        {"4 bits", 4, {0, 0, 0}, 0},
        {"8 bits", 8, {0, 0, 0}, 0},
        {"16 bits 555", 16, {0x7C00, 0x03E0, 0x001F}, 0},
        {"16 bits 565", 16, {0xF800, 0x07E0, 0x001F}, 0},
        {"24 bits", 24, {0xFF0000, 0x00FF00, 0x0000FF}, 0},
        {"32 bits", 32, {0xFF0000, 0x00FF00, 0x0000FF}, 0},
        {"32 bits with alpha", 32, {0xFF0000, 0x00FF00, 0x0000FF}, 0xFF000000u},
    };
    constexpr int W = 83, H = 9;
    std::mt19937 rng(1983);
    // Columns run from -10 to 93, so spans may start left of the surface and end right of it.
    std::uniform_int_distribution<int> column(-10, W + 10), spanCount(1, 4);
    // Rows 0 to 3 hold two rectangles, row 4 is full, row 5 is empty and rows 6 to 8 hold three,
    // one of them a single column wide.
    QRegion banded = QRegion(3, 0, 20, 4) | QRegion(40, 0, 30, 4) | QRegion(0, 4, 83, 1) | QRegion(5, 6, 7, 3) |
                     QRegion(17, 6, 1, 3) | QRegion(60, 6, 20, 3);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        for (int clip = 0; clip < 3; ++clip) {
            // The ROP2 codes are consecutive from R2_BLACK (1) to R2_WHITE (16), so the loop meets
            // all sixteen.
            for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2) {
                for (int pattern = 0; pattern < 2; ++pattern) {
                    SCOPED_TRACE(testing::Message() << "clip " << clip << " rop2 " << rop2 << " pattern " << pattern);
                    Surface want(f, W, H, rng);
                    Surface got = want;
                    // The copy starts with the same random bytes, but its pointer must move to its
                    // own buffer; otherwise both fills would write into want.
                    got.px.row0 = got.bytes.data();
                    Ink ink = kvgdi::solidInk(static_cast<uint32_t>(rng()) & want.px.valueMask());
                    if (pattern) {
                        // A 3 by 2 pattern with a shifted origin. Entry 4 is transparent, so the
                        // run writers must leave gaps inside a span.
                        ink.solid = false;
                        ink.pw = 3;
                        ink.ph = 2;
                        ink.ox = 1;
                        ink.oy = -1;
                        for (int i = 0; i < 6; ++i) {
                            ink.pat.push_back(static_cast<uint32_t>(rng()) & want.px.valueMask());
                            ink.skip.push_back(i == 4 ? 1 : 0);
                        }
                    }
                    Target tw, tg;
                    tw.px = want.px;
                    tg.px = got.px;
                    tw.bounds = tg.bounds = clip == 1 ? QRect(7, 1, 61, 7) : QRect(0, 0, W, H);
                    if (clip == 2) {
                        tw.setClip(banded);
                        tg.setClip(banded);
                    }
                    // Built once and used for several rows, so anything it keeps between rows is
                    // tested too.
                    const kvgdi::RowFiller fill(tg, ink, rop2);
                    // Rows -1 and H lie just outside the surface and must change nothing.
                    for (int y = -1; y <= H; ++y) {
                        // Ascending disjoint spans, some reaching beyond the surface.
                        std::vector<int> ends;
                        for (int k = 2 * spanCount(rng); k > 0; --k) ends.push_back(column(rng));
                        std::sort(ends.begin(), ends.end());
                        // Removing duplicates can leave an odd count, and the loop below then
                        // drops the last column. From 5, 5, 12, 20 comes the one span 5 to 12.
                        // Spans are therefore never empty and never touch.
                        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
                        std::vector<XSpan> spans;
                        for (size_t k = 0; k + 1 < ends.size(); k += 2) spans.push_back({ends[k], ends[k + 1]});
                        for (const XSpan& s : spans) reference::fillSpan(tw, y, s.x0, s.x1, ink, rop2);
                        // Odd rows pass all spans at once to the RowFiller, even rows go span by
                        // span through fillSpan. Row -1 counts as odd, since -1 % 2 is -1 and not
                        // zero.
                        if (y % 2)
                            fill(y, spans.data(), spans.size());
                        else
                            for (const XSpan& s : spans) kvgdi::fillSpan(tg, y, s.x0, s.x1, ink, rop2);
                    }
                    ASSERT_EQ(got.bytes, want.bytes);
                }
            }
        }
    }
}

// A point is visible when one of the band's rectangles holds it, found by
// halving.
TEST(SpanFill, VisibleFindsTheBandOfTheRow)
{
    // Rows 2 to 4 and 6 to 8 lie between bands, and columns 4 and 5 are a gap within the first
    // band, so the search must also miss correctly.
    const QRegion region = QRegion(0, 0, 4, 2) | QRegion(6, 0, 2, 2) | QRegion(2, 5, 3, 1) | QRegion(0, 9, 9, 4);
    Target t;
    t.setClip(region);
    // A single-rectangle clip would bypass the band search, so the test makes sure that the region
    // is not one.
    ASSERT_FALSE(t.rectClip);
    for (int y = -1; y < 15; ++y)
        for (int x = -1; x < 11; ++x) EXPECT_EQ(t.visible(x, y), region.contains(QPoint(x, y))) << x << ", " << y;
}

// The run writers write exactly their run: every length and start, the
// bytes around untouched.
TEST(SpanFill, RunWritersWriteExactlyTheirRun)
{
    // Length 0 must write nothing. The starts 0 to 4 put the 24-bit run at byte offsets 0, 3, 6, 9
    // and 12, which cover all four positions within a 32-bit word.
    for (int n = 0; n <= 140; ++n)
        for (int at = 0; at < 5; ++at) {
            // The buffer has 544 bytes and the longest run ends at byte 432, so an overrun lands
            // in the 0xA5 filler and shows.
            std::vector<uint8_t> got(3 * 160 + 64, 0xA5), want = got;
            const uint32_t v = 0x123456u + static_cast<uint32_t>(n * 77 + at);
            kvgdi::fill24(got.data() + 3 * at, n, v);
            // The expected bytes go in low byte first: 0x123456 is stored as 56, 34, 12.
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    want[static_cast<size_t>(3 * (at + i) + k)] = static_cast<uint8_t>(v >> (8 * k));
            ASSERT_EQ(got, want) << "24 bits, " << n << " at " << at;
            std::vector<uint32_t> got32(160 + 16, 0xA5A5A5A5u), want32 = got32;
            kvgdi::fill32(got32.data() + at, n, v);
            for (int i = 0; i < n; ++i) want32[static_cast<size_t>(at + i)] = v;
            ASSERT_EQ(got32, want32) << "32 bits, " << n << " at " << at;
        }
}

} // namespace
