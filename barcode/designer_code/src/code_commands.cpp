// The commands that move codes between the editor and the document: add,
// update, delete, load, code settings, the item buttons and the code list's
// two column layouts.
#include "barcode/designer_code/designer_code.h"

#include "barcode/bc_common.h"
#include "barcode/designer_code/code_logic.h"
#include "barcode/designer_code/settings_sheets.h"
#include "barcode/ui/book_numbers.h"
#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/ean128.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/kbarcode_ids.h"

namespace {

// A null window gives 0, which is also a valid answer for row 0 or combo position 0. Callers that
// must tell the two apart check the handle themselves.
LRESULT Send(HWND h, UINT msg, WPARAM wp = 0, LPARAM lp = 0)
{
    return h ? ::SendMessageA(h, msg, wp, lp) : 0;
}

// Row -1 applies the state to every row of the list. Only the bits in mask change, so a state of 0
// with a mask clears those bits.
void SetRowState(HWND list, int row, UINT state, UINT mask)
{
    LVITEMA it{};
    it.state = state;
    it.stateMask = mask;
    Send(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&it));
}

// The search starts after row -1, so row 0 is included. The answer is -1 both for no selection and
// for no list; the test on list is needed because Send would report row 0.
int FirstSelected(HWND list)
{
    return list ? int(Send(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)) : -1;
}

int SelectedCount(HWND list)
{
    return int(Send(list, LVM_GETSELECTEDCOUNT));
}

// Selects, focuses and shows one row.
void SelectRow(HWND list, int row, bool mark)
{
    SetRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (mark) Send(list, LVM_SETSELECTIONMARK, 0, row);
    Send(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
}

// Ids the dialog does not have are skipped.
void EnableButtons(HWND dlg, std::initializer_list<int> ids, bool on)
{
    for (int id : ids)
        if (HWND b = ::GetDlgItem(dlg, id)) ::EnableWindow(b, on);
}

} // namespace

INT CDesignerCode::NextFreeItemKey()
{
    return bcdesign::NextFreeItemKey(m_host.Items(), &m_host.LastIssuedKey());
}

BOOL CDesignerCode::RemoveItemByKey(INT key)
{
    return bcdesign::RemoveItemByKey(m_host.Items(), key);
}

std::unique_ptr<CBarCodeItem> CDesignerCode::FindItemByKey(INT key)
{
    return bcdesign::FindItemByKey(m_host.Items(), key);
}

// Checks run from the general to the type's own: data present, check digit, then the rules of
// types 15, 7 and 6. The first that fails shows its message and returns false, so the caller only
// has to stop. Without a panel window there is nothing to check and the answer is true.
bool CDesignerCode::EditorMakesACode()
{
    if (!m_panel || !m_panel->m_hWnd) return true;
    // The type is the position in the type box, as generation takes it.
    const INT type = INT(Send(::GetDlgItem(Dlg(), IDC_D_CODE_TYPE), CB_GETCURSEL));
    const std::string data = m_panel->GetCodeData();
    if (!EditorHasData()) {
        ErrorBox(IDS_D_NO_DATA);
        return false;
    }
    if (const std::string wrong = WrongCheckDigitText(); !wrong.empty()) {
        ::MessageBoxA(Dlg(), wrong.c_str(), ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (type == 15 && ::ConvertEan128Data(data).error) {
        m_panel->ConvertEan128Data(data, FALSE); // the check's own messages
        return false;
    }
    if (type == 7 && CheckIsbn(data) == kInvalidIsbn) {
        ErrorBox(IDS_D_BAD_ISBN);
        return false;
    }
    if (type == 6 && CheckIssn(data) == kInvalidIssn) {
        ErrorBox(IDS_D_BAD_ISSN);
        return false;
    }
    return true;
}

// The checks come before SetModified, so a refused code leaves the document untouched. With a code
// selected, the new one goes into that code's parent group and the tree moves to it. With a group
// selected, or nothing, the new row in the code list is selected as well.
void CDesignerCode::AddCode()
{
    if (!EditorMakesACode()) return;
    m_host.SetModified();
    HTREEITEM node = m_host.SelectedNode();
    const INT key = NextFreeItemKey();
    // The editor now stands for the new item. TakeSelectedCode skips a key equal to this one, so
    // selecting the new code does not load it again.
    m_host.CurrentKey() = key;
    if (node && !m_host.IsGroup(node)) {
        m_host.AddItemFromEditor(key);
        if (HTREEITEM added = m_host.AddCodeToGroup(key, m_host.ParentNode(node))) m_host.SelectNode(added);
        return;
    }
    m_host.AddItemFromEditor(key);
    HTREEITEM added = m_host.AddCodeToGroup(key, node);
    HWND list = m_host.CodeList();
    // Row -1 clears the old selection and focus in the whole list, so that just the new row ends
    // up selected.
    SetRowState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    const int rows = int(Send(list, LVM_GETITEMCOUNT));
    // The row is looked up by key because its place depends on the list's sorting.
    for (int r = 0; r < rows; ++r)
        if (m_host.RowKey(r) == key) {
            SelectRow(list, r, true);
            break;
        }
    if (added) m_host.SelectNode(added);
    m_host.ShowGroupCount(m_host.SelectedNode());
    ShowIdle();
}

// The stored item is replaced rather than edited: the old one is removed and the editor's content
// is added under the same key. Keeping the key matters, because tree nodes and list rows refer to
// their item by it.
void CDesignerCode::UpdateCode()
{
    m_host.SetModified();
    HTREEITEM node = m_host.SelectedNode();
    const std::string name = m_host.Settings().Name;
    if (node && m_host.IsGroup(node)) {
        HWND list = m_host.CodeList();
        if (SelectedCount(list) != 1) return;
        const int row = FirstSelected(list);
        const INT key = m_host.RowKey(row);
        m_host.RelabelCodeInGroup(node, key, name);
        m_host.CurrentKey() = key;
        RemoveItemByKey(key);
        m_host.AddItemFromEditor(key);
        const int rows = int(Send(list, LVM_GETITEMCOUNT));
        // The old row is deleted and a new one added, since a changed name can change its sorted
        // place.
        for (int r = 0; r < rows; ++r)
            if (m_host.RowKey(r) == key) {
                m_host.DeleteRow(r);
                break;
            }
        m_host.AddCodeRow(key);
        // Rows of the same label one after another; the one of this key.
        LVFINDINFOA find{};
        find.flags = LVFI_STRING;
        find.psz = name.c_str();
        // Each search starts after row from. If the name stands in rows 2, 3 and 4 and the key
        // belongs to row 4, from goes -1, 2, 3 and the third search finds it. A result that does
        // not lie beyond from ends the loop, so it cannot run forever.
        for (int from = -1;;) {
            const int r = int(Send(list, LVM_FINDITEMA, WPARAM(from), reinterpret_cast<LPARAM>(&find)));
            if (r < 0 || r <= from) break;
            if (m_host.RowKey(r) == key) {
                SelectRow(list, r, false);
                break;
            }
            from = r;
        }
    } else if (node) {
        INT key = 0;
        if (!m_host.NodeItemKey(node, &key)) return;
        m_host.SetNodeText(node, name);
        m_host.SortChildren(m_host.ParentNode(node));
        m_host.CurrentKey() = key;
        RemoveItemByKey(key);
        m_host.AddItemFromEditor(key);
        // Selecting a node that is already selected is no change for a tree control, so the
        // selection is cleared first.
        m_host.SelectNode(nullptr);
        m_host.SelectNode(node);
    }
    ShowIdle();
}

bool CDesignerCode::ConfirmDelete(int count)
{
    // With nothing to delete no question is shown, and DeleteCodes ends before it marks the
    // document modified.
    if (count <= 0) return false;
    std::string text = ResString(count == 1 ? IDS_D_DELETE_ONE : IDS_D_DELETE_MANY);
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    // No is the default: Enter keeps the codes, as there is no undo.
    return ::MessageBoxA(Dlg(), text.c_str(), ResString(IDS_D_TITLE).c_str(),
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void CDesignerCode::DeleteCodes()
{
    HTREEITEM node = m_host.SelectedNode();
    if (!node) return;
    // For a group the count is that of the rows selected in the code list; the group node itself
    // is not deleted here. For a code node it is 1.
    if (!ConfirmDelete(m_host.IsGroup(node) ? SelectedCount(m_host.CodeList()) : 1)) return;
    m_host.SetModified();
    HWND dlg = Dlg();
    if (node && m_host.IsGroup(node)) {
        HWND list = m_host.CodeList();
        int row = FirstSelected(list);
        if (row < 0) return;
        const int first = row;
        // Rows below a deleted one move up, so the selection is searched afresh each time. With
        // rows 2 and 4 selected, row 2 goes first, the old row 4 is then row 3, and the next
        // search finds it there.
        while (row >= 0) {
            // The key must be read before DeleteRow, which frees the row's data.
            const INT key = m_host.RowKey(row);
            m_host.DeleteCodeInGroup(node, key);
            RemoveItemByKey(key);
            m_host.DeleteRow(row);
            row = FirstSelected(list);
        }
        // The row that moved up to the first deleted place is selected. If the end of the list was
        // deleted, that place no longer exists and the row before it is taken. With no row left,
        // the three buttons go off.
        SelectRow(list, first, false);
        EnableButtons(dlg, {IDC_D_EDIT, IDC_D_DELETE, IDC_D_STORE}, true);
        if (FirstSelected(list) < 0 && first > 0) SelectRow(list, first - 1, false);
        if (FirstSelected(list) < 0) EnableButtons(dlg, {IDC_D_EDIT, IDC_D_DELETE, IDC_D_STORE}, false);
    } else if (node) {
        INT key = 0;
        // The key comes from the node's record, so it is read before the node is deleted.
        if (!m_host.NodeItemKey(node, &key)) return;
        m_host.DeleteNode(node);
        RemoveItemByKey(key);
    }
    ShowIdle();
    m_host.ShowGroupCount(m_host.SelectedNode());
}

// Returns 0 unless exactly one code is meant: a single selected row under a group, or a code node
// with a readable record. Callers treat 0 as nothing to do.
INT CDesignerCode::SelectedCodeKey()
{
    HTREEITEM node = m_host.SelectedNode();
    INT key = 0;
    if (node && m_host.IsGroup(node)) {
        HWND list = m_host.CodeList();
        if (SelectedCount(list) != 1) return 0;
        key = m_host.RowKey(FirstSelected(list));
    } else if (node) {
        if (!m_host.NodeItemKey(node, &key)) return 0;
    }
    return key;
}

// Loads the code even when it is the current one, which puts the stored state back over changes
// made in the editor. TakeSelectedCode leaves the editor alone in that case.
void CDesignerCode::EditCode()
{
    const INT key = SelectedCodeKey();
    if (key <= 0) return;
    m_host.LoadItemIntoEditor(key);
    ShowIdle();
}

void CDesignerCode::TakeSelectedCode()
{
    const INT key = SelectedCodeKey();
    if (key <= 0 || key == m_host.CurrentKey()) return;
    m_host.LoadItemIntoEditor(key);
}

void CDesignerCode::EditCodeSettings()
{
    HWND combo = ::GetDlgItem(Dlg(), IDC_D_CODE_TYPE);
    // A missing combo box has to give -1 here, because Send would answer 0, which is a valid type.
    // An empty selection is -1 too.
    const INT type = combo ? INT(Send(combo, CB_GETCURSEL)) : -1;
    if (type < 0) return;
    DesignerSettings& s = m_host.Settings();
    const std::string caption = ResString(IDS_D_CODE_SETTINGS);
    CCodeSettingsPS sheet(caption.c_str(), m_host.Dialog());
    sheet.SetHelp([this](HWND parent) { m_host.ShowHelp(parent); });
    sheet.AddPages(type);
    sheet.LoadFromItem(s.currentItem, s.iDPI, s.szOCRBSubst);
    // The sheet works on its own copies, so Cancel leaves the current item as it was. After OK the
    // preview and info line are renewed from the changed item.
    if (sheet.DoModal() == IDOK) {
        sheet.StoreToItem(&s.currentItem);
        RefreshCodePreview();
        UpdateInfoLine(s.CodeFamily);
    }
    ShowIdle();
}

// A group can take a new code at any time, editing and storing need exactly one selected row, and
// deleting needs at least one. A code node allows all four; with no node they are all off.
void CDesignerCode::UpdateItemButtons()
{
    HWND dlg = Dlg();
    HTREEITEM node = m_host.SelectedNode();
    bool add = false, one = false, any = false;
    if (node && m_host.IsGroup(node)) {
        const int n = SelectedCount(m_host.CodeList());
        add = true;
        one = n == 1;
        any = n >= 1;
    } else if (node) {
        add = one = any = true;
    }
    EnableButtons(dlg, {IDC_D_ADD}, add);
    EnableButtons(dlg, {IDC_D_EDIT, IDC_D_STORE}, one);
    EnableButtons(dlg, {IDC_D_DELETE}, any);
}

// Mode 1 is the four-column layout with remembered widths, mode 2 a two-column one; other values
// add no columns. The columns of the previous mode are removed first.
void CDesignerCode::SetListColumnMode(INT mode)
{
    if (mode == m_columnMode) return;
    HWND list = m_host.CodeList();
    DesignerSettings& s = m_host.Settings();
    INT* const widths[4] = {&s.ListTop0, &s.ListTop1, &s.ListTop2, &s.ListTop3};
    if (m_columnMode == 1) {
        // The widths are saved before the columns go, so a later return to mode 1 restores them.
        for (int c = 0; c < 4; ++c) *widths[c] = INT(Send(list, LVM_GETCOLUMNWIDTH, WPARAM(c)));
        // Deleting from the last column keeps the indexes of the remaining ones valid.
        for (int c = 3; c >= 0; --c) Send(list, LVM_DELETECOLUMN, WPARAM(c));
    } else if (m_columnMode == 2) {
        Send(list, LVM_DELETECOLUMN, 1);
        Send(list, LVM_DELETECOLUMN, 0);
    } else {
        Send(list, LVM_DELETECOLUMN, 0);
    }
    RECT r{};
    if (list) ::GetWindowRect(list, &r);
    const int w = (r.right - r.left) - 4;
    auto add = [&](int at, UINT title, int width) {
        const std::string t = ResString(title);
        LVCOLUMNA c{};
        c.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        c.fmt = LVCFMT_LEFT;
        c.cx = width;
        // The structure wants a non-const pointer, but the text is only read on insertion, and t
        // lives until the message returns.
        c.pszText = const_cast<char*>(t.c_str());
        Send(list, LVM_INSERTCOLUMNA, WPARAM(at), reinterpret_cast<LPARAM>(&c));
    };
    if (mode == 1) {
        const UINT titles[4] = {182, 127, 183, 184};
        for (int c = 0; c < 4; ++c) add(c, titles[c], *widths[c]);
        m_host.SetSortArrow(0, 0);
    } else if (mode == 2) {
        add(0, 209, w / 4);
        // The second column takes the rest of the division: with w at 401 the widths are 100 and
        // 301, together exactly w.
        add(1, 210, w - w / 4);
    }
    m_columnMode = mode;
}
