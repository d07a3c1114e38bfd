// Control, menu and drawing-object wrappers.
#include "mfc/app.h"
#include "mfc/controls.h"
#include "mfc/gdiobj.h"
#include "mfc/testing.h"
#include "spawn.h"

#include "win/arith.h"
#include "win/gdi_text.h"

#include <algorithm>
#include <cstdio>

// Wraps controls, menus and drawing objects as thin objects over their handles, mostly by sending
// the control's own messages and copying the answers out. The check list box does more: it keeps a
// block for an item in the list box's item-data slot, lists its blocks in m_states, and draws rows
// when the parent reflects owner-draw messages to OnChildNotify. The bitmap button draws itself by
// the same route. The DC classes pair each way of getting a DC with its own way of giving it back,
// and detach the handle before the base destructor could delete it.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CHyperLink, CStatic)
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CClientDC)

int CListBox::GetText(int i, CString& out) const
{
    // The length is asked first; a negative answer means the index was refused, and it is returned
    // with out emptied.
    int n = int(SendMessage(LB_GETTEXTLEN, WPARAM(i)));
    if (n < 0) {
        out.Empty();
        return n;
    }
    // One extra byte holds the terminator. ReleaseBuffer then sets the length to what was copied,
    // or to 0 when the second message fails.
    char* p = out.GetBuffer(n + 1);
    int r = int(SendMessage(LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(p)));
    out.ReleaseBuffer(r < 0 ? 0 : r);
    return r;
}

// ---- check list box ------------------------------------------------------------------------------------

struct CCheckListBox::ItemState {
    int check = BST_UNCHECKED;
    BOOL enabled = TRUE;
    // The caller's own item value. The block's address takes up the list box's slot, so the value
    // has to live here.
    DWORD_PTR data = 0;
};

BEGIN_MESSAGE_MAP(CCheckListBox, CListBox)
ON_WM_LBUTTONDOWN()
ON_WM_CHAR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CCheckListBox::~CCheckListBox()
{
    // The items go with the window (their blocks are ours), unless another owner keeps it.
    if (m_hWnd && !m_pfnSuper && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
    // Frees the blocks that no WM_DELETEITEM has removed from m_states.
    freeStates();
}

// The rows are drawn here, so the fixed owner-draw style is forced and the variable one, which
// excludes it, is cleared. LBS_HASSTRINGS makes the list box keep the texts that the drawing reads
// back through GetText.
BOOL CCheckListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    dwStyle = (dwStyle & ~DWORD(LBS_OWNERDRAWVARIABLE)) | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    return CListBox::Create(dwStyle, rect, pParentWnd, nID);
}

void CCheckListBox::freeStates()
{
    for (ItemState* s : m_states) delete s;
    m_states.clear();
}

// Looks a block up without making one. Null means the item still has its defaults, which the
// callers supply: unchecked and enabled.
CCheckListBox::ItemState* CCheckListBox::state(int nIndex) const
{
    LRESULT d = SendMessage(LB_GETITEMDATA, WPARAM(nIndex));
    if (d == LB_ERR || d == 0) return nullptr;
    auto* s = reinterpret_cast<ItemState*>(d);
    // Only a block this box handed out is read; any other value is a foreign one.
    return std::find(m_states.begin(), m_states.end(), s) != m_states.end() ? s : nullptr;
}

// Gives the item's block and makes it on first need. The value that was in the slot moves into
// data, so GetItemData goes on returning it. Null means a bad index or a slot that could not be
// set.
CCheckListBox::ItemState* CCheckListBox::stateFor(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
    if (ItemState* s = state(nIndex)) return s;
    auto* s = new ItemState;
    LRESULT old = SendMessage(LB_GETITEMDATA, WPARAM(nIndex));
    s->data = old == LB_ERR ? 0 : DWORD_PTR(old);
    if (SendMessage(LB_SETITEMDATA, WPARAM(nIndex), reinterpret_cast<LPARAM>(s)) == LB_ERR) {
        delete s;
        return nullptr;
    }
    // Recorded only once the list box has taken the pointer, so m_states holds no block that was
    // deleted on failure.
    m_states.push_back(s);
    return s;
}

void CCheckListBox::SetCheck(int nIndex, int nCheck)
{
    // The third state is accepted only under a three-state style; elsewhere the call changes
    // nothing.
    if (nCheck == BST_INDETERMINATE && m_nStyle != BS_AUTO3STATE && m_nStyle != BS_3STATE) return;
    if (ItemState* s = stateFor(nIndex)) {
        s->check = nCheck;
        CRect r;
        if (SendMessage(LB_GETITEMRECT, WPARAM(nIndex), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
            ::InvalidateRect(m_hWnd, &r, FALSE);
    }
}

int CCheckListBox::GetCheck(int nIndex) const
{
    ItemState* s = state(nIndex);
    return s ? s->check : BST_UNCHECKED;
}

void CCheckListBox::Enable(int nIndex, BOOL bEnabled)
{
    if (ItemState* s = stateFor(nIndex)) {
        s->enabled = bEnabled;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

BOOL CCheckListBox::IsEnabled(int nIndex) const
{
    ItemState* s = state(nIndex);
    // An item without a block counts as enabled, provided the index is in range.
    return s ? s->enabled : (nIndex >= 0 && nIndex < GetCount());
}

DWORD_PTR CCheckListBox::GetItemData(int nIndex) const
{
    if (ItemState* s = state(nIndex)) return s->data;
    LRESULT d = SendMessage(LB_GETITEMDATA, WPARAM(nIndex));
    return d == LB_ERR ? DWORD_PTR(LB_ERR) : DWORD_PTR(d);
}

// Goes through a block even for an item that was never checked. Writing the raw value into the
// slot would overwrite the pointer of an item that has one and lose its check state.
int CCheckListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    ItemState* s = stateFor(nIndex);
    if (!s) return LB_ERR;
    s->data = dwItemData;
    return 0;
}

// The square is at most 13 pixels, centred in height and 2 pixels from the left. For a row from 30
// to 45 with its left at 0, side is 13 and top is 30 + (15 - 13) / 2 = 31, so the box runs from
// (2, 31) to (15, 44).
CRect CCheckListBox::OnGetCheckPosition(CRect rectItem) const
{
    int side = std::min(rectItem.Height(), 13);
    int top = rectItem.top + (rectItem.Height() - side) / 2;
    return CRect(rectItem.left + 2, top, rectItem.left + 2 + side, top + side);
}

// The path for clicks and the space key. It tells the parent through CLBN_CHKCHANGE, which a
// direct SetCheck does not do.
void CCheckListBox::toggle(int nIndex)
{
    if (!IsEnabled(nIndex)) return;
    int c = GetCheck(nIndex);
    // BS_AUTO3STATE cycles 0, 1, 2, 0. With other styles a checked item is cleared and anything
    // else becomes checked, so an indeterminate one turns checked.
    int next = m_nStyle == BS_AUTO3STATE ? (c + 1) % 3 : (c == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    SetCheck(nIndex, next);
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE),
                       reinterpret_cast<LPARAM>(m_hWnd));
}

void CCheckListBox::OnLButtonDown(UINT, CPoint point)
{
    // The low word is the nearest item, and the high word is non-zero when the point lies outside
    // the items, so a click below the last row toggles nothing.
    LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    int index = int(LOWORD(hit));
    if (!HIWORD(hit)) {
        CRect item;
        SendMessage(LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item));
        CRect box = OnGetCheckPosition(item);
        // The box and the gap around it take the click; the text selects.
        if (point.x < box.right + 2) {
            // The list box handles the click first, so its selection work is done before the
            // parent hears of the toggle.
            Default();
            toggle(index);
            return;
        }
    }
    Default();
}

void CCheckListBox::OnChar(UINT nChar, UINT, UINT)
{
    // The space is consumed even with no current item; other characters go on to the list box.
    if (nChar == ' ') {
        int sel = GetCurSel();
        if (sel >= 0) toggle(sel);
        return;
    }
    Default();
}

void CCheckListBox::OnDestroy()
{
    Default();
}

BOOL CCheckListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // An item number of -1 comes from an empty list; there is no row to draw.
        if (int(d->itemID) < 0) return TRUE;
        CRect rc(d->rcItem);
        bool selected = (d->itemState & ODS_SELECTED) != 0;
        ItemState* s = state(int(d->itemID));
        // A row is greyed when either its own item or the whole list box is disabled.
        bool enabled = (!s || s->enabled) && ::IsWindowEnabled(m_hWnd);
        HBRUSH back = ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        ::FillRect(d->hDC, &rc, back);
        CRect box = OnGetCheckPosition(rc);
        UINT st = DFCS_BUTTONCHECK;
        if (s && s->check == BST_CHECKED) st |= DFCS_CHECKED;
        // This assignment replaces the plain check-box kind instead of adding to it, because the
        // three-state button is a different kind of frame control.
        if (s && s->check == BST_INDETERMINATE) st = DFCS_BUTTON3STATE | DFCS_CHECKED;
        if (!enabled) st |= DFCS_INACTIVE;
        ::DrawFrameControl(d->hDC, &box, DFC_BUTTON, st);
        CString text;
        GetText(int(d->itemID), text);
        CRect tr(box.right + 4, rc.top, rc.right, rc.bottom);
        // The DC belongs to the sender, so the mode and text colour are kept and put back after
        // the text.
        int mode = ::SetBkMode(d->hDC, TRANSPARENT);
        COLORREF fg = ::SetTextColor(d->hDC, ::GetSysColor(!enabled   ? COLOR_GRAYTEXT
                                                           : selected ? COLOR_HIGHLIGHTTEXT
                                                                      : COLOR_WINDOWTEXT));
        ::DrawTextA(d->hDC, text, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SetTextColor(d->hDC, fg);
        ::SetBkMode(d->hDC, mode);
        if (d->itemState & ODS_FOCUS) ::DrawFocusRect(d->hDC, &rc);
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        HDC dc = ::GetDC(m_hWnd);
        TEXTMETRICA tm{};
        ::GetTextMetricsA(dc, &tm);
        ::ReleaseDC(m_hWnd, dc);
        // At least 15 pixels, which leaves the 13-pixel box one pixel above and below. A font 16
        // high gives 18; one 11 high gives 15.
        m->itemHeight = UINT(std::max<LONG>(tm.tmHeight + 2, 15));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    case WM_DELETEITEM: {
        auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        // The item data may be a foreign value, so it is only compared as an address until
        // m_states confirms it. Erasing the entry keeps freeStates from deleting the block a
        // second time.
        auto* s = reinterpret_cast<ItemState*>(d->itemData);
        auto it = std::find(m_states.begin(), m_states.end(), s);
        if (it != m_states.end()) {
            delete s;
            m_states.erase(it);
        }
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    default: return CListBox::OnChildNotify(message, wParam, lParam, pResult);
    }
}

// Works as CListBox::GetText does, but reports a refused index only through an empty string.
void CComboBox::GetLBText(int i, CString& out) const
{
    int n = int(SendMessage(CB_GETLBTEXTLEN, WPARAM(i)));
    if (n < 0) {
        out.Empty();
        return;
    }
    char* p = out.GetBuffer(n + 1);
    int r = int(SendMessage(CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(p)));
    out.ReleaseBuffer(r < 0 ? 0 : r);
}

CString CListCtrl::GetItemText(int i, int sub) const
{
    // Holds 1023 characters and the terminator; longer text is cut. Zeroed, so a message that
    // writes nothing yields an empty string.
    char buf[1024] = {};
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = int(sizeof buf);
    SendMessage(LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    return CString(buf);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, 0, 0, 0, 0,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR text)
{
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // The tool is a whole window, named by its handle in uId, and TTF_SUBCLASS lets the tip
    // control watch that window's mouse messages itself. pWnd must not be null here.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = ::GetParent(pWnd->m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    ti.lpszText = const_cast<char*>(text);
    return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

namespace {
// Builds the same hwnd and uId pair that the whole-window AddTool registers. The tip control finds
// a tool by that pair, so the two must stay in step or the text and delete calls miss their tool.
TOOLINFOA toolOf(CWnd* pWnd)
{
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = pWnd ? ::GetParent(pWnd->m_hWnd) : nullptr;
    ti.uId = pWnd ? reinterpret_cast<UINT_PTR>(pWnd->m_hWnd) : 0;
    return ti;
}
} // namespace

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd) const
{
    char buf[1024] = {};
    TOOLINFOA ti = toolOf(pWnd);
    ti.lpszText = buf;
    SendMessage(TTM_GETTEXTA, sizeof buf, reinterpret_cast<LPARAM>(&ti));
    str = buf;
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* pWnd)
{
    TOOLINFOA ti = toolOf(pWnd);
    ti.lpszText = const_cast<char*>(text);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::DelTool(CWnd* pWnd)
{
    TOOLINFOA ti = toolOf(pWnd);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR text, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    // With neither a rectangle nor an id, the tool is the whole window.
    if (!lpRectTool && nIDTool == 0) return AddTool(pWnd, text);
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // Here hwnd is the window itself and uId a plain number, so one window can hold several tools.
    // Without TTF_SUBCLASS the tip control learns of the mouse only from messages relayed to it.
    ti.hwnd = pWnd->m_hWnd;
    ti.uId = nIDTool;
    if (lpRectTool)
        ti.rect = *lpRectTool;
    else
        ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    ti.lpszText = const_cast<char*>(text);
    return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

// ---- the bitmap button ----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CBitmapButton::LoadBitmaps(LPCSTR normal, LPCSTR selected, LPCSTR focused, LPCSTR disabled)
{
    // The old images go first, so even a failed load leaves none of the previous set behind.
    for (CBitmap* b : {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled}) b->DeleteObject();
    HINSTANCE res = AfxGetResourceHandle();
    // Only the normal image is required. Another that was asked for and fails turns the result
    // FALSE, but those already loaded stay in use.
    if (!m_bitmap.Attach(::LoadBitmapA(res, normal))) return FALSE;
    BOOL all = TRUE;
    if (selected && !m_bitmapSel.Attach(::LoadBitmapA(res, selected))) all = FALSE;
    if (focused && !m_bitmapFocus.Attach(::LoadBitmapA(res, focused))) all = FALSE;
    if (disabled && !m_bitmapDisabled.Attach(::LoadBitmapA(res, disabled))) all = FALSE;
    return all;
}

BOOL CBitmapButton::LoadBitmaps(UINT normal, UINT selected, UINT focused, UINT disabled)
{
    // An id of 0 becomes a null name, which stands for an image not asked for.
    return LoadBitmaps(MAKEINTRESOURCEA(normal), selected ? MAKEINTRESOURCEA(selected) : nullptr,
                       focused ? MAKEINTRESOURCEA(focused) : nullptr, disabled ? MAKEINTRESOURCEA(disabled) : nullptr);
}

void CBitmapButton::SizeToContent()
{
    BITMAP bm{};
    if (!m_bitmap.m_hObject || !::GetObjectA(m_bitmap.m_hObject, sizeof bm, &bm)) return;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // The first state that is set and has an image wins: selected, then focus, then disabled,
    // otherwise normal. A pressed, focused button without a selected image therefore shows the
    // focus one.
    HBITMAP use = static_cast<HBITMAP>(m_bitmap.m_hObject);
    if ((lpDIS->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject)
        use = static_cast<HBITMAP>(m_bitmapSel.m_hObject);
    else if ((lpDIS->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject)
        use = static_cast<HBITMAP>(m_bitmapFocus.m_hObject);
    else if ((lpDIS->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
        use = static_cast<HBITMAP>(m_bitmapDisabled.m_hObject);
    if (!use) return;
    HDC memory = ::CreateCompatibleDC(lpDIS->hDC);
    // The old bitmap is selected back before the memory DC is deleted, so the button's image is
    // free to be selected or deleted later. The copy is not scaled: it starts at the image's top
    // left.
    HGDIOBJ old = ::SelectObject(memory, use);
    const RECT& r = lpDIS->rcItem;
    ::BitBlt(lpDIS->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

BOOL CBitmapButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CMenu::LoadMenu(UINT id)
{
    return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CHyperLink::Open() const
{
    // An empty address starts no program.
    if (m_strURL.IsEmpty()) return FALSE;
    return kvfx::spawnProgram({"xdg-open", m_strURL.str()});
}

BOOL CHyperLink::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The link opens when the button is released over it. Both messages handled here stop at this
    // point and write through pResult, which must not be null.
    if (message == WM_LBUTTONUP) {
        Open();
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
        *pResult = TRUE;
        return TRUE;
    }
    return CStatic::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- drawing objects ---------------------------------------------------------------------------------------

BOOL CFont::CreatePointFont(int tenthsOfPoint, LPCSTR face, HDC hdc)
{
    HDC screen = hdc ? hdc : ::GetDC(nullptr);
    LOGFONTA lf{};
    // 720 is 72 points per inch times ten. 120 tenths at 96 pixels per inch give 16, and the minus
    // sign asks for character height instead of cell height.
    lf.lfHeight = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face ? face : "");
    // Only the screen DC taken above is released; the caller's stays with the caller.
    if (!hdc) ::ReleaseDC(nullptr, screen);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

CDC::~CDC()
{
    // Deletes a DC still attached. The derived classes detach theirs first, because a DC from
    // BeginPaint or GetDC is given back, not deleted.
    if (m_hDC && !m_bPrinting) DeleteDC();
}

void CDC::FillSolidRect(const RECT* r, COLORREF c)
{
    // An opaque text call without text fills the rectangle with the background colour, so no brush
    // has to be made.
    COLORREF old = ::SetBkColor(m_hDC, c);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // Keeps the base destructor from deleting the DC that EndPaint has just taken back.
    Detach();
}

// A null window stands for the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    if (m_hDC) ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : CClientDC(nullptr)
{
    // What the base took for the screen goes back; the window's own DC instead.
    ::ReleaseDC(nullptr, Detach());
    // The base destructor releases the DC against m_hWnd, so this must name the window the new DC
    // came from.
    m_hWnd = wnd ? wnd->m_hWnd : nullptr;
    Attach(::GetWindowDC(m_hWnd));
}
