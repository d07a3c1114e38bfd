// IMorDrawContext: the one object through which the library paints a
// document for one drawing pass (target device context and images, mapper,
// document, style table, colour transform and device type). Made by the
// views, the renderers and the selection.
#pragma once

#include "kmf/export.h"
#include "kmf/records/color.h"
#include "kmf/records/device.h"
#include "kmf/records/matrix.h"
#include "kmf/records/mega_ppline.h"
#include "win/unknwn.h"

struct IMorMapper;
struct IMorDocument;
struct IMorStyleTable;
struct IMorColorTransform;

// Flags of the drawing state: the low byte is the draw mode (1 hairline).
#define DCFLAG_MODE_MASK 0xFFu
#define DCFLAG_HAIRLINE 0x1u
#define DCFLAG_SHADOW 0x100u        // a shadow is being drawn
#define DCFLAG_TARGET_24BIT 0x1000u // the target image is a 24-bit raster
#define DCFLAG_SECOND_24BIT 0x2000u
#define DCFLAG_TARGET_1BIT 0x4000u

// Style kinds of SetStyle.
#define DCSTYLE_PEN 1
#define DCSTYLE_FILL 2

struct IMorDrawContext : IUnknown {
    STDMETHOD(GetMapper)(IMorMapper** out) PURE;
    STDMETHOD(GetDocument)(IMorDocument** out) PURE;
    STDMETHOD(GetStyleTable)(IMorStyleTable** out) PURE;
    // S_FALSE and null without a colour transform.
    STDMETHOD(GetColorTransform)(IMorColorTransform** out) PURE;
    // Document units; S_FALSE with an all-zero rectangle when there is none.
    STDMETHOD(GetClipRect)(RECT* out) PURE;
    STDMETHOD(GetDeviceType)(tagDEVICETYPE** out) PURE;
    STDMETHOD(SetROP2)(int mode, int* oldMode) PURE;
    STDMETHOD(SaveRestoreState)(BOOL push) PURE;
    STDMETHOD(GetTarget)(HDC* dc, int* image, int* second, DWORD* reserved) PURE;
    STDMETHOD(SetTarget)(HDC dc, int image, int second, DWORD reserved) PURE;
    STDMETHOD(GetFlags)(DWORD* flags) PURE;
    STDMETHOD(SetFlags)(DWORD flags) PURE;
    STDMETHOD(AddFlags)(DWORD bits) PURE;
    STDMETHOD(RemoveFlags)(DWORD bits) PURE;
    // Passed on to the mapper's ApplyMatrix.
    STDMETHOD(ApplyMatrix)
    (const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, const POINT* viewShift,
     const POINT* clientShift, float factor) PURE;
    STDMETHOD(SetStyle)(LONG id, int kind, LONG* oldId) PURE;
    STDMETHOD(BeginPath)() PURE;
    STDMETHOD(EndPath)() PURE;
    STDMETHOD(AbortPath)() PURE;
    STDMETHOD(ClearPath)() PURE;
    STDMETHOD(FillOutlines)() PURE;
    STDMETHOD(StrokeOutlines)() PURE;
    STDMETHOD(FillAndStrokeOutlines)() PURE;
    STDMETHOD(GetOutlines)(IUnknown** list) PURE;
    STDMETHOD(SetOutlines)(IUnknown* list) PURE;
    STDMETHOD(ReleaseObject)(IUnknown* object) PURE;
    STDMETHOD(CreatePathBuilder)(IUnknown** builder) PURE;
    // Adds a copy; the caller keeps its outline.
    STDMETHOD(AddMegaline)(const tagMEGAPPLINE* outline) PURE;
    STDMETHOD(DrawBitmap)(const POINT* corners, LONG bitmapStyle) PURE;
    STDMETHOD(DrawCrossedFrame)(const POINT* corners) PURE;
    STDMETHOD(DrawBlend)
    (const tagMEGAPPLINE* const* shapes, int shapeCount, const LONG* penIds, const LONG* fillIds, int idCount,
     const void* ramp, int rampCount, float angle, int steps) PURE;
    STDMETHOD(DrawText)(const void* frame, LONG textStyle, LONG style, const WCHAR* text) PURE;
    STDMETHOD(DrawTextObject)(const void* frame, LONG textStyle) PURE;
    STDMETHOD(DrawGlyphs)
    (const POINT* positions, const float* angles, const WCHAR* codes, int count, LONG fontStyle, float scale,
     const tagCOLORDATALITE* colour) PURE;
    STDMETHOD(Reserved37)() PURE;
    STDMETHOD(Reserved38)(void* argument) PURE;
    // Does nothing; S_OK.
    STDMETHOD(EndDraw)() PURE;
    // Slot 40. Contexts are released, never deleted through the interface.
    virtual ~IMorDrawContext() = default;
};

// Bit of the device word that every draw context sets in its copy of the
// device type: the target DC takes paths.
#define DEVTYPE_PATHS 0x0800u

// A new draw context on dc (optionally with the bitmap-library image
// selected into it and a second image) for the document (it must answer
// IID_IMorDocument) through the mapper; clip in document units and the device
// type may be null (then {0, 1, 4, 0} and no colour transform). The caller
// holds the only reference. E_OUTOFMEMORY when it cannot be made.
KMF_CAPI HRESULT KmfCreateDrawContext(IMorDrawContext** out, DWORD flags, HDC dc, IMorMapper* mapper,
                                      IUnknown* document, RECT* clip, tagDEVICETYPE* deviceType, short targetImage,
                                      short secondImage, DWORD reserved);
