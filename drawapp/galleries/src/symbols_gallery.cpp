// The Symbols page and its glyph grid.
#include "galleries/symbols_gallery.h"

#include "galleries/gallery_host.h"

#include "kmf/document/layer_access.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kmf/text/style_transport.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/user.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Shows bytes 33 to 255 of a chosen font as a grid and puts the picked one into the active drawing
// as a text object, or as curves. The page fills a font combo and hands the chosen font number to
// the grid, which keeps a LOGFONT for it. A double-click, the Insert command and the drop of a
// drag all end in InsertSymbol. Drawing and insertion both start from the byte in the font's
// character set, so the inserted character matches the cell. The grid loads item size and two
// toggles from the registry when constructed and saves them when destroyed.
IMPLEMENT_DYNCREATE(CSymbolsPage, CPropertyPage)

namespace {

// The codes run from 33 to 33 + 223 - 1 = 255. Cell index i stands for byte i + 33, and whoever
// passes a code on must add the offset.
constexpr int kFirstCode = 33, kCodeCount = 223;
constexpr LONG kBox = 30000; // 3 cm
// kShownSize only serves to fill the grid's LOGFONT; DrawItem replaces the height with one that
// suits the cell.
constexpr float kInsertSize = 54.0f, kShownSize = 36.0f;
constexpr UINT kSymbolMenu = 1871, kSymbolDragCursor = 1755;
// kSmall, kNormal and kLarge must stay consecutive and in this order, because BuildPopupMenu
// computes the checked item as kSmall + size - 1.
constexpr UINT kInsert = 20123, kAsCurves = 20122, kSymbolsOnly = 20127, kSmall = 20124, kNormal = 20125,
               kLarge = 20126;
constexpr UINT kUndoInsertSymbol = 2230;
constexpr UINT kCombo = 1381, kPlaceholder = 1382;

// The caller owns the returned reference and has to release it, as describeFont does.
IMorFontService* fontService()
{
    return static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
}

bool describeFont(int font, float size, LOGFONTA* lf)
{
    IMorFontService* service = fontService();
    if (!service) return false;
    const bool ok = SUCCEEDED(service->GetLogFont(font, nullptr, 0, size, KmfGetUserDefaultCharSet(), -1, lf));
    service->Release();
    return ok;
}

// T must be the interface that iid names, since the void pointer is cast without a check. A result
// other than null carries a reference, which the callers here leave to a Held.
template <class T>
T* queried(IUnknown* from, REFIID iid)
{
    void* p = nullptr;
    return from && SUCCEEDED(from->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

// Releases what it holds when it goes.
template <class T>
struct Held {
    // Public so that its address can serve as an out parameter. Fill it once only: a second
    // pointer would overwrite the first without releasing it.
    T* p = nullptr;
    ~Held()
    {
        if (p) p->Release();
    }
    Held() = default;
    // Two holders of one pointer would release it twice, so copying is ruled out.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

} // namespace

// ---- the grid ----

CSymbolsGalleryView::CSymbolsGalleryView() : m_strRegKey("Galleries\\Symbols")
{
    m_nCount = kCodeCount;
    m_nHGap = 0;
    m_nVGap = 0;
    m_nItemWidth = m_nItemHeight = 40;
    m_nSelected = -1;
    // The bounds passed here exclude no int, so a stored size may be outside 1 to 3. The switches
    // over the size treat such a value like size 3.
    m_nItemSize = LoadRegInt(m_strRegKey, "ItemSize", 2, INT_MIN, INT_MAX, 0);
    m_bSymbolsOnly = LoadRegBOOL(m_strRegKey, "SymbolsOnly", 1, 0) ? 1 : 0;
    m_bInsertAsCurves = LoadRegBOOL(m_strRegKey, "InsertAsCurves", 1, 0) ? 1 : 0;
    m_bGrid = m_nItemSize != 0;
}

CSymbolsGalleryView::~CSymbolsGalleryView()
{
    // The settings are written only here, so a change made in the menu reaches the registry when
    // the view object goes.
    SaveRegInt(m_strRegKey, "ItemSize", m_nItemSize, 0);
    SaveRegBOOL(m_strRegKey, "SymbolsOnly", m_bSymbolsOnly, 0);
    SaveRegBOOL(m_strRegKey, "InsertAsCurves", m_bInsertAsCurves, 0);
    // The window is destroyed while the overrides of this class are still in place; in the base
    // destructor its messages would no longer reach them.
    if (m_hWnd) DestroyWindow();
}

// Heights are about three quarters of the cell edge set in applyItemSize: 15 of 20, 22 of 30, 30
// of 40. Change both switches together.
int CSymbolsGalleryView::glyphHeight() const
{
    switch (m_nItemSize) {
    case 1: return 15;
    case 2: return 22;
    default: return 30;
    }
}

// Derives the cell size and the grid flag from m_nItemSize. The constructor sets only provisional
// cells of 40, so WM_CREATE calls this to bring a loaded size into effect.
void CSymbolsGalleryView::applyItemSize()
{
    m_bGrid = m_nItemSize != 0;
    switch (m_nItemSize) {
    case 1: m_nItemWidth = m_nItemHeight = 20; break;
    case 2: m_nItemWidth = m_nItemHeight = 30; break;
    default: m_nItemWidth = m_nItemHeight = 40; break;
    }
}

void CSymbolsGalleryView::SetItemSize(int size)
{
    m_nItemSize = size;
    applyItemSize();
    Refresh();
}

// Works before the window exists too: the font is stored then and used at the first paint.
void CSymbolsGalleryView::SetSymbolFont(int n)
{
    m_nFont = n;
    describeFont(n, kShownSize, &m_logFont);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

WCHAR CSymbolsGalleryView::CharacterOf(int code) const
{
    // The grid draws the byte with TextOutA in the font's character set:
    // the inserted character is the one that byte stands for there.
    return kvCharOfCharsetByte(m_logFont.lfCharSet, BYTE(code));
}

// Paints one cell with a font made for this call. An index outside the grid is ignored.
void CSymbolsGalleryView::DrawItem(HDC dc, int index, BOOL selected, BOOL erase)
{
    if (index < 0 || index >= m_nCount) return;
    const RECT r = GetItemRect(index);
    int oldMode = 0;
    if (selected) {
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
        oldMode = ::SetBkMode(dc, TRANSPARENT);
    } else {
        // Without erase the old background stays, as the text is drawn transparently in either
        // case.
        if (erase) ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOW));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        oldMode = ::SetBkMode(dc, TRANSPARENT);
    }
    LOGFONTA lf = m_logFont;
    // A negative lfHeight asks GDI for the character height rather than the cell height, which
    // would include internal leading.
    lf.lfHeight = -glyphHeight();
    HFONT font = ::CreateFontIndirectA(&lf);
    // The previous font is kept because the new one must be out of the DC before DeleteObject can
    // free it.
    HGDIOBJ old = ::SelectObject(dc, font);
    const char c = char(BYTE(index + kFirstCode));
    // The measured width centres the glyph: in a cell 40 wide, a glyph of 18 starts 11 to the
    // right of the cell's left edge.
    SIZE size{};
    ::GetTextExtentPoint32A(dc, &c, 1, &size);
    ::TextOutA(dc, r.left + (r.right - r.left - int(size.cx)) / 2, r.top, &c, 1);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::SetBkMode(dc, oldMode);
}

// Builds a text object holding one character and sends it to the document. A point is in client
// pixels of the view and becomes the top left corner of the box; null centres the box in the
// visible area. Everything that can be missing is checked before the transfer context is created,
// so those exits insert nothing.
BOOL CSymbolsGalleryView::InsertSymbol(IUnknown* document, IMorView* view, const POINT* point, int font, int code,
                                       BOOL asCurves)
{
    if (!document || !view) return FALSE;
    LOGFONTA lf{};
    if (!describeFont(font, kInsertSize, &lf)) return FALSE;
    const WCHAR character = kvCharOfCharsetByte(lf.lfCharSet, BYTE(code));
    // 0xFFFF means that the byte has no character in this character set.
    if (character == 0xFFFF) return FALSE;
    // The character is followed by a carriage return, which ends its paragraph, and the
    // terminating zero.
    const WCHAR text[3] = {character, 13, 0};

    // The Held objects release their interfaces at each of the returns below.
    Held<IMorDocument> doc;
    doc.p = queried<IMorDocument>(document, IID_IMorDocument);
    Held<IMorDocumentViews> views;
    views.p = queried<IMorDocumentViews>(document, IID_IMorDocumentViews);
    Held<IMorDataTransfer> transfer;
    transfer.p = queried<IMorDataTransfer>(document, IID_IMorDataTransfer);
    Held<IMorSelection> selection;
    Held<IMorVirtualLayers> layers;
    Held<IMorMapper> mapper;
    if (!doc.p || !views.p || !transfer.p) return FALSE;
    if (FAILED(doc.p->GetSelection(&selection.p)) || !selection.p) return FALSE;
    if (FAILED(doc.p->GetVirtualLayers(&layers.p)) || !layers.p) return FALSE;
    if (FAILED(view->GetDefaultMapper(&mapper.p)) || !mapper.p) return FALSE;
    if (!KmfIsActiveLayerAccessible(layers.p)) return FALSE;

    POINT corner{};
    if (point) {
        mapper.p->MapPoints(point, &corner, 1, nullptr, nullptr, MAPF_INVERSE);
    } else {
        RECT client{}, mapped{};
        view->GetClient(&client);
        mapper.p->MapRects(&client, &mapped, 1, nullptr, nullptr, MAPF_INVERSE);
        // For a mapped area from 0 to 200000 this gives 0 + 100000 - 15000 = 85000, so the box
        // spans 85000 to 115000 around the middle.
        corner.x = mapped.left + std::abs(mapped.right - mapped.left) / 2 - kBox / 2;
        corner.y = mapped.top + std::abs(mapped.bottom - mapped.top) / 2 - kBox / 2;
    }
    int page = 1, layer = 0;
    view->GetCurrentPage(&page);
    layers.p->GetActiveLayer(&layer);

    void* context = nullptr;
    // Past this check there is no early return, so the FreeTransferContext call below is reached
    // on each path.
    if (FAILED(transfer.p->CreateContextToDocument(&context)) || !context) return FALSE;
    // The leading 36 is the record's size in bytes, nine LONGs of four. The page and active layer
    // come last.
    LONG place[9] = {36, 1, 0, 0, 0, 0, -1, page, layer};
    transfer.p->TransferRecord(place, 6, context);
    // The ids form a chain: the font id goes into the paragraph style, the paragraph id into the
    // text and the text id into the object record. The three calls must therefore keep this order.
    LONG fontId = -1, paragraphId = -1, textId = -1;
    styleTransportFont(&fontId, transfer.p, context, 6, lf.lfFaceName, 0, kInsertSize, KmfGetUserDefaultCharSet(), 3,
                       -1, -1);
    styleTransportParagraph(&paragraphId, transfer.p, context, 6, 3, 1.0f, fontId, -1);
    styleTransportText(&textId, transfer.p, context, 6, text, paragraphId);

    // The text object: its frame, a straight base line the box's width, and
    // the text's style reference.
    const int packSize = mpplMegaPackCalcSize(1, 2);
    // Layout in bytes: header 0 to 27, frame 28 to 67, flags 68 to 71, line pack from 72, then the
    // reference id at packSize + 72 and its slot at packSize + 76. DWORD elements give the
    // alignment, and adding 3 rounds up: a pack of 50 needs 130 bytes and gets 33 DWORDs, or 132.
    // A new field shifts all later offsets.
    std::vector<DWORD> record((size_t(packSize) + 80 + 3) / 4, 0);
    auto* bytes = reinterpret_cast<BYTE*>(record.data());
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes);
    head->cbSize = DWORD(packSize + 80);
    head->dwKind = OBJREC_TEXT_DATA;
    head->dwVersion = 0;
    head->nRefs = 1;
    head->dwRefIds = DWORD(packSize + 72);
    head->dwRefSlots = DWORD(packSize + 76);
    head->nRecordId = -1;
    // Width and height come first, then the corners as x, y pairs: left top, right top, right
    // bottom, left bottom.
    const LONG frame[10] = {
        kBox,     kBox,           corner.x, corner.y, corner.x + kBox, corner.y, corner.x + kBox, corner.y + kBox,
        corner.x, corner.y + kBox};
    std::memcpy(bytes + 28, frame, sizeof frame);
    const DWORD flags = 0xA0000010u;
    std::memcpy(bytes + 68, &flags, 4);
    auto* pack = reinterpret_cast<tagMEGAPACK*>(bytes + 72);
    // The counts must equal those given to mpplMegaPackCalcSize, or the pack would not fit its
    // room. Points and types can be fetched only after the line is allocated.
    mpplMegaPackInit(pack, 1, 2);
    mpplMegaPackAlloc_AssignPline(pack, 0, 2);
    POINT* points = mpplMegaPackLinePoints(pack, 0);
    INT* types = mpplMegaPackLineTypes(pack, 0);
    // The base line starts at (0, 0), not at the corner; the frame carries the position.
    points[0] = POINT{0, 0};
    points[1] = POINT{kBox, 0};
    types[0] = MPT_LINE;
    types[1] = MPT_END;
    const DWORD slot = 6;
    std::memcpy(bytes + packSize + 72, &textId, 4);
    std::memcpy(bytes + packSize + 76, &slot, 4);

    // The insertion and its conversion are one undo step.
    KmfUndoStartTracking(document, reinterpret_cast<char*>(std::uintptr_t(kUndoInsertSymbol)));
    if (asCurves) selection.p->Control(SELCTRL_BEGIN_BATCH);
    // The result is kept instead of returned at once, so that a failed transfer still frees the
    // context and closes the batch and the undo step.
    const HRESULT sent = transfer.p->TransferRecord(record.data(), 6, context);
    transfer.p->FreeTransferContext(context);
    if (asCurves) {
        // The conversion is asked of the selection, not of the new record, so it has to follow the
        // transfer.
        selection.p->ConvertToCurves();
        selection.p->Control(SELCTRL_END_BATCH);
    }
    KmfUndoStopTracking(document);
    tagMORSELECTIONINFO* info = nullptr;
    if (selection.p->GetInfo(&info) == S_OK && info) views.p->RedrawRect(page, &info->rcOuterBounds, 0);
    // Reports the transfer alone; the outcome of the conversion does not enter the result.
    return SUCCEEDED(sent);
}

void CSymbolsGalleryView::insertAtCentre()
{
    CGalleryAppHost* host = GalleryAppHost();
    IMorView* view = host ? host->ActiveCoreView() : nullptr;
    // m_nSelected is -1 while no cell is picked; adding kFirstCode would turn that into code 32.
    if (!view || m_nSelected < 0) return;
    IUnknown* document = nullptr;
    if (GetActiveDocument(&document) != S_OK || !document) return;
    InsertSymbol(document, view, nullptr, m_nFont, m_nSelected + kFirstCode, m_bInsertAsCurves);
    document->Release();
}

// The caller destroys the returned menu. The submenu stored in popup belongs to it and must not be
// destroyed separately.
HMENU CSymbolsGalleryView::BuildPopupMenu(int x, int y, HMENU* popup)
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kSymbolMenu));
    HMENU sub = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (popup) *popup = sub;
    if (!sub) return menu;
    CGalleryAppHost* host = GalleryAppHost();
    if (HitTest(x, y) >= 0 && host && host->HasActiveView())
        ::SetMenuDefaultItem(sub, kInsert, FALSE);
    else
        ::EnableMenuItem(sub, kInsert, MF_BYCOMMAND | MF_GRAYED);
    // Size 3 checks 20124 + 2 = 20126, kLarge. A size outside 1 to 3 gets no radio mark.
    if (m_nItemSize >= 1 && m_nItemSize <= 3)
        ::CheckMenuRadioItem(sub, kSmall, kLarge, kSmall + UINT(m_nItemSize - 1), MF_BYCOMMAND);
    ::CheckMenuItem(sub, kSymbolsOnly, MF_BYCOMMAND | (m_bSymbolsOnly ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(sub, kAsCurves, MF_BYCOMMAND | (m_bInsertAsCurves ? MF_CHECKED : MF_UNCHECKED));
    return menu;
}

// Capture lets the grid receive the mouse moves and the button release when the cursor is over the
// drawing. The index is only tested, not stored: the drop inserts m_nSelected.
void CSymbolsGalleryView::BeginDrag(int index)
{
    CGalleryAppHost* host = GalleryAppHost();
    if (index < 0 || !host || !host->HasActiveView()) return;
    ::SetCapture(m_hWnd);
    m_bDraggingSymbol = 1;
}

// True only if the drawing window itself is topmost at the screen point, so another window lying
// over it refuses the drop. The client point is written only on success.
bool CSymbolsGalleryView::overDrawing(POINT screen, POINT* client) const
{
    CGalleryAppHost* host = GalleryAppHost();
    HWND drawing = host ? host->ActiveDrawingWindow() : nullptr;
    if (!drawing || ::WindowFromPoint(screen) != drawing) return false;
    if (client) {
        *client = screen;
        ::ScreenToClient(drawing, client);
    }
    return true;
}

BOOL CSymbolsGalleryView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE: {
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        applyItemSize();
        return r;
    }
    case WM_RBUTTONDOWN: {
        // Insert acts on m_nSelected and not on the clicked point, so the base handles the click
        // before the menu opens.
        CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        HMENU popup = nullptr;
        HMENU menu = BuildPopupMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &popup);
        if (popup) {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ClientToScreen(m_hWnd, &at);
            ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
        }
        // The menu may go now: the chosen command reaches OnCommand by its id and needs no menu
        // handle.
        if (menu) ::DestroyMenu(menu);
        *pResult = 0;
        return TRUE;
    }
    case WM_MOUSEMOVE:
        if (m_bDraggingSymbol) {
            POINT at{};
            ::GetCursorPos(&at);
            ::SetCursor(overDrawing(at, nullptr)
                            ? ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kSymbolDragCursor))
                            : ::LoadCursorA(nullptr, IDC_NO));
        }
        break;
    case WM_LBUTTONUP:
        if (m_bDraggingSymbol) {
            ::ReleaseCapture();
            // The drag ends with any button release; one that is not over the drawing inserts
            // nothing.
            m_bDraggingSymbol = 0;
            POINT at{}, client{};
            ::GetCursorPos(&at);
            CGalleryAppHost* host = GalleryAppHost();
            IMorView* view = host ? host->ActiveCoreView() : nullptr;
            IUnknown* document = nullptr;
            if (view && overDrawing(at, &client) && GetActiveDocument(&document) == S_OK && document) {
                InsertSymbol(document, view, &client, m_nFont, m_nSelected + kFirstCode, m_bInsertAsCurves);
                document->Release();
            }
            *pResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONDBLCLK:
        insertAtCentre();
        *pResult = 0;
        return TRUE;
    default: break;
    }
    return CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CSymbolsGalleryView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kInsert: insertAtCentre(); return TRUE;
    case kAsCurves: m_bInsertAsCurves = m_bInsertAsCurves ? 0 : 1; return TRUE;
    case kSymbolsOnly:
        m_bSymbolsOnly = m_bSymbolsOnly ? 0 : 1;
        // FromHandlePermanent creates no temporary wrapper. If the parent is no CSymbolsPage the
        // cast gives null and only the flag changes.
        if (auto* page = dynamic_cast<CSymbolsPage*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
            page->SetSymbolFontsOnly(m_bSymbolsOnly);
        return TRUE;
    case kSmall: SetItemSize(1); return TRUE;
    case kNormal: SetItemSize(2); return TRUE;
    case kLarge: SetItemSize(3); return TRUE;
    default: return CGalleryListWnd::OnCommand(wParam, lParam);
    }
}

// ---- the page ----

CSymbolsPage::CSymbolsPage(UINT templateId) : CPropertyPage(templateId) {}

BOOL CSymbolsPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Subclassing is done once; a combo that already has a window is left alone.
    if (!m_FontCombo.m_hWnd) m_FontCombo.SubclassDlgItem(kCombo, this);
    m_FontCombo.FillFontList();
    // Used as it stands if the template has no placeholder control; otherwise the grid takes the
    // placeholder's rectangle and hides it.
    RECT area{0, 18, 208, 153};
    if (HWND placeholder = ::GetDlgItem(m_hWnd, kPlaceholder)) {
        ::GetWindowRect(placeholder, &area);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
        ::ShowWindow(placeholder, SW_HIDE);
    }
    m_Symbols.Create(nullptr, "SymbolGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, area, this, 0xFFFF);
    // The flag was loaded by the grid's constructor, so the combo's filter agrees with the check
    // mark in the menu from the start.
    SetSymbolFontsOnly(m_Symbols.m_bSymbolsOnly);
    OnFontChanged();
    return TRUE;
}

BOOL CSymbolsPage::OnSetActive()
{
    UpdateBarTitle(this);
    const BOOL r = CPropertyPage::OnSetActive();
    FitGalleryPage(this);
    return r;
}

// Filtering can change which entry is selected, so the font is read again afterwards.
void CSymbolsPage::SetSymbolFontsOnly(BOOL only)
{
    m_FontCombo.SetSymbolFontsOnly(only);
    OnFontChanged();
}

void CSymbolsPage::OnFontChanged()
{
    const int selection = int(m_FontCombo.SendMessage(CB_GETCURSEL));
    // CB_GETCURSEL gives -1 when nothing is selected; the grid then keeps its font. The item data,
    // not the list position, is the font number.
    if (selection >= 0) m_Symbols.SetSymbolFont(int(m_FontCombo.GetItemData(selection)));
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

BOOL CSymbolsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCombo && HIWORD(wParam) == CBN_SELCHANGE) {
        OnFontChanged();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CSymbolsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_SIZE can arrive before OnInitDialog has attached the combo and created the grid, hence
    // both handle tests.
    if (message == WM_SIZE && m_FontCombo.m_hWnd && m_Symbols.m_hWnd) {
        const BOOL r = CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        // The combo's closed height is measured for the layout, while the 300 set below includes
        // its drop-down list. With a page 500 high and a combo of 21, the grid gets 500 - 21 - 6 =
        // 473.
        RECT combo{};
        ::GetClientRect(m_FontCombo.m_hWnd, &combo);
        ::SetWindowPos(m_FontCombo.m_hWnd, nullptr, 0, 0, cx, 300, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        ::SetWindowPos(m_Symbols.m_hWnd, nullptr, 0, 0, cx, cy - (combo.bottom - combo.top) - 6,
                       SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        ::InvalidateRect(m_Symbols.m_hWnd, nullptr, TRUE);
        return r;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}
