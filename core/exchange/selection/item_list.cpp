// The item list: one entry per selected object in selection order, a group
// start followed by its whole bracket; the back link in each object names
// its entry. The walks over top-level items and the collection of the
// selected objects in document order that the edits share.
#include "selection.h"

#include "kmf/document/doc_page.h"
#include "kmf/internal/document/group_walks.h"

#include <new>

using namespace kmf::sel;

namespace {

// Calls f on every node after a group start up to and including its end,
// closing the bracket by counting starts and ends.
template <class F>
void ForBracket(CStdNode* start, F&& f)
{
    // The start itself counts as 1 and is not passed to f. For S a S2 b E2 c E the depth after
    // each node is 1, 2, 2, 1, 1, 0, so the walk stops after E and not at E2.
    int depth = 1;
    for (CStdNode* n = KDBEGetNextNode(start); n && depth > 0;) {
        // Read before f runs, so that f may unlink the node it is given.
        CStdNode* next = KDBEGetNextNode(n);
        const CAbsObject* object = NodeObjectOf(n);
        const int type = object ? const_cast<CAbsObject*>(object)->GetType() : OBJTYPE_NONE;
        if (type == OBJTYPE_GROUP_END)
            --depth;
        else if (IsStartType(type))
            ++depth;
        // Called after the count, so the closing end is still visited. Nodes without an object are
        // passed too, and the callers have to test for them.
        f(n);
        n = next;
    }
}

} // namespace

CSelection::Entry* CSelection::FirstEntry() const
{
    return m_pList ? dsDListFirst(m_pList, nullptr) : nullptr;
}

// Lists the object and, for a group start, its whole bracket. S_FALSE means it was already
// selected. When memory runs out inside a bracket, the entries made so far stay listed and the
// error is returned.
HRESULT CSelection::AddItem(CStdNode* layer, CStdNode* node)
{
    CAbsObject* object = NodeObjectOf(node);
    if (!object || !m_pList) return E_INVALIDARG;
    if (object->GetSelection()) return S_FALSE;
    auto list = [&](CStdNode* n, CAbsObject* o) -> HRESULT {
        auto* item = new (std::nothrow) Item{layer, n, o, o->GetType()};
        if (!item) return E_OUTOFMEMORY;
        // Once added, the item belongs to its entry and is deleted in RemoveEntry; until then a
        // failure must free it here.
        Entry* entry = dsDListAdd(m_pList, nullptr, 0, reinterpret_cast<ULONG_PTR>(item));
        if (!entry) {
            delete item;
            return E_OUTOFMEMORY;
        }
        Accumulate(*item);
        o->SetSelected(static_cast<IMorSelection*>(this), entry);
        return S_OK;
    };
    HRESULT hr = list(node, object);
    if (FAILED(hr) || !IsStartType(object->GetType())) return hr;
    // The members and the end follow their start (nested brackets too).
    ForBracket(node, [&](CStdNode* n) {
        CAbsObject* member = NodeObjectOf(n);
        // After the first failure the walk goes on but lists nothing more. Members that already
        // have an entry are skipped, so no object is listed twice.
        if (SUCCEEDED(hr) && member && !member->GetSelection()) hr = list(n, member);
    });
    return hr;
}

// Removes an entry, with its bracket if it is a group start, and returns the first entry after it
// that is still in the list.
CSelection::Entry* CSelection::RemoveEntry(Entry* entry)
{
    Item* item = ItemOf(entry);
    if (!item) return nullptr;
    Entry* next = dsDListNext(entry, nullptr);
    auto unlist = [&](Entry* e) {
        // Keeps next off entries about to go. Removing G from G a E x starts with next at a, moves
        // it to E and then to x, which is returned.
        if (e == next) next = dsDListNext(next, nullptr);
        Item* gone = ItemOf(e);
        dsDListRemove(m_pList, e);
        gone->pObject->SetSelected(static_cast<IMorSelection*>(this), nullptr);
        delete gone;
    };
    // Node and type are copied out because unlist deletes the item.
    CStdNode* node = item->pObjectNode;
    const bool start = IsStartType(item->nType);
    unlist(entry);
    if (start)
        ForBracket(node, [&](CStdNode* n) {
            CAbsObject* member = NodeObjectOf(n);
            if (auto* e = member ? static_cast<Entry*>(member->GetSelection()) : nullptr) unlist(e);
        });
    return next;
}

void CSelection::RemoveAll()
{
    while (Entry* first = FirstEntry()) RemoveEntry(first);
}

// Changes only the layer noted in the items of the object and its bracket; the nodes themselves
// are not moved.
void CSelection::Relayer(CStdNode* node, CStdNode* layer)
{
    CAbsObject* object = NodeObjectOf(node);
    if (!object || !layer) return;
    auto relink = [&](CAbsObject* o) {
        if (Item* item = ItemOf(static_cast<Entry*>(o->GetSelection()))) item->pLayerNode = layer;
    };
    relink(object);
    if (IsStartType(object->GetType()))
        ForBracket(node, [&](CStdNode* n) {
            if (CAbsObject* member = NodeObjectOf(n)) relink(member);
        });
}

CSelection::Entry* CSelection::NextTop(Entry* entry) const
{
    if (!entry) return nullptr;
    if (!IsStartType(ItemOf(entry)->nType)) return dsDListNext(entry, nullptr);
    // Counts starts and ends from the entry itself: for G a E x the depth is 1, 1, 0, and the
    // entry after E, x, is returned. A bracket that never closes gives null.
    int depth = 0;
    for (Entry* e = entry; e; e = dsDListNext(e, nullptr)) {
        const int type = ItemOf(e)->nType;
        if (IsStartType(type))
            ++depth;
        else if (type == OBJTYPE_GROUP_END)
            --depth;
        if (depth == 0) return dsDListNext(e, nullptr);
    }
    return nullptr;
}

// Gives the top-level item that finishes at this entry: for G a E, E leads back to G, while any
// entry that is not a group end is returned as it is.
CSelection::Entry* CSelection::PrevTop(Entry* entry) const
{
    if (!entry) return nullptr;
    if (ItemOf(entry)->nType != OBJTYPE_GROUP_END) return entry;
    int depth = 0;
    for (Entry* e = entry; e; e = dsDListPrev(e, nullptr)) {
        const int type = ItemOf(e)->nType;
        if (type == OBJTYPE_GROUP_END)
            ++depth;
        else if (IsStartType(type))
            --depth;
        if (depth == 0) return e;
    }
    return nullptr;
}

tagOBJECTDATA CSelection::AddressOf(const Item* item) const
{
    // Items hold no page of their own; the page comes from the summary, so all selected objects
    // share one.
    return tagOBJECTDATA{item->pLayerNode, m_info.pPageNode, item->pObjectNode, item->pObject};
}

// Walks the document's layers, not the list, so the result is in document order whatever the order
// of selection; TopAddresses keeps the selection order.
HRESULT CSelection::Collect(std::vector<tagOBJECTDATA>* out, bool withMembers) const
{
    out->clear();
    if (Empty() || !m_pLayers) return S_OK;
    try {
        for (CStdNode* layer = KDBEGetFirstNode(m_pLayers); layer; layer = KDBEGetNextNode(layer))
            for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n)) {
                CAbsObject* object = NodeObjectOf(n);
                if (!object || !object->GetSelection()) continue;
                // A group link marks a member or an end, so only outermost objects pass when
                // members are not wanted.
                if (!withMembers && object->GetGroupLink()) continue;
                out->push_back(tagOBJECTDATA{layer, m_info.pPageNode, n, object});
            }
    } catch (const std::bad_alloc&) {
        // A partial result is never handed out: the caller gets the full list or an empty one.
        out->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSelection::TopAddresses(std::vector<tagOBJECTDATA>* out) const
{
    out->clear();
    try {
        for (Entry* e = FirstEntry(); e; e = NextTop(e)) out->push_back(AddressOf(ItemOf(e)));
    } catch (const std::bad_alloc&) {
        out->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
