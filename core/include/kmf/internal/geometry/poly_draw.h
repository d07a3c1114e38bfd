// Poly-polylines as GDI paths.
// Library-internal: the exported functions are in kmf/geometry/poly_draw.h.
#pragma once

#include "kmf/geometry/poly_draw.h"
#include "win/gdi.h"

// A GDI path of the outline (BeginPath ... EndPath); lineByLine draws each
// straight segment with its own LineTo.
void MegaPPLineToPath(HDC hdc, const tagMEGAPPLINE* mppl, int lineByLine);
void FMegaPPLineToPath(HDC hdc, const tagFMEGAPPLINE* mppl, const void* lineByLine);
