// Hit tests and proximity predicates in document coordinates.
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"

KMF_API int IsOnPoint(int x1, int y1, int x2, int y2, int tolerance);
KMF_API int IsOnPoint(const tagPOINT& a, const tagPOINT& b, int tolerance);
// Foot of the perpendicular from p onto the line ab.
KMF_API void ToLine(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, tagPOINT& out);
// Unlike ToLine, which gives only the foot of the perpendicular, this also answers whether p lies
// within tolerance, in document units.
KMF_API int IsOnLine(const tagPOINT& a, const tagPOINT& b, const tagPOINT& p, int tolerance, tagPOINT* nearest);
KMF_API int mrIsOnPolyLine(const tagPOINT* points, int count, const tagPOINT& p, int tolerance);
// p0 and p3 are the end points, p1 and p2 the control points. Check t before handing it to
// DragBezier, which needs it strictly between 0 and 1.
KMF_API int IsOnBezier(const tagPOINT& p0, const tagPOINT& p1, const tagPOINT& p2, const tagPOINT& p3,
                       const tagPOINT& p, int tolerance, float* t, tagPOINT* nearest);
// Takes no tolerance, unlike the outline tests above, so callers wanting slack around the edges
// must add it themselves.
KMF_API int IsInside4P(const tagPOINT& c0, const tagPOINT& c1, const tagPOINT& c2, const tagPOINT& c3,
                       const tagPOINT& p);
KMF_API int IsInside3P(const tagPOINT& c0, const tagPOINT& c1, const tagPOINT& c2, const tagPOINT& p);
KMF_API double DetectSide(const tagPOINT& a, const tagPOINT& b, const tagPOINT& c);
