// Conversions into integer polygons, flattened point counts and the freeing
// of flattened forms.
// Library-internal: the exported functions are in kmf/geometry/poly_flatten.h.
#pragma once

#include "kmf/geometry/poly_flatten.h"

#include <vector>

MSPPOLY* MegaPPLineToMSPPOLY(MSPPOLY* out, const tagMEGAPPLINE* mppl);
MSPPOLY* FMegaPPLineToMSPPOLY(const tagFMEGAPPLINE* mppl);
int MegaPLineFlatCount(const tagMEGAPLINE* line);
int MegaPPLineFlatCount(const tagMEGAPPLINE* mppl);
int FMegaPPLineFlatCount(const tagFMEGAPPLINE* mppl);
int FMegaPPLineLineFlatCount(const tagFMEGAPPLINE* mppl, int line);
void DeleteMSPPOLY(MSPPOLY& poly);
void FreeMSPPOLY(MSPPOLY* poly);
void DeletePolyIndex(POLYINDEX& index);

// A flattened line's points rounded to integers, each point that repeats the
// one before dropped; returns the count written to out (at most n).
int RoundFlatLine(const tagFPOINT* in, int n, POINT* out);

// The integer polygons that FPPOLYToMSPPOLY makes of FMegaPPLineToFPPOLY's
// result, built in buffers that the caller keeps from one outline to the
// next, so that drawing many outlines allocates nothing once they have grown.
struct FlatPolys {
    std::vector<tagFPOINT> line; // the line being flattened
    std::vector<POINT> points;
    std::vector<DWORD> counts;
};
void FMegaPPLineToFlatPolys(const tagFMEGAPPLINE* mppl, FlatPolys& out);
