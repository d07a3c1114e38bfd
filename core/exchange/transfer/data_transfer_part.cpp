// The data-transfer part's identity: made by the document object as its
// aggregated part, answering through the document, with the document's
// command processor embedded.
#include "data_transfer_part.h"

#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/document/command_processor.h"
#include "win/interlocked.h"

#include <new>

namespace kmf::exchange {

// Builds the part as an aggregated COM object in two steps: the constructor only ties the embedded
// processor to the part, then Create has MakeProcessor fetch the document through the outer object
// and make the inner processor on it. From then on the embedded processor hands its calls to
// m_inner. Document and StyleTable ask the outer object again on each call and give the caller a
// reference to release. InstallDataTransferPart registers CreatePart as the way to make a part.
CDocDataTransfer::CDocDataTransfer(IUnknown* owner) : KvAggregatable(owner)
{
    m_processor.m_part = this;
}

CDocDataTransfer::~CDocDataTransfer()
{
    if (IMorCommandProcessor* inner = m_processor.m_inner) {
        // Cleared before the release, so a call that comes back through the processor meanwhile
        // gets E_UNEXPECTED and does not reach a dying object.
        m_processor.m_inner = nullptr;
        inner->Release();
    }
}

HRESULT CDocDataTransfer::MakeProcessor()
{
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    // The processor keeps the document's interface without a reference: it
    // lives inside the document.
    hr = kmf::stream::CreateCommandProcessor(document, &m_processor.m_inner);
    // Given back on success too: the document holds the part, so a reference kept here would form
    // a cycle and neither would go.
    document->Release();
    return hr;
}

HRESULT CDocDataTransfer::Create(IUnknown* owner, IUnknown** inner)
{
    if (!inner) return E_INVALIDARG;
    *inner = nullptr;
    if (!owner) return E_INVALIDARG;
    auto* part = new (std::nothrow) CDocDataTransfer(owner);
    if (!part) return E_OUTOFMEMORY;
    // This becomes the caller's one reference on success; on failure the release below gives it up
    // and *inner stays null.
    part->Inner()->AddRef();
    const HRESULT hr = part->MakeProcessor();
    if (FAILED(hr)) {
        part->Inner()->Release();
        return hr;
    }
    *inner = part->Inner();
    return S_OK;
}

CDocDataTransfer* CDocDataTransfer::From(IMorDataTransfer* transfer)
{
    // No reference is added, so the result is good only while the caller holds transfer.
    return dynamic_cast<CDocDataTransfer*>(transfer);
}

IUnknown* CDocDataTransfer::QueryExtra(REFIID iid)
{
    return iid == IID_IMorCommandProcessor ? &m_processor : nullptr;
}

HRESULT CDocDataTransfer::Document(IMorDocument** out) const
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const HRESULT hr = Outer()->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(out));
    if (FAILED(hr)) return hr;
    // A success without a pointer becomes an error, so callers may use *out after testing the
    // result alone.
    return *out ? S_OK : E_UNEXPECTED;
}

HRESULT CDocDataTransfer::StyleTable(IMorStyleTable** out) const
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    hr = document->GetStyleTable(out);
    document->Release();
    if (SUCCEEDED(hr) && !*out) hr = E_UNEXPECTED;
    return hr;
}

// ---- the embedded command processor ---------------------------------------------------------

STDMETHODIMP CDocDataTransfer::XProcessor::Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context)
{
    // m_inner is null until MakeProcessor has succeeded, and again once the destructor has begun
    // to let it go.
    return m_inner ? m_inner->Execute(record, flags, context) : E_UNEXPECTED;
}

STDMETHODIMP CDocDataTransfer::XProcessor::CreateContext(void** context, LONG_PTR value)
{
    return m_inner ? m_inner->CreateContext(context, value) : E_UNEXPECTED;
}

STDMETHODIMP CDocDataTransfer::XProcessor::FreeContext(void* context)
{
    return m_inner ? m_inner->FreeContext(context) : E_UNEXPECTED;
}

STDMETHODIMP CDocDataTransfer::XProcessor::SetContextOption(void* context, int option, LONG_PTR value)
{
    return m_inner ? m_inner->SetContextOption(context, option, value) : E_UNEXPECTED;
}

// ---- installation ---------------------------------------------------------------------------

namespace {

HRESULT CreatePart(IUnknown* owner, IUnknown** inner)
{
    return CDocDataTransfer::Create(owner, inner);
}

} // namespace

void InstallDataTransferPart()
{
    KMFDOCNEIGHBOURS parts{};
    parts.cbSize = sizeof parts;
    parts.CreateDataTransferPart = &CreatePart;
    InstallDocNeighbours(&parts);
}

} // namespace kmf::exchange
