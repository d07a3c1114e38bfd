// The uniform grids of the snap rounding: cells over the hundredths plane,
// the cells along a segment, an index from cell keys to the runs of items
// sorted by key, and the radix sort that orders the keyed items.
// Library-internal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "setops_internal.h"

namespace kmf::setops {

struct Grid {
    i64 x0 = 0, y0 = 0, side = 1, cols = 1, rows = 1;

    void Init(i64 minX, i64 minY, i64 maxX, i64 maxY, double wanted)
    {
        const i64 w = maxX - minX + 8, h = maxY - minY + 8;
        // Cell keys stay below 2^31.
        const i64 floorSide = std::max<i64>(std::max<i64>(w, h) / (i64(1) << 30) + 1,
                                            static_cast<i64>(std::sqrt(double(w) * double(h) / 1.0e9)) + 1);
        side = std::max<i64>(floorSide, wanted >= 9.0e18 ? i64(1) << 62 : static_cast<i64>(wanted));
        x0 = minX - 4;
        y0 = minY - 4;
        cols = w / side + 1;
        rows = h / side + 1;
        inv = 1.0 / double(side);
    }
    double inv = 1;
    // Cell index of an offset: a multiplication, corrected by one where the
    // product rounded across a cell border.
    i64 Index(i64 d, i64 last) const
    {
        if (d <= 0) return 0;
        i64 c = static_cast<i64>(double(d) * inv);
        if (c * side > d)
            --c;
        else if ((c + 1) * side <= d)
            ++c;
        return c > last ? last : c;
    }
    i64 Col(i64 x) const { return Index(x - x0, cols - 1); }
    i64 Row(i64 y) const { return Index(y - y0, rows - 1); }
    std::int64_t Key(i64 c, i64 r) const { return r * cols + c; }
    std::int64_t KeyOf(const Pt& p) const { return Key(Col(p.x), Row(p.y)); }

    // f(key) for every cell that holds a point within margin (in both axes)
    // of a -> b; a few more at most, never fewer.
    template <class F>
    void ForCells(const Pt& a, const Pt& b, i64 margin, F&& f) const
    {
        ForCellsAt(a, b, margin, [&](i64 c, i64 r) { f(Key(c, r)); });
    }
    // The same cells as column and row.
    template <class F>
    void ForCellsAt(const Pt& a, const Pt& b, i64 margin, F&& f) const
    {
        const i64 xa = std::min(a.x, b.x), xb = std::max(a.x, b.x);
        const i64 ya = std::min(a.y, b.y), yb = std::max(a.y, b.y);
        const i64 c0 = Col(xa - margin), c1 = Col(xb + margin);
        if (c0 == c1 || a.x == b.x) {
            const i64 r0 = Row(ya - margin), r1 = Row(yb + margin);
            for (i64 c = c0; c <= c1; ++c)
                for (i64 r = r0; r <= r1; ++r) f(c, r);
            return;
        }
        const double slope = double(b.y - a.y) / double(b.x - a.x);
        for (i64 c = c0; c <= c1; ++c) {
            const i64 lx = std::clamp<i64>(x0 + c * side - margin, xa, xb);
            const i64 hx = std::clamp<i64>(x0 + (c + 1) * side + margin, xa, xb);
            const double y1 = double(a.y) + double(lx - a.x) * slope, y2 = double(a.y) + double(hx - a.x) * slope;
            const double lo = std::min(y1, y2) - double(margin) - 2.0, hi = std::max(y1, y2) + double(margin) + 2.0;
            const i64 r0 = Row(std::max<i64>(ya - margin, static_cast<i64>(std::floor(lo))));
            const i64 r1 = Row(std::min<i64>(yb + margin, static_cast<i64>(std::ceil(hi))));
            for (i64 r = r0; r <= r1; ++r) f(c, r);
        }
    }
};

// Cell index over items sorted by cell key: dense offsets when the grid is
// small enough, otherwise a hash table from cell to run. The table keeps the
// cells of each 4 x 4 block of the grid in neighbouring slots (one slot holds
// cell and run), so that a walk along an edge, cell after neighbouring cell,
// reads few cache lines.
class CellIndex {
public:
    void Build(const Vec<std::int64_t>& sortedKeys, i64 cols, i64 rows)
    {
        const size_t n = sortedKeys.size();
        m_cols = cols;
        m_dense = cols * rows <= static_cast<i64>(2 * n + 4096);
        if (m_dense) {
            m_start.assign(static_cast<size_t>(cols * rows) + 1, 0);
            for (std::int64_t k : sortedKeys) ++m_start[static_cast<size_t>(k) + 1];
            for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
            return;
        }
        size_t unique = 0;
        for (size_t i = 0; i < n; ++i) unique += i == 0 || sortedKeys[i] != sortedKeys[i - 1];
        size_t cap = 64;
        while (cap < 2 * unique + 2) cap <<= 1;
        m_mask = cap - 1;
        m_slots.assign(cap, Slot{-1, 0, 0});
        i64 r = n ? sortedKeys[0] / cols : 0;
        for (size_t i = 0; i < n;) {
            size_t j = i;
            while (j < n && sortedKeys[j] == sortedKeys[i]) ++j;
            const std::int64_t k = sortedKeys[i];
            if (k >= (r + 1) * cols) r = k / cols; // one division a row
            size_t s = Slot0(k - r * cols, r);
            while (m_slots[s].key != -1) s = (s + 1) & m_mask;
            m_slots[s] = Slot{k, static_cast<INT>(i), static_cast<INT>(j)};
            i = j;
        }
    }
    // Run [b, e) of the items in the cell at column c, row r.
    void Find(i64 c, i64 r, INT& b, INT& e) const
    {
        const std::int64_t key = r * m_cols + c;
        if (m_dense) {
            b = m_start[static_cast<size_t>(key)];
            e = m_start[static_cast<size_t>(key) + 1];
            return;
        }
        for (size_t s = Slot0(c, r);; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.key == key) {
                b = slot.begin;
                e = slot.end;
                return;
            }
            if (slot.key == -1) {
                b = e = 0;
                return;
            }
        }
    }

private:
    struct Slot {
        std::int64_t key;
        INT begin, end;
    };
    size_t Slot0(i64 c, i64 r) const
    {
        const std::uint64_t block = static_cast<std::uint64_t>(r >> 2) * 0x9E3779B97F4A7C15ull ^
                                    static_cast<std::uint64_t>(c >> 2) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>((block >> 20) << 4 | static_cast<std::uint64_t>((r & 3) << 2 | (c & 3))) & m_mask;
    }
    bool m_dense = true;
    i64 m_cols = 1;
    Vec<INT> m_start;
    Vec<Slot> m_slots;
    size_t m_mask = 0;
};

// Sorts the values by their bits from lo up to hi (stable): least
// significant digit first, at most 11 bits a pass, the bits shared evenly
// among the passes (a 12-bit key takes two passes of 64 counters, not one of
// 2048 and one of 2).
inline void RadixSort(Vec<std::uint64_t>& v, int lo, int hi)
{
    if (v.size() < 256) {
        const std::uint64_t mask = (hi - lo >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (hi - lo)) - 1)) << lo;
        std::stable_sort(v.begin(), v.end(),
                         [mask](std::uint64_t a, std::uint64_t b) { return (a & mask) < (b & mask); });
        return;
    }
    if (hi <= lo) return;
    const int passes = (hi - lo + 10) / 11, width = (hi - lo + passes - 1) / passes;
    Vec<std::uint64_t> tmp(v.size());
    Vec<size_t> count(size_t{1} << width);
    for (int shift = lo; shift < hi; shift += width) {
        const int bits = std::min(width, hi - shift);
        const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        std::fill(count.begin(), count.begin() + (1 << bits), 0);
        for (std::uint64_t x : v) ++count[static_cast<size_t>((x >> shift) & mask)];
        size_t sum = 0;
        for (int b = 0; b < (1 << bits); ++b) {
            const size_t c = count[static_cast<size_t>(b)];
            count[static_cast<size_t>(b)] = sum;
            sum += c;
        }
        for (std::uint64_t x : v) tmp[count[static_cast<size_t>((x >> shift) & mask)]++] = x;
        v.swap(tmp);
    }
}

inline int BitsFor(std::uint64_t maxValue)
{
    int b = 1;
    while (b < 64 && (maxValue >> b) != 0) ++b;
    return b;
}

} // namespace kmf::setops
