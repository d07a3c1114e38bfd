// Thin wrappers of the standard and common controls and of menus: a
// control made by Create or taken over by DDX_Control / SubclassDlgItem
// answers the same messages as the bare window.
#pragma once

#include "mfc/gdiobj.h"
#include "mfc/wnd.h"
#include "win/commctrl.h"

#include <vector>

// As in the framework they follow, each class's Create takes its own
// arguments and hides CWnd::Create: these classes are made with theirs only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

#define KV_CONTROL_CREATE(cls)                                                                                         \
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)                                           \
    {                                                                                                                  \
        return CWnd::Create(cls, nullptr, dwStyle, rect, pParentWnd, nID);                                             \
    }

class KV_MFC_API CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCSTR text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
    {
        // Qualified because the plain name finds this class's own five-argument Create, which
        // hides the base's.
        return CWnd::Create(WC_BUTTONA, text, dwStyle, rect, pParentWnd, nID);
    }
    // 0 is unchecked, 1 checked and 2 the indeterminate state of a three-state button, so a
    // nonzero result does not always mean checked.
    int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
    void SetCheck(int n) { SendMessage(BM_SETCHECK, WPARAM(n)); }
    UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
    // The low 16 bits of a window style belong to the control's class, the high ones to the WS_
    // flags. A tab-stop check box with style 0x50010003 gives 0x0003, BS_AUTOCHECKBOX.
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFFu; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class KV_MFC_API CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    // The macro passes null as the window text, so the control starts without one; an initial text
    // has to be set after Create.
    KV_CONTROL_CREATE(WC_EDITA)
    void SetLimitText(UINT n) { SendMessage(EM_LIMITTEXT, n); }
    UINT GetLimitText() const { return UINT(SendMessage(EM_GETLIMITTEXT)); }
    void SetSel(int start, int end, BOOL noScroll = FALSE)
    {
        // A start of 0 with an end of -1 selects the whole text; a start of -1 removes the
        // selection.
        SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
        (void)noScroll;
    }
    void GetSel(int& start, int& end) const
    {
        // The positions come back through pointers because the message's return value has only 16
        // bits for each. The message writes DWORDs, hence these locals rather than the caller's
        // ints; they start at zero so that an unanswered message yields 0, 0.
        DWORD s = 0, e = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = int(s), end = int(e);
    }
    // Without a selection the text goes in at the caret. By default the replacement cannot be
    // undone by the user; pass TRUE for an edit that should be.
    void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE)
    {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    BOOL SetReadOnly(BOOL ro = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, ro)); }
    BOOL GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL m = TRUE) { SendMessage(EM_SETMODIFY, m); }
};

class KV_MFC_API CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // 0xFFFF is the customary id of statics that nobody looks up; give a real id to one that must
    // be found later with GetDlgItem.
    BOOL Create(LPCSTR text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF)
    {
        return CWnd::Create(WC_STATICA, text, dwStyle, rect, pParentWnd, nID);
    }
    // Gives back the icon shown before, or null; the control does not take over the new handle, so
    // whoever loaded it keeps it valid while it is shown.
    HICON SetIcon(HICON h) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(h))); }
    HBITMAP SetBitmap(HBITMAP h)
    {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(h)));
    }
};

// The list box's messages answer LB_ERR (-1) on failure and the int wrappers hand it on unchanged,
// so test an index before using it.
class KV_MFC_API CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    KV_CONTROL_CREATE(WC_LISTBOXA)
    int AddString(LPCSTR s) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int InsertString(int i, LPCSTR s)
    {
        // An index of -1 appends. Unlike AddString, this does not sort, even in a box with
        // LBS_SORT, so mixing the two can break the order.
        return int(SendMessage(LB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(s)));
    }
    int DeleteString(UINT i) { return int(SendMessage(LB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int i) { return int(SendMessage(LB_SETCURSEL, WPARAM(i))); }
    int GetSel(int i) const { return int(SendMessage(LB_GETSEL, WPARAM(i))); }
    // For multiple-selection boxes; SetCurSel serves the single-selection ones. The message takes
    // the flag in wParam and the index in lParam, the reverse of its neighbours, and an index of
    // -1 applies the flag to all items.
    int SetSel(int i, BOOL on = TRUE) { return int(SendMessage(LB_SETSEL, on, LPARAM(i))); }
    int GetText(int i, CString& out) const;
    // A failure arrives as LB_ERR converted to DWORD_PTR, all bits set, and so looks the same as a
    // stored value of -1.
    DWORD_PTR GetItemData(int i) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(i))); }
    int SetItemData(int i, DWORD_PTR d) { return int(SendMessage(LB_SETITEMDATA, WPARAM(i), LPARAM(d))); }
    // The search begins after start and wraps round to the top, so -1 searches from the first
    // item. The whole string must match, without regard to case.
    int FindStringExact(int start, LPCSTR s) const
    {
        return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(s)));
    }
};

// A list box with a check box before each item: owner-drawn with strings.
// A click on the box (or Space) changes the check of an enabled item and
// tells the parent CLBN_CHKCHANGE. The check state lives in the item data;
// GetItemData / SetItemData of this class reach the caller's value.
#define CLBN_CHKCHANGE 40

// GetItemData and SetItemData hide the base's versions but do not override them, since those are
// not virtual. A call through a CListBox pointer or reference, or a bare LB_SETITEMDATA, reaches
// the raw item data and would overwrite the check state's place.
class KV_MFC_API CCheckListBox : public CListBox {
    DECLARE_DYNAMIC(CCheckListBox)
public:
    CCheckListBox() = default;
    ~CCheckListBox() override;
    // Adds LBS_OWNERDRAWFIXED and LBS_HASSTRINGS to the style.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // BS_AUTOCHECKBOX (checked, unchecked) or BS_AUTO3STATE (and indeterminate).
    void SetCheckStyle(UINT nStyle) { m_nStyle = nStyle; }
    UINT GetCheckStyle() const { return m_nStyle; }
    void SetCheck(int nIndex, int nCheck);
    int GetCheck(int nIndex) const;
    void Enable(int nIndex, BOOL bEnabled = TRUE);
    BOOL IsEnabled(int nIndex) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    // The check box's square at the left of an item (drawing and hit tests
    // ask it; a derived box may watch what it gives).
    virtual CRect OnGetCheckPosition(CRect rectItem) const;

    // Owner-draw requests go to a control's parent; this hook lets the control answer them itself
    // when the parent passes them back.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnDestroy();
    // The handlers above are not virtual: messages reach them through the class's message map, so
    // a new handler needs an entry there as well as a declaration here.
    DECLARE_MESSAGE_MAP()

private:
    // Left incomplete here, so the blocks can be held only by pointer and their contents can
    // change without changing this class's layout.
    struct ItemState;
    // Being const, this cannot record a new block in m_states; a path that may have to add one
    // needs a non-const function such as stateFor.
    ItemState* state(int nIndex) const;
    ItemState* stateFor(int nIndex);
    void toggle(int nIndex);
    void freeStates();
    UINT m_nStyle = BS_AUTOCHECKBOX;
    // Raw pointers: removing an entry or clearing the vector frees no block, so each must be
    // deleted before its entry goes.
    std::vector<ItemState*> m_states; // every block this box handed out
};

class KV_MFC_API CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    KV_CONTROL_CREATE(WC_COMBOBOXA)
    int AddString(LPCSTR s) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int InsertString(int i, LPCSTR s)
    {
        return int(SendMessage(CB_INSERTSTRING, WPARAM(i), reinterpret_cast<LPARAM>(s)));
    }
    int DeleteString(UINT i) { return int(SendMessage(CB_DELETESTRING, i)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
    // An index of -1 clears the selection, and the message then answers CB_ERR although it worked.
    // A selection made this way sends the parent no CBN_SELCHANGE.
    int SetCurSel(int i) { return int(SendMessage(CB_SETCURSEL, WPARAM(i))); }
    void GetLBText(int i, CString& out) const;
    DWORD_PTR GetItemData(int i) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(i))); }
    int SetItemData(int i, DWORD_PTR d) { return int(SendMessage(CB_SETITEMDATA, WPARAM(i), LPARAM(d))); }
    int FindStringExact(int start, LPCSTR s) const
    {
        return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(start), reinterpret_cast<LPARAM>(s)));
    }
    // Matches items that begin with s, where FindStringExact needs the whole string, and also
    // selects the one found. With no match it gives CB_ERR and the selection stays as it was.
    int SelectString(int start, LPCSTR s)
    {
        return int(SendMessage(CB_SELECTSTRING, WPARAM(start), reinterpret_cast<LPARAM>(s)));
    }
};

class KV_MFC_API CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    KV_CONTROL_CREATE(WC_SCROLLBARA)
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    // The leading :: is needed, since the member of the same name would otherwise be found first.
    // SB_CTL says that the handle is itself a scroll bar, not a window with bars along its edges.
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void SetScrollRange(int lo, int hi, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, lo, hi, redraw); }
    BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw); }
    BOOL GetScrollInfo(LPSCROLLINFO si) const { return ::GetScrollInfo(m_hWnd, SB_CTL, si); }
};

class KV_MFC_API CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    KV_CONTROL_CREATE(TRACKBAR_CLASSA)
    int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
    // The TRUE is the redraw flag: the thumb moves on screen at once, not just in the control's
    // state.
    void SetPos(int p) { SendMessage(TBM_SETPOS, TRUE, p); }
    // Both ends travel in one LPARAM, lo in the low 16 bits and hi in the high, so each must fit
    // in 16 bits: 0 to 100 is sent as 0x00640000.
    void SetRange(int lo, int hi, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(lo, hi)); }
    int GetRangeMin() const { return int(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return int(SendMessage(TBM_GETRANGEMAX)); }
    void SetTicFreq(int f) { SendMessage(TBM_SETTICFREQ, WPARAM(f)); }
};

class KV_MFC_API CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    KV_CONTROL_CREATE(PROGRESS_CLASSA)
    void SetRange32(int lo, int hi) { SendMessage(PBM_SETRANGE32, WPARAM(lo), LPARAM(hi)); }
    // Returns the position before the change, not the new one.
    int SetPos(int p) { return int(SendMessage(PBM_SETPOS, WPARAM(p))); }
    int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
    // Advances by the amount given to SetStep, 10 if none was set, and starts over from the low
    // end once the range is passed. The result is again the earlier position.
    int StepIt() { return int(SendMessage(PBM_STEPIT)); }
    int SetStep(int s) { return int(SendMessage(PBM_SETSTEP, WPARAM(s))); }
};

class KV_MFC_API CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    KV_CONTROL_CREATE(UPDOWN_CLASSA)
    CWnd* SetBuddy(CWnd* buddy)
    {
        // buddy is dereferenced, so it must not be null. The message answers with the previous
        // buddy's handle, which FromHandle turns into a CWnd.
        return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->m_hWnd))));
    }
    // The up arrow moves towards hi, so a hi below lo makes it count down.
    void SetRange32(int lo, int hi) { SendMessage(UDM_SETRANGE32, WPARAM(lo), LPARAM(hi)); }
    int GetPos32() const { return int(SendMessage(UDM_GETPOS32)); }
    int SetPos32(int p) { return int(SendMessage(UDM_SETPOS32, 0, LPARAM(p))); }
};

class KV_MFC_API CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    KV_CONTROL_CREATE(WC_TABCONTROLA)
    int InsertItem(int i, LPCSTR text)
    {
        // The mask names the fields that count; the zeroed rest, image and item data included, is
        // ignored. The const_cast only suits the structure's type, as inserting does not write to
        // the text.
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(text);
        return int(SendMessage(TCM_INSERTITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&item)));
    }
    int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
    int SetCurSel(int i) { return int(SendMessage(TCM_SETCURSEL, WPARAM(i))); }
    int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
    BOOL DeleteAllItems() { return BOOL(SendMessage(TCM_DELETEALLITEMS)); }
    // Rewrites r in place. TRUE turns a wanted page area into the tab control's window rectangle;
    // FALSE turns the window rectangle into the area left for the page.
    void AdjustRect(BOOL larger, LPRECT r) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(r)); }
};

class KV_MFC_API CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    KV_CONTROL_CREATE(WC_TREEVIEWA)
    HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST)
    {
        // Only TVIF_TEXT is set, so the item gets no image or data of its own. The defaults add it
        // as the last top-level item; the result is null when the insertion fails.
        TVINSERTSTRUCTA is{};
        is.hParent = parent;
        is.hInsertAfter = after;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<char*>(text);
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
    }
    // Deleting the special handle TVI_ROOT removes every item in the tree, so handles kept from
    // earlier InsertItem calls are no longer valid.
    BOOL DeleteAllItems() { return BOOL(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))); }
    UINT GetCount() const { return UINT(SendMessage(TVM_GETCOUNT)); }
    HTREEITEM GetSelectedItem() const
    {
        // The caret item is the tree's term for the selected one; null when nothing is selected.
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0));
    }
    // Passing null leaves the tree with no selection.
    BOOL SelectItem(HTREEITEM h) { return BOOL(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h))); }
    BOOL Expand(HTREEITEM h, UINT code) { return BOOL(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(h))); }
};

class KV_MFC_API CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    KV_CONTROL_CREATE(WC_LISTVIEWA)
    int InsertColumn(int i, LPCSTR heading, int format = LVCFMT_LEFT, int width = -1)
    {
        LVCOLUMNA c{};
        // The default width of -1 leaves LVCF_WIDTH out of the mask, so the -1 stored in cx is not
        // read. A width of 0 does count and makes a column that cannot be seen.
        c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0u);
        c.fmt = format;
        c.cx = width;
        c.pszText = const_cast<char*>(heading);
        return int(SendMessage(LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&c)));
    }
    int InsertItem(int i, LPCSTR text)
    {
        // Makes the row with its first column's text; SetItemText fills the others. Use the
        // returned index afterwards, since a sorting list may place the row somewhere other than
        // i.
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = const_cast<char*>(text);
        return int(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    }
    BOOL SetItemText(int i, int sub, LPCSTR text)
    {
        // This message takes the row from wParam and reads only iSubItem and the text, so no mask
        // is set. A sub of 0 is the row's own label.
        LVITEMA it{};
        it.iSubItem = sub;
        it.pszText = const_cast<char*>(text);
        return BOOL(SendMessage(LVM_SETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&it)));
    }
    CString GetItemText(int i, int sub) const;
    int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
    BOOL DeleteAllItems() { return BOOL(SendMessage(LVM_DELETEALLITEMS)); }
    // The search starts after start, so -1 begins with row 0. To walk the selected rows, pass
    // LVNI_SELECTED and feed each result back in until -1 comes.
    int GetNextItem(int start, int flags) const { return int(SendMessage(LVM_GETNEXTITEM, WPARAM(start), flags)); }
};

class KV_MFC_API CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    KV_CONTROL_CREATE(WC_HEADERA)
    int GetItemCount() const { return int(SendMessage(HDM_GETITEMCOUNT)); }
    int InsertItem(int pos, HDITEMA* item)
    {
        return int(SendMessage(HDM_INSERTITEMA, WPARAM(pos), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int pos) { return BOOL(SendMessage(HDM_DELETEITEM, WPARAM(pos))); }
    // The caller's mask chooses what is fetched. For HDI_TEXT, pszText must point to the caller's
    // buffer and cchTextMax give its size beforehand.
    BOOL GetItem(int pos, HDITEMA* item) const
    {
        return BOOL(SendMessage(HDM_GETITEMA, WPARAM(pos), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int pos, HDITEMA* item)
    {
        return BOOL(SendMessage(HDM_SETITEMA, WPARAM(pos), reinterpret_cast<LPARAM>(item)));
    }
    BOOL GetItemRect(int pos, LPRECT r) const
    {
        return BOOL(SendMessage(HDM_GETITEMRECT, WPARAM(pos), reinterpret_cast<LPARAM>(r)));
    }
};

class KV_MFC_API CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    // A tip for a child control of the parent.
    BOOL AddTool(CWnd* pWnd, LPCSTR text);
    void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, on); }
    int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
    // The tip text of a child control given to AddTool.
    void GetText(CString& str, CWnd* pWnd) const;
    void UpdateTipText(LPCSTR text, CWnd* pWnd);
    void DelTool(CWnd* pWnd);
    // A tool of a rectangle of pWnd's client area, numbered nIDTool; the
    // owner relays pWnd's mouse messages (RelayEvent).
    BOOL AddTool(CWnd* pWnd, LPCSTR text, LPCRECT lpRectTool, UINT_PTR nIDTool);
    // dwDuration is not a time: it selects which delay to set, one of the TTDT_ values. iTime is
    // the milliseconds and travels in the low 16 bits, so it must fit there.
    void SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0)); }
    // The tip window does not see mouse messages meant for other windows; without this relay a
    // tool that depends on it never shows its tip.
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
};

// An owner-drawn push button that shows one of up to four bitmaps (normal,
// selected, focused, disabled); only the normal one is required.
class KV_MFC_API CBitmapButton : public CButton {
    DECLARE_DYNAMIC(CBitmapButton)
public:
    BOOL LoadBitmaps(LPCSTR lpszBitmapResource, LPCSTR lpszBitmapResourceSel = nullptr,
                     LPCSTR lpszBitmapResourceFocus = nullptr, LPCSTR lpszBitmapResourceDisabled = nullptr);
    // An id of 0, like a null name in the other overload, stands for a state without a bitmap of
    // its own.
    BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                     UINT nIDBitmapResourceDisabled = 0);
    // The button made as large as its normal bitmap.
    void SizeToContent();
    // Virtual so that a derived button can paint itself. The structure and its device context are
    // good only during the draw request, so keep neither.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CBitmap m_bitmap;
    CBitmap m_bitmapSel;
    CBitmap m_bitmapFocus;
    CBitmap m_bitmapDisabled;
};

// Owns its handle and destroys it at the end, which is why copying is deleted: two copies would
// destroy the same list.
class KV_MFC_API CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow)
    {
        // The held handle is tested first, so a second Create returns FALSE without replacing the
        // list. A failed creation leaves null, and Create can be tried again.
        return !m_hImageList && (m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow)) != nullptr;
    }
    BOOL DeleteImageList()
    {
        if (!m_hImageList) return FALSE;
        BOOL ok = ::ImageList_Destroy(m_hImageList);
        // Cleared whatever the result, so that the destructor does not destroy the same handle
        // again and Create can be used anew.
        m_hImageList = nullptr;
        return ok;
    }
    // Pixels of the mask colour become transparent. The list copies the image, so the bitmap
    // remains the caller's to delete; the result is the new image's index, or -1.
    int Add(HBITMAP bmp, COLORREF mask) { return ::ImageList_AddMasked(m_hImageList, bmp, mask); }
    // Replacing at index -1 means appending, and the icon too is copied.
    int Add(HICON icon) { return ::ImageList_ReplaceIcon(m_hImageList, -1, icon); }
    int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
    BOOL Draw(HDC dc, int i, POINT pt, UINT style) { return ::ImageList_Draw(m_hImageList, i, dc, pt.x, pt.y, style); }
};

// A menu handle, owned unless detached.
class KV_MFC_API CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL LoadMenu(UINT id);
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    // Takes ownership only on TRUE. FALSE means a menu is already held or h is null, and h then
    // stays the caller's.
    BOOL Attach(HMENU h)
    {
        if (m_hMenu || !h) return FALSE;
        m_hMenu = h;
        return TRUE;
    }
    // Gives up ownership: the destructor no longer destroys the menu. Needed once a window or
    // another menu has taken the handle.
    HMENU Detach()
    {
        HMENU h = m_hMenu;
        m_hMenu = nullptr;
        return h;
    }
    BOOL DestroyMenu()
    {
        if (!m_hMenu) return FALSE;
        // Detach empties the member before the handle is destroyed, so a later call, the
        // destructor's included, finds null and does nothing.
        return ::DestroyMenu(Detach());
    }
    // With MF_POPUP, id carries a submenu's handle, and that submenu then belongs to this menu. If
    // another CMenu holds it, Detach it there, or it is destroyed twice. The defaults serve
    // AppendMenu(MF_SEPARATOR).
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr)
    {
        return ::AppendMenuA(m_hMenu, flags, id, text);
    }
    // pos is a command id under MF_BYCOMMAND, which is 0 and so the default reading, and an index
    // only with MF_BYPOSITION. Deleting an item that opens a submenu destroys the submenu too.
    BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
    UINT CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
    // A missing item is reported as -1, which becomes 0xFFFFFFFF through the cast; otherwise the
    // result is the item's earlier state.
    UINT EnableMenuItem(UINT id, UINT enable) { return UINT(::EnableMenuItem(m_hMenu, id, enable)); }
    UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // An item that opens a submenu has no command id and gives 0xFFFFFFFF.
    UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
    // The submenu stays owned by this menu.
    HMENU GetSubMenu(int pos) const { return ::GetSubMenu(m_hMenu, pos); }
    // x and y are screen coordinates, so convert a client point first. With TPM_RETURNCMD in flags
    // the result is the chosen command's id, 0 when none was chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner)
    {
        return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, nullptr);
    }
};

// The About boxes' link: a static text that opens its address in the
// desktop's browser when clicked.
class KV_MFC_API CHyperLink : public CStatic {
    DECLARE_DYNAMIC(CHyperLink)
public:
    // Sets only the address to open; the text shown is the window's own and has to be set
    // separately.
    void SetURL(LPCSTR url) { m_strURL = url; }
    const CString& GetURL() const { return m_strURL; }
    // xdg-open with the address as its one argument (no shell); FALSE when it does not start.
    BOOL Open() const;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CString m_strURL;
};

#pragma GCC diagnostic pop
