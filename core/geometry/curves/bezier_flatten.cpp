// Bezier flattening on the thirty-seconds grid with tabulated cubic weights.
#include "kmf/internal/geometry/bezier_flatten.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "kmf/internal/geometry/geom_round.h"

using kmf::geom::Round;
using kmf::geom::RoundPoint;

namespace {

// Parameters i / 32 and the cubic weights for j / 32, as floats. Built at
// compile time, so threads never race on them.
struct Tables {
    // Read by the quadratic path only, which stops at 31 / 32 and takes the end from the control
    // point.
    std::array<float, 32> t{};
    std::array<float, 33> w0{}, w1{}, w2{}, w3{};
};

constexpr Tables MakeTables()
{
    Tables tb;
    float acc = 0.0f;
    for (int i = 0; i < 32; ++i) {
        tb.t[i] = acc;
        // The step is exactly 1/32, a power of two, so the running sum carries no rounding error.
        acc += 0.03125f;
    }
    for (int j = 0; j <= 32; ++j) {
        const double t = j / 32.0, s = 1.0 - t;
        // Each weight is a whole number of 1/32768 parts, at most 32768 of them, so it fits a
        // float's 24-bit significand and the cast loses nothing.
        tb.w0[j] = static_cast<float>(s * s * s);
        tb.w1[j] = static_cast<float>(3 * t * s * s);
        tb.w2[j] = static_cast<float>(3 * t * t * s);
        tb.w3[j] = static_cast<float>(t * t * t);
    }
    return tb;
}

constexpr Tables kTables = MakeTables();

// Adds |dx| + |dy| along the control polygon, a cheap upper bound for the curve's length that
// chooses the step.
template <class P>
long long PolygonSize(const P* c, int n)
{
    // Integer points are measured in 64 bits, as the difference of two int coordinates may not fit
    // an int.
    if constexpr (std::is_same_v<P, tagPOINT>) {
        long long m = 0;
        for (int i = 0; i + 1 < n; ++i)
            m += std::llabs(static_cast<long long>(c[i + 1].x) - c[i].x) +
                 std::llabs(static_cast<long long>(c[i + 1].y) - c[i].y);
        return m;
    } else {
        double m = 0;
        for (int i = 0; i + 1 < n; ++i)
            m += std::fabs(static_cast<double>(c[i + 1].x) - c[i].x) +
                 std::fabs(static_cast<double>(c[i + 1].y) - c[i].y);
        return static_cast<long long>(kmf::geom::RoundL(m));
    }
}

// Start, inner members and end together: step 16 gives 3, step 1 gives 33. For cubics this is an
// upper bound, since repeated members are dropped.
int MaxCount(int step)
{
    return 32 / step + 1;
}

// Curve point at j / 32, sums in extended precision.
template <class P>
void Cubic(const P* c, int j, long double& x, long double& y)
{
    const long double a = kTables.w0[j], b = kTables.w1[j], d = kTables.w2[j], e = kTables.w3[j];
    x = a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x;
    y = a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y;
}

// Output conversion and the repetition test of each cubic member.
struct OutInt { // integer out
    using Out = tagPOINT;
    static Out Make(long double x, long double y) { return Out{kmf::geom::RoundL(x), kmf::geom::RoundL(y)}; }
    template <class P>
    static Out From(const P& p)
    {
        return RoundPoint(static_cast<double>(p.x), static_cast<double>(p.y));
    }
    // What the repetition test compares: the point itself.
    static tagPOINT Key(const Out& p) { return p; }
};
template <class Out_, class V>
struct OutReal { // float or double out; repetition judged on rounded coordinates
    using Out = Out_;
    // The value is narrowed to V here, and Key later judges the stored value, not the extended
    // one.
    static Out Make(long double x, long double y) { return Out{static_cast<V>(x), static_cast<V>(y)}; }
    template <class P>
    static Out From(const P& p)
    {
        return Out{static_cast<V>(p.x), static_cast<V>(p.y)};
    }
    static tagPOINT Key(const Out& p)
    {
        return tagPOINT{Round(static_cast<double>(p.x)), Round(static_cast<double>(p.y))};
    }
};

// A member repeats the one before when their keys are equal; the key of the
// last member written is kept, so that each member is rounded once.
template <class Conv, class P>
int CubicFlatten(const P* c, typename Conv::Out* out, bool alwaysEnd)
{
    const int step = BezierStepForSize(PolygonSize(c, 4));
    // A null output asks for the size only, so a caller can allocate by this number and call
    // again.
    if (!out) return MaxCount(step);
    int n = 0;
    out[n++] = Conv::From(c[0]);
    tagPOINT last = Conv::Key(out[0]);
    const auto differs = [&last](const tagPOINT& k) { return k.x != last.x || k.y != last.y; };
    // Stops short of 32 because the end is copied from c[3] below and not evaluated.
    for (int i = step; i <= 31; i += step) {
        long double x, y;
        Cubic(c, i, x, y);
        const auto p = Conv::Make(x, y);
        const tagPOINT k = Conv::Key(p);
        if (differs(k)) {
            out[n++] = p;
            last = k;
        }
    }
    const auto e = Conv::From(c[3]);
    // Without alwaysEnd the true end can be missing. If the last member written is 9.6 and the end
    // 10.4, both round to 10 and the curve stops at 9.6. Four equal points then yield a single
    // point.
    if (alwaysEnd || differs(Conv::Key(e))) out[n++] = e;
    return n;
}

// The integer form of CubicFlatten<OutInt> on integer points. Each weight
// is an exact multiple of 1/32768 (its numerator below), so the extended
// sums are exactly S / 32768 for the integer S computed here, and rounding
// that half away from zero (saturating) is what Round does with it.
constexpr std::array<std::array<std::int64_t, 4>, 32> MakeNumerators()
{
    std::array<std::array<std::int64_t, 4>, 32> w{};
    for (std::int64_t j = 0; j < 32; ++j) {
        const std::int64_t s = 32 - j;
        // For j = 8 and s = 24 the row is 13824, 13824, 4608, 512, which adds up to 32768 as each
        // row must.
        w[static_cast<size_t>(j)] = {s * s * s, 3 * j * s * s, 3 * j * j * s, j * j * j};
    }
    return w;
}
constexpr auto kNumerators = MakeNumerators();

// Division truncates toward zero and the remainder takes the sign of the sum, so both directions
// need their own test. 49152 stands for 1.5 and gives 2, -49152 gives -2.
inline LONG RoundSum(std::int64_t sum)
{
    constexpr std::int64_t kOne = 32768, kHalf = kOne / 2;
    if (sum >= std::int64_t{INT32_MAX} * kOne) return INT32_MAX;
    if (sum <= std::int64_t{INT32_MIN} * kOne) return INT32_MIN;
    std::int64_t q = sum / kOne;
    const std::int64_t r = sum % kOne;
    if (r >= kHalf)
        ++q;
    else if (r <= -kHalf)
        --q;
    return static_cast<LONG>(q);
}

// The weights are nonnegative and total 32768, so a sum of int coordinates stays within 2^46 in
// size and can't overflow 64 bits. The outputs are whole numbers already, so the last written
// point serves as its own key.
int CubicFlattenPoints(const tagPOINT* c, tagPOINT* out)
{
    const int step = BezierStepForSize(PolygonSize(c, 4));
    if (!out) return MaxCount(step);
    int n = 0;
    out[n++] = c[0];
    for (int i = step; i <= 31; i += step) {
        const auto& w = kNumerators[static_cast<size_t>(i)];
        const tagPOINT p{RoundSum(w[0] * c[0].x + w[1] * c[1].x + w[2] * c[2].x + w[3] * c[3].x),
                         RoundSum(w[0] * c[0].y + w[1] * c[1].y + w[2] * c[2].y + w[3] * c[3].y)};
        if (p.x != out[n - 1].x || p.y != out[n - 1].y) out[n++] = p;
    }
    if (c[3].x != out[n - 1].x || c[3].y != out[n - 1].y) out[n++] = c[3];
    return n;
}

// De Casteljau in single precision, each intermediate stored as a float.
inline float QuadCoord(float v0, float v1, float v2, float t)
{
    // Here a lies between v0 and v1, and b between v1 and v2, both at t. With 0, 10, 20 and t =
    // 0.25 they are 2.5 and 12.5, and the result is 5. Changing the order of operations may change
    // the last bits of the float result.
    const float a = v0 - (v0 - v1) * t;
    const float b = v2 - (v2 - v1) * (1.0f - t);
    return a + t * (b - a);
}

// Unlike the cubic versions it keeps repeated members, so the count returned for a null output is
// exact: step 4 gives the start, seven inner points and the end, 9 in all. The emit callback
// receives the index and decides the output type.
template <class P, class Emit>
int QuadFlatten(const P& p0, const P& p1, const P& p2, bool count, Emit emit)
{
    const P c[3] = {p0, p1, p2};
    const int step = BezierStepForSize(PolygonSize(c, 3));
    if (count) return MaxCount(step);
    int n = 0;
    emit(n++, static_cast<double>(p0.x), static_cast<double>(p0.y));
    for (int i = step; i <= 31; i += step) {
        const float t = kTables.t[i];
        const float x = QuadCoord(static_cast<float>(p0.x), static_cast<float>(p1.x), static_cast<float>(p2.x), t);
        const float y = QuadCoord(static_cast<float>(p0.y), static_cast<float>(p1.y), static_cast<float>(p2.y), t);
        emit(n++, static_cast<double>(x), static_cast<double>(y));
    }
    emit(n++, static_cast<double>(p2.x), static_cast<double>(p2.y));
    return n;
}

// When out is null the count flag is set and QuadFlatten returns before calling the lambda, so the
// null pointer is never written through.
template <class P>
int QuadToInt(const P& p0, const P& p1, const P& p2, tagPOINT* out)
{
    return QuadFlatten(p0, p1, p2, out == nullptr, [out](int i, double x, double y) { out[i] = RoundPoint(x, y); });
}

int QuadToFloat(const tagFPOINT& p0, const tagFPOINT& p1, const tagFPOINT& p2, tagFPOINT* out)
{
    return QuadFlatten(p0, p1, p2, out == nullptr, [out](int i, double x, double y) {
        out[i] = tagFPOINT{static_cast<float>(x), static_cast<float>(y)};
    });
}

} // namespace

// Small curves get coarse steps. Each step divides 32, which keeps the last chord as long in
// parameter as the others and MaxCount exact. A size of 12 gives step 4, so at most 9 points;
// above 20 the count stays at 33 at most, however large the curve.
int BezierStepForSize(long long m)
{
    if (m <= 5) return 16;
    if (m <= 10) return 8;
    if (m <= 15) return 4;
    if (m <= 20) return 2;
    return 1;
}

// Null control points return 0, while a null output returns the maximum count. The other functions
// that take a control array follow the same rule.
int RenderBezierPt(const tagPOINT* c, tagPOINT* out)
{
    return c ? CubicFlattenPoints(c, out) : 0;
}
// The only cubic version that writes the end point even when it repeats the previous one, so it
// returns at least 2.
int RenderBezierFPt(const tagFPOINT* c, tagPOINT* out)
{
    return c ? CubicFlatten<OutInt>(c, out, true) : 0;
}
// Members that round to the same whole-number point are dropped although their float values may
// differ.
int RenderBezier(const tagFPOINT* c, tagFPOINT* out)
{
    return c ? CubicFlatten<OutReal<tagFPOINT, float>>(c, out, false) : 0;
}
int RenderBezierD(const tagFCPOINT* c, tagFCPOINT* out)
{
    return c ? CubicFlatten<OutReal<tagFCPOINT, double>>(c, out, false) : 0;
}

int RenderQBezierPt(const tagPOINT* c, tagPOINT* out)
{
    return c ? QuadToInt(c[0], c[1], c[2], out) : 0;
}
// Takes its points by value, so there is no control pointer to check.
int RenderQBezier3Pt(tagPOINT p0, tagPOINT p1, tagPOINT p2, tagPOINT* out)
{
    return QuadToInt(p0, p1, p2, out);
}
int RenderQBezier(const tagFPOINT* c, tagFPOINT* out)
{
    return c ? QuadToFloat(c[0], c[1], c[2], out) : 0;
}
int RenderQBezier3(tagFPOINT p0, tagFPOINT p1, tagFPOINT p2, tagFPOINT* out)
{
    return QuadToFloat(p0, p1, p2, out);
}
int RenderQBezierFPt(const tagFPOINT* c, tagPOINT* out)
{
    return c ? QuadToInt(c[0], c[1], c[2], out) : 0;
}
int RenderQBezier3FPt(tagFPOINT p0, tagFPOINT p1, tagFPOINT p2, tagPOINT* out)
{
    return QuadToInt(p0, p1, p2, out);
}
