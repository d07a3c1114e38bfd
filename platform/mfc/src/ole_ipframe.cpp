// The frame of a document edited in place, its bars in the container's frame
// and the resize bar around the server's view.
#include "bar_layout.h"
#include "edit_keys.h"

#include "mfc/olesvr.h"
#include "win/gdi.h"

#include <algorithm>

// Runs the window that holds a document while it is edited inside a container, and the hatched
// border the user drags to resize it. ActivateInPlace in the server document creates the frame,
// hands it the bars made in the container's frame, and positions it with RepositionFrame, which
// inflates the object's rectangle for the border and lays out the children. A drag on the resize
// bar changes no window directly: it goes to the document as a position request, and the
// container's answer comes back through RepositionFrame. The container bars are released by the
// first of three teardown paths to run.
IMPLEMENT_DYNCREATE(COleIPFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(COleResizeBar, CControlBar)

BEGIN_MESSAGE_MAP(COleIPFrameWnd, CFrameWnd)
ON_WM_DESTROY()
END_MESSAGE_MAP()

COleIPFrameWnd::COleIPFrameWnd() = default;

COleIPFrameWnd::~COleIPFrameWnd()
{
    // For a frame deleted without its window having been destroyed; after OnDestroy the list is
    // already empty and this does nothing.
    ReleaseContainerBars();
}

BOOL COleIPFrameWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    // The caption, system menu and sizing border of a top-level frame must go before WS_CHILD is
    // set, since the window lives inside the container's view.
    cs.style &= ~DWORD(WS_OVERLAPPEDWINDOW);
    cs.style |= WS_CHILD | WS_CLIPSIBLINGS;
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL COleIPFrameWnd::OnCreateControlBars(CFrameWnd*, CFrameWnd*)
{
    // By itself the frame makes no bars. A FALSE answer makes ActivateInPlace undo the whole
    // activation, so an override that creates nothing must still return TRUE.
    return TRUE;
}

// The one place where a bar made for the container joins it: it docks in
// the container's frame through the frame's bar API, its commands and
// update handlers come to this frame.
void COleIPFrameWnd::AddContainerBar(CControlBar* pBar)
{
    // A bar already listed is skipped, as a second entry would have it removed and destroyed twice
    // on release.
    if (!pBar || std::find(m_containerBars.begin(), m_containerBars.end(), pBar) != m_containerBars.end()) return;
    m_containerBars.push_back(pBar);
    pBar->SetOwner(this);
    // A toolbar control remembers its own parent for notifications, apart from the window's owner,
    // so it must be told separately. The bar's window has to exist by now.
    if (DYNAMIC_DOWNCAST(CToolBar, pBar)) pBar->SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(m_hWnd));
}

void COleIPFrameWnd::ShowContainerBars(BOOL bShow)
{
    // Hiding records in m_hiddenBars just the bars that were visible, and showing brings back just
    // those. With bars A and B where the server hid B itself, a hide records A alone, and the next
    // show restores A and leaves B hidden.
    for (CControlBar* bar : m_containerBars)
        if (bar->m_hWnd) {
            // A bar the server hid stays hidden while the frame shows them.
            const auto hidden = std::find(m_hiddenBars.begin(), m_hiddenBars.end(), bar);
            if (bShow && hidden != m_hiddenBars.end()) {
                bar->ShowWindow(SW_SHOWNOACTIVATE);
                m_hiddenBars.erase(hidden);
            } else if (!bShow && hidden == m_hiddenBars.end() && bar->IsWindowVisible()) {
                bar->ShowWindow(SW_HIDE);
                m_hiddenBars.push_back(bar);
            }
        }
    // The container's frame must redo its layout, as its view gains or loses the room of the bars.
    if (m_pMainFrame && m_pMainFrame->m_hWnd) m_pMainFrame->RecalcLayout();
}

void COleIPFrameWnd::ReleaseContainerBars()
{
    std::vector<CControlBar*> bars;
    // The list is emptied before any window is destroyed, so a nested or later call finds nothing
    // left to release.
    bars.swap(m_containerBars);
    m_hiddenBars.clear();
    for (CControlBar* bar : bars) {
        // The container's frame has to forget the bar before its window goes, or its next layout
        // would still work with it. The loop ends the windows and does not itself delete the
        // CControlBar objects.
        if (m_pMainFrame) m_pMainFrame->RemoveControlBar(bar);
        bar->m_pDockSite = nullptr;
        bar->SetOwner(nullptr);
        if (bar->m_hWnd) bar->DestroyWindow();
    }
    if (!bars.empty() && m_pMainFrame && m_pMainFrame->m_hWnd) m_pMainFrame->RecalcLayout();
}

void COleIPFrameWnd::OnDestroy()
{
    // This runs ahead of the base class, while this frame's window still exists as the bars'
    // owner.
    ReleaseContainerBars();
    CFrameWnd::OnDestroy();
}

void COleIPFrameWnd::RepositionFrame(LPCRECT lpPosRect, LPCRECT)
{
    // lpPosRect is the object's place in the coordinates of the parent window, without the border.
    if (!lpPosRect || !m_hWnd) return;
    CRect r(*lpPosRect);
    // The border lies outside the object. If kBorder were 4, a place of (10,10)-(110,60) would
    // give a frame at (6,6)-(114,64), and RecalcLayout would take the 4 off again to leave the 100
    // by 50 asked for.
    if (::GetDlgItem(m_hWnd, AFX_IDW_RESIZE_BAR)) {
        r.left -= COleResizeBar::kBorder;
        r.top -= COleResizeBar::kBorder;
        r.right += COleResizeBar::kBorder;
        r.bottom += COleResizeBar::kBorder;
    }
    MoveWindow(r.left, r.top, r.Width(), r.Height());
    // Windows sends no WM_SIZE when the size is unchanged, so the layout is asked for explicitly.
    RecalcLayout();
}

// Places the children from the outside in: the resize bar covers the whole client area, the
// frame's own bars take their room inside its border, and the view gets what remains.
void COleIPFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_RESIZE_BAR)) {
        ::MoveWindow(bar, 0, 0, rc.Width(), rc.Height(), TRUE);
        // Without a resize bar nothing is taken off, which matches RepositionFrame inflating only
        // when that bar exists.
        rc.DeflateRect(COleResizeBar::kBorder, COleResizeBar::kBorder);
    }
    CRect left = rc;
    // The frame's own children among the bars (a bar docked in one of its
    // dock bars is that dock bar's to place), the resize bar aside.
    std::vector<CControlBar*> bars = kvfx::barsOf(m_hWnd, AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST);
    // The resize bar is already placed and must not take part as a docked bar, where it would
    // claim room from the view.
    bars.erase(std::remove_if(bars.begin(), bars.end(),
                              [](CControlBar* bar) { return bar->GetDlgCtrlID() == AFX_IDW_RESIZE_BAR; }),
               bars.end());
    HDWP h = ::BeginDeferWindowPos(int(bars.size()));
    kvfx::layoutBars(bars, left, h);
    ::EndDeferWindowPos(h);
    // They lie over the resize bar, as the view does.
    for (CControlBar* bar : bars)
        ::SetWindowPos(bar->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The rectangle left is what layoutBars did not use up. Its width and height are held at zero
    // or more, as bars can need more room than a small object has.
    if (HWND view = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) {
        ::MoveWindow(view, left.left, left.top, std::max(0, left.Width()), std::max(0, left.Height()), TRUE);
        // The view lies over the resize bar's middle.
        ::SetWindowPos(view, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Offers a message first to help, then to the server's accelerators, then to the container's, so a
// key in both tables runs the server's command.
BOOL COleIPFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (PreTranslateHelpMessage(pMsg)) return TRUE;
    // Only keyboard messages can be accelerators. With m_bFieldsKeepEditingKeys set, editing keys
    // are left untranslated as well and reach the control that has the focus.
    if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST ||
        (m_bFieldsKeepEditingKeys && kvfx::IsEditingKey(pMsg)))
        return FALSE;
    if (m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg)) return TRUE;
    // The container's commands must arrive at its main frame, so that window and not this one is
    // the target of the translation.
    return m_hAccelContainer && m_pMainFrame &&
           ::TranslateAcceleratorA(m_pMainFrame->m_hWnd, m_hAccelContainer, pMsg) != 0;
}

BOOL COleIPFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The server's module handles what comes to its frame.
    AFX_MANAGE_STATE(m_pServerDoc ? m_pServerDoc->m_pModuleState : AfxGetModuleState());
    // The module state switched above lasts until this function returns, so handlers find their
    // own module's resources.
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

CDocument* COleIPFrameWnd::GetActiveDocument()
{
    // The base class may find no document, for instance while no view is active; the server
    // document then stands in.
    CDocument* doc = CFrameWnd::GetActiveDocument();
    return doc ? doc : m_pServerDoc;
}

// ---- the resize bar ----------------------------------------------------------------------------------------------

BOOL COleResizeBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd) return FALSE;
    // Laid out by the in-place frame, never among its docked bars.
    if (!CreateEx(0, nullptr, "", dwStyle | WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, pParentWnd->m_hWnd,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
        return FALSE;
    // This has to follow CreateEx, which is given dwStyle for the window itself.
    m_dwStyle = 0;
    return TRUE;
}

// Returns 0 for no handle, or 1 to 8 clockwise from the top left corner. The button-up code picks
// the edges to move from these numbers, and Paint lists its squares in the same order.
int COleResizeBar::HitTest(CPoint point) const
{
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(point)) return 0;
    const int b = kBorder;
    const bool left = point.x < b, right = point.x >= rc.right - b;
    const bool top = point.y < b, bottom = point.y >= rc.bottom - b;
    // The middle handles react over twice the width they are drawn with. For a border of 4 and a
    // width of 100, midX is 50: x from 46 to 53 hits, while the square covers 48 to 51.
    const int midX = rc.Width() / 2, midY = rc.Height() / 2;
    const bool atMidX = point.x >= midX - b && point.x < midX + b;
    const bool atMidY = point.y >= midY - b && point.y < midY + b;
    // The order of the tests settles overlaps on a very small bar, where one point can satisfy
    // several of them; the top left corner wins.
    if (top && left) return 1;
    if (top && atMidX) return 2;
    if (top && right) return 3;
    if (right && atMidY) return 4;
    if (bottom && right) return 5;
    if (bottom && atMidX) return 6;
    if (bottom && left) return 7;
    if (left && atMidY) return 8;
    return 0;
}

void COleResizeBar::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CRect rc;
    GetClientRect(&rc);
    HBRUSH hatch = ::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    const int b = kBorder;
    // The top and bottom strips run the full width and the side strips stop short of them, so no
    // corner is hatched twice.
    const RECT sides[4] = {{0, 0, rc.right, b},
                           {0, rc.bottom - b, rc.right, rc.bottom},
                           {0, b, b, rc.bottom - b},
                           {rc.right - b, b, rc.right, rc.bottom - b}};
    ::SetBkColor(dc, RGB(255, 255, 255));
    for (const RECT& s : sides) ::FillRect(dc, &s, hatch);
    ::DeleteObject(hatch);
    // A stock object is not owned by the caller, so unlike the hatch brush it is not deleted.
    HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    const int midX = rc.Width() / 2, midY = rc.Height() / 2;
    const POINT handles[8] = {{0, 0},
                              {midX - b / 2, 0},
                              {rc.right - b, 0},
                              {rc.right - b, midY - b / 2},
                              {rc.right - b, rc.bottom - b},
                              {midX - b / 2, rc.bottom - b},
                              {0, rc.bottom - b},
                              {0, midY - b / 2}};
    for (const POINT& p : handles) {
        const RECT h{p.x, p.y, p.x + b, p.y + b};
        ::FillRect(dc, &h, black);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL COleResizeBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The halves are read as signed numbers because a captured mouse can be left of or above the
    // bar. The point has meaning only for the mouse messages below.
    const CPoint point(short(LOWORD(lParam)), short(HIWORD(lParam)));
    switch (message) {
    case WM_PAINT:
        Paint();
        *pResult = 0;
        return TRUE;
    // Claiming the background as erased avoids a flash before Paint; the middle is covered by the
    // view.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_LBUTTONDOWN:
        m_nTracking = HitTest(point);
        if (m_nTracking) {
            ::SetCapture(m_hWnd);
            // The start is kept in screen coordinates, so the distance does not depend on where
            // the bar is when the button comes up.
            m_ptStart = point;
            ::ClientToScreen(m_hWnd, &m_ptStart);
            CWnd* frame = GetParent();
            frame->GetWindowRect(&m_rectStart);
            // In the container view's coordinates, less the border: the object's place.
            HWND view = ::GetParent(frame->m_hWnd);
            ::MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&m_rectStart), 2);
            // This undoes the inflation made by RepositionFrame, since the container is to be told
            // the object's place without the border.
            m_rectStart.DeflateRect(kBorder, kBorder);
        }
        *pResult = 0;
        return TRUE;
    case WM_LBUTTONUP: {
        if (!m_nTracking) break;
        // The handle is copied and the tracking state cleared before the capture is released, so a
        // further button-up falls through to the base class.
        const int handle = m_nTracking;
        m_nTracking = 0;
        ::ReleaseCapture();
        CPoint now = point;
        ::ClientToScreen(m_hWnd, &now);
        const int dx = now.x - m_ptStart.x, dy = now.y - m_ptStart.y;
        CRect r = m_rectStart;
        // A corner moves two edges and a middle handle one. Dragging handle 5 by (10,-5) adds 10
        // to right and takes 5 from bottom; handle 8 changes left only.
        if (handle == 1 || handle == 7 || handle == 8) r.left += dx;
        if (handle == 3 || handle == 4 || handle == 5) r.right += dx;
        if (handle == 1 || handle == 2 || handle == 3) r.top += dy;
        if (handle == 5 || handle == 6 || handle == 7) r.bottom += dy;
        // An object is never turned inside out or shrunk to nothing.
        if (r.right < r.left + 2 * kBorder) r.right = r.left + 2 * kBorder;
        if (r.bottom < r.top + 2 * kBorder) r.bottom = r.top + 2 * kBorder;
        // The bar only asks. The frame moves when the container answers with new rectangles.
        if (auto* frame = DYNAMIC_DOWNCAST(COleIPFrameWnd, GetParent()); frame && frame->m_pServerDoc)
            frame->m_pServerDoc->RequestPositionChange(&r);
        *pResult = 0;
        return TRUE;
    }
    default: break;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL COleIPFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Every message of the frame runs in the server module's state, including those sent during
    // creation, so m_pServerDoc must be set before the window is made.
    AFX_MANAGE_STATE(m_pServerDoc ? m_pServerDoc->m_pModuleState : AfxGetModuleState());
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}
