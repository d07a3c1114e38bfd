// Interfaces whose every operation answers "not implemented" (E_NOTIMPL,
// null or 0): fakes derive from them and override what their test needs.
// QueryInterface, AddRef and Release are left to the fake.
#pragma once

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Stays abstract until a fake adds the IUnknown methods, and with them its own lifetime. The
// answers keep no state and read no argument, so out parameters hold whatever the caller put
// there. Since each method is marked override, a changed signature in the interface stops the
// build here rather than leaving a fake with an unrelated method. Parameter names are kept for
// those who copy a signature, which is why the unused-parameter warning is off around these
// classes.
class KmfNullDocument : public IMorDocument {
public:
    // E_NOTIMPL is a failure code, so callers that test FAILED take their error path. Null for
    // unit or pageSize makes no difference here; an override that reads them has to handle null
    // itself.
    STDMETHODIMP CreateModel(ULONG pageCount, BOOL baseLayer, BOOL marginGuidelines, const CLSID* unit,
                             const SIZE* pageSize) override
    {
        return E_NOTIMPL;
    }
    // Activation is not remembered, so a fake that tracks it has to override Deactivate as well.
    STDMETHODIMP Activate() override { return E_NOTIMPL; }
    STDMETHODIMP Deactivate() override { return E_NOTIMPL; }
    // This getter and those that follow, up to GetUndoManager, neither write *out nor add a
    // reference. An override that hands out an object follows the COM rule and adds the reference
    // the caller will release.
    STDMETHODIMP GetPageGuidelines(IUnknown** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetVirtualLayers(IMorVirtualLayers** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetUIManager(IMorUIManager** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetSelection(IMorSelection** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetNamedViews(IUnknown** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetReservedObject(IUnknown** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetUndoManager(IMorUndoManager** out) override { return E_NOTIMPL; }
    // The return value is a count, not an HRESULT, so the refusal is -1. A loop from 0 while the
    // index is below the count runs zero times, and -1 cannot be taken for a document with 0
    // pages.
    STDMETHODIMP_(int) GetPageCount() override { return -1; }
    STDMETHODIMP AddPage(int index) override { return E_NOTIMPL; }
    // *newIndex is not set, so a caller that ignores the result goes on with its own starting
    // value.
    STDMETHODIMP InsertPageFromRecord(int index, int* newIndex, const tagMORTRANSPORTHEADER* record) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddGuidelinesFromRecord(int index, const tagMORTRANSPORTHEADER* record) override { return E_NOTIMPL; }
    STDMETHODIMP DeletePage(int index) override { return E_NOTIMPL; }
    STDMETHODIMP RestorePage(tagMORDETACHEDPAGE* block) override { return E_NOTIMPL; }
    // DetachPage, RestorePage and FreeDetachedPage pass one block around. An override that
    // allocates it needs the other two as well: the inherited ones neither take the block over nor
    // free it, and it would leak.
    STDMETHODIMP DetachPage(int index, tagMORDETACHEDPAGE** block) override { return E_NOTIMPL; }
    STDMETHODIMP FreeDetachedPage(tagMORDETACHEDPAGE* block) override { return E_NOTIMPL; }
    // Draws nothing, so a bitmap selected into dc keeps its earlier pixels and a pixel comparison
    // sees the background unchanged.
    STDMETHODIMP RenderToDC(HDC dc, void* reserved, const RECT* destination, int page, const RECT* source,
                            const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType, DWORD flags, DWORD options,
                            const tagCOLORDATALITE* background, DWORD reserved2, BOOL progress) override
    {
        return E_NOTIMPL;
    }
    // Returns before touching the printer context, so no print job is started.
    STDMETHODIMP Print(HDC printer, tagDEVICETYPE* deviceType, void* printOptions, LONG_PTR value,
                       BOOL progress) override
    {
        return E_NOTIMPL;
    }
    // Neither bitmap is cleared or painted; a test that inspects them sees what it put there.
    STDMETHODIMP RenderToBitmaps(HBITMAP colour, HBITMAP mask, const RECT* destination, int page, const RECT* source,
                                 const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType, DWORD flags,
                                 DWORD options, const tagCOLORDATALITE* background, DWORD reserved,
                                 BOOL progress) override
    {
        return E_NOTIMPL;
    }
    // The METAFILEPICT is not filled, and its handle stays as the caller left it. Cleanup that
    // does not look at the result needs that handle set to null beforehand.
    STDMETHODIMP RenderToMetafile(METAFILEPICT* out, int page, const RECT* source, const RECT* reference, HRGN clip,
                                  tagDEVICETYPE* deviceType, DWORD flags, DWORD options, DWORD reserved,
                                  BOOL progress) override
    {
        return E_NOTIMPL;
    }
    // Independent of RenderToMetafile: a fake may override just one, and a caller that tries both
    // then sees one format succeed and the other fail.
    STDMETHODIMP RenderToEnhMetafile(HENHMETAFILE* out, int page, const RECT* source, const RECT* reference, HRGN clip,
                                     tagDEVICETYPE* deviceType, DWORD flags, DWORD options, DWORD reserved,
                                     BOOL progress) override
    {
        return E_NOTIMPL;
    }
    // The callback is dropped, not stored, so SetModified below has nothing to call. A fake that
    // checks change notifications has to override both.
    STDMETHODIMP SetModifiedCallback(KmfModifiedProc callback, int context) override { return E_NOTIMPL; }
    STDMETHODIMP SetModified(BOOL modified) override { return E_NOTIMPL; }
    // Takes no reference on object, so after the failure the caller still holds just what it held
    // before.
    STDMETHODIMP AddObject(IUnknown* object, int page, int layer, tagOBJECTDATA* out) override { return E_NOTIMPL; }
    STDMETHODIMP InsertObject(IUnknown* object, const tagOBJECTDATA* place, BOOL after, tagOBJECTDATA* out) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddObjectToView(IUnknown* object, IMorView* view, tagOBJECTDATA* out) override { return E_NOTIMPL; }
    // object is not const, yet it is left as it was: after the failure it still describes the old
    // place.
    STDMETHODIMP MoveObject(tagOBJECTDATA* object, const tagOBJECTDATA* target, BOOL after) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MoveObjectToLayer(tagOBJECTDATA* object, int layer) override { return E_NOTIMPL; }
    // There is no special case for an empty array: count 0 fails too. An override that wants empty
    // calls to succeed has to say so.
    STDMETHODIMP DeleteObjects(const tagOBJECTDATA* objects, int count) override { return E_NOTIMPL; }
    STDMETHODIMP ReinsertObjects(void* block) override { return E_NOTIMPL; }
    // The block is an untyped pointer, so the compiler cannot check that ReinsertObjects and
    // FreeDetachedObjects cast it back to the type made here. Override the three together.
    STDMETHODIMP DetachObjects(const tagOBJECTDATA* objects, int count, void** block) override { return E_NOTIMPL; }
    STDMETHODIMP FreeDetachedObjects(void* block) override { return E_NOTIMPL; }
    STDMETHODIMP GetTopGroupData(const tagOBJECTDATA* in, tagOBJECTDATA* out) override { return E_NOTIMPL; }
    STDMETHODIMP SimplifyGroup(const tagOBJECTDATA* group, int* count) override { return E_NOTIMPL; }
    STDMETHODIMP Ungroup(const tagOBJECTDATA* group) override { return E_NOTIMPL; }
    // Does not fall back to the input point: with in at (10, 20) and out at (0, 0), out is still
    // (0, 0) afterwards. An override that does no snapping has to copy in to out itself.
    STDMETHODIMP SnapPoint(IMorMapper* mapper, int page, const POINT* in, POINT* out, POINT* distance,
                           DWORD flags) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SnapPointToLine(IMorMapper* mapper, int page, const POINT* in, POINT* out, POINT* delta, DWORD flags,
                                 const POINT* a, const POINT* b) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetUnit(IMorUnit** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageRect(RECT* out) override { return E_NOTIMPL; }
    // A failure is not the same as a miss: hitCode and io are not written, so neither may be read
    // as a result.
    STDMETHODIMP HitTest(const POINT* point, int tolerance, int page, DWORD flags, tagOBJECTDATA* io,
                         int* hitCode) override
    {
        return E_NOTIMPL;
    }
    // The order is bounds2, bounds1, bounds3, while GetObjectBounds below takes kind1, kind2,
    // kind3. All are RECT pointers, so the compiler does not notice when an override mixes them
    // up.
    STDMETHODIMP GetPageObjectsBounds(int page, DWORD flags, RECT* bounds2, RECT* bounds1, RECT* bounds3) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetObjectBounds(const tagOBJECTDATA* object, RECT* kind1, RECT* kind2, RECT* kind3) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP GetObject(const tagOBJECTDATA* object, IUnknown** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetStatistics(tagMORDOCSTATISTICS* record) override { return E_NOTIMPL; }
    STDMETHODIMP CommitToolEdits() override { return E_NOTIMPL; }
    STDMETHODIMP OnNotify(int code, void* record) override { return E_NOTIMPL; }
};

// Kept apart from KmfNullDocument, so a fake takes on only what it needs. One that derives from
// both can serve them with a single set of IUnknown methods, but its QueryInterface must return
// the pointer of the base that was asked for.
class KmfNullDocumentViews : public IMorDocumentViews {
public:
    // A walk that stops on failure visits no view. Overriding this alone gives a walk of one view,
    // because the inherited GetNextView then fails.
    STDMETHODIMP GetFirstView(void** position, IMorView** view) override { return E_NOTIMPL; }
    STDMETHODIMP GetNextView(void** position, IMorView** view) override { return E_NOTIMPL; }
    STDMETHODIMP CommandAllViews(IMorView* except, int command, void* data) override { return E_NOTIMPL; }
    // Makes no view and leaves *view unwritten; the window is not touched.
    STDMETHODIMP AddPaintOnHWND(IMorView** view, HWND window, DWORD flags) override { return E_NOTIMPL; }
    // The bits are not kept, so a fake that reports a draw state has to override this and
    // ClearDrawStateBits together.
    STDMETHODIMP SetDrawStateBits(DWORD bits) override { return E_NOTIMPL; }
    STDMETHODIMP ClearDrawStateBits(DWORD bits) override { return E_NOTIMPL; }
    STDMETHODIMP SetRedrawQuality(int quality) override { return E_NOTIMPL; }
    STDMETHODIMP FindView(HWND window, IMorView** view) override { return E_NOTIMPL; }
    STDMETHODIMP RedrawRect(int page, const RECT* rect, LONG_PTR reserved) override { return E_NOTIMPL; }
    STDMETHODIMP RedrawAll() override { return E_NOTIMPL; }
    STDMETHODIMP Notify(int code, void* record) override { return E_NOTIMPL; }
};

// Holds no layers: a layer that a test adds through the inherited methods cannot be found, moved
// or read back later.
class KmfNullVirtualLayers : public IMorVirtualLayers {
public:
    STDMETHODIMP AddLayer(int after, int* newIndex, const int* codes, LONG_PTR* values, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FindOrAddLayer(int position, int* index, tagMORLAYERRECORD* record) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteLayer(int index) override { return E_NOTIMPL; }
    STDMETHODIMP MoveLayer(int from, int after) override { return E_NOTIMPL; }
    // first and last are not written. If a caller zeroes both and ignores the result, a loop from
    // first to last inclusive still visits layer 0, though no layer was reported.
    STDMETHODIMP GetLayerRange(int* first, int* last) override { return E_NOTIMPL; }
    // The failure does not mean that the parameter is unsupported; *settable stays unset and holds
    // no answer.
    STDMETHODIMP IsParamSupported(int layer, int code, int* settable) override { return E_NOTIMPL; }
    // Serves both directions through set, and both fail alike: nothing is stored when it is
    // nonzero, and values is not filled when it is zero.
    STDMETHODIMP LayerParams(BOOL set, int layer, const int* codes, LONG_PTR* values, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP LayerParamsList(BOOL set, const tagMORLAYERPARAMSLIST* list) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveLayer(int layer) override { return E_NOTIMPL; }
    STDMETHODIMP GetActiveLayer(int* layer) override { return E_NOTIMPL; }
    // The record is not cleared, and nothing given to SetSettings comes back here.
    STDMETHODIMP GetSettings(tagDOCUMENTSETTINGS* settings) override { return E_NOTIMPL; }
    STDMETHODIMP SetSettings(const tagDOCUMENTSETTINGS* settings) override { return E_NOTIMPL; }
    STDMETHODIMP ReinsertLayer(void* detached) override { return E_NOTIMPL; }
    // Shares its untyped block with ReinsertLayer and FreeDetachedLayer, so an override that
    // allocates needs all three.
    STDMETHODIMP DetachLayer(int index, void** detached) override { return E_NOTIMPL; }
    STDMETHODIMP FreeDetachedLayer(void* detached) override { return E_NOTIMPL; }
    // One method both opens and closes an update. Calls are not counted, so a fake that checks
    // their balance has to count begin up and the closing call down.
    STDMETHODIMP BeginEndUpdate(BOOL begin) override { return E_NOTIMPL; }
};

// KmfExchangeSelection builds on this class. It replaces the forward walk, most of the object list
// calls, Transform, Control and the notifications, and inherits the failure for commands such as
// Group, Duplicate and GetDataPacks.
class KmfNullSelection : public IMorSelection {
public:
    // The document pointer is not kept, so an override that needs its owner later has to store it.
    STDMETHODIMP Init(IUnknown* document) override { return E_NOTIMPL; }
    // With count 3, the three entries of states keep what the caller put there; they are not reset
    // to a disabled or default state.
    STDMETHODIMP GetCommandStates(const int* commands, const LONG_PTR* parameters, int count, int page, int layer,
                                  int* states) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SelectAll(int page) override { return E_NOTIMPL; }
    STDMETHODIMP ClearAll() override { return E_NOTIMPL; }
    STDMETHODIMP AddObject(const tagOBJECTDATA* object) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveObject(const tagOBJECTDATA* object) override { return E_NOTIMPL; }
    STDMETHODIMP InvertSelection(int page) override { return E_NOTIMPL; }
    STDMETHODIMP SelectAtPoint(int page, int x, int y, BOOL toggle) override { return E_NOTIMPL; }
    STDMETHODIMP SelectInRect(int page, const RECT* rect, BOOL add) override { return E_NOTIMPL; }
    STDMETHODIMP SelectLayer(int page, int layer, BOOL add) override { return E_NOTIMPL; }
    STDMETHODIMP DeselectLayer(int page, int layer) override { return E_NOTIMPL; }
    STDMETHODIMP SelectByType(int page, int variant, int count, const int* types) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteObjects() override { return E_NOTIMPL; }
    STDMETHODIMP AlignObjects(int operation, DWORD mode, int reference) override { return E_NOTIMPL; }
    STDMETHODIMP Duplicate(const tagTRANSFORMMATRIX2D* matrix) override { return E_NOTIMPL; }
    STDMETHODIMP MultipleCopy(IMorTransformPath* steps) override { return E_NOTIMPL; }
    STDMETHODIMP MultipleCopyOnCurve(int count, int rotate, int turnStart) override { return E_NOTIMPL; }
    STDMETHODIMP MoveToLayer(int layer) override { return E_NOTIMPL; }
    STDMETHODIMP ConvertToCurves() override { return E_NOTIMPL; }
    STDMETHODIMP ToFront() override { return E_NOTIMPL; }
    STDMETHODIMP ForwardOne() override { return E_NOTIMPL; }
    STDMETHODIMP ToBack() override { return E_NOTIMPL; }
    STDMETHODIMP BackwardOne() override { return E_NOTIMPL; }
    STDMETHODIMP Group() override { return E_NOTIMPL; }
    STDMETHODIMP Ungroup() override { return E_NOTIMPL; }
    STDMETHODIMP Combine() override { return E_NOTIMPL; }
    STDMETHODIMP Uncombine() override { return E_NOTIMPL; }
    STDMETHODIMP CreateBlend(int steps, int option) override { return E_NOTIMPL; }
    STDMETHODIMP Unblend() override { return E_NOTIMPL; }
    STDMETHODIMP SwapBlend() override { return E_NOTIMPL; }
    // The packs come back as an array of pointers with its length in count. An override that
    // allocates them needs FreeDataPacks too, and that has to release the packs as well as the
    // array.
    STDMETHODIMP GetDataPacks(tagMORTRANSPORTHEADER*** packs, int* count, DWORD kind, BOOL withoutStyleRefs) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FreeDataPacks(tagMORTRANSPORTHEADER** packs, int count) override { return E_NOTIMPL; }
    STDMETHODIMP ShapeOperation(int operation, BOOL keepSources, tagMORTRANSPORTHEADER** packs, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP LockObjects() override { return E_NOTIMPL; }
    STDMETHODIMP UnlockObjects() override { return E_NOTIMPL; }
    STDMETHODIMP UnlockAllOnPage(int page) override { return E_NOTIMPL; }
    // The record is handed out by pointer, not copied into the caller's memory, so an override
    // must point at storage that outlives the call.
    STDMETHODIMP GetInfo(tagMORSELECTIONINFO** info) override { return E_NOTIMPL; }
    STDMETHODIMP GetStartPoints(POINT* points, int capacity, int* count) override { return E_NOTIMPL; }
    STDMETHODIMP HitTest(const POINT* point, int tolerance) override { return E_NOTIMPL; }
    // E_NOTIMPL equals neither S_OK nor S_FALSE: a caller testing for S_OK reads it as not
    // selected, one testing against S_FALSE as selected.
    STDMETHODIMP IsSelected(const tagOBJECTDATA* object) override { return E_NOTIMPL; }
    STDMETHODIMP Perspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                             const POINT* d1, const POINT* d2, const POINT* d3) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override { return E_NOTIMPL; }
    STDMETHODIMP ClearTransformations() override { return E_NOTIMPL; }
    // *resume is left alone, so a caller that repeats while it is set has to stop on failure as
    // well, or it would loop forever.
    STDMETHODIMP DrawMarks(const tagTRANSFORMMATRIX2D* matrix, void** resume, HDC dc, IMorMapper* mapper) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ApplyParameters(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Control(int code) override { return E_NOTIMPL; }
    // Null is the end of a walk, so a loop over positions runs zero times. Overriding this without
    // GetNext gives a walk of exactly one item.
    STDMETHODIMP_(void*) GetFirst() override { return nullptr; }
    // The backward walk is separate from the forward one. KmfExchangeSelection does not override
    // it, so walking that selection from the end finds nothing even when it holds objects.
    STDMETHODIMP_(void*) GetLastTop() override { return nullptr; }
    STDMETHODIMP_(void*) GetNext(void* position, BOOL topLevel) override { return nullptr; }
    STDMETHODIMP_(void*) GetPrev(void* position, BOOL topLevel) override { return nullptr; }
    // KmfExchangeSelection overrides GetItemData but not this, so its positions lead to object
    // data and not to an object pointer.
    STDMETHODIMP GetItemObject(void* position, IUnknown** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemData(void* position, tagOBJECTDATA* out) override { return E_NOTIMPL; }
    // An object list is an untyped pointer that the same class has to make, read and free. An
    // override here needs FreeObjectList at least.
    STDMETHODIMP CreateObjectList(void* reserved, void** list) override { return E_NOTIMPL; }
    STDMETHODIMP GetObjectList(void* list, BOOL clearFirst) override { return E_NOTIMPL; }
    STDMETHODIMP SelectObjectList(void* list, BOOL clearFirst) override { return E_NOTIMPL; }
    STDMETHODIMP FreeObjectList(void* list) override { return E_NOTIMPL; }
    // Fails in KmfExchangeSelection too, which makes lists but does not combine them.
    STDMETHODIMP CombineObjectLists(void* first, void* second, void** out, int operation) override { return E_NOTIMPL; }
    STDMETHODIMP OnDocumentNotify(int code, void* record) override { return E_NOTIMPL; }
};

// Keeps no tools, capture, timers or lock count, so a test can derive from it and record only the
// calls it cares about.
class KmfNullToolHost : public IMorToolHost {
public:
    // The event is dropped and reaches no tool; a fake that checks events has to log them here and
    // in BroadcastEvent.
    STDMETHODIMP SendEvent(IUnknown* sender, int event, void* data) override { return E_NOTIMPL; }
    STDMETHODIMP InitTools() override { return E_NOTIMPL; }
    STDMETHODIMP BroadcastEvent(IUnknown* sender, int event, void* data) override { return E_NOTIMPL; }
    // No reference is taken on tool and *node is not written, so there is no node to pass to
    // RemoveTool afterwards.
    STDMETHODIMP StartTool(IMorTool* tool, const GUID* guid, void* data, void* reference, BOOL after,
                           void** node) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FindTool(IMorTool* tool, void** node) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveToolByKey(IMorTool* tool) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveTool(void* node) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentValue(void** node) override { return E_NOTIMPL; }
    // Capture is not tracked: ReleaseCapture fails the same way whether or not this was called
    // before.
    STDMETHODIMP SetCapture(IMorView* view) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseCapture(IMorView* view) override { return E_NOTIMPL; }
    // No timer is started and *id is not set, so no tick follows and there is no id to give to
    // KillTimer.
    STDMETHODIMP SetTimer(IMorView* view, UINT milliseconds, UINT* id) override { return E_NOTIMPL; }
    STDMETHODIMP KillTimer(IMorView* view, UINT id) override { return E_NOTIMPL; }
    // A caller that sets bits to 0 first and ignores the failure carries on as if no bit were set.
    STDMETHODIMP GetKeyState(DWORD* bits) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateToolMarks(IMorView* view, IMorTool* tool) override { return E_NOTIMPL; }
    STDMETHODIMP DrawToolMarks(IMorView* view, IMorTool* tool) override { return E_NOTIMPL; }
    // Both directions go through add. Nothing is counted, so a missing or surplus unlock goes
    // unnoticed here.
    STDMETHODIMP LockCounter(BOOL add) override { return E_NOTIMPL; }
};

// Has no window, mapper or document behind it; each getter fails and leaves its out parameter as
// it was.
class KmfNullView : public IMorView {
public:
    STDMETHODIMP GetDocument(IUnknown** out) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewUIManager(IMorUIManager** out, BOOL create) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessMessage(MSG* message) override { return E_NOTIMPL; }
    STDMETHODIMP Command(int code, void* data) override { return E_NOTIMPL; }
    STDMETHODIMP GetHWND(HWND* out) override { return E_NOTIMPL; }
    // No context is acquired, so nothing is owed to ReleaseDeviceDC. An override that does acquire
    // one has to override that method too, or the context is not given back.
    STDMETHODIMP GetDeviceDC(HDC* out) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDeviceDC(HDC dc) override { return E_NOTIMPL; }
    STDMETHODIMP SetDrawState(DWORD bits) override { return E_NOTIMPL; }
    STDMETHODIMP GetDrawState(DWORD* bits) override { return E_NOTIMPL; }
    STDMETHODIMP SetDrawStateBitsCtrlFilter(DWORD filter) override { return E_NOTIMPL; }
    STDMETHODIMP GetDrawStateBitsCtrlFilter(DWORD* filter) override { return E_NOTIMPL; }
    STDMETHODIMP SetRedrawQuality(int quality) override { return E_NOTIMPL; }
    STDMETHODIMP SetDeviceType(const tagDEVICETYPE* type) override { return E_NOTIMPL; }
    STDMETHODIMP GetDeviceType(tagDEVICETYPE* type) override { return E_NOTIMPL; }
    // The page is not remembered, so GetCurrentPage cannot report it; a fake with a current page
    // overrides both.
    STDMETHODIMP SetCurrentPage(int page) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPage(int* page) override { return E_NOTIMPL; }
    STDMETHODIMP SetClient(const RECT* rect) override { return E_NOTIMPL; }
    STDMETHODIMP GetClient(RECT* rect) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultMapper(IMorMapper** out) override { return E_NOTIMPL; }
    STDMETHODIMP CreateViewMapper(IMorMapper** out, BOOL linked) override { return E_NOTIMPL; }
    STDMETHODIMP Zoom(int mode, void* data) override { return E_NOTIMPL; }
    STDMETHODIMP GetZoomState(tagMORZOOMSTATE* state) override { return E_NOTIMPL; }
    STDMETHODIMP EnableScroll(HWND horizontal, int horizontalKind, HWND vertical, int verticalKind) override
    {
        return E_NOTIMPL;
    }
    // delta is not const, but it is not adjusted here, so it must not be read as the distance
    // really scrolled.
    STDMETHODIMP ScrollBy(SIZE* delta, int units) override { return E_NOTIMPL; }
    STDMETHODIMP ScrollEnd() override { return E_NOTIMPL; }
    STDMETHODIMP GetScrollData(void* data) override { return E_NOTIMPL; }
    // This is not an identity mapping: a point of (100, 50) stays as it is and userPoint is not
    // written. Code that needs usable coordinates needs an override of this, and of MapRect and
    // MapSize where it calls them.
    STDMETHODIMP MapPoint(POINT* point, void* userPoint, CMapper* units, BOOL toUser) override { return E_NOTIMPL; }
    STDMETHODIMP MapRect(RECT* rect, void* userRect, CMapper* units, BOOL toUser) override { return E_NOTIMPL; }
    STDMETHODIMP MapSize(SIZE* size, void* userSize, CMapper* units, BOOL toUser) override { return E_NOTIMPL; }
    STDMETHODIMP Update(const RECT* rect, HRGN region) override { return E_NOTIMPL; }
    STDMETHODIMP DrawDocument(const RECT* rect) override { return E_NOTIMPL; }
    STDMETHODIMP Synchronize() override { return E_NOTIMPL; }
    // Pairs with ReleaseDrawContext, which here releases nothing; an override that makes a context
    // has to replace both.
    STDMETHODIMP GetDrawContext(IMorDrawContext** out, int rop2, HDC dc) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDrawContext(IMorDrawContext* context) override { return E_NOTIMPL; }
    STDMETHODIMP OnCoreNotify(int code, void* record) override { return E_NOTIMPL; }
};

// Stores no groups or item states, so what a test adds or sets through the inherited methods
// cannot be read back.
class KmfNullUIManager : public IMorUIManager {
public:
    STDMETHODIMP Init(IUnknown* document, IUnknown* view, IUnknown* host) override { return E_NOTIMPL; }
    // Neither copies states nor writes *outRow, so the caller has no valid row for the calls that
    // take one.
    STDMETHODIMP AddGroup(REFGUID group, int count, DWORD* states, int clear, int* outRow) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RemoveGroup(int row) override { return E_NOTIMPL; }
    STDMETHODIMP FindGroup(REFGUID group, int* outRow) override { return E_NOTIMPL; }
    // Hands out a pointer to the states rather than a copy, so an override must keep that array
    // alive and in place while callers may use it.
    STDMETHODIMP GetGroupInfo(int row, DWORD** outStates) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemHandler(int row, int item, IUnknown* handler) override { return E_NOTIMPL; }
    STDMETHODIMP InvokeItem(int row, int item) override { return E_NOTIMPL; }
    // This and the two bit methods below change the same kind of state. Overriding only some of
    // them, or leaving out GetItemState, lets changes get lost without a build error.
    STDMETHODIMP SetItemState(int row, int item, DWORD state, int notify) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemStateBits(int row, int item, DWORD bits, int notify) override { return E_NOTIMPL; }
    STDMETHODIMP ClearItemStateBits(int row, int item, DWORD bits, int notify) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemState(int row, int item, DWORD* outState) override { return E_NOTIMPL; }
    // The command is not run, and notify has no effect, so a fake that checks commands has to
    // record row, item and argument itself.
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int notify) override { return E_NOTIMPL; }
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR argument) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateGroup(int row) override { return E_NOTIMPL; }
};

#pragma GCC diagnostic pop
