// Rounding of computed coordinates: halves away from zero, integers in
// place, saturation at the 32-bit range, NaN to 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "kmf/internal/geometry/geom_round.h"

namespace {

// 0.49999999999999994 is the largest double below 0.5. Adding 0.5 and taking the floor would give
// 1 for it, because the sum itself rounds up to 1.
TEST(GeomRound, HalvesAwayFromZeroAndTheRangesEdges)
{
    struct Row {
        double v;
        LONG want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Near the edges the rounding comes before the clamp: 2147483646.4 stays 2147483646, while
    // 2147483646.5 goes up to INT32_MAX. Infinities clamp by sign.
    const Row rows[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.49999999999999994, 0},
        {0.5, 1},
        {-0.5, -1},
        {-0.49999999999999994, 0},
        {1.5, 2},
        {2.5, 3},
        {-2.5, -3},
        {-7.0, -7},
        {123456.49, 123456},
        {-123456.51, -123457},
        {4503599627370495.5, INT32_MAX},
        {2147483646.4, 2147483646},
        {2147483646.5, INT32_MAX},
        {2147483647.0, INT32_MAX},
        {3e12, INT32_MAX},
        {-2147483647.5, INT32_MIN},
        {-2147483647.4, -2147483647},
        {-2147483648.0, INT32_MIN},
        {-3e12, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::nan(""), 0},
    };
    // The input is printed on failure, since the rows have no names.
    for (const Row& r : rows) EXPECT_EQ(kmf::geom::Round(r.v), r.want) << r.v;
}

} // namespace
