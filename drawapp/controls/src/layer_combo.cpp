// The layer combo: items in the reverse order of the layers (item k is layer
// count - k - 1), icon zones in the closed combo and in the dropped list, and
// the core's layer notifications.
#include "controls/layer_combo.h"

#include "control_helpers.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"

#include <cstring>

namespace {

// Keeps an owner-drawn combo in step with the active document's layers and turns clicks into layer
// changes. fill reads the virtual layers into heap records, which the combo holds as item data,
// DrawItem paints and WM_DELETEITEM frees. User actions go to the core through ToggleParam and
// chooseLayer, while the core's own changes come back through LayerComboNotify, which patches one
// record or rebuilds the list. m_bUpdating is raised around the combo's own writes, so that their
// echo is not handled as a foreign change. Item and layer numbers run in opposite directions, so
// each conversion needs the current item count.
constexpr UINT kLayerIcons = 1025;
constexpr COLORREF kIconMask = RGB(0, 255, 0);
// The background fill and the focus frame start here, so the icons to the left keep their own
// background when an item is highlighted.
constexpr int kTextLeft = 51;

// The stock service, referenced: the caller releases it.
IMorNotificationService* NotificationService()
{
    return static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
}

// The active document's virtual layers (referenced), or null.
IMorVirtualLayers* ActiveLayers()
{
    // Success codes other than S_OK also count as no active document.
    IUnknown* active = nullptr;
    if (GetActiveDocument(&active) != S_OK || !active) return nullptr;
    IMorDocument* document = nullptr;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(active->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) && document) {
        if (FAILED(document->GetVirtualLayers(&layers))) layers = nullptr;
        document->Release();
    }
    // Both document references end here; the caller holds just the layers and must release them.
    active->Release();
    return layers;
}

} // namespace

CLayerCombo::CLayerCombo()
{
    kdrawctl::LoadImageStrip(m_Images, kLayerIcons, 14, kIconMask);
    HDC screen = ::GetDC(nullptr);
    SIZE extent{};
    if (screen) {
        HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(DEFAULT_GUI_FONT));
        // A text height of 13 gives items of 16 pixels. If the measuring fails, the height keeps
        // the value it had.
        if (::GetTextExtentPoint32A(screen, "W", 1, &extent) && extent.cy > 0) m_nItemHeight = int(extent.cy) + 3;
        ::SelectObject(screen, old);
        ::ReleaseDC(nullptr, screen);
    }
    if (IMorNotificationService* service = NotificationService()) {
        // The service gets a bare pointer to this object, so the callback must be removed, by its
        // cookie, before the object dies.
        service->AddCallback(&CLayerCombo::LayerComboNotify, reinterpret_cast<LONG_PTR>(this), &m_pCookie);
        service->Release();
    }
}

// The callback goes first, so no notification finds a half-destroyed combo. The window is
// destroyed here and not left to a base destructor, because WM_DELETEITEM must still reach this
// class's OnChildNotify for the records to be freed.
CLayerCombo::~CLayerCombo()
{
    if (m_pCookie)
        if (IMorNotificationService* service = NotificationService()) {
            service->RemoveCallback(m_pCookie);
            service->Release();
        }
    m_pCookie = nullptr;
    if (m_hWnd) DestroyWindow();
}

BOOL CLayerCombo::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Without CBS_HASSTRINGS the combo stores the pointer passed with CB_INSERTSTRING as item
    // data; with it, the record would be read as text.
    dwStyle = (dwStyle & ~DWORD(CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS)) | CBS_OWNERDRAWFIXED;
    if (!CComboBox::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
    // The item height is measured before the window is this object's.
    SendMessage(CB_SETITEMHEIGHT, 0, m_nItemHeight);
    return TRUE;
}

// Gives null without a window, for an index out of range or on CB_ERR. The record stays the
// combo's and dies with its item, so don't keep the pointer across a reload.
const CLayerCombo::Item* CLayerCombo::ItemAt(int index) const
{
    if (!m_hWnd || index < 0 || index >= GetCount()) return nullptr;
    const DWORD_PTR data = GetItemData(index);
    return data == DWORD_PTR(CB_ERR) ? nullptr : reinterpret_cast<const Item*>(data);
}

// Inserting at the top reverses the order: layers 0, 1 and 2 added in turn end up as items 2, 1
// and 0.
int CLayerCombo::AddLayerItem(const char* name, int visible, int locked, int printable)
{
    auto* item = new Item{name ? name : "", visible ? 1 : 0, locked ? 1 : 0, printable ? 1 : 0};
    const int index = int(SendMessage(CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(item)));
    // CB_ERR and CB_ERRSPACE are both negative; the combo has not taken the record then, so it is
    // freed here.
    if (index < 0) delete item;
    return index;
}

void CLayerCombo::fill()
{
    IMorVirtualLayers* layers = ActiveLayers();
    if (!layers) return;
    int first = 0, last = -1;
    // The loop starts at 0 even when the range starts higher, since the item arithmetic counts
    // layers from 0.
    if (SUCCEEDED(layers->GetLayerRange(&first, &last)))
        for (int i = 0; i <= last; ++i) {
            const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
            LONG_PTR values[4] = {};
            // A layer that can't be read still gets an item, without a name. Skipping layer 1 of
            // three would leave two items, and item 0 would then stand for layer 1 instead of 2.
            if (FAILED(layers->LayerParams(FALSE, i, codes, values, 4))) values[0] = 0;
            const char* name = reinterpret_cast<const char*>(values[0]);
            AddLayerItem(name, int(values[1]), int(values[3]), int(values[2]));
        }
    layers->Release();
}

void CLayerCombo::ReloadLayers(IUnknown* document)
{
    if (!m_hWnd) return;
    // Sends WM_DELETEITEM for the old items, which frees their records.
    ResetContent();
    fill();
    IMorDocument* doc = nullptr;
    if (document && SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) && doc) {
        IMorVirtualLayers* layers = nullptr;
        int active = -1;
        if (SUCCEEDED(doc->GetVirtualLayers(&layers)) && layers) {
            if (FAILED(layers->GetActiveLayer(&active))) active = -1;
            layers->Release();
        }
        doc->Release();
        // With five layers and layer 1 active this selects item 3. CB_SETCURSEL raises no
        // CBN_SELCHANGE, so chooseLayer does not run.
        if (active >= 0) SetCurSel(GetCount() - active - 1);
    }
}

// A k of -1 means the selected item of the closed combo, other values an item of the dropped list.
// The code must be the visible, locked or printable one, as the last branch of the field choice
// takes whatever is left.
void CLayerCombo::ToggleParam(int code, int k)
{
    const int index = k == -1 ? GetCurSel() : k;
    Item* item = const_cast<Item*>(ItemAt(index));
    if (item) {
        if (IMorVirtualLayers* layers = ActiveLayers()) {
            const int layer = GetCount() - index - 1;
            LONG_PTR value = 0;
            if (SUCCEEDED(layers->LayerParams(FALSE, layer, &code, &value, 1))) {
                // The new value is the opposite of what the document holds, not of the item's
                // copy, which may lag behind.
                value = value ? 0 : 1;
                ++m_bUpdating;
                layers->LayerParams(TRUE, layer, &code, &value, 1);
                --m_bUpdating;
                int& field = code == LAYERPARAM_VISIBLE  ? item->visible
                             : code == LAYERPARAM_LOCKED ? item->locked
                                                         : item->printable;
                field = int(value);
            }
            layers->Release();
        }
    }
    if (k == -1) {
        SendMessage(CB_SHOWDROPDOWN, FALSE);
        Invalidate();
    } else if (item) {
        // Clearing and restoring the selection makes the list repaint the item with its new icon.
        // That may scroll the list, so its top item is put back.
        const LRESULT top = SendMessage(CB_GETTOPINDEX);
        SetCurSel(-1);
        SetCurSel(k);
        SendMessage(CB_SETTOPINDEX, WPARAM(top));
    }
}

void CLayerCombo::chooseLayer()
{
    const int s = GetCurSel();
    if (s >= 0)
        if (IMorVirtualLayers* layers = ActiveLayers()) {
            ++m_bUpdating;
            layers->SetActiveLayer(GetCount() - s - 1);
            --m_bUpdating;
            layers->Release();
        }
    // Focus goes back even when no layer was chosen, provided the target window still exists.
    if (m_hFocusTarget && ::IsWindow(m_hFocusTarget)) ::SetFocus(m_hFocusTarget);
}

LRESULT CLayerCombo::trackPoint(WPARAM, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (x > kTextLeft) return 0;
    // The lower bound keeps an error result of -1, or a zero, out of the division below.
    const int height = std::max(1, int(SendMessage(CB_GETITEMHEIGHT, 0)));
    // With item 2 at the top, a height of 16 and y at 40, the hit is item 4. An index past the end
    // is turned away by ItemAt.
    const int k = int(SendMessage(CB_GETTOPINDEX)) + y / height;
    ToggleParam(x > 34 ? LAYERPARAM_PRINTABLE : x > 18 ? LAYERPARAM_LOCKED : LAYERPARAM_VISIBLE, k);
    return 1;
}

BOOL CLayerCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->itemHeight = UINT(m_nItemHeight); break;
    case WM_DELETEITEM: delete reinterpret_cast<Item*>(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->itemData); break;
    case WM_COMPAREITEM:
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != CBN_SELCHANGE) return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
        chooseLayer();
        break;
    default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CLayerCombo::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int x = GET_X_LPARAM(lParam);
        if (x > 50) break;
        ToggleParam(x <= 17 ? LAYERPARAM_VISIBLE : x <= 33 ? LAYERPARAM_LOCKED : LAYERPARAM_PRINTABLE, -1);
        *pResult = 0;
        return TRUE;
    }
    case WM_LBTRACKPOINT: {
        // The default handling runs first; its result stands unless the point hit an icon.
        const LRESULT def = Default();
        const LRESULT mine = trackPoint(wParam, lParam);
        *pResult = mine ? mine : def;
        return TRUE;
    }
    default: break;
    }
    return CComboBox::OnWndMsg(message, wParam, lParam, pResult);
}

void CLayerCombo::DrawItem(LPDRAWITEMSTRUCT d)
{
    // An itemID of -1 means that there is no item to draw, as in an empty combo.
    if (!d || int(d->itemID) < 0) return;
    const auto* item = reinterpret_cast<const Item*>(d->itemData);
    if (!item || d->itemData == DWORD_PTR(CB_ERR)) return;
    HDC dc = d->hDC;
    RECT text = d->rcItem;
    text.left = kTextLeft;
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    auto name = [&](UINT options) {
        HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
        // The name comes from the document: written as it stands, clipped.
        ::ExtTextOutA(dc, 55, d->rcItem.top + 1, options | ETO_CLIPPED, &text, item->name.c_str(),
                      UINT(item->name.size()), nullptr);
        ::SelectObject(dc, old);
    };
    auto icons = [&] {
        const int y = d->rcItem.top;
        // Images 0 to 2 show the flags set, 3 to 5 the same flags cleared.
        m_Images.Draw(dc, item->visible ? 0 : 3, POINT{3, y}, ILD_NORMAL);
        m_Images.Draw(dc, item->locked ? 1 : 4, POINT{19, y}, ILD_NORMAL);
        m_Images.Draw(dc, item->printable ? 2 : 5, POINT{34, y}, ILD_NORMAL);
    };
    if ((d->itemAction & ODA_DRAWENTIRE) || ((d->itemAction & ODA_SELECT) && selected)) {
        ::FillRect(dc, &text, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        name(0);
        icons();
    } else if (d->itemAction & ODA_SELECT) {
        ::SetBkMode(dc, OPAQUE);
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        name(ETO_OPAQUE);
        icons();
    }
    // DrawFocusRect works by XOR, so the call for losing the focus removes the frame drawn on
    // gaining it.
    if (d->itemAction & ODA_FOCUS) ::DrawFocusRect(dc, &text);
}

void CLayerCombo::LayerComboNotify(LONG_PTR user, IUnknown* document, int code, void* data)
{
    auto* self = reinterpret_cast<CLayerCombo*>(user);
    if (!self || !self->m_hWnd) return;
    if (code == 410) {
        self->ReloadLayers(document);
        return;
    }
    if (code == 411) {
        // The list is emptied only while a single document is open; with more, it is left as it
        // is.
        if (KmfOpenDocumentCount() == 1) self->ResetContent();
        return;
    }
    IUnknown* active = nullptr;
    if (GetActiveDocument(&active) != S_OK || !active) return;
    const BOOL same = KmfCompareCOMObject(active, document);
    active->Release();
    if (!same) return;
    const int count = self->GetCount();
    switch (code) {
    case 402: {
        const auto* n = static_cast<const tagMORLAYERPARAMSNOTIFY*>(data);
        if (!n || n->nLayer < 0 || self->m_bUpdating) return;
        Item* item = const_cast<Item*>(self->ItemAt(count - int(n->nLayer) - 1));
        if (!item) return;
        // The null checks sit in the loop condition, so a record without arrays changes nothing.
        for (LONG i = 0; i < n->nCount && n->pCodes && n->pValues; ++i) {
            const LONG_PTR v = n->pValues[i];
            switch (n->pCodes[i]) {
            case LAYERPARAM_NAME: item->name = v ? reinterpret_cast<const char*>(v) : ""; break;
            case LAYERPARAM_VISIBLE: item->visible = v ? 1 : 0; break;
            case LAYERPARAM_PRINTABLE: item->printable = v ? 1 : 0; break;
            case LAYERPARAM_LOCKED: item->locked = v ? 1 : 0; break;
            default: break;
            }
        }
        self->Invalidate();
        return;
    }
    case 403: {
        // The record names the new active layer first.
        struct Pair {
            DWORD cbSize, dwKind;
            LONG nNew, nOld;
        };
        const auto* p = static_cast<const Pair*>(data);
        if (p && !self->m_bUpdating) self->SetCurSel(count - int(p->nNew) - 1);
        return;
    }
    case 404:
    case 406:
    case 408: self->ReloadLayers(document); return;
    default: return;
    }
}
