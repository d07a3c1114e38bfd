// The record transfer: transfer contexts from a sender to a receiver, which
// renumber the records and translate their style references through an id
// map, fetching a style the receiver has not met yet from the style source
// just before the first record that names it.
#include "transfer_context.h"

#include "data_transfer_part.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/internal/document/transport_records.h"
#include "kmf/text/style_records.h"

#include <new>

namespace kmf::exchange {

namespace {

tagMorTransferContext* ContextOf(void* context)
{
    return static_cast<tagMorTransferContext*>(context);
}

// Handed to KmfDataPackEnumStyles as the user pointer. It lives on TransferRecord's frame, one for
// each record, because a fetch runs a nested TransferRecord with a Translation of its own.
struct Translation {
    CDocDataTransfer* part;
    tagMorTransferContext* context;
    LONG_PTR value;
};

HRESULT TranslateId(LONG id, LONG* newId, void* user);

// Sends the style with that sender's id from the style source, so that the
// map learns its new id.
HRESULT FetchStyle(const Translation& t, LONG id)
{
    tagMorTransferContext& c = *t.context;
    if (!c.styles) return E_FAIL;
    // A style that names itself, directly or not, can never arrive first.
    for (LONG busy : c.fetching)
        if (busy == id) return E_FAIL;
    std::unique_ptr<DWORD[]> packed;
    UINT size = 0;
    HRESULT hr = kmf::stream::PackStyleRecord(c.styles, id, &packed, &size);
    if (FAILED(hr)) return hr;
    auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(packed.get());
    // TransferRecord makes the map's pair from the id in the header, so the header has to hold the
    // very id the outer record asks for.
    record->nRecordId = id;
    try {
        c.fetching.push_back(id);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The nested TransferRecord sets current to the style and clears it when it returns. Without
    // this copy the outer record would no longer be current after a fetch.
    void* outer = c.current;
    hr = t.part->TransferRecord(record, t.value, t.context);
    c.current = outer;
    // Popped on failure as well, or a later reference to the same style would be taken for a
    // cycle.
    c.fetching.pop_back();
    return hr;
}

// Called for each style reference of a record. The id -1 passes through untranslated, a known id
// comes from the map, and an unknown one is fetched if the context allows it, which may recurse
// through styles that name further styles.
HRESULT TranslateId(LONG id, LONG* newId, void* user)
{
    const auto& t = *static_cast<const Translation*>(user);
    tagMorTransferContext& c = *t.context;
    if (id == -1) {
        *newId = -1;
        return S_OK;
    }
    if (c.map->Find(id, newId)) return S_OK;
    if (!(c.flags & kContextFetch)) return E_FAIL;
    const HRESULT hr = FetchStyle(t, id);
    if (FAILED(hr)) return hr;
    // The fetch can succeed without leaving a pair, since TransferRecord adds none when the
    // receiver leaves the record with id -1. The second search catches that.
    return c.map->Find(id, newId) ? S_OK : E_FAIL;
}

} // namespace

bool IdMap::Find(LONG sender, LONG* out) const
{
    const auto found = m_pairs.find(sender);
    if (found == m_pairs.end()) return false;
    *out = found->second;
    return true;
}

bool IdMap::Add(LONG sender, LONG received)
{
    try {
        // The newest pair of a sender's id is the one a search finds.
        m_pairs[sender] = received;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ContextFailed(void* context)
{
    return context && ContextOf(context)->failures != 0;
}

STDMETHODIMP CDocDataTransfer::TransferRecord(void* record, LONG_PTR value, void* context)
{
    // References are translated first, then the id is replaced, then the receiver runs, and the
    // pair is stored only after success, so a refused record leaves no pair behind.
    if (!record || !context) return E_INVALIDARG;
    tagMorTransferContext& c = *ContextOf(context);
    if (!c.receiver) return E_UNEXPECTED;
    auto* head = static_cast<tagMORTRANSPORTHEADER*>(record);
    c.current = head;
    LONG own = head->nRecordId;
    HRESULT hr = S_OK;
    if (c.map) {
        Translation t{this, &c, value};
        hr = KmfDataPackEnumStyles(head, &TranslateId, &t);
        if (FAILED(hr)) {
            // The record never reached the receiver: nothing is current.
            c.current = nullptr;
            ++c.failures;
            return hr;
        }
        own = head->nRecordId;
        // Taken after translation, so fetched styles get their numbers first. With nextId 50, a
        // record 7000 naming the unknown style 900 sends the style as 50 and itself as 51.
        if ((c.flags & kContextRenumber) && own != -1) head->nRecordId = c.nextId++;
    }
    hr = c.receiver->Execute(head, static_cast<DWORD>(value), c.cookie);
    if (SUCCEEDED(hr) && c.map) {
        // A record that came with -1 but got an id from the receiver is entered under a fresh
        // number of the context, and the caller finds that number in its record.
        if ((c.flags & kContextRenumber) && head->nRecordId != -1 && own == -1) own = c.nextId++;
        if (head->nRecordId != -1 && own != -1 && !c.map->Add(own, head->nRecordId)) hr = E_OUTOFMEMORY;
    }
    // The caller gets its record back with its own id; its references stay
    // translated.
    if (c.map && own != -1) head->nRecordId = own;
    // A failed fetch counts once for the style and again for the record that needed it;
    // ContextFailed only asks whether the count is zero.
    if (FAILED(hr)) ++c.failures;
    c.current = nullptr;
    return hr;
}

STDMETHODIMP CDocDataTransfer::CreateTransferContext(IUnknown* receiver, IUnknown* styles, void** context, int keepMap,
                                                     int fetchStyles, int renumber, int builtIn)
{
    if (!context) return E_INVALIDARG;
    *context = nullptr;
    if (!receiver) return E_INVALIDARG;
    auto* made = new (std::nothrow) tagMorTransferContext;
    if (!made) return E_OUTOFMEMORY;
    if (keepMap) {
        made->map = new (std::nothrow) IdMap;
        if (!made->map) {
            delete made;
            return E_OUTOFMEMORY;
        }
        // Built-in styles keep their ids on both sides. Numbering starts behind them, so a
        // renumbered record cannot take a built-in id.
        if (builtIn) {
            const LONG count = static_cast<LONG>(styleGetBuiltinCount());
            for (LONG id = 0; id < count; ++id) {
                if (!made->map->Add(id, id)) {
                    delete made;
                    return E_OUTOFMEMORY;
                }
            }
            made->nextId = count;
        }
    }
    HRESULT hr = receiver->QueryInterface(IID_IMorCommandProcessor, reinterpret_cast<void**>(&made->receiver));
    if (SUCCEEDED(hr) && !made->receiver) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr) && styles) {
        hr = styles->QueryInterface(IID_IMorStyleTable, reinterpret_cast<void**>(&made->styles));
        if (SUCCEEDED(hr) && !made->styles) hr = E_NOINTERFACE;
    }
    // A receiver that cannot begin could take no record.
    if (SUCCEEDED(hr)) hr = made->receiver->CreateContext(&made->cookie, reinterpret_cast<LONG_PTR>(made));
    // The destructor frees only the map, so the two interface references are released by hand
    // before the delete. The caller's pointer is still null.
    if (FAILED(hr)) {
        if (made->receiver) made->receiver->Release();
        if (made->styles) made->styles->Release();
        delete made;
        return hr;
    }
    made->flags = (fetchStyles ? kContextFetch : 0u) | (renumber ? kContextRenumber : 0u);
    *context = made;
    return S_OK;
}

STDMETHODIMP CDocDataTransfer::CreateContextToDocument(void** context)
{
    if (!context) return E_INVALIDARG;
    *context = nullptr;
    IMorStyleTable* styles = nullptr;
    const HRESULT hr = StyleTable(&styles);
    if (FAILED(hr)) return hr;
    // Without a map the records reach the document's processor with their ids and style references
    // unchanged.
    const HRESULT made = CreateTransferContext(&m_processor, styles, context, 0, 0, 0, 1);
    // The context holds its own reference from QueryInterface, so this one is given back whether
    // or not the creation succeeded.
    styles->Release();
    return made;
}

STDMETHODIMP CDocDataTransfer::CreateContextFromDocument(IUnknown* receiver, void** context)
{
    if (!context) return E_INVALIDARG;
    *context = nullptr;
    IMorStyleTable* styles = nullptr;
    const HRESULT hr = StyleTable(&styles);
    if (FAILED(hr)) return hr;
    const HRESULT made = CreateTransferContext(receiver, styles, context, 1, 1, 1, 1);
    styles->Release();
    return made;
}

STDMETHODIMP CDocDataTransfer::CreateMappedContextToDocument(void** context)
{
    return CreateContextFromDocument(&m_processor, context);
}

STDMETHODIMP CDocDataTransfer::FreeTransferContext(void* context)
{
    if (!context) return E_INVALIDARG;
    tagMorTransferContext* c = ContextOf(context);
    // The cookie belongs to the receiver, so it is handed back while the receiver is still
    // referenced.
    if (c->receiver) {
        c->receiver->FreeContext(c->cookie);
        c->receiver->Release();
    }
    if (c->styles) c->styles->Release();
    delete c;
    return S_OK;
}

STDMETHODIMP CDocDataTransfer::SetTransferParameter(void* context, int code, LONG_PTR value)
{
    if (!context) return E_INVALIDARG;
    tagMorTransferContext& c = *ContextOf(context);
    if (!c.receiver) return E_INVALIDARG;
    // Once the map is gone, later records pass untranslated and keep their ids. A second call
    // finds no map and returns S_FALSE.
    if (code == TRANSFER_PARAM_DROP_MAP) {
        if (!c.map) return S_FALSE;
        delete c.map;
        c.map = nullptr;
        return S_OK;
    }
    // Reserved codes stop here; other codes go on to the receiver with its cookie.
    if (code >= TRANSFER_PARAM_RESERVED_FIRST && code <= TRANSFER_PARAM_RESERVED_LAST) return E_INVALIDARG;
    return c.receiver->SetContextOption(c.cookie, code, value);
}

STDMETHODIMP CDocDataTransfer::GetCurrentRecord(void* context, void** record)
{
    if (!record) return E_INVALIDARG;
    *record = nullptr;
    if (!context) return E_INVALIDARG;
    *record = ContextOf(context)->current;
    // Between records the answer is S_FALSE with a null record. During a fetch it is the style,
    // not the record waiting for it.
    return *record ? S_OK : S_FALSE;
}

} // namespace kmf::exchange
