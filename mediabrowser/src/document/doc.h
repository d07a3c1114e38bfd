// The browser's document: not a file but the hub that knows the current
// folder and the windows that show it. It keeps the folder history, lists a
// new folder (the sub-folders into the counters; the files come with the
// listing thread), watches the listed folder for changes by other programs,
// renames files and moves or copies dropped files.
#pragma once

#include "common/browser_state.h"
#include "common/folder_records.h"
#include "document/doc_views.h"
#include "links/print_link.h"
#include "links/viewer_link.h"

#include "kbl32c.h"

#include "mfc/dispatch.h"
#include "mfc/doc.h"
#include "win/commctrl.h"
#include "win/shell_namespace.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kme {

class CKAdresarView;
class CKFileTableView;
class CKThumbnailWnd;
class CShellComboBox;
class CThreadAdresar;

// Messages and commands between the document and its windows.
inline constexpr UINT kMsgWireDocument = WM_USER + 1;  // 1025, frame to itself
inline constexpr UINT kMsgReselect = WM_USER + 3;      // 1027, to the tree
inline constexpr UINT kMsgListFolder = WM_USER + 12;   // 1036, to the tree; wParam below
inline constexpr UINT kMsgListingDone = WM_USER + 21;  // 1045, to the frame
inline constexpr UINT kMsgStartupDone = WM_USER + 109; // 1133, frame to itself
inline constexpr UINT kMsgAddEntries = WM_USER + 120;  // entries of the listing, to the frame
inline constexpr UINT kMsgFinishClose = WM_USER + 110; // the tree stopped its reader: wParam 2 close, 3 end session
inline constexpr UINT kCmdSelectRequested = 1042;
inline constexpr UINT kCmdStartWatcher = 1043;
inline constexpr UINT kCmdThumbnails = 1044;
inline constexpr UINT kCmdDeselectAll = 42031;
inline constexpr UINT kCmdInvertSelection = 42032;
inline constexpr UINT kCmdSelectAll = 42033;
inline constexpr UINT kCmdProperties = 42051;
inline constexpr UINT kCmdOpenCurrent = 42054;
inline constexpr UINT kCmdOpenUnknown = 42044; // a file no library knows, in the desktop's program
inline constexpr UINT kCmdCopyPicture = 42122;
inline constexpr UINT kCmdReloadThumb = 42034;
// wParam of 1036.
inline constexpr WPARAM kListReread = 0;
inline constexpr WPARAM kListVirtual = 1;
inline constexpr WPARAM kListClose = 2;
inline constexpr WPARAM kListEndSession = 3;
// Posted to the tree while a listing stops: the request kept meanwhile.
inline constexpr WPARAM kListDeferred = 4;

// The history keeps this many folders, newest first.
inline constexpr size_t kHistoryLimit = 50;

// An entry the listing adds, handed to the user-interface thread.
struct PendingEntry {
    std::string path, name;
    FileInfoRecord info{};
    int64_t size = 0;
    uint8_t kind = 0;
    int index = 0;
    BOOL made = FALSE;
};

class CKMExplorerDoc : public CDocument {
    DECLARE_DYNCREATE(CKMExplorerDoc)
    // The steering operations for automation clients, ids 1-9.
    DECLARE_DISPATCH_MAP()
public:
    CKMExplorerDoc();
    ~CKMExplorerDoc() override;
    BOOL OnNewDocument() override;
    // The last client's release of the automation object closes the
    // document and its frames.
    void OnFinalRelease() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // ---- the windows ----
    // Each window hands itself over as the pane it is when it is made, and
    // null when it goes; the document tells them through their panes.
    void SetTreeView(FolderTreePane* view) { m_tree = view; }
    CKAdresarView* TreeView() const { return m_tree ? m_tree->TreeWindow() : nullptr; }
    void SetAddressBox(AddressPane* box) { m_address = box; }
    CShellComboBox* AddressBox() const { return m_address ? m_address->AddressWindow() : nullptr; }
    void SetMainFrame(FramePane* frame) { m_frame = frame; }
    void SetTableView(FileListPane* table) { m_table = table; }
    CKFileTableView* TableView() const { return m_table ? m_table->TableWindow() : nullptr; }
    void SetThumbnails(ThumbnailPane* thumbs) { m_thumbs = thumbs; }
    CKThumbnailWnd* Thumbnails() const { return m_thumbs ? m_thumbs->GridWindow() : nullptr; }
    HWND ThumbWindow() const;
    // The thumbnail window holds the listing back while it stops its reader.
    bool ThumbStopReading() const;
    void ThumbSetItemState(int index, int state);
    // Fills the tree's top level and the address box's top entries and,
    // outside server mode, selects the current folder of the settings.
    void WireTree();
    // After a selection in the tree: the address box shows the item's entry,
    // inserting the path to it when it has none.
    void SyncAddressBox(HTREEITEM item);

    // ---- the current folder ----
    // Called by the tree with the folder's object (the document takes a
    // reference) and its path. FALSE without a folder object.
    BOOL SetCurrentFolder(IShellFolder* folder, const std::string& path);
    const std::string& CurrentPath() const { return m_currentPath; }
    IShellFolder* CurrentShellFolder() const { return m_shellFolder; }
    // The tree's 1036 (request wParam): a running listing is stopped and the
    // request posted again until it has ended; then 0 lists the current
    // folder, 1 empties the table and the thumbnails, 2 and 3 pass closing
    // on. A watcher's post carries the listing it watched (lParam); a post
    // of an earlier listing is dropped.
    LRESULT HandleListRequest(HWND tree, WPARAM request, LPARAM watcherListing);
    // Starts the listing thread on the current folder.
    void ListFolder();
    CThreadAdresar* ListingThread() const { return m_reader; }
    // Waits for a running listing to end, serving what it sends meanwhile.
    void EndListing();
    // The title: the path without a trailing slash (beyond a root).
    static std::string TitleOf(const std::string& path);

    // ---- entries of a listing ----
    // Adds nothing for the type codes 1000, 2000, 3000 and 4000 and above;
    // entry tells whether a list entry was made. Runs on the listing thread.
    BOOL AddFileEntry(const std::string& path, int typeCode, int index, int64_t size, BOOL counting, BOOL* entry);
    // On the user-interface thread: the entry into the thumbnails and the table.
    void InsertEntry(PendingEntry& entry);
    // On the listing thread: the entries not yet handed over go to the views.
    void FlushEntries();
    // A rename typed into the table or a cell; TRUE when renamed.
    BOOL RenameEntry(int index, const std::string& oldName, const std::string& newName);
    // Enter in the file views: opens the current file (42054, or 42051 with Ctrl).
    void OpenCurrent();
    int ListedFiles() const { return m_files; }
    int64_t ListedSize() const { return m_totalSize; }
    int ListedItems() const { return m_listed; }
    int ShownItems() const { return m_shown; }
    int Listings() const { return m_listing; }
    // Carried by a request posted to the tree (lParam): a request stamped
    // before another one was taken is stale when it arrives. 0 is never
    // stale.
    LPARAM RequestStamp() const { return m_requests; }
    // The current folder listed again (a changed filter).
    void ListAgain();

    // ---- history ----
    FolderList& History();
    int HistoryPosition() const { return State().history.currentId; }
    // Index of the current entry in the history (newest first), -1 when none.
    int HistoryIndex();
    bool CanGoBack();
    bool CanGoForward();
    // steps > 0 older, < 0 newer; selects that folder in the tree.
    BOOL GoHistory(int steps);
    void SetNavigating(BOOL navigating) { State().history.navigating = navigating; }

    // ---- steered by a client (server mode; each does nothing and answers
    // 0 or FALSE without the in-place frame) ----
    // The in-place frame's screen rectangle (left, top, width, height) and
    // the tree row's height, each cut to 16 bits; nothing written without
    // the frame.
    void OLEGetWindowPos(short* left, short* top, short* width, short* height, short* treeHeight);
    // The frame placed within the full-screen area, the tree row's height set.
    void OLESetWindowPos(short left, short top, short width, short height, short treeHeight);
    void OLEShowWindow(BOOL show);
    // The path becomes the requested one, which the tree selects (1042).
    void OLESetPath(LPCSTR path);
    // The current folder (empty without the frame).
    std::string ClientPath();
    // The current folder replaces the caller's string (freed) with a new
    // one of its length; FALSE without the frame.
    BOOL OLEGetPath(BSTR* path);
    BOOL OLEIsWindowVisible();
    // 0..4 other than the current thumbnail size posts the size command.
    long OLESetParam(short value);
    long OLEGetParam(short* value);
    void OLEConnect(BOOL connect, BOOL closeWhenDisconnected);
    // The in-place frame's window while a client steers it, else null: the
    // owner of the dialogs its panes open.
    CWnd* SteeredWindow();

    // ---- the watcher ----
    // At the end of a listing: lists again when the folder changed while it
    // was read, else watches on from the notification armed before it.
    void StartWatcher();
    void StopWatcher();
    // At the end of one of the browser's own file operations: what it
    // changed in the watched folder is not a change to list.
    void DrainWatcher();
    bool WatcherRunning() const { return m_watcher != nullptr; }

    // ---- file operations ----
    // Renames a file of the current folder; the watcher does not take it
    // for a change. TRUE when renamed.
    BOOL RenameFile(const std::string& oldName, const std::string& newName);
    // Copies (copy TRUE) or moves the files into the folder, undo allowed.
    BOOL DropFiles(const std::vector<std::string>& files, const std::string& folder, BOOL copy);

    // ---- jobs the views ask for (doc_jobs.cpp) ----
    // The picture in the viewer; a new viewer object when asked.
    void OpenInViewer(const std::string& path, bool newViewer);
    // The selected files copied or moved into a folder the user chooses.
    void CopyMoveSelected(bool move);
    // The conversion dialog over the selected files.
    void ConvertSelected();
    // The slide show dialog, then the viewer's show of its files; the show
    // the command line's ".ini" file describes; the next folder of a show.
    void SlideShow();
    void SlideShowFromFile();
    void FollowSlideShow();
    // The file in a viewer of its own; the viewer's scan into the folder.
    void ViewInOwnViewer(const std::string& path);
    void ScanIntoFolder();
    // A print job: the print program's dialog, then the files it asks for.
    void Print();
    void FollowPrint();
    void ClosePrint();
    BOOL PrintJobOpen() const;
    void CancelPrintJob();
    // The connections end with the thumbnails' window.
    void CloseJobs();

private:
    struct Watcher;
    // The files of a slide show or print choice: 0 the selected files, 1
    // all listed files, 2 the current folder and its sub-folders.
    std::vector<std::string> collectFiles(int choice) const;
    // The window the jobs' operations and messages belong to (the grid's).
    HWND jobWindow() const;
    CWnd* dialogOwner() const;
    CKViewerConnection m_viewerA; // single pictures
    CKViewerConnection m_viewerB; // slide shows
    CKPrintConnection m_print;
    bool m_printPolling = false;
    void clearViews();
    std::string inFolderPath(const std::string& name) const;
    FolderTreePane* m_tree = nullptr;
    AddressPane* m_address = nullptr;
    FramePane* m_frame = nullptr;
    FileListPane* m_table = nullptr;
    ThumbnailPane* m_thumbs = nullptr;
    CThreadAdresar* m_reader = nullptr;
    IShellFolder* m_shellFolder = nullptr;
    std::string m_currentPath;
    std::string m_requestedPath;
    std::atomic<int> m_files{0};
    std::atomic<int64_t> m_totalSize{0};
    std::atomic<int> m_listed{0};
    std::atomic<int> m_shown{0};
    int m_listing = 0;     // counts the listings
    LPARAM m_requests = 1; // counts the requests taken
    // The newest request that came while a listing was stopping, and whether
    // its kListDeferred post is on its way.
    bool m_deferred = false;
    bool m_deferredPosted = false;
    WPARAM m_deferredRequest = 0;
    std::mutex m_batchLock;
    std::vector<PendingEntry> m_batch;
    std::chrono::steady_clock::time_point m_batchStart;
    std::atomic<bool> m_viewsShown{false};
    std::unique_ptr<Watcher> m_watcher;
    // The current folder's notification, armed before a listing reads it
    // so that nothing changed meanwhile goes unseen; the watcher takes it.
    HANDLE m_armed = nullptr;
    void armWatch();
};

// The one document, or null.
CKMExplorerDoc* TheDocument();

} // namespace kme
