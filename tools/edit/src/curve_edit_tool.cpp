// The curve edit tool: the node list's gestures and commands on the curve's
// paths, each change stored back into the curve record.
#include "kedit/curve_edit_tool.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "node_editing.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/node_list.h"

#include <cstdlib>
#include <vector>

namespace {
constexpr DWORD kItemAvailable = 4;
} // namespace

CCurveEditTool::CCurveEditTool() : m_bFirstMode(TRUE)
{
    Construct();
}

CCurveEditTool::CCurveEditTool(int hosted) : m_bFirstMode(hosted == 0 ? TRUE : FALSE)
{
    Construct();
}

void CCurveEditTool::Construct()
{
    m_pNodeList = std::make_unique<CNodeList>();
    m_pen = std::make_unique<kedit::CFeedbackPen>();
    m_hCornerCursor = LoadEditCursor(EDITCURSOR_CORNER);
    m_hSideCursor = LoadEditCursor(EDITCURSOR_SIDE);
    m_hControlCursor = LoadEditCursor(EDITCURSOR_CURVE_CONTROL);
    m_hNodeCursor = LoadEditCursor(EDITCURSOR_NODE);
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
}

CCurveEditTool::~CCurveEditTool() = default;

HRESULT CCurveEditTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    OnObjectChanged(FALSE);
    const int row = DocumentRow();
    if (row != -1) m_pUIManager->SetItemStateBits(row, NODEITEM_CONNECT, kItemAvailable, 1);
    if (m_bFirstMode)
        ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 1);
    else
        m_pNodeList->SelectFirstNode(m_pUIManager);
    return 0;
}

HRESULT CCurveEditTool::OnObjectChanged(BOOL redrawMarks)
{
    if (redrawMarks) HideToolMarks();
    DWORD size = 0;
    if (m_pObject && SUCCEEDED(m_pObject->GetDataSize(OBJREC_OUTLINE, &size, TRUE)) &&
        size >= sizeof(tagMOROUTLINERECORD) + sizeof(tagMEGAPACK)) {
        std::vector<DWORD> buffer((size + 3) / 4);
        auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data());
        if (m_pObject->GetData(OBJREC_OUTLINE, size, record, TRUE) == S_OK) {
            auto* pack = reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(record) + sizeof(tagMOROUTLINERECORD));
            if (mpplMegaPackValidateBlock(pack, size - sizeof(tagMOROUTLINERECORD)))
                m_pNodeList->LoadFromMegaPack(pack);
        }
    }
    if (redrawMarks) ShowToolMarks();
    m_pNodeList->UpdateCommandBar(m_pUIManager);
    return 0;
}

void CCurveEditTool::ApplyPathEdit()
{
    if (!m_pNodeList) return;
    const int lines = m_pNodeList->m_nPathCount;
    const int points = m_pNodeList->CountPoints();
    const int packSize = mpplMegaPackCalcSize(lines, points);
    const size_t size = sizeof(tagMOROUTLINERECORD) + static_cast<size_t>(packSize);
    std::vector<DWORD> buffer((size + 3) / 4, 0);
    auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
    auto* record = reinterpret_cast<tagMOROUTLINERECORD*>(bytes);
    record->head.cbSize = static_cast<DWORD>(size);
    record->head.dwKind = OBJREC_OUTLINE;
    record->head.nRecordId = -1;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(bytes + sizeof(tagMOROUTLINERECORD));
    mpplMegaPackInit(pack, lines, points);
    m_pNodeList->StoreToMegaPack(pack);
    RECT box{};
    BOOL empty = TRUE;
    m_pNodeList->UnionBounds(&box, &empty);
    record->frame.nRefWidth = std::labs(box.right - box.left);
    record->frame.nRefHeight = std::labs(box.bottom - box.top);
    record->frame.pt[0] = POINT{box.left, box.top};
    record->frame.pt[1] = POINT{box.right, box.top};
    record->frame.pt[2] = POINT{box.right, box.bottom};
    record->frame.pt[3] = POINT{box.left, box.bottom};
    ApplyAsStep(EDITSTEP_SHAPE_CURVE, &record->head);
}

// ---- marks and cursor --------------------------------------------------------------------------

void CCurveEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    m_pNodeList->DrawNodes(view, mapper, dc);
    SetROP2(dc, rop);
}

void CCurveEditTool::DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    m_pNodeList->UpdateNodeMarks(view, mapper, dc);
    SetROP2(dc, rop);
}

HRESULT CCurveEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    if (m_bDragging || !point) return hr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    // The node list's codes: 4 a node, 3 a control point, 2 a curve
    // segment, 1 a line segment.
    switch (m_pNodeList->HitTest(*point, mapper)) {
    case 0: m_hCursor = nullptr; break;
    case 4:
        if (!m_bCtrlCursor) m_hCursor = m_hNodeCursor;
        break;
    case 3: m_hCursor = m_hControlCursor; break;
    case 2: m_hCursor = m_hSideCursor; break;
    case 1: m_hCursor = m_hCornerCursor; break;
    default: break;
    }
    mapper->Release();
    return hr;
}

// ---- gestures ----------------------------------------------------------------------------------

HRESULT CCurveEditTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    const DWORD keys = KeyState();
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    if (hr != 0) return hr;
    int redraw = 0;
    m_pNodeList->OnButtonDown(view, *point, keys, m_bCtrlCursor, &redraw, m_pUIManager);
    if (redraw) RedrawMarks();
    return 0;
}

HRESULT CCurveEditTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    if (!point) return 1;
    HideToolMarks();
    if (!m_pNodeList->InsertNodeAtPoint(view, *point, m_pUIManager)) {
        ShowToolMarks();
        return CEditToolBase::OnLButtonDblClk(view, point);
    }
    ApplyPathEdit();
    return 0;
}

void CCurveEditTool::DragNodes(POINT point)
{
    m_ptLastDrag = point;
    m_pNodeList->DragNodes(point, m_pMapper, m_pDocument, m_pDragView, KeyState(), m_bConstrain, m_nNodeType,
                           m_pUIManager);
}

void CCurveEditTool::OnDragBegin(POINT* press)
{
    DragNodes(*press);
}

void CCurveEditTool::OnDragStep(POINT* point)
{
    if (m_bDragging) DragNodes(*point);
}

void CCurveEditTool::OnDragEnd(POINT* end)
{
    DragNodes(*end);
}

kedit::NodeEditHooks CCurveEditTool::Hooks()
{
    return kedit::NodeEditHooks{[this] { HideToolMarks(); }, [this] { ShowToolMarks(); }, [this] { ApplyPathEdit(); },
                                [this] { RedrawMarks(); }};
}

HRESULT CCurveEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    bool segmentDragged = false;
    const int changed = kedit::EndNodeAction(*m_pNodeList, KeyState(), m_pUIManager, Hooks(), &segmentDragged);
    if (segmentDragged && m_bCtrlCursor) {
        m_hCursor = m_hControlCursor;
        m_bCtrlCursor = FALSE;
        m_bCtrlUsed = TRUE;
    }
    return changed ? 0 : 1;
}

HRESULT CCurveEditTool::OnBeginDraw(HDC dc)
{
    m_pen->Select(dc);
    if (!m_pen->Selected()) {
        m_pen->Restore(dc);
        return E_OUTOFMEMORY;
    }
    m_bConstrain = DocumentItemChecked(EDITITEM_CONSTRAIN);
    return 0;
}

void CCurveEditTool::OnEndDraw(HDC dc)
{
    m_pen->Restore(dc);
}

void CCurveEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    m_pNodeList->Draw(m_pDragView, dc, mapper);
}

// ---- commands and keys -------------------------------------------------------------------------

void CCurveEditTool::NodeCommand(int changed)
{
    if (changed)
        ApplyPathEdit();
    else
        ShowToolMarks();
}

void CCurveEditTool::DeleteNodes()
{
    HideToolMarks();
    if (!m_pNodeList->DeleteSelectedNodes(m_pUIManager, m_bFirstMode)) {
        ShowToolMarks();
        return;
    }
    if (m_pNodeList->m_nPathCount > 0) {
        ApplyPathEdit();
        return;
    }
    // No path is left: the curve goes, and the edit with it.
    AddRef();
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) selection->DeleteObjects();
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 0);
    if (m_pToolHost) m_pToolHost->RemoveToolByKey(this);
    Release();
}

HRESULT CCurveEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    const bool shift = (KeyState() & (1u | 16u)) != 0;
    CNodeList& list = *m_pNodeList;
    if (IsDocumentCommand(ui, group)) {
        switch (item) {
        case EDITITEM_CONSTRAIN: {
            CEditToolBase::OnHideMarks();
            m_bConstrain = !m_bConstrain;
            if (m_bDragging) DragNodes(m_ptLastDrag);
            CEditToolBase::OnShowMarks();
            return 0;
        }
        case NODEITEM_CLOSE_CURVE:
            HideToolMarks();
            list.CloseSelectedPaths(shift ? FALSE : TRUE, m_pUIManager);
            ApplyPathEdit();
            return 0;
        case NODEITEM_ADD:
            HideToolMarks();
            NodeCommand(list.AddNodesToSelectedSegments(m_pUIManager));
            return 0;
        case NODEITEM_TO_LINE:
            HideToolMarks();
            NodeCommand(list.FlagSelectedNodes(m_pUIManager));
            return 0;
        case NODEITEM_TO_BEZIER:
            HideToolMarks();
            NodeCommand(list.ConvertSelectedToCurves(m_pUIManager));
            return 0;
        case NODEITEM_DELETE: DeleteNodes(); return 0;
        case NODEITEM_BREAK: {
            bool allowed = m_bFirstMode != FALSE;
            if (!allowed && list.m_nPathCount == 1 && list.m_nSelectedCount == 1) {
                const CNodePath* only = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
                allowed = only && only->IsClosed();
            }
            if (allowed) {
                HideToolMarks();
                NodeCommand(list.BreakAtSelectedNodes(m_pUIManager));
            }
            return 0;
        }
        case NODEITEM_NO_TYPE + 1:
        case NODEITEM_NO_TYPE + 2: {
            const int type = item - NODEITEM_NO_TYPE;
            // The node list names the single node's type itself while it
            // refreshes the bar: nothing is changed then.
            const bool ownRefresh = list.m_bUpdatingCommandBar != 0;
            if (!ownRefresh) HideToolMarks();
            const int changed = ownRefresh ? 0 : list.SetNodeType(type);
            m_nNodeType = type;
            if (changed)
                ApplyPathEdit();
            else if (!ownRefresh)
                ShowToolMarks();
            return 0;
        }
        case NODEITEM_NO_TYPE + 3: m_nNodeType = 3; return 0;
        default: break;
        }
    } else if (!m_bDragging && IsViewCommand(ui, group)) {
        switch (item) {
        case EDITITEM_SELECT_ALL:
            HideToolMarks();
            list.SelectAllNodes(m_pUIManager);
            ShowToolMarks();
            return 0;
        case EDITITEM_DESELECT_ALL:
            HideToolMarks();
            list.DeselectAllNodes(m_pUIManager);
            ShowToolMarks();
            return 0;
        case EDITITEM_DELETE: DeleteNodes(); return 0;
        default: break;
        }
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

HRESULT CCurveEditTool::OnKey(DWORD code)
{
    if (code == 9) {
        HideToolMarks();
        NodeCommand(m_pNodeList->AddNodesToSelectedSegments(m_pUIManager));
        return 1;
    }
    if (code >= 11 && code <= 14) {
        kedit::NudgeNodes(*m_pNodeList, KeyState(), code, m_pUIManager, Hooks());
        return 0;
    }
    return CEditToolBase::OnKey(code);
}

HRESULT CCurveEditTool::OnModifierDown(DWORD bit)
{
    if (bit & (1u | 16u)) {
        CEditToolBase::OnHideMarks();
        if (m_bDragging) DragNodes(m_ptLastDrag);
        CEditToolBase::OnShowMarks();
        return 1;
    }
    if (!(bit & (2u | 32u))) return 0;
    if (!m_bDragging && m_hCursor == m_hNodeCursor) {
        m_hCursor = m_hControlCursor;
        m_bCtrlCursor = TRUE;
    } else {
        InvokeDocumentItem(EDITITEM_CONSTRAIN);
        m_bRestoreItem32 = TRUE;
    }
    return 1;
}

HRESULT CCurveEditTool::OnModifierUp(DWORD bit)
{
    if (bit & (1u | 16u)) {
        CEditToolBase::OnHideMarks();
        if (m_bDragging) DragNodes(m_ptLastDrag);
        CEditToolBase::OnShowMarks();
        return 1;
    }
    if (!(bit & (2u | 32u))) return 0;
    if (!m_bCtrlUsed) {
        if (m_bCtrlCursor) {
            if (!m_bDragging && m_hCursor == m_hControlCursor) m_hCursor = m_hNodeCursor;
            m_bCtrlCursor = FALSE;
        } else if (m_bRestoreItem32) {
            InvokeDocumentItem(EDITITEM_CONSTRAIN);
            m_bRestoreItem32 = FALSE;
        }
    }
    m_bCtrlUsed = FALSE;
    return 1;
}
