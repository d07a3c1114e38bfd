// Bezier editing: dragging, splitting, subdivision, 31-point flattening,
// quarter arcs, ellipses in quadrilaterals and smoothing of freehand strokes.
#include "kmf/internal/geometry/bezier_edit.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "curve_fit.h"
#include "kmf/internal/geometry/geom_round.h"

using kmf::geom::Round;

namespace {

// Bernstein weights for t = i / 30, built at compile time (shared by all threads).
struct Weights30 {
    // The empty braces zero the arrays. Before C++20 a constexpr function may not declare a
    // variable that is left uninitialised, so MakeWeights30 needs them.
    std::array<double, 31> w0{}, w1{}, w2{}, w3{};
};

constexpr Weights30 MakeWeights30()
{
    Weights30 w;
    for (int i = 0; i <= 30; ++i) {
        // Dividing afresh for each entry, and not adding 1/30 repeatedly, makes t exactly 1 at i =
        // 30, so a flattened curve ends exactly on its last control point.
        const double t = i / 30.0, s = 1.0 - t;
        w.w0[i] = s * s * s;
        w.w1[i] = 3 * t * s * s;
        w.w2[i] = 3 * t * t * s;
        w.w3[i] = t * t * t;
    }
    return w;
}

constexpr Weights30 kW30 = MakeWeights30();

// The results stay in double whatever P is, so that BreakBezier rounds each value once at the end
// and BreakBezierD not at all.
template <class P>
struct SplitResult {
    double ax, ay, bx, by, cx, cy, dx, dy, rx, ry;
};

// De Casteljau's construction written out as polynomials. The first part is p0, a, b, r and the
// second r, c, d, p3. For coordinates 0, 0, 100, 100 and t = 0.5 it gives a = 0, b = 25, r = 50, c
// = 75, d = 100.
template <class P>
SplitResult<P> Split(const P& p0, const P& p1, const P& p2, const P& p3, double t)
{
    const double s = 1 - t;
    SplitResult<P> r;
    auto coord = [&](double v0, double v1, double v2, double v3, double& a, double& b, double& c, double& d,
                     double& res) {
        a = s * v0 + t * v1;
        b = s * s * v0 + 2 * t * s * v1 + t * t * v2;
        c = s * s * v1 + 2 * t * s * v2 + t * t * v3;
        d = s * v2 + t * v3;
        res = s * s * s * v0 + 3 * t * s * s * v1 + 3 * t * t * s * v2 + t * t * t * v3;
    };
    coord(p0.x, p1.x, p2.x, p3.x, r.ax, r.bx, r.cx, r.dx, r.rx);
    coord(p0.y, p1.y, p2.y, p3.y, r.ay, r.by, r.cy, r.dy, r.ry);
    return r;
}

} // namespace

// Moves both handles so that the curve point at tf shifts by o while the ends stay put. The
// factors g and h satisfy 3t(1-t)^2 g + 3t^2(1-t) h = 1. At t = 0.5 both are 4/3 and both weights
// are 3/8, which adds up to 1. Rounding the handles makes the shift approximate.
void DragBezier(tagPOINT& c1, tagPOINT& c2, float tf, const tagPOINT& o)
{
    const double t = tf;
    // Written as a negated test so that NaN is turned away as well.
    if (!(t > 0 && t < 1)) return; // both weights divide by t and by 1 - t
    const double g = ((1 - t) / (3 * t)) * (6 * t * t + 3 * t + 1);
    const double h = ((t / 3) / (1 - t)) * (6 * t * t - 15 * t + 10);
    c1.x += Round(o.x * g);
    c1.y += Round(o.y * g);
    c2.x += Round(o.x * h);
    c2.y += Round(o.y * h);
}

// All results are computed before the first output is written, so a to d may refer to the same
// variables as the inputs.
tagPOINT BreakBezier(const tagPOINT& p0, const tagPOINT& p1, const tagPOINT& p2, const tagPOINT& p3, tagPOINT& a,
                     tagPOINT& b, tagPOINT& c, tagPOINT& d, double t)
{
    const auto r = Split(p0, p1, p2, p3, t);
    a = {Round(r.ax), Round(r.ay)};
    b = {Round(r.bx), Round(r.by)};
    c = {Round(r.cx), Round(r.cy)};
    d = {Round(r.dx), Round(r.dy)};
    return {Round(r.rx), Round(r.ry)};
}

tagFCPOINT BreakBezierD(const tagFCPOINT& p0, const tagFCPOINT& p1, const tagFCPOINT& p2, const tagFCPOINT& p3,
                        tagFCPOINT& a, tagFCPOINT& b, tagFCPOINT& c, tagFCPOINT& d, double t)
{
    const auto r = Split(p0, p1, p2, p3, t);
    a = {r.ax, r.ay};
    b = {r.bx, r.by};
    c = {r.cx, r.cy};
    d = {r.dx, r.dy};
    return {r.rx, r.ry};
}

// Cuts the curve at n evenly spaced parameters into n + 1 chained cubics that share their joints,
// 3(n + 1) + 1 points in all. The caller owns the array and releases it with delete[]. Null means
// bad input or no memory.
tagPOINT* SubdivideBezier(const tagPOINT* curve, int n)
{
    // The bound keeps 3n + 4, the number of points, within an int, since w counts them.
    if (!curve || n < 1 || n > (INT32_MAX - 4) / 3) return nullptr;
    tagPOINT* out = new (std::nothrow) tagPOINT[3 * static_cast<size_t>(n + 1) + 1];
    if (!out) return nullptr;
    tagPOINT cur[4] = {curve[0], curve[1], curve[2], curve[3]};
    int w = 0;
    // Cutting the remainder at 1/k gives equal parameter steps. For n = 2 the first cut takes a
    // third, and the second takes half of the remaining two thirds, so the cuts lie at 1/3 and
    // 2/3.
    for (int k = n + 1; k >= 2; --k) {
        tagPOINT a, b, c, d;
        const tagPOINT m = BreakBezier(cur[0], cur[1], cur[2], cur[3], a, b, c, d, 1.0 / k);
        out[w++] = cur[0];
        out[w++] = a;
        out[w++] = b;
        cur[0] = m;
        cur[1] = c;
        cur[2] = d;
    }
    // Earlier pieces leave out their end point because the next piece starts with it. Only the
    // last piece writes all four.
    for (const tagPOINT& p : cur) out[w++] = p;
    return out;
}

// The array must hold 31 points. All of them are written, repeated ones included, so the count
// doesn't depend on the curve.
void FlattenBezier30(tagPOINT* out, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (!out) return;
    for (int i = 0; i <= 30; ++i) {
        out[i].x = Round(kW30.w0[i] * x0 + kW30.w1[i] * x1 + kW30.w2[i] * x2 + kW30.w3[i] * x3);
        out[i].y = Round(kW30.w0[i] * y0 + kW30.w1[i] * y1 + kW30.w2[i] * y2 + kW30.w3[i] * y3);
    }
}

// Works in place: start, corner and end go in, and the four control points come out. The corner
// becomes the first handle, the old end the second handle, and o receives the end point. From
// (0,0), (100,0), (100,100) the handles are (55,0) and (100,45).
void QuarterArcToBezier(int* sx, int* sy, int* cx, int* cy, int* ex, int* ey, int* ox, int* oy)
{
    if (!sx || !sy || !cx || !cy || !ex || !ey || !ox || !oy) return;
    const float k = 0.5547219f;
    // Copies are needed because the corner is overwritten before the second handle is derived from
    // it.
    const double S[2] = {double(*sx), double(*sy)}, C[2] = {double(*cx), double(*cy)},
                 E[2] = {double(*ex), double(*ey)};
    *ox = *ex;
    *oy = *ey;
    *cx = Round(S[0] + k * (C[0] - S[0]));
    *cy = Round(S[1] + k * (C[1] - S[1]));
    *ex = Round(E[0] + k * (C[0] - E[0]));
    *ey = Round(E[1] + k * (C[1] - E[1]));
}

// The array must hold 121 points: four arcs of 30 steps plus the closing point, which repeats the
// first.
void EllipseInQuad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, tagPOINT* out)
{
    if (!out) return;
    const int px[4] = {x0, x1, x2, x3}, py[4] = {y0, y1, y2, y3};
    int mx[4], my[4]; // midpoints of the edges P0P1, P1P2, P2P3, P3P0
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // The sum is taken in 64 bits because two large int coordinates could overflow.
        mx[i] = static_cast<int>((std::int64_t{px[i]} + px[j]) / 2);
        my[i] = static_cast<int>((std::int64_t{py[i]} + py[j]) / 2);
    }
    // Arcs (M01, P1, M12), (M12, P2, M23), (M23, P3, M30), (M30, P0, M01).
    for (int a = 0; a < 4; ++a) {
        int sx = mx[a], sy = my[a];
        int cx = px[(a + 1) % 4], cy = py[(a + 1) % 4];
        int ex = mx[(a + 1) % 4], ey = my[(a + 1) % 4];
        int ox, oy;
        QuarterArcToBezier(&sx, &sy, &cx, &cy, &ex, &ey, &ox, &oy);
        // Each arc writes 31 points but advances by 30, so the next arc overwrites the shared
        // midpoint with the same value. The last arc ends at index 120.
        FlattenBezier30(out + 30 * a, sx, sy, cx, cy, ex, ey, ox, oy);
    }
}

// The return value and *points are the same array, so it must be released once, with delete[].
// Entry 121 is not filled, and the reported count leaves it out.
tagPOINT* CreateEllipseInQuad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, tagPOINT** points,
                              int* count)
{
    tagPOINT* out = new (std::nothrow) tagPOINT[122];
    if (out) EllipseInQuad(x0, y0, x1, y1, x2, y2, x3, y3, out);
    if (points) *points = out;
    if (count) *count = out ? 121 : 0;
    return out;
}

void SmoothIt(const tagPOINT* points, int count, int tolerance, tagMEGAPLINE* out)
{
    if (!out) return;
    *out = tagMEGAPLINE{nullptr, nullptr, 0, 0};
    if (!points || count < 2) return;
    std::vector<tagFCPOINT> d(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) d[i] = {double(points[i].x), double(points[i].y)};
    tagMEGAPLINE fit{nullptr, nullptr, 0, 0};
    const double tol = tolerance;
    // The fitter compares squared distances, so the tolerance is squared: 4 becomes 16.
    FitBezierCurve(&fit, d.data(), count, tol * tol);
    if (fit.nPoints > 0) {
        // The fitter's arrays come from calloc. Copying them into new[] arrays gives the caller
        // memory to release with delete[], while the originals go back through free below.
        out->lpPoints = new POINT[static_cast<size_t>(fit.nPoints)];
        out->lpTypes = new INT[static_cast<size_t>(fit.nPoints)];
        std::memcpy(out->lpPoints, fit.lpPoints, sizeof(POINT) * static_cast<size_t>(fit.nPoints));
        std::memcpy(out->lpTypes, fit.lpTypes, sizeof(INT) * static_cast<size_t>(fit.nPoints));
        out->nPoints = fit.nPoints;
    }
    std::free(fit.lpPoints);
    std::free(fit.lpTypes);
    out->bClosed = 0;
    if (out->nPoints >= 2) {
        POINT& first = out->lpPoints[0];
        POINT& last = out->lpPoints[out->nPoints - 1];
        // A stroke whose ends differ by at most 5 in both x and y counts as closed, and its last
        // point is moved onto the first. Ends (10,10) and (14,6) close, (10,10) and (16,10) don't.
        if (std::llabs(std::int64_t{first.x} - last.x) <= 5 && std::llabs(std::int64_t{first.y} - last.y) <= 5) {
            last = first;
            out->bClosed = 1;
        }
    }
}
