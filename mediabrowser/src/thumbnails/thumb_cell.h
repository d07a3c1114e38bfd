// A cell of the thumbnail grid: a small child window drawing one listed
// file's thumbnail and name, its inline playback while it is current, its
// in-place rename, and the steps by which its picture comes (thumb_path.cpp).
#pragma once

#include "common/media_file.h"
#include "common/small_windows.h"

#include "mfc/wnd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kme {

class CKThumbCell;

inline constexpr UINT kMsgPassState = WM_USER + 14;     // 1038: index, state to the table
inline constexpr UINT kMsgSelectRange = WM_USER + 15;   // 1039
inline constexpr UINT kMsgAddRange = WM_USER + 16;      // 1040
inline constexpr UINT kMsgLoadThumb = WM_USER + 103;    // 1127, to a cell
inline constexpr UINT kMsgCancelRename = WM_USER + 104; // 1128, to a cell
inline constexpr UINT kMsgCacheRead = WM_USER + 105;    // 1129, to a cell
inline constexpr UINT kMsgCacheWrite = WM_USER + 106;   // 1130, to a cell
// Private messages of a cell: a holder made on the reader is taken over on
// the user-interface thread (wParam the cell's generation), and icons are
// loaded there.
inline constexpr UINT kMsgTakeThumb = WM_USER + 107;
inline constexpr UINT kMsgLoadIcon = WM_USER + 108;
inline constexpr UINT kMsgSetAnchor = WM_USER + 113; // the selection anchor, from a cell
inline constexpr UINT kMsgBeginDrag = WM_USER + 17;  // 1041: x, y in the cell; the selection is dragged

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

// The cell size and picture box of a thumbnail size (0-4).
struct CellGeometry {
    int width, height, boxWidth, boxHeight, boxTop;
};
CellGeometry CellGeometryOf(int previewSize);
// The thumbnail size of the settings, 0-4.
int CurrentSizeIndex();

// The tool tip of a cell: name, size, picture information and date, one a
// line; with Ctrl each line starts with its label and the picture's
// description text is added.
std::string CellTooltipText(const ThumbNode& node, bool ctrl);

// The guard of the node links, shared by the window and the reader.
std::recursive_mutex& ThumbSection();

// The name shortened to fit: the base name loses characters from its end,
// shown as base + ".." + extension, until measure says it fits.
std::string FitName(const std::string& name, int width, const std::function<int(const std::string&)>& measure);

// What a cell asks of the grid it is in.
class ThumbCellHost {
public:
    // The players of a file played whole, while they show.
    virtual HWND FullPlayer() const = 0;
    virtual HWND FullAnimPlayer() const = 0;
    // A rename typed into a cell: the document renames the file.
    virtual void RenameFromCell(int index, const std::string& oldName, const std::string& newName) = 0;

protected:
    ~ThumbCellHost() = default;
};

class CKThumbCell : public CWnd {
public:
    CKThumbCell();
    ~CKThumbCell() override;
    void SetItem(const char* path, int x, int y, HFONT font, ThumbNode* node);
    // The grid's tool tip, on which each cell in use is a tool.
    void SetToolTip(HWND tip) { m_tip = tip; }
    void MoveTo(int x, int y);
    // The entry was renamed: the new path and caption, the same picture.
    void Renamed(const char* path);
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
    // The entry's player made over its picture (after the start delay).
    void StartPlayback();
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
    // One handler per message (OnWndMsg dispatches).
    LRESULT onPaint();
    LRESULT onCancelRename();
    BOOL onNotify(NMHDR* header, LRESULT* result);
    BOOL onCommand(WPARAM wParam);
    LRESULT onButton(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onRightButtonDown(LPARAM lParam);
    void onMouseMove(WPARAM wParam, LPARAM lParam);
    BOOL onKey(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    LRESULT onContextMenu(LPARAM lParam);
    // The thumbnail path's steps on the user-interface thread
    // (thumb_path.cpp): every cache access runs here.
    LRESULT onLoadIcon(WPARAM generation);
    LRESULT onCacheRead(WPARAM generation);
    LRESULT onTakeThumb(WPARAM generation, CKThumbImage* made);
    LRESULT onCacheWrite(WPARAM generation);
    // The grid the cell is in.
    ThumbCellHost* host() const;
    // Where a player over the picture goes, and whether one may start now.
    bool mayStartPlayer() const;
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
    // A video or sound entry plays in a media player over its picture.
    void startMediaPlayer();
    // An animated entry (its badge the animation's) plays in an animation
    // player over its picture.
    bool animated() const;
    void startAnimation();
    // The steps both players share: the start delay, the start, the resize;
    // FALSE while nothing plays.
    bool tickPlayer();
    void placePlayer(HWND player, bool video);
    void soundStep(bool stopped);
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

} // namespace kme
