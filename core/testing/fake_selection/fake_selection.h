// A selection that keeps the summary record the objects and tools read:
// the selected items in selection order (a group start brings its members
// and end), the counts by kind and position, the page's number and the
// hold flag. Each object is told of its selection as the real selection
// tells it (CAbsObject::SetSelected after the item has been counted), so an
// object's UpdateUI sees the summary of the moment. Bounds, layers and
// notifications are not kept.
#pragma once

#include <list>

#include "kmf/guids.h"
#include "null_interfaces.h"
#include "win/com_object.h"

class CAbsObject;

class KmfSummarySelection final : public KvComObject<KmfSummarySelection, KvIids<KmfNullSelection, IID_IMorSelection>> {
public:
    // The class-table constructor (reference count 0); the newest selection
    // made is kept in last until it is destroyed.
    static IUnknown* Make();
    // Installs Make under CLSID_CSelection once per process; false when the
    // row already has another constructor.
    static bool Install();
    static KmfSummarySelection* last;

    STDMETHODIMP Init(IUnknown* document) override;
    STDMETHODIMP ClearAll() override;
    STDMETHODIMP AddObject(const tagOBJECTDATA* object) override;
    STDMETHODIMP RemoveObject(const tagOBJECTDATA* object) override;
    STDMETHODIMP GetInfo(tagMORSELECTIONINFO** info) override;
    STDMETHODIMP IsSelected(const tagOBJECTDATA* object) override;
    // 1 and 2 lower and raise the hold counter (1 at construction); the
    // batch and nesting codes are accepted and do nothing.
    STDMETHODIMP Control(int code) override;
    STDMETHODIMP_(void*) GetFirst() override;
    STDMETHODIMP_(void*) GetNext(void* position, BOOL topLevel) override;
    STDMETHODIMP GetItemObject(void* position, IUnknown** out) override;
    STDMETHODIMP GetItemData(void* position, tagOBJECTDATA* out) override;
    // 424 (objects being deleted) drops the listed objects; the rest is ignored.
    STDMETHODIMP OnDocumentNotify(int code, void* record) override;

    int Count() const { return static_cast<int>(m_items.size()); }

private:
    struct Item {
        CStdNode* layer;
        CStdNode* node;
        CAbsObject* object;
        int type;
    };

    KmfSummarySelection();
    ~KmfSummarySelection() override;
    void Append(CStdNode* layer, CStdNode* node, CAbsObject* object);
    void Accumulate(const Item& item);
    void Recompute();
    // The number of the selection's page in its document (0 the master
    // page); -1 without one.
    int PageNumber() const;
    // Removes the entry and, for a group start, its members and end.
    std::list<Item>::iterator Remove(std::list<Item>::iterator entry);
    std::list<Item>::iterator Find(const CStdNode* node);

    IUnknown* m_document = nullptr; // no reference
    CStdNode* m_page = nullptr;
    std::list<Item> m_items;
    int m_hold = 1;
    tagMORSELECTIONINFO m_info{};
};
