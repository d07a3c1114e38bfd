// The address box (see shell_combo.h).
#include "views/shell_combo.h"

#include "common/browser_state.h"
#include "document/doc.h"
#include "views/folder_tree.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/com.h"

namespace kme {

IMPLEMENT_DYNAMIC(CShellComboBox, CComboBox)

BOOL CShellComboBox::PreCreateWindow(CREATESTRUCTA& cs)
{
    // The style asked for by the creator is replaced as a whole, not added to.
    cs.style = LONG(kAddressBoxStyle);
    return CComboBox::PreCreateWindow(cs);
}

// Null without a document, so callers have to check the result.
CKAdresarView* CShellComboBox::tree() const
{
    return m_doc ? m_doc->TreeView() : nullptr;
}

// The image list is the tree's and is only borrowed. It is fetched again when the list is filled
// and before an entry is drawn, so a list the tree has exchanged is picked up.
void CShellComboBox::takeImages()
{
    CKAdresarView* t = tree();
    m_images = t && t->m_hWnd ? reinterpret_cast<HIMAGELIST>(t->SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL)) : nullptr;
}

// Null for an index outside the list, which includes the -1 that GetCurSel gives when nothing is
// chosen.
ComboItemData* CShellComboBox::Entry(int index) const
{
    const LRESULT data = SendMessage(CB_GETITEMDATA, WPARAM(index));
    return data == CB_ERR ? nullptr : reinterpret_cast<ComboItemData*>(data);
}

// Appends when the position is negative, otherwise inserts there. Each entry carries its own
// allocated record as item data; once attached, it is freed by the WM_DELETEITEM handling in
// OnChildNotify.
int CShellComboBox::addEntry(int at, HTREEITEM item, int indent, int permanent)
{
    CKAdresarView* t = tree();
    if (!t) return -1;
    auto* d = static_cast<ComboItemData*>(CoTaskMemAlloc(sizeof(ComboItemData)));
    if (!d) return -1;
    char text[MAX_PATH] = {};
    TVITEMA it{};
    it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    t->SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    *d = ComboItemData{item, it.iImage, it.iSelectedImage, indent, permanent};
    const int index = at < 0 ? AddString(text) : InsertString(at, text);
    if (index < 0) {
        // The record was not attached to an entry, so no WM_DELETEITEM will come to free it.
        CoTaskMemFree(d);
        return -1;
    }
    SetItemData(index, reinterpret_cast<DWORD_PTR>(d));
    return index;
}

void CShellComboBox::FillTopLevel()
{
    ResetContent();
    takeImages();
    CKAdresarView* t = tree();
    if (!t) return;
    ShellTreeFiller& f = t->Filler();
    const HTREEITEM first = f.Child(nullptr);
    if (!first) return;
    // The first root and its children at indent 10 come before the other roots at indent 0. These
    // entries are permanent, so RemoveTemporary leaves them.
    addEntry(-1, first, 0, 1);
    for (HTREEITEM c = f.Child(first); c; c = f.Next(c)) addEntry(-1, c, 10, 1);
    for (HTREEITEM c = f.Next(first); c; c = f.Next(c)) addEntry(-1, c, 0, 1);
}

void CShellComboBox::RemoveTemporary()
{
    // Going backwards keeps the remaining indexes valid, since a deletion moves up only the
    // entries behind it.
    for (int i = GetCount() - 1; i >= 0; --i)
        if (ComboItemData* d = Entry(i); d && !d->permanent) DeleteString(UINT(i));
}

int CShellComboBox::FindItem(HTREEITEM item) const
{
    for (int i = GetCount() - 1; i >= 0; --i)
        if (ComboItemData* d = Entry(i); d && d->treeItem == item) return i;
    return -1;
}

void CShellComboBox::InsertPath(HTREEITEM item)
{
    CKAdresarView* t = tree();
    if (!t || !item) return;
    ShellTreeFiller& f = t->Filler();
    int levels = 1;
    HTREEITEM ancestor = f.Parent(item);
    int found = -1;
    // Climbs to the nearest ancestor that is already listed, counting the levels between it and
    // the item.
    while (ancestor) {
        found = FindItem(ancestor);
        if (found >= 0) break;
        ancestor = f.Parent(ancestor);
        ++levels;
    }
    // With no listed ancestor there is no place for the path, and both list and selection stay as
    // they are.
    if (found < 0) return;
    const int at = found + 1;
    // For an item two levels below an entry with indent 10 the indent is 10 + 10 * 2 = 30. Its
    // parent then goes in with 20 at the same position and pushes the item down, so the order
    // becomes ancestor, parent, item.
    int indent = Entry(found)->indent + 10 * levels;
    addEntry(at, item, indent, 0);
    for (HTREEITEM p = f.Parent(item); p && p != ancestor; p = f.Parent(p)) {
        indent -= 10;
        addEntry(at, p, indent, 0);
    }
    // The index is looked up now because the insertions above have moved the item.
    SetCurSel(FindItem(item));
}

void CShellComboBox::drawEntry(const DRAWITEMSTRUCT& d)
{
    // The id is -1 when there is no entry to draw, as in an empty box.
    if (int(d.itemID) < 0) return;
    ComboItemData* e = Entry(int(d.itemID));
    const bool selected = (d.itemState & ODS_SELECTED) != 0;
    const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    HBRUSH brush = ::CreateSolidBrush(back);
    ::FillRect(d.hDC, &d.rcItem, brush);
    ::DeleteObject(brush);
    ::SetBkColor(d.hDC, back);
    ::SetTextColor(d.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (!e) return;
    CKAdresarView* t = tree();
    // The icons are asked for again so that the entry follows changes in the tree; if the tree
    // does not answer, the stored ones are used.
    if (t && t->m_hWnd) {
        TVITEMA it{};
        it.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        it.hItem = e->treeItem;
        if (t->SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) {
            e->image = it.iImage;
            e->selectedImage = it.iSelectedImage;
        }
    }
    // The folder selected in the tree gets its selected icon, whichever entry is highlighted in
    // the list.
    const bool open = t && t->Filler().Selected() == e->treeItem;
    const int icon = open ? e->selectedImage : e->image;
    CString text;
    if (SendMessage(CB_GETLBTEXTLEN, d.itemID) == CB_ERR || icon == -1) return;
    GetLBText(int(d.itemID), text);
    int left = d.rcItem.left;
    // The closed box shows its entry without the indent. In the list, an indent of 20 puts the
    // icon 22 and the text 43 pixels from the left edge.
    if (!(d.itemState & ODS_COMBOBOXEDIT)) left += e->indent;
    if (m_images) ImageList_Draw(m_images, icon, d.hDC, left + 2, d.rcItem.top, ILD_TRANSPARENT);
    ::TextOutA(d.hDC, left + 23, d.rcItem.top, text, text.GetLength());
}

void CShellComboBox::chooseCurrent()
{
    // While the list is open the highlight may wander without moving the tree; the choice is taken
    // when CBN_CLOSEUP arrives with the list closed. With a closed list a change by key takes
    // effect at once.
    if (SendMessage(CB_GETDROPPEDSTATE)) return;
    ComboItemData* e = Entry(GetCurSel());
    CKAdresarView* t = tree();
    if (!e || !t) return;
    // Moving the tree's caret goes through its normal selection handling, which makes the folder
    // the current one.
    t->SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(e->treeItem));
    t->Invalidate();
}

BOOL CShellComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: {
        takeImages();
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) drawEntry(*d);
        // The focus frame is drawn by XOR, so it comes after the entry, and a second call at the
        // same place removes it.
        if (d->itemAction & ODA_FOCUS) ::DrawFocusRect(d->hDC, &d->rcItem);
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
        if (pResult) *pResult = TRUE;
        return TRUE;
    case WM_DELETEITEM:
        // Arrives for entries removed by DeleteString or ResetContent and when the box is
        // destroyed, so those calls need not free the records themselves.
        CoTaskMemFree(reinterpret_cast<void*>(reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->itemData));
        return FALSE;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == CBN_CLOSEUP) {
            chooseCurrent();
            return FALSE;
        }
        break;
    default: break;
    }
    return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CShellComboBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == kMsgCloseList) {
        SendMessage(CB_SHOWDROPDOWN, FALSE);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    // Over a closed list the wheel would step through the entries and so switch folders; the main
    // window gets the message instead. An open list scrolls as usual.
    if (message == WM_MOUSEWHEEL && !SendMessage(CB_GETDROPPEDSTATE)) {
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
            main->PostMessage(message, wParam, lParam);
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CComboBox::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CShellComboBox::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN) {
        // Escape goes on to the main window only when there is no open list for it to close.
        if (msg->wParam == VK_ESCAPE && !SendMessage(CB_GETDROPPEDSTATE) && !State().serverMode)
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_ESCAPE);
        // Closing is posted, so the key itself is handled first. The CBN_CLOSEUP that follows
        // leads to chooseCurrent.
        if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE) PostMessage(kMsgCloseList);
    }
    return CComboBox::PreTranslateMessage(msg);
}

} // namespace kme
