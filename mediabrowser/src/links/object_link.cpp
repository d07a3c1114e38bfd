// The automation connections' shared part (see object_link.h).
#include "links/object_link.h"

#include "dialogs/dialogs.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/app.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/process.h"
#include "win/user_remote.h"

namespace kme {

namespace {

// A program started for the fallback has this long to reach the bus.
constexpr DWORD kProgramStartMs = 10000;

bool g_fallbackWarned = false;

} // namespace

void TellObjectError(UINT id)
{
    CString text;
    if (!text.LoadString(id)) text.Format("%u", id);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// The first fallback of the run tells the user why a program is driven by
// messages, unless told not to any more.
void WarnObjectFallback(HRESULT error)
{
    if (g_fallbackWarned) return;
    g_fallbackWarned = true;
    if (kgs::LoadAppRegInt("Dlgs\\ErrorOLE", "NoWarn", 1, 0, 1) == 0) return;
    CString format, text;
    if (!format.LoadString(IDS_OLE_FALLBACK)) format = "%08X";
    text.Format(format, unsigned(error));
    int flag = 1;
    CWarningDlg dlg(AfxGetMainWnd(), text, &flag);
    dlg.DoModal();
    kgs::SaveAppRegInt("Dlgs\\ErrorOLE", "NoWarn", flag);
}

ObjectStart StartObject(COleDispatchDriver& driver, const char* progId, UINT notRegistered, UINT notStarted)
{
    COleException error(S_OK);
    if (driver.CreateDispatch(progId, &error)) return ObjectStart::Made;
    const bool unregistered = (error.m_sc & REGDB_E_CLASSNOTREG) == REGDB_E_CLASSNOTREG;
    if (unregistered || (error.m_sc & CO_E_SERVER_EXEC_FAILURE) == CO_E_SERVER_EXEC_FAILURE) {
        // Without the desktop's session bus no program of the suite can be
        // reached, by its object or by messages: the program is not to blame.
        TellObjectError(unregistered ? notRegistered : KvBusAvailable() ? notStarted : IDS_NO_SESSION_BUS);
        return ObjectStart::Refused;
    }
    WarnObjectFallback(error.m_sc);
    return ObjectStart::Fallback;
}

void StartMarkedProgram(const char* name)
{
    const std::string program = std::string(kvModuleFolder()) + "/" + name;
    const char* argv[] = {program.c_str(), "/X", nullptr};
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(program.c_str(), argv, nullptr, &pi)) return;
    KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, kProgramStartMs);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

void ResetObjectFallbackWarning()
{
    g_fallbackWarned = false;
}

UINT ObjectLink::message(const char* name) const
{
    return ::RegisterWindowMessageA((std::string(m_program.messagePrefix) + name).c_str());
}

void ObjectLink::connectToServer(const std::string& title)
{
    m_window = FindServerWindow(title.c_str());
    if (!m_window) {
        StartMarkedProgram(m_program.file);
        m_window = FindServerWindow(title.c_str());
    }
    if (m_window) ::SendMessageA(m_window, message("OLEConnect"), 1, 1);
}

void ObjectLink::leaveByMessages(bool end)
{
    if (!m_window) return;
    ::SendMessageA(m_window, message("OLEConnect"), 0, end ? 1 : 0);
    if (end) ::SendMessageA(m_window, message("ExitApp"), 0, 0);
}

} // namespace kme
