// Segment lengths, points at distances, even points along a line, length
// fractions and the point-list conversions the painters and set operations
// share.
// Library-internal: the exported functions are in kmf/geometry/path_measure.h.
#pragma once

#include "kmf/geometry/path_measure.h"
#include "kmf/records/polygons.h"

// New array (library new[]) of count floats; entry i is |P[i+1] - P[i]|.
float* GetSegmentLengths(const tagPOINT* points, int count);
// The point at distance along the polyline; beyond the total length the walk
// starts over at the first segment.
tagPOINT GetPointAtDistance(const tagPOINT* points, int count, const float* lengths, float distance);
double GetPolylineLength(const tagPOINT* points, int count);
// Rounded length of the first line, measured on its flattened form.
int GetLengthOfMPPL(const tagMEGAPPLINE* mppl);
// For each distance along the first line: the point and, when angles is given
// as well, the direction there (atan2(dx, dy) - pi/2). Nothing is written
// without points. Distances beyond the end extrapolate the last segment.
void GetPointsAtDistancesOnMPPL(const tagMEGAPPLINE* mppl, int n, const int* distances, tagPOINT* points,
                                float* angles);
// n points spread evenly by length along the first line, both ends included.
void GetEvenPointsOnFMPPL(const tagFMEGAPPLINE* mppl, unsigned n, tagPOINT* points, float* angles);
// Fraction of the total length at which (x, y) lies on the given segment.
double GetLengthFractionAtD(const tagFCPOINT* points, int count, double x, double y, int segment);
// Rounded polygons without repeated points; empty polygons are left out.
// Free with DeleteMSPPOLY.
MSPPOLY FPPOLYToMSPPOLY(FPPOLY poly);
void RoundFPoints(const tagFPOINT* in, tagPOINT* out, int count);
// Removes straight-segment points that repeat the point before; 1 when the
// count changed.
int RemoveDuplicateLinePoints(tagMEGAPLINE* line);
void mpplReverseDirection(tagMEGAPPLINE* mppl);
