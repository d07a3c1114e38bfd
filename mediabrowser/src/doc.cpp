// The browser's document (see doc.h).
#include "doc.h"

#include "browser_state.h"
#include "folder_tree.h"
#include "frame.h"
#include "shell_combo.h"

#include "mfc/app.h"
#include "win/handle.h"
#include "win/shell_files.h"
#include "win/sync.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace kme {

namespace {
// The constructor sets this and the destructor clears it, so TheDocument() gives null while no
// document exists.
CKMExplorerDoc* g_document = nullptr;
} // namespace

CKMExplorerDoc* TheDocument()
{
    return g_document;
}

// The watcher thread's shared part: it waits on the folder's change
// notification and a stop event, and posts one re-read to the tree.
struct CKMExplorerDoc::Watcher {
    HANDLE stop = nullptr;
    // Atomic because the watcher thread nulls it while RenameFile reads it from another thread.
    std::atomic<HANDLE> notification{nullptr};
    std::thread thread;
    ~Watcher()
    {
        // Only the stop event is closed here; the thread itself closes the notification handle.
        // The thread must have been joined before this runs, as destroying a joinable std::thread
        // terminates the program.
        if (stop) ::CloseHandle(stop);
    }
};

IMPLEMENT_DYNCREATE(CKMExplorerDoc, CDocument)

CKMExplorerDoc::CKMExplorerDoc()
{
    // The document starts with no current folder (there is no system folder
    // of the kind a start folder could equal), so the first folder the tree
    // selects becomes current, names the window and opens the history.
    g_document = this;
    EnableAutomation();
}

void CKMExplorerDoc::OnFinalRelease()
{
    // With views still open the document goes through the normal close; without them nothing else
    // would delete it, so it deletes itself.
    if (!GetViews().empty())
        OnCloseDocument();
    else
        delete this;
}

CKMExplorerDoc::~CKMExplorerDoc()
{
    // The watcher thread is joined before the rest of the document is torn down.
    StopWatcher();
    if (m_shellFolder) m_shellFolder->Release();
    // A document constructed later may have taken the pointer over, and then it stays.
    if (g_document == this) g_document = nullptr;
}

// The framework names a new document after the template; the tree may have
// made a folder current while the frame was being created, so its title is
// given again.
BOOL CKMExplorerDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) return FALSE;
    if (!m_currentPath.empty()) {
        const std::string title = TitleOf(m_currentPath);
        SetTitle(title.c_str());
        if (m_frame) m_frame->ShowAddress(title);
    }
    return TRUE;
}

BOOL CKMExplorerDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework is only asking who handles the command, so
    // nothing may be carried out then and the base class answers.
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        switch (nID) {
        case kCmdSelectRequested:
            if (m_tree && !m_requestedPath.empty()) {
                std::string path = m_requestedPath;
                m_tree->SelectPath(path);
            }
            return TRUE;
        case kCmdStartWatcher: StartWatcher(); return TRUE;
        default: break;
        }
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CKMExplorerDoc::WireTree()
{
    if (!m_tree) return;
    CWaitCursor wait;
    // The tree has to be filled before SelectPath below can find a folder in it.
    m_tree->FillRoot(FALSE);
    if (m_address) m_address->FillTopLevel();
    // In server mode no start folder is selected. Otherwise it is the remembered folder, or the
    // system folder when none is remembered.
    if (!State().serverMode) {
        std::string path = CurrentFolder();
        if (path.empty()) path = kvShellSystemFolder();
        if (m_tree->SelectPath(path)) m_tree->ExpandSelected();
    }
}

void CKMExplorerDoc::SyncAddressBox(HTREEITEM item)
{
    if (!m_address || !m_address->m_hWnd || !item) return;
    // The temporary entry goes first, so that the index found next fits the list as it then
    // stands.
    m_address->RemoveTemporary();
    const int index = m_address->FindItem(item);
    if (index >= 0)
        m_address->SetCurSel(index);
    else
        m_address->InsertPath(item);
}

std::string CKMExplorerDoc::TitleOf(const std::string& path)
{
    std::string title = path;
    // "/home/pics/" becomes "/home/pics", while a root path keeps its slash. The size check keeps
    // a lone "/" from becoming empty.
    if (title.size() > 1 && title.back() == '/' && !kvShellIsRootPath(title.c_str())) title.pop_back();
    return title;
}

BOOL CKMExplorerDoc::SetCurrentFolder(IShellFolder* folder, const std::string& path)
{
    // The old reference is released before the new one is taken, so the caller must hold its own
    // reference to the folder during the call. A null folder leaves the document without a shell
    // folder but keeps m_currentPath.
    if (m_shellFolder) m_shellFolder->Release();
    m_shellFolder = folder;
    if (!folder) return FALSE;
    folder->AddRef();
    if (path == m_currentPath) return TRUE;
    m_currentPath = path;
    FolderList& history = History();
    // The newest entry is at the front. Choosing a folder after going back drops the entries ahead
    // of the current one: with D, C, B and the position on C, choosing E pops D and leaves E, C,
    // B. If no entry has the current id, the whole list is emptied first. Moves made by GoHistory
    // skip this and leave the list as it is.
    if (!path.empty() && !m_navigating) {
        while (!history.empty() && history.front().m_id != m_historyPos) history.pop_front();
        history.emplace_front(path);
        m_historyPos = history.front().m_id;
        TruncateFolderList(history, kHistoryLimit);
    }
    m_navigating = FALSE;
    const std::string title = TitleOf(path);
    SetTitle(title.c_str());
    if (m_frame) m_frame->ShowAddress(title);
    if (kvShellIsDrivePath(path.c_str()) || kvShellIsNetworkPath(path.c_str())) {
        // Only drive and network folders are remembered here; WireTree starts from this value.
        CurrentFolder() = path;
        // The re-read is posted, so this method returns before the listing starts; the virtual
        // case below is sent and handled before it returns. The 0 marks a request that comes from
        // no watcher.
        if (m_tree && m_tree->m_hWnd) m_tree->PostMessage(kMsgListFolder, kListReread, 0);
    } else if (m_tree && m_tree->m_hWnd) {
        m_tree->SendMessage(kMsgListFolder, kListVirtual, 0);
    }
    return TRUE;
}

void CKMExplorerDoc::ListFolder(LPARAM watcherListing)
{
    // A watcher of an earlier listing was stopped before its post arrived.
    if (watcherListing && watcherListing != m_listing) return;
    // The new number makes a post from an earlier listing's watcher fail the check above.
    ++m_listing;
    m_files = 0;
    m_totalSize = 0;
    m_listed = 0;
    m_shown = 0;
    StopWatcher();
    if (Settings().showFolder && m_shellFolder) {
        IEnumIDList* items = nullptr;
        std::vector<std::string> names;
        if (SUCCEEDED(m_shellFolder->EnumObjects(nullptr, SHCONTF_FOLDERS, &items)) && items) {
            LPITEMIDLIST item = nullptr;
            ULONG fetched = 0;
            // Items are fetched one at a time, and each belongs to this loop, which frees it
            // whether or not its name could be read.
            while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
                STRRET name{};
                char text[MAX_PATH] = {};
                if (SUCCEEDED(m_shellFolder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name)) &&
                    SUCCEEDED(StrRetToBufA(&name, item, text, sizeof text)))
                    names.emplace_back(text);
                CoTaskMemFree(item);
            }
            items->Release();
        }
        std::sort(names.begin(), names.end());
        // Type code -1 marks a folder, and FALSE keeps it out of the file count and total size.
        for (size_t i = 0; i < names.size(); ++i) AddFileEntry(names[i], -1, int(i), FALSE);
    }
    // The listing thread sends this when it has read the files; until it
    // comes the listing ends here.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->SendMessage(WM_COMMAND, kCmdStartWatcher);
    else
        StartWatcher();
}

BOOL CKMExplorerDoc::AddFileEntry(const std::string& path, int typeCode, int, BOOL counting)
{
    // Each kind owns a block of codes, and 0 or less is a folder. Codes between the blocks, such
    // as 1000 or 2000, and those from 4000 up are refused before anything is counted.
    const bool bitmap = typeCode >= 1 && typeCode <= 999;
    const bool vector = typeCode >= 1001 && typeCode <= 1999;
    const bool video = typeCode >= 2001 && typeCode <= 2999;
    const bool sound = typeCode >= 3001 && typeCode <= 3999;
    const bool folder = typeCode <= 0;
    if (!bitmap && !vector && !video && !sound && !folder) return FALSE;
    if (!folder && counting) {
        struct stat st {};
        ++m_files;
        // A file that cannot be queried still counts as a file but adds nothing to the total size.
        if (::stat(path.c_str(), &st) == 0) m_totalSize += int64_t(st.st_size);
    }
    ++m_listed;
    ++m_shown;
    return TRUE;
}

FolderList& CKMExplorerDoc::History()
{
    // The list lives in the shared browser state; the document keeps only the id of its position
    // in it.
    return State().recentFolders;
}

int CKMExplorerDoc::HistoryIndex()
{
    FolderList& h = History();
    // The position is kept as an id because indexes shift when entries are added or dropped at the
    // front. The result is -1 when no entry has the id.
    for (size_t i = 0; i < h.size(); ++i)
        if (h[i].m_id == m_historyPos) return int(i);
    return -1;
}

bool CKMExplorerDoc::CanGoBack()
{
    const int i = HistoryIndex();
    // Older folders have higher indexes: in a list of three, index 1 can go back to 2 and forward
    // to 0, and index 2 can only go forward.
    return i >= 0 && size_t(i) + 1 < History().size();
}

bool CKMExplorerDoc::CanGoForward()
{
    return HistoryIndex() > 0;
}

BOOL CKMExplorerDoc::GoHistory(int steps)
{
    const int i = HistoryIndex();
    // Positive steps go back to older folders, negative ones forward.
    const int target = i + steps;
    FolderList& h = History();
    if (i < 0 || target < 0 || size_t(target) >= h.size() || !m_tree) return FALSE;
    m_historyPos = h[size_t(target)].m_id;
    std::string path = h[size_t(target)].m_path;
    // While this is set, SetCurrentFolder records no new entry, so the entries ahead of the
    // position survive. It is cleared again below because SetCurrentFolder returns early, without
    // clearing it, when the path is already current.
    m_navigating = TRUE;
    const BOOL found = m_tree->SelectPath(path) != nullptr;
    m_navigating = FALSE;
    return found;
}

void CKMExplorerDoc::StartWatcher()
{
    StopWatcher();
    if (!m_tree || !m_tree->m_hWnd) return;
    std::string path = m_currentPath;
    if (!kvShellIsDrivePath(path.c_str())) return;
    auto w = std::make_unique<Watcher>();
    // A manual-reset event that starts unsignalled: once set, it stays set until the watcher is
    // destroyed.
    w->stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!w->stop) return;
    // The watch is in place before this returns, so a change made right after
    // the listing is never missed while the thread starts.
    const HANDLE n = ::FindFirstChangeNotificationA(path.c_str(), FALSE,
                                                    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (n == INVALID_HANDLE_VALUE) return;
    w->notification = n;
    const HWND tree = m_tree->m_hWnd;
    const int listing = m_listing;
    // The thread may use this plain pointer because StopWatcher joins it before the Watcher is
    // destroyed.
    Watcher* raw = w.get();
    w->thread = std::thread([raw, tree, listing, n] {
        const HANDLE both[2] = {n, raw->stop};
        for (;;) {
            // The notification comes first in the array, so when both handles are signalled the
            // change is reported rather than the stop. A timeout just starts the next round.
            const DWORD r = ::WaitForMultipleObjects(2, both, FALSE, 200);
            if (r == WAIT_OBJECT_0 + 1 || r == WAIT_FAILED) {
                raw->notification = nullptr;
                ::FindCloseChangeNotification(n);
                return;
            }
            if (r != WAIT_OBJECT_0) continue;
            if (State().ownFileOperation.load()) {
                // The browser's own operation: watch on.
                ::FindNextChangeNotification(n);
                continue;
            }
            // The operation that just ended drained its changes: a change
            // still signalled here came from someone else.
            if (::WaitForSingleObject(n, 0) == WAIT_OBJECT_0) break;
        }
        // The field is nulled before the handle is closed, as RenameFile skips a null one. The
        // thread ends after one post; the listing that follows starts a new watcher.
        raw->notification = nullptr;
        ::FindCloseChangeNotification(n);
        ::PostMessageA(tree, kMsgListFolder, kListReread, LPARAM(listing));
    });
    m_watcher = std::move(w);
}

void CKMExplorerDoc::StopWatcher()
{
    if (!m_watcher) return;
    ::SetEvent(m_watcher->stop);
    // A thread that has already ended by itself still needs the join. The thread posts to the tree
    // rather than sending, so it cannot be waiting on the window's thread while that thread waits
    // here.
    if (m_watcher->thread.joinable()) m_watcher->thread.join();
    m_watcher.reset();
}

namespace {

// Names, each NUL-terminated, then an empty one.
std::string doubleTerminated(const std::vector<std::string>& names)
{
    // The names "/a" and "/b" give "/a", NUL, "/b", NUL, NUL, the list form SHFileOperation
    // expects. An empty name would end the list early.
    std::string list;
    for (const std::string& n : names) {
        list += n;
        list += '\0';
    }
    list += '\0';
    return list;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    if (!name.empty() && name[0] == '/') return name;
    // Folder "/x" or "/x/" with name "a" both give "/x/a"; an empty folder gives just "a".
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

BOOL CKMExplorerDoc::RenameFile(const std::string& oldName, const std::string& newName)
{
    BrowserSettings& s = Settings();
    const int video = s.autoVideoPlay, sound = s.autoSoundPlay;
    // Automatic playback is off during the rename, and the saved values are put back on success
    // and failure alike.
    s.autoVideoPlay = s.autoSoundPlay = 0;
    const std::string from = doubleTerminated({inFolder(m_currentPath, oldName)});
    const std::string to = doubleTerminated({inFolder(m_currentPath, newName)});
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_frame ? m_frame->m_hWnd : nullptr;
    op.wFunc = FO_RENAME;
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_NOCONFIRMMKDIR;
    // While this count is above zero the watcher thread re-arms on a change instead of posting a
    // re-read.
    ++State().ownFileOperation;
    const int result = ::SHFileOperationA(&op);
    // What the rename changed is dropped before the flag clears.
    if (m_watcher)
        if (HANDLE n = m_watcher->notification.load()) ::FindNextChangeNotification(n);
    --State().ownFileOperation;
    s.autoVideoPlay = video;
    s.autoSoundPlay = sound;
    // The shell can return 0 although the operation was cancelled, so the abort flag is checked as
    // well.
    return result == 0 && !op.fAnyOperationsAborted;
}

BOOL CKMExplorerDoc::DropFiles(const std::vector<std::string>& files, const std::string& folder, BOOL copy)
{
    if (files.empty() || !kvShellIsDrivePath(folder.c_str())) return FALSE;
    const std::string from = doubleTerminated(files);
    const std::string to = doubleTerminated({folder});
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_frame ? m_frame->m_hWnd : nullptr;
    op.wFunc = copy ? FO_COPY : FO_MOVE;
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_ALLOWUNDO;
    // Unlike RenameFile, this does not raise ownFileOperation, so a change it makes in the watched
    // folder can bring a re-read.
    return ::SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

} // namespace kme
