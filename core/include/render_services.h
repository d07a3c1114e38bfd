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

#include "kmf_api.h"
#include "mega_ppline.h"
#include "poly_flatten.h"
#include "style_records.h"
#include "win/gdi.h"

struct IMorMapper;          // a view's mapper (rendering subsystem)
struct IMorColorTransform;  // colour transform of the style colours

// Device-type record of a draw context.
struct tagDEVICETYPE {
  DWORD dwType;     // low byte: DEVKIND_*; DEVTYPE_GDIPENS: metafile pens as GDI pens
  DWORD dwReserved;
  DWORD dwQuality;  // REDRAW_*
  DWORD dwReserved2;
};
static_assert(sizeof(tagDEVICETYPE) == 16 && offsetof(tagDEVICETYPE, dwQuality) == 8);

enum : DWORD {
  DEVKIND_SCREEN = 1,
  DEVKIND_BITMAP = 2,
  DEVKIND_PRINTER = 3,
  DEVKIND_WMF = 4,
  DEVKIND_EMF = 5,
  DEVTYPE_GDIPENS = 0x100,
};
enum : DWORD {
  REDRAW_WIREFRAME = 1,
  REDRAW_LOW = 2,
  REDRAW_GOOD = 3,
  REDRAW_FULL = 4,
  REDRAW_TRANSPARENCY = 5,
  REDRAW_ANTIALIAS = 6,
};

// The gradient painters share one signature: DC, outline in device
// coordinates, its closed lines as integer polygons, fill data, fill
// rectangle, colour transform, first word of the device type, integer copy of
// the outline (metafiles without a clip region) or null.
using KmfGradientFillFn = void (*)(HDC dc, tagFMEGAPPLINE* outline, MSPPOLY* polygons, tagMORFILLSTYLEDATA* fill,
                                   tagRECT* rect, IMorColorTransform* transform, DWORD deviceType,
                                   tagMEGAPPLINE* clipOutline);

struct KMFRENDERSERVICES {
  UINT cbSize;  // sizeof(KMFRENDERSERVICES)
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
};

// Installs a table (copied pointer, not the contents); null uninstalls.
// Entries beyond a shorter cbSize count as null.
KMF_CAPI void KmfSetRenderServices(const KMFRENDERSERVICES* services);
KMF_CAPI const KMFRENDERSERVICES* KmfGetRenderServices();

// Calls through the table. Each answers E_NOTIMPL when the service is missing.
namespace kmf_render {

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

}  // namespace kmf_render

// The colour-stop ramp of the fill painters (implemented by the rendering
// code).
class CGradientRamp {
public:
  struct Stop {
    DWORD dwColor;
    float fPosition;
  };
  CGradientRamp();
  CGradientRamp(const tagFILLSTOP* stops, int count);
  explicit CGradientRamp(const tagMORFILLSTYLEDATA* fill);
  ~CGradientRamp();
  CGradientRamp(const CGradientRamp&) = delete;
  CGradientRamp& operator=(const CGradientRamp&) = delete;

  void AddStop(float position, DWORD color);
  COLORREF GetColorAt(float position, int reverse, IMorColorTransform* transform) const;
  int GetCount() const { return m_nStops; }
  const Stop* GetStops() const { return m_pStops; }

private:
  Stop* m_pStops = nullptr;
  int m_nStops = 0;
};
