// Lengths of polylines and curve lines, points at distances along them, and
// the point-list conversions the painters and set operations share.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"

// Curve editing on integer poly-polylines.
KMF_CAPI int mpplLength(tagMEGAPPLINE* mppl);
KMF_CAPI void mpplGeneratePointsOnMPPL(tagMEGAPPLINE* mppl, int* distances, POINT* points, float* angles, int count);
// 1 and the line, the index of the segment's first point and the nearest
// point of the first segment within tolerance; 0 and all outputs -1 else.
KMF_CAPI int mpplIsPointOnMPPL(tagMEGAPPLINE* mppl, POINT* point, int tolerance, int* line, int* index, POINT* nearest);
// New record (free with Delete) in which the open line `line` (-1: every
// line) is lengthened (positive amounts) or shortened (negative amounts, at
// straight ends only) at its start and end. Null for a null record.
KMF_CAPI tagMEGAPPLINE* mpplExtend(tagMEGAPPLINE* mppl, int line, int start, int end);
