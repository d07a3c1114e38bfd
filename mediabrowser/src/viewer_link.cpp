// The viewer connection (see viewer_link.h).
#include "viewer_link.h"

#include "dialogs.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/app.h"
#include "mfc/name_list.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/process.h"
#include "win/user_remote.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace kme {

namespace {

// Pictures and slide shows reach the viewer in one of two ways: through an automation object
// created from this ProgID, or, when that start ends in the fallback, by registered window
// messages to the window found under the title below. Connect picks the way and must succeed
// before the other calls do anything, since each returns empty-handed while m_driver is null.
// Close and Drop end the connection with different farewells, and both finish in release.
constexpr const char* kViewerProgId = "KPV.Document";
constexpr const char* kViewerTitle = "Kavren Viewer";
// A program started for the fallback has this long to reach the bus.
constexpr DWORD kProgramStartMs = 10000;

// Set at the first fallback of the run and shared by all connections, so the warning dialog comes
// up at most once however many objects fail to start.
bool g_fallbackWarned = false;

// The VTS_ constants are string literals with one type byte per argument, so adjacent ones join
// into a single list; the cast only gives them the pointer type InvokeHelper takes.
const BYTE* params(const char* vts)
{
    return reinterpret_cast<const BYTE*>(vts);
}

// Registering the same name yields the same message number in every program of the session, so the
// names are the contract with the viewer and must match its spelling exactly. Repeated calls
// return the same number.
UINT message(const char* name)
{
    return ::RegisterWindowMessageA(name);
}

} // namespace

void TellObjectError(UINT id)
{
    CString text;
    // Without the string resource the bare number is shown, so the user still has something to
    // report.
    if (!text.LoadString(id)) text.Format("%u", id);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// The first fallback of the run tells the user why a program is driven by
// messages, unless told not to any more.
void WarnObjectFallback(HRESULT error)
{
    if (g_fallbackWarned) return;
    // Set before the dialog opens, because a modal dialog keeps dispatching messages and a second
    // fallback could arrive meanwhile.
    g_fallbackWarned = true;
    // Despite the value's name, a stored 0 is what silences the warning; with nothing stored the
    // default 1 lets it show.
    if (kgs::LoadAppRegInt("Dlgs\\ErrorOLE", "NoWarn", 1, 0, 1) == 0) return;
    CString format, text;
    if (!format.LoadString(IDS_OLE_FALLBACK)) format = "%08X";
    text.Format(format, unsigned(error));
    int flag = 1;
    CWarningDlg dlg(AfxGetMainWnd(), text, &flag);
    dlg.DoModal();
    kgs::SaveAppRegInt("Dlgs\\ErrorOLE", "NoWarn", flag);
}

// Made leaves the driver holding its object. Refused means the user has already been told, so
// callers just give up. Fallback covers the remaining errors and asks the caller to go on by
// messages.
ObjectStart StartObject(COleDispatchDriver& driver, const char* progId, UINT notRegistered, UINT notStarted)
{
    COleException error(S_OK);
    if (driver.CreateDispatch(progId, &error)) return ObjectStart::Made;
    const bool unregistered = (error.m_sc & REGDB_E_CLASSNOTREG) == REGDB_E_CLASSNOTREG;
    if (unregistered || (error.m_sc & CO_E_SERVER_EXEC_FAILURE) == CO_E_SERVER_EXEC_FAILURE) {
        TellObjectError(unregistered ? notRegistered : notStarted);
        return ObjectStart::Refused;
    }
    WarnObjectFallback(error.m_sc);
    return ObjectStart::Fallback;
}

// Reports nothing back: a failed start returns quietly, and the caller finds out by looking for
// the window again.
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

namespace {

template <class Call>
bool guarded(Call&& call)
{
    return GuardedCall(call);
}

} // namespace

// The numbers 1 to 7 passed to InvokeHelper in these wrappers are the viewer's dispatch ids, and
// the result and argument types have to agree with its own declaration of each method.
short CKViewerDriver::FileOpen(LPCSTR path)
{
    short result = 0;
    InvokeHelper(1, DISPATCH_METHOD, VT_I2, &result, params(VTS_LPCSTR), path);
    return result;
}

void CKViewerDriver::ShowWindowApp(short show)
{
    // A short passed through variable arguments arrives as an int, which the cast spells out.
    InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_I2), int(show));
}

void CKViewerDriver::ShowWindowWholeClient()
{
    InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_NONE));
}

short CKViewerDriver::DoSlideShowActualPath(const VARIANT& list)
{
    short result = 0;
    InvokeHelper(4, DISPATCH_METHOD, VT_I2, &result, params(VTS_VARIANT), &list);
    return result;
}

CString CKViewerDriver::GetSlideShowActualPath()
{
    CString result;
    InvokeHelper(5, DISPATCH_METHOD, VT_BSTR, &result, params(VTS_NONE));
    return result;
}

short CKViewerDriver::DoSlideShow(BOOL manual, long seconds, BOOL cycle, BOOL showName, const VARIANT& list,
                                  BOOL wholeFolder)
{
    short result = 0;
    // Six type bytes for six arguments, in the same order. The seconds are cast to the 32-bit LONG
    // that VTS_I4 stands for, as long is wider on some platforms.
    InvokeHelper(6, DISPATCH_METHOD, VT_I2, &result, params(VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_VARIANT VTS_BOOL),
                 manual, LONG(seconds), cycle, showName, &list, wholeFolder);
    return result;
}

void CKViewerDriver::OLEConnect(BOOL connect, BOOL client)
{
    InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, params(VTS_BOOL VTS_BOOL), connect, client);
}

// After Drop there is no driver left, so Close returns at once and the viewer is not told to exit.
CKViewerConnection::~CKViewerConnection()
{
    Close();
}

void CKViewerConnection::ResetRunForTesting()
{
    g_fallbackWarned = false;
}

void CKViewerConnection::findServerWindow()
{
    m_window = KvFindServerWindow(kViewerTitle);
    if (!m_window) {
        StartMarkedProgram("kviewer");
        m_window = KvFindServerWindow(kViewerTitle);
    }
}

// TRUE means a connection is marked, not that the viewer was reached: by messages it is returned
// even when no window was found, and OpenPicture then answers FALSE. m_fallback outlives release,
// so a later Connect goes straight to messages.
BOOL CKViewerConnection::Connect()
{
    if (m_driver) return TRUE;
    auto* driver = new CKViewerDriver;
    if (!m_fallback) {
        switch (StartObject(*driver, kViewerProgId, IDS_VIEWER_NOT_REGISTERED, IDS_VIEWER_NOT_STARTED)) {
        case ObjectStart::Made:
            // Stored before the first call so that release can free it if the viewer does not
            // answer.
            m_driver = driver;
            if (!guarded([&] { m_driver->OLEConnect(TRUE, TRUE); })) {
                release();
                return FALSE;
            }
            return TRUE;
        case ObjectStart::Refused: delete driver; return FALSE;
        case ObjectStart::Fallback: m_fallback = TRUE; break;
        }
    }
    // By messages: the driver stays without an object and marks the
    // connection; a window that cannot be found leaves the messages going
    // nowhere.
    m_driver = driver;
    findServerWindow();
    if (m_window) ::SendMessageA(m_window, message("KavrenViewerOAOLEConnect"), 1, 1);
    return TRUE;
}

BOOL CKViewerConnection::OpenPicture(const std::string& path)
{
    if (!m_driver) return FALSE;
    if (!m_fallback) {
        short opened = 0;
        const bool answered = guarded([&] {
            m_driver->ShowWindowApp(SW_SHOW);
            opened = m_driver->FileOpen(path.c_str());
        });
        // A viewer that went away (closed by the user) is let go: the next
        // picture starts a new one.
        if (!answered) release();
        return answered && opened != 0;
    }
    if (!m_window || !::IsWindow(m_window)) return FALSE;
    ::SendMessageA(m_window, message("KavrenViewerOAShowWindowApp"), SW_SHOW, 0);
    // The block is only pointed to by data, so it has to live until SendMessage returns.
    const std::vector<BYTE> block = KvOAMakeString(path);
    KvOAData data;
    data.data = block.data();
    data.size = UINT(block.size());
    return ::SendMessageA(m_window, message("KavrenViewerOAFileOpen"), 0, reinterpret_cast<LPARAM>(&data)) != 0;
}

BOOL CKViewerConnection::StartSlideShow(const SlideShowOrder& order)
{
    if (!m_driver) return FALSE;
    const std::vector<BYTE> names = KvOAMakeNameList(order.files);
    if (!m_fallback) {
        VARIANT list;
        // Starts the variant as empty, so the VariantClear below is valid even if the guarded call
        // fails before the list is filled.
        VariantInit(&list);
        short started = 0;
        const bool answered = guarded([&] {
            NameListToVariant(reinterpret_cast<const char*>(names.data()), names.size(), &list);
            m_driver->ShowWindowApp(SW_SHOW);
            m_driver->ShowWindowWholeClient();
            started = m_driver->DoSlideShow(order.manual, order.seconds, order.cycle, order.showName, list,
                                            order.wholeFolder);
        });
        VariantClear(&list);
        if (!answered) release();
        return answered && started != 0;
    }
    if (!m_window || !::IsWindow(m_window)) return FALSE;
    ::SendMessageA(m_window, message("KavrenViewerOAShowWindowApp"), SW_SHOW, 0);
    ::SendMessageA(m_window, message("KavrenViewerOAShowWindowWholeClient"), 0, 0);
    KvOASlideShowBlock block;
    // The same choices as in the automation call under other field names: manual travels as
    // noLimit, wholeFolder as folderMode.
    block.noLimit = order.manual;
    block.delay = order.seconds;
    block.repeat = order.cycle;
    block.showNames = order.showName;
    block.folderMode = order.wholeFolder;
    block.names = order.files;
    const std::vector<BYTE> bytes = KvOAMakeSlideShowBlock(block);
    KvOAData data;
    data.data = bytes.data();
    data.size = UINT(bytes.size());
    return ::SendMessageA(m_window, message("KavrenViewerOADoSlideShow"), 0, reinterpret_cast<LPARAM>(&data)) != 0;
}

std::string CKViewerConnection::SlideShowPath()
{
    if (!m_driver) return {};
    if (!m_fallback) {
        CString path;
        if (!guarded([&] { path = m_driver->GetSlideShowActualPath(); })) return {};
        return path.str();
    }
    if (!m_window || !::IsWindow(m_window)) return {};
    // Sent empty; the answer is read from it once SendMessage has returned.
    KvOAData data;
    ::SendMessageA(m_window, message("KavrenViewerOAGetSlideShowActualPath"), 0, reinterpret_cast<LPARAM>(&data));
    return KvOAReadString(data.answer.data(), data.answer.size());
}

BOOL CKViewerConnection::SendFolderPictures(const std::vector<std::string>& files)
{
    if (!m_driver) return FALSE;
    const std::vector<BYTE> names = KvOAMakeNameList(files);
    if (!m_fallback) {
        VARIANT list;
        VariantInit(&list);
        short taken = 0;
        const bool answered = guarded([&] {
            NameListToVariant(reinterpret_cast<const char*>(names.data()), names.size(), &list);
            taken = m_driver->DoSlideShowActualPath(list);
        });
        VariantClear(&list);
        return answered && taken != 0;
    }
    if (!m_window || !::IsWindow(m_window)) return FALSE;
    KvOAData data;
    data.data = names.data();
    data.size = UINT(names.size());
    return ::SendMessageA(m_window, message("KavrenViewerOADoSlideShowActualPath"), 0,
                          reinterpret_cast<LPARAM>(&data)) != 0;
}

// The given folder always comes first. With sub-folders b and c in a, and d in b, the result is a,
// a/b, a/b/d, a/c.
std::vector<std::string> FolderAndSubfolders(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out{folder};
    // Depth first: each folder's sub-folders in name order, each followed
    // by its own.
    std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
        std::vector<fs::path> subs;
        std::error_code ec;
        // A folder that cannot be opened gives no sub-folders, and an error midway ends the
        // listing but keeps those already found; neither throws.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            // is_directory follows links, hence the second test: a link back to a parent folder
            // would otherwise send the walk round in circles.
            if (it->is_directory(kind) && !it->is_symlink(kind)) subs.push_back(it->path());
        }
        std::sort(subs.begin(), subs.end());
        for (const fs::path& sub : subs) {
            out.push_back(sub.string());
            walk(sub);
        }
    };
    walk(fs::path(folder));
    return out;
}

// The full goodbye: by messages the viewer is also told to exit, after the disconnect.
void CKViewerConnection::Close()
{
    if (!m_driver) return;
    if (m_fallback) {
        if (m_window) {
            ::SendMessageA(m_window, message("KavrenViewerOAOLEConnect"), 0, 1);
            ::SendMessageA(m_window, message("KavrenViewerOAExitApp"), 0, 0);
        }
    } else {
        guarded([&] { m_driver->OLEConnect(FALSE, TRUE); });
    }
    release();
}

// Differs from Close in passing FALSE as the second OLEConnect argument and in sending no exit
// message.
void CKViewerConnection::Drop()
{
    if (!m_driver) return;
    if (m_fallback) {
        if (m_window) ::SendMessageA(m_window, message("KavrenViewerOAOLEConnect"), 0, 0);
    } else {
        guarded([&] { m_driver->OLEConnect(FALSE, FALSE); });
    }
    release();
}

// Needs a driver, which its callers make sure of. Clearing m_driver is what lets the next Connect
// start afresh.
void CKViewerConnection::release()
{
    m_driver->ReleaseDispatch();
    delete m_driver;
    m_driver = nullptr;
    m_window = nullptr;
}

} // namespace kme
