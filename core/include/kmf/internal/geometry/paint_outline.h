// Painting one styled outline (already in device coordinates) into a DC:
// fill first, then the pen, each drawn through GDI directly or handed to the
// rendering services (kmf/geometry/render_services.h), by device kind, redraw quality and
// pen.
#pragma once

#include <vector>

#include "kmf/records/device.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/polygons.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"
#include "kmf/interfaces/color_transform.h"

struct IMorMapper;
struct IMorColorTransform;

// The outline's line records are reordered in place (closed lines first).
void PaintFMegaPPLine(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, IMorColorTransform* transform,
                      tagFillStylePack* fill, tagPenStylePack* pen, tagRECT* fillRect, tagDEVICETYPE* device);
// Gradient and bitmap fills of the closed lines (polygons); leaves the stock
// null pen selected.
void FillFMegaPPLine(IMorMapper* mapper, HDC dc, MSPPOLY* polygons, tagFMEGAPPLINE* outline, tagFillStylePack* fill,
                     tagRECT* fillRect, tagDEVICETYPE* device, IMorColorTransform* transform);

// A private copy of a fill record (cbSize bytes, stops included) with its
// gradient step count at most limit; empty for a record shorter than its
// head. The record passed in stays as it is.
std::vector<BYTE> LimitedCopy(const tagMORFILLSTYLEDATA* fill, INT limit);

// The GDI drawing calls the painter makes, in one table so that tests can
// watch which way the painter went. Defaults are the platform's functions.
struct KMFPAINTGDI {
    BOOL (*PolyPolyline)(HDC, const POINT*, const DWORD*, DWORD);
    BOOL (*PolyPolygon)(HDC, const POINT*, const INT*, INT);
    BOOL (*Polyline)(HDC, const POINT*, INT);
    BOOL (*FillPath)(HDC);
    BOOL (*StrokePath)(HDC);
    BOOL (*StrokeAndFillPath)(HDC);
    BOOL (*SelectClipPath)(HDC, INT);
    INT (*ExtSelectClipRgn)(HDC, HRGN, INT);
    BOOL (*SetMiterLimit)(HDC, FLOAT, FLOAT*);
    HPEN (*CreatePen)(INT, INT, COLORREF);
};
KMFPAINTGDI& kmfPaintGdi();
