// Object lists: records of document addresses in a two-ended list, handed to
// callers that keep a selection aside (a snapshot, a list of objects made)
// and select it again later.
#include "selection.h"

#include <new>

using namespace kmf::sel;

namespace {

// A new record goes after the reference record with the flag, before it
// without; without a reference record, at the head with the flag and at the
// tail without.
void ListInsert(tagOBJECTDATALIST* list, tagOBJECTDATANODE* node, tagOBJECTDATANODE* at, bool after)
{
    if (after) { // after at, or at the head
        node->pPrev = at;
        node->pNext = at ? at->pNext : list->pFirst;
    } else { // before at, or at the tail
        node->pNext = at;
        node->pPrev = at ? at->pPrev : list->pLast;
    }
    if (node->pPrev)
        node->pPrev->pNext = node;
    else
        list->pFirst = node;
    if (node->pNext)
        node->pNext->pPrev = node;
    else
        list->pLast = node;
}

void ListClear(tagOBJECTDATALIST* list)
{
    for (tagOBJECTDATANODE* n = list->pFirst; n;) {
        tagOBJECTDATANODE* next = n->pNext;
        delete n;
        n = next;
    }
    list->pFirst = list->pLast = nullptr;
}

// Copies of the source's records, in its order, before the first record of
// the target (or at its tail when front is false).
HRESULT ListCopyInto(tagOBJECTDATALIST* target, const tagOBJECTDATALIST* source, bool front)
{
    tagOBJECTDATANODE* head = target->pFirst;
    for (const tagOBJECTDATANODE* n = source->pFirst; n; n = n->pNext) {
        auto* copy = new (std::nothrow) tagOBJECTDATANODE{n->data, nullptr, nullptr};
        if (!copy) return E_OUTOFMEMORY;
        ListInsert(target, copy, front ? head : nullptr, false);
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CSelection::CreateObjectList(void* reserved, void** list)
{
    if (reserved) return E_NOTIMPL;
    if (!list) return E_INVALIDARG;
    *list = new (std::nothrow) tagOBJECTDATALIST{nullptr, nullptr};
    return *list ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CSelection::GetObjectList(void* list, BOOL clearFirst)
{
    auto* records = static_cast<tagOBJECTDATALIST*>(list);
    if (!records) return E_INVALIDARG;
    if (clearFirst) ListClear(records);
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    for (Entry* e = FirstEntry(); e; e = NextTop(e)) {
        auto* node = new (std::nothrow) tagOBJECTDATANODE{AddressOf(ItemOf(e)), nullptr, nullptr};
        if (!node) return E_OUTOFMEMORY;
        ListInsert(records, node, nullptr, false);
    }
    return S_OK;
}

STDMETHODIMP CSelection::SelectObjectList(void* list, BOOL clearFirst)
{
    auto* records = static_cast<tagOBJECTDATALIST*>(list);
    if (!records) return E_INVALIDARG;
    if (!Ready()) return E_UNEXPECTED;
    if (clearFirst && !Empty()) {
        const HRESULT hr = ClearAll();
        if (FAILED(hr)) return hr;
    }
    const tagOBJECTDATANODE* first = records->pFirst;
    while (first && first->data.pObject && first->data.pObject->GetSelection()) first = first->pNext;
    if (!first) return S_FALSE;
    BeginChange();
    HRESULT hr = S_OK;
    if (Empty()) {
        int page = -1;
        for (int i = 0; CStdNode* node = PageNodeAt(i); ++i)
            if (node == first->data.pPageNode) page = i;
        hr = Bind(page);
    }
    for (const tagOBJECTDATANODE* n = first; SUCCEEDED(hr) && n; n = n->pNext) {
        const tagOBJECTDATA& at = n->data;
        if (!at.pObject || !at.pObjectNode || at.pObject->GetSelection()) continue;
        if (at.pPageNode != m_info.pPageNode || !Qualifies(at.pLayerNode, at.pObjectNode)) continue;
        hr = AddItem(at.pLayerNode, at.pObjectNode);
    }
    if (Empty()) ResetSummary();
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_LIST_SELECTED);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::FreeObjectList(void* list)
{
    auto* records = static_cast<tagOBJECTDATALIST*>(list);
    if (!records) return E_INVALIDARG;
    ListClear(records);
    delete records;
    return S_OK;
}

STDMETHODIMP CSelection::CombineObjectLists(void* first, void* second, void** out, int operation)
{
    if (!out || !*out) return E_INVALIDARG;
    auto* a = static_cast<tagOBJECTDATALIST*>(first);
    auto* b = static_cast<tagOBJECTDATALIST*>(second);
    auto* into = static_cast<tagOBJECTDATALIST*>(*out);
    switch (operation) {
    case OBJLIST_COPY:
        if (!a || a == into) return E_INVALIDARG;
        ListClear(into);
        return ListCopyInto(into, a, false);
    case OBJLIST_CONCATENATE:
        if (!a || !b || a == b) return E_INVALIDARG;
        if (into == a) return ListCopyInto(into, b, true);
        if (into == b) return ListCopyInto(into, a, true);
        ListClear(into);
        {
            const HRESULT hr = ListCopyInto(into, b, false);
            if (FAILED(hr)) return hr;
        }
        return ListCopyInto(into, a, false);
    case 1:
    case 3:
    case 5: return E_NOTIMPL;
    default: return E_INVALIDARG;
    }
}
