// The bitmap frame edit tool.
#include "kedit/frame_edit_tool.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"

#include <cstring>

using kedit::CFrameGesture;

CFrameEditTool::CFrameEditTool()
    : m_gesture(std::make_unique<CFrameGesture>()), m_pen(std::make_unique<kedit::CFeedbackPen>()),
      m_hSideCursor(LoadEditCursor(EDITCURSOR_SIDE)), m_hCornerCursor(LoadEditCursor(EDITCURSOR_CORNER)),
      m_hCentreCursor(LoadEditCursor(EDITCURSOR_CENTRE)), m_hRotateCursor(LoadEditCursor(EDITCURSOR_ROTATE))
{}

CFrameEditTool::~CFrameEditTool() = default;

HRESULT CFrameEditTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    OnObjectChanged(FALSE);
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 7);
    return 0;
}

HRESULT CFrameEditTool::OnObjectChanged(BOOL redrawMarks)
{
    if (redrawMarks) HideToolMarks();
    tagMORBITMAPOBJRECORD record{};
    if (m_pObject && m_pObject->GetData(OBJREC_BITMAP, sizeof record, &record.head, TRUE) == S_OK) m_record = record;
    UpdateRotationHandle();
    if (redrawMarks) ShowToolMarks();
    return 0;
}

void CFrameEditTool::UpdateRotationHandle()
{
    m_rotation = kedit::RotationHandle(m_record.frame.pt);
}

void CFrameEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    POINT p[4];
    kedit::MapCorners(mapper, m_record.frame.pt, p);
    kedit::DrawFrameHandles(dc, p);
    kedit::DrawRotationArm(dc, ToView(mapper, kedit::FrameCentre(m_record.frame.pt)), ToView(mapper, m_rotation), 1);
    SetROP2(dc, rop);
}

HRESULT CFrameEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    if (m_bDragging || !point) return hr;
    m_hCursor = nullptr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    if (CFrameGesture::HitRotation(mapper, *point, m_record.frame.pt)) {
        m_hCursor = m_hRotateCursor;
    } else if (const int code = CFrameGesture::HitFrame(mapper, *point, m_record.frame.pt)) {
        m_hCursor = code == 9 ? m_hCentreCursor : (code & 1) ? m_hCornerCursor : m_hSideCursor;
    }
    mapper->Release();
    return hr;
}

HRESULT CFrameEditTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    m_gesture->Clear();
    m_gesture->pressPixel = *point;
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    if (hr != 0) return hr;
    IMorMapper* mapper = nullptr;
    view->GetDefaultMapper(&mapper);
    m_gesture->Press(mapper, *point, m_record.frame.pt, &m_ptPress);
    if (mapper) mapper->Release();
    return 0;
}

void CFrameEditTool::OnDragBegin(POINT* press)
{
    m_ptLastDrag = *press;
}

void CFrameEditTool::OnDragStep(POINT* point)
{
    if (m_bDragging) DragStepOnce(point);
}

void CFrameEditTool::DragStepOnce(POINT* point)
{
    m_ptLastDrag = *point;
    CFrameGesture& g = *m_gesture;
    g.Promote(m_pMapper, *point);
    if (g.frameDrag)
        g.StepFrame(this, m_pDocument, m_pMapper, m_nPage, m_record.frame.pt, m_ptPress, point);
    else if (g.rotationDrag)
        g.StepRotation(this, m_pDocument, m_pMapper, m_nPage, m_record.frame.pt, point);
}

void CFrameEditTool::OnDragEnd(POINT* end)
{
    DragStepOnce(end);
    ClearDragPoint();
}

HRESULT CFrameEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return 1;
    HideToolMarks();
    std::memcpy(m_record.frame.pt, g.work, sizeof g.work);
    UpdateRotationHandle();
    ApplyAsStep(EDITSTEP_SHAPE_BITMAP, &m_record.head);
    return 0;
}

HRESULT CFrameEditTool::OnBeginDraw(HDC dc)
{
    m_pen->Select(dc);
    m_gesture->constrainFrame = DocumentItemChecked(EDITITEM_CONSTRAIN_FRAME);
    m_gesture->constrainRotation = DocumentItemChecked(EDITITEM_CONSTRAIN);
    return 0;
}

void CFrameEditTool::OnEndDraw(HDC dc)
{
    m_pen->Restore(dc);
}

void CFrameEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    const CFrameGesture& g = *m_gesture;
    if (!g.Dragged()) return;
    POINT p[4];
    kedit::MapCorners(mapper, g.work, p);
    if (tagMEGAPPLINE* outline = CreateMegaPPLineAsRectangle(&p[0], &p[1], &p[2], &p[3], RECTCORNER_SHARP, 0)) {
        MegaPPLineToHDC(dc, outline, 0, 0);
        DestroyMegaPPLine(outline);
    }
    if (g.frameDrag)
        DrawHandle(dc, GetFrameHandlePoint(p[0], p[1], p[2], p[3], g.frameCode),
                   (g.frameCode & 1) ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE5_FILLED);
    else
        kedit::DrawRotationArm(dc, ToView(mapper, g.centre), ToView(mapper, g.rotationPoint), 2);
}

HRESULT CFrameEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (IsDocumentCommand(ui, group) && (item == EDITITEM_CONSTRAIN || item == EDITITEM_CONSTRAIN_FRAME)) {
        CEditToolBase::OnHideMarks();
        if (item == EDITITEM_CONSTRAIN) {
            m_gesture->constrainRotation = !m_gesture->constrainRotation;
        } else {
            m_gesture->constrainFrame = !m_gesture->constrainFrame;
            std::memcpy(m_gesture->work, m_record.frame.pt, sizeof m_gesture->work);
        }
        if (m_bDragging) {
            POINT point = m_ptLastDrag;
            DragStepOnce(&point);
            m_ptCurrent = point;
        }
        CEditToolBase::OnShowMarks();
        return 0;
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

HRESULT CFrameEditTool::OnModifierDown(DWORD bit)
{
    return PressConstraintItems(bit, true);
}

HRESULT CFrameEditTool::OnModifierUp(DWORD bit)
{
    return PressConstraintItems(bit, false);
}
