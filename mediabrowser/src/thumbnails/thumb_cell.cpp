// The cell of the thumbnail grid: its entry, drawing, moving frame, rename
// and input (see thumb_cell.h); its playback is in thumb_playback.cpp, the
// way its picture comes in thumb_path.cpp.
#include "thumbnails/thumb_cell.h"

#include "common/focus_mark.h"
#include "common/browser_state.h"
#include "common/utilities.h"
#include "document/doc.h"
#include "res/resource.h"

#include "kbl32c.h"
#include "mfc/app.h"
#include "mfc/doc.h"
#include "win/sync.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace kme {

namespace {

// One row for each thumbnail size, in the member order of CellGeometry. The left edge of the
// picture box is not stored; it is worked out wherever needed as (width - boxWidth) / 2, so size 2
// gives (110 - 80) / 2 = 15.
const CellGeometry kGeometry[5] = {
    {84, 64, 80, 60, 2}, {84, 80, 80, 60, 2}, {110, 100, 80, 60, 10}, {120, 110, 88, 66, 10}, {135, 120, 100, 75, 10}};

} // namespace

int CurrentSizeIndex()
{
    // Clamped, so a setting outside 0-4 still picks a row of the table and one of the drawing
    // styles that paint chooses by this number.
    return std::clamp(Settings().previewSize, 0, 4);
}

CellGeometry CellGeometryOf(int previewSize)
{
    return kGeometry[std::clamp(previewSize, 0, 4)];
}

namespace {

// Gives an empty string without Ctrl and also when the string cannot be loaded, so a tip line then
// shows its bare value.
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
    // Works from the right so that the positions still to come are not shifted by the commas put
    // in: 1234567 becomes 1234,567 at i = 4 and 1,234,567 at i = 1. With three digits or fewer the
    // loop does not run.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
    return digits;
}

} // namespace

// Each line ends with its own line break. A line whose source fails, such as the picture
// information or stat, is left out whole and the rest still shows.
std::string CellTooltipText(const ThumbNode& node, bool ctrl)
{
    std::string text = label(IDS_COLUMN_NAME, ctrl) + node.name + "\n";
    if (node.kind != kKindFolder) {
        CString format;
        if (!format.LoadString(IDS_GROUPED_SIZE)) format = "%s";
        CString grouped;
        // The number goes in as text, already grouped, so the format takes a string; the fallback
        // "%s" shows the bare number.
        grouped.Format(format, commaGrouped(node.size).c_str());
        text += label(IDS_COLUMN_SIZE, ctrl) + grouped.str() + "\n";
    }
    if (node.kind == kKindBitmap) {
        FileInfoRecord info{};
        if (KBLGetInfoFile(node.path, &info)) {
            text += label(IDS_COLUMN_DIMENSIONS, ctrl) + FormatImageInfoText(info);
            if (info.imageCount > 1) {
                CString images;
                if (!images.LoadString(IDS_TIP_IMAGES)) images = "images";
                text += " - " + std::to_string(info.imageCount) + " " + images.str();
            }
            text += "\n";
            if (ctrl) {
                // One byte longer than the field and zeroed, so the copy is terminated even when
                // the description fills the field to its end.
                char description[sizeof info.text + 1] = {};
                std::memcpy(description, info.text, sizeof info.text);
                text += label(IDS_TIP_DESCRIPTION, ctrl) + description + "\n";
            }
        }
    }
    struct stat st {};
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

std::recursive_mutex& ThumbSection()
{
    // Recursive, because SetItem and Release call window functions while they hold it, and the
    // handlers these run on the same thread may take it again.
    static std::recursive_mutex m;
    return m;
}

// The result may still be wider than asked: once the base is used up, ".." and the extension are
// returned as they are. The first step turns holiday.jpg into holida..jpg, and a name without a
// dot such as README becomes READM... A name that starts with its only dot has no base to shorten
// and comes back whole.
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

CKThumbCell::CKThumbCell() = default;

// The window goes while the cell's members still exist, as messages sent during its destruction
// can still reach the handlers here.
CKThumbCell::~CKThumbCell()
{
    if (m_hWnd) DestroyWindow();
}

// The window must exist already. The node and the font are kept as plain pointer and handle and
// are not freed by the cell, so both must outlive its use of them, the node until Release or the
// next SetItem.
void CKThumbCell::SetItem(const char* path, int x, int y, HFONT font, ThumbNode* node)
{
    std::lock_guard lock(ThumbSection());
    m_inUse = true;
    m_playCode = -2;
    m_soundPlays = 0;
    m_path = path ? path : "";
    m_x = x;
    m_y = y;
    m_font = font;
    m_node = node;
    const size_t slash = m_path.find_last_of('/');
    m_name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // Steps of the picture path carry the generation they were started for, so a late one for the
    // previous entry can be told from those of this one.
    ++m_generation;
    removeTool();
    addTool();
    // Needs m_name and m_font set above, because it measures the one with the other.
    fitName();
    const CellGeometry g = CellGeometryOf(CurrentSizeIndex());
    ::MoveWindow(m_hWnd, x, y, g.width, g.height, FALSE);
    // Shown without being activated, so filling the grid does not take the focus from where it is.
    ShowWindow(SW_SHOWNA);
    // Painted now, with its own (still empty) picture: the window keeps what
    // it showed for its last file until it paints, which a busy listing or a
    // run of page keys puts off.
    Invalidate(FALSE);
    UpdateWindow();
}

// The node, the generation and the picture stay as they are; only the path and the caption change.
// The lock covers just the two strings, and measuring and repainting follow after it is let go.
void CKThumbCell::Renamed(const char* path)
{
    {
        std::lock_guard lock(ThumbSection());
        m_path = path ? path : "";
        const size_t slash = m_path.find_last_of('/');
        m_name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    }
    fitName();
    Invalidate(FALSE);
}

void CKThumbCell::addTool()
{
    if (!m_tip) return;
    const CellGeometry g = CellGeometryOf(CurrentSizeIndex());
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = 0; // the cell relays its mouse messages itself
    ti.hwnd = m_hWnd;
    ti.uId = UINT_PTR(GetDlgCtrlID());
    // Size 0 draws no name, so the whole cell inside a margin of 4 is the tool. The other sizes
    // use only the strip at the bottom where the name is: size 2 gives 4, 78, 106, 96.
    ti.rect = CurrentSizeIndex() == 0 ? RECT{4, 4, g.width - 4, g.height - 4}
                                      : RECT{4, g.height - 22, g.width - 4, g.height - 4};
    // The text is asked for when the tip is about to show, by the notification that onNotify
    // answers, so files are not read for tips nobody sees.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    ::SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// The window and the control id together name the tool, so both must be the same as in addTool.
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
    const CellGeometry g = CellGeometryOf(CurrentSizeIndex());
    CRect client;
    GetClientRect(&client);
    // Comparing the client area with the table notices a changed thumbnail size even when the cell
    // stays at the same position.
    const bool sized = client.Width() == g.width && client.Height() == g.height;
    if (x == m_x && y == m_y && sized) return;
    // The width left for the name depends on the thumbnail size, so the caption is shortened anew
    // from the full name.
    if (!sized) fitName();
    m_x = x;
    m_y = y;
    ShowWindow(SW_HIDE);
    ::MoveWindow(m_hWnd, x, y, g.width, g.height, TRUE);
    ShowWindow(SW_SHOWNA);
}

// May be called again on a cell already let go: it then returns at the test of m_inUse, before the
// wait and the clearing.
void CKThumbCell::Release()
{
    StopPlayback();
    m_playCode = -2;
    // Moving the focus off an open edit leads through onCommand to endRename. This comes before
    // m_node is cleared, so a name already typed still reaches the grid.
    std::lock_guard lock(ThumbSection());
    // An open rename ends with the cell's entry.
    if (m_edit && GetParent()) GetParent()->SetFocus();
    if (!m_hWnd || !m_inUse) return;
    ShowWindow(SW_HIDE);
    m_inUse = false;
    m_node = nullptr;
    // Advanced before the wait below, so whatever the reader still delivers for this entry carries
    // an old number.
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

// Measures with the same font that paint selects, otherwise the caption could overrun the cell.
// The 8 pixels taken off leave room at the sides: 102 of 110 in size 2.
void CKThumbCell::fitName()
{
    const CellGeometry g = CellGeometryOf(CurrentSizeIndex());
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

// The cell's font must be selected into dc beforehand, since the height comes from its metrics.
// The line is centred in the space under the picture box: in size 2 with a text height of 13, y is
// 60 + 10 + 15 - 6 = 79 and the result is 5, 77, 107, 94.
RECT CKThumbCell::labelRect(HDC dc) const
{
    const CellGeometry g = CellGeometryOf(CurrentSizeIndex());
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    const int h = tm.tmHeight;
    const int y = g.boxHeight + g.boxTop + (g.height - g.boxHeight - g.boxTop) / 2 - h / 2;
    return RECT{5, y - 2, g.width - 3, y + h + 2};
}

RECT CKThumbCell::MarqueeRect()
{
    if (!m_hWnd || CurrentSizeIndex() < 2) return RECT{};
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    const RECT label = labelRect(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    // The label's text line is (label.top + 2, label.bottom - 2).
    const int y = label.top + 2, h = label.bottom - label.top - 4;
    // Runs one pixel outside the label at the left, right and bottom and level with its top: the
    // label 5, 77, 107, 94 of size 2 gives 4, 77, 108, 95.
    return RECT{4, y - 2, CellGeometryOf(CurrentSizeIndex()).width - 2, y + h + 3};
}

// Without a picture the result is the whole box. The position is in cell coordinates.
RECT CKThumbCell::PictureRect() const
{
    const int size = CurrentSizeIndex();
    const CellGeometry g = CellGeometryOf(size);
    RECT r{(g.width - g.boxWidth) / 2, g.boxTop, 0, 0};
    int w = g.boxWidth, h = g.boxHeight;
    if (m_image.Picture() > 0)
        if (const BITMAPINFO* info = KBLGetBitmapInfoHeader(m_image.Picture())) {
            // The height is negative in a bitmap stored from the top down, so only its amount
            // counts.
            const int pw = info->bmiHeader.biWidth, ph = std::abs(info->bmiHeader.biHeight);
            if (pw > 0 && ph > 0) {
                if (size >= 3) {
                    // The larger ratio decides, so both sides fit. A 200 x 100 picture in the 88 x
                    // 66 box of size 3 has ratio 2.27, becomes 88 x 44 and lies at 16, 21. A ratio
                    // below 1 enlarges a small picture.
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

void CKThumbCell::DrawMarquee(int phase)
{
    // Comes before the test for an empty frame, so playback also advances in sizes 0 and 1, which
    // have no frame.
    PlaybackTick();
    const RECT r = MarqueeRect();
    if (!m_inUse || ::IsRectEmpty(&r)) return;
    // Three patterns, 9011 to 9013, follow one another to make the frame move; phase 4 is drawn
    // like phase 1. The frame goes straight to the window and paint does not draw it, so after a
    // repaint it is back only with the next step.
    HBITMAP pattern = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(9011 + phase % 3));
    if (!pattern) return;
    HBRUSH brush = ::CreatePatternBrush(pattern);
    HDC dc = ::GetDC(m_hWnd);
    ::FrameRect(dc, &r, brush);
    ::ReleaseDC(m_hWnd, dc);
    ::DeleteObject(brush);
    ::DeleteObject(pattern);
}

void CKThumbCell::EraseMarquee()
{
    // Done before the early return, because an entry in size 0 or 1 can be playing although it has
    // no frame to erase.
    StopPlayback();
    const RECT r = MarqueeRect();
    if (!m_inUse || ::IsRectEmpty(&r)) return;
    HDC dc = ::GetDC(m_hWnd);
    ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    ::ReleaseDC(m_hWnd, dc);
}

void CKThumbCell::ShowSelection(int)
{
    // The state passed in is not used: paint reads it from the node, which must hold the new state
    // by then.
    Invalidate(FALSE);
}

namespace {

constexpr UINT kRenameEditId = 101;

} // namespace

BOOL CKThumbCell::BeginRename()
{
    // Refused while an edit is open, without an entry, and in size 0, which shows no name to edit.
    if (m_edit || !m_node || CurrentSizeIndex() == 0) return FALSE;
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    RECT r = labelRect(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    r.left -= 1;
    r.right += 1;
    if (CurrentSizeIndex() != 1) r.bottom += 1;
    // Cleared for each edit, so an earlier Escape cannot discard the name typed this time.
    m_renameCancelled = false;
    // Enter gives the focus back to the cell, which ends the rename; Escape
    // cancels it (1128).
    if (!m_editCtrl.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL, r, this, kRenameEditId))
        return FALSE;
    // A non-null m_edit is what marks a rename as open, so it is set only once the edit exists.
    // The edit gets the full m_name, not the shortened caption.
    m_edit = m_editCtrl.m_hWnd;
    ::SetWindowTextA(m_edit, m_name.c_str());
    ::SendMessageA(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    ::SendMessageA(m_edit, EM_SETSEL, 0, -1);
    ::SetFocus(m_edit);
    return TRUE;
}

void CKThumbCell::endRename()
{
    HWND edit = m_edit;
    if (!edit) return;
    // Cleared before the edit is destroyed: destroying the window that has the focus sends
    // EN_KILLFOCUS, which comes back here through onCommand and must find nothing left to end.
    m_edit = nullptr;
    if (m_renameCancelled) {
        m_renameCancelled = false;
        m_editCtrl.DestroyWindow();
        return;
    }
    char text[MAX_PATH] = {};
    ::GetWindowTextA(edit, text, sizeof text);
    m_editCtrl.DestroyWindow();
    // An empty or unchanged name is dropped. The cell does not alter its own name here; that
    // happens when Renamed is called.
    if (m_node && *text && m_name != text)
        if (ThumbCellHost* grid = host()) grid->RenameFromCell(m_node->index, m_name, text);
}

void CKThumbCell::paint(HDC target)
{
    const int size = CurrentSizeIndex();
    const CellGeometry g = CellGeometryOf(size);
    // With a shared memory DC the cell is composed off screen and copied in one step at the end,
    // which avoids flicker; without one it is drawn directly. The old font is selected back
    // because the DC outlives this call.
    HDC dc = State().memoryDC ? State().memoryDC : target;
    const int boxLeft = (g.width - g.boxWidth) / 2;
    const bool selected = m_node && (m_node->state & 2);
    RECT cell{0, 0, g.width, g.height};
    ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ oldFont = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    // LineTo leaves out its end point, which is why some of the lines below are given an end one
    // pixel farther on.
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
    if (size == 0) {
        if (selected) frame(RECT{1, 1, g.width - 1, g.height - 1}, COLOR_HIGHLIGHT);
    } else if (size == 1) {
        if (m_node) {
            if (selected)
                frame(RECT{boxLeft - 1, g.boxTop - 1, boxLeft + g.boxWidth + 1, g.boxTop + g.boxHeight + 1},
                      COLOR_HIGHLIGHT);
            SIZE s{};
            ::GetTextExtentPoint32A(dc, m_shown.c_str(), int(m_shown.size()), &s);
            // The highlight is only as wide as the caption, with a small margin, unlike the larger
            // sizes, where it fills the whole label rectangle.
            RECT label{g.width / 2 - s.cx / 2 - 1, g.height - 15, g.width / 2 + s.cx / 2 + 2, g.height - 15 + s.cy};
            if (selected) ::FillRect(dc, &label, ::GetSysColorBrush(COLOR_HIGHLIGHT));
            text(g.width / 2, g.height - 15, selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        }
    } else {
        frame(RECT{2, 2, g.width - 1, g.height - 1}, COLOR_WINDOWFRAME);
        RECT inside{4, 4, g.width - 2, g.height - 2};
        ::FillRect(dc, &inside, ::GetSysColorBrush(COLOR_BTNFACE));
        // Light edges at the left and top and dark ones at the right and bottom make the cell look
        // raised. The picture box below swaps the colours and so looks sunken.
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
    // Drawn after the frames and fills, which would otherwise cover it.
    if (!m_image.Empty()) m_image.Draw(dc, boxLeft, g.boxTop, g.boxWidth, g.boxHeight, size);
    ::SelectObject(dc, oldFont);
    if (dc != target) ::BitBlt(target, 0, 0, g.width, g.height, dc, 0, 0, SRCCOPY);
}

BOOL CKThumbCell::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The tool was added without subclassing, so the tip learns of mouse movement only from this
    // relay. It comes before the dispatch because many cases below return at once.
    if (m_tip && message >= WM_MOUSEFIRST && message <= WM_MBUTTONDBLCLK) {
        MSG relayed{m_hWnd, message, wParam, lParam, 0, {}, 0};
        ::SendMessageA(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateFocusMark(::GetParent(m_hWnd)); break;
    case WM_PAINT: *pResult = onPaint(); return TRUE;
    // Reported as erased without drawing anything, since paint fills the whole cell itself and a
    // separate erase would flicker.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case kMsgLoadThumb: *pResult = LoadThumbnail(); return TRUE;
    case kMsgCancelRename: *pResult = onCancelRename(); return TRUE;
    case WM_NOTIFY:
        if (onNotify(reinterpret_cast<NMHDR*>(lParam), pResult)) return TRUE;
        break;
    case WM_COMMAND:
        if (onCommand(wParam)) {
            *pResult = 0;
            return TRUE;
        }
        break;
    case kMsgLoadIcon: *pResult = onLoadIcon(wParam); return TRUE;
    case kMsgCacheRead: *pResult = onCacheRead(wParam); return TRUE;
    case kMsgTakeThumb: *pResult = onTakeThumb(wParam, reinterpret_cast<CKThumbImage*>(lParam)); return TRUE;
    case kMsgCacheWrite: *pResult = onCacheWrite(wParam); return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: *pResult = onButton(message, wParam, lParam); return TRUE;
    case WM_RBUTTONUP:
        // The default handling makes the WM_CONTEXTMENU that opens the cell's menu.
        onButton(message, wParam, lParam);
        *pResult = Default();
        return TRUE;
    case WM_RBUTTONDOWN: *pResult = onRightButtonDown(lParam); return TRUE;
    case WM_MOUSEMOVE: onMouseMove(wParam, lParam); return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    case WM_KEYDOWN:
    // F10 arrives as a system key, so Shift+F10 would not reach onKey without this case.
    case WM_SYSKEYDOWN:
        if (onKey(message, wParam, lParam, pResult)) return TRUE;
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    case WM_CONTEXTMENU: *pResult = onContextMenu(lParam); return TRUE;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

LRESULT CKThumbCell::onPaint()
{
    // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CKThumbCell::onCancelRename()
{
    // Taken before endRename clears m_edit: 0 when a rename was open, -1 when there was none.
    const LRESULT result = m_edit ? 0 : -1;
    if (m_edit) {
        m_renameCancelled = true;
        endRename();
    }
    return result;
}

BOOL CKThumbCell::onNotify(NMHDR* hdr, LRESULT* result)
{
    if (!hdr || hdr->code != TTN_GETDISPINFOA || !m_node) return FALSE;
    auto* di = reinterpret_cast<NMTTDISPINFOA*>(hdr);
    // Kept in a member because the tip gets only a pointer and reads the text after this handler
    // has returned. Ctrl counts as it is when the tip asks, not when the pointer came over the
    // cell.
    m_tipText = CellTooltipText(*m_node, (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
    di->lpszText = const_cast<char*>(m_tipText.c_str());
    di->hinst = nullptr;
    *result = 1;
    return TRUE;
}

BOOL CKThumbCell::onCommand(WPARAM wParam)
{
    if (LOWORD(wParam) != kRenameEditId || HIWORD(wParam) != EN_KILLFOCUS) return FALSE;
    endRename();
    return TRUE;
}

// States are the node's bits: 3 is current and selected, 1 is current only. A press on an
// unselected entry acts at once, while on a selected one everything but Shift waits for the
// release, so that the whole selection can still be dragged.
LRESULT CKThumbCell::onButton(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* parent = GetParent();
    if (!parent || !m_node) return 0;
    const int index = m_node->index;
    const bool shift = (wParam & MK_SHIFT) != 0, ctrl = (wParam & MK_CONTROL) != 0;
    if (message == WM_LBUTTONDOWN) {
        parent->SetFocus();
        // The release decides by the state at the press, since the press itself may have changed
        // the node's state meanwhile.
        m_downState = m_node->state;
        m_dragArmed = true;
        // Cast to short because the coordinates are signed: a captured or relayed point left of or
        // above the cell is negative.
        m_downPoint = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        if (m_downState & 2) {
            if (shift && !ctrl) parent->PostMessage(kMsgSelectRange, WPARAM(index), 0);
        } else if (!ctrl && !shift) {
            // Sent, not posted, so the old selection is gone before the new state is passed.
            parent->SendMessage(WM_COMMAND, kCmdDeselectAll);
            parent->PostMessage(kMsgPassState, WPARAM(index), 3);
        } else if (ctrl && shift) {
            parent->PostMessage(kMsgAddRange, WPARAM(index), 0);
        } else if (shift) {
            parent->PostMessage(kMsgSelectRange, WPARAM(index), 0);
        }
    } else if (message == WM_LBUTTONUP) {
        m_dragArmed = false;
        // A click with Shift leaves the anchor where it was, so several ranges in a row can start
        // from the same entry.
        if (!shift) parent->SendMessage(kMsgSetAnchor, WPARAM(index));
        if (!ctrl && !shift && (m_downState & 2)) {
            parent->SendMessage(WM_COMMAND, kCmdDeselectAll);
            parent->PostMessage(kMsgPassState, WPARAM(index), 3);
            // A release on the name of an entry that was selected renames it.
            if (CurrentSizeIndex() > 0) {
                HDC dc = ::GetDC(m_hWnd);
                HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
                const RECT label = labelRect(dc);
                ::SelectObject(dc, old);
                ::ReleaseDC(m_hWnd, dc);
                const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
                if (::PtInRect(&label, at)) BeginRename();
            }
        } else if (ctrl && !shift) {
            // Ctrl toggles the selection and makes the entry current either way: a press on state
            // 3 gives 1, a press on state 0 gives 3.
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
        // A state below 2 means not selected, so the entry becomes the only selected one; a
        // selected entry keeps the whole selection for the menu. Both messages are sent, so this
        // is settled before the default handling asks for the menu.
        if (m_node->state < 2) {
            parent->SendMessage(WM_COMMAND, kCmdDeselectAll);
            parent->SendMessage(kMsgPassState, WPARAM(index), 3);
        }
    }
    return 0;
}

// Arms a drag as the left button does; the selection itself is changed only on release or when the
// drag starts.
LRESULT CKThumbCell::onRightButtonDown(LPARAM lParam)
{
    m_downState = m_node ? m_node->state : 0;
    m_dragArmed = true;
    m_downPoint = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
    return 0;
}

void CKThumbCell::onMouseMove(WPARAM wParam, LPARAM lParam)
{
    // Past 5 pixels from the press the entry (selected first, when it was
    // not) is dragged with the selection.
    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    if (!m_dragArmed || !(wParam & (MK_LBUTTON | MK_RBUTTON)) || !IsDragDistance(m_downPoint, at)) return;
    // One press starts at most one drag, however far the pointer moves on.
    m_dragArmed = false;
    if (CWnd* parent = GetParent(); parent && m_node) {
        // Sent before the drag is posted, so the entry under the pointer already belongs to the
        // selection being dragged.
        if (m_downState <= 1) parent->SendMessage(kMsgPassState, WPARAM(m_node->index), 3);
        parent->PostMessage(kMsgBeginDrag, WPARAM(at.x), LPARAM(at.y));
    }
}

// Plain keys are handed to the grid, since moving about and commands concern all of its cells.
// System keys other than Shift+F10 return FALSE and get the default handling.
BOOL CKThumbCell::onKey(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
        // A position of -1 is how a menu asked for from the keyboard is marked; onContextMenu
        // tests for it.
        PostMessage(WM_CONTEXTMENU, WPARAM(m_hWnd), LPARAM(-1));
    } else if (message == WM_KEYDOWN) {
        if (CWnd* parent = GetParent()) parent->SendMessage(message, wParam, lParam);
    } else {
        return FALSE;
    }
    *result = 0;
    return TRUE;
}

LRESULT CKThumbCell::onContextMenu(LPARAM lParam)
{
    // From the keyboard (-1) at the cell's corner moved by 5, 5.
    const POINT at =
        lParam == LPARAM(-1) ? KeyboardMenuPoint(m_hWnd) : POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
    // The commands go to the main window, which hands them to its active
    // view: the file view that opened the menu is made that view first.
    CWnd* grid = GetParent();
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd())) {
        if (auto* view = grid ? DYNAMIC_DOWNCAST(CView, grid->GetParent()) : nullptr;
            view && frame->GetActiveView() != view) {
            frame->SetActiveView(view);
            // Making a view active can move the focus to the view itself, so it is put back on the
            // grid.
            grid->SetFocus();
        }
        // The frame is the menu's owner, so without an MFC frame window as main window no menu
        // opens.
        TrackContextMenu(IDR_MENU_CELL, frame->m_hWnd, at);
    }
    return 0;
}

ThumbCellHost* CKThumbCell::host() const
{
    // Null when there is no parent or it does not implement the interface, so callers test the
    // result before use.
    return dynamic_cast<ThumbCellHost*>(GetParent());
}

} // namespace kme
