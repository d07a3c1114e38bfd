// Direction angles, segment and line intersections, points along lines.
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"

// No-intersection values of the integer, double and float forms.
inline constexpr LONG kNoIntersection = 2147483647;
inline constexpr double kNoIntersectionD = 2147483647.0;
inline constexpr float kNoIntersectionF = 2147483648.0f;

// Direction from a to b, 0 <= angle < 2 pi, counterclockwise on the page
// (y grows downward): 0 right, pi/2 up, pi left, 3 pi/2 down.
KMF_API float mrGetAngleRad(const tagPOINT& a, const tagPOINT& b);
KMF_API float mrGetAngle(const tagPOINT& a, const tagPOINT& b);
KMF_API int mrGetIAngle(const tagPOINT& a, const tagPOINT& b);

// 1 when the segments ab and cd meet (end points included); out receives the
// intersection of the two lines, or the no-intersection value.
KMF_API int GetIntersect(const tagPOINT& a, const tagPOINT& b, const tagPOINT& c, const tagPOINT& d, tagPOINT& out);

KMF_API tagPOINT DilateLine(const tagPOINT& a, const tagPOINT& b, double t);
KMF_API tagPOINT DilateLine(const tagPOINT& a, const tagPOINT& b, int distance);

// The square around centre whose side out2-out3 has side point as its middle.
KMF_CAPI void mrCountRectFromCenterAndAngle(const tagPOINT* centre, const tagPOINT* side, tagPOINT* out1,
                                            tagPOINT* out2, tagPOINT* out3, tagPOINT* out4);
// Replaces the box by the largest size of width x height proportions that fits.
KMF_API void Size2SizeRatio(int width, int height, int& boxWidth, int& boxHeight);
