// The node actions' ends and the nudges.
#include "node_editing.h"

#include "kedit/edit_tool_base.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "ktools/node_list.h"
#include "win/user.h"

#include <utility>

namespace kedit {

int EndNodeAction(CNodeList& list, DWORD keys, IMorUIManager* ui, const NodeEditHooks& hooks, bool* segmentDragged)
{
    if (segmentDragged) *segmentDragged = false;
    int changed = 0;
    if (list.m_bNodeDragActive) {
        hooks.hideMarks();
        changed = list.OnButtonUp(keys, ui);
        hooks.apply();
    } else if (list.m_bBandActive) {
        changed = list.OnButtonUp(keys, ui);
        if (changed) hooks.redrawMarks();
    } else if (list.m_bSegmentDragActive) {
        hooks.hideMarks();
        changed = list.OnButtonUp(keys, ui);
        hooks.apply();
        if (segmentDragged) *segmentDragged = true;
    } else if (list.m_bSegmentPressArmed) {
        hooks.hideMarks();
        changed = list.OnButtonUp(keys, ui);
        hooks.showMarks();
    } else {
        changed = list.OnButtonUp(keys, ui);
    }
    return changed;
}

LONG NudgeStep(bool large)
{
    IMorUIManager* global = KmfGetGlobalUIManager(FALSE);
    if (!global) return 0;
    LONG step = 0;
    int row = -1;
    if (SUCCEEDED(global->FindGroup(GUID_AppSettingsGroup, &row)))
        global->QueryItem(row, large ? 35 : 34, reinterpret_cast<LONG_PTR>(&step));
    global->Release();
    return step;
}

bool NudgeNodes(CNodeList& list, DWORD keys, DWORD code, IMorUIManager* ui, const NodeEditHooks& hooks)
{
    if (code < 11 || code > 14) return false;
    const bool ctrl = (keys & (2u | 32u)) != 0, shift = (keys & (1u | 16u)) != 0;
    const LONG step = NudgeStep(ctrl);
    if (list.m_nSelectedCount <= 0 || step == 0 || GetCapture() != nullptr) return false;
    const POINT offsets[4] = {{-step, 0}, {step, 0}, {0, -step}, {0, step}};
    hooks.hideMarks();
    list.MoveSelectedNodes(offsets[code - 11], shift ? TRUE : FALSE);
    list.UpdateSingleNodeType();
    list.UpdateCommandBar(ui);
    hooks.apply();
    return true;
}

CNodeEditing::CNodeEditing(CNodeList& list, NodeEditHooks hooks, HCURSOR side, HCURSOR corner, HCURSOR control,
                           HCURSOR node)
    : controlCursor(control), nodeCursor(node), m_list(list), m_hooks(std::move(hooks)), m_side(side), m_corner(corner)
{}

void CNodeEditing::Hover(int hit, HCURSOR* cursor) const
{
    switch (hit) {
    case 0: *cursor = nullptr; break;
    case 4:
        if (!ctrlCursor) *cursor = nodeCursor;
        break;
    case 3: *cursor = controlCursor; break;
    case 2: *cursor = m_side; break;
    case 1: *cursor = m_corner; break;
    default: break;
    }
}

HRESULT CNodeEditing::FinishAction(DWORD keys, IMorUIManager* ui, HCURSOR* cursor)
{
    bool segmentDragged = false;
    const int changed = EndNodeAction(m_list, keys, ui, m_hooks, &segmentDragged);
    if (segmentDragged && ctrlCursor) {
        *cursor = controlCursor;
        ctrlCursor = FALSE;
        ctrlUsed = TRUE;
    }
    return changed ? 0 : 1;
}

void CNodeEditing::Written(int changed) const
{
    if (changed)
        m_hooks.apply();
    else
        m_hooks.showMarks();
}

bool CNodeEditing::Command(int item, IMorUIManager* ui)
{
    switch (item) {
    case NODEITEM_ADD:
        m_hooks.hideMarks();
        Written(m_list.AddNodesToSelectedSegments(ui));
        return true;
    case NODEITEM_TO_LINE:
        m_hooks.hideMarks();
        Written(m_list.FlagSelectedNodes(ui));
        return true;
    case NODEITEM_TO_BEZIER:
        m_hooks.hideMarks();
        Written(m_list.ConvertSelectedToCurves(ui));
        return true;
    case NODEITEM_NO_TYPE + 1:
    case NODEITEM_NO_TYPE + 2: {
        const int type = item - NODEITEM_NO_TYPE;
        // The node list names the single node's type itself while it
        // refreshes the bar: nothing is changed then.
        const bool ownRefresh = m_list.m_bUpdatingCommandBar != 0;
        if (!ownRefresh) m_hooks.hideMarks();
        const int changed = ownRefresh ? 0 : m_list.SetNodeType(type);
        nodeType = type;
        if (changed)
            m_hooks.apply();
        else if (!ownRefresh)
            m_hooks.showMarks();
        return true;
    }
    case NODEITEM_NO_TYPE + 3: nodeType = 3; return true;
    default: return false;
    }
}

bool CNodeEditing::SelectionCommand(int item, IMorUIManager* ui)
{
    if (item != EDITITEM_SELECT_ALL && item != EDITITEM_DESELECT_ALL) return false;
    m_hooks.hideMarks();
    if (item == EDITITEM_SELECT_ALL)
        m_list.SelectAllNodes(ui);
    else
        m_list.DeselectAllNodes(ui);
    m_hooks.showMarks();
    return true;
}

bool CNodeEditing::Key(DWORD code, DWORD keys, IMorUIManager* ui, HRESULT* result)
{
    if (code == 9) {
        m_hooks.hideMarks();
        Written(m_list.AddNodesToSelectedSegments(ui));
        *result = 1;
        return true;
    }
    if (code >= 11 && code <= 14) {
        NudgeNodes(m_list, keys, code, ui, m_hooks);
        *result = 0;
        return true;
    }
    return false;
}

bool CNodeEditing::InsertNode(IMorView* view, POINT viewPoint, IMorUIManager* ui)
{
    m_hooks.hideMarks();
    if (!m_list.InsertNodeAtPoint(view, viewPoint, ui)) {
        m_hooks.showMarks();
        return false;
    }
    m_hooks.apply();
    return true;
}

void CNodeEditing::CtrlDown(bool dragging, HCURSOR* cursor, BOOL* restoreConstrain,
                            const std::function<void()>& pressConstrain)
{
    if (!dragging && *cursor == nodeCursor) {
        *cursor = controlCursor;
        ctrlCursor = TRUE;
    } else {
        pressConstrain();
        *restoreConstrain = TRUE;
    }
}

void CNodeEditing::CtrlUp(bool dragging, HCURSOR* cursor, BOOL* restoreConstrain,
                          const std::function<void()>& pressConstrain)
{
    if (!ctrlUsed) {
        if (ctrlCursor) {
            if (!dragging && *cursor == controlCursor) *cursor = nodeCursor;
            ctrlCursor = FALSE;
        } else if (*restoreConstrain) {
            pressConstrain();
            *restoreConstrain = FALSE;
        }
    }
    ctrlUsed = FALSE;
}

} // namespace kedit
