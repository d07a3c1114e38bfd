// The dynamic splitter: panes laid out in rows and columns with bars between
// them, scroll bars shared along each row and column (their messages go to
// every pane of it), split boxes at the scroll bars' ends, and tracking of an
// inverted bar by mouse or keys that splits, moves or joins on release.
#include "mfc/splitter.h"

#include "win/gdi.h"

#include <algorithm>

// Keeps a window divided into at most two rows and two columns of panes, which are found by child
// window ID rather than by stored pointers. Splitting, joining and resizing change the line counts
// and ideal sizes, then RecalcLayout turns these into current sizes and moves the panes and scroll
// bars. Mouse and keyboard share one tracking path: StartTracking, trackTo for each move, then
// StopTracking, which hands an accepted position to applyRow and applyColumn. For a dynamic
// splitter Create must come first, since it sets the limits and the view class that later splits
// use.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

// Only the direct parent is asked, so a view wrapped in another window inside a pane gets nullptr.
CSplitterWnd* AfxGetParentSplitter(const CWnd* pWnd)
{
    if (!pWnd || !pWnd->m_hWnd) return nullptr;
    return DYNAMIC_DOWNCAST(CSplitterWnd, CWnd::FromHandlePermanent(::GetParent(pWnd->m_hWnd)));
}

// The grid fields are set before CreateEx, so a WM_SIZE during creation already meets a valid one
// by one layout.
BOOL CSplitterWnd::Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
                          DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || !pContext || !pContext->m_pNewViewClass) return FALSE;
    // At most two lines each way: a request for 5 becomes 2, and 0 becomes 1, which rules out
    // splitting in that direction.
    m_nMaxRows = std::clamp(nMaxRows, 1, 2);
    m_nMaxCols = std::clamp(nMaxCols, 1, 2);
    m_nRows = m_nCols = 1;
    // An ideal size of -1 means that no size was chosen; lineSizes then gives the first of two
    // lines half the room.
    for (auto& r : m_rowInfo) r = {int(sizeMin.cy), -1, 0};
    for (auto& c : m_colInfo) c = {int(sizeMin.cx), -1, 0};
    m_pDynamicViewClass = pContext->m_pNewViewClass;
    // The panes share the splitter's bars; the window itself has none.
    m_dwScrollStyle = dwStyle & (WS_HSCROLL | WS_VSCROLL);
    CRect rc;
    pParentWnd->GetClientRect(&rc);
    if (!CreateEx(0, AfxWndClassName(), nullptr, (dwStyle & ~(WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT)) | WS_CHILD,
                  rc, pParentWnd, nID))
        return FALSE;
    if (m_dwScrollStyle & WS_VSCROLL) createScrollBar(AFX_IDW_VSCROLL_FIRST, true, nullptr);
    if (m_dwScrollStyle & WS_HSCROLL) createScrollBar(AFX_IDW_HSCROLL_FIRST, false, nullptr);
    if (!CreateView(0, 0, pContext->m_pNewViewClass, CSize(0, 0), pContext)) {
        DestroyWindow();
        return FALSE;
    }
    if (CFrameWnd* frame = GetParentFrame(); frame && !frame->GetActiveView())
        if (auto* view = DYNAMIC_DOWNCAST(CView, GetPane(0, 0))) frame->SetActiveView(view, FALSE);
    RecalcLayout();
    return TRUE;
}

// The bar starts with no size, and RecalcLayout places it. With copyFrom it takes over that bar's
// range, page and position.
void CSplitterWnd::createScrollBar(UINT id, bool vertical, HWND copyFrom)
{
    HWND bar = ::CreateWindowExA(0, "ScrollBar", nullptr, WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ), 0,
                                 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(id)), nullptr, nullptr);
    if (bar && copyFrom) {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        ::GetScrollInfo(copyFrom, SB_CTL, &si);
        si.fMask = SIF_ALL;
        ::SetScrollInfo(bar, SB_CTL, &si, TRUE);
    }
}

// A vertical bar belongs to a row and a horizontal one to a column, though both indexes must be in
// range.
HWND CSplitterWnd::GetScrollBarOf(int row, int col, int nBar) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return nullptr;
    return ::GetDlgItem(m_hWnd, nBar == SB_VERT ? AFX_IDW_VSCROLL_FIRST + row : AFX_IDW_HSCROLL_FIRST + col);
}

// The check uses the present counts, not the maximums, so code that adds or removes a line must
// keep m_nRows and m_nCols covering it while it calls this.
CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols) return nullptr;
    return CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IdFromRowCol(row, col)));
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const
{
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (pWnd && GetPane(r, c) == pWnd) {
                if (pRow) *pRow = r;
                if (pCol) *pCol = c;
                return TRUE;
            }
    return FALSE;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    const CRowColInfo& i = m_rowInfo[std::clamp(row, 0, 1)];
    cyCur = i.nCurSize;
    cyMin = i.nMinSize;
}

// Nothing moves until the next RecalcLayout. A negative cyIdeal asks for an even split, while a
// negative minimum is stored as 0.
void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    CRowColInfo& i = m_rowInfo[std::clamp(row, 0, 1)];
    i.nIdealSize = cyIdeal;
    i.nMinSize = std::max(0, cyMin);
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    const CRowColInfo& i = m_colInfo[std::clamp(col, 0, 1)];
    cxCur = i.nCurSize;
    cxMin = i.nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    CRowColInfo& i = m_colInfo[std::clamp(col, 0, 1)];
    i.nIdealSize = cxIdeal;
    i.nMinSize = std::max(0, cxMin);
}

// The cell is checked against the maximums, not the present counts, and a cell that already holds
// a window is refused, since GetPane could not tell apart two children with one ID.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (!pViewClass || row < 0 || row >= m_nMaxRows || col < 0 || col >= m_nMaxCols) return FALSE;
    if (::GetDlgItem(m_hWnd, IdFromRowCol(row, col))) return FALSE;
    CCreateContext made;
    if (!pContext) {
        // A split shows the document of the pane it came from.
        auto* first = DYNAMIC_DOWNCAST(CView, GetPane(0, 0));
        made.m_pCurrentDoc = first ? first->GetDocument() : nullptr;
        made.m_pNewViewClass = pViewClass;
        made.m_pLastView = first;
        made.m_pCurrentFrame = GetParentFrame();
        pContext = &made;
    }
    CObject* o = pViewClass->CreateObject();
    auto* view = DYNAMIC_DOWNCAST(CWnd, o);
    if (!view) {
        delete o;
        return FALSE;
    }
    // A view that fails to create has deleted itself.
    return view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, sizeInit.cx, sizeInit.cy), this,
                        UINT(IdFromRowCol(row, col)), pContext);
}

// Hands the frame's active view on before destroying the pane. The counts and the other panes' IDs
// stay as they are; DeleteRow and DeleteColumn adjust those.
void CSplitterWnd::DeleteView(int row, int col)
{
    CWnd* pane = GetPane(row, col);
    if (!pane) return;
    CFrameWnd* frame = GetParentFrame();
    if (frame && frame->GetActiveView() == pane) {
        // The focus moves to a pane that stays.
        CView* other = nullptr;
        // The same column is tried first, then the same row. When column 0 of a two by two grid
        // goes, (0, 0) hands over to (1, 0), which is deleted next and, with (0, 0) gone, hands
        // over to (1, 1).
        for (int r = 0; r < m_nRows && !other; ++r)
            for (int c = 0; c < m_nCols && !other; ++c)
                if (r != row && c == col) other = DYNAMIC_DOWNCAST(CView, GetPane(r, c));
        for (int c = 0; c < m_nCols && !other; ++c)
            if (c != col) other = DYNAMIC_DOWNCAST(CView, GetPane(row, c));
        frame->SetActiveView(other);
    }
    pane->DestroyWindow();
}

namespace {
// The new panes come up at the scroll positions of the bars they share.
void syncNewPane(CWnd* pane, HWND vBar, HWND hBar)
{
    if (!pane) return;
    // The view's initial update comes first, so that its own setup can't undo the scroll position
    // sent below.
    if (auto* view = DYNAMIC_DOWNCAST(CView, pane)) view->OnInitialUpdate();
    if (vBar)
        pane->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, ::GetScrollPos(vBar, SB_CTL)),
                          reinterpret_cast<LPARAM>(vBar));
    if (hBar)
        pane->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, ::GetScrollPos(hBar, SB_CTL)),
                          reinterpret_cast<LPARAM>(hBar));
}
} // namespace

// Adds a second row with one view per column. If one view fails, the panes and the bar made so far
// are removed again.
BOOL CSplitterWnd::SplitRow(int cyBefore)
{
    if (m_nRows >= m_nMaxRows || cyBefore < 0 || !m_pDynamicViewClass) return FALSE;
    m_rowInfo[0].nIdealSize = cyBefore;
    m_rowInfo[1].nIdealSize = -1;
    m_nRows = 2;
    if (m_dwScrollStyle & WS_VSCROLL)
        createScrollBar(AFX_IDW_VSCROLL_FIRST + 1, true, ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST));
    for (int c = 0; c < m_nCols; ++c)
        if (!CreateView(1, c, m_pDynamicViewClass, CSize(0, 0), nullptr)) {
            // Undo while m_nRows is still 2, or DeleteView wouldn't find these panes.
            for (int k = 0; k < c; ++k) DeleteView(1, k);
            if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + 1)) ::DestroyWindow(bar);
            m_nRows = 1;
            RecalcLayout();
            return FALSE;
        }
    // The panes get their real size before syncNewPane, so the initial update and the scrolling
    // work with it rather than with the zero size from CreateView.
    RecalcLayout();
    for (int c = 0; c < m_nCols; ++c)
        syncNewPane(GetPane(1, c), GetScrollBarOf(1, c, SB_VERT), GetScrollBarOf(1, c, SB_HORZ));
    return TRUE;
}

BOOL CSplitterWnd::SplitColumn(int cxBefore)
{
    if (m_nCols >= m_nMaxCols || cxBefore < 0 || !m_pDynamicViewClass) return FALSE;
    m_colInfo[0].nIdealSize = cxBefore;
    m_colInfo[1].nIdealSize = -1;
    m_nCols = 2;
    if (m_dwScrollStyle & WS_HSCROLL)
        createScrollBar(AFX_IDW_HSCROLL_FIRST + 1, false, ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST));
    for (int r = 0; r < m_nRows; ++r)
        if (!CreateView(r, 1, m_pDynamicViewClass, CSize(0, 0), nullptr)) {
            for (int k = 0; k < r; ++k) DeleteView(k, 1);
            if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + 1)) ::DestroyWindow(bar);
            m_nCols = 1;
            RecalcLayout();
            return FALSE;
        }
    RecalcLayout();
    for (int r = 0; r < m_nRows; ++r)
        syncNewPane(GetPane(r, 1), GetScrollBarOf(r, 1, SB_VERT), GetScrollBarOf(r, 1, SB_HORZ));
    return TRUE;
}

void CSplitterWnd::DeleteRow(int rowDelete)
{
    if (m_nRows < 2 || rowDelete < 0 || rowDelete >= m_nRows) return;
    for (int c = 0; c < m_nCols; ++c) DeleteView(rowDelete, c);
    if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + rowDelete)) ::DestroyWindow(bar);
    // Panes and bars are found by ID, so the second row's windows must take over the first row's
    // IDs, or GetPane(0, c) would find nothing. The old windows are already destroyed, so no ID is
    // used twice.
    if (rowDelete == 0) {
        // The row that stays moves up with its own scroll position.
        for (int c = 0; c < m_nCols; ++c)
            if (HWND h = ::GetDlgItem(m_hWnd, IdFromRowCol(1, c))) ::SetWindowLongPtrA(h, GWLP_ID, IdFromRowCol(0, c));
        if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + 1))
            ::SetWindowLongPtrA(bar, GWLP_ID, AFX_IDW_VSCROLL_FIRST);
        m_rowInfo[0].nMinSize = m_rowInfo[1].nMinSize;
    }
    m_rowInfo[0].nIdealSize = -1;
    m_nRows = 1;
    RecalcLayout();
}

void CSplitterWnd::DeleteColumn(int colDelete)
{
    if (m_nCols < 2 || colDelete < 0 || colDelete >= m_nCols) return;
    for (int r = 0; r < m_nRows; ++r) DeleteView(r, colDelete);
    if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + colDelete)) ::DestroyWindow(bar);
    if (colDelete == 0) {
        for (int r = 0; r < m_nRows; ++r)
            if (HWND h = ::GetDlgItem(m_hWnd, IdFromRowCol(r, 1))) ::SetWindowLongPtrA(h, GWLP_ID, IdFromRowCol(r, 0));
        if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + 1))
            ::SetWindowLongPtrA(bar, GWLP_ID, AFX_IDW_HSCROLL_FIRST);
        m_colInfo[0].nMinSize = m_colInfo[1].nMinSize;
    }
    m_colInfo[0].nIdealSize = -1;
    m_nCols = 1;
    RecalcLayout();
}

// The client area without the strips for the shared bars: 400 by 300 with bars 17 wide and high
// gives 383 by 283. A window smaller than its bars gives an empty rectangle, not a negative size.
void CSplitterWnd::GetInsideRect(CRect& rect) const
{
    GetClientRect(&rect);
    if (m_dwScrollStyle & WS_VSCROLL) rect.right -= ::GetSystemMetrics(SM_CXVSCROLL);
    if (m_dwScrollStyle & WS_HSCROLL) rect.bottom -= ::GetSystemMetrics(SM_CYHSCROLL);
    rect.right = std::max(rect.left, rect.right);
    rect.bottom = std::max(rect.top, rect.bottom);
}

// An empty rectangle means no box: either the style has no scroll bar that way, or no more splits
// are allowed.
void CSplitterWnd::splitBoxRects(CRect& vBox, CRect& hBox) const
{
    CRect in, all;
    GetInsideRect(in);
    GetClientRect(&all);
    vBox = hBox = CRect();
    if ((m_dwScrollStyle & WS_VSCROLL) && m_nRows < m_nMaxRows) vBox = CRect(in.right, 0, all.right, m_cySplitter);
    if ((m_dwScrollStyle & WS_HSCROLL) && m_nCols < m_nMaxCols) hBox = CRect(0, in.bottom, m_cxSplitter, all.bottom);
}

namespace {
// The sizes of one or two lines along a length, the first as close to its ideal as fits.
void lineSizes(CSplitterWnd::CRowColInfo* info, int count, int length, int gap)
{
    if (count < 2) {
        info[0].nCurSize = length;
        return;
    }
    int room = std::max(0, length - gap);
    int first = info[0].nIdealSize < 0 ? room / 2 : std::min(info[0].nIdealSize, room);
    info[0].nCurSize = first;
    info[1].nCurSize = room - first;
}
} // namespace

// The ideal sizes stay unchanged, so a first pane squeezed by a small window gets its chosen size
// back when the window grows.
void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd) return;
    CRect in, all, vBox, hBox;
    GetInsideRect(in);
    GetClientRect(&all);
    splitBoxRects(vBox, hBox);
    lineSizes(m_rowInfo, m_nRows, in.Height(), m_cySplitterGap);
    lineSizes(m_colInfo, m_nCols, in.Width(), m_cxSplitterGap);
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        int x = 0;
        for (int c = 0; c < m_nCols; ++c) {
            if (HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, c)))
                ::MoveWindow(pane, x, y, m_colInfo[c].nCurSize, m_rowInfo[r].nCurSize, TRUE);
            // Horizontal bars are shared down a column, so the pass over the first row places them
            // once.
            if (r == 0)
                if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + c)) {
                    int skip = c == 0 ? hBox.Width() : 0;
                    ::MoveWindow(bar, x + skip, in.bottom, std::max(0, m_colInfo[c].nCurSize - skip),
                                 all.bottom - in.bottom, TRUE);
                }
            x += m_colInfo[c].nCurSize + m_cxSplitterGap;
        }
        if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + r)) {
            int skip = r == 0 ? vBox.Height() : 0;
            ::MoveWindow(bar, in.right, y + skip, all.right - in.right, std::max(0, m_rowInfo[r].nCurSize - skip),
                         TRUE);
        }
        y += m_rowInfo[r].nCurSize + m_cySplitterGap;
    }
    Invalidate();
}

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    CFrameWnd* frame = GetParentFrame();
    CWnd* view = frame ? frame->GetActiveView() : nullptr;
    if (!view || !IsChildPane(view, pRow, pCol)) return nullptr;
    return view;
}

// pWnd wins over row and col, which then count for nothing. A pane that is no view just gets the
// focus.
void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    CWnd* pane = pWnd ? pWnd : GetPane(row, col);
    auto* view = DYNAMIC_DOWNCAST(CView, pane);
    if (CFrameWnd* frame = GetParentFrame(); frame && view)
        frame->SetActiveView(view);
    else if (pane)
        pane->SetFocus();
}

int CSplitterWnd::HitTest(CPoint pt) const
{
    CRect in, vBox, hBox;
    GetInsideRect(in);
    splitBoxRects(vBox, hBox);
    // The boxes lie in the scroll bar strips, so they must be tested before points outside the
    // inside rectangle are turned away.
    if (vBox.PtInRect(pt)) return vSplitterBox;
    if (hBox.PtInRect(pt)) return hSplitterBox;
    if (!in.PtInRect(pt)) return noHit;
    // The range is half-open: a first row of 100 with a gap of 7 is hit from y 100 to 106.
    bool onRowBar = m_nRows > 1 && pt.y >= m_rowInfo[0].nCurSize && pt.y < m_rowInfo[0].nCurSize + m_cySplitterGap;
    bool onColBar = m_nCols > 1 && pt.x >= m_colInfo[0].nCurSize && pt.x < m_colInfo[0].nCurSize + m_cxSplitterGap;
    if (onRowBar && onColBar) return splitterIntersection1;
    if (onRowBar) return vSplitterBar1;
    if (onColBar) return hSplitterBar1;
    return noHit;
}

namespace {
// The v codes stand for a bar between rows, which moves up and down; the two combined codes count
// for rows and columns alike.
bool tracksRow(int ht)
{
    return ht == CSplitterWnd::vSplitterBox || ht == CSplitterWnd::vSplitterBar1 ||
           ht == CSplitterWnd::bothSplitterBox || ht == CSplitterWnd::splitterIntersection1;
}
bool tracksColumn(int ht)
{
    return ht == CSplitterWnd::hSplitterBox || ht == CSplitterWnd::hSplitterBar1 ||
           ht == CSplitterWnd::bothSplitterBox || ht == CSplitterWnd::splitterIntersection1;
}
} // namespace

// Ignored while tracking is already on. The capture keeps mouse moves coming from outside the
// window, and the focus brings the arrow keys, Enter and Escape to OnKeyDown.
void CSplitterWnd::StartTracking(int ht)
{
    if (ht == noHit || m_bTracking) return;
    GetInsideRect(m_rectLimit);
    m_htTrack = ht;
    m_bTracking = TRUE;
    m_rectTracker = m_rectTracker2 = CRect();
    ::SetCapture(m_hWnd);
    ::SetFocus(m_hWnd);
}

void CSplitterWnd::trackTo(CPoint pt)
{
    if (!m_bTracking) return;
    // Inverting the same rectangle again erases the old bar, so this must come before the
    // rectangles change.
    if (!m_rectTracker.IsRectEmpty()) OnInvertTracker(m_rectTracker);
    if (!m_rectTracker2.IsRectEmpty()) OnInvertTracker(m_rectTracker2);
    // The whole bar stays within the limit: with a width of 400 and a gap of 7, x runs from 0 to
    // 393. The inner max keeps the upper bound from falling below the lower, which std::clamp
    // doesn't allow.
    m_ptCur.x = std::clamp(int(pt.x), int(m_rectLimit.left),
                           std::max(int(m_rectLimit.left), int(m_rectLimit.right) - m_cxSplitterGap));
    m_ptCur.y = std::clamp(int(pt.y), int(m_rectLimit.top),
                           std::max(int(m_rectLimit.top), int(m_rectLimit.bottom) - m_cySplitterGap));
    // A row bar runs across, a column bar down; both boxes track one of each.
    CRect rowBar(m_rectLimit.left, m_ptCur.y, m_rectLimit.right, m_ptCur.y + m_cySplitterGap);
    CRect colBar(m_ptCur.x, m_rectLimit.top, m_ptCur.x + m_cxSplitterGap, m_rectLimit.bottom);
    bool row = tracksRow(m_htTrack), col = tracksColumn(m_htTrack);
    m_rectTracker = row ? rowBar : colBar;
    m_rectTracker2 = row && col ? colBar : CRect();
    OnInvertTracker(m_rectTracker);
    if (!m_rectTracker2.IsRectEmpty()) OnInvertTracker(m_rectTracker2);
}

// The bar is erased while the panes still stand where it was drawn, and the tracking state is
// reset before a split or join can send messages back here. Without bAccept the layout stays as it
// was.
void CSplitterWnd::StopTracking(BOOL bAccept)
{
    if (!m_bTracking) return;
    if (!m_rectTracker.IsRectEmpty()) OnInvertTracker(m_rectTracker);
    if (!m_rectTracker2.IsRectEmpty()) OnInvertTracker(m_rectTracker2);
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    int ht = m_htTrack;
    m_htTrack = noHit;
    CPoint at = m_ptCur;
    m_rectTracker = m_rectTracker2 = CRect();
    if (bAccept) {
        // Both may apply: on a single pane the row split makes two panes, then the column split
        // adds one beside each, four in all.
        if (tracksRow(ht)) applyRow(at.y - m_rectLimit.top);
        if (tracksColumn(ht)) applyColumn(at.x - m_rectLimit.left);
    }
    // The focus goes back to the active pane (or the first).
    CWnd* pane = GetActivePane();
    if (!pane) pane = GetPane(0, 0);
    if (pane) SetActivePane(0, 0, pane);
}

// y is the height the first row would have; a pane left below its minimum
// goes (or, for a new split, the split is not made).
void CSplitterWnd::applyRow(int y)
{
    // With a height of 300, a gap of 7 and minimums of 20, y may run from 20 to 273; at 280 the
    // lower row would get only 13.
    int total = m_rectLimit.Height();
    if (m_nRows == 1) {
        if (y >= m_rowInfo[0].nMinSize && total - y - m_cySplitterGap >= m_rowInfo[0].nMinSize) SplitRow(y);
        return;
    }
    if (y < m_rowInfo[0].nMinSize)
        DeleteRow(0);
    else if (total - y - m_cySplitterGap < m_rowInfo[1].nMinSize)
        DeleteRow(1);
    else {
        m_rowInfo[0].nIdealSize = y;
        RecalcLayout();
    }
}

void CSplitterWnd::applyColumn(int x)
{
    int total = m_rectLimit.Width();
    if (m_nCols == 1) {
        if (x >= m_colInfo[0].nMinSize && total - x - m_cxSplitterGap >= m_colInfo[0].nMinSize) SplitColumn(x);
        return;
    }
    if (x < m_colInfo[0].nMinSize)
        DeleteColumn(0);
    else if (total - x - m_cxSplitterGap < m_colInfo[1].nMinSize)
        DeleteColumn(1);
    else {
        m_colInfo[0].nIdealSize = x;
        RecalcLayout();
    }
}

// Starts tracking without a mouse button down; the arrow keys then move the bar until Enter or
// Escape. Bars already present come before new splits, so with two rows and one column only the
// row bar is moved.
BOOL CSplitterWnd::DoKeyboardSplit()
{
    if (m_bTracking) return FALSE;
    int ht;
    if (m_nRows > 1 && m_nCols > 1)
        ht = splitterIntersection1;
    else if (m_nRows > 1)
        ht = vSplitterBar1;
    else if (m_nCols > 1)
        ht = hSplitterBar1;
    else if (m_nMaxRows > 1 && m_nMaxCols > 1)
        ht = bothSplitterBox;
    else if (m_nMaxRows > 1)
        ht = vSplitterBox;
    else if (m_nMaxCols > 1)
        ht = hSplitterBox;
    else
        return FALSE;
    StartTracking(ht);
    // A new split starts in the middle, present bars where they are.
    CRect in = m_rectLimit;
    CPoint start(in.left + in.Width() / 2, in.top + in.Height() / 2);
    if (m_nCols > 1) start.x = m_colInfo[0].nCurSize;
    if (m_nRows > 1) start.y = m_rowInfo[0].nCurSize;
    // Draws the bar at once and sets m_ptCur, from which the arrow keys step.
    trackTo(start);
    return TRUE;
}

namespace {
void invertOn(HWND h, const CRect& r)
{
    HDC dc = ::GetDC(h);
    if (!dc) return;
    // PATINVERT combines the brush with the pixels by exclusive or: a channel of 0 becomes 128 and
    // 255 becomes 127, and a second pass restores both.
    HBRUSH gray = ::CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ old = ::SelectObject(dc, gray);
    ::PatBlt(dc, r.left, r.top, r.Width(), r.Height(), PATINVERT);
    ::SelectObject(dc, old);
    ::DeleteObject(gray);
    ::ReleaseDC(h, dc);
}
} // namespace

// Drawing and erasing are the same call, so each rectangle must be passed a second time, with the
// panes unmoved between the two.
void CSplitterWnd::OnInvertTracker(const CRect& rect)
{
    // Each window keeps its own pixels, so the bar is inverted on the
    // splitter and on every pane it crosses, each in its own coordinates.
    invertOn(m_hWnd, rect);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(r, c));
            if (!pane) continue;
            CRect pr;
            ::GetWindowRect(pane, &pr);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&pr), 2);
            RECT part;
            if (!::IntersectRect(&part, &rect, &pr)) continue;
            CRect local(part);
            local.OffsetRect(-pr.left, -pr.top);
            invertOn(pane, local);
        }
}

void CSplitterWnd::OnDrawSplitter(HDC hdc, const CRect& rect)
{
    ::FillRect(hdc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = rect;
    ::DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
}

void CSplitterWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CRect in, all, vBox, hBox;
    GetInsideRect(in);
    GetClientRect(&all);
    splitBoxRects(vBox, hBox);
    if (!vBox.IsRectEmpty()) OnDrawSplitter(dc, vBox);
    if (!hBox.IsRectEmpty()) OnDrawSplitter(dc, hBox);
    if (m_nRows > 1)
        OnDrawSplitter(dc, CRect(0, m_rowInfo[0].nCurSize, in.right, m_rowInfo[0].nCurSize + m_cySplitterGap));
    // Drawn after the row bar, so it lies on top where the two cross.
    if (m_nCols > 1)
        OnDrawSplitter(dc, CRect(m_colInfo[0].nCurSize, 0, m_colInfo[0].nCurSize + m_cxSplitterGap, in.bottom));
    // The corner between the two scroll bars.
    if (in.right < all.right && in.bottom < all.bottom) {
        CRect corner(in.right, in.bottom, all.right, all.bottom);
        ::FillRect(dc, &corner, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    ::EndPaint(m_hWnd, &ps);
}

void CSplitterWnd::OnSize(UINT nType, int, int)
{
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point)
{
    int ht = HitTest(point);
    if (ht == noHit) return;
    StartTracking(ht);
    // Sets m_ptCur even if the mouse doesn't move, because the release applies that point.
    trackTo(point);
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_bTracking) trackTo(point);
}

// The release point is ignored; the last position that trackTo clamped counts.
void CSplitterWnd::OnLButtonUp(UINT, CPoint)
{
    if (m_bTracking) StopTracking(TRUE);
}

void CSplitterWnd::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!m_bTracking) {
        Default();
        return;
    }
    // Ctrl moves the bar by single pixels.
    int step = ::GetKeyState(VK_CONTROL) < 0 ? 1 : 16;
    // Steps start from the clamped point, so pressing on at an edge adds nothing: from 390 with a
    // limit of 393, right gives 393 and left then 377.
    CPoint pt = m_ptCur;
    switch (nChar) {
    case VK_ESCAPE: StopTracking(FALSE); return;
    case VK_RETURN: StopTracking(TRUE); return;
    case VK_LEFT: pt.x -= step; break;
    case VK_RIGHT: pt.x += step; break;
    case VK_UP: pt.y -= step; break;
    case VK_DOWN: pt.y += step; break;
    default: return;
    }
    trackTo(pt);
}

// A shared bar speaks to every pane along it.
void CSplitterWnd::OnHScroll(UINT nSBCode, int nPos, HWND hScrollBar)
{
    // The bar's ID gives the column. An ID outside the grid makes GetPane return null, and no pane
    // is scrolled.
    int col = ::GetDlgCtrlID(hScrollBar) - AFX_IDW_HSCROLL_FIRST;
    for (int r = 0; r < m_nRows; ++r)
        if (CWnd* pane = GetPane(r, col))
            pane->SendMessage(WM_HSCROLL, MAKEWPARAM(nSBCode, nPos), reinterpret_cast<LPARAM>(hScrollBar));
}

void CSplitterWnd::OnVScroll(UINT nSBCode, int nPos, HWND hScrollBar)
{
    int row = ::GetDlgCtrlID(hScrollBar) - AFX_IDW_VSCROLL_FIRST;
    for (int c = 0; c < m_nCols; ++c)
        if (CWnd* pane = GetPane(row, c))
            pane->SendMessage(WM_VSCROLL, MAKEWPARAM(nSBCode, nPos), reinterpret_cast<LPARAM>(hScrollBar));
}

// ---- the view's Window > Split ----------------------------------------------------------------------------

BOOL CView::OnSplitCmd(UINT)
{
    CSplitterWnd* splitter = AfxGetParentSplitter(this);
    return splitter && splitter->DoKeyboardSplit();
}

void CView::OnUpdateSplitCmd(CCmdUI* pCmdUI)
{
    CSplitterWnd* splitter = AfxGetParentSplitter(this);
    // Disabled during tracking, when DoKeyboardSplit would refuse.
    pCmdUI->Enable(splitter && !splitter->m_bTracking);
}
