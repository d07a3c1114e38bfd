// Hit tests on double-precision curves, polygons, view points and rectangles.
// Library-internal: the exported functions are in kmf/geometry/hit_test.h.
#pragma once

#include "kmf/geometry/hit_test.h"

int IsOnBezierD(const tagFCPOINT* curve, const tagFCPOINT* p, int tolerance, float* t, tagFCPOINT* nearest);
int IsInsidePolygon(const tagPOINT* points, int count, const tagPOINT* p);
int IsRedundantViewPoint(const tagPOINT* previous, const tagPOINT* middle, const tagPOINT* next);
int GetRectIntersection(tagRECT* out, const tagRECT* a, const tagRECT* b);
