// Helpers of the set-operation tests: running an operation, reading its
// result under the even-odd rule, the independent clipper's answer on the
// same flattened input, and generators of test shapes.
#pragma once

#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kmf/internal/geometry/hit_test.h"
#include "kmf/geometry/poly_setops.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "tests/shape_builder.h"

namespace setops_test {

// Runs a set operation on two test shapes and measures what comes back against an independent
// clipper. Op owns the kernel's result, and most checks flatten its lines first, so curves are
// compared as the polygons they are drawn as. Areas go through ToPaths and the clipper, while
// single points go through FlatLines, an exact ray count and a distance to the outline. The
// generators supply vertices from a seeded engine or from fixed formulas, and ExpectClean checks
// the form of the output rather than its area. A null result stands for an empty one and is
// accepted by the readers that take a poly-polyline pointer.
struct Deleter {
    void operator()(tagMEGAPPLINE* m) const { Delete(m); }
};
using Result = std::unique_ptr<tagMEGAPPLINE, Deleter>;

inline Result Op(Shape& a, Shape& b, MPLOP_OP code)
{
    MEGAPPLINE_Operator op;
    tagMEGAPPLINE* first[2] = {&a.m, &b.m};
    tagMEGAPPLINE* second[1] = {&b.m};
    // The difference needs to know which operand is taken away, so b goes into the second list
    // alone. The other operations treat both shapes alike and pass them together in the first
    // list.
    if (code == MPLOP_DIFFERENCE) return Result(op.CreateOutput(first, 1, second, 1, code));
    return Result(op.CreateOutput(first, 2, nullptr, 0, code));
}

// Copies the stored points as they are: control points and the repeated closing point are
// included, and nothing is flattened.
inline std::vector<POINT> Points(const tagMEGAPLINE& l)
{
    return std::vector<POINT>(l.lpPoints, l.lpPoints + l.nPoints);
}

// The closed lines, flattened as the kernel's own drawing does.
inline ClipperLib::Paths ToPaths(const tagMEGAPPLINE* m)
{
    ClipperLib::Paths out;
    if (!m) return out;
    for (int i = 0; i < m->nLines; ++i) {
        if (!m->lpLines[i].bClosed) continue;
        POLYGON g = MEGAPLINEToPOLYGON(&m->lpLines[i]);
        ClipperLib::Path p;
        for (int k = 0; k < g.nPoints; ++k) p.emplace_back(g.lpPoints[k].x, g.lpPoints[k].y);
        // The polygon owns its point buffer, so it is released only after the points are copied
        // into p.
        Delete(g);
        out.push_back(std::move(p));
    }
    return out;
}

inline double NetArea(const ClipperLib::Paths& p)
{
    // ClipperLib::Area is signed and the clipper gives holes the opposite orientation to outer
    // contours, so the plain sum subtracts them. A 100 by 100 square with a 20 by 20 hole gives
    // 10000 - 400 = 9600.
    double a = 0;
    for (const auto& q : p) a += ClipperLib::Area(q);
    return a;
}

// Even-odd area of the closed lines, through the clipper's own union.
inline double EvenOddArea(const tagMEGAPPLINE* m)
{
    // The union under the even-odd rule first resolves overlaps and self-crossings, so an area
    // covered twice counts as empty. Two identical contours therefore give 0, not twice their
    // area.
    ClipperLib::Clipper c;
    c.AddPaths(ToPaths(m), ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    c.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return NetArea(sol);
}

inline ClipperLib::ClipType ClipTypeOf(MPLOP_OP code)
{
    // Any code other than intersection and union is answered as a difference.
    return code == MPLOP_INTERSECTION ? ClipperLib::ctIntersection
           : code == MPLOP_UNION      ? ClipperLib::ctUnion
                                      : ClipperLib::ctDifference;
}

// The clipper's answer on the same flattened operands, even-odd in both.
inline ClipperLib::Paths ReferencePaths(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b, MPLOP_OP code)
{
    ClipperLib::Clipper c;
    c.AddPaths(ToPaths(a), ClipperLib::ptSubject, true);
    c.AddPaths(ToPaths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths sol;
    c.Execute(ClipTypeOf(code), sol, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return sol;
}

inline double ReferenceArea(Shape& a, Shape& b, MPLOP_OP code)
{
    // The absolute value makes the area independent of the direction in which the clipper orients
    // its contours.
    return std::fabs(NetArea(ReferencePaths(&a.m, &b.m, code)));
}

// The lines of m (none for null) as the kernel flattens them, flattened once
// for the many points a test asks about.
struct FlatLines {
    // lines and closed run in parallel, one entry for each line of m. Open lines are stored too:
    // the inside test skips them, but the distance to the outline needs them.
    std::vector<std::vector<POINT>> lines;
    std::vector<bool> closed;
    explicit FlatLines(const tagMEGAPPLINE* m)
    {
        for (int i = 0; m && i < m->nLines; ++i) {
            POLYGON g = MEGAPLINEToPOLYGON(&m->lpLines[i]);
            lines.emplace_back(g.lpPoints, g.lpPoints + g.nPoints);
            closed.push_back(m->lpLines[i].bClosed != 0);
            Delete(g);
        }
    }
};

// Exact even-odd membership of a point in the closed lines (half-open in y,
// as the kernel's hit test; 128-bit products for the whole range).
inline bool InsideEvenOdd(const FlatLines& f, POINT p)
{
    int n = 0;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        if (!f.closed[i]) continue;
        const POINT* pts = f.lines[i].data();
        const size_t count = f.lines[i].size();
        for (size_t k = 0; k < count; ++k) {
            const POINT& a = pts[k];
            // The last point joins back to the first. When the line already repeats its first
            // point, that extra edge has no height and the next test skips it.
            const POINT& b = pts[k + 1 == count ? 0 : k + 1];
            // The lower y belongs to the edge and the upper does not, so a ray through a vertex
            // between two rising edges counts one of them, not both.
            if (a.y == b.y || p.y < std::min(a.y, b.y) || p.y >= std::max(a.y, b.y)) continue;
            const __int128 v =
                static_cast<__int128>(p.y - static_cast<long long>(a.y)) * (static_cast<long long>(b.x) - a.x) -
                static_cast<__int128>(static_cast<long long>(b.y) - a.y) * (static_cast<long long>(p.x) - a.x);
            // An edge counts when it lies to the right of p or passes through it. For the edge
            // (10,0)-(10,10) and p = (0,5), v is 5*0 - 10*(-10) = 100 and the edge rises, so it
            // counts; for p = (20,5), v is -100 and it does not.
            n += v == 0 || (v > 0) == (b.y > a.y);
        }
    }
    return (n & 1) != 0;
}

inline bool InsideEvenOdd(const tagMEGAPPLINE* m, POINT p)
{
    // Flattens m again on each call, which is fine for a single point; loops over many points
    // should build one FlatLines.
    return InsideEvenOdd(FlatLines(m), p);
}

inline std::string LineText(const tagMEGAPLINE& l)
{
    std::string s;
    // At most 40 points are printed, each as (x,y:type), so that a failure on a long line stays
    // readable.
    for (int k = 0; k < l.nPoints && k < 40; ++k)
        s += "(" + std::to_string(l.lpPoints[k].x) + "," + std::to_string(l.lpPoints[k].y) + ":" +
             std::to_string(l.lpTypes[k]) + ") ";
    return s;
}

// Looks for an exact match: same start point, same direction, same number of points. The repeated
// closing point counts, so pts must contain it, as RectPts does.
inline bool HasLine(const tagMEGAPPLINE* m, const std::vector<POINT>& pts)
{
    for (int i = 0; m && i < m->nLines; ++i) {
        const auto p = Points(m->lpLines[i]);
        if (p.size() != pts.size()) continue;
        bool same = true;
        for (size_t k = 0; k < p.size() && same; ++k) same = p[k].x == pts[k].x && p[k].y == pts[k].y;
        if (same) return true;
    }
    return false;
}

// Compares with the stored points, so a control point of a curve matches as well as a vertex.
inline bool HasPoint(const tagMEGAPPLINE* m, POINT q)
{
    for (int i = 0; m && i < m->nLines; ++i)
        for (int k = 0; k < m->lpLines[i].nPoints; ++k)
            if (m->lpLines[i].lpPoints[k].x == q.x && m->lpLines[i].lpPoints[k].y == q.y) return true;
    return false;
}

// Five points, the last repeating the first, which is the stored form of a closed line.
inline std::vector<POINT> RectPts(LONG l, LONG t, LONG r, LONG b)
{
    return {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
}

// A circle of four cubics starting at its top, as the shape generators make
// it (control points at 0.552 of the radius).
inline std::vector<POINT> CirclePts(LONG cx, LONG cy, LONG r)
{
    // For r = 1000 the control points lie 552 from the axis points. The list has 13 points: three
    // for each of the four cubics and the closing one.
    const LONG k = static_cast<LONG>(std::lround(0.552 * r));
    return {{cx, cy - r},     {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy},     {cx + r, cy + k},
            {cx + k, cy + r}, {cx, cy + r},     {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy},
            {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}};
}
inline std::vector<INT> CircleTypes()
{
    // One type for each of the 13 points of CirclePts, in the same order; the two lists must
    // change together.
    return {MPT_BEZIER, 3, 4, MPT_BEZIER, 3, 4, MPT_BEZIER, 3, 4, MPT_BEZIER, 3, 4, MPT_END};
}

// A star-shaped polygon: sorted random angles, random radii.
inline std::vector<POINT> RandomStar(std::mt19937& rng, int n, double cx, double cy, double rmin, double rmax)
{
    std::uniform_real_distribution<double> ang(0, 2 * M_PI), rad(rmin, rmax);
    std::vector<double> a(static_cast<size_t>(n));
    for (double& v : a) v = ang(rng);
    // With the angles in ascending order the outline goes round the centre once, whatever radii
    // are drawn afterwards.
    std::sort(a.begin(), a.end());
    std::vector<POINT> p;
    for (double v : a) {
        const double r = rad(rng);
        POINT q{static_cast<LONG>(std::llround(cx + r * std::cos(v))),
                static_cast<LONG>(std::llround(cy + r * std::sin(v)))};
        // Rounding can put two neighbouring vertices on the same point. The second is dropped, so
        // the result may have fewer than n points.
        if (!p.empty() && p.back().x == q.x && p.back().y == q.y) continue;
        p.push_back(q);
    }
    return p;
}

// Random vertices in a box: a polygon that crosses itself many times.
inline std::vector<POINT> RandomPolygon(std::mt19937& rng, int n, double x0, double y0, double x1, double y1)
{
    std::uniform_real_distribution<double> x(x0, x1), y(y0, y1);
    std::vector<POINT> p;
    // The braces evaluate x before y, so a given seed yields the same vertices whatever order a
    // compiler prefers for function arguments.
    for (int k = 0; k < n; ++k)
        p.push_back(POINT{static_cast<LONG>(std::llround(x(rng))), static_cast<LONG>(std::llround(y(rng)))});
    return p;
}

// A circle flattened into n straight edges.
inline std::vector<POINT> FlatCircle(int n, double cx, double cy, double r, double phase = 0)
{
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        // phase turns the whole circle, in radians. The first point is not repeated at the end: n
        // = 4, r = 10 about the origin gives (10,0), (0,10), (-10,0), (0,-10).
        const double a = phase + 2 * M_PI * k / n;
        p.push_back(POINT{static_cast<LONG>(std::llround(cx + r * std::cos(a))),
                          static_cast<LONG>(std::llround(cy + r * std::sin(a)))});
    }
    return p;
}

inline double SegDist(POINT p, POINT a, POINT b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the edge, and an edge without length
    // uses its start. For the edge (0,0)-(10,0), the point (5,3) gives t = 0.5 and distance 3,
    // while (13,4) is clamped to t = 1 and distance 5.
    double t = len > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(double(p.x) - (a.x + t * dx), double(p.y) - (a.y + t * dy));
}

// Distance from p to the nearest flattened line of the shapes.
inline double BoundaryDistance(POINT p, std::initializer_list<const FlatLines*> shapes)
{
    // This huge value is also the answer when the shapes have no edge at all.
    double d = 1e300;
    for (const FlatLines* s : shapes)
        for (size_t i = 0; i < s->lines.size(); ++i) {
            const POINT* pts = s->lines[i].data();
            const size_t count = s->lines[i].size();
            for (size_t k = 0; k < count; ++k) {
                const bool last = k + 1 == count;
                // An open line has no edge from its last point back to its first.
                if (last && !s->closed[i]) break;
                d = std::min(d, SegDist(p, pts[k], pts[last ? 0 : k + 1]));
            }
        }
    return d;
}

inline double Perimeter(std::initializer_list<const Shape*> shapes)
{
    double d = 0;
    for (const Shape* s : shapes)
        for (int i = 0; i < s->m.nLines; ++i) {
            POLYGON g = MEGAPLINEToPOLYGON(&s->m.lpLines[i]);
            for (int k = 0; k + 1 < g.nPoints; ++k)
                d += std::hypot(double(g.lpPoints[k + 1].x) - g.lpPoints[k].x,
                                double(g.lpPoints[k + 1].y) - g.lpPoints[k].y);
            // The closing edge is added for open lines too. It adds nothing where the last point
            // already repeats the first.
            if (g.nPoints > 1)
                d += std::hypot(double(g.lpPoints[0].x) - g.lpPoints[g.nPoints - 1].x,
                                double(g.lpPoints[0].y) - g.lpPoints[g.nPoints - 1].y);
            Delete(g);
        }
    return d;
}

// The output conventions: closed lines end on their first point with type
// 100; no line without area, no spike (a straight vertex where the line turns
// back along itself), no contour twice.
inline void ExpectClean(const tagMEGAPPLINE* m, const char* what = "")
{
    if (!m) return;
    std::set<std::vector<std::pair<LONG, LONG>>> seen;
    for (int i = 0; i < m->nLines; ++i) {
        const tagMEGAPLINE& l = m->lpLines[i];
        if (!l.bClosed) continue;
        // ASSERT leaves the function at once, so the lines below may index the last point and its
        // type.
        ASSERT_GE(l.nPoints, 3) << what << " line " << i;
        EXPECT_EQ(l.lpTypes[l.nPoints - 1], MPT_END) << what << " line " << i;
        EXPECT_TRUE(l.lpPoints[0].x == l.lpPoints[l.nPoints - 1].x && l.lpPoints[0].y == l.lpPoints[l.nPoints - 1].y)
            << what << " line " << i;
        {
            POLYGON g = MEGAPLINEToPOLYGON(&l);
            // Sums the cross products of neighbouring points, which gives twice the signed area.
            // The sum is exact, so a thin sliver is told apart from a line with no area.
            __int128 twice = 0;
            for (int k = 0; k < g.nPoints; ++k) {
                const POINT& a = g.lpPoints[k];
                const POINT& b = g.lpPoints[(k + 1) % g.nPoints];
                twice += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(a.y) * b.x;
            }
            Delete(g);
            EXPECT_NE(static_cast<double>(twice), 0.0) << what << " line " << i << " has no area: " << LineText(l);
        }
        // Straight vertices, cyclically (the last point repeats the first).
        const int n = l.nPoints - 1;
        // Control points are not on the outline, so the spike test is made only for lines built
        // entirely of straight segments.
        bool straight = true;
        for (int k = 0; k < n; ++k) straight = straight && l.lpTypes[k] == MPT_LINE;
        if (straight)
            for (int k = 0; k < n; ++k) {
                const POINT& a = l.lpPoints[(k + n - 1) % n];
                const POINT& b = l.lpPoints[k];
                const POINT& c = l.lpPoints[(k + 1) % n];
                const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, vx = double(c.x) - b.x,
                             vy = double(c.y) - b.y;
                // A zero cross product means the two edges are parallel, and a negative dot
                // product that they point opposite ways. From (0,0) to (10,0) and back to (4,0)
                // gives 0 and -60, a spike; going on to (15,0) gives 0 and 50, which passes.
                EXPECT_FALSE(ux * vy - uy * vx == 0 && ux * vx + uy * vy < 0)
                    << what << " spike at " << b.x << "," << b.y << " in line " << i;
            }
        std::vector<std::pair<LONG, LONG>> key;
        for (int k = 0; k < n; ++k) key.emplace_back(l.lpPoints[k].x, l.lpPoints[k].y);
        // Sorting makes the key independent of the start point and the direction, so a contour
        // repeated in reverse is caught as well.
        std::sort(key.begin(), key.end());
        EXPECT_TRUE(seen.insert(std::move(key)).second) << what << " line " << i << " repeats a contour";
    }
}

} // namespace setops_test
