// The document object: its identity, the interfaces it answers, its entry
// in the library's list of open documents, and the order of its teardown.
#include "doc_unknown.h"

#include "doc_links.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/library.h"
#include "win/interlocked.h"

#include <new>

IUnknown* CDocUnknown::Create()
{
    return new (std::nothrow) CDocUnknown;
}

CDocUnknown::CDocUnknown() : m_cRef(0), m_pModel(nullptr), m_pToolHost(nullptr), m_pDataTransfer(nullptr)
{
    // Referenced while the parts take their owner: what they take and drop
    // of the document must not destroy it.
    m_cRef = 1;
    m_views.SetOwner(this);
    const KMFDOCNEIGHBOURS& exchange = kmf::DocNeighbours();
    if (FAILED(exchange.CreateToolHostPart(this, &m_pToolHost))) m_pToolHost = nullptr;
    m_document.SetOwner(this);
    if (FAILED(exchange.CreateDataTransferPart(this, &m_pDataTransfer))) m_pDataTransfer = nullptr;
    LockModule(TRUE);
    // Without memory for the list entry the document is only not listed.
    AddDocument(this);
    m_cRef = 0;
}

CDocUnknown::~CDocUnknown() = default;

void CDocUnknown::TearDown()
{
    // Undo records point into the model: the history goes first, even with
    // a tracking block left open.
    if (IMorUndoManager* undo = m_document.UndoManager()) kmf::DocLinks().UndoCloseHistory(undo);
    if (m_pToolHost) kmf::DocNeighbours().ReleaseToolHostTools(m_pToolHost);
    if (IMorSelection* selection = m_document.Selection()) selection->ClearAll();
    RemoveDocument(this);
    if (CKWDoc* model = m_pModel) {
        m_pModel = nullptr;
        model->Release();
    }
    LockModule(FALSE);
    if (IUnknown* part = m_pDataTransfer) {
        m_pDataTransfer = nullptr;
        part->Release();
    }
    if (IUnknown* part = m_pToolHost) {
        m_pToolHost = nullptr;
        part->Release();
    }
}

STDMETHODIMP CDocUnknown::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown)
        found = this;
    else if (iid == IID_IMorDocument)
        found = &m_document;
    else if (iid == IID_IMorDocumentViews)
        found = &m_views;
    else if (iid == IID_IMorTool || iid == IID_IMorToolHost) {
        // The tool host part answers both with the one pointer.
        if (m_pToolHost) return m_pToolHost->QueryInterface(IID_IMorToolHost, out);
    } else if (iid == IID_IMorDataTransfer) {
        if (m_pDataTransfer) return m_pDataTransfer->QueryInterface(iid, out);
    }
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
}

STDMETHODIMP_(ULONG) CDocUnknown::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CDocUnknown::Release()
{
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count != 0) return static_cast<ULONG>(count);
    // References taken and dropped by the teardown cannot start it again.
    m_cRef = 1;
    TearDown();
    delete this;
    return 0;
}

CDocUnknown* CDocUnknown::From(IUnknown* unknown)
{
    if (!unknown) return nullptr;
    IUnknown* identity = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return nullptr;
    CDocUnknown* document = dynamic_cast<CDocUnknown*>(identity);
    identity->Release();
    return document;
}

CKWDoc* KmfGetDocumentModel(IUnknown* document)
{
    CDocUnknown* owner = CDocUnknown::From(document);
    return owner ? owner->Model() : nullptr;
}
