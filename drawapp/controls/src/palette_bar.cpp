// The palette bar (see palette_bar.h).
#include "controls/palette_bar.h"

#include "control_helpers.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "shell/draw_helpers.h"
#include "win/data_object.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <string>

namespace {

// Shows one palette of the active drawing as a strip of colour cells, with a crossed box for no
// colour, scroll buttons and an options menu. SetPalette fetches the palette and its size; layout,
// paint and HitTest then work from m_pPalette, m_nCount, m_nFirst and m_nVisible, so these have to
// agree. Clicks apply a colour through the functions in g_paletteBar, and moving off a pressed
// cell starts a drag. A drop comes back through DropReceiver to dropColor, which edits the
// document's palette.
PaletteBarServices g_paletteBar{};

constexpr UINT kPaletteMenu = 1876;
constexpr COLORREF kGreenMask = RGB(0, 255, 0);
constexpr COLORREF kGreyMask = RGB(192, 192, 192);

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) CKWPalette* paletteAt(CKWDoc* doc, int n, int* count)
{
    // Without a palette server the function returns before writing *count, so the caller has to
    // set it to 0 first, as SetPalette does.
    CStdServer* server = doc->GetPaletteServer();
    if (!server) return nullptr;
    KDBELockForRead(server);
    CKWPalette* palette = doc->GetPalette(n);
    *count = palette ? int(palette->GetCount()) : 0;
    KDBEUnlock(server);
    return palette;
}

__attribute__((no_sanitize("vptr"))) int activePaletteOf(CKWDoc* doc)
{
    return doc->GetActivePalette();
}

__attribute__((no_sanitize("vptr"))) int paletteCountOf(CKWDoc* doc)
{
    return doc->GetNumPalettes();
}

__attribute__((no_sanitize("vptr"))) std::string paletteNameOf(CKWDoc* doc, int n)
{
    CKWPalette* palette = doc->GetPalette(n);
    return palette ? std::string(static_cast<const char*>(palette->GetName())) : std::string();
}

// A negative from means a plain insert. Otherwise the entry is deleted first, so before is applied
// to a palette that is one colour shorter.
__attribute__((no_sanitize("vptr"))) void moveOrInsert(CKWDoc* doc, int palette, int from, int before, CColor* copy)
{
    if (from >= 0) doc->DeleteColorFromPalette(palette, from);
    doc->AddColorToPalette(palette, before, copy);
}

} // namespace

// Copies the table, so the caller's struct need not outlive the call. Null empties it, which is
// why the functions are tested before they are called.
void SetPaletteBarServices(const PaletteBarServices* services)
{
    g_paletteBar = services ? *services : PaletteBarServices{};
}

// The pointer returned carries no reference, so callers must not release it. They ask again when
// they need it instead of storing it.
CKWDoc* ActiveDrawingDocument()
{
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return nullptr;
    // The drawing lives as long as its document, which the program keeps open.
    CKWDoc* drawing = KmfGetKWDocFromIUnknownNR(document);
    document->Release();
    return drawing;
}

CPaletteBar::CPaletteBar() = default;

CPaletteBar::~CPaletteBar()
{
    // WM_DESTROY clears the registration after revoking it, so this covers the case where that
    // message was not handled and nothing is revoked twice.
    if (m_dropRegistration) ControlStyles().RevokeDrop(m_dropRegistration);
}

BOOL CPaletteBar::Create(CWnd* parent, UINT style, UINT id)
{
    if (!CDialogBar::Create(parent, kTemplate, style, id)) return FALSE;
    if (onCreate() == -1) {
        DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

// Returns -1 when a button cannot be created, and Create then destroys the window. All three
// buttons start in the same place at the left; layout moves the right scroll button and the
// options button and leaves the left one there.
int CPaletteBar::onCreate()
{
    m_rcSwatch = RECT{14, 2, 27, 15};
    const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
    const CRect place(1, 2, 14, 15);
    struct Button {
        CButton* button;
        UINT id, text;
    } const buttons[] = {
        {&m_scrollLeft, kScrollLeftId, 2098}, {&m_scrollRight, kScrollRightId, 2100}, {&m_options, kOptionsId, 2096}};
    for (const Button& b : buttons)
        if (!b.button->Create(kdrawctl::ResourceText(b.text), style, place, this, b.id)) return -1;
    m_scrollLeft.LoadBitmaps(1055, kGreenMask);
    m_scrollRight.LoadBitmaps(1056, kGreenMask);
    m_options.LoadBitmaps(1011, kGreyMask);
    m_dropRegistration = ControlStyles().RegisterDrop(m_hWnd, 1, &m_dropReceiver);
    layout();
    return 0;
}

// Spans the dock site, or the parent when not docked, at a fixed height. With neither the width is
// 0.
CSize CPaletteBar::CalcFixedLayout(BOOL, BOOL)
{
    CRect r(0, 0, 0, 0);
    if (CWnd* site = m_pDockSite ? static_cast<CWnd*>(m_pDockSite) : GetParent()) site->GetWindowRect(&r);
    return CSize(r.Width(), kHeight);
}

void CPaletteBar::SetPalette(int nPalette)
{
    CKWDoc* doc = ActiveDrawingDocument();
    int count = 0;
    m_pPalette = doc ? paletteAt(doc, nPalette, &count) : nullptr;
    m_nCount = count;
    // Showing the same palette again, for instance after an edit, keeps the scroll position;
    // another palette starts at its first colour.
    if (nPalette != m_nPalette) {
        m_nPalette = nPalette;
        m_nFirst = 0;
    }
    layout();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPaletteBar::ShowActivePalette()
{
    if (CKWDoc* doc = ActiveDrawingDocument()) SetPalette(activePaletteOf(doc));
}

// m_pPalette must be null before layout runs, because layout hides the buttons by it. UpdateWindow
// then repaints the empty bar at once.
void CPaletteBar::Clear()
{
    m_nCount = 0;
    m_nVisible = 0;
    m_pPalette = nullptr;
    m_nPalette = 0;
    layout();
    if (!m_hWnd) return;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
}

void CPaletteBar::layout()
{
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // Leaves room for the swatch and buttons at 12 pixels a cell. A client width of 400 gives 356
    // / 12 = 29, less 1 is 28 cells, with the right scroll button at 363 and the options button at
    // 378. A very narrow bar gives 0 or less, which HitTest and Scroll treat as no cells.
    m_nVisible = (client.Width() - 44) / 12 - 1;
    const int n = m_nVisible;
    const int show = m_pPalette ? SW_SHOW : SW_HIDE;
    if (m_scrollRight.m_hWnd) {
        ::SetWindowPos(m_scrollRight.m_hWnd, nullptr, 12 * n + 27, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_scrollRight.ShowWindow(show);
    }
    if (m_options.m_hWnd) {
        ::SetWindowPos(m_options.m_hWnd, nullptr, 12 * n + 42, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_options.ShowWindow(show);
    }
    if (m_scrollLeft.m_hWnd) m_scrollLeft.ShowWindow(show);
}

// Returns an index into the whole palette, not a place on screen, or -1 off the cells and on
// places past the last colour. With m_nFirst = 3, x = 50 gives (50 - 26) / 12 + 3 = 5.
int CPaletteBar::HitTest(CPoint point) const
{
    if (point.x < 26 || point.x >= 12 * m_nVisible + 26 || point.y < 2 || point.y >= 15) return -1;
    const int index = (point.x - 26) / 12 + m_nFirst;
    return index < m_nCount ? index : -1;
}

void CPaletteBar::Scroll(UINT buttonId, BOOL page)
{
    const int n = m_nVisible;
    // Without visible cells there is nothing to scroll.
    if (n <= 0) return;
    // Half the visible cells, rounded up: 7 visible give 4, and 8 give 4 as well.
    const int step = int(n * 0.5 + 0.5);
    int distance = 0;
    if (buttonId == kScrollLeftId) {
        if (m_nFirst == 0) return;
        if (page) {
            const int first = m_nFirst - step;
            if (first < 0) {
                // Cuts the move at the start: from m_nFirst = 3 with a step of 4, first is -1 and
                // the pixels move (4 - 1) * 12 = 36, three cells.
                distance = (step + first) * 12;
                m_nFirst = 0;
            } else {
                distance = step * 12;
                m_nFirst = first;
            }
        } else {
            m_nFirst -= 1;
            distance = 12;
        }
    } else if (buttonId == kScrollRightId) {
        if (m_nCount <= m_nFirst + n) return;
        if (page) {
            m_nFirst += step;
            if (m_nFirst + n > m_nCount) {
                // Cuts the move so that the last colour ends at the right edge. With 20 colours, 8
                // visible, a step of 4 and m_nFirst at 10, the sum is 14 + 8 = 22, two too many,
                // so the strip moves -24 pixels and m_nFirst becomes 12.
                distance = -(step - (m_nFirst + n - m_nCount)) * 12;
                m_nFirst = m_nCount - n;
            } else {
                distance = -step * 12;
            }
        } else {
            m_nFirst += 1;
            distance = -12;
        }
    } else {
        return;
    }
    if (!m_hWnd) return;
    // Shifts the pixels already drawn and invalidates the uncovered part alone. The next WM_PAINT
    // fills it using m_nFirst, which is already updated.
    const CRect strip = StripRect();
    ::ScrollWindowEx(m_hWnd, distance, 0, &strip, &strip, nullptr, nullptr, SW_INVALIDATE);
}

void CPaletteBar::paint(HDC dc)
{
    CRect client;
    GetClientRect(&client);
    if (!ActiveDrawingDocument() || !m_pPalette) {
        DrawFilledRect(dc, &client, ::GetSysColor(COLOR_BTNFACE));
        return;
    }
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    // The crossed box stands for no colour. LineTo leaves out its end point, so the second
    // diagonal aims one pixel past the corner: from (14, 14) towards (27, 1), with (26, 2) the
    // last pixel drawn.
    const RECT& s = m_rcSwatch;
    ::Rectangle(dc, s.left, s.top, s.right, s.bottom);
    ::MoveToEx(dc, s.left, s.top, nullptr);
    ::LineTo(dc, s.right, s.bottom);
    ::MoveToEx(dc, s.left, s.bottom - 1, nullptr);
    ::LineTo(dc, s.right, s.top - 1);
    const int last = std::min(m_nFirst + m_nVisible, m_nCount);
    int drawn = 0;
    for (int i = m_nFirst; i < last; ++i, ++drawn) {
        CColor* colour = m_pPalette->GetColor(LONG(i));
        // A missing entry shows as black. The stock brush is selected again before the delete,
        // since a brush must not be deleted while a device context holds it.
        HBRUSH brush = ::CreateSolidBrush(colour ? COLORREF(colour->GetRGB(1)) : RGB(0, 0, 0));
        ::SelectObject(dc, brush);
        const CRect cell = CellRect(i - m_nFirst);
        ::Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::DeleteObject(brush);
    }
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    // Covers cells left from a longer palette, which eraseBackground does not touch. With 5
    // colours in 8 places the fill runs from x = 87 to 124.
    if (m_nFirst + m_nVisible > m_nCount) {
        const RECT rest{27 + 12 * drawn, 2, 12 * m_nVisible + 28, 16};
        DrawFilledRect(dc, &rest, ::GetSysColor(COLOR_BTNFACE));
    }
}

// Leaves the cell strip out of the fill so that colours do not flicker; paint covers that part.
// SaveDC and RestoreDC undo the clipping.
void CPaletteBar::eraseBackground(HDC dc)
{
    CRect r;
    GetClientRect(&r);
    r.InflateRect(2, 2);
    const int saved = ::SaveDC(dc);
    const CRect strip = StripRect();
    ::ExcludeClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
    DrawFilledRect(dc, &r, ::GetSysColor(COLOR_BTNFACE));
    ::RestoreDC(dc, saved);
}

// With a black pen R2_NOTXORPEN inverts the pixels, so a second call with the same cell removes
// the frame: white turns black, then white again. The scroll position must be the same for both
// calls. Cells scrolled out of view are skipped.
void CPaletteBar::drawHighlight(int cell)
{
    if (!m_hWnd) return;
    const int k = cell - m_nFirst;
    if (k < 0 || k >= m_nVisible) return;
    HDC dc = ::GetWindowDC(m_hWnd);
    // The bar's client area may sit inside a border: the frame is drawn at the
    // cell's place in the window.
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    client.OffsetRect(origin.x, origin.y);
    CRect r = CellRect(k);
    r.OffsetRect(client.left - window.left, client.top - window.top);
    ::SetROP2(dc, R2_NOTXORPEN);
    DrawFrameRect(dc, r.left, r.top, r.right, r.bottom, PS_SOLID, 1, RGB(0, 0, 0));
    DrawFrameRect(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, PS_SOLID, 1, RGB(0, 0, 0));
    ::SetROP2(dc, R2_COPYPEN);
    ::ReleaseDC(m_hWnd, dc);
}

void CPaletteBar::SetDropHighlight(int cell)
{
    if (cell == m_nDropHighlight) return;
    if (m_nDropHighlight != -1) drawHighlight(m_nDropHighlight);
    if (cell != -1) drawHighlight(cell);
    m_nDropHighlight = cell;
}

void CPaletteBar::onLButtonDown(CPoint point)
{
    ::SetCapture(m_hWnd);
    if (::PtInRect(&m_rcSwatch, point)) {
        m_bSwatchPressed = 1;
        return;
    }
    const int hit = HitTest(point);
    if (hit != -1) {
        m_nPressed = hit;
        m_bCellPressed = 1;
    }
}

// A press becomes a drag once the pointer leaves the swatch or the pressed cell. The flag is
// cleared and the capture released before DragColor, and m_bOwnDrag is set during that call alone,
// so dropColor can tell a move within the bar from a colour brought in.
void CPaletteBar::onMouseMove(CPoint point)
{
    if (m_bSwatchPressed && !::PtInRect(&m_rcSwatch, point)) {
        ::ReleaseCapture();
        m_bSwatchPressed = 0;
        m_bOwnDrag = 1;
        ControlStyles().DragColor(nullptr, nullptr);
        m_bOwnDrag = 0;
    } else if (m_bCellPressed && HitTest(point) != m_nPressed) {
        ::ReleaseCapture();
        m_bCellPressed = 0;
        CColor* entry = m_pPalette ? m_pPalette->GetColor(LONG(m_nPressed)) : nullptr;
        if (entry) {
            // Drags a copy, because a drop on this bar deletes the original entry from the
            // palette.
            CColor dragged(*entry);
            m_bOwnDrag = 1;
            ControlStyles().DragColor(&dragged, nullptr);
            m_bOwnDrag = 0;
        }
    }
}

// A release counts after a press on the bar that has not turned into a drag. A null colour means
// none; the second argument is 1 here and 0 for the right button.
void CPaletteBar::onLButtonUp(CPoint point)
{
    if (m_bCellPressed || m_bSwatchPressed) {
        if (::PtInRect(&m_rcSwatch, point)) {
            if (g_paletteBar.applyColor) g_paletteBar.applyColor(nullptr, 1);
        } else if (const int hit = HitTest(point); hit != -1 && m_pPalette) {
            if (CColor* entry = m_pPalette->GetColor(LONG(hit))) {
                CColor copy(*entry);
                const COLORREF rgb = COLORREF(copy.GetRGB(1));
                if (g_paletteBar.applyColor) g_paletteBar.applyColor(&rgb, 1);
            }
        }
    }
    m_bCellPressed = 0;
    m_bSwatchPressed = 0;
    ::ReleaseCapture();
}

void CPaletteBar::onRButtonUp(CPoint point)
{
    if (!g_paletteBar.applyColor) return;
    if (::PtInRect(&m_rcSwatch, point)) g_paletteBar.applyColor(nullptr, 0);
    if (const int hit = HitTest(point); hit != -1 && m_pPalette)
        if (CColor* entry = m_pPalette->GetColor(LONG(hit))) {
            const COLORREF rgb = COLORREF(entry->GetRGB(1));
            g_paletteBar.applyColor(&rgb, 0);
        }
}

// The caller owns the popup and has to destroy it, as onOptions does. Null means there is no
// active drawing or the menu could not be loaded.
HMENU CPaletteBar::CreatePaletteMenu() const
{
    CKWDoc* doc = ActiveDrawingDocument();
    if (!doc) return nullptr;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kPaletteMenu));
    if (!menu) return nullptr;
    HMENU popup = ::GetSubMenu(menu, 0);
    // The popup outlives the menu bar that held it.
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);
    if (!popup) return nullptr;
    UINT id = kFirstPaletteCommand;
    // Command numbers follow the palette index, and OnCmdMsg subtracts kFirstPaletteCommand to get
    // it back. The later delete by position counts in the menu as the deletes by command leave it,
    // so their order matters.
    for (int i = 0, n = paletteCountOf(doc); i < n; ++i, ++id)
        ::AppendMenuA(popup, MF_STRING, id, paletteNameOf(doc, i).c_str());
    ::SetMenuDefaultItem(popup, 0, TRUE);
    ::DeleteMenu(popup, 20028, MF_BYCOMMAND);
    ::DeleteMenu(popup, 20027, MF_BYCOMMAND);
    ::DeleteMenu(popup, 20029, MF_BYCOMMAND);
    ::DeleteMenu(popup, 1, MF_BYPOSITION);
    if (!g_paletteBar.showColorMixer) ::EnableMenuItem(popup, kColorsCommand, MF_BYCOMMAND | MF_GRAYED);
    // Without palettes id has not moved and there is no range to mark. With three, the range ends
    // at kFirstPaletteCommand + 2.
    if (id > kFirstPaletteCommand)
        ::CheckMenuRadioItem(popup, kFirstPaletteCommand, id - 1, kFirstPaletteCommand + UINT(m_nPalette),
                             MF_BYCOMMAND);
    return popup;
}

void CPaletteBar::onOptions()
{
    HMENU popup = CreatePaletteMenu();
    if (!popup) return;
    CRect r;
    m_options.GetWindowRect(&r);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, r.left - 1, r.bottom, 0, m_hWnd, nullptr);
    ::DestroyMenu(popup);
}

void CPaletteBar::showMixer(int colour) const
{
    if (g_paletteBar.showColorMixer && m_pPalette) g_paletteBar.showColorMixer(m_nPalette, colour);
}

void CPaletteBar::dropColor(const CColor& colour, BOOL noColor, CPoint client)
{
    SetDropHighlight(HitTest(client));
    m_nDropHighlight = -1;
    if (noColor) return;
    const int target = HitTest(client);
    CKWDoc* doc = ActiveDrawingDocument();
    if (!doc || target == -1) return;
    const int palette = activePaletteOf(doc);
    // A colour from elsewhere makes the palette one longer, while a move within the bar keeps its
    // length. The cached count has to follow, since paint and HitTest stop at it.
    if (!m_bOwnDrag) ++m_nCount;
    // The document owns the copy.
    moveOrInsert(doc, palette, m_bOwnDrag ? m_nPressed : -1, target - 1, new CColor(colour));
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (g_paletteBar.paletteEdited) g_paletteBar.paletteEdited();
}

DWORD CPaletteBar::DropReceiver::OnDragOver(POINT screen, DWORD)
{
    CPoint client(screen);
    ::ScreenToClient(m_bar->m_hWnd, &client);
    const int hit = m_bar->HitTest(client);
    m_bar->SetDropHighlight(hit);
    // Accepts a drop over a cell that holds a colour, and refuses it on the swatch, the buttons
    // and empty places.
    return hit != -1 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

void CPaletteBar::DropReceiver::OnDragLeave()
{
    m_bar->SetDropHighlight(-1);
}

void CPaletteBar::DropReceiver::OnDropColorAt(const CColor& colour, BOOL noColor, POINT screen)
{
    CPoint client(screen);
    ::ScreenToClient(m_bar->m_hWnd, &client);
    m_bar->dropColor(colour, noColor, client);
}

// MFC passes a non-null pHandlerInfo when it just asks for the handler, so the commands run when
// it is null. The rest goes to the base class.
BOOL CPaletteBar::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        if (nID == kOptionsId) {
            onOptions();
            return TRUE;
        }
        if (nID == kColorsCommand) {
            showMixer(0);
            return TRUE;
        }
        if (nID >= kFirstPaletteCommand && nID <= kLastPaletteCommand) {
            if (g_paletteBar.setActivePalette) g_paletteBar.setActivePalette(int(nID - kFirstPaletteCommand));
            return TRUE;
        }
    }
    return CDialogBar::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CPaletteBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    *pResult = 0;
    switch (message) {
    case WM_DESTROY:
        if (m_dropRegistration) ControlStyles().RevokeDrop(m_dropRegistration);
        m_dropRegistration = nullptr;
        break;
    case WM_SIZE: {
        const BOOL handled = CDialogBar::OnWndMsg(message, wParam, lParam, pResult);
        // Comes after the base class has handled the new size, as the cell count and button places
        // depend on the client width.
        layout();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return handled || TRUE;
    }
    case WM_ERASEBKGND:
        if (!m_pPalette) break;
        eraseBackground(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paint(dc);
        ::EndPaint(m_hWnd, &ps);
        return TRUE;
    }
    case WM_LBUTTONDOWN: onLButtonDown(point); return TRUE;
    case WM_LBUTTONUP: onLButtonUp(point); return TRUE;
    // The second press arrives as this message instead of WM_LBUTTONDOWN, so no press is recorded
    // and the release after it applies no colour.
    case WM_LBUTTONDBLCLK:
        if (const int hit = HitTest(point); hit != -1) showMixer(hit);
        return TRUE;
    case WM_MOUSEMOVE: onMouseMove(point); break;
    case WM_RBUTTONDOWN: return TRUE;
    case WM_RBUTTONUP: onRButtonUp(point); return TRUE;
    // wParam names the scroll button; an lParam of 1 asks for a page step, other values for a
    // single cell.
    case WM_REPEATBUTTON_STEP: Scroll(UINT(wParam), lParam == 1); return TRUE;
    default: break;
    }
    return CDialogBar::OnWndMsg(message, wParam, lParam, pResult);
}
