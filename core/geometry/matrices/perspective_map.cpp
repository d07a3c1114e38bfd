// Perspective mapping of points between quadrilaterals through the source's
// vanishing points.
#include "kmf/internal/geometry/perspective_map.h"

#include <cmath>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/line_geometry.h"

namespace {

using P64 = KMFPOINT64;

// The integer corners are widened first, so the later differences and construction lines are
// computed in 64 bits.
P64 Wide(const tagPOINT& p)
{
    return P64{p.x, p.y};
}

double Dist(const P64& a, const P64& b)
{
    return std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
}

// Intersection of two lines; a missing one (parallel lines) stays at a.
P64 Cross(const P64& a, const P64& b, const P64& c, const P64& d)
{
    // When there is no intersection the result falls back to a, the start of the edge, so Fraction
    // measured from that corner gives 0.
    P64 r;
    return GetLineIntersection64(a, b, c, d, r) ? r : a;
}

// Share of the edge from..to at which x lies, as a ratio of lengths: x = (25, 0) on (0, 0)..(100,
// 0) gives 0.25. A collapsed edge gives 0 instead of a division by zero.
double Fraction(const P64& from, const P64& x, const P64& to)
{
    const double len = Dist(from, to);
    return len == 0 ? 0 : Dist(from, x) / len;
}

P64 Along(const tagPOINT& a, const tagPOINT& b, double f)
{
    // One operand becomes double before the subtraction, so corners far apart do not overflow
    // LONG.
    return P64{kmf::geom::Round(a.x + (double(b.x) - a.x) * f), kmf::geom::Round(a.y + (double(b.y) - a.y) * f)};
}

} // namespace

tagPOINT PerspectiveMapPoint(const tagPOINT* q0, const tagPOINT* q1, const tagPOINT* q2, const tagPOINT* q3,
                             const tagPOINT* r0, const tagPOINT* r1, const tagPOINT* r2, const tagPOINT* r3,
                             const tagPOINT* p)
{
    if (!q0 || !q1 || !q2 || !q3 || !r0 || !r1 || !r2 || !r3 || !p) return tagPOINT{0, 0};
    const P64 Q0 = Wide(*q0), Q1 = Wide(*q1), Q2 = Wide(*q2), Q3 = Wide(*q3), P = Wide(*p);
    // Vanishing points in 64 bits: nearly parallel edges put them far outside
    // the 32-bit range, and a narrowed point would turn the construction lines.
    P64 v1, v2;
    const bool hasV1 = GetLineIntersection64(Q0, Q3, Q2, Q1, v1);
    const bool hasV2 = GetLineIntersection64(Q0, Q1, Q2, Q3, v2);
    // Parallel edges have no vanishing point, so the second point of the construction line is P
    // moved by the edge vector, which keeps the line parallel to the edge.
    const P64 dir1 = hasV1 ? v1 : P64{P.x + (Q3.x - Q0.x), P.y + (Q3.y - Q0.y)};
    const P64 dir2 = hasV2 ? v2 : P64{P.x + (Q1.x - Q0.x), P.y + (Q1.y - Q0.y)};
    const P64 x1 = Cross(Q0, Q1, P, dir1);
    const P64 x2 = Cross(Q2, Q3, P, dir1);
    const P64 x3 = Cross(Q0, Q3, P, dir2);
    const P64 x4 = Cross(Q1, Q2, P, dir2);
    // Opposite edges are measured from matching corners, so each pair of fractions can be carried
    // to the target. With a source square of side 100, P = (25, 50) and a target square of side
    // 200, f1 = f2 = 0.25 and f3 = f4 = 0.5; the joining lines then cross at (50, 100).
    const double f1 = Fraction(Q0, x1, Q1);
    const double f2 = Fraction(Q3, x2, Q2);
    const double f3 = Fraction(Q0, x3, Q3);
    const double f4 = Fraction(Q1, x4, Q2);
    const P64 e03 = Along(*r0, *r3, f3);
    const P64 e12 = Along(*r1, *r2, f4);
    const P64 e01 = Along(*r0, *r1, f1);
    const P64 e32 = Along(*r3, *r2, f2);
    P64 r;
    if (!GetLineIntersection64(e03, e12, e01, e32, r)) return tagPOINT{kNoIntersection, kNoIntersection};
    auto sat = [](std::int64_t v) {
        // The 64-bit crossing may lie outside the LONG range, so it is clamped rather than
        // wrapped.
        return static_cast<LONG>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    return tagPOINT{sat(r.x), sat(r.y)};
}
