// The focused pane's frame (see focus_mark.h).
#include "common/focus_mark.h"

#include "win/gdi.h"

namespace kme {

bool FocusWithin(HWND window)
{
    if (!window) return false;
    for (HWND w = ::GetFocus(); w; w = ::GetParent(w))
        if (w == window) return true;
    return false;
}

void InvalidateFocusMark(HWND window)
{
    // Every window above: whichever is the pane's splitter paints again.
    for (HWND w = window ? ::GetParent(window) : nullptr; w; w = ::GetParent(w))
        if (CWnd* known = CWnd::FromHandlePermanent(w); known && dynamic_cast<CFocusSplitter*>(known))
            ::InvalidateRect(w, nullptr, FALSE);
}

void CFocusSplitter::RecalcLayout()
{
    CStaticSplitterWnd::RecalcLayout();
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            CWnd* pane = GetPane(r, c);
            if (!pane || !pane->m_hWnd) continue;
            CRect at;
            pane->GetWindowRect(&at);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&at), 2);
            at.DeflateRect(kFocusMarkWidth, kFocusMarkWidth);
            if (at.Width() > 0 && at.Height() > 0)
                ::MoveWindow(pane->m_hWnd, at.left, at.top, at.Width(), at.Height(), TRUE);
        }
    Invalidate(FALSE);
}

bool CFocusSplitter::Marked(int row, int col) const
{
    CWnd* pane = GetPane(row, col);
    if (!pane || !pane->m_hWnd) return false;
    CRect at;
    pane->GetWindowRect(&at);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&at), 2);
    HDC dc = ::GetDC(m_hWnd);
    const bool on = ::GetPixel(dc, at.left - 1, at.CenterPoint().y) == ::GetSysColor(COLOR_HIGHLIGHT);
    ::ReleaseDC(m_hWnd, dc);
    return on;
}

void CFocusSplitter::paintMarks()
{
    HDC dc = ::GetDC(m_hWnd);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            CWnd* pane = GetPane(r, c);
            if (!pane || !pane->m_hWnd) continue;
            CRect at;
            pane->GetWindowRect(&at);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&at), 2);
            const HBRUSH brush = ::GetSysColorBrush(FocusWithin(pane->m_hWnd) ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
            for (int i = 0; i < kFocusMarkWidth; ++i) {
                at.InflateRect(1, 1);
                ::FrameRect(dc, &at, brush);
            }
        }
    ::ReleaseDC(m_hWnd, dc);
}

BOOL CFocusSplitter::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_PAINT) return CStaticSplitterWnd::OnWndMsg(message, wParam, lParam, pResult);
    const BOOL handled = CStaticSplitterWnd::OnWndMsg(message, wParam, lParam, pResult);
    paintMarks();
    return handled;
}

} // namespace kme
