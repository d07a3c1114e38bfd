// Sizing docking bars: their sizes, the sharing of a dock row among them,
// splitters, the caption band, the minimized state, the stored sizes and the
// floating frame they live in.
#include "galleries/sizing_bar.h"

#include "mfc/app.h"
#include "mfc/gdiobj.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdlib>

// Sizes, paints and stores docking bars with user-set dimensions, and runs the frame they float
// in. In a layout pass the first sizing bar of a dock row shares the row's length among its
// neighbours and lines them up. HitTest separates splitters from the rest of the window; a press
// elsewhere goes to onLButtonDown, which picks a caption button or a docking drag. Horizontal,
// vertical and floating sizes are separate, and minimizing swaps the floating one. LoadState and
// SaveState shift the stored frames in opposite directions, so they belong together as a pair.
IMPLEMENT_DYNAMIC(CSizingControlBar, CControlBar)
IMPLEMENT_DYNAMIC(CSizingControlBarG, CSizingControlBar)
IMPLEMENT_DYNCREATE(CSCBMiniDockFrameWnd, CMiniDockFrameWnd)

namespace {

// These are the platform's own dock bar ids. onWindowPosChanging takes the id of the bar's parent
// window into m_nDockBarID, and CalcClientArea compares it with them to find the docked side.
constexpr UINT kDockTop = 59419, kDockLeft = 59420, kDockRight = 59421, kDockBottom = 59422, kDockFloat = 59423;
// Bits under this mask are bar styles, the others window styles. Create splits its one style
// argument along it.
constexpr DWORD kAllBarStyles = 0x0040FFFFu;
constexpr const char* kBarStateProfile = "Toolbars\\Toolbar";

CPoint screenPoint(LPARAM lParam)
{
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// Moves the rectangle by the least distance that puts pt inside it.
void bringUnder(CRect& r, CPoint pt)
{
    // Each axis moves on its own, and a point already between the edges gives 0. A rectangle from
    // 100 to 200 with the point at 250 moves by 50 and ends at 250.
    int dx = pt.x < r.left ? pt.x - r.left : pt.x > r.right ? pt.x - r.right : 0;
    int dy = pt.y < r.top ? pt.y - r.top : pt.y > r.bottom ? pt.y - r.bottom : 0;
    r.OffsetRect(dx, dy);
}

void focusMainWindow()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

} // namespace

void FillGradient(CDC* pDC, const CRect& rc, COLORREF clrFrom, COLORREF clrTo)
{
    // With a null pen Rectangle fills one pixel less on the right and at the bottom. The x + 2 and
    // bottom + 1 below make up for that, so each call paints one column over the full height.
    HGDIOBJ oldPen = pDC->SelectObject(::GetStockObject(NULL_PEN));
    const int width = rc.Width();
    // An empty width would be a division by zero in step, and the pen has to be put back on this
    // way out too.
    if (width <= 0) {
        pDC->SelectObject(oldPen);
        return;
    }
    auto step = [&](int from, int to, int x) {
        // The share of the second colour is the column's distance from the left over the width.
        // From 0 to 255 over 100 pixels, column 50 gives 127 and the last column, 99, gives 252,
        // so clrTo itself is approached but not reached.
        return int(double(from) + double(to - from) * double(x - rc.left) / double(width));
    };
    for (int x = rc.left; x < rc.right; ++x) {
        COLORREF c = RGB(step(GetRValue(clrFrom), GetRValue(clrTo), x), step(GetGValue(clrFrom), GetGValue(clrTo), x),
                         step(GetBValue(clrFrom), GetBValue(clrTo), x));
        HBRUSH brush = ::CreateSolidBrush(c);
        HGDIOBJ old = pDC->SelectObject(brush);
        pDC->Rectangle(x, rc.top, x + 2, rc.bottom + 1);
        pDC->SelectObject(old);
        ::DeleteObject(brush);
    }
    pDC->SelectObject(oldPen);
}

// ---- drag context --------------------------------------------------------------------------------------------

void CSizingDockContext::StartDrag(CPoint pt)
{
    // Prepares the drag rectangles from the bar's own layout answers and hands over to the
    // platform's tracking. It does nothing while a drag is under way, or without a bar window or a
    // frame to dock in. onLButtonDown looks at m_bDragging afterwards to see whether the drag is
    // still running.
    if (m_bTracking || !m_pBar || !m_pBar->m_hWnd) return;
    m_pDockSite = m_pBar->GetDockingFrame();
    if (!m_pDockSite) return;
    m_bDragging = TRUE;
    InitLoop();
    m_dwDockStyle = m_pBar->m_dwDockStyle;
    m_dwStyle = m_pBar->m_dwStyle;
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    m_ptLast = pt;
    // The length 0 is harmless in these queries: for the docked modes only -1 asks for the row to
    // be shared out, and LM_MRUWIDTH keeps the floating size from being overwritten.
    CSize horz = m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_HORZDOCK);
    CSize vert = m_pBar->CalcDynamicLayout(0, LM_VERTDOCK);
    CSize floating = m_pBar->CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH);
    m_rectDragHorz = CRect(rect.TopLeft(), horz);
    m_rectDragVert = CRect(rect.TopLeft(), vert);
    m_rectFrameDragHorz = CRect(rect.TopLeft(), floating);
    CMiniFrameWnd::CalcBorders(&m_rectFrameDragHorz, WS_THICKFRAME);
    m_rectFrameDragHorz.DeflateRect(2, 2);
    m_rectFrameDragVert = m_rectFrameDragHorz;
    // The rectangles start at the bar's corner but have other sizes than the bar, so the pointer
    // may lie beyond them. Each is moved until it reaches the pointer.
    for (CRect* r : {&m_rectDragHorz, &m_rectDragVert, &m_rectFrameDragHorz, &m_rectFrameDragVert}) bringUnder(*r, pt);
    m_dwOverDockStyle = CanDock();
    Move(pt);
    Track();
}

// ---- the sizing bar ------------------------------------------------------------------------------------------

CSizingControlBar::CSizingControlBar() = default;
CSizingControlBar::~CSizingControlBar() = default;

BOOL CSizingControlBar::Create(LPCSTR lpszTitle, CWnd* pParent, UINT nID, DWORD dwStyle)
{
    if (!pParent || !pParent->m_hWnd) return FALSE;
    static const char* const kClass = "KvSizingControlBar";
    WNDCLASSA wc{};
    if (!::GetClassInfoA(nullptr, kClass, &wc)) {
        wc = WNDCLASSA{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kClass;
        ::RegisterClassA(&wc);
    }
    m_sTitle = lpszTitle ? lpszTitle : "";
    // The window is created without WS_VISIBLE, so it does not appear before it is attached and
    // its creation step has succeeded. AttachBar is still told of the wish, and ShowWindow carries
    // it out further down.
    const DWORD barStyle = dwStyle & kAllBarStyles;
    const DWORD wndStyle = (dwStyle & ~kAllBarStyles) | WS_CHILD;
    HWND h = ::CreateWindowExA(0, kClass, lpszTitle, wndStyle & ~DWORD(WS_VISIBLE), 0, 0, 0, 0, pParent->m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), nullptr, nullptr);
    if (!h) return FALSE;
    if (!AttachBar(h, pParent, barStyle | (wndStyle & WS_VISIBLE))) return FALSE;
    // The bar takes its window over once it exists, so its own creation
    // step (a derived bar's sheet and pages) runs now, as WM_CREATE would.
    CREATESTRUCTA cs{};
    // Only parent, style and title are filled in. A derived bar's WM_CREATE handler finds zeros in
    // the other fields, and its -1 destroys the window and makes Create fail.
    cs.hwndParent = pParent->m_hWnd;
    cs.style = LONG(wndStyle);
    cs.lpszName = lpszTitle;
    if (::SendMessageA(m_hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    if (wndStyle & WS_VISIBLE) ::ShowWindow(m_hWnd, SW_SHOWNA);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL CSizingControlBar::Create(LPCSTR lpszTitle, CWnd* pParent, CSize size, BOOL, UINT nID, DWORD dwStyle)
{
    // The one size is the start value for all three states and is set before the window exists,
    // since layout may ask for it as soon as the bar is attached.
    m_szHorz = m_szVert = m_szFloat = size;
    return Create(lpszTitle, pParent, nID, dwStyle);
}

void CSizingControlBar::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    // A second call changes the allowed sides but keeps the context and an owner that is already
    // set.
    if (!m_pDockContext) m_pDockContext = new CSizingDockContext(this);
    if (!m_pOwner) m_pOwner = GetParent();
}

CRect CSizingControlBar::windowRect() const
{
    CRect r;
    ::GetWindowRect(m_hWnd, &r);
    return r;
}

CPoint CSizingControlBar::toWindow(CPoint client) const
{
    POINT o{0, 0};
    ::ClientToScreen(m_hWnd, &o);
    // The result counts from the window's corner, borders and caption band included. The button
    // rectangles use the same coordinates, so mouse positions go through here before they are
    // compared.
    CRect w = windowRect();
    return CPoint(client.x + o.x - w.left, client.y + o.y - w.top);
}

// ---- rows ----

void CSizingControlBar::GetRowRange(int& nFirst, int& nLast, int& nThis) const
{
    // Rows are runs of filled slots in the dock bar's array with null slots between them. With
    // null, A, B, null, C, null the answer for B is first 1, last 2, this 2. All three stay -1
    // when the bar is not in a dock bar, so callers test nThis before using the range.
    nFirst = nLast = nThis = -1;
    if (!m_pDockBar) return;
    const CPtrArray& slots = m_pDockBar->m_arrBars;
    nThis = m_pDockBar->FindBar(const_cast<CSizingControlBar*>(this));
    if (nThis < 0) return;
    nFirst = nThis;
    while (nFirst > 0 && slots[nFirst - 1]) --nFirst;
    nLast = nThis;
    while (nLast < slots.GetUpperBound() && slots[nLast + 1]) ++nLast;
}

void CSizingControlBar::GetRowBars(std::vector<CSizingControlBar*>& bars, int& nThis) const
{
    // The list holds just the visible sizing bars of the row, so nThis is an index into it and not
    // a slot number. It stays -1 when this bar is hidden.
    bars.clear();
    nThis = -1;
    int first, last, self;
    GetRowRange(first, last, self);
    if (self < 0) return;
    for (int i = first; i <= last; ++i) {
        CControlBar* bar = m_pDockBar->GetDockedControlBar(i);
        if (!bar || !bar->IsVisible()) continue;
        auto* sizing = DYNAMIC_DOWNCAST(CSizingControlBar, bar);
        if (!sizing) continue;
        if (sizing == this) nThis = int(bars.size());
        bars.push_back(sizing);
    }
}

BOOL CSizingControlBar::DistributeRowSpace(int nTotal, BOOL bHorz)
{
    // Returns FALSE when nothing was shared out, either because the bar is in no row or because
    // the row was broken before it. The caller then leaves the positions alone.
    int first, last, self;
    GetRowRange(first, last, self);
    if (self < 0) return FALSE;
    CPtrArray& slots = m_pDockBar->m_arrBars;
    // Each bar counts as its length less 2 and needed begins at 2, so a lone bar with a minimum of
    // 100 needs exactly 100.
    int needed = 2, available = nTotal, used = 0, maxThickness = 0;
    for (int i = first; i <= last; ++i) {
        CControlBar* bar = m_pDockBar->GetDockedControlBar(i);
        if (!bar || !bar->IsVisible()) continue;
        auto* sizing = DYNAMIC_DOWNCAST(CSizingControlBar, bar);
        CRect wr;
        bar->GetWindowRect(&wr);
        const int windowLength = bHorz ? wr.Width() : wr.Height();
        needed += sizing ? sizing->minLength() - 2 : windowLength - 2;
        // Even at minimum lengths the row does not fit, so it is broken with a null slot. Before
        // this bar the break comes after slot i, and the shortened row is left for a later pass.
        // At this bar no break is made and it gets its minimum. Behind this bar the break comes in
        // front of slot i, and the sharing goes on with what is left.
        if (needed > nTotal) {
            if (i < self) {
                slots.InsertAt(i + 1, nullptr);
                return FALSE;
            }
            if (i == self) {
                setLength(minLength());
                return TRUE;
            }
            slots.InsertAt(i, nullptr);
            last = i - 1;
            break;
        }
        if (sizing) {
            used += sizing->length() - 2;
            maxThickness = std::max(maxThickness, sizing->thickness());
        } else {
            // Other kinds of bars keep their window length, which is taken off the room for the
            // sizing bars.
            available -= windowLength - 2;
        }
    }
    // Positive means room to hand out, negative means too much is in use. In a row 504 wide with
    // two bars the caller passes 500; lengths of 200 and 250 use 198 + 248 = 446, so 54 is left
    // and they become 227 and 277, together 504.
    int diff = available - used;
    std::vector<CSizingControlBar*> bars;
    int me;
    // The row is collected again because a break put in above may have shortened it.
    GetRowBars(bars, me);
    if (bars.size() == 1) {
        if (diff != 0) {
            bars[0]->m_bKeepSize = FALSE;
            if (!bars[0]->m_bFixedSize) bars[0]->setLength(bars[0]->length() + diff);
        }
        return TRUE;
    }
    bool allFixed = true;
    // Bars in a row have one common thickness, the largest found among them.
    for (CSizingControlBar* b : bars) {
        b->setThickness(maxThickness);
        allFixed = allFixed && b->m_bFixedSize;
    }
    if (allFixed) return TRUE;
    // The difference goes round the bars one pixel at a time, which spreads it evenly and lets a
    // bar drop out once it reaches its minimum. Fixed bars and bars marked m_bKeepSize are passed
    // over.
    while (diff != 0) {
        bool progress = false;
        for (CSizingControlBar* b : bars) {
            if (diff == 0) break;
            if (b->m_bFixedSize || b->m_bKeepSize) continue;
            if (diff < 0 && b->length() <= b->minLength()) continue;
            const int sign = diff > 0 ? 1 : -1;
            b->setLength(b->length() + sign);
            diff -= sign;
            progress = true;
        }
        if (!progress) {
            // A full round without a change means only skipped bars are left. The keep marks are
            // dropped for another try, and if there were none the loop ends with the difference
            // still open, as it would otherwise run for ever.
            bool anyKeep = false;
            for (CSizingControlBar* b : bars) {
                anyKeep = anyKeep || b->m_bKeepSize;
                b->m_bKeepSize = FALSE;
            }
            if (!anyKeep) break; // nothing can change any more
        }
    }
    for (CSizingControlBar* b : bars) b->m_bKeepSize = FALSE;
    return TRUE;
}

void CSizingControlBar::AlignRowBars()
{
    // The platform's dock bar lays the bars of a row end to end, without the
    // 2-pixel overlap of the lengths: they touch when each starts where the
    // one before ends.
    int first, last, self;
    GetRowRange(first, last, self);
    if (self < 0) return;
    const bool horz = IsHorzDocked();
    int pos = 0;
    bool moved = false;
    CRect dockRect;
    m_pDockBar->GetWindowRect(&dockRect);
    for (int i = first; i <= last; ++i) {
        CControlBar* bar = m_pDockBar->GetDockedControlBar(i);
        if (!bar || !bar->IsVisible()) continue;
        CRect r;
        bar->GetWindowRect(&r);
        r.OffsetRect(-dockRect.left, -dockRect.top);
        if (auto* sizing = DYNAMIC_DOWNCAST(CSizingControlBar, bar)) {
            // The window still has its old size at this point, so a sizing bar is measured by the
            // length just worked out for it.
            CSize s = horz ? sizing->m_szHorz : sizing->m_szVert;
            r = CRect(r.TopLeft(), s);
        }
        const int lead = horz ? r.left : r.top;
        // Bars already in place are left alone. After a first bar of length 227 the next one must
        // begin at 227, and one found at 200 is moved there.
        if (lead != pos) {
            if (horz)
                r.OffsetRect(pos - r.left, 0);
            else
                r.OffsetRect(0, pos - r.top);
            ::SetWindowPos(bar->m_hWnd, nullptr, r.left, r.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
            moved = true;
        }
        pos += horz ? r.Width() : r.Height();
    }
    // A new layout is asked for only when something moved. Asking each time would have one layout
    // pass request the next without end.
    if (moved && m_pDockSite) m_pDockSite->DelayRecalcLayout();
}

// ---- layout queries ----

CSize CSizingControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // A stretched bar takes all the length it is offered, hence the very large number, and only
    // its thickness is its own.
    if (bStretch) return bHorz ? CSize(32767, m_szHorz.cy) : CSize(m_szVert.cx, 32767);
    std::vector<CSizingControlBar*> bars;
    int me;
    GetRowBars(bars, me);
    // In a mere query no window may move, so the deferred positioning is not started and the
    // delayed show and hide get a null handle.
    const bool query = m_pDockBar && m_pDockBar->m_bLayoutQuery;
    AFX_SIZEPARENTPARAMS layout;
    layout.hDWP = query ? nullptr : ::BeginDeferWindowPos(int(bars.size()));
    if (m_pDockBar) {
        int first, last, self;
        GetRowRange(first, last, self);
        for (int i = first; self >= 0 && i <= last; ++i) {
            CControlBar* bar = m_pDockBar->GetDockedControlBar(i);
            if (bar && (bar->m_nStateFlags & (delayHide | delayShow))) bar->RecalcDelayShow(&layout);
        }
    }
    if (layout.hDWP) ::EndDeferWindowPos(layout.hDWP);
    CRect rc = m_pDockBar ? m_pDockBar->m_rectLayout : CRect();
    if (rc.IsRectEmpty() && m_pDockSite) m_pDockSite->GetClientRect(&rc);
    // The lengths count 2 pixels less per bar than they occupy in the
    // platform's dock bar, whose bars do not overlap: the room less 2 per
    // bar of the row (for a lone bar the room less 2).
    int inRow = 0;
    if (m_pDockBar) {
        int first, last, self;
        GetRowRange(first, last, self);
        for (int i = first; self >= 0 && i <= last; ++i)
            if (CControlBar* bar = m_pDockBar->GetDockedControlBar(i); bar && bar->IsVisible()) ++inRow;
    }
    // A row 504 wide with two visible bars gives 500. Sharing by length less 2 then brings the
    // lengths back to 504 together, exactly the width of the row.
    const int total = (bHorz ? rc.Width() : rc.Height()) - 2 * std::max(1, inRow);
    // Until the frame is on the screen its size is not yet its own: the row
    // is shared out once it shows, from the lengths the bars came with.
    const bool placed = m_pDockSite && m_pDockSite->IsWindowVisible();
    // One bar does the work for the whole row, the first visible sizing bar, and only in a pass
    // marked by CalcDynamicLayout. Without these tests each bar in turn would share out the row
    // again.
    if (placed && IsVisible() && !IsFloatingSide() && m_bParentSizing && !bars.empty() && bars[0] == this) {
        if (DistributeRowSpace(total, bHorz)) AlignRowBars();
    }
    // The mark holds for one pass; the next request has to set it again.
    m_bParentSizing = FALSE;
    if (bHorz) return CSize(std::max(m_szMinHorz.cx, m_szHorz.cx), std::max(m_szMinHorz.cy, m_szHorz.cy));
    return CSize(std::max(m_szMinVert.cx, m_szVert.cx), std::max(m_szMinVert.cy, m_szVert.cy));
}

CSize CSizingControlBar::CalcDynamicLayout(int nLength, DWORD nMode)
{
    if (nMode & (LM_HORZDOCK | LM_VERTDOCK)) {
        // The dock bar's layout pass asks with a length of -1, and this marks the call so that
        // CalcFixedLayout, reached through the base class, may share the row. Other lengths are
        // plain questions.
        if (nLength == -1) m_bParentSizing = TRUE;
        return CControlBar::CalcDynamicLayout(nLength, nMode);
    }
    // Only a live resize brings a new length, for the height with LM_LENGTHY and for the width
    // otherwise. The remembered and commit modes answer with the stored size. Both ways end at no
    // less than the minimum, which is stored too.
    if (!(nMode & (LM_MRUWIDTH | LM_COMMIT))) (nMode & LM_LENGTHY ? m_szFloat.cy : m_szFloat.cx) = nLength;
    m_szFloat.cx = std::max(m_szFloat.cx, m_szMinFloat.cx);
    m_szFloat.cy = std::max(m_szFloat.cy, m_szMinFloat.cy);
    return m_szFloat;
}

// ---- edges ----

void CSizingControlBar::CalcClientArea(CRect& rc, UINT nDockSide)
{
    // Borders come off first, then on a docked bar a strip on the side towards the middle of the
    // frame. A bar docked at the top, 300 wide and 100 high, keeps 5 to 295 across and 5 to 95
    // less m_cxEdge down.
    rc.DeflateRect(3, 5, 3, 3);
    if (nDockSide != kDockFloat) rc.DeflateRect(2, 0, 2, 2);
    switch (nDockSide) {
    case kDockTop: rc.bottom -= m_cxEdge; break;
    case kDockLeft: rc.right -= m_cxEdge; break;
    case kDockRight: rc.left += m_cxEdge; break;
    case kDockBottom: rc.top += m_cxEdge; break;
    default: break;
    }
}

void CSizingControlBar::onNcCalcSize(NCCALCSIZE_PARAMS* p)
{
    // The bits say which edges have a neighbour in the row: 1 left, 2 right, 4 top, 8 bottom. In a
    // column of three the middle bar gets 4 and 8, a lone or floating bar none. They are worked
    // out anew at each size calculation, as neighbours come and go.
    m_dwSCBStyle = 0;
    if (!IsFloatingSide() && m_pDockBar) {
        std::vector<CSizingControlBar*> bars;
        int me;
        GetRowBars(bars, me);
        if (me >= 0) {
            const bool firstBar = me == 0, lastBar = me == int(bars.size()) - 1;
            if (IsHorzDocked())
                m_dwSCBStyle = (firstBar ? 0u : 1u) | (lastBar ? 0u : 2u);
            else
                m_dwSCBStyle = (firstBar ? 0u : 4u) | (lastBar ? 0u : 8u);
        }
    }
    CRect rc(p->rgrc[0]);
    CalcClientArea(rc, m_nDockBarID);
    // A bar smaller than its borders would give a rectangle turned inside out, so the client area
    // is cut to nothing instead.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    p->rgrc[0] = rc;
}

BOOL CSizingControlBar::CalcEdgeRect(const CRect& rcWindow, UINT nHitTest, CRect& rcEdge) const
{
    // Gives the strip along one edge of the window, or FALSE when that edge has no neighbour.
    // Codes other than the four edges return TRUE with the whole window.
    rcEdge = rcWindow;
    const bool horz = IsHorzDocked();
    switch (nHitTest) {
    case HTLEFT:
        if (!(m_dwSCBStyle & 1)) return FALSE;
        rcEdge.right = rcEdge.left + m_cxEdge;
        if (horz) rcEdge.DeflateRect(0, m_cxEdge);
        return TRUE;
    case HTRIGHT:
        if (!(m_dwSCBStyle & 2)) return FALSE;
        rcEdge.left = rcEdge.right - m_cxEdge;
        if (horz) rcEdge.DeflateRect(0, m_cxEdge);
        return TRUE;
    case HTTOP:
        if (!(m_dwSCBStyle & 4)) return FALSE;
        rcEdge.bottom = rcEdge.top + m_cxEdge;
        if (!horz) rcEdge.DeflateRect(m_cxEdge, 0);
        return TRUE;
    case HTBOTTOM:
        if (!(m_dwSCBStyle & 8)) return FALSE;
        rcEdge.top = rcEdge.bottom - m_cxEdge;
        if (!horz) rcEdge.DeflateRect(m_cxEdge, 0);
        return TRUE;
    default: return TRUE;
    }
}

UINT CSizingControlBar::HitTest(CPoint screen) const
{
    // A floating bar is resized by its frame and has no splitters of its own.
    if (IsFloatingSide()) return HTCLIENT;
    const CRect w = windowRect();
    std::vector<CSizingControlBar*> bars;
    int me;
    GetRowBars(bars, me);
    for (UINT code : {UINT(HTLEFT), UINT(HTTOP), UINT(HTRIGHT), UINT(HTBOTTOM)}) {
        CRect edge;
        if (!CalcEdgeRect(w, code, edge) || !edge.PtInRect(screen)) continue;
        // Left and right edges are recognised but cannot be dragged, so they give neither a sizing
        // cursor nor a drag.
        if (code == HTLEFT || code == HTRIGHT) return HTNOWHERE;
        // Moving a splitter changes the bars on both sides of it, so there must be a neighbour on
        // that side and neither of the two may be fixed.
        if (code == HTTOP)
            return (bars.size() > 1 && me > 0 && !m_bFixedSize && !bars[size_t(me - 1)]->m_bFixedSize) ? HTTOP
                                                                                                       : HTNOWHERE;
        return (me >= 0 && me < int(bars.size()) - 1 && !m_bFixedSize && !bars[size_t(me + 1)]->m_bFixedSize)
                   ? HTBOTTOM
                   : HTNOWHERE;
    }
    // The caption band counts as client area too. Clicks on it therefore arrive as WM_LBUTTONDOWN
    // with client coordinates, which may be negative, and toWindow converts them.
    return HTCLIENT;
}

// ---- tracking ----

void CSizingControlBar::StartTracking(UINT nHitTest, CPoint point)
{
    ::SetCapture(m_hWnd);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
    m_htEdge = nHitTest;
    m_bTracking = TRUE;
    const bool horzAxis = nHitTest == HTLEFT || nHitTest == HTRIGHT;
    m_nTrackPosOld = horzAxis ? point.x : point.y;
    CRect edge;
    CalcEdgeRect(windowRect(), nHitTest, edge);
    // Keeps the distance between the pointer and the middle of the edge, so the line does not jump
    // to the pointer when the drag begins.
    m_nTrackEdgeOfs = m_nTrackPosOld - (horzAxis ? edge.CenterPoint().x : edge.CenterPoint().y);
    m_nTrackPosMin = m_nTrackPosMax = m_nTrackPosOld;
    std::vector<CSizingControlBar*> bars;
    int me;
    GetRowBars(bars, me);
    const bool horz = IsHorzDocked();
    const bool sideTracking = horz ? horzAxis : !horzAxis;
    if (sideTracking) {
        // The splitter divides the row at this index. It can move back by what the bars before it
        // can give up and forward by what those behind it can. With 30, 0 and 50 to spare and the
        // second bar's bottom edge dragged, the way is 30 back and 50 forward.
        const int split = (nHitTest == HTBOTTOM || nHitTest == HTRIGHT) ? me + 1 : me;
        for (int i = 0; i < int(bars.size()); ++i) {
            const int excess = bars[size_t(i)]->length() - bars[size_t(i)]->minLength();
            if (i < split)
                m_nTrackPosMin -= excess;
            else
                m_nTrackPosMax += excess;
        }
    } else {
        // Across the row all bars change together, so the largest of their minimum thicknesses
        // sets the limit for shrinking. Growing is limited by the free pane of the frame, less 2
        // pixels.
        int minThick = 0;
        for (CSizingControlBar* b : bars) minThick = std::max(minThick, b->minThickness());
        const int excess = thickness() - minThick;
        CRect free;
        // The call only asks for the rectangle left over by the bars and moves no window.
        if (m_pDockSite) m_pDockSite->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, 1, &free);
        const int limit = horz ? free.Height() - 2 : free.Width() - 2;
        // On the top and left edges a move towards smaller positions makes the bar thicker, on the
        // other two it makes it thinner, so the limits change places.
        if (nHitTest == HTTOP || nHitTest == HTLEFT) {
            m_nTrackPosMin -= limit;
            m_nTrackPosMax += excess;
        } else {
            m_nTrackPosMin -= excess;
            m_nTrackPosMax += limit;
        }
    }
    InvertTracker();
}

void CSizingControlBar::UpdateTracking(CPoint point)
{
    const bool horzAxis = m_htEdge == HTLEFT || m_htEdge == HTRIGHT;
    // The limits from StartTracking keep the bars from being asked for more than they can give, so
    // the row keeps its total length.
    const int pos = std::clamp(horzAxis ? int(point.x) : int(point.y), m_nTrackPosMin, m_nTrackPosMax);
    if (pos == m_nTrackPosOld) return;
    // The line is drawn by inversion and a second drawing at the same place removes it. This has
    // to happen while m_nTrackPosOld still holds the old position.
    InvertTracker();
    const int delta = pos - m_nTrackPosOld;
    m_nTrackPosOld = pos;
    const bool horz = IsHorzDocked();
    CSize size = horz ? m_szHorz : m_szVert;
    switch (m_htEdge) {
    case HTLEFT: size.cx -= delta; break;
    case HTRIGHT: size.cx += delta; break;
    case HTTOP: size.cy -= delta; break;
    case HTBOTTOM: size.cy += delta; break;
    default: break;
    }
    std::vector<CSizingControlBar*> bars;
    int me;
    GetRowBars(bars, me);
    const bool sideTracking = horz ? horzAxis : !horzAxis;
    if (!sideTracking) {
        const int thick = horz ? size.cy : size.cx;
        for (CSizingControlBar* b : bars) b->setThickness(thick);
    } else if (me >= 0) {
        // One bar beside the splitter grows and those on its other side pay for it, the nearest
        // first. Dragging a bottom edge 40 down makes this bar 40 longer and takes 40 from the
        // bars below. Dragging it 40 up makes the next bar longer and takes from this one and then
        // from those above.
        int grow = me;
        bool before = m_htEdge == HTTOP || m_htEdge == HTLEFT;
        if (before && delta > 0) grow = me - 1;
        if (!before && delta < 0) grow = me + 1;
        if (grow != me) before = !before;
        if (grow >= 0 && grow < int(bars.size())) {
            int remaining = std::abs(delta);
            bars[size_t(grow)]->setLength(bars[size_t(grow)]->length() + remaining);
            for (int i = before ? grow - 1 : grow + 1; remaining > 0 && i >= 0 && i < int(bars.size());
                 i += before ? -1 : 1) {
                CSizingControlBar* b = bars[size_t(i)];
                // Each bar gives at most what it has above its minimum; the rest is asked of the
                // next one.
                const int give = std::min(remaining, b->length() - b->minLength());
                b->setLength(b->length() - give);
                remaining -= give;
            }
        }
    }
    // Only the stored lengths have changed. The windows stay where they are until StopTracking
    // asks for a layout, so the line can still be measured from the window's old edge.
    InvertTracker();
}

void CSizingControlBar::StopTracking()
{
    // Takes the line off the screen, then clears the flag before the capture is released.
    // ReleaseCapture sends WM_CAPTURECHANGED, which would come back here with the flag still set
    // and draw the line again.
    InvertTracker();
    m_bTracking = FALSE;
    ::ReleaseCapture();
    if (m_pDockSite) m_pDockSite->DelayRecalcLayout();
}

void CSizingControlBar::InvertTracker()
{
    CFrameWnd* frame = m_pDockSite ? m_pDockSite : GetParentFrame();
    // Without a frame or a dock bar nothing is drawn. That holds for the drawing and the removing
    // call alike, so no line is left behind.
    if (!frame || !m_pDockBar) return;
    CRect tracker;
    CalcEdgeRect(windowRect(), m_htEdge, tracker);
    const bool horzAxis = m_htEdge == HTLEFT || m_htEdge == HTRIGHT;
    const bool sideTracking = IsHorzDocked() ? horzAxis : !horzAxis;
    // A change of thickness concerns the whole row, so the line runs along the whole dock bar
    // instead of just this bar.
    if (!sideTracking) {
        CRect dock;
        m_pDockBar->GetWindowRect(&dock);
        if (IsHorzDocked()) {
            tracker.left = dock.left + 1;
            tracker.right = dock.right - 1;
        } else {
            tracker.top = dock.top + 1;
            tracker.bottom = dock.bottom - 1;
        }
    }
    const int centre = m_nTrackPosOld - m_nTrackEdgeOfs;
    if (horzAxis)
        tracker.OffsetRect(centre - tracker.CenterPoint().x, 0);
    else
        tracker.OffsetRect(0, centre - tracker.CenterPoint().y);
    // The frame's client DC: the tracker shows over its docked bars too,
    // which the window DC's non-client image would not.
    POINT o{0, 0};
    ::ClientToScreen(frame->m_hWnd, &o);
    tracker.OffsetRect(-o.x, -o.y);
    // Alternating rows give a checkerboard, which turns into a grey line when inverted and stays
    // visible on light and dark ground.
    static const WORD kHalftone[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, kHalftone);
    HBRUSH brush = ::CreatePatternBrush(pattern);
    HDC dc = ::GetDCEx(frame->m_hWnd, nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE);
    HGDIOBJ old = ::SelectObject(dc, brush);
    ::PatBlt(dc, tracker.left, tracker.top, tracker.Width(), tracker.Height(), PATINVERT);
    ::SelectObject(dc, old);
    ::ReleaseDC(frame->m_hWnd, dc);
    ::DeleteObject(brush);
    ::DeleteObject(pattern);
}

// ---- painting and the caption band ----

void CSizingControlBar::PaintCaption(CDC*, const CRect&) {}

// Called with FALSE when the close button has hidden the bar. It is empty here, for derived bars
// to override.
void CSizingControlBar::OnContentShown(BOOL) {}

void CSizingControlBar::SetTitle(LPCSTR lpszText)
{
    m_sTitle = lpszText ? lpszText : "";
    // The band is painted from m_sTitle, so it is repainted at once. Before the window exists the
    // text is just kept.
    if (m_hWnd) ::SendMessageA(m_hWnd, WM_NCPAINT, 1, 0);
}

void CSizingControlBar::onNcPaint()
{
    // A minimized bar in a newly created frame still needs one layout of that frame. The flag is
    // cleared first, so that a paint set off by the layout does not start another.
    if (m_bMinimized && IsFloating()) {
        if (auto* frame = DYNAMIC_DOWNCAST(CSCBMiniDockFrameWnd, GetParentFrame()); frame && frame->m_bLayoutPending) {
            frame->m_bLayoutPending = FALSE;
            frame->RecalcLayout(TRUE);
        }
    }
    const CRect w = windowRect();
    if (w.IsRectEmpty()) return;
    CWindowDC wdc(this);
    CDC mem;
    // Everything is drawn into a bitmap of the window's size and copied in one go, which avoids
    // flicker.
    mem.CreateCompatibleDC(&wdc);
    HBITMAP bmp = ::CreateCompatibleBitmap(wdc.m_hDC, w.Width(), w.Height());
    HGDIOBJ oldBmp = mem.SelectObject(bmp);
    CRect rc(0, 0, w.Width(), w.Height());
    DrawBorders(&mem, rc);
    ::FillRect(mem.m_hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    // GetClientRect starts at 0, 0 while the window DC starts at the window's corner. The shift
    // makes the rectangle usable for the excluded area and for PaintCaption.
    CPoint org = toWindow(CPoint(0, 0));
    client.OffsetRect(org.x, org.y);
    PaintCaption(&mem, client);
    // Everything but the client area.
    ::ExcludeClipRect(wdc.m_hDC, client.left, client.top, client.right, client.bottom);
    ::BitBlt(wdc.m_hDC, 0, 0, w.Width(), w.Height(), mem.m_hDC, 0, 0, SRCCOPY);
    mem.SelectObject(oldBmp);
    ::DeleteObject(bmp);
}

void CSizingControlBar::drawButton(BOOL bClose, BOOL bPushed)
{
    CRect r = bClose ? m_rcClose : m_rcMinimize;
    // A minimize button that is not shown has an empty rectangle and is skipped. Drawing goes
    // straight to the window, so a press shows without a repaint of the whole band.
    if (r.IsRectEmpty()) return;
    CWindowDC dc(this);
    UINT kind = bClose ? DFCS_CAPTIONCLOSE : (m_bMinimized ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN);
    ::DrawFrameControl(dc.m_hDC, &r, DFC_CAPTION, kind | (bPushed ? DFCS_PUSHED : 0));
}

void CSizingControlBarG::CalcClientArea(CRect& rc, UINT nDockSide)
{
    CSizingControlBar::CalcClientArea(rc, nDockSide);
    if (!HasCaption()) return;
    // Bars docked at the top or bottom give up the room at the left, all others at the top. The
    // clamp keeps a very low bar from ending above its own start.
    if (nDockSide == 59419 || nDockSide == 59422) {
        rc.left += m_cyGripper;
    } else {
        rc.top += m_cyGripper;
        if (rc.bottom < rc.top) rc.bottom = rc.top;
    }
}

void CSizingControlBarG::PaintCaption(CDC* pDC, const CRect&)
{
    if (!HasCaption()) return;
    const CRect w = windowRect();
    CRect band(2, 2, w.Width() - 2, 2 + m_cyGripper + 2);
    BOOL gradient = FALSE;
    ::SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    if (gradient)
        FillGradient(pDC, band, ::GetSysColor(COLOR_ACTIVECAPTION), ::GetSysColor(COLOR_GRADIENTACTIVECAPTION));
    else
        pDC->FillSolidRect(&band, ::GetSysColor(COLOR_ACTIVECAPTION));
    LOGFONTA lf{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    lf.lfWeight = 700;
    HFONT font = ::CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = pDC->SelectObject(font);
    pDC->SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
    pDC->SetBkMode(TRANSPARENT);
    // The text stops 34 pixels short of the band's end, clear of both buttons. In a window 200
    // wide the band runs from 2 to 198, the text to 164, the minimize button from 168 to 181 and
    // the close button from 183 to 196.
    CRect text(band.left + 2, band.top, band.right - 34, band.bottom);
    ::DrawTextA(pDC->m_hDC, m_sTitle.c_str(), int(m_sTitle.size()), &text,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    pDC->SelectObject(oldFont);
    ::DeleteObject(font);
    // Painting is what sets the button rectangles. The mouse code and drawButton rely on them, so
    // a change of layout here moves the clickable areas with it.
    m_rcClose = CRect(band.right - 15, band.top + 2, band.right - 2, band.top + 13);
    ::DrawFrameControl(pDC->m_hDC, &m_rcClose, DFC_CAPTION, DFCS_CAPTIONCLOSE | (m_bClosePressed ? DFCS_PUSHED : 0));
    if (IsFloatingSide()) {
        m_rcMinimize = m_rcClose;
        m_rcMinimize.OffsetRect(-15, 0);
        ::DrawFrameControl(pDC->m_hDC, &m_rcMinimize, DFC_CAPTION,
                           (m_bMinimized ? DFCS_CAPTIONRESTORE : DFCS_CAPTIONMIN) | (m_bMinPressed ? DFCS_PUSHED : 0));
    } else {
        // Docked bars have no minimize button, and the empty rectangle keeps clicks and drawButton
        // away from it.
        m_rcMinimize = CRect();
    }
}

// ---- mouse ----

void CSizingControlBar::SetMinimized(BOOL bMinimized)
{
    // Without this test a second call to minimize would save the minimized size over the full one,
    // and the bar could not be restored.
    if (bool(bMinimized) == bool(m_bMinimized)) return;
    m_bMinimized = bMinimized;
    if (bMinimized) {
        m_szSavedFloat = m_szFloat;
        m_szSavedMinFloat = m_szMinFloat;
        // The minimum shrinks along with the size, as CalcDynamicLayout would otherwise raise the
        // height again. The width stays.
        m_szFloat = m_szMinFloat = CSize(m_szFloat.cx, kMinimizedHeight);
    } else {
        m_szFloat = m_szSavedFloat;
        m_szMinFloat = m_szSavedMinFloat;
    }
    if (CFrameWnd* frame = GetParentFrame(); frame && IsFloating()) frame->RecalcLayout(TRUE);
}

void CSizingControlBar::onLButtonDown(CPoint client)
{
    // Brings the floating frame in front of its siblings without activating it.
    if (IsFloating() && m_pDockBar) {
        if (CFrameWnd* frame = GetParentFrame())
            ::SetWindowPos(frame->m_hWnd, HWND_TOP, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING | SWP_NOACTIVATE);
    }
    const CPoint at = toWindow(client);
    if (m_rcClose.PtInRect(at)) {
        // The press is only recorded and shown here. The action waits for onLButtonUp, and the
        // capture makes sure the release arrives even outside the window.
        m_bClosePressed = m_bButtonCapture = TRUE;
        drawButton(TRUE, TRUE);
        ::SetCapture(m_hWnd);
        return;
    }
    if (IsFloatingSide() && m_rcMinimize.PtInRect(at)) {
        m_bMinPressed = m_bButtonCapture = TRUE;
        drawButton(FALSE, TRUE);
        ::SetCapture(m_hWnd);
        return;
    }
    if (m_pDockBar && m_pDockContext) {
        POINT s = client;
        ::ClientToScreen(m_hWnd, &s);
        m_pDockContext->StartDrag(s);
        // The drag runs on from the bar's own mouse messages here, not in a
        // loop of its own: the focus moves once it has ended.
        if (m_pDockContext->m_bDragging) return;
    }
    focusMainWindow();
}

void CSizingControlBar::onLButtonUp(CPoint client)
{
    const CPoint at = toWindow(client);
    const BOOL onClose = m_rcClose.PtInRect(at), onMin = m_rcMinimize.PtInRect(at);
    // A button acts only when press and release fall on the same one; sliding off before the
    // release cancels it. This is settled before the flags are cleared below.
    const BOOL close = m_bClosePressed && onClose, minimize = m_bMinPressed && onMin;
    ::ReleaseCapture();
    m_bButtonCapture = m_bClosePressed = m_bMinPressed = FALSE;
    if (close) {
        drawButton(TRUE, FALSE);
        if (m_pDockSite) m_pDockSite->ShowControlBar(this, FALSE, FALSE);
        OnContentShown(FALSE);
    } else if (minimize) {
        SetMinimized(!m_bMinimized);
        drawButton(FALSE, FALSE);
    }
    focusMainWindow();
}

void CSizingControlBar::onWindowPosChanging(WINDOWPOS* wp)
{
    // Forces a new size calculation on each change of position, because another dock side or
    // another neighbour changes the borders even when the size stays the same.
    wp->flags |= SWP_FRAMECHANGED;
    // Refreshed before that calculation runs, so CalcClientArea sees the side the bar is on now.
    if (HWND parent = ::GetParent(m_hWnd)) m_nDockBarID = UINT(::GetDlgCtrlID(parent));
    // A docked bar that is just being shown keeps its length in the next sharing of the row, and
    // its neighbours make room.
    if (!IsFloatingSide() && (wp->flags & SWP_SHOWWINDOW)) m_bKeepSize = TRUE;
}

BOOL CSizingControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    const CPoint client(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
    case WM_NCCALCSIZE:
        if (wParam) {
            onNcCalcSize(reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
            return TRUE;
        }
        break;
    case WM_NCPAINT: onNcPaint(); return TRUE;
    // The bar paints nothing inside its client area. Marking it valid stops further WM_PAINT
    // messages.
    case WM_PAINT: ::ValidateRect(m_hWnd, nullptr); return TRUE;
    case WM_NCHITTEST: *pResult = LRESULT(HitTest(screenPoint(lParam))); return TRUE;
    case WM_WINDOWPOSCHANGING:
        onWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        *pResult = DefWindowProc(message, wParam, lParam);
        return TRUE;
    case WM_NCLBUTTONDOWN:
        // The range runs from HTTOP to HTBOTTOMRIGHT and leaves out the left and right edges. Of
        // these codes HitTest returns only HTTOP and HTBOTTOM.
        if (!m_bTracking && !IsFloatingSide() && wParam >= 12 && wParam <= 17) {
            StartTracking(UINT(wParam), screenPoint(lParam));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        // During a docking drag the mouse messages belong to the drag and go on to the base class.
        if (m_pDockContext && m_pDockContext->m_bDragging) break;
        onLButtonDown(client);
        return TRUE;
    case WM_LBUTTONDBLCLK:
        // The second of two quick clicks arrives as a double click. On the minimize button it is
        // treated as another press, or it would dock or undock the bar instead.
        if (!m_rcMinimize.IsRectEmpty() && m_rcMinimize.PtInRect(toWindow(client))) {
            onLButtonDown(client);
            return TRUE;
        }
        if (m_pDockBar && m_pDockContext) {
            m_pDockContext->ToggleDocking();
            focusMainWindow();
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_bButtonCapture) {
            const CPoint at = toWindow(client);
            const BOOL onClose = m_rcClose.PtInRect(at), onMin = m_rcMinimize.PtInRect(at);
            // The close button looks pressed only while the pointer is over it, which shows
            // whether a release would close the bar.
            if (m_bClosePressed || onClose) drawButton(TRUE, onClose && m_bClosePressed);
            (void)onMin;
            return TRUE;
        }
        if (m_bTracking) {
            POINT s = client;
            ::ClientToScreen(m_hWnd, &s);
            UpdateTracking(s);
            return TRUE;
        }
        break;
    case WM_LBUTTONUP:
        if (m_bButtonCapture) {
            onLButtonUp(client);
            return TRUE;
        }
        if (m_bTracking) {
            StopTracking();
            return TRUE;
        }
        break;
    case WM_RBUTTONDOWN:
        // The right button ends the drag but does not undo it: the lengths set so far are kept.
        if (m_bTracking) StopTracking();
        break;
    case WM_CAPTURECHANGED:
        // When another window takes the capture the release will not arrive here, so the drag ends
        // now and the line is removed.
        if (m_bTracking && reinterpret_cast<HWND>(lParam) != m_hWnd) StopTracking();
        break;
    case WM_SETTEXT: {
        *pResult = DefWindowProc(message, wParam, lParam);
        // A floating bar passes its new text to the dock bar around it and asks the frame for a
        // layout. The caption band is not affected, as it draws m_sTitle, which SetTitle changes.
        if (IsFloating() && m_pDockBar && m_pDockBar->m_bFloating) {
            ::SetWindowTextA(m_pDockBar->m_hWnd, reinterpret_cast<LPCSTR>(lParam));
            if (CFrameWnd* frame = GetParentFrame()) frame->DelayRecalcLayout(TRUE);
        }
        return TRUE;
    }
    case WM_SIZE: return TRUE;
    // The default handling would destroy the window. Swallowing the message leaves hiding to the
    // close button.
    case WM_CLOSE: return TRUE;
    default: break;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- stored sizes ----

namespace {

// Moves the stored floating frames that hold the bar by sign * (1, small caption + 1).
void shiftStoredFrames(UINT id, int sign)
{
    CDockState state;
    if (!state.LoadState(kBarStateProfile)) return;
    for (int i = 0; i < state.GetCount(); ++i) {
        CControlBarInfo* info = state.GetAt(i);
        // Only entries for floating frames have a position to correct, and of these only frames
        // that list this bar.
        if (!info->m_bDockBar || !info->m_bFloating) continue;
        if (std::find(info->m_arrBarID.begin(), info->m_arrBarID.end(), id) == info->m_arrBarID.end()) continue;
        info->m_pointPos.x += sign;
        // With a small caption of 17 pixels the step is 1 across and 18 down. A frame stored at
        // 300, 200 is saved as 299, 182 and comes back to 300, 200 on loading.
        info->m_pointPos.y += sign * (::GetSystemMetrics(SM_CYSMCAPTION) + 1);
        info->SaveState(kBarStateProfile, i);
    }
}

} // namespace

void CSizingControlBar::SaveState()
{
    CWinApp* app = AfxGetApp();
    if (!app || m_sSection.empty()) return;
    const char* s = m_sSection.c_str();
    // A minimized bar stores the size it had before. Otherwise the minimized height would come
    // back as its full height.
    const CSize floating = m_bMinimized ? m_szSavedFloat : m_szFloat;
    app->WriteProfileInt(s, "sizeHorzCX", m_szHorz.cx);
    app->WriteProfileInt(s, "sizeHorzCY", m_szHorz.cy);
    app->WriteProfileInt(s, "sizeVertCX", m_szVert.cx);
    app->WriteProfileInt(s, "sizeVertCY", m_szVert.cy);
    app->WriteProfileInt(s, "sizeFloatCX", floating.cx);
    app->WriteProfileInt(s, "sizeFloatCY", floating.cy);
    app->WriteProfileInt(s, "minimized", m_bMinimized ? 1 : 0);
    // Called after the frame stored its layout: LoadState's correction is taken back.
    shiftStoredFrames(UINT(GetDlgCtrlID()), -1);
}

void CSizingControlBar::LoadState()
{
    // The stored floating frames that hold this bar come back one pixel right
    // and a small caption lower: the frame's caption is gone while the bar
    // shows. SaveState stored them that much up and left, so they do not creep.
    shiftStoredFrames(UINT(GetDlgCtrlID()), 1);
    CWinApp* app = AfxGetApp();
    if (!app || m_sSection.empty()) return;
    const char* s = m_sSection.c_str();
    auto read = [&](const char* entry, LONG current, LONG minimum) {
        // A missing entry gives the current size, and no value falls below the minimum: 40 stored
        // with a minimum of 100 gives 100.
        return std::max<LONG>(minimum, LONG(int(app->GetProfileInt(s, entry, int(current)))));
    };
    // A fixed bar ignores stored sizes but can still come back minimized.
    if (!m_bFixedSize) {
        m_szHorz.cx = read("sizeHorzCX", m_szHorz.cx, m_szMinHorz.cx);
        m_szHorz.cy = read("sizeHorzCY", m_szHorz.cy, m_szMinHorz.cy);
        m_szVert.cy = read("sizeVertCY", m_szVert.cy, m_szMinVert.cy);
        m_szFloat.cx = read("sizeFloatCX", m_szFloat.cx, m_szMinFloat.cx);
        m_szFloat.cy = read("sizeFloatCY", m_szFloat.cy, m_szMinFloat.cy);
    }
    if (IsFloatingSide() && app->GetProfileInt(s, "minimized", 0) == 1) {
        // SetMinimized does nothing when the state is already the wanted one. Clearing the flag
        // first makes sure it runs, and it then saves the floating size just loaded as the one to
        // restore.
        m_bMinimized = FALSE;
        SetMinimized(TRUE);
    }
}

// ---- floating frame ----

BOOL CSCBMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle)
{
    // Read by the bar's onNcPaint, which gives a new frame one layout when it holds a minimized
    // bar.
    m_bLayoutPending = TRUE;
    return CMiniDockFrameWnd::Create(pParent, dwBarStyle);
}

CSizingControlBar* CSCBMiniDockFrameWnd::GetSizingBar()
{
    if (!m_wndDockBar.m_hWnd) return nullptr;
    // Only the dock bar's first child is looked at. The result is null without a dock bar window,
    // without a child, or when that child is another kind of bar, so the message code below tests
    // it before use.
    HWND child = ::GetWindow(m_wndDockBar.m_hWnd, GW_CHILD);
    if (!child) return nullptr;
    return DYNAMIC_DOWNCAST(CSizingControlBar, CWnd::FromHandle(child));
}

BOOL CSCBMiniDockFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CSizingControlBar* bar = GetSizingBar();
    switch (message) {
    case WM_WINDOWPOSCHANGING:
        // Runs once the frame holds a sizing bar and still has the platform's thick frame style.
        // The style is removed here, so later position changes pass by.
        if (bar && (GetStyle() & MFS_4THICKFRAME)) {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
            // The size is held for this one change, because the borders are about to be different.
            // The delayed layout settles it afterwards.
            wp->flags |= SWP_NOSIZE;
            ::SetWindowLongA(bar->m_pDockBar ? bar->m_pDockBar->m_hWnd : m_wndDockBar.m_hWnd, GWL_STYLE,
                             LONG(::GetWindowLongA(m_wndDockBar.m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN));
            // The bar's caption band is the only caption; the frame keeps a
            // sizing border on every side.
            ::SetWindowLongA(m_hWnd, GWL_STYLE,
                             LONG((GetStyle() & ~DWORD(MFS_4THICKFRAME | WS_CAPTION | WS_SYSMENU)) | WS_THICKFRAME));
            DelayRecalcLayout(TRUE);
            ::PostMessageA(bar->m_hWnd, WM_NCPAINT, 1, 0);
        }
        break;
    case WM_SIZE: {
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        // The user's resizing of the frame becomes the bar's floating size. Empty sizes are passed
        // over, as are minimized bars, whose size SetMinimized looks after, and a frame whose
        // style has not been changed yet.
        if (cx && cy && bar && bar->IsVisible() && !bar->IsMinimized() && !(GetStyle() & MFS_4THICKFRAME)) {
            // The bar fills the frame's inside here, so that is its size.
            CRect in;
            GetInsideRect(in);
            bar->m_szFloat = CSize(in.Width(), in.Height());
        }
        break;
    }
    case WM_GETMINMAXINFO:
        if (bar) {
            // The platform fills in all limits first, and then only the smallest size is replaced.
            // It is the bar's minimum less 4 each way, widened by the frame's borders, so 200 by
            // 100 becomes 196 by 96 plus borders.
            CMiniDockFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
            CRect r(0, 0, bar->m_szMinFloat.cx - 4, bar->m_szMinFloat.cy - 4);
            CMiniFrameWnd::CalcBorders(&r, WS_THICKFRAME);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{r.Width(), r.Height()};
            *pResult = 0;
            return TRUE;
        }
        break;
    case WM_NCHITTEST:
        if (bar && (bar->m_bFixedSize || bar->IsMinimized())) {
            // The platform's answer is taken first, and then codes such as the sizing borders are
            // turned into HTNOWHERE, so that dragging them has no effect.
            BOOL done = CMiniDockFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
            // Moved by the bar's own caption only; never sized.
            if (done && *pResult != HTCLIENT && *pResult != HTCAPTION && *pResult != HTCLOSE) *pResult = HTNOWHERE;
            return done;
        }
        break;
    default: break;
    }
    return CMiniDockFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}
