// Mini frames: top-level tool windows with a small caption and close box of
// their own, moved and sized by the mouse; the floating frame of bars.
#include "bar_layout.h"
#include "mfc/dock.h"
#include "win/gdi.h"

#include <algorithm>

// Keeps caption, close box and border inside the client area, so the frame must paint, hit-test
// and track them itself. OnWndMsg asks hitTest where a press fell and resends it as a non-client
// message; that starts a capture held in m_nTracking, which ends on button release or loss of
// capture. CMiniDockFrameWnd builds on this with a dock bar that dictates the window's size, and
// passes caption drags to its first visible bar's dock context. m_bInRecalcLayout keeps both
// layouts from re-entering.
IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CMiniFrameWnd)

namespace {

constexpr int kThinBorder = 1;
constexpr int kThickBorder = 3;

bool sizable(DWORD style)
{
    return (style & (WS_THICKFRAME | MFS_THICKFRAME | MFS_4THICKFRAME)) != 0;
}

int borderOf(DWORD style)
{
    return sizable(style) ? kThickBorder : kThinBorder;
}

int captionOf(DWORD style)
{
    // WS_CAPTION is made of two bits, so the whole mask is compared; WS_BORDER alone gives no
    // caption.
    return (style & WS_CAPTION) == WS_CAPTION ? ::GetSystemMetrics(SM_CYSMCAPTION) : 0;
}

// These macros keep the sign, which matters on a monitor left of or above the primary one, where
// screen coordinates are negative.
CPoint screenOfMessage(LPARAM lParam)
{
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

} // namespace

CMiniFrameWnd::CMiniFrameWnd() = default;

BOOL CMiniFrameWnd::Create(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                           UINT nID)
{
    return CreateEx(0, lpClassName, lpWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CMiniFrameWnd::CreateEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                             CWnd* pParentWnd, UINT)
{
    m_strTitle = lpWindowName ? lpWindowName : "";
    // A tool window of the desktop, owned by the parent: its caption and
    // border are drawn here.
    DWORD style = (dwStyle & ~DWORD(WS_CHILD)) | WS_POPUP | WS_CLIPCHILDREN;
    // The size is held to at least one pixel each way, for an empty or inverted rect. The id
    // handed on by Create is not used.
    CRect r(rect);
    return CWnd::CreateEx(dwExStyle | WS_EX_TOOLWINDOW, lpClassName, lpWindowName, style, r.left, r.top,
                          std::max(1, r.Width()), std::max(1, r.Height()), pParentWnd ? pParentWnd->m_hWnd : nullptr,
                          nullptr);
}

// Grows a client rectangle to the window that holds it, the reverse of GetInsideRect. With a thick
// border and a 17-pixel caption, 0,0,100,50 becomes -3,-20,103,53.
void CMiniFrameWnd::CalcBorders(LPRECT lpClientRect, DWORD dwStyle, DWORD)
{
    int b = borderOf(dwStyle);
    lpClientRect->left -= b;
    lpClientRect->right += b;
    lpClientRect->bottom += b;
    lpClientRect->top -= b + captionOf(dwStyle);
}

void CMiniFrameWnd::GetInsideRect(CRect& rect) const
{
    GetClientRect(&rect);
    DWORD style = GetStyle();
    int b = borderOf(style);
    rect.left += b;
    rect.right -= b;
    rect.bottom -= b;
    rect.top += b + captionOf(style);
    // A window smaller than its borders gets an empty rectangle, not an inverted one, so the
    // layout sees no negative sizes.
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
}

CRect CMiniFrameWnd::GetCaptionRect() const
{
    CRect all;
    GetClientRect(&all);
    DWORD style = GetStyle();
    int b = borderOf(style);
    return CRect(b, b, all.right - b, b + captionOf(style));
}

CRect CMiniFrameWnd::GetCloseRect() const
{
    CRect cap = GetCaptionRect();
    if (cap.IsRectEmpty() || !(GetStyle() & WS_SYSMENU)) return CRect();
    // A square one pixel inside the caption: a caption 17 high ending at x = 97 gives h = 15 and a
    // box from 81 to 96.
    int h = cap.Height() - 2;
    return CRect(cap.right - h - 1, cap.top + 1, cap.right - 1, cap.top + 1 + h);
}

void CMiniFrameWnd::RecalcLayout(BOOL bNotify)
{
    if (!m_hWnd || m_bInRecalcLayout) return;
    m_bInRecalcLayout = TRUE;
    m_nIdleFlags &= ~UINT(idleLayout | idleNotify);
    CRect in;
    GetInsideRect(in);
    std::vector<CControlBar*> bars = kvfx::barsOf(m_hWnd, 0, 0xFFFF);
    HDWP h = ::BeginDeferWindowPos(int(bars.size()) + 1);
    kvfx::layoutBars(bars, in, h);
    if (HWND view = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
        h = ::DeferWindowPos(h, view, nullptr, in.left, in.top, in.Width(), in.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    ::EndDeferWindowPos(h);
    m_bInRecalcLayout = FALSE;
    (void)bNotify;
}

UINT CMiniFrameWnd::hitTest(CPoint screen) const
{
    CPoint pt = screen;
    ::ScreenToClient(m_hWnd, &pt);
    CRect all;
    GetClientRect(&all);
    if (!all.PtInRect(pt)) return HTNOWHERE;
    // The close box lies within the caption, so it has to be tested first.
    if (GetCloseRect().PtInRect(pt)) return HTCLOSE;
    if (GetCaptionRect().PtInRect(pt)) return HTCAPTION;
    CRect in;
    GetInsideRect(in);
    if (in.PtInRect(pt)) return HTCLIENT;
    DWORD style = GetStyle();
    if (!sizable(style)) return HTBORDER;
    // Corners only with the four-way frame off (MFS_4THICKFRAME sizes by the sides).
    const int corner = (style & MFS_4THICKFRAME) ? 0 : ::GetSystemMetrics(SM_CYSMCAPTION);
    // The top edge uses the bare border width because in.top also includes the caption.
    bool left = pt.x < in.left, right = pt.x >= in.right, top = pt.y < all.top + kThickBorder,
         bottom = pt.y >= in.bottom;
    // Near a corner the edges count as the corner, for an easier grip. With corner = 17, a point
    // on the left border of a tall window is HTTOPLEFT at y = 10 and HTLEFT at y = 40. The last
    // condition of each test demands that the point be on one of the two edges.
    if (corner) {
        if ((left || pt.x < corner) && (top || pt.y < corner) && (left || top)) return HTTOPLEFT;
        if ((right || pt.x >= all.right - corner) && (top || pt.y < corner) && (right || top)) return HTTOPRIGHT;
        if ((left || pt.x < corner) && (bottom || pt.y >= all.bottom - corner) && (left || bottom)) return HTBOTTOMLEFT;
        if ((right || pt.x >= all.right - corner) && (bottom || pt.y >= all.bottom - corner) && (right || bottom))
            return HTBOTTOMRIGHT;
    }
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTBORDER;
}

void CMiniFrameWnd::paintFrame(HDC dc)
{
    CRect all;
    GetClientRect(&all);
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = all;
    ::DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    CRect cap = GetCaptionRect();
    if (cap.IsRectEmpty()) return;
    ::FillRect(dc, &cap, ::GetSysColorBrush(COLOR_ACTIVECAPTION));
    CString title;
    GetWindowText(title);
    CRect text = cap;
    text.left += 3;
    CRect close = GetCloseRect();
    // The title stops two pixels short of the close box and ends in an ellipsis when too long.
    if (!close.IsRectEmpty()) text.right = close.left - 2;
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_CAPTIONTEXT));
    ::DrawTextA(dc, title, title.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    ::SelectObject(dc, oldFont);
    if (!close.IsRectEmpty())
        ::DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE | (m_bClosePressed ? DFCS_PUSHED : 0));
}

// Moves are worked out from this starting point and rectangle, not from the previous move, so no
// clamping adds up. The capture keeps the mouse messages coming once the pointer has left the
// window.
void CMiniFrameWnd::startTracking(UINT hit, CPoint screen)
{
    m_nTracking = hit;
    m_ptTrackStart = screen;
    GetWindowRect(&m_rectTrackStart);
    ::SetCapture(m_hWnd);
}

void CMiniFrameWnd::PostNcDestroy()
{
    CFrameWnd::PostNcDestroy();
}

BOOL CMiniFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    // Claims the erasing as done, since paintFrame fills the whole client area; this avoids
    // flicker.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paintFrame(dc);
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    // Default stores the new text first; the caption is client area here, so it must be repainted
    // by hand.
    case WM_SETTEXT: {
        *pResult = Default();
        Invalidate();
        return TRUE;
    }
    case WM_NCHITTEST: *pResult = LRESULT(hitTest(screenOfMessage(lParam))); return TRUE;
    case WM_SETCURSOR: {
        POINT pt;
        ::GetCursorPos(&pt);
        LPCSTR shape = IDC_ARROW;
        // Packing through WORD keeps negative coordinates intact: -5 travels as 0xFFFB and
        // GET_X_LPARAM reads it back as -5.
        switch (UINT(SendMessage(WM_NCHITTEST, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y))))) {
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
        }
        ::SetCursor(::LoadCursorA(nullptr, shape));
        *pResult = TRUE;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (m_nTracking) break;
        // The caption and border lie in the client area: presses there come
        // as the non-client messages of their hit-test code.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_hWnd, &pt);
        LPARAM spl = MAKELPARAM(WORD(pt.x), WORD(pt.y));
        UINT hit = UINT(SendMessage(WM_NCHITTEST, 0, spl));
        if (hit == HTCLIENT) break;
        SendMessage(message == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN : WM_NCLBUTTONDBLCLK, hit, spl);
        *pResult = 0;
        return TRUE;
    }
    case WM_NCLBUTTONDOWN: {
        CPoint pt = screenOfMessage(lParam);
        ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // A press on the close box only arms it; the window closes when the button is released
        // over the box.
        if (wParam == HTCLOSE) {
            m_bClosePressed = TRUE;
            m_nTracking = HTCLOSE;
            ::SetCapture(m_hWnd);
            Invalidate();
        } else if (wParam == HTCAPTION || (sizable(GetStyle()) && wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) {
            startTracking(UINT(wParam), pt);
        }
        *pResult = 0;
        return TRUE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
        if (!m_nTracking) break;
        // Client coordinates shift with the window as it moves, so the distance is taken in screen
        // coordinates.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_hWnd, &p);
        CPoint d = CPoint(p) - m_ptTrackStart;
        UINT hit = m_nTracking;
        if (hit == HTCLOSE) {
            CPoint local(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            BOOL on = GetCloseRect().PtInRect(local);
            // The box pops up while the pointer is off it and goes down again when it returns.
            if (on != m_bClosePressed) {
                m_bClosePressed = on;
                Invalidate();
            }
            if (message == WM_LBUTTONUP) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case
                // then finds nothing to cancel.
                m_nTracking = 0;
                m_bClosePressed = FALSE;
                ::ReleaseCapture();
                Invalidate();
                // Sent last, as closing may destroy the window; no member is used after it.
                if (on) SendMessage(WM_CLOSE);
            }
            *pResult = 0;
            return TRUE;
        }
        CRect r = m_rectTrackStart;
        if (hit == HTCAPTION) {
            r.OffsetRect(d);
        } else {
            if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += d.x;
            if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += d.x;
            if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += d.y;
            if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += d.y;
            // The smallest width is 2 * 3 + 8 = 14: with left at 100, dragging the right edge from
            // 200 by -95 gives 105, which is raised to 114. The height also keeps room for the
            // caption.
            r.right = std::max(r.right, r.left + 2 * kThickBorder + 8);
            r.bottom = std::max(r.bottom, r.top + 2 * kThickBorder + captionOf(GetStyle()) + 8);
        }
        ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        if (message == WM_LBUTTONUP) {
            m_nTracking = 0;
            ::ReleaseCapture();
        }
        *pResult = 0;
        return TRUE;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the drag ends and the window stays where the last
        // move put it.
        if (m_nTracking && reinterpret_cast<HWND>(lParam) != m_hWnd) {
            m_nTracking = 0;
            m_bClosePressed = FALSE;
        }
        break;
    case WM_SIZE:
        *pResult = 0;
        if (wParam != SIZE_MINIMIZED) RecalcLayout();
        Invalidate();
        return TRUE;
    default: break;
    }
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the floating frame of bars -------------------------------------------------------------------------------

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE) {}

BOOL CMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle)
{
    // Blocks the layout while frame and dock bar are only half made; a WM_SIZE during creation
    // would otherwise start one.
    m_bInRecalcLayout = TRUE;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_MOVEFRAME | MFS_4THICKFRAME | MFS_SYNCACTIVE |
                  MFS_BLOCKSYSMENU | FWS_SNAPTOBARS;
    // A bar that lays itself out for any size is sized by the frame's border.
    if (dwBarStyle & CBRS_SIZE_DYNAMIC) style &= ~DWORD(MFS_MOVEFRAME);
    // The 40 by 40 size is a placeholder; RecalcLayout replaces it with one taken from the dock
    // bar.
    if (!CMiniFrameWnd::CreateEx(0, nullptr, "", style, CRect(0, 0, 40, 40), pParent)) {
        m_bInRecalcLayout = FALSE;
        return FALSE;
    }
    // The dock bar gets one of two alignments: a bar from the left or right gives CBRS_ALIGN_LEFT,
    // and every other one CBRS_ALIGN_TOP.
    DWORD dockStyle = (dwBarStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP;
    dockStyle |= dwBarStyle & CBRS_FLOAT_MULTI;
    // Made a child of the frame that docks, whose bar it becomes, then moved here.
    if (!m_wndDockBar.Create(pParent, WS_CHILD | WS_VISIBLE | dockStyle, AFX_IDW_DOCKBAR_FLOAT)) {
        // Reset before DestroyWindow, after which the object may no longer exist.
        m_bInRecalcLayout = FALSE;
        DestroyWindow();
        return FALSE;
    }
    ::SetParent(m_wndDockBar.m_hWnd, m_hWnd);
    m_bInRecalcLayout = FALSE;
    return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd || m_bInRecalcLayout || !m_wndDockBar.m_hWnd) return;
    m_bInRecalcLayout = TRUE;
    m_nIdleFlags &= ~UINT(idleLayout | idleNotify);
    const bool horz = !(m_wndDockBar.m_dwStyle & CBRS_ORIENT_VERT);
    m_wndDockBar.m_bLayoutQuery = FALSE;
    m_wndDockBar.m_rectLayout = CRect();
    CSize sz = m_wndDockBar.CalcFixedLayout(FALSE, horz);
    CRect frame(0, 0, sz.cx, sz.cy);
    // For a dock bar of 120 by 30 and a 17-pixel caption, frame becomes -3,-20,123,33: the window
    // is 126 by 53, and the negated corner puts the bar at 3,20 inside it.
    CalcBorders(&frame, GetStyle(), GetExStyle());
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, frame.Width(), frame.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(m_wndDockBar.m_hWnd, nullptr, -frame.left, -frame.top, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Titled after its first bar; hidden while none of its bars shows.
    CControlBar* first = nullptr;
    // Entries without a bar are passed over, and a hidden bar can still give the title.
    for (int i = 0; i < m_wndDockBar.m_arrBars.GetSize() && !first; ++i) first = m_wndDockBar.GetDockedControlBar(i);
    if (first) {
        CString want, now;
        first->GetWindowText(want);
        GetWindowText(now);
        if (!(want == now)) SetWindowText(want);
    }
    const bool show = m_wndDockBar.GetDockedVisibleCount() > 0;
    // A frame whose docking site is itself hidden stays hidden, and showing it does not take the
    // activation.
    CFrameWnd* site = m_wndDockBar.m_pDockSite;
    if (!show && IsWindowVisible())
        ShowWindow(SW_HIDE);
    else if (show && !IsWindowVisible() && (!site || !site->m_hWnd || site->IsWindowVisible()))
        ShowWindow(SW_SHOWNOACTIVATE);
    m_bInRecalcLayout = FALSE;
}

void CMiniDockFrameWnd::OnUpdateCmdUI(CFrameWnd*) {}

BOOL CMiniDockFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto firstBar = [&]() -> CControlBar* {
        for (int i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
            if (CControlBar* b = m_wndDockBar.GetDockedControlBar(i); b && b->IsVisible()) return b;
        return nullptr;
    };
    switch (message) {
    case WM_NCLBUTTONDOWN: {
        CControlBar* bar = firstBar();
        // Without a visible bar that has a dock context, the base class moves the window itself.
        if (!bar || !bar->m_pDockContext) break;
        CPoint pt = screenOfMessage(lParam);
        if (wParam == HTCAPTION) {
            ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            bar->m_pDockContext->StartDrag(pt);
            *pResult = 0;
            return TRUE;
        }
        if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT && (bar->m_dwStyle & CBRS_SIZE_DYNAMIC)) {
            bar->m_pDockContext->StartResize(int(wParam), pt);
            *pResult = 0;
            return TRUE;
        }
        // The close box, and whatever else was not taken, is left to the base class's tracking.
        break;
    }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION)
            if (CControlBar* bar = firstBar(); bar && bar->m_pDockContext) {
                bar->m_pDockContext->ToggleDocking();
                *pResult = 0;
                return TRUE;
            }
        break;
    case WM_CLOSE: {
        // The close box hides the bars; an empty frame goes.
        *pResult = 0;
        if (m_wndDockBar.GetDockedCount() == 0) {
            DestroyWindow();
            return TRUE;
        }
        // The frame itself is not closed here: once no bar shows, RecalcLayout hides it, and it
        // can come back with its bars. Without a site nothing is hidden.
        CFrameWnd* site = m_wndDockBar.m_pDockSite;
        for (int i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
            if (CControlBar* b = m_wndDockBar.GetDockedControlBar(i); b && site) site->ShowControlBar(b, FALSE, FALSE);
        return TRUE;
    }
    case WM_IDLEUPDATECMDUI: *pResult = 0; return TRUE;
    default: break;
    }
    return CMiniFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}
