// The active document's document and layer interfaces the Document
// Properties pages read and write through.
#include "dialogs/page_setup_pages.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/library.h"

// Holds the active document and its virtual layers for the object's lifetime and moves one layer
// parameter per call between them and the pages. Where m_pLayers is null, Get answers 0 and Set
// does nothing.
CDocumentLayers::CDocumentLayers()
{
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&m_pDocument), IID_IMorDocument))) m_pDocument = nullptr;
    if (m_pDocument && FAILED(m_pDocument->GetVirtualLayers(&m_pLayers))) m_pLayers = nullptr;
}

CDocumentLayers::~CDocumentLayers()
{
    if (m_pLayers) m_pLayers->Release();
    if (m_pDocument) m_pDocument->Release();
}

LONG_PTR CDocumentLayers::Get(int layer, int code) const
{
    LONG_PTR value = 0;
    // Reset after a failed call, so a failure reads as 0.
    if (m_pLayers && FAILED(m_pLayers->LayerParams(FALSE, layer, &code, &value, 1))) value = 0;
    return value;
}

void CDocumentLayers::Set(int layer, int code, LONG_PTR value) const
{
    if (m_pLayers) m_pLayers->LayerParams(TRUE, layer, &code, &value, 1);
}
