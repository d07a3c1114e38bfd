// CDocUnknown: the document object, one per open drawing. A shell around
// its parts (document interface, views manager, and the tool host and
// data-transfer parts that the selection and data exchange build) and the
// model CKWDoc, which the document interface's CreateModel makes and this
// object owns. Every part forwards QueryInterface, AddRef and Release here,
// so all share the document's identity and its one reference count.
#pragma once

#include "doc_interface.h"
#include "doc_views.h"
#include "win/com_object.h"

class CKWDoc;

class CDocUnknown final : public KvComObject<CDocUnknown, KvIids<IUnknown>> {
public:
    // The class-object table's constructor: a new document with a reference
    // count of 0, or null.
    static IUnknown* Create();

    // The parts' interfaces (KvComObject asks after IUnknown).
    IUnknown* QueryExtra(REFIID iid);

    CKWDoc* Model() const { return m_pModel; }
    // Takes the model's one reference.
    void SetModel(CKWDoc* model) { m_pModel = model; }
    XMorDocument& Document() { return m_document; }
    XMorDocumentViews& Views() { return m_views; }
    // The tool host part's interface without a reference (the part lives as
    // long as the document), or null: what the document's own notices go to.
    IUnknown* ToolHost() const { return m_pToolHostInterface; }
    IUnknown* Identity() { return this; }

    // The document object behind any interface of it, or null for an object
    // that is no document of this library.
    static CDocUnknown* From(IUnknown* unknown);

private:
    CDocUnknown();
    // The teardown, in its order, before the parts go.
    ~CDocUnknown() override;
    CKWDoc* m_pModel; // one reference
    XMorDocument m_document;
    XMorDocumentViews m_views;
    IUnknown* m_pToolHost;          // the tool host part's own IUnknown, or null
    IUnknown* m_pToolHostInterface; // its IMorToolHost, not referenced
    IUnknown* m_pDataTransfer;      // the data-transfer part's own IUnknown, or null
};
