/*
 * Plays an import and export filter by following a script: each main call is logged by name, its
 * arguments are kept in the script, and the result set there is returned. For writing, BeginWrite
 * remembers the target, the receiver from GetReceiver collects records in the script, and EndWrite
 * delivers them joined together. For reading, Import sends the script's prepared records to the
 * given transfer. Filters and receivers share one script by plain pointer, so it must outlive
 * them, and its live count shows how many still exist.
 */
#include "fake_working_filter.h"

#include "kmf/guids.h"
#include "kmf/interfaces/stream.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"

#include <algorithm>
#include <cstring>
#include <new>

int FakeFilterScript::Count(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

namespace {

// Takes the exported records in place of a real command processor. It starts with no references,
// so its creator must add one before handing it out.
class FakeReceiver final : public IMorCommandProcessor {
public:
    explicit FakeReceiver(FakeFilterScript* script) : m_script(script) { ++m_script->live; }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IMorCommandProcessor) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IMorCommandProcessor*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = --m_refs;
        if (!left) {
            // The script is updated before the delete, as m_script is gone afterwards; left is a
            // local for the same reason.
            --m_script->live;
            delete this;
        }
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD, void*) override
    {
        // The index is the number of records accepted so far. With receiverFailAt at 2, the third
        // record fails and is not stored; the setting then returns to -1, so sending that record
        // again succeeds.
        const int index = static_cast<int>(m_script->received.size());
        if (index == m_script->receiverFailAt) {
            m_script->receiverFailAt = -1;
            return E_FAIL;
        }
        const auto* bytes = reinterpret_cast<const BYTE*>(record);
        // Copies cbSize bytes, so the caller may reuse or free its record once Execute returns.
        m_script->received.emplace_back(bytes, bytes + record->cbSize);
        return S_OK;
    }
    STDMETHODIMP CreateContext(void** context, LONG_PTR) override
    {
        *context = this;
        return S_OK;
    }
    STDMETHODIMP FreeContext(void*) override { return S_OK; }
    STDMETHODIMP SetContextOption(void*, int option, LONG_PTR value) override
    {
        m_script->receiverParameters.emplace_back(option, value);
        return S_OK;
    }

private:
    FakeFilterScript* m_script;
    LONG m_refs = 0;
};

class FakeFilter final : public IMorFilter {
public:
    explicit FakeFilter(FakeFilterScript* script) : m_script(script) { ++m_script->live; }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IMorFilter) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IMorFilter*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = --m_refs;
        if (!left) {
            --m_script->live;
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // The outputs are filled in even when the script makes this call fail. The context is the
    // filter itself, with no reference added, so it is valid only as long as the filter is.
    STDMETHODIMP BeginWrite(IMorDataTransfer*, IMorProgress*, tagMorFilterSource* target, LONG_PTR count,
                            const void* data, DWORD* state, void** context) override
    {
        m_script->calls.push_back("BeginWrite");
        m_script->beginCount = count;
        m_script->beginData = data;
        m_script->sourceKind = target ? target->kind : 0;
        m_script->pageSizes.clear();
        // Data is read as an array of page sizes only for counts from 1 to 9999. Other counts are
        // still recorded along with the pointer, but nothing is read through it.
        if (data && count > 0 && count < 10000) {
            const auto* sizes = static_cast<const tagMorPageSize*>(data);
            m_script->pageSizes.assign(sizes, sizes + count);
        }
        // Kept for EndWrite, which is not given the target again. Only the structure is copied:
        // the stream or object behind its data pointer gets no reference and must live until then.
        if (target) m_target = *target;
        *state = 0;
        *context = this;
        return m_script->beginWrite;
    }
    STDMETHODIMP PrepareWrite(void* data, DWORD*, void*) override
    {
        m_script->calls.push_back("PrepareWrite");
        m_script->prepareData = data;
        return m_script->prepareWrite;
    }
    STDMETHODIMP Reserved5(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP GetReceiver(IMorCommandProcessor** receiver, DWORD*, void*) override
    {
        m_script->calls.push_back("GetReceiver");
        *receiver = nullptr;
        if (FAILED(m_script->getReceiver)) return m_script->getReceiver;
        auto* made = new FakeReceiver(m_script);
        made->AddRef();
        *receiver = made;
        return S_OK;
    }
    // Joins the received records in order without padding, so records of 16 and 24 bytes become
    // one run of 40. A scripted failure returns before anything is delivered. A target that
    // matches neither branch gets nothing, yet the call still succeeds.
    STDMETHODIMP EndWrite(DWORD*, void*) override
    {
        m_script->calls.push_back("EndWrite");
        if (FAILED(m_script->endWrite)) return m_script->endWrite;
        std::vector<BYTE> all;
        for (const auto& r : m_script->received) all.insert(all.end(), r.begin(), r.end());
        if (m_target.kind == KMF_SOURCE_STREAM && m_target.data) {
            auto* stream = static_cast<IMorStream*>(m_target.data);
            ULONG done = 0;
            if (!all.empty() && FAILED(stream->Write(all.data(), static_cast<ULONG>(all.size()), &done))) return E_FAIL;
            // Gives the test a moment right after the stream has the bytes and before the exporter
            // regains control; the data object branch does not call it.
            if (m_script->afterWrite) m_script->afterWrite();
        } else if (m_target.kind == KMF_SOURCE_INTERFACE && m_target.data && m_script->dataFormat) {
            IDataObject* data = nullptr;
            if (FAILED(static_cast<IUnknown*>(m_target.data)
                           ->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data))))
                return E_FAIL;
            // Asks for at least one byte, because a movable block of size zero is created
            // discarded and could not be locked.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, all.size() ? all.size() : 1);
            if (void* p = GlobalLock(block)) {
                if (!all.empty()) std::memcpy(p, all.data(), all.size());
                GlobalUnlock(block);
            }
            FORMATETC format{m_script->dataFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM medium{};
            medium.tymed = TYMED_HGLOBAL;
            medium.hGlobal = block;
            // TRUE passes the block to the data object once SetData succeeds, so freeing it here
            // afterwards would free it twice.
            const HRESULT hr = data->SetData(&format, &medium, TRUE);
            data->Release();
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    STDMETHODIMP BeginRead(IUnknown* document, IMorProgress*, tagMorFilterSource* source, FORMATETC* format,
                           DWORD* state, void** context) override
    {
        m_script->calls.push_back("BeginRead");
        m_script->document = document;
        m_script->sourceKind = source ? source->kind : 0;
        // Tells a test whether format belongs to this call; without one, the script's format keeps
        // its earlier contents.
        m_script->formatGiven = format != nullptr;
        if (format) m_script->format = *format;
        *state = m_script->stateWord;
        *context = this;
        return m_script->beginRead;
    }
    STDMETHODIMP ReadDescription(const void*, DWORD*, void*) override
    {
        m_script->calls.push_back("ReadDescription");
        return m_script->readDescription;
    }
    STDMETHODIMP GetPageInfo(int* pageCount, int* multiPage, LONG_PTR, DWORD*, void*) override
    {
        m_script->calls.push_back("GetPageInfo");
        *pageCount = m_script->pageCount;
        *multiPage = m_script->multiPage;
        return S_OK;
    }
    STDMETHODIMP Reserved12(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetParameter(int code, LONG_PTR value, DWORD*, void*) override
    {
        m_script->filterParameters.emplace_back(code, value);
        return S_OK;
    }
    // A scripted failure returns before any record is sent and leaves importSent as it was. The
    // optional arguments are copied only when present, so the script otherwise keeps its earlier
    // values.
    STDMETHODIMP Import(IMorDataTransfer* transfer, void* context, const RECT* placement, tagMorImportJob* job,
                        const int* scale, DWORD*, void*) override
    {
        m_script->calls.push_back("Import");
        if (placement) m_script->placement = *placement;
        if (job) m_script->job = *job;
        if (scale) {
            m_script->scale[0] = scale[0];
            m_script->scale[1] = scale[1];
        }
        if (FAILED(m_script->import)) return m_script->import;
        m_script->importSent = S_OK;
        for (auto& words : m_script->importRecords) {
            // Each record is sent as a copy, so a transfer that writes into it does not alter the
            // script and the same records can be imported again.
            std::vector<DWORD> copy = words;
            const HRESULT hr = transfer->TransferRecord(copy.data(), 0, context);
            // Keeps the first failure and goes on sending: results of S_OK, E_FAIL and
            // E_INVALIDARG leave E_FAIL in importSent. The filter's own return value stays the
            // scripted one.
            if (FAILED(hr) && SUCCEEDED(m_script->importSent)) m_script->importSent = hr;
        }
        return m_script->import;
    }
    // Only logs the call; the filter itself goes away with its last Release.
    STDMETHODIMP Close(DWORD*, void*) override
    {
        m_script->calls.push_back("Close");
        return S_OK;
    }

private:
    FakeFilterScript* m_script;
    LONG m_refs = 0;
    // Zeroed at first, so an EndWrite with no earlier target finds null data and delivers nothing.
    tagMorFilterSource m_target{};
};

} // namespace

STDMETHODIMP FakeFilterFactory::QueryInterface(REFIID iid, void** out)
{
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
}

STDMETHODIMP FakeFilterFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* filter = new FakeFilter(m_script);
    // Holds the filter during the query: the count goes to 1, a successful query makes it 2, and
    // the Release leaves the caller's 1. If the interface is refused, the Release brings it to 0,
    // which deletes the filter and lowers live again.
    filter->AddRef();
    const HRESULT hr = filter->QueryInterface(iid, out);
    filter->Release();
    return hr;
}
