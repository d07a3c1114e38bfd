// The thumbnail grid: its nodes and cells, layout, scrolling, selection
// and messages (see thumbnails.h); its commands are in
// thumb_grid_commands.cpp, the players of files played whole in
// thumb_players.cpp.
#include "views/thumbnails.h"

#include "common/focus_mark.h"
#include "common/browser_state.h"
#include "common/file_drag.h"
#include "common/utilities.h"
#include "document/doc.h"
#include "document/listing_thread.h"
#include "res/resource.h"
#include "views/file_table.h"

#include "kbl32c.h"
#include "mfc/app.h"
#include "win/sync.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kme {

namespace {

// Keeps the entries in a doubly linked list of nodes and shows them through a fixed pool of child
// windows, lent only to nodes whose place lies in the view. layout lends and takes back these
// cells after each change of scroll position or size. A separate reader thread walks the nodes, so
// onReaderControl ends it before nodes are freed or a new reader starts. Keys and range messages
// change the selection through the table view, while SetItemState updates node, totals and cell.
// ThumbSection() guards the list; Shared() holds the current node and the totals.
constexpr UINT kTimerId = 1;

// Cuts the text to capacity - 1 characters and takes null as empty. The capacity must be at least
// 1.
void copyText(char* out, size_t capacity, const char* text)
{
    std::strncpy(out, text ? text : "", capacity - 1);
    // strncpy writes no closing NUL when the text fills the space it was given.
    out[capacity - 1] = 0;
}

// Serves what other threads send to this one while it waits for a thread.
void waitServing(HANDLE thread)
{
    // Peeking lets messages sent by other threads be handled while posted ones stay queued.
    // Without it, a thread blocked in SendMessage to this one would never end, and both would wait
    // for each other.
    while (::WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) {
        MSG m;
        ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD);
    }
}

} // namespace

// The cell size is needed before any layout, because the column and row counts divide by it.
CKThumbnailWnd::CKThumbnailWnd()
{
    const CellGeometry g = CellGeometryOf(CurrentSizeIndex());
    m_cellWidth = g.width;
    m_cellHeight = g.height;
}

CKThumbnailWnd::~CKThumbnailWnd()
{
    // The window goes first, so that WM_DESTROY stops the reader and returns the cells while they
    // still exist. It must happen in this destructor, since in the base class's the message would
    // no longer reach onDestroy.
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

// At least 1 even for an empty client area, so callers can divide by it. A width of 500 with cells
// of 120 gives 4.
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

// Rows are rounded up, as a row cut off at the bottom needs cells too, and columns down. An area
// of 350 by 250 with cells of 100 by 100 gives 3 rows of 3, so 9 cells.
int CKThumbnailWnd::CellCapacity(int width, int height) const
{
    return ((height + m_cellHeight - 1) / m_cellHeight) * std::max(width / m_cellWidth, 1);
}

// Works together with the page size set in updateScrollRange. With 50 entries in 4 columns there
// are 13 rows; 5 visible rows leave 8, and the 3 added make 11.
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
    // Windows lets the thumb reach nMax - nPage + 1. For a maximum of 11 and 5 visible rows the
    // page is 4 and the last position 8, which puts row 13 at the bottom.
    si.nPage = UINT(std::max(VisibleRows() - 1, 0));
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

// Gives the cell's corner in client coordinates, or (-1, -1) if that corner is out of view; a cell
// cut off at the bottom still counts as visible. With 4 columns, cells of 120 by 100 and scroll
// row 1, index 9 lies at (120, 100).
POINT CKThumbnailWnd::positionOf(int index) const
{
    const int columns = Columns();
    POINT p{(index % columns) * m_cellWidth, (index / columns - m_scroll) * m_cellHeight};
    CRect r;
    GetClientRect(&r);
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return POINT{-1, -1};
    return p;
}

// Searches by the stored index, so the cost grows with the list. The lock ends on return, and the
// pointer holds only until the node is deleted or the list cleared.
ThumbNode* CKThumbnailWnd::NodeAt(int index) const
{
    std::lock_guard lock(ThumbSection());
    for (ThumbNode* n = m_first; n; n = n->next)
        if (n->index == index) return n;
    return nullptr;
}

// Null means that the whole pool is in use; the node then goes without a cell until a later layout
// finds one.
CKThumbCell* CKThumbnailWnd::freeCell() const
{
    for (CKThumbCell* c : m_cells)
        if (c && c->m_hWnd && !c->InUse()) return c;
    return nullptr;
}

void CKThumbnailWnd::layout(bool backwards)
{
    {
        std::lock_guard lock(ThumbSection());
        std::vector<ThumbNode*> order;
        for (ThumbNode* n = m_first; n; n = n->next) order.push_back(n);
        // When the view scrolls up, the cells move down. Starting from the end moves the lowest
        // first, so that each finds its new place already vacated.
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
                entering.push_back(n);
            }
        }
        for (ThumbNode* n : entering) {
            if (CKThumbCell* c = freeCell()) {
                // The place is worked out again because the first pass kept only the nodes.
                const POINT p = positionOf(n->index);
                c->SetItem(n->path, p.x, p.y, m_font, n);
                n->cell = c;
            }
        }
    }
    // Runs after the lock is released, since a restart waits for the reader to end. A finished
    // reader is replaced at once; one still at work is left alone, and the pending mark makes
    // RestartIfPending look again.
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

// Breaks off a load in progress, raises the finished mark and waits until the thread has really
// ended; only then is its object deleted. The thread is never killed, and messages it sends here
// are still served during the wait.
void CKThumbnailWnd::stopReader()
{
    if (!m_reader) return;
    while (ReaderRunning()) {
        KBLBreakLoad();
        m_reader->m_finished = true;
        MSG m;
        for (int i = 0; i < 20 && ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD); ++i) {}
        waitServing(m_reader->m_hThread);
    }
    delete m_reader;
    m_reader = nullptr;
}

void CKThumbnailWnd::startReader()
{
    // With no reader left the mark is down whoever raised it (the listing
    // raises it before it asks for a reader); a new reader raises it again.
    Shared().readerRunning = 0;
    if (!m_first) return;
    // The reader gives way while the folder is still being read and gets the highest priority
    // afterwards.
    const int priority = Shared().folderReading ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_TIME_CRITICAL;
    // Created suspended, so that the owner, the first node, m_reader and the running mark are all
    // set before its first instruction.
    auto* reader =
        static_cast<CThreadReadImage*>(AfxBeginThread(RUNTIME_CLASS(CThreadReadImage), priority, 0, CREATE_SUSPENDED));
    if (!reader) return;
    // Otherwise the thread object would delete itself at its end, leaving m_reader and its handle
    // dangling for ReaderRunning and stopReader.
    reader->m_bAutoDelete = FALSE;
    reader->m_owner = this;
    reader->m_currentNode = m_first;
    m_reader = reader;
    Shared().readerRunning = 1;
    reader->ResumeThread();
}

// Frees each node and hands its cell back to the pool. The reader must have been stopped, as both
// callers do. The selected count and bytes are not reset here.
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
    m_anchor = -1;
    m_scroll = 0;
    Shared().current = nullptr;
    m_stopReading = false;
    // The list may be cleared without a window, which then has no scroll bar to set.
    if (m_hWnd) updateScrollRange();
}

// Appends an entry and returns its index, which is the count before it was added. The optional
// flag tells whether it received a cell at once.
int CKThumbnailWnd::AddItem(const FileItemRecord& item, bool* visible)
{
    auto* node = new ThumbNode;
    node->index = m_count;
    copyText(node->path, sizeof node->path, item.path);
    copyText(node->name, sizeof node->name, item.name);
    node->size = item.size;
    node->kind = item.kind;
    node->state = Shared().selectNewFiles ? 2 : 0;
    // A node that starts out selected is counted here, as SetItemState counts only changes.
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
        // The node is complete, cell included, before it is linked, so another thread walking the
        // list under the lock never meets a half-filled one.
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
    if (!Shared().current.load()) {
        // Posted, so the node may be gone by the time it is handled; onMakeCurrent checks for
        // that.
        PostMessage(kMsgMakeCurrent, reinterpret_cast<WPARAM>(node));
        m_anchor = 0;
    }
    if (visible) *visible = shown;
    return node->index;
}

// Moves state bit 1 from the old current node to the new one and wipes the frame off the old cell.
// Bit 2, the selection, is untouched. Null leaves no entry current.
void CKThumbnailWnd::makeCurrent(ThumbNode* node)
{
    ThumbNode* before = static_cast<ThumbNode*>(Shared().current.load());
    if (before == node) return;
    if (before) before->state &= ~1;
    if (before && before->cell) before->cell->EraseMarquee();
    if (node) node->state |= 1;
    Shared().current = node;
}

// Bit 1 of the state makes the entry current and scrolls to it, bit 2 selects it. An unknown index
// or an unchanged state does nothing.
void CKThumbnailWnd::SetItemState(int index, int state)
{
    ThumbNode* node = NodeAt(index);
    if (!node || node->state == state) return;
    if (state & 1) {
        makeCurrent(node);
        scrollToItem(index);
    }
    // Values above 3 only move the current mark. KeySelect passes 5, which is 4 + 1: the entry
    // becomes current and scrolls into view while its selection and the totals stay.
    if (state > 3) return;
    // The totals change only when the selection really flips, so repeating a state cannot count an
    // entry twice.
    const bool was = (node->state & 2) != 0, now = (state & 2) != 0;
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
    // The picture stays; a cell taken anew would wait for a reader that is not running.
    if (CKThumbCell* c = node->cell) c->Renamed(node->path);
}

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

// Asks for a new reader only if some shown cell still lacks its picture. The pending mark is
// dropped in either case.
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

void CKThumbnailWnd::scrollTo(int row)
{
    row = std::clamp(row, 0, ScrollMaximum());
    if (row == m_scroll) return;
    const bool up = row < m_scroll;
    // Must be set before layout, because positionOf subtracts it from each row.
    m_scroll = row;
    ::SetScrollPos(m_hWnd, SB_VERT, row, TRUE);
    layout(up);
}

// Does nothing when the cell is wholly visible. Otherwise the entry's row becomes the top one, as
// far as the scroll range allows: index 9 in 4 columns goes to row 2.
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

void CKThumbnailWnd::SetPreviewSize(int size)
{
    Settings().previewSize = std::clamp(size, 0, 4);
    const CellGeometry g = CellGeometryOf(Settings().previewSize);
    m_cellWidth = g.width;
    m_cellHeight = g.height;
    updateScrollRange();
    // The first entry with a cell is noted before the new layout shifts the cells, so that it can
    // stay in view. If it is entry 12 and the columns drop from 4 to 3, the top row becomes 4.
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

// Moves from the current entry, or from 0 if there is none, and lets the table view carry out the
// selection. Nothing happens without entries or a table.
void CKThumbnailWnd::KeySelect(UINT key)
{
    if (!m_count) return;
    ThumbNode* current = static_cast<ThumbNode*>(Shared().current.load());
    const int at = current ? current->index : 0;
    const int columns = Columns(), page = columns * VisibleRows();
    int target = at;
    switch (key) {
    case VK_RIGHT: target = at + 1; break;
    case VK_LEFT: target = at - 1; break;
    case VK_DOWN: target = at + columns; break;
    case VK_UP: target = at - columns; break;
    case VK_NEXT: target = std::min(at + page, m_count - 1); break;
    case VK_PRIOR: target = std::max(at - page, 0); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = m_count - 1; break;
    default: return;
    }
    // Single steps out of the list are ignored, whereas page keys were already held to its ends.
    // With 10 entries in 4 columns, Down from 7 would give 11 and does nothing, but Page Down
    // stops at 9.
    if (target < 0 || target >= m_count) return;
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    CKMExplorerDoc* d = doc();
    CKFileTableView* table = d ? d->TableView() : nullptr;
    if (!table) return;
    if (!shift) {
        // Without Shift the anchor follows the target; with Shift it stays, so that a range can
        // grow and shrink around it.
        m_anchor = target;
        // Ctrl alone moves the current mark and keeps the selection: a selected target stays
        // selected with 3, an unselected one gets 1.
        if (ctrl) {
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

void CKThumbnailWnd::SlideShowNextFolder()
{
    if (CKMExplorerDoc* d = doc()) d->FollowSlideShow();
}

void CKThumbnailWnd::PrintNextFolder()
{
    if (CKMExplorerDoc* d = doc()) d->FollowPrint();
}

BOOL CKThumbnailWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (message) {
    case WM_CREATE:
        // The base class handles creation first; onCreate then adds the child windows.
        if (!CWnd::OnWndMsg(message, wParam, lParam, pResult)) *pResult = Default();
        onCreate();
        return TRUE;
    case WM_DESTROY: onDestroy(); break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateFocusMark(m_hWnd); break;
    case WM_SIZE:
        updateScrollRange();
        // Posted, so the cells are moved after the sizing is over.
        PostMessage(kMsgLayout, 0);
        break;
    case WM_PAINT: onPaint(); return TRUE;
    // Reports the background as erased; onPaint fills it, which spares a second fill.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_VSCROLL: onScroll(wParam); return TRUE;
    case WM_MOUSEWHEEL: {
        const short delta = short(HIWORD(wParam));
        // Each wheel message scrolls one row, however large its delta is.
        SendMessage(WM_VSCROLL, delta < 0 ? SB_LINEDOWN : SB_LINEUP);
        return TRUE;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (onKey(message, wParam)) return TRUE;
        break;
    case WM_LBUTTONDOWN: SetFocus(); return TRUE;
    case WM_TIMER: onTimer(); return TRUE;
    case WM_COMMAND: onCommand(LOWORD(wParam)); return TRUE;
    case kMsgLayout: layout(wParam == 1); return TRUE;
    case kMsgReaderControl: onReaderControl(wParam, lParam); return TRUE;
    case kMsgMakeCurrent: onMakeCurrent(reinterpret_cast<ThumbNode*>(wParam)); return TRUE;
    case kMsgPassState: onPassState(int(wParam), UINT(lParam)); return TRUE;
    case kMsgSelectRange:
    case kMsgAddRange: onRange(message, int(wParam)); return TRUE;
    case kMsgSetAnchor: m_anchor = int(wParam); return TRUE;
    case kMsgRowInfo: onRowInfo(int(wParam)); return TRUE;
    case kMsgScrollTo: scrollToItem(int(wParam)); return TRUE;
    case kMsgSlideShowFolder: SlideShowNextFolder(); return TRUE;
    case kMsgPrintShowFolder: PrintNextFolder(); return TRUE;
    case kMsgBeginDrag: onBeginDrag(); return TRUE;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CKThumbnailWnd::onCreate()
{
    m_font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The cells' tips are several lines, drawn by the browser's own tip.
    m_tip = m_tipWindow.CreateTip(this) ? m_tipWindow.m_hWnd : nullptr;
    // The whole pool is made once, hidden and outside the client area. Later scrolling only moves
    // and refills these windows.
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
}

// The reader must end before clearList frees the nodes it walks. The list goes next, while the
// cells it releases still exist.
void CKThumbnailWnd::onDestroy()
{
    stopReader();
    Shared().readerRunning = 0;
    clearList();
    KillTimer(kTimerId);
    if (m_tipWindow.m_hWnd) m_tipWindow.DestroyWindow();
    if (CKMExplorerDoc* d = doc()) d->CloseJobs();
    // The user may have closed the player already, so the stored handle is tested before use.
    if (m_player && ::IsWindow(m_player)) ::DestroyWindow(m_player);
    m_player = nullptr;
    m_tip = nullptr;
}

void CKThumbnailWnd::onPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    ::FillRect(dc, &ps.rcPaint, ::GetSysColorBrush(COLOR_WINDOW));
    ::EndPaint(m_hWnd, &ps);
}

void CKThumbnailWnd::onScroll(WPARAM wParam)
{
    int row = m_scroll;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: row -= 1; break;
    case SB_LINEDOWN: row += 1; break;
    case SB_PAGEUP: row -= VisibleRows(); break;
    case SB_PAGEDOWN: row += VisibleRows(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: row = int(HIWORD(wParam)); break;
    case SB_TOP: row = 0; break;
    case SB_BOTTOM: row = ScrollMaximum(); break;
    default: return;
    }
    // The row may lie outside the range here, for instance -1 after a line up at the top; scrollTo
    // clamps it.
    scrollTo(row);
}

BOOL CKThumbnailWnd::onKey(UINT message, WPARAM wParam)
{
    // Shift+F10 opens the current entry's menu at its cell.
    if (wParam == VK_F10 && (::GetKeyState(VK_SHIFT) & 0x8000)) {
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->cell)
            n->cell->PostMessage(WM_CONTEXTMENU, WPARAM(n->cell->m_hWnd), LPARAM(-1));
        return TRUE;
    }
    // Other system keys go on to the default handling, which keeps Alt combinations working.
    if (message == WM_SYSKEYDOWN) return FALSE;
    KeySelect(UINT(wParam));
    return TRUE;
}

void CKThumbnailWnd::onTimer()
{
    // The current entry's frame moves while the file view is the frame's
    // active view.
    auto* n = static_cast<ThumbNode*>(Shared().current.load());
    if (!n || !n->cell) return;
    auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
    CView* active = frame ? frame->GetActiveView() : nullptr;
    if (active && active == GetParent()) {
        n->cell->DrawMarquee(m_tick);
        // The phase runs 0, 1, 2 and starts over, so at 200 ms a tick the frame repeats every 600
        // ms.
        m_tick = (m_tick + 1) % 3;
    } else {
        n->cell->PausePlayback();
    }
}

// Each request first ends the reader, because what follows frees nodes or starts a new reader.
// Stopping, clearing and starting must therefore go through this message.
void CKThumbnailWnd::onReaderControl(WPARAM request, LPARAM lParam)
{
    stopReader();
    if (request != kReaderStart) Shared().readerRunning = 0;
    switch (request) {
    case kReaderStart: startReader(); break;
    case kReaderClear: clearList(); break;
    case kReaderDelete: deleteSelected(UINT(lParam)); break;
    case kReaderClose:
    case kReaderEndSession:
        clearList();
        // Posted once the list is empty, so the main window finishes closing after this handler
        // has returned. The request travels along to tell a close from the end of the session.
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(kMsgFinishClose, request, 0);
        break;
    default: break;
    }
}

void CKThumbnailWnd::onMakeCurrent(ThumbNode* wanted)
{
    // Posted: the list may have been emptied since, taking the node along.
    bool listed = false;
    {
        std::lock_guard lock(ThumbSection());
        for (ThumbNode* n = m_first; n && !listed; n = n->next) listed = n == wanted;
    }
    // The pointer is only compared until it is found in the list, so a freed node is not touched.
    // Null is let through and clears the current entry.
    if (listed || !wanted) makeCurrent(wanted);
}

void CKThumbnailWnd::onPassState(int index, UINT state)
{
    if (CKFileTableView* table = doc() ? doc()->TableView() : nullptr) table->SetState(index, state);
}

// Orders the ends of the range between the anchor and the index. Anchor 5 and index 2 give 2 to 5;
// without an anchor (-1) both ends are the index itself.
void CKThumbnailWnd::onRange(UINT message, int index)
{
    CKFileTableView* table = doc() ? doc()->TableView() : nullptr;
    if (!table) return;
    const int a = std::min(index, m_anchor < 0 ? index : m_anchor);
    const int b = std::max(index, m_anchor);
    if (message == kMsgSelectRange)
        table->SelectRange(a, b);
    else
        table->AddRange(a, b);
}

// Opens the file only if the table still lacks the row's information. If reading fails, the row
// stays as it is.
void CKThumbnailWnd::onRowInfo(int index)
{
    if (CKFileTableView* table = doc() ? doc()->TableView() : nullptr)
        if (ThumbNode* node = NodeAt(index); node && table->NeedsInfo(node->index)) {
            FileInfoRecord info{};
            if (KBLGetInfoFile(node->path, &info)) table->SetInfo(node->index, info);
        }
}

void CKThumbnailWnd::onBeginDrag()
{
    // The selected files (folders too) leave by a drag; a move's files are
    // gone from the folder, which the watcher lists again.
    std::vector<std::string> files;
    {
        // The paths are copied under the lock, and the drag then runs without it, however long the
        // user takes.
        std::lock_guard lock(ThumbSection());
        for (ThumbNode* n = m_first; n; n = n->next)
            if (n->state & 2) files.emplace_back(n->path);
    }
    DragFiles(files);
}

// Returns copies of the paths in list order. Folders are left out even when selected, unlike in
// onBeginDrag.
std::vector<std::string> CKThumbnailWnd::ListedFiles(bool selectedOnly) const
{
    std::vector<std::string> files;
    std::lock_guard lock(ThumbSection());
    for (ThumbNode* n = m_first; n; n = n->next)
        if (n->kind != kKindFolder && (!selectedOnly || (n->state & 2))) files.emplace_back(n->path);
    return files;
}

BOOL CKThumbnailWnd::PrintJobOpen() const
{
    CKMExplorerDoc* d = doc();
    return d && d->PrintJobOpen();
}

void CKThumbnailWnd::CancelPrintJob()
{
    if (CKMExplorerDoc* d = doc()) d->CancelPrintJob();
}

} // namespace kme
