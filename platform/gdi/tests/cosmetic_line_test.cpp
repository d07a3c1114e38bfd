// One-pixel lines against the walk they replaced (kept here as the
// reference), which plotted each pixel through the clip test and the pixel
// format's reader and writer: random lines over and beyond the surface,
// some from far beyond it, solid and dashed, opaque gaps or none, every ROP2
// code, every depth, a plain, a one-rectangle and a banded clip; the whole
// buffer, padding included, must come out byte for byte the same, and the
// dash offset left for the next line too, drawn line by line and through
// one painter for all the lines.
#include "coordinates.h"
#include "draw_target.h"
#include "pixels.h"
#include "raster.h"
#include "raster_ops.h"
#include "span_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using kvgdi::LineStyle;
using kvgdi::Pixels;
using kvgdi::Target;
using i128 = __int128;

namespace line_reference {

void cosmeticLine(const Target& t, int x0, int y0, int x1, int y1, const LineStyle& st, int* styleOffset)
{
    const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t n = xMajor ? adx : ady; // pixels 0 .. n-1; the end pixel is not drawn
    if (n == 0) return;
    const int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    const int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorDelta = xMajor ? dy : dx;
    // Restrict the walk to the part whose major coordinate lies in the clip.
    const int64_t lo = xMajor ? t.bounds.left() : t.bounds.top();
    const int64_t hi = xMajor ? t.bounds.right() : t.bounds.bottom();
    int64_t iFrom, iTo; // inclusive
    if (majorStep > 0) {
        iFrom = std::max<int64_t>(0, lo - majorStart);
        iTo = std::min<int64_t>(n - 1, hi - majorStart);
    } else {
        iFrom = std::max<int64_t>(0, majorStart - hi);
        iTo = std::min<int64_t>(n - 1, majorStart - lo);
    }
    int period = 0;
    if (st.dashes)
        for (int d : *st.dashes) period += d;
    const int base = styleOffset ? *styleOffset : 0;
    if (styleOffset)
        *styleOffset = static_cast<int>((static_cast<int64_t>(base) + n) % std::max(1, period ? period : 1));
    if (iFrom > iTo) return;
    const int64_t den = 2 * n, step = 2 * minorDelta;
    const i128 num0 = static_cast<i128>(2 * minorStart) * n + static_cast<i128>(2 * iFrom) * minorDelta - n;
    int64_t minor = kvgdi::ceilDiv(num0, static_cast<i128>(den));
    int64_t rem = static_cast<int64_t>(num0 - static_cast<i128>(minor) * den);
    for (int64_t i = iFrom; i <= iTo; ++i) {
        if (i > iFrom) {
            rem += step;
            if (rem > 0) {
                ++minor;
                rem -= den;
            } else if (rem <= -den) {
                --minor;
                rem += den;
            }
        }
        const int64_t major = majorStart + majorStep * i;
        const int px = static_cast<int>(xMajor ? major : minor), py = static_cast<int>(xMajor ? minor : major);
        bool on = true;
        if (period > 0) {
            int pos = static_cast<int>((static_cast<int64_t>(base) + i) % period);
            bool seg = true;
            for (int d : *st.dashes) {
                if (pos < d) break;
                pos -= d;
                seg = !seg;
            }
            on = seg;
        }
        if (on)
            kvgdi::plot(t, px, py, st.on, st.rop2);
        else if (st.drawOff)
            kvgdi::plot(t, px, py, st.off, st.rop2);
    }
}

} // namespace line_reference

struct LineFormat {
    const char* name;
    int bpp;
    uint32_t masks[3];
    uint32_t alpha;
};

// Rows of random bytes with a stride beyond the pixels.
struct LineSurface {
    std::vector<uint8_t> bytes;
    Pixels px;
    LineSurface(const LineFormat& f, int w, int h, std::mt19937& rng)
    {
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

TEST(CosmeticLine, SamePixelsAsThePlottedWalk)
{
    const LineFormat formats[] = {
        {"1 bit", 1, {0, 0, 0}, 0},
        {"4 bits", 4, {0, 0, 0}, 0},
        {"8 bits", 8, {0, 0, 0}, 0},
        {"16 bits 565", 16, {0xF800, 0x07E0, 0x001F}, 0},
        {"24 bits", 24, {0xFF0000, 0x00FF00, 0x0000FF}, 0},
        {"32 bits", 32, {0xFF0000, 0x00FF00, 0x0000FF}, 0},
        {"32 bits with alpha", 32, {0xFF0000, 0x00FF00, 0x0000FF}, 0xFF000000u},
    };
    constexpr int W = 61, H = 43;
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> x(-30, W + 30), y(-30, H + 30);
    const std::vector<int> dashes[] = {{}, {3, 2}, {1, 1}, {6, 2, 1, 2}};
    const QRegion banded = QRegion(3, 0, 20, 14) | QRegion(40, 2, 15, 12) | QRegion(0, 14, 61, 3) |
                           QRegion(5, 20, 7, 13) | QRegion(17, 20, 1, 13) | QRegion(30, 25, 25, 18);
    for (const LineFormat& f : formats) {
        SCOPED_TRACE(f.name);
        for (int clip = 0; clip < 3; ++clip)
            for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2)
                for (size_t d = 0; d < std::size(dashes); ++d)
                    for (int opaque = 0; opaque < 2; ++opaque) {
                        SCOPED_TRACE(testing::Message()
                                     << "clip " << clip << " rop2 " << rop2 << " dashes " << d << " opaque " << opaque);
                        LineSurface want(f, W, H, rng);
                        LineSurface got = want, painted = want;
                        got.px.row0 = got.bytes.data();
                        painted.px.row0 = painted.bytes.data();
                        Target tw, tg, tp;
                        tw.px = want.px;
                        tg.px = got.px;
                        tp.px = painted.px;
                        tw.bounds = tg.bounds = tp.bounds = clip == 1 ? QRect(7, 4, 41, 30) : QRect(0, 0, W, H);
                        if (clip == 2) {
                            tw.setClip(banded);
                            tg.setClip(banded);
                            tp.setClip(banded);
                        }
                        LineStyle st;
                        st.dashes = dashes[d].empty() ? nullptr : &dashes[d];
                        st.on = static_cast<uint32_t>(rng()) & want.px.valueMask();
                        st.off = static_cast<uint32_t>(rng()) & want.px.valueMask();
                        st.drawOff = opaque == 1;
                        st.rop2 = rop2;
                        int offWant = static_cast<int>(rng() % 7), offGot = offWant, offPainted = offWant;
                        // One painter for all the lines, as a polyline draws them.
                        const kvgdi::LinePainter painter(tp, st);
                        for (int line = 0; line < 24; ++line) {
                            // Mostly within the surface, some along an axis or a diagonal.
                            int x0 = x(rng), y0 = y(rng), x1 = x(rng), y1 = y(rng);
                            if (line % 6 == 1) y1 = y0;
                            if (line % 6 == 2) x1 = x0;
                            if (line % 6 == 3) y1 = y0 + (x1 - x0);
                            if (line % 12 == 5) {
                                // From far off the surface across it: the walk's sums in 128 bits.
                                x0 = -(1 << 30) + line;
                                x1 = W + (1 << 30);
                            }
                            if (line % 12 == 11) {
                                y0 = H + (1 << 29) + line;
                                y1 = -(1 << 30);
                            }
                            line_reference::cosmeticLine(tw, x0, y0, x1, y1, st, &offWant);
                            kvgdi::cosmeticLine(tg, x0, y0, x1, y1, st, &offGot);
                            painter(x0, y0, x1, y1, &offPainted);
                            ASSERT_EQ(offGot, offWant) << "line " << line;
                            ASSERT_EQ(offPainted, offWant) << "line " << line;
                        }
                        ASSERT_EQ(got.bytes, want.bytes);
                        ASSERT_EQ(painted.bytes, want.bytes);
                    }
    }
}

} // namespace
