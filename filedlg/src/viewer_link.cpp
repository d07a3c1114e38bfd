// The open and save dialog's link to the picture viewer: connected on first use, through
// the automation object or the viewer's window, and closed with the dialog.
#include "viewer_link.h"

#include "filedlg_ids.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/file.h"
#include "win/module.h"
#include "win/process.h"
#include "win/user.h"
#include "win/user_remote.h"

#include <string>

namespace filedlg {

namespace {

// The viewer's messages this link sends, registered with each link.
UINT g_clearMark, g_exitApp, g_fileOpen, g_oleConnect, g_showWindowApp;

// How long a viewer started for the link has to reach the bus.
constexpr DWORD kViewerStartMs = 10000;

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

// Starts the viewer of the module folder hidden and marked for a client,
// and waits until it is on the bus.
void startMarkedViewer()
{
    const std::string program = std::string(kvModuleFolder()) + "/kviewer";
    const char* argv[] = {program.c_str(), "/X", nullptr};
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(program.c_str(), argv, nullptr, &pi)) return;
    KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, kViewerStartMs);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

} // namespace

CViewerLink::CViewerLink()
{
    g_clearMark = ::RegisterWindowMessageA("KavrenOAClearMark");
    g_exitApp = ::RegisterWindowMessageA("KavrenViewerOAExitApp");
    g_fileOpen = ::RegisterWindowMessageA("KavrenViewerOAFileOpen");
    g_oleConnect = ::RegisterWindowMessageA("KavrenViewerOAOLEConnect");
    g_showWindowApp = ::RegisterWindowMessageA("KavrenViewerOAShowWindowApp");
}

HWND CViewerLink::FindViewerWindow(const char* title)
{
    return FindServerWindow(title);
}

void CViewerLink::connectWindow()
{
    viewerByWindow = TRUE;
    viewerWindow = FindViewerWindow("Kavren Viewer");
    if (!viewerWindow) {
        // Searched once the started viewer is there: a cold start takes seconds.
        startMarkedViewer();
        viewerWindow = FindViewerWindow("Kavren Viewer");
    }
    if (viewerWindow) ::SendMessageA(viewerWindow, g_oleConnect, 1, 1);
}

void CViewerLink::ConnectViewer(HWND owner)
{
    if (viewer) return;
    auto* driver = new CViewerDriver;
    COleException error(S_OK);
    if (!driver->CreateDispatch("KPV.Document", &error)) {
        if (error.m_sc == REGDB_E_CLASSNOTREG || error.m_sc == CO_E_SERVER_EXEC_FAILURE) {
            delete driver;
            tellFailure(owner, error.m_sc == REGDB_E_CLASSNOTREG ? IDS_VIEWER_NOT_REGISTERED : IDS_VIEWER_NOT_STARTED);
            return;
        }
        // The driver stays and marks the connection.
        viewer = driver;
        connectWindow();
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
    if (viewerByWindow) {
        // No window found: the messages would go nowhere.
        if (!viewerWindow) return FALSE;
        if (::IsWindow(viewerWindow)) {
            ::SendMessageA(viewerWindow, g_showWindowApp, SW_SHOW, 0);
            const std::vector<BYTE> block = KvOAMakeString(path.str());
            KvOAData data;
            data.data = block.data();
            data.size = UINT(block.size());
            if (::SendMessageA(viewerWindow, g_fileOpen, 0, reinterpret_cast<LPARAM>(&data)) != 0) return TRUE;
        }
    } else {
        try {
            viewer->ShowWindowApp(SW_SHOW);
            return viewer->FileOpen(path) != 0;
        } catch (COleDispatchException* e) {
            e->Delete();
        } catch (COleException* e) {
            e->Delete();
        }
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
    if (viewerByWindow) {
        if (viewerWindow) {
            ::SendMessageA(viewerWindow, g_oleConnect, 0, 1);
            ::SendMessageA(viewerWindow, g_exitApp, 0, 0);
        }
    } else {
        try {
            viewer->OLEConnect(FALSE, TRUE);
        } catch (COleDispatchException* e) {
            e->Delete();
        } catch (COleException* e) {
            e->Delete();
        }
    }
    drop();
}

void CViewerLink::drop()
{
    viewer->ReleaseDispatch();
    delete viewer;
    viewer = nullptr;
    viewerByWindow = FALSE;
    viewerWindow = nullptr;
}

} // namespace filedlg
