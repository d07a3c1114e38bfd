// The occupied cells of a grid (those that hold something), found along a
// long segment without visiting the empty cells it passes: a segment that
// spans few rows is walked row by row over the occupied cells of each row
// (few columns: column by column), one that spans many of both is traced
// down a pyramid of coarser grids that skips empty blocks. Library-internal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "setops_grid.h"
#include "setops_internal.h"

namespace kmf::setops {

// Exactly whether the closed segment a -> b (a != b) meets the closed box.
inline bool SegmentMeetsBox(const Pt& a, const Pt& b, i64 x0, i64 y0, i64 x1, i64 y1)
{
    if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 || std::min(a.y, b.y) > y1)
        return false;
    const int s0 = Orient(a, b, Pt{x0, y0}), s1 = Orient(a, b, Pt{x1, y0});
    const int s2 = Orient(a, b, Pt{x1, y1}), s3 = Orient(a, b, Pt{x0, y1});
    return !((s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0));
}

class Occupancy {
public:
    // keys: the occupied cells of g, ascending, each once; both must outlive
    // the queries.
    void Build(const Grid& g, const Vec<std::int64_t>& keys);

    // f(i) for the position i in the keys of every occupied cell whose box,
    // widened by margin, the segment a -> b meets, each once (a few cells it
    // only passes near may come too).
    template <class F>
    void ForCells(const Pt& a, const Pt& b, i64 margin, F&& f) const
    {
        if (m_keys->empty()) return;
        const Grid& g = *m_g;
        const i64 c0 = std::max(m_c0, g.Col(std::min(a.x, b.x) - margin));
        const i64 c1 = std::min(m_c1, g.Col(std::max(a.x, b.x) + margin));
        const i64 r0 = std::max(m_r0, g.Row(std::min(a.y, b.y) - margin));
        const i64 r1 = std::min(m_r1, g.Row(std::max(a.y, b.y) + margin));
        if (c0 > c1 || r0 > r1) return;
        const i64 nc = c1 - c0 + 1, nr = r1 - r0 + 1;
        if (nr <= nc && nr <= kWalk)
            Walk(a, b, margin, false, r0, r1, c0, c1, f);
        else if (nc < nr && nc <= kWalk)
            Walk(a, b, margin, true, c0, c1, r0, r1, f);
        else
            Trace(a, b, margin, c0, c1, r0, r1, f);
    }

private:
    static constexpr i64 kWalk = 48; // rows (or columns) a segment is walked along at most

    // Along the rows r0..r1 (columns, when byColumn), the cells of each that
    // the segment meets between columns c0..c1.
    template <class F>
    void Walk(const Pt& a, const Pt& b, i64 margin, bool byColumn, i64 r0, i64 r1, i64 c0, i64 c1, F&& f) const
    {
        const Grid& g = *m_g;
        // In the transposed frame a row is a column: u runs across the rows.
        const i64 au = byColumn ? a.x : a.y, bu = byColumn ? b.x : b.y;
        const i64 av = byColumn ? a.y : a.x, bv = byColumn ? b.y : b.x;
        const i64 u0 = byColumn ? g.x0 : g.y0;
        const i64 vLo = std::min(av, bv), vHi = std::max(av, bv);
        if (byColumn) BuildColumns();
        const Vec<std::int64_t>& keys = byColumn ? m_colKeys : *m_keys;
        const i64 stride = byColumn ? g.rows : g.cols;
        for (i64 r = r0; r <= r1; ++r) {
            const i64 y0 = u0 + r * g.side - margin, y1 = u0 + (r + 1) * g.side + margin;
            double lo = double(vLo), hi = double(vHi);
            if (au != bu) {
                const double s = double(bv - av) / double(bu - au);
                const double va =
                    double(av) + (double(std::clamp(y0, std::min(au, bu), std::max(au, bu))) - double(au)) * s;
                const double vb =
                    double(av) + (double(std::clamp(y1, std::min(au, bu), std::max(au, bu))) - double(au)) * s;
                lo = std::max(lo, std::min(va, vb) - 2.0);
                hi = std::min(hi, std::max(va, vb) + 2.0);
            } else if (au < y0 || au > y1) {
                continue;
            }
            if (lo > hi) continue;
            const i64 vl = static_cast<i64>(std::floor(lo)) - margin, vh = static_cast<i64>(std::ceil(hi)) + margin;
            const i64 cl = std::max(c0, byColumn ? g.Row(vl) : g.Col(vl));
            const i64 ch = std::min(c1, byColumn ? g.Row(vh) : g.Col(vh));
            if (cl > ch) continue;
            const std::int64_t kLo = r * stride + cl, kHi = r * stride + ch;
            for (auto it = std::lower_bound(keys.begin(), keys.end(), kLo); it != keys.end() && *it <= kHi; ++it) {
                const size_t k = static_cast<size_t>(it - keys.begin());
                f(byColumn ? static_cast<size_t>(m_colPos[k]) : k);
            }
        }
    }

    // Down the pyramid from the coarsest level at which the segment spans at
    // most two cells each way, into the occupied blocks it meets.
    template <class F>
    void Trace(const Pt& a, const Pt& b, i64 margin, i64 c0, i64 c1, i64 r0, i64 r1, F&& f) const
    {
        BuildLevels();
        int j = 0;
        while (j + 1 < static_cast<int>(m_levels.size()) && ((c1 >> j) - (c0 >> j) > 1 || (r1 >> j) - (r0 >> j) > 1))
            ++j;
        for (i64 r = r0 >> j; r <= r1 >> j; ++r)
            for (i64 c = c0 >> j; c <= c1 >> j; ++c) Visit(a, b, margin, j, c, r, f);
    }

    template <class F>
    void Visit(const Pt& a, const Pt& b, i64 margin, int j, i64 c, i64 r, F&& f) const
    {
        const Level& l = m_levels[static_cast<size_t>(j)];
        if (c >= l.cols || r >= l.rows) return;
        const Vec<std::int64_t>& keys = j == 0 ? *m_keys : l.keys;
        const std::int64_t key = r * l.cols + c;
        const auto it = std::lower_bound(keys.begin(), keys.end(), key);
        if (it == keys.end() || *it != key) return;
        const Grid& g = *m_g;
        const i64 side = g.side << j;
        const i64 x0 = g.x0 + c * side, y0 = g.y0 + r * side;
        if (!SegmentMeetsBox(a, b, x0 - margin, y0 - margin, x0 + side + margin, y0 + side + margin)) return;
        if (j == 0) {
            f(static_cast<size_t>(it - keys.begin()));
            return;
        }
        for (i64 dr = 0; dr < 2; ++dr)
            for (i64 dc = 0; dc < 2; ++dc) Visit(a, b, margin, j - 1, 2 * c + dc, 2 * r + dr, f);
    }

    struct Level {
        i64 cols = 1, rows = 1;
        Vec<std::int64_t> keys; // row-major, ascending (level 0: the grid's own keys)
    };
    void BuildLevels() const;
    void BuildColumns() const;

    const Grid* m_g = nullptr;
    const Vec<std::int64_t>* m_keys = nullptr;
    mutable Vec<std::int64_t>
        m_colKeys;             // column-major keys c * rows + r, ascending (made by the first walk by columns)
    mutable Vec<INT> m_colPos; // their positions in the row-major keys
    i64 m_c0 = 0, m_c1 = -1, m_r0 = 0, m_r1 = -1;
    mutable Vec<Level> m_levels; // made by the first trace
};

} // namespace kmf::setops
