// The edges of polygons as the scan converters step them: each edge's
// crossing of the pixel rows as an exact quotient and remainder, moved from
// row to row without division.
#pragma once

#include "coordinates.h"
#include "scan_convert.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kvgdi {

using i128 = __int128;

// Vertices below this magnitude step in 64 bits: the divisor and the step
// stay below 2^49. Larger ones (never from clamped device points) divide
// per row in 128 bits.
constexpr int64_t kStepLimit = int64_t{1} << 40;
// The first row's numerator fits 64 bits when the edge's extents are below this.
constexpr int64_t kNarrow = int64_t{1} << 31;

struct Edge {
    int firstRow, endRow; // rows [firstRow, endRow) whose sample lies in [y0, y1)
    int dir;              // +1 downwards in the original order, -1 upwards
    bool wide;
    uint32_t group; // which polygon set it belongs to, where several are scanned together
    // The crossing at the current row, x = ceil(n / d): the first pixel whose
    // sample is at or right of the edge; rem = x d - n in [0, d).
    int64_t x, rem, d;
    int64_t stepQ, stepR; // kFix (x1 - x0) = stepQ d + stepR, 0 <= stepR < d
    int64_t x0, y0, x1, y1;
};

inline int clampRow(int64_t r)
{
    return static_cast<int>(std::clamp<int64_t>(r, INT32_MIN / 2, INT32_MAX / 2));
}

inline int64_t wideCrossing(const Edge& e, int row)
{
    // x = x0 + (Y - y0)(x1 - x0)/(y1 - y0); first pixel sample at or right of it.
    const int64_t Y = static_cast<int64_t>(row) * kFix;
    const i128 den = static_cast<i128>(e.y1 - e.y0);
    const i128 num = static_cast<i128>(e.x0) * den + static_cast<i128>(Y - e.y0) * (e.x1 - e.x0);
    return ceilDiv(num, den * kFix);
}

inline void addEdges(std::vector<Edge>& edges, const FixPt* p, size_t n, const QRect& limit, uint32_t group = 0)
{
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        FixPt a = p[i], b = p[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y) continue;
        Edge e;
        e.group = group;
        e.dir = a.y < b.y ? 1 : -1;
        if (a.y > b.y) std::swap(a, b);
        e.firstRow = std::max(clampRow(ceilDiv(a.y, kFix)), limit.top());
        e.endRow = std::min(clampRow(ceilDiv(b.y, kFix)), limit.bottom() + 1);
        if (e.firstRow >= e.endRow) continue;
        e.x0 = a.x;
        e.y0 = a.y;
        e.x1 = b.x;
        e.y1 = b.y;
        auto small = [](int64_t v) { return v > -kStepLimit && v < kStepLimit; };
        e.wide = !(small(a.x) && small(a.y) && small(b.x) && small(b.y));
        if (e.wide) {
            e.x = wideCrossing(e, e.firstRow);
            edges.push_back(e);
            continue;
        }
        const int64_t den = b.y - a.y, dx = b.x - a.x;
        e.d = den * kFix;
        const int64_t t = static_cast<int64_t>(e.firstRow) * kFix - a.y; // in [0, den)
        e.stepQ = e.stepR = 0;
        if (dx == 0) {
            // Upright: the crossing stays in its column, no division needed.
            const int64_t qx = floorDiv(a.x, kFix), rx = a.x - qx * kFix;
            e.x = qx + (rx > 0 ? 1 : 0);
            e.rem = (rx > 0 ? e.d : 0) - rx * den;
            edges.push_back(e);
            continue;
        }
        if (den < kNarrow && dx > -kNarrow && dx < kNarrow) {
            // n = qx d + (rx den + t dx), with x0 = qx kFix + rx.
            const int64_t qx = floorDiv(a.x, kFix), rx = a.x - qx * kFix;
            const int64_t m = rx * den + t * dx;
            const int64_t c = ceilDiv(m, e.d);
            e.x = qx + c;
            e.rem = c * e.d - m;
        } else {
            const i128 num = static_cast<i128>(a.x) * den + static_cast<i128>(t) * dx;
            e.x = ceilDiv(num, static_cast<i128>(e.d));
            e.rem = static_cast<int64_t>(static_cast<i128>(e.x) * e.d - num);
        }
        // Edges of one row (most of a small polygon's) never step.
        if (e.endRow - e.firstRow > 1) {
            // kFix dx over kFix den: the quotient of dx over den.
            e.stepQ = floorDiv(dx, den);
            e.stepR = kFix * (dx - e.stepQ * den);
        }
        edges.push_back(e);
    }
}

// Moves the edge's crossing to the next row.
inline void advance(Edge& e, int nextRow)
{
    if (e.wide) {
        e.x = wideCrossing(e, nextRow);
        return;
    }
    // Without a branch: whether the remainder borrows is as good as random.
    const int64_t rem = e.rem - e.stepR;
    const int64_t borrow = rem >> 63; // -1 when it went below 0
    e.x += e.stepQ - borrow;
    e.rem = rem + (e.d & borrow);
}

// A row's crossing beside its edge, for sorting a row whole.
struct SortKey {
    uint64_t key;
    Edge* e;
};

// Room for sorting rows whole, kept from row to row.
struct SortRoom {
    std::vector<SortKey> keys, buffer;
};

// Equal crossings may come in any order: the spans are the same. So may
// crossings left of the limit [xlo, xhi) among themselves, and those right of
// it: the spans are clipped to the limit, and the parity or winding at its
// sides does not depend on their order.
inline void sortWhole(std::vector<Edge*>& active, SortRoom& room, int64_t xlo, int64_t xhi)
{
    const size_t n = active.size();
    const int64_t lo = xlo - 1;
    const auto top = static_cast<uint64_t>(xhi + 1 - lo); // the keys: 0 left of the limit, top right of it
    std::vector<SortKey>& keys = room.keys;
    std::vector<SortKey>& other = room.buffer;
    keys.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const int64_t x = active[k]->x;
        keys[k] = {x <= lo ? 0u : x >= xhi + 1 ? top : static_cast<uint64_t>(x - lo), active[k]};
    }
    if (n < 256) {
        std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.key < b.key; });
    } else {
        // Least significant digit first, 11 bits a pass: one pass for a limit
        // as wide as a window.
        constexpr int kDigit = 11;
        other.resize(n);
        uint32_t counts[1u << kDigit];
        for (int shift = 0; shift == 0 || (top >> shift) != 0; shift += kDigit) {
            std::fill(std::begin(counts), std::end(counts), 0u);
            for (const SortKey& k : keys) ++counts[(k.key >> shift) & ((1u << kDigit) - 1)];
            uint32_t sum = 0;
            for (uint32_t& c : counts) {
                const uint32_t here = c;
                c = sum;
                sum += here;
            }
            for (const SortKey& k : keys) other[counts[(k.key >> shift) & ((1u << kDigit) - 1)]++] = k;
            keys.swap(other);
        }
    }
    for (size_t k = 0; k < n; ++k) active[k] = keys[k].e;
}

// Active edges stay ordered by crossing from row to row, so the order mostly
// barely changes and insertion is cheap (and its branches predictable). When
// it is not (edges that cross one another by the thousand, many joining in
// one row) insertion would cost the square of the row's edges: after about
// one move per edge it gives way to sorting the row whole, in linear time.
inline void sortActive(std::vector<Edge*>& active, SortRoom& room, int64_t xlo, int64_t xhi)
{
    const size_t n = active.size();
    size_t budget = n + 16;
    for (size_t i = 1; i < n; ++i) {
        if (active[i - 1]->x <= active[i]->x) continue;
        Edge* e = active[i];
        size_t j = i;
        for (; j > 0 && active[j - 1]->x > e->x && budget > 0; --j, --budget) active[j] = active[j - 1];
        active[j] = e;
        if (budget == 0) {
            sortWhole(active, room, xlo, xhi);
            return;
        }
    }
}

} // namespace kvgdi
