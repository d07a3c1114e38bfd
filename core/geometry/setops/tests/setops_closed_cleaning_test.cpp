// The linked cleaning of closed lines against the erasing one it replaces:
// the same pieces survive, in the same order, on rings full of collinear
// runs, spikes, repeated points and degenerate cubics.
#include <gtest/gtest.h>

#include <string>

#include "setops/setops_internal.h"
#include "setops_closed_cleaning_reference.h"
#include "setops_reference_cases.h"

namespace {

using kmf::setops::OutPiece;
using kmf::setops::Vec;

// Points on a few lines through a small grid, so that most triples are
// collinear and many points repeat.
POINT GridPoint(setops_reference::Rng& g, long long range)
{
    const long long x = g.In(0, range);
    const long long y = g.In(0, 2) == 0 ? x : g.In(0, range);
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

Vec<OutPiece> RandomRing(setops_reference::Rng& g)
{
    const long long range = g.In(1, 6);
    const int n = static_cast<int>(g.In(1, g.In(0, 9) == 0 ? 600 : 14));
    Vec<OutPiece> p;
    for (int k = 0; k < n; ++k) {
        OutPiece q{GridPoint(g, range), {}, {}, false};
        const long long kind = g.In(0, 9);
        if (kind == 0) { // a cubic with no extent of its own
            q.cubic = true;
            q.c1 = q.c2 = q.s;
        } else if (kind == 1) {
            q.cubic = true;
            q.c1 = GridPoint(g, range);
            q.c2 = GridPoint(g, range);
        }
        if (k > 0 && g.In(0, 4) == 0) q.s = p.back().s; // a repeated point
        p.push_back(q);
    }
    // Long straight runs along one line, walked back and forth.
    if (g.In(0, 3) == 0) {
        const long long len = g.In(2, 2000);
        for (long long k = 0; k < len; ++k) {
            const LONG v = static_cast<LONG>(g.In(0, 3) == 0 ? g.In(0, len) : k);
            p.push_back(OutPiece{POINT{v, 2 * v}, {}, {}, false});
        }
    }
    return p;
}

std::string Text(const Vec<OutPiece>& p)
{
    std::string s;
    for (const OutPiece& q : p)
        s += (q.cubic ? "C(" : "(") + std::to_string(q.s.x) + "," + std::to_string(q.s.y) + ") ";
    return s;
}

} // namespace

TEST(ClosedCleaning, SamePiecesAsErasingOneByOne)
{
    for (int seed = 0; seed < 20000; ++seed) {
        setops_reference::Rng g(static_cast<std::uint64_t>(seed) + 777);
        const Vec<OutPiece> ring = RandomRing(g);
        Vec<OutPiece> linked = ring, erased = ring;
        kmf::setops::CleanClosed(linked);
        setops_reference::CleanClosedByErasing(erased);
        ASSERT_EQ(linked.size(), erased.size()) << "seed " << seed << ": " << Text(ring);
        for (size_t k = 0; k < linked.size(); ++k) {
            const OutPiece &a = linked[k], &b = erased[k];
            ASSERT_TRUE(a.cubic == b.cubic && a.s.x == b.s.x && a.s.y == b.s.y && a.c1.x == b.c1.x &&
                        a.c1.y == b.c1.y && a.c2.x == b.c2.x && a.c2.y == b.c2.y)
                << "seed " << seed << " piece " << k << ": " << Text(ring);
        }
    }
}
