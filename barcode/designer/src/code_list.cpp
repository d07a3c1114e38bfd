// The code list: rows of the selected group's bar codes with their sort, the
// details layout of one bar code, the row context menu and the drag of rows
// onto a group of the tree.
#include "barcode/designer/code_list.h"

#include "barcode/bc_common.h"
#include "barcode/designer/designer_dlg.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/text_cut.h"

#include "win/gdi.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Runs at 75 ms for the whole drag. OnTimer tells it from the expand timer by this id, so the two
// values must stay different.
constexpr UINT_PTR kListScrollTimer = 1;
// This is a timer id, not a delay. The one-second wait is passed separately to SetTimer in DragTo.
constexpr UINT_PTR kListExpandTimer = 1000;

// The list control passes the lParam of the two rows being compared, which InsertRowAt sets to the
// row's CodeListRow. Sorting by row index would need a different message.
int CALLBACK CompareRowsCallback(LPARAM a, LPARAM b, LPARAM parameter)
{
    return CompareCodeRows(reinterpret_cast<const CodeListRow*>(a), reinterpret_cast<const CodeListRow*>(b), parameter);
}

// Matches the exact window class, so a null handle or a window of some other class gives false.
// DragTo relies on the null case, because m_underCursor starts out null in each drag.
bool IsTreeWindow(HWND h)
{
    char cls[64] = {};
    return h && ::GetClassNameA(h, cls, sizeof cls) && std::strcmp(cls, WC_TREEVIEWA) == 0;
}

} // namespace

// Descending order comes from swapping the two rows before one shared ascending comparison. A row
// without a record compares equal to anything.
int CompareCodeRows(const CodeListRow* a, const CodeListRow* b, LPARAM parameter)
{
    if (!a || !b) return 0;
    const bool ascending = parameter > 10;
    // Takes the direction back out: 12 becomes key 2 ascending, while 2 stays key 2 descending.
    const LPARAM key = ascending ? parameter - 10 : parameter;
    const CodeListRow* x = ascending ? a : b;
    const CodeListRow* y = ascending ? b : a;
    // Compares bytes, not numbers or locale order: "10" sorts before "9", and "Z" before "a".
    auto text = [](const std::string& p, const std::string& q) {
        const int r = std::strcmp(p.c_str(), q.c_str());
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    };
    switch (key) {
    case 1: return text(x->szName, y->szName);
    case 2: return text(x->szContent, y->szContent);
    case 3: return text(x->szCodeName, y->szCodeName);
    // Compares the numeric date fields instead of the displayed text, so the format of szCreated
    // has no effect on the order. The first differing field decides, from year down to second: 31
    // December 2023 comes before 1 February 2024 on the year alone.
    case 4: {
        const INT fx[6] = {x->iYear, x->iMonth, x->iDay, x->iHour, x->iMinute, x->iSecond};
        const INT fy[6] = {y->iYear, y->iMonth, y->iDay, y->iHour, y->iMinute, y->iSecond};
        for (int i = 0; i < 6; ++i)
            if (fx[i] != fy[i]) return fx[i] < fy[i] ? -1 : 1;
        return 0;
    }
    // Unknown keys make all rows equal. Column -1 arrives here as 0 or 10, since neither value
    // exceeds 10 and neither is a known key.
    default: return 0;
    }
}

// There is no button-down entry for the left button: a drag starts from LVN_BEGINDRAG in
// OnChildNotify, and the mouse move and button-up handlers then carry it on and finish it.
BEGIN_MESSAGE_MAP(CCodeListCtrl, CListCtrl)
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CCodeListCtrl::~CCodeListCtrl()
{
    if (m_expandTimer && m_hWnd) KillTimer(m_expandTimer);
    // EndDrag clears this handle, so it is still set here only when a drag was begun and not
    // ended.
    if (m_dragImage) ::ImageList_Destroy(m_dragImage);
}

// Does nothing when the list has no header yet or the header is already attached, so it may be
// called again. Until it has succeeded, SetSortArrow records the column but draws no arrow.
void CCodeListCtrl::AttachHeader()
{
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (header && !m_header.m_hWnd) m_header.SubclassWindow(header);
}

// Returns the record stored in the row's lParam. The result is null for an index out of range and
// for the rows of the details layout, so callers must check it. The record belongs to the row; do
// not keep the pointer past ClearRows.
CodeListRow* CCodeListCtrl::Row(int index) const
{
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = index;
    if (!SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    return reinterpret_cast<CodeListRow*>(it.lParam);
}

// Frees the records before the rows, because the rows' lParam values are what leads to them. Rows
// of the details layout yield null, which delete accepts. Emptying the list with DeleteAllItems
// alone would leak the records.
BOOL CCodeListCtrl::ClearRows()
{
    const int n = GetItemCount();
    for (int i = 0; i < n; ++i) delete Row(i);
    DeleteAllItems();
    return TRUE;
}

void CCodeListCtrl::DeleteColumns()
{
    // Removes column 0 until the control reports failure, which happens once no column is left.
    // The remaining columns move down after each removal, so the index stays 0.
    while (SendMessage(LVM_DELETECOLUMN, 0)) {}
}

// Rows go in at the top, as a new code's row does; AppendRow puts one at
// the end, for fills that add many in the reverse order.
static void InsertRowAt(CCodeListCtrl& list, const CBarCodeItem& item, int index)
{
    // The initialisers are positional and must follow the member order of CodeListRow. Adding or
    // moving a member there means changing this line too.
    auto* row = new CodeListRow{item.iKey,   item.szName, item.szContent, item.szCodeName, item.szCreated, item.iYear,
                                item.iMonth, item.iDay,   item.iHour,     item.iMinute,    item.iSecond};
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = index;
    it.pszText = const_cast<char*>(row->szName.c_str());
    it.lParam = reinterpret_cast<LPARAM>(row);
    const int at = int(list.SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    // No row took the record, so it is freed here; after a successful insert it belongs to the
    // row.
    if (at < 0) {
        delete row;
        return;
    }
    // Uses the index the control returned, which may differ from the one asked for. Columns 0 to 3
    // hold name, content, code name and creation time, and must match keys 1 to 4 of
    // CompareCodeRows.
    list.SetItemText(at, 1, row->szContent.c_str());
    list.SetItemText(at, 2, row->szCodeName.c_str());
    list.SetItemText(at, 3, row->szCreated.c_str());
}

static void InsertRow(CCodeListCtrl& list, const CBarCodeItem& item)
{
    InsertRowAt(list, item, 0);
}

static void AppendRow(CCodeListCtrl& list, const CBarCodeItem& item)
{
    InsertRowAt(list, item, list.GetItemCount());
}

// The rows of many codes are added in the reverse order at the end and sorted
// once: the order of rows that sort equal is that of adding them one by one
// at the top, at a cost linear in the rows (before the sort).
void CCodeListCtrl::FillAllCodes(const CBarCodeItemList& items)
{
    // Clears before the empty check, so an empty document also leaves an empty list.
    ClearRows();
    if (items.empty()) return;
    // With items A, B, C this appends C, B, A, the same order that inserting A, B and C in turn at
    // the top would give.
    for (auto it = items.rbegin(); it != items.rend(); ++it) AppendRow(*this, *it);
    if (m_owner) SortCodeList(m_owner->SortColumn(), m_owner->SortAscending());
}

// Looks the keys up through a map, so the items are walked once and not once per key. A key
// without an item is skipped, and a key listed twice gives two rows. The map points into items,
// which must not change during the fill.
void CCodeListCtrl::FillCodeRows(const CBarCodeItemList& items, const std::vector<INT>& keys)
{
    ClearRows();
    std::unordered_map<INT, const CBarCodeItem*> byKey;
    byKey.reserve(items.size());
    for (const CBarCodeItem& item : items) byKey.emplace(item.iKey, &item); // the first of a key, as a search finds
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        if (const auto found = byKey.find(*key); found != byKey.end()) AppendRow(*this, *found->second);
    if (m_owner && GetItemCount() > 0) SortCodeList(m_owner->SortColumn(), m_owner->SortAscending());
}

// Adds a row for the first item with this key and sorts the list again by the owner's column and
// direction. Does nothing when no item has the key, and does not check whether the list already
// shows it.
void CCodeListCtrl::AddCodeRow(const CBarCodeItemList& items, INT key)
{
    for (const CBarCodeItem& item : items)
        if (item.iKey == key) {
            InsertRow(*this, item);
            if (m_owner) SortCodeList(m_owner->SortColumn(), m_owner->SortAscending());
            return;
        }
}

// Packs column and direction into the one value the sort callback receives: column 3 gives 4
// descending and 14 ascending. It does not touch the header arrow; SetSortArrow does that.
void CCodeListCtrl::SortCodeList(INT column, BOOL ascending)
{
    SendMessage(LVM_SORTITEMS, WPARAM(column + 1 + (ascending ? 10 : 0)),
                reinterpret_cast<LPARAM>(&CompareRowsCallback));
}

// Moves the arrow without sorting, and returns the column that had it before. A column that
// matches no header item, such as -1, removes the arrow from all of them.
INT CCodeListCtrl::SetSortArrow(INT column, BOOL ascending)
{
    const INT previous = m_header.m_sortColumn;
    m_header.m_sortColumn = column;
    m_header.m_ascending = ascending;
    if (!m_header.m_hWnd) return previous;
    const int n = m_header.GetItemCount();
    for (int i = 0; i < n; ++i) {
        HDITEMA item{};
        item.mask = HDI_FORMAT;
        // Reads the current format first so that clearing and setting the arrow bits keeps the
        // others, such as the text alignment.
        m_header.GetItem(i, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == column) item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        m_header.SetItem(i, &item);
    }
    m_header.Invalidate();
    return previous;
}

std::vector<int> CCodeListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    // Starting from -1 makes the search include row 0. The indexes come out in ascending order, so
    // front() is the topmost selected row, as Drop expects.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) rows.push_back(i);
    return rows;
}

void CCodeListCtrl::SelectRow(int index, bool select)
{
    LVITEMA it{};
    // Focus goes along with selection: deselecting a row also takes the focus from it.
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = select ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
    SendMessage(LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&it));
}

// Handles the list's own notifications, which its parent receives and reflects back here. FALSE
// lets the dialog handle the notification as well, TRUE ends it here.
BOOL CCodeListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_NOTIFY || !m_owner) return FALSE;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
        // Reacts to rows that gain the selection and ignores those that lose it. Selecting a range
        // therefore runs this once for each row added.
        if (GetItemCount() > 0 && (nm->uNewState & LVIS_SELECTED)) {
            m_owner->Code().UpdateItemButtons();
            m_owner->Code().TakeSelectedCode();
        }
        return FALSE; // the dialog may see it too
    }
    if (hdr->code == LVN_BEGINDRAG) {
        POINT p{};
        ::GetCursorPos(&p);
        // Passes the cursor position because the drag code works in screen coordinates, while the
        // notification carries client ones.
        BeginRowsDrag(p);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    (void)wParam;
    return FALSE;
}

// Insert and Delete act as the dialog's add and delete commands and are not passed on to the list;
// other keys keep their normal handling.
void CCodeListCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_owner && nChar == VK_INSERT)
        m_owner->OnAddCode();
    else if (m_owner && nChar == VK_DELETE)
        m_owner->OnDeleteCodes();
    else
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Sets the selection itself before showing the menu, since the list's own handling is not called
// when a row was hit. Ctrl toggles the row, and Shift selects from the selection mark to the row.
void CCodeListCtrl::OnRButtonDown(UINT nFlags, CPoint point)
{
    ::SetFocus(m_hWnd);
    LVHITTESTINFO hit{};
    hit.pt = point;
    const int row = int(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row < 0) {
        CWnd::OnRButtonDown(nFlags, point);
        return;
    }
    const int count = GetItemCount();
    if (nFlags & MK_CONTROL) {
        const bool on = (SendMessage(LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
        SelectRow(row, !on);
    } else if (nFlags & MK_SHIFT) {
        int mark = int(SendMessage(LVM_GETSELECTIONMARK));
        if (mark < 0) mark = 0; // no mark yet: the range starts at the first row
        // Clears everything first, so the range replaces the old selection. With the mark at 5 and
        // a click on row 2, rows 2 to 5 end up selected.
        for (int i = 0; i < count; ++i) SelectRow(i, false);
        for (int i = std::min(mark, row); i <= std::max(mark, row); ++i) SelectRow(i, true);
    } else if (!(SendMessage(LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED) & LVIS_SELECTED)) {
        for (int i = 0; i < count; ++i) SelectRow(i, false);
        // Moves the mark to the clicked row, so a later Shift click extends from here.
        SendMessage(LVM_SETSELECTIONMARK, 0, row);
        SelectRow(row, true);
    }
    const int selected = SelectedCount();
    // Ctrl can have deselected the last row, which leaves nothing for a menu to act on. The menu
    // is also withheld while a bar code is selected in the tree, when the list shows properties.
    if (selected == 0 || !m_owner || !m_owner->m_tree.IsGroup(m_owner->m_tree.GetSelectedItem())) return;
    HMENU menu =
        ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(selected > 1 ? IDR_MENU_LIST_MANY : IDR_MENU_LIST_ONE));
    if (!menu) return;
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTALIGN, screen.x, screen.y, 0, m_owner->m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

// ---- drag and drop --------------------------------------------------------------------------------

HIMAGELIST CCodeListCtrl::BuildRowsDragImage(POINT* topLeft)
{
    const int top = int(SendMessage(LVM_GETTOPINDEX));
    // The count per page covers fully visible rows only, so adding it to the top index takes in a
    // partly visible row below. With top 3 and 10 per page the last index is 13, or the end of the
    // list if that comes first.
    const int last = std::min(GetItemCount() - 1, top + int(SendMessage(LVM_GETCOUNTPERPAGE)));
    RECT client{};
    GetClientRect(&client);
    RECT all{};
    bool any = false;
    for (int i = top; i <= last; ++i) {
        if (!(SendMessage(LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) & LVIS_SELECTED)) continue;
        RECT r{};
        // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field before it fills
        // in the result.
        r.left = LVIR_BOUNDS;
        SendMessage(LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        // Limits the width to the client area, so columns scrolled out of sight do not enlarge the
        // image.
        r.left = std::max<LONG>(r.left, 0);
        r.right = std::min<LONG>(r.right, client.right);
        if (!any)
            all = r, any = true;
        else
            ::UnionRect(&all, &all, &r);
    }
    if (!any || all.right <= all.left || all.bottom <= all.top) return nullptr;
    const int w = all.right - all.left, h = all.bottom - all.top;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    RECT fill{0, 0, w, h};
    // Green is the transparent colour: what the rows do not cover stays green and is masked out by
    // ImageList_AddMasked. The two colour values must be the same.
    HBRUSH green = ::CreateSolidBrush(RGB(0, 255, 0));
    ::FillRect(dc, &fill, green);
    ::DeleteObject(green);
    for (int i = top; i <= last; ++i) {
        if (!(SendMessage(LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) & LVIS_SELECTED)) continue;
        POINT at{};
        auto* one =
            reinterpret_cast<HIMAGELIST>(SendMessage(LVM_CREATEDRAGIMAGE, WPARAM(i), reinterpret_cast<LPARAM>(&at)));
        if (!one) continue;
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessage(LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        ::ImageList_Draw(one, 0, dc, std::max<LONG>(r.left, 0) - all.left, r.top - all.top, ILD_NORMAL);
        ::ImageList_Destroy(one);
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    HIMAGELIST list = ::ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 0);
    if (list) ::ImageList_AddMasked(list, bmp, RGB(0, 255, 0));
    ::DeleteObject(bmp);
    *topLeft = {all.left, all.top};
    return list;
}

// Starts a drag only when a selected row has a record, the cursor is over a row and an image could
// be built. Nothing is captured and no timer runs before these checks pass. Selected rows scrolled
// out of view are missing from the image, but Drop still moves them.
void CCodeListCtrl::BeginRowsDrag(POINT screen)
{
    const int first = GetNextItem(-1, LVNI_SELECTED);
    if (first < 0 || !Row(first)) return; // the details layout has nothing to drag
    if (m_dragImage) ::ImageList_Destroy(m_dragImage);
    m_dragImage = nullptr;
    m_dropTarget = nullptr;
    m_underCursor = nullptr;
    POINT client = screen;
    ::ScreenToClient(m_hWnd, &client);
    LVHITTESTINFO hit{};
    hit.pt = client;
    if (SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) < 0) return;
    POINT topLeft{};
    m_dragImage = BuildRowsDragImage(&topLeft);
    if (!m_dragImage) return;
    ::ImageList_BeginDrag(m_dragImage, 0, 0, 0);
    ::ImageList_DragEnter(nullptr, screen.x, screen.y);
    // The mouse is captured along with this, so moves over the tree still arrive at the list's
    // handlers.
    m_dragging = 1;
    ::SetCapture(m_hWnd);
    m_scrollTimer = SetTimer(kListScrollTimer, 75);
}

// Follows the cursor and keeps m_dropTarget at the group under it, or null when there is none. The
// drag image is hidden before the tree's highlight changes and shown again at the end, as
// repainting beneath a visible image would leave traces of it.
void CCodeListCtrl::DragTo(POINT screen)
{
    if (!m_dragging) return;
    ::ImageList_DragMove(screen.x, screen.y);
    HWND under = ::WindowFromPoint(screen);
    if (under != m_underCursor) {
        ::ImageList_DragShowNolock(FALSE);
        // Removes the highlight from the tree the cursor has just left. m_dropTarget is reset
        // below, so returning to the same group highlights it again.
        if (IsTreeWindow(m_underCursor)) ::SendMessageA(m_underCursor, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
        ::SetCursor(::LoadCursorA(nullptr, IsTreeWindow(under) ? IDC_ARROW : IDC_NO));
    }
    if (IsTreeWindow(under) && m_owner && under == m_owner->m_tree.m_hWnd) {
        m_lastTree = under;
        TVHITTESTINFO hit{};
        hit.pt = screen;
        ::ScreenToClient(under, &hit.pt);
        HTREEITEM node =
            reinterpret_cast<HTREEITEM>(::SendMessageA(under, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // Over a bar code the target is the group that holds it. Empty space and bar codes at the
        // top level give no target.
        HTREEITEM target = node ? m_owner->m_tree.GroupOf(node) : nullptr;
        if (target != m_dropTarget) {
            ::ImageList_DragShowNolock(FALSE);
            ::SendMessageA(under, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(target));
            // Restarts the wait at every change of target, so a group opens only after the cursor
            // has stayed on it for a full second.
            if (m_expandTimer) KillTimer(m_expandTimer);
            m_expandTimer = SetTimer(kListExpandTimer, 1000);
            m_dropTarget = target;
        }
    } else {
        m_dropTarget = nullptr;
    }
    m_underCursor = under;
    ::ImageList_DragShowNolock(TRUE);
}

// Undoes what BeginRowsDrag and DragTo set up: capture, drag image, timers and highlight. It
// leaves m_dropTarget alone because Drop reads it afterwards.
void CCodeListCtrl::EndDrag()
{
    ::ReleaseCapture();
    m_dragging = 0;
    ::ImageList_DragLeave(nullptr);
    ::ImageList_EndDrag();
    if (m_dragImage) ::ImageList_Destroy(m_dragImage);
    m_dragImage = nullptr;
    if (m_scrollTimer) KillTimer(m_scrollTimer);
    if (m_expandTimer) KillTimer(m_expandTimer);
    m_scrollTimer = m_expandTimer = 0;
    if (m_owner && m_owner->m_tree.m_hWnd) m_owner->m_tree.SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
}

void CCodeListCtrl::Drop(POINT screen)
{
    if (!m_dragging) return;
    // Ends the drag before anything else, so that no early return below can leave the mouse
    // captured or the timers running.
    EndDrag();
    if (!m_owner) return;
    CGroupTreeCtrl& tree = m_owner->m_tree;
    // The cursor must really be over the tree, because the scroll timer can set a target while it
    // is outside.
    if (!m_dropTarget || ::WindowFromPoint(screen) != tree.m_hWnd) return;
    HTREEITEM target = m_dropTarget;
    m_dropTarget = nullptr;
    // The selected tree node is the group whose codes the list shows, hence the source of the
    // move. Both ends must be groups.
    HTREEITEM group = tree.GetSelectedItem();
    if (!tree.IsGroup(target) || !tree.IsGroup(group)) return;
    m_owner->SetModified();
    // Collected before the tree selection changes below, while the indexes still refer to the rows
    // that were dragged.
    const std::vector<int> rows = SelectedRows();
    const int firstIndex = rows.empty() ? 0 : rows.front();
    if (target != group)
        for (int index : rows)
            if (const CodeListRow* row = Row(index))
                if (HTREEITEM node = tree.FindCodeInGroup(row->iKey, group))
                    tree.MoveNode(node, target, TVI_LAST, FALSE);
    // Selecting a node that is already selected raises no change notification. Clearing the
    // selection first makes the next call count as a change.
    tree.SelectItem(nullptr);
    tree.SelectItem(group);
    // Selects the row now at the place of the first dragged one. If rows 2 and 4 of six were moved
    // and four remain, row 2 is selected; if rows 4 and 5 were moved, index 4 is past the end and
    // no row is.
    const int at = std::max(firstIndex, 0);
    if (at < GetItemCount()) SelectRow(at, true);
}

void CCodeListCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_dragging) {
        // With the mouse captured the point can lie outside the list and even be negative;
        // converting it to screen coordinates still gives the right place.
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        DragTo(screen);
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CCodeListCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_dragging) {
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        Drop(screen);
    }
    CWnd::OnLButtonUp(nFlags, point);
}

// The expand timer opens the group the cursor rests on. The scroll timer acts once the cursor has
// been over the tree and is now elsewhere, letting the tree scroll itself.
void CCodeListCtrl::OnTimer(UINT_PTR id)
{
    if (id == kListExpandTimer && m_dragging && IsTreeWindow(m_underCursor) && m_dropTarget) {
        ::ImageList_DragShowNolock(FALSE);
        ::SendMessageA(m_underCursor, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(m_dropTarget));
        ::UpdateWindow(m_underCursor);
        ::ImageList_DragShowNolock(TRUE);
    } else if (id == kListScrollTimer && m_dragging && m_owner && m_lastTree && m_underCursor != m_lastTree) {
        // Scrolling can bring another group to the edge of the tree, which then becomes the
        // target; null keeps the current one.
        if (HTREEITEM t = m_owner->m_tree.AutoScrollTick()) m_dropTarget = t;
        return;
    }
    CWnd::OnTimer(id);
}

// ---- the list's layouts, buttons and details (main dialog) ----------------------------------------

HTREEITEM CDesignerDlg::AddCodeToGroup(INT key, HTREEITEM group)
{
    if (!m_tree.IsGroup(group)) return nullptr;
    std::string label = m_settings.Name;
    // Limits the label to 254 bytes, not characters.
    CutToBytes(&label, 254);
    HTREEITEM node = m_tree.InsertCodeSorted(label, key, group);
    m_list.AddCodeRow(m_document.Items(), key);
    m_tree.Expand(group, TVE_EXPAND);
    return node;
}

// Writes one label and value pair per row, starting at index 0. It neither clears the list nor
// creates columns, so the caller must have prepared an empty list with two columns. An unknown key
// leaves the list as it is.
void CDesignerDlg::ShowCodeDetails(INT itemKey)
{
    const std::unique_ptr<CBarCodeItem> found = m_code->FindItemByKey(itemKey);
    if (!found) return;
    const CBarCodeItem item = *found;
    const std::string density = m_code->DensityText();
    int index = 0;
    auto row = [&](const std::string& label, const std::string& value) {
        // These rows get no CodeListRow, which is why Row returns null for them and BeginRowsDrag
        // refuses to drag them.
        const int at = m_list.InsertItem(index++, label.c_str());
        m_list.SetItemText(at, 1, value.c_str());
    };
    auto res = [](UINT id) { return ResString(id); };
    auto yesNo = [](BOOL b) { return ResString(b ? IDS_D_YES : IDS_D_NO); };
    auto fmt = [](const char* f, double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, f, v);
        return std::string(buf);
    };
    // Kept apart from fmt because the argument type must match the format: %d needs an integer, %f
    // a double. A doubled percent sign prints one, so 80 becomes "80%".
    auto fmtInt = [](const char* f, INT v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, f, v);
        return std::string(buf);
    };
    row(res(IDS_D_LABEL_NAME), item.szName);
    row(res(IDS_D_LABEL_CODE_TYPE), item.szCodeName);
    row(res(IDS_D_LABEL_CREATED), item.szCreated);
    auto eanRows = [&] {
        row(res(IDS_D_LABEL_SIZE), fmtInt("%d%%", item.iSizePercent));
        row(res(IDS_D_LABEL_BAR_HEIGHT), fmtInt("%d%%", item.iHeightPercent));
        row(res(IDS_D_LABEL_CHECK_DIGIT), res(IDS_D_COMPUTED));
        row(res(IDS_D_LABEL_QUIET_ZONE_MARKS), yesNo(item.bQuietZoneIndicator));
    };
    // Shared by the codes measured in millimetres. The flags add the gap and ratio rows;
    // alwaysCheck shows the check digit as computed and ignores the item's bCheckSum setting.
    auto widthRows = [&](bool gap, bool ratio, bool alwaysCheck) {
        row(res(IDS_D_LABEL_DATA), item.szContent);
        row(res(IDS_D_LABEL_WIDTH), fmt("%.2f mm", item.Xdim));
        row(res(IDS_D_LABEL_HEIGHT), fmt("%.2f mm", item.Ydim));
        row(res(IDS_D_LABEL_CHECK_DIGIT), alwaysCheck ? res(IDS_D_COMPUTED) : yesNo(item.bCheckSum));
        if (gap) row(res(IDS_D_LABEL_GAP), fmt("%.1f mw", item.fICS));
        if (ratio) row(res(IDS_D_LABEL_RATIO), fmt("%.1f", item.fLWR));
        row(res(IDS_D_LABEL_QUIET_ZONE), fmtInt("%d mw", item.iQuietZone));
        row(res(IDS_INFO_PREFIX), density);
    };
    // Picks the rows by code type: 0 shows the ratio but no gap, 1 shows both, and 15 shows
    // neither but has a computed check digit. A new code type needs a case here, or it gets the
    // placeholder row.
    switch (item.iCode) {
    case 0:
    case 3:
    case 5: widthRows(false, true, false); break;
    case 1:
    case 2:
    case 4:
    case 17:
    case 19: widthRows(true, true, false); break;
    case 15:
    case 16:
    case 18: widthRows(false, false, true); break;
    case 12:
    case 13:
    case 14:
        row(res(IDS_D_LABEL_DATA), item.szContent);
        row(res(IDS_D_LABEL_SIZE), fmtInt("%d%%", item.iSizePercent));
        row(res(IDS_D_LABEL_BAR_HEIGHT), fmtInt("%d%%", item.iHeightPercent));
        row(res(IDS_D_LABEL_CHECK_DIGIT), res(IDS_D_COMPUTED));
        row(res(IDS_D_LABEL_BEARER_BARS), yesNo(item.bFullBorder));
        row(res(IDS_D_LABEL_QUIET_ZONE), fmtInt("%d mw", item.iQuietZone));
        break;
    case 6:
        // This case and the next two groups show the code data and the add-on in separate rows,
        // where the other types show szContent.
        row(res(IDS_D_LABEL_ISSN), item.szCodeData);
        row(res(IDS_D_LABEL_PRICE_CODE), item.szPriceCode);
        row(res(IDS_D_LABEL_BOOK_ADD_ON), item.szAddon);
        eanRows();
        break;
    case 7:
        row(res(IDS_D_LABEL_ISBN), item.szCodeData);
        row(res(IDS_D_LABEL_BOOK_ADD_ON), item.szAddon);
        eanRows();
        break;
    case 8:
    case 10:
    case 11:
        row(res(IDS_D_LABEL_DATA), item.szCodeData);
        row(res(IDS_D_LABEL_ADD_ON), item.szAddon);
        eanRows();
        break;
    case 9:
        row(res(IDS_D_LABEL_DATA), item.szContent);
        eanRows();
        break;
    default: row("No info available", ""); break;
    }
    // Added for every code type, including those that got the placeholder row.
    row(res(IDS_D_LABEL_CROP_MARKS), yesNo(item.bCropMarks));
}
