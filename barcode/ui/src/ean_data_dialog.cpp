// The application-identifier dialog.
#include "barcode/ui/ean_data_dialog.h"

#include "barcode/bc_common.h"
#include "barcode/ui/ai_group.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/char_sets.h"
#include "barcode/ui/ean128.h"
#include "barcode/ui/kbarcode_ids.h"

#include "kmf/runtime/library.h"

#include <vector>

namespace {} // namespace

// Both edit fields share one handler, which filters the two together. EN_UPDATE arrives before the
// changed text is drawn, so refused characters do not flash up.
BEGIN_MESSAGE_MAP(CEanDataDialog, CDialog)
ON_CONTROL(EN_UPDATE, IDC_AI_VALUE, OnValueUpdate)
ON_CONTROL(EN_UPDATE, IDC_AI_SECOND_VALUE, OnValueUpdate)
ON_CBN_SELCHANGE(IDC_AI_LIST, OnIdentifierChange)
ON_MESSAGE(WM_HELP, OnHelpInfo)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CEanDataDialog::CEanDataDialog(CWnd* parent) : CDialog(IDD_EAN_DATA, parent) {}

// The check box is optional in the dialog template, so its exchange is set up only where the
// control exists.
void CEanDataDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    if (::GetDlgItem(m_hWnd, IDC_AI_UNUSED_CHECK)) DDX_Check(pDX, IDC_AI_UNUSED_CHECK, m_keepCheck);
}

// Fills the list in table order, and OnIdentifierChange relies on this by taking the list index as
// the row. The list must therefore not sort its entries.
BOOL CEanDataDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_row = 0;
    HWND list = ::GetDlgItem(m_hWnd, IDC_AI_LIST);
    for (INT row = 0; row < kAppIdentifierCount; ++row) {
        std::string description;
        LoadResString(&description, g_appIdentifiers[row].description);
        const std::string item = std::string(g_appIdentifiers[row].identifier) + " : " + description;
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    ::SendMessageA(list, CB_SETCURSEL, 0, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_AI_VALUE, EM_LIMITTEXT, WPARAM(g_appIdentifiers[0].length), 0);
    // Selecting an entry by message sends no CBN_SELCHANGE, so the handler is called directly to
    // set limits, label and info text for the first row.
    OnIdentifierChange();
    return TRUE;
}

// An empty label keeps the label's present text, and a limit of 0 or less keeps the present limit.
// Hiding the field changes neither m_secondMode nor the text in it. Both controls may be missing
// from the template.
void CEanDataDialog::ShowSecondValue(BOOL show, const std::string& label, INT mode, INT limit)
{
    HWND second = ::GetDlgItem(m_hWnd, IDC_AI_SECOND_VALUE);
    if (!second) return;
    HWND labelWnd = ::GetDlgItem(m_hWnd, IDC_AI_SECOND_LABEL);
    if (!show) {
        ::ShowWindow(second, SW_HIDE);
        if (labelWnd) ::ShowWindow(labelWnd, SW_HIDE);
        return;
    }
    if (labelWnd) {
        if (!label.empty()) ::SetWindowTextA(labelWnd, label.c_str());
        ::ShowWindow(labelWnd, SW_SHOWNA);
    }
    m_secondMode = mode;
    if (limit > 0) ::SendMessageA(second, EM_LIMITTEXT, WPARAM(limit), 0);
    ::ShowWindow(second, SW_SHOWNA);
}

// Switches the dialog to the chosen row. m_row has to be set first, because limits, info text and
// filter all depend on it. The value is then marked as modified, since FilterEdit skips unmodified
// fields and the text already there must be judged by the new row's rules.
void CEanDataDialog::OnIdentifierChange()
{
    const LRESULT sel = ::SendDlgItemMessageA(m_hWnd, IDC_AI_LIST, CB_GETCURSEL, 0, 0);
    // No selection gives -1, which falls back to row 0, so m_row is always a valid index into the
    // table.
    m_row = sel >= 0 && sel < kAppIdentifierCount ? INT(sel) : 0;
    HWND value = ::GetDlgItem(m_hWnd, IDC_AI_VALUE);
    ::SendMessageA(value, EM_LIMITTEXT, WPARAM(AiValueLimit(m_row)), 0);
    ::SendMessageA(value, EM_SETMODIFY, TRUE, 0);

    const AiSecondValue second = AiSecondValueOf(m_row);
    if (second.shown) {
        std::string label = second.literalLabel ? second.literalLabel : "";
        // A string resource takes precedence over the literal label when a row has both.
        if (second.labelId) LoadResString(&label, second.labelId);
        ShowSecondValue(TRUE, label, second.mode, second.limit);
    } else {
        ShowSecondValue(FALSE, {}, 0, 0);
        if (HWND check = ::GetDlgItem(m_hWnd, IDC_AI_UNUSED_CHECK)) ::ShowWindow(check, SW_HIDE);
    }
    ::SetDlgItemTextA(m_hWnd, IDC_AI_INFO, AiInfoText(m_row).c_str());
    // Nothing above changes the text of the value field, so no EN_UPDATE would arrive to start the
    // filter.
    OnValueUpdate();
}

// Removes characters the present row does not accept and puts the selection back in place. An
// unchanged text is not written back, which leaves caret and undo alone.
void CEanDataDialog::FilterEdit(int id, bool second)
{
    HWND edit = ::GetDlgItem(m_hWnd, id);
    if (!edit || !::SendMessageA(edit, EM_GETMODIFY, 0, 0)) return;
    DWORD s = 0, e = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EditText et{WindowText(edit), INT(s), INT(e)};
    const INT row = m_row, mode = m_secondMode;
    bool changed =
        FilterEditText(&et, [&](char c) { return second ? IsKeptInAiSecondValue(mode, c) : IsKeptInAiValue(row, c); });
    // The edit control applies its limit only to what the user enters, not to text it already
    // holds. After a change from a limit of 30 to one of 6, the excess has to be cut here, and the
    // selection is pulled back to the new end.
    const size_t limit = size_t(::SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
    if (et.text.size() > limit) {
        et.text.resize(limit);
        et.selStart = std::min<INT>(et.selStart, INT(limit));
        et.selEnd = std::min<INT>(et.selEnd, INT(limit));
        changed = true;
    }
    if (changed) {
        ::SetWindowTextA(edit, et.text.c_str());
        ::SendMessageA(edit, EM_SETSEL, WPARAM(et.selStart), LPARAM(et.selEnd));
        ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    } else {
        ::SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    }
}

// Writing the filtered text makes the edit control send EN_UPDATE again, and m_filtering stops
// that nested call. A return added between the two assignments would leave the flag set and switch
// filtering off for good.
void CEanDataDialog::OnValueUpdate()
{
    if (m_filtering) return;
    m_filtering = true;
    FilterEdit(IDC_AI_VALUE, false);
    FilterEdit(IDC_AI_SECOND_VALUE, true);
    m_filtering = false;
}

// The dialog closes only when the group could be composed. On an error the message is shown and
// the input stays for correction. m_result is set on success alone, so after Cancel it still has
// its former content.
void CEanDataDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    const std::string value = WindowText(::GetDlgItem(m_hWnd, IDC_AI_VALUE));
    const std::string second = WindowText(::GetDlgItem(m_hWnd, IDC_AI_SECOND_VALUE));
    const AiGroup group = ComposeAiGroup(m_row, value, second);
    if (group.errorId) {
        std::string text, caption;
        LoadResString(&text, group.errorId);
        LoadResString(&caption, IDS_EAN128_CAPTION);
        ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    m_result = group.group;
    EndDialog(IDOK);
}

// The close box keeps the dialog's default: it ends as Cancel would.
void CEanDataDialog::OnClose()
{
    Default();
}

// The same help call is made whichever control has the focus, as both parameters are ignored.
LRESULT CEanDataDialog::OnHelpInfo(WPARAM, LPARAM)
{
    KmfInvokeAppHelp(8000, 0);
    return Default();
}
