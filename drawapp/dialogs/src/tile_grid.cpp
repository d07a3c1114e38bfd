// The Select Pages dialog and its tile grid (template 1823).
#include "dialogs/print_dialog.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/view.h"
#include "kmf/render/print.h"
#include "kmf/render/view_zoom.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Shows a document's first page under a grid of printer tiles and lets the user pick tiles by
// clicking. The dialog subclasses a button as the grid control, hands it the document, then the
// tile counts and the selection array. That order matters: the view needs the window, and the tile
// size needs the document and its view. Both classes work on the caller's one int array, stored
// row by row, where nonzero means selected. Clicks and the two buttons write to it, invalidate the
// control and send a new count to the dialog's label, and the painting reads it back.
constexpr int kCountLabel = 1593, kGridButton = 1594, kSelectAll = 1595, kSelectNone = 1596;
constexpr UINT kCheckerBitmap = 1031;
constexpr COLORREF kTileFrame = RGB(0, 0, 255);

// The caller owns the returned brush and has to delete it. The bitmap can go at once, because a
// pattern brush keeps its own copy of the pattern. If the bitmap resource can't be loaded, a solid
// dark blue brush takes its place.
HBRUSH checkerBrush()
{
    HBITMAP bitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kCheckerBitmap));
    if (!bitmap) return ::CreateSolidBrush(RGB(0, 0, 128));
    HBRUSH brush = ::CreatePatternBrush(bitmap);
    ::DeleteObject(bitmap);
    return brush;
}

// An empty or inverted rectangle draws nothing. paintGrid relies on this when the grid reaches up
// to or past the client edge and a margin strip has no area left.
void fillRect(HDC dc, HBRUSH brush, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top) return;
    const RECT r{left, top, right, bottom};
    ::FillRect(dc, &r, brush);
}

} // namespace

BEGIN_MESSAGE_MAP(CPageTileCtrl, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPageTileCtrl::CPageTileCtrl() = default;

CPageTileCtrl::~CPageTileCtrl()
{
    releaseView();
}

// Can be called repeatedly, since the pointer is cleared after the release. Both OnDestroy and the
// destructor use it.
void CPageTileCtrl::releaseView()
{
    if (m_pView) m_pView->Release();
    m_pView = nullptr;
}

// Binds a view of the document to this window. The pointer is stored with no AddRef here, so the
// document has to stay alive by other means until OnDestroy clears it.
void CPageTileCtrl::SetDocument(IUnknown* coreDocument)
{
    // The same document again keeps the existing view. This is also why the window must exist
    // before the first call: a document set without a window gets no view, and repeating the call
    // returns here.
    if (coreDocument == m_pDocument) return;
    releaseView();
    if (m_hWnd) Invalidate(TRUE);
    m_pDocument = coreDocument;
    if (!coreDocument || !m_hWnd) return;
    void* p = nullptr;
    if (FAILED(coreDocument->QueryInterface(IID_IMorDocumentViews, &p)) || !p) return;
    auto* views = static_cast<IMorDocumentViews*>(p);
    // If this fails the view stays null, and SetTiles then finds no mapper and leaves the page and
    // tile rectangles empty.
    if (FAILED(views->AddPaintOnHWND(&m_pView, m_hWnd, 3))) m_pView = nullptr;
    views->Release();
    if (!m_pView) return;
    // The view gets the client area less 2 pixels on each side, the same inset DrawItem uses, so
    // its zoom leaves room for the border.
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    ::InflateRect(&client, -2, -2);
    m_pView->SetClient(&client);
    m_pView->SetCurrentPage(1);
    m_pView->SetDrawState(16);
    m_pView->SetDrawStateBitsCtrlFilter(16);
}

// Measures one tile for the printer and works out where the page and the tiles lie in pixels. The
// selection array is used in place and needs at least columns * rows ints for as long as the
// control uses it. Null is allowed: the tiles then show as unselected and ignore clicks.
void CPageTileCtrl::SetTiles(HDC printer, int columns, int rows, int* selection)
{
    m_nColumns = std::max(columns, 0);
    m_nRows = std::max(rows, 0);
    m_pSelection = selection;
    // Cleared before measuring, so an early failure can't leave the cells of a previous call open
    // to clicks.
    m_nTileWidth = m_nTileHeight = 0;
    m_PageRect = RECT{};
    UpdateCount();
    IMorDocument* document = nullptr;
    if (m_pDocument && SUCCEEDED(m_pDocument->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) &&
        document) {
        RECT page{};
        document->GetPageRect(&page);
        // The print call is made only as a query for page 1 at scale 100. Its answer in
        // nTileColumn and nTileRow is used as a tile's width and height, not as a number of tiles.
        tagPRINTOPTIONS options{};
        options.dwFlags = PRINTOPT_QUERY | PRINTOPT_TILE_SIZE;
        options.nScale = 100;
        options.nFirstPage = options.nLastPage = 1;
        // A failed measure leaves no tile size: the grid then has no cells
        // a click could divide by.
        const bool measured = printer && SUCCEEDED(document->Print(printer, nullptr, &options, 0, FALSE)) &&
                              options.nTileColumn > 0 && options.nTileRow > 0;
        const LONG tileW = measured ? options.nTileColumn : 0, tileH = measured ? options.nTileRow : 0;
        // The margin around the page is a fifteenth of its longer side, rounded: a page of 210000
        // by 297000 gives 19800.
        const LONG m =
            LONG(std::max(std::labs(page.right - page.left), std::labs(page.bottom - page.top)) / 15.0 + 0.5);
        IMorMapper* mapper = nullptr;
        if (m_pView) {
            tagMORZOOMDATA zoom{};
            // The zoom has to take in the whole grid, which can be larger than the page. Two
            // columns of 200000 on that page make a width of 400000, or 439600 with both margins.
            const LONG width = measured ? m_nColumns * tileW : page.right - page.left;
            const LONG height = measured ? m_nRows * tileH : page.bottom - page.top;
            zoom.rect = RECT{page.left - m, page.top - m, page.left + width + m, page.top + height + m};
            // Zoom first, then ask for the mapper: the pixel rectangles below must match the
            // zoomed view.
            m_pView->Zoom(VIEWZOOM_RECT_TIGHT, &zoom);
            if (FAILED(m_pView->GetDefaultMapper(&mapper))) mapper = nullptr;
        }
        if (mapper) {
            mapper->MapRects(&page, &m_PageRect, 1, nullptr, nullptr, 0);
            if (measured) {
                // The tile size as a distance: one tile from the page's corner.
                const RECT tile{page.left, page.top, page.left + tileW, page.top + tileH};
                RECT pixels{};
                mapper->MapRects(&tile, &pixels, 1, nullptr, nullptr, 0);
                // Taking absolute distances gives a positive size whichever way the mapped axes
                // run.
                m_nTileWidth = int(std::labs(pixels.right - pixels.left));
                m_nTileHeight = int(std::labs(pixels.bottom - pixels.top));
            }
            mapper->Release();
        }
        document->Release();
    }
    DrawBackground();
}

// Each rectangle is one pixel larger than the tile, so neighbours share a frame line. With the
// page at x 10 and tiles 50 wide, column 0 spans 10 to 61 and column 1 spans 60 to 111. The right
// edge is exclusive, so both draw the line at 60.
RECT CPageTileCtrl::tileRect(int column, int row) const
{
    const int x = m_PageRect.left, y = m_PageRect.top;
    return RECT{x + column * m_nTileWidth, y + row * m_nTileHeight, x + (column + 1) * m_nTileWidth + 1,
                y + (row + 1) * m_nTileHeight + 1};
}

// Turns a client point into a cell. The outputs are written only on TRUE. With the page at x 10
// and three columns of 50, x 159 gives 149 / 50 = column 2, while x 160 is outside.
BOOL CPageTileCtrl::HitTest(POINT point, int* column, int* row) const
{
    if (m_nTileWidth <= 0 || m_nTileHeight <= 0 || m_nColumns <= 0 || m_nRows <= 0) return FALSE;
    const int x = point.x - m_PageRect.left, y = point.y - m_PageRect.top;
    // Negative offsets have to be refused before the division, which truncates towards zero: -10 /
    // 50 would count as column 0.
    if (x < 0 || y < 0 || x >= m_nColumns * m_nTileWidth || y >= m_nRows * m_nTileHeight) return FALSE;
    *column = x / m_nTileWidth;
    *row = y / m_nTileHeight;
    return TRUE;
}

// Counts nonzero entries, whatever their value. Under a parent of another class the cast gives
// null and nothing is reported.
void CPageTileCtrl::UpdateCount()
{
    int count = 0;
    if (m_pSelection)
        for (int i = 0; i < m_nColumns * m_nRows; ++i) count += m_pSelection[i] != 0;
    if (auto* dialog = dynamic_cast<CSelectPagesDlg*>(GetParent())) dialog->SetCount(count);
}

void CPageTileCtrl::SelectAll()
{
    if (!m_pSelection) return;
    std::fill(m_pSelection, m_pSelection + m_nColumns * m_nRows, 1);
    UpdateCount();
    DrawAllTiles();
}

void CPageTileCtrl::SelectNone()
{
    if (!m_pSelection) return;
    std::fill(m_pSelection, m_pSelection + m_nColumns * m_nRows, 0);
    UpdateCount();
    DrawAllTiles();
}

// Only marks the tile as needing paint. The drawing follows in DrawItem, and no erase is asked for
// because that repaints the page below the tile as well.
void CPageTileCtrl::DrawTile(int column, int row)
{
    if (!m_hWnd || column < 0 || row < 0 || column >= m_nColumns || row >= m_nRows) return;
    const RECT r = tileRect(column, row);
    ::InvalidateRect(m_hWnd, &r, FALSE);
}

void CPageTileCtrl::DrawAllTiles()
{
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Brings the view up to date, if there is one, before the control is repainted.
void CPageTileCtrl::DrawBackground()
{
    if (!m_hWnd) return;
    if (m_pView) m_pView->Update(nullptr, nullptr);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Draws page 1 into the rectangle SetTiles worked out. The white fill gives the page its paper,
// and an empty rectangle, as after a failed mapping, draws nothing.
void CPageTileCtrl::paintPage(HDC dc) const
{
    IMorDocument* document = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) ||
        !document)
        return;
    RECT page{};
    document->GetPageRect(&page);
    RECT destination = m_PageRect;
    if (destination.right > destination.left && destination.bottom > destination.top) {
        ::FillRect(dc, &destination, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        tagDEVICETYPE device{1, 1, 6, 0x20004};
        document->RenderToDC(dc, nullptr, &destination, 1, &page, nullptr, nullptr, &device, 0, 0, nullptr, 0, 0);
    }
    document->Release();
}

void CPageTileCtrl::paintGrid(HDC dc, const RECT& client) const
{
    const int left = m_PageRect.left, top = m_PageRect.top;
    // One past the last frame line: two columns of 50 from x 10 end at 111.
    const int right = left + m_nColumns * m_nTileWidth + 1, bottom = top + m_nRows * m_nTileHeight + 1;
    HBRUSH brush = checkerBrush();
    fillRect(dc, brush, client.left, client.top, left, client.bottom);
    fillRect(dc, brush, left, client.top, right, top);
    fillRect(dc, brush, left, bottom, right, client.bottom);
    fillRect(dc, brush, right, client.top, client.right, client.bottom);
    HPEN frame = ::CreatePen(PS_SOLID, 1, kTileFrame);
    // The DC belongs to the caller, so its raster mode, pen and brush are saved here and put back.
    // That also deselects the pen and brush made here before they are deleted.
    const int oldRop = ::GetROP2(dc);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    for (int row = 0; row < m_nRows; ++row)
        for (int column = 0; column < m_nColumns; ++column) {
            const RECT r = tileRect(column, row);
            // The mask mode ANDs the pattern with the page already in the DC. With a null pen
            // Rectangle fills one pixel less to the right and below, hence the + 1 there. A cell's
            // frame is drawn after its mask, which also covers the line shared with the previous
            // cell.
            if (!m_pSelection || !m_pSelection[row * m_nColumns + column]) {
                // Unselected: the page shows through, darkened.
                ::SetROP2(dc, R2_MASKPEN);
                ::SelectObject(dc, ::GetStockObject(NULL_PEN));
                ::SelectObject(dc, brush);
                ::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
            }
            ::SetROP2(dc, R2_COPYPEN);
            ::SelectObject(dc, frame);
            ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
            ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SetROP2(dc, oldRop);
    ::DeleteObject(frame);
    ::DeleteObject(brush);
}

// The parent receives WM_DRAWITEM for an owner-drawn button and passes it back to the control
// here. Other notifications keep the base handling.
BOOL CPageTileCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

// The whole control is painted here, from the item's DC: an owner-drawn
// button shows only what its paint draws, so the page, the hatching and the
// frames are drawn in the same pass.
void CPageTileCtrl::DrawItem(LPDRAWITEMSTRUCT item)
{
    // Changes of focus or pressed state alone redraw nothing.
    if (!(item->itemAction & ODA_DRAWENTIRE)) return;
    HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    RECT inside = r;
    ::InflateRect(&inside, -2, -2);
    // The page must be in the DC before the grid, since the masking darkens what is already there.
    paintPage(dc);
    paintGrid(dc, inside);
    // A light line on the left and top and a dark one on the right and bottom make a raised edge
    // in the system colours.
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = ::SelectObject(dc, light);
    ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    ::LineTo(dc, r.left, r.top);
    ::LineTo(dc, r.right - 1, r.top);
    ::SelectObject(dc, dark);
    ::MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
    ::LineTo(dc, r.right - 1, r.bottom - 1);
    ::LineTo(dc, r.left, r.bottom - 1);
    ::SelectObject(dc, old);
    ::DeleteObject(light);
    ::DeleteObject(dark);
}

// Toggles the tile under the pointer on the press, not on the release. A nonzero entry becomes 0
// and a zero becomes 1. The base handler runs in either case, so the button keeps its usual press
// handling.
void CPageTileCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    int column = 0, row = 0;
    if (m_pSelection && HitTest(point, &column, &row)) {
        int& entry = m_pSelection[row * m_nColumns + column];
        entry = entry ? 0 : 1;
        DrawTile(column, row);
        UpdateCount();
    }
    CButton::OnLButtonDown(flags, point);
}

void CPageTileCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    CButton::OnLButtonUp(flags, point);
}

BOOL CPageTileCtrl::OnSetCursor(HWND wnd, UINT hitTest, UINT message)
{
    return CButton::OnSetCursor(wnd, hitTest, message);
}

void CPageTileCtrl::OnKillFocus(HWND)
{
    // No default handling: the button never draws a focus change.
}

// The view is bound to this window, so it is released while the window still exists.
void CPageTileCtrl::OnDestroy()
{
    releaseView();
    m_pDocument = nullptr;
    CButton::OnDestroy();
}

BEGIN_MESSAGE_MAP(CSelectPagesDlg, CDialog)
ON_BN_CLICKED(kSelectAll, OnSelectAll)
ON_BN_CLICKED(kSelectNone, OnSelectNone)
END_MESSAGE_MAP()

CSelectPagesDlg::CSelectPagesDlg(CWnd* parent, HDC printer, int columns, int rows, int* selection)
    : CDialog(IDD, parent), m_hPrinter(printer), m_nColumns(columns), m_nRows(rows), m_pSelection(selection)
{}

void CSelectPagesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kCountLabel, m_Count);
}

BOOL CSelectPagesDlg::OnInitDialog()
{
    // The base call runs the data exchange that attaches the count label, which SetTiles needs for
    // its first count.
    CDialog::OnInitDialog();
    m_Tiles.SubclassDlgItem(kGridButton, this);
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown))) document = nullptr;
    m_Tiles.SetDocument(document);
    // The core keeps the document; the view holds its own reference.
    if (document) document->Release();
    m_Tiles.SetTiles(m_hPrinter, m_nColumns, m_nRows, m_pSelection);
    return TRUE;
}

// Does nothing while the label has no window. The buffer holds any 32-bit int, which takes at most
// 11 characters and the terminator.
void CSelectPagesDlg::SetCount(int count)
{
    char text[16];
    std::snprintf(text, sizeof text, "%i", count);
    if (m_Count.m_hWnd) m_Count.SetWindowText(text);
}

void CSelectPagesDlg::OnSelectAll()
{
    m_Tiles.SelectAll();
}

void CSelectPagesDlg::OnSelectNone()
{
    m_Tiles.SelectNone();
}
