// Records of a view's zoom and scrolling (IMorView::Zoom, GetScrollData).
#pragma once

#include "kmf/records/document.h"
#include "win/types.h"

#include <cstddef>

// Zoom modes of IMorView::Zoom beyond the two the view interface names.
enum : int {
    VIEWZOOM_SHEET = 0,
    VIEWZOOM_PAGE_ONCE = 2,
    VIEWZOOM_OBJECTS = 3,
    VIEWZOOM_OBJECTS_TIGHT = 4,
    VIEWZOOM_SELECTION = 5,
    VIEWZOOM_PLUS = 6,
    VIEWZOOM_MINUS = 7,
    VIEWZOOM_PREVIOUS = 8,
    VIEWZOOM_PLUS_AT = 9,
    VIEWZOOM_PLUS2_AT = 10,
    VIEWZOOM_OUT_AT = 11,
    VIEWZOOM_RECT = 12,
    VIEWZOOM_RECT_TIGHT = 13,
    VIEWZOOM_TOGGLE_AT = 14,
    VIEWZOOM_TOGGLE2_AT = 15,
    VIEWZOOM_LAST = 16,
};

// Step inputs (pixels, 0 = default) first, then what GetScrollData fills
// (database units; a needed flag is 1 when the client is smaller than the
// sheet that way).
struct tagSCROLLDATA {
    LONG nVPageIn;
    LONG nVLineIn;
    LONG nHPageIn;
    LONG nHLineIn;
    LONG bHNeeded;
    LONG bVNeeded;
    LONG nSheetLeft;
    LONG nSheetRight;
    LONG nHPage;
    LONG nHLine;
    LONG nClientWidth;
    LONG nSheetTop;
    LONG nSheetBottom;
    LONG nVPage;
    LONG nVLine;
    LONG nClientHeight;
    LONG nViewLeft;
    LONG nViewTop;
};
static_assert(sizeof(tagSCROLLDATA) == 72 && offsetof(tagSCROLLDATA, nViewTop) == 68);

// What a zoom mode reads: a point (modes 9, 10, 11, 14, 15), a rectangle
// in database units (12, 13) or a zoom state (16).
union tagMORZOOMDATA {
    POINT point;
    RECT rect;
    tagMORZOOMSTATE state;
};
