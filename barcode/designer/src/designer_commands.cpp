// The designer's document commands (new, open, save, save as, recent and
// dropped files, the title), the transfer between the editor and the current
// item, and the store and load of items between editor and document.
#include "barcode/designer/designer_dlg.h"

#include "barcode/bc_common.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/type_rules.h"

#include "mfc/filedlg.h"
#include "win/shell.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

std::string Upper(std::string s)
{
    // toupper has undefined behaviour for negative values, so each char goes through unsigned char
    // first. File names can hold bytes above 127.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Marks a read or write for the cursor and the refusal of editing commands.
struct BusyScope {
    explicit BusyScope(BOOL* flag) : m_flag(flag) { *m_flag = 1; }
    // Clears the flag on each way out of the scope, early returns included. It writes 0 instead of
    // the earlier value, so two scopes on one flag must not be nested: the inner one would end the
    // busy state for both.
    ~BusyScope() { *m_flag = 0; }
    BOOL* m_flag;
};

} // namespace

// ---- title and questions --------------------------------------------------------------------------

void CDesignerDlg::UpdateTitle()
{
    // The title shows the bare file name, not the whole path. A document without a path gets the
    // untitled text, so call this again after each change of the path.
    const std::string shown =
        m_document.Path().empty() ? ResString(IDS_D_UNTITLED) : m_document.Path().filename().string();
    const std::string title = ResString(IDS_D_TITLE) + " - [" + shown + "]";
    if (m_hWnd) ::SetWindowTextA(m_hWnd, title.c_str());
}

// Returns true when the caller may replace the open document. Since a Yes answer saves right here,
// the path and the modified flag may have changed by the time this returns.
bool CDesignerDlg::ConfirmDiscard()
{
    // The same question as at the end, so Enter (Yes) saves the work
    // instead of dropping it.
    return AskSaveBeforeClose();
}

bool CDesignerDlg::PromptFileName(bool open, std::string* path)
{
    const std::string filter = ResString(IDS_D_DOCUMENT_FILTER) + "|*.KBL;*.kbl|";
    // The default extension is added to a name typed without one. The overwrite question has an
    // effect in the save dialog only.
    CFileDialog dlg(open ? TRUE : FALSE, "KBL", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), this);
    // On cancel *path is left as it was, so callers must go by the return value.
    if (dlg.DoModal() != IDOK) return false;
    *path = static_cast<const char*>(dlg.GetPathName());
    return !path->empty();
}

void CDesignerDlg::ShowDocumentError(const KbdResult& result, const std::filesystem::path& path)
{
    std::string text;
    // A status without a message of its own gives id 0, and the detail then stands alone. With
    // both present, the detail follows the message on a new line, and the path is put above them.
    if (const UINT id = KbdStatusMessage(result.status)) text = ResString(id);
    if (text.empty())
        text = result.detail;
    else if (!result.detail.empty())
        text += "\n" + result.detail;
    text = path.string() + "\n\n" + text;
    const std::string caption = ResString(IDS_D_TITLE);
    ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_ICONEXCLAMATION | MB_OK);
}

// ---- open -----------------------------------------------------------------------------------------

bool CDesignerDlg::OpenDocument(const std::filesystem::path& path)
{
    // Lasts until the function returns, so the busy cursor also covers the error box shown after a
    // failed load.
    BusyScope busy(&m_busy);
    SetStatusPane(0, 178);
    // Serialize takes the file over only when the whole of it was read; the
    // open document, its tree and list stay as they were otherwise.
    const std::filesystem::path absolute = AbsoluteDocumentPath(path);
    const KbdResult result = LoadDocument(absolute);
    if (!result) {
        SetStatusPane(0, 57721);
        ShowDocumentError(result, path);
        return false;
    }
    // The path changes only after a complete load. After a failed one the old document keeps its
    // old file, and a later save still goes there.
    m_document.SetPath(absolute);
    UpdateTitle();
    m_settings.recentFiles.Add(m_document.Path().string());
    // Cleared after the load, so a flag raised while the items and nodes were being built does not
    // remain set.
    m_document.SetModified(false);
    return true;
}

void CDesignerDlg::AfterDocumentChange()
{
    // Callers also come here after a failed load or a cancelled file prompt, so this has to work
    // on an unchanged document too.
    m_code->RefreshCodePreview();
    // The selection comes before ShowGroupCount(-1), which counts the group of the selected node.
    m_tree.SelectItem(m_tree.Next(nullptr, TVGN_FIRSTVISIBLE));
    SetStatusPane(0, 57721);
    ShowGroupCount(-1);
}

void CDesignerDlg::OnFileNew()
{
    // Refuse comes first, so a refused command does not ask the user about saving.
    if (Refuse() || !ConfirmDiscard()) return;
    ResetItems();
    m_tree.FreeAllNodes(nullptr);
    m_document.Reset();
    // A new document starts with one selected group, the same state OnInitDialog builds when no
    // start file was opened.
    HTREEITEM first = m_tree.InsertGroup(ResString(IDS_D_CONTENT), nullptr);
    m_tree.SelectItem(first);
    UpdateTitle();
    if (m_code->FocusFlag() && Panel() && Panel()->m_hWnd) Panel()->FocusData();
    // Inserting and selecting the first group must not count as an edit, so the flag is cleared
    // after them.
    SetModifiedFlag(FALSE);
    ShowGroupCount(-1);
    SetStatusPane(0, 57721);
}

void CDesignerDlg::OnFileOpen()
{
    if (Refuse() || !ConfirmDiscard()) return;
    std::string path;
    if (PromptFileName(true, &path)) {
        SetStatusPane(0, 178);
        if (OpenDocument(path) && m_code->FocusFlag() && Panel() && Panel()->m_hWnd) Panel()->FocusData();
    }
    // Needed on a cancelled prompt as well as after a load: a successful OpenDocument leaves
    // string 178 in pane 0, and this call replaces it.
    AfterDocumentChange();
}

void CDesignerDlg::OnRecentFile(UINT id)
{
    if (Refuse() || !ConfirmDiscard()) return;
    // The menu ids are consecutive, so the offset from the first one is the list index: the third
    // recent entry has offset 2. The copy matters because OpenDocument adds to the same list while
    // it still uses this path.
    const std::string entry = m_settings.recentFiles.Entry(id - ID_D_RECENT_FIRST);
    if (entry.empty()) return;
    OpenDocument(entry);
    AfterDocumentChange();
}

void CDesignerDlg::OpenDroppedFile(const std::string& path)
{
    // The comparison ignores case, so "a.kbl" and "a.KBL" both pass. Other files are dropped
    // silently, before the save question is asked.
    if (Upper(std::filesystem::path(path).extension().string()) != ".KBL") return;
    if (Refuse() || !ConfirmDiscard()) return;
    OpenDocument(path);
    AfterDocumentChange();
}

void CDesignerDlg::OnDropFiles(HDROP drop)
{
    char name[4096] = {};
    // Index 0 takes the first file of the drop; further files are ignored. A return of 0 means no
    // name was read, and the drop handle is released in either case.
    if (::DragQueryFileA(drop, 0, name, sizeof name) > 0) OpenDroppedFile(name);
    ::DragFinish(drop);
}

// ---- save -----------------------------------------------------------------------------------------

KbdEditorState CDesignerDlg::HeaderState() const
{
    // The fields come from two transfers: UpdateItemData(TRUE) fills content and codeName, while
    // UpdateCodeFields(TRUE) fills data, addon, priceCode, issn, isbn and codeType. For types 6
    // and 7 content is the checked book number and data the text as entered, so the two can
    // differ.
    KbdEditorState s;
    s.resolution = m_settings.iDPI;
    s.name = m_settings.Name;
    s.codeName = m_codeTypeName;
    s.content = m_shownData;
    s.data = m_settings.Text;
    s.addon = m_settings.Addon;
    s.priceCode = m_settings.PriceCode;
    s.issn = m_settings.ISSN;
    s.isbn = m_settings.ISBN;
    s.textAbove = m_settings.TextAbove;
    s.codeType = m_settings.CodeFamily;
    return s;
}

bool CDesignerDlg::WriteDocument(const std::filesystem::path& path)
{
    BusyScope busy(&m_busy);
    SetStatusPane(0, 179);
    // An empty argument means the document's own file. If that is empty too, the FileError result
    // built below takes the same error path as a failed write, and StoreDocument is not called.
    const std::filesystem::path target = path.empty() ? m_document.Path() : AbsoluteDocumentPath(path);
    const KbdResult result =
        target.empty() ? KbdResult{KbdStatus::FileError, "the document has no file yet"} : StoreDocument(target);
    SetStatusPane(0, 57721);
    if (!result) {
        // A failed save keeps the document modified and its old file untouched.
        m_document.SetModified(true);
        // Shows the path as the caller gave it, not its absolute form, and the document's own path
        // for a plain save.
        ShowDocumentError(result, path.empty() ? m_document.Path() : path);
        return false;
    }
    // The path moves only after a successful write, so a failed "save as" leaves the document tied
    // to its earlier file.
    m_document.SetPath(target);
    m_settings.recentFiles.Add(m_document.Path().string());
    m_document.SetModified(false);
    UpdateTitle();
    return true;
}

bool CDesignerDlg::OnFileSave()
{
    // The result matters beyond the menu command: AskSaveBeforeClose returns it, and false keeps
    // the dialog open or the document in place.
    if (Refuse()) return false;
    UpdateItemData(TRUE);
    if (m_document.Path().empty()) return OnFileSaveAs();
    UpdateCodeFields(TRUE);
    // The empty path tells WriteDocument to use the document's own file, which the test above has
    // shown to exist.
    return WriteDocument({});
}

bool CDesignerDlg::OnFileSaveAs()
{
    if (Refuse()) return false;
    UpdateItemData(TRUE);
    std::string path;
    // A cancelled prompt counts as "not saved", which also stops a close or a document change that
    // was waiting for this save.
    if (!PromptFileName(false, &path)) {
        SetStatusPane(0, 57721);
        return false;
    }
    return WriteDocument(path);
}

// ---- editor transfer ------------------------------------------------------------------------------

void CDesignerDlg::UpdateItemData(BOOL bSave)
{
    // Without a panel window there is nothing to read or fill, and the settings and the current
    // item stay as they are.
    if (!Panel() || !Panel()->m_hWnd) return;
    if (bSave) {
        if (HWND name = Ctl(IDC_D_NAME)) m_settings.Name = WindowText(name);
        HWND combo = Ctl(IDC_D_CODE_TYPE);
        const LRESULT sel = combo ? ::SendMessageA(combo, CB_GETCURSEL, 0, 0) : -1;
        // The type is the entry's item data, not its position. Without a selection CodeFamily
        // stands in for it. The value found here picks the name and the shown text; CodeFamily
        // itself is not written by this method.
        const INT t = sel >= 0 ? INT(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0)) : m_settings.CodeFamily;
        // Without a selection the type's name stays as it was.
        if (!combo || ::SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0)
            m_codeTypeName = ResString(IDS_TYPE_NAME_FIRST + t);
        // Types 6 and 7 show the checked book number in place of the typed text. The current item
        // below still gets the typed text, so that loading it again fills the panel with what the
        // user entered.
        if (t == 6)
            m_shownData = Panel()->GetCheckedBookNumber(TRUE);
        else if (t == 7)
            m_shownData = Panel()->GetCheckedBookNumber(FALSE);
        else
            m_shownData = Panel()->GetCodeData();
        m_settings.currentItem.szCodeData = Panel()->GetCodeData();
        m_settings.currentItem.szAddon = Panel()->GetAddOn();
        m_settings.currentItem.szPriceCode = Panel()->ExchangePriceCode(FALSE);
        return;
    }
    // Copied because the calls below can end up writing to the current item; the copy fills the
    // panel and is put back at the end.
    const CBarCodeItem kept = m_settings.currentItem;
    // Taken first: applying the type regenerates the preview, which reads the
    // name edit back into the editor's name.
    const std::string name = m_settings.Name;
    HWND combo = Ctl(IDC_D_CODE_TYPE);
    const LRESULT count = ::SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // The entry is looked up by its item data, so the position in the combo need not equal the
    // type. If no entry matches, the selection stays.
    for (LRESULT i = 0; i < count; ++i)
        if (::SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0) == m_settings.CodeFamily)
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(i), 0);
    m_code->ApplyCodeType();
    Panel()->SetCodeData(kept.szCodeData, TRUE);
    Panel()->SetAddOn(kept.szAddon, TRUE);
    Panel()->ExchangePriceCode(TRUE, kept.szPriceCode);
    // Setting the text raises the edit's change notification at once. OnNameUpdate returns early
    // while this flag is set, so there is no extra preview refresh.
    m_settingName = true;
    ::SetWindowTextA(Ctl(IDC_D_NAME), name.c_str());
    m_settingName = false;
    m_settings.Name = name;
    m_settings.currentItem = kept;
}

void CDesignerDlg::UpdateCodeFields(BOOL bSave)
{
    if (!Panel() || !Panel()->m_hWnd) return;
    HWND combo = Ctl(IDC_D_CODE_TYPE);
    if (bSave) {
        const LRESULT sel = combo ? ::SendMessageA(combo, CB_GETCURSEL, 0, 0) : -1;
        // Without a selection the earlier CodeFamily is kept.
        if (sel >= 0) m_settings.CodeFamily = INT(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0));
        m_settings.Text = Panel()->GetCodeData();
        m_settings.Addon = Panel()->GetAddOn();
        m_settings.ISSN = Panel()->GetIssnEanData();
        m_settings.ISBN = Panel()->GetIsbnEanData();
        if (HWND name = Ctl(IDC_D_NAME)) m_settings.Name = WindowText(name);
        m_settings.PriceCode = Panel()->ExchangePriceCode(FALSE);
        return;
    }
    // Here the type serves as the combo position. That holds because OnInitDialog adds the types 0
    // to 19 in order; sorted or filtered entries would need the lookup used in UpdateItemData.
    if (combo) ::SendMessageA(combo, CB_SETCURSEL, WPARAM(m_settings.CodeFamily), 0);
    Panel()->ExchangePriceCode(TRUE, m_settings.PriceCode);
    Panel()->SetAddOn(m_settings.Addon, TRUE);
    Panel()->SetCodeData(m_settings.Text, TRUE);
    ::SetWindowTextA(Ctl(IDC_D_NAME), m_settings.Name.c_str());
    m_code->ApplyCodeType();
}

void CDesignerDlg::ShowCodeFields()
{
    if (!Panel() || !Panel()->m_hWnd) return;
    // Taken as copies before ApplyCodeType, which regenerates the preview and can read the still
    // outdated controls back into the settings.
    std::string text = m_settings.Text, addon = m_settings.Addon, price = m_settings.PriceCode;
    const std::string name = m_settings.Name;
    ::SendMessageA(Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, WPARAM(m_settings.CodeFamily), 0);
    m_code->ApplyCodeType();
    Panel()->ExchangeData(text, addon, price, TRUE);
    ::SetWindowTextA(Ctl(IDC_D_NAME), name.c_str());
    m_settings.Name = name;
}

std::unique_ptr<EditorStateRecord> CDesignerDlg::SaveEditorStateRecord() const
{
    // A copy by value that the caller owns. Text, ISSN and ISBN are not part of the record, so a
    // restore leaves them as they are at that time.
    auto r = std::make_unique<EditorStateRecord>();
    r->item = m_settings.currentItem;
    r->editedKey = m_editedKey;
    r->name = m_settings.Name;
    r->codeTypeName = m_codeTypeName;
    r->shownData = m_shownData;
    r->addon = m_settings.Addon;
    r->priceCode = m_settings.PriceCode;
    r->codeFamily = m_settings.CodeFamily;
    return r;
}

void CDesignerDlg::RestoreEditorStateRecord(const EditorStateRecord* r)
{
    // Null is accepted and changes nothing. Otherwise only the stored values come back: no control
    // is written, so the editor shows them only after a transfer such as UpdateItemData(FALSE).
    if (!r) return;
    m_settings.currentItem = r->item;
    m_editedKey = r->editedKey;
    m_settings.Name = r->name;
    m_codeTypeName = r->codeTypeName;
    m_shownData = r->shownData;
    m_settings.Addon = r->addon;
    m_settings.PriceCode = r->priceCode;
    m_settings.CodeFamily = r->codeFamily;
}

// ---- item store and load --------------------------------------------------------------------------

void CDesignerDlg::AddItemFromEditor(INT itemKey)
{
    // Reads the controls first, because the item below is built from the current item, m_shownData
    // and m_codeTypeName, which this call refreshes.
    UpdateItemData(TRUE);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. Text and number
    // fields use the same time value and cannot disagree.
    const std::string created =
        FormatCreationText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    // Starts from the current item, so its fields not set below carry over into the new one.
    CBarCodeItem item = m_settings.currentItem;
    item.szName = m_settings.Name;
    item.szContent = m_shownData;
    item.szCodeName = m_codeTypeName;
    item.szCreated = created;
    item.iCode = m_settings.CodeFamily;
    item.iYear = local.tm_year + 1900;
    item.iMonth = local.tm_mon + 1;
    item.iDay = local.tm_mday;
    item.iHour = local.tm_hour;
    item.iMinute = local.tm_min;
    item.iSecond = local.tm_sec;
    item.iKey = itemKey;
    // Adds to the document only. The list, the tree and the modified flag are left to the caller,
    // as is choosing a key that LoadItemIntoEditor can tell apart from the others.
    m_document.Items().push_back(std::move(item));
}

BOOL CDesignerDlg::ResetItems()
{
    m_document.Items().clear();
    // Filled from the container just emptied, so the list is left without rows from the old
    // document.
    m_list.FillAllCodes(m_document.Items());
    return TRUE;
}

void CDesignerDlg::LoadItemIntoEditor(INT itemKey)
{
    const std::unique_ptr<CBarCodeItem> found = m_code->FindItemByKey(itemKey);
    // An unknown key leaves the editor as it was, including m_editedKey.
    if (!found) return;
    const CBarCodeItem copy = *found;
    // The content and creation text of the current item survive the load; the values of the loaded
    // item do not replace them.
    const std::string content = m_settings.currentItem.szContent, created = m_settings.currentItem.szCreated;
    m_editedKey = copy.iKey;
    m_settings.Name = copy.szName;
    m_codeTypeName = copy.szCodeName;
    // Must be set before UpdateItemData(FALSE), which picks the combo entry from CodeFamily and
    // fills the panel from the current item.
    m_settings.CodeFamily = copy.iCode;
    m_settings.currentItem = copy;
    m_settings.currentItem.szContent = content;
    m_settings.currentItem.szCreated = created;
    UpdateItemData(FALSE);
    m_code->UpdateInfoLine(m_settings.CodeFamily);
    m_code->RefreshCodePreview();
    m_code->UpdateInfoLine(m_settings.CodeFamily);
}

// ---- the tree and list as the code logic reaches them ---------------------------------------------

bool CDesignerDlg::NodeItemKey(HTREEITEM node, INT* key)
{
    const GroupNodeRecord* r = m_tree.Record(node);
    // False means the node has no record and *key is untouched. A group is a success with key 0,
    // so callers must not take 0 for an item.
    if (!r) return false;
    *key = r->isGroup ? 0 : r->itemKey;
    return true;
}

INT CDesignerDlg::RowKey(int row)
{
    const CodeListRow* r = m_list.Row(row);
    // 0 stands for "no such row", the same value NodeItemKey gives for a group.
    return r ? r->iKey : 0;
}

void CDesignerDlg::DeleteRow(int row)
{
    // The row's record is freed before the row is deleted, since afterwards the index belongs to
    // the next row. For the same reason, callers deleting several rows should go from the highest
    // index down.
    delete m_list.Row(row);
    m_list.SendMessage(LVM_DELETEITEM, WPARAM(row));
}
