// Plain drawing helpers on a device context: the printer pass-through and
// its PostScript header, the geometric pen of a pen style pack, dotted lines
// and frames, the hatched band frame, quadrilaterals with styled corners and
// the small polygons of the band painters. Device pixels; each restores what
// it selects and deletes what it creates.
#pragma once

#include "kmf/export.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"

struct IMorMapper;
struct IMorColorTransform;

KMF_CAPI void WritePostScriptHeader(HDC dc);
// One pass-through escape per 65535 bytes of text; returns 0.
KMF_CAPI int WritePassThrough(HDC dc, const char* text);
// A new geometric pen (the caller deletes it); null mapper: the width is
// taken as device pixels.
KMF_CAPI HPEN CreatePenFromPack(const tagPenStylePack* pack, IMorColorTransform* transform, IMorMapper* mapper);
// Every step-th pixel from min(x1, x2) rounded to the step's phase up to
// max(x1, x2); nothing for a step of 0 or less.
KMF_CAPI void HorizontalDottedLine(HDC dc, int x1, int x2, int y, int step, COLORREF colour);
KMF_CAPI void VerticalDottedLine(HDC dc, int y1, int y2, int x, int step, COLORREF colour);
KMF_CAPI void DrawHatchedBandFrame(HDC dc, int left, int top, int right, int bottom, int thickness);
KMF_CAPI void DrawDottedLine(HDC dc, int x0, int y0, int x1, int y1);
KMF_CAPI void DrawDottedQuad(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);
KMF_CAPI void DrawDottedRect(HDC dc, int left, int top, int right, int bottom);
KMF_CAPI void DrawBezierPolyline(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);

// Corner styles of DrawCornerQuad.
enum : int {
    CORNER_PLAIN = 1,
    CORNER_ROUND = 2,
    CORNER_CONCAVE = 3,
    CORNER_BEVEL = 4,
};
KMF_CAPI void DrawCornerQuad(HDC dc, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int style,
                             int radius);

// Closed polygons of 3, 4 and 6 points given as x, y pairs: in the current
// pen and brush, or filled with a solid brush of the colour.
KMF_CAPI void DrawTriangle(HDC dc, const int* xy);
KMF_CAPI void DrawQuadrilateral(HDC dc, const int* xy);
KMF_CAPI void DrawBandQuadrilateral(HDC dc, const int* xy);
KMF_CAPI void DrawHexagon(HDC dc, const int* xy);
KMF_CAPI void FillTriangle(HDC dc, const int* xy, COLORREF colour);
KMF_CAPI void FillQuadrilateral(HDC dc, const int* xy, COLORREF colour);
