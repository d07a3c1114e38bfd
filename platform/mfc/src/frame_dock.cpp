// The frame's side of docking: its dock bars, docking, floating and showing
// bars, the delayed layout and where a dragged bar may dock.
#include "bar_layout.h"
#include "mfc/dock.h"

#include <algorithm>

namespace {

struct SideId {
    DWORD side;
    UINT id;
};
// The order the dock bars are made in, so the top and bottom ones span the
// frame and the left and right ones lie between them.
constexpr SideId kSides[] = {{CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_TOP},
                             {CBRS_ALIGN_BOTTOM, AFX_IDW_DOCKBAR_BOTTOM},
                             {CBRS_ALIGN_LEFT, AFX_IDW_DOCKBAR_LEFT},
                             {CBRS_ALIGN_RIGHT, AFX_IDW_DOCKBAR_RIGHT}};

} // namespace

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    if (!m_hWnd) return;
    for (const SideId& s : kSides) {
        if (!(dwDockStyle & s.side) || GetControlBar(s.id)) continue;
        auto* dock = new CDockBar;
        dock->m_bAutoDelete = TRUE;
        if (!dock->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | s.side, s.id)) delete dock;
    }
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    if (!pBar || !pBar->m_hWnd) return;
    const DWORD allowed = pBar->m_dwDockStyle ? (pBar->m_dwDockStyle & CBRS_ALIGN_ANY) : CBRS_ALIGN_ANY;
    CDockBar* dock = nullptr;
    for (const SideId& s : kSides) {
        if (nDockBarID ? s.id != nDockBarID : !(allowed & s.side)) continue;
        dock = DYNAMIC_DOWNCAST(CDockBar, GetControlBar(s.id));
        if (dock && (allowed & s.side)) break;
        dock = nullptr;
        if (nDockBarID) break;
    }
    // A side the bar or the frame does not allow leaves the bar where it is.
    if (!dock) return;
    DockControlBar(pBar, dock, lpRect);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect)
{
    if (!pBar || !pDockBar || !pBar->m_hWnd) return;
    AddControlBar(pBar);
    pDockBar->DockControlBar(pBar, lpRect);
    RecalcLayout();
}

void CFrameWnd::DockControlBarBeside(CControlBar* pBar, CControlBar* pBeside)
{
    RecalcLayout(TRUE);
    CRect r;
    pBeside->GetWindowRect(&r);
    r.OffsetRect(1, 0);
    const DWORD style = pBeside->GetBarStyle();
    const UINT side = style & CBRS_ALIGN_TOP      ? AFX_IDW_DOCKBAR_TOP
                      : style & CBRS_ALIGN_BOTTOM ? AFX_IDW_DOCKBAR_BOTTOM
                      : style & CBRS_ALIGN_LEFT   ? AFX_IDW_DOCKBAR_LEFT
                                                  : AFX_IDW_DOCKBAR_RIGHT;
    DockControlBar(pBar, side, &r);
}

CMiniDockFrameWnd* CFrameWnd::CreateFloatingFrame(DWORD dwStyle)
{
    if (!m_pFloatingFrameClass) return nullptr;
    CObject* o = m_pFloatingFrameClass->CreateObject();
    auto* frame = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, o);
    if (!frame) {
        delete o;
        return nullptr;
    }
    if (!frame->Create(this, dwStyle)) {
        // A frame whose window was made has deleted itself with it.
        if (!frame->m_hWnd && !::IsWindow(frame->m_wndDockBar.m_hWnd)) delete frame;
        return nullptr;
    }
    return frame;
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle)
{
    if (!pBar || !pBar->m_hWnd) return;
    AddControlBar(pBar);
    if (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC) {
        // Laid out for a width, it floats the right way up.
        dwStyle |= CBRS_SIZE_DYNAMIC;
        if (dwStyle & CBRS_ORIENT_VERT) dwStyle = (dwStyle & ~DWORD(CBRS_ALIGN_ANY)) | CBRS_ALIGN_TOP;
    }
    CDockBar* old = pBar->m_pDockBar;
    if (old && old->m_bFloating && old->GetDockedCount() == 1 &&
        ((dwStyle & CBRS_ORIENT_VERT) != 0) == ((old->m_dwStyle & CBRS_ORIENT_VERT) != 0)) {
        // Alone in its floating frame already: the frame moves.
        if (CWnd* frame = old->GetParent()) {
            ::SetWindowPos(frame->m_hWnd, nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, frame)) f->RecalcLayout();
        }
        return;
    }
    CMiniDockFrameWnd* frame = CreateFloatingFrame(dwStyle);
    if (!frame) return;
    ::SetWindowPos(frame->m_hWnd, nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (pBar->m_pDockContext) {
        pBar->m_pDockContext->m_ptMRUFloatPos = point;
        pBar->m_pDockContext->m_dwMRUFloatStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_FLOAT_MULTI);
    }
    frame->m_wndDockBar.DockControlBar(pBar);
    frame->RecalcLayout(TRUE);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    if (!pBar || !pBar->m_hWnd) return;
    CFrameWnd* floating = pBar->IsFloating() ? pBar->GetParentFrame() : nullptr;
    if (bDelay) {
        pBar->DelayShow(bShow);
        DelayRecalcLayout();
        if (floating) floating->DelayRecalcLayout();
        return;
    }
    pBar->m_nStateFlags &= ~UINT(CControlBar::delayShow | CControlBar::delayHide);
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (floating)
        floating->RecalcLayout();
    else
        RecalcLayout();
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify)
{
    m_nIdleFlags |= idleLayout | (bNotify ? UINT(idleNotify) : 0u);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    // A bar of the frame's own children first (the floating dock bars share one id).
    for (CControlBar* b : m_bars)
        if (b->m_hWnd && UINT(b->GetDlgCtrlID()) == nID && ::GetParent(b->m_hWnd) == m_hWnd) return b;
    for (CControlBar* b : m_bars)
        if (b->m_hWnd && UINT(b->GetDlgCtrlID()) == nID) return b;
    return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end()) m_bars.push_back(pBar);
    pBar->m_pDockSite = this;
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), pBar), m_bars.end());
}

DWORD CFrameWnd::CanDock(CRect rect, DWORD dwDockStyle, CDockBar** ppDockBar)
{
    for (const SideId& s : kSides) {
        if (!(dwDockStyle & s.side)) continue;
        auto* dock = DYNAMIC_DOWNCAST(CDockBar, GetControlBar(s.id));
        if (!dock || !dock->IsWindowVisible()) continue;
        // An empty dock bar is a line along its side of the client area.
        CRect r;
        dock->GetWindowRect(&r);
        if (r.Width() == 0) ++r.right;
        if (r.Height() == 0) ++r.bottom;
        RECT hit;
        if (::IntersectRect(&hit, &r, &rect)) {
            if (ppDockBar) *ppDockBar = dock;
            return s.side;
        }
    }
    return 0;
}
