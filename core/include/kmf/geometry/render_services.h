// Services of the rendering subsystem that the geometry kernel calls: the
// outline stroker, the gradient and bitmap fill painters, the pen built from a
// pen style pack, the PostScript pass-through, the split of an outline into
// closed and open lines and the float polyline length.
//
// The geometry code reaches them only through one table that the rendering
// code installs at start-up (KmfSetRenderServices). Until a table is
// installed, or for an entry left null, the calls below do nothing and answer
// E_NOTIMPL (a pen: null), so the library links and runs without the
// rendering code. The caller keeps the table alive while it is installed.
#pragma once

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/polygons.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"

struct IMorMapper;         // a view's mapper (rendering subsystem)
struct IMorColorTransform; // colour transform of the style colours

// The gradient painters share one signature: DC, outline in device
// coordinates, its closed lines as integer polygons, fill data, fill
// rectangle, colour transform, first word of the device type, integer copy of
// the outline (metafiles without a clip region) or null.
using KmfGradientFillFn = void (*)(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill,
                                   tagRECT* rect, IMorColorTransform* transform, DWORD deviceType,
                                   tagMEGAPPLINE* clipOutline);

struct KMFRENDERSERVICES {
    UINT cbSize; // sizeof(KMFRENDERSERVICES)
    // The outline stroker. With a null DC and a null transform it draws nothing
    // and widens the tagRECT passed in the mapper's place to the stroked bounds.
    void (*ParaLine)(HDC dc, tagPenStylePack* pen, IMorColorTransform* transform, FPPOLY& lines,
                     tagFMEGAPPLINE* outline, IMorMapper* mapper);
    KmfGradientFillFn LinearFill;
    KmfGradientFillFn RadialFill;
    KmfGradientFillFn ConicFill;
    KmfGradientFillFn CrossFill;
    KmfGradientFillFn SquareFill;
    KmfGradientFillFn ContourFill;
    void (*BmpFill)(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagFillStylePack* fill,
                    tagRECT* rect, IMorColorTransform* transform, int flags);
    // A new geometric pen; the caller selects and deletes it.
    HPEN (*CreatePenFromPack)(tagPenStylePack* pen, IMorColorTransform* transform, IMorMapper* mapper);
    int (*PSPassThrough)(HDC dc, const char* text);
    void (*SplitClosedAndOpenLines)(tagFMEGAPPLINE* outline, tagFMEGAPPLINE* closed, tagFMEGAPPLINE* open);
    float (*GetFPolylineLength)(const tagFPOINT* points, int count);
    // IMorMapper::MapLengths: count lengths from document to device units.
    HRESULT (*MapLengths)(IMorMapper* mapper, LONG* lengths, UINT count);
    // A swatch of any fill into rect (inclusive right and bottom) without a
    // shape; image is the picture of a bitmap fill (0 none). The DC is left as
    // it was.
    void (*DrawFillPreview)(IMorMapper* mapper, HDC dc, tagRECT rect, tagMORFILLSTYLEDATA* fill, short image,
                            IMorColorTransform* transform);
};

// Installs a table (copied pointer, not the contents); null uninstalls.
// Entries beyond a shorter cbSize count as null.
KMF_CAPI void KmfSetRenderServices(const KMFRENDERSERVICES* services);
KMF_CAPI const KMFRENDERSERVICES* KmfGetRenderServices();
