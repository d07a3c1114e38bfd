// The file table (see file_table.h).
#include "views/file_table.h"

#include "common/focus_mark.h"
#include "common/browser_state.h"
#include "document/doc.h"
#include "document/listing_thread.h"
#include "common/media_file.h"
#include "res/resource.h"
#include "views/thumbnails.h"
#include "common/utilities.h"

#include "mfc/app.h"
#include "win/shell_namespace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kme {

namespace {

// Changing a row's state under this mask also takes off a leftover drop highlight, while the focus
// stays where it is.
constexpr UINT kSelectionMask = LVIS_SELECTED | LVIS_DROPHILITED;
// Adds the focus bit. The three bits are 1, 2 and 8, so a masked state above 1 means that the row
// is selected or drop-highlighted; OnItemChanging relies on this.
constexpr UINT kStateMask = LVIS_FOCUSED | LVIS_SELECTED | LVIS_DROPHILITED;

// A string that cannot be loaded gives an empty heading; creating the table goes on.
CString columnText(UINT id)
{
    CString s;
    if (!s.LoadString(id)) s.Empty();
    return s;
}

} // namespace

// Selection changes, whether the user's or made through setState, come back as LVN_ITEMCHANGING,
// and OnItemChanging hands them to the document for the thumbnails. So SelectAll, DeselectAll and
// the range methods change the table alone and leave the grid to follow.
IMPLEMENT_DYNCREATE(CKFileTableView, CListView)

BEGIN_MESSAGE_MAP(CKFileTableView, CListView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(LVN_ITEMCHANGING, OnItemChanging)
ON_NOTIFY_REFLECT(LVN_ENDLABELEDITA, OnEndLabelEdit)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDoubleClick)
ON_NOTIFY_REFLECT(NM_RCLICK, OnRightClick)
ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
ON_NOTIFY_REFLECT(LVN_BEGINRDRAG, OnBeginDrag)
END_MESSAGE_MAP()

CKFileTableView::CKFileTableView() = default;

// The document's pointer is cleared only while it still names this table, so that a newer table
// registered in the meantime keeps its place.
CKFileTableView::~CKFileTableView()
{
    if (CKMExplorerDoc* doc = TheDocument(); doc && doc->TableView() == this) doc->SetTableView(nullptr);
}

// Null without a document or with one of another class, so callers test the result.
CKMExplorerDoc* CKFileTableView::GetDoc() const
{
    return DYNAMIC_DOWNCAST(CKMExplorerDoc, GetDocument());
}

// The view type is a field of two bits, not a set of flags, so it is cleared before the new type
// goes in: a leftover LVS_SMALLICON (2) joined with LVS_REPORT (1) would read as LVS_LIST (3).
// LVS_EDITLABELS is what makes renaming in place possible.
BOOL CKFileTableView::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CListView::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~LONG(LVS_TYPEMASK);
    cs.style |= (Settings().tableType == 1 ? LVS_REPORT : LVS_LIST) | LVS_EDITLABELS | LVS_SHOWSELALWAYS;
    return TRUE;
}

// AddRow stores the shell's icon indexes in its rows, and these are valid only with this list
// attached. The background colour is fixed into the list here, which is why a change of the system
// colours calls this again.
void CKFileTableView::attachIcons()
{
    // The shell's small-icon list is shared; the table never owns it.
    SHFILEINFOA info{};
    auto list = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoA("/", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (!list) return;
    ImageList_SetBkColor(list, ::GetSysColor(COLOR_WINDOW));
    SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
}

int CKFileTableView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CListView::OnCreate(cs) == -1) return -1;
    // Registers the table with the document; the destructor undoes it.
    if (CKMExplorerDoc* doc = GetDoc()) doc->SetTableView(this);
    attachIcons();
    m_dropTarget.Register(this);
    const BrowserSettings& s = Settings();
    CListCtrl& list = GetListCtrl();
    // The order here fixes the column numbers used elsewhere: 0 name, 1 size, 2 type, 3
    // dimensions, 4 data size. It also matches the order of columnSizes in the settings.
    struct Column {
        UINT heading;
        int format;
    } columns[5] = {{IDS_COLUMN_NAME, LVCFMT_LEFT},
                    {IDS_COLUMN_SIZE, LVCFMT_RIGHT},
                    {IDS_COLUMN_TYPE, LVCFMT_LEFT},
                    {IDS_COLUMN_DIMENSIONS, LVCFMT_LEFT},
                    {IDS_COLUMN_DATA, LVCFMT_RIGHT}};
    for (int i = 0; i < 5; ++i)
        list.InsertColumn(i, columnText(columns[i].heading), columns[i].format, s.columnSizes[i]);
    return 0;
}

// Saves the column widths for the next OnCreate. They have to be read before the base class runs,
// while the control can still answer.
void CKFileTableView::OnDestroy()
{
    BrowserSettings& s = Settings();
    // A list shows only the names: the other columns keep the widths they
    // had, rather than taking the list's or none.
    const bool list = (GetStyle() & LVS_TYPEMASK) == LVS_LIST;
    for (int i = 0; i < (list ? 1 : 5); ++i) {
        const int width = int(SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(i)));
        // A width of 0, which is also the answer to a failed query, leaves the saved one as it
        // was.
        if (width > 0) s.columnSizes[i] = width;
    }
    // A list view without LVS_SHAREIMAGELISTS destroys its image lists along with itself. Taking
    // the shell's list off first keeps it alive for its other users.
    SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    CListView::OnDestroy();
}

// Turns the click into a posted WM_CONTEXTMENU at the cursor's screen position, so the menu opens
// from OnWndMsg after this notification has returned.
void CKFileTableView::OnRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    POINT at{};
    ::GetCursorPos(&at);
    PostMessage(WM_CONTEXTMENU, WPARAM(m_hWnd), MAKELPARAM(at.x, at.y));
}

void CKFileTableView::OnBeginDrag(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    // The press already made the row selected (the table is the master of
    // the selection and told the grid); the grid drags what is selected.
    const auto* view = reinterpret_cast<NMLISTVIEW*>(nm);
    CKMExplorerDoc* doc = GetDoc();
    HWND grid = doc ? doc->ThumbWindow() : nullptr;
    // A drag that starts on no row, or without a grid to carry it out, is dropped.
    if (view->iItem < 0 || !grid) return;
    // Adds the row to the selection without clearing the others, since the mask covers the
    // selected bit alone.
    if (!(IsSelected(view->iItem) & LVIS_SELECTED)) setState(view->iItem, LVIS_SELECTED, LVIS_SELECTED);
    ::PostMessageA(grid, kMsgBeginDrag, WPARAM(view->ptAction.x), LPARAM(view->ptAction.y));
}

BOOL CKFileTableView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only the focus mark is repainted; the message itself goes on to the base class below.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateFocusMark(m_hWnd);
    // The casts to short keep the sign of screen coordinates left of or above the primary monitor:
    // a low word of 0xFF9C is x = -100, not 65436.
    if (message == WM_CONTEXTMENU) {
        // From the keyboard (-1) at the client area's corner moved by 5, 5;
        // a right click's at the cursor, as the browser's other menus.
        const POINT at =
            lParam == LPARAM(-1) ? KeyboardMenuPoint(m_hWnd) : POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        // An empty table shows no menu, but the message still counts as handled.
        if (GetListCtrl().GetItemCount() > 0) TrackContextMenu(IDR_MENU_TABLE, TopLevelOf(m_hWnd), at);
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == 42011) {
        // Rename: the current file's row is edited in place.
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load())) {
            // LVM_EDITLABEL needs the control to have the focus, so this comes first. The node's
            // index serves as the row number, as both lists keep the same order.
            SetFocus();
            SendMessage(LVM_EDITLABELA, WPARAM(n->index));
        }
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_SYSCOLORCHANGE) {
        *pResult = Default();
        // Runs after the default handling and gives the icon list the new window colour.
        attachIcons();
        return TRUE;
    }
    return CListView::OnWndMsg(message, wParam, lParam, pResult);
}

// Inserts the row and fills the columns known so far. A code from 1 to 999 with a colour depth
// gives the dimensions, such as "640 x 480 x 24", and the data size; otherwise column 3 stays
// empty and NeedsInfo reports TRUE until SetInfo fills it.
void CKFileTableView::AddRow(int index, const char* path, const char* name, const FileInfoRecord& info, int64_t size)
{
    SHFILEINFOA shell{};
    ::SHGetFileInfoA(path, 0, &shell, sizeof shell, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_TYPENAME);
    CListCtrl& list = GetListCtrl();
    const bool first = list.GetItemCount() == 0;
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = index;
    it.pszText = const_cast<char*>(name);
    it.iImage = shell.iIcon;
    // The control returns the row it really used, and the later calls go by that number; a
    // negative one means that nothing was inserted.
    const int row = int(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    if (row < 0) return;
    if (info.code >= 0) list.SetItemText(row, 1, FormatSizeText(size).c_str());
    list.SetItemText(row, 2, shell.szTypeName);
    if (info.code >= 1 && info.code <= 999 && info.bitsPerPixel != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%i x %i x %i", info.width, info.height, info.bitsPerPixel);
        list.SetItemText(row, 3, text);
        list.SetItemText(row, 4, FormatByteCount(info.dataBytes).c_str());
    }
    // The first row of an empty table takes the focus, so the keyboard has a place to start from.
    if (first) setState(row, LVIS_FOCUSED, LVIS_FOCUSED);
    // After Select All, files that are still being listed arrive selected too.
    if (Shared().selectNewFiles) setState(row, LVIS_SELECTED, LVIS_SELECTED);
}

// Judges by the text of column 3 alone, so a folder also answers TRUE, as AddRow leaves its
// dimensions empty.
BOOL CKFileTableView::NeedsInfo(int index) const
{
    return GetListCtrl().GetItemText(index, 3).IsEmpty();
}

// Codes outside 1 to 999 leave the row untouched, so NeedsInfo keeps its answer.
void CKFileTableView::SetInfo(int index, const FileInfoRecord& info)
{
    if (info.code < 1 || info.code > 999) return;
    CListCtrl& list = GetListCtrl();
    list.SetItemText(index, 3, FormatImageInfoText(info).c_str());
    list.SetItemText(index, 4, FormatByteCount(info.dataBytes).c_str());
}

// Bits in mask but not in state are cleared, and bits outside mask are left alone. An index of -1
// applies the change to the whole list.
void CKFileTableView::setState(int index, UINT state, UINT mask)
{
    LVITEMA it{};
    it.state = state;
    it.stateMask = mask;
    SendMessage(LVM_SETITEMSTATE, WPARAM(index), reinterpret_cast<LPARAM>(&it));
}

// Replaces focus, selection and drop highlight together: a state of LVIS_SELECTED alone also takes
// the focus off the row.
void CKFileTableView::SetState(int index, UINT state)
{
    setState(index, state, kStateMask);
}

// Gives the state bits, not a plain yes or no: a row that is merely drop-highlighted returns
// nonzero, so test for LVIS_SELECTED where that matters.
UINT CKFileTableView::IsSelected(int index) const
{
    return UINT(SendMessage(LVM_GETITEMSTATE, WPARAM(index), kSelectionMask));
}

// The flag extends the choice to rows that AddRow inserts later; DeselectAll takes it back.
void CKFileTableView::SelectAll()
{
    setState(-1, LVIS_SELECTED, LVIS_SELECTED);
    Shared().selectNewFiles = 1;
}

void CKFileTableView::DeselectAll()
{
    setState(-1, 0, kSelectionMask);
    Shared().selectNewFiles = 0;
}

// With row 1 of three selected, rows 0 and 2 end up selected. The flag for rows still to come is
// turned over as well.
void CKFileTableView::InvertSelection()
{
    const int n = GetListCtrl().GetItemCount();
    for (int i = 0; i < n; ++i) setState(i, IsSelected(i) & LVIS_SELECTED ? 0 : LVIS_SELECTED, kSelectionMask);
    Shared().selectNewFiles = Shared().selectNewFiles ? 0 : 1;
}

// Takes the ends in either order and clears the rows outside: 5 and 2 select rows 2 to 5 and
// nothing else.
void CKFileTableView::SelectRange(int a, int b)
{
    if (a > b) std::swap(a, b);
    const int n = GetListCtrl().GetItemCount();
    for (int i = 0; i < n; ++i) setState(i, i >= a && i <= b ? LVIS_SELECTED : 0, kSelectionMask);
}

// Like SelectRange, but rows outside the range keep their state.
void CKFileTableView::AddRange(int a, int b)
{
    if (a > b) std::swap(a, b);
    for (int i = a; i <= b; ++i) setState(i, LVIS_SELECTED, LVIS_SELECTED);
}

// Looks from the top for a row whose whole name matches. State 3 is selected plus focused, and the
// grid gets it before the table does. Rows selected earlier stay selected.
BOOL CKFileTableView::SelectByName(const char* name)
{
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = name;
    const int row = int(SendMessage(LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
    if (row < 0) return FALSE;
    if (CKMExplorerDoc* doc = GetDoc()) doc->ThumbSetItemState(row, 3);
    setState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

void CKFileTableView::SetName(int index, const char* text)
{
    GetListCtrl().SetItemText(index, 0, text);
}

void CKFileTableView::DeleteRow(int index)
{
    SendMessage(LVM_DELETEITEM, WPARAM(index));
}

void CKFileTableView::Clear()
{
    GetListCtrl().DeleteAllItems();
}

// Runs before the change takes effect, and a result of 0 permits it. A change that involves
// selection or drop highlight passes the new bits: deselecting goes from 2 to 0 and sends 0. Focus
// arriving on an unselected row (0 to 1) sends 5 instead, and focus merely leaving such a row
// sends nothing.
void CKFileTableView::OnItemChanging(NMHDR* nm, LRESULT* result)
{
    auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
    *result = 0;
    if (!(lv->uChanged & LVIF_STATE) || lv->iItem < 0) return;
    CKMExplorerDoc* doc = GetDoc();
    if (!doc) return;
    const UINT now = lv->uNewState & kStateMask, before = lv->uOldState & kStateMask;
    if (now > 1 || before > 1)
        doc->ThumbSetItemState(lv->iItem, int(now));
    else if (now == 1)
        doc->ThumbSetItemState(lv->iItem, 5);
}

void CKFileTableView::OnEndLabelEdit(NMHDR* nm, LRESULT* result)
{
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(nm);
    *result = 0; // the control never takes the text itself
    // Set by Escape in PreTranslateMessage; it holds for one edit and is reset here, so the next
    // rename goes through.
    if (m_cancelEdit) {
        m_cancelEdit = FALSE;
        return;
    }
    // The text is null when the control itself cancelled the edit; an empty name is ignored too.
    if (!info->item.pszText || !*info->item.pszText) return;
    // The row still holds the old name, because the control has not taken the new text.
    const CString old = GetListCtrl().GetItemText(info->item.iItem, 0);
    if (CKMExplorerDoc* doc = GetDoc()) doc->RenameEntry(info->item.iItem, old.str(), info->item.pszText);
}

// With autoView on, a single click opens the current file. The command is posted, so the control
// finishes with the click first.
void CKFileTableView::OnClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (Settings().autoView)
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, kCmdOpenCurrent);
}

void CKFileTableView::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The high bit of GetKeyState means that the key is down: Ctrl with a double click asks for
    // the properties.
    const UINT command = (::GetKeyState(VK_CONTROL) & 0x8000) ? kCmdProperties : kCmdOpenCurrent;
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, command);
}

BOOL CKFileTableView::PreTranslateMessage(MSG* pMsg)
{
    if (IsShiftF10(*pMsg) && GetListCtrl().GetItemCount() > 0) {
        SendMessage(WM_CONTEXTMENU, WPARAM(m_hWnd), LPARAM(-1));
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN && GetListCtrl().GetItemCount() > 0) {
        // While a label is being edited, keys other than Enter and Escape skip the branches below,
        // so Delete and Ctrl+A stay with the edit.
        HWND edit = reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL));
        if (edit && ::IsWindow(edit)) {
            if (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) {
                // Both keys end the edit through the posted loss of focus. The flag is set before
                // that message arrives, so OnEndLabelEdit knows to discard the text.
                if (pMsg->wParam == VK_ESCAPE) m_cancelEdit = TRUE;
                ::PostMessageA(edit, WM_KILLFOCUS, 0, 0);
                return TRUE;
            }
        } else if (pMsg->wParam == VK_ESCAPE) {
            if (CKMExplorerDoc* doc = GetDoc())
                if (HWND thumbs = doc->ThumbWindow()) ::PostMessageA(thumbs, WM_COMMAND, kCmdDeselectAll, 0);
            return TRUE;
        } else if (pMsg->wParam == VK_RETURN) {
            if (CKMExplorerDoc* doc = GetDoc()) doc->OpenCurrent();
            return TRUE;
        } else if (pMsg->wParam == 'A' && IsCtrlAlone()) {
            // Ctrl+A: Select All, the table and the thumbnails alike.
            SelectAll();
            return TRUE;
        } else if (pMsg->wParam == VK_DELETE) {
            // As File > Delete: the selection into the trash, for good with Shift.
            if (CKMExplorerDoc* doc = GetDoc())
                if (HWND thumbs = doc->ThumbWindow())
                    ::PostMessageA(thumbs, WM_COMMAND, (::GetKeyState(VK_SHIFT) & 0x8000) ? 42030 : 42029, 0);
            return TRUE;
        }
    }
    return CListView::PreTranslateMessage(pMsg);
}

} // namespace kme
