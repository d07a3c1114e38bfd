// The tool events that only the tools send each other, and the records of the
// core's events that the core's headers do not declare. Codes and records the
// core sends are in kmf/records/tool_events.h.
#pragma once

#include "kmf/records/tool_events.h"
#include "win/types.h"

struct IMorDataTransfer;

enum : int {
    TOOLEV_EDIT_OBJECT = 29,
    TOOLEV_PAUSE = 27,
    TOOLEV_RESUME = 28,
    TOOLEV_GIVE_POINTER = 300,
    TOOLEV_TAKE_POINTER = 301,
    TOOLEV_END_TOOL = 302,
    TOOLEV_RESUME_TOOL = 303,
    TOOLEV_FINISH = 304,
    TOOLEV_REMOVE_EYEDROPPER = 305,
    TOOLEV_CREATION_STARTS = 306,
    TOOLEV_HIDE_SELECTION = 307,
    TOOLEV_SHOW_SELECTION = 308,
    TOOLEV_RELEASE_NOT_TAKEN = 309,
    TOOLEV_PRESS_OFFERED = 310,
    TOOLEV_DOCUMENT_ACTIVATED = 410,
    TOOLEV_DOCUMENT_DEACTIVATED = 411,
    TOOLEV_OBJECTS_CHANGED = 425,
    TOOLEV_SELECTION_CHANGING = 430,
    TOOLEV_SELECTION_CHANGED = 431,
    TOOLEV_STYLE_QUERY = 432,
};

// Key codes of event 23.
enum : DWORD {
    TOOLKEYCODE_ESCAPE = 1,
    TOOLKEYCODE_ENTER = 2,
};

// Events 430 and 431.
struct tagEVSELECTIONDATA {
    DWORD cbSize;    // sizeof(tagEVSELECTIONDATA)
    DWORD dwVersion; // 1
    IUnknown* pSelection;
    int nFlag;
};

// Event 432: the application answers with the index of its current style of
// the kind (10 fill, 11 transparency, 12 pen, 13 shadow, 16 font), -1 for none.
struct tagEVSTYLEQUERYDATA {
    DWORD cbSize;    // sizeof(tagEVSTYLEQUERYDATA)
    DWORD dwVersion; // 1
    IMorDataTransfer* pDataTransfer;
    void* pContext;
    int nKind;
    int nAnswer; // -1 on sending
};

// Items of the document command bar and the view command bar that a running
// gesture shows.
enum : int {
    DOCITEM_POSITION = 109,
    DOCITEM_SIZE = 110,
    DOCITEM_VALUE = 111,
    DOCITEM_INT_VALUE = 112,
    DOCITEM_DRAG_ENDED = 113,
    VIEWITEM_DRAG_START = 31,
    VIEWITEM_DRAG_POINT = 32,
};
