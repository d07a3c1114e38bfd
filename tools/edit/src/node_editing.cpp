// The node actions' ends and the nudges.
#include "node_editing.h"

#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "ktools/node_list.h"
#include "win/user.h"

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

} // namespace kedit
