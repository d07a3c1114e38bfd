// The curve edit tool: the node list's gestures and commands on the curve's
// paths, each change stored back into the curve record.
#include "kedit/curve_edit_tool.h"

#include "edit_cursors.h"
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
#include "ktools/frame_geometry.h"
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

// A nonzero value marks the tool as run inside another one. OnInit then selects the first node
// instead of requesting a context page, and OnCommand limits where the curve may be broken.
CCurveEditTool::CCurveEditTool(int hosted) : m_bFirstMode(hosted == 0 ? TRUE : FALSE)
{
    Construct();
}

void CCurveEditTool::Construct()
{
    // The node list must exist first, as the node editing object is built on a reference to it.
    m_pNodeList = std::make_unique<CNodeList>();
    HCURSOR corner = LoadEditCursor(EDITCURSOR_CORNER);
    HCURSOR side = LoadEditCursor(EDITCURSOR_SIDE);
    HCURSOR control = LoadEditCursor(EDITCURSOR_CURVE_CONTROL);
    HCURSOR node = LoadEditCursor(EDITCURSOR_NODE);
    m_pNodes = std::make_unique<kedit::CNodeEditing>(*m_pNodeList, Hooks(), side, corner, control, node);
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
}

int CCurveEditTool::ChosenNodeType() const
{
    return m_pNodes->nodeType;
}

// Defined here, where the types held by the unique pointers are complete and can be deleted.
CCurveEditTool::~CCurveEditTool() = default;

HRESULT CCurveEditTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    // The nodes are loaded before the hosted form selects the first one below.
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
    // The marks are drawn from the node list, so they have to be erased before it is reloaded;
    // afterwards the old positions are gone.
    if (redrawMarks) HideToolMarks();
    DWORD size = 0;
    if (m_pObject && SUCCEEDED(m_pObject->GetDataSize(OBJREC_OUTLINE, &size, TRUE)) &&
        size >= sizeof(tagMOROUTLINERECORD) + sizeof(tagMEGAPACK)) {
        std::vector<DWORD> buffer((size + 3) / 4);
        auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data());
        if (m_pObject->GetData(OBJREC_OUTLINE, size, record, TRUE) == S_OK) {
            auto* pack = reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(record) + sizeof(tagMOROUTLINERECORD));
            // If the record is missing, too short or not valid, the list keeps the nodes it had.
            // The marks and the command bar are brought up to date in either case.
            if (mpplMegaPackValidateBlock(pack, size - sizeof(tagMOROUTLINERECORD)))
                m_pNodeList->LoadFromMegaPack(pack);
        }
    }
    if (redrawMarks) ShowToolMarks();
    m_pNodeList->UpdateCommandBar(m_pUIManager);
    return 0;
}

// Writes the whole node list back as a new outline record, applied as one undo step. The size
// depends on the numbers of paths and points, so both are counted before the buffer is made.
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
    // The pack is laid out for these counts before the nodes are stored into it. The counts must
    // be the ones that sized the buffer.
    mpplMegaPackInit(pack, lines, points);
    m_pNodeList->StoreToMegaPack(pack);
    RECT box{};
    BOOL empty = TRUE;
    m_pNodeList->UnionBounds(&box, &empty);
    // The frame is made anew from the bounds and is upright. Absolute values allow for edges in
    // either order: left 10, right 110, top 80 and bottom 20 give 100 by 60.
    record->frame.nRefWidth = std::labs(box.right - box.left);
    record->frame.nRefHeight = std::labs(box.bottom - box.top);
    UprightFrame(POINT{box.left, box.top}, POINT{box.right, box.bottom}, record->frame.pt);
    ApplyAsStep(EDITSTEP_SHAPE_CURVE, &record->head);
}

// ---- marks and cursor --------------------------------------------------------------------------

void CCurveEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    ktools::CXorScope mix(dc);
    m_pNodeList->DrawNodes(view, mapper, dc);
}

void CCurveEditTool::DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    ktools::CXorScope mix(dc);
    m_pNodeList->UpdateNodeMarks(view, mapper, dc);
}

HRESULT CCurveEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    // During a drag the cursor stays as the gesture set it; hovering is looked up only between
    // drags.
    if (m_bDragging || !point) return hr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    m_pNodes->Hover(m_pNodeList->HitTest(*point, mapper), &m_hCursor);
    mapper->Release();
    return hr;
}

// ---- gestures ----------------------------------------------------------------------------------

HRESULT CCurveEditTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    const DWORD keys = KeyState();
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    // A result other than 0 from the base ends the press here, before the selection of nodes is
    // changed.
    if (hr != 0) return hr;
    int redraw = 0;
    m_pNodeList->OnButtonDown(view, *point, keys, m_pNodes->ctrlCursor, &redraw, m_pUIManager);
    if (redraw) RedrawMarks();
    return 0;
}

HRESULT CCurveEditTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    if (!point) return 1;
    // A double click that inserts no node is passed on to the base.
    if (!m_pNodes->InsertNode(view, *point, m_pUIManager)) return CEditToolBase::OnLButtonDblClk(view, point);
    return 0;
}

void CCurveEditTool::DragNodes(POINT point)
{
    // The point is kept so that a modifier key or the constrain command can repeat the step
    // without a mouse movement.
    m_ptLastDrag = point;
    m_pNodeList->DragNodes(point, m_pMapper, m_pDocument, m_pDragView, KeyState(), m_bConstrain, m_pNodes->nodeType,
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

// The hooks capture this tool by pointer. That holds because the tool owns the object that keeps
// them, so the tool must not be copied or moved.
kedit::NodeEditHooks CCurveEditTool::Hooks()
{
    return kedit::NodeEditHooks{[this] { HideToolMarks(); }, [this] { ShowToolMarks(); }, [this] { ApplyPathEdit(); },
                                [this] { RedrawMarks(); }};
}

// The points are not needed: the drag steps have already moved the nodes in the list, and what
// remains is to finish the action.
HRESULT CCurveEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    return m_pNodes->FinishAction(KeyState(), m_pUIManager, &m_hCursor);
}

HRESULT CCurveEditTool::OnBeginDraw(HDC dc)
{
    if (!m_band.Begin(dc)) return E_OUTOFMEMORY;
    // The constrain setting is read once as the drawing begins. A change during the drag comes
    // through OnCommand, which flips the member.
    m_bConstrain = DocumentItemChecked(EDITITEM_CONSTRAIN);
    return 0;
}

void CCurveEditTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

void CCurveEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    // The nodes already hold their dragged positions, so the feedback is the list itself and the
    // press and current points go unused.
    m_pNodeList->Draw(m_pDragView, dc, mapper);
}

// ---- commands and keys -------------------------------------------------------------------------

void CCurveEditTool::DeleteNodes()
{
    // Hidden first, since the marks can't be erased correctly once their nodes are deleted. If
    // nothing was deleted they are shown again.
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
    // The extra reference keeps the tool alive through the calls below, as its removal may drop
    // the last one the host holds.
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) selection->DeleteObjects();
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 0);
    if (m_pToolHost) m_pToolHost->RemoveToolByKey(this);
    // This may destroy the tool, so no member may be touched after it.
    Release();
}

HRESULT CCurveEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    const bool shift = (KeyState() & (1u | 16u)) != 0;
    CNodeList& list = *m_pNodeList;
    if (IsDocumentCommand(ui, group)) {
        switch (item) {
        // The flag is flipped through the rerun of the last drag step, so a running drag shows the
        // new setting at once.
        case EDITITEM_CONSTRAIN: RerunDragStep(m_ptLastDrag, [this] { m_bConstrain = !m_bConstrain; }); return 0;
        case NODEITEM_CLOSE_CURVE:
            HideToolMarks();
            // Shift reverses the flag passed to the closing: TRUE without the key, FALSE with it.
            list.CloseSelectedPaths(shift ? FALSE : TRUE, m_pUIManager);
            ApplyPathEdit();
            return 0;
        case NODEITEM_DELETE: DeleteNodes(); return 0;
        case NODEITEM_BREAK: {
            // A hosted curve may be broken only if it is a single closed path with one node
            // selected. That opens the path and still leaves one, whereas breaking an open path
            // could split it in two.
            bool allowed = m_bFirstMode != FALSE;
            if (!allowed && list.m_nPathCount == 1 && list.m_nSelectedCount == 1) {
                const CNodePath* only = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
                allowed = only && only->IsClosed();
            }
            if (allowed) {
                HideToolMarks();
                m_pNodes->Written(list.BreakAtSelectedNodes(m_pUIManager));
            }
            return 0;
        }
        default:
            if (m_pNodes->Command(item, m_pUIManager)) return 0;
            break;
        }
    } else if (!m_bDragging && IsViewCommand(ui, group)) {
        // Reached only while no drag is running, so the view's delete command can't remove nodes
        // that are being moved.
        if (item == EDITITEM_DELETE) {
            DeleteNodes();
            return 0;
        }
        if (m_pNodes->SelectionCommand(item, m_pUIManager)) return 0;
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

HRESULT CCurveEditTool::OnKey(DWORD code)
{
    HRESULT result = 1;
    // The helper tells whether it took the key and puts the answer to return in result; other keys
    // go to the base.
    if (m_pNodes->Key(code, KeyState(), m_pUIManager, &result)) return result;
    return CEditToolBase::OnKey(code);
}

// Shift changes how the nodes follow the pointer: a running drag steps again.
HRESULT CCurveEditTool::OnModifierDown(DWORD bit)
{
    if (bit & (1u | 16u)) {
        RerunDragStep(m_ptLastDrag);
        return 1;
    }
    if (!(bit & (2u | 32u))) return 0;
    // m_bRestoreItem32 carries state from this press to CtrlUp at the release, so both must be
    // given the same member.
    m_pNodes->CtrlDown(m_bDragging, &m_hCursor, &m_bRestoreItem32, [this] { InvokeDocumentItem(EDITITEM_CONSTRAIN); });
    return 1;
}

HRESULT CCurveEditTool::OnModifierUp(DWORD bit)
{
    if (bit & (1u | 16u)) {
        RerunDragStep(m_ptLastDrag);
        return 1;
    }
    if (!(bit & (2u | 32u))) return 0;
    m_pNodes->CtrlUp(m_bDragging, &m_hCursor, &m_bRestoreItem32, [this] { InvokeDocumentItem(EDITITEM_CONSTRAIN); });
    return 1;
}
