// The fill painters: six gradient painters that cover a shape band by band
// with solid brushes, the bitmap fill, and the swatch of any fill drawn into
// a rectangle. Device pixels; each restores what it selects into the DC and
// deletes what it creates.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/polygons.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"

struct IMorMapper;
struct IMorColorTransform;

// Gradient painters: DC; shape as float outline (only ContourFill reads its
// line count; may be null); shape as polygon set; gradient fill record; fill
// rectangle, inclusive right and bottom (null: the polygon set's bounds);
// colour transform or null; device kind (low byte of the device type's first
// word); clip shape or null (each band is then cut to it, for outputs
// without a clip region). A record without stops draws nothing.
KMF_CAPI void LinearFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                         IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip);
KMF_CAPI void RadialFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                         IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip);
KMF_CAPI void ConicFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                        IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip);
KMF_CAPI void CrossFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                        IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip);
KMF_CAPI void SquareFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                         IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip);
// Shrinking copies of a single star-shaped outline; anything else is passed
// on to SquareFill.
KMF_CAPI void ContourFill(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill, tagRECT* rect,
                          IMorColorTransform* transform, DWORD deviceKind, tagMEGAPPLINE* clip);

// The pack's picture stretched over the fill rectangle, or tiled at the
// fill's tile size when tiled and a mapper is given. Clipping to the shape is
// the caller's. The transform is required; the last argument is not read.
KMF_CAPI void BmpFill(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagFillStylePack* fill,
                      tagRECT* rect, IMorColorTransform* transform, int flags);
// A swatch of any fill type into rect (inclusive right and bottom); image is
// a bitmap fill's picture (0: the none sign). The DC is left as it was.
KMF_CAPI void DrawFillPreview(IMorMapper* mapper, HDC dc, tagRECT rect, tagMORFILLSTYLEDATA* fill, short image,
                              IMorColorTransform* transform);
