// The rounding of the core's geometry (half away from zero), for the
// library's copy of table2Line.
#pragma once

#include "win/types.h"

#include <algorithm>
#include <cstdint>

namespace kctools {

inline std::int64_t RoundHalfAway(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    std::int64_t t = static_cast<std::int64_t>(v);
    const double f = v - static_cast<double>(t);
    if (f >= 0.5)
        ++t;
    else if (f <= -0.5)
        --t;
    return t;
}

// base + the rounded delta, saturated to the 32-bit range.
inline LONG OffsetRounded(LONG base, double delta)
{
    const std::int64_t v = std::int64_t(base) + RoundHalfAway(delta);
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace kctools
