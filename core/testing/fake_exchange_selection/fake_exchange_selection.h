// A selection that keeps its objects in the order they were added and
// marks them selected on their nodes, with the summary, the object lists and
// the transformation the data exchange uses. Tests install it once with
// InstallExchangeSelection (the row of CLSID_CSelection); each new document then
// makes one, which the test binds to it with Init.
#pragma once

#include "kmf/interfaces/document.h"
#include "null_interfaces.h"

#include <vector>

class KmfExchangeSelection final : public KmfNullSelection {
public:
    // The selection of a document that made one of these, or null.
    static KmfExchangeSelection* Of(IMorDocument* document);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // document: the owner (no reference kept).
    STDMETHODIMP Init(IUnknown* document) override;
    STDMETHODIMP ClearAll() override;
    STDMETHODIMP AddObject(const tagOBJECTDATA* object) override;
    STDMETHODIMP RemoveObject(const tagOBJECTDATA* object) override;
    STDMETHODIMP IsSelected(const tagOBJECTDATA* object) override;
    // S_OK with objects, S_FALSE without; the page, bounds (kind 1) and
    // outer bounds (kind 3) of what is selected.
    STDMETHODIMP GetInfo(tagMORSELECTIONINFO** info) override;
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override;
    STDMETHODIMP Control(int code) override;
    STDMETHODIMP_(void*) GetFirst() override;
    STDMETHODIMP_(void*) GetNext(void* position, BOOL topLevel) override;
    STDMETHODIMP GetItemData(void* position, tagOBJECTDATA* out) override;
    STDMETHODIMP CreateObjectList(void* reserved, void** list) override;
    STDMETHODIMP GetObjectList(void* list, BOOL clearFirst) override;
    STDMETHODIMP SelectObjectList(void* list, BOOL clearFirst) override;
    STDMETHODIMP FreeObjectList(void* list) override;
    STDMETHODIMP OnDocumentNotify(int code, void* record) override;

    const std::vector<tagOBJECTDATA>& Objects() const { return m_objects; }
    // The Control codes received, in order.
    std::vector<int> controls;
    int transforms = 0;

private:
    ~KmfExchangeSelection() = default;
    void Mark(const tagOBJECTDATA& object, bool on);

    LONG m_refs = 0;
    IUnknown* m_document = nullptr;
    std::vector<tagOBJECTDATA> m_objects;
    tagMORSELECTIONINFO m_info{};
};

// Installs the fake as the class of CLSID_CSelection (once per process).
void InstallExchangeSelection();
