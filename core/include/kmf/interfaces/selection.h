// IMorSelection: the selection of a document (one page's selected objects,
// their summary and the edit commands on them), in slot order, with the
// records its callers read: the summary, the change event, the object lists.
#pragma once

#include <cstddef>

#include "kmf/records/document.h"
#include "kmf/records/matrix.h"
#include "kmf/records/styles.h"
#include "win/unknwn.h"

struct IMorMapper;
struct IMorUIManager;
struct IMorTransformPath;

// Codes of IMorSelection::Control.
enum : int {
    SELCTRL_UNHOLD = 1,      // quiet counter -1
    SELCTRL_HOLD = 2,        // quiet counter +1: no progress display
    SELCTRL_BEGIN_BATCH = 3, // one change event pair around several calls
    SELCTRL_END_BATCH = 4,
    SELCTRL_LEAVE_RECOMPUTE = 5, // recompute-suspension counter -1 (recomputes at 0)
    SELCTRL_ENTER_RECOMPUTE = 6, // +1: object changes leave the summary alone
    SELCTRL_ENTER_REBUILD = 7,   // filter-bypass counter +1: every object qualifies
    SELCTRL_LEAVE_REBUILD = 8,   // -1; at 0 the selection is filtered again
};

// The change that the summary's dwChange names last.
enum : DWORD {
    SELCHANGE_FAILED = 1,
    SELCHANGE_SELECT_ALL = 2,
    SELCHANGE_CLEAR = 3,
    SELCHANGE_ADD = 4,
    SELCHANGE_REMOVE = 5,
    SELCHANGE_INVERT = 6,
    SELCHANGE_AT_POINT = 7,
    SELCHANGE_IN_RECT = 8,
    SELCHANGE_LAYER = 9,
    SELCHANGE_DESELECT_LAYER = 10,
    SELCHANGE_BY_TYPE = 11,
    SELCHANGE_DELETE = 12,
    SELCHANGE_ALIGN = 13,
    SELCHANGE_DUPLICATE = 14,
    SELCHANGE_MULTIPLE_COPY = 15,
    SELCHANGE_COPY_ON_CURVE = 16,
    SELCHANGE_TO_LAYER = 17,
    SELCHANGE_TO_CURVES = 18,
    SELCHANGE_TO_FRONT = 19,
    SELCHANGE_FORWARD_ONE = 20,
    SELCHANGE_TO_BACK = 21,
    SELCHANGE_BACKWARD_ONE = 22,
    SELCHANGE_GROUP = 23,
    SELCHANGE_UNGROUP = 24,
    SELCHANGE_COMBINE = 25,
    SELCHANGE_UNCOMBINE = 26,
    SELCHANGE_UNBLEND = 28,
    SELCHANGE_SWAP_BLEND = 29,
    SELCHANGE_PACKS_OUT = 30,
    SELCHANGE_PACKS_BACK = 31,
    SELCHANGE_SHAPE_OPERATION = 32,
    SELCHANGE_LOCK = 33,
    SELCHANGE_UNLOCK = 34,
    SELCHANGE_UNLOCK_PAGE = 35,
    SELCHANGE_PERSPECTIVE = 36,
    SELCHANGE_TRANSFORM = 37,
    SELCHANGE_CLEAR_TRANSFORMS = 38,
    SELCHANGE_PARAMETERS = 39,
    SELCHANGE_BATCH_BEGUN = 40,
    SELCHANGE_BATCH_ENDED = 41,
    SELCHANGE_LIST_SELECTED = 43,
    SELCHANGE_LAYER_DROPPED = 44,
    SELCHANGE_DELETED_DROPPED = 45,
    SELCHANGE_RECOMPUTED = 46,
};

// The selection's summary as GetInfo hands it out (read-only). Fifty fields
// in this order; the tools read them by position.
struct tagMORSELECTIONINFO {
    DWORD cbSize; // sizeof(tagMORSELECTIONINFO)
    DWORD dwSerial;
    DWORD dwChange; // SELCHANGE_*
    LONG nPage;
    RECT rcBounds;      // geometric bounds of the top-level objects
    RECT rcOuterBounds; // with their outlines
    LONG nCount;        // items, group members and ends included
    LONG bMultiLayer;
    LONG nLayer; // -1 when none or several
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
static_assert(offsetof(tagMORSELECTIONINFO, dwSerial) == 4 && offsetof(tagMORSELECTIONINFO, dwChange) == 8 &&
              offsetof(tagMORSELECTIONINFO, nPage) == 12 && offsetof(tagMORSELECTIONINFO, rcBounds) == 16 &&
              offsetof(tagMORSELECTIONINFO, rcOuterBounds) == 32 && offsetof(tagMORSELECTIONINFO, nCount) == 48 &&
              offsetof(tagMORSELECTIONINFO, bMultiLayer) == 52 && offsetof(tagMORSELECTIONINFO, nLayer) == 56 &&
              offsetof(tagMORSELECTIONINFO, nInTopGroup) == 60 && offsetof(tagMORSELECTIONINFO, nMembers) == 64 &&
              offsetof(tagMORSELECTIONINFO, nNestedGroups) == 68 && offsetof(tagMORSELECTIONINFO, nGroups) == 72 &&
              offsetof(tagMORSELECTIONINFO, nTop) == 76 && offsetof(tagMORSELECTIONINFO, bLinePointsValid) == 80 &&
              offsetof(tagMORSELECTIONINFO, ptLine) == 84 && offsetof(tagMORSELECTIONINFO, bQuiet) == 100 &&
              offsetof(tagMORSELECTIONINFO, nTypeSlots) == 104 && offsetof(tagMORSELECTIONINFO, nTypeCounts) == 108 &&
              offsetof(tagMORSELECTIONINFO, nGroupedTypeCounts) == 152 &&
              offsetof(tagMORSELECTIONINFO, pPageNode) ==
                  (196 + alignof(CStdNode*) - 1) / alignof(CStdNode*) * alignof(CStdNode*));

// Tool events 430 and 431 announce a change before and after; the record is
// the same for both.
enum : int {
    SELEVENT_CHANGING = 430,
    SELEVENT_CHANGED = 431,
};
struct IMorSelection;
struct tagMORSELECTIONEVENT {
    DWORD cbSize; // sizeof(tagMORSELECTIONEVENT)
    DWORD dwKind; // 1
    IMorSelection* pSelection;
    BOOL bNotEmpty; // the selection has at least one item
};

// Object lists (CreateObjectList ... CombineObjectLists): records of object
// addresses in a two-ended list.
struct tagOBJECTDATANODE {
    tagOBJECTDATA data;
    tagOBJECTDATANODE* pPrev;
    tagOBJECTDATANODE* pNext;
};
struct tagOBJECTDATALIST {
    tagOBJECTDATANODE* pFirst;
    tagOBJECTDATANODE* pLast;
};
// Operations of CombineObjectLists.
enum : int {
    OBJLIST_COPY = 2,
    OBJLIST_CONCATENATE = 4,
};

// Command ids of GetCommandStates: the methods of slots 3-38 (id = slot - 3)
// and 43-54 (id = slot - 7). States: 1 can run, 2 cannot.
enum : int {
    SELCMD_INIT = 0,
    SELCMD_GET_COMMAND_STATES = 1,
    SELCMD_SELECT_ALL = 2,
    SELCMD_CLEAR_ALL = 3,
    SELCMD_ADD_OBJECT = 4,
    SELCMD_REMOVE_OBJECT = 5,
    SELCMD_INVERT = 6,
    SELCMD_SELECT_AT_POINT = 7,
    SELCMD_SELECT_IN_RECT = 8,
    SELCMD_SELECT_LAYER = 9,
    SELCMD_DESELECT_LAYER = 10,
    SELCMD_SELECT_BY_TYPE = 11,
    SELCMD_DELETE = 12,
    SELCMD_ALIGN = 13,
    SELCMD_DUPLICATE = 14,
    SELCMD_MULTIPLE_COPY = 15,
    SELCMD_COPY_ON_CURVE = 16,
    SELCMD_MOVE_TO_LAYER = 17,
    SELCMD_TO_CURVES = 18,
    SELCMD_TO_FRONT = 19,
    SELCMD_FORWARD_ONE = 20,
    SELCMD_TO_BACK = 21,
    SELCMD_BACKWARD_ONE = 22,
    SELCMD_GROUP = 23,
    SELCMD_UNGROUP = 24,
    SELCMD_COMBINE = 25,
    SELCMD_UNCOMBINE = 26,
    SELCMD_CREATE_BLEND = 27,
    SELCMD_UNBLEND = 28,
    SELCMD_SWAP_BLEND = 29,
    SELCMD_GET_DATA_PACKS = 30,
    SELCMD_FREE_DATA_PACKS = 31,
    SELCMD_SHAPE_OPERATION = 32,
    SELCMD_LOCK = 33,
    SELCMD_UNLOCK = 34,
    SELCMD_UNLOCK_PAGE = 35,
    SELCMD_PERSPECTIVE = 36,
    SELCMD_TRANSFORM = 37,
    SELCMD_CLEAR_TRANSFORMS = 38,
    SELCMD_DRAW_MARKS = 39,
    SELCMD_APPLY_PARAMETERS = 40,
    SELCMD_CONTROL = 41,
    SELCMD_GET_FIRST = 42,
    SELCMD_COUNT = 48,
};
enum : int {
    SELSTATE_ENABLED = 1,
    SELSTATE_GREYED = 2,
};

// Operations of ShapeOperation.
enum : int {
    SHAPEOP_WELD = 0,
    SHAPEOP_TRIM = 1,
    SHAPEOP_INTERSECT = 2,
};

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
    // The data records of the selected top-level objects, in document order:
    // a new array of count records (the caller gives both back with
    // FreeDataPacks), each holding references on the styles it names.
    STDMETHOD(GetDataPacks)(tagMORTRANSPORTHEADER*** packs, int* count, DWORD kind, BOOL withoutStyleRefs) PURE;
    STDMETHOD(FreeDataPacks)(tagMORTRANSPORTHEADER** packs, int count) PURE;
    // SHAPEOP_*; packs are the trimming shapes of SHAPEOP_TRIM (kind 54).
    STDMETHOD(ShapeOperation)(int operation, BOOL keepSources, tagMORTRANSPORTHEADER** packs, int count) PURE;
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
    // resume: the caller's cookie (null: draw everything at once); 0 starts a
    // pass, a list position resumes one, -1 marks a finished one.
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
