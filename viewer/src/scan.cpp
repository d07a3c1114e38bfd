// The frame's scan command over the scanning session, the image message the
// session posts (taken only from the session that posted it, and only as a
// whole bitmap block), and the first scan after /S saved under the next
// free number.
#include "scan.h"

#include "app_services.h"
#include "doc.h"
#include "frame.h"
#include "res/resource.h"
#include "view.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "scan/twain_session.h"
#include "win/memory.h"
#include "win/user.h"

#include <cstdio>
#include <filesystem>

namespace kpv {

CScanImageDlg::CScanImageDlg(CWnd* parent, CTwainSession* session, int* showUI)
    : CDialog(IDD_SCAN_IMAGE, parent), m_check(*showUI), m_showUI(showUI), m_session(session)
{}

void CScanImageDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_SCAN_SHOW_UI, m_check);
}

BOOL CScanImageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString name;
    // The last argument is FALSE here and TRUE for the select button. Without a session the name
    // stays empty, and the text field is set to that.
    if (m_session) m_session->SelectSource(this, name, FALSE);
    SetDlgItemText(IDC_SCAN_SOURCE_NAME, name);
    RunDialogHook(*this);
    return TRUE;
}

BOOL CScanImageDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SCAN_SELECT && HIWORD(wParam) == BN_CLICKED) {
        CString name;
        if (m_session && m_session->SelectSource(this, name, TRUE)) SetDlgItemText(IDC_SCAN_SOURCE_NAME, name);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CScanImageDlg::OnOK()
{
    // Runs DoDataExchange, which moves the check box into m_check. It has to come before the copy
    // to the caller's variable; that copy is made only here, so Cancel leaves the caller's value
    // as it was.
    UpdateData(TRUE);
    *m_showUI = m_check;
    EndDialog(IDOK);
}

// Only looks for a name and creates nothing, so the name is free just until someone takes it. The
// folder and the name are joined as they are, which is why the caller must supply the closing
// slash.
std::string NextFreeScanFile(const std::string& folder, int& number)
{
    if (number < 0 || number > 999) number = 0;
    std::error_code error;
    for (int i = 0; i < 1000; ++i) {
        // Starting from 998 this tries 998, 999, 0, 1 and so on up to 997, each number once.
        const int n = (number + i) % 1000;
        char name[16];
        std::snprintf(name, sizeof name, "scan%.3d.tif", n);
        const std::string path = folder + name;
        // A query that fails also reports "does not exist", so the error is tested too: a folder
        // that cannot be examined ends in the empty result, not in a name that merely looks free.
        if (!std::filesystem::exists(path, error) && !error) {
            // Moves on only when a name is found; after 999 the next number is 0. On failure the
            // caller's number keeps its value, apart from the range correction above.
            number = (n + 1) % 1000;
            return path;
        }
    }
    return std::string();
}

// ---- the frame's side ---------------------------------------------------------------------------------------

BOOL CMainFrame::EnsureTwainSession()
{
    // An existing session is used again. The result says only that a session object exists, not
    // that the source manager opened, so OnScan checks the state separately.
    if (!m_pSession) {
        m_pSession = new CTwainSession(KV_SCAN_VIEWER_IMAGE_MESSAGE);
        if (m_pSession->IsTwainAvailable()) {
            m_pSession->SetParentWnd(this);
            if (!m_pSession->OpenSourceManager()) ::MessageBeep(MB_OK);
        }
    }
    return m_pSession != nullptr;
}

// Raises the window by making it topmost and at once taking that back: it ends above the ordinary
// windows without staying pinned over them.
void CMainFrame::BringToFront()
{
    if (CView* view = TheView()) {
        if (CFrameWnd* frame = view->GetParentFrame()) frame->ActivateFrame(SW_SHOW);
        ::SetActiveWindow(view->m_hWnd);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainFrame::OnScan()
{
    UpdateWindow();
    {
        CWaitCursor wait;
        EnsureTwainSession();
    }
    if (!m_pSession) return;
    if (m_pSession->GetState() != 3) {
        ShowScanError();
    } else {
        int showUI = 1;
        CScanImageDlg dlg(this, m_pSession, &showUI);
        if (dlg.DoModal() == IDOK) {
            BOOL found = FALSE, started = FALSE, kept = FALSE;
            {
                CWaitCursor wait;
                UpdateWindow();
                // The device is looked for before the shown picture is
                // closed: with no scanner the picture stays. A picture kept
                // by Cancel to the question to save it is not scanned over.
                found = m_pSession->OpenSource();
                if (found) {
                    // Sent, not posted, so the command and its question to the user are over
                    // before the document is examined on the next lines.
                    SendMessage(WM_COMMAND, ID_FILE_NEW);
                    const CKPVDoc* doc = TheDocument();
                    // A picture still in the document means the user kept it; a missing document
                    // counts the same, and the scan is then left out without an error message.
                    kept = !doc || doc->m_picture;
                }
                if (found && !kept) {
                    m_pSession->SetShowUI(showUI);
                    started = m_pSession->Acquire(this);
                }
                ActivateFrame(SW_SHOW);
            }
            if (!found || (!kept && !started)) ShowScanError();
        }
    }
    // The session lives for one scan command: the manager is closed and unloaded before the object
    // goes. Clearing the pointer matters because OnScanImage and PreTranslateMessage test it; an
    // image message handled after this is ignored.
    m_pSession->CloseSourceManager();
    m_pSession->UnloadSourceManager();
    delete m_pSession;
    m_pSession = nullptr;
    BringToFront();
    UpdateWindow();
}

void CMainFrame::ShowScanError()
{
    ::MessageBoxA(m_hWnd, LoadText(IDS_SCAN_FAILED), LoadText(IDS_SCAN_CAPTION), MB_OK | MB_ICONERROR);
}

LRESULT CMainFrame::OnScanImage(WPARAM, LPARAM lParam)
{
    HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
    // Only a block the running session posted is ours to read and free.
    if (!block || !m_pSession || !m_pSession->ClaimImage(block)) return 1;
    // Stays 0 when the block is not a whole bitmap. The claimed block is freed in either case,
    // since ownership passed to this handler with the claim.
    short image = 0;
    {
        CWaitCursor wait;
        if (CTwainSession::IsWholePackedDib(block)) image = KBLCreateImageFromGlobal(block);
        ::GlobalFree(block);
    }
    m_pSession->CloseSource();
    CKPVDoc* doc = TheDocument();
    if (image <= 0 || !doc) return 1;
    doc->PastePicture(image);
    ViewerState& s = State();
    // Only a folder name longer than three characters asks for the automatic save; a bare "C:\"
    // does not.
    if (s.scanFolder.size() > 3) {
        std::string folder = s.scanFolder;
        if (folder.back() != '/' && folder.back() != '\\') folder += '/';
        // Passes the stored number by reference, so the state already holds the number following
        // the one used here.
        const std::string path = NextFreeScanFile(folder, s.scanNumber);
        if (path.empty()) {
            ShowMessage(MB_OK | MB_ICONWARNING, IDS_SCAN_NUMBERS_TAKEN, folder.c_str());
        } else {
            doc->SetPathName(path.c_str(), FALSE);
            doc->SetTitle(std::filesystem::path(path).filename().string().c_str());
            doc->OnSaveDocument(path.c_str());
        }
        // Cleared whether or not a free name was found, so later scans are not saved by
        // themselves.
        s.scanFolder.clear();
    }
    return 1;
}

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg)
{
    // The session sees each message first; one it reports as handled must not be translated or
    // dispatched again by the frame.
    if (m_pSession && m_pSession->ProcessEvent(pMsg)) return TRUE;
    return CFrameWnd::PreTranslateMessage(pMsg);
}

} // namespace kpv
