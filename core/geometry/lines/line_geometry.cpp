// Direction angles, intersections and line constructions.
#include "kmf/internal/geometry/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/poly_flatten.h"

using kmf::geom::Round;

namespace {

constexpr double kLinePi = 3.14159265358979323846;

double AngleRad(double ax, double ay, double bx, double by)
{
    // Equal points have no direction and get 0, the same as pointing right.
    if (ax == bx && ay == by) return 0;
    // Counterclockwise from the right as seen with y downward: right is 0, up pi / 2, left pi,
    // down 3 pi / 2. The one quadrant that comes out negative is lower right, where (10, 10) gives
    // -pi / 4, and the next line lifts it to 7 pi / 4.
    double a = std::atan2(ax - bx, ay - by) + kLinePi / 2;
    if (ax < bx && ay < by) a += 2 * kLinePi;
    return a;
}

std::int64_t SaturatingToInt64(long double v)
{
    // Only NaN differs from itself. Casting it, or a value beyond the range, to an integer would
    // be undefined.
    if (!(v == v)) return 0;
    // The limit lies a little below the true maximum of about 9.22e18, so whatever gets past it
    // can be cast without overflow.
    if (v >= 9.2e18L) return INT64_MAX;
    if (v <= -9.2e18L) return INT64_MIN;
    return static_cast<std::int64_t>(v); // truncation toward zero
}

LONG Saturate32(std::int64_t v)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

template <class P>
bool Same(const P& a, const P& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

float mrGetAngleRad(const tagPOINT& a, const tagPOINT& b)
{
    // A direction a hair below a full turn must not round up to 2 pi as a float.
    const float r = static_cast<float>(AngleRad(a.x, a.y, b.x, b.y));
    return r >= static_cast<float>(2 * kLinePi) ? 0.0f : r;
}

float mrGetAngle(const tagPOINT& a, const tagPOINT& b)
{
    // Unlike the radian version this has no guard at the full turn, so a direction just short of
    // it can come out as 360.
    return static_cast<float>(AngleRad(a.x, a.y, b.x, b.y) * 57.29577951308232);
}

int mrGetIAngle(const tagPOINT& a, const tagPOINT& b)
{
    // Rounding can give 360 as well as 0: from (0, 0) to (1000, 1) the angle is 359.94 degrees,
    // which becomes 360.
    return Round(AngleRad(a.x, a.y, b.x, b.y) * 57.29577951308232);
}

double mrGetAngleRadF(const tagFPOINT* a, const tagFPOINT* b)
{
    // A null pointer gives 0, which a caller cannot tell from a direction to the right.
    if (!a || !b) return 0;
    return AngleRad(a->x, a->y, b->x, b->y);
}

int GetIntersect(const tagPOINT& a, const tagPOINT& b, const tagPOINT& c, const tagPOINT& d, tagPOINT& out)
{
    // Shared end points come first, so the result is exact and also holds for lines that are
    // parallel or of zero length, which are turned away further down.
    if (Same(a, c) || Same(a, d)) {
        out = a;
        return 1;
    }
    if (Same(b, c) || Same(b, d)) {
        out = b;
        return 1;
    }
    const tagPOINT none{kNoIntersection, kNoIntersection};
    if (Same(a, b) || Same(c, d)) {
        out = none;
        return 0;
    }
    const double bax = double(b.x) - a.x, bay = double(b.y) - a.y;
    const double dcx = double(d.x) - c.x, dcy = double(d.y) - c.y;
    const double acx = double(a.x) - c.x, acy = double(a.y) - c.y;
    // Cross product of the two directions, 0 when they are parallel. Lines that lie on top of each
    // other count as parallel too.
    const double den = bax * dcy - bay * dcx;
    if (den == 0) {
        out = none;
        return 0;
    }
    // t is the position along a-b and u along c-d. For (0, 0)-(10, 0) and (5, -5)-(5, 5), den is
    // 100 and both are 0.5, which gives (5, 0).
    const double t = (acy * dcx - acx * dcy) / den;
    const double u = (acy * bax - acx * bay) / den;
    // The offset is rounded on its own before it is added: from 10 an offset of -0.5 gives 9,
    // where rounding the sum 9.5 would give 10. The sum is a double, so it cannot overflow before
    // the outer Round clamps it.
    out.x = Round(a.x + static_cast<double>(Round(bax * t)));
    out.y = Round(a.y + static_cast<double>(Round(bay * t)));
    // A return of 0 may still come with a usable out: the point where the extended lines cross
    // outside a segment.
    return (t >= 0 && t <= 1 && u >= 0 && u <= 1) ? 1 : 0;
}

namespace {

template <class P, class V>
int IntersectFloating(const P& a, const P& b, const P& c, const P& d, P& out, V none)
{
    // The same order of cases as in GetIntersect, but the crossing is stored without rounding and
    // none is given in the coordinate type.
    if (Same(a, c) || Same(a, d)) {
        out = a;
        return 1;
    }
    if (Same(b, c) || Same(b, d)) {
        out = b;
        return 1;
    }
    if (Same(a, b) || Same(c, d)) {
        out = P{none, none};
        return 0;
    }
    const double bax = double(b.x) - a.x, bay = double(b.y) - a.y;
    const double dcx = double(d.x) - c.x, dcy = double(d.y) - c.y;
    const double acx = double(a.x) - c.x, acy = double(a.y) - c.y;
    const double den = bax * dcy - bay * dcx;
    if (den == 0) {
        out = P{none, none};
        return 0;
    }
    const double t = (acy * dcx - acx * dcy) / den;
    const double u = (acy * bax - acx * bay) / den;
    out = P{static_cast<V>(a.x + bax * t), static_cast<V>(a.y + bay * t)};
    return (t >= 0 && t <= 1 && u >= 0 && u <= 1) ? 1 : 0;
}

} // namespace

int GetIntersectD(const tagFCPOINT& a, const tagFCPOINT& b, const tagFCPOINT& c, const tagFCPOINT& d, tagFCPOINT& out)
{
    return IntersectFloating(a, b, c, d, out, kNoIntersectionD);
}

int GetIntersectF(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c, const tagFPOINT& d, tagFPOINT& out)
{
    return IntersectFloating(a, b, c, d, out, kNoIntersectionF);
}

bool GetLineIntersection64(const KMFPOINT64& a, const KMFPOINT64& b, const KMFPOINT64& c, const KMFPOINT64& d,
                           KMFPOINT64& out)
{
    if (Same(a, c) || Same(a, d)) {
        out = a;
        return true;
    }
    if (Same(b, c) || Same(b, d)) {
        out = b;
        return true;
    }
    // On false out is not written, so callers must check the result first.
    if (Same(a, b) || Same(c, d)) return false;
    const long double dcx = static_cast<long double>(d.x - c.x), dcy = static_cast<long double>(d.y - c.y);
    const long double bax = static_cast<long double>(b.x - a.x), bay = static_cast<long double>(b.y - a.y);
    const long double den = dcx * bay - bax * dcy;
    if (den == 0) return false;
    // s runs along c-d, and it is not checked against 0 to 1: the lines count as endless, and a
    // crossing outside the segments still returns true.
    const long double s = (bax * static_cast<long double>(c.y - a.y) - bay * static_cast<long double>(c.x - a.x)) / den;
    // The offset from c is truncated, not rounded, so 2.9 adds 2.
    out.x = c.x + SaturatingToInt64(dcx * s);
    out.y = c.y + SaturatingToInt64(dcy * s);
    return true;
}

void GetLineIntersection(const tagPOINT* a, const tagPOINT* b, const tagPOINT* c, const tagPOINT* d, tagPOINT* out)
{
    // With a null argument nothing is written, not even the marker for no intersection.
    if (!a || !b || !c || !d || !out) return;
    KMFPOINT64 r;
    if (!GetLineIntersection64({a->x, a->y}, {b->x, b->y}, {c->x, c->y}, {d->x, d->y}, r)) {
        *out = tagPOINT{kNoIntersection, kNoIntersection};
        return;
    }
    *out = tagPOINT{Saturate32(r.x), Saturate32(r.y)};
}

tagPOINT DilateLine(const tagPOINT& a, const tagPOINT& b, double t)
{
    // t = 0 gives a, t = 1 gives b, and values outside that range extend the line: 1.5 on (0,
    // 0)-(100, 0) gives (150, 0).
    return tagPOINT{Round(a.x + static_cast<double>(Round((double(b.x) - a.x) * t))),
                    Round(a.y + static_cast<double>(Round((double(b.y) - a.y) * t)))};
}

tagPOINT DilateLine(const tagPOINT& a, const tagPOINT& b, int distance)
{
    // Equal points give no direction, so the point moves to the right and the division by a zero
    // length is avoided.
    if (Same(a, b)) return tagPOINT{Saturate32(std::int64_t{a.x} + distance), a.y};
    const double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    // The quotient is a double and so picks the overload with a factor. The argument type matters
    // to callers too: 1 means one unit from a, 1.0 means b. For (30, 40) and distance 5 the factor
    // is 0.1, which gives (3, 4).
    return DilateLine(a, b, distance / len);
}

void mrCountRectFromCenterAndAngle(const tagPOINT* centre, const tagPOINT* side, tagPOINT* o1, tagPOINT* o2,
                                   tagPOINT* o3, tagPOINT* o4)
{
    if (!centre || !side || !o1 || !o2 || !o3 || !o4) return;
    // side is the middle of one side of a square around centre, and w is v turned by a quarter.
    // Centre (0, 0) and side (10, 0) give corners (-10, 10), (10, 10), (10, -10) and (-10, -10).
    // centre is read again after o1 is written, so it must not share storage with the first three
    // outputs.
    const LONG vx = side->x - centre->x, vy = side->y - centre->y;
    const LONG wx = -vy, wy = vx;
    *o1 = tagPOINT{centre->x - vx + wx, centre->y - vy + wy};
    *o2 = tagPOINT{centre->x + vx + wx, centre->y + vy + wy};
    *o3 = tagPOINT{centre->x + vx - wx, centre->y + vy - wy};
    *o4 = tagPOINT{centre->x - vx - wx, centre->y - vy - wy};
}

void Size2SizeRatio(int width, int height, int& boxWidth, int& boxHeight)
{
    const float rx = static_cast<float>(width) / static_cast<float>(boxWidth);
    const float ry = static_cast<float>(height) / static_cast<float>(boxHeight);
    // The larger ratio decides, so both sides fit the box and the proportions hold: 200 by 100 in
    // a box of 50 by 50 gives ratios 4 and 2 and a result of 50 by 25. The box arguments are
    // overwritten, and smaller sizes are scaled up.
    const float m = std::max(rx, ry);
    boxWidth = Round(width / m);
    boxHeight = Round(height / m);
}

int IsRadiallyMonotone(const MSPPOLY* polys, const tagMORFILLSTYLEDATA* fill, const tagRECT* rect)
{
    if (!polys || !fill || !rect || polys->nPolys < 1 || !polys->lpCounts || !polys->lpPoints) return 0;
    float cx, cy; // gradient centre: floats at bytes 20 and 24 of the fill record's head
    std::memcpy(&cx, reinterpret_cast<const BYTE*>(fill) + 20, sizeof cx);
    std::memcpy(&cy, reinterpret_cast<const BYTE*>(fill) + 24, sizeof cy);
    // cx and cy are fractions of the rectangle, so 0.5 is its middle.
    const tagPOINT c{rect->left + Round((double(rect->right) - rect->left) * cx),
                     rect->top + Round((double(rect->bottom) - rect->top) * cy)};
    // Only the first polygon is examined; one without points counts as monotone.
    const int n = polys->lpCounts[0];
    if (n <= 0) return 1;
    std::vector<float> angle(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) angle[i] = mrGetAngle(c, polys->lpPoints[i]);
    auto monotone = [&](int from, int to, int step, float base) {
        float prev = 0;
        for (int k = from; k != to; k += step) {
            // The turn from the base angle is brought into the range above 0 up to 360, so passing
            // the full turn does no harm: 350, 10, 90 give turns of 20 and 100. A vertex at the
            // base angle itself counts as 360, which suits a closing point at the end of the run.
            float d = angle[k] - base;
            if (d <= 0) d += 360;
            if (d < prev) return false;
            prev = d;
        }
        return true;
    };
    // The outline may run either way round, so it is tried forward from the first vertex and then
    // backward from the last.
    if (monotone(1, n, 1, angle[0])) return 1;
    return monotone(n - 2, -1, -1, angle[n - 1]) ? 1 : 0;
}
