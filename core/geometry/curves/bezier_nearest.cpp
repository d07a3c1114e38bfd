// Nearest point on a cubic Bezier: the squared distance is stationary where
// (B(t) - P) . B'(t) = 0, a degree-5 polynomial kept in Bezier form and solved
// by recursive subdivision.
#include "bezier_nearest.h"

#include <cmath>

#include "curve_fit.h"

namespace {

constexpr int kDegree = 5;
// Each level halves the parameter interval, so at this depth its width is 2^-64 and the recursion
// must end.
constexpr int kMaxDepth = 64;
// Not constexpr because std::ldexp can't be used in constant expressions before C++23.
const double kFlatness = std::ldexp(1.0, -kMaxDepth - 1);

// Entry [j][i] is C(2,j) C(3,i) / C(5,i+j), the factor that arises when a quadratic and a cubic in
// Bernstein form are multiplied. For example, [1][2] is 2 * 3 / 10 = 0.6.
constexpr double kZ[3][4] = {
    {1.0, 0.6, 0.3, 0.1},
    {0.4, 0.6, 0.6, 0.4},
    {0.1, 0.3, 0.6, 1.0},
};

} // namespace

// Multiplies the cubic B(t) - P, whose control points are c, by the derivative B'(t), whose
// control points are d, and writes the product as a degree-5 graph over t.
void DistancePolynomial(tagFCPOINT p, const tagFCPOINT* v, tagFCPOINT w[6])
{
    tagFCPOINT c[4], d[3];
    for (int i = 0; i < 4; ++i) c[i] = VecDifference(v[i], p);
    for (int i = 0; i < 3; ++i) d[i] = VecScaled(VecDifference(v[i + 1], v[i]), 3);
    double cd[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) cd[i][j] = VecDot(&d[i], &c[j]);
    // Evenly spaced abscissas make the graph's x equal to t, so the x of a root is directly the
    // curve parameter.
    for (int k = 0; k <= kDegree; ++k) w[k] = {static_cast<double>(k) / kDegree, 0.0};
    for (int k = 0; k <= kDegree; ++k) {
        // These limits keep i within 0..3 and j = k - i within 0..2. For k = 4, i runs from 2 to
        // 3.
        const int lo = k - 2 > 0 ? k - 2 : 0;
        const int hi = k < 3 ? k : 3;
        for (int i = lo; i <= hi; ++i) {
            const int j = k - i;
            w[k].y += cd[j][i] * kZ[j][i];
        }
    }
}

// Zero counts as positive. A crossing exactly at a split point is therefore seen by one half only
// and isn't reported twice. The heights 3, 0, -1, -2, 4, 5 give 2.
int CountCrossings(const tagFCPOINT* w, int degree)
{
    int n = 0;
    bool prevPositive = w[0].y >= 0;
    for (int i = 1; i <= degree; ++i) {
        const bool positive = w[i].y >= 0;
        if (positive != prevPositive) ++n;
        prevPositive = positive;
    }
    return n;
}

int IsControlPolygonFlat(const tagFCPOINT* w, int degree)
{
    // The chord through the first and last points is the line a x + b y + c = 0, so v below is
    // zero for a point on it.
    const double a = w[0].y - w[degree].y;
    const double b = w[degree].x - w[0].x;
    const double c = w[0].x * w[degree].y - w[degree].x * w[0].y;
    const double ab = a * a + b * b;
    double above = 0, below = 0;
    for (int i = 1; i < degree; ++i) {
        const double v = a * w[i].x + b * w[i].y + c;
        double signedDist = 0;
        if (v > 0)
            signedDist = v * v / ab;
        else if (v < 0)
            signedDist = -(v * v / ab);
        if (signedDist > above) above = signedDist;
        if (signedDist < below) below = signedDist;
    }
    const double i1 = (c + above) / -a;
    const double i2 = (c + below) / -a;
    const double spread = (std::fmax(i1, i2) - std::fmin(i1, i2)) / 2;
    return spread < kFlatness ? 1 : 0; // NaN (a level chord) is never flat
}

// Needs ends of different height. FindBezierRoots calls it only after exactly one sign change,
// which puts the ends on different sides. From (0, 2) to (0.5, -2) the result is 0.25.
double ChordXIntercept(const tagFCPOINT* w, int degree)
{
    const double dx = w[degree].x - w[0].x;
    const double dy = w[degree].y - w[0].y;
    return w[0].x - dx * w[0].y / dy;
}

tagFCPOINT SplitBezierDegree(const tagFCPOINT* v, int degree, double t, tagFCPOINT* left, tagFCPOINT* right)
{
    if (degree < 0) return {0, 0};
    // The triangle has room for degree 5 only, so a higher degree is cut down and the extra points
    // are ignored.
    if (degree > kDegree) degree = kDegree;
    tagFCPOINT tri[kDegree + 1][kDegree + 1];
    for (int i = 0; i <= degree; ++i) tri[0][i] = v[i];
    for (int j = 1; j <= degree; ++j)
        for (int i = 0; i <= degree - j; ++i)
            tri[j][i] = {(1 - t) * tri[j - 1][i].x + t * tri[j - 1][i + 1].x,
                         (1 - t) * tri[j - 1][i].y + t * tri[j - 1][i + 1].y};
    // The left half is the first entry of each row, the right half the last entry of each row read
    // upwards. Both contain the split point, as left[degree] and right[0].
    if (left)
        for (int j = 0; j <= degree; ++j) left[j] = tri[j][0];
    if (right)
        for (int j = 0; j <= degree; ++j) right[j] = tri[degree - j][j];
    return tri[degree][0];
}

// The left half is searched first and the right half appends behind it, so the roots come out in
// ascending order.
int FindBezierRoots(const tagFCPOINT* w, int degree, double* out, int capacity, int depth)
{
    if (capacity <= 0) return 0;
    const int s = CountCrossings(w, degree);
    if (s == 0) return 0;
    if (depth >= kMaxDepth) {
        // Intervals this small hold one root for all practical purposes (also
        // when noise shows several sign changes): stop here.
        out[0] = (w[0].x + w[degree].x) / 2;
        return 1;
    }
    if (s == 1 && IsControlPolygonFlat(w, degree)) {
        out[0] = ChordXIntercept(w, degree);
        return 1;
    }
    tagFCPOINT left[kDegree + 1], right[kDegree + 1];
    SplitBezierDegree(w, degree, 0.5, left, right);
    const int nl = FindBezierRoots(left, degree, out, capacity, depth + 1);
    const int nr = FindBezierRoots(right, degree, out + nl, capacity - nl, depth + 1);
    return nl + nr;
}

// The start, the end and each root are candidates, because the nearest point may be an end where
// the derivative test finds nothing. The strict comparison keeps the smaller parameter on a tie.
// If all control points coincide, the polynomial is zero, no root is found and the result is 0.
double NearestBezierParamD(tagFCPOINT p, const tagFCPOINT* v)
{
    tagFCPOINT w[kDegree + 1];
    DistancePolynomial(p, v, w);
    double roots[kDegree + 1];
    const int n = FindBezierRoots(w, kDegree, roots, kDegree + 1, 0);
    double best = 0;
    tagFCPOINT diff = VecDifference(p, v[0]);
    double bestDist = VecLengthSquared(&diff);
    for (int i = 0; i < n; ++i) {
        const tagFCPOINT q = SplitBezierDegree(v, 3, roots[i], nullptr, nullptr);
        diff = VecDifference(p, q);
        const double dist = VecLengthSquared(&diff);
        if (dist < bestDist) {
            bestDist = dist;
            best = roots[i];
        }
    }
    diff = VecDifference(p, v[3]);
    if (VecLengthSquared(&diff) < bestDist) best = 1;
    return best;
}

double NearestBezierParam(int x, int y, const tagPOINT* v)
{
    const tagFCPOINT cv[4] = {{double(v[0].x), double(v[0].y)},
                              {double(v[1].x), double(v[1].y)},
                              {double(v[2].x), double(v[2].y)},
                              {double(v[3].x), double(v[3].y)}};
    return NearestBezierParamD({double(x), double(y)}, cv);
}
