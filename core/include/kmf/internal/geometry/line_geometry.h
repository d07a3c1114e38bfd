// Angles and intersections in float and double precision, the 64-bit line
// intersection and the radial-order test of gradient fills.
// Library-internal: the exported functions are in kmf/geometry/line_geometry.h.
#pragma once

#include "kmf/geometry/line_geometry.h"
#include "kmf/records/polygons.h"
#include "kmf/records/styles.h"

#include <cstdint>

double mrGetAngleRadF(const tagFPOINT* a, const tagFPOINT* b);
int GetIntersectD(const tagFCPOINT& a, const tagFCPOINT& b, const tagFCPOINT& c, const tagFCPOINT& d, tagFCPOINT& out);
int GetIntersectF(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c, const tagFPOINT& d, tagFPOINT& out);
// Intersection of the infinite lines ab and cd, computed in 64 bits; offsets
// from c truncated toward zero. Parallel lines give (2147483647, 2147483647);
// a crossing beyond the 32-bit range saturates to the nearest 32-bit value.
void GetLineIntersection(const tagPOINT* a, const tagPOINT* b, const tagPOINT* c, const tagPOINT* d, tagPOINT* out);
struct KMFPOINT64 {
    std::int64_t x;
    std::int64_t y;
};
// The same without narrowing: false for parallel or degenerate lines.
bool GetLineIntersection64(const KMFPOINT64& a, const KMFPOINT64& b, const KMFPOINT64& c, const KMFPOINT64& d,
                           KMFPOINT64& out);
// 1 when the first polygon is met in one angular order around the fill centre
// (gradient centre of the fill record, fractions of rect).
int IsRadiallyMonotone(const MSPPOLY* polys, const tagMORFILLSTYLEDATA* fill, const tagRECT* rect);
