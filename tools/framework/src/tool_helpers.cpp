// The tool base's helpers: items of the document and view command bars that
// show a gesture, the application's current styles, what a new object needs
// (the active layer, an empty text style, the redraw of its bounds), and
// marks redrawn in every view.
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/text/style_transport.h"
#include "ktools/tool_base.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cstring>

// Gives tools shared access to the document, its views and the tool host. Gesture feedback goes
// through two senders, one for the document's command group and one for the view's, which find the
// group's row and then execute an item in it; the small notify and clear methods just pack their
// data for these. Style lookups ask the tool host by event and use -1 for no style. Transfer
// contexts, device contexts and interface references are each given back in a fixed order, and a
// style that must outlive its context is referenced before the context is freed.
bool ktools::SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b) return false;
    if (a == b) return true;
    // One object may hand out different pointers for different interfaces, but COM requires the
    // same IUnknown pointer each time, so only that comparison settles identity. Each successful
    // query adds a reference, which is released below.
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    const bool same = ua && ua == ub;
    if (ua) ua->Release();
    if (ub) ub->Release();
    return same;
}

// A given ui is queried for its manager; with null the document's own manager is used, and
// E_UNEXPECTED reports that there is no document either. Failures to find the manager or the group
// are passed back to the caller.
HRESULT CToolBase::SendDocumentItem(IUnknown* ui, int item, LONG_PTR data)
{
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> manager;
    if (ui) {
        const HRESULT hr = (manager = ui);
        if (FAILED(hr)) return hr;
    } else {
        if (!m_pDocument) return E_UNEXPECTED;
        const HRESULT hr = m_pDocument->GetUIManager(&manager.m_p);
        if (FAILED(hr)) return hr;
    }
    if (!manager) return E_NOINTERFACE;
    int row = -1;
    const HRESULT found = manager->FindGroup(GUID_DocumentSettingsGroup, &row);
    if (FAILED(found)) return found;
    return manager->ExecuteItem(row, item, data, 1);
}

// Feedback only: a missing view, manager or group ends it silently, and the result of the item is
// dropped.
void CToolBase::SendViewItem(int item, LONG_PTR data)
{
    if (!m_pView) return;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> manager;
    if (FAILED(m_pView->GetViewUIManager(&manager.m_p, TRUE)) || !manager) return;
    int row = -1;
    if (FAILED(manager->FindGroup(GUID_ViewCommandGroup, &row))) return;
    manager->ExecuteItem(row, item, data, 1);
}

// The item receives the address of a local, which is valid only until the call returns.
HRESULT CToolBase::NotifyPosition(IUnknown* ui, LONG x, LONG y)
{
    POINT point{x, y};
    return SendDocumentItem(ui, DOCITEM_POSITION, reinterpret_cast<LONG_PTR>(&point));
}

HRESULT CToolBase::NotifySize(IUnknown* ui, LONG dx, LONG dy)
{
    POINT size{dx, dy};
    return SendDocumentItem(ui, DOCITEM_SIZE, reinterpret_cast<LONG_PTR>(&size));
}

HRESULT CToolBase::NotifyValue(IUnknown* ui, float value)
{
    DWORD bits = 0;
    static_assert(sizeof bits == sizeof value);
    // Carries the float's bit pattern, not its integer value: 1.5 travels as 0x3FC00000, where a
    // plain conversion would pass 1.
    std::memcpy(&bits, &value, sizeof bits);
    return SendDocumentItem(ui, DOCITEM_VALUE, static_cast<LONG_PTR>(bits));
}

HRESULT CToolBase::NotifyIntValue(IUnknown* ui, int value)
{
    return SendDocumentItem(ui, DOCITEM_INT_VALUE, value);
}

// Null data stands for no position. It differs from position (0,0), which still sends a non-null
// address.
HRESULT CToolBase::ClearPosition(IUnknown* ui)
{
    return SendDocumentItem(ui, DOCITEM_POSITION, 0);
}

void CToolBase::ClearSize(IUnknown* ui)
{
    SendDocumentItem(ui, DOCITEM_SIZE, 0);
}

void CToolBase::NotifyDragEnded(IUnknown* ui)
{
    SendDocumentItem(ui, DOCITEM_DRAG_ENDED, 1);
}

void CToolBase::NotifyDragStart(LONG x, LONG y)
{
    POINT point{x, y};
    SendViewItem(VIEWITEM_DRAG_START, reinterpret_cast<LONG_PTR>(&point));
}

void CToolBase::NotifyDragPoint(LONG x, LONG y)
{
    POINT point{x, y};
    SendViewItem(VIEWITEM_DRAG_POINT, reinterpret_cast<LONG_PTR>(&point));
}

// Sends the same item as NotifyDragStart, with null in place of the point's address.
void CToolBase::ClearDragStart()
{
    SendViewItem(VIEWITEM_DRAG_START, 0);
}

void CToolBase::ClearDragPoint()
{
    SendViewItem(VIEWITEM_DRAG_POINT, 0);
}

// Fills two parallel arrays inside the record, so both must have room for count entries. Unlike
// QueryCurrentStyle, it adds no table reference to the styles it stores.
void CToolBase::QueryCurrentStyles(IMorDataTransfer* transfer, void* context, void* objectRecord, const int* kinds,
                                   const int* values, int count)
{
    if (!objectRecord || !kinds || !values || count <= 0) return;
    // The fifth and sixth words of the record give the byte offsets of its
    // style-reference and style-slot arrays.
    auto* words = static_cast<LONG*>(objectRecord);
    // The offsets count bytes from the start of the record, so the addition is done on a BYTE
    // pointer: an offset of 64 means 64 bytes, not 64 LONGs.
    auto* references = reinterpret_cast<LONG*>(static_cast<BYTE*>(objectRecord) + words[4]);
    auto* slots = reinterpret_cast<LONG*>(static_cast<BYTE*>(objectRecord) + words[5]);
    for (int i = 0; i < count; ++i) {
        // The answer starts at -1, so an entry stays at no style if there is no host or nothing
        // answers the event.
        tagEVSTYLEQUERYDATA query{sizeof(tagEVSTYLEQUERYDATA), 1, transfer, context, kinds[i], -1};
        if (m_pToolHost) m_pToolHost->SendEvent(nullptr, TOOLEV_STYLE_QUERY, &query);
        references[i] = query.nAnswer;
        slots[i] = values[i];
    }
}

// Returns a style index, or -1 for none. A found style is given a reference in the document's
// table, which passes to the caller.
LONG CToolBase::QueryCurrentStyle(int kind)
{
    if (!m_pDocument || !m_pToolHost) return -1;
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    void* context = nullptr;
    if (FAILED(transfer = m_pDocument) || !transfer || FAILED(transfer->CreateContextToDocument(&context))) return -1;
    tagEVSTYLEQUERYDATA query{sizeof(tagEVSTYLEQUERYDATA), 1, transfer, context, kind, -1};
    m_pToolHost->SendEvent(nullptr, TOOLEV_STYLE_QUERY, &query);
    // The reference is taken while the transfer context still exists, so freeing the context below
    // cannot take the last hold on the style.
    if (query.nAnswer != -1) {
        CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
        if (SUCCEEDED(m_pDocument->GetStyleTable(&table.m_p)) && table) table->AddRefStyle(query.nAnswer);
    }
    transfer->FreeTransferContext(context);
    return query.nAnswer;
}

// Returns null for index -1 and for every failed step. The table and style references taken here
// end with the call, so the returned pointer does not keep the style alive.
void* CToolBase::GetStyleValue(LONG index)
{
    if (index == -1 || !m_pDocument) return nullptr;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> table;
    if (FAILED(m_pDocument->GetStyleTable(&table.m_p)) || !table) return nullptr;
    CInterfacePtr<IMorStyle, IID_IMorStyle> style;
    void* out = nullptr;
    if (FAILED(table->GetStyle(index, &out, IID_IMorStyle)) || !out) return nullptr;
    // GetStyle hands over a reference; storing it directly in m_p takes it over without adding a
    // second one.
    style.m_p = static_cast<IMorStyle*>(out);
    void* data = nullptr;
    if (FAILED(style->GetData(&data))) return nullptr;
    return data;
}

// Passes on whichever command the caller gives, to all views of the document.
void CToolBase::PauseViews(int command)
{
    if (!m_pDocument) return;
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    if (SUCCEEDED(views = m_pDocument) && views) views->CommandAllViews(nullptr, command, nullptr);
}

// On success the caller owns the DC and must release it with the returned window. On null, the
// result holds begin's error, or E_OUTOFMEMORY if no window or DC was obtained and begin was never
// called.
HDC ktools::OpenDragDC(IMorView* view, HWND* window, const std::function<HRESULT(HDC)>& begin, HRESULT* result)
{
    *window = nullptr;
    *result = E_OUTOFMEMORY;
    HDC dc = nullptr;
    if (FAILED(view->GetHWND(window)) || !*window || (dc = GetDC(*window)) == nullptr) return nullptr;
    *result = begin(dc);
    if (FAILED(*result)) {
        // After a failed begin the caller gets null and could not release the DC itself.
        ReleaseDC(*window, dc);
        return nullptr;
    }
    return dc;
}

// Translates a style record type into its slot kind; any type not listed gives 0.
DWORD CToolBase::StyleSlotOfKind(int kind)
{
    switch (kind) {
    case STYLEREC_FILL: return STYLEKIND_FILL;
    case STYLEREC_TRANSPARENCY: return STYLEKIND_TRANSPARENCY;
    case STYLEREC_PEN: return STYLEKIND_PEN;
    case STYLEREC_SHADOW: return STYLEKIND_SHADOW;
    default: return 0;
    }
}

// Needs a document. Layer 0 is the answer when the layers cannot be reached.
int CToolBase::DocumentActiveLayer() const
{
    int layer = 0;
    CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> layers;
    if (SUCCEEDED(m_pDocument->GetVirtualLayers(&layers.m_p)) && layers) layers->GetActiveLayer(&layer);
    return layer;
}

// The view is only tested for null; the redraw goes through the document's views, for the given
// page and the selection's outer bounds. Needs a document.
void CToolBase::RedrawPlacedSelection(IMorView* view, int page)
{
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* info = nullptr;
    if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection && SUCCEEDED(selection->GetInfo(&info)) &&
        info && view) {
        CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
        if (SUCCEEDED(views = m_pDocument) && views) views->RedrawRect(page, &info->rcOuterBounds, 0);
    }
}

// Returns -1 on failure; otherwise the caller receives the style with a reference in the
// document's table.
LONG CToolBase::NewEmptyTextStyle()
{
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    void* context = nullptr;
    if (FAILED(transfer = m_pDocument) || !transfer || FAILED(transfer->CreateContextToDocument(&context))) return -1;
    LONG id = -1;
    if (FAILED(styleTransportEmptyTextFromUI(&id, m_pDocument, context, 0))) id = -1;
    // Held before the context lets go of what it made.
    if (id != -1) {
        CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
        if (SUCCEEDED(m_pDocument->GetStyleTable(&styles.m_p)) && styles) styles->AddRefStyle(id);
    }
    transfer->FreeTransferContext(context);
    return id;
}

void CToolBase::RedrawMarks()
{
    if (!m_pDocument) return;
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    if (FAILED(views = m_pDocument) || !views) return;
    // GetClipRgn copies into an existing region, so an empty one is made once and reused for each
    // view.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    void* position = nullptr;
    IMorView* view = nullptr;
    HRESULT step = views->GetFirstView(&position, &view);
    while (SUCCEEDED(step) && view) {
        DWORD state = 0;
        // Views without this state bit are skipped and get no marks.
        if (SUCCEEDED(view->GetDrawState(&state)) && (state & 0x20000u)) {
            IMorMapper* mapper = nullptr;
            HWND window = nullptr;
            if (SUCCEEDED(view->GetDefaultMapper(&mapper)) && mapper && SUCCEEDED(view->GetHWND(&window)) && window) {
                if (HDC dc = GetDC(window)) {
                    // A DC without a clip region gives 0 and leaves it unclipped afterwards.
                    const int clipped = saved ? GetClipRgn(dc, saved) : 0;
                    // Lifts the clip so that DrawMarks can reach the whole client area; the
                    // earlier clip is restored before the DC is released.
                    SelectClipRgn(dc, nullptr);
                    DrawMarks(view, mapper, dc);
                    SelectClipRgn(dc, clipped == 1 ? saved : nullptr);
                    ReleaseDC(window, dc);
                }
            }
            // Released outside the inner test, because the mapper may have been obtained even
            // though the window was not.
            if (mapper) mapper->Release();
        }
        // The next view is fetched before the current one is released. If that fails, next
        // normally stays null and the loop ends.
        IMorView* next = nullptr;
        step = views->GetNextView(&position, &next);
        view->Release();
        view = next;
    }
    // Covers a step that reported failure but still delivered a view.
    if (view) view->Release();
    if (saved) DeleteObject(saved);
}
