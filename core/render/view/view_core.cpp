// CViewCore: a view's main-thread state (draw state, page, client, device type), its
// drawing commands and the document notifications it reacts to.
#include "view_core.h"

#include "kmf/records/document.h"
#include "kmf/render/device.h"
#include "kmf/render/mapper.h"
#include "win/user.h"

#include <cstring>

namespace kmf::render::view {
namespace {

// Notifications a view handles (layer and page changes).
enum : int {
    NOTIFY_LAYER_CHANGED = 402,
    NOTIFY_LAYER_PREDELETE = 405,
    NOTIFY_LAYER_POSTDELETE = 406,
    NOTIFY_LAYER_POSTMOVE = 408,
    NOTIFY_PAGE_POSTADD = 433,
    NOTIFY_PAGE_POSTDELETE = 435,
};

// A notification record: size, version, then up to four parameters.
struct NotifyRecord {
    // With 64-bit pointers the parameters start at byte 8 and take 8 bytes each.
    int size;
    int version;
    intptr_t p[4];
};

// Reads parameter i when the record is long enough to hold it.
bool Param(const void* record, int i, intptr_t* out)
{
    if (!record) return false;
    int size;
    // Copied out bytewise, since an untyped pointer promises no alignment.
    std::memcpy(&size, record, sizeof size);
    // For parameter 1 on 64 bits this is 8 + 2 * 8 = 24 bytes; a shorter record is refused and out
    // stays unchanged.
    const size_t need = offsetof(NotifyRecord, p) + (i + 1) * sizeof(intptr_t);
    // The sign is tested before the cast, because a negative size would become a huge unsigned one
    // and pass.
    if (size < 0 || static_cast<size_t>(size) < need) return false;
    std::memcpy(out, static_cast<const char*>(record) + offsetof(NotifyRecord, p) + i * sizeof(intptr_t), sizeof *out);
    return true;
}

} // namespace

CViewCore::CViewCore(IViewCoreHost* host) : m_host(host), m_zoom(this) {}

CViewCore::~CViewCore() = default;

HRESULT CViewCore::Command(int code, void* data)
{
    // None of the commands takes data, so a pointer is refused before anything is done.
    if (data) return E_INVALIDARG;
    switch (code) {
    case 1: m_host->ThreadPause(); return S_OK;
    case 2: m_host->ThreadResume(); return S_OK;
    case 8: m_host->ThreadHandsOff(); return S_OK;
    case 9: m_host->ThreadRestore(); return S_OK;
    case 13:
    case 14: {
        CDestDevice* device = m_host->Device();
        if (!device) return E_INVALIDARG;
        // A reference into the device's own record. The drawing thread copies that record when it
        // takes the redraw below, so the bit must be changed first.
        DWORD& word = device->GetDeviceType()->dwType;
        word = code == 13 ? (word | kDeviceTextAsCurves) : (word & ~kDeviceTextAsCurves);
        return DrawDocument(nullptr);
    }
    default: return E_INVALIDARG;
    }
}

HRESULT CViewCore::SetDrawState(DWORD bits)
{
    const DWORD old = m_dwDrawState;
    // Bits set in the filter keep their old value: with state 0x30811, filter 0x800 and a request
    // of 0, the result is 0x800. A filter of all ones is the default and means no filter, not that
    // every bit is locked.
    if (m_dwFilter != 0xFFFFFFFFu) bits = (old & m_dwFilter) | (bits & ~m_dwFilter);
    const DWORD changed = old ^ bits;
    bool full = (changed & DRAWSTATE_FULL_REDRAW) != 0;
    // The overlays are XOR-drawn: drawing one again erases it, so each
    // changed bit is drawn once, with the page it belongs to.
    if (!full && (changed & DRAWSTATE_XOR)) m_host->DrawOverlays(changed & DRAWSTATE_XOR, bits, m_nPage);
    m_dwDrawState = bits;
    // An answer other than 1 means the walk was restarted because the master page was switched on
    // or off, so the whole view has to be drawn again.
    if (m_host->ThreadSetDrawState(bits) != 1) full = true;
    if (full) DrawDocument(nullptr);
    return S_OK;
}

HRESULT CViewCore::SetRedrawQuality(int quality)
{
    CDestDevice* device = m_host->Device();
    if (!device) return E_INVALIDARG;
    // Only stored: nothing is redrawn here, and the drawing thread sees the value with the next
    // call that copies the device type.
    device->GetDeviceType()->dwQuality = static_cast<DWORD>(quality);
    return S_OK;
}

HRESULT CViewCore::SetDeviceType(const tagDEVICETYPE* type)
{
    CDestDevice* device = m_host->Device();
    if (!type || !device) return E_INVALIDARG;
    *device->GetDeviceType() = *type;
    return S_OK;
}

HRESULT CViewCore::GetDeviceType(tagDEVICETYPE* type)
{
    CDestDevice* device = m_host->Device();
    if (!type || !device) return E_INVALIDARG;
    *type = *device->GetDeviceType();
    return S_OK;
}

HRESULT CViewCore::SetCurrentPage(int index)
{
    // Looked up before any field changes, so an unknown index leaves the current page as it was.
    void* node = m_host->PageNode(index);
    if (!node) return E_INVALIDARG;
    m_pPageNode = node;
    m_nPage = index;
    // The thread gets its new page before the zoom, because the zoom is what draws it.
    m_host->ThreadSetPage();
    tagMORZOOMDATA data{};
    // A stored zoom is used only when it is marked valid; otherwise the page is fitted by mode 1.
    if (m_host->PageZoom(index, &data.state) && (data.state.dwFlags & ZOOMSTATE_VALID))
        m_zoom.Zoom(VIEWZOOM_LAST, &data);
    else
        m_zoom.Zoom(1, nullptr);
    m_host->ToolEvent(kToolEventPageChanged, index);
    return S_OK;
}

HRESULT CViewCore::SetClient(const RECT* rect)
{
    if (!rect) return E_INVALIDARG;
    RECT r = *rect;
    // Repairs the rectangle instead of refusing it. For example {20, 20, -5, 15} first gets a
    // right side of 10, then both right and bottom become 30, as neither lies beyond its opposite
    // side.
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right < 0) r.right = 10;
    if (r.bottom < 0) r.bottom = 10;
    if (r.right <= r.left) r.right = r.left + 10;
    if (r.bottom <= r.top) r.bottom = r.top + 10;
    RECT current;
    m_host->Mapper()->GetClient(&current);
    // An unchanged client ends here, without resizing the buffer or drawing.
    if (EqualRect(&current, &r)) return S_FALSE;
    const HRESULT hr = m_host->ThreadSetClient(r);
    if (FAILED(hr)) return hr;
    DrawDocument(nullptr);
    m_zoom.UpdateScroller();
    // Until a page has been chosen the index is -1 and the tools are told nothing.
    if (m_nPage != -1) m_host->ToolEvent(kToolEventViewChanged, m_nPage);
    return S_OK;
}

HRESULT CViewCore::GetClient(RECT* rect)
{
    if (!rect) return E_INVALIDARG;
    m_host->Mapper()->GetClient(rect);
    return S_OK;
}

HRESULT CViewCore::DrawDocument(const RECT* rect)
{
    return m_host->ThreadDrawAll(rect, nullptr) == 1 ? S_FALSE : S_OK;
}

bool CViewCore::LayerShown(int layer)
{
    if (m_host->LayerHoldsObjects(layer, m_nPage)) return true;
    // Objects on the master page show through only when its bit is set. On page 0 itself the first
    // test has already asked.
    return (m_dwDrawState & DRAWSTATE_MASTER) && m_nPage != 0 && m_host->LayerHoldsObjects(layer, 0);
}

HRESULT CViewCore::OnCoreNotify(int code, const void* record)
{
    intptr_t p1 = 0, p2 = 0;
    switch (code) {
    case NOTIFY_LAYER_CHANGED: {
        // The layers' own record: its layer and count are 32-bit words, the
        // words beside them on 64 bits are padding and say nothing.
        tagMORLAYERPARAMSNOTIFY change{};
        DWORD size = 0;
        if (!record) break;
        std::memcpy(&size, record, sizeof size);
        // The size is read on its own first, so a short record is never copied past its end; a
        // longer one is accepted.
        if (size < sizeof change) break;
        std::memcpy(&change, record, sizeof change);
        if (change.nLayer < 0 || !change.pCodes || change.nCount <= 0) break;
        // Only a change of visibility (parameter code 1) shows.
        bool visibility = false;
        for (LONG i = 0; i < change.nCount && !visibility; ++i) visibility = change.pCodes[i] == 1;
        if (visibility && LayerShown(static_cast<int>(change.nLayer))) DrawDocument(nullptr);
        break;
    }
    case NOTIFY_LAYER_PREDELETE:
        // Decided before the deletion, while the layer can still be asked for its objects, and
        // kept for the matching notification afterwards.
        if (Param(record, 0, &p1)) m_bLayerDelete = p1 >= 0 && LayerShown(static_cast<int>(p1)) ? 1 : 0;
        break;
    case NOTIFY_LAYER_POSTDELETE:
        if (m_bLayerDelete) DrawDocument(nullptr);
        m_bLayerDelete = 0;
        break;
    case NOTIFY_LAYER_POSTMOVE:
        if (Param(record, 1, &p2) && p2 >= 0 && LayerShown(static_cast<int>(p2))) DrawDocument(nullptr);
        break;
    case NOTIFY_PAGE_POSTADD:
        // A page added at or before the current one moves it up by one: with page 3 shown and a
        // page added at 2, the same page is now 4. Nothing is redrawn.
        if (Param(record, 1, &p2) && m_nPage != -1 && p2 <= m_nPage) ++m_nPage;
        break;
    case NOTIFY_PAGE_POSTDELETE:
        if (!Param(record, 1, &p2) || m_nPage == -1) break;
        if (p2 == m_nPage) {
            // The last page went: show the new last one.
            const int index = m_host->PageCount() + 1 == m_nPage ? m_nPage - 1 : m_nPage;
            // With page 5 of 5 deleted, PageCount gives 4 and 4 + 1 equals 5, so page 4 is shown.
            // With page 3 deleted the index stays 3, now the following page. If that page can't be
            // set, the view has none.
            if (FAILED(SetCurrentPage(index))) {
                m_pPageNode = nullptr;
                m_nPage = -1;
            }
        } else if (p2 < m_nPage) {
            --m_nPage;
        }
        break;
    default: break;
    }
    return S_OK;
}

// The result is written only when the answer is true; on false the caller's value is untouched.
bool CViewCore::ProcessMessage(UINT message, WPARAM wParam, LRESULT* result)
{
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (!m_zoom.OnScrollMessage(message, wParam)) return false;
        *result = 0;
        return true;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Alt alone is kept from the menu bar; other system keys go on.
        *result = wParam == VK_MENU ? 0 : 1;
        return true;
    default: return false;
    }
}

} // namespace kmf::render::view
