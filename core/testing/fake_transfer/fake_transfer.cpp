/*
 * Passes transport records into a document through the document's own command processor,
 * translating the ids they carry. The part is built for aggregation: its maker returns a private
 * inner unknown, while the transfer interface sends its identity and counting to the owner. A
 * caller creates a context, may set its parameter, sends records through it and frees it last.
 * Style records should come before the records that refer to them, because the id map fills as
 * styles are executed.
 */
#include "fake_transfer.h"

#include "command_processor.h"
#include "kmf/document/record_stream.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/styles.h"
#include "null_interfaces.h"
#include "record_ids.h"
#include "win/interlocked.h"

#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// The transfer parameter that selects what the records make.
constexpr int kSelectMade = 1;

// Callers see this as an opaque pointer. It holds a reference to processor, and inner is a context
// which that processor made and must also free.
struct Context {
    IMorCommandProcessor* processor = nullptr;
    void* inner = nullptr;
    std::map<LONG, LONG> ids; // the sender's style ids to the document's
};

bool IsStyleRecord(DWORD kind)
{
    // An inclusive range test, so it relies on the style kinds having consecutive codes from
    // STYLEREC_FILL to STYLEREC_TEXT.
    return kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT;
}

class FakeTransfer final : public KmfNullDataTransfer {
public:
    // The owner is stored without a reference; counting it would form a cycle with an owner that
    // holds the inner unknown, and neither would be destroyed.
    explicit FakeTransfer(IUnknown* owner) : m_owner(owner), m_inner(this) {}

    IUnknown* Inner() { return &m_inner; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return m_owner->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

    // Say a style arrives with id 7 and Execute leaves 42 in the copy: ids[7] becomes 42, and a
    // later record naming 7 is executed with 42. An id that is not in the map, such as 9, goes
    // through as it is.
    STDMETHODIMP TransferRecord(void* record, LONG_PTR, void* context) override
    {
        auto* c = static_cast<Context*>(context);
        auto* in = static_cast<tagMORTRANSPORTHEADER*>(record);
        if (!c || !in || in->cbSize < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
        // Counted before execution, so records the processor refuses are included, but those
        // rejected above are not.
        ++KmfFakeTransferStats().records;
        // The sender's record stays the sender's: the copy is mapped.
        const DWORD extent = KmfRecordExtent(in);
        // Rounds up to whole words and adds one, which keeps the copy DWORD-aligned: an extent of
        // 10 bytes gives 3 + 1 = 4 words.
        std::vector<DWORD> words((extent + 3) / 4 + 1);
        auto* copy = reinterpret_cast<tagMORTRANSPORTHEADER*>(words.data());
        std::memcpy(copy, in, extent);
        const DWORD kind = copy->dwKind & TRANSPORT_KIND_MASK;
        const LONG sent = copy->nRecordId;
        if (!IsStyleRecord(kind))
            kmf::stream::VisitRecordIds(copy, copy->cbSize, [&](LONG& id) {
                const auto found = c->ids.find(id);
                if (found != c->ids.end()) id = found->second;
                return true;
            });
        const HRESULT hr = c->processor->Execute(copy, 0, c->inner);
        // The sender's id was saved before Execute, since the copy's field is read afterwards as
        // the document's id. An id of -1 is not entered in the map.
        if (SUCCEEDED(hr) && IsStyleRecord(kind) && sent != -1) c->ids[sent] = copy->nRecordId;
        return hr;
    }
    STDMETHODIMP CreateContextToDocument(void** context) override { return CreateMappedContextToDocument(context); }
    STDMETHODIMP CreateMappedContextToDocument(void** context) override
    {
        if (!context) return E_INVALIDARG;
        *context = nullptr;
        IMorDocument* document = nullptr;
        HRESULT hr = m_owner->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document));
        if (FAILED(hr)) return hr;
        auto* c = new (std::nothrow) Context;
        if (!c) {
            document->Release();
            return E_OUTOFMEMORY;
        }
        hr = kmf::stream::CreateCommandProcessor(document, &c->processor);
        document->Release(); // the processor lives inside the document
        if (SUCCEEDED(hr)) hr = c->processor->CreateContext(&c->inner, 0);
        // Either step may have failed, so processor can still be null here. The caller's context
        // pointer stays null.
        if (FAILED(hr)) {
            if (c->processor) c->processor->Release();
            delete c;
            return hr;
        }
        ++KmfFakeTransferStats().contexts;
        *context = c;
        return S_OK;
    }
    STDMETHODIMP FreeTransferContext(void* context) override
    {
        auto* c = static_cast<Context*>(context);
        if (!c) return E_INVALIDARG;
        // The inner context goes first, because it is freed through the processor that the next
        // line releases.
        c->processor->FreeContext(c->inner);
        c->processor->Release();
        delete c;
        ++KmfFakeTransferStats().freed;
        return S_OK;
    }
    STDMETHODIMP SetTransferParameter(void* context, int code, LONG_PTR value) override
    {
        auto* c = static_cast<Context*>(context);
        if (!c) return E_INVALIDARG;
        if (code != kSelectMade) return E_NOTIMPL;
        return c->processor->SetContextOption(c->inner, kmf::stream::CMDOPT_SELECT_MADE, value);
    }

private:
    // The part's own identity, counted apart from the owner's.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(FakeTransfer* part) : m_part(part) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (!out) return E_POINTER;
            *out = nullptr;
            if (iid == IID_IUnknown)
                *out = static_cast<IUnknown*>(this);
            else if (iid == IID_IMorDataTransfer)
                *out = static_cast<IMorDataTransfer*>(m_part);
            else
                return E_NOINTERFACE;
            // Counts through the pointer just handed out: IUnknown raises m_refs, whereas
            // IMorDataTransfer raises the owner's count.
            static_cast<IUnknown*>(*out)->AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
        STDMETHODIMP_(ULONG) Release() override
        {
            const LONG count = InterlockedDecrement(&m_refs);
            // This object is a member of the part, so the delete destroys it too; the return value
            // therefore comes from the local count, not m_refs.
            if (count == 0) delete m_part;
            return static_cast<ULONG>(count);
        }

    private:
        FakeTransfer* m_part;
        LONG m_refs = 1;
    };

    IUnknown* m_owner;
    InnerUnknown m_inner;
};

} // namespace

// One set of counts serves the whole process and is not reset here, so a check on a single
// transfer should compare values from before and after it.
KmfFakeTransferCounts& KmfFakeTransferStats()
{
    static KmfFakeTransferCounts counts;
    return counts;
}

// On success the caller owns the single reference the inner unknown starts with, and releasing it
// deletes the part.
HRESULT KmfCreateFakeTransferPart(IUnknown* owner, IUnknown** inner)
{
    if (!owner || !inner) return E_INVALIDARG;
    auto* part = new (std::nothrow) FakeTransfer(owner);
    *inner = part ? part->Inner() : nullptr;
    return part ? S_OK : E_OUTOFMEMORY;
}
