// RenderBezierPt in integers against its extended-precision form of before
// (the cubic's weights as floats, the sums in long double, Round of the
// narrowed sum), kept here as the reference: the same points for random
// cubics from a few units to beyond the 32-bit range.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "kmf/internal/geometry/bezier_flatten.h"
#include "kmf/internal/geometry/geom_round.h"

namespace {

// Evaluates the cubic at multiples of step / 32 and writes a point unless it equals the one
// written before it. The start and end are copied from the input, not computed.
std::vector<POINT> ReferenceFlatten(const POINT* c)
{
    std::array<float, 33> w0{}, w1{}, w2{}, w3{};
    for (int j = 0; j <= 32; ++j) {
        const double t = j / 32.0, s = 1.0 - t;
        w0[j] = static_cast<float>(s * s * s);
        w1[j] = static_cast<float>(3 * t * s * s);
        w2[j] = static_cast<float>(3 * t * t * s);
        w3[j] = static_cast<float>(t * t * t);
    }
    // The length of the control polygon, as the sum of horizontal and vertical distances. It is
    // taken in 64 bits because the difference of two 32-bit coordinates can overflow.
    long long size = 0;
    for (int i = 0; i + 1 < 4; ++i)
        size += std::llabs(static_cast<long long>(c[i + 1].x) - c[i].x) +
                std::llabs(static_cast<long long>(c[i + 1].y) - c[i].y);
    const int step = BezierStepForSize(size);
    std::vector<POINT> out{c[0]};
    // Stops before 32, as the end point is added separately below. A step of 16 visits just j =
    // 16, which gives at most three points.
    for (int i = step; i <= 31; i += step) {
        const long double a = w0[i], b = w1[i], d = w2[i], e = w3[i];
        const long double x = a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x;
        const long double y = a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y;
        const POINT p{kmf::geom::RoundL(x), kmf::geom::RoundL(y)};
        if (p.x != out.back().x || p.y != out.back().y) out.push_back(p);
    }
    if (c[3].x != out.back().x || c[3].y != out.back().y) out.push_back(c[3]);
    return out;
}

TEST(BezierFlattenDiff, IntegerSumsMatchTheExtendedOnes)
{
    std::mt19937 rng(31);
    const int64_t spans[] = {3, 12, 20, 100, 5000, 1 << 20, int64_t{1} << 30, int64_t{1} << 31};
    for (int trial = 0; trial < 60000; ++trial) {
        const int64_t span = spans[trial % 8];
        std::uniform_int_distribution<int64_t> v(-span, span);
        // One trial in three is centred on the origin; the others are shifted by base, up in x and
        // down in y. As 3 and 8 share no factor, all spans meet both cases.
        const int64_t base = trial % 3 == 0 ? 0 : v(rng);
        POINT c[4];
        for (POINT& p : c) {
            // At the largest spans the sum leaves the 32-bit range, so it is clamped before being
            // narrowed.
            p.x = static_cast<LONG>(std::clamp<int64_t>(base + v(rng), INT32_MIN, INT32_MAX));
            p.y = static_cast<LONG>(std::clamp<int64_t>(v(rng) - base, INT32_MIN, INT32_MAX));
        }
        const std::vector<POINT> want = ReferenceFlatten(c);
        POINT got[40];
        const int n = RenderBezierPt(c, got);
        ASSERT_EQ(n, static_cast<int>(want.size())) << "trial " << trial;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y) << "trial " << trial << " point " << i;
        // Without an output array the function returns the room needed, which may exceed n because
        // repeated points are not taken off.
        ASSERT_GE(RenderBezierPt(c, nullptr), n);
    }
}

} // namespace
