// Direction angles, segment and line intersections, points along lines.
#pragma once

#include "geom_points.h"
#include "kmf_api.h"

struct MSPPOLY;
struct tagMORFILLSTYLEDATA;

// No-intersection values of the integer, double and float forms.
inline constexpr LONG kNoIntersection = 2147483647;
inline constexpr double kNoIntersectionD = 2147483647.0;
inline constexpr float kNoIntersectionF = 2147483648.0f;

// Direction from a to b, 0 <= angle < 2 pi, counterclockwise on the page
// (y grows downward): 0 right, pi/2 up, pi left, 3 pi/2 down.
KMF_API float mrGetAngleRad(const tagPOINT& a, const tagPOINT& b);
KMF_API float mrGetAngle(const tagPOINT& a, const tagPOINT& b);
KMF_API int mrGetIAngle(const tagPOINT& a, const tagPOINT& b);
double mrGetAngleRadF(const tagFPOINT* a, const tagFPOINT* b);

// 1 when the segments ab and cd meet (end points included); out receives the
// intersection of the two lines, or the no-intersection value.
KMF_API int GetIntersect(const tagPOINT& a, const tagPOINT& b, const tagPOINT& c, const tagPOINT& d, tagPOINT& out);
int GetIntersectD(const tagFCPOINT& a, const tagFCPOINT& b, const tagFCPOINT& c, const tagFCPOINT& d,
                  tagFCPOINT& out);
int GetIntersectF(const tagFPOINT& a, const tagFPOINT& b, const tagFPOINT& c, const tagFPOINT& d, tagFPOINT& out);

// Intersection of the infinite lines ab and cd, computed in 64 bits; offsets
// from c truncated toward zero. Parallel lines give (2147483647, 2147483647);
// a crossing beyond the 32-bit range saturates to the nearest 32-bit value.
void GetLineIntersection(const tagPOINT* a, const tagPOINT* b, const tagPOINT* c, const tagPOINT* d, tagPOINT* out);

// The same without narrowing: false for parallel or degenerate lines.
struct KMFPOINT64 {
  std::int64_t x;
  std::int64_t y;
};
bool GetLineIntersection64(const KMFPOINT64& a, const KMFPOINT64& b, const KMFPOINT64& c, const KMFPOINT64& d,
                           KMFPOINT64& out);

KMF_API tagPOINT DilateLine(const tagPOINT& a, const tagPOINT& b, double t);
KMF_API tagPOINT DilateLine(const tagPOINT& a, const tagPOINT& b, int distance);

// The square around centre whose side out2-out3 has side point as its middle.
KMF_CAPI void mrCountRectFromCenterAndAngle(const tagPOINT* centre, const tagPOINT* side, tagPOINT* out1,
                                            tagPOINT* out2, tagPOINT* out3, tagPOINT* out4);
// Replaces the box by the largest size of width x height proportions that fits.
KMF_API void Size2SizeRatio(int width, int height, int& boxWidth, int& boxHeight);

// 1 when the first polygon is met in one angular order around the fill centre
// (gradient centre of the fill record, fractions of rect).
int IsRadiallyMonotone(const MSPPOLY* polys, const tagMORFILLSTYLEDATA* fill, const tagRECT* rect);
