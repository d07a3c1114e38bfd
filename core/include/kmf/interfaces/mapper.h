// IMorMapper, the mapping between database units and device pixels of a
// view, a draw context or a drawing slice.
#pragma once

#include "kmf/records/matrix.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/points.h"
#include "win/unknwn.h"

// Flags of the mapping operations: 1 the inverse (device to document), 2 the
// length pair (no origin offset); MapRects 4 maps the four corners of the
// first rectangle; 8 with 1 grows the rectangles by one unit on every side.
// MapLengths: 0x10 starts on the y axis, 0x20 alternates x and y.
#define MAPF_INVERSE 0x1u
#define MAPF_LENGTHS 0x2u
#define MAPF_CORNERS 0x4u
#define MAPF_GROW 0x8u
#define MAPF_AXIS_Y 0x10u
#define MAPF_ALTERNATE 0x20u

struct IMorMapper : IUnknown {
    STDMETHOD(Clone)(IMorMapper** out, BOOL independent) PURE;
    STDMETHOD(MapPoints)
    (const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
     DWORD flags) PURE;
    STDMETHOD(MapPointsF)
    (const POINT* src, tagFPOINT* dst, int count, const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
     DWORD flags) PURE;
    STDMETHOD(MapRects)
    (const RECT* src, RECT* dst, int count, const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
     DWORD flags) PURE;
    STDMETHOD(MapRectsF)
    (const RECT* src, tagFRECT* dst, int count, const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
     DWORD flags) PURE;
    STDMETHOD(MapMegaline)
    (const tagMEGAPPLINE* megaline, tagMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* pre,
     const tagTRANSFORMMATRIX2D* post, DWORD flags) PURE;
    STDMETHOD(MapMegalineInPlace)
    (tagMEGAPPLINE* megaline, const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, DWORD flags) PURE;
    STDMETHOD(MapOutline)
    (const tagMEGAPPLINE* megaline, tagFMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* pre,
     const tagTRANSFORMMATRIX2D* post, DWORD flags) PURE;
    STDMETHOD(MapOutlineInPlace)
    (tagFMEGAPPLINE* outline, const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, DWORD flags) PURE;
    STDMETHOD(FreeMegaline)(tagMEGAPPLINE* megaline) PURE;
    STDMETHOD(FreeOutline)(tagFMEGAPPLINE* outline) PURE;
    // flags 2 document lengths to pixels, 3 pixels to document lengths.
    STDMETHOD(MapLengths)(const LONG* src, LONG* dst, int count, DWORD flags) PURE;
    STDMETHOD(MapLengthsF)(const LONG* src, float* dst, int count, DWORD flags) PURE;
    STDMETHOD(SnapToStep)(const POINT* in, POINT* out, POINT* delta, BOOL doX, BOOL doY) PURE;
    STDMETHOD(GetOrigin)(POINT* out) PURE;
    STDMETHOD(ApplyMatrix)
    (const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, const POINT* viewShift,
     const POINT* clientShift, float factor) PURE;
    STDMETHOD(SaveRestoreState)(BOOL save) PURE;
};
