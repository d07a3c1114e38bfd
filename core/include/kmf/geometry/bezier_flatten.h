// Flattening of single Bezier segments on a fixed grid of thirty-seconds of
// the parameter range; the step is chosen from the size of the control
// polygon. Each member returns the number of points written, or with a null
// output the most it can write (32 / step + 1).
#pragma once

#include "kmf/records/points.h"
#include "kmf/export.h"

KMF_CAPI int RenderBezier(const tagFPOINT* ctrl, tagFPOINT* out);
