// Fitting cubic Bezier chains to digitised points: chord-length parameters,
// least-squares handles along fixed end tangents, Newton reparameterisation,
// splitting at the point of largest error.
#include "curve_fit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns digitised points into a chain of cubics and straight lines. FitBezierCurve empties the
// line, takes the two end tangents and passes the whole range to FitBezierRange, which fits one
// cubic, measures it, and either appends it or cuts the range at a sample and recurses. The left
// part must be finished before the right, because AppendFittedCubic only adds at the end and lets
// a piece start at the last point written. This record goes through the recursion by reference and
// pairs the line with the room in its two arrays. Errors are squared distances throughout.
struct KmfFitOutput {
    tagMEGAPLINE* line;
    int capacity;
};

namespace {

constexpr int kIterations = 5;
// Handle lengths below this, negative ones included, are rejected, since they would collapse the
// handle or turn it against its tangent.
constexpr double kHandleFloor = 1e-6;
constexpr double kSingularFactor = 1e-11;
// Entries added at each growth, so most appends don't allocate.
constexpr int kGrowth = 1000;

// Half away from zero.
LONG RoundAway(double x)
{
    // Only NaN differs from itself. It becomes 0 because converting it to an integer is undefined,
    // as is converting a value out of range, hence the clamps below.
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<LONG>(x > 0 ? x + 0.5 : x - 0.5);
}

POINT RoundPt(const tagFCPOINT& p)
{
    return POINT{RoundAway(p.x), RoundAway(p.y)};
}

} // namespace

// ---------------------------------------------------------------------------
// Vector operations

void VecNegate(tagFCPOINT* v)
{
    v->x = -v->x;
    v->y = -v->y;
}
double VecLengthSquared(const tagFCPOINT* v)
{
    return v->x * v->x + v->y * v->y;
}
double VecLength(const tagFCPOINT* v)
{
    return std::sqrt(VecLengthSquared(v));
}
void VecNormalize(tagFCPOINT* v)
{
    const double len = VecLength(v);
    // A zero vector stays zero and is not divided into NaN, so coincident samples give a zero
    // tangent.
    if (len != 0) {
        v->x /= len;
        v->y /= len;
    }
}
// Keeps the direction and sets the length: (3, 4) scaled to 10 becomes (6, 8). A negative length
// would reverse it, and a zero vector stays zero.
void VecScaleTo(tagFCPOINT* v, double length)
{
    const double len = VecLength(v);
    if (len != 0) {
        v->x *= length / len;
        v->y *= length / len;
    }
}
void VecAdd(const tagFCPOINT* a, const tagFCPOINT* b, tagFCPOINT* out)
{
    *out = {a->x + b->x, a->y + b->y};
}
void VecSub(const tagFCPOINT* a, const tagFCPOINT* b, tagFCPOINT* out)
{
    *out = {a->x - b->x, a->y - b->y};
}
double VecDot(const tagFCPOINT* a, const tagFCPOINT* b)
{
    return a->x * b->x + a->y * b->y;
}
double VecDistance(const tagFCPOINT* a, const tagFCPOINT* b)
{
    return std::hypot(a->x - b->x, a->y - b->y);
}
void VecMul(const tagFCPOINT* a, double s, tagFCPOINT* out)
{
    *out = {a->x * s, a->y * s};
}
tagFCPOINT VecSum(tagFCPOINT a, tagFCPOINT b)
{
    return {a.x + b.x, a.y + b.y};
}
tagFCPOINT VecDifference(tagFCPOINT a, tagFCPOINT b)
{
    return {a.x - b.x, a.y - b.y};
}
tagFCPOINT VecScaled(tagFCPOINT a, double s)
{
    return {a.x * s, a.y * s};
}

namespace {
tagFCPOINT ScaledTo(tagFCPOINT v, double length)
{
    VecScaleTo(&v, length);
    return v;
}
} // namespace

// ---------------------------------------------------------------------------
// Bernstein polynomials and evaluation

double Bernstein0(double u)
{
    const double s = 1 - u;
    return s * s * s;
}
double Bernstein1(double u)
{
    const double s = 1 - u;
    return 3 * u * s * s;
}
double Bernstein2(double u)
{
    return 3 * u * u * (1 - u);
}
double Bernstein3(double u)
{
    return u * u * u;
}

// De Casteljau in place: j ascends, so tmp[j + 1] still holds the previous level when it is read.
// The degree is cut to 3 because tmp has four entries.
tagFCPOINT EvalBezierDegree(int degree, const tagFCPOINT* v, double t)
{
    tagFCPOINT tmp[4];
    if (degree < 0) return {0, 0};
    if (degree > 3) degree = 3;
    for (int i = 0; i <= degree; ++i) tmp[i] = v[i];
    for (int i = 1; i <= degree; ++i)
        for (int j = 0; j <= degree - i; ++j)
            tmp[j] = {(1 - t) * tmp[j].x + t * tmp[j + 1].x, (1 - t) * tmp[j].y + t * tmp[j + 1].y};
    return tmp[0];
}

// ---------------------------------------------------------------------------
// Tangents

tagFCPOINT StartTangent(const tagFCPOINT* d, int index)
{
    tagFCPOINT t = VecDifference(d[index + 1], d[index]);
    VecNormalize(&t);
    return t;
}

tagFCPOINT EndTangent(const tagFCPOINT* d, int index)
{
    tagFCPOINT t = VecDifference(d[index - 1], d[index]);
    VecNormalize(&t);
    return t;
}

// The mean of the two chords around the sample, pointing toward earlier samples. It needs a
// neighbour on both sides. For (0,0), (1,1), (2,0) at the middle it is (-1, 0). If both neighbours
// are the same point, the result is zero.
tagFCPOINT SplitTangent(const tagFCPOINT* d, int index)
{
    const tagFCPOINT a = VecDifference(d[index - 1], d[index]);
    const tagFCPOINT b = VecDifference(d[index], d[index + 1]);
    tagFCPOINT t = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    VecNormalize(&t);
    return t;
}

// ---------------------------------------------------------------------------
// Parameters, handles, error

void ChordLengthParameters(const tagFCPOINT* d, int first, int last, double* u)
{
    const int n = last - first;
    u[0] = 0;
    for (int k = 1; k <= n; ++k) u[k] = u[k - 1] + VecDistance(&d[first + k], &d[first + k - 1]);
    const double total = u[n];
    for (int k = 1; k <= n; ++k)
        u[k] = total != 0 ? u[k] / total : static_cast<double>(k) / n; // coincident points: uniform
}

// The ends and handle directions are fixed, so only the two handle lengths are unknown. The loop
// sums up the 2 by 2 least-squares system for them, and Cramer's rule solves it.
void SolveBezierHandles(const tagFCPOINT* d, int first, int last, const double* u, tagFCPOINT t1, tagFCPOINT t2,
                        tagFCPOINT cubic[4])
{
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (int k = 0; k <= last - first; ++k) {
        const tagFCPOINT a1 = ScaledTo(t1, Bernstein1(u[k]));
        const tagFCPOINT a2 = ScaledTo(t2, Bernstein2(u[k]));
        c11 += VecDot(&a1, &a1);
        c12 += VecDot(&a1, &a2);
        c22 += VecDot(&a2, &a2);
        // The curve with both handles lying on their end points. What is left between it and the
        // sample has to come from the handle lengths.
        const tagFCPOINT base =
            VecSum(VecSum(VecScaled(d[first], Bernstein0(u[k])), VecScaled(d[first], Bernstein1(u[k]))),
                   VecSum(VecScaled(d[last], Bernstein2(u[k])), VecScaled(d[last], Bernstein3(u[k]))));
        const tagFCPOINT tmp = VecDifference(d[first + k], base);
        x1 += VecDot(&a1, &tmp);
        x2 += VecDot(&a2, &tmp);
    }
    double det = c11 * c22 - c12 * c12;
    if (det == 0) det = c11 * c22 * kSingularFactor;
    const double alpha1 = (x1 * c22 - x2 * c12) / det;
    const double alpha2 = (c11 * x2 - c12 * x1) / det;
    cubic[0] = d[first];
    cubic[3] = d[last];
    // Also false for NaN, which arises as 0 / 0 when a tangent is zero, so that case takes the
    // fallback too.
    if (alpha1 >= kHandleFloor && alpha2 >= kHandleFloor) {
        cubic[1] = VecSum(d[first], ScaledTo(t1, alpha1));
        cubic[2] = VecSum(d[last], ScaledTo(t2, alpha2));
    } else {
        // Handles a third of the chord long: ends 30 apart get handles of length 10.
        const double dist = VecDistance(&d[last], &d[first]) / 3;
        cubic[1] = VecSum(d[first], ScaledTo(t1, dist));
        cubic[2] = VecSum(d[last], ScaledTo(t2, dist));
    }
}

// One Newton step toward a zero of (Q(u) - p) . Q'(u), where Q is the cubic. The arrays q1 and q2
// are the control points of its first and second derivatives. The result isn't clamped to 0..1.
double NewtonParameterStep(const tagFCPOINT q[4], tagFCPOINT p, double u)
{
    tagFCPOINT q1[3], q2[2];
    for (int i = 0; i < 3; ++i) q1[i] = VecScaled(VecDifference(q[i + 1], q[i]), 3);
    for (int i = 0; i < 2; ++i) q2[i] = VecScaled(VecDifference(q1[i + 1], q1[i]), 2);
    const tagFCPOINT qu = EvalBezierDegree(3, q, u);
    const tagFCPOINT q1u = EvalBezierDegree(2, q1, u);
    const tagFCPOINT q2u = EvalBezierDegree(1, q2, u);
    const tagFCPOINT diff = VecDifference(qu, p);
    const double num = VecDot(&diff, &q1u);
    const double den = VecDot(&q1u, &q1u) + VecDot(&diff, &q2u);
    if (den == 0) return u; // flat spot: keep the parameter
    const double r = u - num / den;
    return std::isfinite(r) ? r : u;
}

// The samples are indexed from first, the parameters from 0. The new values go to a separate
// array, which the caller swaps in.
void ReparameterizeRange(const tagFCPOINT* d, int first, int last, const double* u, const tagFCPOINT cubic[4],
                         double* uOut)
{
    for (int k = first; k <= last; ++k) uOut[k - first] = NewtonParameterStep(cubic, d[k], u[k - first]);
}

// Returns the largest squared distance and reports where it occurs. The end samples are skipped
// because the cubic passes through them. On equal distances the later sample wins.
double MaxFitError(const tagFCPOINT* d, int first, int last, const tagFCPOINT cubic[4], const double* u, int* split)
{
    double maxDist = 0;
    // Starting from the middle gives a usable split even if no comparison succeeds. With three or
    // more samples the split lies strictly inside the range, so both parts are shorter and the
    // recursion ends.
    int s = (first + last + 1) / 2;
    for (int k = first + 1; k < last; ++k) {
        const tagFCPOINT p = EvalBezierDegree(3, cubic, u[k - first]);
        const tagFCPOINT v = VecDifference(p, d[k]);
        const double dist = VecLengthSquared(&v);
        if (dist >= maxDist) {
            maxDist = dist;
            s = k;
        }
    }
    if (split) *split = s;
    return maxDist;
}

// ---------------------------------------------------------------------------
// Output

void AppendFittedCubic(const tagFCPOINT cubic[4], KmfFitOutput& out)
{
    tagMEGAPLINE& l = *out.line;
    // One call writes at most four entries: the start point of an empty line, two handles and an
    // end.
    if (out.capacity < l.nPoints + 5) {
        const int cap = out.capacity + kGrowth;
        POINT* pts = static_cast<POINT*>(std::calloc(static_cast<size_t>(cap), sizeof(POINT)));
        INT* types = static_cast<INT*>(std::calloc(static_cast<size_t>(cap), sizeof(INT)));
        if (!pts || !types) { // out of memory: the line stays as it is
            std::free(pts);
            std::free(types);
            return;
        }
        if (l.nPoints > 0) {
            std::memcpy(pts, l.lpPoints, sizeof(POINT) * static_cast<size_t>(l.nPoints));
            std::memcpy(types, l.lpTypes, sizeof(INT) * static_cast<size_t>(l.nPoints));
        }
        // The old arrays are released only after both new ones exist and hold the copy, so a
        // failed allocation loses nothing.
        std::free(l.lpPoints);
        std::free(l.lpTypes);
        l.lpPoints = pts;
        l.lpTypes = types;
        out.capacity = cap;
    }
    const tagFCPOINT &s = cubic[0], &c1 = cubic[1], &c2 = cubic[2], &e = cubic[3];
    // Only the first piece writes its start. Later pieces continue from the end point already in
    // the line.
    if (l.nPoints == 0) {
        l.lpPoints[0] = RoundPt(s);
        l.lpTypes[0] = MPT_END;
        l.nPoints = 1;
    }
    auto inBox = [&](const tagFCPOINT& c) {
        return c.x >= s.x - 1 && c.x <= e.x + 1 && c.y >= s.y - 1 && c.y <= e.y + 1;
    };
    auto nearEnd = [&](const tagFCPOINT& c) {
        const bool nearS = std::fabs(c.x - s.x) < 2 && std::fabs(c.y - s.y) < 2;
        const bool nearE = std::fabs(c.x - e.x) < 2 && std::fabs(c.y - e.y) < 2;
        // The cross product of the chord and the handle's offset from the start. Close to zero, it
        // means that the handle lies on the line through both ends.
        const bool collinear = std::fabs((s.y - e.y) * (c.x - s.x) - (s.x - e.x) * (c.y - s.y)) < 0.1;
        return nearS || nearE || collinear;
    };
    const bool straight = (c1.x == s.x && c1.y == s.y && c2.x == e.x && c2.y == e.y) ||
                          (inBox(c1) && inBox(c2) && nearEnd(c1) && nearEnd(c2));
    if (straight) {
        // A point's type tells what kind of segment leaves it, so the former end mark is replaced
        // before the new end is added. A cubic followed by a line gives BEZIER, CONTROL1,
        // CONTROL2, LINE, END.
        l.lpTypes[l.nPoints - 1] = MPT_LINE;
        l.lpPoints[l.nPoints] = RoundPt(e);
        l.lpTypes[l.nPoints] = MPT_END;
        l.nPoints += 1;
    } else {
        l.lpTypes[l.nPoints - 1] = MPT_BEZIER;
        l.lpPoints[l.nPoints] = RoundPt(c1);
        l.lpTypes[l.nPoints] = MPT_CONTROL1;
        l.lpPoints[l.nPoints + 1] = RoundPt(c2);
        l.lpTypes[l.nPoints + 1] = MPT_CONTROL2;
        l.lpPoints[l.nPoints + 2] = RoundPt(e);
        l.lpTypes[l.nPoints + 2] = MPT_END;
        l.nPoints += 3;
    }
}

// ---------------------------------------------------------------------------
// Fitting

void FitBezierRange(const tagFCPOINT* d, int first, int last, tagFCPOINT t1, tagFCPOINT t2, double error,
                    KmfFitOutput& out)
{
    tagFCPOINT cubic[4];
    // Two samples leave nothing to measure or split, so this case ends the recursion.
    if (last - first == 1) {
        const double dist = VecDistance(&d[last], &d[first]) / 3;
        cubic[0] = d[first];
        cubic[3] = d[last];
        cubic[1] = VecSum(d[first], ScaledTo(t1, dist));
        cubic[2] = VecSum(d[last], ScaledTo(t2, dist));
        AppendFittedCubic(cubic, out);
        return;
    }
    const size_t n = static_cast<size_t>(last - first + 1);
    std::vector<double> u(n), u2(n);
    ChordLengthParameters(d, first, last, u.data());
    SolveBezierHandles(d, first, last, u.data(), t1, t2, cubic);
    int split = 0;
    double e = MaxFitError(d, first, last, cubic, u.data(), &split);
    // Strictly less, so an error bound of 0 accepts nothing here and the range is cut down to
    // pairs of neighbouring samples.
    if (e < error) {
        AppendFittedCubic(cubic, out);
        return;
    }
    // Better parameters are tried only when the fit is already near. A bound of 16 iterates for
    // errors below 256. For a bound of 1 or less this test can't pass, and the range is split at
    // once.
    if (e < error * error) {
        for (int i = 0; i < kIterations; ++i) {
            ReparameterizeRange(d, first, last, u.data(), cubic, u2.data());
            SolveBezierHandles(d, first, last, u2.data(), t1, t2, cubic);
            e = MaxFitError(d, first, last, cubic, u2.data(), &split);
            if (e < error) {
                AppendFittedCubic(cubic, out);
                return;
            }
            // The next round must start from the parameters that produced the current cubic.
            u.swap(u2);
        }
    }
    tagFCPOINT tc = SplitTangent(d, split);
    FitBezierRange(d, first, split, t1, tc, error, out);
    // The right part needs the tangent pointing forward. Using the same line on both sides makes
    // the pieces join without a corner, unless the tangent is zero.
    VecNegate(&tc);
    FitBezierRange(d, split, last, tc, t2, error, out);
}

// Overwrites the pointers in out without freeing them, so the line must not own arrays on entry.
// Fewer than two samples leave it empty. The arrays returned come from calloc and are the caller's
// to release with free.
tagMEGAPLINE* FitBezierCurve(tagMEGAPLINE* out, const tagFCPOINT* d, int n, double error)
{
    if (!out) return nullptr;
    out->lpPoints = nullptr;
    out->lpTypes = nullptr;
    out->nPoints = 0;
    if (!d || n < 2) return out;
    // A capacity of 0 makes the first append allocate.
    KmfFitOutput o{out, 0};
    FitBezierRange(d, 0, n - 1, StartTangent(d, 0), EndTangent(d, n - 1), error, o);
    return out;
}
