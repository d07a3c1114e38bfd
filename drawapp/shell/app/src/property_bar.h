// The context property bar: the Alternate toolbar rebuilt for the active
// tool and its mode from a fixed table of places, with the property
// controls placed on the places a mode gives them.
#pragma once

#include "mfc/bars.h"

// The toolbar button states the platform's bars leave out.
#ifndef TBBS_PRESSED
#define TBBS_PRESSED (TBSTATE_PRESSED << 8)
#endif
#ifndef TBBS_HIDDEN
#define TBBS_HIDDEN (TBSTATE_HIDDEN << 8)
#endif

class CExeView;
struct IMorUIManager;

namespace kdraw {

class FrameBars;

// The document command group's values the layout follows.
struct PropertyBarValues {
    int tool = 2;      // item 0
    int stdShape = 0;  // item 5
    int editMode = -1; // item 2
    int curveTool = 0; // item 4
    int textTool = 0;  // item 6
    int shapeMode = 0; // item 3
    int item64 = 0;
    int item94 = 0;
};

// One entry of the button table: the tool, the place on the bar, the
// button's command (0 for a gap), separator or button, its image or width,
// and the view group item its state comes from (-1: none).
struct PropertyBarEntry {
    int tool;
    int position;
    UINT command;
    bool separator;
    int imageOrWidth;
    int viewItem;
};

// Toolbar state bits of an entry: 0 without a state source, else built
// from the view group's state word (8 without a view).
UINT GetPropertyBarItemState(const PropertyBarEntry& entry, const CExeView* view);

// Rebuilds the Alternate bar of frame's bars (the main frame's or the
// in-place frame's). photoBridge: the document's UI manager knows the
// photo-enhancement group.
void SetupPropertyBar(FrameBars* frame, const PropertyBarValues& values, const CExeView* view, bool photoBridge);

} // namespace kdraw
