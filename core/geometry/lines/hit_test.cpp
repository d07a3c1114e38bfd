// Hit tests and proximity predicates.
#include "kmf/internal/geometry/hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kmf/internal/geometry/bezier_edit.h"
#include "kmf/internal/geometry/bezier_flatten.h"
#include "curves/bezier_nearest.h"
#include "kmf/internal/geometry/geom_round.h"

using kmf::geom::Round;

namespace {

// The widened window of a segment, open on every side; each axis as the
// union of (v0 - tol, v1 + tol) and (v1 - tol, v0 + tol).
template <class T>
bool InAxis(T p, T v0, T v1, T tol)
{
    // This takes the ends in either order without sorting them. For 10 and 20 with a tolerance of
    // 3 the first half accepts 7 < p < 23 and the second is empty; with the ends swapped the
    // halves change roles. The bounds are strict, so tolerance 0 rejects the ends themselves.
    return (p > v0 - tol && p < v1 + tol) || (p > v1 - tol && p < v0 + tol);
}

bool InWindow(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, int tol)
{
    using I = std::int64_t;
    // Working in 64 bits keeps a coordinate near the 32-bit edge plus or minus the tolerance from
    // overflowing.
    return InAxis<I>(p.x, a.x, b.x, tol) && InAxis<I>(p.y, a.y, b.y, tol);
}

// |D| < L * tol with D the exact cross product; a zero-length segment never
// hits. Differences of 32-bit coordinates take 33 bits, their products up to
// 66: 64 bits are not enough.
bool NearLine(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, int tol)
{
    using I = std::int64_t;
    using W = __int128;
    const I dx = I{b.x} - a.x, dy = I{b.y} - a.y;
    // d divided by the length is the distance from the line. From (0, 0) to (100, 0) with p = (50,
    // 1), d is -100, and 100 < 100 * 3 is a hit at tolerance 3.
    const W d = W{dy} * (I{p.x} - a.x) - W{dx} * (I{p.y} - a.y);
    // The casts come before the products because the square of a 33-bit difference does not fit in
    // 64 bits.
    const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    return std::fabs(static_cast<double>(d)) < len * tol;
}

bool OnSegment(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, int tol)
{
    // Both tests are needed: NearLine measures against the endless line, and the window cuts it
    // off near the segment's ends.
    return InWindow(a, b, p, tol) && NearLine(a, b, p, tol);
}

// Segment test of the Bezier hit tests: end points as floats, the distance
// measure evaluated in double precision (float products lose whole units at
// page coordinates) and rounded.
bool OnFlatSegment(double px, double py, float x0, float y0, float x1, float y1, int tol)
{
    const float ft = static_cast<float>(tol);
    if (!InAxis<float>(static_cast<float>(px), x0, x1, ft) || !InAxis<float>(static_cast<float>(py), y0, y1, ft))
        return false;
    const double X0 = x0, Y0 = y0, X1 = x1, Y1 = y1;
    const double c = Y0 * (X0 - X1) + X0 * (Y1 - Y0);
    // This is the same cross product, written as a line equation with c as the constant part.
    // Dividing it by the length would give the distance.
    const double d = (Y1 - Y0) * px + (X0 - X1) * py - c;
    const double di = static_cast<double>(std::llabs(static_cast<long long>(kmf::geom::RoundL(d))));
    return di < std::sqrt((Y1 - Y0) * (Y1 - Y0) + (X0 - X1) * (X0 - X1)) * tol;
}

template <class P>
bool InWidenedBox(const P* c, double px, double py, int tol)
{
    // A cubic stays inside the hull of its control points, so a position outside their box plus
    // the tolerance cannot be near the curve and the flattening is skipped. The bounds are
    // inclusive here, which leaves border cases to the strict segment test.
    double l = c[0].x, r = c[0].x, t = c[0].y, b = c[0].y;
    for (int i = 1; i < 4; ++i) {
        l = std::min<double>(l, c[i].x);
        r = std::max<double>(r, c[i].x);
        t = std::min<double>(t, c[i].y);
        b = std::max<double>(b, c[i].y);
    }
    return px >= l - tol && px <= r + tol && py >= t - tol && py <= b + tol;
}

} // namespace

int IsOnPoint(int x1, int y1, int x2, int y2, int tol)
{
    // The tolerance applies to each axis separately, so the area is a square: (0, 0) and (3, 3)
    // match at tolerance 3 although they are 4.2 apart.
    return std::llabs(std::int64_t{x1} - x2) <= tol && std::llabs(std::int64_t{y1} - y2) <= tol ? 1 : 0;
}

int IsOnPoint(const tagPOINT& a, const tagPOINT& b, int tol)
{
    return IsOnPoint(a.x, a.y, b.x, b.y, tol);
}

void ToLine(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, tagPOINT& out)
{
    const tagPOINT src = p; // out may alias p
    out = src;
    // Vertical and horizontal lines are handled apart because the general formula divides by dy.
    // If a and b coincide, this branch runs and keeps the y of p.
    if (a.x == b.x) {
        out.x = b.x;
        return;
    }
    if (a.y == b.y) {
        out.y = b.y;
        return;
    }
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // The foot of the perpendicular on the endless line, not limited to the segment. For (0, 0) to
    // (10, 10) and p = (10, 0), y is 1000 / 200 = 5 and x follows as 5.
    const double y = (a.y * dx * dx + src.y * dy * dy + (double(src.x) - a.x) * dx * dy) / (dx * dx + dy * dy);
    out.y = Round(y);
    // x is taken from the unrounded y, as dx / dy would magnify a rounding error on flat lines.
    out.x = Round(a.x + dx * (y - a.y) / dy);
}

int IsOnLine(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, int tol, tagPOINT* nearest)
{
    if (!OnSegment(a, b, p, tol)) return 0;
    // nearest is written on a hit only and may lie slightly past an end. For (0, 0) to (100, 0), p
    // = (102, 1) and tolerance 3 it is (102, 0).
    if (nearest) ToLine(a, b, p, *nearest);
    return 1;
}

int mrIsOnPolyLine(const tagPOINT* pts, int count, const tagPOINT& p, int tol)
{
    if (!pts) return 0;
    for (int i = 0; i + 1 < count; ++i)
        if (OnSegment(pts[i], pts[i + 1], p, tol)) return 1;
    return 0;
}

int IsOnBezier(const tagPOINT& p0, const tagPOINT& p1, const tagPOINT& p2, const tagPOINT& p3, const tagPOINT& p,
               int tol, float* t, tagPOINT* nearest)
{
    const tagPOINT c[4] = {p0, p1, p2, p3};
    if (!InWidenedBox(c, p.x, p.y, tol)) return 0;
    // The curve is tested as a chain of chords, and the loop stops at the first one that is hit.
    // RenderBezierPt must not write more than 33 points.
    tagPOINT flat[33];
    const int n = RenderBezierPt(c, flat);
    bool hit = false;
    for (int i = 0; i + 1 < n && !hit; ++i)
        hit = OnFlatSegment(p.x, p.y, static_cast<float>(flat[i].x), static_cast<float>(flat[i].y),
                            static_cast<float>(flat[i + 1].x), static_cast<float>(flat[i + 1].y), tol);
    if (!hit) return 0;
    // The parameter search runs only when the caller asks for its result.
    if (t || nearest) {
        const float param = static_cast<float>(NearestBezierParam(p.x, p.y, c));
        if (t) *t = param;
        if (nearest) {
            // The split is made for the point it returns; the four control points it also yields
            // are dropped.
            tagPOINT a, b, cc, d;
            *nearest = BreakBezier(p0, p1, p2, p3, a, b, cc, d, param);
        }
    }
    return 1;
}

int IsOnBezierD(const tagFCPOINT* curve, const tagFCPOINT* p, int tol, float* t, tagFCPOINT* nearest)
{
    if (!curve || !p) return 0;
    if (!InWidenedBox(curve, p->x, p->y, tol)) return 0;
    tagFCPOINT flat[33];
    const int n = RenderBezierD(curve, flat);
    bool hit = false;
    for (int i = 0; i + 1 < n && !hit; ++i)
        hit = OnFlatSegment(p->x, p->y, static_cast<float>(flat[i].x), static_cast<float>(flat[i].y),
                            static_cast<float>(flat[i + 1].x), static_cast<float>(flat[i + 1].y), tol);
    if (!hit) return 0;
    // The check for hits near an end applies only when t is requested, so the same position can be
    // a hit without t and a miss with it.
    if (!t && !nearest) return 1;
    // The parameter is searched on coordinates rounded to whole units, but the nearest point is
    // then computed on the unrounded curve.
    const tagPOINT ci[4] = {kmf::geom::RoundPoint(curve[0]), kmf::geom::RoundPoint(curve[1]),
                            kmf::geom::RoundPoint(curve[2]), kmf::geom::RoundPoint(curve[3])};
    const tagPOINT pi = kmf::geom::RoundPoint(*p);
    const float param = static_cast<float>(NearestBezierParam(pi.x, pi.y, ci));
    // t is set even when the call goes on to return 0. For a parameter of 0.995 the caller gets t
    // = 0.995, result 0 and an untouched nearest.
    if (t) {
        *t = param;
        if (param < 0.001f || param > 0.99f) return 0; // a hit next to an end is not a hit on the curve
    }
    if (nearest) {
        tagFCPOINT a, b, c, d;
        *nearest = BreakBezierD(curve[0], curve[1], curve[2], curve[3], a, b, c, d, param);
    }
    return 1;
}

int IsInsidePolygon(const tagPOINT* pts, int count, const tagPOINT* p)
{
    if (!pts || !p || count <= 0) return 0;
    using I = std::int64_t;
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        // The last vertex connects back to the first. An outline that already repeats its first
        // point adds a zero-length edge, which the next test skips.
        const int j = (i + 1) % count;
        const I yi = pts[i].y, yj = pts[j].y;
        if (yi == yj) continue; // horizontal edges never count
        // Half-open in y (the lower end included, the upper excluded), so that a
        // vertex level with p counts once where the outline passes through the
        // horizontal and zero or two times where it only touches it.
        const I lo = std::min(yi, yj), hi = std::max(yi, yj);
        if (p->y < lo || p->y >= hi) continue;
        // The sign tells on which side of p the edge crosses its horizontal; crossings at or to
        // the right of p count. In a square from (0, 0) to (10, 10), p = (5, 5) counts the right
        // edge alone and is inside. On the right edge (10, 5) is inside too, while (0, 5) counts
        // both edges and is outside.
        const I v = (I{p->y} - yi) * (I{pts[j].x} - pts[i].x) - (yj - yi) * (I{p->x} - pts[i].x);
        if (v == 0 || (v > 0) == (yj - yi > 0)) ++crossings;
    }
    // An odd number of crossings means inside, so areas covered twice by a self-crossing outline
    // are outside.
    return crossings & 1;
}

int IsInside4P(const tagPOINT& c0, const tagPOINT& c1, const tagPOINT& c2, const tagPOINT& c3, const tagPOINT& p)
{
    // The corners must be given in order round the outline, otherwise the sides cross.
    const tagPOINT q[4] = {c0, c1, c2, c3};
    return IsInsidePolygon(q, 4, &p);
}

int IsInside3P(const tagPOINT& c0, const tagPOINT& c1, const tagPOINT& c2, const tagPOINT& p)
{
    const tagPOINT q[3] = {c0, c1, c2};
    return IsInsidePolygon(q, 3, &p);
}

double DetectSide(const tagPOINT& a, const tagPOINT& b, const tagPOINT& c)
{
    // Cross product of ab and bc: 0 when the points are in line, otherwise twice the triangle's
    // area with a sign. (0, 0), (10, 0), (10, 5) give +50, a right turn when y grows downward.
    return (double(b.x) - a.x) * (double(c.y) - b.y) - (double(c.x) - b.x) * (double(b.y) - a.y);
}

int IsRedundantViewPoint(const tagPOINT* prev, const tagPOINT* mid, const tagPOINT* next)
{
    if (!prev || !mid || !next) return 0;
    // Being equal to one neighbour is enough, whereas being merely close requires both neighbours,
    // as below.
    if ((mid->x == next->x && mid->y == next->y) || (prev->x == mid->x && prev->y == mid->y)) return 1;
    auto close = [](const tagPOINT& a, const tagPOINT& b) {
        return std::llabs(std::int64_t{a.x} - b.x) < 2 && std::llabs(std::int64_t{a.y} - b.y) < 2;
    };
    // A difference of 1 per axis is close and 2 is not: (1, 1) is redundant between (0, 0) and (2,
    // 2), but not between (0, 0) and (3, 1).
    return close(*mid, *next) && close(*prev, *mid) ? 1 : 0;
}

int GetRectIntersection(tagRECT* out, const tagRECT* a, const tagRECT* b)
{
    if (!a || !b) return 0;
    // Each interval runs between its two values, whichever is larger.
    auto within = [](LONG v, LONG e0, LONG e1) { return v >= std::min(e0, e1) && v <= std::max(e0, e1); };
    // Testing the ends of both intervals against each other also covers one lying wholly inside
    // the other. Ends are included, so 0 to 10 and 10 to 20 meet, with a result of zero width.
    const bool h = within(b->left, a->left, a->right) || within(b->right, a->left, a->right) ||
                   within(a->left, b->left, b->right) || within(a->right, b->left, b->right);
    const bool v = within(b->top, a->top, a->bottom) || within(b->bottom, a->top, a->bottom) ||
                   within(a->top, b->top, b->bottom) || within(a->bottom, b->top, b->bottom);
    if (!h || !v) return 0;
    if (out) {
        auto norm = [](tagRECT r) {
            if (r.left > r.right) std::swap(r.left, r.right);
            if (r.top > r.bottom) std::swap(r.top, r.bottom);
            return r;
        };
        // Sorted copies are taken before out is written, so out may be the same rectangle as a or
        // b. Without an overlap out is left alone.
        const tagRECT na = norm(*a), nb = norm(*b);
        *out = tagRECT{std::max(na.left, nb.left), std::max(na.top, nb.top), std::min(na.right, nb.right),
                       std::min(na.bottom, nb.bottom)};
    }
    return 1;
}
