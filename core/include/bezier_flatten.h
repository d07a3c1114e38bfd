// Flattening of single Bezier segments on a fixed grid of thirty-seconds of
// the parameter range; the step is chosen from the size of the control
// polygon. Each member returns the number of points written, or with a null
// output the most it can write (32 / step + 1).
#pragma once

#include "geom_points.h"
#include "kmf_api.h"

// Cubic members: four consecutive control points.
int RenderBezierPt(const tagPOINT* ctrl, tagPOINT* out);
int RenderBezierFPt(const tagFPOINT* ctrl, tagPOINT* out);
KMF_CAPI int RenderBezier(const tagFPOINT* ctrl, tagFPOINT* out);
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
