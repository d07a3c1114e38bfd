// Offset segments of a flattened polyline for the outline stroker.
#pragma once

#include "kmf/records/points.h"

struct tagFSEGMENT {
    tagFPOINT start;
    tagFPOINT end;
};
static_assert(sizeof(tagFSEGMENT) == 16);

// Foot of the perpendicular from p onto the line ab (unrounded).
void ToLineF(const tagFPOINT* a, const tagFPOINT* b, const tagFPOINT* p, tagFPOINT* out);
// For each of the count - 1 segments, the segment moved by +o (plus) and by
// -o (minus): o is the half width across the segment for a round pen (nib
// proportion exactly 1), else the slanted nib of the given angle, but never
// thinner across the segment than proportion times the half width.
void OffsetPolylineSegments(tagFSEGMENT* plus, tagFSEGMENT* minus, const tagFPOINT* points, int count, float width,
                            float angle, float proportion);
