// The main frame's steps through the pictures of the current picture's
// folder, the delete of the current picture's file and the watch that tells
// the frame when the folder's names change.
#include "frame.h"

#include "app.h"
#include "doc.h"
#include "libraries.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "res/resource.h"
#include "win/handle.h"
#include "win/shell_files.h"
#include "win/sync.h"
#include "win/thread.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace kpv {

namespace {

// OnWndMsg in the frame tests WM_TIMER for the literal 666, so the two values must stay equal.
constexpr UINT_PTR kFolderChanged = 666;
constexpr DWORD kWatchSlice = 5000;

// Keeps the final slash because callers append a bare name to the result: "/a/b.png" gives "/a/"
// and "b.png" gives "./".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Allocated by StartFolderWatch and deleted by the thread once it has its copy. The stop event
// still belongs to the frame, which closes it after the thread has ended.
struct WatchStart {
    HWND window;
    std::string folder;
    HANDLE stop;
};

// Waits for name changes in the folder until told to stop; posts only while
// its stop event is clear.
DWORD WINAPI FolderWatchThread(LPVOID parameter)
{
    const WatchStart start = *static_cast<WatchStart*>(parameter);
    delete static_cast<WatchStart*>(parameter);
    HANDLE change = ::FindFirstChangeNotificationA(start.folder.c_str(), FALSE,
                                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    if (change == INVALID_HANDLE_VALUE) return 0;
    const HANDLE waits[2] = {start.stop, change};
    for (;;) {
        // If both handles are signalled the lower index is returned, so a stop wins over a pending
        // change. A timeout merely waits again.
        const DWORD r = ::WaitForMultipleObjects(2, waits, FALSE, kWatchSlice);
        if (r == WAIT_TIMEOUT) continue;
        // A stop or a failed wait ends the loop. A change is posted, not sent, because the frame's
        // thread may be blocked in StartFolderWatch waiting for this thread to end.
        if (r != WAIT_OBJECT_0 + 1) break;
        ::PostMessageA(start.window, WM_TIMER, kFolderChanged, 0);
        if (!::FindNextChangeNotification(change)) break;
    }
    ::FindCloseChangeNotification(change);
    return 0;
}

bool recognised(const std::string& path)
{
    FileInfoRecord info{};
    if (KBLGetInfoFile(path.c_str(), &info)) return true;
    VectorInfo vector{};
    return Vectors().GetInfoFile(path.c_str(), &vector) != 0;
}

} // namespace

void CMainFrame::StartFolderWatch(const std::string& folder)
{
    // The old thread must have ended before its stop event is closed, since it still waits on that
    // handle. The frame has at most one watch at a time.
    if (m_watchThread) {
        ::SetEvent(m_watchStop);
        ::WaitForSingleObject(m_watchThread, INFINITE);
        ::CloseHandle(m_watchThread);
        ::CloseHandle(m_watchStop);
        m_watchThread = m_watchStop = nullptr;
    }
    // An empty folder means stop only; OnClose, the destructor and OnFolderDelete use it that way.
    if (folder.empty()) return;
    m_watchStop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_watchStop) return;
    auto* start = new WatchStart{m_hWnd, folder, m_watchStop};
    m_watchThread = ::CreateThread(nullptr, 0, &FolderWatchThread, start, 0, nullptr);
    if (!m_watchThread) {
        // No thread took over the record, so it is freed here.
        delete start;
        ::CloseHandle(m_watchStop);
        m_watchStop = nullptr;
        return;
    }
    ::SetThreadPriority(m_watchThread, THREAD_PRIORITY_IDLE);
}

// Needs the folder with its final slash, as folderOf returns it. A folder that cannot be opened
// leaves the list empty, which stepFolder answers with a beep.
void CMainFrame::FillFolderList(const std::string& folder)
{
    m_folderList.ResetContent();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::stat((folder + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        // Sorted without case by the list, kept as written: the file opened is the real one.
        m_folderList.AddString(name.c_str());
    }
    ::closedir(dir);
}

void CMainFrame::useFolderOf(const std::string& path)
{
    const std::string folder = folderOf(path);
    // The same folder with a filled list is not read again; OnFolderChanged empties both to force
    // a new reading.
    if (strcasecmp(folder.c_str(), m_folderPattern.c_str()) == 0 && m_folderList.GetCount() > 0) return;
    m_folderPattern = folder;
    FillFolderList(folder);
    StartFolderWatch(folder);
}

// Walks the sorted list from the current name, skipping files neither library recognises, and
// opens the first one that is. Running off either end beeps and leaves the document as it is.
void CMainFrame::stepFolder(bool next)
{
    CKPVDoc* doc = TheDocument();
    if (!doc) return;
    ViewerState& s = State();
    std::string path = doc->GetPathName().str();
    bool wrap = false;
    if (path.empty()) {
        if (!next) {
            m_folderList.ResetContent();
            m_folderPattern.clear();
            return;
        }
        // With no picture open, as after a delete, the step starts from the remembered path and
        // may wrap once to the start of the list.
        path = s.navigationPath;
        s.navigationPath.clear();
        wrap = true;
    }
    // A path starting with a colon is a marker from OnFolderFirst or OnFolderLast, not a file.
    if (path.empty() || path[0] == ':') return;
    useFolderOf(path);
    const int count = m_folderList.GetCount();
    if (count <= 0) {
        ::MessageBeep(UINT(-1));
        return;
    }
    const std::string own = nameOf(path);
    int index = int(m_folderList.SendMessage(LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(own.c_str())));
    if (next && s.navigationPath.rfind(":H", 0) == 0) {
        // One before the first entry, so the step below lands on index 0. Likewise count for
        // ":End" leads to count - 1.
        index = -1;
        s.navigationPath.clear();
    }
    if (!next && s.navigationPath.rfind(":E", 0) == 0) {
        index = count;
        s.navigationPath.clear();
    }
    const std::string folder = folderOf(path);
    for (;;) {
        index += next ? 1 : -1;
        if (index < 0 || index >= count) {
            if (next && wrap) {
                // Cleared before starting over, so a folder without a readable picture ends the
                // loop on the second pass.
                wrap = false;
                index = -1;
                continue;
            }
            ::MessageBeep(UINT(-1));
            return;
        }
        CString name;
        m_folderList.GetText(index, name);
        const std::string candidate = folder + name.str();
        if (recognised(candidate)) {
            AfxGetApp()->OpenDocumentFile(candidate.c_str());
            return;
        }
    }
}

void CMainFrame::OnFolderNext()
{
    stepFolder(true);
}

void CMainFrame::OnFolderPrevious()
{
    stepFolder(false);
}

void CMainFrame::OnFolderFirst()
{
    State().navigationPath = ":Home";
    OnFolderNext();
}

void CMainFrame::OnFolderLast()
{
    State().navigationPath = ":End";
    OnFolderPrevious();
}

void CMainFrame::OnFolderDelete()
{
    CKPVDoc* doc = TheDocument();
    if (!doc) return;
    const std::string path = doc->GetPathName().str();
    if (path.empty()) return;
    State().navigationPath = path;
    const std::string folder = folderOf(path);
    // The list is filled while the file still exists, so its name marks the place from which
    // OnFolderNext continues. The watch is stopped so that the delete itself does not empty that
    // list.
    m_folderPattern = folder;
    FillFolderList(folder);
    StartFolderWatch(std::string());
    std::string names = path;
    // The shell takes a list of names ended by an empty one, so a second null is needed after the
    // path.
    names.push_back('\0');
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = FO_DELETE;
    op.pFrom = names.c_str();
    // Holding Shift deletes outright; otherwise undo is asked for.
    op.fFlags = FILEOP_FLAGS(::GetKeyState(VK_SHIFT) < 0 ? 0 : FOF_ALLOWUNDO);
    if (::SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted) {
        SendMessage(WM_COMMAND, ID_FILE_NEW);
        OnFolderNext();
    }
    StartFolderWatch(folder);
}

void CMainFrame::OnUpdateFolderCommand(CCmdUI* ui)
{
    CKPVDoc* doc = TheDocument();
    ui->Enable(!State().externalSlideShow && doc && !doc->GetPathName().IsEmpty());
}

// Only forgets the list; the next step reads the folder again and restarts the watch.
void CMainFrame::OnFolderChanged()
{
    m_folderPattern.clear();
    m_folderList.ResetContent();
}

} // namespace kpv
