// Perspective mapping of a point from one quadrilateral onto another.
#pragma once

#include "kmf/records/points.h"

tagPOINT PerspectiveMapPoint(const tagPOINT* q0, const tagPOINT* q1, const tagPOINT* q2, const tagPOINT* q3,
                             const tagPOINT* r0, const tagPOINT* r1, const tagPOINT* r2, const tagPOINT* r3,
                             const tagPOINT* p);
