// The Scan Image dialog (template 1767).
#include "dialogs/scan_image_dlg.h"

#include "scan/twain_session.h"
#include "win/user.h"

#include <memory>
#include <string>

namespace {

constexpr int kSourceEdit = 1628;
constexpr int kSelectSource = 1629;
constexpr int kShowUICheck = 1630;
// The lookup thread's answer: lParam carries a heap string that the receiver must delete, or null
// when no source was found.
constexpr UINT kSourceFound = WM_APP + 0x1767;
constexpr const char* kLooking = "looking for scanners...";

} // namespace

BEGIN_MESSAGE_MAP(CScanImageDlg, CDialog)
ON_BN_CLICKED(kSelectSource, OnSelectSource)
ON_WM_DESTROY()
ON_MESSAGE(kSourceFound, OnSourceFound)
END_MESSAGE_MAP()

CScanImageDlg::CScanImageDlg(CWnd* parent, CTwainSession* session, int* showUI)
    : CDialog(IDD, parent), m_bShowUI(showUI && *showUI ? 1 : 0), m_pSession(session), m_pShowUI(showUI)
{}

// Destroying a std::thread that is still joinable ends the program, so the lookup is joined here
// if OnDestroy has not done it.
CScanImageDlg::~CScanImageDlg()
{
    endLookup();
}

void CScanImageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kSourceEdit, m_strSource);
    DDX_Check(pDX, kShowUICheck, m_bShowUI);
}

BOOL CScanImageDlg::OnInitDialog()
{
    if (!m_pSession) return CDialog::OnInitDialog();
    // The default source's name, asked without showing anything, while the
    // dialog already shows.
    m_strSource = kLooking;
    const BOOL result = CDialog::OnInitDialog();
    // While set, OnSelectSource and OnOK do nothing, which keeps this dialog from using the
    // session alongside the thread.
    m_bLooking = true;
    enableChoices(FALSE);
    HWND self = m_hWnd;
    CTwainSession* session = m_pSession;
    // The thread gets copies of the handle and the session pointer and touches no member of the
    // dialog. The session has to stay alive until the join.
    m_lookup = std::thread([self, session] {
        CString name;
        auto* found = session->SelectSource(nullptr, name, FALSE) ? new std::string(name.str()) : nullptr;
        // Ownership of the string passes with the message; if posting fails, the thread still owns
        // it and frees it.
        if (!::PostMessageA(self, kSourceFound, 0, reinterpret_cast<LPARAM>(found))) delete found;
    });
    return result;
}

LRESULT CScanImageDlg::OnSourceFound(WPARAM, LPARAM lParam)
{
    std::unique_ptr<std::string> found(reinterpret_cast<std::string*>(lParam));
    if (m_lookup.joinable()) m_lookup.join();
    m_bLooking = false;
    // This also reads the "looking" text back into m_strSource, so the name must be assigned after
    // it.
    UpdateData(TRUE); // the check box as the person left it
    m_strSource = found ? CString(found->c_str()) : CString();
    UpdateData(FALSE);
    enableChoices(TRUE);
    return 0;
}

void CScanImageDlg::enableChoices(BOOL enable)
{
    for (int id : {IDOK, kSelectSource})
        if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, enable);
}

// Joining comes before draining, since a running thread could still post after the queue was
// emptied and that string would leak. Does nothing once OnSourceFound has joined.
void CScanImageDlg::endLookup()
{
    if (!m_lookup.joinable()) return;
    m_lookup.join();
    // An answer that came after the dialog stopped reading them.
    MSG msg;
    while (m_hWnd && ::PeekMessageA(&msg, m_hWnd, kSourceFound, kSourceFound, PM_REMOVE))
        delete reinterpret_cast<std::string*>(msg.lParam);
    m_bLooking = false;
}

void CScanImageDlg::OnDestroy()
{
    // Done while the window still exists, so its queue can be drained; closing waits here until
    // the lookup returns.
    endLookup();
    CDialog::OnDestroy();
}

void CScanImageDlg::OnSelectSource()
{
    if (!m_pSession || m_bLooking) return;
    UpdateData(TRUE);
    CString name;
    if (m_pSession->SelectSource(this, name, TRUE)) m_strSource = name;
    UpdateData(FALSE);
}

void CScanImageDlg::OnOK()
{
    if (m_bLooking) return;
    if (!UpdateData(TRUE)) return;
    // The caller's flag changes only on OK.
    if (m_pShowUI) *m_pShowUI = m_bShowUI;
    EndDialog(IDOK);
}
