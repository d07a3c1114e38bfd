// The select tool's press, drag and release: the press classified against
// the handles, marks and objects, the drag with XOR feedback on the view
// window while the views are paused, selecting and moving at the release,
// the selection marks drawn into the views, the cursors and the mode
// switches. The transform gestures and the commands have files of their own.
#include "ktools/select_tool.h"

#include "kmf/document/undo.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// A COLORREF holds blue in its high byte, so this is pure blue before it is mixed with the pixels
// beneath.
constexpr COLORREF kFeedbackColour = 0xFF0000;
// How far the pointer may stray and still count as clicking; also the reach for objects and line
// ends. PixelsToLength turns it into document units where needed.
constexpr int kClickPixels = 4;
// Reach for the rotation centre and the envelope corners, compared in window pixels.
constexpr int kHandlePixels = 5;
// Size of the stack buffer in OnDrawMarks; selections with more top objects show no start points.
constexpr int kMaxReferencePoints = 50;
constexpr DWORD kSnapAll = 0;
// A move tries kSnapNoStep on two corners of the bounds first and uses this one for an axis that
// caught nothing.
constexpr DWORD kSnapStepOnly = 3;
constexpr DWORD kSnapNoStep = 4;

bool Shift(DWORD keys)
{
    return (keys & (TOOLKEY_SHIFT | TOOLKEY_SHIFT2)) != 0;
}
bool Ctrl(DWORD keys)
{
    return (keys & (TOOLKEY_CTRL | TOOLKEY_RCTRL)) != 0;
}
// The reach is a square, not a circle: with d = 4 an offset of (4, 4) still counts, though it is
// more than 5 away in a straight line.
bool Within(POINT a, POINT b, LONG d)
{
    return std::labs(a.x - b.x) <= d && std::labs(a.y - b.y) <= d;
}
// Mapping can turn an axis round; the hit tests and the margins around the box need left below
// right and top below bottom.
RECT Normalised(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}
// Gestures that begin on one of this tool's own handles, or with an armed line. OnLButtonDown does
// not offer such a press to the other tools.
bool PressedGesture(int gesture)
{
    switch (gesture) {
    case SELGESTURE_SCALE_PRESSED:
    case SELGESTURE_LINE_END1_PRESSED:
    case SELGESTURE_LINE_END2_PRESSED:
    case SELGESTURE_ROTATE_PRESSED:
    case SELGESTURE_SKEW_PRESSED:
    case SELGESTURE_CENTRE_PRESSED:
    case SELGESTURE_ROTATE_LINE_ARMED:
    case SELGESTURE_MIRROR_LINE_ARMED:
    case SELGESTURE_CORNER_PRESSED: return true;
    default: return false;
    }
}
// Tests ranges, so it depends on the order of the SELGESTURE values: one inserted inside a range
// becomes a transform gesture without any change here.
bool TransformGesture(int gesture)
{
    return (gesture >= SELGESTURE_SCALE_PRESSED && gesture <= SELGESTURE_CENTRE) ||
           (gesture >= SELGESTURE_ROTATE_LINE_ARMED && gesture <= SELGESTURE_CORNER);
}

} // namespace

CSelectTool::CSelectTool()
    : m_bDragging(FALSE), m_pDragMapper(nullptr), m_hDragDC(nullptr), m_ptPress{}, m_ptCurrent{}, m_ptLastMove{},
      m_nFeedbackHidden(2), m_bFirstMove(FALSE), m_bPressTaken(FALSE), m_nHandleMode(SELMODE_SCALE),
      m_nGesture(SELGESTURE_IDLE), m_rcBounds{}, m_hitObject{}, m_nHandle(0), m_dwFeedbackKeys(0), m_ptCentre{},
      m_dBaseAngle(0), m_dRotation(0), m_fAspect(0), m_ptHandle{}, m_nMarksHidden(0), m_pOutlineResume(nullptr),
      m_pSelection(nullptr), m_ptEnvelope{}, m_ptEnvelopeWork{}, m_nCorner(0), m_ptLineEnd{}, m_ppCutters(nullptr),
      m_nCutters(0), m_nCutterPage(0), m_pDragView(nullptr), m_hDragWindow(nullptr)
{
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
    HINSTANCE resources = KmfGetResourceInstExt();
    m_hRotateCursor = LoadCursorA(resources, MAKEINTRESOURCEA(SELCURSOR_ROTATE));
    m_hMirrorCursor = LoadCursorA(resources, MAKEINTRESOURCEA(SELCURSOR_MIRROR));
    m_hCentreCursor = LoadCursorA(resources, MAKEINTRESOURCEA(SELCURSOR_CENTRE));
    m_hSizeAllCursor = LoadCursorA(nullptr, IDC_SIZEALL);
    m_hSizeNSCursor = LoadCursorA(nullptr, IDC_SIZENS);
    m_hSizeNESWCursor = LoadCursorA(nullptr, IDC_SIZENESW);
    m_hSizeWECursor = LoadCursorA(nullptr, IDC_SIZEWE);
    m_hSizeNWSECursor = LoadCursorA(nullptr, IDC_SIZENWSE);
    m_hShapingCursor = LoadCursorA(resources, MAKEINTRESOURCEA(SELCURSOR_SHAPING));
    m_hCornerCursor = LoadCursorA(resources, MAKEINTRESOURCEA(SELCURSOR_CORNER));
    // Line ends and envelope corners share one cursor.
    m_hLineEndCursor = m_hCornerCursor;
}

CSelectTool::~CSelectTool()
{
    // A drag that never ended (the host let go of the tool mid-drag) gives
    // back what it held.
    if (m_hDragDC) {
        m_band.End(m_hDragDC);
        ReleaseDC(m_hDragWindow, m_hDragDC);
    }
    if (m_pDragMapper) m_pDragMapper->Release();
    if (m_pSelection) m_pSelection->Release();
}

HRESULT CSelectTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    // A repeated init must give back the earlier selection before its pointer is overwritten.
    if (m_pSelection) {
        m_pSelection->Release();
        m_pSelection = nullptr;
    }
    return m_pDocument->GetSelection(&m_pSelection);
}

void CSelectTool::OnFinalRelease()
{
    ReleaseTrimCutters();
    CToolBase::OnFinalRelease();
}

// ---- helpers -----------------------------------------------------------------------------------

tagMORSELECTIONINFO* CSelectTool::Summary(bool* notEmpty)
{
    tagMORSELECTIONINFO* info = nullptr;
    const HRESULT hr = m_pSelection ? m_pSelection->GetInfo(&info) : E_UNEXPECTED;
    // Stricter than the returned pointer, which can be set although the call did not return S_OK.
    // Callers that pass no flag have to check the pointer themselves.
    if (notEmpty) *notEmpty = hr == S_OK && info;
    return info;
}

int CSelectTool::ViewPage(IMorView* view)
{
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    return page;
}

// The selection has marks on that view: something is selected on its page.
bool CSelectTool::MarksShownOn(IMorView* view)
{
    bool notEmpty = false;
    tagMORSELECTIONINFO* info = Summary(&notEmpty);
    return notEmpty && info->nPage == ViewPage(view);
}

// Makes a tolerance that is constant on the screen: at a higher zoom the same four pixels come out
// as a shorter length. Without a mapper the pixel count itself is returned.
LONG CSelectTool::PixelsToLength(IMorMapper* mapper, LONG pixels)
{
    LONG length = pixels;
    if (mapper) mapper->MapLengths(&pixels, &length, 1, 3);
    return length;
}

// Without a host it reports no keys, so callers act as for a plain press.
DWORD CSelectTool::KeyState()
{
    DWORD keys = 0;
    if (m_pToolHost) m_pToolHost->GetKeyState(&keys);
    return keys;
}

// Gives the point back unchanged when there is no document or drag mapper. In catches, an axis
// still at INT_MAX found nothing to snap to; DragStep relies on that to judge each axis by itself.
POINT CSelectTool::Snapped(POINT point, DWORD flags, POINT* catches)
{
    POINT out = point;
    POINT distance{INT_MAX, INT_MAX};
    if (m_pDocument && m_pDragMapper)
        m_pDocument->SnapPoint(m_pDragMapper, ViewPage(m_pDragView), &point, &out, &distance, flags);
    if (catches) *catches = distance;
    return out;
}

void CSelectTool::ToPixels(const POINT* in, POINT* out, int count, IMorMapper* mapper,
                           const tagTRANSFORMMATRIX2D* matrix)
{
    // Copied first, so that without a mapper the output is still defined. The two arrays may be
    // the same, as in OnDrawMarks.
    for (int i = 0; i < count; ++i) out[i] = in[i];
    if (mapper) mapper->MapPoints(in, out, count, matrix, nullptr, 0);
}

int CSelectTool::DocumentBar(IMorUIManager* ui)
{
    int row = -1;
    if (!ui || FAILED(ui->FindGroup(GUID_DocumentSettingsGroup, &row))) return -1;
    return row;
}

// Reads bit 1 of item 108 in the document settings group. If the bar or the item cannot be
// reached, the answer is no and the originals are moved.
BOOL CSelectTool::CopyMode()
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    if (!m_pDocument || FAILED(m_pDocument->GetUIManager(&ui.m_p)) || !ui) return FALSE;
    const int row = DocumentBar(ui);
    DWORD state = 0;
    if (row < 0 || FAILED(ui->GetItemState(row, 108, &state))) return FALSE;
    return (state & 1) ? TRUE : FALSE;
}

// Nothing may return between start and stop, or tracking would stay on. The undo name travels as a
// small number in the pointer argument, not as a string's address.
HRESULT CSelectTool::TransformSelection(const tagTRANSFORMMATRIX2D& matrix, BOOL copy, int undoName)
{
    if (!m_pSelection) return E_UNEXPECTED;
    KmfUndoStartTracking(m_pDocument, reinterpret_cast<char*>(static_cast<uintptr_t>(undoName)));
    const HRESULT hr = copy ? m_pSelection->Duplicate(&matrix) : m_pSelection->Transform(&matrix);
    KmfUndoStopTracking(m_pDocument);
    return hr;
}

// Half the extent is added to the lower edge, rounded down: 100 to 301 gives 200.
void CSelectTool::ResetRotationCentre()
{
    m_ptCentre.x = m_rcBounds.left + std::labs(m_rcBounds.right - m_rcBounds.left) / 2;
    m_ptCentre.y = m_rcBounds.top + std::labs(m_rcBounds.bottom - m_rcBounds.top) / 2;
}

// ---- the press -----------------------------------------------------------------------------------

HRESULT CSelectTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!view || !point) return 1;
    IMorMapper* mapper = nullptr;
    HRESULT hr = view->CreateViewMapper(&mapper, TRUE);
    if (FAILED(hr)) return hr;
    if (!mapper) return E_FAIL;
    // The drag now owns this reference. EndDrag releases it, or the two early exits below, or the
    // destructor.
    m_pDragMapper = mapper;
    m_pDragView = view;
    m_ptPress = *point;
    mapper->MapPoints(point, &m_ptPress, 1, nullptr, nullptr, MAPF_INVERSE);
    HitTestPress(view, point);
    // A press that did not hit a handle is first offered to the other tools. An answer of 0 means
    // one of them took it: the mapper goes back, no drag starts, and m_bPressTaken keeps
    // OnMouseMove quiet until the button is released.
    if (!PressedGesture(m_nGesture) && m_pToolHost) {
        tagEVMOUSEDATA offer{sizeof(tagEVMOUSEDATA), 1, view, point->x, point->y};
        if (m_pToolHost->SendEvent(nullptr, TOOLEV_PRESS_OFFERED, &offer) == 0) {
            m_pDragMapper = nullptr;
            mapper->Release();
            m_bPressTaken = TRUE;
            return 1;
        }
    }
    // The line to rotate or mirror by starts on a snapped point. Other gestures keep the raw
    // press, from which their offsets are measured.
    if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED || m_nGesture == SELGESTURE_MIRROR_LINE_ARMED)
        m_ptPress = Snapped(m_ptPress, kSnapAll);
    m_ptCurrent = m_ptLastMove = m_ptPress;
    m_bDragging = TRUE;
    // Tells the first move that no feedback has been drawn yet, so there is none to erase.
    m_bFirstMove = TRUE;
    HWND window = nullptr;
    HDC dc = nullptr;
    if (SUCCEEDED(view->GetHWND(&window)) && window) dc = GetDC(window);
    // Without a device context there can be no feedback, so the drag is taken back before anything
    // is captured or paused.
    if (!dc) {
        m_bDragging = FALSE;
        m_pDragMapper = nullptr;
        mapper->Release();
        return E_OUTOFMEMORY;
    }
    m_hDragDC = dc;
    m_hDragWindow = window;
    m_band.Begin(dc, PS_DOT, 0, kFeedbackColour);
    // A view that painted between drawing the feedback and erasing it would leave traces, because
    // the erasing inverts whatever is there by then.
    PauseViews(VIEWCMD_PAUSE);
    if (m_pToolHost) m_pToolHost->SetCapture(view);
    return 0;
}

// Chooses the gesture in a fixed order: armed line, envelope corners, rotation centre, line ends,
// handles, then objects. The earlier ones need a selection on this page. The centre and the box
// are compared in window pixels, line ends and objects in document units with the tolerance t.
void CSelectTool::HitTestPress(IMorView* view, const POINT* point)
{
    IMorMapper* mapper = m_pDragMapper;
    const POINT p = m_ptPress;
    POINT c = m_ptCentre;
    ToPixels(&m_ptCentre, &c, 1, mapper);
    RECT r = m_rcBounds;
    mapper->MapRects(&m_rcBounds, &r, 1, nullptr, nullptr, 0);
    r = Normalised(r);
    const LONG t = PixelsToLength(mapper, kClickPixels);
    const int page = ViewPage(view);
    const DWORD keys = KeyState();
    bool notEmpty = false;
    tagMORSELECTIONINFO* info = Summary(&notEmpty);
    if (notEmpty && info->nPage == page) {
        // An armed line starts wherever the press falls, so neither handles nor objects are looked
        // at.
        if (m_nHandleMode == SELMODE_SCALE &&
            (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED || m_nGesture == SELGESTURE_MIRROR_LINE_ARMED))
            return;
        if (m_nHandleMode == SELMODE_ENVELOPE) {
            // The drag works on a copy of the corners, which leaves m_ptEnvelope as it was at the
            // press.
            for (int i = 0; i < 4; ++i) m_ptEnvelopeWork[i] = m_ptEnvelope[i];
            POINT corners[4];
            ToPixels(m_ptEnvelope, corners, 4, mapper);
            // No break: if corners coincide, the last one is taken. A press away from all four
            // keeps the gesture as it was and does not reach the objects.
            for (int i = 0; i < 4; ++i)
                if (Within(corners[i], *point, kHandlePixels)) {
                    m_nCorner = i;
                    m_nGesture = SELGESTURE_CORNER_PRESSED;
                }
            return;
        }
        bool toObjects = false;
        if (m_nHandleMode == SELMODE_ROTATE && Within(c, *point, kHandlePixels)) {
            m_nGesture = SELGESTURE_CENTRE_PRESSED;
            return;
        }
        // A line is scaled by its two ends and has no box of handles, so a miss here goes straight
        // on to the objects.
        if (m_nHandleMode == SELMODE_SCALE && info->bLinePointsValid) {
            if (Within(p, info->ptLine[0], t)) {
                m_nGesture = SELGESTURE_LINE_END1_PRESSED;
                return;
            }
            if (Within(p, info->ptLine[1], t)) {
                m_nGesture = SELGESTURE_LINE_END2_PRESSED;
                return;
            }
            toObjects = true;
        }
        if (!toObjects) {
            int h = 0;
            if (m_nHandleMode == SELMODE_SCALE)
                h = HitTestScaleHandles(r, *point);
            else if (m_nHandleMode == SELMODE_ROTATE)
                h = HitTestRotateSkewMarks(r, *point);
            // A box without width or height leaves no extent to scale, so its handles do not
            // count.
            if (m_nHandleMode != SELMODE_ROTATE &&
                (m_rcBounds.right == m_rcBounds.left || m_rcBounds.bottom == m_rcBounds.top))
                h = 0;
            if (h != 0) {
                m_nHandle = h;
                if (m_nHandleMode == SELMODE_SCALE && !Shift(keys))
                    m_nGesture = SELGESTURE_SCALE_PRESSED;
                else
                    m_nGesture = (h & 1) ? SELGESTURE_ROTATE_PRESSED : SELGESTURE_SKEW_PRESSED;
                return;
            }
        }
    }
    // Both keys together treat any place as empty, so a rubber band can start on top of an object.
    if (Shift(keys) && Ctrl(keys)) {
        m_nGesture = SELGESTURE_ON_EMPTY;
        return;
    }
    tagOBJECTDATA hit{};
    const HRESULT found = m_pDocument->HitTest(&p, t, page, 120, &hit, nullptr);
    if (found != S_OK || !hit.pObject) {
        m_nGesture = SELGESTURE_ON_EMPTY;
        return;
    }
    // Kept for DragStep, which adds this object to the selection if the press turns into a move.
    m_hitObject = hit;
    m_nGesture =
        m_pSelection && m_pSelection->IsSelected(&hit) == S_OK ? SELGESTURE_ON_SELECTED : SELGESTURE_ON_UNSELECTED;
}

// ---- moves -------------------------------------------------------------------------------------

HRESULT CSelectTool::OnMouseMove(IMorView* view, const POINT* point)
{
    if (!point) return 1;
    if (m_bDragging) {
        POINT m = *point;
        m_pDragMapper->MapPoints(point, &m, 1, nullptr, nullptr, MAPF_INVERSE);
        // Compared with m_ptLastMove, which holds the raw position; m_ptCurrent may have been
        // shifted by snapping and would seldom match. The first move passes even without a change,
        // so that the drag gets a step.
        if (!m_bFirstMove && m.x == m_ptLastMove.x && m.y == m_ptLastMove.y) return 1;
        // The order is erase, step, draw. DragStep changes the point and the gesture, and the old
        // feedback can only be erased while both are still as they were when it was drawn.
        if (m_bFirstMove)
            m_bFirstMove = FALSE;
        else
            OnHideMarks();
        m_ptLastMove = m_ptCurrent = m;
        DragStep(FALSE);
        OnShowMarks();
        return 0;
    }
    if (m_bPressTaken || !view) return 1;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
    POINT at = *point;
    mapper->MapPoints(point, &at, 1, nullptr, nullptr, MAPF_INVERSE);
    POINT snapped = at;
    // While a line is armed or drawn the reported position uses the same full snapping as its
    // start point will; otherwise only the step applies.
    const bool line = m_nGesture == SELGESTURE_ROTATE_LINE_ARMED || m_nGesture == SELGESTURE_MIRROR_LINE_ARMED ||
                      m_nGesture == SELGESTURE_ROTATE_LINE || m_nGesture == SELGESTURE_MIRROR_LINE;
    m_pDocument->SnapPoint(mapper, ViewPage(view), &at, &snapped, nullptr, line ? kSnapAll : kSnapStepOnly);
    NotifyPosition(nullptr, snapped.x, snapped.y);
    NotifyDragStart(snapped.x, snapped.y);
    ClearDragPoint();
    return 1;
}

// Advances the gesture by one stage for each move, key change or release. A press becomes a drag
// once the pointer leaves the tolerance; final marks the release, where a press still near its
// start becomes a click. The switch runs once, so a gesture that becomes a move here gets its
// snapping with the next call.
void CSelectTool::DragStep(BOOL final)
{
    const DWORD keys = KeyState();
    const LONG t = PixelsToLength(m_pDragMapper, kClickPixels);
    const BOOL near = std::labs(m_ptPress.x - m_ptCurrent.x) <= t && std::labs(m_ptPress.y - m_ptCurrent.y) <= t;
    const int before = m_nGesture;
    switch (m_nGesture) {
    case SELGESTURE_ON_SELECTED:
        if (m_nHandleMode == SELMODE_SHAPING) break;
        // Ctrl starts the move at once, without waiting for the pointer to leave the tolerance.
        if (!near || Ctrl(keys)) {
            if (m_nHandleMode == SELMODE_ROTATE) {
                HideSelectionMarks();
                m_nHandleMode = SELMODE_SCALE;
                ShowSelectionMarks();
            }
            m_nGesture = SELGESTURE_MOVE;
        } else if (final) {
            // Clicking a selected object switches between scale handles and rotate marks; with
            // Shift the click goes to SelectAtPoint instead.
            if (Shift(keys))
                m_nGesture = SELGESTURE_CLICK_SELECT;
            else
                m_nGesture = m_nHandleMode == SELMODE_SCALE ? SELGESTURE_TO_ROTATE_MARKS : SELGESTURE_TO_SCALE_HANDLES;
        }
        break;
    case SELGESTURE_ON_UNSELECTED:
        if (!near && m_nHandleMode != SELMODE_SHAPING) {
            // Dragging an object that was not selected makes it the whole selection first, so the
            // move does not carry the old one along.
            m_pSelection->ClearAll();
            if (m_nHandleMode == SELMODE_ROTATE) m_nHandleMode = SELMODE_SCALE;
            m_pSelection->AddObject(&m_hitObject);
            m_nGesture = SELGESTURE_MOVE;
        } else if (near && final) {
            m_nGesture = SELGESTURE_CLICK_SELECT;
        }
        break;
    case SELGESTURE_ON_EMPTY:
        if (m_nHandleMode == SELMODE_SHAPING) break;
        if (!near)
            m_nGesture = SELGESTURE_RUBBER_BAND;
        else if (final)
            m_nGesture = Shift(keys) ? SELGESTURE_IDLE : SELGESTURE_CLEAR;
        break;
    case SELGESTURE_RUBBER_BAND:
        if (!final) {
            NotifyPosition(nullptr, m_ptCurrent.x, m_ptCurrent.y);
            NotifySize(nullptr, m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y);
            NotifyDragStart(m_ptPress.x, m_ptPress.y);
            NotifyDragPoint(m_ptCurrent.x, m_ptCurrent.y);
        } else {
            ClearSize(nullptr);
        }
        break;
    case SELGESTURE_MOVE: {
        const POINT d{m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y};
        // Two opposite corners of the moved bounds are snapped, and on each axis the smaller
        // correction wins. If the left edge goes from 103 to 100 and the right from 203 to 208,
        // the corrections are -3 and 5, and the pointer shifts by -3.
        const POINT a{m_rcBounds.left + d.x, m_rcBounds.top + d.y};
        const POINT b{m_rcBounds.right + d.x, m_rcBounds.bottom + d.y};
        POINT ca{}, cb{};
        const POINT sa = Snapped(a, kSnapNoStep, &ca);
        const POINT sb = Snapped(b, kSnapNoStep, &cb);
        // An axis without a catch gets the largest correction, so it loses to any real one. If
        // both edges have none, neither branch below applies.
        const LONG ax = ca.x == INT_MAX ? INT_MAX : sa.x - a.x;
        const LONG bx = cb.x == INT_MAX ? INT_MAX : sb.x - b.x;
        const LONG ay = ca.y == INT_MAX ? INT_MAX : sa.y - a.y;
        const LONG by = cb.y == INT_MAX ? INT_MAX : sb.y - b.y;
        bool snappedX = false, snappedY = false;
        if (std::labs(ax) < std::labs(bx)) {
            m_ptCurrent.x += ax;
            snappedX = true;
        } else if (cb.x != INT_MAX) {
            m_ptCurrent.x += bx;
            snappedX = true;
        }
        if (std::labs(ay) < std::labs(by)) {
            m_ptCurrent.y += ay;
            snappedY = true;
        } else if (cb.y != INT_MAX) {
            m_ptCurrent.y += by;
            snappedY = true;
        }
        // An axis that caught nothing falls back to the step, measured at the left or top edge.
        if (!snappedX || !snappedY) {
            const POINT s = Snapped(a, kSnapStepOnly);
            if (!snappedX) m_ptCurrent.x += s.x - a.x;
            if (!snappedY) m_ptCurrent.y += s.y - a.y;
        }
        // Measured again, because the snapping above has moved m_ptCurrent.
        const POINT e{m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y};
        NotifyPosition(nullptr, m_rcBounds.left + e.x, m_rcBounds.top + e.y);
        NotifySize(nullptr, e.x, e.y);
        NotifyDragStart(m_rcBounds.left + e.x, m_rcBounds.top + e.y);
        NotifyDragPoint(m_rcBounds.right + e.x, m_rcBounds.bottom + e.y);
        break;
    }
    default:
        if (TransformGesture(m_nGesture)) TransformStep(keys, near);
        break;
    }
    if (m_nGesture != before) SetDragCursor();
}

// ---- the release -------------------------------------------------------------------------------

HRESULT CSelectTool::OnLButtonUp(IMorView* view, const POINT* point)
{
    // The flag set by a press that another tool took is cleared at any release, or hover positions
    // would stay off.
    const HRESULT hr = m_bDragging ? EndDrag(view, point, FALSE) : 1;
    m_bPressTaken = FALSE;
    return hr;
}

// Finishes or cancels the drag and gives back what OnLButtonDown took. m_nGesture is left alone,
// because CancelDrag still reads it afterwards.
HRESULT CSelectTool::EndDrag(IMorView* view, const POINT* point, BOOL cancel)
{
    // Must come before the point changes: erasing repeats the drawing at the old position. Without
    // a move nothing has been drawn.
    if (!m_bFirstMove) OnHideMarks();
    if (point) m_pDragMapper->MapPoints(point, &m_ptCurrent, 1, nullptr, nullptr, MAPF_INVERSE);
    if (!cancel) {
        // The gesture is settled and applied while m_pDragMapper is still set, since both steps
        // convert tolerances and snap with it.
        DragStep(TRUE);
        ApplyGesture(view ? view : m_pDragView);
    }
    m_bDragging = FALSE;
    m_saved.Free();
    if (m_hDragDC) {
        // The band leaves the device context before the context goes back to its window.
        m_band.End(m_hDragDC);
        ReleaseDC(m_hDragWindow, m_hDragDC);
    }
    m_hDragDC = nullptr;
    m_hDragWindow = nullptr;
    if (m_pToolHost) m_pToolHost->ReleaseCapture(m_pDragView);
    PauseViews(VIEWCMD_RESUME);
    if (IMorMapper* mapper = m_pDragMapper) {
        m_pDragMapper = nullptr;
        mapper->Release();
    }
    return 1;
}

void CSelectTool::CancelDrag()
{
    IMorView* view = m_pView ? m_pView : m_pDragView;
    if (m_bDragging && view) {
        POINT at{};
        HWND window = nullptr;
        // A cancel brings no mouse position of its own, so the pointer's is fetched and turned
        // into client coordinates.
        GetCursorPos(&at);
        if (SUCCEEDED(view->GetHWND(&window)) && window) ScreenToClient(window, &at);
        EndDrag(view, &at, TRUE);
    }
    // A line that was already being drawn is disarmed as well and its view item unchecked: 7 for
    // rotating, 5 for mirroring.
    if (m_nGesture == SELGESTURE_ROTATE_LINE) {
        m_nGesture = SELGESTURE_IDLE;
        SetViewItemCheck(7, FALSE);
    } else if (m_nGesture == SELGESTURE_MIRROR_LINE) {
        m_nGesture = SELGESTURE_IDLE;
        SetViewItemCheck(5, FALSE);
    }
    NotifyDragEnded(nullptr);
}

// Carries out what DragStep settled on. Keys and copy mode are read at the release, so Ctrl
// pressed or let go during the drag still decides between moving and copying.
HRESULT CSelectTool::ApplyGesture(IMorView* view)
{
    const int page = ViewPage(view);
    const LONG t = PixelsToLength(m_pDragMapper, kClickPixels);
    const DWORD keys = KeyState();
    const BOOL copy = CopyMode();
    HRESULT result = 1;
    switch (m_nGesture) {
    case SELGESTURE_CLICK_SELECT:
        // The mode changes between hiding and showing, so that the rotate marks are taken away as
        // they were drawn and the scale handles appear in their place.
        if (m_nHandleMode == SELMODE_ROTATE) {
            HideSelectionMarks();
            m_nHandleMode = SELMODE_SCALE;
            ShowSelectionMarks();
        }
        if (m_nHandleMode != SELMODE_SHAPING)
            result = m_pSelection->SelectAtPoint(page, m_ptCurrent.x, m_ptCurrent.y, Shift(keys));
        else
            result = ShapingModeClick(page, m_ptPress, t);
        break;
    case SELGESTURE_RUBBER_BAND: {
        const RECT band = Normalised(RECT{m_ptPress.x, m_ptPress.y, m_ptCurrent.x, m_ptCurrent.y});
        if (m_nHandleMode != SELMODE_SCALE) {
            HideSelectionMarks();
            m_nHandleMode = SELMODE_SCALE;
            ShowSelectionMarks();
        }
        result = m_pSelection->SelectInRect(page, &band, Shift(keys));
        break;
    }
    case SELGESTURE_MOVE: {
        tagTRANSFORMMATRIX2D matrix{};
        // The whole offset from press to release, including the correction from snapping, applied
        // in one transform.
        mtMakeOffsetMatrix(&matrix, nullptr, m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y);
        result = TransformSelection(matrix, copy || Ctrl(keys), SELUNDO_MOVE);
        ResetRotationCentre();
        ClearDragPoint();
        break;
    }
    case SELGESTURE_CLEAR:
        result = m_pSelection->ClearAll();
        m_nHandleMode = SELMODE_SCALE;
        ResetRotationCentre();
        break;
    case SELGESTURE_TO_ROTATE_MARKS:
    case SELGESTURE_TO_SCALE_HANDLES:
        HideSelectionMarks();
        // The gesture already says which marks to show, so the mode is set from it and not toggled
        // again.
        m_nHandleMode = m_nGesture == SELGESTURE_TO_ROTATE_MARKS ? SELMODE_ROTATE : SELMODE_SCALE;
        ShowSelectionMarks();
        result = 0;
        break;
    default:
        if (TransformGesture(m_nGesture)) result = ApplyTransform(copy, keys);
        break;
    }
    return result;
}

// ---- feedback ----------------------------------------------------------------------------------

void CSelectTool::OnHideMarks()
{
    // A counter lets hides nest. Only the first one erases, and each needs its matching
    // OnShowMarks, or later feedback stays hidden or gets drawn twice.
    if (m_nFeedbackHidden++ == 0) DrawDragFeedback(m_hDragDC, m_pDragMapper, TRUE);
}

void CSelectTool::OnShowMarks()
{
    // Draws only when the last hide is taken back.
    if (--m_nFeedbackHidden == 0) DrawDragFeedback(m_hDragDC, m_pDragMapper, FALSE);
}

void CSelectTool::DrawOutlines(HDC dc, IMorMapper* mapper, const tagTRANSFORMMATRIX2D& matrix)
{
    if (m_pSelection) m_pSelection->DrawMarks(&matrix, &m_pOutlineResume, dc, mapper);
}

// The modulo brings the fourth line back to corner 0. LineTo leaves out its end pixel, so each
// corner is drawn once and does not cancel itself in the inverting mix.
void CSelectTool::DrawCorners(HDC dc, const POINT corners[4])
{
    MoveToEx(dc, corners[0].x, corners[0].y, nullptr);
    for (int i = 1; i <= 4; ++i) LineTo(dc, corners[i % 4].x, corners[i % 4].y);
}

void CSelectTool::KeepPixelsUnder(HDC dc, IMorMapper* mapper, POINT offset, const RECT& box, LONG outlines)
{
    // The outlines lie within the objects' outer bounds; a rounded pixel or
    // two more on each side.
    constexpr LONG kMargin = 2;
    // Starts from the bounds and grows to the outer bounds where those are valid, so the kept area
    // holds the box as well as the outlines.
    RECT outer = m_rcBounds;
    if (tagMORSELECTIONINFO* info = Summary()) {
        const RECT& o = info->rcOuterBounds;
        if (o.right > o.left && o.bottom > o.top) {
            outer.left = std::min(outer.left, o.left);
            outer.top = std::min(outer.top, o.top);
            outer.right = std::max(outer.right, o.right);
            outer.bottom = std::max(outer.bottom, o.bottom);
        }
    }
    const RECT moved{outer.left + offset.x, outer.top + offset.y, outer.right + offset.x, outer.bottom + offset.y};
    RECT r = moved;
    mapper->MapRects(&moved, &r, 1, nullptr, nullptr, 0);
    r = Normalised(r);
    // The box is drawn one pixel beyond its right and bottom edges, which is why box gets + 1
    // before the margin.
    const RECT area{std::min(r.left, box.left) - kMargin, std::min(r.top, box.top) - kMargin,
                    std::max(r.right, box.right + 1) + kMargin, std::max(r.bottom, box.bottom + 1) + kMargin};
    // With 100 outlines up to 50,000 pixels are kept, for instance 250 by 200. Beyond that m_saved
    // holds nothing and the feedback is erased by drawing it again.
    if (ktools::CSavedPixels::WorthKeeping(area, outlines)) m_saved.Keep(dc, m_hDragWindow, area);
}

// Drawing twice in the inverting mix restores the pixels, so this one method serves both to draw
// and to erase. That works only if both calls see the same points, gesture and keys.
void CSelectTool::DrawDragFeedback(HDC dc, IMorMapper* mapper, BOOL erase)
{
    if (!dc || !mapper) return;
    DWORD keys = m_dwFeedbackKeys;
    // Erasing uses the keys remembered from the drawing. If Shift was pressed in between, the
    // current state could give another shape and leave the old one on the screen.
    if (!erase) m_dwFeedbackKeys = keys = KeyState();
    POINT pq[2] = {m_ptPress, m_ptCurrent};
    POINT px[2];
    ToPixels(pq, px, 2, mapper);
    switch (m_nGesture) {
    case SELGESTURE_RUBBER_BAND: Rectangle(dc, px[0].x, px[0].y, px[1].x, px[1].y); break;
    case SELGESTURE_MOVE: {
        const POINT d{m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y};
        tagMORSELECTIONINFO* info = Summary();
        // A line is shown by itself with its two ends instead of a box with outlines.
        if (info && info->bLinePointsValid) {
            const POINT ends[2] = {{info->ptLine[0].x + d.x, info->ptLine[0].y + d.y},
                                   {info->ptLine[1].x + d.x, info->ptLine[1].y + d.y}};
            POINT e[2];
            ToPixels(ends, e, 2, mapper);
            HPEN pen = CreatePen(PS_SOLID, 0, kFeedbackColour);
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, e[0].x, e[0].y, nullptr);
            LineTo(dc, e[1].x, e[1].y);
            // The pen has to be out of the device context before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
            DrawHandle(dc, e[0], HANDLE_SQUARE7_FILLED);
            DrawHandle(dc, e[1], HANDLE_SQUARE7_FILLED);
            break;
        }
        if (erase && m_saved.Holding()) {
            // The pixels under the outlines were kept: putting them back
            // takes away what drawing the outlines again would.
            m_saved.PutBack(dc);
            // This path skips DrawMarks, so the state it keeps through this pointer is cleared for
            // the next drawing.
            m_pOutlineResume = nullptr;
            break;
        }
        const RECT moved{m_rcBounds.left + d.x, m_rcBounds.top + d.y, m_rcBounds.right + d.x, m_rcBounds.bottom + d.y};
        RECT r = moved;
        mapper->MapRects(&moved, &r, 1, nullptr, nullptr, 0);
        r = Normalised(r);
        // The pixels have to be copied before the box and the outlines go on top of them.
        if (!erase && info) KeepPixelsUnder(dc, mapper, d, r, info->nCount);
        // Rectangle leaves out the right and bottom edge it is given, hence the + 1.
        Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        tagTRANSFORMMATRIX2D matrix{};
        mtMakeOffsetMatrix(&matrix, nullptr, d.x, d.y);
        DrawOutlines(dc, mapper, matrix);
        break;
    }
    default:
        if (TransformGesture(m_nGesture)) DrawTransformFeedback(dc, mapper, keys);
        break;
    }
}

// ---- selection marks ---------------------------------------------------------------------------

void CSelectTool::HideSelectionMarks()
{
    // The host is called while the counter is still 0; once it is raised, OnDrawMarks returns at
    // once and could not take the marks away.
    if (m_nMarksHidden == 0 && m_pToolHost) m_pToolHost->UpdateToolMarks(nullptr, this);
    ++m_nMarksHidden;
}

void CSelectTool::ShowSelectionMarks()
{
    // The reverse order of hiding: the counter must be 0 before the host asks for the marks.
    if (--m_nMarksHidden == 0 && m_pToolHost) m_pToolHost->DrawToolMarks(nullptr, this);
}

void CSelectTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (m_nMarksHidden != 0 || !dc || !mapper) return;
    const int page = ViewPage(view);
    // Drawn before the selection is checked, so the cutters show on their page even when nothing
    // is selected there.
    if (m_nHandleMode == SELMODE_SCALE && m_ppCutters && m_nCutterPage == page) DrawTrimCutters(dc, mapper);
    if (!MarksShownOn(view)) return;
    tagMORSELECTIONINFO* info = Summary();
    RECT r = m_rcBounds;
    mapper->MapRects(&m_rcBounds, &r, 1, nullptr, nullptr, 0);
    r = Normalised(r);
    ktools::CXorScope mix(dc);
    switch (m_nHandleMode) {
    case SELMODE_SCALE:
        if (info->bLinePointsValid) {
            POINT ends[2];
            ToPixels(info->ptLine, ends, 2, mapper);
            ktools::CXorScope grey(dc, GetStockObject(BLACK_PEN), GetStockObject(LTGRAY_BRUSH));
            // From 3 before to 4 after, with the far edge left out, makes a square of 7 pixels
            // around the end.
            for (const POINT& e : ends) Rectangle(dc, e.x - 3, e.y - 3, e.x + 4, e.y + 4);
        } else {
            DrawScaleHandles(dc, r);
            // The count is checked before the call so that the points fit the fixed buffer.
            if (info->nTop <= kMaxReferencePoints) {
                POINT points[kMaxReferencePoints];
                int count = 0;
                if (m_pSelection->GetStartPoints(points, kMaxReferencePoints, &count) == S_OK && count > 0) {
                    ToPixels(points, points, count, mapper);
                    ktools::CXorScope hollow(dc, GetStockObject(BLACK_PEN), GetStockObject(NULL_BRUSH));
                    for (int i = 0; i < count; ++i)
                        Rectangle(dc, points[i].x - 1, points[i].y - 1, points[i].x + 2, points[i].y + 2);
                }
            }
        }
        break;
    case SELMODE_ROTATE: {
        POINT c;
        ToPixels(&m_ptCentre, &c, 1, mapper);
        DrawRotateSkewMarks(dc, r, c);
        break;
    }
    case SELMODE_ENVELOPE: {
        POINT corners[4];
        ToPixels(m_ptEnvelope, corners, 4, mapper);
        {
            ktools::CXorScope dotted(dc, PS_DOT, 0, kFeedbackColour);
            DrawCorners(dc, corners);
        }
        for (const POINT& corner : corners) DrawHandle(dc, corner, HANDLE_SQUARE7);
        break;
    }
    default: break;
    }
}

// Hides the marks while the old bounds still hold. OnSelectionChanged shows them again, so the two
// calls must come in pairs.
void CSelectTool::OnSelectionChanging(int)
{
    HideSelectionMarks();
}

void CSelectTool::OnSelectionChanged(int flag)
{
    tagMORSELECTIONINFO* info = Summary();
    // The envelope belongs to the selection it was set up for, so any change other than its own
    // perspective one ends the mode. The marks are still hidden here, and the nested hide and show
    // inside draw nothing.
    if (info && m_nHandleMode == SELMODE_ENVELOPE && info->dwChange != SELCHANGE_PERSPECTIVE) LeaveSpecialMode();
    if (flag && info) {
        m_rcBounds = info->rcBounds;
        // In rotate mode the centre stays where it was put; otherwise it follows the new bounds.
        if (m_nHandleMode != SELMODE_ROTATE) ResetRotationCentre();
        if (info->dwChange != SELCHANGE_TRANSFORM && m_nHandleMode == SELMODE_ROTATE) m_nHandleMode = SELMODE_SCALE;
    }
    ShowSelectionMarks();
}

// ---- cursors -----------------------------------------------------------------------------------

HRESULT CSelectTool::OnSetCursor(IMorView* view)
{
    if (m_nHandleMode == SELMODE_SHAPING) {
        SetCursor(m_hShapingCursor);
        return 0;
    }
    return m_bDragging ? SetDragCursor() : SetHoverCursor(view);
}

// Opposite handles share an arrow: 1 and 5, 2 and 6, and so on. Odd numbers are corners, even ones
// sides.
HCURSOR CSelectTool::ScaleHandleCursor(int handle) const
{
    switch (handle) {
    case 1:
    case 5: return m_hSizeNWSECursor;
    case 2:
    case 6: return m_hSizeNSCursor;
    case 3:
    case 7: return m_hSizeNESWCursor;
    case 4:
    case 8: return m_hSizeWECursor;
    default: return nullptr;
    }
}

HRESULT CSelectTool::SetDragCursor()
{
    HCURSOR cursor = nullptr;
    const int h = m_nHandle;
    switch (m_nGesture) {
    case SELGESTURE_MOVE: cursor = m_hSizeAllCursor; break;
    case SELGESTURE_SCALE: cursor = ScaleHandleCursor(h); break;
    case SELGESTURE_LINE_END1_PRESSED:
    case SELGESTURE_LINE_END2_PRESSED:
    case SELGESTURE_LINE_END1:
    case SELGESTURE_LINE_END2: cursor = m_hLineEndCursor; break;
    case SELGESTURE_ROTATE:
    case SELGESTURE_ROTATE_LINE_ARMED:
    case SELGESTURE_ROTATE_LINE: cursor = m_hRotateCursor; break;
    case SELGESTURE_SKEW:
        // Skewing slides a side along itself, so the arrows are the other way round from scaling:
        // handle 2 scales up and down but skews left and right.
        if (h == 2 || h == 6)
            cursor = m_hSizeWECursor;
        else if (h == 4 || h == 8)
            cursor = m_hSizeNSCursor;
        break;
    case SELGESTURE_CENTRE: cursor = m_hCentreCursor; break;
    case SELGESTURE_MIRROR_LINE_ARMED:
    case SELGESTURE_MIRROR_LINE: cursor = m_hMirrorCursor; break;
    case SELGESTURE_CORNER: cursor = m_hCornerCursor; break;
    default: break;
    }
    // A gesture without a cursor of its own leaves the present one and reports 1.
    if (!cursor) return 1;
    SetCursor(cursor);
    return 0;
}

HRESULT CSelectTool::SetHoverCursor(IMorView* view)
{
    if (m_nHandleMode == SELMODE_SCALE) {
        if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED || m_nGesture == SELGESTURE_ROTATE_LINE) {
            SetCursor(m_hRotateCursor);
            return 0;
        }
        if (m_nGesture == SELGESTURE_MIRROR_LINE_ARMED || m_nGesture == SELGESTURE_MIRROR_LINE) {
            SetCursor(m_hMirrorCursor);
            return 0;
        }
    }
    if (!view || !MarksShownOn(view)) return 1;
    HWND window = nullptr;
    POINT at{};
    if (FAILED(view->GetHWND(&window)) || !window || !GetCursorPos(&at)) return 1;
    ScreenToClient(window, &at);
    // No drag is running here, so m_pDragMapper cannot serve; the view's default mapper places the
    // marks instead.
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
    RECT r = m_rcBounds;
    mapper->MapRects(&m_rcBounds, &r, 1, nullptr, nullptr, 0);
    r = Normalised(r);
    HCURSOR cursor = nullptr;
    // Chooses by what a press would start: sides show the skew arrows, corners the rotate cursor,
    // and 0 stands for no mark.
    auto rotateSkew = [&](int h) {
        if (h == 2 || h == 6) return m_hSizeWECursor;
        if (h == 4 || h == 8) return m_hSizeNSCursor;
        return h ? m_hRotateCursor : HCURSOR(nullptr);
    };
    switch (m_nHandleMode) {
    case SELMODE_ROTATE: {
        cursor = rotateSkew(HitTestRotateSkewMarks(r, at));
        POINT c;
        ToPixels(&m_ptCentre, &c, 1, mapper);
        if (!cursor && Within(c, at, kHandlePixels)) cursor = m_hCentreCursor;
        break;
    }
    case SELMODE_ENVELOPE: {
        POINT corners[4];
        ToPixels(m_ptEnvelope, corners, 4, mapper);
        for (const POINT& corner : corners)
            if (Within(corner, at, kHandlePixels)) cursor = m_hCornerCursor;
        break;
    }
    case SELMODE_SCALE: {
        tagMORSELECTIONINFO* info = Summary();
        if (info->bLinePointsValid) {
            POINT ends[2];
            ToPixels(info->ptLine, ends, 2, mapper);
            for (const POINT& e : ends)
                if (Within(e, at, kClickPixels)) cursor = m_hLineEndCursor;
            break;
        }
        const int h = HitTestScaleHandles(r, at);
        // With Shift the scale handles rotate and skew, as in HitTestPress, so the cursor has to
        // change with the key.
        cursor = Shift(KeyState()) ? rotateSkew(h) : ScaleHandleCursor(h);
        break;
    }
    default: break;
    }
    if (!cursor) return 1;
    SetCursor(cursor);
    return 0;
}

// ---- modifiers, views --------------------------------------------------------------------------

HRESULT CSelectTool::OnModifierDown(DWORD)
{
    // Keys can change the gesture or its shape without the mouse moving, so the step is repeated
    // at the last point, with the feedback erased before and drawn after it.
    if (m_bDragging) {
        OnHideMarks();
        DragStep(FALSE);
        OnShowMarks();
    } else {
        RefreshCursorUnderPointer();
    }
    return 1;
}

HRESULT CSelectTool::OnModifierUp(DWORD bit)
{
    return OnModifierDown(bit);
}

void CSelectTool::OnViewDetach(IMorView* view)
{
    // Cancelled rather than finished: the drag's window and device context belong to the view that
    // is leaving.
    if (m_bDragging && view == m_pDragView) CancelDrag();
}

// ---- mode switches -----------------------------------------------------------------------------

void CSelectTool::SetViewItemCheck(int item, BOOL on)
{
    // Without a view, its manager or the command group the check mark is left as it is; the mode
    // itself does not depend on it.
    if (!m_pView) return;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    if (FAILED(m_pView->GetViewUIManager(&ui.m_p, TRUE)) || !ui) return;
    int row = -1;
    if (FAILED(ui->FindGroup(GUID_ViewCommandGroup, &row))) return;
    if (on)
        ui->SetItemStateBits(row, item, 1, 1);
    else
        ui->ClearItemStateBits(row, item, 1, 1);
}

// Returns to the plain scale handles from an armed line, the envelope or shaping, and unchecks the
// matching view item: 7, 5 or 6. In plain scale mode it only hides and shows the marks.
void CSelectTool::LeaveSpecialMode()
{
    HideSelectionMarks();
    if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED) {
        m_nGesture = SELGESTURE_IDLE;
        SetViewItemCheck(7, FALSE);
    } else if (m_nGesture == SELGESTURE_MIRROR_LINE_ARMED) {
        m_nGesture = SELGESTURE_IDLE;
        SetViewItemCheck(5, FALSE);
    }
    if (m_nHandleMode == SELMODE_ENVELOPE) {
        SetViewItemCheck(6, FALSE);
        m_nHandleMode = SELMODE_SCALE;
        m_nGesture = SELGESTURE_IDLE;
    } else if (m_nHandleMode == SELMODE_SHAPING) {
        m_nHandleMode = SELMODE_SCALE;
        m_nGesture = SELGESTURE_IDLE;
    }
    ShowSelectionMarks();
}

void CSelectTool::EnterRotateByLineMode()
{
    EnterLineMode(SELGESTURE_ROTATE_LINE_ARMED, 7, SELGESTURE_MIRROR_LINE_ARMED, 5);
}

void CSelectTool::EnterMirrorByLineMode()
{
    EnterLineMode(SELGESTURE_MIRROR_LINE_ARMED, 5, SELGESTURE_ROTATE_LINE_ARMED, 7);
}

// Arms one line gesture (its view item checked), the other one and the
// envelope let go.
void CSelectTool::EnterLineMode(int gesture, int item, int other, int otherItem)
{
    // Arming a line that is already armed changes nothing, so the marks do not flicker.
    if (m_nGesture == gesture) return;
    HideSelectionMarks();
    // The old gesture and mode are read here, before the lines below overwrite them; afterwards it
    // would be lost which item to uncheck.
    if (m_nGesture == other) SetViewItemCheck(otherItem, FALSE);
    if (m_nHandleMode == SELMODE_ENVELOPE) SetViewItemCheck(6, FALSE);
    m_nHandleMode = SELMODE_SCALE;
    m_nGesture = gesture;
    SetViewItemCheck(item, TRUE);
    ShowSelectionMarks();
}

void CSelectTool::EnterEnvelopeMode()
{
    if (m_nHandleMode == SELMODE_ENVELOPE) return;
    HideSelectionMarks();
    if (m_nGesture == SELGESTURE_ROTATE_LINE_ARMED) SetViewItemCheck(7, FALSE);
    if (m_nGesture == SELGESTURE_MIRROR_LINE_ARMED) SetViewItemCheck(5, FALSE);
    SetViewItemCheck(6, TRUE);
    m_nHandleMode = SELMODE_ENVELOPE;
    m_nGesture = SELGESTURE_IDLE;
    // The corners are set while the marks are hidden, so the first drawing already shows them on
    // the present bounds.
    ResetEnvelope();
    ShowSelectionMarks();
}

// The order runs around the box, since DrawCorners joins neighbours and closes from the last to
// the first. m_nCorner is an index into the same order.
void CSelectTool::ResetEnvelope()
{
    m_ptEnvelope[0] = POINT{m_rcBounds.left, m_rcBounds.top};
    m_ptEnvelope[1] = POINT{m_rcBounds.right, m_rcBounds.top};
    m_ptEnvelope[2] = POINT{m_rcBounds.right, m_rcBounds.bottom};
    m_ptEnvelope[3] = POINT{m_rcBounds.left, m_rcBounds.bottom};
}
