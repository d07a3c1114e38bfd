// The Layers page and its layer list.
#include "galleries/layer_gallery.h"

#include "galleries/gallery_bars.h"
#include "galleries/gallery_host.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/user.h"

// Shows a document's layers as rows and turns clicks, menu commands and drags into calls on its
// IMorVirtualLayers. The rows in m_pRows are a cache: the toggles and bulk commands write to the
// document alone, and OnCoreNotify brings the change back, updating one row or reloading the list.
// Where the view has already shown a change itself, it raises m_bBusy around the call so that the
// echo is ignored. RowToLayer and LayerToRow translate between rows and layer numbers, and
// negative numbers get rows only while system layers are shown. The page creates the list window
// and keeps it sized.
IMPLEMENT_DYNCREATE(CLayersPage, CPropertyPage)

namespace {

constexpr UINT kIcons = 1025, kDragCursor = 1403;
constexpr UINT kMenuShow = 1869, kMenuLock = 1866, kMenuPrint = 1868, kMenuLayer = 1867;
// Right-hand limits of the click zones in a row: x from 0 to 17 toggles visibility, 18 to 35 the
// lock, and 36 to 49 the third icon. The name lies to the right of them.
constexpr int kIconColumn = 50, kLockZone = 18, kThirdZone = 36;
// Parameter code that takes the place of LAYERPARAM_PRINTABLE on layers that support it; both
// share LayerRow::flag and the third icon.
constexpr int kSnap = 4;

// The caller must release the service it gets.
IMorNotificationService* notificationService()
{
    return static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
}

// The active document (referenced), or null.
IUnknown* activeDocument()
{
    IUnknown* active = nullptr;
    if (GetActiveDocument(&active) != S_OK) return nullptr;
    return active;
}

// The layers of document, or of the active one (referenced), or null.
IMorVirtualLayers* layersOf(IUnknown* document)
{
    // Holds a reference only when the active document had to be fetched; a document passed in
    // stays the caller's and is not released here.
    IUnknown* held = document ? nullptr : activeDocument();
    IUnknown* from = document ? document : held;
    IMorVirtualLayers* layers = nullptr;
    IMorDocument* doc = nullptr;
    if (from && SUCCEEDED(from->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) && doc) {
        if (FAILED(doc->GetVirtualLayers(&layers))) layers = nullptr;
        doc->Release();
    }
    if (held) held->Release();
    return layers;
}

// Pauses (1) or resumes (2) the drawing of every view of the active document.
void commandViews(int command)
{
    IUnknown* active = activeDocument();
    if (!active) return;
    IMorDocumentViews* views = nullptr;
    if (SUCCEEDED(active->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) && views) {
        views->CommandAllViews(nullptr, command, nullptr);
        views->Release();
    }
    active->Release();
}

// Asks for exactly S_OK, because S_FALSE is a success code too and would pass a SUCCEEDED test.
bool supported(IMorVirtualLayers* layers, int layer, int code)
{
    return layers->IsParamSupported(layer, code, nullptr) == S_OK;
}

// A failed read looks the same as a stored 0, so a toggle that follows it writes 1.
LONG_PTR readParam(IMorVirtualLayers* layers, int layer, int code)
{
    LONG_PTR value = 0;
    if (FAILED(layers->LayerParams(FALSE, layer, &code, &value, 1))) value = 0;
    return value;
}

void writeParam(IMorVirtualLayers* layers, int layer, int code, LONG_PTR value)
{
    // TRUE writes and FALSE reads through the same call. For a name, the value is the address of
    // its text, which must stay alive during the call.
    layers->LayerParams(TRUE, layer, &code, &value, 1);
}

} // namespace

// Sets up a single column of rows 20 pixels high without gaps. The item width is the icon
// column's, which DrawInsertMark uses as its left edge, so the mark leaves the icons free. The
// callback is registered before there is a window, so the notification handlers have to cope with
// a null m_hWnd.
CLayerGalleryView::CLayerGalleryView() : m_strSection("Galleries\\Layers"), m_pRows(dsDListCreate())
{
    m_nCount = 0;
    m_nHGap = 0;
    m_nVGap = 0;
    m_nItemWidth = kIconColumn;
    m_nItemHeight = 20;
    m_bGrid = FALSE;
    m_nSelected = -1;
    if (IMorNotificationService* service = notificationService()) {
        service->AddCallback(&CLayerGalleryView::OnCoreNotify, reinterpret_cast<LONG_PTR>(this), &m_pCookie);
        service->Release();
    }
}

CLayerGalleryView::~CLayerGalleryView()
{
    // The callback holds a bare pointer to this object, so it is withdrawn before anything it uses
    // is torn down.
    if (m_pCookie)
        if (IMorNotificationService* service = notificationService()) {
            service->RemoveCallback(m_pCookie);
            service->Release();
        }
    m_pCookie = nullptr;
    SaveRegBOOL(m_strSection, "ShowVirtualLayers", m_bShowSystem, 0);
    // The rows go first: they are heap copies that the list knows only as integers.
    ClearLayerRows(m_pRows);
    dsDListDelete(m_pRows);
    if (m_hWnd) DestroyWindow();
    if (m_hImages) ::ImageList_Destroy(m_hImages);
}

BOOL CLayerGalleryView::CreateList(CWnd* parent)
{
    return Create(nullptr, "LayerGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), parent, 0xFFFF);
}

// Returns a copy, so the caller may edit it without touching the list; a row out of range gives a
// default LayerRow.
LayerRow CLayerGalleryView::RowAt(int n) const
{
    const LayerRow* row = GetLayerRow(m_pRows, n);
    return row ? *row : LayerRow{};
}

std::string CLayerGalleryView::GetItemText(int row)
{
    const LayerRow* r = GetLayerRow(m_pRows, row);
    return r ? r->name : std::string();
}

// Appends to m_pRows and m_nCount without clearing them, so callers empty both first. If the range
// cannot be read, no rows are added.
void CLayerGalleryView::FillRows(IUnknown* document)
{
    IMorVirtualLayers* layers = layersOf(document);
    if (!layers) return;
    int lowest = 0, highest = -1;
    if (SUCCEEDED(layers->GetLayerRange(&lowest, &highest))) {
        // With a range of -6 to 2, showing the system layers gives 9 rows, and hiding them gives
        // 3, for layers 0 to 2.
        m_nFirstLayer = m_bShowSystem ? lowest : 0;
        for (int id = m_nFirstLayer; id <= highest; ++id) {
            const bool snap = supported(layers, id, kSnap);
            const bool lock = supported(layers, id, LAYERPARAM_LOCKED);
            // The lock code stands last so that a layer without a lock can be read with a count of
            // 3, leaving it out.
            const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, snap ? kSnap : LAYERPARAM_PRINTABLE,
                                  LAYERPARAM_LOCKED};
            LONG_PTR values[4] = {};
            if (FAILED(layers->LayerParams(FALSE, id, codes, values, lock ? 4 : 3))) values[0] = 0;
            LayerRow row;
            // The text is copied into the row, so the cache does not depend on the document's own
            // string.
            if (values[0]) row.name = reinterpret_cast<const char*>(values[0]);
            row.visible = values[1] ? 1 : 0;
            row.flag = values[2] ? 1 : 0;
            row.locked = lock && values[3] ? 1 : 0;
            AddLayerRow(m_pRows, nullptr, 1, row);
            ++m_nCount;
        }
    }
    layers->Release();
}

// Rebuilds the cache from the given document, or from the active one if null, and takes the
// selection from its active layer. The layout comes after the rows, since it needs the new
// m_nCount.
void CLayerGalleryView::Reload(IUnknown* document)
{
    ClearLayerRows(m_pRows);
    m_nCount = 0;
    FillRows(document);
    m_nSelected = -1;
    if (IMorVirtualLayers* layers = layersOf(document)) {
        int active = -1;
        // An active layer without a row, such as a negative one, leaves nothing selected.
        if (SUCCEEDED(layers->GetActiveLayer(&active)) && active >= 0 && LayerToRow(active) < m_nCount)
            m_nSelected = LayerToRow(active);
        layers->Release();
    }
    UpdateLayout();
    RebuildTooltips();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLayerGalleryView::Clear()
{
    ClearLayerRows(m_pRows);
    m_nCount = 0;
    m_nSelected = -1;
    RebuildTooltips();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- drawing ----

void CLayerGalleryView::DrawRowIcons(HDC dc, int row)
{
    // The image list is loaded in WM_CREATE, so there may be none yet.
    const LayerRow* r = GetLayerRow(m_pRows, row);
    if (!r || !m_hImages) return;
    const RECT rect = GetItemRect(row);
    const int layer = RowToLayer(row);
    // Support is asked of the active document at each draw, since LayerRow does not record it.
    // Without a document, the lock and the print icon are drawn.
    bool lock = true, snap = false;
    if (IMorVirtualLayers* layers = layersOf(nullptr)) {
        lock = supported(layers, layer, LAYERPARAM_LOCKED);
        snap = supported(layers, layer, kSnap);
        layers->Release();
    }
    ::ImageList_Draw(m_hImages, r->visible ? 0 : 3, dc, rect.left + 2, rect.top + 2, ILD_NORMAL);
    if (lock) ::ImageList_Draw(m_hImages, r->locked ? 1 : 4, dc, rect.left + 18, rect.top + 2, ILD_NORMAL);
    // Images 6 and 7 are the snap flag set and clear, 2 and 5 the print flag. LayerRow::flag holds
    // whichever of the two the layer has.
    const int third = snap ? (r->flag ? 6 : 7) : (r->flag ? 2 : 5);
    ::ImageList_Draw(m_hImages, third, dc, rect.left + 33, rect.top + 2, ILD_NORMAL);
}

// A selected row is filled with the highlight colour, and erase clears an unselected one. With
// neither, the row is drawn over what is there, which suits onPaint, where the background has just
// been filled.
void CLayerGalleryView::DrawItem(HDC dc, int row, BOOL selected, BOOL erase)
{
    const LayerRow* r = GetLayerRow(m_pRows, row);
    if (!r) return;
    const RECT rect = GetItemRect(row);
    COLORREF text = IsSystemRow(row) ? RGB(128, 128, 128) : RGB(0, 0, 0);
    if (selected) {
        ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        text = RGB(255, 255, 255);
    } else if (erase) {
        ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_WINDOW));
    }
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, text);
    // Starts at the icon column's edge so that a long name cannot run into the icons or out of the
    // row.
    const RECT clip{rect.left + kIconColumn, rect.top, rect.right, rect.bottom};
    // Centres the text: a font 13 pixels high in a row of 20 starts 3 pixels down.
    const int y = rect.top + (m_nItemHeight - int(tm.tmHeight)) / 2;
    // The name comes from the document: drawn as it stands, clipped.
    ::ExtTextOutA(dc, rect.left + 55, y, ETO_CLIPPED, &clip, r->name.c_str(), UINT(r->name.size()), nullptr);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
    DrawRowIcons(dc, row);
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
    ::LineTo(dc, rect.right, rect.bottom - 1);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

// Draws at once instead of waiting for WM_PAINT. Rows out of range are ignored, so callers may
// pass a neighbour or a failed hit without checking it.
void CLayerGalleryView::paintRow(int row, BOOL selected, BOOL erase)
{
    if (!m_hWnd || row < 0 || row >= m_nCount) return;
    HDC dc = ::GetDC(m_hWnd);
    DrawItem(dc, row, selected, erase);
    ::ReleaseDC(m_hWnd, dc);
}

// Changes only the view, not the document's active layer; setActive does that. Passing -1 clears
// the selection.
void CLayerGalleryView::selectRow(int row)
{
    if (m_nSelected >= 0) paintRow(m_nSelected, FALSE, TRUE);
    m_nSelected = row;
    if (row >= 0) paintRow(row, TRUE, FALSE);
}

// With guarded set, the notification that the call brings about is ignored, because the caller has
// already moved the selection. m_bBusy is counted up and down rather than set, so guarded calls
// can nest.
void CLayerGalleryView::setActive(int row, bool guarded)
{
    IMorVirtualLayers* layers = layersOf(nullptr);
    if (!layers) return;
    if (guarded) ++m_bBusy;
    layers->SetActiveLayer(RowToLayer(row));
    if (guarded) --m_bBusy;
    layers->Release();
}

// ---- toggles and bulk commands ----

void CLayerGalleryView::ToggleVisible(int row)
{
    if (row < 0 || row >= m_nCount) return;
    if (IMorVirtualLayers* layers = layersOf(nullptr)) {
        const int layer = RowToLayer(row);
        // The old value is read from the layer and not from the cached row. The row's own flag
        // changes when the notification reaches OnLayerParamsChanged.
        writeParam(layers, layer, LAYERPARAM_VISIBLE, readParam(layers, layer, LAYERPARAM_VISIBLE) ? 0 : 1);
        layers->Release();
    }
}

void CLayerGalleryView::ToggleLocked(int row)
{
    if (row < 0 || row >= m_nCount) return;
    if (IMorVirtualLayers* layers = layersOf(nullptr)) {
        const int layer = RowToLayer(row);
        if (supported(layers, layer, LAYERPARAM_LOCKED))
            writeParam(layers, layer, LAYERPARAM_LOCKED, readParam(layers, layer, LAYERPARAM_LOCKED) ? 0 : 1);
        layers->Release();
    }
}

void CLayerGalleryView::TogglePrintOrSnap(int row)
{
    if (row < 0 || row >= m_nCount) return;
    if (IMorVirtualLayers* layers = layersOf(nullptr)) {
        const int layer = RowToLayer(row);
        // The same choice as in FillRows, so the click changes the flag that the third icon shows.
        const int code = supported(layers, layer, kSnap) ? kSnap : LAYERPARAM_PRINTABLE;
        writeParam(layers, layer, code, readParam(layers, layer, code) ? 0 : 1);
        layers->Release();
    }
}

// At x = 50 no zone matches and the row is merely repainted, as both callers send x up to and
// including kIconColumn here.
void CLayerGalleryView::toggleZone(int row, int x)
{
    if (x < kLockZone)
        ToggleVisible(row);
    else if (x < kThirdZone)
        ToggleLocked(row);
    else if (x < kIconColumn)
        TogglePrintOrSnap(row);
    paintRow(row, row == m_nSelected, TRUE);
}

// mode 0 sets the flag on every layer, 1 clears it, 2 sets it on the
// selected layer only.
void CLayerGalleryView::bulk(int code, int mode)
{
    IMorVirtualLayers* layers = layersOf(nullptr);
    if (!layers) return;
    // With nothing selected this is -1, which the loop below never reaches, so mode 2 then clears
    // the flag on all the layers it visits.
    const int selected = m_nSelected >= 0 ? RowToLayer(m_nSelected) : -1;
    int lowest = 0, highest = -1;
    layers->GetLayerRange(&lowest, &highest);
    // Visibility is left out of the update bracket; OnCommand pauses the views around those
    // commands instead.
    if (code != LAYERPARAM_VISIBLE) layers->BeginEndUpdate(TRUE);
    // Starts at 0, so system layers keep their flags. A layer that already has the wanted value is
    // not written again.
    for (int id = 0; id <= highest; ++id) {
        const LONG_PTR value = readParam(layers, id, code);
        const bool on = mode == 0 || (mode == 2 && id == selected);
        if (on && value == 0)
            writeParam(layers, id, code, 1);
        else if (!on && value != 0)
            writeParam(layers, id, code, 0);
    }
    if (code != LAYERPARAM_VISIBLE) layers->BeginEndUpdate(FALSE);
    layers->Release();
}

void CLayerGalleryView::SetFlagOnAll(int code)
{
    bulk(code, 0);
}

void CLayerGalleryView::ClearFlagOnAll(int code)
{
    bulk(code, 1);
}

void CLayerGalleryView::SetFlagOnlyOnSelected(int code)
{
    bulk(code, 2);
}

// The rows are built anew because the first layer number changes with the setting, and with it
// which layers have rows.
void CLayerGalleryView::ToggleVirtualLayers()
{
    m_bShowSystem = m_bShowSystem ? 0 : 1;
    ClearLayerRows(m_pRows);
    m_nCount = 0;
    FillRows(nullptr);
    UpdateLayout();
    RebuildTooltips();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CLayerGalleryView::ShowProperties()
{
    // The row under the last click decides which dialog opens. It is kept in a field because a
    // menu command arrives after the click that opened the menu.
    if (m_nContextRow < 0 || m_nContextRow >= m_nCount) return;
    CGalleryAppHost* host = GalleryAppHost();
    if (!host) return;
    const int layer = RowToLayer(m_nContextRow);
    switch (layer) {
    case LAYER_GRID:
        if (host->HasActiveView()) host->ShowGridSettings();
        return;
    case LAYER_GUIDELINES:
    case LAYER_MASTER_GUIDELINES:
        if (host->HasActiveView()) host->ShowGuidelineSettings();
        return;
    case LAYER_PREPRESS_MARKS: host->ShowDocumentProperties(4); return;
    case LAYER_MASTER_PAGE:
    case LAYER_PAGE_FRAME: host->ShowDocumentProperties(0); return;
    default: break;
    }
    // Ordinary layers go through the host's dialog, with the selected row's values as the starting
    // point. Nothing is written to the document if it returns false.
    if (m_nSelected < 0) return;
    LayerRow row = RowAt(m_nSelected);
    int printable = row.flag;
    if (!host->EditLayerProperties(row.name, row.visible, row.locked, printable)) return;
    if (IMorVirtualLayers* layers = layersOf(nullptr)) {
        const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
        // The name is passed by address, so the local row must outlive the LayerParams call.
        LONG_PTR values[4] = {reinterpret_cast<LONG_PTR>(row.name.c_str()), row.visible, printable, row.locked};
        layers->LayerParams(TRUE, RowToLayer(m_nSelected), codes, values, 4);
        layers->Release();
    }
}

// ---- notifications ----

void CLayerGalleryView::OnLayerParamsChanged(const tagMORLAYERPARAMSNOTIFY* change)
{
    // While m_bBusy is raised the change is the view's own and the row is updated by the code that
    // made it.
    if (m_bBusy || !change || m_nCount == 0) return;
    const int layer = int(change->nLayer);
    // System layers have no rows while they are hidden.
    if (layer < 0 && !m_bShowSystem) return;
    const int row = LayerToRow(layer);
    LayerRow* r = GetLayerRow(m_pRows, row);
    if (row < 0 || !r) return;
    // The two arrays run in parallel, one code to one value; if either is null, the loop does not
    // run.
    for (LONG i = 0; i < change->nCount && change->pCodes && change->pValues; ++i) {
        const LONG_PTR v = change->pValues[i];
        switch (change->pCodes[i]) {
        case LAYERPARAM_NAME: r->name = v ? reinterpret_cast<const char*>(v) : ""; break;
        case LAYERPARAM_VISIBLE: r->visible = v ? 1 : 0; break;
        case LAYERPARAM_PRINTABLE:
        case kSnap: r->flag = v ? 1 : 0; break;
        case LAYERPARAM_LOCKED: r->locked = v ? 1 : 0; break;
        default: break;
        }
    }
    paintRow(row, row == m_nSelected, FALSE);
    RebuildTooltips();
}

void CLayerGalleryView::OnActiveLayerChanged(int newLayer)
{
    if (m_bBusy) return;
    // A negative active layer clears the selection rather than highlighting a system row.
    const int row = newLayer >= 0 ? LayerToRow(newLayer) : -1;
    selectRow(row >= 0 && row < m_nCount ? row : -1);
}

// A static function cannot reach the view by itself, so the constructor hands over the pointer
// that comes back here as user. Codes 410 and 411 are handled before the test for the active
// document; 402 to 409 count only when they concern that document.
void CLayerGalleryView::OnCoreNotify(LONG_PTR user, IUnknown* document, int code, void* data)
{
    auto* self = reinterpret_cast<CLayerGalleryView*>(user);
    if (!self) return;
    if (code == 410) {
        self->Reload(document);
        return;
    }
    if (code == 411) {
        if (KmfOpenDocumentCount() == 1) self->Clear();
        return;
    }
    if (code < 402 || code > 409) return;
    IUnknown* active = activeDocument();
    if (!active) return;
    const BOOL same = KmfCompareCOMObject(active, document);
    active->Release();
    if (!same) return;
    switch (code) {
    case 402: self->OnLayerParamsChanged(static_cast<const tagMORLAYERPARAMSNOTIFY*>(data)); break;
    case 403: {
        // Gives the shape in which the data of code 403 is read: two DWORDs, then the new layer
        // number and the old one.
        struct Pair {
            DWORD cbSize, dwKind;
            LONG nNew, nOld;
        };
        if (const auto* p = static_cast<const Pair*>(data)) self->OnActiveLayerChanged(int(p->nNew));
        break;
    }
    case 404:
    case 406:
    case 408:
    // These rebuild all the rows and take the selection afresh from the document that sent the
    // notification.
    case 409: self->Reload(document); break;
    default: break;
    }
}

// ---- mouse ----

void CLayerGalleryView::onLeftDown(int x, int y)
{
    const int row = HitTest(x, y);
    // Kept even when it is -1, so that ShowProperties does nothing after a click on empty space.
    m_nContextRow = row;
    if (row < 0) return;
    if (x > kIconColumn) {
        if (IsSystemRow(row)) return;
        if (row != m_nSelected) {
            // The selection is painted first and the document told second, guarded, so its answer
            // does not repaint the same rows.
            selectRow(row);
            setActive(row, true);
        }
        // Arms the drag: the base class calls BeginDrag once the pointer leaves the selected row.
        // System rows have returned by now, so they cannot be dragged.
        m_bButtonDown = TRUE;
        ::SetCapture(m_hWnd);
        return;
    }
    toggleZone(row, x);
}

void CLayerGalleryView::onLeftDouble(int x, int y)
{
    const int row = HitTest(x, y);
    if (x <= kIconColumn) {
        // Windows sends a double click in place of the second press, so toggling here makes two
        // quick clicks count as two.
        if (row >= 0) toggleZone(row, x);
        return;
    }
    if (m_nCount == 0 || m_nSelected < 0 || row < 0) return;
    m_nContextRow = row;
    CGalleryAppHost* host = GalleryAppHost();
    // Settings for system layers act on a view, so without an active one they are not opened.
    if (!IsSystemRow(row) || (host && host->HasActiveView())) ShowProperties();
}

// Picks the menu by the zone under the pointer and trims the general layer menu to suit the row.
// The caller owns the returned menu and must destroy it; popup receives its first submenu, which
// goes with it.
HMENU CLayerGalleryView::BuildPopupMenu(int x, int y, HMENU* popup, UINT* menuId)
{
    const int row = HitTest(x, y);
    const bool ordinary = row >= 0 && !IsSystemRow(row);
    UINT id = kMenuLayer;
    if (ordinary && x < kLockZone)
        id = kMenuShow;
    else if (ordinary && x < kThirdZone)
        id = kMenuLock;
    else if (ordinary && x < kIconColumn)
        id = kMenuPrint;
    if (menuId) *menuId = id;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    HMENU sub = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (popup) *popup = sub;
    if (!sub || id != kMenuLayer) return menu;
    ::CheckMenuItem(sub, 20106, MF_BYCOMMAND | (m_bShowSystem ? MF_CHECKED : MF_UNCHECKED));
    if (row < 0) {
        ::DeleteMenu(sub, 20098, MF_BYCOMMAND);
        ::DeleteMenu(sub, 20105, MF_BYCOMMAND);
        // Each deletion moves the later items up by one, so 3, 2, 3 removes what stood at
        // positions 3, 2 and 5 once the two commands above were gone.
        for (UINT position : {3u, 2u, 3u}) ::DeleteMenu(sub, position, MF_BYPOSITION);
        return menu;
    }
    if (!ordinary) {
        ::DeleteMenu(sub, 20098, MF_BYCOMMAND);
        // Position 1 twice removes two neighbours, since the second moves up into the place of the
        // first.
        for (UINT position : {1u, 1u}) ::DeleteMenu(sub, position, MF_BYPOSITION);
    } else {
        // Deleting is greyed out when layer 0 is the one in the top row; BeginDrag refuses to
        // reorder in that case too.
        if (RowToLayer(0) == 0) ::EnableMenuItem(sub, 20098, MF_BYCOMMAND | MF_GRAYED);
        const LayerRow r = RowAt(row);
        if (r.locked || !r.visible)
            for (UINT position : {3u, 3u}) ::DeleteMenu(sub, position, MF_BYPOSITION);
    }
    ::SetMenuDefaultItem(sub, 20105, FALSE);
    return menu;
}

void CLayerGalleryView::onRightDown(int x, int y)
{
    IUnknown* active = activeDocument();
    if (!active) return;
    active->Release();
    const int row = HitTest(x, y);
    m_nContextRow = row;
    // Commands such as deleting work on the active layer, so the row under the pointer is made
    // active before the menu opens. System rows are left unselected.
    if (row >= 0 && !IsSystemRow(row) && row != m_nSelected) {
        selectRow(row);
        setActive(row, true);
    }
    HMENU popup = nullptr;
    HMENU menu = BuildPopupMenu(x, y, &popup, nullptr);
    if (popup) {
        POINT at{x, y};
        ::ClientToScreen(m_hWnd, &at);
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    }
    // Destroying the loaded menu frees its submenu as well, so popup must not be destroyed
    // separately.
    if (menu) ::DestroyMenu(menu);
}

// ---- reordering ----

void CLayerGalleryView::BeginDrag(int row)
{
    // Layer 0 in the top row leaves nothing to reorder against, and system rows keep their places.
    if (row < 0 || IsSystemRow(row) || m_nCount == 0 || RowToLayer(0) < 1) return;
    // From here on WM_MOUSEMOVE goes to onMouseMove and not to the base class. The capture is
    // taken again because the base class released it just before calling.
    m_bDragging = 1;
    ::SetCapture(m_hWnd);
    ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kDragCursor)));
}

void CLayerGalleryView::onMouseMove(int x, int y)
{
    CRect client;
    ::GetClientRect(m_hWnd, &client);
    const int t = client.PtInRect(CPoint(x, y)) ? HitTest(x, y) : -1;
    bool valid = false, below = false;
    RECT r{};
    if (t >= 0 && !IsSystemRow(t)) {
        r = GetItemRect(t);
        below = y >= (r.top + r.bottom) / 2;
        // Refuses drops that would change nothing. With row 3 selected, these are row 3 itself,
        // the lower half of row 2 and the upper half of row 4.
        valid = t != m_nSelected && t != (below ? m_nSelected - 1 : m_nSelected + 1);
    }
    if (!valid) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_NO));
        EraseInsertMark();
        m_nDropRow = m_nMarkRow = -1;
        return;
    }
    ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kDragCursor)));
    // The mark already stands there, and redrawing it at each small movement would flicker.
    if (t == m_nDropRow && int(below) == m_bDropBelow) return;
    EraseInsertMark();
    // The bar is 3 pixels high and lies across the edge between two rows, which is why erasing it
    // repaints the neighbours too.
    DrawInsertMark(below ? r.bottom - 2 : r.top - 2);
    m_nDropRow = m_nMarkRow = t;
    m_bDropBelow = m_bMarkBelow = below ? 1 : 0;
}

// Runs at each button release, drag or not, and leaves the drag state cleared either way. The base
// class has released the capture before this.
void CLayerGalleryView::onLeftUp()
{
    if (m_bDragging && m_nDropRow != -1 && m_nSelected >= 0) {
        // Local copies, because a notification during the calls below may reload the list and
        // change m_nSelected.
        const int selected = m_nSelected, t = m_nDropRow;
        int next = 0;
        if (IMorVirtualLayers* layers = layersOf(nullptr)) {
            const int from = RowToLayer(selected);
            if (m_bDropBelow) {
                // Taking the row out moves the rows after it up by one. Dropped below row 1, row 4
                // lands at 2; dropped below row 4, row 1 lands at 4.
                next = t < selected ? t + 1 : t;
                layers->MoveLayer(from, RowToLayer(t + 1));
            } else {
                // Dropped above row 4, row 1 lands at 3, since its old place has closed up;
                // dropped above row 1, row 4 lands at 1.
                next = t < selected ? t : t - 1;
                layers->MoveLayer(from, RowToLayer(t));
            }
            // Not guarded by m_bBusy, so the notification moves the selection to the row's new
            // place.
            layers->SetActiveLayer(RowToLayer(next));
            layers->Release();
        }
    }
    m_bDragging = 0;
    EraseInsertMark();
    m_nDropRow = m_nMarkRow = -1;
    m_bButtonDown = FALSE;
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
}

// Wipes the mark by repainting the rows it touches with erase set: the marked one and its
// neighbour on either side.
void CLayerGalleryView::EraseInsertMark()
{
    const int m = m_nMarkRow;
    if (m < 0 || m >= m_nCount || !m_hWnd) return;
    if (m > 0) paintRow(m - 1, m - 1 == m_nSelected, TRUE);
    paintRow(m, m == m_nSelected, TRUE);
    if (m != m_nCount - 1) {
        // Below the last row there is no neighbour to repaint, so the strip under it is filled
        // with the window colour.
        paintRow(m + 1, m + 1 == m_nSelected, TRUE);
    } else if (m_bMarkBelow) {
        RECT strip = GetItemRect(m);
        ::OffsetRect(&strip, 0, m_nItemHeight);
        HDC dc = ::GetDC(m_hWnd);
        ::FillRect(dc, &strip, ::GetSysColorBrush(COLOR_WINDOW));
        ::ReleaseDC(m_hWnd, dc);
    }
}

// ---- window ----

BOOL CLayerGalleryView::onSetText(const char* text)
{
    // Setting the window's text renames the selected layer; without a selection the text is
    // dropped.
    if (m_nSelected < 0) return TRUE;
    const std::string name = text ? text : "";
    if (IMorVirtualLayers* layers = layersOf(nullptr)) {
        ++m_bBusy;
        writeParam(layers, RowToLayer(m_nSelected), LAYERPARAM_NAME, reinterpret_cast<LONG_PTR>(name.c_str()));
        --m_bBusy;
        layers->Release();
    }
    // The guard above kept the notification from updating the cached name, so it is set by hand
    // before the repaint.
    if (LayerRow* r = GetLayerRow(m_pRows, m_nSelected)) r->name = name;
    paintRow(m_nSelected, TRUE, TRUE);
    return TRUE;
}

BOOL CLayerGalleryView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE: {
        // The base class creates the scroll bar here, and its result is what gets returned.
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        // Read before any rows are filled through this window; the destructor saves the setting
        // again.
        m_bShowSystem = LoadRegBOOL(m_strSection, "ShowVirtualLayers", 1, 0) ? 1 : 0;
        if (!m_hImages)
            m_hImages = ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kIcons), 14, 0, RGB(0, 255, 0),
                                               IMAGE_BITMAP, LR_CREATEDIBSECTION);
        return r;
    }
    case WM_SETTEXT: *pResult = onSetText(reinterpret_cast<const char*>(lParam)); return TRUE;
    case WM_LBUTTONDOWN:
        onLeftDown(x, y);
        *pResult = 0;
        return TRUE;
    case WM_LBUTTONDBLCLK: onLeftDouble(x, y); break;
    case WM_RBUTTONDOWN:
        onRightDown(x, y);
        *pResult = 0;
        return TRUE;
    case WM_MOUSEMOVE:
        // Outside a drag the base class needs these messages, as it decides there when one begins.
        if (m_bDragging) {
            onMouseMove(x, y);
            *pResult = 0;
            return TRUE;
        }
        break;
    case WM_LBUTTONUP: {
        // The base class goes first, as it releases the capture and clears the pressed state
        // before the drop is carried out.
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        onLeftUp();
        return r;
    }
    default: break;
    }
    return CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CLayerGalleryView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CGalleryAppHost* host = GalleryAppHost();
    const bool view = host && host->HasActiveView();
    // Changing the visibility of many layers would redraw the views for each one. They are paused
    // for the whole command and must be resumed after it, or they would stay frozen.
    const auto paused = [](auto&& work) {
        commandViews(VIEWCMD_PAUSE);
        work();
        commandViews(VIEWCMD_RESUME);
    };
    switch (LOWORD(wParam)) {
    case 20097:
        if (view) host->AddLayer();
        break;
    case 20098:
        if (view) host->DeleteActiveLayer();
        break;
    case 20106: ToggleVirtualLayers(); break;
    case 20105: ShowProperties(); break;
    case 20109: paused([this] { SetFlagOnAll(LAYERPARAM_VISIBLE); }); break;
    case 20108: paused([this] { ClearFlagOnAll(LAYERPARAM_VISIBLE); }); break;
    case 20107: paused([this] { SetFlagOnlyOnSelected(LAYERPARAM_VISIBLE); }); break;
    case 20101: SetFlagOnAll(LAYERPARAM_LOCKED); break;
    case 20100: ClearFlagOnAll(LAYERPARAM_LOCKED); break;
    case 20099: SetFlagOnlyOnSelected(LAYERPARAM_LOCKED); break;
    case 20104: SetFlagOnAll(LAYERPARAM_PRINTABLE); break;
    case 20103: ClearFlagOnAll(LAYERPARAM_PRINTABLE); break;
    case 20102: SetFlagOnlyOnSelected(LAYERPARAM_PRINTABLE); break;
    case 20142:
        if (view) host->SelectAllOnActiveLayer();
        break;
    case 20143:
        if (view) host->AddActiveLayerToSelection();
        break;
    case 20145:
        if (view) host->RemoveActiveLayerFromSelection();
        break;
    case 20144:
        if (view) host->MoveSelectionToActiveLayer();
        break;
    default: return CGalleryListWnd::OnCommand(wParam, lParam);
    }
    return TRUE;
}

// ---- the page ----

CLayersPage::CLayersPage(UINT templateId) : CPropertyPage(templateId) {}

BOOL CLayersPage::OnInitDialog()
{
    const BOOL r = CPropertyPage::OnInitDialog();
    // A page made from its template may see no WM_CREATE of its own.
    if (!m_list.m_hWnd) m_list.CreateList(this);
    // The template's frame only gives the bar its first size; over the list
    // it would cross the rows.
    if (HWND frame = ::GetDlgItem(m_hWnd, 1335)) ::ShowWindow(frame, SW_HIDE);
    return r;
}

BOOL CLayersPage::OnSetActive()
{
    // The title and the fitting belong to activation, so they are done each time the page comes to
    // the front, not just when it is created.
    UpdateBarTitle(this);
    const BOOL r = CPropertyPage::OnSetActive();
    FitGalleryPage(this);
    return r;
}

BOOL CLayersPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE:
        CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
        // A result of -1 makes the creation of the page fail, which is how a missing list is
        // reported. OnInitDialog makes the same test on m_hWnd, so the list is created once
        // whichever comes first.
        if (*pResult != -1 && !m_list.m_hWnd && !m_list.CreateList(this)) *pResult = -1;
        return TRUE;
    case WM_SIZE:
        // Leaves one pixel free at the top, so the height is one less than the page's.
        if (m_list.m_hWnd)
            ::SetWindowPos(m_list.m_hWnd, nullptr, 0, 1, LOWORD(lParam), HIWORD(lParam) - 1,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    default: break;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}
