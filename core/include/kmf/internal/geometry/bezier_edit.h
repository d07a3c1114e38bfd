// Splitting, subdivision, fixed flattening, quarter arcs and ellipses in
// quadrilaterals of cubic Bezier segments.
// Library-internal: the exported functions are in kmf/geometry/bezier_edit.h.
#pragma once

#include "kmf/geometry/bezier_edit.h"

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
