// Drawing a poly-polyline into a device context, directly or as a path.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "win/gdi.h"

// Closed lines as polygons, open ones as polylines, with the DC's current pen
// and brush. The line array is reordered in place so that the closed lines
// come first. The two integers are not used.
KMF_CAPI void MegaPPLineToHDC(HDC hdc, tagMEGAPPLINE* mppl, int, int);
KMF_CAPI void FMegaPPLineToHDC(HDC hdc, tagFMEGAPPLINE* mppl, int, int);
