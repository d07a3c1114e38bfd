// IMorObject: the interface of every graphic object of a document
// (rectangle, ellipse, curve, star, bitmap, text, table, the two brackets of
// a group, blend). The operations up to Request are what other components
// call; the implementation classes continue the table with their own
// virtual operations (core/document/objects).
#pragma once

#include "kmf/records/document.h"
#include "kmf/records/matrix.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "win/unknwn.h"

struct IMorDrawContext;
struct IMorUIManager;

struct IMorObject : IUnknown {
    // Keeps the document's IMorDocument without a reference.
    STDMETHOD(SetDocument)(IUnknown* document) PURE;
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
    // The object's place in its document; null takes it out.
    STDMETHOD(SetObjectData)(const tagOBJECTDATA* place) PURE;
    STDMETHOD_(int, GetType)() PURE;
    // S_OK when GetData delivers the kind with only the given variant bits.
    STDMETHOD(IsDataKindSupported)(DWORD kind, DWORD variant) PURE;
    STDMETHOD(SetData)(const tagMORTRANSPORTHEADER* record) PURE;
    // kind 0 is the object's own kind.
    STDMETHOD(GetDataSize)(DWORD kind, DWORD* size, BOOL withoutStyleRefs) PURE;
    // E_INVALIDARG and nothing written for a buffer below GetDataSize.
    STDMETHOD(GetData)(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) PURE;
    // Style kinds 1-4; S_FALSE with -1 when the object has none.
    STDMETHOD(GetStyleId)(int kind, LONG* id) PURE;
    STDMETHOD(GetFramePoints)(POINT** corners) PURE;
    STDMETHOD(SetFramePoints)(const POINT* corners) PURE;
    STDMETHOD(GetBounds)(RECT* rect, DWORD mode) PURE;
    STDMETHOD(GetFirstPoint)(POINT* point) PURE;
    STDMETHOD(HitTest)(const POINT* point, int tolerance, DWORD flags, int* where) PURE;
    // The source and the destination quadrilateral of a perspective.
    STDMETHOD(ApplyPerspective)
    (const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0, const POINT* d1,
     const POINT* d2, const POINT* d3) PURE;
    STDMETHOD(Transform)(const tagTRANSFORMMATRIX2D* matrix) PURE;
    STDMETHOD(ClearTransformations)() PURE;
    STDMETHOD(Draw)(IMorDrawContext* context) PURE;
    STDMETHOD(GetEditToolCLSID)(CLSID* clsid) PURE;
    STDMETHOD(OnUICommand)
    (int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item, int* changed, RECT* repaint) PURE;
    STDMETHOD(UpdateUI)(IUnknown* selection, BOOL selected) PURE;
    // OBJREQ_* (kmf/records/objects.h).
    STDMETHOD(Request)(DWORD code, void* argument) PURE;
};
