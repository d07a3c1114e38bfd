// The drag gesture: the press offered to the other tools first, the mapper,
// window DC and capture held and the document's views paused for the length
// of the drag, the feedback erased and redrawn around every move and every
// repaint of the views.
#include "ktools/drag_tool.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/interface_ptr.h"
#include "win/gdi.h"
#include "win/user.h"

using ktools::CToolHold;

// The hide count starts at 2, so two more shows than hides are needed before feedback appears.
// Mapper, DC and window stay null until a press has been accepted, and the code below reads null
// as nothing held.
CDragTool::CDragTool()
    : m_bSkipQuery(FALSE), m_bDragging(FALSE), m_bClickTaken(FALSE), m_pMapper(nullptr),
      m_hDragDC(nullptr), m_ptStart{}, m_ptCurrent{}, m_ptLast{}, m_nHidden(2), m_bFirstMove(FALSE), m_bOneShot(FALSE),
      m_bKeepOnce(FALSE), m_bToolboxItem(FALSE), m_nToolboxItem(0), m_bCommand3(FALSE), m_pDragView(nullptr),
      m_hDragWindow(nullptr)
{}

CDragTool::~CDragTool()
{
    // EndDrag clears both fields, so these releases matter when the tool is destroyed with a drag
    // still open.
    if (m_hDragDC) ReleaseDC(m_hDragWindow, m_hDragDC);
    if (m_pMapper) m_pMapper->Release();
}

// Works only between the moment a press stores m_pMapper and the moment EndDrag drops it. Without
// a mapper, out keeps the unmapped view point and the result is false; the callers here ignore
// that result.
bool CDragTool::ToDocument(const POINT* viewPoint, POINT* out) const
{
    *out = *viewPoint;
    return m_pMapper && SUCCEEDED(m_pMapper->MapPoints(viewPoint, out, 1, nullptr, nullptr, MAPF_INVERSE));
}

// Returns 0 once a drag is running, 1 when the press is not used, and otherwise the failure or
// refusal code. Nothing is stored in the drag fields until CanStartDrag and OpenDragDC have both
// succeeded, so an early return has just the local mapper to give back.
HRESULT CDragTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!view || !point) return 1;
    if (!m_bSkipQuery && m_pToolHost) {
        tagEVMOUSEDATA offer{sizeof(tagEVMOUSEDATA), 1, view, point->x, point->y};
        // An answer of 0 means another tool claims the press, as CGuidelineTool does over a
        // guideline. Error codes are not 0, so a tool that fails leaves the press here.
        if (m_pToolHost->SendEvent(nullptr, TOOLEV_PRESS_OFFERED, &offer) == 0) {
            m_bClickTaken = TRUE;
            return 1;
        }
    }
    IMorMapper* mapper = nullptr;
    HRESULT hr = view->GetDefaultMapper(&mapper);
    if (FAILED(hr)) return hr;
    if (!mapper) return E_FAIL;
    hr = CanStartDrag(point, mapper);
    if (hr != 0) {
        mapper->Release();
        // A one-shot tool that refuses its press leaves the host at once, since no EndDrag will
        // come to remove it.
        if (m_bOneShot && m_pToolHost) {
            CToolHold hold(static_cast<IMorTool*>(this));
            m_pToolHost->RemoveToolByKey(this);
        }
        return hr;
    }
    HWND window = nullptr;
    // This value is what the caller gets if OpenDragDC returns no DC and leaves the result
    // untouched.
    HRESULT began = E_OUTOFMEMORY;
    HDC dc = ktools::OpenDragDC(
        view, &window, [this](HDC d) { return OnBeginDraw(d); }, &began);
    if (!dc) {
        mapper->Release();
        return began;
    }
    m_pMapper = mapper;
    m_hDragDC = dc;
    m_hDragWindow = window;
    m_pDragView = view;
    ToDocument(point, &m_ptStart);
    OnStartPoint(&m_ptStart);
    m_ptCurrent = m_ptStart;
    m_ptLast = m_ptStart;
    m_bDragging = TRUE;
    m_bFirstMove = TRUE;
    PauseViews(VIEWCMD_PAUSE);
    if (m_pToolHost) m_pToolHost->SetCapture(view);
    return 0;
}

HRESULT CDragTool::OnMouseMove(IMorView*, const POINT* point)
{
    if (!m_bDragging || !point) return 1;
    POINT mapped{};
    ToDocument(point, &mapped);
    // Compares unadjusted points: m_ptLast keeps the mapped position, while OnMovePoint may change
    // m_ptCurrent. If 103 snaps to 100, another event at 103 is still dropped. The first move
    // passes even without a change of position.
    if (!m_bFirstMove && mapped.x == m_ptLast.x && mapped.y == m_ptLast.y) return 1;
    if (m_bFirstMove)
        m_bFirstMove = FALSE;
    else
        OnHideMarks();
    // The old feedback has to be erased before m_ptCurrent changes, because erasing repeats the
    // drawing with the same two points.
    m_ptLast = mapped;
    m_ptCurrent = mapped;
    OnMovePoint(&m_ptCurrent);
    OnShowMarks();
    return 0;
}

// Nested hides draw nothing: from 0 the first hide erases and leaves 1, a second leaves 2, and two
// shows are then needed to draw again.
void CDragTool::OnHideMarks()
{
    if (m_nHidden++ == 0) DrawFeedback(m_hDragDC, m_pMapper, &m_ptStart, &m_ptCurrent);
}

void CDragTool::OnShowMarks()
{
    if (--m_nHidden == 0) DrawFeedback(m_hDragDC, m_pMapper, &m_ptStart, &m_ptCurrent);
}

HRESULT CDragTool::OnLButtonUp(IMorView* view, const POINT* point)
{
    m_bClickTaken = FALSE;
    if (m_bDragging) return EndDrag(view, point, FALSE);
    return 1;
}

// Shared end of a drag, finished or cancelled. The hooks run in a fixed order: OnEndPoint,
// OnEndDraw, then OnFinishDrag or OnCancelDrag, with the mapper still held throughout.
HRESULT CDragTool::EndDrag(IMorView* view, const POINT* viewPoint, BOOL cancel)
{
    CToolHold hold(static_cast<IMorTool*>(this));
    // The first move shows without hiding, so this hide evens the count: 2 falls to 1 on the first
    // move and returns to 2 here. Without a move there is nothing to even out.
    if (!m_bFirstMove) OnHideMarks();
    if (viewPoint) ToDocument(viewPoint, &m_ptCurrent);
    OnEndPoint(&m_ptCurrent);
    // Cleared after OnEndPoint, because CFreehandTool adds its last point through OnMovePoint,
    // which ignores calls outside a drag.
    m_bDragging = FALSE;
    if (m_pToolHost) m_pToolHost->ReleaseCapture(view ? view : m_pDragView);
    if (m_hDragDC) {
        OnEndDraw(m_hDragDC);
        ReleaseDC(m_hDragWindow, m_hDragDC);
        m_hDragDC = nullptr;
        m_hDragWindow = nullptr;
    }
    HRESULT result = 1;
    if (cancel) {
        OnCancelDrag();
        result = 1;
    } else {
        result = OnFinishDrag(m_pMapper, &m_ptStart, &m_ptCurrent);
    }
    if (IMorMapper* mapper = m_pMapper) {
        // The field is emptied before the release, so a call that comes back into the tool finds
        // no mapper.
        m_pMapper = nullptr;
        mapper->Release();
    }
    // Kept until now because the OnFinishDrag overrides prefer m_pDragView to m_pView.
    m_pDragView = nullptr;
    PauseViews(VIEWCMD_RESUME);
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    int row = -1;
    if (m_bCommand3 && m_pDocument && SUCCEEDED(m_pDocument->GetUIManager(&ui.m_p)) && ui)
        ui->FindGroup(GUID_DocumentSettingsGroup, &row);
    if (!m_bOneShot) {
        // The keep flag spares a one-shot tool one removal and is used up by it, so the following
        // drag removes the tool.
        m_bKeepOnce = FALSE;
    } else if (m_bKeepOnce) {
        m_bKeepOnce = FALSE;
    } else if (m_pToolHost) {
        m_pToolHost->RemoveToolByKey(this);
    }
    if (m_bCommand3 && ui) ui->InvokeItem(row, 3);
    return result;
}

void CDragTool::CancelDrag()
{
    NotifyDragEnded(nullptr);
    if (!m_pView) return;
    POINT point{};
    // EndDrag expects view coordinates, so the screen position of the pointer is converted to the
    // client area first.
    GetCursorPos(&point);
    HWND window = nullptr;
    if (SUCCEEDED(m_pView->GetHWND(&window)) && window) ScreenToClient(window, &point);
    EndDrag(m_pView, &point, TRUE);
}

void CDragTool::OnViewDetach(IMorView* view)
{
    if (m_bDragging && view == m_pDragView) CancelDrag();
}

// Escape during a drag cancels it and is consumed. Outside a drag it still runs OnCancelDrag, so
// overrides must cope with having nothing to cancel; it is then consumed only if a one-shot tool
// is removed.
HRESULT CDragTool::OnKey(DWORD code)
{
    if (code != TOOLKEYCODE_ESCAPE) return 1;
    if (m_bDragging) {
        CancelDrag();
        return 0;
    }
    OnCancelDrag();
    if (m_bOneShot && m_pToolHost) {
        CToolHold hold(static_cast<IMorTool*>(this));
        m_pToolHost->RemoveToolByKey(this);
        return 0;
    }
    return 1;
}

void CDragTool::OnEndTool()
{
    OnCancelDrag();
    CToolBase::OnEndTool();
}

void CDragTool::OnFinalRelease()
{
    ReleaseToolboxItem();
}

void CDragTool::ReleaseToolboxItem()
{
    if (!m_bToolboxItem || !m_pDocument) return;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    if (FAILED(m_pDocument->GetUIManager(&ui.m_p)) || !ui) return;
    int row = -1;
    if (FAILED(ui->FindGroup(GUID_DocumentSettingsGroup, &row))) return;
    LONG_PTR value = 0;
    if (FAILED(ui->QueryItem(row, 0, reinterpret_cast<LONG_PTR>(&value)))) return;
    // The comparison leaves the toolbox alone when another item has become current in the
    // meantime.
    if (value == m_nToolboxItem) ui->InvokeItem(row, 2);
}

HRESULT CDragTool::OnBeginDraw(HDC)
{
    return 0;
}
void CDragTool::OnEndDraw(HDC) {}
void CDragTool::DrawFeedback(HDC, IMorMapper*, const POINT*, const POINT*) {}
// A nonzero result refuses the press before a DC is opened.
HRESULT CDragTool::CanStartDrag(const POINT*, IMorMapper*)
{
    return 0;
}
HRESULT CDragTool::OnFinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    return 0;
}
HRESULT CDragTool::OnCancelDrag()
{
    return 0;
}
// The three point hooks receive the stored point itself, so an override that writes to it changes
// what feedback and OnFinishDrag see.
void CDragTool::OnStartPoint(POINT*) {}
void CDragTool::OnMovePoint(POINT*) {}
void CDragTool::OnEndPoint(POINT*) {}
