// The file view (see file_view.h).
#include "views/file_view.h"

#include "common/browser_state.h"
#include "common/utilities.h"
#include "document/doc.h"
#include "views/file_table.h"
#include "res/resource.h"

#include "mfc/app.h"

#include <algorithm>

namespace kme {

namespace {

// The commands the grid carries out itself.
bool forGrid(UINT id)
{
    // OnCmdMsg posts these to the grid window. A new command of the grid has to be added here, or
    // it takes the normal command routing instead.
    switch (id) {
    case 42054:
    case 42051:
    case 42122:
    case 42011:
    case 42053:
    case 42050:
    case 42055:
    case 1227:
    case 42029:
    case 42030:
    case 42034:
    case 42061:
    case 42060:
    case 42126:
    case 42129:
    case 42127: return true;
    default: return false;
    }
}

} // namespace

IMPLEMENT_DYNCREATE(CKFileView, CView)

CKFileView::CKFileView() = default;

// Runs before m_thumbs frees the grid, so the document is not left with a pointer to it. A
// document that already shows another grid is left alone.
CKFileView::~CKFileView()
{
    if (CKMExplorerDoc* doc = TheDocument(); doc && m_thumbs && doc->Thumbnails() == m_thumbs.get())
        doc->SetThumbnails(nullptr);
}

// For a pane of 1000 x 900 and cells of 50 x 40, there are 20 columns and 130 / 20 = 6 rows, so
// the grid is 240 high and shows 120 cells. Large cells usually reach the pane's height first, and
// that is the limit. The lower bounds of 1 prevent a division by zero and keep at least one row.
int CKFileView::GridHeight(int width, int height, int cellWidth, int cellHeight)
{
    const int columns = std::max(width / std::max(cellWidth, 1), 1);
    const int rows = std::max(kCellsInView / columns, 1);
    return std::min(height, rows * cellHeight);
}

// Keeps the grid at the top over the full width of the pane. The height depends on the cell size
// as well as on the pane, so it is worked out anew on each call.
void CKFileView::placeGrid()
{
    if (!m_thumbs || !m_thumbs->m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    const int h = GridHeight(r.Width(), r.Height(), m_thumbs->CellWidth(), m_thumbs->CellHeight());
    m_thumbs->MoveWindow(0, 0, r.Width(), h);
}

// Paints what the grid leaves free. WM_ERASEBKGND is answered without erasing, so this strip has
// to be covered here in full.
void CKFileView::OnDraw(HDC dc)
{
    if (!m_thumbs || !m_thumbs->m_hWnd) return;
    CRect r, grid;
    GetClientRect(&r);
    m_thumbs->GetWindowRect(&grid);
    int y = grid.Height();
    if (y >= r.Height()) return;
    // The gap below the grid is a separator.
    const int colours[5] = {COLOR_BTNFACE, COLOR_BTNHIGHLIGHT, COLOR_BTNFACE, COLOR_BTNSHADOW, -1};
    // One line of a pixel for each entry, where -1 stands for black, which is no system colour
    // index. Below a grid 240 high they fill y = 240 to 244, and the plain face colour starts at
    // 245.
    for (int c : colours) {
        RECT line{0, y, r.right, y + 1};
        ::FillRect(dc, &line, c < 0 ? static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)) : ::GetSysColorBrush(c));
        ++y;
    }
    RECT rest{0, y, r.right, r.bottom};
    ::FillRect(dc, &rest, ::GetSysColorBrush(COLOR_BTNFACE));
}

BOOL CKFileView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // Rename: in a cell's label, which size 0 does not show.
    if (nCode == CN_UPDATE_COMMAND_UI && nID == 42011) {
        // Also needs a current file, since Rename acts on that one.
        static_cast<CCmdUI*>(pExtra)->Enable(Settings().previewSize != 0 && Shared().current.load() != nullptr);
        return TRUE;
    }
    // With pHandlerInfo set, the caller is merely asking who would handle the command, so nothing
    // may be carried out.
    if (nCode == CN_COMMAND && !pHandlerInfo && m_thumbs && m_thumbs->m_hWnd) {
        if (forGrid(nID)) {
            m_thumbs->PostMessage(WM_COMMAND, nID);
            return TRUE;
        }
        // These go to the table, the master of the selection; its change notifications then bring
        // the thumbnails into line.
        if (nID == kCmdDeselectAll || nID == kCmdInvertSelection || nID == kCmdSelectAll) {
            if (CKMExplorerDoc* doc = TheDocument())
                if (CKFileTableView* table = doc->TableView()) {
                    if (nID == kCmdDeselectAll)
                        table->DeselectAll();
                    else if (nID == kCmdSelectAll)
                        table->SelectAll();
                    else
                        table->InvertSelection();
                }
            return TRUE;
        }
        // Ends these commands here without any effect; the base class does not get to route them.
        if (nID >= 57634 && nID <= 57637) return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CKFileView::PreTranslateMessage(MSG* pMsg)
{
    // With an empty grid the keys take their normal way.
    if (pMsg->message == WM_KEYDOWN && m_thumbs && m_thumbs->Count() > 0) {
        switch (pMsg->wParam) {
        case VK_RETURN:
            if (CKMExplorerDoc* doc = TheDocument()) doc->OpenCurrent();
            return TRUE;
        case VK_ESCAPE: m_thumbs->PostMessage(WM_COMMAND, kCmdDeselectAll); return TRUE;
        case 'A':
            // Ctrl+A selects every file, as Select All; in a rename's edit
            // it is the edit's own.
            if (!IsCtrlAlone()) break;
            // The grid and its direct children count as the grid; a window nested deeper keeps the
            // key.
            if (pMsg->hwnd != m_thumbs->m_hWnd && ::GetParent(pMsg->hwnd) != m_thumbs->m_hWnd) break;
            m_thumbs->PostMessage(WM_COMMAND, kCmdSelectAll);
            return TRUE;
        case VK_DELETE:
            // As File > Delete: into the trash, for good with Shift. Not in a
            // rename's edit, whose own key it is.
            if (pMsg->hwnd != m_thumbs->m_hWnd && ::GetParent(pMsg->hwnd) != m_thumbs->m_hWnd) break;
            m_thumbs->PostMessage(WM_COMMAND, (::GetKeyState(VK_SHIFT) & 0x8000) ? 42030 : 42029);
            return TRUE;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        // The grid moves its own selection by the key code, and the key goes no further.
        case VK_DOWN: m_thumbs->KeySelect(UINT(pMsg->wParam)); return TRUE;
        default: break;
        }
    }
    return CView::PreTranslateMessage(pMsg);
}

BOOL CKFileView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    // The base class goes first, and its refusal (-1) stands. The grid needs this window as its
    // parent, and the document learns of the grid only once its window exists.
    case WM_CREATE: {
        const BOOL handled = CView::OnWndMsg(message, wParam, lParam, pResult);
        if (handled && *pResult == -1) return TRUE;
        m_thumbs = std::make_unique<CKThumbnailWnd>();
        CRect r;
        GetClientRect(&r);
        // A result of -1 makes the creation of the view fail too, so there is no file view without
        // a grid.
        if (!m_thumbs->CreateGrid(this, r, 10)) {
            *pResult = -1;
            return TRUE;
        }
        if (CKMExplorerDoc* doc = TheDocument()) doc->SetThumbnails(m_thumbs.get());
        placeGrid();
        // When the base class did not handle the message it may have left no result, so success is
        // set here.
        if (!handled) *pResult = 0;
        return TRUE;
    }
    case WM_SIZE: {
        const BOOL handled = CView::OnWndMsg(message, wParam, lParam, pResult);
        placeGrid();
        // The separator moves with the grid's lower edge, so the whole pane is painted again.
        Invalidate();
        return handled;
    }
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_MOUSEWHEEL:
        // The wheel turns the grid even when the message arrives at the pane.
        if (m_thumbs && m_thumbs->m_hWnd) *pResult = m_thumbs->SendMessage(message, wParam, lParam);
        return TRUE;
    case WM_DESTROY:
        // The document lets go of the grid before its window is destroyed. The object itself lives
        // on until the view's destructor.
        if (CKMExplorerDoc* doc = TheDocument(); doc && doc->Thumbnails() == m_thumbs.get())
            doc->SetThumbnails(nullptr);
        if (m_thumbs && m_thumbs->m_hWnd) m_thumbs->DestroyWindow();
        break;
    default: break;
    }
    return CView::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace kme
