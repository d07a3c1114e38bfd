// IMorSelection: the selection of a document (one page's selected objects,
// their summary and the edit commands on them), in slot order.
#pragma once

#include "kmf/records/document.h"
#include "kmf/records/matrix.h"
#include "win/unknwn.h"

struct IMorMapper;
struct IMorUIManager;
struct IMorTransformPath;

// Codes of IMorSelection::Control.
enum : int {
    SELCTRL_UNHOLD = 1,
    SELCTRL_HOLD = 2,
    SELCTRL_BEGIN_BATCH = 3,
    SELCTRL_END_BATCH = 4,
    SELCTRL_LEAVE_RECOMPUTE = 5,
    SELCTRL_ENTER_RECOMPUTE = 6,
    SELCTRL_ENTER_REBUILD = 7,
    SELCTRL_LEAVE_REBUILD = 8,
};

// The selection's summary as GetInfo hands it out (read-only).
struct tagMORSELECTIONINFO {
    DWORD cbSize; // sizeof(tagMORSELECTIONINFO)
    DWORD dwSerial;
    DWORD dwChange;
    LONG nPage;
    RECT rcBounds;      // geometric bounds of the top-level objects
    RECT rcOuterBounds; // with their outlines
    LONG nCount;        // items, group members and ends included
    LONG bMultiLayer;
    LONG nLayer;
    LONG nInTopGroup;
    LONG nMembers;
    LONG nNestedGroups;
    LONG nGroups;
    LONG nTop;
    LONG bLinePointsValid;
    POINT ptLine[2];
    LONG bQuiet;
    LONG nTypeSlots; // kObjectTypeSlots
    LONG nTypeCounts[kObjectTypeSlots];
    LONG nGroupedTypeCounts[kObjectTypeSlots];
    CStdNode* pPageNode;
};
static_assert(offsetof(tagMORSELECTIONINFO, nCount) == 48 && offsetof(tagMORSELECTIONINFO, nTypeCounts) == 108 &&
              offsetof(tagMORSELECTIONINFO, pPageNode) >= 196);

struct IMorSelection : IUnknown {
    STDMETHOD(Init)(IUnknown* document) PURE;
    STDMETHOD(GetCommandStates)
    (const int* commands, const LONG_PTR* parameters, int count, int page, int layer, int* states) PURE;
    STDMETHOD(SelectAll)(int page) PURE;
    STDMETHOD(ClearAll)() PURE;
    STDMETHOD(AddObject)(const tagOBJECTDATA* object) PURE;
    STDMETHOD(RemoveObject)(const tagOBJECTDATA* object) PURE;
    STDMETHOD(InvertSelection)(int page) PURE;
    STDMETHOD(SelectAtPoint)(int page, int x, int y, BOOL toggle) PURE;
    STDMETHOD(SelectInRect)(int page, const RECT* rect, BOOL add) PURE;
    STDMETHOD(SelectLayer)(int page, int layer, BOOL add) PURE;
    STDMETHOD(DeselectLayer)(int page, int layer) PURE;
    STDMETHOD(SelectByType)(int page, int variant, int count, const int* types) PURE;
    STDMETHOD(DeleteObjects)() PURE;
    STDMETHOD(AlignObjects)(int operation, DWORD mode, int reference) PURE;
    STDMETHOD(Duplicate)(const tagTRANSFORMMATRIX2D* matrix) PURE;
    STDMETHOD(MultipleCopy)(IMorTransformPath* steps) PURE;
    STDMETHOD(MultipleCopyOnCurve)(int count, int rotate, int turnStart) PURE;
    STDMETHOD(MoveToLayer)(int layer) PURE;
    STDMETHOD(ConvertToCurves)() PURE;
    STDMETHOD(ToFront)() PURE;
    STDMETHOD(ForwardOne)() PURE;
    STDMETHOD(ToBack)() PURE;
    STDMETHOD(BackwardOne)() PURE;
    STDMETHOD(Group)() PURE;
    STDMETHOD(Ungroup)() PURE;
    STDMETHOD(Combine)() PURE;
    STDMETHOD(Uncombine)() PURE;
    STDMETHOD(CreateBlend)(int steps, int option) PURE;
    STDMETHOD(Unblend)() PURE;
    STDMETHOD(SwapBlend)() PURE;
    STDMETHOD(GetDataPacks)(void** packs, int* count) PURE;
    STDMETHOD(FreeDataPacks)(void* packs) PURE;
    STDMETHOD(ShapeOperation)(int operation, BOOL keepSources, void* packs, int count) PURE;
    STDMETHOD(LockObjects)() PURE;
    STDMETHOD(UnlockObjects)() PURE;
    STDMETHOD(UnlockAllOnPage)(int page) PURE;
    // 0 when something is selected, 1 when nothing is.
    STDMETHOD(GetInfo)(tagMORSELECTIONINFO** info) PURE;
    STDMETHOD(GetStartPoints)(POINT* points, int capacity, int* count) PURE;
    STDMETHOD(HitTest)(const POINT* point, int tolerance) PURE;
    STDMETHOD(IsSelected)(const tagOBJECTDATA* object) PURE;
    STDMETHOD(Perspective)
    (const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0, const POINT* d1,
     const POINT* d2, const POINT* d3) PURE;
    STDMETHOD(Transform)(const tagTRANSFORMMATRIX2D* matrix) PURE;
    STDMETHOD(ClearTransformations)() PURE;
    STDMETHOD(DrawMarks)(const tagTRANSFORMMATRIX2D* matrix, void** resume, HDC dc, IMorMapper* mapper) PURE;
    STDMETHOD(ApplyParameters)(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e) PURE;
    // SELCTRL_*; E_INVALIDARG for another code.
    STDMETHOD(Control)(int code) PURE;
    STDMETHOD_(void*, GetFirst)() PURE;
    STDMETHOD_(void*, GetLastTop)() PURE;
    STDMETHOD_(void*, GetNext)(void* position, BOOL topLevel) PURE;
    STDMETHOD_(void*, GetPrev)(void* position, BOOL topLevel) PURE;
    STDMETHOD(GetItemObject)(void* position, IUnknown** out) PURE;
    STDMETHOD(GetItemData)(void* position, tagOBJECTDATA* out) PURE;
    STDMETHOD(CreateObjectList)(void* reserved, void** list) PURE;
    STDMETHOD(GetObjectList)(void* list, BOOL clearFirst) PURE;
    STDMETHOD(SelectObjectList)(void* list, BOOL clearFirst) PURE;
    STDMETHOD(FreeObjectList)(void* list) PURE;
    STDMETHOD(CombineObjectLists)(void* first, void* second, void** out, int operation) PURE;
    // Keeps the selection consistent with a document notification.
    STDMETHOD(OnDocumentNotify)(int code, void* record) PURE;
};
