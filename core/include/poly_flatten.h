// Flattened forms of poly-polylines, their conversion, comparison and drawing.
#pragma once

#include "geom_points.h"
#include "kmf_api.h"
#include "mega_ppline.h"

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

MSPPOLY* MegaPPLineToMSPPOLY(MSPPOLY* out, const tagMEGAPPLINE* mppl);
MSPPOLY* FMegaPPLineToMSPPOLY(const tagFMEGAPPLINE* mppl);
KMF_CAPI POLYGON MEGAPLINEToPOLYGON(const tagMEGAPLINE* line);
KMF_CAPI FPPOLY FMegaPPLineToFPPOLY(const tagFMEGAPPLINE* mppl);

int MegaPLineFlatCount(const tagMEGAPLINE* line);
int MegaPPLineFlatCount(const tagMEGAPPLINE* mppl);
int FMegaPPLineFlatCount(const tagFMEGAPPLINE* mppl);
int FMegaPPLineLineFlatCount(const tagFMEGAPPLINE* mppl, int line);

// 1 when equal within the tolerance (0: identical).
KMF_API int ComparePPLines(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b, int tolerance);
KMF_API int ComparePPLines(const tagFMEGAPPLINE* a, const tagFMEGAPPLINE* b, float tolerance);

void DeleteMSPPOLY(MSPPOLY& poly);
void FreeMSPPOLY(MSPPOLY* poly);
void DeletePolyIndex(POLYINDEX& index);
KMF_API void Delete(POLYGON& poly);
KMF_API void Delete(FPPOLY poly);
