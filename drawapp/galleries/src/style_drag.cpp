// The style drop target, the drop source and the drag starters.
#include "galleries/style_drag.h"

#include "galleries/style_collector.h"

#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "win/hglobal_storage.h"
#include "win/interlocked.h"
#include "win/memory.h"
#include "win/ole.h"
#include "win/shell.h"

#include <cstring>
#include <new>

namespace {

// A movable block of bytes given to the data object, which owns it then.
void giveBlock(IDataObject* data, CLIPFORMAT format, const void* bytes, size_t size)
{
    // A block that cannot be allocated or handed over is dropped without a report, so the data
    // object simply lacks that format.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = memory ? GlobalLock(memory) : nullptr;
    if (!to) {
        if (memory) GlobalFree(memory);
        return;
    }
    std::memcpy(to, bytes, size);
    GlobalUnlock(memory);
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // SetData takes the memory over only when it succeeds; otherwise it is freed here.
    if (FAILED(data->SetData(&etc, &medium, TRUE))) GlobalFree(memory);
}

using Putter = int (*)(IDataObject*, const void*);

// The shared steps of the starters: the style into a core data object with
// its name, the drag with the cursor, everything released after it.
DWORD dragStyle(const void* value, Putter put, const char* name, HCURSOR cursor)
{
    // Takes over the cursor: every way out destroys it, including the early ones, so the starters
    // must not use it afterwards. Returns the effect of a completed drop, or 0 for a cancelled or
    // failed drag.
    IDataObject* data = nullptr;
    if (FAILED(KmfCreateDataObject(&data)) || !data) {
        DestroyDragCursor(cursor);
        return 0;
    }
    if (!put(data, value)) {
        data->Release();
        DestroyDragCursor(cursor);
        return 0;
    }
    // The name is an extra. It may be null, and the drag goes ahead without it.
    AttachStyleName(data, name);
    auto* source = new (std::nothrow) CStyleDropSource(cursor);
    if (!source) {
        data->Release();
        DestroyDragCursor(cursor);
        return 0;
    }
    source->AddRef();
    DWORD effect = DROPEFFECT_NONE;
    // Runs until the button is released or the drag is cancelled, so data, source and cursor all
    // have to live until it returns. Copy is the only effect offered.
    const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    source->Release();
    data->Release();
    // Destroyed last, since the drop source sets this cursor for as long as the drag runs.
    DestroyDragCursor(cursor);
    return hr == DRAGDROP_S_DROP ? effect : 0;
}

} // namespace

// ---- the drop target ----

STDMETHODIMP CStyleDropTarget::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        *out = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CStyleDropTarget::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CStyleDropTarget::Release()
{
    // The count never deletes the target. Whoever created it must keep it alive while it is
    // registered.
    return static_cast<ULONG>(InterlockedDecrement(&m_refs));
}

HRESULT CStyleDropTarget::Register(HWND window, UINT mask)
{
    // A target serves one window at a time. While registered, a further call succeeds without
    // taking the new window or mask; Revoke has to come first.
    if (m_hWnd) return S_OK;
    const HRESULT hr = RegisterDragDrop(window, this);
    if (FAILED(hr)) return hr;
    // Set only after the registration worked, because a window here is what tells Revoke that
    // there is something to undo.
    m_hWnd = window;
    m_mask = mask;
    return S_OK;
}

void CStyleDropTarget::Revoke()
{
    // Makes a second call, or one without a registration, do nothing.
    if (!m_hWnd) return;
    RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
    m_mask = 0;
}

UINT CStyleDropTarget::GetAcceptedKind(IDataObject* data)
{
    const auto kind = static_cast<UINT>(GetDataObjectStyleKind(data));
    // All bits of the kind must be in the mask, not just some of them.
    if ((kind & m_mask) == kind) return kind;
    if ((m_mask & kStyleKindObjects) && QueryObjects(data) == 0) return kStyleKindObjects;
    return 0;
}

// Returns a new string that the caller frees with delete[], or null when there is no text or no
// memory for it.
char* CStyleDropTarget::GetDropName(IDataObject* data)
{
    if (!data) return nullptr;
    FORMATETC etc{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&etc, &medium) != S_OK) return nullptr;
    char* name = nullptr;
    // Zero for anything but a global memory block, which skips the reading below and still
    // releases the medium.
    const SIZE_T size = medium.tymed == TYMED_HGLOBAL && medium.hGlobal ? GlobalSize(medium.hGlobal) : 0;
    if (const auto* text = static_cast<const char*>(size ? GlobalLock(medium.hGlobal) : nullptr)) {
        // Up to its terminator, or the whole block when it has none.
        const void* end = std::memchr(text, 0, size);
        // The block can be larger than its text: "Red" with its terminator in a 16-byte block
        // gives length 3 and a string of 4 bytes.
        const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
        name = new (std::nothrow) char[length + 1];
        if (name) {
            std::memcpy(name, text, length);
            name[length] = 0;
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return name;
}

STDMETHODIMP CStyleDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    // Decided once on entry and remembered, because DragOver is called without the data object.
    m_accepting = GetAcceptedKind(data) != 0;
    if (effect) *effect = m_accepting ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CStyleDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect)
{
    // GetDropEffect is asked only when the data was accepted on entry.
    if (effect) *effect = m_accepting ? GetDropEffect(&point, keys) : DROPEFFECT_NONE;
    return S_OK;
}

STDMETHODIMP CStyleDropTarget::DragLeave()
{
    m_accepting = FALSE;
    return S_OK;
}

STDMETHODIMP CStyleDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD*)
{
    // Worked out anew from the data that is actually dropped, not taken from m_accepting.
    const UINT kind = GetAcceptedKind(data);
    switch (kind) {
    case STYLEVALUE_COLOR:
    case STYLEVALUE_FILL:
    case STYLEVALUE_TRANSPARENCY:
    case STYLEVALUE_PEN:
    case STYLEVALUE_SHADOW: return DropKind(kind, data, point);
    // Returns 1, which is S_FALSE: a success code, but not S_OK. No handler is called for objects
    // here.
    case kStyleKindObjects: return 1;
    default: return E_UNEXPECTED;
    }
}

HRESULT CStyleDropTarget::DropKind(UINT kind, IDataObject* data, POINTL point)
{
    // E_FAIL means that the data held no style at all. If the collector exists but lacks the
    // wanted value, no handler is called and the result is still S_OK.
    CStyleCollector* collector = CollectDataObjectStyles(data);
    if (!collector) return E_FAIL;
    // The name is read only once the style decoded.
    const auto deliver = [&](auto&& call) {
        // The name lives only for the call, as do the value and the point passed with it, so a
        // handler must copy what it wants to keep. The name may be null.
        char* name = GetDropName(data);
        call(name);
        delete[] name;
    };
    switch (kind) {
    case STYLEVALUE_COLOR: {
        CColor colour;
        int noColor = 0;
        if (GetCollectedColor(collector, &colour, &noColor))
            deliver([&](const char* name) { OnDropColor(&colour, &noColor, &point, name); });
        break;
    }
    case STYLEVALUE_FILL:
    case STYLEVALUE_TRANSPARENCY: {
        CFillValue fill;
        const bool fillKind = kind == STYLEVALUE_FILL;
        // Both kinds decode into the same value type; only the getter and the handler differ.
        if (fillKind ? GetCollectedFill(collector, &fill) : GetCollectedTransparency(collector, &fill))
            deliver([&](const char* name) {
                if (fillKind)
                    OnDropFill(&fill, &point, name);
                else
                    OnDropTransparency(&fill, &point, name);
            });
        break;
    }
    case STYLEVALUE_PEN: {
        CLineValue pen;
        if (GetCollectedPen(collector, &pen)) deliver([&](const char* name) { OnDropPen(&pen, &point, name); });
        break;
    }
    case STYLEVALUE_SHADOW: {
        CShadowValue shadow;
        if (GetCollectedShadow(collector, &shadow))
            deliver([&](const char* name) { OnDropShadow(&shadow, &point, name); });
        break;
    }
    default: break;
    }
    // Reached by every case, whether or not a value was delivered.
    ReleaseStyleCollector(collector);
    return S_OK;
}

DWORD CStyleDropTarget::GetDropEffect(POINTL*, DWORD)
{
    return DROPEFFECT_COPY;
}

int CStyleDropTarget::QueryObjects(IDataObject*)
{
    // Nonzero is a refusal: GetAcceptedKind takes objects only when this returns 0.
    return 1;
}

int CStyleDropTarget::OnDropReserved(DWORD, DWORD, DWORD)
{
    return 1;
}

int CStyleDropTarget::OnDropColor(CColor*, int*, POINTL*, const char*)
{
    // Like the handlers after it, does nothing with the drop. DropKind ignores the value returned.
    return 1;
}

int CStyleDropTarget::OnDropFill(CFillValue*, POINTL*, const char*)
{
    return 1;
}

int CStyleDropTarget::OnDropTransparency(CFillValue*, POINTL*, const char*)
{
    return 1;
}

int CStyleDropTarget::OnDropPen(CLineValue*, POINTL*, const char*)
{
    return 1;
}

int CStyleDropTarget::OnDropShadow(CShadowValue*, POINTL*, const char*)
{
    return 1;
}

// ---- the drop source ----

STDMETHODIMP CStyleDropSource::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropSource) {
        *out = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CStyleDropSource::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CStyleDropSource::Release()
{
    const LONG left = InterlockedDecrement(&m_refs);
    // Unlike the drop target, the source is created with new for each drag and deletes itself with
    // its last reference.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CStyleDropSource::QueryContinueDrag(BOOL escape, DWORD keys)
{
    // The button is tested before Escape, so when both happen at once the drop goes through. Only
    // the left button keeps a drag alive.
    if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
    if (escape) return DRAGDROP_S_CANCEL;
    return S_OK;
}

STDMETHODIMP CStyleDropSource::GiveFeedback(DWORD effect)
{
    // The drag's own cursor appears only where a copy would be accepted. Elsewhere, and in drags
    // without a cursor such as DragFile, the system cursors are used.
    if ((effect & DROPEFFECT_COPY) && m_cursor) {
        SetCursor(m_cursor);
        return S_OK;
    }
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---- starters ----

void AttachStyleName(IDataObject* data, const char* name)
{
    if (!data || !name) return;
    // The terminator is included in the block.
    giveBlock(data, CF_TEXT, name, std::strlen(name) + 1);
}

DWORD DragColor(CColor* colour, const char* name)
{
    // The lambda captures nothing and so converts to the plain function pointer dragStyle expects.
    // The cast only takes back the const added by the shared signature.
    return dragStyle(
        colour,
        [](IDataObject* d, const void* v) { return PutColorStyle(d, static_cast<CColor*>(const_cast<void*>(v))); },
        name, MakeColorDragCursor(colour));
}

DWORD DragFillStyle(CFillValue* fill, int recordKind, const char* name)
{
    // Refused before a cursor is made, so nothing has to be cleaned up.
    if (!fill || (recordKind != STYLEREC_FILL && recordKind != STYLEREC_TRANSPARENCY)) return 0;
    // The two lambdas have different types; converting each to Putter gives the conditional one
    // common type.
    const Putter put = recordKind == STYLEREC_FILL
                           ? Putter([](IDataObject* d, const void* v) {
                                 return PutFillStyle(d, static_cast<CFillValue*>(const_cast<void*>(v)));
                             })
                           : Putter([](IDataObject* d, const void* v) {
                                 return PutTransparencyStyle(d, static_cast<CFillValue*>(const_cast<void*>(v)));
                             });
    return dragStyle(fill, put, name, MakeFillDragCursor(fill, recordKind));
}

DWORD DragPenStyle(CLineValue* pen, const char* name)
{
    if (!pen) return 0;
    // A pen whose pattern words are both zero gets the no-pen cursor even if its flag is not set,
    // matching how GetPen reads a record.
    const int noPen = pen->m_bNoPen || (pen->m_dwPattern1 == 0 && pen->m_dwPattern2 == 0);
    return dragStyle(
        pen,
        [](IDataObject* d, const void* v) { return PutPenStyle(d, static_cast<CLineValue*>(const_cast<void*>(v))); },
        name, MakePenDragCursor(noPen));
}

DWORD DragShadowStyle(CShadowValue* shadow, const char* name)
{
    if (!shadow) return 0;
    return dragStyle(
        shadow,
        [](IDataObject* d, const void* v) {
            return PutShadowStyle(d, static_cast<CShadowValue*>(const_cast<void*>(v)));
        },
        name, MakeShadowDragCursor(shadow->m_nType == SHADOWVALUE_NONE));
}

DWORD DragFile(const char* path)
{
    if (!path) return 0;
    IDataObject* data = nullptr;
    if (FAILED(KmfCreateDataObject(&data)) || !data) return 0;
    // DROPFILES: the names at 20, point (0, 0), not in the frame, ANSI; the
    // name, its terminator and the list's.
    const size_t length = std::strlen(path);
    // A path of 10 characters takes 20 + 10 + 2 = 32 bytes.
    const size_t size = 20 + length + 2;
    auto* block = new (std::nothrow) BYTE[size];
    if (block) {
        // The zeros supply the point, both flags and the two terminators, so only the offset and
        // the path are written after it.
        std::memset(block, 0, size);
        const DWORD offset = 20;
        std::memcpy(block, &offset, sizeof offset);
        std::memcpy(block + 20, path, length);
        giveBlock(data, CF_HDROP, block, size);
        // giveBlock has made its own copy, so this buffer is no longer needed.
        delete[] block;
    }
    // Without a cursor of its own, the source leaves the feedback to the system cursors.
    auto* source = new (std::nothrow) CStyleDropSource(nullptr);
    if (!source) {
        data->Release();
        return 0;
    }
    source->AddRef();
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = DoDragDrop(data, source, DROPEFFECT_COPY, &effect);
    source->Release();
    data->Release();
    // Anything but a completed drop gives 0, as in dragStyle.
    return hr == DRAGDROP_S_DROP ? effect : 0;
}

HRESULT InsertFileIntoDocument(const char* path, IUnknown* document, IMorView* view)
{
    // A null document gives E_INVALIDARG and one without the transfer interface E_NOINTERFACE;
    // after that the result is that of InsertFile. The path and view are passed on unchecked, and
    // the document's own reference stays with the caller.
    if (!document) return E_INVALIDARG;
    IMorDataTransfer* transfer = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) || !transfer)
        return E_NOINTERFACE;
    const HRESULT hr = transfer->InsertFile(view, path, nullptr, 0);
    transfer->Release();
    return hr;
}
