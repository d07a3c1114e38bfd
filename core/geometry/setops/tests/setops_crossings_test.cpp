// The crossing search against the cell-by-cell one it replaces: the same hot
// pixels, as many times each, on edge sets that mix long and short edges,
// near-parallel hatches, fans, collinear runs and the whole 32-bit range.
#include <gtest/gtest.h>

#include <algorithm>

#include "setops/setops_internal.h"
#include "setops_crossings_reference.h"
#include "setops_reference_cases.h"

namespace {

using kmf::setops::Edge;
using kmf::setops::Pt;
using kmf::setops::Vec;
using setops_reference::Rng;

// Coordinates on the hundredths grid, as the arrangement has them.
void AddChain(Vec<Edge>& edges, const std::vector<POINT>& p, bool closed)
{
    const size_t n = p.size();
    // An open chain of n points gives n - 1 edges, a closed one n, the last running from p[n - 1]
    // back to p[0]. Adding 1 to k instead of subtracting it from n keeps the unsigned test right
    // for an empty chain.
    for (size_t k = 0; k + (closed ? 0 : 1) < n; ++k) {
        const POINT& a = p[k];
        const POINT& b = p[(k + 1) % n];
        // Widened before the multiplication: 2147483647 * 100 does not fit in 32 bits.
        const Pt pa{static_cast<long long>(a.x) * 100, static_cast<long long>(a.y) * 100};
        const Pt pb{static_cast<long long>(b.x) * 100, static_cast<long long>(b.y) * 100};
        // Edges without length are dropped. The third field is the position in edges, so it runs
        // on across chains without gaps.
        if (pa != pb) edges.push_back(Edge{pa, pb, static_cast<INT>(edges.size()), 0, -1});
    }
}

// Puts one to three chains or groups of chains of random kinds into one edge list, all at the
// scale s, so that edges of different kinds also cross each other.
Vec<Edge> RandomEdges(Rng& g)
{
    Vec<Edge> edges;
    using setops_reference::Disc;
    using setops_reference::kMax;
    using setops_reference::RandomPoints;
    using setops_reference::Zigzag;
    const long long s = g.Coin() ? kMax : g.In(100, 10000000);
    const int parts = static_cast<int>(g.In(1, 3));
    for (int part = 0; part < parts; ++part) {
        switch (g.In(0, 5)) {
        case 0: AddChain(edges, RandomPoints(g, static_cast<int>(g.In(3, 60)), -s, -s, s, s), true); break;
        case 1: {
            const long long w = g.In(1000, s);
            const long long h = g.In(10, s);
            const int n = static_cast<int>(g.In(2, 200));
            AddChain(edges, Zigzag(n, -w, w, -h, h, -w - g.In(1, 1000)), true);
            break;
        }
        case 2: {
            const long long r = g.In(10, s / 2 + 10);
            const int n = static_cast<int>(g.In(8, 300));
            const long long cx = g.In(-s / 2, s / 2);
            AddChain(edges, Disc(n, cx, 0, r, static_cast<int>(g.In(0, 30)), static_cast<int>(r / 50)), true);
            break;
        }
        case 3: { // a fan: many edges from one point
            const int n = static_cast<int>(g.In(2, 40));
            const std::vector<POINT> ring = Disc(4 * n, 0, 0, g.In(10, s / 2 + 10));
            // Every second ring point gets a spoke of its own, an open chain of one edge, so that
            // all spokes start at the same point.
            for (size_t k = 0; k < ring.size(); k += 2) AddChain(edges, {POINT{0, 0}, ring[k]}, false);
            break;
        }
        case 4: { // collinear runs, overlapping (on the scale of the rest: the reference walks long edges)
            // The step grows with s: for s = kMax it is a multiple of 107374, and the longest run,
            // 119 steps of 50 times that, still stays inside the 32-bit range.
            const long long step = g.In(1, 50) * std::max<long long>(1, s / 20000);
            const int n = static_cast<int>(g.In(2, 120));
            std::vector<POINT> p;
            for (int k = 0; k < n; ++k) p.push_back(setops_reference::P(k * step, 0));
            AddChain(edges, p, false);
            std::vector<POINT> q;
            // Half the step of the first run, so this one lies over its first half, on the line or
            // one unit beside it. With step 1 the x values go 0, 0, 1, 1, and points that coincide
            // give no edge.
            for (int k = 0; k < n; ++k) q.push_back(setops_reference::P(k * step / 2, g.In(-1, 1)));
            AddChain(edges, q, false);
            break;
        }
        default: { // long edges over short ones
            const int n = static_cast<int>(g.In(1, 8));
            // The disc has a radius of at least s / 200 + 10, so its sides are short next to most
            // lines drawn over the whole range.
            const long long r = g.In(s / 200 + 10, s / 2 + 10);
            for (int k = 0; k < n; ++k) {
                const long long ax = g.In(-s, s);
                const long long ay = g.In(-s, s);
                const long long bx = g.In(-s, s);
                const long long by = g.In(-s, s);
                AddChain(edges, {setops_reference::P(ax, ay), setops_reference::P(bx, by)}, false);
            }
            AddChain(edges, Disc(static_cast<int>(g.In(20, 200)), 0, 0, r), true);
        }
        }
    }
    return edges;
}

} // namespace

// Each seed gives one edge set, which both searches read unchanged. A failure names the seed, and
// RandomEdges rebuilds the same set from it.
TEST(Crossings, SameHotPixelsAsCellByCell)
{
    for (int seed = 0; seed < 1000; ++seed) {
        Rng g(static_cast<std::uint64_t>(seed) + 4242);
        const Vec<Edge> edges = RandomEdges(g);
        Vec<Pt> fast, reference;
        kmf::setops::FindCrossings(edges, fast);
        setops_reference::FindCrossingsCellByCell(edges, reference);
        // The searches may find the pixels in different orders. This order compares both
        // coordinates, so equal sorted lists mean the same pixels with the same number of repeats.
        auto less = [](const Pt& a, const Pt& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
        std::sort(fast.begin(), fast.end(), less);
        std::sort(reference.begin(), reference.end(), less);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
        // one.
        ASSERT_EQ(fast.size(), reference.size()) << "seed " << seed << ", " << edges.size() << " edges";
        for (size_t k = 0; k < fast.size(); ++k)
            ASSERT_TRUE(fast[k] == reference[k]) << "seed " << seed << " pixel " << k;
    }
}
