// Rounding of computed coordinates: to the nearest integer, halves away from
// zero, so that an identity transform keeps every integer (negative ones
// included) in place. Values beyond the 32-bit range saturate; NaN gives 0.
#pragma once

#include <cstdint>

#include "kmf/records/points.h"

namespace kmf::geom {

inline LONG Round(double v)
{
    if (!(v > -2147483648.0 && v < 2147483647.0)) [[unlikely]]
        return !(v == v) ? 0 : v > 0 ? INT32_MAX : INT32_MIN;
    // Truncate, then look at the exact remainder (no v + 0.5 carry errors).
    // The remainder's tests add up without branches: fractions of computed
    // points are as good as random, and a mispredicted branch a coordinate
    // cost more than the rest of the rounding. Inside the range the result
    // fits 32 bits.
    std::int64_t t = static_cast<std::int64_t>(v);
    const double f = v - static_cast<double>(t);
    t += static_cast<std::int64_t>(f >= 0.5) - static_cast<std::int64_t>(f <= -0.5);
    return static_cast<LONG>(t);
}

// Extended-precision sums are narrowed to double first: the x87 integer
// conversions are slow; the narrowing only matters within a double rounding
// error of a half.
inline LONG RoundL(long double v)
{
    return Round(static_cast<double>(v));
}

inline POINT RoundPoint(double x, double y)
{
    return POINT{Round(x), Round(y)};
}
inline POINT RoundPoint(const tagFPOINT& p)
{
    return POINT{Round(p.x), Round(p.y)};
}
inline POINT RoundPoint(const tagFCPOINT& p)
{
    return POINT{Round(p.x), Round(p.y)};
}

inline bool SamePoint(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace kmf::geom
