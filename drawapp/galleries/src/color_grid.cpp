// The colour grid over the gallery item list.
#include "galleries/color_grid.h"

#include "kmf/document/kw_doc.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cstdio>

namespace {

// Filled by SetColorGridServices. The callbacks may be empty, so each one is tested before it is
// called.
ColorGridServices g_services;

CString loadText(UINT id, const char* fallback)
{
    CString s;
    if (!s.LoadString(id) || s.IsEmpty()) s = fallback;
    return s;
}

} // namespace

void SetColorGridServices(const ColorGridServices* services)
{
    // The struct is copied, so the caller's own need not outlive the call; null puts back a
    // default-built set.
    g_services = services ? *services : ColorGridServices{};
}

const ColorGridServices& ColorGridServicesOf()
{
    return g_services;
}

CColorsGalleryView::CColorsGalleryView() : m_dropTarget(this)
{
    m_nCount = 0;
    m_nHGap = m_nVGap = 1;
    m_nItemWidth = m_nItemHeight = 12;
    m_nSelected = -1;
    m_bGrid = TRUE;
}

CColorsGalleryView::~CColorsGalleryView() = default;

// Maps a grid cell to a palette entry. The no-colour cell, when present, takes cell 0 and shifts
// the rest by one, so m_bNoColorCell must be exactly 0 or 1: with it set, cell 3 gives entry 2 and
// cell 0 gives -1, hence null. Callers must test for null.
CColor* CColorsGalleryView::entryOf(int cell) const
{
    if (!m_pPalette) return nullptr;
    const int entry = cell - m_bNoColorCell;
    if (entry < 0 || entry >= int(m_pPalette->GetCount())) return nullptr;
    return m_pPalette->GetColor(entry);
}

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
namespace {

__attribute__((no_sanitize("vptr"))) auto* documentPalette(CKWDoc* doc, int n)
{
    return doc->GetPalette(n);
}

__attribute__((no_sanitize("vptr"))) int documentActivePalette(CKWDoc* doc)
{
    return int(doc->GetActivePalette());
}

__attribute__((no_sanitize("vptr"))) void deletePaletteColor(CKWDoc* doc, int palette, int position)
{
    doc->DeleteColorFromPalette(palette, position);
}

__attribute__((no_sanitize("vptr"))) void addPaletteColor(CKWDoc* doc, int palette, int position, CColor* colour)
{
    doc->AddColorToPalette(palette, position, colour);
}

} // namespace

void CColorsGalleryView::SetPalette(int n)
{
    m_nPalette = n;
    CKWDoc* doc = g_services.activeDocument ? g_services.activeDocument() : nullptr;
    m_pPalette = doc ? documentPalette(doc, n) : nullptr;
    // The extra cell counts only when there is a palette: ten colours with the no-colour cell make
    // 11, a missing document or palette makes 0.
    m_nCount = m_pPalette ? int(m_pPalette->GetCount()) + m_bNoColorCell : 0;
    Refresh();
    m_nSelected = -1;
}

// Without a document the grid keeps what it shows; emptying it is left to ClearPalette.
void CColorsGalleryView::ShowDocumentPalette()
{
    CKWDoc* doc = g_services.activeDocument ? g_services.activeDocument() : nullptr;
    if (doc) SetPalette(documentActivePalette(doc));
}

void CColorsGalleryView::ClearPalette()
{
    m_nCount = 0;
    // Dropped before Refresh, so that a repaint finds no palette to read.
    m_pPalette = nullptr;
    m_nPalette = 0;
    Refresh();
}

// Repaints just the two cells concerned, the old one first, so choosing the same cell again still
// ends highlighted. -1 clears the selection; without a window only the number is kept.
void CColorsGalleryView::SetCurSel(int n)
{
    if (m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        if (m_nSelected != -1) DrawItem(dc, m_nSelected, FALSE, TRUE);
        if (n != -1) DrawItem(dc, n, TRUE, FALSE);
        ::ReleaseDC(m_hWnd, dc);
    }
    m_nSelected = n;
}

// Unlike SetCurSel this ignores -1, so a click that hits no cell leaves the selection alone.
void CColorsGalleryView::SelectCell(int n)
{
    if (n != -1) SetCurSel(n);
}

// The 0 for a cell without an entry is also black, so a caller that must tell them apart checks
// the cell first, as report does.
COLORREF CColorsGalleryView::GetItemColor(int n) const
{
    CColor* c = entryOf(n);
    return c ? COLORREF(c->GetRGB(1)) : 0;
}

void CColorsGalleryView::SetSelectedColor(CColor* colour)
{
    if (m_nSelected == -1 || !m_pPalette || !colour) return;
    if (m_bNoColorCell && m_nSelected == 0) return;
    m_pPalette->SetColor(m_nSelected - m_bNoColorCell, colour);
    if (m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        DrawItem(dc, m_nSelected, TRUE, FALSE);
        ::ReleaseDC(m_hWnd, dc);
    }
    RebuildTooltips();
}

// With selected the surround gets the highlight colour, with erase the window colour, and with
// neither only the cell is drawn. The surround reaches one pixel beyond the cell and its fill
// covers the cell too, so the cell has to be drawn after it.
void CColorsGalleryView::DrawItem(HDC dc, int n, BOOL selected, BOOL erase)
{
    if (!m_pPalette) return;
    RECT cell = GetItemRect(n);
    if (selected || erase) {
        const COLORREF frame = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        RECT grown{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1};
        HPEN pen = ::CreatePen(PS_SOLID, 1, frame);
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(dc, grown.left, grown.top, grown.right, grown.bottom);
        HBRUSH fill = ::CreateSolidBrush(frame);
        ::FillRect(dc, &grown, fill);
        ::DeleteObject(fill);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    }
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    if (m_bNoColorCell && n == 0) {
        // LineTo leaves out its end point, so both diagonals aim one step past the corner: in a
        // cell from 1 to 13 the second runs from (1,12) toward (13,0) and its last pixel is
        // (12,1).
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        ::MoveToEx(dc, cell.left, cell.top, nullptr);
        ::LineTo(dc, cell.right, cell.bottom);
        ::MoveToEx(dc, cell.left, cell.bottom - 1, nullptr);
        ::LineTo(dc, cell.right, cell.top - 1);
        ::SelectObject(dc, oldBrush);
    } else if (CColor* c = entryOf(n)) {
        HBRUSH brush = ::CreateSolidBrush(COLORREF(c->GetRGB(1)));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        ::Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
    }
    ::SelectObject(dc, oldPen);
}

std::string CColorsGalleryView::GetItemText(int n)
{
    CColor* c = entryOf(n);
    if (!c) return std::string();
    const COLORREF rgb = COLORREF(c->GetRGB(1));
    const CString r = loadText(2198, "R"), g = loadText(2197, "G"), b = loadText(2196, "B");
    char text[128];
    // With the fallback labels 0x0080FF gives "R:255 G:128 B:0", as COLORREF keeps red in the low
    // byte. Longer labels are cut to fit the buffer.
    std::snprintf(text, sizeof text, "%s:%i %s:%i %s:%i", static_cast<const char*>(r), int(GetRValue(rgb)),
                  static_cast<const char*>(g), int(GetGValue(rgb)), static_cast<const char*>(b), int(GetBValue(rgb)));
    return text;
}

BOOL CColorsGalleryView::IsColorCellAt(int x, int y) const
{
    const int hit = HitTest(x, y);
    return hit != -1 && !(m_bNoColorCell && hit == 0);
}

// R2_NOTXORPEN with a black pen flips the pixels beneath, so a second call on the same cell
// restores them. Calls must therefore come in pairs, with no repaint of the cell between.
void CColorsGalleryView::InvertCellFrame(int n)
{
    if (!m_hWnd || n < 0) return;
    RECT r = GetItemRect(n);
    HDC dc = ::GetDC(m_hWnd);
    const int oldRop = ::SetROP2(dc, R2_NOTXORPEN);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SetROP2(dc, oldRop);
    ::ReleaseDC(m_hWnd, dc);
}

// Keeps m_nDropHover equal to the cell whose frame is now inverted, or -1. The early return
// matters: inverting the same cell again would wipe its mark while the drag rests there.
void CColorsGalleryView::TrackDropFeedback(int x, int y)
{
    const int k = HitTest(x, y);
    if (k == m_nDropHover) return;
    if (m_nDropHover != -1) InvertCellFrame(m_nDropHover);
    if (k != -1) InvertCellFrame(k);
    m_nDropHover = k;
}

void CColorsGalleryView::InsertDroppedColor(CColor* colour, BOOL noColor, CPoint client)
{
    // The mark is undone before any return or repaint below, or a later inversion would leave a
    // stray frame.
    if (m_nDropHover != -1) InvertCellFrame(m_nDropHover);
    m_nDropHover = -1;
    if (noColor || !colour || !m_pPalette) return;
    const int k = HitTest(client.x, client.y);
    if (k == -1 || (m_bNoColorCell && k == 0)) return;
    CKWDoc* doc = g_services.activeDocument ? g_services.activeDocument() : nullptr;
    if (!doc) return;
    // The palette the grid shows, which need not be the document's active one.
    const int p = m_nPalette;
    // The document is given its own copy, so the new entry does not depend on how long the dropped
    // object lives.
    auto* copy = new CColor(*colour);
    // A drag that began in this grid is a move, so the pressed entry is deleted before the copy is
    // added. With the no-colour cell present, a press on cell 5 deletes entry 4.
    if (m_bDraggingOwn)
        deletePaletteColor(doc, p, m_nPressed - m_bNoColorCell);
    else
        ++m_nCount;
    addPaletteColor(doc, p, k - m_bNoColorCell - 1, copy);
    // Fetched and counted afresh after the document's change, so that SelectCell and Refresh work
    // from the current list.
    m_pPalette = documentPalette(doc, p);
    m_nCount = m_pPalette ? int(m_pPalette->GetCount()) + m_bNoColorCell : 0;
    if (m_bSelectOnClick) SelectCell(k);
    Refresh();
    if (g_services.paletteChanged) g_services.paletteChanged();
}

void CColorsGalleryView::report(UINT message, int cell)
{
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    if (m_bNoColorCell && cell == 0) {
        ::SendMessageA(parent, message, 0, 0);
        return;
    }
    // The parent gets the address of this local, which works because SendMessage returns only
    // after the parent has handled it; a posted message would carry a dead pointer.
    COLORREF rgb = GetItemColor(cell);
    ::SendMessageA(parent, message, reinterpret_cast<WPARAM>(&rgb), 0);
}

// With m_bDragColors set, a left press on a cell only arms m_bLeftPending: moving off the cell
// turns it into a drag, and releasing before that reports a click. Without m_bDragColors the left
// press itself is reported.
BOOL CColorsGalleryView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Signed values, because with the mouse captured the pointer can lie left of the window or
    // above it.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    *pResult = 0;
    switch (message) {
    case WM_CREATE: {
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        m_dropTarget.Register(m_hWnd, 1);
        return r;
    }
    case WM_DESTROY: m_dropTarget.Revoke(); break;
    case WM_LBUTTONDOWN: {
        ::SetCapture(m_hWnd);
        if (!m_pPalette) return TRUE;
        const int hit = HitTest(x, y);
        if (m_bDragColors) {
            if (m_bSelectOnClick && m_nCount > 0) SelectCell(hit);
            if (hit != -1) {
                m_nPressed = hit;
                m_bLeftPending = 1;
            }
        } else {
            m_bShift = int(wParam & MK_SHIFT);
            if (hit != -1) report(kLeftClick, hit);
        }
        return TRUE;
    }
    case WM_RBUTTONDOWN: {
        ::SetCapture(m_hWnd);
        if (!m_pPalette) return TRUE;
        const int hit = HitTest(x, y);
        if (m_bDragColors) {
            if (m_bSelectOnClick && m_nCount > 0) SelectCell(hit);
        } else {
            m_bShift = int(wParam & MK_SHIFT);
            if (hit != -1) report(kRightClick, hit);
        }
        m_bRightPending = 1;
        return TRUE;
    }
    case WM_MOUSEMOVE:
        if (m_bLeftPending && HitTest(x, y) != m_nPressed) {
            ::ReleaseCapture();
            m_bLeftPending = 0;
            if (m_bNoColorCell && m_nPressed == 0) {
                DragColor(nullptr, nullptr);
            } else if (CColor* c = entryOf(m_nPressed)) {
                // The drag works on a copy, because a drop back on this grid deletes the palette
                // entry that c points to.
                CColor dragged(*c);
                // Set only around the drag call, so that a drop here during it counts as a move
                // and any other as an insertion.
                m_bDraggingOwn = 1;
                DragColor(&dragged, nullptr);
                m_bDraggingOwn = 0;
            }
        }
        return TRUE;
    case WM_LBUTTONUP:
        ::ReleaseCapture();
        if (m_bLeftPending) {
            m_bShift = int(wParam & MK_SHIFT);
            const int hit = HitTest(x, y);
            if (hit != -1) report(kLeftClick, hit);
        }
        m_bLeftPending = 0;
        return TRUE;
    case WM_RBUTTONUP:
        ::ReleaseCapture();
        if (m_bRightPending) {
            m_bShift = int(wParam & MK_SHIFT);
            const int hit = HitTest(x, y);
            if (hit != -1 && m_pPalette) report(kRightClick, hit);
        }
        m_bRightPending = 0;
        return TRUE;
    default: break;
    }
    return CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- drops ----

STDMETHODIMP CColorGridDropTarget::DragLeave()
{
    if (m_pOwner) m_pOwner->TrackDropFeedback(-1, -1);
    return CStyleDropTarget::DragLeave();
}

DWORD CColorGridDropTarget::GetDropEffect(POINTL* point, DWORD)
{
    if (!m_pOwner || !m_pOwner->m_hWnd || !point) return 0;
    // The drag gives screen coordinates, while the grid's hit test takes client ones.
    POINT p{point->x, point->y};
    ::ScreenToClient(m_pOwner->m_hWnd, &p);
    m_pOwner->TrackDropFeedback(p.x, p.y);
    return m_pOwner->IsColorCellAt(p.x, p.y) ? 1 : 0;
}

int CColorGridDropTarget::OnDropColor(CColor* colour, int* noColor, POINTL* point, const char*)
{
    if (!m_pOwner || !m_pOwner->m_hWnd || !point) return 0;
    POINT p{point->x, point->y};
    ::ScreenToClient(m_pOwner->m_hWnd, &p);
    m_pOwner->InsertDroppedColor(colour, noColor && *noColor, CPoint(p.x, p.y));
    return 1;
}
