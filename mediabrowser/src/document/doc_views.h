// What the document tells the windows that show its folder, and asks them.
// Each window hands itself to the document as one of these when it is made
// and takes itself back when it goes; the document knows no window class, so
// that no view is built into it and each view only knows the document.
#pragma once

#include "common/media_file.h"

#include "kbl32c.h"
#include "mfc/wnd.h"
#include "win/commctrl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kme {

class CKAdresarView;
class CKFileTableView;
class CKThumbnailWnd;
class CShellComboBox;

// wParam of the reader control message (1035) to the thumbnails.
inline constexpr WPARAM kReaderStart = 0, kReaderClear = 1, kReaderClose = 2, kReaderEndSession = 3, kReaderDelete = 4;

// A file handed to the thumbnails by the document.
struct FileItemRecord {
    int32_t index = 0;
    char path[261] = {};
    char name[261] = {};
    int64_t size = 0;
    MediaKind kind = 0;
};

// The folder tree: where the listing requests go and folders are selected.
class FolderTreePane {
public:
    virtual CKAdresarView* TreeWindow() = 0;
    virtual HWND PaneWindow() const = 0;
    virtual HTREEITEM SelectPath(std::string& path) = 0;
    virtual void FillRoot(BOOL refresh) = 0;
    virtual void ExpandSelected() = 0;

protected:
    ~FolderTreePane() = default;
};

// The address box of the toolbar: an entry per tree item on the way.
class AddressPane {
public:
    virtual CShellComboBox* AddressWindow() = 0;
    virtual HWND PaneWindow() const = 0;
    virtual void FillTopLevel() = 0;
    virtual void RemoveTemporary() = 0;
    virtual int FindItem(HTREEITEM item) const = 0;
    virtual void ShowEntry(int index) = 0;
    virtual void InsertPath(HTREEITEM item) = 0;

protected:
    ~AddressPane() = default;
};

// The file table: one row per listed file.
class FileListPane {
public:
    virtual CKFileTableView* TableWindow() = 0;
    virtual HWND PaneWindow() const = 0;
    virtual void Clear() = 0;
    virtual void AddRow(int index, const char* path, const char* name, const FileInfoRecord& info, int64_t size) = 0;
    virtual void SetName(int index, const char* text) = 0;

protected:
    ~FileListPane() = default;
};

// The thumbnail grid: one cell per listed file in view.
class ThumbnailPane {
public:
    virtual CKThumbnailWnd* GridWindow() = 0;
    virtual HWND PaneWindow() const = 0;
    // Raised while the grid stops its reader: the listing waits meanwhile.
    virtual bool StopsReading() const = 0;
    virtual void HoldReading() = 0;
    virtual void RestartIfPending() = 0;
    virtual int AddItem(const FileItemRecord& item, bool* visible) = 0;
    virtual void SetItemState(int index, int state) = 0;
    virtual void RenameItem(int index, const char* name, const char* path) = 0;
    // Copies or moves the NUL-separated files into the folder, the cells'
    // playback paused meanwhile: 0, or -1 when it failed or was aborted.
    virtual int CopyMoveFiles(HGLOBAL names, const char* folder, BOOL move) = 0;
    // The listed files (folders left out): the selected ones, or all.
    virtual std::vector<std::string> ListedFiles(bool selectedOnly) const = 0;

protected:
    ~ThumbnailPane() = default;
};

// The in-place frame another program steers in server mode.
class SteeredPane {
public:
    // Its splitter is made: the window operations need it.
    virtual bool Placed() const = 0;
    // The screen rectangle and the tree row's height.
    virtual RECT ScreenRect() = 0;
    virtual int TreeRowHeight() = 0;
    virtual void Place(int x, int y, int width, int height, int treeHeight) = 0;
    virtual void ShowSteered(BOOL show) = 0;
    virtual bool SteeredVisible() const = 0;
    virtual void PostSteered(UINT command) = 0;
    virtual void SetClientConnected(BOOL connected) = 0;
    virtual CWnd* SteeredWindow() = 0;

protected:
    ~SteeredPane() = default;
};

// The main frame: its caption and, in server mode, the in-place frame.
class FramePane {
public:
    virtual HWND PaneWindow() const = 0;
    virtual void ShowAddress(const std::string& title) = 0;
    // The in-place frame while it is made and the browser runs as a server.
    virtual SteeredPane* Steered() = 0;

protected:
    ~FramePane() = default;
};

} // namespace kme
