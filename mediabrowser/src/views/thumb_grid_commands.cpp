// The thumbnail grid's commands (see thumbnails.h): selection, deleting,
// renaming, the wallpaper, the clipboard and the reloaded thumbnail here;
// the jobs (conversion, copies, slide shows, printing, the viewer) are the
// document's, asked with the grid's files.
#include "views/thumbnails.h"

#include "common/browser_state.h"
#include "common/utilities.h"
#include "document/doc.h"
#include "res/resource.h"
#include "views/file_table.h"

#include "kbl32c.h"
#include "mfc/app.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/shell_files.h"
#include "win/shell_namespace.h"

#include <optional>
#include <string>

namespace kme {

// Acts on the node held in Shared().current or on the nodes whose state has bit 2 set. onCommand
// turns a command id into work done here, in the table view or in the document. Deleting takes a
// detour through kMsgReaderControl, so that the reader thread has ended before deleteSelected
// frees any node. Both shell file operations run under a PlaybackPause, which switches automatic
// playback off and lets queued messages drain first.
void CKThumbnailWnd::openCurrent()
{
    auto* n = static_cast<ThumbNode*>(Shared().current.load());
    if (!n) return;
    // A copy, because the folder change or player started below may serve messages that empty the
    // list and free the node.
    const std::string path = n->path;
    if (n->kind == kKindFolder) {
        if (CKMExplorerDoc* d = doc(); d && d->TreeView()) {
            std::string folder = path;
            d->TreeView()->SelectPath(folder);
        }
        return;
    }
    const int code = MediaGetFormat(path.c_str());
    if (code == 0) {
        // No library knows the file: the desktop's program for it.
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, kCmdOpenUnknown);
        return;
    }
    // Animations (a GIF of several images, FLIC) play in the animation
    // player; video and sound in the media player.
    bool animation = code == kCodeFli || code == kCodeFlc;
    // Code 20 alone does not decide: the file's information is read, and only more than one image
    // makes it an animation. A single image falls through to the viewer.
    if (code == 20) {
        FileInfoRecord info{};
        animation = KBLGetInfoFile(path.c_str(), &info) && info.imageCount > 1;
    }
    if (animation) {
        playAnimation(path);
        return;
    }
    // Codes 2001 to 3999 are played in the media player's window; 2000 and 4000 themselves go on
    // to the viewer.
    if (code > 2000 && code < 4000) {
        playInWindow(path);
        return;
    }
    // A new viewer object for this picture when asked with Shift (clicks
    // that open by themselves keep the one viewer).
    if (CKMExplorerDoc* d = doc()) d->OpenInViewer(path, !Settings().autoView && (::GetKeyState(VK_SHIFT) & 0x8000));
}

// Saves the current picture as kmecover.bmp and makes that copy the wallpaper, which therefore
// does not depend on the source file staying in place. The closing beep sounds whether or not
// anything was set.
void CKThumbnailWnd::setWallpaper(bool tiled)
{
    std::string source;
    {
        // The lock covers only the copying of the path; loading and saving the picture would hold
        // it far too long.
        std::lock_guard lock(ThumbSection());
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load())) source = n->path;
    }
    std::string folder = kvShellSystemFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // More than three characters are required, so neither an empty folder nor a bare root such as
    // "C:/" is written to.
    if (!source.empty() && folder.size() > 3) {
        const std::string target = folder + "kmecover.bmp";
        BOOL saved = FALSE;
        {
            CWaitCursor wait;
            if (const short image = KBLLoadImage(nullptr, source.c_str(), nullptr)) {
                saved = KBLSaveImage(image, target.c_str(), 40, 1, 70, nullptr);
                KBLDeleteImage(image);
            }
        }
        // The old wallpaper stays if the picture could not be loaded or saved. A registry key that
        // cannot be opened costs only the tiling value.
        if (saved) {
            HKEY key = nullptr;
            if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr) == ERROR_SUCCESS) {
                // Either text is one digit, so the length of 2 stored below takes in the digit and
                // its closing NUL.
                const char* tile = tiled ? "1" : "0";
                ::RegSetValueExA(key, "TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(tile), 2);
                ::RegCloseKey(key);
            }
            kvShellSetWallpaper(target.c_str(), tiled);
        }
    }
    ::MessageBeep(0);
}

// Saves both settings, clears them and then serves this thread's messages in five rounds with 50
// ms after each, about a quarter of a second. Handlers of any window on this thread can run
// meanwhile, so build it without holding ThumbSection(), as both users here do.
PlaybackPause::PlaybackPause() : m_video(Settings().autoVideoPlay), m_sound(Settings().autoSoundPlay)
{
    if (!m_video && !m_sound) return;
    Settings().autoVideoPlay = Settings().autoSoundPlay = 0;
    for (int round = 0; round < 5; ++round) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program's loop ends it, not this one.
                ::PostQuitMessage(int(msg.wParam));
                // This leaves only the inner loop. A later round meets the quit message again and
                // posts it again, so it is still waiting when the constructor ends.
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(50);
    }
}

// Writes back the values saved at the start, over any change made in between. A pause nested in
// another saves and restores zeros, leaving the real values to the outer one.
PlaybackPause::~PlaybackPause()
{
    Settings().autoVideoPlay = m_video;
    Settings().autoSoundPlay = m_sound;
}

// Returns 0 only if the shell succeeded and nothing was aborted, otherwise -1, also for a missing
// list or folder. The memory block is unlocked but not freed; it stays the caller's.
int CKThumbnailWnd::CopyMoveFiles(HGLOBAL names, const char* folder, BOOL move)
{
    const auto* list = names ? static_cast<const char*>(::GlobalLock(names)) : nullptr;
    if (!list) return -1;
    // The list as given, up to its closing NUL, and the target ended by two.
    const size_t capacity = ::GlobalSize(names);
    // Looks for the double NUL without reading past the block. For "a.jpg", NUL, "b.jpg", NUL, NUL
    // it stops at 11, keeping both names and the NUL between them.
    size_t end = 0;
    while (end < capacity && !(list[end] == 0 && (end + 1 == capacity || list[end + 1] == 0))) ++end;
    std::string from(list, end);
    ::GlobalUnlock(names);
    if (from.empty() || !from[0] || !folder || !folder[0]) return -1;
    from.append(2, '\0');
    std::string to = folder;
    to.append(2, '\0');
    PlaybackPause pause;
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = move ? FO_MOVE : FO_COPY;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_ALLOWUNDO;
    const int result = ::SHFileOperationA(&op);
    // The shell can return 0 although the user cancelled part of the operation, hence the second
    // test.
    return result == 0 && !op.fAnyOperationsAborted ? 0 : -1;
}

// Deletes the selected files, not folders, on disk and then takes them out of the list, the table
// and the totals. The reader must be stopped beforehand, as onReaderControl does, because nodes
// are freed here.
BOOL CKThumbnailWnd::deleteSelected(UINT flags)
{
    std::string names;
    {
        std::lock_guard lock(ThumbSection());
        for (ThumbNode* n = m_first; n; n = n->next)
            if ((n->state & 2) && n->kind != kKindFolder) {
                names += n->path;
                names += '\0';
            }
    }
    if (names.empty()) return FALSE;
    // Each path already ends in a NUL; this one more closes the list the shell reads.
    names += '\0';
    SharedCounters& shared = Shared();
    shared.deleting = 1;
    // Held in an optional so that playback can be given back by reset() before the list is
    // rebuilt, not only at the end of the method.
    std::optional<PlaybackPause> pause(std::in_place);
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = FO_DELETE;
    op.pFrom = names.c_str();
    op.fFlags = FILEOP_FLAGS(flags);
    ++State().ownFileOperation;
    const int result = ::SHFileOperationA(&op);
    // The browser's own change: the folder is not listed again for it.
    if (CKMExplorerDoc* d = doc()) d->DrainWatcher();
    --State().ownFileOperation;
    pause.reset();
    const BOOL done = result == 0 && !op.fAnyOperationsAborted;
    if (done) {
        CKMExplorerDoc* d = doc();
        CKFileTableView* table = d ? d->TableView() : nullptr;
        std::lock_guard lock(ThumbSection());
        // The index counts surviving nodes, so it is also the row to delete once earlier rows are
        // gone. With entries 0 to 3 and 1 and 2 selected, row 1 is deleted twice and the last
        // entry is renumbered from 3 to 1.
        int index = 0;
        for (ThumbNode* n = m_first; n;) {
            ThumbNode* next = n->next;
            if ((n->state & 2) && n->kind != kKindFolder) {
                (n->prev ? n->prev->next : m_first) = n->next;
                (n->next ? n->next->prev : m_last) = n->prev;
                // The shared pointer must not outlive the node. No other entry becomes current
                // here.
                if (Shared().current.load() == n) Shared().current = nullptr;
                --shared.selectedCount;
                shared.selectedBytes -= n->size;
                --shared.fileCount;
                --shared.recognisedCount;
                --m_count;
                if (table) table->DeleteRow(index);
                // The cell belongs to the grid's pool and is only handed back, while the node
                // itself is freed.
                if (n->cell) n->cell->Release();
                delete n;
            } else {
                n->index = index++;
            }
            n = next;
        }
    }
    updateScrollRange();
    layout(false);
    shared.deleting = 0;
    return done;
}

void CKThumbnailWnd::RenameFromCell(int index, const std::string& oldName, const std::string& newName)
{
    if (CKMExplorerDoc* d = doc()) d->RenameEntry(index, oldName, newName);
}

void CKThumbnailWnd::onCommand(UINT id)
{
    // The size ids are consecutive, so the distance from the first one is the size index.
    if (id >= ID_SIZE_FIRST && id <= ID_SIZE_LAST) {
        SetPreviewSize(int(id - ID_SIZE_FIRST));
        return;
    }
    CKMExplorerDoc* d = doc();
    CKFileTableView* table = d ? d->TableView() : nullptr;
    switch (id) {
    case kCmdDeselectAll:
        if (table) table->DeselectAll();
        break;
    case kCmdInvertSelection:
        if (table) table->InvertSelection();
        break;
    case kCmdSelectAll:
        if (table) table->SelectAll();
        break;
    case 42029:
    case 42030: {
        // Into the desktop's trash, unless Shift is held or 42030 asks to
        // delete for good. The reader stops first.
        const bool forGood = id == 42030 || (::GetKeyState(VK_SHIFT) & 0x8000);
        // The last argument arrives in deleteSelected as the shell's flags: 0 deletes for good,
        // FOF_ALLOWUNDO allows undoing. Being sent, not posted, the deletion is over when this
        // returns.
        SendMessage(kMsgReaderControl, kReaderDelete, forGood ? 0 : FOF_ALLOWUNDO);
        break;
    }
    case 42129:
    case 42127:
        if (d) d->CopyMoveSelected(id == 42127);
        break;
    case ID_CONVERT:
        if (d) d->ConvertSelected();
        break;
    case 42061:
    case 42060: setWallpaper(id == 42061); break;
    case kCmdOpenCurrent: openCurrent(); break;
    case kCmdProperties:
        // The shell's properties of the current entry, through the tree's folders.
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && d && d->TreeView())
            d->TreeView()->ShowProperties(n->path);
        break;
    case ID_SLIDE_SHOW:
        if (d) d->SlideShow();
        break;
    case ID_FILE_PRINT:
    case ID_PRINT_JOB:
        if (d) d->Print();
        break;
    case ID_PRINT_CLOSE:
        if (d) d->ClosePrint();
        break;
    case ID_SLIDE_SHOW_FILE:
        if (d) d->SlideShowFromFile();
        break;
    case ID_VIEWER_COMMAND_LINE:
        // The current file in a viewer of its own.
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->kind != kKindFolder && d)
            d->ViewInOwnViewer(n->path);
        break;
    case ID_SCAN_INTO_FOLDER:
        if (d) d->ScanIntoFolder();
        break;
    case 42011:
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->cell) n->cell->BeginRename();
        break;
    case kCmdReloadThumb:
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->cell) {
            CWaitCursor wait;
            n->cell->ReloadThumbnail();
        }
        break;
    case kCmdCopyPicture:
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load())) {
            const std::string path = n->path;
            CWnd* main = AfxGetMainWnd();
            UINT failed = 0;
            {
                CWaitCursor wait;
                failed = MediaCopyToClipboard(m_hWnd, path.c_str(), main ? main->m_hWnd : nullptr);
            }
            // A result other than 0 is also the id of the message text to show. The box opens
            // after the wait cursor's scope has ended.
            if (failed) AfxMessageBox(failed, MB_OK | MB_ICONERROR);
        }
        break;
    case 1224:
        for (CKThumbCell* c : m_cells)
            if (c && c->InUse()) c->Invalidate(FALSE);
        break;
    default: break;
    }
}

} // namespace kme
