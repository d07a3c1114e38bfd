// The picture view's input: the selection and zoom tools, selection handles,
// panning with Alt or the middle button, the wheel, the keys, the cursors and
// the slide show's context menu (see view.h).
#include "view.h"

#include "doc.h"
#include "image_dialogs.h"
#include "viewer_state.h"

#include "res/resource.h"

#include "win/time.h"

#include <cstdlib>

namespace kpv {

namespace {

// Turns mouse, wheel and key messages into selections, zooming, panning and commands. OnWndMsg
// passes the messages it handles to the on... methods, and commands for the main window are posted
// to it. A selection drag lives in client coordinates in m_dragRect and reaches the document's
// m_selection, kept in picture pixels, through UpdateSelection when the button is released. The
// buttons exclude one another: a press starts no gesture while another button's flag is set. Pan
// mode, from Alt or the middle button, goes before the current tool.
HWND inputMainWindow()
{
    CWnd* w = AfxGetMainWnd();
    return w ? w->m_hWnd : nullptr;
}

// Posted rather than sent, so the command runs only after the present handler has returned and its
// drag flags are settled. Without a main window the command is dropped.
void postToMain(UINT command)
{
    if (HWND main = inputMainWindow()) ::PostMessageA(main, WM_COMMAND, command, 0);
}

// The casts to short keep the sign: with the mouse captured, a point left of or above the window
// is negative, and 0xFFFF must become -1 instead of 65535.
POINT pointOf(LPARAM lParam)
{
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// A drag may run up or to the left, which leaves right below left or bottom below top. Edges 300
// and 100 come back as 100 and 300.
CRect normalised(const CRect& r)
{
    return CRect(r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
                 r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top);
}

// The range is half open and ten pixels wide: for an edge at 100 it takes 95 to 104.
bool near(int a, int b)
{
    return a >= b - 5 && a < b + 5;
}

// Four more pixels on each side, so that a repaint also covers what is drawn just outside the
// selection's edges.
CRect grown(const CRect& r)
{
    CRect g = normalised(r);
    g.InflateRect(4, 4);
    return g;
}

} // namespace

// Expects a normalised rectangle. Codes: 6 to 9 are the corners (top left, top right, bottom left,
// bottom right), 1 to 4 the left, right, top and bottom edges, 5 the inside and 0 a miss. Corners
// are tried first because a point near one is also near two edges, and the inside comes last
// because the edge bands reach into it.
int CKPVView::HitTestSelection(const CRect& s, POINT p)
{
    const int x = p.x, y = p.y;
    if (near(x, s.left) && near(y, s.top)) return 6;
    if (near(x, s.right) && near(y, s.top)) return 7;
    if (near(x, s.left) && near(y, s.bottom)) return 8;
    if (near(x, s.right) && near(y, s.bottom)) return 9;
    const bool rows = y >= s.top - 5 && y < s.bottom + 5, columns = x >= s.left - 5 && x < s.right + 5;
    if (near(x, s.left) && rows) return 1;
    if (near(x, s.right) && rows) return 2;
    if (near(y, s.top) && columns) return 3;
    if (near(y, s.bottom) && columns) return 4;
    if (x >= s.left && x < s.right && y >= s.top && y < s.bottom) return 5;
    return 0;
}

LPCSTR CKPVView::HitCursor(int hit)
{
    switch (hit) {
    case 6:
    case 9: return IDC_SIZENWSE;
    case 7:
    case 8: return IDC_SIZENESW;
    case 1:
    case 2: return IDC_SIZEWE;
    case 3:
    case 4: return IDC_SIZENS;
    case 5: return IDC_SIZEALL;
    default: return nullptr;
    }
}

// DrawFocusRect inverts pixels, so a second call with the same rectangle and the same doubled
// value removes the first drawing. It needs ordered edges, hence the normalised copy.
void CKPVView::DrawDragRect(HDC dc, const CRect& rect, BOOL doubled)
{
    CRect r = normalised(rect);
    ::DrawFocusRect(dc, &r);
    if (doubled) {
        r.DeflateRect(1, 1);
        ::DrawFocusRect(dc, &r);
    }
}

// Draws or erases, depending on whether the frame is on the screen. The calls must therefore pair
// up, with m_dragRect and the tool unchanged between drawing and erasing.
void CKPVView::drawDrag()
{
    CKPVDoc* doc = GetDocument();
    HDC dc = ::GetDC(m_hWnd);
    DrawDragRect(dc, m_dragRect, doc && doc->m_zoomTool);
    ::ReleaseDC(m_hWnd, dc);
}

// With fromRect TRUE the client rectangle is mapped to picture pixels and replaces the selection;
// with FALSE the rectangle is ignored and the present selection is only brought back within the
// picture.
void CKPVView::UpdateSelection(const CRect& client, BOOL fromRect)
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    RECT& s = doc->m_selection;
    if (fromRect) {
        // Emptied before the picture check, so that without a picture no old selection stays
        // behind.
        doc->EmptySelection();
        if (!doc->m_picture) return;
        POINT a{client.left, client.top}, b{client.right, client.bottom};
        ClientToPicture(a);
        ClientToPicture(b);
        s = RECT{a.x, a.y, b.x, b.y};
    }
    // The upper limit is the width or height itself, not one less, because right and bottom lie
    // one past the last selected pixel.
    auto clamp = [](LONG v, LONG top) { return v < 0 ? 0 : v > top ? top : v; };
    s.left = clamp(s.left, doc->m_info.width);
    s.right = clamp(s.right, doc->m_info.width);
    s.top = clamp(s.top, doc->m_info.height);
    s.bottom = clamp(s.bottom, doc->m_info.height);
}

// Windows asks for a cursor when the mouse moves. After a change of tool or mode under a resting
// mouse, this asks OnSetCursor directly, and only if the pointer is over the client area.
void CKPVView::RefreshCursor()
{
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(p)) OnSetCursor(m_hWnd, HTCLIENT, WM_MOUSEMOVE);
}

void CKPVView::nextSlideNow()
{
    if (CKPVDoc* doc = GetDocument()) doc->OnSlideNext();
}

// Above 100 percent one picture pixel covers several window pixels, so the point moves to the
// corner of its picture pixel. At 400 percent with m_hpos 0, picture column 100 gives 100 * 400 /
// 100 - 0 = 400. Fit (0) and zooms up to 100 leave the point as it is.
POINT CKPVView::snapped(POINT p)
{
    if (State().zoom <= 100) return p;
    POINT q = p;
    ClientToPicture(q);
    const int zoom = State().zoom;
    return POINT{q.x * zoom / 100 - m_hpos, q.y * zoom / 100 - m_vpos};
}

void CKPVView::endPan()
{
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_panMode = FALSE;
    RefreshCursor();
}

// ---- keys ---------------------------------------------------------------------------------------------

BOOL CKPVView::PreTranslateMessage(MSG* msg)
{
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    // Both key messages are tested since F10 normally arrives as a system key. The message is
    // consumed even when no slide show runs and ShowSlideMenu does nothing.
    if (((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->wParam == VK_F10 && shift) ||
        msg->message == WM_CONTEXTMENU) {
        POINT p{5, 5};
        ::ClientToScreen(m_hWnd, &p);
        ShowSlideMenu(p);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN) {
        UINT command = 0;
        switch (msg->wParam) {
        case VK_RETURN: command = ID_HAND_OVER; break;
        case VK_ESCAPE: command = ID_ESCAPE; break;
        case VK_PRIOR: command = ID_FOLDER_PREVIOUS; break;
        case VK_NEXT: command = ID_FOLDER_NEXT; break;
        case VK_END: command = ID_FOLDER_LAST; break;
        case VK_HOME: command = ID_FOLDER_FIRST; break;
        case VK_DELETE: command = ID_FOLDER_DELETE; break;
        default: break;
        }
        if (command) {
            postToMain(command);
            return TRUE;
        }
    }
    return CView::PreTranslateMessage(msg);
}

// The states are tested in order of precedence: a running filter swallows the key, full screen
// ends on it, a slide show steps by it, and only then do the arrows scroll with the zoom tool or
// change the selection.
void CKPVView::onKey(UINT key)
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    if (doc->m_filterRunning) {
        if (key == VK_ESCAPE) doc->m_filterStop = TRUE;
        return;
    }
    if (doc->m_fullScreen) {
        postToMain(ID_FULL_SCREEN);
        return;
    }
    if (doc->m_slides.running) {
        if (key == VK_LEFT || key == VK_BACK)
            postToMain(ID_SLIDE_PREVIOUS);
        else
            nextSlideNow();
        return;
    }
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0, shift = ::GetKeyState(VK_SHIFT) < 0;
    int dx = 0, dy = 0;
    switch (key) {
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    default: break;
    }
    if (doc->m_zoomTool) {
        refreshPositions();
        const int step = ctrl ? 50 : 10;
        if (dx || dy) ScrollToPosition(m_hpos + dx * step, m_vpos + dy * step);
        return;
    }
    if (!doc->HasSelection() || !(dx || dy)) return;
    const CRect before = SelectionToClient();
    const int step = ctrl ? 5 : 1;
    RECT& s = doc->m_selection;
    // Right and bottom follow the arrow in either case; left and top follow only without Shift.
    // Shift therefore resizes the selection and a plain arrow moves it.
    s.right += dx * step;
    s.bottom += dy * step;
    if (!shift) {
        s.left += dx * step;
        s.top += dy * step;
    }
    // Shrinking past the opposite edge would turn the selection inside out; it gets a width or
    // height of 3 pixels instead.
    if (s.right < s.left) s.right = s.left + 3;
    if (s.bottom < s.top) s.bottom = s.top + 3;
    UpdateSelection(CRect(), FALSE);
    const CRect after = SelectionToClient();
    // Compared in client coordinates: below 100 percent a step of one picture pixel may not show
    // in the window, and then nothing is repainted.
    if (after != before) {
        CRect a = grown(before), b = grown(after);
        ::InvalidateRect(m_hWnd, &a, FALSE);
        ::InvalidateRect(m_hWnd, &b, FALSE);
    }
}

// ---- mouse ------------------------------------------------------------------------------------------------

void CKPVView::onLeftDown(POINT p, bool doubleClick)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || m_rightPress || m_middleDrag) return;
    if (doc->m_fullScreen) {
        postToMain(ID_FULL_SCREEN);
        return;
    }
    if (!doc->m_picture) return;
    if (doc->m_slides.running) {
        nextSlideNow();
        return;
    }
    m_leftDrag = TRUE;
    m_dragging = TRUE;
    ::SetCapture(m_hWnd);
    // Pan mode needs only the anchor and draws no frame. m_panByClick marks an Alt drag, so that
    // WM_SYSKEYUP can keep Alt from opening the menu bar.
    if (m_panMode) {
        m_anchor = p;
        m_panByClick = TRUE;
        return;
    }
    if (doc->m_zoomTool) {
        m_dragRect = CRect(p.x, p.y, p.x, p.y);
    } else {
        const CRect s = SelectionToClient();
        if (!doubleClick) p = snapped(p);
        // The pointer's distance from the selection's top left corner; moving the whole selection
        // keeps it constant.
        m_grab = POINT{p.x - s.left, p.y - s.top};
        m_hit = doc->HasSelection() ? HitTestSelection(s, p) : 0;
        // A miss starts an empty frame at the pointer, while a hit on a handle or the inside takes
        // over the existing selection as the frame to change.
        m_dragRect = m_hit == 0 ? CRect(p.x, p.y, p.x, p.y) : s;
    }
    drawDrag();
}

void CKPVView::onMouseMove(POINT p)
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    if ((m_leftDrag || m_middleDrag) && m_panMode) {
        refreshPositions();
        // The scroll position moves against the mouse so that the picture follows it: 10 pixels to
        // the right lower m_hpos by 10.
        const int x = m_hpos - (p.x - m_anchor.x), y = m_vpos - (p.y - m_anchor.y);
        // The anchor moves on before the queue is emptied, because the message sent below enters
        // this method again and measures from here.
        m_anchor = p;
        ScrollToPosition(x, y);
        // Only the latest of the queued moves counts.
        MSG stale, last{};
        bool removed = false;
        while (::PeekMessageA(&stale, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
            last = stale;
            removed = true;
        }
        if (removed) SendMessage(WM_MOUSEMOVE, last.wParam, last.lParam);
        return;
    }
    if (m_leftDrag || m_middleDrag) {
        // Erases the frame at its old place; it has to come before m_dragRect changes, and the
        // call after the switch draws the new one.
        drawDrag();
        if (doc->m_zoomTool) {
            m_dragRect.right = p.x;
            m_dragRect.bottom = p.y;
        } else {
            p = snapped(p);
            CRect& r = m_dragRect;
            switch (m_hit) {
            case 6: r.left = p.x, r.top = p.y; break;
            case 7: r.right = p.x, r.top = p.y; break;
            case 8: r.left = p.x, r.bottom = p.y; break;
            case 9:
            // A new selection (0) grows like a drag of the bottom right corner. The edges may
            // cross here; they are put in order when drawn and on release.
            case 0: r.right = p.x, r.bottom = p.y; break;
            case 1: r.left = p.x; break;
            case 2: r.right = p.x; break;
            case 3: r.top = p.y; break;
            case 4: r.bottom = p.y; break;
            case 5: {
                // The size is read before left and top change, and right and bottom are rebuilt
                // from it, so a move never resizes the frame.
                const int w = r.Width(), h = r.Height();
                r.left = p.x - m_grab.x;
                r.top = p.y - m_grab.y;
                r.right = r.left + w;
                r.bottom = r.top + h;
                break;
            }
            default: break;
            }
        }
        drawDrag();
        return;
    }
    if (!doc->m_picture) {
        doc->EmptySelection();
        return;
    }
    POINT q = p;
    const BOOL inside = ClientToPicture(q);
    // While nothing is selected, m_selection is an empty rectangle at the picture pixel under the
    // pointer, or at 0, 0 when the pointer is off the picture.
    if (!doc->HasSelection()) doc->m_selection = inside ? RECT{q.x, q.y, q.x, q.y} : RECT{0, 0, 0, 0};
}

void CKPVView::onLeftUp(POINT p)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !m_leftDrag) return;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_leftDrag = FALSE;
    m_dragging = m_middleDrag;
    if (m_panMode) {
        m_panMode = FALSE;
        m_panByClick = FALSE;
        return;
    }
    m_hit = 0;
    // Takes the last frame off the screen, before the rectangle is put in order and its result
    // used.
    drawDrag();
    m_dragRect = normalised(m_dragRect);
    if (doc->m_zoomTool) {
        const int zoom = State().zoom;
        // A click doubles the zoom, and from Fit goes to 200. Only a frame more than 10 pixels
        // wide and high counts as an area to enlarge, so a slightly shaken click stays a click.
        int next = zoom == 0 ? 200 : zoom * 2;
        POINT centre = p;
        const CRect& r = m_dragRect;
        if (r.Width() > 10 && r.Height() > 10) {
            centre = r.CenterPoint();
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ClientToPicture(a);
            ClientToPicture(b);
            CRect client;
            GetClientRect(&client);
            const float fx = b.x > a.x ? float(client.Width()) / float(b.x - a.x) : 0.0f;
            const float fy = b.y > a.y ? float(client.Height()) / float(b.y - a.y) : 0.0f;
            // The larger ratio wins. An area of 200 x 100 picture pixels in an 800 x 600 window
            // gives 4 and 6, so 600 percent: its height fills the window and its sides extend
            // beyond it.
            next = int((fx > fy ? fx : fy) * 100);
        }
        zoomAbout(centre, next);
        return;
    }
    // The old and the new place are both invalidated, one on each side of the update, as the
    // selection may have left the old one entirely.
    CRect before = grown(SelectionToClient());
    ::InvalidateRect(m_hWnd, &before, FALSE);
    UpdateSelection(m_dragRect, TRUE);
    CRect after = grown(SelectionToClient());
    ::InvalidateRect(m_hWnd, &after, FALSE);
}

// Brings the picture point under clientPoint to the window's centre at the new zoom. The point is
// mapped before SetZoom, since the mapping depends on the old zoom and scroll position.
void CKPVView::zoomAbout(POINT clientPoint, int zoom)
{
    POINT q = clientPoint;
    ClientToPicture(q);
    SetZoom(zoom);
    // Read back, because the zoom in force may differ from the one requested. Picture column 300
    // at 200 percent in a window 800 wide scrolls to 300 * 200 / 100 - 400 = 200.
    const int z = State().zoom;
    CRect client;
    GetClientRect(&client);
    m_hpos = q.x * z / 100 - client.Width() / 2;
    m_vpos = q.y * z / 100 - client.Height() / 2;
    ScrollToPosition(m_hpos, m_vpos);
}

void CKPVView::onRightUp(POINT p)
{
    CKPVDoc* doc = GetDocument();
    if (doc && m_rightPress && !doc->m_slides.running && doc->m_zoomTool) {
        m_rightPress = FALSE;
        const int zoom = State().zoom;
        // The opposite of the left click: half the zoom, and 50 from Fit.
        const int next = zoom == 0 ? 50 : zoom / 2;
        POINT q{0, 0};
        refreshPositions();
        if (zoom != 0) {
            // At 400 percent, x 200 with m_hpos 1000 is picture column 1200 * 100 / 400 = 300. Fit
            // takes the other branch, which also avoids dividing by zero, and keeps the picture's
            // origin.
            q = POINT{(p.x + m_hpos) * 100 / zoom, (p.y + m_vpos) * 100 / zoom};
        } else {
            m_hpos = m_vpos = 0;
        }
        SetZoom(next);
        const int z = State().zoom;
        CRect client;
        GetClientRect(&client);
        m_hpos = q.x * z / 100 - client.Width() / 2;
        m_vpos = q.y * z / 100 - client.Height() / 2;
        ScrollToPosition(m_hpos, m_vpos);
    }
    m_rightPress = FALSE;
}

void CKPVView::onMiddleDown(POINT p)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || m_leftDrag || m_rightPress || State().externalSlideShow) return;
    // Place and time are kept even without a picture, because onMiddleUp still needs them to
    // recognise a short click.
    m_middlePress = p;
    m_middleTick = ::GetTickCount();
    if (!doc->m_picture) return;
    m_middleDrag = TRUE;
    m_dragging = TRUE;
    ::SetCapture(m_hWnd);
    m_panMode = TRUE;
    m_anchor = p;
    RefreshCursor();
}

void CKPVView::onMiddleUp(POINT p)
{
    if (m_middleDrag) {
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        m_middleDrag = FALSE;
        m_dragging = m_leftDrag;
        m_panMode = FALSE;
    }
    // Unsigned subtraction stays right when the tick count wraps round to 0 between press and
    // release.
    const DWORD held = ::GetTickCount() - m_middleTick;
    const long ms = std::labs(long(int(held)));
    // A press that moved less than 5 pixels each way and lasted under half a second counts as a
    // click and switches full screen; a longer one was a pan.
    if (!m_leftDrag && !m_rightPress && !State().externalSlideShow && std::abs(p.x - m_middlePress.x) < 5 &&
        std::abs(p.y - m_middlePress.y) < 5 && ms < 500)
        postToMain(ID_FULL_SCREEN);
}

BOOL CKPVView::onWheel(WPARAM wParam, LPARAM lParam)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || State().externalSlideShow) return TRUE;
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
    // compared with the window rectangle.
    POINT screen = pointOf(lParam);
    CRect window;
    GetWindowRect(&window);
    if (!window.PtInRect(screen)) return TRUE;
    const UINT keys = LOWORD(wParam);
    const short delta = static_cast<short>(HIWORD(wParam));
    const bool buttons = keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON), ctrl = keys & MK_CONTROL,
               shift = keys & MK_SHIFT;
    // The plain wheel pages through the picture at a fixed zoom and Ctrl changes the zoom. What is
    // left, a held button, Ctrl with Shift, or no Ctrl at Fit, steps through the folder.
    if (!buttons && !ctrl && State().zoom != 0) {
        PostMessage(shift ? WM_HSCROLL : WM_VSCROLL, delta >= 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return TRUE;
    }
    if (!buttons && ctrl && !shift) {
        // From Fit the zoom first becomes 100, so that the step in or out starts from a fixed
        // value.
        if (State().zoom == 0) SetZoom(100);
        SendMessage(WM_COMMAND, delta > 0 ? ID_ZOOM_IN : ID_ZOOM_OUT);
        return TRUE;
    }
    if (!doc->GetPathName().IsEmpty()) postToMain(delta < 0 ? ID_FOLDER_NEXT : ID_FOLDER_PREVIOUS);
    return TRUE;
}

void CKPVView::ShowSlideMenu(POINT screen)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_slides.running) return;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_SLIDE_MENU));
    if (!menu) return;
    // Climbs from the child window to its first ancestor that is no child, so that the menu's
    // commands arrive at the top-level window.
    HWND owner = m_hWnd;
    while ((::GetWindowLongA(owner, GWL_STYLE) & WS_CHILD) && ::GetParent(owner)) owner = ::GetParent(owner);
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
    ::DestroyMenu(menu);
}

BOOL CKPVView::OnSetCursor(HWND wnd, UINT hitTest, UINT message)
{
    CKPVDoc* doc = GetDocument();
    if (!doc || doc->m_slides.running || !doc->m_picture) return CView::OnSetCursor(wnd, hitTest, message);
    // Tested before the hit area, so the pan cursor also shows outside the client area.
    if (m_panMode) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEALL));
        return TRUE;
    }
    if (hitTest != HTCLIENT) return CView::OnSetCursor(wnd, hitTest, message);
    HCURSOR cursor = doc->m_cursors[1];
    if (doc->m_zoomTool) {
        cursor = doc->m_cursors[0];
    } else if (doc->HasSelection()) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(m_hWnd, &p);
        if (LPCSTR id = HitCursor(HitTestSelection(SelectionToClient(), p))) cursor = ::LoadCursorA(nullptr, id);
    }
    ::SetCursor(cursor);
    return TRUE;
}

// Cases that break still hand the message to CView::OnWndMsg after their handler; those returning
// TRUE end it here with result 0.
BOOL CKPVView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CKPVDoc* doc = GetDocument();
    switch (message) {
    case WM_KEYDOWN: onKey(UINT(wParam)); break;
    case WM_LBUTTONDOWN: onLeftDown(pointOf(lParam), false); break;
    case WM_LBUTTONDBLCLK: onLeftDown(pointOf(lParam), true); break;
    case WM_LBUTTONUP: onLeftUp(pointOf(lParam)); break;
    case WM_MOUSEMOVE: onMouseMove(pointOf(lParam)); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        if (!doc || m_leftDrag || m_middleDrag) break;
        if (doc->m_fullScreen) {
            postToMain(ID_FULL_SCREEN);
            if (pResult) *pResult = 0;
            return TRUE;
        }
        if (doc->m_picture) m_rightPress = TRUE;
        break;
    case WM_RBUTTONUP: onRightUp(pointOf(lParam)); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: onMiddleDown(pointOf(lParam)); break;
    case WM_MBUTTONUP: onMiddleUp(pointOf(lParam)); break;
    case WM_MOUSEWHEEL:
        onWheel(wParam, lParam);
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_CONTEXTMENU:
        ShowSlideMenu(pointOf(lParam));
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_SYSKEYDOWN:
        // Another key pressed together with Alt ends pan mode, unless an Alt drag is under way.
        // Alt itself, its repeats included, turns the mode on again while no button is in use.
        if (!m_panByClick) m_panMode = FALSE;
        if (wParam == VK_MENU && !m_leftDrag && !m_rightPress && !m_middleDrag) {
            m_panByClick = FALSE;
            m_panMode = TRUE;
            RefreshCursor();
        }
        break;
    case WM_SYSKEYUP:
        if (wParam == VK_MENU && m_panMode) {
            // Letting go of Alt also ends a left drag in progress, even though the button is still
            // down.
            m_leftDrag = FALSE;
            m_dragging = m_middleDrag;
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            m_panMode = FALSE;
            RefreshCursor();
            if (m_panByClick) {
                // Releasing Alt after an Alt-drag does not open the menu bar.
                m_panByClick = FALSE;
                if (pResult) *pResult = 0;
                return TRUE;
            }
        }
        break;
    default: break;
    }
    return CView::OnWndMsg(message, wParam, lParam, pResult);
}

// Ends a pan mode left on although Alt is up, as when another window received the key's release. A
// drag in progress is left to its own button.
void CKPVView::CheckPanEnd()
{
    if (m_panMode && ::GetKeyState(VK_MENU) >= 0 && !m_middleDrag && !m_leftDrag) endPan();
}

// ---- commands ---------------------------------------------------------------------------------------------

void CKPVView::OnEscape()
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    if (doc->m_slides.running) {
        postToMain(ID_SLIDE_END);
        return;
    }
    if (m_leftDrag || m_middleDrag) {
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        m_leftDrag = m_middleDrag = m_dragging = FALSE;
        if (m_panMode)
            m_panMode = FALSE;
        else
            drawDrag();
        return;
    }
    if (m_rightPress) {
        m_rightPress = FALSE;
        return;
    }
    if (State().clientConnected && !doc->HasSelection())
        postToMain(ID_APP_EXIT);
    else
        postToMain(ID_SELECT_NONE);
}

void CKPVView::OnSelectNone()
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    // The bounds are taken while the selection still exists; after EmptySelection the area to
    // repaint would be lost.
    CRect old = grown(SelectionToClient());
    ::InvalidateRect(m_hWnd, &old, FALSE);
    doc->EmptySelection();
    RefreshCursor();
}

void CKPVView::OnUpdateSelectNone(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->HasSelection());
}

void CKPVView::OnToolZoom()
{
    CKPVDoc* doc = GetDocument();
    if (!doc || doc->m_slides.running) return;
    doc->m_zoomTool = TRUE;
    RefreshCursor();
}

void CKPVView::OnUpdateToolZoom(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->m_picture);
    ui->SetRadio(doc && doc->m_zoomTool);
}

void CKPVView::OnToolSelect()
{
    CKPVDoc* doc = GetDocument();
    if (!doc || doc->m_slides.running) return;
    doc->m_zoomTool = FALSE;
    RefreshCursor();
}

void CKPVView::OnUpdateToolSelect(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->HasBitmap());
    ui->SetRadio(doc && !doc->m_zoomTool);
}

void CKPVView::OnToolToggle()
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    if (doc->m_slides.running) {
        nextSlideNow();
        return;
    }
    doc->m_zoomTool = !doc->m_zoomTool;
    RefreshCursor();
}

void CKPVView::OnUpdateEnabled(CCmdUI* ui)
{
    ui->Enable(TRUE);
}

void CKPVView::OnSlideEnd()
{
    postToMain(ID_APP_EXIT);
}

void CKPVView::OnUpdateSlideRunning(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->m_slides.running);
}

void CKPVView::OnSlideDelay()
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_slides.running) return;
    // The dialog edits a copy, so Cancel leaves the show's delay untouched.
    int seconds = doc->m_slides.delaySeconds;
    CSlideDelayDlg dlg(&seconds, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK) return;
    doc->m_slides.delaySeconds = seconds;
    doc->KeepSlideFor(seconds);
}

void CKPVView::OnSlideNames()
{
    CKPVDoc* doc = GetDocument();
    if (!doc) return;
    doc->m_slides.showNames = !doc->m_slides.showNames;
    Invalidate(TRUE);
}

void CKPVView::OnUpdateSlideNames(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    const bool running = doc && doc->m_slides.running;
    ui->Enable(running);
    ui->SetCheck(running && doc->m_slides.showNames ? 1 : 0);
}

} // namespace kpv
