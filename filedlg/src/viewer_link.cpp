#include "viewer_link.h"

#include "filedlg_ids.h"
#include "win/file.h"
#include "win/user.h"

namespace filedlg {

namespace {

void tellFailure(HWND owner, UINT id)
{
    CString text, caption;
    text.LoadString(id);
    caption.LoadString(IDS_VIEWER_TITLE);
    ::MessageBoxA(owner, text, caption, MB_OK | MB_ICONSTOP);
}

bool isFile(const CString& path)
{
    if (path.IsEmpty()) return false;
    const DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

void CViewerLink::ConnectViewer(HWND owner)
{
    if (viewer) return;
    auto* driver = new CViewerDriver;
    COleException error(S_OK);
    if (!driver->CreateDispatch("KPV.Document", &error)) {
        delete driver;
        if (error.m_sc == REGDB_E_CLASSNOTREG)
            tellFailure(owner, IDS_VIEWER_NOT_REGISTERED);
        else if (error.m_sc == CO_E_SERVER_EXEC_FAILURE)
            tellFailure(owner, IDS_VIEWER_NOT_STARTED);
        return;
    }
    viewer = driver;
    try {
        viewer->OLEConnect(TRUE, TRUE);
    } catch (COleDispatchException* e) {
        e->Delete();
        drop();
    } catch (COleException* e) {
        e->Delete();
        drop();
    }
}

BOOL CViewerLink::ShowInViewer(const CString& path, HWND owner)
{
    if (!isFile(path)) {
        ::MessageBeep(UINT(-1));
        return FALSE;
    }
    ConnectViewer(owner);
    if (!viewer) {
        ::MessageBeep(UINT(-1));
        return FALSE;
    }
    try {
        viewer->ShowWindowApp(SW_SHOW);
        return viewer->FileOpen(path) != 0;
    } catch (COleDispatchException* e) {
        e->Delete();
    } catch (COleException* e) {
        e->Delete();
    }
    // A viewer that no longer answers (closed by the user, ended) is let go:
    // the next command starts a new one.
    drop();
    ::MessageBeep(UINT(-1));
    return FALSE;
}

void CViewerLink::Disconnect()
{
    if (!viewer) return;
    try {
        viewer->OLEConnect(FALSE, TRUE);
    } catch (COleDispatchException* e) {
        e->Delete();
    } catch (COleException* e) {
        e->Delete();
    }
    drop();
}

void CViewerLink::drop()
{
    viewer->ReleaseDispatch();
    delete viewer;
    viewer = nullptr;
}

} // namespace filedlg
