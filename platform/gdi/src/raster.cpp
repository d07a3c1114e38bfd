// Scan conversion: regions from polygons, ellipses and one-pixel lines, exact
// in integer arithmetic (the polygons themselves: polygon_scan.cpp).
#include "coordinates.h"
#include "draw_target.h"
#include "raster.h"
#include "scan_convert.h"
#include "span_fill.h"

#include <algorithm>
#include <cmath>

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
    // The ideal minor coordinate, rounded half down (the same pixels in both
    // directions of the line): minor(i) = ceil((2 n m0 + 2 i d - n) / 2n),
    // kept incrementally as quotient and remainder in (-2n, 0].
    const int64_t den = 2 * n, step = 2 * minorDelta;
    const i128 num0 = static_cast<i128>(2 * minorStart) * n + static_cast<i128>(2 * iFrom) * minorDelta - n;
    int64_t minor = ceilDiv(num0, static_cast<i128>(den));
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
            plot(t, px, py, st.on, st.rop2);
        else if (st.drawOff)
            plot(t, px, py, st.off, st.rop2);
    }
}

} // namespace kvgdi
