// Flattened forms of poly-polylines (kmf/records/polygons.h): conversion,
// comparison and freeing.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/polygons.h"

KMF_CAPI POLYGON MEGAPLINEToPOLYGON(const tagMEGAPLINE* line);
KMF_CAPI FPPOLY FMegaPPLineToFPPOLY(const tagFMEGAPPLINE* mppl);

// 1 when equal within the tolerance (0: identical).
KMF_API int ComparePPLines(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b, int tolerance);
KMF_API int ComparePPLines(const tagFMEGAPPLINE* a, const tagFMEGAPPLINE* b, float tolerance);

KMF_API void Delete(POLYGON& poly);
KMF_API void Delete(FPPOLY poly);
