// Point and rectangle kinds shared by the geometry kernel and its callers.
#pragma once

#include "win/types.h"

using tagPOINT = POINT;
using tagRECT = RECT;

// Single-precision point: device-space painting and normalised profiles.
struct tagFPOINT {
    float x;
    float y;
};
using FPOINT = tagFPOINT;

// Double-precision point of the curve fitter, the nearest-point search and the
// set operations.
struct tagFCPOINT {
    double x;
    double y;
};
using FCPOINT = tagFCPOINT;

struct tagFRECT {
    float left;
    float top;
    float right;
    float bottom;
};
using FRECT = tagFRECT;

static_assert(sizeof(tagPOINT) == 8 && sizeof(tagFPOINT) == 8);
static_assert(sizeof(tagFCPOINT) == 16 && sizeof(tagFRECT) == 16);
