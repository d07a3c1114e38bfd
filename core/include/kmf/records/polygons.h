// Flattened forms of poly-polylines: integer polygons in one array, single
// integer polygons, float polygons and per-polygon indexes.
#pragma once

#include "kmf/records/points.h"

// Integer polygons in one point array.
struct MSPPOLY {
    POINT* lpPoints;
    INT* lpCounts;
    INT nPolys;
};

// One integer polygon.
struct POLYGON {
    POINT* lpPoints;
    INT nPoints;
};

// Float polygons, each in its own array.
struct FPPOLY {
    tagFPOINT** lppPoints;
    INT* lpCounts;
    INT nPolys;
};

// Per-polygon pointers into an MSPPOLY's point array; owns its two arrays only.
struct POLYINDEX {
    POINT** lppPoints;
    INT* lpCounts;
    INT nPolys;
};
