// What the curve edit tool and the star's node mode share over the node
// list: the end of a node action at the release, framed by what the action
// was, and the arrow keys' nudges of the selected nodes.
#pragma once

#include "win/types.h"

#include <functional>

class CNodeList;
struct IMorUIManager;

namespace kedit {

struct NodeEditHooks {
    std::function<void()> hideMarks;   // the tool's marks off every view
    std::function<void()> showMarks;   // and on again
    std::function<void()> apply;       // the edited paths written as one step
    std::function<void()> redrawMarks; // the changed node marks redrawn
};

// The node list's action ended: a node move or a segment drag is written, a
// band redraws the marks when it changed the selection, a click on a segment
// redraws the marks. 0 when nothing changed. segmentDragged tells a segment
// drag.
int EndNodeAction(CNodeList& list, DWORD keys, IMorUIManager* ui, const NodeEditHooks& hooks, bool* segmentDragged);

// The application's nudge distance (items 34 and 35 of its settings group).
LONG NudgeStep(bool large);

// Arrow key codes 11-14 move the selected nodes by the nudge step (the large
// one with Ctrl; Shift keeps the control points): nothing without selected
// nodes, with a step of 0 or while a window holds the mouse. True when the
// nodes moved and the change was written.
bool NudgeNodes(CNodeList& list, DWORD keys, DWORD code, IMorUIManager* ui, const NodeEditHooks& hooks);

} // namespace kedit
