// The Paste Special dialog: the entries whose formats the data hold, in the
// order the program added them, with what pasting the chosen one gives.
#include "code_dialog_template.h"

#include "mfc/oledata.h"
#include "mfc/testing.h"
#include "win/controls.h"

// Lets the user choose one of several clipboard formats and reports which entry was picked. The
// program adds entries with AddFormat; DoModal keeps the indices of those the data can supply in
// m_shown and runs a dialog whose controls are built in code. List rows, m_shown and m_entries are
// linked by index, so a row leads through m_shown to its entry. Afterwards the GetSelected methods
// read m_nSelected, which stays -1 unless OK or a double click accepted a row.
IMPLEMENT_DYNAMIC(COlePasteSpecialDialog, CDialog)

namespace {

// A static inside a function is built on first use, so the driver can be set from another file's
// static initialiser.
KvPasteSpecialDriver& pasteDriver()
{
    static KvPasteSpecialDriver d;
    return d;
}

// Private to this dialog procedure, which posts it to itself when a driver is set.
constexpr UINT kDriveMessage = WM_APP + 0x3F3;
constexpr int kList = 100;
constexpr int kResult = 101;

} // namespace

void kvSetPasteSpecialDriver(KvPasteSpecialDriver driver)
{
    // An empty driver turns the automatic run off again.
    pasteDriver() = std::move(driver);
}

// The state of one run of the dialog. It lives on DoModal's stack and is reached through the
// window's user data.
struct KvPasteSpecial {
    COlePasteSpecialDialog* dialog;
    // Set whenever the procedure itself ends the dialog, so that the driver branch does not end it
    // a second time with another result.
    bool ended = false;

    static INT_PTR CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        // Null until WM_INITDIALOG has stored the pointer; the messages that arrive earlier fall
        // to the default branch, which does not use it.
        auto* self = reinterpret_cast<KvPasteSpecial*>(::GetWindowLongPtrA(h, DWLP_USER));
        switch (msg) {
        case WM_INITDIALOG: {
            // The pointer is stored before any child is made, because creating and filling the
            // controls can already send messages here.
            self = reinterpret_cast<KvPasteSpecial*>(lp);
            ::SetWindowLongPtrA(h, DWLP_USER, lp);
            ::SetWindowTextA(h, "Paste Special");
            ::MoveWindow(h, 0, 0, 420, 240, FALSE);
            auto make = [h](const char* cls, const char* text, DWORD style, int x, int y, int w, int hh, int id) {
                return kvfx::addDialogChild(h, cls, text, style, x, y, w, hh, id);
            };
            make("Static", "&As:", 0, 8, 8, 200, 18, -1);
            HWND list = make("ListBox", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 28, 300, 130, kList);
            make("Static", "", 0, 8, 166, 300, 36, kResult);
            make("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 316, 28, 88, 26, IDOK);
            make("Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 316, 60, 88, 26, IDCANCEL);
            // Rows are added in the order of m_shown and the list has no LBS_SORT style, so row i
            // is always m_shown[i]. Sorting the list would select the wrong entry.
            for (int i : self->dialog->m_shown)
                ::SendMessageA(
                    list, LB_ADDSTRING, 0,
                    reinterpret_cast<LPARAM>(static_cast<const char*>(self->dialog->m_entries[size_t(i)].name)));
            ::SendMessageA(list, LB_SETCURSEL, 0, 0);
            // LB_SETCURSEL sends no LBN_SELCHANGE, so the first result text is set by hand.
            self->showResult(h);
            // Posted and not sent, so the driver runs only after initialisation has finished.
            if (pasteDriver()) ::PostMessageA(h, kDriveMessage, 0, 0);
            ::SetFocus(list);
            // FALSE keeps the dialog manager from moving the focus away from the list.
            return FALSE;
        }
        case WM_COMMAND: {
            const UINT id = LOWORD(wp);
            if (id == kList && HIWORD(wp) == LBN_SELCHANGE) {
                self->showResult(h);
                return TRUE;
            }
            if (id == IDOK || (id == kList && HIWORD(wp) == LBN_DBLCLK)) {
                const auto i = int(::SendMessageA(::GetDlgItem(h, kList), LB_GETCURSEL, 0, 0));
                if (i < 0 || i >= int(self->dialog->m_shown.size())) return TRUE; // nothing chosen yet
                // Turns a row into an entry index. With three entries of which the data hold 0 and
                // 2, m_shown is {0,2}, and choosing row 1 selects entry 2.
                self->dialog->m_nSelected = self->dialog->m_shown[size_t(i)];
                self->ended = true;
                ::EndDialog(h, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                // m_nSelected keeps the -1 that DoModal gave it.
                self->ended = true;
                ::EndDialog(h, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        case kDriveMessage:
            if (pasteDriver()) {
                // A copy is called, so the driver may replace the global one while it is running.
                KvPasteSpecialDriver d = pasteDriver();
                d(h);
                // A driver that pressed neither OK nor Cancel would leave the modal loop running,
                // so the dialog is cancelled for it.
                if (!self->ended && ::IsWindow(h)) ::EndDialog(h, IDCANCEL);
            }
            return TRUE;
        default: return FALSE;
        }
    }

    void showResult(HWND h) const
    {
        // LB_GETCURSEL gives a negative value when no row is chosen; the result text is then
        // emptied.
        const auto i = int(::SendMessageA(::GetDlgItem(h, kList), LB_GETCURSEL, 0, 0));
        const char* text = i >= 0 && i < int(dialog->m_shown.size())
                               ? static_cast<const char*>(dialog->m_entries[size_t(dialog->m_shown[size_t(i)])].result)
                               : "";
        ::SetDlgItemTextA(h, kResult, text);
    }
};

COlePasteSpecialDialog::COlePasteSpecialDialog(DWORD dwFlags, COleDataObject* pDataObject, CWnd* pParentWnd)
    : m_dwFlags(dwFlags), m_pDataObject(pDataObject)
{
    m_pParentWnd = pParentWnd;
    // Without a data object the dialog works on the clipboard. A given object is held by pointer
    // only and must outlive the dialog's use.
    if (!m_pDataObject) m_ownData.AttachClipboard();
}

COlePasteSpecialDialog::~COlePasteSpecialDialog() = default;

void COlePasteSpecialDialog::AddFormat(const FORMATETC& formatEtc, LPCSTR lpszFormat, LPCSTR lpszResult, DWORD flags)
{
    // Null strings become empty ones. The order of the calls is the order of the rows.
    m_entries.push_back({formatEtc, lpszFormat ? lpszFormat : "", lpszResult ? lpszResult : "", flags});
}

void COlePasteSpecialDialog::AddFormat(UINT cf, DWORD tymed, LPCSTR lpszFormat, LPCSTR lpszResult)
{
    // The short form asks for the whole content (index -1) with no target device.
    AddFormat(FORMATETC{CLIPFORMAT(cf), nullptr, DVASPECT_CONTENT, -1, tymed}, lpszFormat, lpszResult, 0);
}

INT_PTR COlePasteSpecialDialog::DoModal()
{
    // Both are reset, so the dialog can be run again without keeping an earlier choice.
    m_nSelected = -1;
    m_shown.clear();
    COleDataObject& data = GetDataObject();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // The query gets a copy, so the stored entry cannot be changed by it.
        FORMATETC f = m_entries[i].format;
        if (data.IsDataAvailable(f.cfFormat, &f)) m_shown.push_back(int(i));
    }
    // With nothing to offer, no window appears and the caller sees a plain cancel.
    if (m_shown.empty()) return IDCANCEL;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd()) parent = main->m_hWnd;
    // The zeroed template describes a dialog without controls; WM_INITDIALOG adds them and sets
    // the final size.
    kvfx::CodeDialogTemplate t{};
    t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.head.cx = 280;
    t.head.cy = 160;
    // A local is enough here, since the call below returns only after the dialog has ended.
    KvPasteSpecial run{this};
    return ::DialogBoxIndirectParamA(AfxGetInstanceHandle(), &t.head, parent, &KvPasteSpecial::proc,
                                     reinterpret_cast<LPARAM>(&run));
}

const FORMATETC* COlePasteSpecialDialog::GetSelectedFormatEtc() const
{
    // Points into m_entries, so a later AddFormat may invalidate it.
    return m_nSelected >= 0 ? &m_entries[size_t(m_nSelected)].format : nullptr;
}

CLIPFORMAT COlePasteSpecialDialog::GetSelectedFormat() const
{
    const FORMATETC* f = GetSelectedFormatEtc();
    return f ? f->cfFormat : CLIPFORMAT(0);
}
