// Solid fills of polygon sets laid one over another in a single call: the
// bands of gradient fills, which would otherwise be as many brushes and
// PolyPolygon calls, each a pass over the rows it covers.
#pragma once

#include "win/gdi.h"

// One band: polygons [first, first + polygons) of the call's list, as one
// PolyPolygon call would take them, filled in one colour. Bands may share
// polygons (a ring between two circles, the next ring between the second
// and a third): each polygon is scanned once.
typedef struct KVGDIBAND {
    COLORREF color;
    INT first;
    INT polygons;
} KVGDIBAND;

KV_EXTERN_C
{
    // Fills the bands in order, each over the ones before, with the pixels
    // that selecting a solid brush of its colour and calling PolyPolygon on
    // its polygons would give (the DC's fill mode, ROP2, mapping and clip),
    // in one pass over the rows. The list holds polygons end to end,
    // counts[i] points each (none for a negative count). A band PolyPolygon
    // would refuse, or one beyond the list, draws nothing. Only for DCs that
    // draw into pixels with the null pen selected; for any other (metafiles,
    // printers, an open path, a visible pen) FALSE, nothing drawn: the caller
    // makes the calls itself.
    KV_EXPORT BOOL kvGdiFillBands(HDC dc, const POINT* points, const INT* counts, INT polygons, const KVGDIBAND* bands,
                                  UINT count);
}
