// The print dialog of contact sheets (see dialog.h).
#include "dialog.h"

#include "doc.h"
#include "print_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "win/user.h"
#include "win/user_qt.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace kmeprint {

// Lets the user choose the files, pages, picture size and information option of a print run. The
// constructor loads the choices saved last, OnInitDialog puts them into the controls, and
// OnInformation refills the size list each time the information box is clicked. OnOK reads the
// controls back, saves the choices and copies them to the shared AppState, which the document
// reports to its clients.
IMPLEMENT_DYNAMIC(CDlgPrint, CPrintDialog)

BEGIN_MESSAGE_MAP(CDlgPrint, CPrintDialog)
ON_BN_CLICKED(IDC_PRINT_INFORMATION, OnInformation)
END_MESSAGE_MAP()

CDlgPrint::CDlgPrint(CWnd* owner, DWORD flags) : CPrintDialog(FALSE, flags, owner)
{
    m_fileChoice = kgs::LoadAppRegInt(m_section, "PrintFiles", 1, 0, 2);
    m_pageSelection = kgs::LoadAppRegInt(m_section, "PrintPages", 2, 0, 2);
    m_sizeIndex = kgs::LoadAppRegInt(m_section, "PrintSizeIndex", 0, 0, 2);
    m_information = kgs::LoadAppRegBOOL(m_section, "PrintInformation", FALSE) ? TRUE : FALSE;
}

BOOL CDlgPrint::OnInitDialog()
{
    CPrintDialog::OnInitDialog();
    static const int disabled[] = {1072, 1056, 1057, 1058, 1089, 1090, 1152, 1153, 1154, 1092};
    // An id that the template lacks is skipped, because GetDlgItem returns null for it.
    for (int id : disabled)
        if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, FALSE);
    ::CheckDlgButton(m_hWnd,
                     m_fileChoice == 0   ? IDC_FILES_SELECTED
                     : m_fileChoice == 1 ? IDC_FILES_ALL
                                         : IDC_FILES_FOLDERS,
                     BST_CHECKED);
    ::CheckDlgButton(m_hWnd,
                     m_pageSelection == 0   ? IDC_PAGES_EVEN
                     : m_pageSelection == 1 ? IDC_PAGES_ODD
                                            : IDC_PAGES_ALL,
                     BST_CHECKED);
    if (m_information) ::CheckDlgButton(m_hWnd, IDC_PRINT_INFORMATION, BST_CHECKED);
    // Called directly to fill the size list for the first time. The box must already be set,
    // because the handler reads m_information back from it.
    OnInformation();
    // A bus client's own window owns the dialog where the display has
    // native windows; elsewhere the dialog is raised on its own.
    const unsigned long long native = AppState().printDialogNative;
    QWidget* widget = kvWidgetOfWindow(m_hWnd);
    if (widget && native && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // winId() forces a native window to exist; without it windowHandle() could be null on the
        // next lines.
        widget->winId();
        // The client's window, kept until the next dialog replaces it.
        static std::unique_ptr<QWindow> client;
        client.reset(QWindow::fromWinId(WId(native)));
        if (client) widget->windowHandle()->setTransientParent(client.get());
    } else if (widget) {
        widget->raise();
        widget->activateWindow();
    }
    return TRUE;
}

void CDlgPrint::OnInformation()
{
    m_information = ::IsDlgButtonChecked(m_hWnd, IDC_PRINT_INFORMATION) == BST_CHECKED;
    HWND list = ::GetDlgItem(m_hWnd, IDC_PRINT_SIZE);
    if (!list) return;
    if (::SendMessageA(list, CB_GETCOUNT, 0, 0) > 0) {
        // The selection is saved before the list is emptied, so switching the texts keeps the
        // chosen size: index 2 stays index 2.
        const LRESULT selected = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
        if (selected >= 0) m_sizeIndex = INT(selected);
        ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    }
    const UINT first = m_information ? IDS_SIZE_INFO_0 : IDS_SIZE_NAMES_0;
    // Each set of size texts needs three consecutive string ids, in the order of the size index.
    for (UINT id = first; id < first + 3; ++id)
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadText(id).c_str()));
    ::SendMessageA(list, CB_SETCURSEL, WPARAM(m_sizeIndex), 0);
}

void CDlgPrint::OnOK()
{
    const auto checked = [this](int id) { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; };
    // Folders is the fallback: with neither of the first two buttons checked the choice becomes 2.
    m_fileChoice = checked(IDC_FILES_SELECTED) ? 0 : checked(IDC_FILES_ALL) ? 1 : 2;
    m_pageSelection = checked(IDC_PAGES_EVEN) ? 0 : checked(IDC_PAGES_ODD) ? 1 : 2;
    m_information = checked(IDC_PRINT_INFORMATION);
    const LRESULT selected = ::SendDlgItemMessageA(m_hWnd, IDC_PRINT_SIZE, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 without a selection; the earlier index then stays.
    if (selected >= 0) m_sizeIndex = INT(selected);
    kgs::SaveAppRegInt(m_section, "PrintFiles", m_fileChoice);
    kgs::SaveAppRegInt(m_section, "PrintPages", m_pageSelection);
    kgs::SaveAppRegInt(m_section, "PrintSizeIndex", m_sizeIndex);
    kgs::SaveAppRegBOOL(m_section, "PrintInformation", m_information ? TRUE : FALSE);
    // GetPrintDataBlock answers from these fields, so a client sees only settings accepted with
    // OK.
    PrintAppState& s = AppState();
    s.printFiles = m_fileChoice;
    s.printPages = m_pageSelection;
    s.printSizeIndex = m_sizeIndex;
    s.printInformation = m_information;
    CPrintDialog::OnOK();
}

} // namespace kmeprint
