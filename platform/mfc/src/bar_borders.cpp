// What a control bar of its own window (not a control of the window layer)
// draws in its non-client area: border lines by its CBRS_BORDER_* styles and
// the face colour. Subclasses call these from their WM_NCPAINT.
#include "mfc/bars.h"
#include "mfc/gdiobj.h"

// Paints the border lines and face colour around a bar's client area. EraseNonClient works out the
// two rectangles in window coordinates, clips the client area out, lets DrawBorders draw the lines
// and fills what remains. DrawBorders shrinks the caller's rectangle past the lines it drew, and
// the fill relies on that.
void CControlBar::DrawBorders(CDC* pDC, CRect& rect)
{
    if (!pDC) return;
    const DWORD style = m_dwStyle;
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const int lines = (style & CBRS_BORDER_3D) ? 2 : 1;
    for (int i = 0; i < lines; ++i) {
        const COLORREF c = i == 0 ? shadow : light;
        if (rect.IsRectEmpty()) return;
        if (style & CBRS_BORDER_LEFT) {
            CRect l(rect.left, rect.top, rect.left + 1, rect.bottom);
            pDC->FillSolidRect(&l, c);
        }
        if (style & CBRS_BORDER_TOP) {
            CRect t(rect.left, rect.top, rect.right, rect.top + 1);
            pDC->FillSolidRect(&t, c);
        }
        if (style & CBRS_BORDER_RIGHT) {
            CRect r(rect.right - 1, rect.top, rect.right, rect.bottom);
            pDC->FillSolidRect(&r, c);
        }
        if (style & CBRS_BORDER_BOTTOM) {
            CRect b(rect.left, rect.bottom - 1, rect.right, rect.bottom);
            pDC->FillSolidRect(&b, c);
        }
        // Only sides that have a line move inward. With all four borders and the 3D style,
        // 0,0,100,30 gets a shadow ring, becomes 1,1,99,29 for the highlight ring and ends as
        // 2,2,98,28.
        rect.DeflateRect((style & CBRS_BORDER_LEFT) ? 1 : 0, (style & CBRS_BORDER_TOP) ? 1 : 0,
                         (style & CBRS_BORDER_RIGHT) ? 1 : 0, (style & CBRS_BORDER_BOTTOM) ? 1 : 0);
    }
}

void CControlBar::EraseNonClient()
{
    if (!m_hWnd) return;
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&client.left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&client.right));
    // A window DC has its origin at the window's top left corner, so both screen rectangles are
    // shifted there. The client rectangle goes first, as the next line zeroes the offsets it
    // needs.
    client.OffsetRect(-window.left, -window.top);
    window.OffsetRect(-window.left, -window.top);
    CWindowDC dc(this);
    if (!dc.GetSafeHdc()) return;
    ::ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    DrawBorders(&dc, window);
    dc.FillSolidRect(&window, ::GetSysColor(COLOR_BTNFACE));
}
