// Dock bars: the rows of bars along one side of a frame (or in a floating
// frame), their layout and the grippers in front of the docked bars.
#include "bar_layout.h"
#include "mfc/dock.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdint>

// Arranges control bars in rows along a frame side or inside a floating frame. One array,
// m_arrBars, holds the order: a null entry ends a row, a small integer keeps a place for an absent
// bar, and other entries are bars. DockControlBar and RemoveControlBar edit that array, and
// CalcFixedLayout turns it into window positions. The layout also fills m_grippers, which painting
// and mouse handling read, so those follow the last layout that moved windows. Index 0 must stay
// null, because Insert looks for the first row at index 1.
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

namespace {

// A kept place is a control ID from 1 to 0xFFFF stored in the pointer itself. It must be ruled out
// before an entry is used as a bar, since there is no object behind it.
bool isPlaceHolder(void* p)
{
    return p && reinterpret_cast<std::uintptr_t>(p) < 0x10000u;
}

// A rectangle of a child window in its parent's client coordinates.
CRect rectInParent(HWND h)
{
    // A RECT is laid out like two POINTs, so mapping 2 points converts both corners in one call.
    CRect r;
    ::GetWindowRect(h, &r);
    ::MapWindowPoints(nullptr, ::GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating)
{
    m_arrBars.Add(nullptr);
}

// The bars are not owned here; only their pointers back to this dock bar are cleared.
CDockBar::~CDockBar()
{
    for (int i = 0; i < m_arrBars.GetSize(); ++i)
        if (CControlBar* b = GetDockedControlBar(i); b && b->m_pDockBar == this) b->m_pDockBar = nullptr;
}

// The parent may be a frame or a window inside one; in the second case the enclosing frame gets
// the bar. A second call on a live window is refused.
BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || m_hWnd) return FALSE;
    CFrameWnd* site = DYNAMIC_DOWNCAST(CFrameWnd, pParentWnd);
    if (!site) site = pParentWnd->GetParentFrame();
    DWORD style = (dwStyle & (WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) | WS_CHILD | WS_CLIPCHILDREN;
    if (!CreateEx(0, nullptr, nullptr, style, CRect(0, 0, 0, 0), pParentWnd, nID)) return FALSE;
    m_dwStyle = dwStyle & CBRS_ALL;
    if (site) site->AddControlBar(this);
    return TRUE;
}

// Gives null for a row end and for a kept place alike, so loops that want only bars can use it on
// every valid index.
CControlBar* CDockBar::GetDockedControlBar(int nPos) const
{
    void* p = m_arrBars[nPos];
    return p && !isPlaceHolder(p) ? static_cast<CControlBar*>(p) : nullptr;
}

// Returns the first slot with this bar, or -1. nPosExclude leaves one slot out of the search.
int CDockBar::FindBar(CControlBar* pBar, int nPosExclude) const
{
    for (int i = 0; i < m_arrBars.GetSize(); ++i)
        if (i != nPosExclude && m_arrBars[i] == pBar) return i;
    return -1;
}

// Hidden bars count too, kept places do not. RemoveControlBar uses this to tell when a floating
// frame has become empty.
int CDockBar::GetDockedCount() const
{
    int n = 0;
    for (int i = 0; i < m_arrBars.GetSize(); ++i)
        if (GetDockedControlBar(i)) ++n;
    return n;
}

int CDockBar::GetDockedVisibleCount() const
{
    int n = 0;
    for (int i = 0; i < m_arrBars.GetSize(); ++i)
        if (CControlBar* b = GetDockedControlBar(i); b && b->IsVisible()) ++n;
    return n;
}

// Finds the slot from the rectangle's top left corner, in client coordinates. Take [null, A, B,
// null] with A and B at heights 0 to 26 and lefts 0 and 100: a bar dropped at left 50, top 10 goes
// to index 2, between them. At top -5 it gets a row of its own before theirs.
int CDockBar::Insert(CControlBar* pBar, CRect rect, CPoint)
{
    const bool horz = !(m_dwStyle & CBRS_ORIENT_VERT);
    const int across = horz ? rect.top : rect.left, along = horz ? rect.left : rect.top;
    int rowStart = 1;
    // Runs one step past the end so that a last row without a closing null is examined too.
    for (int i = 1; i <= m_arrBars.GetSize(); ++i) {
        if (i < m_arrBars.GetSize() && m_arrBars[i]) continue;
        // The row [rowStart, i): its extent across from its visible bars.
        int lo = 0x7FFFFFFF, hi = -0x7FFFFFFF;
        for (int j = rowStart; j < i; ++j)
            if (CControlBar* b = GetDockedControlBar(j); b && b != pBar && b->IsVisible()) {
                CRect r = rectInParent(b->m_hWnd);
                lo = std::min(lo, int(horz ? r.top : r.left));
                hi = std::max(hi, int(horz ? r.bottom : r.right));
            }
        // With no visible bar in the row, lo stays above hi, so the row has no position to compare
        // with and is passed over.
        if (lo <= hi && i > rowStart) {
            if (across < lo) {
                // A row of its own before this one.
                m_arrBars.InsertAt(rowStart, nullptr);
                // Inserted at the same index as the null before it, the bar ends up in front, and
                // the null closes its new row.
                m_arrBars.InsertAt(rowStart, pBar);
                return rowStart;
            }
            if (across < hi) {
                // If no bar starts further along, the new one goes to the end of the row.
                int at = i;
                for (int j = rowStart; j < i; ++j)
                    if (CControlBar* b = GetDockedControlBar(j); b && b != pBar && b->IsVisible()) {
                        CRect r = rectInParent(b->m_hWnd);
                        if (int(horz ? r.left : r.top) > along) {
                            at = j;
                            break;
                        }
                    }
                m_arrBars.InsertAt(at, pBar);
                return at;
            }
        }
        rowStart = i + 1;
    }
    // After every row.
    if (m_arrBars[m_arrBars.GetUpperBound()]) m_arrBars.Add(nullptr);
    int at = m_arrBars.Add(pBar);
    // The closing null keeps a later addition from landing in this bar's row.
    m_arrBars.Add(nullptr);
    return at;
}

// Moves a bar here from wherever it is docked. lpRect is in screen coordinates and chooses row and
// place; null puts the bar in a new last row. No layout is run, so the caller has to see to one
// before the rows are final.
void CDockBar::DockControlBar(CControlBar* pBar, LPCRECT lpRect)
{
    if (!pBar || !pBar->m_hWnd || !m_hWnd) return;
    CDockBar* old = pBar->m_pDockBar;
    CRect rect;
    if (lpRect) {
        rect = *lpRect;
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    }
    // The bar changes parent before the old dock bar lets it go: a floating
    // frame left empty closes with its children.
    CRect size;
    // Only the size is used, so the change of parent that follows does not matter to it.
    pBar->GetWindowRect(&size);
    if (pBar->GetParent() != this) ::SetParent(pBar->m_hWnd, m_hWnd);
    if (old == this)
        RemoveControlBar(pBar);
    else if (old)
        old->RemoveControlBar(pBar);
    // A kept place of this bar here is taken by the bar itself.
    for (int i = m_arrBars.GetUpperBound(); i >= 0; --i)
        if (isPlaceHolder(m_arrBars[i]) && reinterpret_cast<std::uintptr_t>(m_arrBars[i]) == UINT(pBar->GetDlgCtrlID()))
            m_arrBars.RemoveAt(i);
    // A floating dock bar draws no grippers, so its bars get no room for one.
    int grip = (!m_bFloating && (pBar->m_dwStyle & CBRS_GRIPPER)) ? KV_GRIPPER_SIZE : 0;
    const bool horz = !(m_dwStyle & CBRS_ORIENT_VERT);
    CPoint at(0, 0);
    if (lpRect) {
        Insert(pBar, rect, rect.CenterPoint());
        at = rect.TopLeft();
        (horz ? at.x : at.y) += grip;
    } else {
        if (m_arrBars[m_arrBars.GetUpperBound()]) m_arrBars.Add(nullptr);
        m_arrBars.Add(pBar);
        m_arrBars.Add(nullptr);
        (horz ? at.x : at.y) = grip;
    }
    pBar->m_pDockBar = this;
    pBar->m_pDockSite = m_pDockSite;
    // The bar takes over this side's alignment and loses that of its old place; the floating flag
    // follows the kind of dock bar.
    pBar->m_dwStyle = (pBar->m_dwStyle & ~DWORD(CBRS_ALIGN_ANY | CBRS_FLOATING)) | (m_dwStyle & CBRS_ALIGN_ANY) |
                      (m_bFloating ? CBRS_FLOATING : 0);
    // Where it lies is the place it keeps in its row.
    ::SetWindowPos(pBar->m_hWnd, nullptr, at.x, at.y, size.Width(), size.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (!m_bFloating && pBar->m_pDockContext) {
        pBar->m_pDockContext->m_uMRUDockID = UINT(GetDlgCtrlID());
        // The remembered place starts at the gripper, not at the window behind it.
        CPoint lead = at;
        (horz ? lead.x : lead.y) -= grip;
        pBar->m_pDockContext->m_rectMRUDockPos = CRect(lead, size.Size());
    }
}

// Returns FALSE if the bar is not here. With nAddPlaceHolder equal to 1 its control ID stays in
// the slot and keeps both place and row, provided the ID fits the range isPlaceHolder recognises.
BOOL CDockBar::RemoveControlBar(CControlBar* pBar, int nPosExclude, int nAddPlaceHolder)
{
    int pos = FindBar(pBar, nPosExclude);
    if (pos < 0) return FALSE;
    if (nAddPlaceHolder == 1 && pBar->m_hWnd && pBar->GetDlgCtrlID() > 0 && pBar->GetDlgCtrlID() < 0x10000) {
        m_arrBars[pos] = reinterpret_cast<void*>(std::uintptr_t(UINT(pBar->GetDlgCtrlID())));
    } else {
        // Removing A from [null, A, null, B, null] leaves two nulls side by side; dropping the
        // first gives [null, B, null], so no empty row remains.
        m_arrBars.RemoveAt(pos);
        // A row left empty goes with its end.
        if (pos > 0 && !m_arrBars[pos - 1] && (pos >= m_arrBars.GetSize() || !m_arrBars[pos]))
            m_arrBars.RemoveAt(pos - 1);
        // Dropping a row end can take the leading null as well, so it is put back.
        if (m_arrBars.GetSize() == 0 || m_arrBars[0]) m_arrBars.InsertAt(0, nullptr);
    }
    // The bar may already belong to another dock bar, whose pointer must stay.
    if (pBar->m_pDockBar == this) pBar->m_pDockBar = nullptr;
    if (m_bFloating && GetDockedCount() == 0 && m_hWnd) {
        // The frame goes once the message that emptied it is done.
        if (CWnd* frame = GetParent()) {
            frame->ShowWindow(SW_HIDE);
            frame->PostMessage(WM_CLOSE);
        }
    }
    return TRUE;
}

// Measures the rows and, unless m_bLayoutQuery is set, also moves the bars. The result is the
// thickness of all lines together and the length of the longest, or 32767 for the length when
// stretching.
CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    const bool horz = m_bFloating ? !(m_dwStyle & CBRS_ORIENT_VERT) : bool(bHorz);
    CRect room = m_rectLayout;
    if (room.IsRectEmpty() && m_pDockSite && m_pDockSite->m_hWnd) m_pDockSite->GetClientRect(&room);
    const int maxLen = horz ? room.Width() : room.Height();
    AFX_SIZEPARENTPARAMS layout;
    // The null handle of a query switches off each step below that moves windows or updates stored
    // places and grippers.
    layout.hDWP = m_bLayoutQuery ? nullptr : ::BeginDeferWindowPos(m_arrBars.GetSize());
    if (layout.hDWP) m_grippers.clear();

    // lead and len run along the row and include the gripper; size is that of the bar's window
    // alone.
    struct Item {
        CControlBar* bar;
        int lead, len, grip;
        CSize size;
    };
    int thickAt = 0, longest = 0;
    int rowStart = 0;
    for (int i = 0; i <= m_arrBars.GetSize(); ++i) {
        if (i < m_arrBars.GetSize() && m_arrBars[i]) continue;
        std::vector<Item> row;
        for (int j = rowStart; j < i; ++j) {
            CControlBar* b = GetDockedControlBar(j);
            if (!b) continue;
            // Must precede the visibility test, since a pending show or hide decides whether the
            // bar takes part.
            if (layout.hDWP) b->RecalcDelayShow(&layout);
            if (!b->IsVisible()) continue;
            const bool dynamic = (b->m_dwStyle & CBRS_SIZE_DYNAMIC) != 0;
            DWORD mode = m_bFloating ? (LM_HORZ | LM_MRUWIDTH) : horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK;
            CSize sz = dynamic ? b->CalcDynamicLayout(-1, mode) : b->CalcFixedLayout(FALSE, horz);
            int grip = (!m_bFloating && (b->m_dwStyle & CBRS_GRIPPER)) ? KV_GRIPPER_SIZE : 0;
            CRect now = rectInParent(b->m_hWnd);
            // The current window position is the bar's wish for its place; the gripper in front is
            // subtracted to get its lead.
            int preferred = int(horz ? now.left : now.top) - grip;
            row.push_back({b, preferred, int(horz ? sz.cx : sz.cy) + grip, grip, sz});
        }
        rowStart = i + 1;
        if (row.empty()) continue;
        // A row longer than the room wraps: a bar that cannot fit even with
        // those before it pushed back starts a line of its own below.
        std::vector<std::vector<Item>> lines(1);
        int used = 0;
        for (Item& it : row) {
            // Lengths alone decide about wrapping, as gaps can still be closed. A floating frame
            // has no limit, and the first bar of a line stays even if it is too long.
            if (!m_bFloating && !lines.back().empty() && used + it.len > maxLen) {
                lines.emplace_back();
                used = 0;
                // The old position belonged to the line above, so the bar starts at the edge.
                it.lead = 0;
            }
            lines.back().push_back(it);
            used += it.len;
        }
        for (std::vector<Item>& line : lines) {
            // Each bar keeps its place unless the one before pushes it on.
            int pos = 0;
            for (Item& it : line) {
                // With wishes 0 and 60 and a first bar 100 long, the second moves to 100. In a
                // floating frame the bars simply follow one another.
                it.lead = m_bFloating ? pos : std::max(pos, it.lead);
                pos = it.lead + it.len;
            }
            if (!m_bFloating && pos > maxLen) {
                // Pushed back from the end as far as the bars before allow.
                int limit = maxLen;
                // In a room of 300, bars of length 100 at 50 and 250 would end at 350. Going
                // backwards, the second moves to 200 and the first can stay at 50.
                for (size_t k = line.size(); k-- > 0;) {
                    line[k].lead = std::min(line[k].lead, limit - line[k].len);
                    limit = line[k].lead;
                }
                // A single bar of 400 in that room would now start at -100; this pass brings it
                // back to 0 and lets it run over the end.
                int floor = 0;
                for (Item& it : line) {
                    it.lead = std::max(it.lead, floor);
                    floor = it.lead + it.len;
                }
                pos = floor;
            }
            // A bar alone in its line that sizes neither itself nor by a fixed
            // size may stretch along it.
            if (line.size() == 1 && !m_bFloating && !(line[0].bar->m_dwStyle & (CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED))) {
                // A length of 32767 is how a bar says that it takes all the room there is, as
                // CDialogBar does. pos is left alone, so the stretch does not enter into the
                // longest line returned.
                CSize big = line[0].bar->CalcFixedLayout(TRUE, horz);
                if ((horz ? big.cx : big.cy) >= 32767) line[0].len = std::max(line[0].len, maxLen - line[0].lead);
            }
            int thick = 0;
            for (Item& it : line) {
                int t = horz ? it.size.cy : it.size.cx;
                thick = std::max(thick, t);
                // The window begins behind its gripper and keeps its own thickness, even if
                // another bar makes the line thicker.
                CRect r = horz ? CRect(it.lead + it.grip, thickAt, it.lead + it.len, thickAt + t)
                               : CRect(thickAt, it.lead + it.grip, thickAt + t, it.lead + it.len);
                if (layout.hDWP) {
                    // The place it is docked at, to dock it there again after floating.
                    if (!m_bFloating && it.bar->m_pDockContext) {
                        CDockContext* ctx = it.bar->m_pDockContext;
                        ctx->m_uMRUDockID = UINT(GetDlgCtrlID());
                        ctx->m_rectMRUDockPos = horz ? CRect(it.lead, thickAt, it.lead + it.len, thickAt + t)
                                                     : CRect(thickAt, it.lead, thickAt + t, it.lead + it.len);
                    }
                    // Bars already in place are left out, which spares them a needless move.
                    if (r != rectInParent(it.bar->m_hWnd))
                        layout.hDWP = ::DeferWindowPos(layout.hDWP, it.bar->m_hWnd, nullptr, r.left, r.top, r.Width(),
                                                       r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
                    if (it.grip)
                        m_grippers.emplace_back(it.bar, horz ? CRect(it.lead, thickAt, it.lead + it.grip, thickAt + t)
                                                             : CRect(thickAt, it.lead, thickAt + t, it.lead + it.grip));
                }
            }
            longest = std::max(longest, pos);
            thickAt += thick;
        }
    }
    if (layout.hDWP) {
        ::EndDeferWindowPos(layout.hDWP);
        // The grippers are painted on the dock bar itself, so they must be redrawn when they may
        // have moved.
        Invalidate();
    }
    if (horz) return CSize(bStretch ? 32767 : longest, thickAt);
    return CSize(thickAt, bStretch ? 32767 : longest);
}

void CDockBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

// The array goes back to its initial single null, so the object can be created again if it does
// not delete itself. That deletion has to come last.
void CDockBar::PostNcDestroy()
{
    // The bars still in the slots are no longer docked anywhere.
    for (int i = 0; i < m_arrBars.GetSize(); ++i)
        if (CControlBar* b = GetDockedControlBar(i); b && b->m_pDockBar == this) b->m_pDockBar = nullptr;
    m_arrBars.RemoveAll();
    m_arrBars.Add(nullptr);
    CControlBar::PostNcDestroy();
    if (m_bAutoDelete) delete this;
}

CControlBar* CDockBar::gripperAt(CPoint pt) const
{
    for (const auto& [bar, r] : m_grippers)
        if (r.PtInRect(pt) && FindBar(bar) >= 0 && bar->IsVisible()) return bar;
    return nullptr;
}

void CDockBar::paintGrippers(HDC dc) const
{
    for (const auto& [bar, r] : m_grippers) {
        if (FindBar(bar) < 0 || !bar->IsVisible()) continue;
        // Two raised ridges along the bar's thickness.
        const bool horz = !(m_dwStyle & CBRS_ORIENT_VERT);
        for (int k = 0; k < 2; ++k) {
            // For a gripper starting at 0 the ridges cover 2 to 5 and 5 to 8, and stop 3 pixels
            // short of both ends.
            RECT ridge = horz ? RECT{r.left + 2 + 3 * k, r.top + 3, r.left + 5 + 3 * k, r.bottom - 3}
                              : RECT{r.left + 3, r.top + 2 + 3 * k, r.right - 3, r.top + 5 + 3 * k};
            ::DrawEdge(dc, &ridge, BDR_RAISEDINNER, BF_RECT);
        }
    }
}

BOOL CDockBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    // WM_PAINT fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        CRect all;
        GetClientRect(&all);
        ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
        paintGrippers(dc);
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        CControlBar* bar = gripperAt(pt);
        // Clicks beside a gripper, or on one whose bar has no dock context, go on to the base
        // class.
        if (!bar || !bar->m_pDockContext) break;
        if (message == WM_LBUTTONDBLCLK) {
            bar->m_pDockContext->ToggleDocking();
        } else {
            ::ClientToScreen(m_hWnd, &pt);
            // gripperAt needed client coordinates, while the drag is given the point converted to
            // the screen.
            bar->m_pDockContext->StartDrag(pt);
        }
        *pResult = 0;
        return TRUE;
    }
    default: break;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}
