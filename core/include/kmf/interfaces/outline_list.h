// The outlines travelling between graphic objects, the text engine and the
// draw context: the outline list (owned poly-polylines), the styled outline
// list (four style ids per outline, held against a style table) and the path
// builder, which turns move, line and Bezier calls into outlines. Positions
// are opaque. The rendering subsystem makes them (kmf/render/outline_list.h).
#pragma once

#include "kmf/records/matrix.h"
#include "kmf/records/mega_ppline.h"
#include "win/unknwn.h"

struct IMorStyleTable;

// Style kinds of a styled outline: 1 pen, 2 fill, 5 and 6; 3 and 4 are
// reserved (E_UNEXPECTED).
enum : int {
    OUTLINESTYLE_PEN = 1,
    OUTLINESTYLE_FILL = 2,
    OUTLINESTYLE_5 = 5,
    OUTLINESTYLE_6 = 6,
};

struct IMorOutlineList : IUnknown {
    // A copy of every outline, through the matrix when one is given.
    STDMETHOD(Clone)(IMorOutlineList** out, const tagTRANSFORMMATRIX2D* matrix) PURE;
    // The list takes the outline (not when its node cannot be made).
    STDMETHOD(Add)(tagMEGAPPLINE* outline) PURE;
    STDMETHOD(Clear)() PURE;
    STDMETHOD(IsEmpty)(int* out) PURE;
    STDMETHOD(GetCount)(int* out) PURE;
    // The union of the outlines' bounds, widened for the pen when a table and
    // a pen id (not -1) are given; all zero for an empty list.
    STDMETHOD(GetBounds)(IMorStyleTable* styles, LONG penId, RECT* out) PURE;
    // S_FALSE (and a null position) when empty.
    STDMETHOD(GetFirst)(void** position) PURE;
    // The outline at the position, lent, and the position advanced; S_FALSE
    // and a null outline at the end.
    STDMETHOD(GetNext)(void** position, tagMEGAPPLINE** out) PURE;
};

struct IMorStyledOutlineList : IUnknown {
    STDMETHOD(SetStyleTable)(IUnknown* source) PURE;
    STDMETHOD(Clone)(IMorStyledOutlineList** out, const tagTRANSFORMMATRIX2D* matrix) PURE;
    // count pairs of (id, kind); ids not given are -1.
    STDMETHOD(Add)(tagMEGAPPLINE* outline, int count, const LONG* ids, const int* kinds) PURE;
    STDMETHOD(Clear)() PURE;
    STDMETHOD(IsEmpty)(int* out) PURE;
    STDMETHOD(GetCount)(int* out) PURE;
    STDMETHOD(GetBounds)(RECT* out) PURE;
    STDMETHOD(GetFirst)(void** position) PURE;
    // S_FALSE for a null position; else the next node (null past the last).
    STDMETHOD(GetNext)(void** position) PURE;
    STDMETHOD(GetItem)(void* position, tagMEGAPPLINE** out) PURE;
    STDMETHOD(GetStyle)(void* position, int kind, LONG* id) PURE;
    STDMETHOD(SetStyle)(void* position, int kind, LONG id) PURE;
};

struct IMorPathBuilder : IUnknown {
    STDMETHOD(MoveTo)(LONG x, LONG y) PURE;
    STDMETHOD(LineTo)(LONG x, LONG y) PURE;
    STDMETHOD(BezierTo)(LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3) PURE;
    STDMETHOD(PolylineTo)(const POINT* points, int count) PURE;
    STDMETHOD(Polyline)(const POINT* points, int count) PURE;
    STDMETHOD(PolyBezierTo)(const POINT* points, int count) PURE;
    STDMETHOD(PolyBezier)(const POINT* points, int count) PURE;
    STDMETHOD(EndFigure)(BOOL closed) PURE;
    STDMETHOD(EndPath)() PURE;
    STDMETHOD(Clear)() PURE;
    STDMETHOD(GetCount)(int* out) PURE;
    // The first count finished outlines move to the caller; the rest are freed.
    STDMETHOD(Detach)(tagMEGAPPLINE** outlines, int count) PURE;
    STDMETHOD(CreateOutlineList)(IMorOutlineList** out) PURE;
};
