// Bounds of polygon sets and point arrays, polygon indexes and the point
// tests on polygon sets.
// Library-internal: the exported functions are in kmf/geometry/mppl_bounds.h.
#pragma once

#include "kmf/geometry/mppl_bounds.h"
#include "kmf/records/polygons.h"

// An all-zero rectangle counts as empty: the first point then sets it.
void GetMSPPOLYBoundRect(const MSPPOLY* poly, tagRECT* rect, int extend);
void GetPointsBoundRect(const tagPOINT* points, int count, tagRECT* rect);
// Index of a polygon set; free with DeletePolyIndex.
void MSPPOLYToPolyIndex(POLYINDEX* out, const MSPPOLY* poly);
int IsOnPolyLineXY(const tagPOINT* points, int count, int x, int y, int tolerance);
int IsOnPolySet(const MSPPOLY* poly, const tagPOINT* p, int tolerance);
// Even-odd over the polygons: inside an odd number of them.
int IsInsidePolySet(const MSPPOLY* poly, const tagPOINT* p, int tolerance);
