// The ellipse edit tool.
#include "kedit/ellipse_edit_tool.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/line_geometry.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"

#include <cstring>

using kedit::BitsFloat;
using kedit::CFrameGesture;
using kedit::FloatBits;

namespace {

// Angles are kept in radians, one turn being 2 pi; degrees are used only for the value reported
// during a drag.
constexpr float kFullTurn = 6.2831855f;
constexpr double kEllipseDegreesPerRadian = 57.29577951308232;

// The first and last point of an arc's outline.
bool ArcEnds(const POINT c[4], float start, float end, int open, POINT* first, POINT* last)
{
    // Builds the whole outline just to read its end points, so they match what is drawn. If there
    // is no outline or it is empty, the outputs stay untouched and the result is false.
    tagMEGAPPLINE* arc = CreateMegaPPLineAsCircle(&c[0], &c[1], &c[2], &c[3], start, end, open);
    const bool ok = arc && arc->nLines > 0 && arc->lpLines[0].nPoints > 0;
    if (ok) {
        if (first) *first = arc->lpLines[0].lpPoints[0];
        if (last) *last = arc->lpLines[0].lpPoints[arc->lpLines[0].nPoints - 1];
    }
    if (arc) DestroyMegaPPLine(arc);
    return ok;
}

void DrawCircle(HDC dc, const POINT p[4], float start, float end, int open)
{
    if (tagMEGAPPLINE* outline = CreateMegaPPLineAsCircle(&p[0], &p[1], &p[2], &p[3], start, end, open)) {
        MegaPPLineToHDC(dc, outline, 0, 0);
        DestroyMegaPPLine(outline);
    }
}

} // namespace

CEllipseEditTool::CEllipseEditTool() : CFrameRecordEdit(5), m_hAngleCursor(LoadEditCursor(EDITCURSOR_ANGLE)) {}

CEllipseEditTool::~CEllipseEditTool() = default;

// Derives the handles from the record, so it has to run after every change to the corners or
// angles. The arc is built with open set to 1 whatever bArc says, so that the handles do not
// depend on that setting.
void CEllipseEditTool::UpdateHandles()
{
    const POINT* c = m_record.frame.pt;
    m_rotation = kedit::RotationHandle(c);
    if (HasAngles()) ArcEnds(c, m_record.fStart, m_record.fEnd, 1, &m_angleHandle[0], &m_angleHandle[1]);
}

void CEllipseEditTool::DrawShape(HDC dc, const POINT p[4], bool rest) const
{
    DrawCircle(dc, p, m_record.fStart, m_record.fEnd, m_record.bArc);
    if (!rest || !HasAngles()) return;
    // The rest of the ellipse is the same outline with start and end swapped and the open flag
    // reversed, drawn in grey. An arc from 0 to 1.57 gets its other part from 1.57 to 0.
    ktools::CXorScope grey(dc, PS_SOLID, 0, 0x00C0C0C0);
    DrawCircle(dc, p, m_record.fEnd, m_record.fStart, m_record.bArc == 0 ? 1 : 0);
}

void CEllipseEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    // m_nPage is the object's page; a view showing another page gets no marks.
    if (!dc || !ShowsEditedPage(view)) return;
    ktools::CXorScope mix(dc, nullptr, GetStockObject(NULL_BRUSH));
    DrawFrameMarks(dc, mapper, true);
    if (!HasAngles()) return;
    {
        POINT p[4];
        kedit::MapCorners(mapper, m_record.frame.pt, p);
        // The inner block ends the grey pen before the angle handles are drawn below.
        ktools::CXorScope grey(dc, PS_SOLID, 0, 0x00C0C0C0);
        DrawCircle(dc, p, m_record.fEnd, m_record.fStart, m_record.bArc == 0 ? 1 : 0);
    }
    for (const POINT& h : m_angleHandle) DrawHandle(dc, ToView(mapper, h), HANDLE_SQUARE7);
}

// Returns 1 for the start handle, 2 for the end handle and 0 for neither. When both lie on the
// same spot, the start handle wins.
int CEllipseEditTool::HitAngle(IMorMapper* mapper, POINT viewPoint) const
{
    if (!HasAngles()) return 0;
    for (int i = 0; i < 2; ++i)
        if (kedit::NearPixel(ToView(mapper, m_angleHandle[i]), viewPoint)) return i + 1;
    return 0;
}

// Returning true makes CFrameEditBase::OnMouseMove skip its rotation and frame tests, so angle
// handles go first in hovering just as in PressHandles.
bool CEllipseEditTool::HoverOwnHandle(IMorMapper* mapper, POINT viewPoint)
{
    if (!HitAngle(mapper, viewPoint)) return false;
    m_hCursor = m_hAngleCursor;
    return true;
}

void CEllipseEditTool::ClearPress()
{
    m_bAnglePending = m_bAngleDrag = false;
}

void CEllipseEditTool::PressHandles(IMorView*, IMorMapper* mapper, POINT pixel)
{
    const POINT* c = m_record.frame.pt;
    // The gesture works on a copy of the corners, so the record stays as it was if the drag is
    // cancelled.
    for (int i = 0; i < 4; ++i) m_gesture->work[i] = c[i];
    if (const int which = HitAngle(mapper, pixel)) {
        // A press on an angle handle is only pending; DragStepOnce makes it a drag once the mouse
        // has moved far enough, so a click changes nothing.
        m_bAnglePending = true;
        m_nAngleHandle = which;
        m_gesture->centre = kedit::FrameCentre(c);
        // Arc angles count from the direction of frame handle 4 as seen from the centre, so they
        // turn along with the frame. DragStepOnce subtracts this reference.
        m_fReference = mrGetAngleRad(m_gesture->centre, GetFrameHandlePoint(c[0], c[1], c[2], c[3], 4));
        m_bOpenAtPress = m_record.bArc;
        m_fNewAngle = which == 1 ? m_record.fStart : m_record.fEnd;
        m_ptAngle = m_angleHandle[which - 1];
    } else {
        m_gesture->Press(mapper, pixel, c, &m_ptPress);
    }
}

void CEllipseEditTool::DragStepOnce(POINT* point)
{
    // Stored before any snapping, because RerunDragStep starts again from this point when a
    // constraint is switched.
    m_ptLastDrag = *point;
    CFrameGesture& g = *m_gesture;
    g.Promote(m_pMapper, *point);
    if (m_bAnglePending && !kedit::NearPixel(ToView(m_pMapper, *point), g.pressPixel, 2)) {
        m_bAnglePending = false;
        m_bAngleDrag = true;
    }
    if (g.frameDrag) {
        g.StepFrame(this, m_pDocument, m_pMapper, m_nPage, m_record.frame.pt, m_ptPress, point);
    } else if (m_bAngleDrag) {
        POINT q = *point;
        SnapDragPoint(g.centre, *point, &q, g.constrainRotation, m_pDocument, m_pMapper, m_nPage);
        const POINT* w = g.work;
        const float towards = mrGetAngleRad(g.centre, q);
        // DetectSide tells which way round the corners run. In a mirrored frame angles grow the
        // other way, so the difference is reversed.
        float angle = DetectSide(w[0], w[2], w[1]) < 0 ? towards - m_fReference : m_fReference - towards;
        // Brings the difference back into one turn: with 0.5 towards the mouse and a reference of
        // 1.0, the first form gives -0.5, which becomes about 5.78.
        if (angle < 0) angle += kFullTurn;
        if (angle > kFullTurn) angle -= kFullTurn;
        m_fNewAngle = angle;
        // The dragged end of the arc stands at the new angle.
        if (m_nAngleHandle == 1)
            ArcEnds(w, angle, m_record.fEnd, 1, &m_ptAngle, nullptr);
        else
            ArcEnds(w, m_record.fStart, angle, 1, nullptr, &m_ptAngle);
        *point = m_ptAngle;
        // By now the point has been replaced by the arc's end, so the position reported is that of
        // the handle and not of the mouse.
        NotifyPosition(nullptr, point->x, point->y);
        NotifyValue(nullptr, static_cast<float>(angle * kEllipseDegreesPerRadian));
        NotifyDragStart(point->x, point->y);
    } else if (g.rotationDrag) {
        g.StepRotation(this, m_pDocument, m_pMapper, m_nPage, m_record.frame.pt, point);
    }
}

HRESULT CEllipseEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    CFrameGesture& g = *m_gesture;
    // No gesture got past its pending state, so 1 is returned and EndDrag passes the release on as
    // a click.
    if (!g.frameDrag && !m_bAngleDrag && !g.rotationDrag) return 1;
    // The marks are drawn from the record, so they have to come off before its angles or corners
    // change.
    HideToolMarks();
    if (m_bAngleDrag) {
        m_record.bArc = m_bOpenAtPress;
        (m_nAngleHandle == 1 ? m_record.fStart : m_record.fEnd) = m_fNewAngle;
    } else {
        std::memcpy(m_record.frame.pt, g.work, sizeof g.work);
    }
    UpdateHandles();
    ApplyAsStep(EDITSTEP_SHAPE_ELLIPSE, &m_record.head);
    // The bar's items are brought into line with the dragged angles. Frame and rotation drags
    // leave the angles alone and need no update.
    if (m_bAngleDrag) {
        ExecuteDocumentItem(DOCBAR_ELLIPSE_START, FloatBits(m_record.fStart));
        ExecuteDocumentItem(DOCBAR_ELLIPSE_END, FloatBits(m_record.fEnd));
        ExecuteDocumentItem(DOCBAR_ELLIPSE_ARC, m_record.bArc);
    }
    return 0;
}

void CEllipseEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT*)
{
    const CFrameGesture& g = *m_gesture;
    if (!g.frameDrag && !m_bAngleDrag && !g.rotationDrag) return;
    POINT p[4];
    kedit::MapCorners(mapper, g.work, p);
    if (m_bAngleDrag) {
        // The record keeps the old angles until FinishDrag, so the dragged end takes m_fNewAngle
        // and the other end comes from the record.
        const float start = m_nAngleHandle == 1 ? m_fNewAngle : m_record.fStart;
        const float end = m_nAngleHandle == 2 ? m_fNewAngle : m_record.fEnd;
        DrawCircle(dc, p, start, end, m_bOpenAtPress);
        DrawHandle(dc, ToView(mapper, m_ptAngle), HANDLE_SQUARE7_FILLED);
        return;
    }
    DrawShape(dc, p, true);
    DrawGestureMark(dc, mapper, p);
}

// Expects the caller to have hidden the marks and changed the record already; it then renews the
// handles and writes one undo step.
void CEllipseEditTool::WriteParameters()
{
    UpdateHandles();
    ApplyAsStep(EDITSTEP_ELLIPSE_PARAMETERS, &m_record.head);
}

HRESULT CEllipseEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (!IsDocumentCommand(ui, group)) return CFrameEditBase::OnCommand(document, view, ui, group, item);
    switch (item) {
    case DOCBAR_ELLIPSE_START:
    case DOCBAR_ELLIPSE_END:
    case DOCBAR_ELLIPSE_ARC: {
        HideToolMarks();
        // The new value is read from the bar's item. The two angles arrive as the bits of a float,
        // bArc as a plain integer.
        const LONG_PTR value = DocumentItemValue(item);
        if (item == DOCBAR_ELLIPSE_START)
            m_record.fStart = BitsFloat(value);
        else if (item == DOCBAR_ELLIPSE_END)
            m_record.fEnd = BitsFloat(value);
        else
            m_record.bArc = static_cast<LONG>(value);
        WriteParameters();
        return 0;
    }
    case DOCBAR_ELLIPSE_SWAP:
        HideToolMarks();
        // Swapping the ends turns the arc into its complement; the bar is then set to match.
        std::swap(m_record.fStart, m_record.fEnd);
        ExecuteDocumentItem(DOCBAR_ELLIPSE_START, FloatBits(m_record.fStart));
        ExecuteDocumentItem(DOCBAR_ELLIPSE_END, FloatBits(m_record.fEnd));
        WriteParameters();
        return 0;
    case DOCBAR_ELLIPSE_RESET:
        HideToolMarks();
        m_record.fStart = m_record.fEnd = 0;
        // A plain 0 can stand for FloatBits(0.0f), since the float zero has no bits set.
        ExecuteDocumentItem(DOCBAR_ELLIPSE_START, 0);
        ExecuteDocumentItem(DOCBAR_ELLIPSE_END, 0);
        WriteParameters();
        return 0;
    default: break;
    }
    return CFrameEditBase::OnCommand(document, view, ui, group, item);
}
