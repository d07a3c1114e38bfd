// Editing of single cubic Bezier segments: dragging, splitting, subdivision,
// 31-point flattening, quarter arcs, ellipses in quadrilaterals, smoothing.
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"

// Moves both control points so that the curve point at t (0 < t < 1) moves by offset.
KMF_API void DragBezier(tagPOINT& c1, tagPOINT& c2, float t, const tagPOINT& offset);
// De Casteljau split at t: left (p0, a, b, result), right (result, c, d, p3).
KMF_API tagPOINT BreakBezier(const tagPOINT& p0, const tagPOINT& p1, const tagPOINT& p2, const tagPOINT& p3,
                             tagPOINT& a, tagPOINT& b, tagPOINT& c, tagPOINT& d, double t);
// Fits a smooth curve line to a freehand stroke; out's arrays are new (free
// them with Delete(tagMEGAPLINE&)). Fewer than two points leave out empty.
KMF_API void SmoothIt(const tagPOINT* points, int count, int tolerance, tagMEGAPLINE* out);
