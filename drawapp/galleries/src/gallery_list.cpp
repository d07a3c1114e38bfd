// The gallery item list: geometry, scrolling, selection and tool tips; the
// items themselves are the derived window's.
#include "galleries/gallery_list.h"

#include "mfc/gdiobj.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>

// Lays out, paints and scrolls a list of equal cells, in one column or a grid, while the derived
// window supplies each item's text and drawing. The index of the first item in view, m_nTop,
// drives it: GetItemRect places items relative to it, and painting, hit testing and tool tips walk
// from it to visibleEnd. UpdateLayout recomputes the columns, the rows and the scroll bar, so the
// count and cell sizes must be set before it runs. A scroll changes m_nTop first, then shifts the
// pixels and repaints what was uncovered.
CGalleryListWnd::CGalleryListWnd() : m_pScrollBar(new CScrollBar) {}

CGalleryListWnd::~CGalleryListWnd()
{
    if (m_tips.m_hWnd) m_tips.DestroyWindow();
    delete m_pScrollBar;
}

int CGalleryListWnd::usableWidth() const
{
    CRect c;
    ::GetClientRect(m_hWnd, &c);
    return c.Width() - (m_bScrollShown ? kScrollWidth : 0);
}

// Counts one row more than fits whole, so a row cut off at the bottom is still drawn and hit. With
// 2 visible rows of 3 columns, m_nTop 3 and 20 items, the end is 12.
int CGalleryListWnd::visibleEnd() const
{
    return std::min(m_nCount, (m_nVisibleRows + 1) * m_nColumns + m_nTop);
}

RECT CGalleryListWnd::GetItemRect(int n) const
{
    // Negative for items scrolled off above. With 3 columns, r = -1 gives row -1 and col 2, the
    // last cell of the row just above the view.
    const int r = n - m_nTop;
    const int columns = std::max(1, m_nColumns);
    // Rows above the top have negative numbers, as integer division would not give.
    const int row = r >= 0 ? r / columns : -((-r + columns - 1) / columns);
    const int y = row * (m_nItemHeight + m_nVGap) + m_nVGap;
    if (m_bGrid) {
        const int col = r - row * columns;
        const int x = m_nHGap + col * (m_nItemWidth + m_nHGap);
        return RECT{x, y, x + m_nItemWidth, y + m_nItemHeight};
    }
    return RECT{m_nHGap, y, usableWidth() - m_nHGap, y + m_nItemHeight};
}

int CGalleryListWnd::HitTest(int x, int y) const
{
    const int end = visibleEnd();
    for (int i = m_nTop; i < end; ++i) {
        CRect r(GetItemRect(i));
        // Growing each cell by half the gap plus one pixel lets a click between cells find one.
        // Neighbours then overlap, and the lower index wins.
        if (m_nHGap > 0) r.InflateRect(m_nHGap / 2 + 1, 0);
        if (m_nVGap > 0) r.InflateRect(0, m_nVGap / 2 + 1);
        if (r.PtInRect(CPoint(x, y))) return i;
    }
    return -1;
}

BOOL CGalleryListWnd::CalcGrid(int left, int top, int right, int bottom)
{
    // One gap is the left margin and each cell brings its own: width 200, gap 5 and cells of 45
    // give 195 / 50 = 3 columns.
    const int columns = m_bGrid ? (right - left - m_nHGap) / (m_nItemWidth + m_nHGap) : 1;
    // Too narrow for a single cell: the earlier geometry stays in force.
    if (columns <= 0) return FALSE;
    m_nColumns = columns;
    m_nVisibleRows = (bottom - top) / (m_nItemHeight + m_nVGap);
    // Rounds up, so a part-filled last row counts: 7 items in 3 columns make 3 rows.
    m_nTotalRows = (m_nCount + columns - 1) / columns;
    // Keeps the first item at the start of a row when the column count changes: at 3 columns, 8
    // becomes 6.
    m_nTop -= m_nTop % columns;
    return TRUE;
}

void CGalleryListWnd::UpdateLayout()
{
    if (!m_hWnd) return;
    CRect c;
    ::GetClientRect(m_hWnd, &c);
    if (m_pScrollBar->m_hWnd)
        ::SetWindowPos(m_pScrollBar->m_hWnd, nullptr, c.right - kScrollWidth, 0, kScrollWidth, c.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    if (!CalcGrid(c.left, c.top, c.right - (m_bScrollShown ? kScrollWidth : 0), c.bottom)) return;
    // Showing or hiding the bar changes the usable width and perhaps the column count, so the grid
    // is worked out again. The choice is made once per call, not repeated until it settles.
    if (m_bScrollShown && m_nVisibleRows >= m_nTotalRows) {
        m_bScrollShown = FALSE;
        if (m_pScrollBar->m_hWnd) m_pScrollBar->ShowWindow(SW_HIDE);
        CalcGrid(c.left, c.top, c.right, c.bottom);
    } else if (!m_bScrollShown && m_nVisibleRows < m_nTotalRows) {
        m_bScrollShown = TRUE;
        if (m_pScrollBar->m_hWnd) m_pScrollBar->ShowWindow(SW_SHOWNA);
        CalcGrid(c.left, c.top, c.right - kScrollWidth, c.bottom);
    }
    // Keeps the view from running past the last row; when all rows fit, the upper limit is 0.
    const int topRow = std::clamp(m_nTop / m_nColumns, 0, std::max(0, m_nTotalRows - m_nVisibleRows));
    m_nTop = topRow * m_nColumns;
    if (m_pScrollBar->m_hWnd) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // With this page size the thumb stops at nMax - nPage + 1, which is m_nTotalRows -
        // m_nVisibleRows, the same limit as the clamp above.
        si.nMax = m_nTotalRows - 1;
        si.nPage = UINT(std::max(0, m_nVisibleRows));
        si.nPos = topRow;
        m_pScrollBar->SetScrollInfo(&si);
    }
}

void CGalleryListWnd::addTools()
{
    const int end = visibleEnd();
    for (int i = m_nTop; i < end; ++i) {
        const RECT r = GetItemRect(i);
        // The rectangle is fixed, so a tool fits its item only until the next scroll or layout.
        // The index is raised by one because MFC wants a nonzero identifier for a tool with a
        // rectangle.
        m_tips.AddTool(this, GetItemText(i).c_str(), &r, UINT_PTR(i + 1));
    }
}

// Destroying the tip window drops its tools at once, and addTools registers the items now in view.
// Until the first paint has made that window, this does nothing.
void CGalleryListWnd::RebuildTooltips()
{
    if (m_bTipsPending || !m_tips.m_hWnd) return;
    m_tips.DestroyWindow();
    if (!m_tips.Create(this, TTS_ALWAYSTIP)) return;
    addTools();
}

void CGalleryListWnd::Refresh()
{
    UpdateLayout();
    RebuildTooltips();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Lets the derived window drop what it holds for items out of view; the part-visible bottom row is
// kept.
void CGalleryListWnd::ReleaseHiddenItems()
{
    for (int i = 0; i < std::min(m_nTop, m_nCount); ++i) ReleaseItem(i);
    for (int i = (m_nVisibleRows + 1) * m_nColumns + m_nTop; i < m_nCount; ++i) ReleaseItem(i);
}

void CGalleryListWnd::DrawInsertMark(int y)
{
    if (!m_hWnd) return;
    HDC dc = ::GetWindowDC(m_hWnd);
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_HIGHLIGHT));
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const int left = m_nItemWidth, right = usableWidth();
    RECT bar{left, y, right, y + 3};
    ::FillRect(dc, &bar, brush);
    POINT leftMark[3] = {{left, y - 4}, {left, y + 6}, {left + 5, y + 1}};
    POINT rightMark[3] = {{right, y - 4}, {right, y + 6}, {right - 6, y + 1}};
    ::Polygon(dc, leftMark, 3);
    ::Polygon(dc, rightMark, 3);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(brush);
    ::ReleaseDC(m_hWnd, dc);
}

void CGalleryListWnd::onPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The first paint makes the tip window. The flag must be cleared here, as RebuildTooltips
    // returns early while it is set.
    if (m_bTipsPending) {
        if (!m_bScrollShown && m_pScrollBar->m_hWnd) m_pScrollBar->ShowWindow(SW_HIDE);
        m_bTipsPending = FALSE;
        if (m_tips.Create(this, TTS_ALWAYSTIP)) addTools();
    }
    RECT area{0, 0, usableWidth(), 0};
    CRect c;
    ::GetClientRect(m_hWnd, &c);
    area.bottom = c.bottom;
    ::FillRect(dc, &area, ::GetSysColorBrush(COLOR_WINDOW));
    OnBeforePaint();
    const int end = visibleEnd();
    for (int i = m_nTop; i < end; ++i) DrawItem(dc, i, i == m_nSelected, FALSE);
    OnAfterPaint();
    ::EndPaint(m_hWnd, &ps);
}

// Each case sets m_nTop, the bar's new row and the pixel shift, which is positive when the content
// moves down.
void CGalleryListWnd::onVScroll(UINT code, int pos)
{
    const int oldRow = m_nTop / std::max(1, m_nColumns);
    int newRow = oldRow, move = 0;
    const int step = m_nItemHeight + m_nVGap;
    switch (code) {
    case SB_LINEUP:
        if (m_nTop <= 0) return;
        newRow = oldRow - 1;
        m_nTop = std::max(0, m_nTop - m_nColumns);
        move = step;
        break;
    case SB_LINEDOWN:
        if (m_nTop >= m_nCount - m_nVisibleRows * m_nColumns) return;
        newRow = oldRow + 1;
        m_nTop += m_nColumns;
        move = -step;
        break;
    case SB_PAGEUP:
        newRow = std::max(0, oldRow - m_nVisibleRows);
        m_nTop = std::max(0, m_nTop - m_nVisibleRows * m_nColumns);
        // This is more than the height of the view, so all of it is redrawn, even if less than a
        // page was left above.
        move = (m_nVisibleRows + 1) * step;
        break;
    case SB_PAGEDOWN:
        // Stops at the last full page: with 20 rows, 6 visible and row 10 on top, the new row is
        // 14 and the shift 4 rows.
        newRow = std::max(0, std::min(oldRow + m_nVisibleRows, m_nTotalRows - m_nVisibleRows));
        m_nTop = newRow * m_nColumns;
        move = -(newRow - oldRow) * step;
        break;
    case SB_THUMBTRACK:
        newRow = pos;
        m_nTop += (pos - oldRow) * m_nColumns;
        move = -(pos - oldRow) * step;
        break;
    default: return;
    }
    if (m_pScrollBar->m_hWnd) m_pScrollBar->SetScrollPos(newRow);
    RECT area{0, 0, usableWidth(), 0};
    CRect c;
    ::GetClientRect(m_hWnd, &c);
    area.bottom = c.bottom;
    ::ScrollWindowEx(m_hWnd, 0, move, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    ::UpdateWindow(m_hWnd);
    RebuildTooltips();
    ReleaseHiddenItems();
}

// A miss keeps the old selection. Both cells are drawn at once, outside WM_PAINT, the old one with
// erase set so its highlight goes.
void CGalleryListWnd::select(int hit)
{
    if (hit < 0 || hit == m_nSelected) return;
    HDC dc = ::GetDC(m_hWnd);
    if (m_nSelected >= 0) DrawItem(dc, m_nSelected, FALSE, TRUE);
    DrawItem(dc, hit, TRUE, FALSE);
    ::ReleaseDC(m_hWnd, dc);
    m_nSelected = hit;
}

BOOL CGalleryListWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE:
        *pResult = DefWindowProc(message, wParam, lParam);
        m_pScrollBar->Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this, UINT(-1));
        return TRUE;
    case WM_PAINT:
        onPaint();
        *pResult = 0;
        return TRUE;
    case WM_SIZE:
        *pResult = DefWindowProc(message, wParam, lParam);
        if (LOWORD(lParam) && HIWORD(lParam)) {
            const int columns = m_nColumns, top = m_nTop;
            UpdateLayout();
            ReleaseHiddenItems();
            // Cells that moved are drawn anew: the window's class repaints
            // only what a resize uncovers.
            if (m_nColumns != columns || m_nTop != top) ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        RebuildTooltips();
        return TRUE;
    case WM_VSCROLL: onVScroll(LOWORD(wParam), short(HIWORD(wParam))); break;
    case WM_LBUTTONDOWN: {
        ::SetCapture(m_hWnd);
        if (m_nCount > 0) {
            const int hit = HitTest(x, y);
            select(hit);
            if (hit >= 0) m_bButtonDown = TRUE;
        }
        break;
    }
    case WM_RBUTTONDOWN:
        if (m_nCount > 0) select(HitTest(x, y));
        break;
    case WM_MOUSEMOVE:
        // A drag starts when the pointer leaves the pressed item, not after a set distance;
        // clearing the flag makes it start once per press.
        if (m_bButtonDown && HitTest(x, y) != m_nSelected) {
            ::ReleaseCapture();
            m_bButtonDown = FALSE;
            BeginDrag(m_nSelected);
        }
        break;
    case WM_LBUTTONUP:
        ::ReleaseCapture();
        m_bButtonDown = FALSE;
        break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CGalleryListWnd::PreTranslateMessage(MSG* pMsg)
{
    const BOOL r = CWnd::PreTranslateMessage(pMsg);
    if (!r && pMsg->message >= 0x200 && pMsg->message <= 0x209 && m_tips.m_hWnd) {
        m_tips.RelayEvent(pMsg);
        m_tips.Activate(TRUE);
    }
    return r;
}

// Drops one byte at a time from the end and measures the rest with three dots until it is narrower
// than width. If the dots alone do not fit, the text becomes empty.
void FitTextWithEllipsis(HDC dc, CString& text, int width)
{
    SIZE sz{0, 0};
    std::string s = text.str();
    ::GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &sz);
    if (sz.cx < width) return;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        s.pop_back();
        const std::string candidate = s + "...";
        ::GetTextExtentPoint32A(dc, candidate.c_str(), int(candidate.size()), &sz);
        if (sz.cx < width) {
            text = CString(candidate);
            return;
        }
    }
    text = CString();
}
