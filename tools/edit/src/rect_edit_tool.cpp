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

CRectEditTool::CRectEditTool() : CFrameRecordEdit(2), m_hRoundingCursor(LoadEditCursor(EDITCURSOR_ROUNDING)) {}

CRectEditTool::~CRectEditTool() = default;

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
    ktools::CXorScope mix(dc);
    DrawFrameMarks(dc, mapper, false);
    if (CornerType() != RECTCORNER_SHARP)
        for (const POINT& r : m_rounding) DrawHandle(dc, ToView(mapper, r), HANDLE_SQUARE5);
}

int CRectEditTool::HitRounding(IMorMapper* mapper, POINT viewPoint) const
{
    if (CornerType() == RECTCORNER_SHARP) return -1;
    for (int i = 0; i < 8; ++i)
        if (kedit::NearPixel(ToView(mapper, m_rounding[i]), viewPoint)) return i;
    return -1;
}

bool CRectEditTool::HoverOwnHandle(IMorMapper* mapper, POINT viewPoint)
{
    if (HitRounding(mapper, viewPoint) < 0) return false;
    m_hCursor = m_hRoundingCursor;
    return true;
}

void CRectEditTool::ClearPress()
{
    m_bRoundingPending = m_bRoundingDrag = false;
}

void CRectEditTool::PressHandles(IMorView*, IMorMapper* mapper, POINT pixel)
{
    const POINT* c = m_record.frame.pt;
    m_nPressRadius = static_cast<LONG>(static_cast<float>(kedit::HalfShortestSide(c)) * m_record.fRatio);
    m_fWorkRatio = m_record.fRatio;
    const int rounding = HitRounding(mapper, pixel);
    if (rounding >= 0) {
        for (int i = 0; i < 4; ++i) m_gesture->work[i] = c[i];
        m_bRoundingPending = true;
        m_nRoundingIndex = rounding;
    } else {
        m_gesture->Press(mapper, pixel, c, &m_ptPress);
    }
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
    if (m_bRoundingDrag)
        DrawHandle(dc, ToView(mapper, m_ptRounding), HANDLE_SQUARE5_FILLED);
    else
        DrawGestureMark(dc, mapper, p);
}

HRESULT CRectEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (!IsDocumentCommand(ui, group)) return CFrameEditBase::OnCommand(document, view, ui, group, item);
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
    default: break;
    }
    return CFrameEditBase::OnCommand(document, view, ui, group, item);
}
