// What the curve edit tool and the star's node mode share over the node
// list: the end of a node action at the release, framed by what the action
// was, the arrow keys' nudges of the selected nodes, and CNodeEditing, the
// node mode's cursors, commands and keys.
#pragma once

#include "win/types.h"

#include <functional>

class CNodeList;
struct IMorUIManager;
struct IMorView;

namespace kedit {

struct NodeEditHooks {
    std::function<void()> hideMarks;   // the tool's marks off every view
    std::function<void()> showMarks;   // and on again
    std::function<void()> apply;       // the edited paths written as one step
    std::function<void()> redrawMarks; // the changed node marks redrawn
};

// The node mode of an edit tool over its node list. Ctrl over a node turns
// the cursor into the control-point cursor until its release or a segment
// drag; elsewhere, and while dragging, it presses the constrain item instead
// (restoreConstrain: pressed again at the release).
class CNodeEditing {
public:
    CNodeEditing(CNodeList& list, NodeEditHooks hooks, HCURSOR side, HCURSOR corner, HCURSOR control, HCURSOR node);

    // The hover cursor for the node list's hit code (4 a node, 3 a control
    // point, 2 a curve segment, 1 a line segment, 0 nothing).
    void Hover(int hit, HCURSOR* cursor) const;
    // The release ended a node action: 0 when it changed the paths, 1 when
    // the click goes on.
    HRESULT FinishAction(DWORD keys, IMorUIManager* ui, HCURSOR* cursor);
    // The document bar's add, to-line, to-curve and node-type items; false
    // for another item.
    bool Command(int item, IMorUIManager* ui);
    // The view bar's select-all and deselect-all items; false for another.
    bool SelectionCommand(int item, IMorUIManager* ui);
    // Tab adds nodes, the arrow keys nudge; false for another key, else the
    // key's result in *result.
    bool Key(DWORD code, DWORD keys, IMorUIManager* ui, HRESULT* result);
    // A double click on a segment: a node inserted there and the change
    // written; false (the marks shown again) when no segment is under it.
    bool InsertNode(IMorView* view, POINT viewPoint, IMorUIManager* ui);
    // Ctrl pressed and released; pressConstrain presses the constrain item.
    void CtrlDown(bool dragging, HCURSOR* cursor, BOOL* restoreConstrain, const std::function<void()>& pressConstrain);
    void CtrlUp(bool dragging, HCURSOR* cursor, BOOL* restoreConstrain, const std::function<void()>& pressConstrain);
    // The command's change written, or the hidden marks shown again.
    void Written(int changed) const;

    HCURSOR controlCursor, nodeCursor;
    BOOL ctrlCursor = FALSE;
    BOOL ctrlUsed = FALSE;
    int nodeType = 0;

private:
    CNodeList& m_list;
    NodeEditHooks m_hooks;
    HCURSOR m_side, m_corner;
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
