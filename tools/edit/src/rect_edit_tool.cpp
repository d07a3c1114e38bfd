// The rectangle edit tool.
#include "kedit/rect_edit_tool.h"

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

#include <algorithm>
#include <cstring>

using kedit::CFrameGesture;

CRectEditTool::CRectEditTool()
    : m_gesture(std::make_unique<CFrameGesture>()), m_pen(std::make_unique<kedit::CFeedbackPen>()),
      m_hSideCursor(LoadEditCursor(EDITCURSOR_SIDE)), m_hCornerCursor(LoadEditCursor(EDITCURSOR_CORNER)),
      m_hCentreCursor(LoadEditCursor(EDITCURSOR_CENTRE)), m_hRotateCursor(LoadEditCursor(EDITCURSOR_ROTATE)),
      m_hRoundingCursor(LoadEditCursor(EDITCURSOR_ROUNDING))
{}

CRectEditTool::~CRectEditTool() = default;

HRESULT CRectEditTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    const HRESULT loaded = OnObjectChanged(FALSE);
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 2);
    return loaded;
}

HRESULT CRectEditTool::OnObjectChanged(BOOL redrawMarks)
{
    if (redrawMarks) HideToolMarks();
    tagMORRECTRECORD record{};
    if (m_pObject && m_pObject->GetData(OBJREC_RECTANGLE, sizeof record, &record.head, TRUE) == S_OK) m_record = record;
    UpdateHandles();
    if (redrawMarks) ShowToolMarks();
    return 0;
}

void CRectEditTool::UpdateHandles()
{
    const POINT* c = m_record.frame.pt;
    m_rotation = kedit::RotationHandle(c);
    const unsigned type = CornerType();
    if (type != RECTCORNER_ROUND && type != RECTCORNER_CONCAVE && type != RECTCORNER_CHAMFER) return;
    const POINT fallback[8] = {c[0], c[1], c[1], c[2], c[2], c[3], c[3], c[0]};
    tagMEGAPPLINE* outline = CreateMegaPPLineAsRectangle(&c[0], &c[1], &c[2], &c[3], type, m_record.fRatio);
    const tagMEGAPLINE* line = outline && outline->nLines > 0 ? &outline->lpLines[0] : nullptr;
    if (type == RECTCORNER_CHAMFER && line && line->nPoints == 9) {
        for (int i = 0; i < 8; ++i) m_rounding[i] = line->lpPoints[i];
    } else if (type != RECTCORNER_CHAMFER && line && line->nPoints == 17) {
        static constexpr int kAt[8] = {0, 1, 4, 5, 8, 9, 12, 13};
        for (int i = 0; i < 8; ++i) m_rounding[i] = line->lpPoints[kAt[i]];
    } else {
        std::memcpy(m_rounding, fallback, sizeof m_rounding);
    }
    if (outline) DestroyMegaPPLine(outline);
}

void CRectEditTool::SetRatioFromRadius(LONG radius)
{
    const int half = kedit::HalfShortestSide(m_record.frame.pt);
    const float ratio = half > 0 ? static_cast<float>(radius) / static_cast<float>(half) : 0.0f;
    m_record.fRatio = std::clamp(ratio, 0.0f, 1.0f);
}

void CRectEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !ShowsEditedPage(view)) return;
    const int rop = SetROP2(dc, R2_NOTXORPEN);
    POINT p[4];
    kedit::MapCorners(mapper, m_record.frame.pt, p);
    kedit::DrawFrameHandles(dc, p);
    kedit::DrawRotationArm(dc, ToView(mapper, kedit::FrameCentre(m_record.frame.pt)), ToView(mapper, m_rotation), 1);
    if (CornerType() != RECTCORNER_SHARP)
        for (const POINT& r : m_rounding) DrawHandle(dc, ToView(mapper, r), HANDLE_SQUARE5);
    SetROP2(dc, rop);
}

int CRectEditTool::HitRounding(IMorMapper* mapper, POINT viewPoint) const
{
    if (CornerType() == RECTCORNER_SHARP) return -1;
    for (int i = 0; i < 8; ++i)
        if (kedit::NearPixel(ToView(mapper, m_rounding[i]), viewPoint)) return i;
    return -1;
}

HRESULT CRectEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    if (m_bDragging || !point) return hr;
    m_hCursor = nullptr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    if (HitRounding(mapper, *point) >= 0) {
        m_hCursor = m_hRoundingCursor;
    } else if (CFrameGesture::HitRotation(mapper, *point, m_record.frame.pt)) {
        m_hCursor = m_hRotateCursor;
    } else if (const int code = CFrameGesture::HitFrame(mapper, *point, m_record.frame.pt)) {
        m_hCursor = code == 9 ? m_hCentreCursor : (code & 1) ? m_hCornerCursor : m_hSideCursor;
    }
    mapper->Release();
    return hr;
}

HRESULT CRectEditTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    m_gesture->Clear();
    m_bRoundingPending = m_bRoundingDrag = false;
    m_gesture->pressPixel = *point;
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    if (hr != 0) return hr;
    const POINT* c = m_record.frame.pt;
    m_nPressRadius = static_cast<LONG>(static_cast<float>(kedit::HalfShortestSide(c)) * m_record.fRatio);
    m_fWorkRatio = m_record.fRatio;
    IMorMapper* mapper = nullptr;
    view->GetDefaultMapper(&mapper);
    const int rounding = HitRounding(mapper, *point);
    if (rounding >= 0) {
        for (int i = 0; i < 4; ++i) m_gesture->work[i] = c[i];
        m_bRoundingPending = true;
        m_nRoundingIndex = rounding;
    } else {
        m_gesture->Press(mapper, *point, c, &m_ptPress);
    }
    if (mapper) mapper->Release();
    return 0;
}

void CRectEditTool::OnDragBegin(POINT* press)
{
    m_ptLastDrag = *press;
}

void CRectEditTool::OnDragStep(POINT* point)
{
    if (!m_bDragging) return;
    DragStepOnce(point);
}

void CRectEditTool::DragStepOnce(POINT* point)
{
    m_ptLastDrag = *point;
    CFrameGesture& g = *m_gesture;
    g.Promote(m_pMapper, *point);
    if (m_bRoundingPending) {
        const POINT pixel = ToView(m_pMapper, *point);
        if (!kedit::NearPixel(pixel, g.pressPixel, 2)) {
            m_bRoundingPending = false;
            m_bRoundingDrag = true;
        }
    }
    if (g.frameDrag) {
        g.StepFrame(this, m_pDocument, m_pMapper, m_nPage, m_record.frame.pt, m_ptPress, point);
        const int half = kedit::HalfShortestSide(g.work);
        const float ratio = half > 0 ? static_cast<float>(m_nPressRadius) / static_cast<float>(half) : 0.0f;
        m_fWorkRatio = std::clamp(ratio, 0.0f, 1.0f);
    } else if (m_bRoundingDrag) {
        POINT snapped = *point;
        if (m_pDocument) m_pDocument->SnapPoint(m_pMapper, m_nPage, point, &snapped, nullptr, 0);
        m_ptRounding = DragRoundingHandle(g.work, m_nRoundingIndex, snapped, &m_fWorkRatio);
        *point = m_ptRounding;
        const LONG radius =
            static_cast<LONG>(static_cast<float>(kedit::HalfShortestSide(m_record.frame.pt)) * m_fWorkRatio);
        NotifyPosition(nullptr, point->x, point->y);
        NotifyIntValue(nullptr, radius);
        NotifyDragStart(point->x, point->y);
    } else if (g.rotationDrag) {
        g.StepRotation(this, m_pDocument, m_pMapper, m_nPage, m_record.frame.pt, point);
    }
}

void CRectEditTool::OnDragEnd(POINT* end)
{
    DragStepOnce(end);
    ClearDragPoint();
}

HRESULT CRectEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    CFrameGesture& g = *m_gesture;
    if (g.frameDrag) {
        HideToolMarks();
        std::memcpy(m_record.frame.pt, g.work, sizeof g.work);
        m_record.fRatio = m_fWorkRatio;
    } else if (m_bRoundingDrag) {
        HideToolMarks();
        m_record.fRatio = m_fWorkRatio;
    } else if (g.rotationDrag) {
        HideToolMarks();
        std::memcpy(m_record.frame.pt, g.work, sizeof g.work);
    } else {
        return 1;
    }
    UpdateHandles();
    ApplyAsStep(EDITSTEP_SHAPE_RECTANGLE, &m_record.head);
    const LONG radius =
        static_cast<LONG>(static_cast<float>(kedit::HalfShortestSide(m_record.frame.pt)) * m_record.fRatio);
    ExecuteDocumentItem(DOCBAR_RECT_RADIUS, radius);
    return 0;
}

HRESULT CRectEditTool::OnBeginDraw(HDC dc)
{
    m_pen->Select(dc);
    m_gesture->constrainFrame = DocumentItemChecked(EDITITEM_CONSTRAIN_FRAME);
    m_gesture->constrainRotation = DocumentItemChecked(EDITITEM_CONSTRAIN);
    return 0;
}

void CRectEditTool::OnEndDraw(HDC dc)
{
    m_pen->Restore(dc);
}

void CRectEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    const CFrameGesture& g = *m_gesture;
    if (!g.frameDrag && !m_bRoundingDrag && !g.rotationDrag) return;
    POINT p[4];
    kedit::MapCorners(mapper, g.work, p);
    if (tagMEGAPPLINE* outline = CreateMegaPPLineAsRectangle(&p[0], &p[1], &p[2], &p[3], CornerType(), m_fWorkRatio)) {
        MegaPPLineToHDC(dc, outline, 0, 0);
        DestroyMegaPPLine(outline);
    }
    if (g.frameDrag) {
        DrawHandle(dc, GetFrameHandlePoint(p[0], p[1], p[2], p[3], g.frameCode),
                   (g.frameCode & 1) ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE5_FILLED);
    } else if (m_bRoundingDrag) {
        DrawHandle(dc, ToView(mapper, m_ptRounding), HANDLE_SQUARE5_FILLED);
    } else {
        kedit::DrawRotationArm(dc, ToView(mapper, g.centre), ToView(mapper, g.rotationPoint), 2);
    }
}

HRESULT CRectEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (!IsDocumentCommand(ui, group)) return CEditToolBase::OnCommand(document, view, ui, group, item);
    if (item >= DOCBAR_RECT_CORNER && item <= DOCBAR_RECT_CORNER_LAST) {
        const unsigned type = static_cast<unsigned>(DocumentItemValue(DOCBAR_RECT_CORNER)) & RECTRECORD_CORNER_TYPE;
        if (type != CornerType()) {
            HideToolMarks();
            m_record.dwCorner = (m_record.dwCorner & ~RECTRECORD_CORNER_TYPE) | type;
            SetRatioFromRadius(static_cast<LONG>(DocumentItemValue(DOCBAR_RECT_RADIUS)));
            UpdateHandles();
            ApplyAsStep(EDITSTEP_RECTANGLE_PARAMETERS, &m_record.head);
        }
        return 0;
    }
    switch (item) {
    case DOCBAR_RECT_RADIUS:
        if (CornerType() == RECTCORNER_SHARP) break;
        HideToolMarks();
        SetRatioFromRadius(static_cast<LONG>(DocumentItemValue(DOCBAR_RECT_RADIUS)));
        UpdateHandles();
        ApplyAsStep(EDITSTEP_RECTANGLE_PARAMETERS, &m_record.head);
        return 0;
    case EDITITEM_CONSTRAIN:
    case EDITITEM_CONSTRAIN_FRAME: {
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
    default: break;
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

HRESULT CRectEditTool::OnModifierDown(DWORD bit)
{
    return PressConstraintItems(bit, true);
}

HRESULT CRectEditTool::OnModifierUp(DWORD bit)
{
    return PressConstraintItems(bit, false);
}
