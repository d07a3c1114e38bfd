// Scan conversion: regions from polygons, ellipses and one-pixel lines, exact
// in integer arithmetic (the polygons themselves: polygon_scan.cpp).
#include "coordinates.h"
#include "draw_target.h"
#include "raster.h"
#include "scan_convert.h"
#include "span_fill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvgdi {

using i128 = __int128;

void RegionBuilder::endRow()
{
    if (curRow_ == INT32_MIN) return;
    if (prevRow_ != INT32_MIN && curRow_ == prevRow_ + 1 && cur_ == prev_) {
        prevRow_ = curRow_;
    } else {
        flushBand();
        prev_ = cur_;
        prevRow_ = curRow_;
        bandTop_ = curRow_;
    }
    cur_.clear();
}

void RegionBuilder::flushBand()
{
    if (prevRow_ == INT32_MIN) return;
    for (auto [a, b] : prev_) rects_.emplace_back(QPoint(a, bandTop_), QPoint(b - 1, prevRow_));
}

void RegionBuilder::add(int y, int x0, int x1)
{
    if (y != curRow_) {
        endRow();
        curRow_ = y;
    }
    cur_.emplace_back(x0, x1);
}

QRegion RegionBuilder::finish()
{
    endRow();
    flushBand();
    prevRow_ = INT32_MIN;
    QRegion r;
    if (!rects_.empty()) r.setRects(rects_.data(), static_cast<int>(rects_.size()));
    rects_.clear();
    return r;
}

QRegion regionFromPolygons(const std::vector<FixPoly>& polys, int fillMode)
{
    RegionBuilder rb;
    auto add = [&](int y, const XSpan* s, size_t n) {
        for (size_t i = 0; i < n; ++i) rb.add(y, s[i].x0, s[i].x1);
    };
    scanPolygonRows(polys, fillMode, QRect(QPoint(-kCoordLimit, -kRegionRows), QPoint(kCoordLimit, kRegionRows)), add);
    return rb.finish();
}

void ellipseSpans(int l, int t, int r, int b, const QRect& rowLimit, const SpanFn& out)
{
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const int W = r - l, H = b - t;
    if (W <= 0 || H <= 0) return;
    // The ellipse through the centres of the box's outer pixels; a pixel is in
    // when its centre is within half a pixel of the curve's row extent.
    const double cx = l + (W - 1) / 2.0, cy = t + (H - 1) / 2.0;
    const double rx = (W - 1) / 2.0, ry = (H - 1) / 2.0;
    const int yFrom = std::max(t, rowLimit.top()), yTo = std::min(b, rowLimit.bottom() + 1);
    for (int y = yFrom; y < yTo; ++y) {
        double hw;
        if (ry <= 0) {
            hw = rx;
        } else {
            double q = (y - cy) / ry;
            hw = rx * std::sqrt(std::max(0.0, 1.0 - q * q));
        }
        int x0 = static_cast<int>(std::ceil(cx - hw - 0.5 - 1e-9));
        int x1 = static_cast<int>(std::floor(cx + hw + 0.5 + 1e-9));
        x0 = std::max(x0, l);
        x1 = std::min(x1, r - 1);
        if (x0 <= x1) out(y, x0, x1 + 1);
    }
}

namespace {

// One pixel value under a ROP2 on a target clipped to its bounds alone: as
// plot() writes it, d' = (d & keep) ^ flip with the bits worked out once.
template <int Bpp>
struct Dot {
    const Pixels& px;
    uint32_t keep, flip;
    Dot(const Pixels& p, uint32_t k, uint32_t f) : px(p), keep(k), flip(f) {}
    [[gnu::always_inline]] void operator()(int x, int y) const
    {
        if constexpr (Bpp == 32) {
            uint8_t* p = px.row(y) + 4 * static_cast<size_t>(x);
            uint32_t d = 0;
            if (keep) {
                std::memcpy(&d, p, 4);
                d &= keep;
            }
            const uint32_t w = (d ^ flip) | px.alpha;
            std::memcpy(p, &w, 4);
        } else if constexpr (Bpp == 24) {
            uint8_t* p = px.row(y) + 3 * static_cast<size_t>(x);
            uint32_t d = 0;
            if (keep)
                d = (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16) &
                    keep;
            const uint32_t w = d ^ flip;
            p[0] = static_cast<uint8_t>(w);
            p[1] = static_cast<uint8_t>(w >> 8);
            p[2] = static_cast<uint8_t>(w >> 16);
        } else {
            px.put(x, y, ((keep ? px.get(x, y) : 0) & keep) ^ flip);
        }
    }
};

// The walk of cosmeticLine from pixel iFrom to iTo. Fast: the target is
// clipped to its bounds alone, so a pixel shows when its minor coordinate
// is inside them (the major one was kept inside by the range).
struct Runs {
    uint32_t onKeep, onFlip, offKeep, offFlip;
};

// Solid lines on a 32-bit target clipped to its bounds, the commonest kind
// (outlines, marks, grids): the pixel's address steps with the walk.
void walkSolid32(const Target& t, uint32_t keep, uint32_t flip, bool xMajor, int64_t major, int64_t majorStep,
                 int64_t den, int64_t step, int64_t minor, int64_t rem, int64_t count)
{
    const int64_t minorLo = xMajor ? t.bounds.top() : t.bounds.left();
    const int64_t minorHi = xMajor ? t.bounds.bottom() : t.bounds.right();
    const ptrdiff_t stride = t.px.stride;
    const ptrdiff_t majorBytes = xMajor ? 4 * majorStep : stride * majorStep, minorBytes = xMajor ? stride : 4;
    const uint32_t alpha = t.px.alpha;
    const auto write = [keep, flip, alpha](uint8_t* p) {
        uint32_t d = 0;
        if (keep) {
            std::memcpy(&d, p, 4);
            d &= keep;
        }
        const uint32_t w = (d ^ flip) | alpha;
        std::memcpy(p, &w, 4);
    };
    const auto address = [&](int64_t a, int64_t b) {
        const int64_t x = xMajor ? a : b, y = xMajor ? b : a;
        return t.px.row0 + stride * static_cast<ptrdiff_t>(y) + 4 * static_cast<ptrdiff_t>(x);
    };
    if (step == 0) { // along an axis: the minor coordinate stays
        if (minor < minorLo || minor > minorHi) return;
        uint8_t* p = address(major, minor);
        for (int64_t i = 0; i < count; ++i, p += majorBytes) write(p);
        return;
    }
    // The first pixel's address is formed once the walk is inside the clip,
    // then it steps with the walk.
    const bool rising = step >= 0;
    uint8_t* p = nullptr;
    for (int64_t i = 0; i < count; ++i, major += majorStep) {
        ptrdiff_t move = majorBytes;
        if (i > 0) {
            rem += step;
            if (rising) {
                const int64_t carry = rem > 0;
                minor += carry;
                rem -= den & -carry;
                move += minorBytes & -static_cast<ptrdiff_t>(carry);
            } else {
                const int64_t borrow = rem <= -den;
                minor -= borrow;
                rem += den & -borrow;
                move -= minorBytes & -static_cast<ptrdiff_t>(borrow);
            }
        }
        if (minor < minorLo || minor > minorHi) {
            p = nullptr;
            continue;
        }
        p = p ? p + move : address(major, minor);
        write(p);
    }
}

template <int Bpp, bool Fast>
void walkLine(const Target& t, const LineStyle& st, const Runs& runs, bool xMajor, int64_t majorStart,
              int64_t majorStep, int64_t n, int64_t minorDelta, int64_t minorStart, int64_t iFrom, int64_t iTo,
              int base, int period)
{
    // The ideal minor coordinate, rounded half down (the same pixels in both
    // directions of the line): minor(i) = ceil((2 n m0 + 2 i d - n) / 2n),
    // kept incrementally as quotient and remainder in (-2n, 0].
    const int64_t den = 2 * n, step = 2 * minorDelta;
    int64_t minor, rem;
    constexpr int64_t kSmall = int64_t{1} << 29; // each product below 2^60: 64 bits hold the sum
    if (iFrom == 0) {
        // ceil((2 n m0 - n) / 2n) = ceil(m0 - 1/2) = m0, leaving -n.
        minor = minorStart;
        rem = -n;
    } else if (minorStart > -kSmall && minorStart < kSmall && n < kSmall && iFrom < kSmall && minorDelta > -kSmall &&
               minorDelta < kSmall) {
        const int64_t num0 = 2 * minorStart * n + 2 * iFrom * minorDelta - n;
        minor = ceilDiv(num0, den);
        rem = num0 - minor * den;
    } else {
        const i128 num0 = static_cast<i128>(2 * minorStart) * n + static_cast<i128>(2 * iFrom) * minorDelta - n;
        minor = ceilDiv(num0, static_cast<i128>(den));
        rem = static_cast<int64_t>(num0 - static_cast<i128>(minor) * den);
    }
    if constexpr (Bpp == 32 && Fast) {
        if (period == 0) {
            walkSolid32(t, runs.onKeep, runs.onFlip, xMajor, majorStart + majorStep * iFrom, majorStep, den, step,
                        minor, rem, iTo - iFrom + 1);
            return;
        }
    }
    const int64_t minorLo = xMajor ? t.bounds.top() : t.bounds.left();
    const int64_t minorHi = xMajor ? t.bounds.bottom() : t.bounds.right();
    const Dot<Bpp> on(t.px, runs.onKeep, runs.onFlip), off(t.px, runs.offKeep, runs.offFlip);
    // |step| <= den: the minor coordinate moves one way only, by at most
    // one a pixel, as often as not, so without a branch.
    const bool rising = step >= 0;
    for (int64_t i = iFrom; i <= iTo; ++i) {
        if (i > iFrom) {
            rem += step;
            if (rising) {
                const int64_t carry = rem > 0;
                minor += carry;
                rem -= den & -carry;
            } else {
                const int64_t borrow = rem <= -den;
                minor -= borrow;
                rem += den & -borrow;
            }
        }
        if (Fast && (minor < minorLo || minor > minorHi)) continue;
        const int64_t major = majorStart + majorStep * i;
        const int px = static_cast<int>(xMajor ? major : minor), py = static_cast<int>(xMajor ? minor : major);
        bool lit = true;
        if (period > 0) {
            int pos = static_cast<int>((static_cast<int64_t>(base) + i) % period);
            bool seg = true;
            for (int d : *st.dashes) {
                if (pos < d) break;
                pos -= d;
                seg = !seg;
            }
            lit = seg;
        }
        if (!Fast) {
            if (lit)
                plot(t, px, py, st.on, st.rop2);
            else if (st.drawOff)
                plot(t, px, py, st.off, st.rop2);
        } else if (lit) {
            on(px, py);
        } else if (st.drawOff) {
            off(px, py);
        }
    }
}

} // namespace

LinePainter::LinePainter(const Target& t, const LineStyle& st) : t_(t), st_(st)
{
    if (st.dashes)
        for (int d : *st.dashes) period_ += d;
    if (st.rop2 == R2_NOP || !t.rectClip) return; // the writers are not used
    const SolidRuns on = solidRuns(t.px, st.on, st.rop2);
    const SolidRuns off = st.drawOff ? solidRuns(t.px, st.off, st.rop2) : on;
    onKeep_ = on.keep;
    onFlip_ = on.flip;
    offKeep_ = off.keep;
    offFlip_ = off.flip;
}

void cosmeticLine(const Target& t, int x0, int y0, int x1, int y1, const LineStyle& st, int* styleOffset)
{
    LinePainter(t, st)(x0, y0, x1, y1, styleOffset);
}

void LinePainter::operator()(int x0, int y0, int x1, int y1, int* styleOffset) const
{
    const Target& t = t_;
    const LineStyle& st = st_;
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
    const int period = period_;
    const int base = styleOffset ? *styleOffset : 0;
    if (styleOffset) *styleOffset = period ? static_cast<int>((static_cast<int64_t>(base) + n) % period) : 0;
    if (iFrom > iTo || st.rop2 == R2_NOP) return;
    const Runs runs{onKeep_, onFlip_, offKeep_, offFlip_};
    const auto walk = [&](auto line) {
        line(t, st, runs, xMajor, majorStart, majorStep, n, minorDelta, minorStart, iFrom, iTo, base, period);
    };
    if (!t.rectClip)
        walk(walkLine<0, false>);
    else if (t.px.bpp == 32)
        walk(walkLine<32, true>);
    else if (t.px.bpp == 24)
        walk(walkLine<24, true>);
    else
        walk(walkLine<0, true>);
}

} // namespace kvgdi
