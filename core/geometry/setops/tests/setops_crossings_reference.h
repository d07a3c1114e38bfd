// The crossing search as the arrangement first did it, every edge entered in
// every cell of one uniform grid that it passes: the reference whose hot
// pixels (one per crossing pair) the faster search must reproduce.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "setops/setops_grid.h"
#include "setops/setops_internal.h"

namespace setops_reference {

// Appends to hot the crossing pixel of each properly crossing pair, once per pair: edges are
// listed by cell, the pairs of a cell are tested, and a pixel is kept only by the cell that
// contains it. hot is not cleared first.
inline void FindCrossingsCellByCell(const kmf::setops::Vec<kmf::setops::Edge>& edges,
                                    kmf::setops::Vec<kmf::setops::Pt>& hot)
{
    using namespace kmf::setops;
    const size_t n = edges.size();
    if (n == 0) return;
    i64 minX = edges[0].a.x, maxX = minX, minY = edges[0].a.y, maxY = minY;
    for (const Edge& e : edges)
        for (const Pt& p : {e.a, e.b}) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    // The median of the edges' larger extents, from a sample: 5000 edges give stride 2 and 2500
    // samples. At least 1, even if the sampled edges have no extent.
    i64 typical;
    {
        Vec<i64> v;
        const size_t stride = n > 2048 ? n / 2048 : 1;
        for (size_t i = 0; i < n; i += stride) {
            const Edge& e = edges[i];
            v.push_back(std::max(std::llabs(e.b.x - e.a.x), std::llabs(e.b.y - e.a.y)));
        }
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        typical = std::max<i64>(1, v[v.size() / 2]);
    }
    Grid g;
    const double span = double(std::max(maxX - minX, maxY - minY));
    // With span 1000, a typical edge of 200 gives 1600 > 1000, so the size is span / 16 = 62.5; a
    // typical edge of 100 is used as it is. Never below 16.
    g.Init(minX, minY, maxX, maxY, std::max(16.0, double(typical) * 8 > span ? span / 16 : double(typical)));
    Vec<std::uint64_t> inc;
    for (size_t i = 0; i < n; ++i)
        g.ForCells(edges[i].a, edges[i].b, 1, [&](std::int64_t k) {
            // Cell in the high half, edge index in the low half, so both must fit in 32 bits: cell
            // 3, edge 7 becomes 3 * 2^32 + 7.
            inc.push_back(static_cast<std::uint64_t>(k) << 32 | static_cast<std::uint64_t>(i));
        });
    // Sorting by the cell bits alone is enough to bring a cell's entries together.
    RadixSort(inc, 32, 32 + BitsFor(static_cast<std::uint64_t>(g.cols * g.rows)));
    struct Local {
        Pt a, b;
        i64 minX, maxX, minY, maxY;
    };
    Vec<Local> local;
    for (size_t i = 0; i < inc.size();) {
        size_t j = i;
        const std::uint64_t cell = inc[i] >> 32;
        while (j < inc.size() && (inc[j] >> 32) == cell) ++j;
        if (j - i >= 2) {
            local.clear();
            for (size_t k = i; k < j; ++k) {
                const Edge& e = edges[static_cast<size_t>(inc[k] & 0xffffffffu)];
                local.push_back(Local{e.a, e.b, std::min(e.a.x, e.b.x), std::max(e.a.x, e.b.x), std::min(e.a.y, e.b.y),
                                      std::max(e.a.y, e.b.y)});
            }
            std::sort(local.begin(), local.end(), [](const Local& a, const Local& b) { return a.minX < b.minX; });
            const std::int64_t key = static_cast<std::int64_t>(cell);
            for (size_t p = 0; p < local.size(); ++p) {
                const Local& lp = local[p];
                // Sorted by minX, so the first edge that starts right of lp ends the scan; a miss
                // in y says nothing about later edges and only skips one.
                for (size_t q = p + 1; q < local.size() && local[q].minX <= lp.maxX; ++q) {
                    const Local& lq = local[q];
                    if (lq.minY > lp.maxY || lq.maxY < lp.minY) continue;
                    if (!ProperCross(lp.a, lp.b, lq.a, lq.b)) continue;
                    const Pt c = CrossingPixel(lp.a, lp.b, lq.a, lq.b);
                    // Two long edges can meet in the lists of several cells. The pixel has one
                    // key, so the pair is counted once, provided both edges were entered in that
                    // cell.
                    if (g.KeyOf(c) == key) hot.push_back(c);
                }
            }
        }
        i = j;
    }
}

} // namespace setops_reference
