// The framed edit tools' shared gestures, marks, constraints and reload.
#include "kedit/frame_edit_base.h"

#include "edit_cursors.h"
#include "frame_gesture.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/view.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"

#include <cstring>

using kedit::CFrameGesture;

CFrameEditBase::CFrameEditBase(int contextPage)
    : m_gesture(std::make_unique<CFrameGesture>()), m_hSideCursor(LoadEditCursor(EDITCURSOR_SIDE)),
      m_hCornerCursor(LoadEditCursor(EDITCURSOR_CORNER)), m_hCentreCursor(LoadEditCursor(EDITCURSOR_CENTRE)),
      m_hRotateCursor(LoadEditCursor(EDITCURSOR_ROTATE)), m_nContextPage(contextPage)
{}

// Defined here, where CFrameGesture is a complete type, as the unique_ptr member needs that to
// delete it.
CFrameEditBase::~CFrameEditBase() = default;

HRESULT CFrameEditBase::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    // The base's OnInit has to come first, as it supplies the object and the UI manager. FALSE
    // loads the record without touching marks, as none are on screen yet.
    OnObjectChanged(FALSE);
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, m_nContextPage);
    return 0;
}

HRESULT CFrameEditBase::OnObjectChanged(BOOL redrawMarks)
{
    // The old marks are removed while the old corners are still loaded, because XOR erasing needs
    // the same geometry as the drawing did.
    if (redrawMarks) HideToolMarks();
    LoadRecord();
    RecordLoaded();
    if (redrawMarks) ShowToolMarks();
    return 0;
}

HRESULT CFrameEditBase::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT hr = CEditToolBase::OnMouseMove(view, point);
    // During a drag the cursor stays the one chosen while hovering.
    if (m_bDragging || !point) return hr;
    m_hCursor = nullptr;
    IMorMapper* mapper = nullptr;
    if (FAILED(view->GetDefaultMapper(&mapper)) || !mapper) return hr;
    if (!HoverOwnHandle(mapper, *point)) {
        // Own handles come first, then rotation, then the frame. Frame code 9 is the centre and is
        // tested before the parity, since it is odd too; of the others, odd codes are corners and
        // even ones sides.
        if (CFrameGesture::HitRotation(mapper, *point, Corners()))
            m_hCursor = m_hRotateCursor;
        else if (const int code = CFrameGesture::HitFrame(mapper, *point, Corners()))
            m_hCursor = code == 9 ? m_hCentreCursor : (code & 1) ? m_hCornerCursor : m_hSideCursor;
    }
    mapper->Release();
    return hr;
}

HRESULT CFrameEditBase::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view) || !point) return 1;
    // Cleared before the base call, because that call reaches OnBeginDraw, which stores the
    // constraint settings in the same gesture.
    m_gesture->Clear();
    ClearPress();
    m_gesture->pressPixel = *point;
    const HRESULT hr = CEditToolBase::OnLButtonDown(view, point);
    if (hr != 0) return hr;
    IMorMapper* mapper = nullptr;
    view->GetDefaultMapper(&mapper);
    // Handles are tested only once the drag is running, since the gesture needs the m_ptPress that
    // the base has just computed.
    PressHandles(view, mapper, *point);
    if (mapper) mapper->Release();
    return 0;
}

void CFrameEditBase::PressHandles(IMorView*, IMorMapper* mapper, POINT pixel)
{
    m_gesture->Press(mapper, pixel, Corners(), &m_ptPress);
}

void CFrameEditBase::OnDragBegin(POINT* press)
{
    m_ptLastDrag = *press;
}

void CFrameEditBase::OnDragStep(POINT* point)
{
    if (m_bDragging) DragStepOnce(point);
}

void CFrameEditBase::OnDragEnd(POINT* end)
{
    // One last step at the release point, so that FinishDrag sees the snapped geometry of the
    // final position.
    DragStepOnce(end);
    ClearDragPoint();
}

void CFrameEditBase::DragStepOnce(POINT* point)
{
    m_ptLastDrag = *point;
    StepFrameGesture(point);
}

void CFrameEditBase::StepFrameGesture(POINT* point)
{
    CFrameGesture& g = *m_gesture;
    // Promote decides from the mouse's distance whether a pending press becomes a drag; until then
    // neither branch runs.
    g.Promote(m_pMapper, *point);
    if (g.frameDrag)
        g.StepFrame(this, m_pDocument, m_pMapper, m_nPage, Corners(), m_ptPress, point);
    else if (g.rotationDrag)
        g.StepRotation(this, m_pDocument, m_pMapper, m_nPage, Corners(), point);
}

HRESULT CFrameEditBase::OnBeginDraw(HDC dc)
{
    m_band.Begin(dc);
    // Both settings are read afresh at each drag start; later switches during the drag arrive
    // through OnCommand.
    m_gesture->constrainFrame = DocumentItemChecked(EDITITEM_CONSTRAIN_FRAME);
    m_gesture->constrainRotation = DocumentItemChecked(EDITITEM_CONSTRAIN);
    return 0;
}

void CFrameEditBase::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

HRESULT CFrameEditBase::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (!IsDocumentCommand(ui, group) || (item != EDITITEM_CONSTRAIN && item != EDITITEM_CONSTRAIN_FRAME))
        return CEditToolBase::OnCommand(document, view, ui, group, item);
    // The flag is flipped between erasing and redrawing, so the feedback changes at once without a
    // mouse move.
    RerunDragStep(m_ptLastDrag, [&] {
        CFrameGesture& g = *m_gesture;
        if (item == EDITITEM_CONSTRAIN) {
            g.constrainRotation = !g.constrainRotation;
        } else {
            g.constrainFrame = !g.constrainFrame;
            // Puts the corners back to the record's, so that the repeated step does not build on a
            // shape made under the other setting.
            std::memcpy(g.work, Corners(), sizeof g.work);
        }
    });
    return 0;
}

HRESULT CFrameEditBase::OnModifierDown(DWORD bit)
{
    return PressConstraintItems(bit, true);
}

HRESULT CFrameEditBase::OnModifierUp(DWORD bit)
{
    return PressConstraintItems(bit, false);
}

// Maps the corners once and uses them for both handles and polygon; the rotation arm is mapped
// from the centre and m_rotation separately.
void CFrameEditBase::DrawFrameMarks(HDC dc, IMorMapper* mapper, bool polygon)
{
    POINT p[4];
    kedit::MapCorners(mapper, Corners(), p);
    kedit::DrawFrameHandles(dc, p);
    if (polygon) kedit::DrawFramePolygon(dc, p);
    kedit::DrawRotationArm(dc, ToView(mapper, kedit::FrameCentre(Corners())), ToView(mapper, m_rotation), 1);
}

void CFrameEditBase::DrawGestureMark(HDC dc, IMorMapper* mapper, const POINT p[4]) const
{
    const CFrameGesture& g = *m_gesture;
    // p holds the corners already in view pixels, so the dragged handle's place follows from them
    // directly. Odd codes get the larger square, even ones the smaller.
    if (g.frameDrag)
        DrawHandle(dc, GetFrameHandlePoint(p[0], p[1], p[2], p[3], g.frameCode),
                   (g.frameCode & 1) ? HANDLE_SQUARE7_FILLED : HANDLE_SQUARE5_FILLED);
    else
        kedit::DrawRotationArm(dc, ToView(mapper, g.centre), ToView(mapper, g.rotationPoint), 2);
}
