// Control bars: layout along the frame's sides, the toolbar and the status bar.
#include "bar_layout.h"
#include "mfc/dock.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

#include <algorithm>

namespace kvfx {

// Lays control bars along a frame's sides and runs the toolbar and status bar controls as such
// bars. AttachBar ties a control's window to its object and enters it with the frame; layoutBars
// then asks each visible bar for its size and cuts a strip off the frame's rectangle. Idle updates
// arrive as WM_IDLEUPDATECMDUI and go through a CCmdUI subclass that sends a change to the control
// only when something differs. The toolbar keeps its buttons in the control itself, while the
// status bar keeps its panes in m_panes and pushes them out with UpdateParts.
std::vector<CControlBar*> barsOf(HWND parent, UINT first, UINT last)
{
    std::vector<CControlBar*> bars;
    for (HWND h = ::GetWindow(parent, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        UINT id = UINT(::GetDlgCtrlID(h));
        // FromHandlePermanent finds only windows that already have a lasting C++ object, so plain
        // child windows are passed over and the cast below is covered by the class check.
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (id >= first && id <= last && w && w->IsKindOf(RUNTIME_CLASS(CControlBar)))
            bars.push_back(static_cast<CControlBar*>(w));
    }
    return bars;
}

void layoutBars(const std::vector<CControlBar*>& bars, CRect& rc, HDWP hdwp)
{
    AFX_SIZEPARENTPARAMS layout;
    layout.hDWP = hdwp;
    auto place = [&](CControlBar* b, int x, int y, int cx, int cy) {
        // A size query runs the same arithmetic on rc but moves nothing.
        if (!hdwp) return;
        CRect now;
        b->GetWindowRect(&now);
        ::MapWindowPoints(nullptr, ::GetParent(b->m_hWnd), reinterpret_cast<POINT*>(&now), 2);
        // The current place is compared in the parent's coordinates, the ones DeferWindowPos takes
        // for a child. A bar already there is left out of the batch and not moved needlessly.
        if (now == CRect(x, y, x + cx, y + cy)) return;
        layout.hDWP = ::DeferWindowPos(layout.hDWP, b->m_hWnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (CControlBar* b : bars) {
        // A dock bar must know the space left and whether this is a query before CalcFixedLayout
        // is called on it below. The query flag is taken back after the loop.
        if (auto* dock = DYNAMIC_DOWNCAST(CDockBar, b)) {
            dock->m_rectLayout = rc;
            dock->m_bLayoutQuery = hdwp == nullptr;
        }
        // In a query the pending flags stay set; IsVisible already answers as if they had been
        // applied, so both kinds of pass count the same bars.
        if (hdwp) b->RecalcDelayShow(&layout);
        if (!b->IsVisible()) continue;
        DWORD side = b->m_dwStyle & CBRS_ALIGN_ANY;
        // A bar with no side counts as horizontal, matching the default case below that puts it at
        // the top.
        bool horz = side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM || !side;
        CSize sz = b->CalcFixedLayout(TRUE, horz);
        // Order decides who gets the corners. From 0,0,800,600 a top bar 28 high takes the full
        // 800 and leaves top at 28; a left bar 30 wide that follows gets 30 by 572 at 0,28. The
        // length along the side comes from rc, so a bar's own answer for that direction is
        // ignored.
        switch (side) {
        case CBRS_ALIGN_BOTTOM:
            place(b, rc.left, rc.bottom - sz.cy, rc.Width(), sz.cy);
            rc.bottom -= sz.cy;
            break;
        case CBRS_ALIGN_LEFT:
            place(b, rc.left, rc.top, sz.cx, rc.Height());
            rc.left += sz.cx;
            break;
        case CBRS_ALIGN_RIGHT:
            place(b, rc.right - sz.cx, rc.top, sz.cx, rc.Height());
            rc.right -= sz.cx;
            break;
        default:
            place(b, rc.left, rc.top, rc.Width(), sz.cy);
            rc.top += sz.cy;
            break;
        }
        // Bars that want more than is left would turn rc inside out; it is held at empty instead,
        // so later widths and heights are not negative.
        if (rc.bottom < rc.top) rc.bottom = rc.top;
        if (rc.right < rc.left) rc.right = rc.left;
    }
    for (CControlBar* b : bars)
        if (auto* dock = DYNAMIC_DOWNCAST(CDockBar, b)) dock->m_bLayoutQuery = FALSE;
}

} // namespace kvfx

// ---- control bars ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::~CControlBar()
{
    // The dock bar and the frame are told to drop this bar before it goes, so neither is left
    // pointing at a dead object. If the window was destroyed first, PostNcDestroy has done this
    // and cleared both pointers.
    if (m_pDockBar && ::IsWindow(m_pDockBar->m_hWnd)) m_pDockBar->RemoveControlBar(this);
    m_pDockBar = nullptr;
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
    delete m_pDockContext;
}

BOOL CControlBar::AttachBar(HWND hWnd, CWnd* pParent, DWORD dwStyle)
{
    // AttachBar takes charge of hWnd: if subclassing fails the window is destroyed here, and the
    // caller has nothing to clean up.
    if (!hWnd || !SubclassWindow(hWnd)) {
        if (hWnd) ::DestroyWindow(hWnd);
        return FALSE;
    }
    m_dwStyle = dwStyle & CBRS_ALL;
    // Only a frame takes the bar into its layout. Under another kind of parent the bar is attached
    // but left where it was created.
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, pParent)) {
        frame->AddControlBar(this);
        frame->RecalcLayout();
    }
    return TRUE;
}

CSize CControlBar::CalcFixedLayout(BOOL, BOOL)
{
    CRect r;
    GetWindowRect(&r);
    return r.Size();
}

CSize CControlBar::CalcDynamicLayout(int, DWORD nMode)
{
    // The base bar has one size, so the length is ignored and just the stretch and direction bits
    // are passed on.
    return CalcFixedLayout(BOOL(nMode & LM_STRETCH), BOOL(nMode & LM_HORZ));
}

BOOL CControlBar::IsVisible() const
{
    // Answers for the state the bar is about to have: a shown bar with a pending hide is already
    // invisible here, and a hidden one with a pending show already visible.
    if (!m_hWnd || (m_nStateFlags & delayHide)) return FALSE;
    return (m_nStateFlags & delayShow) || (GetStyle() & WS_VISIBLE) != 0;
}

BOOL CControlBar::IsFloating() const
{
    // A dock bar answers for itself; another bar floats when the dock bar holding it does.
    if (IsDockBar()) return static_cast<const CDockBar*>(this)->m_bFloating;
    return m_pDockBar && m_pDockBar->m_bFloating;
}

CFrameWnd* CControlBar::GetDockingFrame() const
{
    if (m_pDockSite) return m_pDockSite;
    return GetParentFrame();
}

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle;
    // Made once and deleted by the destructor; further calls change only the allowed sides.
    if (!m_pDockContext) m_pDockContext = new CDockContext(this);
}

void CControlBar::DelayShow(BOOL bShow)
{
    bool shown = m_hWnd && (GetStyle() & WS_VISIBLE);
    // The last call wins, and only a difference from the present state is recorded. For a hidden
    // bar, TRUE followed by FALSE leaves no flag, so nothing happens at the next layout.
    m_nStateFlags &= ~UINT(delayShow | delayHide);
    if (bShow && !shown) m_nStateFlags |= delayShow;
    if (!bShow && shown) m_nStateFlags |= delayHide;
}

void CControlBar::RecalcDelayShow(AFX_SIZEPARENTPARAMS* lpLayout)
{
    // Without a window the request is kept until there is one to show or hide.
    if (!(m_nStateFlags & (delayShow | delayHide)) || !m_hWnd) return;
    bool shown = (GetStyle() & WS_VISIBLE) != 0;
    UINT flag = 0;
    if ((m_nStateFlags & delayHide) && shown) flag = SWP_HIDEWINDOW;
    if ((m_nStateFlags & delayShow) && !shown) flag = SWP_SHOWWINDOW;
    // Cleared before SetWindowPos, so a layout started from the messages it sends does not repeat
    // the change.
    m_nStateFlags &= ~UINT(delayShow | delayHide);
    if (!flag) return;
    flag |= SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    // Shown or hidden at once, not with the layout's batch: the layout goes
    // on to measure this bar and its row, and a bar whose show waited in the
    // batch would count as hidden until the batch ends.
    (void)lpLayout;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flag);
}

void CControlBar::PostNcDestroy()
{
    if (m_pDockBar && ::IsWindow(m_pDockBar->m_hWnd)) m_pDockBar->RemoveControlBar(this);
    m_pDockBar = nullptr;
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
    m_pDockSite = nullptr;
}

BOOL CControlBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The docking context sees messages first, so it can take mouse and key input during a drag
    // before the control does.
    if (m_pDockContext && m_pDockContext->OnTrackMessage(message, wParam, lParam)) {
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_IDLEUPDATECMDUI) {
        // The commands are asked of the owner if that is a frame, else of the frame the bar is
        // docked to, else of the parent frame. A hidden bar skips the work.
        auto* owner = m_pOwner ? DYNAMIC_DOWNCAST(CFrameWnd, m_pOwner) : nullptr;
        CFrameWnd* target = owner ? owner : m_pDockSite ? m_pDockSite : GetParentFrame();
        if (target && IsWindowVisible()) OnUpdateCmdUI(target, BOOL(wParam));
        *pResult = 0;
        return TRUE;
    }
    if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) return TRUE;
    // What the controls on a bar tell it goes to the frame, as if they sat there.
    if ((message == WM_COMMAND && lParam && reinterpret_cast<HWND>(lParam) != m_hWnd) || message == WM_NOTIFY) {
        // A notification that comes from the bar's own window is not passed on, unlike those of
        // its child controls.
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == m_hWnd) return FALSE;
        // Sent rather than posted, as the lParam of a notification is valid only during the call
        // and the control may need the owner's answer, which goes back through pResult.
        if (CWnd* owner = m_pOwner ? m_pOwner : m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent()) {
            *pResult = owner->SendMessage(message, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- toolbar ---------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {

// Applies a command's state to the toolbar button with the same id; m_pOther is the toolbar.
class ToolCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        UINT state = UINT(m_pOther->SendMessage(TB_GETSTATE, m_nID));
        // The other state bits are carried over, among them TBSTATE_WRAP; dropping them would undo
        // the row breaks set by layoutWith.
        UINT next = bOn ? (state | TBSTATE_ENABLED) : (state & ~UINT(TBSTATE_ENABLED));
        // Updates run whenever the program is idle, so an unchanged state is not sent, which would
        // cost needless repaints.
        if (next != state) m_pOther->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(next, 0));
    }
    void SetCheck(int nCheck) override
    {
        UINT state = UINT(m_pOther->SendMessage(TB_GETSTATE, m_nID));
        // Checked and indeterminate exclude each other: both are cleared first, then 1 or 2 sets
        // its own, and any other value leaves the button unchecked.
        UINT next = state & ~UINT(TBSTATE_CHECKED | TBSTATE_INDETERMINATE);
        if (nCheck == 1) next |= TBSTATE_CHECKED;
        if (nCheck == 2) next |= TBSTATE_INDETERMINATE;
        if (next != state) m_pOther->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(next, 0));
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    // A handler may set a text meant for a menu item; the button keeps its own.
    void SetText(const char*) override {}
};

} // namespace

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, 0, dwStyle, CRect(), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    if (!pParentWnd || m_hWnd) return FALSE;
    // Left to itself the control would dock to the top of its parent and pick its own size. These
    // CCS_ styles stop that, leaving position and size to layoutBars.
    DWORD style = (dwStyle & (WS_CHILD | WS_VISIBLE)) | WS_CHILD | dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NORESIZE |
                  CCS_NODIVIDER | ((dwStyle & CBRS_TOOLTIPS) ? TBSTYLE_TOOLTIPS : 0);
    HWND h = ::CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, style, 0, 0, 100, 28, pParentWnd->m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), AfxGetInstanceHandle(), nullptr);
    if (!h) return FALSE;
    ::SendMessageA(h, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // A side is filled in before AttachBar, because the frame lays the bar out during that call.
    if (!(dwStyle & CBRS_ALIGN_ANY)) dwStyle |= CBRS_ALIGN_TOP;
    return AttachBar(h, pParentWnd, dwStyle);
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    BOOL ok = ::kvLoadToolBarA(m_hWnd, AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    // Other buttons can mean another size, so the frame has to make room again.
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return ok;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    while (GetCount() > 0) SendMessage(TB_DELETEBUTTON, 0);
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b{};
        // Only real buttons use up an image: the ids 100, ID_SEPARATOR, 101 get image 0, none and
        // image 1. A null array gives nIDCount separators, to be filled in later with
        // SetButtonInfo.
        if (lpIDArray && lpIDArray[i] != ID_SEPARATOR) {
            b.idCommand = int(lpIDArray[i]);
            b.iBitmap = image++;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle = TBSTYLE_BUTTON;
        } else {
            b.fsStyle = TBSTYLE_SEP;
        }
        // A failure stops here with the buttons added so far in place and the frame not laid out
        // again.
        if (!SendMessage(TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b))) return FALSE;
    }
    if (m_pDockSite) m_pDockSite->RecalcLayout();
    return TRUE;
}

int CToolBar::GetCount() const
{
    return int(SendMessage(TB_BUTTONCOUNT));
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    return int(SendMessage(TB_COMMANDTOINDEX, nIDFind));
}

UINT CToolBar::GetItemID(int nIndex) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
    return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : UINT(b.idCommand);
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!SendMessage(TB_GETITEMRECT, WPARAM(nIndex), reinterpret_cast<LPARAM>(lpRect))) ::SetRectEmpty(lpRect);
}

// Packs a button's style into the low byte and its state into the next one, with the enabled bit,
// 4, flipped. A plain enabled button gives 0, the same one disabled 0x400, and a checked enabled
// one, state 5, gives 0x100. SetButtonStyle and SetButtonInfo unpack the same form.
UINT CToolBar::GetButtonStyle(int nIndex) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b))) return 0;
    // The state's "enabled" is kept inverted, so that 0 means an enabled button.
    return UINT(b.fsStyle) | (UINT(b.fsState ^ TBSTATE_ENABLED) << 8);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    UINT id = 0, old = 0;
    int image = 0;
    GetButtonInfo(nIndex, id, old, image);
    TBBUTTONINFOA bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
    bi.fsStyle = BYTE(nStyle);
    // Undoes the packing of GetButtonStyle: 0x400 becomes 4, flipped to 0, a disabled button.
    bi.fsState = BYTE((nStyle >> 8) ^ TBSTATE_ENABLED);
    SendMessage(TB_SETBUTTONINFOA, WPARAM(nIndex), reinterpret_cast<LPARAM>(&bi));
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    TBBUTTON b{};
    if (!SendMessage(TB_GETBUTTON, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b))) {
        nID = 0, nStyle = 0, iImage = 0;
        return;
    }
    nID = UINT(b.idCommand);
    // Handed out in packed form, so the values can be changed and passed straight to
    // SetButtonInfo.
    nStyle = GetButtonStyle(nIndex);
    iImage = b.iBitmap;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    // Checked before the delete, so a bad index neither removes nor adds a button.
    if (nIndex < 0 || nIndex >= GetCount()) return;
    // Replaced as a whole: a button may become a separator of a given width
    // (room for a control placed over it) and back.
    TBBUTTON b{};
    b.idCommand = int(nID);
    b.fsStyle = BYTE(nStyle);
    b.fsState = BYTE((nStyle >> 8) ^ TBSTATE_ENABLED);
    b.iBitmap = iImage;
    // Deleting and inserting at the same index keeps the indexes of the other buttons.
    SendMessage(TB_DELETEBUTTON, WPARAM(nIndex));
    SendMessage(TB_INSERTBUTTONA, WPARAM(nIndex), reinterpret_cast<LPARAM>(&b));
    if (m_pDockSite) m_pDockSite->RecalcLayout();
}

BOOL CToolBar::DeleteButton(int nIndex)
{
    BOOL ok = BOOL(SendMessage(TB_DELETEBUTTON, WPARAM(nIndex)));
    if (ok && m_pDockSite) m_pDockSite->RecalcLayout();
    return ok;
}

void CToolBar::SetButtonText(int nIndex, LPCSTR lpszText)
{
    TBBUTTONINFOA bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_BYINDEX | TBIF_TEXT;
    // The structure also serves for reading text, hence the non-const pointer; it is only read
    // here. The frame is not laid out again, so a changed width counts from the next layout on.
    bi.pszText = const_cast<char*>(lpszText ? lpszText : "");
    SendMessage(TB_SETBUTTONINFOA, WPARAM(nIndex), reinterpret_cast<LPARAM>(&bi));
}

// Measures the bar for a given set of row breaks. The control itself does the arithmetic: the
// breaks are written into the button states, the size is asked for, and unless apply is set the
// old states are put back.
CSize CToolBar::layoutWith(const std::vector<bool>& wraps, bool apply)
{
    int n = GetCount();
    std::vector<BYTE> before(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b));
        // The full state is saved, both to restore it later and to change nothing but the wrap
        // bit.
        before[size_t(i)] = b.fsState;
    }
    // States change by index (separators share id 0).
    auto setWrap = [&](int i, bool wrap) {
        BYTE st = before[size_t(i)];
        BYTE next = wrap ? BYTE(st | TBSTATE_WRAP) : BYTE(st & ~TBSTATE_WRAP);
        if (next == st) return;
        TBBUTTONINFOA bi{};
        bi.cbSize = sizeof bi;
        bi.dwMask = TBIF_BYINDEX | TBIF_STATE;
        bi.fsState = next;
        SendMessage(TB_SETBUTTONINFOA, WPARAM(i), reinterpret_cast<LPARAM>(&bi));
    };
    // A button beyond the end of wraps loses its break, so a short or empty vector means one row
    // from there on.
    for (int i = 0; i < n; ++i) setWrap(i, i < int(wraps.size()) && wraps[size_t(i)]);
    SIZE sz{0, 0};
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&sz));
    LRESULT button = SendMessage(TB_GETBUTTONSIZE);
    // A bar without buttons still gets the size of one, so it does not shrink to nothing. The 4 is
    // a margin that wrapsForWidth takes off again: a content of 100 by 22 gives 104 by 26.
    CSize out(std::max(int(sz.cx), int(LOWORD(button))) + 4, std::max(int(sz.cy), int(HIWORD(button))) + 4);
    if (!apply) {
        for (int i = 0; i < n; ++i) {
            TBBUTTON b{};
            SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b));
            // Buttons that measuring did not alter are left alone.
            if (b.fsState == before[size_t(i)]) continue;
            TBBUTTONINFOA bi{};
            bi.cbSize = sizeof bi;
            bi.dwMask = TBIF_BYINDEX | TBIF_STATE;
            bi.fsState = before[size_t(i)];
            SendMessage(TB_SETBUTTONINFOA, WPARAM(i), reinterpret_cast<LPARAM>(&bi));
        }
    }
    return out;
}

// Fills rows greedily and marks the last button of each full row, which is where TBSTATE_WRAP
// belongs. With width 70 the limit is 66, so of three buttons 23 wide the third would reach 69:
// button 1 gets the mark and button 2 starts a new row. Nothing in the control is changed.
std::vector<bool> CToolBar::wrapsForWidth(int width) const
{
    int n = GetCount();
    std::vector<bool> wraps(size_t(n), false);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        CRect r;
        GetItemRect(i, &r);
        int w = r.Width();
        bool sep = GetItemID(i) == ID_SEPARATOR && (GetButtonStyle(i) & TBBS_SEPARATOR);
        // A button wider than the limit still gets a row, since x is 0 at a row's start. A
        // separator may run past the limit but does not start a row.
        if (x > 0 && x + w > width - 4 && !sep && i > 0) {
            wraps[size_t(i - 1)] = true;
            x = 0;
        }
        x += w;
    }
    return wraps;
}

CSize CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // The length -1 marks the frame's own layout, for which CalcDynamicLayout really changes the
    // buttons.
    CSize sz = CalcDynamicLayout(-1, bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
    // Stands for as long as there is room; layoutBars takes the real length from the rectangle it
    // divides.
    if (bStretch) (bHorz ? sz.cx : sz.cy) = 32767;
    return sz;
}

CSize CToolBar::CalcDynamicLayout(int nLength, DWORD nMode)
{
    int n = GetCount();
    // Only the frame's own layout (length -1) and a committed size change
    // the buttons; the other queries leave them as they are.
    bool apply = nLength == -1 || (nMode & LM_COMMIT);
    // Docked at the top or bottom the bar is one row; docked at a side each button ends its row,
    // giving one column.
    if (nMode & LM_HORZDOCK) return layoutWith(std::vector<bool>(size_t(n), false), apply);
    if (nMode & LM_VERTDOCK) return layoutWith(std::vector<bool>(size_t(n), true), apply);
    std::vector<bool> wraps;
    int width = 0;
    if (nMode & LM_MRUWIDTH) {
        // The width left by the last committed layout, so a bar that floats again gets its former
        // shape.
        width = m_nMRUWidth;
        wraps = wrapsForWidth(width);
    } else if (nMode & LM_LENGTHY) {
        // The narrowest wrapping that fits the height; the widest when none does.
        LRESULT button = SendMessage(TB_GETBUTTONSIZE);
        int rowHeight = std::max(1, int(HIWORD(button)));
        // A height of 50 with rows of 22 allows (50 - 4) / 22 = 2 rows. Both lower bounds matter:
        // they avoid a division by zero and keep at least one row.
        int rowsAllowed = std::max(1, (nLength - 4) / rowHeight);
        int total = 0, widest = 0;
        for (int i = 0; i < n; ++i) {
            CRect r;
            GetItemRect(i, &r);
            total += r.Width();
            widest = std::max(widest, int(r.Width()));
        }
        // The starting value holds all buttons in one row, which fits whatever the height.
        width = total + 4;
        // Tries widths from the widest button upward in steps of half its width, and the first
        // that fits wins. Ten buttons 23 wide in two rows: 27, 38 and so on, until 126 holds five
        // per row. The step is at least 1, or the loop might never end.
        for (int w = widest + 4; w <= total + 4; w += std::max(1, widest / 2)) {
            std::vector<bool> trial = wrapsForWidth(w);
            int rows = 1 + int(std::count(trial.begin(), trial.end(), true));
            if (rows <= rowsAllowed) {
                width = w;
                break;
            }
        }
        wraps = wrapsForWidth(width);
    } else {
        width = nLength;
        wraps = wrapsForWidth(width);
    }
    CSize sz = layoutWith(wraps, apply);
    // The measured width is remembered, not the requested one, so asking for it again gives the
    // same rows.
    if (nMode & LM_COMMIT) m_nMRUWidth = sz.cx;
    return sz;
}

BOOL CToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Help mode: a control on the bar stands for its command, and so does a button.
    if (message == WM_HELPHITTEST) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        *pResult = 0;
        HWND child = ::ChildWindowFromPoint(m_hWnd, pt);
        // Controls without a positive id have no command to explain, so the test falls through to
        // the buttons.
        if (child && child != m_hWnd && ::GetDlgCtrlID(child) > 0) {
            *pResult = LRESULT(HID_BASE_COMMAND + UINT(::GetDlgCtrlID(child)));
            return TRUE;
        }
        const auto index = int(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
        TBBUTTON b{};
        if (index >= 0 && SendMessage(TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(&b)) &&
            !(b.fsStyle & TBSTYLE_SEP) && b.idCommand > 0)
            *pResult = LRESULT(HID_BASE_COMMAND + UINT(b.idCommand));
        // Claimed even when nothing was hit; the result is then 0.
        return TRUE;
    }
    // A press between the buttons of a docked or floating bar moves it; a
    // double click there docks or floats it.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && m_pDockContext && m_pDockBar &&
        !(m_pDockContext->m_bDragging)) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // TB_HITTEST gives a negative number off the buttons and on a separator. A press on a
        // button falls through to the control, which would otherwise never see the click.
        if (SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)) < 0) {
            if (message == WM_LBUTTONDBLCLK) {
                m_pDockContext->ToggleDocking();
            } else {
                ::ClientToScreen(m_hWnd, &pt);
                // StartDrag is given the point in screen coordinates, as the bar may move away
                // under the mouse.
                m_pDockContext->StartDrag(pt);
            }
            *pResult = 0;
            return TRUE;
        }
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    ToolCmdUI ui;
    ui.m_pOther = this;
    int n = GetCount();
    ui.m_nIndexMax = UINT(n);
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        // Separators have no command and share an id, so asking for them would be pointless. A
        // failed read, for instance after a handler removed buttons, is skipped as well.
        if (!SendMessage(TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & TBSTYLE_SEP)) continue;
        ui.m_nIndex = UINT(i);
        ui.m_nID = UINT(b.idCommand);
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

// ---- status bar -------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

// Applies a command's state to a status bar pane, found by index. A disabled pane shows no text,
// and a checked one is drawn raised.
class StatusCmdUI : public CCmdUI {
public:
    CStatusBar* bar() const { return static_cast<CStatusBar*>(m_pOther); }
    void Enable(BOOL bOn) override
    {
        m_bEnableChanged = TRUE;
        UINT style = bar()->GetPaneStyle(int(m_nIndex));
        UINT next = bOn ? (style & ~UINT(SBPS_DISABLED)) : (style | SBPS_DISABLED);
        if (next != style) bar()->SetPaneStyle(int(m_nIndex), next);
    }
    void SetCheck(int nCheck) override
    {
        UINT style = bar()->GetPaneStyle(int(m_nIndex));
        UINT next = nCheck ? (style | SBPS_POPOUT) : (style & ~UINT(SBPS_POPOUT));
        if (next != style) bar()->SetPaneStyle(int(m_nIndex), next);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(const char* text) override
    {
        // Compared first, since setting the same text at each idle pass would make the pane
        // flicker.
        if (!(bar()->GetPaneText(int(m_nIndex)) == text)) bar()->SetPaneText(int(m_nIndex), text);
    }
};

// Pixels added to the text width of each pane that does not stretch. UpdateParts uses it both for
// the sum and for the edges, and the two must agree.
constexpr int kPanePadding = 8;

} // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd || m_hWnd) return FALSE;
    // Created aligned to its parent once, to learn its height; the frame lays it out after.
    HWND h = ::CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, WS_CHILD | (dwStyle & WS_VISIBLE), 0, 0, 0, 0,
                               pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)),
                               AfxGetInstanceHandle(), nullptr);
    if (!h) return FALSE;
    RECT r{};
    ::SendMessageA(h, WM_SIZE, 0, 0);
    ::GetWindowRect(h, &r);
    // Measured while the control still sizes itself; the styles added next stop that. From then on
    // CalcFixedLayout reports this height and the frame places the bar.
    m_cyBar = std::max(int(r.bottom - r.top), 16);
    ::SetWindowLongA(h, GWL_STYLE, ::GetWindowLongA(h, GWL_STYLE) | LONG(CCS_NOPARENTALIGN | CCS_NORESIZE));
    if (!(dwStyle & CBRS_ALIGN_ANY)) dwStyle |= CBRS_ALIGN_BOTTOM;
    return AttachBar(h, pParentWnd, dwStyle);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    m_panes.clear();
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ oldFont = nullptr;
    // The texts must be measured in the font the bar draws with, and the DC gets its old font back
    // before it is released.
    if (auto font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT))) oldFont = ::SelectObject(dc, font);
    BOOL ok = TRUE;
    for (int i = 0; i < nIDCount; ++i) {
        Pane p{lpIDArray ? lpIDArray[i] : 0, SBPS_NORMAL, 0, CString()};
        if (p.nID != ID_SEPARATOR) {
            CString text;
            // A missing string makes the result FALSE, but the pane is still added, so the indexes
            // keep matching the array.
            if (!text.LoadString(p.nID)) ok = FALSE;
            SIZE sz{0, 0};
            ::GetTextExtentPoint32A(dc, text, text.GetLength(), &sz);
            // Only the width of the indicator's string is kept; the pane itself starts out empty
            // until a text is set.
            p.cxText = sz.cx;
        } else if (i == 0) {
            // A separator in first place becomes the message area: no border, and as wide as the
            // other panes allow.
            p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
        }
        m_panes.push_back(p);
    }
    if (oldFont) ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    UpdateParts();
    return ok;
}

void CStatusBar::UpdateParts()
{
    if (!m_hWnd || m_panes.empty()) return;
    CRect rc;
    GetClientRect(&rc);
    int fixed = 0, stretch = -1;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // Only the first stretching pane stretches; a further one counts with its fixed width.
        if ((m_panes[i].nStyle & SBPS_STRETCH) && stretch < 0)
            stretch = int(i);
        else
            fixed += m_panes[i].cxText + kPanePadding;
    }
    // With 400 pixels and a stretching pane before two of text width 30, fixed is 2 * 38 = 76 and
    // the first gets 324; the right edges are 324, 362 and 400. In a window too narrow it drops to
    // 0.
    int stretchWidth = std::max(0, rc.Width() - fixed);
    std::vector<int> rights;
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        x += int(i) == stretch ? stretchWidth : m_panes[i].cxText + kPanePadding;
        rights.push_back(x);
    }
    SendMessage(SB_SETPARTS, WPARAM(rights.size()), reinterpret_cast<LPARAM>(rights.data()));
    for (size_t i = 0; i < m_panes.size(); ++i) {
        const Pane& p = m_panes[i];
        // The drawing flags travel in the same word as the part index, so a style change reaches
        // the screen only by sending the text again.
        UINT flags = p.nStyle & (SBT_NOBORDERS | SBT_POPOUT);
        SendMessage(SB_SETTEXTA, WPARAM(i) | flags,
                    reinterpret_cast<LPARAM>((p.nStyle & SBPS_DISABLED) ? "" : static_cast<const char*>(p.text)));
    }
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].nID == nIDFind) return int(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_panes.size() ? m_panes[size_t(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!SendMessage(SB_GETRECT, WPARAM(nIndex), reinterpret_cast<LPARAM>(lpRect))) ::SetRectEmpty(lpRect);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) {
        nID = 0, nStyle = 0, cxWidth = 0;
        return;
    }
    const Pane& p = m_panes[size_t(nIndex)];
    nID = p.nID, nStyle = p.nStyle, cxWidth = p.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) return;
    Pane& p = m_panes[size_t(nIndex)];
    // A negative width would push the edges of later panes backwards, so it counts as 0.
    p.nID = nID, p.nStyle = nStyle, p.cxText = std::max(0, cxWidth);
    UpdateParts();
}

UINT CStatusBar::GetPaneStyle(int nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_panes.size() ? m_panes[size_t(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle)
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) return;
    // A disabled pane is drawn blank but keeps its text in m_panes, so enabling it brings the text
    // back.
    m_panes[size_t(nIndex)].nStyle = nStyle;
    UpdateParts();
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return nIndex >= 0 && size_t(nIndex) < m_panes.size() ? m_panes[size_t(nIndex)].text : CString();
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL)
{
    if (nIndex < 0 || size_t(nIndex) >= m_panes.size()) return FALSE;
    Pane& p = m_panes[size_t(nIndex)];
    // Stored even while the pane is disabled; just the text sent to the control is blank then.
    p.text = lpszNewText;
    UINT flags = p.nStyle & (SBT_NOBORDERS | SBT_POPOUT);
    return BOOL(SendMessage(SB_SETTEXTA, WPARAM(nIndex) | flags,
                            reinterpret_cast<LPARAM>((p.nStyle & SBPS_DISABLED) ? ""
                                                     : lpszNewText              ? lpszNewText
                                                                                : "")));
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL)
{
    // The width means all there is; layoutBars uses the height alone for a bar at the bottom.
    return CSize(32767, m_cyBar);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    StatusCmdUI ui;
    ui.m_pOther = this;
    ui.m_nIndexMax = UINT(m_panes.size());
    for (size_t i = 0; i < m_panes.size(); ++i) {
        // StatusCmdUI works by index, because several panes may have the same id.
        ui.m_nIndex = UINT(i);
        ui.m_nID = m_panes[i].nID;
        // Panes without a handler keep their state.
        ui.DoUpdate(pTarget, FALSE);
    }
}

BOOL CStatusBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The control takes its new size first, then the pane edges are worked out from it. The
    // message ends here and does not reach CControlBar::OnWndMsg.
    if (message == WM_SIZE) {
        *pResult = DefWindowProc(message, wParam, lParam);
        UpdateParts();
        return TRUE;
    }
    return CControlBar::OnWndMsg(message, wParam, lParam, pResult);
}
