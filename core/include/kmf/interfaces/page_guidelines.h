// IMorPageGuidelines: the unbounded guidelines of one page at a time, listed,
// added, changed, deleted and found through a page cursor. Margin lines
// (bounded guidelines) are neither listed nor found. Slot order is part of
// the interface.
#pragma once

#include "win/unknwn.h"

class CStdNode;

// A page cursor: made by OpenPage, owned by the caller until ClosePage.
struct tagMORGUIDECURSOR;

// The record of the guideline tool events (437 added, 438 deleted, 439 and
// 440 around a change).
struct tagMORGUIDEEVENT {
    DWORD cbSize; // 16 on 32-bit builds; sizeof(tagMORGUIDEEVENT)
    DWORD dwReserved;
    LONG nPage;
    CStdNode* pNode;
};

enum : int {
    GUIDEEVENT_ADDED = 437,
    GUIDEEVENT_DELETED = 438,
    GUIDEEVENT_CHANGING = 439,
    GUIDEEVENT_CHANGED = 440,
};

struct IMorPageGuidelines : IUnknown {
    // page: absolute index, 0 the master page.
    STDMETHOD(OpenPage)(int page, tagMORGUIDECURSOR** cursor) PURE;
    STDMETHOD(ClosePage)(tagMORGUIDECURSOR* cursor) PURE;
    STDMETHOD(Reset)(tagMORGUIDECURSOR* cursor) PURE;
    // S_FALSE at the end, outputs untouched; null outputs allowed.
    STDMETHOD(Next)(tagMORGUIDECURSOR* cursor, CStdNode** node, int* horizontal, int* position) PURE;
    STDMETHOD(Add)(tagMORGUIDECURSOR* cursor, int horizontal, int position, CStdNode** node) PURE;
    STDMETHOD(Delete)(tagMORGUIDECURSOR* cursor, CStdNode* node) PURE;
    STDMETHOD(Set)(tagMORGUIDECURSOR* cursor, CStdNode* node, int horizontal, int position) PURE;
    STDMETHOD(Get)(tagMORGUIDECURSOR* cursor, CStdNode* node, int* horizontal, int* position) PURE;
    // range in document units; S_FALSE and a null node when none is near.
    STDMETHOD(Find)(tagMORGUIDECURSOR* cursor, POINT* point, int range, CStdNode** node) PURE;
};
