// The interfaces of a document object: the document interface
// (IMorDocument), its views manager (IMorDocumentViews) and its layers and
// settings (IMorVirtualLayers), in slot order. Programs of the suite call
// them by position, so the order is part of the interface. The selection and
// the tool host that a document answers for are declared beside them.
#pragma once

#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/records/device.h"
#include "kmf/records/document.h"
#include "win/unknwn.h"

struct IMorUIManager;
struct IMorStyleTable;
struct IMorUndoManager;
struct IMorUnit;
struct IMorView;
struct IMorMapper;
struct IMorVirtualLayers;
struct METAFILEPICT;

// Called with the modified flag on every change of it, and the context value
// given with it.
using KmfModifiedProc = void (*)(int modified, int context);

struct IMorDocument : IUnknown {
    // Builds the model: the master page and pageCount pages; with baseLayer
    // one layer "@#!BASE_LAYER" on every page; with marginGuidelines four
    // margin lines on the master page; unit and pageSize may be null.
    STDMETHOD(CreateModel)
    (ULONG pageCount, BOOL baseLayer, BOOL marginGuidelines, const CLSID* unit, const SIZE* pageSize) PURE;
    STDMETHOD(Activate)() PURE;
    STDMETHOD(Deactivate)() PURE;
    STDMETHOD(GetPageGuidelines)(IUnknown** out) PURE;
    STDMETHOD(GetVirtualLayers)(IMorVirtualLayers** out) PURE;
    STDMETHOD(GetStyleTable)(IMorStyleTable** out) PURE;
    STDMETHOD(GetUIManager)(IMorUIManager** out) PURE;
    STDMETHOD(GetSelection)(IMorSelection** out) PURE;
    STDMETHOD(GetNamedViews)(IUnknown** out) PURE;
    STDMETHOD(GetReservedObject)(IUnknown** out) PURE;
    STDMETHOD(GetUndoManager)(IMorUndoManager** out) PURE;
    // Pages without the master page; -1 without a model.
    STDMETHOD_(int, GetPageCount)() PURE;
    // Page indexes are absolute: 0 is the master page.
    STDMETHOD(AddPage)(int index) PURE;
    STDMETHOD(InsertPageFromRecord)(int index, int* newIndex, const tagMORTRANSPORTHEADER* record) PURE;
    STDMETHOD(AddGuidelinesFromRecord)(int index, const tagMORTRANSPORTHEADER* record) PURE;
    STDMETHOD(DeletePage)(int index) PURE;
    STDMETHOD(RestorePage)(tagMORDETACHEDPAGE* block) PURE;
    STDMETHOD(DetachPage)(int index, tagMORDETACHEDPAGE** block) PURE;
    STDMETHOD(FreeDetachedPage)(tagMORDETACHEDPAGE* block) PURE;
    STDMETHOD(RenderToDC)
    (HDC dc, void* reserved, const RECT* destination, int page, const RECT* source, const RECT* reference, HRGN clip,
     tagDEVICETYPE* deviceType, DWORD flags, DWORD options, const tagCOLORDATALITE* background, DWORD reserved2,
     BOOL progress) PURE;
    STDMETHOD(Print)(HDC printer, tagDEVICETYPE* deviceType, void* printOptions, LONG_PTR value, BOOL progress) PURE;
    STDMETHOD(RenderToBitmaps)
    (HBITMAP colour, HBITMAP mask, const RECT* destination, int page, const RECT* source, const RECT* reference,
     HRGN clip, tagDEVICETYPE* deviceType, DWORD flags, DWORD options, const tagCOLORDATALITE* background,
     DWORD reserved, BOOL progress) PURE;
    STDMETHOD(RenderToMetafile)
    (METAFILEPICT* out, int page, const RECT* source, const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType,
     DWORD flags, DWORD options, DWORD reserved, BOOL progress) PURE;
    STDMETHOD(RenderToEnhMetafile)
    (HENHMETAFILE* out, int page, const RECT* source, const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType,
     DWORD flags, DWORD options, DWORD reserved, BOOL progress) PURE;
    STDMETHOD(SetModifiedCallback)(KmfModifiedProc callback, int context) PURE;
    STDMETHOD(SetModified)(BOOL modified) PURE;
    // The object operations.
    STDMETHOD(AddObject)(IUnknown* object, int page, int layer, tagOBJECTDATA* out) PURE;
    STDMETHOD(InsertObject)(IUnknown* object, const tagOBJECTDATA* place, BOOL after, tagOBJECTDATA* out) PURE;
    STDMETHOD(AddObjectToView)(IUnknown* object, IMorView* view, tagOBJECTDATA* out) PURE;
    STDMETHOD(MoveObject)(tagOBJECTDATA* object, const tagOBJECTDATA* target, BOOL after) PURE;
    STDMETHOD(MoveObjectToLayer)(tagOBJECTDATA* object, int layer) PURE;
    STDMETHOD(DeleteObjects)(const tagOBJECTDATA* objects, int count) PURE;
    STDMETHOD(ReinsertObjects)(void* block) PURE;
    STDMETHOD(DetachObjects)(const tagOBJECTDATA* objects, int count, void** block) PURE;
    STDMETHOD(FreeDetachedObjects)(void* block) PURE;
    STDMETHOD(GetTopGroupData)(const tagOBJECTDATA* in, tagOBJECTDATA* out) PURE;
    STDMETHOD(SimplifyGroup)(const tagOBJECTDATA* group, int* count) PURE;
    STDMETHOD(Ungroup)(const tagOBJECTDATA* group) PURE;
    STDMETHOD(SnapPoint)(IMorMapper* mapper, int page, const POINT* in, POINT* out, POINT* distance, DWORD flags) PURE;
    STDMETHOD(SnapPointToLine)
    (IMorMapper* mapper, int page, const POINT* in, POINT* out, POINT* delta, DWORD flags, const POINT* a,
     const POINT* b) PURE;
    STDMETHOD(GetUnit)(IMorUnit** out) PURE;
    STDMETHOD(GetPageRect)(RECT* out) PURE;
    STDMETHOD(HitTest)(const POINT* point, int tolerance, int page, DWORD flags, tagOBJECTDATA* io, int* hitCode) PURE;
    STDMETHOD(GetPageObjectsBounds)(int page, DWORD flags, RECT* bounds2, RECT* bounds1, RECT* bounds3) PURE;
    STDMETHOD(GetObjectBounds)(const tagOBJECTDATA* object, RECT* kind1, RECT* kind2, RECT* kind3) PURE;
    STDMETHOD(GetObject)(const tagOBJECTDATA* object, IUnknown** out) PURE;
    STDMETHOD(GetStatistics)(tagMORDOCSTATISTICS* record) PURE;
    // Tool event 14 to the document's tools, so that an edit in progress ends.
    STDMETHOD(CommitToolEdits)() PURE;
    // The document's reaction to its notifications (codes 400-599).
    STDMETHOD(OnNotify)(int code, void* record) PURE;
};

struct IMorDocumentViews : IUnknown {
    // position and view may be null; S_FALSE with both cleared when there is
    // no view.
    STDMETHOD(GetFirstView)(void** position, IMorView** view) PURE;
    STDMETHOD(GetNextView)(void** position, IMorView** view) PURE;
    // VIEWCMD_* to every view but except; pause and hands-off nest.
    STDMETHOD(CommandAllViews)(IMorView* except, int command, void* data) PURE;
    STDMETHOD(AddPaintOnHWND)(IMorView** view, HWND window, DWORD flags) PURE;
    STDMETHOD(SetDrawStateBits)(DWORD bits) PURE;
    STDMETHOD(ClearDrawStateBits)(DWORD bits) PURE;
    STDMETHOD(SetRedrawQuality)(int quality) PURE;
    STDMETHOD(FindView)(HWND window, IMorView** view) PURE;
    // page -1 redraws every view; rect (document units) may be null.
    STDMETHOD(RedrawRect)(int page, const RECT* rect, LONG_PTR reserved) PURE;
    STDMETHOD(RedrawAll)() PURE;
    STDMETHOD(Notify)(int code, void* record) PURE;
};

// One entry of IMorVirtualLayers::LayerParamsList.
struct tagMORLAYERPARAMS {
    LONG nLayer;
    DWORD nCount;
    const int* pCodes;
    LONG_PTR* pValues;
};
struct tagMORLAYERPARAMSLIST {
    DWORD nCount;
    tagMORLAYERPARAMS* pEntries;
};

// Layer parameter codes of LayerParams.
enum : int {
    LAYERPARAM_NAME = 0,
    LAYERPARAM_VISIBLE = 1,
    LAYERPARAM_PRINTABLE = 2,
    LAYERPARAM_LOCKED = 3,
    LAYERPARAM_SNAP = 4,
    LAYERPARAM_TAG = 12,
    LAYERPARAM_PAGE_SIZE = 15,
};

struct IMorVirtualLayers : IUnknown {
    STDMETHOD(AddLayer)(int after, int* newIndex, const int* codes, LONG_PTR* values, int count) PURE;
    STDMETHOD(FindOrAddLayer)(int position, int* index, tagMORLAYERRECORD* record) PURE;
    STDMETHOD(DeleteLayer)(int index) PURE;
    STDMETHOD(MoveLayer)(int from, int after) PURE;
    STDMETHOD(GetLayerRange)(int* first, int* last) PURE;
    STDMETHOD(IsParamSupported)(int layer, int code, int* settable) PURE;
    // set 0 reads, non-zero writes count parameters of one layer.
    STDMETHOD(LayerParams)(BOOL set, int layer, const int* codes, LONG_PTR* values, int count) PURE;
    STDMETHOD(LayerParamsList)(BOOL set, const tagMORLAYERPARAMSLIST* list) PURE;
    STDMETHOD(SetActiveLayer)(int layer) PURE;
    STDMETHOD(GetActiveLayer)(int* layer) PURE;
    STDMETHOD(GetSettings)(tagDOCUMENTSETTINGS* settings) PURE;
    STDMETHOD(SetSettings)(const tagDOCUMENTSETTINGS* settings) PURE;
    STDMETHOD(ReinsertLayer)(void* detached) PURE;
    STDMETHOD(DetachLayer)(int index, void** detached) PURE;
    STDMETHOD(FreeDetachedLayer)(void* detached) PURE;
    STDMETHOD(BeginEndUpdate)(BOOL begin) PURE;
};
