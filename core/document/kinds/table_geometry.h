// Points along the table's frame edges, shared by the table functions and the
// table object so that both lay the grid out alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kmf/internal/geometry/geom_round.h"
#include "win/types.h"

namespace kmf::table_geometry {

// A coordinate plus a rounded offset; a frame at the edge of the coordinate
// range saturates instead of wrapping.
inline LONG Offset(LONG base, double delta)
{
    const std::int64_t v = std::int64_t(base) + kmf::geom::Round(delta);
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The point at fraction t from a to b, the offset rounded as the geometry
// kernel rounds.
inline POINT At(const POINT& a, const POINT& b, double t)
{
    return POINT{Offset(a.x, (double(b.x) - a.x) * t), Offset(a.y, (double(b.y) - a.y) * t)};
}

inline double Length(const POINT& a, const POINT& b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// d / length, or 0 for a degenerate edge (no direction to move along).
inline double Share(double d, double length)
{
    return length > 0.0 ? d / length : 0.0;
}

} // namespace kmf::table_geometry
