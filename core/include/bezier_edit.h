// Editing of single cubic Bezier segments: dragging, splitting, subdivision,
// 31-point flattening, quarter arcs, ellipses in quadrilaterals, smoothing.
#pragma once

#include "geom_points.h"
#include "kmf_api.h"
#include "mega_ppline.h"

// Moves both control points so that the curve point at t (0 < t < 1) moves by offset.
KMF_API void DragBezier(tagPOINT& c1, tagPOINT& c2, float t, const tagPOINT& offset);
// De Casteljau split at t: left (p0, a, b, result), right (result, c, d, p3).
KMF_API tagPOINT BreakBezier(const tagPOINT& p0, const tagPOINT& p1, const tagPOINT& p2, const tagPOINT& p3,
                             tagPOINT& a, tagPOINT& b, tagPOINT& c, tagPOINT& d, double t);
tagFCPOINT BreakBezierD(const tagFCPOINT& p0, const tagFCPOINT& p1, const tagFCPOINT& p2, const tagFCPOINT& p3,
                        tagFCPOINT& a, tagFCPOINT& b, tagFCPOINT& c, tagFCPOINT& d, double t);
// New array (library new) of 3(n + 1) + 1 points: n + 1 curves of equal
// parameter length; null for n < 1.
tagPOINT* SubdivideBezier(const tagPOINT* curve, int n);
void FlattenBezier30(tagPOINT* out, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);
void QuarterArcToBezier(int* sx, int* sy, int* cx, int* cy, int* ex, int* ey, int* ox, int* oy);
void EllipseInQuad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, tagPOINT* out);
tagPOINT* CreateEllipseInQuad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, tagPOINT** points,
                              int* count);
// Fits a smooth curve line to a freehand stroke; out's arrays are new (free
// them with Delete(tagMEGAPLINE&)). Fewer than two points leave out empty.
KMF_API void SmoothIt(const tagPOINT* points, int count, int tolerance, tagMEGAPLINE* out);
