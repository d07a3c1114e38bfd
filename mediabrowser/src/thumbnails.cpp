// The thumbnail grid, its cells and its reader (see thumbnails.h).
#include "thumbnails.h"

#include "browser_state.h"
#include "convert_dialog.h"
#include "doc.h"
#include "file_table.h"
#include "filter_view.h"
#include "folder_tree.h"
#include "frame.h"
#include "file_drag.h"
#include "res/resource.h"
#include "settings_dialogs.h"
#include "slideshow_file.h"
#include "target_folder.h"
#include "utilities.h"

#include "gifanim/anim_player.h"
#include "kbl32c.h"
#include "mfc/app.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/shell_files.h"
#include "win/shell_namespace.h"
#include "win/sync.h"
#include "win/vfw.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <cstring>
#include <vector>

namespace kme {

namespace {

// Private messages of a cell: a holder made on the reader is taken over on
// the user-interface thread (wParam the cell's generation), and icons are
// loaded there.
constexpr UINT kMsgTakeThumb = WM_USER + 107;
constexpr UINT kMsgLoadIcon = WM_USER + 108;
// The grid's timer. It runs at 200 ms and drives both the moving frame and the playback in the
// current cell.
constexpr UINT kTimerId = 1;

// One row for each preview size: the cell's width and height, the picture box's width and height,
// and the box's top. The smallest cell is nearly filled by its box and has no room for a name. The
// first three sizes share the 80 by 60 box and differ in the space round it.
const CellGeometry kGeometry[5] = {
    {84, 64, 80, 60, 2}, {84, 80, 80, 60, 2}, {110, 100, 80, 60, 10}, {120, 110, 88, 66, 10}, {135, 120, 100, 75, 10}};

// Clamped on every read, so a stored setting outside 0 to 4 cannot index past the table.
int sizeIndex()
{
    return std::clamp(Settings().previewSize, 0, 4);
}

// strncpy leaves no terminator when the source fills the buffer, so the last byte is set by hand.
// A null text becomes an empty one; the capacity must be at least 1.
void copyText(char* out, size_t capacity, const char* text)
{
    std::strncpy(out, text ? text : "", capacity - 1);
    out[capacity - 1] = 0;
}

// Serves what other threads send to this one while it waits for a thread.
void waitServing(HANDLE thread)
{
    // A plain endless wait would lock up: the reader sends messages to windows of this thread and
    // blocks until they are answered. Peeking lets such sent messages in, while PM_NOREMOVE leaves
    // the posted ones in the queue. The wait is repeated in steps of 1 ms.
    while (::WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) {
        MSG m;
        ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    }
}

} // namespace

CellGeometry CellGeometryOf(int previewSize)
{
    return kGeometry[std::clamp(previewSize, 0, 4)];
}

namespace {

// Without Ctrl the tooltip shows bare values, so the label is empty. A missing string also drops
// the label but not the value after it.
std::string label(UINT id, bool ctrl)
{
    if (!ctrl) return {};
    CString s;
    if (!s.LoadString(id)) return {};
    return s.str() + ": ";
}

// Digits grouped by commas from the right.
std::string commaGrouped(int64_t value)
{
    std::string digits = std::to_string(value);
    // Starts three digits from the right and moves left: 1234567 becomes 1234,567 at position 4
    // and 1,234,567 at position 1. Stopping at 0 keeps 123 from getting a comma in front.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
    return digits;
}

} // namespace

// Builds the lines when the tip asks for them, reading the file at that moment. Parts that cannot
// be read are left out, so the name is the one line that is sure to be there. Ctrl adds the labels
// and, for a picture, its description.
std::string CellTooltipText(const ThumbNode& node, bool ctrl)
{
    std::string text = label(IDS_COLUMN_NAME, ctrl) + node.name + "\n";
    if (node.kind != kKindFolder) {
        CString format;
        if (!format.LoadString(IDS_GROUPED_SIZE)) format = "%s";
        CString grouped;
        grouped.Format(format, commaGrouped(node.size).c_str());
        text += label(IDS_COLUMN_SIZE, ctrl) + grouped.str() + "\n";
    }
    if (node.kind == kKindBitmap) {
        KBLINFO info{};
        if (KBLGetInfoFile(node.path, &info)) {
            text += label(IDS_COLUMN_DIMENSIONS, ctrl) + FormatImageInfoText(info);
            if (info.imageCount > 1) {
                CString images;
                if (!images.LoadString(IDS_TIP_IMAGES)) images = "images";
                text += " - " + std::to_string(info.imageCount) + " " + images.str();
            }
            text += "\n";
            if (ctrl) {
                // The description field may fill its array without a closing zero, so it is copied
                // into a buffer one byte longer that starts out zeroed.
                char description[sizeof info.text + 1] = {};
                std::memcpy(description, info.text, sizeof info.text);
                text += label(IDS_TIP_DESCRIPTION, ctrl) + description + "\n";
            }
        }
    }
    struct stat st {};
    // The date comes from the file as it is now, not from the node; a file that has gone since
    // simply gets no date line.
    if (::stat(node.path, &st) == 0) {
        struct tm local {};
        const time_t when = st.st_mtime;
        ::localtime_r(&when, &local);
        char date[64];
        std::snprintf(date, sizeof date, "%d.%d.%.4d %d:%d\n", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                      local.tm_hour, local.tm_min);
        text += label(IDS_TIP_DATE, ctrl) + date;
    }
    return text;
}

// Guards the node list and the cell fields that the reader shares with the user-interface thread.
// It must be recursive: layout and clearList hold it while they call a cell's SetItem or Release,
// which lock it again. Do not hold it while waiting for the reader to end, since the reader needs
// it to leave its loop.
std::recursive_mutex& ThumbSection()
{
    static std::recursive_mutex m;
    return m;
}

// Shortens the part before the last dot from its end and keeps the extension. With room for 9
// characters "holiday.jpg" passes through "holida..jpg" and "holid..jpg" to "holi..jpg". A name
// without a dot ends in "..". The loop also stops when nothing is left of the base, so the result
// may still be wider than asked for.
std::string FitName(const std::string& name, int width, const std::function<int(const std::string&)>& measure)
{
    if (measure(name) <= width) return name;
    const size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string shown = name;
    while (!base.empty() && measure(shown) > width) {
        base.pop_back();
        shown = base + ".." + ext;
    }
    return shown;
}

// ---- the cell -------------------------------------------------------------------------------------------

CKThumbCell::CKThumbCell() = default;

CKThumbCell::~CKThumbCell()
{
    if (m_hWnd) DestroyWindow();
}

// Gives a pooled cell to an entry. The cell keeps the node's pointer, so Release must come before
// the node is deleted. The section is held throughout, so the reader sees either the old entry or
// the new one, not a mixture.
void CKThumbCell::SetItem(const char* path, int x, int y, HFONT font, ThumbNode* node)
{
    std::lock_guard lock(ThumbSection());
    m_inUse = true;
    // -2 means the format has not been asked for yet; playable fills it in on first need.
    m_playCode = -2;
    m_soundPlays = 0;
    m_path = path ? path : "";
    m_x = x;
    m_y = y;
    m_font = font;
    m_node = node;
    const size_t slash = m_path.find_last_of('/');
    m_name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // Messages carry the generation they were made for. Raising it here makes late answers for the
    // cell's previous entry fail their comparison.
    ++m_generation;
    // The tool is removed and added again because its rectangle depends on the preview size in
    // force now.
    removeTool();
    addTool();
    fitName();
    const CellGeometry g = CellGeometryOf(sizeIndex());
    ::MoveWindow(m_hWnd, x, y, g.width, g.height, FALSE);
    ShowWindow(SW_SHOWNA);
    Invalidate(FALSE);
}

void CKThumbCell::addTool()
{
    if (!m_tip) return;
    const CellGeometry g = CellGeometryOf(sizeIndex());
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = 0; // the cell relays its mouse messages itself
    // Window and control id together identify the tool, so removeTool must give the same pair.
    ti.hwnd = m_hWnd;
    ti.uId = UINT_PTR(GetDlgCtrlID());
    // In the smallest size there is no name, so nearly the whole cell raises the tip. In the
    // others it is the strip of 18 pixels at the bottom where the name stands.
    ti.rect =
        sizeIndex() == 0 ? RECT{4, 4, g.width - 4, g.height - 4} : RECT{4, g.height - 22, g.width - 4, g.height - 4};
    // The text is asked for when the tip appears, through the TTN_GETDISPINFO notice handled in
    // OnWndMsg, so the file is not read for tips that nobody sees.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    ::SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CKThumbCell::removeTool()
{
    if (!m_tip) return;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = UINT_PTR(GetDlgCtrlID());
    ::SendMessageA(m_tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CKThumbCell::MoveTo(int x, int y)
{
    const CellGeometry g = CellGeometryOf(sizeIndex());
    CRect client;
    GetClientRect(&client);
    // The preview size may have changed while the position stays the same, so the size is compared
    // too before the move is skipped.
    const bool sized = client.Width() == g.width && client.Height() == g.height;
    if (x == m_x && y == m_y && sized) return;
    // The room for the name depends on the cell's width, so it is shortened afresh.
    if (!sized) fitName();
    m_x = x;
    m_y = y;
    ShowWindow(SW_HIDE);
    ::MoveWindow(m_hWnd, x, y, g.width, g.height, TRUE);
    ShowWindow(SW_SHOWNA);
}

// Returns the cell to the pool. The playback goes first, while the path and flags still belong to
// the entry. The rename is closed while m_node is still set, because endRename needs it to pass on
// the new name.
void CKThumbCell::Release()
{
    StopPlayback();
    m_playCode = -2;
    // Held through the wait below as well. That wait can end because LoadThumbnail makes the
    // picture and lowers m_loading without holding the section.
    std::lock_guard lock(ThumbSection());
    // An open rename ends with the cell's entry.
    if (m_edit && GetParent()) GetParent()->SetFocus();
    if (!m_hWnd || !m_inUse) return;
    ShowWindow(SW_HIDE);
    m_inUse = false;
    m_node = nullptr;
    // Anything the reader still sends for the old entry now carries an outdated number and is
    // ignored.
    ++m_generation;
    removeTool();
    // The reader may be making this cell's picture: the libraries are told
    // to stop, and the holder is cleared only once they have.
    while (m_loading.load()) {
        MediaBreakLoad();
        ::Sleep(1);
    }
    m_image.Clear();
}

// Measures with the cell's own font and leaves 4 pixels free on either side. It has to run again
// whenever the name or the cell's width changes.
void CKThumbCell::fitName()
{
    const CellGeometry g = CellGeometryOf(sizeIndex());
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    m_shown = FitName(m_name, g.width - 8, [dc](const std::string& s) {
        SIZE size{};
        ::GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    });
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
}

// Centres the text line in the space below the picture box. For the 110 by 100 cell with a font 13
// high, the space starts at 70 and is 30 high, so the text starts at 79 and the rectangle is 5,
// 77, 107, 94. The caller must have selected the cell's font into the DC.
RECT CKThumbCell::labelRect(HDC dc) const
{
    const CellGeometry g = CellGeometryOf(sizeIndex());
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    const int h = tm.tmHeight;
    const int y = g.boxHeight + g.boxTop + (g.height - g.boxHeight - g.boxTop) / 2 - h / 2;
    return RECT{5, y - 2, g.width - 3, y + h + 2};
}

// Run by the reader's thread. It tries the cheap sources first: an icon for folders and unknown
// files, then the cache, and last the file itself. Windows and the held picture are changed by
// sending messages, so that work happens on the user-interface thread.
LRESULT CKThumbCell::LoadThumbnail()
{
    unsigned generation = 0;
    std::string path;
    MediaKind kind = 0;
    {
        // The entry's data is copied and the section left again before anything is sent. The
        // handlers lock the section on the other thread, so sending while holding it would block
        // both.
        std::lock_guard lock(ThumbSection());
        if (!m_node || !m_image.Empty()) return 1;
        generation = m_generation;
        path = m_path;
        kind = m_node->kind;
    }
    if (kind == kKindFolder || kind == kKindUnknown) {
        ::SendMessageA(m_hWnd, kMsgLoadIcon, generation, 0);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return 1;
    }
    if (::SendMessageA(m_hWnd, kMsgCacheRead, generation, 0)) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return 1;
    }
    {
        // Marked before the section is left, so that a release meanwhile
        // waits for this picture instead of letting another file's entry
        // take it.
        std::lock_guard lock(ThumbSection());
        // Checked under the same lock that raises m_loading: a Release either comes earlier and is
        // noticed here, or comes later and sees the mark.
        if (generation != m_generation) return 1;
        m_loading = true;
    }
    CKThumbImage made;
    bool cacheIt = false;
    // The slow part runs on copies and a local holder without the lock, so the user interface
    // keeps working meanwhile.
    made.MakeThumbnail(path.c_str(), &cacheIt);
    // Lowered before anything is sent. A Release waiting for this mark does not serve messages, so
    // sending first would leave each thread waiting for the other.
    m_loading = false;
    // SendMessage returns after the holder has been taken over, so a local object may be passed.
    // If the cell has changed hands the answer is 0, and neither the picture nor a cache entry is
    // kept.
    if (::SendMessageA(m_hWnd, kMsgTakeThumb, generation, reinterpret_cast<LPARAM>(&made)) && cacheIt)
        ::SendMessageA(m_hWnd, kMsgCacheWrite, generation, 0);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 1;
}

// Makes the picture from the file on the calling thread without asking the cache, then writes the
// result to the cache when MakeThumbnail allows it.
void CKThumbCell::ReloadThumbnail()
{
    // A picture the reader is making for the cell is stopped and waited for,
    // as a release waits; the new generation makes the reader's answers
    // for the old picture go unheard.
    for (;;) {
        {
            std::lock_guard lock(ThumbSection());
            if (!m_node || !m_inUse) return;
            // Test and mark are done under one lock, so the reader cannot start on this cell in
            // between. The section is left between attempts, which lets the reader finish.
            if (!m_loading.load()) {
                m_loading = true;
                ++m_generation;
                break;
            }
        }
        MediaBreakLoad();
        ::Sleep(1);
    }
    CKThumbImage made;
    bool cacheIt = false;
    made.MakeThumbnail(m_path.c_str(), &cacheIt);
    {
        std::lock_guard lock(ThumbSection());
        m_loading = false;
        m_image.TakeFrom(made);
    }
    // The generation raised above is passed, so the write handler accepts it.
    if (cacheIt) SendMessage(kMsgCacheWrite, m_generation, 0);
    Invalidate(FALSE);
}

// The frame round the name, one pixel outside the text line's margin below. The two smallest sizes
// have none and give an empty rectangle, which the callers test. With a label of 5, 77, 107, 94 in
// the 110-wide cell the frame is 4, 77, 108, 95.
RECT CKThumbCell::MarqueeRect()
{
    if (!m_hWnd || sizeIndex() < 2) return RECT{};
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    const RECT label = labelRect(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // The label's text line is (label.top + 2, label.bottom - 2).
    const int y = label.top + 2, h = label.bottom - label.top - 4;
    return RECT{4, y - 2, CellGeometryOf(sizeIndex()).width - 2, y + h + 3};
}

// Tells where the picture is seen within the cell, so that an inline player can cover it exactly.
// Without a picture it is the entire box.
RECT CKThumbCell::PictureRect() const
{
    const int size = sizeIndex();
    const CellGeometry g = CellGeometryOf(size);
    RECT r{(g.width - g.boxWidth) / 2, g.boxTop, 0, 0};
    int w = g.boxWidth, h = g.boxHeight;
    if (m_image.Picture() > 0)
        if (const BITMAPINFO* info = KBLGetBitmapInfoHeader(m_image.Picture())) {
            // A bitmap stored top-down has a negative height, so the sign is dropped.
            const int pw = info->bmiHeader.biWidth, ph = std::abs(info->bmiHeader.biHeight);
            if (pw > 0 && ph > 0) {
                // The two largest sizes scale the picture to their box; the others keep its own
                // pixels. An 80 by 40 picture in the 100 by 75 box has the ratio 0.8, becomes 100
                // by 50 and is moved down 12 pixels to stand in the middle.
                if (size >= 3) {
                    const double ratio = std::max(double(pw) / g.boxWidth, double(ph) / g.boxHeight);
                    w = int(pw / ratio + 0.5);
                    h = int(ph / ratio + 0.5);
                } else {
                    w = pw;
                    h = ph;
                }
                r.left += (g.boxWidth - w) / 2;
                r.top += (g.boxHeight - h) / 2;
            }
        }
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

bool CKThumbCell::playsSound() const
{
    return m_node && m_node->kind == kKindSound;
}

// The low byte of the flags holds the kind of badge. Masking drops the higher bits, so the answer
// stays the same while kNoBadge hides the badge during play.
bool CKThumbCell::animated() const
{
    return m_inUse && m_node && (m_image.Flags() & 0xFF) == CKThumbImage::kBadgeAnimation;
}

bool CKThumbCell::playable()
{
    if (animated()) return true;
    // Video and sound. Pictures play whether or not there is a sound output,
    // which the holder's badge bits stand for, so the entry's kind decides;
    // the format is asked once per entry.
    if (!m_inUse || !m_node || (m_node->kind != kKindVideo && !playsSound())) return false;
    // Asked once and remembered, since this runs on every timer tick for the current entry.
    // SetItem and Release put it back to -2.
    if (m_playCode == -2) m_playCode = MediaGetFormat(m_path.c_str());
    // Sound codes lie between 3000 and 4000, video codes between 2000 and 3000, bounds excluded.
    // Two video codes are kept out of playing in the cell.
    if (playsSound()) return m_playCode > 3000 && m_playCode < 4000;
    return m_playCode > 2000 && m_playCode < 3000 && m_playCode != 2020 && m_playCode != 2030;
}

namespace {

// The inline player's input is also the cell's (posted to it by the
// forwarding subclass): a click on the playing picture is a click on the
// cell. The released right button makes the cell's own menu, so the
// player's default passing of a context menu to the cell is dropped.
WNDPROC g_inlinePrevious = nullptr;
LRESULT CALLBACK inlinePlayerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) return 0;
    return ::CallWindowProcA(g_inlinePrevious, window, message, wParam, lParam);
}

} // namespace

// Makes the player and opens the file, but leaves the start to PlaybackTick, which finds it
// stopped and plays it. m_playing becomes true at the very end, so after any failure the next tick
// tries again.
void CKThumbCell::startPlayback()
{
    if (m_playing || !playable() || CThreadAdresar::IsReading()) return;
    // Only while the browser is the active program.
    CWnd* main = AfxGetMainWnd();
    if (!State().serverMode && (!main || ::GetActiveWindow() != main->m_hWnd)) return;
    const RECT r = PictureRect();
    // Remembers the preview size the window was placed for; a tick that finds another size moves
    // it.
    m_placedSize = sizeIndex();
    m_video = MediaCreateVideoWindow(m_hWnd, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | MCIWNDF_NOERRORDLG |
                                                 MCIWNDF_NOMENU | MCIWNDF_NOPLAYBAR);
    if (!m_video) return;
    ::SetWindowTextA(m_video, playsSound() ? "PlaySOUND" : "PlayAVI");
    m_soundPlays = 0;
    // Hides the badge while the player is there. The paths that end playback remove the bit by
    // keeping the low byte.
    m_image.SetFlags(m_image.Flags() | CKThumbImage::kNoBadge);
    Invalidate(FALSE);
    const auto previous =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_video, GWLP_WNDPROC, LONG_PTR(&inlinePlayerProc)));
    // All inline players share this one saved procedure. Storing inlinePlayerProc itself here
    // would make it call itself without end.
    if (previous != &inlinePlayerProc) g_inlinePrevious = previous;
    kga::ForwardInputToParent(m_video);
    if (::SendMessageA(m_video, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(m_path.c_str())) != 0) {
        ::DestroyWindow(m_video);
        // A nonzero answer to the open message means failure, so the window and the badge bit are
        // undone and the cell looks as before.
        m_video = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        return;
    }
    ::SetWindowPos(m_video, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    m_playing = true;
}

// The counterpart of startPlayback for animations. The class is registered last in the test, after
// the cheaper reasons not to play.
void CKThumbCell::startAnimation()
{
    if (m_playing || !animated() || CThreadAdresar::IsReading() || !kga::RegisterAnimPlayerClass()) return;
    auto* grid = dynamic_cast<CKThumbnailWnd*>(GetParent());
    // The large animation player has precedence: while it is there, no cell animates.
    if (grid && grid->FullAnimPlayer()) return;
    CWnd* main = AfxGetMainWnd();
    if (!State().serverMode && (!main || ::GetActiveWindow() != main->m_hWnd)) return;
    const RECT r = PictureRect();
    m_placedSize = sizeIndex();
    // The player's own bits: centred, shrunk to fit, no toolbar, the window's
    // colour round the picture; its input also reaches the cell.
    m_anim =
        ::CreateWindowExA(0, kga::kAnimPlayerClass, "PlayANIMGIF", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x17,
                          0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
    if (!m_anim) return;
    // The player is created with no size and placed afterwards, once the badge has been hidden and
    // the repaint asked for.
    m_image.SetFlags(m_image.Flags() | CKThumbImage::kNoBadge);
    Invalidate(FALSE);
    ::MoveWindow(m_anim, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ::SendMessageA(m_anim, kga::kAnimDisplay, 0, kga::kAnimDisplayFit);
    // A file the player cannot read leaves the cell not playing.
    if (!::SendMessageA(m_anim, kga::kAnimLoad, 0, reinterpret_cast<LPARAM>(m_path.c_str()))) {
        ::DestroyWindow(m_anim);
        m_anim = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        Invalidate(FALSE);
        return;
    }
    m_playing = true;
}

// One timer step for an animated picture: stop, wait, start or keep going, depending on what it
// finds.
void CKThumbCell::animationTick()
{
    auto* grid = dynamic_cast<CKThumbnailWnd*>(GetParent());
    if (grid && grid->FullAnimPlayer()) {
        StopPlayback();
        return;
    }
    // Until the thumbnail is there, PictureRect knows no picture to cover.
    if (m_image.Picture() == 0) return;
    if (!m_playing) {
        // Three ticks are let pass and the fourth starts the player. At 200 ms a tick, an entry
        // must stay current for well over half a second before it moves, so stepping quickly
        // through the list starts no players.
        if (m_startDelay < 3) {
            ++m_startDelay;
            return;
        }
        startAnimation();
        if (!m_playing) return;
    }
    // A tick arriving means the view is active again, which ends a pause: the stopped player is
    // restarted below.
    m_paused = false;
    const bool resized = m_placedSize != sizeIndex();
    if (resized) m_placedSize = sizeIndex();
    if (!m_anim || !::IsWindow(m_anim)) return;
    // Ended (or paused): from the first frame again, so it loops.
    if (::SendMessageA(m_anim, kga::kAnimIsStopped, 0, 0) == 1) ::SendMessageA(m_anim, kga::kAnimRestart, 0, 0);
    if (resized) {
        const RECT r = PictureRect();
        ::MoveWindow(m_anim, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

// Called from DrawMarquee on every grid timer tick while the view is active. Video and sound
// depend on their settings; turning a setting off makes the next tick destroy the player, and
// PlaybackPause relies on that.
void CKThumbCell::PlaybackTick()
{
    if (!playable()) return;
    if (animated()) {
        animationTick();
        return;
    }
    auto* grid = dynamic_cast<CKThumbnailWnd*>(GetParent());
    const bool on = playsSound() ? Settings().autoSoundPlay : Settings().autoVideoPlay;
    if (!on || (grid && grid->FullPlayer())) {
        StopPlayback();
        return;
    }
    if (m_image.Picture() == 0) return;
    if (!m_playing) {
        // The same start delay as for animations; StopPlayback sets it back to zero.
        if (m_startDelay < 3) {
            ++m_startDelay;
            return;
        }
        startPlayback();
        if (!m_playing) return;
    }
    m_paused = false;
    const bool resized = m_placedSize != sizeIndex();
    if (resized) m_placedSize = sizeIndex();
    if (!m_video || !::IsWindow(m_video)) return;
    // Asked before the play commands, so one tick works with one answer about the player's mode.
    const bool stopped = ::SendMessageA(m_video, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP;
    if (playsSound()) {
        // Told to play at the first stopped step; stopped again (at its end,
        // for want of an output, or paused), it shows its badge: a sound
        // plays once. Its window stays hidden over the picture.
        if (stopped && m_soundPlays < 1) {
            ::SendMessageA(m_video, MCI_PLAY, 0, 0);
            m_soundPlays = 1;
        } else if (stopped && ++m_soundPlays == 2) {
            m_image.SetFlags(m_image.Flags() & ~CKThumbImage::kNoBadge);
            Invalidate(FALSE);
        }
    } else if (stopped) {
        // Stopped (at the end, or paused): shown and played again, so the clip loops.
        ::ShowWindow(m_video, SW_SHOWNA);
        ::SendMessageA(m_video, MCI_PLAY, 0, 0);
    }
    if (resized) {
        const RECT r = PictureRect();
        ::SetWindowPos(m_video, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        Invalidate(FALSE);
    }
}

// Stops the sound and motion but keeps the window, so going on is quick. Further calls do nothing
// until a tick clears m_paused.
void CKThumbCell::PausePlayback()
{
    if (!m_playing || m_paused) return;
    m_paused = true;
    if (m_video) ::SendMessageA(m_video, MCI_STOP, 0, 0);
    if (m_anim && ::IsWindow(m_anim)) ::SendMessageA(m_anim, kga::kAnimStop, 0, 0);
}

// Ends whichever player the cell has and resets the start delay. It may be called when nothing
// plays.
void CKThumbCell::StopPlayback()
{
    if (m_video) {
        // The window may already be gone by other means, so the handle is tested before it is used
        // and cleared either way.
        if (::IsWindow(m_video)) {
            ::SendMessageA(m_video, MCI_STOP, 0, 0);
            ::DestroyWindow(m_video);
        }
        m_video = nullptr;
        // Keeping the low byte removes kNoBadge, so the badge shows again with the repaint.
        m_image.SetFlags(m_image.Flags() & 0xFF);
        if (m_hWnd) Invalidate(FALSE);
    }
    if (m_anim) {
        if (::IsWindow(m_anim)) {
            ::SendMessageA(m_anim, kga::kAnimStop, 0, 0);
            ::DestroyWindow(m_anim);
        }
        m_anim = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        if (m_hWnd) Invalidate(FALSE);
    }
    m_playing = m_paused = false;
    m_startDelay = 0;
}

// Playback is advanced first, before the test for a frame, so cells in the two smallest sizes play
// too although they have no frame.
void CKThumbCell::DrawMarquee(int phase)
{
    PlaybackTick();
    const RECT r = MarqueeRect();
    if (!m_inUse || ::IsRectEmpty(&r)) return;
    // Three pattern bitmaps follow one another by phase, and drawing the frame with each in turn
    // makes it appear to move.
    HBITMAP pattern = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(9011 + phase % 3));
    if (!pattern) return;
    HBRUSH brush = ::CreatePatternBrush(pattern);
    HDC dc = ::GetDC(m_hWnd);
    ::FrameRect(dc, &r, brush);
    ::ReleaseDC(m_hWnd, dc);
    ::DeleteObject(brush);
    ::DeleteObject(pattern);
}

// Paints over the frame with the button colour, which is the colour paint gives the cell's face in
// the sizes that have a frame. Losing the frame also ends the playback.
void CKThumbCell::EraseMarquee()
{
    StopPlayback();
    const RECT r = MarqueeRect();
    if (!m_inUse || ::IsRectEmpty(&r)) return;
    HDC dc = ::GetDC(m_hWnd);
    ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    ::ReleaseDC(m_hWnd, dc);
}

// The new state is not needed as an argument: paint reads it from the node, where SetItemState has
// stored it before this call.
void CKThumbCell::ShowSelection(int)
{
    Invalidate(FALSE);
}

namespace {

constexpr UINT kRenameEditId = 101;

} // namespace

BOOL CKThumbCell::BeginRename()
{
    // Refused while a rename is open, for an empty cell and in the smallest size, which shows no
    // name.
    if (m_edit || !m_node || sizeIndex() == 0) return FALSE;
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    RECT r = labelRect(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // One pixel of margin for the edit box's border, so that its text stays close to where the
    // name was.
    r.left -= 1;
    r.right += 1;
    if (sizeIndex() != 1) r.bottom += 1;
    m_renameCancelled = false;
    // Enter gives the focus back to the cell, which ends the rename; Escape
    // cancels it (1128).
    if (!m_editCtrl.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL, r, this, kRenameEditId))
        return FALSE;
    // From here on m_edit marks the rename as open; the whole name is put in, not the shortened
    // one on show.
    m_edit = m_editCtrl.m_hWnd;
    ::SetWindowTextA(m_edit, m_name.c_str());
    ::SendMessageA(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    ::SendMessageA(m_edit, EM_SETSEL, 0, -1);
    ::SetFocus(m_edit);
    return TRUE;
}

// Reached when the edit box loses the focus or the rename is cancelled. It passes on a name that
// is not empty and differs from the old one; the renaming itself is left to the grid.
void CKThumbCell::endRename()
{
    HWND edit = m_edit;
    if (!edit) return;
    // Cleared before the box is destroyed. Destroying it takes the focus away and brings this
    // method in again, which then returns at once.
    m_edit = nullptr;
    if (m_renameCancelled) {
        m_renameCancelled = false;
        m_editCtrl.DestroyWindow();
        return;
    }
    char text[MAX_PATH] = {};
    ::GetWindowTextA(edit, text, sizeof text);
    // The box goes before the grid is told, since a rename can release this very cell and give it
    // out again with the new path.
    m_editCtrl.DestroyWindow();
    if (m_node && *text && m_name != text)
        if (auto* grid = dynamic_cast<CKThumbnailWnd*>(GetParent())) grid->RenameFromCell(m_node->index, m_name, text);
}

// Draws the cell into the shared memory DC and copies it to the screen in one step, which avoids
// flicker. Without that DC it draws straight to the target. The selection is read from the node at
// this moment.
void CKThumbCell::paint(HDC target)
{
    const int size = sizeIndex();
    const CellGeometry g = CellGeometryOf(size);
    HDC dc = State().memoryDC ? State().memoryDC : target;
    // The box is centred across the cell: 110 wide with a box of 80 leaves 15 on the left.
    const int boxLeft = (g.width - g.boxWidth) / 2;
    const bool selected = m_node && (m_node->state & 2);
    RECT cell{0, 0, g.width, g.height};
    ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ oldFont = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    // LineTo leaves out its end point, which is why some of the calls below go one pixel further
    // than the corner they reach.
    auto line = [dc](int x0, int y0, int x1, int y1, int colour) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(colour));
        HGDIOBJ old = ::SelectObject(dc, pen);
        ::MoveToEx(dc, x0, y0, nullptr);
        ::LineTo(dc, x1, y1);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    };
    auto frame = [dc](RECT r, int colour) { ::FrameRect(dc, &r, ::GetSysColorBrush(colour)); };
    auto text = [&](int centreX, int y, int colour) {
        SIZE s{};
        ::GetTextExtentPoint32A(dc, m_shown.c_str(), int(m_shown.size()), &s);
        ::SetTextColor(dc, ::GetSysColor(colour));
        ::TextOutA(dc, centreX - s.cx / 2, y, m_shown.c_str(), int(m_shown.size()));
    };
    // The smallest size shows the selection by a frame, the next by a frame and a filled name, and
    // the others by the filled name alone.
    if (size == 0) {
        if (selected) frame(RECT{1, 1, g.width - 1, g.height - 1}, COLOR_HIGHLIGHT);
    } else if (size == 1) {
        if (m_node) {
            if (selected)
                frame(RECT{boxLeft - 1, g.boxTop - 1, boxLeft + g.boxWidth + 1, g.boxTop + g.boxHeight + 1},
                      COLOR_HIGHLIGHT);
            SIZE s{};
            ::GetTextExtentPoint32A(dc, m_shown.c_str(), int(m_shown.size()), &s);
            RECT label{g.width / 2 - s.cx / 2 - 1, g.height - 15, g.width / 2 + s.cx / 2 + 2, g.height - 15 + s.cy};
            if (selected) ::FillRect(dc, &label, ::GetSysColorBrush(COLOR_HIGHLIGHT));
            text(g.width / 2, g.height - 15, selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        }
    } else {
        // The larger sizes look like a raised card with a sunken picture box: light edges at the
        // top left of the card, dark ones at the top left of the box.
        frame(RECT{2, 2, g.width - 1, g.height - 1}, COLOR_WINDOWFRAME);
        RECT inside{4, 4, g.width - 2, g.height - 2};
        ::FillRect(dc, &inside, ::GetSysColorBrush(COLOR_BTNFACE));
        line(3, 3, 3, g.height - 2, COLOR_BTNHIGHLIGHT);
        line(3, 3, g.width - 2, 3, COLOR_BTNHIGHLIGHT);
        line(g.width - 2, 3, g.width - 2, g.height - 2, COLOR_BTNSHADOW);
        line(3, g.height - 2, g.width - 1, g.height - 2, COLOR_BTNSHADOW);
        const int l = boxLeft - 1, t = g.boxTop - 1, r = boxLeft + g.boxWidth, b = g.boxTop + g.boxHeight;
        line(l, t, l, b, COLOR_BTNSHADOW);
        line(l, t, r, t, COLOR_BTNSHADOW);
        line(r, t, r, b + 1, COLOR_BTNHIGHLIGHT);
        line(l, b, r, b, COLOR_BTNHIGHLIGHT);
        if (m_node) {
            RECT label = labelRect(dc);
            if (selected) ::FillRect(dc, &label, ::GetSysColorBrush(COLOR_HIGHLIGHT));
            text(g.width / 2, label.top + 2, selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        }
    }
    // The picture comes last, on top of the box just drawn.
    if (!m_image.Empty()) m_image.Draw(dc, boxLeft, g.boxTop, g.boxWidth, g.boxHeight, size);
    ::SelectObject(dc, oldFont);
    if (dc != target) ::BitBlt(target, 0, 0, g.width, g.height, dc, 0, 0, SRCCOPY);
}

BOOL CKThumbCell::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The tip was added without subclassing, so it learns of the mouse through the messages
    // relayed here, before the cell acts on them.
    if (m_tip && message >= WM_MOUSEFIRST && message <= WM_MBUTTONDBLCLK) {
        MSG relayed{m_hWnd, message, wParam, lParam, 0, {}, 0};
        ::SendMessageA(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paint(dc);
        ::EndPaint(m_hWnd, &ps);
        *pResult = 0;
        return TRUE;
    }
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case kMsgLoadThumb: *pResult = LoadThumbnail(); return TRUE;
    // The answer tells the sender whether there was a rename to cancel: 0 for yes, -1 for no. The
    // mark makes endRename drop the text.
    case kMsgCancelRename:
        *pResult = m_edit ? 0 : -1;
        if (m_edit) {
            m_renameCancelled = true;
            endRename();
        }
        return TRUE;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->code == TTN_GETDISPINFOA && m_node) {
            auto* di = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            // Kept in a member because the tip reads the string after this handler has returned.
            m_tipText = CellTooltipText(*m_node, (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
            di->lpszText = const_cast<char*>(m_tipText.c_str());
            di->hinst = nullptr;
            *pResult = 1;
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kRenameEditId && HIWORD(wParam) == EN_KILLFOCUS) {
            endRename();
            *pResult = 0;
            return TRUE;
        }
        break;
    case kMsgLoadIcon:
        // The generation is compared under the lock, so an icon asked for an earlier entry is not
        // loaded into this one.
        if (std::lock_guard lock(ThumbSection()); wParam == m_generation && m_node) {
            if (m_node->kind == kKindFolder)
                m_image.LoadResourceIcon(IDI_FOLDER);
            else
                m_image.LoadShellIcon(m_path.c_str());
        }
        *pResult = 1;
        return TRUE;
    case kMsgCacheRead: {
        *pResult = 0;
        // A block that is missing, or that FromBlock does not accept, leaves the answer at 0, and
        // the reader then makes the picture from the file.
        if (wParam != m_generation) return TRUE;
        std::vector<unsigned char> block(kThumbBlockSize);
        int size = 0;
        std::lock_guard lock(ThumbSection());
        if (MediaCacheRead(m_path.c_str(), block.data(), int(block.size()), &size) &&
            m_image.FromBlock(block.data(), size))
            *pResult = 1;
        return TRUE;
    }
    case kMsgTakeThumb:
        *pResult = 0;
        // m_inUse is tested too, so a cell waiting in the pool does not take a picture.
        if (std::lock_guard lock(ThumbSection()); wParam == m_generation && m_inUse) {
            m_image.TakeFrom(*reinterpret_cast<CKThumbImage*>(lParam));
            *pResult = 1;
        }
        return TRUE;
    case kMsgCacheWrite: {
        std::vector<unsigned char> block(kThumbBlockSize);
        int size = 0;
        // Writes the picture the cell holds now, so the generation must still be the one it was
        // made for.
        if (wParam == m_generation && m_image.ToBlock(block.data(), int(block.size()), &size))
            MediaCacheWrite(m_path.c_str(), block.data(), size);
        *pResult = 1;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP: {
        *pResult = 0;
        CWnd* parent = GetParent();
        // Without an entry the click is swallowed, since there is no index to pass on.
        if (!parent || !m_node) return TRUE;
        const int index = m_node->index;
        const bool shift = (wParam & MK_SHIFT) != 0, ctrl = (wParam & MK_CONTROL) != 0;
        if (message == WM_LBUTTONDOWN) {
            parent->SetFocus();
            // The state before the press is kept, because the selection may change before the
            // button is released and both the release and a drag have to judge by what was there
            // first.
            m_downState = m_node->state;
            m_dragArmed = true;
            m_downPoint = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
            // A plain press on a selected entry changes nothing yet: it may be the start of
            // dragging the whole selection. The release below reduces it to this entry if no drag
            // came of it.
            if (m_downState & 2) {
                if (shift && !ctrl) parent->PostMessage(kMsgSelectRange, WPARAM(index), 0);
            } else if (!ctrl && !shift) {
                // The deselecting is sent, the selecting is posted, so this entry is set after the
                // others have been cleared.
                parent->SendMessage(WM_COMMAND, kCmdDeselectAll);
                parent->PostMessage(kMsgPassState, WPARAM(index), 3);
            } else if (ctrl && shift) {
                parent->PostMessage(kMsgAddRange, WPARAM(index), 0);
            } else if (shift) {
                parent->PostMessage(kMsgSelectRange, WPARAM(index), 0);
            }
        } else if (message == WM_LBUTTONUP) {
            m_dragArmed = false;
            // The anchor moves on releases without Shift, so later range clicks count from here.
            if (!shift) parent->SendMessage(kMsgSetAnchor, WPARAM(index));
            if (!ctrl && !shift && (m_downState & 2)) {
                parent->SendMessage(WM_COMMAND, kCmdDeselectAll);
                parent->PostMessage(kMsgPassState, WPARAM(index), 3);
                // A release on the name of an entry that was selected renames it.
                if (sizeIndex() > 0) {
                    HDC dc = ::GetDC(m_hWnd);
                    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
                    const RECT label = labelRect(dc);
                    ::SelectObject(dc, old);
                    ::ReleaseDC(m_hWnd, dc);
                    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
                    if (::PtInRect(&label, at)) BeginRename();
                }
            } else if (ctrl && !shift) {
                // Ctrl toggles on release: a selected entry becomes 1, current but not selected,
                // and another becomes 3, both current and selected.
                const int state = (m_downState & 2) ? 1 : 3;
                if (state != m_downState) parent->PostMessage(kMsgPassState, WPARAM(index), state);
            }
            if (Settings().autoView)
                if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, kCmdOpenCurrent);
        } else if (message == WM_LBUTTONDBLCLK) {
            parent->PostMessage(WM_COMMAND, ctrl ? kCmdProperties : kCmdOpenCurrent);
            parent->PostMessage(kMsgPassState, WPARAM(index), 3);
        } else {
            m_dragArmed = false;
            // A right click outside the selection replaces it with this entry; inside the
            // selection it leaves it whole. Both messages are sent, so the change is complete when
            // the handler returns.
            if (m_node->state < 2) {
                parent->SendMessage(WM_COMMAND, kCmdDeselectAll);
                parent->SendMessage(kMsgPassState, WPARAM(index), 3);
            }
        }
        return TRUE;
    }
    case WM_RBUTTONDOWN:
        m_downState = m_node ? m_node->state : 0;
        m_dragArmed = true;
        m_downPoint = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        *pResult = 0;
        return TRUE;
    case WM_MOUSEMOVE: {
        // Past 5 pixels from the press the entry (selected first, when it
        // was not) is dragged with the selection.
        const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        if (m_dragArmed && (wParam & (MK_LBUTTON | MK_RBUTTON)) && IsDragDistance(m_downPoint, at)) {
            // Disarmed first, so that one press starts one drag however far the mouse goes.
            m_dragArmed = false;
            if (CWnd* parent = GetParent(); parent && m_node) {
                // Sent, so that the entry is already selected when the posted drag message
                // collects the files.
                if (m_downState <= 1) parent->SendMessage(kMsgPassState, WPARAM(m_node->index), 3);
                parent->PostMessage(kMsgBeginDrag, WPARAM(at.x), LPARAM(at.y));
            }
        }
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
            PostMessage(WM_CONTEXTMENU, WPARAM(m_hWnd), LPARAM(-1));
        } else if (message == WM_KEYDOWN) {
            // The grid handles the keys for moving and selecting, so a cell that has the focus
            // hands them on.
            if (CWnd* parent = GetParent()) parent->SendMessage(message, wParam, lParam);
        } else {
            return CWnd::OnWndMsg(message, wParam, lParam, pResult);
        }
        *pResult = 0;
        return TRUE;
    case WM_CONTEXTMENU: {
        // From the keyboard (-1) at the cell's corner moved by 5, 5.
        const POINT at =
            lParam == LPARAM(-1) ? KeyboardMenuPoint(m_hWnd) : POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        if (CWnd* main = AfxGetMainWnd()) TrackContextMenu(IDR_MENU_CELL, main->m_hWnd, at);
        *pResult = 0;
        return TRUE;
    }
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the grid --------------------------------------------------------------------------------------------

CKThumbnailWnd::CKThumbnailWnd()
{
    // Set before the window exists, since the column and row counts divide by these.
    const CellGeometry g = CellGeometryOf(sizeIndex());
    m_cellWidth = g.width;
    m_cellHeight = g.height;
}

CKThumbnailWnd::~CKThumbnailWnd()
{
    // The window goes first: its WM_DESTROY stops the reader and releases the cells, and both need
    // the cell objects deleted below.
    if (m_hWnd) DestroyWindow();
    for (CKThumbCell*& c : m_cells) {
        delete c;
        c = nullptr;
    }
}

BOOL CKThumbnailWnd::CreateGrid(CWnd* parent, const RECT& rect, UINT id)
{
    return CreateEx(0, AfxWndClassName(), "Filewnd", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, rect, parent,
                    id);
}

CKMExplorerDoc* CKThumbnailWnd::doc() const
{
    return TheDocument();
}

// At least one, so that a window narrower than a cell does not cause a division by zero in the
// callers.
int CKThumbnailWnd::Columns() const
{
    CRect r;
    GetClientRect(&r);
    return std::max(1, int(r.Width()) / m_cellWidth);
}

int CKThumbnailWnd::VisibleRows() const
{
    CRect r;
    GetClientRect(&r);
    return std::max(1, int(r.Height()) / m_cellHeight);
}

// Rows are rounded up because a cut row needs cells too, and columns are rounded down. With cells
// of 110 by 100 an area of 300 by 250 takes 3 rows of 2, so 6 cells.
int CKThumbnailWnd::CellCapacity(int width, int height) const
{
    return ((height + m_cellHeight - 1) / m_cellHeight) * std::max(width / m_cellWidth, 1);
}

// The scroll bar's upper bound, made to fit the page set in updateScrollRange. 45 entries in 4
// columns are 12 rows; with 3 visible that gives 9 plus 1, so 10. Windows lets the thumb go to the
// bound less the page plus one, here 10 - 2 + 1 = 9, which is the last row that can stand at the
// top with a full view.
int CKThumbnailWnd::ScrollMaximum() const
{
    const int columns = Columns(), visible = VisibleRows();
    const int rows = (m_count + columns - 1) / columns;
    int maximum = std::max(rows - visible, 0);
    if (visible > 2) maximum += visible - 2;
    return maximum;
}

void CKThumbnailWnd::updateScrollRange()
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = ScrollMaximum();
    si.nPage = UINT(std::max(VisibleRows() - 1, 0));
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

// The cell's corner in client coordinates, or -1, -1 when that corner is outside the window. Index
// 9 in 4 columns with one row scrolled away lies in column 1 and visible row 1, so at 110, 100 for
// the middle size. A row cut off at the bottom still counts as in view.
POINT CKThumbnailWnd::positionOf(int index) const
{
    const int columns = Columns();
    POINT p{(index % columns) * m_cellWidth, (index / columns - m_scroll) * m_cellHeight};
    CRect r;
    GetClientRect(&r);
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return POINT{-1, -1};
    return p;
}

// Walks the list, so its cost grows with the index; null when no node has the number.
ThumbNode* CKThumbnailWnd::NodeAt(int index) const
{
    std::lock_guard lock(ThumbSection());
    for (ThumbNode* n = m_first; n; n = n->next)
        if (n->index == index) return n;
    return nullptr;
}

// Null when the pool is used up. The entry then stays without a cell until a later layout finds
// one for it.
CKThumbCell* CKThumbnailWnd::freeCell() const
{
    for (CKThumbCell* c : m_cells)
        if (c && c->m_hWnd && !c->InUse()) return c;
    return nullptr;
}

// Hands the pool's cells to the entries now in view. Cells that remain visible keep their picture
// and are just moved, which spares the reader work. backwards takes the nodes from the end, as
// scrolling up asks for.
void CKThumbnailWnd::layout(bool backwards)
{
    {
        std::lock_guard lock(ThumbSection());
        std::vector<ThumbNode*> order;
        for (ThumbNode* n = m_first; n; n = n->next) order.push_back(n);
        if (backwards) std::reverse(order.begin(), order.end());
        // The cells of nodes leaving the view are returned before the nodes
        // entering it ask for one.
        std::vector<ThumbNode*> entering;
        for (ThumbNode* n : order) {
            const POINT p = positionOf(n->index);
            if (p.x < 0) {
                if (n->cell) {
                    n->cell->Release();
                    n->cell = nullptr;
                }
            } else if (n->cell) {
                n->cell->MoveTo(p.x, p.y);
            } else {
                // Put aside for the second pass, when the cells of leaving entries are free.
                entering.push_back(n);
            }
        }
        for (ThumbNode* n : entering) {
            if (CKThumbCell* c = freeCell()) {
                const POINT p = positionOf(n->index);
                c->SetItem(n->path, p.x, p.y, m_font, n);
                n->cell = c;
            }
        }
    }
    // Outside the lock, since starting a reader first waits for the old one, which needs the
    // section to finish. A reader still at work is not interrupted: it is marked for another run,
    // which RestartIfPending decides on.
    if (m_count > 0 && m_reader) {
        if (m_reader->m_finished.load() || !ReaderRunning())
            SendMessage(kMsgReaderControl, kReaderStart);
        else
            m_restartPending = true;
    }
}

bool CKThumbnailWnd::ReaderRunning() const
{
    if (!m_reader || !m_reader->m_hThread) return false;
    DWORD code = 0;
    return ::GetExitCodeThread(m_reader->m_hThread, &code) && code == STILL_ACTIVE;
}

// Ends the reader's thread and deletes its object; does nothing without one. The caller must not
// hold ThumbSection.
void CKThumbnailWnd::stopReader()
{
    if (!m_reader) return;
    while (ReaderRunning()) {
        // Interrupts a picture being loaded, while m_finished keeps the loop from going on to the
        // next one. The peeks then let in what the reader has already sent to this thread.
        KBLBreakLoad();
        m_reader->m_finished = true;
        MSG m;
        for (int i = 0; i < 20 && ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD); ++i) {}
        waitServing(m_reader->m_hThread);
    }
    // The object is deleted here because startReader turned off its automatic deletion.
    delete m_reader;
    m_reader = nullptr;
}

void CKThumbnailWnd::startReader()
{
    // With no reader left the mark is down whoever raised it (the listing
    // raises it before it asks for a reader); a new reader raises it again.
    Shared().readerRunning = 0;
    if (!m_first) return;
    // While the folder is still being listed the reader stays behind at the lowest priority;
    // afterwards it gets the highest of the two so that the pictures come quickly.
    const int priority = Shared().folderReading ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_TIME_CRITICAL;
    auto* reader =
        static_cast<CThreadReadImage*>(AfxBeginThread(RUNTIME_CLASS(CThreadReadImage), priority, 0, CREATE_SUSPENDED));
    if (!reader) return;
    // The thread is created suspended so that these fields are set before Run reads them. Without
    // automatic deletion the object and its handle stay valid after the thread ends, as
    // ReaderRunning and stopReader need.
    reader->m_bAutoDelete = FALSE;
    reader->m_owner = this;
    reader->m_currentNode = m_first;
    m_reader = reader;
    Shared().readerRunning = 1;
    reader->ResumeThread();
}

// The reader must have been stopped: it walks these nodes and keeps a pointer to one between
// locks. Each cell is released before its node is deleted, because it points to it.
void CKThumbnailWnd::clearList()
{
    std::lock_guard lock(ThumbSection());
    for (ThumbNode* n = m_first; n;) {
        ThumbNode* next = n->next;
        if (n->cell) n->cell->Release();
        delete n;
        n = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
    // No anchor; the range messages then take the clicked entry as both ends.
    m_anchor = -1;
    m_scroll = 0;
    Shared().current = nullptr;
    m_stopReading = false;
    if (m_hWnd) updateScrollRange();
}

// Appends an entry and returns its index. It gets a cell at once when its place is in view and the
// pool has one, and visible tells the caller so.
int CKThumbnailWnd::AddItem(const FileItemRecord& item, bool* visible)
{
    auto* node = new ThumbNode;
    node->index = m_count;
    copyText(node->path, sizeof node->path, item.path);
    copyText(node->name, sizeof node->name, item.name);
    node->size = item.size;
    node->kind = item.kind;
    node->state = Shared().selectNewFiles ? 2 : 0;
    // A new entry that starts out selected must be counted here, since SetItemState counts changes
    // only.
    if (node->state & 2) {
        ++Shared().selectedCount;
        Shared().selectedBytes += node->size;
    }
    const POINT p = positionOf(node->index);
    bool shown = false;
    if (p.x >= 0)
        if (CKThumbCell* c = freeCell()) {
            c->SetItem(node->path, p.x, p.y, m_font, node);
            node->cell = c;
            shown = true;
        }
    {
        // The cell was set up before this, so the reader meets the node on its list with the cell
        // already attached.
        std::lock_guard lock(ThumbSection());
        node->prev = m_last;
        if (m_last)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
        ++m_count;
    }
    updateScrollRange();
    // The first entry becomes current by a posted message. Its handler looks the node up in the
    // list again, because the list may be cleared before the message arrives.
    if (!Shared().current.load()) {
        PostMessage(kMsgMakeCurrent, reinterpret_cast<WPARAM>(node));
        m_anchor = 0;
    }
    if (visible) *visible = shown;
    return node->index;
}

// Keeps bit 1 on a single node and Shared().current pointing to it. Null leaves no entry current.
// The old entry's frame is erased, and with that its playback ends.
void CKThumbnailWnd::makeCurrent(ThumbNode* node)
{
    ThumbNode* before = static_cast<ThumbNode*>(Shared().current.load());
    if (before == node) return;
    if (before) before->state &= ~1;
    if (before && before->cell) before->cell->EraseMarquee();
    if (node) node->state |= 1;
    Shared().current = node;
}

// Bit 1 is current, bit 2 is selected. Values above 3, such as 5, make the entry current and
// scroll to it but leave the selection as it is. An unknown index or an unchanged state does
// nothing.
void CKThumbnailWnd::SetItemState(int index, int state)
{
    ThumbNode* node = NodeAt(index);
    if (!node || node->state == state) return;
    if (state & 1) {
        makeCurrent(node);
        scrollToItem(index);
    }
    if (state > 3) return;
    const bool was = (node->state & 2) != 0, now = (state & 2) != 0;
    // The counters move on a real change of the selected bit, so setting the same state twice does
    // not count an entry twice.
    if (now && !was) {
        ++Shared().selectedCount;
        Shared().selectedBytes += node->size;
    } else if (!now && was) {
        --Shared().selectedCount;
        Shared().selectedBytes -= node->size;
    }
    node->state = uint8_t(state);
    if (node->cell) node->cell->ShowSelection(state);
}

void CKThumbnailWnd::RenameItem(int index, const char* name, const char* path)
{
    ThumbNode* node = NodeAt(index);
    if (!node) return;
    copyText(node->name, sizeof node->name, name);
    copyText(node->path, sizeof node->path, path);
    if (CKThumbCell* c = node->cell) {
        const POINT p = positionOf(index);
        // Released and set anew, not just relabelled: this drops the old picture, closes a rename
        // and raises the generation, so answers for the old path are refused.
        c->Release();
        c->SetItem(node->path, p.x, p.y, m_font, node);
    }
}

void CKThumbnailWnd::openCurrent()
{
    auto* n = static_cast<ThumbNode*>(Shared().current.load());
    if (!n) return;
    // Copied first, because opening may handle messages that change the list while the path is
    // still needed.
    const std::string path = n->path;
    if (n->kind == kKindFolder) {
        if (CKMExplorerDoc* d = doc(); d && d->TreeView()) {
            // Opening a folder means selecting it in the tree; without a document or tree nothing
            // happens.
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
    // One format can hold either a still picture or an animation, so the number of images in the
    // file decides. If its information cannot be read it is opened as a picture.
    if (code == 20) {
        KBLINFO info{};
        animation = KBLGetInfoFile(path.c_str(), &info) && info.imageCount > 1;
    }
    if (animation) {
        playAnimation(path);
        return;
    }
    // Sound and video share the one media player window.
    if (code > 2000 && code < 4000) {
        playInWindow(path);
        return;
    }
    // A new viewer object for this picture when asked with Shift (clicks
    // that open by themselves keep the one viewer).
    if (!Settings().autoView && (::GetKeyState(VK_SHIFT) & 0x8000)) m_viewerA.Drop();
    if (m_viewerA.Connect()) m_viewerA.OpenPicture(path);
}

namespace {

// The files of a folder the filter lets through, in name order.
std::vector<std::string> filteredFiles(const std::string& folder)
{
    std::vector<std::string> files;
    // The forms with an error code are used throughout, so an unreadable folder ends the loop with
    // the files found so far instead of throwing.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        const std::string path = it->path().string();
        const int code = MediaGetFormat(path.c_str());
        // A code of 0 means no library knows the file, and such files are left out before the
        // filter is asked.
        if (code != 0 && CKFilterView::IsTypeEnabled(code)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

void CKThumbnailWnd::followSlideShow()
{
    if (!m_viewerB.Connected()) return;
    CWaitCursor wait;
    // The viewer moves on to its next folder with every question: folders
    // without a picture the filter lets through are passed by.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::string folder = m_viewerB.SlideShowPath();
        std::error_code ec;
        // An empty answer or a folder that is gone ends the search; the bound on the loop ends it
        // even if the viewer keeps naming empty folders.
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
        const std::vector<std::string> files = filteredFiles(folder);
        if (files.empty()) continue;
        m_viewerB.SendFolderPictures(files);
        return;
    }
}

// The four drag methods hand the work to m_dropTarget, passing the grid along as the window
// concerned. They are called once WM_CREATE has registered the grid.
DWORD CKThumbnailWnd::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    return m_dropTarget.OnDragEnter(this, pDataObject, dwKeyState, point);
}

DWORD CKThumbnailWnd::OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point)
{
    return m_dropTarget.OnDragOver(this, pDataObject, dwKeyState, point);
}

BOOL CKThumbnailWnd::OnDrop(COleDataObject* pDataObject, DWORD dropEffect, CPoint point)
{
    return m_dropTarget.OnDrop(this, pDataObject, dropEffect, point);
}

void CKThumbnailWnd::OnDragLeave()
{
    m_dropTarget.OnDragLeave(this);
}

// Centres the window on the corner's x and puts its top 20 above, then pushes it back onto the
// screen. Corner 700, 500 with a 320 by 240 window on 800 by 600 gives first 540, 480 and then
// 480, 360. The last step keeps a window larger than the screen at 0, so its title bar stays
// reachable.
POINT PlayerPlace(POINT corner, SIZE window, SIZE screen)
{
    LONG x = corner.x - window.cx / 2;
    if (x + window.cx > screen.cx) x = screen.cx - window.cx;
    LONG y = corner.y - 20;
    if (corner.y + window.cy - 20 > screen.cy) y = screen.cy - window.cy;
    return POINT{std::max<LONG>(x, 0), std::max<LONG>(y, 0)};
}

namespace {

// The video window's own procedure under the browser's (one player at a time).
WNDPROC g_playerPrevious = nullptr;

// The video window's own keys: Enter and Escape close it; closing stops
// the playback first.
LRESULT CALLBACK playerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read once at the start, so the same procedure is used for the whole message, even after
    // WM_NCDESTROY has put it back into the window.
    const WNDPROC previous = g_playerPrevious;
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (message == WM_CLOSE) ::SendMessageA(window, MCI_STOP, 0, 0);
    if (message == WM_NCDESTROY) ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return previous ? ::CallWindowProcA(previous, window, message, wParam, lParam)
                    : ::DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

// One window serves file after file and is made again after the user has closed it.
void CKThumbnailWnd::playInWindow(const std::string& path)
{
    bool made = false;
    if (!m_player || !::IsWindow(m_player)) {
        CWnd* main = AfxGetMainWnd();
        m_player = MediaCreateVideoWindow(main ? main->m_hWnd : nullptr,
                                          WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE);
        if (!m_player) {
            ::MessageBeep(UINT(-1));
            return;
        }
        // Replaced once for each window made. Doing it for a reused window would save playerProc
        // as its own predecessor and make it call itself.
        g_playerPrevious =
            reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_player, GWLP_WNDPROC, LONG_PTR(&playerProc)));
        made = true;
    }
    ::SendMessageA(m_player, MCI_STOP, 0, 0);
    // A window that already exists keeps the place the user gave it.
    if (made) {
        POINT corner{100, 100};
        auto* n = static_cast<ThumbNode*>(Shared().current.load());
        if (n && n->cell) {
            corner = POINT{0, 0};
            ::ClientToScreen(n->cell->m_hWnd, &corner);
        }
        CRect r;
        ::GetWindowRect(m_player, &r);
        const POINT at = PlayerPlace(corner, SIZE{r.Width(), r.Height()},
                                     SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
        ::SetWindowPos(m_player, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!::IsWindowVisible(m_player)) ::ShowWindow(m_player, SW_SHOW);
    // A file the player cannot open or play is put away.
    if (::SendMessageA(m_player, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0 ||
        ::SendMessageA(m_player, MCI_PLAY, 0, 0) != 0) {
        ::ShowWindow(m_player, SW_HIDE);
        ::MessageBeep(UINT(-1));
    }
}

namespace {

// A player window just made goes where the current cell's corner says.
void placeAtCurrentCell(HWND window)
{
    // Used when the current entry has no cell in view.
    POINT corner{100, 100};
    auto* n = static_cast<ThumbNode*>(Shared().current.load());
    if (n && n->cell) {
        corner = POINT{0, 0};
        ::ClientToScreen(n->cell->m_hWnd, &corner);
    }
    CRect r;
    ::GetWindowRect(window, &r);
    const POINT at = PlayerPlace(corner, SIZE{r.Width(), r.Height()},
                                 SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
    ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// The same course as playInWindow with the animation player: reuse or make the window, stop what
// plays, load, then start from the first frame.
void CKThumbnailWnd::playAnimation(const std::string& path)
{
    if (!kga::RegisterAnimPlayerClass()) return;
    bool made = false;
    if (!m_animPlayer || !::IsWindow(m_animPlayer)) {
        CWnd* main = AfxGetMainWnd();
        // Its own toolbar, the file's name as its title, centred, its input its own.
        m_animPlayer =
            ::CreateWindowExA(0, kga::kAnimPlayerClass, nullptr, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | 0x61, 0, 0,
                              0, 0, main ? main->m_hWnd : nullptr, nullptr, nullptr, nullptr);
        if (!m_animPlayer) return;
        made = true;
    }
    ::SendMessageA(m_animPlayer, kga::kAnimStop, 0, 0);
    if (made) placeAtCurrentCell(m_animPlayer);
    if (!::IsWindowVisible(m_animPlayer)) ::ShowWindow(m_animPlayer, SW_SHOW);
    ::SendMessageA(m_animPlayer, kga::kAnimStartTicks, 0, 1);
    if (!::SendMessageA(m_animPlayer, kga::kAnimLoad, 0, reinterpret_cast<LPARAM>(path.c_str()))) {
        ::ShowWindow(m_animPlayer, SW_HIDE);
        ::MessageBeep(UINT(-1));
        return;
    }
    ::SendMessageA(m_animPlayer, kga::kAnimRestart, 0, 0);
}

// The dialog writes its choices straight into the settings, which are therefore remembered for the
// next show. The viewer then gets a complete order with the list of files.
void CKThumbnailWnd::slideShow()
{
    BrowserSettings& s = Settings();
    {
        CSlideShowDlg dlg(&s.slideShowTime, &s.slideShowCycle, &s.slideShowFileName, &s.slideShowFiles,
                          &s.slideShowManual, AfxGetMainWnd());
        if (dlg.DoModal() != IDOK) return;
    }
    // While the folder is being read the list is incomplete, and the show would miss files.
    if (CThreadAdresar::IsReading()) {
        AfxMessageBox(IDS_STILL_READING, MB_OK | MB_ICONINFORMATION);
        return;
    }
    SlideShowOrder order;
    order.manual = s.slideShowManual != 0;
    order.seconds = s.slideShowTime;
    order.cycle = s.slideShowCycle != 0;
    order.showName = s.slideShowFileName != 0;
    order.wholeFolder = s.slideShowFiles == 1;
    // The show's choice (0 all, 1 the folders, 2 the selected) as the print's.
    order.files = collectFiles(s.slideShowFiles == 1 ? 2 : s.slideShowFiles == 2 ? 0 : 1);
    if (order.files.empty()) {
        AfxMessageBox(IDS_NOTHING_TO_SHOW, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_viewerB.Connect()) m_viewerB.StartSlideShow(order);
}

// 0 takes the selected entries, 1 all entries, 2 the current folder with its subfolders from the
// disk. The first two leave out folders; the third does not look at the list and needs no lock.
std::vector<std::string> CKThumbnailWnd::collectFiles(int choice)
{
    std::vector<std::string> files;
    if (choice == 2) {
        CWaitCursor wait;
        if (CKMExplorerDoc* d = doc(); d && !d->CurrentPath().empty()) files = FolderAndSubfolders(d->CurrentPath());
        return files;
    }
    std::lock_guard lock(ThumbSection());
    for (ThumbNode* n = m_first; n; n = n->next)
        if (n->kind != kKindFolder && (choice == 1 || (n->state & 2))) files.emplace_back(n->path);
    return files;
}

// Runs one print job from the dialog to the handover of the files. On the paths that give up after
// connecting, the connection is closed through a posted command.
void CKThumbnailWnd::print()
{
    // The polling flag is tested as well, since the loop below dispatches messages and a second
    // print command could arrive there.
    if (m_print.Connected() || m_printPolling) {
        AfxMessageBox(IDS_PRINT_OPEN, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (CThreadAdresar::IsReading()) {
        AfxMessageBox(IDS_STILL_READING, MB_OK | MB_ICONINFORMATION);
        return;
    }
    PrintChoice choice;
    if (!m_print.Connect()) return;
    CWnd* main = AfxGetMainWnd();
    if (!m_print.ShowPrintDialog(main ? main->m_hWnd : nullptr)) {
        PostMessage(WM_COMMAND, ID_PRINT_CLOSE);
        return;
    }
    // While the print program's dialog is open the browser goes on serving
    // its own messages, asking again on a timer.
    constexpr UINT_PTR kPollTimer = 0x5052;
    short status = m_print.PrintData(&choice);
    if (status == kPrintDialogOpen) {
        m_printPolling = true;
        const UINT_PTR timer = ::SetTimer(m_hWnd, kPollTimer, 200, nullptr);
        MSG msg;
        while (status == kPrintDialogOpen && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            // The poll timer is answered here and not dispatched; other messages go on to their
            // windows as usual.
            if (msg.message == WM_TIMER && msg.hwnd == m_hWnd && msg.wParam == kPollTimer) {
                status = m_print.PrintData(&choice);
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // GetMessage has taken the quit message out of the queue. It is posted again so that the
        // program's own loop ends as well.
        if (msg.message == WM_QUIT) ::PostQuitMessage(int(msg.wParam));
        if (::IsWindow(m_hWnd) && timer) ::KillTimer(m_hWnd, kPollTimer);
        m_printPolling = false;
        // The messages handled meanwhile may have destroyed the grid.
        if (!::IsWindow(m_hWnd)) return;
    }
    if (status != kPrintDialogAccepted) {
        PostMessage(WM_COMMAND, ID_PRINT_CLOSE);
        return;
    }
    const std::vector<std::string> files = collectFiles(choice.fileChoice);
    if (files.empty()) {
        AfxMessageBox(IDS_NOTHING_TO_SHOW, MB_OK | MB_ICONINFORMATION);
        PostMessage(WM_COMMAND, ID_PRINT_CLOSE);
        return;
    }
    // The connection stays while the print program works: its end-of-job
    // broadcast closes it.
    if (!m_print.Print(choice, files)) PostMessage(WM_COMMAND, ID_PRINT_CLOSE);
}

// Answers the print program as followSlideShow answers the viewer: one folder's pictures for each
// question.
void CKThumbnailWnd::followPrint()
{
    if (!m_print.Connected()) return;
    CWaitCursor wait;
    // Folders without a picture the filter lets through are passed by: the
    // print program moves on with every question.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::string folder = m_print.PrintPath();
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
        const std::vector<std::string> files = filteredFiles(folder);
        if (files.empty()) continue;
        m_print.SendFolderPictures(files);
        return;
    }
}

void CKThumbnailWnd::setWallpaper(bool tiled)
{
    std::string source;
    {
        std::lock_guard lock(ThumbSection());
        // The path is copied under the lock, so the slow loading and saving below does not depend
        // on the node.
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load())) source = n->path;
    }
    std::string folder = kvShellSystemFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // An empty or very short system folder is passed over, so no file is written to a place that
    // was not really found.
    if (!source.empty() && folder.size() > 3) {
        const std::string target = folder + "kmecover.bmp";
        BOOL saved = FALSE;
        {
            CWaitCursor wait;
            if (const short image = KBLLoadImage(nullptr, source.c_str(), nullptr)) {
                saved = KBLSaveImage(image, target.c_str(), 40, 1, 70, nullptr);
                // The image is freed whether or not saving worked.
                KBLDeleteImage(image);
            }
        }
        // Without a saved file the present wallpaper and its setting stay untouched. The tile
        // setting is written before the wallpaper is put up.
        if (saved) {
            HKEY key = nullptr;
            if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr) == ERROR_SUCCESS) {
                // The length of 2 in the call below is the digit and its closing zero, which a
                // REG_SZ value counts.
                const char* tile = tiled ? "1" : "0";
                ::RegSetValueExA(key, "TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(tile), 2);
                ::RegCloseKey(key);
            }
            kvShellSetWallpaper(target.c_str(), tiled);
        }
    }
    ::MessageBeep(0);
}

// Builds the list SHFileOperation expects: paths each closed by a zero, then one more zero, as in
// a.gif, zero, b.gif, zero, zero. The section is left before the dialog opens, so the reader is
// not held up while the user chooses.
void CKThumbnailWnd::copyMoveSelected(bool move)
{
    std::string names;
    int count = 0;
    {
        std::lock_guard lock(ThumbSection());
        for (ThumbNode* n = m_first; n; n = n->next)
            if ((n->state & 2) && n->kind != kKindFolder) {
                names += n->path;
                names += '\0';
                ++count;
            }
    }
    if (count == 0) {
        ::MessageBeep(0);
        return;
    }
    names += '\0';
    CString caption, format;
    caption.LoadString(move ? IDS_TARGET_MOVE : IDS_TARGET_COPY);
    // There are separate texts for one file, for two to four, and for more, since the word for
    // files changes with the number.
    const UINT countText = count == 1   ? (move ? IDS_TARGET_MOVE_ONE : IDS_TARGET_COPY_ONE)
                           : count <= 4 ? (move ? IDS_TARGET_MOVE_FEW : IDS_TARGET_COPY_FEW)
                                        : (move ? IDS_TARGET_MOVE_MANY : IDS_TARGET_COPY_MANY);
    format.LoadString(countText);
    char text[300] = {};
    // The loaded text serves as the format and has to contain one integer place for the count.
    std::snprintf(text, sizeof text, format, count);
    char folder[264] = {};
    CTargetFolderDlg dlg(AfxGetMainWnd() ? AfxGetMainWnd() : this, caption, text, folder);
    if (dlg.DoModal() != IDOK || !folder[0]) return;
    std::string to = folder;
    // The closing slash marks the target as a folder.
    if (to.back() != '/') to += '/';
    to += '\0';
    to += '\0';
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = move ? FO_MOVE : FO_COPY;
    op.pFrom = names.c_str();
    op.pTo = to.c_str();
    // Lets the shell's undo take the operation back.
    op.fFlags = FOF_ALLOWUNDO;
    ::SHFileOperationA(&op);
}

void CKThumbnailWnd::convertSelected()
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
    if (names.empty()) {
        ::MessageBeep(0);
        return;
    }
    // The second zero that ends the list; each path has already brought its own.
    names += '\0';
    CConvertDlg dlg(AfxGetMainWnd() ? AfxGetMainWnd() : this, names.c_str());
    dlg.DoModal();
}

// Stops automatic video and sound for the object's lifetime, so that players let go of their files
// before a file operation. Clearing the settings makes the next playback tick destroy the player.
PlaybackPause::PlaybackPause() : m_video(Settings().autoVideoPlay), m_sound(Settings().autoSoundPlay)
{
    // With both off there is nothing to wait for.
    if (!m_video && !m_sound) return;
    Settings().autoVideoPlay = Settings().autoSoundPlay = 0;
    // Five rounds with 50 ms each last at least 250 ms. The grid's timer comes every 200 ms, so a
    // tick has time to arrive and be dispatched here.
    for (int round = 0; round < 5; ++round) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program's loop ends it, not this one.
                ::PostQuitMessage(int(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(50);
    }
}

// Puts back the values found at the start, so a setting that was off stays off.
PlaybackPause::~PlaybackPause()
{
    Settings().autoVideoPlay = m_video;
    Settings().autoSoundPlay = m_sound;
}

// Takes a list of paths in global memory, as a drop or the clipboard delivers it, and returns 0
// for success and -1 for anything else, including an operation the user broke off.
int CKThumbnailWnd::CopyMoveFiles(HGLOBAL names, const char* folder, BOOL move)
{
    const auto* list = names ? static_cast<const char*>(::GlobalLock(names)) : nullptr;
    if (!list) return -1;
    // The list as given, up to its closing NUL, and the target ended by two.
    const size_t capacity = ::GlobalSize(names);
    // Looks for the double zero but does not go past the block's size, so a list without its end
    // is still read within bounds.
    size_t end = 0;
    while (end < capacity && !(list[end] == 0 && (end + 1 == capacity || list[end + 1] == 0))) ++end;
    std::string from(list, end);
    ::GlobalUnlock(names);
    if (from.empty() || !from[0] || !folder || !folder[0]) return -1;
    // The copy stopped before the closing zeros, so two are added again.
    from.append(2, '\0');
    std::string to = folder;
    to.append(2, '\0');
    // Lives until the method returns, so playback stays off during the whole operation.
    PlaybackPause pause;
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = move ? FO_MOVE : FO_COPY;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_ALLOWUNDO;
    const int result = ::SHFileOperationA(&op);
    return result == 0 && !op.fAnyOperationsAborted ? 0 : -1;
}

// Expects the reader to be stopped, as the kReaderDelete message arranges, because nodes are
// deleted here. Folders among the selected entries are left out. The nodes go after the shell
// reports full success; otherwise the list stays as it is.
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
    names += '\0';
    SharedCounters& shared = Shared();
    shared.deleting = 1;
    // An optional, so that the pause can be ended by hand before the view is laid out again.
    std::optional<PlaybackPause> pause(std::in_place);
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = FO_DELETE;
    op.pFrom = names.c_str();
    op.fFlags = FILEOP_FLAGS(flags);
    // Raised until the watcher's notices of this deletion have been drained.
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
        // Counts the entries kept so far, which is also the current table row of the node looked
        // at. With entries 1 and 2 of five selected, row 1 is deleted twice, since entry 2 has
        // moved up by then; entries 3 and 4 become 1 and 2.
        int index = 0;
        for (ThumbNode* n = m_first; n;) {
            ThumbNode* next = n->next;
            if ((n->state & 2) && n->kind != kKindFolder) {
                (n->prev ? n->prev->next : m_first) = n->next;
                (n->next ? n->next->prev : m_last) = n->prev;
                // Nothing may go on pointing to the node deleted below: the current entry is
                // cleared here, the cell is released.
                if (Shared().current.load() == n) Shared().current = nullptr;
                --shared.selectedCount;
                shared.selectedBytes -= n->size;
                --shared.fileCount;
                --m_count;
                if (table) table->DeleteRow(index);
                if (n->cell) n->cell->Release();
                delete n;
            } else {
                n->index = index++;
            }
            n = next;
        }
    }
    updateScrollRange();
    // Moves the remaining cells up and gives the freed ones to entries that have come into view.
    layout(false);
    shared.deleting = 0;
    return done;
}

// The document does the renaming, so that the file and the views change together from one place.
void CKThumbnailWnd::RenameFromCell(int index, const std::string& oldName, const std::string& newName)
{
    if (CKMExplorerDoc* d = doc()) d->RenameEntry(index, oldName, newName);
}

// Follows up a layout that came while the reader was busy. Another run is started if a cell in
// view still has no picture; the reader may have passed that entry before it got its cell.
void CKThumbnailWnd::RestartIfPending()
{
    if (m_restartPending) {
        bool missing = false;
        {
            std::lock_guard lock(ThumbSection());
            for (ThumbNode* n = m_first; n && !missing; n = n->next) missing = n->cell && n->cell->Image().Empty();
        }
        if (missing) PostMessage(kMsgReaderControl, kReaderStart);
    }
    m_restartPending = false;
}

// Clamps first, so a step past either end counts as no movement and causes no new layout.
void CKThumbnailWnd::scrollTo(int row)
{
    row = std::clamp(row, 0, ScrollMaximum());
    if (row == m_scroll) return;
    // Taken before m_scroll changes; layout needs the direction to choose its order.
    const bool up = row < m_scroll;
    m_scroll = row;
    ::SetScrollPos(m_hWnd, SB_VERT, row, TRUE);
    layout(up);
}

// An entry whose cell is fully visible causes no movement. Otherwise, also when it is cut off or
// has no cell, its row goes to the top as far as the range allows.
void CKThumbnailWnd::scrollToItem(int index)
{
    ThumbNode* node = NodeAt(index);
    if (!node) return;
    CRect client;
    GetClientRect(&client);
    if (node->cell) {
        CRect r;
        node->cell->GetWindowRect(&r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(static_cast<RECT*>(&r)), 2);
        if (r.top >= client.top && r.bottom <= client.bottom) return;
    }
    scrollTo(index / Columns());
}

// Changes the cell size and keeps the same entries in sight.
void CKThumbnailWnd::SetPreviewSize(int size)
{
    Settings().previewSize = std::clamp(size, 0, 4);
    const CellGeometry g = CellGeometryOf(Settings().previewSize);
    m_cellWidth = g.width;
    m_cellHeight = g.height;
    updateScrollRange();
    // The first entry with a cell is looked up before the layout changes the cells. If it is 12
    // and the new size gives 4 columns, row 3 comes to the top.
    int first = -1;
    {
        std::lock_guard lock(ThumbSection());
        for (ThumbNode* n = m_first; n && first < 0; n = n->next)
            if (n->cell) first = n->index;
    }
    m_scroll = std::min(m_scroll, ScrollMaximum());
    if (first >= 0) m_scroll = std::min(first / Columns(), ScrollMaximum());
    layout(false);
    Invalidate();
    // The host fits the grid to the new cells.
    if (CWnd* host = GetParent()) host->SendMessage(WM_SIZE, 0, 0);
}

// Works out the target and lets the table change the selection, so both views show the same.
// Without a table nothing is done.
void CKThumbnailWnd::KeySelect(UINT key)
{
    if (!m_count) return;
    ThumbNode* current = static_cast<ThumbNode*>(Shared().current.load());
    // With no current entry the count starts from the first one.
    const int at = current ? current->index : 0;
    const int columns = Columns(), page = columns * VisibleRows();
    int target = at;
    switch (key) {
    case VK_RIGHT: target = at + 1; break;
    case VK_LEFT: target = at - 1; break;
    case VK_DOWN: target = at + columns; break;
    case VK_UP: target = at - columns; break;
    // The page keys stop at the first or last entry, while an arrow leading outside the list is
    // ignored by the test below. So Down in the last row stays put, but Page Down goes to the end.
    case VK_NEXT: target = std::min(at + page, m_count - 1); break;
    case VK_PRIOR: target = std::max(at - page, 0); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = m_count - 1; break;
    default: return;
    }
    if (target < 0 || target >= m_count) return;
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    CKMExplorerDoc* d = doc();
    CKFileTableView* table = d ? d->TableView() : nullptr;
    if (!table) return;
    if (!shift) {
        // Every move without Shift sets a new anchor; with Shift the range stretches between the
        // old anchor and the target.
        m_anchor = target;
        if (ctrl) {
            // Ctrl moves without selecting. State 5 makes an already selected target current and
            // scrolls to it without touching its selection.
            if (table->IsSelected(target)) {
                table->SetState(target, 3);
                SetItemState(target, 5);
            } else {
                table->SetState(target, 1);
            }
        } else {
            table->DeselectAll();
            table->SetState(target, 3);
        }
    } else if (current) {
        // Shift replaces the selection by the range and Ctrl with Shift adds to it. With the
        // anchor at 3 and the target at 7 both cover 3 to 7; min and max make it work in either
        // direction.
        if (ctrl)
            table->AddRange(std::min(target, m_anchor), std::max(target, m_anchor));
        else
            table->SelectRange(std::min(target, m_anchor), std::max(target, m_anchor));
        table->SetState(target, 3);
        SetItemState(target, 5);
    } else {
        if (!ctrl) table->DeselectAll();
        table->SetState(target, 3);
    }
}

void CKThumbnailWnd::onCommand(UINT id)
{
    // The size commands are numbered in the order of the preview sizes, so the difference is the
    // size itself.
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
        // Goes through the control message so that the reader has stopped before nodes are
        // deleted. The last argument becomes the operation's flags.
        SendMessage(kMsgReaderControl, kReaderDelete, forGood ? 0 : FOF_ALLOWUNDO);
        break;
    }
    case 42129:
    case 42127: copyMoveSelected(id == 42127); break;
    case ID_CONVERT: convertSelected(); break;
    case 42061:
    case 42060: setWallpaper(id == 42061); break;
    case kCmdOpenCurrent: openCurrent(); break;
    case kCmdProperties:
        // The shell's properties of the current entry, through the tree's folders.
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && d && d->TreeView())
            d->TreeView()->ShowProperties(n->path);
        break;
    case ID_SLIDE_SHOW: slideShow(); break;
    case ID_FILE_PRINT:
    case ID_PRINT_JOB: print(); break;
    case ID_PRINT_CLOSE: m_print.Close(); break;
    case ID_SLIDE_SHOW_FILE: {
        // The show the ".ini" file of the command line describes.
        std::error_code ec;
        // Made absolute first, so that the order is read from a full path whatever form the
        // argument has.
        const std::string path = std::filesystem::absolute(State().fileArgument, ec).string();
        const std::optional<SlideShowOrder> order = ReadSlideShowFile(path);
        if (!order) break;
        if (order->files.empty()) {
            AfxMessageBox(IDS_NOTHING_TO_SHOW, MB_OK | MB_ICONINFORMATION);
            break;
        }
        if (m_viewerB.Connect()) m_viewerB.StartSlideShow(*order);
        break;
    }
    case ID_VIEWER_COMMAND_LINE:
        // The current file in a viewer of its own.
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->kind != kKindFolder)
            StartSuiteProgram("kviewer", {n->path, "/C"});
        break;
    case ID_SCAN_INTO_FOLDER:
        if (CKMExplorerDoc* d = doc(); d && !d->CurrentPath().empty())
            StartSuiteProgram("kviewer", {"/S:" + d->CurrentPath()});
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
            // A copy, since the clipboard call may take a while and the node could go in the
            // meantime.
            const std::string path = n->path;
            CWnd* main = AfxGetMainWnd();
            UINT failed = 0;
            {
                CWaitCursor wait;
                failed = MediaCopyToClipboard(m_hWnd, path.c_str(), main ? main->m_hWnd : nullptr);
            }
            // Nonzero is the number of the text that describes the failure.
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

BOOL CKThumbnailWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (message) {
    case WM_CREATE: {
        // The base class creates the window first; the fonts, tip and cells after it need the
        // handle.
        if (!CWnd::OnWndMsg(message, wParam, lParam, pResult)) *pResult = Default();
        m_font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        // The cells' tips are several lines, drawn by the browser's own tip.
        m_tip = m_tipWindow.CreateTip(this) ? m_tipWindow.m_hWnd : nullptr;
        // The pool is made once, and cells are reused instead of created while scrolling. They
        // start hidden and outside the view. The running ids also tell the cells' tooltips apart.
        for (int i = 0; i < kCellPool; ++i) {
            auto* c = new CKThumbCell;
            c->CreateEx(0, AfxWndClassName(), "Nahled", WS_CHILD, CRect(-100, -100, -1, -1), this, UINT(5500 + i));
            c->SetToolTip(m_tip);
            m_cells[i] = c;
        }
        if (m_tip) ::SendMessageA(m_tip, TTM_ACTIVATE, TRUE, 0);
        updateScrollRange();
        m_dropAdapter.Register(this);
        SetTimer(kTimerId, 200);
        return TRUE;
    }
    // The order matters: the reader first, since it sends to the cells and walks the nodes; then
    // the list; then the outside connections and the player window.
    case WM_DESTROY:
        stopReader();
        Shared().readerRunning = 0;
        clearList();
        KillTimer(kTimerId);
        if (m_tipWindow.m_hWnd) m_tipWindow.DestroyWindow();
        m_viewerA.Close();
        m_viewerB.Close();
        m_print.Close();
        if (m_player && ::IsWindow(m_player)) ::DestroyWindow(m_player);
        m_player = nullptr;
        m_tip = nullptr;
        break;
    case WM_SIZE:
        updateScrollRange();
        // Posted, so the layout runs after the size change has been dealt with and not inside it.
        PostMessage(kMsgLayout, 0);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        ::FillRect(dc, &ps.rcPaint, ::GetSysColorBrush(COLOR_WINDOW));
        ::EndPaint(m_hWnd, &ps);
        return TRUE;
    }
    // WM_PAINT fills the background itself, so erasing it first would just flicker. The cells are
    // spared by WS_CLIPCHILDREN.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_VSCROLL: {
        int row = m_scroll;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: row -= 1; break;
        case SB_LINEDOWN: row += 1; break;
        case SB_PAGEUP: row -= VisibleRows(); break;
        case SB_PAGEDOWN: row += VisibleRows(); break;
        case SB_THUMBPOSITION:
        // The thumb's position arrives in the upper 16 bits and is followed while it is dragged.
        case SB_THUMBTRACK: row = int(HIWORD(wParam)); break;
        case SB_TOP: row = 0; break;
        case SB_BOTTOM: row = ScrollMaximum(); break;
        default: return TRUE;
        }
        scrollTo(row);
        return TRUE;
    }
    case WM_MOUSEWHEEL: {
        const short delta = short(HIWORD(wParam));
        // One wheel message moves one row, whatever its distance; scrollTo does the clamping.
        SendMessage(WM_VSCROLL, delta < 0 ? SB_LINEDOWN : SB_LINEUP);
        return TRUE;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Shift+F10 opens the current entry's menu at its cell.
        if (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
            if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->cell)
                n->cell->PostMessage(WM_CONTEXTMENU, WPARAM(n->cell->m_hWnd), LPARAM(-1));
            return TRUE;
        }
        // Other keys pressed with Alt go to the base class, so that menu shortcuts keep working.
        if (message == WM_SYSKEYDOWN) break;
        KeySelect(UINT(wParam));
        return TRUE;
    case WM_LBUTTONDOWN: SetFocus(); return TRUE;
    case WM_TIMER: {
        // The current entry's frame moves while the file view is the
        // frame's active view.
        auto* n = static_cast<ThumbNode*>(Shared().current.load());
        // An entry scrolled out of view has no cell, hence no frame and no playback.
        if (!n || !n->cell) return TRUE;
        auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
        CView* active = frame ? frame->GetActiveView() : nullptr;
        if (active && active == GetParent()) {
            n->cell->DrawMarquee(m_tick);
            m_tick = (m_tick + 1) % 3;
        } else {
            // In the background the player is kept but stopped; the next active tick sets it going
            // again.
            n->cell->PausePlayback();
        }
        return TRUE;
    }
    case WM_COMMAND: onCommand(LOWORD(wParam)); return TRUE;
    case kMsgLayout: layout(wParam == 1); return TRUE;
    case kMsgReaderControl:
        // Every request begins by ending the current reader, so the actions below may delete
        // nodes. The message should be sent from the user-interface thread, which the reader's own
        // messages depend on.
        stopReader();
        if (wParam != kReaderStart) Shared().readerRunning = 0;
        switch (wParam) {
        case kReaderStart: startReader(); break;
        case kReaderClear: clearList(); break;
        case kReaderDelete: deleteSelected(UINT(lParam)); break;
        case kReaderClose:
        case kReaderEndSession:
            clearList();
            // Posted, so the main window goes on closing after this handler is done. wParam tells
            // it which of the two reasons applied.
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(kMsgFinishClose, wParam, 0);
            break;
        default: break;
        }
        return TRUE;
    case kMsgMakeCurrent: {
        // Posted: the list may have been emptied since, taking the node along.
        auto* wanted = reinterpret_cast<ThumbNode*>(wParam);
        bool listed = false;
        {
            std::lock_guard lock(ThumbSection());
            for (ThumbNode* n = m_first; n && !listed; n = n->next) listed = n == wanted;
        }
        if (listed || !wanted) makeCurrent(wanted);
        return TRUE;
    }
    case kMsgPassState:
        if (CKFileTableView* table = doc() ? doc()->TableView() : nullptr) table->SetState(int(wParam), UINT(lParam));
        return TRUE;
    case kMsgSelectRange:
    case kMsgAddRange:
        if (CKFileTableView* table = doc() ? doc()->TableView() : nullptr) {
            // Without an anchor, at -1, both ends become the clicked entry. With the anchor at 7
            // and a click on 3 the range is 3 to 7.
            const int a = std::min(int(wParam), m_anchor < 0 ? int(wParam) : m_anchor);
            const int b = std::max(int(wParam), m_anchor);
            if (message == kMsgSelectRange)
                table->SelectRange(a, b);
            else
                table->AddRange(a, b);
        }
        return TRUE;
    case kMsgSetAnchor: m_anchor = int(wParam); return TRUE;
    case kMsgRowInfo:
        if (CKFileTableView* table = doc() ? doc()->TableView() : nullptr)
            if (ThumbNode* node = NodeAt(int(wParam)); node && table->NeedsInfo(node->index)) {
                KBLINFO info{};
                if (KBLGetInfoFile(node->path, &info)) table->SetInfo(node->index, info);
            }
        return TRUE;
    case kMsgScrollTo: scrollToItem(int(wParam)); return TRUE;
    case kMsgSlideShowFolder: followSlideShow(); return TRUE;
    case kMsgPrintShowFolder: followPrint(); return TRUE;
    case kMsgBeginDrag: {
        // The selected files (folders too) leave by a drag; a move's files
        // are gone from the folder, which the watcher lists again.
        std::vector<std::string> files;
        {
            std::lock_guard lock(ThumbSection());
            for (ThumbNode* n = m_first; n; n = n->next)
                if (n->state & 2) files.emplace_back(n->path);
        }
        // The paths were copied under the lock and the drag runs without it, since it lasts until
        // the user lets go.
        DragFiles(files);
        return TRUE;
    }
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the reader ------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CThreadReadImage, CWinThread)

int CThreadReadImage::Run()
{
    // The reader's loop: it goes through the list once from the first node and fills the cells it
    // meets. Entries without a cell are passed by, so the work is limited to what is in view.
    SharedCounters& s = Shared();
    s.readerRunning = 1;
    CKThumbnailWnd* owner = m_owner;
    if (owner && m_currentNode && !owner->m_stopReading) {
        // While the folder is still being listed the reader waits up to 20 times 20 ms, so 400 ms,
        // which gives the listing a start. The mark is tested in each round, so stopping does not
        // have to sit this out.
        if (s.folderReading)
            for (int i = 0; i < 20 && !m_finished; ++i) ::Sleep(20);
        // Held while moving along the list and released for the loading, so entries can be added
        // meanwhile.
        std::unique_lock lock(ThumbSection());
        while (m_currentNode && !m_finished) {
            ThumbNode* node = m_currentNode;
            if (CKThumbCell* cell = node->cell) {
                // Copied before the lock is left. The node pointer stays good without the lock,
                // because the methods that delete nodes run after the reader has been stopped.
                const int index = node->index;
                const MediaKind kind = node->kind;
                lock.unlock();
                if (owner->m_stopReading || m_finished) {
                    // Locked again before leaving, so that the lock is held at the end of the loop
                    // on every path.
                    lock.lock();
                    break;
                }
                cell->LoadThumbnail();
                // The table row's dimensions are read and written on the
                // user-interface thread, which owns the table.
                if (kind == kKindBitmap) ::SendMessageA(owner->m_hWnd, kMsgRowInfo, WPARAM(index), 0);
                lock.lock();
            }
            // The link is read under the lock, at the last moment, so entries appended during the
            // loading are still reached.
            m_currentNode = node->next;
        }
    }
    // Set before the main window is told, so a layout that runs in answer already sees this reader
    // as finished and may start another.
    m_finished = true;
    s.readerRunning = 0;
    if (CWnd* main = AfxGetMainWnd()) ::PostMessageA(main->m_hWnd, WM_COMMAND, kCmdThumbnails, 0);
    return 0;
}

} // namespace kme
