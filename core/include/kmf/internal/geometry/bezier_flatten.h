// The members of the Bezier flattening for integer, float and double points
// and quadratic segments, and the step choice.
// Library-internal: the exported functions are in kmf/geometry/bezier_flatten.h.
#pragma once

#include "kmf/geometry/bezier_flatten.h"

// Cubic members: four consecutive control points.
int RenderBezierPt(const tagPOINT* ctrl, tagPOINT* out);
int RenderBezierFPt(const tagFPOINT* ctrl, tagPOINT* out);
int RenderBezierD(const tagFCPOINT* ctrl, tagFCPOINT* out);
// Quadratic members: three consecutive or three separate control points.
int RenderQBezierPt(const tagPOINT* ctrl, tagPOINT* out);
int RenderQBezier3Pt(tagPOINT p0, tagPOINT p1, tagPOINT p2, tagPOINT* out);
int RenderQBezier(const tagFPOINT* ctrl, tagFPOINT* out);
int RenderQBezier3(tagFPOINT p0, tagFPOINT p1, tagFPOINT p2, tagFPOINT* out);
int RenderQBezierFPt(const tagFPOINT* ctrl, tagPOINT* out);
int RenderQBezier3FPt(tagFPOINT p0, tagFPOINT p1, tagFPOINT p2, tagPOINT* out);
// Step in thirty-seconds for a control polygon of size m (sum of |dx| + |dy|).
int BezierStepForSize(long long m);
