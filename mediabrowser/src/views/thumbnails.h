// The thumbnail grid: a scrolling grid of cells, one per listed file (see
// thumbnails/thumb_cell.h). The window keeps the files in display order,
// hands its fixed pool of cells to the files in view, and runs one reader
// thread that fetches the missing thumbnails from the shared cache or makes
// them (thumbnails/thumb_path.h). The file table is the master of the
// selection: clicks and keys ask the table, which passes its changes back.
// Commands that start jobs (conversion, copies, slide shows, printing, the
// viewer) are the document's: the grid asks it with its listed files.
#pragma once

#include "common/small_windows.h"
#include "document/doc_views.h"
#include "thumbnails/thumb_cell.h"
#include "thumbnails/thumb_path.h"
#include "views/folder_tree.h"

#include "mfc/wnd.h"

#include <atomic>
#include <string>
#include <vector>

namespace kme {

class CKMExplorerDoc;

inline constexpr UINT kMsgLayout = WM_USER + 10;           // 1034: wParam 1 walks backwards
inline constexpr UINT kMsgMakeCurrent = WM_USER + 13;      // 1037: wParam the node
inline constexpr UINT kMsgScrollTo = WM_USER + 112;        // 1136: wParam the index
inline constexpr UINT kMsgSlideShowFolder = WM_USER + 110; // 1134: the viewer's show wants its next folder
inline constexpr UINT kMsgPrintShowFolder = WM_USER + 111; // 1135: the print job wants its next folder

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

class CKThumbnailWnd : public CDropWnd, public ThumbnailPane, public ThumbCellHost {
public:
    // Copies (move FALSE) or moves the files of a list of NUL-ended names
    // ended by one more NUL into the folder, the playback paused meanwhile:
    // 0, or -1 when the operation failed or was aborted.
    int CopyMoveFiles(HGLOBAL names, const char* folder, BOOL move) override;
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

    // The document's pane.
    CKThumbnailWnd* GridWindow() override { return this; }
    HWND PaneWindow() const override { return m_hWnd; }
    bool StopsReading() const override { return m_stopReading.load(); }
    void HoldReading() override { m_stopReading = true; }
    int AddItem(const FileItemRecord& item, bool* visible) override;
    void SetItemState(int index, int state) override;
    void RenameItem(int index, const char* name, const char* path) override;
    void RestartIfPending() override;
    std::vector<std::string> ListedFiles(bool selectedOnly) const override;
    int CellCapacity(int width, int height) const;
    // The viewer's slide show or the print program asks for its next
    // folder (messages 1134 and 1135): the document's exchange answers.
    void SlideShowNextFolder();
    void PrintNextFolder();
    void SetPreviewSize(int size);
    // Keys forwarded by the host: arrows, Page Up and Down, Home, End.
    void KeySelect(UINT key);
    // A rename typed into a cell: the document renames the file.
    void RenameFromCell(int index, const std::string& oldName, const std::string& newName) override;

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
    // One handler per message (OnWndMsg dispatches).
    void onCreate();
    void onDestroy();
    void onPaint();
    void onScroll(WPARAM wParam);
    BOOL onKey(UINT message, WPARAM wParam);
    void onTimer();
    void onReaderControl(WPARAM request, LPARAM lParam);
    void onMakeCurrent(ThumbNode* wanted);
    void onPassState(int index, UINT state);
    void onRange(UINT message, int index);
    void onRowInfo(int index);
    void onBeginDrag();
    POINT positionOf(int index) const;
    void layout(bool backwards);
    void stopReader();
    void startReader();
    void clearList();
    // Deletes the selected files with the shell's flags; TRUE when done.
    BOOL deleteSelected(UINT flags);
    // The current picture as the desktop's wallpaper, tiled or centred.
    void setWallpaper(bool tiled);
    // The current entry: a folder is selected in the tree, an animation or
    // a clip plays in a player window, a picture goes to the viewer.
    void openCurrent();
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
    HWND m_player = nullptr;     // the video window for a file played whole
    HWND m_animPlayer = nullptr; // the animation player for an animation played whole

public:
    // While the print program holds a job of this browser (the document's).
    BOOL PrintJobOpen() const;
    // Stops that job (the print program ends).
    void CancelPrintJob();
    // The video window of a file played whole, while it shows.
    HWND FullPlayer() const override { return m_player && ::IsWindowVisible(m_player) ? m_player : nullptr; }
    // The animation player of a file played whole, while it shows.
    HWND FullAnimPlayer() const override
    {
        return m_animPlayer && ::IsWindow(m_animPlayer) && ::IsWindowVisible(m_animPlayer) ? m_animPlayer : nullptr;
    }

private:
    HWND m_tip = nullptr;
};

// Where a player window of the size goes for a cell's corner on the screen
// (100, 100 without a cell): centred on the corner's x and 20 above it,
// kept on the screen.
POINT PlayerPlace(POINT corner, SIZE window, SIZE screen);

} // namespace kme
