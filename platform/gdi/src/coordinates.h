// Device coordinates: their limits, rounding and exact division.
#pragma once

#include <cmath>
#include <cstdint>

namespace kvgdi {

// ceil(a / b) and floor(a / b) for b > 0; the 128-bit form for exact
// products of coordinates.
inline int64_t ceilDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}
inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
inline int64_t ceilDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return static_cast<int64_t>(q);
}

// Device coordinates are kept within +-2^27 (as the classic layer does), so
// that sums of coordinates and origins never overflow.
constexpr int kCoordLimit = 1 << 27;
inline int clampCoord(int64_t v)
{
    return static_cast<int>(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}
// A mapped coordinate rounded half away from zero and kept within the limits.
// std::llround(v), without the library call for whole values (device
// points of a mapping that only shifts are all whole).
inline long long roundHalfAway(double v)
{
    if (v > -0x1p52 && v < 0x1p52) {
        const auto whole = static_cast<long long>(v);
        if (static_cast<double>(whole) == v) return whole;
    }
    return std::llround(v);
}

inline int roundCoord(double v)
{
    if (!(v > -kCoordLimit)) return -kCoordLimit; // NaN too
    if (v > kCoordLimit) return kCoordLimit;
    return static_cast<int>(roundHalfAway(v));
}

} // namespace kvgdi
