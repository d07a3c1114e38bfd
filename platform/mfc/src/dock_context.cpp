// The drag context of a bar: moving it between dock bars and floating
// frames with an inverted rectangle, sizing a floating bar, and toggling
// between docked and floating.
#include "bar_layout.h"
#include "mfc/dock.h"
#include "win/gdi.h"
#include "win/thread.h"

#include <algorithm>
#include <vector>

namespace kvfx {

namespace {

// Walks depth first, so a parent enters the list ahead of its children. A hidden window ends the
// walk for its whole branch, since nothing below it shows on the screen.
void collectShown(HWND h, std::vector<HWND>& out)
{
    if (!::IsWindowVisible(h)) return;
    out.push_back(h);
    for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) collectShown(c, out);
}

// Keeps to windows of the calling thread. It returns TRUE even for a window it passes over,
// because FALSE would stop EnumWindows.
BOOL CALLBACK addTopLevel(HWND h, LPARAM lp)
{
    if (::GetWindowThreadProcessId(h, nullptr) == ::GetCurrentThreadId())
        collectShown(h, *reinterpret_cast<std::vector<HWND>*>(lp));
    return TRUE;
}

} // namespace

// Works by inversion, so a second call with the same rectangle and thickness restores the pixels,
// as long as nothing repaints them in between. An empty rectangle or a thickness below 1 draws
// nothing.
void invertScreenFrame(const CRect& rect, int thickness)
{
    if (rect.IsRectEmpty() || thickness <= 0) return;
    const int t = std::min({thickness, rect.Width() / 2 + 1, rect.Height() / 2 + 1});
    // The side strips run between the top and bottom ones, so corners are not inverted twice and
    // lost. For (0,0,100,50) with t = 3 the left strip is (0,3,3,47).
    const CRect strips[] = {
        CRect(rect.left, rect.top, rect.right, rect.top + t),
        CRect(rect.left, rect.bottom - t, rect.right, rect.bottom),
        CRect(rect.left, rect.top + t, rect.left + t, rect.bottom - t),
        CRect(rect.right - t, rect.top + t, rect.right, rect.bottom - t),
    };
    std::vector<HWND> windows;
    ::EnumWindows(addTopLevel, reinterpret_cast<LPARAM>(&windows));
    // The thick frame flips just the top bit of a colour channel: 200 XOR 128 is 72, and 72 XOR
    // 128 is 200 again. The thin one flips the whole pixel and needs no brush.
    HBRUSH gray = thickness > 1 ? ::CreateSolidBrush(RGB(128, 128, 128)) : nullptr;
    for (HWND h : windows) {
        // Each window keeps its own pixels: the frame is inverted on every
        // one it crosses, in that window's coordinates.
        CRect client;
        ::GetClientRect(h, &client);
        POINT org{0, 0};
        ::ClientToScreen(h, &org);
        client.OffsetRect(org.x, org.y);
        // Fetched at the first strip that crosses the window, so windows away from the frame never
        // get a device context.
        HDC dc = nullptr;
        HGDIOBJ old = nullptr;
        for (const CRect& s : strips) {
            RECT part;
            if (s.IsRectEmpty() || !::IntersectRect(&part, &s, &client)) continue;
            if (!dc) {
                dc = ::GetDC(h);
                if (!dc) break;
                if (gray) old = ::SelectObject(dc, gray);
            }
            ::PatBlt(dc, part.left - org.x, part.top - org.y, part.right - part.left, part.bottom - part.top,
                     gray ? PATINVERT : DSTINVERT);
        }
        if (dc) {
            // The old brush goes back before the release: GDI does not delete a brush that is
            // still selected, and gray is deleted after the loop.
            if (old) ::SelectObject(dc, old);
            ::ReleaseDC(h, dc);
        }
    }
    if (gray) ::DeleteObject(gray);
}

} // namespace kvfx

namespace {

// Moves r by the least distance that puts pt inside it.
void bringUnder(CRect& r, CPoint pt)
{
    // right and bottom lie outside the rectangle, hence the + 1. For 0..100 and pt.x = 120, dx is
    // 21; the result 21..121 has 120 as its last column.
    int dx = pt.x < r.left ? pt.x - r.left : pt.x >= r.right ? pt.x - r.right + 1 : 0;
    int dy = pt.y < r.top ? pt.y - r.top : pt.y >= r.bottom ? pt.y - r.bottom + 1 : 0;
    r.OffsetRect(dx, dy);
}

constexpr UINT kSideIds[] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};

// Gives 0 for an id that is no side, so masking it with a style matches nothing.
DWORD sideOfId(UINT id)
{
    switch (id) {
    case AFX_IDW_DOCKBAR_TOP: return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM: return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT: return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT: return CBRS_ALIGN_RIGHT;
    default: return 0;
    }
}

} // namespace

CDockContext::CDockContext(CControlBar* pBar) : m_pBar(pBar), m_pDockSite(pBar ? pBar->m_pDockSite : nullptr) {}

// Ending in mid-drag without this would leave the inverted frame on the screen and the capture
// held.
CDockContext::~CDockContext()
{
    if (m_bTracking) CancelLoop();
}

// Forgets the drawn rectangle without erasing it, so it must run while none is on the screen. Both
// start methods ensure that by returning when m_bTracking is set.
void CDockContext::InitLoop()
{
    m_rectDrawn = CRect();
    m_bDrawnThick = FALSE;
    m_rectLast = CRect();
    m_sizeLast = CSize();
    m_bDitherLast = FALSE;
    m_bForceFrame = FALSE;
    m_bFlip = FALSE;
    m_dwOverDockStyle = 0;
}

// Prepares one rectangle per shape the bar could take, draws the first frame and returns. The rest
// of the drag arrives through OnTrackMessage.
void CDockContext::StartDrag(CPoint pt)
{
    if (m_bTracking || !m_pBar || !m_pBar->m_hWnd) return;
    m_pDockSite = m_pBar->GetDockingFrame();
    if (!m_pDockSite) return;
    m_bDragging = TRUE;
    InitLoop();
    // The styles are copied here, and CanDock, DrawFocusRect and EndDrag decide by these copies
    // for the whole drag.
    m_dwDockStyle = m_pBar->m_dwDockStyle;
    m_dwStyle = m_pBar->m_dwStyle;
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    m_ptLast = pt;
    // Three trial layouts without LM_COMMIT: they ask for sizes and do not settle the bar on one.
    CSize horz = m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_HORZDOCK);
    CSize vert = m_pBar->CalcDynamicLayout(0, LM_VERTDOCK);
    CSize floating = m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH);
    m_rectDragHorz = CRect(rect.TopLeft(), horz);
    m_rectDragVert = CRect(rect.TopLeft(), vert);
    m_rectFrameDragHorz = CRect(rect.TopLeft(), floating);
    CMiniFrameWnd::CalcBorders(&m_rectFrameDragHorz);
    m_rectFrameDragVert = m_rectFrameDragHorz;
    // The bar may be grabbed at a point its other shapes do not reach. With the bar at x = 100, a
    // vertical shape 30 wide and the pointer at 400, the shape moves by 271 to 371..401.
    for (CRect* r : {&m_rectDragHorz, &m_rectDragVert, &m_rectFrameDragHorz, &m_rectFrameDragVert}) bringUnder(*r, pt);
    m_bForceFrame = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // m_ptLast equals pt, so nothing shifts; the call picks the first dock target and draws the
    // first frame.
    Move(pt);
    Track();
}

// Uses m_rectFrameDragHorz as the outline being sized. m_rectStart and m_ptStart stay fixed, and
// Stretch measures from them, so rounding by the layout does not add up over many mouse moves.
void CDockContext::StartResize(int nHitTest, CPoint pt)
{
    if (m_bTracking || !m_pBar || !m_pBar->m_hWnd || !m_pBar->IsFloating()) return;
    CWnd* frame = m_pBar->GetParentFrame();
    if (!frame) return;
    m_pDockSite = m_pBar->GetDockingFrame();
    m_bDragging = FALSE;
    InitLoop();
    m_nHitTest = nHitTest;
    m_dwStyle = m_pBar->m_dwStyle;
    frame->GetWindowRect(&m_rectStart);
    m_rectFrameDragHorz = m_rectStart;
    m_ptStart = m_ptLast = pt;
    DrawFocusRect();
    Track();
}

BOOL CDockContext::Track()
{
    if (!m_pBar || !m_pBar->m_hWnd) return FALSE;
    // Opens OnTrackMessage to messages; the capture then brings mouse input to the bar's window
    // even when the pointer is outside it.
    m_bTracking = TRUE;
    ::SetCapture(m_pBar->m_hWnd);
    return TRUE;
}

// Ends a drag or a resize without applying it, and does nothing when none runs. It leaves
// m_dwOverDockStyle, the drag rectangles and m_sizeLast alone, because EndDrag and EndResize read
// them after calling it.
void CDockContext::CancelLoop()
{
    if (!m_bTracking) return;
    // Cleared first: ReleaseCapture sends WM_CAPTURECHANGED before it returns, and OnTrackMessage
    // must then find no tracking to cancel again.
    m_bTracking = FALSE;
    DrawFocusRect(TRUE);
    m_bDragging = FALSE;
    if (m_pBar && ::GetCapture() == m_pBar->m_hWnd) ::ReleaseCapture();
}

// Returns the side found, or 0 when the bar would float. The bar's shape depends on the
// orientation, so horizontal and vertical sides are tested with different rectangles.
DWORD CDockContext::CanDock()
{
    if (!m_pDockSite) return 0;
    const DWORD allowed = m_dwDockStyle & CBRS_ALIGN_ANY;
    // The bar's own orientation is tried first.
    const bool horzFirst = (m_dwStyle & CBRS_ORIENT_VERT) == 0 || m_pBar->IsFloating();
    DWORD order[2] = {CBRS_ORIENT_HORZ, CBRS_ORIENT_VERT};
    if (!horzFirst) std::swap(order[0], order[1]);
    for (DWORD orient : order) {
        // With top and left allowed, the horizontal pass asks for top and the vertical one for
        // left. The first side found wins.
        DWORD sides = allowed & orient;
        if (!sides) continue;
        const CRect& r = orient == CBRS_ORIENT_HORZ ? m_rectDragHorz : m_rectDragVert;
        if (DWORD side = m_pDockSite->CanDock(r, sides)) return side;
    }
    return 0;
}

// When several side bits are set, the order of kSideIds decides, top first. The result is null if
// the frame has no such dock bar.
CDockBar* CDockContext::GetDockBar(DWORD dwOverDockStyle)
{
    if (!m_pDockSite) return nullptr;
    for (UINT id : kSideIds)
        if (sideOfId(id) & dwOverDockStyle) return DYNAMIC_DOWNCAST(CDockBar, m_pDockSite->GetControlBar(id));
    return nullptr;
}

// Shifts the four rectangles by the same amount, so the pointer keeps its place in each and the
// frame does not drift away when its shape changes.
void CDockContext::Move(CPoint pt)
{
    CPoint d = pt - m_ptLast;
    for (CRect* r : {&m_rectDragHorz, &m_rectDragVert, &m_rectFrameDragHorz, &m_rectFrameDragVert}) r->OffsetRect(d);
    m_ptLast = pt;
    m_dwOverDockStyle = m_bForceFrame ? 0 : CanDock();
    DrawFocusRect();
}

// Repeated key-down messages change nothing and stop at the comparison. In a drag, Move at the
// last point shifts by zero and just chooses the target and frame again.
void CDockContext::OnKey(int nChar, BOOL bDown)
{
    if (nChar != VK_CONTROL) return;
    if (m_bForceFrame == bDown) return;
    m_bForceFrame = bDown;
    if (m_bDragging) Move(m_ptLast);
}

// Shows a thin frame where the bar would dock and a thick one where it would float or is being
// sized. With bRemoveRect the new rectangle stays empty, so the old one is erased and nothing
// replaces it.
void CDockContext::DrawFocusRect(BOOL bRemoveRect)
{
    CRect rect;
    BOOL thick = TRUE;
    if (!bRemoveRect) {
        if (!m_bDragging) {
            rect = m_rectFrameDragHorz;
        } else if (m_dwOverDockStyle) {
            rect = (m_dwOverDockStyle & CBRS_ORIENT_VERT) ? m_rectDragVert : m_rectDragHorz;
            thick = FALSE;
        } else {
            // EndDrag repeats this condition. The two must agree, or the bar would land at the
            // corner of a rectangle that was not the one shown.
            rect = (m_dwStyle & CBRS_ORIENT_VERT) && !(m_dwStyle & CBRS_SIZE_DYNAMIC) ? m_rectFrameDragVert
                                                                                      : m_rectFrameDragHorz;
        }
    }
    if (rect == m_rectDrawn && thick == m_bDrawnThick && !bRemoveRect) return;
    // Drawn twice is gone: the old rectangle first, then the new one.
    if (!m_rectDrawn.IsRectEmpty()) kvfx::invertScreenFrame(m_rectDrawn, m_bDrawnThick ? 3 : 1);
    // Both the rectangle and its thickness are kept, since erasing with another thickness would
    // leave marks.
    m_rectDrawn = rect;
    m_bDrawnThick = thick;
    m_rectLast = rect;
    m_bDitherLast = thick;
    if (!rect.IsRectEmpty()) kvfx::invertScreenFrame(rect, thick ? 3 : 1);
}

// The frame is erased before the bar moves, because a second inversion restores pixels that are
// still the same. The target is the one the last Move chose.
void CDockContext::EndDrag()
{
    CancelLoop();
    if (!m_pDockSite) return;
    if (m_dwOverDockStyle) {
        CDockBar* dock = GetDockBar(m_dwOverDockStyle);
        if (!dock) return;
        CRect rect = (m_dwOverDockStyle & CBRS_ORIENT_VERT) ? m_rectDragVert : m_rectDragHorz;
        m_pDockSite->DockControlBar(m_pBar, dock, &rect);
        m_pDockSite->RecalcLayout();
        return;
    }
    const bool vertical = (m_dwStyle & CBRS_ORIENT_VERT) && !(m_dwStyle & CBRS_SIZE_DYNAMIC);
    // Kept with the position so that ToggleDocking can float the bar in the same way later.
    m_dwMRUFloatStyle = (vertical ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP) | (m_dwDockStyle & CBRS_FLOAT_MULTI);
    m_ptMRUFloatPos = (vertical ? m_rectFrameDragVert : m_rectFrameDragHorz).TopLeft();
    m_pDockSite->FloatControlBar(m_pBar, m_ptMRUFloatPos, m_dwMRUFloatStyle);
}

namespace {
// The border and caption a floating frame adds to its bars.
CRect frameInsets(CWnd* frame)
{
    // The empty rectangle grows outward, so its width and height are the totals of both opposite
    // borders.
    CRect in(0, 0, 0, 0);
    CMiniFrameWnd::CalcBorders(&in, frame->GetStyle(), frame->GetExStyle());
    return in;
}
} // namespace

// Turns the pointer's path into a length, lets the bar choose a size for it and builds the outline
// around that. The outline therefore moves in steps the bar can take.
void CDockContext::Stretch(CPoint pt)
{
    CWnd* frame = m_pBar->GetParentFrame();
    if (!frame) return;
    CRect in = frameInsets(frame);
    const int extraX = in.Width(), extraY = in.Height();
    CPoint d = pt - m_ptStart;
    CRect r = m_rectStart;
    int length;
    DWORD mode = LM_HORZ;
    switch (m_nHitTest) {
    // With a start width of 200, borders of 8 in total and d.x = 30, the right edge gives 222 and
    // the left edge 162.
    case HTLEFT: length = r.Width() - d.x - extraX; break;
    case HTRIGHT: length = r.Width() + d.x - extraX; break;
    case HTTOP:
        length = r.Height() - d.y - extraY;
        // Marks the length as a height; without this flag the layout would read it as a width.
        mode |= LM_LENGTHY;
        break;
    case HTBOTTOM:
        length = r.Height() + d.y - extraY;
        mode |= LM_LENGTHY;
        break;
    // Other hit codes, such as corners, leave m_sizeLast at zero, and EndResize then commits
    // nothing.
    default: return;
    }
    CSize sz = m_pBar->CalcDynamicLayout(std::max(0, length), mode);
    CRect next(r.TopLeft(), CSize(sz.cx + extraX, sz.cy + extraY));
    // The edge opposite the one dragged stays.
    if (m_nHitTest == HTLEFT) next.OffsetRect(r.right - next.right, 0);
    // If the start bottom is 300 and the new one 280, the outline moves down by 20 and its bottom
    // edge is back in place.
    if (m_nHitTest == HTTOP) next.OffsetRect(0, r.bottom - next.bottom);
    m_rectFrameDragHorz = next;
    // Not a size but the last request: cx holds the length and cy the mode. LM_HORZ keeps cy from
    // being zero, so a zero pair means no request was made.
    m_sizeLast = CSize(std::max(0, length), int(mode));
    m_ptLast = pt;
    DrawFocusRect();
}

// Repeats the last request of Stretch, this time with LM_COMMIT, and then has the frame lay itself
// out around the bar.
void CDockContext::EndResize()
{
    CancelLoop();
    CFrameWnd* frame = m_pBar->GetParentFrame();
    if (!frame || m_sizeLast == CSize()) return;
    m_pBar->CalcDynamicLayout(m_sizeLast.cx, DWORD(m_sizeLast.cy) | LM_COMMIT);
    frame->RecalcLayout();
    // Sized from the left or top: the frame keeps its far edge there.
    CRect now;
    frame->GetWindowRect(&now);
    int x = now.left, y = now.top;
    // Uses the width the frame really took: with a start right edge of 500 and a width of 180, x
    // becomes 320.
    if (m_nHitTest == HTLEFT) x = m_rectStart.right - now.Width();
    if (m_nHitTest == HTTOP) y = m_rectStart.bottom - now.Height();
    ::SetWindowPos(frame->m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Docks a floating bar at its last docked place, or floats a docked one at its last floating
// place.
void CDockContext::ToggleDocking()
{
    if (!m_pBar || !m_pBar->m_hWnd) return;
    m_pDockSite = m_pBar->GetDockingFrame();
    if (!m_pDockSite) return;
    if (m_pBar->IsFloating()) {
        CDockBar* dock = m_uMRUDockID ? DYNAMIC_DOWNCAST(CDockBar, m_pDockSite->GetControlBar(m_uMRUDockID)) : nullptr;
        if (dock) {
            // Stored in the dock bar's client coordinates; DockControlBar gets screen coordinates
            // here, as it does from EndDrag.
            CRect rect = m_rectMRUDockPos;
            ::MapWindowPoints(dock->m_hWnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
            m_pDockSite->DockControlBar(m_pBar, dock, &rect);
        } else {
            // Never docked: the first side it may take.
            m_pDockSite->DockControlBar(m_pBar, UINT(0));
        }
        m_pDockSite->RecalcLayout();
        return;
    }
    CPoint at = m_ptMRUFloatPos;
    // A negative coordinate counts as no remembered place, and the bar floats where its window is
    // now.
    if (at.x < 0 || at.y < 0) {
        CRect r;
        m_pBar->GetWindowRect(&r);
        at = r.TopLeft();
    }
    m_pDockSite->FloatControlBar(m_pBar, at, m_dwMRUFloatStyle ? m_dwMRUFloatStyle : DWORD(CBRS_ALIGN_TOP));
}

// Returns TRUE for messages the loop has used up and FALSE for those that should go on to normal
// handling.
BOOL CDockContext::OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_bTracking) return FALSE;
    auto screenPoint = [&] {
        // The coordinates are relative to the bar's window and negative to its left or above it,
        // so they must be read as signed.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_pBar->m_hWnd, &pt);
        return CPoint(pt);
    };
    switch (message) {
    case WM_MOUSEMOVE:
        if (m_bDragging) {
            m_bForceFrame = (wParam & MK_CONTROL) != 0;
            Move(screenPoint());
        } else {
            Stretch(screenPoint());
        }
        return TRUE;
    case WM_LBUTTONUP:
        if (m_bDragging) {
            m_bForceFrame = (wParam & MK_CONTROL) != 0;
            // One more step to the release point, so that the drop uses the target under it and
            // not that of the last mouse move.
            Move(screenPoint());
            EndDrag();
        } else {
            Stretch(screenPoint());
            EndResize();
        }
        return TRUE;
    case WM_RBUTTONDOWN: CancelLoop(); return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (wParam == VK_ESCAPE && message == WM_KEYDOWN) CancelLoop();
        if (wParam == VK_CONTROL) OnKey(int(wParam), message == WM_KEYDOWN);
        return TRUE;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. Losing it to another window cancels the loop,
        // since the button release might then never arrive here.
        if (reinterpret_cast<HWND>(lParam) != m_pBar->m_hWnd) CancelLoop();
        return FALSE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP: return TRUE;
    default: return FALSE;
    }
}
