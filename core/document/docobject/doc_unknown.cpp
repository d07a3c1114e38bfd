// The document object: its identity, the interfaces it answers, its entry
// in the library's list of open documents, and the order of its teardown.
#include "doc_unknown.h"

#include "doc_links.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/library.h"

#include <new>

namespace {

// An aggregated part's interface without the reference its query took: the
// part lives as long as the document.
IUnknown* PartInterface(IUnknown* inner, REFIID iid)
{
    IUnknown* found = nullptr;
    if (!inner || FAILED(inner->QueryInterface(iid, reinterpret_cast<void**>(&found))) || !found) return nullptr;
    found->Release();
    return found;
}

} // namespace

IUnknown* CDocUnknown::Create()
{
    return new (std::nothrow) CDocUnknown;
}

CDocUnknown::CDocUnknown()
    : m_pModel(nullptr), m_pToolHost(nullptr), m_pToolHostInterface(nullptr), m_pDataTransfer(nullptr)
{
    // Referenced while the parts take their owner: what they take and drop
    // of the document must not destroy it.
    const SelfHold hold(this);
    m_views.SetOwner(this);
    const KMFDOCNEIGHBOURS& exchange = kmf::DocNeighbours();
    if (FAILED(exchange.CreateToolHostPart(this, &m_pToolHost))) m_pToolHost = nullptr;
    m_pToolHostInterface = PartInterface(m_pToolHost, IID_IMorToolHost);
    m_document.SetOwner(this);
    if (FAILED(exchange.CreateDataTransferPart(this, &m_pDataTransfer))) m_pDataTransfer = nullptr;
    LockModule(TRUE);
    // Without memory for the list entry the document is only not listed.
    AddDocument(this);
}

// The last Release holds the count at 1 while this runs: references that the
// teardown takes and drops cannot start it again.
CDocUnknown::~CDocUnknown()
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
        m_pToolHostInterface = nullptr;
        part->Release();
    }
}

IUnknown* CDocUnknown::QueryExtra(REFIID iid)
{
    if (iid == IID_IMorDocument) return &m_document;
    if (iid == IID_IMorDocumentViews) return &m_views;
    // The tool host part answers both with the one pointer.
    if (iid == IID_IMorTool || iid == IID_IMorToolHost) return m_pToolHostInterface;
    if (iid == IID_IMorDataTransfer) return PartInterface(m_pDataTransfer, iid);
    return nullptr;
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

CKWDoc* KmfGetKWDocFromIUnknownNR(IUnknown* document)
{
    CDocUnknown* owner = CDocUnknown::From(document);
    return owner ? owner->Model() : nullptr;
}
