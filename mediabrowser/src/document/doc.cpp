// The browser's document (see doc.h).
#include "document/doc.h"

#include "common/browser_state.h"
#include "common/media_file.h"
#include "document/listing_thread.h"

#include "mfc/app.h"
#include "win/com.h"
#include "win/handle.h"
#include "win/memory.h"
#include "win/shell_files.h"
#include "win/sync.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace kme {

namespace {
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
    std::atomic<HANDLE> notification{nullptr};
    std::thread thread;
    ~Watcher()
    {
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
    if (!GetViews().empty())
        OnCloseDocument();
    else
        delete this;
}

CKMExplorerDoc::~CKMExplorerDoc()
{
    EndListing();
    StopWatcher();
    if (m_shellFolder) m_shellFolder->Release();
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
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        switch (nID) {
        case kCmdSelectRequested:
            if (m_tree && !m_requestedPath.empty()) {
                std::string path = m_requestedPath;
                m_tree->SelectPath(path);
            }
            return TRUE;
        case kCmdStartWatcher: StartWatcher(); return TRUE;
        case kCmdThumbnails:
            if (m_thumbs && m_thumbs->PaneWindow()) m_thumbs->RestartIfPending();
            return TRUE;
        default: break;
        }
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CKMExplorerDoc::WireTree()
{
    if (!m_tree) return;
    CWaitCursor wait;
    m_tree->FillRoot(FALSE);
    if (m_address) m_address->FillTopLevel();
    if (!State().serverMode) {
        std::string path = CurrentFolder();
        if (path.empty()) path = kvShellSystemFolder();
        if (m_tree->SelectPath(path)) m_tree->ExpandSelected();
    }
}

void CKMExplorerDoc::SyncAddressBox(HTREEITEM item)
{
    if (!m_address || !m_address->PaneWindow() || !item) return;
    m_address->RemoveTemporary();
    const int index = m_address->FindItem(item);
    if (index >= 0)
        m_address->ShowEntry(index);
    else
        m_address->InsertPath(item);
}

std::string CKMExplorerDoc::TitleOf(const std::string& path)
{
    std::string title = path;
    if (title.size() > 1 && title.back() == '/' && !kvShellIsRootPath(title.c_str())) title.pop_back();
    return title;
}

BOOL CKMExplorerDoc::SetCurrentFolder(IShellFolder* folder, const std::string& path)
{
    if (m_shellFolder) m_shellFolder->Release();
    m_shellFolder = folder;
    if (!folder) return FALSE;
    folder->AddRef();
    if (path == m_currentPath) return TRUE;
    m_currentPath = path;
    FolderHistory& history = State().history;
    if (!path.empty() && !history.navigating) {
        FolderList& entries = history.entries;
        while (!entries.empty() && entries.front().m_id != history.currentId) entries.pop_front();
        entries.emplace_front(path);
        history.currentId = entries.front().m_id;
        TruncateFolderList(entries, kHistoryLimit);
    }
    history.navigating = FALSE;
    const std::string title = TitleOf(path);
    SetTitle(title.c_str());
    if (m_frame) m_frame->ShowAddress(title);
    if (kvShellIsDrivePath(path.c_str()) || kvShellIsNetworkPath(path.c_str())) {
        CurrentFolder() = path;
        if (HWND tree = m_tree ? m_tree->PaneWindow() : nullptr)
            ::PostMessageA(tree, kMsgListFolder, kListReread, m_requests);
    } else if (HWND tree = m_tree ? m_tree->PaneWindow() : nullptr) {
        ::SendMessageA(tree, kMsgListFolder, kListVirtual, 0);
    }
    return TRUE;
}

HWND CKMExplorerDoc::ThumbWindow() const
{
    return m_thumbs ? m_thumbs->PaneWindow() : nullptr;
}

bool CKMExplorerDoc::ThumbStopReading() const
{
    return m_thumbs && m_thumbs->StopsReading();
}

void CKMExplorerDoc::ThumbSetItemState(int index, int state)
{
    if (m_thumbs && m_thumbs->PaneWindow()) m_thumbs->SetItemState(index, state);
}

LRESULT CKMExplorerDoc::HandleListRequest(HWND tree, WPARAM request, LPARAM stamp)
{
    if (request == kListDeferred) {
        m_deferredPosted = false;
        if (!m_deferred) return 0; // a newer request came and was carried out
        request = m_deferredRequest;
    } else if (stamp && stamp != m_requests) {
        // Posted before another request was taken (a watcher of an earlier
        // listing, a folder chosen and left again): the newer one stands.
        return 0;
    } else {
        ++m_requests;
    }
    const auto closing = [](WPARAM r) { return r == kListClose || r == kListEndSession; };
    if (m_deferred && closing(m_deferredRequest) && !closing(request)) {
        // The window closes: nothing comes after that.
        request = m_deferredRequest;
    }
    Shared().current = nullptr;
    if (m_reader) {
        DWORD code = 0;
        if (::GetExitCodeThread(m_reader->m_hThread, &code) && code == STILL_ACTIVE) {
            // The listing ends after the file in hand; the request waits
            // for that in one slot and comes again until it has. The
            // user-interface thread never waits. Requests re-posted one by
            // one would overtake each other: an older one handled after a
            // newer would undo it (a folder emptied, then listed again).
            m_reader->Stop();
            m_deferredRequest = request;
            m_deferred = true;
            if (!m_deferredPosted) m_deferredPosted = ::PostMessageA(tree, kMsgListFolder, kListDeferred, 0) != FALSE;
            return 0;
        }
        delete m_reader;
        m_reader = nullptr;
    }
    // Carried out now, a request supersedes the one kept.
    m_deferred = false;
    Shared().ClearCounts();
    switch (request) {
    case kListReread: ListFolder(); break;
    case kListVirtual:
        StopWatcher();
        clearViews();
        break;
    case kListClose:
    case kListEndSession:
        StopWatcher();
        if (HWND thumbs = ThumbWindow())
            ::PostMessageA(thumbs, kMsgReaderControl, request, 0);
        else if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(kMsgFinishClose, request, 0);
        break;
    default: break;
    }
    return 0;
}

void CKMExplorerDoc::clearViews()
{
    if (m_table && m_table->PaneWindow()) m_table->Clear();
    if (HWND thumbs = ThumbWindow()) {
        m_thumbs->HoldReading();
        ::SendMessageA(thumbs, kMsgReaderControl, kReaderClear, 0);
    }
}

void CKMExplorerDoc::ListFolder()
{
    armWatch();
    ++m_listing;
    m_files = 0;
    m_totalSize = 0;
    m_listed = 0;
    m_shown = 0;
    Shared().current = nullptr;
    Shared().ClearCounts();
    auto* reader = static_cast<CThreadAdresar*>(
        AfxBeginThread(RUNTIME_CLASS(CThreadAdresar), THREAD_PRIORITY_TIME_CRITICAL, 0, CREATE_SUSPENDED));
    if (reader) {
        reader->m_bAutoDelete = FALSE;
        m_reader = reader;
        reader->Prepare(this, m_shellFolder);
    }
    clearViews();
    m_viewsShown = (m_thumbs && m_thumbs->PaneWindow()) || (m_table && m_table->PaneWindow());
    if (Settings().showFolder && m_shellFolder) {
        IEnumIDList* items = nullptr;
        std::vector<std::string> names;
        if (SUCCEEDED(m_shellFolder->EnumObjects(nullptr, SHCONTF_FOLDERS, &items)) && items) {
            LPITEMIDLIST item = nullptr;
            ULONG fetched = 0;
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
        // Ordered as a sorted list box orders them: without regard to case.
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        for (size_t i = 0; i < names.size(); ++i) {
            BOOL entry = FALSE;
            AddFileEntry(names[i], kCodeFolder, int(i), 0, FALSE, &entry);
        }
    }
    if (reader) reader->ResumeThread();
}

void CKMExplorerDoc::EndListing()
{
    if (!m_reader) return;
    m_reader->Stop();
    while (::WaitForSingleObject(m_reader->m_hThread, 1) == WAIT_TIMEOUT) {
        MSG m;
        ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    }
    delete m_reader;
    m_reader = nullptr;
}

BOOL CKMExplorerDoc::AddFileEntry(const std::string& path, int typeCode, int index, int64_t size, BOOL counting,
                                  BOOL* entry)
{
    if (entry) *entry = FALSE;
    // Codes of 0 and below are entries without a picture: an unknown file
    // (0) or a folder.
    const MediaKind kind = typeCode < 0 ? kKindFolder : MediaKindOfCode(typeCode);
    if (kind == kKindNone) return FALSE;
    PendingEntry pending;
    pending.path = path;
    const size_t slash = path.find_last_of('/');
    pending.name = slash == std::string::npos ? path : path.substr(slash + 1);
    pending.kind = kind;
    pending.size = kind == kKindFolder ? 0 : size;
    pending.info.code = typeCode < 0 ? kCodeFolder : typeCode;
    pending.info.fileSize = int32_t(pending.size);
    if (kind == kKindVector) pending.info.width = pending.info.height = 300;
    pending.index = index;
    if (typeCode > 0 && counting) {
        ++m_files;
        m_totalSize += pending.size;
    }
    ++m_listed;
    ++m_shown;
    // The views belong to the user-interface thread. The listing thread
    // hands its entries over there in small batches (a round trip to that
    // thread per file would cost more than reading the file's entry), at
    // least every 25 ms, so the views still fill as the folder is read.
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd || ::GetWindowThreadProcessId(main->m_hWnd, nullptr) == ::GetCurrentThreadId()) {
        InsertEntry(pending);
        if (entry) *entry = pending.made;
        return TRUE;
    }
    bool full = false;
    {
        std::lock_guard lock(m_batchLock);
        if (m_batch.empty()) m_batchStart = std::chrono::steady_clock::now();
        m_batch.push_back(std::move(pending));
        full = m_batch.size() >= 64 || std::chrono::steady_clock::now() - m_batchStart > std::chrono::milliseconds(25);
    }
    if (entry) *entry = m_viewsShown.load() ? TRUE : FALSE;
    if (full) FlushEntries();
    return TRUE;
}

void CKMExplorerDoc::FlushEntries()
{
    std::vector<PendingEntry> batch;
    {
        std::lock_guard lock(m_batchLock);
        batch.swap(m_batch);
    }
    if (batch.empty()) return;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        ::SendMessageA(main->m_hWnd, kMsgAddEntries, 0, reinterpret_cast<LPARAM>(&batch));
}

void CKMExplorerDoc::InsertEntry(PendingEntry& pending)
{
    int row = int(m_listed) - 1;
    if (m_thumbs && m_thumbs->PaneWindow()) {
        FileItemRecord item;
        std::strncpy(item.path, pending.path.c_str(), sizeof item.path - 1);
        std::strncpy(item.name, pending.name.c_str(), sizeof item.name - 1);
        item.size = pending.size;
        item.kind = pending.kind;
        bool visible = false;
        row = m_thumbs->AddItem(item, &visible);
        pending.made = TRUE;
    }
    if (m_table && m_table->PaneWindow()) {
        m_table->AddRow(row, pending.path.c_str(), pending.name.c_str(), pending.info, pending.size);
        pending.made = TRUE;
    }
}

BOOL CKMExplorerDoc::RenameEntry(int index, const std::string& oldName, const std::string& newName)
{
    if (newName.empty() || newName == oldName) return FALSE;
    if (!RenameFile(oldName, newName)) return FALSE;
    if (m_table && m_table->PaneWindow()) m_table->SetName(index, newName.c_str());
    if (m_thumbs && m_thumbs->PaneWindow()) m_thumbs->RenameItem(index, newName.c_str(), inFolderPath(newName).c_str());
    return TRUE;
}

void CKMExplorerDoc::OpenCurrent()
{
    if (!Shared().current.load()) return;
    const UINT command = (::GetKeyState(VK_CONTROL) & 0x8000) ? kCmdProperties : kCmdOpenCurrent;
    if (HWND thumbs = ThumbWindow()) ::PostMessageA(thumbs, WM_COMMAND, command, 0);
}

FolderList& CKMExplorerDoc::History()
{
    return State().history.entries;
}

int CKMExplorerDoc::HistoryIndex()
{
    FolderList& h = History();
    for (size_t i = 0; i < h.size(); ++i)
        if (h[i].m_id == State().history.currentId) return int(i);
    return -1;
}

bool CKMExplorerDoc::CanGoBack()
{
    const int i = HistoryIndex();
    return i >= 0 && size_t(i) + 1 < History().size();
}

bool CKMExplorerDoc::CanGoForward()
{
    return HistoryIndex() > 0;
}

BOOL CKMExplorerDoc::GoHistory(int steps)
{
    const int i = HistoryIndex();
    const int target = i + steps;
    FolderList& h = History();
    if (i < 0 || target < 0 || size_t(target) >= h.size() || !m_tree) return FALSE;
    FolderHistory& history = State().history;
    history.currentId = h[size_t(target)].m_id;
    std::string path = h[size_t(target)].m_path;
    history.navigating = TRUE;
    const BOOL found = m_tree->SelectPath(path) != nullptr;
    history.navigating = FALSE;
    return found;
}

void CKMExplorerDoc::armWatch()
{
    StopWatcher();
    if (!m_tree || !m_tree->PaneWindow() || !kvShellIsDrivePath(m_currentPath.c_str())) return;
    const HANDLE n = ::FindFirstChangeNotificationA(m_currentPath.c_str(), FALSE,
                                                    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (n != INVALID_HANDLE_VALUE) m_armed = n;
}

void CKMExplorerDoc::StartWatcher()
{
    HANDLE n = m_armed;
    m_armed = nullptr;
    StopWatcher();
    if (!m_tree || !m_tree->PaneWindow() || !kvShellIsDrivePath(m_currentPath.c_str())) {
        if (n) ::FindCloseChangeNotification(n);
        return;
    }
    if (n && ::WaitForSingleObject(n, 0) == WAIT_OBJECT_0) {
        // Changed while it was read (a burst of copies or deletes still
        // going on): what was listed may be short of it, so read it again.
        ::FindCloseChangeNotification(n);
        ListAgain();
        return;
    }
    // Armed here when no listing armed it: a change made right after the
    // listing ended is seen too.
    if (!n)
        n = ::FindFirstChangeNotificationA(m_currentPath.c_str(), FALSE,
                                           FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (n == INVALID_HANDLE_VALUE) return;
    auto w = std::make_unique<Watcher>();
    w->stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!w->stop) {
        ::FindCloseChangeNotification(n);
        return;
    }
    w->notification = n;
    const HWND tree = m_tree->PaneWindow();
    const LPARAM stamp = m_requests;
    Watcher* raw = w.get();
    w->thread = std::thread([raw, tree, stamp, n] {
        const HANDLE both[2] = {n, raw->stop};
        for (;;) {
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
            if (::WaitForSingleObject(n, 0) != WAIT_OBJECT_0) continue;
            break;
        }
        raw->notification = nullptr;
        ::FindCloseChangeNotification(n);
        ::PostMessageA(tree, kMsgListFolder, kListReread, stamp);
    });
    m_watcher = std::move(w);
}

void CKMExplorerDoc::ListAgain()
{
    if (HWND tree = m_tree ? m_tree->PaneWindow() : nullptr)
        ::PostMessageA(tree, kMsgListFolder, kListReread, m_requests);
}

void CKMExplorerDoc::DrainWatcher()
{
    if (m_armed) ::FindNextChangeNotification(m_armed);
    if (m_watcher)
        if (HANDLE n = m_watcher->notification.load()) ::FindNextChangeNotification(n);
}

void CKMExplorerDoc::StopWatcher()
{
    if (m_armed) ::FindCloseChangeNotification(m_armed);
    m_armed = nullptr;
    if (!m_watcher) return;
    ::SetEvent(m_watcher->stop);
    if (m_watcher->thread.joinable()) m_watcher->thread.join();
    m_watcher.reset();
}

namespace {

// Names, each NUL-terminated, then an empty one.
std::string doubleTerminated(const std::vector<std::string>& names)
{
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
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string CKMExplorerDoc::inFolderPath(const std::string& name) const
{
    return inFolder(m_currentPath, name);
}

BOOL CKMExplorerDoc::RenameFile(const std::string& oldName, const std::string& newName)
{
    BrowserSettings& s = Settings();
    const int video = s.autoVideoPlay, sound = s.autoSoundPlay;
    s.autoVideoPlay = s.autoSoundPlay = 0;
    const std::string from = doubleTerminated({inFolder(m_currentPath, oldName)});
    const std::string to = doubleTerminated({inFolder(m_currentPath, newName)});
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_frame ? m_frame->PaneWindow() : nullptr;
    op.wFunc = FO_RENAME;
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_NOCONFIRMMKDIR;
    ++State().ownFileOperation;
    const int result = ::SHFileOperationA(&op);
    // What the rename changed is dropped before the flag clears.
    DrainWatcher();
    --State().ownFileOperation;
    s.autoVideoPlay = video;
    s.autoSoundPlay = sound;
    return result == 0 && !op.fAnyOperationsAborted;
}

BOOL CKMExplorerDoc::DropFiles(const std::vector<std::string>& files, const std::string& folder, BOOL copy)
{
    if (files.empty() || !kvShellIsDrivePath(folder.c_str())) return FALSE;
    const std::string from = doubleTerminated(files);
    // With the thumbnails there, their playback pauses for the operation.
    if (m_thumbs && m_thumbs->PaneWindow()) {
        HGLOBAL names = ::GlobalAlloc(GMEM_MOVEABLE, from.size());
        if (!names) return FALSE;
        if (void* to = ::GlobalLock(names)) {
            std::memcpy(to, from.data(), from.size());
            ::GlobalUnlock(names);
        }
        const int result = m_thumbs->CopyMoveFiles(names, folder.c_str(), !copy);
        ::GlobalFree(names);
        return result == 0;
    }
    const std::string to = doubleTerminated({folder});
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_frame ? m_frame->PaneWindow() : nullptr;
    op.wFunc = copy ? FO_COPY : FO_MOVE;
    op.pFrom = from.data();
    op.pTo = to.data();
    op.fFlags = FOF_ALLOWUNDO;
    return ::SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

} // namespace kme
