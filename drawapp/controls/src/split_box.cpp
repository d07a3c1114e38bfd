// The split boxes beside a drawing view's scroll bars: a press starts the
// splitter's own tracking, a double click splits in half.
#include "controls/view_bars.h"

#include "win/gdi.h"
#include "win/user.h"

namespace {

// Paints a small raised box and turns mouse presses on it into splitter commands. Painting lays
// down the button face and then two nested one-pixel edges. A press starts tracking in the
// attached splitter and a double click asks it for an even split; with no splitter attached, both
// fall through to the base window class.
void fillFace(HDC dc, const RECT& c)
{
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    ::FillRect(dc, &c, brush);
    ::DeleteObject(brush);
}

// Right and bottom are exclusive, hence the r - 1 and b - 1. The bottom and right strips are
// filled last, so they own the corners they share with the top and left ones.
void edge(HDC dc, int l, int t, int r, int b, COLORREF topLeft, COLORREF bottomRight)
{
    auto fill = [dc](RECT rc, COLORREF colour) {
        HBRUSH brush = ::CreateSolidBrush(colour);
        ::FillRect(dc, &rc, brush);
        ::DeleteObject(brush);
    };
    fill(RECT{l, t, r, t + 1}, topLeft);
    fill(RECT{l, t, l + 1, b}, topLeft);
    fill(RECT{r - 1, t, r, b}, bottomRight);
    fill(RECT{l, b - 1, r, b}, bottomRight);
}

} // namespace

BOOL CSplitBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT c{};
        ::GetClientRect(m_hWnd, &c);
        fillFace(dc, c);
        edge(dc, c.left, c.top, c.right, c.bottom, ::GetSysColor(COLOR_3DLIGHT), ::GetSysColor(COLOR_3DDKSHADOW));
        edge(dc, c.left + 1, c.top + 1, c.right - 1, c.bottom - 1, ::GetSysColor(COLOR_BTNHIGHLIGHT),
             ::GetSysColor(COLOR_BTNSHADOW));
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    // Reports the background as erased, because WM_PAINT fills the whole client area; erasing
    // first would only flicker.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_LBUTTONDOWN:
        if (m_pSplitter) {
            m_pSplitter->BeginTracking(m_nOrientation == 0 ? 1 : 2);
            // The message carries client coordinates, while the tracker is given screen ones, so
            // the point is converted before it is passed on.
            CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            ::ClientToScreen(m_hWnd, &at);
            // The tracker shows at once, under the press.
            m_pSplitter->TrackMouseMove(UINT(wParam), at);
            *pResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONDBLCLK:
        if (m_pSplitter) {
            m_pSplitter->SplitInHalf(m_nOrientation == 1);
            *pResult = 0;
            return TRUE;
        }
        break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
