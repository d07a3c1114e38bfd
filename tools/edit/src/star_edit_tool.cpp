// The star edit tool.
#include "kedit/star_edit_tool.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/geometry/star_profile.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "ktools/frame_geometry.h"
#include "ktools/node_list.h"
#include "ktools/tool_drawing.h"
#include "node_editing.h"

#include <cstring>

using kedit::BitsFloat;
using kedit::CFrameGesture;
using kedit::FloatBits;

namespace {

constexpr int kStarModeItem = 94;
constexpr DWORD kStarHead = sizeof(tagMORSTARRECORD);

void FreePaths(tagMEGAPPLINE& paths)
{
    for (int i = 0; i < paths.nLines; ++i) {
        delete[] paths.lpLines[i].lpPoints;
        delete[] paths.lpLines[i].lpTypes;
    }
    delete[] paths.lpLines;
    paths = tagMEGAPPLINE{};
}

} // namespace

CStarEditTool::CStarEditTool()
    : m_pNodeList(std::make_unique<CNodeList>()), m_gesture(std::make_unique<CFrameGesture>()),
      m_pen(std::make_unique<kedit::CFeedbackPen>()), m_hSideCursor(LoadEditCursor(EDITCURSOR_SIDE)),
      m_hCornerCursor(LoadEditCursor(EDITCURSOR_CORNER)), m_hCentreCursor(LoadEditCursor(EDITCURSOR_CENTRE)),
      m_hRotateCursor(LoadEditCursor(EDITCURSOR_ROTATE)), m_hControlCursor(LoadEditCursor(EDITCURSOR_CURVE_CONTROL)),
      m_hNodeCursor(LoadEditCursor(EDITCURSOR_NODE))
{
    m_pNodeList->m_bNoJoin = 1;
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
    m_record.assign(kStarHead / 4, 0);
}

CStarEditTool::~CStarEditTool() = default;

tagMORSTARRECORD* CStarEditTool::Rec()
{
    return reinterpret_cast<tagMORSTARRECORD*>(m_record.data());
}

const tagMORSTARRECORD* CStarEditTool::Record() const
{
    return reinterpret_cast<const tagMORSTARRECORD*>(m_record.data());
}

void CStarEditTool::BindProfile()
{
    tagMORSTARRECORD* r = Rec();
    const DWORD size = static_cast<DWORD>(m_record.size() * 4);
    const LONG n = r->nPoints;
    const bool fits = n >= 0 && r->dwPoints >= kStarHead && r->dwTypes >= kStarHead && (r->dwPoints & 3) == 0 &&
                      (r->dwTypes & 3) == 0 && static_cast<unsigned long long>(r->dwPoints) + 8ull * n <= size &&
                      static_cast<unsigned long long>(r->dwTypes) + 4ull * n <= size;
    auto* bytes = reinterpret_cast<BYTE*>(m_record.data());
    m_profile.lpPoints = fits && n ? reinterpret_cast<tagFPOINT*>(bytes + r->dwPoints) : nullptr;
    m_profile.lpTypes = fits && n ? reinterpret_cast<INT*>(bytes + r->dwTypes) : nullptr;
    m_profile.nPoints = fits ? n : 0;
    m_profile.bClosed = 0;
}

void CStarEditTool::RebuildRecord(const tagFMEGAPLINE& profile)
{
    const tagMORSTARRECORD old = *Rec();
    const LONG n = profile.nPoints;
    std::vector<DWORD> fresh((kStarHead + 12u * static_cast<DWORD>(n)) / 4, 0);
    auto* r = reinterpret_cast<tagMORSTARRECORD*>(fresh.data());
    r->head.cbSize = kStarHead + 12u * static_cast<DWORD>(n);
    r->head.dwKind = OBJREC_STAR;
    r->head.nRecordId = -1;
    r->frame = old.frame;
    r->nCorners = old.nCorners;
    r->nPoints = n;
    r->dwPoints = kStarHead;
    r->dwTypes = kStarHead + 8u * static_cast<DWORD>(n);
    auto* bytes = reinterpret_cast<BYTE*>(fresh.data());
    if (n > 0) {
        std::memcpy(bytes + r->dwPoints, profile.lpPoints, 8u * n);
        std::memcpy(bytes + r->dwTypes, profile.lpTypes, 4u * n);
    }
    m_record.swap(fresh);
    BindProfile();
}

// ---- start and reload --------------------------------------------------------------------------

HRESULT CStarEditTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    OnObjectChanged(FALSE);
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 6);
    m_bNodeMode = DocumentItemValue(kStarModeItem) != 0;
    return 0;
}

HRESULT CStarEditTool::OnObjectChanged(BOOL redrawMarks)
{
    if (redrawMarks) HideToolMarks();
    DWORD size = 0;
    if (m_pObject && SUCCEEDED(m_pObject->GetDataSize(OBJREC_STAR, &size, TRUE)) && size >= kStarHead) {
        std::vector<DWORD> buffer((size + 3) / 4, 0);
        if (m_pObject->GetData(OBJREC_STAR, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data()), TRUE) ==
            S_OK)
            m_record.swap(buffer);
    }
    BindProfile();
    LoadArm(FALSE);
    UpdateRotationHandle();
    if (redrawMarks) ShowToolMarks();
    m_pNodeList->UpdateCommandBar(m_pUIManager);
    return 0;
}

void CStarEditTool::UpdateRotationHandle()
{
    m_rotation = kedit::RotationHandle(Corners());
}

void CStarEditTool::LoadArm(BOOL redraw)
{
    if (redraw) HideToolMarks();
    POINT* c = Corners();
    if (m_profile.nPoints > 0) {
        NormalizeStar(c[0], c[1], c[2], c[3], &m_profile);
        if (tagMEGAPPLINE* arm = Get1SegmentFromStar(&c[0], &c[1], &c[2], &c[3], &m_profile,
                                                     static_cast<unsigned long>(Rec()->nCorners))) {
            m_pNodeList->LoadFromPPLine(arm);
            Delete(arm);
        }
    }
    if (redraw) ShowToolMarks();
}

void CStarEditTool::WriteStep(unsigned nameId)
{
    ApplyAsStep(nameId, &Rec()->head);
}

void CStarEditTool::ApplyArmEdit()
{
    tagMEGAPPLINE paths{};
    m_pNodeList->StoreToPPLine(&paths);
    if (paths.nLines < 1) {
        FreePaths(paths);
        return;
    }
    POINT* c = Corners();
    int turned = 0;
    tagFMEGAPLINE* profile = CreateRelativeSegmentUsingModifiedAbsoluteOne(
        &c[0], &c[1], &c[2], &c[3], &paths.lpLines[0], static_cast<unsigned long>(Rec()->nCorners), &m_profile, turned);
    FreePaths(paths);
    if (!profile) return;
    RebuildRecord(*profile);
    WriteStep(EDITSTEP_SHAPE_STAR);
    ExecuteDocumentItem(DOCBAR_STAR_SHARPNESS, FloatBits(GetStarSharpness(&m_profile)));
    if (turned) LoadArm(FALSE);
    UpdateRotationHandle();
    Delete(profile);
}

// ---- marks and cursor --------------------------------------------------------------------------

void CStarEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    if (m_bNodeMode) {
        m_pNodeList->DrawNodes(view, mapper, dc);
    } else {
        POINT p[4];
        kedit::MapCorners(mapper, Corners(), p);
        kedit::DrawFrameHandles(dc, p);
        kedit::DrawFramePolygon(dc, p);
        kedit::DrawRotationArm(dc, ToView(mapper, kedit::FrameCentre(Corners())), ToView(mapper, m_rotation), 1);
    }
    SetROP2(dc, rop);
}

void CStarEditTool::DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!m_bNodeMode || !dc || !ShowsEditedPage(view)) return;
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    m_pNodeList->UpdateNodeMarks(view, mapper, dc);
    SetROP2(dc, rop);
}

HRESULT CStarEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    if (m_bDragging || !point) return hr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    if (m_bNodeMode) {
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
    } else {
        m_hCursor = nullptr;
        if (CFrameGesture::HitRotation(mapper, *point, Corners()))
            m_hCursor = m_hRotateCursor;
        else if (const int code = CFrameGesture::HitFrame(mapper, *point, Corners()))
            m_hCursor = code == 9 ? m_hCentreCursor : (code & 1) ? m_hCornerCursor : m_hSideCursor;
    }
    mapper->Release();
    return hr;
}

// ---- gestures ----------------------------------------------------------------------------------

HRESULT CStarEditTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    m_gesture->Clear();
    m_gesture->pressPixel = *point;
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    if (hr != 0) return hr;
    if (m_bNodeMode) {
        int redraw = 0;
        m_pNodeList->OnButtonDown(view, *point, KeyState(), m_bCtrlCursor, &redraw, m_pUIManager);
        if (redraw) RedrawMarks();
        return 0;
    }
    IMorMapper* mapper = nullptr;
    view->GetDefaultMapper(&mapper);
    m_gesture->Press(mapper, *point, Corners(), &m_ptPress);
    if (mapper) mapper->Release();
    return 0;
}

HRESULT CStarEditTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    if (!m_bNodeMode || !point) return CEditToolBase::OnLButtonDblClk(view, point);
    HideToolMarks();
    if (!m_pNodeList->InsertNodeAtPoint(view, *point, m_pUIManager)) {
        ShowToolMarks();
        return CEditToolBase::OnLButtonDblClk(view, point);
    }
    ApplyArmEdit();
    return 0;
}

void CStarEditTool::NodeDrag(POINT point)
{
    m_pNodeList->DragNodes(point, m_pMapper, m_pDocument, m_pDragView, KeyState(), m_gesture->constrainRotation,
                           m_nNodeType, m_pUIManager);
}

void CStarEditTool::OnDragBegin(POINT* press)
{
    m_ptLastDrag = *press;
    if (m_bNodeMode) NodeDrag(*press);
}

void CStarEditTool::OnDragStep(POINT* point)
{
    if (m_bDragging) DragStepOnce(point);
}

void CStarEditTool::DragStepOnce(POINT* point)
{
    m_ptLastDrag = *point;
    if (m_bNodeMode) {
        NodeDrag(*point);
        return;
    }
    CFrameGesture& g = *m_gesture;
    g.Promote(m_pMapper, *point);
    if (g.frameDrag)
        g.StepFrame(this, m_pDocument, m_pMapper, m_nPage, Corners(), m_ptPress, point);
    else if (g.rotationDrag)
        g.StepRotation(this, m_pDocument, m_pMapper, m_nPage, Corners(), point);
}

void CStarEditTool::OnDragEnd(POINT* end)
{
    DragStepOnce(end);
    ClearDragPoint();
}

kedit::NodeEditHooks CStarEditTool::Hooks()
{
    return kedit::NodeEditHooks{[this] { HideToolMarks(); }, [this] { ShowToolMarks(); }, [this] { ApplyArmEdit(); },
                                [this] { RedrawMarks(); }};
}

HRESULT CStarEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    if (m_bNodeMode) {
        bool segmentDragged = false;
        const int changed = kedit::EndNodeAction(*m_pNodeList, KeyState(), m_pUIManager, Hooks(), &segmentDragged);
        if (segmentDragged && m_bCtrlCursor) {
            m_hCursor = m_hControlCursor;
            m_bCtrlCursor = FALSE;
            m_bCtrlUsed = TRUE;
        }
        return changed ? 0 : 1;
    }
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return 1;
    HideToolMarks();
    std::memcpy(Corners(), g.work, sizeof g.work);
    UpdateRotationHandle();
    LoadArm(FALSE);
    WriteStep(EDITSTEP_SHAPE_STAR);
    return 0;
}

HRESULT CStarEditTool::OnBeginDraw(HDC dc)
{
    m_pen->Select(dc);
    m_gesture->constrainFrame = DocumentItemChecked(EDITITEM_CONSTRAIN_FRAME);
    m_gesture->constrainRotation = DocumentItemChecked(EDITITEM_CONSTRAIN);
    return 0;
}

void CStarEditTool::OnEndDraw(HDC dc)
{
    m_pen->Restore(dc);
}

void CStarEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    if (m_bNodeMode) {
        m_pNodeList->Draw(m_pDragView, dc, mapper);
        return;
    }
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return;
    POINT p[4];
    kedit::MapCorners(mapper, g.work, p);
    if (tagMEGAPPLINE* outline = CreateMegaPPLineAsStar(&p[0], &p[1], &p[2], &p[3], &m_profile,
                                                        static_cast<unsigned long>(Rec()->nCorners))) {
        MegaPPLineToHDC(dc, outline, 0, 0);
        DestroyMegaPPLine(outline);
    }
    if (g.frameDrag)
        DrawHandle(dc, GetFrameHandlePoint(p[0], p[1], p[2], p[3], g.frameCode),
                   (g.frameCode & 1) ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE5_FILLED);
    else
        kedit::DrawRotationArm(dc, ToView(mapper, g.centre), ToView(mapper, g.rotationPoint), 2);
}

// ---- commands and keys -------------------------------------------------------------------------

void CStarEditTool::NodeCommand(int changed)
{
    if (changed)
        ApplyArmEdit();
    else
        ShowToolMarks();
}

HRESULT CStarEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    CNodeList& list = *m_pNodeList;
    if (IsDocumentCommand(ui, group)) {
        switch (item) {
        case DOCBAR_STAR_CORNERS: {
            HideToolMarks();
            const LONG arms = static_cast<LONG>(DocumentItemValue(DOCBAR_STAR_CORNERS));
            if (arms > 0) Rec()->nCorners = arms;
            UpdateRotationHandle();
            LoadArm(FALSE);
            WriteStep(EDITSTEP_STAR_PARAMETERS);
            return 0;
        }
        case DOCBAR_STAR_SHARPNESS: {
            HideToolMarks();
            const DWORD bits = static_cast<DWORD>(DocumentItemValue(DOCBAR_STAR_SHARPNESS));
            float sharpness = 0;
            std::memcpy(&sharpness, &bits, sizeof sharpness);
            // The profile lies in the record: rescaled in place, then written anew.
            SetStarSharpness(&m_profile, sharpness);
            const std::vector<tagFPOINT> points(m_profile.lpPoints, m_profile.lpPoints + m_profile.nPoints);
            const std::vector<INT> types(m_profile.lpTypes, m_profile.lpTypes + m_profile.nPoints);
            const tagFMEGAPLINE copy{const_cast<tagFPOINT*>(points.data()), const_cast<INT*>(types.data()),
                                     m_profile.nPoints, 0};
            RebuildRecord(copy);
            UpdateRotationHandle();
            LoadArm(FALSE);
            WriteStep(EDITSTEP_STAR_PARAMETERS);
            return 0;
        }
        case EDITITEM_CONSTRAIN:
        case EDITITEM_CONSTRAIN_FRAME:
            CEditToolBase::OnHideMarks();
            if (item == EDITITEM_CONSTRAIN) {
                m_gesture->constrainRotation = !m_gesture->constrainRotation;
            } else {
                m_gesture->constrainFrame = !m_gesture->constrainFrame;
                std::memcpy(m_gesture->work, Corners(), sizeof m_gesture->work);
            }
            if (m_bDragging) {
                POINT point = m_ptLastDrag;
                DragStepOnce(&point);
                m_ptCurrent = point;
            }
            CEditToolBase::OnShowMarks();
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
        case NODEITEM_DELETE:
            HideToolMarks();
            NodeCommand(list.DeleteSelectedNodes(m_pUIManager, FALSE));
            return 0;
        case NODEITEM_NO_TYPE + 1:
        case NODEITEM_NO_TYPE + 2: {
            const int type = item - NODEITEM_NO_TYPE;
            const bool ownRefresh = list.m_bUpdatingCommandBar != 0;
            if (!ownRefresh) HideToolMarks();
            const int changed = ownRefresh ? 0 : list.SetNodeType(type);
            m_nNodeType = type;
            if (changed)
                ApplyArmEdit();
            else if (!ownRefresh)
                ShowToolMarks();
            return 0;
        }
        case NODEITEM_NO_TYPE + 3: m_nNodeType = 3; return 0;
        case kStarModeItem: {
            const BOOL on = DocumentItemValue(kStarModeItem) == 1 ? TRUE : FALSE;
            if (on != m_bNodeMode) {
                HideToolMarks();
                m_bNodeMode = on;
                ShowToolMarks();
            }
            return 0;
        }
        default: break;
        }
    } else if (!m_bDragging && m_bNodeMode && IsViewCommand(ui, group)) {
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
        case EDITITEM_DELETE:
            HideToolMarks();
            NodeCommand(list.DeleteSelectedNodes(m_pUIManager, FALSE));
            return 0;
        default: break;
        }
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

HRESULT CStarEditTool::OnKey(DWORD code)
{
    if (m_bNodeMode && code == 9) {
        HideToolMarks();
        NodeCommand(m_pNodeList->AddNodesToSelectedSegments(m_pUIManager));
        return 1;
    }
    if (m_bNodeMode && code >= 11 && code <= 14) {
        kedit::NudgeNodes(*m_pNodeList, KeyState(), code, m_pUIManager, Hooks());
        return 0;
    }
    return CEditToolBase::OnKey(code);
}

HRESULT CStarEditTool::OnModifierDown(DWORD bit)
{
    if (!m_bNodeMode) return PressConstraintItems(bit, true);
    if (bit & (2u | 32u)) {
        if (!m_bDragging && m_hCursor == m_hNodeCursor) {
            m_hCursor = m_hControlCursor;
            m_bCtrlCursor = TRUE;
        } else {
            InvokeDocumentItem(EDITITEM_CONSTRAIN);
            m_bRestoreItem32 = TRUE;
        }
        return 1;
    }
    if (bit & (1u | 16u)) {
        CEditToolBase::OnHideMarks();
        if (m_bDragging) NodeDrag(m_ptLastDrag);
        CEditToolBase::OnShowMarks();
        return 1;
    }
    return 0;
}

HRESULT CStarEditTool::OnModifierUp(DWORD bit)
{
    if (!m_bNodeMode) return PressConstraintItems(bit, false);
    if (bit & (2u | 32u)) {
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
    if (bit & (1u | 16u)) {
        CEditToolBase::OnHideMarks();
        if (m_bDragging) NodeDrag(m_ptLastDrag);
        CEditToolBase::OnShowMarks();
        return 1;
    }
    return 0;
}
