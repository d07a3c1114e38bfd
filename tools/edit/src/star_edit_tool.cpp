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
    : CFrameEditBase(6), m_pNodeList(std::make_unique<CNodeList>()),
      m_pNodes(std::make_unique<kedit::CNodeEditing>(*m_pNodeList, Hooks(), m_hSideCursor, m_hCornerCursor,
                                                     LoadEditCursor(EDITCURSOR_CURVE_CONTROL),
                                                     LoadEditCursor(EDITCURSOR_NODE)))
{
    m_pNodeList->m_bNoJoin = 1;
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
    m_record.assign(kStarHead / 4, 0);
}

CStarEditTool::~CStarEditTool() = default;

int CStarEditTool::ChosenNodeType() const
{
    return m_pNodes->nodeType;
}

HCURSOR CStarEditTool::NodeCursor() const
{
    return m_pNodes->nodeCursor;
}

HCURSOR CStarEditTool::ControlCursor() const
{
    return m_pNodes->controlCursor;
}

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
    const HRESULT hr = CFrameEditBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    m_bNodeMode = DocumentItemValue(kStarModeItem) != 0;
    return 0;
}

HRESULT CStarEditTool::OnObjectChanged(BOOL redrawMarks)
{
    CFrameEditBase::OnObjectChanged(redrawMarks);
    m_pNodeList->UpdateCommandBar(m_pUIManager);
    return 0;
}

void CStarEditTool::LoadRecord()
{
    DWORD size = 0;
    if (m_pObject && SUCCEEDED(m_pObject->GetDataSize(OBJREC_STAR, &size, TRUE)) && size >= kStarHead) {
        std::vector<DWORD> buffer((size + 3) / 4, 0);
        if (m_pObject->GetData(OBJREC_STAR, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data()), TRUE) ==
            S_OK)
            m_record.swap(buffer);
    }
    BindProfile();
}

void CStarEditTool::RecordLoaded()
{
    LoadArm(FALSE);
    UpdateRotationHandle();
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
    ktools::CXorScope mix(dc);
    if (m_bNodeMode)
        m_pNodeList->DrawNodes(view, mapper, dc);
    else
        DrawFrameMarks(dc, mapper, true);
}

void CStarEditTool::DrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!m_bNodeMode || !dc || !ShowsEditedPage(view)) return;
    ktools::CXorScope mix(dc);
    m_pNodeList->UpdateNodeMarks(view, mapper, dc);
}

HRESULT CStarEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!m_bNodeMode) return CFrameEditBase::OnMouseMove(view, point);
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    if (m_bDragging || !point) return hr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    m_pNodes->Hover(m_pNodeList->HitTest(*point, mapper), &m_hCursor);
    mapper->Release();
    return hr;
}

// ---- gestures ----------------------------------------------------------------------------------

void CStarEditTool::PressHandles(IMorView* view, IMorMapper* mapper, POINT pixel)
{
    if (!m_bNodeMode) {
        CFrameEditBase::PressHandles(view, mapper, pixel);
        return;
    }
    int redraw = 0;
    m_pNodeList->OnButtonDown(view, pixel, KeyState(), m_pNodes->ctrlCursor, &redraw, m_pUIManager);
    if (redraw) RedrawMarks();
}

HRESULT CStarEditTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    if (!m_bNodeMode || !point || !m_pNodes->InsertNode(view, *point, m_pUIManager))
        return CEditToolBase::OnLButtonDblClk(view, point);
    return 0;
}

void CStarEditTool::NodeDrag(POINT point)
{
    m_pNodeList->DragNodes(point, m_pMapper, m_pDocument, m_pDragView, KeyState(), m_gesture->constrainRotation,
                           m_pNodes->nodeType, m_pUIManager);
}

void CStarEditTool::OnDragBegin(POINT* press)
{
    CFrameEditBase::OnDragBegin(press);
    if (m_bNodeMode) NodeDrag(*press);
}

void CStarEditTool::DragStepOnce(POINT* point)
{
    m_ptLastDrag = *point;
    if (m_bNodeMode)
        NodeDrag(*point);
    else
        StepFrameGesture(point);
}

kedit::NodeEditHooks CStarEditTool::Hooks()
{
    return kedit::NodeEditHooks{[this] { HideToolMarks(); }, [this] { ShowToolMarks(); }, [this] { ApplyArmEdit(); },
                                [this] { RedrawMarks(); }};
}

HRESULT CStarEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    if (m_bNodeMode) return m_pNodes->FinishAction(KeyState(), m_pUIManager, &m_hCursor);
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return 1;
    HideToolMarks();
    std::memcpy(Corners(), g.work, sizeof g.work);
    UpdateRotationHandle();
    LoadArm(FALSE);
    WriteStep(EDITSTEP_SHAPE_STAR);
    return 0;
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
    DrawGestureMark(dc, mapper, p);
}

// ---- commands and keys -------------------------------------------------------------------------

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
        case NODEITEM_DELETE:
            HideToolMarks();
            m_pNodes->Written(list.DeleteSelectedNodes(m_pUIManager, FALSE));
            return 0;
        case kStarModeItem: {
            const BOOL on = DocumentItemValue(kStarModeItem) == 1 ? TRUE : FALSE;
            if (on != m_bNodeMode) {
                HideToolMarks();
                m_bNodeMode = on;
                ShowToolMarks();
            }
            return 0;
        }
        default:
            if (m_pNodes->Command(item, m_pUIManager)) return 0;
            break;
        }
    } else if (!m_bDragging && m_bNodeMode && IsViewCommand(ui, group)) {
        if (item == EDITITEM_DELETE) {
            HideToolMarks();
            m_pNodes->Written(list.DeleteSelectedNodes(m_pUIManager, FALSE));
            return 0;
        }
        if (m_pNodes->SelectionCommand(item, m_pUIManager)) return 0;
    }
    return CFrameEditBase::OnCommand(document, view, ui, group, item);
}

HRESULT CStarEditTool::OnKey(DWORD code)
{
    HRESULT result = 1;
    if (m_bNodeMode && m_pNodes->Key(code, KeyState(), m_pUIManager, &result)) return result;
    return CEditToolBase::OnKey(code);
}

HRESULT CStarEditTool::OnModifierDown(DWORD bit)
{
    if (!m_bNodeMode) return CFrameEditBase::OnModifierDown(bit);
    if (bit & (2u | 32u)) {
        m_pNodes->CtrlDown(m_bDragging, &m_hCursor, &m_bRestoreItem32,
                           [this] { InvokeDocumentItem(EDITITEM_CONSTRAIN); });
        return 1;
    }
    if (bit & (1u | 16u)) {
        RerunDragStep(m_ptLastDrag);
        return 1;
    }
    return 0;
}

HRESULT CStarEditTool::OnModifierUp(DWORD bit)
{
    if (!m_bNodeMode) return CFrameEditBase::OnModifierUp(bit);
    if (bit & (2u | 32u)) {
        m_pNodes->CtrlUp(m_bDragging, &m_hCursor, &m_bRestoreItem32,
                         [this] { InvokeDocumentItem(EDITITEM_CONSTRAIN); });
        return 1;
    }
    if (bit & (1u | 16u)) {
        RerunDragStep(m_ptLastDrag);
        return 1;
    }
    return 0;
}
