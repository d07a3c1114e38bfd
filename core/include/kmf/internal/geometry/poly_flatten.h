// Conversions into integer polygons, flattened point counts and the freeing
// of flattened forms.
// Library-internal: the exported functions are in kmf/geometry/poly_flatten.h.
#pragma once

#include "kmf/geometry/poly_flatten.h"

MSPPOLY* MegaPPLineToMSPPOLY(MSPPOLY* out, const tagMEGAPPLINE* mppl);
MSPPOLY* FMegaPPLineToMSPPOLY(const tagFMEGAPPLINE* mppl);
int MegaPLineFlatCount(const tagMEGAPLINE* line);
int MegaPPLineFlatCount(const tagMEGAPPLINE* mppl);
int FMegaPPLineFlatCount(const tagFMEGAPPLINE* mppl);
int FMegaPPLineLineFlatCount(const tagFMEGAPPLINE* mppl, int line);
void DeleteMSPPOLY(MSPPOLY& poly);
void FreeMSPPOLY(MSPPOLY* poly);
void DeletePolyIndex(POLYINDEX& index);
