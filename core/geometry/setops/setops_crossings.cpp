// The crossings of the arrangement's edges: the hot pixel of every pair of
// edges that cross properly, once per pair.
//
// The edges are entered in a uniform grid whose cell is the typical edge
// extent, each in the cells it passes. An edge far longer than that (over
// more than kLong cells) is not entered cell by cell: it visits only the
// cells that hold shorter edges (found without walking the empty ones), and
// the long edges among themselves are searched the same way on a grid of
// their own, coarser, size. A pair is thereby compared in the cells of the
// shorter edge's grid, and recorded in the cell of its hot pixel only.
//
// Within a cell, few edges are compared pair by pair; many are swept along
// the direction across which their extents are smallest (the normal of their
// main direction, or an axis), comparing only the edges whose extents along
// it overlap, so that near-parallel edges meet their neighbours only.
//
// Exactness: crossings are decided by orientation tests in 128-bit integers;
// the sweeps only order candidates, with a margin, never decide.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "setops_grid.h"
#include "setops_internal.h"
#include "setops_occupancy.h"

namespace kmf::setops {

namespace {

i128 FloorDiv128(i128 a, i128 b) // b > 0
{
    i128 q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

} // namespace

Pt CrossingPixel(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    const i64 ex = b.x - a.x, ey = b.y - a.y, fx = d.x - c.x, fy = d.y - c.y;
    i128 den = Cross(ex, ey, fx, fy);
    i128 num = Cross(c.x - a.x, c.y - a.y, fx, fy); // t = num / den along a -> b
    const double t = static_cast<double>(num) / static_cast<double>(den);
    const double px = double(a.x) + t * double(ex) + 0.5, py = double(a.y) + t * double(ey) + 0.5;
    const double tol =
        1e-15 * (std::fabs(double(ex)) + std::fabs(double(ey)) + std::fabs(double(a.x)) + std::fabs(double(a.y))) +
        1e-9;
    const double fxl = std::floor(px), fyl = std::floor(py);
    Pt r{static_cast<i64>(fxl), static_cast<i64>(fyl)};
    const bool safeX = px - fxl > tol && fxl + 1 - px > tol;
    const bool safeY = py - fyl > tol && fyl + 1 - py > tol;
    if (safeX && safeY) return r;
    if (den < 0) {
        den = -den;
        num = -num;
    }
    // floor(a + num * e / den + 1/2) = floor((2 a den + 2 num e + den) / (2 den))
    if (!safeX) r.x = static_cast<i64>(FloorDiv128(2 * (static_cast<i128>(a.x) * den + num * ex) + den, 2 * den));
    if (!safeY) r.y = static_cast<i64>(FloorDiv128(2 * (static_cast<i128>(a.y) * den + num * ey) + den, 2 * den));
    return r;
}

bool ProperCross(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    const int o1 = Orient(a, b, c), o2 = Orient(a, b, d);
    if (o1 == 0 || o2 == 0 || o1 == o2) return false;
    const int o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    return o3 != 0 && o4 != 0 && o3 != o4;
}

namespace {

constexpr i64 kLong = 32;         // an edge over more cells than this visits its level's grid
constexpr size_t kPairwise = 24;  // a cell with at most this many edges compares every pair
constexpr size_t kUngridded = 96; // an edge set this small compares every pair, without a grid
constexpr size_t kTypicalSample = 2048;

i64 Extent(const Edge& e)
{
    return std::max(std::llabs(e.b.x - e.a.x), std::llabs(e.b.y - e.a.y));
}

// One edge in a cell, with its box: most pairs compared end at the boxes.
struct Item {
    Pt a, b;
    i64 x0, x1, y0, y1;
    INT edge;
    bool visitor; // a longer edge: its pairs with other visitors are searched elsewhere
};

Item MakeItem(const Edge& e, INT index, bool visitor)
{
    return Item{
        e.a,   e.b,    std::min(e.a.x, e.b.x), std::max(e.a.x, e.b.x), std::min(e.a.y, e.b.y), std::max(e.a.y, e.b.y),
        index, visitor};
}

class Search {
public:
    Search(const Vec<Edge>& edges, Vec<Pt>& hot) : m_edges(edges), m_hot(hot) {}

    // Every crossing of two edges of set (indexes into the edges).
    void Level(Vec<INT>& set);

private:
    // Records the crossing of p and q when they cross properly and, given a
    // grid, when its pixel lies in the cell key.
    void Pair(const Item& p, const Item& q, const Grid* g, std::int64_t key)
    {
        if (p.visitor && q.visitor) return;
        if (p.x1 < q.x0 || q.x1 < p.x0 || p.y1 < q.y0 || q.y1 < p.y0) return;
        // The lower edge first, so that the pixel does not depend on the order found.
        const Item& u = p.edge < q.edge ? p : q;
        const Item& v = p.edge < q.edge ? q : p;
        if (!ProperCross(u.a, u.b, v.a, v.b)) return;
        const Pt c = CrossingPixel(u.a, u.b, v.a, v.b);
        if (g && g->KeyOf(c) != key) return;
        m_hot.push_back(c);
    }
    void Cell(Vec<Item>& items, const Grid* g, std::int64_t key);
    i64 Typical(const Vec<INT>& set) const;

    const Vec<Edge>& m_edges;
    Vec<Pt>& m_hot;
    Vec<std::pair<double, INT>> m_order; // the sweep: each item's low end along it, and item
    Vec<double> m_high;                  // each item's high end
};

i64 Search::Typical(const Vec<INT>& set) const
{
    Vec<i64> v;
    const size_t n = set.size(), stride = n > kTypicalSample ? n / kTypicalSample : 1;
    v.reserve((n + stride - 1) / stride);
    for (size_t i = 0; i < n; i += stride) v.push_back(Extent(m_edges[static_cast<size_t>(set[i])]));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return std::max<i64>(1, v[v.size() / 2]);
}

void Search::Cell(Vec<Item>& items, const Grid* g, std::int64_t key)
{
    const size_t m = items.size();
    if (m < 2) return;
    if (m <= kPairwise) {
        for (size_t p = 0; p < m; ++p)
            for (size_t q = p + 1; q < m; ++q) Pair(items[p], items[q], g, key);
        return;
    }
    // The sweep direction: across the edges' main direction (the mean of
    // their doubled angles, weighted by length), or an axis when the extents
    // along one are smaller in all.
    double sc = 0, ss = 0;
    for (const Item& it : items) {
        const double dx = double(it.b.x - it.a.x), dy = double(it.b.y - it.a.y);
        const double len = std::hypot(dx, dy);
        if (len > 0) sc += (dx * dx - dy * dy) / len, ss += 2 * dx * dy / len;
    }
    const double half = 0.5 * std::atan2(ss, sc);
    const double dirs[3][2] = {{1, 0}, {0, 1}, {-std::sin(half), std::cos(half)}};
    int best = 0;
    double bestCost = 0;
    for (int d = 0; d < 3; ++d) {
        double sum = 0, lo = 1e300, hi = -1e300;
        for (const Item& it : items) {
            const double pa = double(it.a.x) * dirs[d][0] + double(it.a.y) * dirs[d][1];
            const double pb = double(it.b.x) * dirs[d][0] + double(it.b.y) * dirs[d][1];
            sum += std::fabs(pb - pa);
            lo = std::min({lo, pa, pb});
            hi = std::max({hi, pa, pb});
        }
        const double cost = sum / std::max(hi - lo, 1.0);
        if (d == 0 || cost < bestCost) best = d, bestCost = cost;
    }
    const double ux = dirs[best][0], uy = dirs[best][1];
    m_order.clear();
    m_high.resize(m);
    for (size_t k = 0; k < m; ++k) {
        const Item& it = items[k];
        const double pa = double(it.a.x) * ux + double(it.a.y) * uy, pb = double(it.b.x) * ux + double(it.b.y) * uy;
        // The margin covers the rounding of the projections of 40-bit coordinates.
        const double slack = 2.0 + 1e-12 * (std::fabs(pa) + std::fabs(pb));
        m_order.emplace_back(std::min(pa, pb) - slack, static_cast<INT>(k));
        m_high[k] = std::max(pa, pb) + slack;
    }
    std::sort(m_order.begin(), m_order.end());
    for (size_t p = 0; p < m; ++p) {
        const size_t ip = static_cast<size_t>(m_order[p].second);
        for (size_t q = p + 1; q < m && m_order[q].first <= m_high[ip]; ++q)
            Pair(items[ip], items[static_cast<size_t>(m_order[q].second)], g, key);
    }
}

void Search::Level(Vec<INT>& set)
{
    const size_t n = set.size();
    if (n < 2) return;
    if (n <= kUngridded) {
        // Ordered by their left ends, each edge meets only those that start
        // before its right end (the crossings found do not depend on the order).
        Vec<Item> items;
        items.reserve(n);
        for (INT e : set) items.push_back(MakeItem(m_edges[static_cast<size_t>(e)], e, false));
        std::sort(items.begin(), items.end(),
                  [](const Item& p, const Item& q) { return p.x0 != q.x0 ? p.x0 < q.x0 : p.edge < q.edge; });
        for (size_t p = 0; p < n; ++p) {
            const i64 right = items[p].x1;
            for (size_t q = p + 1; q < n && items[q].x0 <= right; ++q) Pair(items[p], items[q], nullptr, 0);
        }
        return;
    }
    const i64 typical = Typical(set);
    Vec<INT> longer;
    i64 minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    size_t shorter = 0;
    for (INT e : set) {
        const Edge& ed = m_edges[static_cast<size_t>(e)];
        if (Extent(ed) > kLong * typical) {
            longer.push_back(e);
            continue;
        }
        set[shorter++] = e;
        minX = std::min({minX, ed.a.x, ed.b.x});
        maxX = std::max({maxX, ed.a.x, ed.b.x});
        minY = std::min({minY, ed.a.y, ed.b.y});
        maxY = std::max({maxY, ed.a.y, ed.b.y});
    }
    set.resize(shorter);
    {
        Grid g;
        g.Init(minX, minY, maxX, maxY, double(typical));
        const int bits = BitsFor(static_cast<std::uint64_t>(g.cols * g.rows));
        Vec<std::uint64_t> own;
        own.reserve(shorter * 3);
        for (INT e : set) {
            const Edge& ed = m_edges[static_cast<size_t>(e)];
            g.ForCells(ed.a, ed.b, 1, [&](std::int64_t k) {
                own.push_back(static_cast<std::uint64_t>(k) << 32 | static_cast<std::uint64_t>(e));
            });
        }
        RadixSort(own, 32, 32 + bits);
        Vec<std::uint64_t> visits;
        if (!longer.empty()) {
            Vec<std::int64_t> cells;
            for (std::uint64_t v : own)
                if (cells.empty() || cells.back() != static_cast<std::int64_t>(v >> 32))
                    cells.push_back(static_cast<std::int64_t>(v >> 32));
            Occupancy occ;
            occ.Build(g, cells);
            for (INT e : longer) {
                const Edge& ed = m_edges[static_cast<size_t>(e)];
                occ.ForCells(ed.a, ed.b, 1, [&](size_t i) {
                    visits.push_back(static_cast<std::uint64_t>(cells[i]) << 32 | static_cast<std::uint64_t>(e));
                });
            }
            RadixSort(visits, 32, 32 + bits);
        }
        Vec<Item> items;
        size_t i = 0, j = 0;
        while (i < own.size()) {
            const std::uint64_t cell = own[i] >> 32;
            items.clear();
            for (; i < own.size() && (own[i] >> 32) == cell; ++i) {
                const INT e = static_cast<INT>(own[i] & 0xffffffffu);
                items.push_back(MakeItem(m_edges[static_cast<size_t>(e)], e, false));
            }
            while (j < visits.size() && (visits[j] >> 32) < cell) ++j;
            for (; j < visits.size() && (visits[j] >> 32) == cell; ++j) {
                const INT e = static_cast<INT>(visits[j] & 0xffffffffu);
                items.push_back(MakeItem(m_edges[static_cast<size_t>(e)], e, true));
            }
            Cell(items, &g, static_cast<std::int64_t>(cell));
        }
    }
    Level(longer);
}

} // namespace

void FindCrossings(const Vec<Edge>& edges, Vec<Pt>& hot)
{
    Vec<INT> all(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) all[i] = static_cast<INT>(i);
    Search(edges, hot).Level(all);
}

} // namespace kmf::setops
