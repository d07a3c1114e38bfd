// The thumbnail grid: a scrolling grid of cells, one per listed file, each a
// small child window drawing the file's thumbnail and name. The window keeps
// the files in display order, hands its fixed pool of cells to the files in
// view, and runs one reader thread that fetches the missing thumbnails from
// the shared cache or makes them. The file table is the master of the
// selection: clicks and keys ask the table, which passes its changes back.
#pragma once

#include "folder_tree.h"
#include "listing_thread.h"
#include "media_file.h"
#include "print_link.h"
#include "small_windows.h"
#include "viewer_link.h"

#include "mfc/wnd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kme {

class CKMExplorerDoc;
class CKThumbCell;
class CThreadReadImage;

inline constexpr UINT kMsgLayout = WM_USER + 10;           // 1034: wParam 1 walks backwards
inline constexpr UINT kMsgMakeCurrent = WM_USER + 13;      // 1037: wParam the node
inline constexpr UINT kMsgPassState = WM_USER + 14;        // 1038: index, state to the table
inline constexpr UINT kMsgSelectRange = WM_USER + 15;      // 1039
inline constexpr UINT kMsgAddRange = WM_USER + 16;         // 1040
inline constexpr UINT kMsgLoadThumb = WM_USER + 103;       // 1127, to a cell
inline constexpr UINT kMsgCancelRename = WM_USER + 104;    // 1128, to a cell
inline constexpr UINT kMsgCacheRead = WM_USER + 105;       // 1129, to a cell
inline constexpr UINT kMsgCacheWrite = WM_USER + 106;      // 1130, to a cell
inline constexpr UINT kMsgScrollTo = WM_USER + 112;        // 1136: wParam the index
inline constexpr UINT kMsgSetAnchor = WM_USER + 113;       // the selection anchor, from a cell
inline constexpr UINT kMsgBeginDrag = WM_USER + 17;        // 1041: x, y in the cell; the selection is dragged
inline constexpr UINT kMsgRowInfo = WM_USER + 114;         // the reader reached a picture: wParam its index
inline constexpr UINT kMsgSlideShowFolder = WM_USER + 110; // 1134: the viewer's show wants its next folder
inline constexpr UINT kMsgPrintShowFolder = WM_USER + 111; // 1135: the print job wants its next folder
// wParam of 1035.
inline constexpr WPARAM kReaderStart = 0, kReaderClear = 1, kReaderClose = 2, kReaderEndSession = 3, kReaderDelete = 4;

inline constexpr int kCellPool = 150;
inline constexpr int kCellsInView = 130;

// One listed file of the grid.
struct ThumbNode {
    int32_t index = 0;
    uint8_t state = 0; // bit 0 current, bit 1 selected
    MediaKind kind = 0;
    char path[261] = {};
    char name[261] = {};
    CKThumbCell* cell = nullptr;
    int64_t size = 0;
    ThumbNode* prev = nullptr;
    ThumbNode* next = nullptr;
};

// A file handed to the grid by the document.
struct FileItemRecord {
    int32_t index = 0;
    char path[261] = {};
    char name[261] = {};
    int64_t size = 0;
    MediaKind kind = 0;
};

// The cell size and picture box of a thumbnail size (0-4).
struct CellGeometry {
    int width, height, boxWidth, boxHeight, boxTop;
};
CellGeometry CellGeometryOf(int previewSize);

// The tool tip of a cell: name, size, picture information and date, one a
// line; with Ctrl each line starts with its label and the picture's
// description text is added.
std::string CellTooltipText(const ThumbNode& node, bool ctrl);

// The guard of the node links, shared by the window and the reader.
std::recursive_mutex& ThumbSection();

// The name shortened to fit: the base name loses characters from its end,
// shown as base + ".." + extension, until measure says it fits.
std::string FitName(const std::string& name, int width, const std::function<int(const std::string&)>& measure);

class CKThumbCell : public CWnd {
public:
    CKThumbCell();
    ~CKThumbCell() override;
    void SetItem(const char* path, int x, int y, HFONT font, ThumbNode* node);
    // The grid's tool tip, on which each cell in use is a tool.
    void SetToolTip(HWND tip) { m_tip = tip; }
    void MoveTo(int x, int y);
    void Release();
    void ShowSelection(int state);
    // The moving frame round the name of the current entry (sizes 2-4), in
    // phase 0, 1 or 2, and its removal.
    void DrawMarquee(int phase);
    void EraseMarquee();
    // The picture's place in the cell: its own size centred in the box in
    // sizes 0-2, scaled to the box keeping its shape in sizes 3 and 4.
    RECT PictureRect() const;
    // Inline playback of a video or sound entry while it is current: a step
    // of the moving frame's timer starts it after three steps; a video loops,
    // a sound plays once and then shows its badge again. It pauses while the
    // file view is not the active view and stops when the entry stops being
    // current, its setting is off or the entry goes.
    void PlaybackTick();
    void PausePlayback();
    void StopPlayback();
    HWND InlinePlayer() const { return m_video; }
    HWND InlineAnimation() const { return m_anim; }
    bool Playing() const { return m_playing; }
    // Where the frame runs, in the cell (empty in sizes 0 and 1).
    RECT MarqueeRect();
    // Opens the in-place edit of the name over the label (not in size 0).
    BOOL BeginRename();
    HWND RenameEdit() const { return m_edit; }
    // The picture of the entry from the cache or made; runs on the reader.
    LRESULT LoadThumbnail();
    // Makes the picture again from the file, past the cache, and stores it
    // there when it is worth it (command 42034).
    void ReloadThumbnail();
    bool InUse() const { return m_inUse; }
    ThumbNode* Node() const { return m_node; }
    const CKThumbImage& Image() const { return m_image; }
    CKThumbImage& Image() { return m_image; }
    const std::string& ShownName() const { return m_shown; }
    bool Loading() const { return m_loading.load(); }
    void SetLoading(bool on) { m_loading = on; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void paint(HDC dc);
    void fitName();
    RECT labelRect(HDC dc) const;
    bool m_inUse = false;
    ThumbNode* m_node = nullptr;
    unsigned m_generation = 0; // a new one with every entry the cell takes or lets go
    int m_downState = 0;
    bool m_dragArmed = false;
    POINT m_downPoint{};
    HWND m_edit = nullptr;
    CKeyEdit m_editCtrl;
    HWND m_tip = nullptr;
    std::string m_tipText;
    void addTool();
    void removeTool();
    bool m_renameCancelled = false;
    void endRename();
    bool playable();
    int m_playCode = -2; // the entry's format, once asked
    void startPlayback();
    // An animated entry (its badge the animation's) plays in an animation
    // player over its picture.
    bool animated() const;
    void animationTick();
    void startAnimation();
    HWND m_anim = nullptr;
    bool m_playing = false, m_paused = false;
    int m_startDelay = 0, m_placedSize = -1;
    int m_soundPlays = 0; // steps in the stopped mode since the sound was started
    bool playsSound() const;
    HWND m_video = nullptr;
    int m_x = 0, m_y = 0;
    HFONT m_font = nullptr;
    std::string m_path, m_name, m_shown;
    CKThumbImage m_image;
    std::atomic<bool> m_loading{false};
};

// For the span of a file operation the cells' playback lets go of its
// files: while either switch is on, both go off and pending messages are
// dispatched a few rounds apart, so the current cell's next steps stop its
// player; the switches come back afterwards (its delay starts it again).
class PlaybackPause {
public:
    PlaybackPause();
    ~PlaybackPause();
    PlaybackPause(const PlaybackPause&) = delete;
    PlaybackPause& operator=(const PlaybackPause&) = delete;

private:
    int m_video, m_sound;
};

class CKThumbnailWnd : public CDropWnd {
public:
    // Copies (move FALSE) or moves the files of a list of NUL-ended names
    // ended by one more NUL into the folder, the playback paused meanwhile:
    // 0, or -1 when the operation failed or was aborted.
    int CopyMoveFiles(HGLOBAL names, const char* folder, BOOL move);
    // Files dropped on the thumbnails go into the folder shown: the drop
    // window's operations are the file panes' drop rules.
    FilePaneDropTarget& DropTarget() { return m_dropTarget; }
    DWORD OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* pDataObject, DWORD dropEffect, CPoint point) override;
    void OnDragLeave() override;
    CKThumbnailWnd();
    ~CKThumbnailWnd() override;
    BOOL CreateGrid(CWnd* parent, const RECT& rect, UINT id);

    int AddItem(const FileItemRecord& item, bool* visible);
    void SetItemState(int index, int state);
    void RenameItem(int index, const char* name, const char* path);
    void RestartIfPending();
    int CellCapacity(int width, int height) const;
    void SetPreviewSize(int size);
    // Keys forwarded by the host: arrows, Page Up and Down, Home, End.
    void KeySelect(UINT key);
    // A rename typed into a cell: the document renames the file.
    void RenameFromCell(int index, const std::string& oldName, const std::string& newName);

    int Count() const { return m_count; }
    ThumbNode* First() const { return m_first; }
    ThumbNode* NodeAt(int index) const;
    int Columns() const;
    int VisibleRows() const;
    int ScrollRow() const { return m_scroll; }
    int ScrollMaximum() const;
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    CKThumbCell* Cell(int i) const { return i >= 0 && i < kCellPool ? m_cells[i] : nullptr; }
    bool ReaderRunning() const;
    HWND ToolTip() const { return m_tip; }
    std::atomic<bool> m_stopReading{false};
    bool m_restartPending = false;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    friend class CThreadReadImage;
    POINT positionOf(int index) const;
    void layout(bool backwards);
    void stopReader();
    void startReader();
    void clearList();
    // Deletes the selected files with the shell's flags; TRUE when done.
    BOOL deleteSelected(UINT flags);
    // Copies or moves the selected files into a folder the user chooses.
    void copyMoveSelected(bool move);
    // The conversion dialog over the selected files.
    void convertSelected();
    // The current picture as the desktop's wallpaper, tiled or centred.
    void setWallpaper(bool tiled);
    void openCurrent();
    void slideShow();
    void followSlideShow();
    // A print job: the print program's dialog, then the files it asks for.
    void print();
    void followPrint();
    // The files of a slide show or print choice: 0 the selected files, 1
    // all listed files, 2 the current folder and its sub-folders.
    std::vector<std::string> collectFiles(int choice);
    void playInWindow(const std::string& path);
    void playAnimation(const std::string& path);
    void updateScrollRange();
    void scrollTo(int row);
    void scrollToItem(int index);
    void makeCurrent(ThumbNode* node);
    void onCommand(UINT id);
    CKThumbCell* freeCell() const;
    CKMExplorerDoc* doc() const;

    HFONT m_font = nullptr;
    CKThumbCell* m_cells[kCellPool] = {};
    ThumbNode* m_first = nullptr;
    ThumbNode* m_last = nullptr;
    int m_count = 0;
    int m_cellWidth = 110, m_cellHeight = 100;
    int m_scroll = 0;
    int m_anchor = -1;
    int m_tick = 0; // the moving frame's phase
    FilePaneDropTarget m_dropTarget;
    CKDropTarget m_dropAdapter; // registered: it calls the operations above
    CThreadReadImage* m_reader = nullptr;
    CKMultiLineTip m_tipWindow;
    CKViewerConnection m_viewerA; // single pictures
    CKViewerConnection m_viewerB; // slide shows
    CKPrintConnection m_print;
    bool m_printPolling = false;
    HWND m_player = nullptr;     // the video window for a file played whole
    HWND m_animPlayer = nullptr; // the animation player for an animation played whole

public:
    // While the print program holds a job of this browser.
    BOOL PrintJobOpen() const { return m_print.Connected(); }
    // Stops that job (the print program ends).
    void CancelPrintJob() { m_print.CancelJob(); }
    // The video window of a file played whole, while it shows.
    HWND FullPlayer() const { return m_player && ::IsWindowVisible(m_player) ? m_player : nullptr; }
    // The animation player of a file played whole, while it shows.
    HWND FullAnimPlayer() const
    {
        return m_animPlayer && ::IsWindow(m_animPlayer) && ::IsWindowVisible(m_animPlayer) ? m_animPlayer : nullptr;
    }

private:
    HWND m_tip = nullptr;
};

// Makes the missing thumbnails of the cells in view, from the first node on.
// Where a player window of the size goes for a cell's corner on the screen
// (100, 100 without a cell): centred on the corner's x and 20 above it,
// kept on the screen.
POINT PlayerPlace(POINT corner, SIZE window, SIZE screen);

class CThreadReadImage : public CWinThread {
    DECLARE_DYNCREATE(CThreadReadImage)
public:
    BOOL InitInstance() override { return TRUE; }
    int Run() override;
    CKThumbnailWnd* m_owner = nullptr;
    ThumbNode* m_currentNode = nullptr;
    std::atomic<bool> m_finished{false};
};

} // namespace kme
