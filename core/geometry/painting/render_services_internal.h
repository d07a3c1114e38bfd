// The geometry kernel's calls of the rendering services, through the table
// that KmfSetRenderServices installed (kmf/geometry/render_services.h).
// Library-internal.
#pragma once

#include "kmf/geometry/render_services.h"
#include "kmf/interfaces/color_transform.h"

// Calls through the table. Each says once that a missing service is missing
// and answers E_NOTIMPL (or null).
namespace kmf::render {

HRESULT ParaLine(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, FPPOLY& lines, tagFMEGAPPLINE* outline,
                 IMorMapper* mapper);
// kind: FILL_LINEAR ... FILL_CONTOUR.
HRESULT GradientFill(INT kind, HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill,
                     tagRECT* rect, IMorColorTransform* transform, DWORD deviceType, tagMEGAPPLINE* clipOutline);
HRESULT BmpFill(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagFillStylePack* fill,
                tagRECT* rect, IMorColorTransform* transform, int flags);
HPEN CreatePenFromPack(tagPenStylePack* pen, IMorColorTransform* transform, IMorMapper* mapper);
HRESULT PSPassThrough(HDC dc, const char* text);
HRESULT SplitClosedAndOpenLines(tagFMEGAPPLINE* outline, tagFMEGAPPLINE* closed, tagFMEGAPPLINE* open);
// The sum of the distances between consecutive points; computed here when
// the service is missing, since it needs nothing of the renderer.
float GetFPolylineLength(const tagFPOINT* points, int count);
HRESULT MapLengths(IMorMapper* mapper, LONG* lengths, UINT count);
HRESULT DrawFillPreview(IMorMapper* mapper, HDC dc, tagRECT rect, tagMORFILLSTYLEDATA* fill, short image,
                        IMorColorTransform* transform);

} // namespace kmf::render
