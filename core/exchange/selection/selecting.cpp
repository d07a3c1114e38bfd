// The selecting operations: all, none, one object, the inverse, at a point,
// inside a rectangle, by layer and by type. Each one is one change (one pair
// of change events) and recomputes or accumulates the summary.
#include "selection.h"

#include "kmf/document/doc_page.h"
#include "kmf/interfaces/document.h"
#include "kmf/internal/document/group_walks.h"

using namespace kmf::sel;

namespace {

// Puts objects of a page into the selection's item list or takes them out again. Selecting
// typically opens a change, empties the list when the old selection is not kept, binds the page
// while the list is empty, then walks the layers and their objects through LayerPasses and
// Qualifies into AddItem. Taking out goes through RemoveEntry and ends in Recompute. BeginChange
// and EndChange move a shared counter that holds events back, so they must stay paired on every
// path, failures included.
CStdServer* ObjectsOf(CStdNode* layer)
{
    return LayerOf(layer)->GetObjectServer();
}

} // namespace

// Filter() is 0 while m_nBypass is above 0, so then neither test applies and locked and hidden
// layers pass too.
bool CSelection::LayerPasses(CStdNode* layer) const
{
    const DWORD filter = Filter();
    const DWORD flags = LayerOf(layer)->GetFlags();
    if ((filter & WALK_SKIP_LOCKED_LAYERS) && (flags & DOCLAYER_LOCKED)) return false;
    if ((filter & WALK_SKIP_HIDDEN_LAYERS) && !(flags & DOCLAYER_VISIBLE)) return false;
    return true;
}

// Counts up until PageNodeAt gives null. A page that is not in the document gives -1, which Bind
// then refuses with E_INVALIDARG.
int CSelection::PageIndexOf(CStdNode* page) const
{
    for (int i = 0; CStdNode* node = PageNodeAt(i); ++i)
        if (node == page) return i;
    return -1;
}

void CSelection::Restart()
{
    RemoveAll();
    ResetSummary();
}

STDMETHODIMP CSelection::SelectAll(int page)
{
    if (!Ready()) return E_UNEXPECTED;
    BeginChange();
    if (!Empty() || FirstEntry()) Restart();
    HRESULT hr = Bind(page);
    // After a failed Bind, m_pLayers may still be the layers of an earlier page, so the walk
    // starts from null and does nothing.
    for (CStdNode* layer = SUCCEEDED(hr) ? KDBEGetFirstNode(m_pLayers) : nullptr; layer && SUCCEEDED(hr);
         layer = KDBEGetNextNode(layer)) {
        if (!LayerPasses(layer)) continue;
        for (CStdNode* n = KDBEGetFirstNode(ObjectsOf(layer)); n && SUCCEEDED(hr); n = KDBEGetNextNode(n))
            if (Qualifies(layer, n)) hr = AddItem(layer, n);
    }
    // The change is closed before the failure returns, otherwise the counter would stay raised and
    // later changes would send no events.
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_SELECT_ALL);
    if (FAILED(hr)) return hr;
    return Empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CSelection::ClearAll()
{
    // Nothing listed means no change, so the tools get no event.
    if (!FirstEntry()) return S_FALSE;
    BeginChange();
    Restart();
    EndChange(SELCHANGE_CLEAR);
    return S_OK;
}

STDMETHODIMP CSelection::AddObject(const tagOBJECTDATA* object)
{
    if (!object || !object->pLayerNode || !object->pPageNode || !object->pObjectNode || !object->pObject)
        return E_INVALIDARG;
    if (!Ready()) return E_UNEXPECTED;
    // A selection lies on one page: an object of another page is refused as long as something is
    // selected.
    if (!Empty() && object->pPageNode != m_info.pPageNode) return E_INVALIDARG;
    // Group members can't be selected alone, and locked objects are refused here even while the
    // filter is bypassed.
    if (object->pObject->GetGroupLink() || object->pObject->IsLocked()) return E_FAIL;
    // The object's back link to its entry tells that it is listed already. Leaving here, before
    // BeginChange, sends no events.
    if (object->pObject->GetSelection() || !Qualifies(object->pLayerNode, object->pObjectNode)) return S_FALSE;
    BeginChange();
    HRESULT hr = S_OK;
    // The first object decides the page. A page node not found becomes index -1 and fails in Bind,
    // so nothing is added.
    if (Empty()) {
        hr = Bind(PageIndexOf(object->pPageNode));
        if (SUCCEEDED(hr)) ResetSummary();
    }
    if (SUCCEEDED(hr)) hr = AddItem(object->pLayerNode, object->pObjectNode);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_ADD);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::RemoveObject(const tagOBJECTDATA* object)
{
    if (!object || !object->pObject || !object->pObjectNode) return E_INVALIDARG;
    if (Empty()) return S_FALSE;
    auto* entry = static_cast<Entry*>(object->pObject->GetSelection());
    if (!entry) return S_FALSE;
    // A member goes with its outermost group.
    if (CStdNode* top = kmf::doc::GetTopGroupNode(object->pObjectNode))
        if (auto* start = static_cast<Entry*>(NodeObjectOf(top)->GetSelection())) entry = start;
    BeginChange();
    RemoveEntry(entry);
    // Adding can extend the summary, but united bounds can't be shrunk by taking one object away,
    // so a removal computes them anew.
    Recompute();
    EndChange(SELCHANGE_REMOVE);
    return S_OK;
}

STDMETHODIMP CSelection::InvertSelection(int page)
{
    if (!Ready()) return E_UNEXPECTED;
    // The page argument counts only here. With something selected, the walk below runs over the
    // page that is already bound.
    if (Empty()) return SelectAll(page);
    BeginChange();
    HRESULT hr = S_OK;
    for (CStdNode* layer = KDBEGetFirstNode(m_pLayers); layer && SUCCEEDED(hr); layer = KDBEGetNextNode(layer))
        for (CStdNode* n = KDBEGetFirstNode(ObjectsOf(layer)); n && SUCCEEDED(hr); n = KDBEGetNextNode(n)) {
            CAbsObject* object = NodeObjectOf(n);
            // Members are passed over because they follow their group start: AddItem and
            // RemoveEntry handle the whole bracket. Visiting them too would turn them a second
            // time.
            if (!object || object->GetGroupLink()) continue;
            // A selected object is taken out without asking the filter; the filter decides only
            // what may come in.
            if (auto* entry = static_cast<Entry*>(object->GetSelection()))
                RemoveEntry(entry);
            else if (LayerPasses(layer) && Qualifies(layer, n))
                hr = AddItem(layer, n);
        }
    Recompute();
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_INVERT);
    // S_OK also when the inverse is empty, as with a page whose objects were all selected.
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::SelectAtPoint(int page, int x, int y, BOOL toggle)
{
    if (!Ready()) return E_UNEXPECTED;
    bool changing = false;
    // Opens the change at the first real step and only once, so a click that alters nothing sends
    // no events. EndChange below depends on the same flag.
    auto change = [&] {
        if (!changing) BeginChange();
        changing = true;
    };
    // Without toggle the old selection goes even if the point hits nothing. With toggle it stays,
    // provided the page is the same.
    if (!Empty() && (page != m_info.nPage || !toggle)) {
        change();
        Restart();
    }
    const POINT at{x, y};
    tagOBJECTDATA hit{};
    int where = 0;
    HRESULT hr = m_pDocument->HitTest(&at, 0, page, Filter() | WALK_TOP_LEVEL | 0x2u, &hit, &where);
    if (hr == S_OK && hit.pObject && hit.pObjectNode) {
        auto* entry = static_cast<Entry*>(hit.pObject->GetSelection());
        // With A selected, toggling at B gives A and B, and toggling at A then leaves B. Without
        // toggle the list was emptied above, so the hit object has no entry and is added by the
        // other branch.
        if (toggle && entry) {
            change();
            RemoveEntry(entry);
            Recompute();
        } else if (!entry && !hit.pObject->GetGroupLink()) {
            change();
            HRESULT added = S_OK;
            if (Empty()) {
                added = Bind(page);
                if (SUCCEEDED(added)) ResetSummary();
            }
            if (SUCCEEDED(added)) added = AddItem(hit.pLayerNode, hit.pObjectNode);
            // Only a failure replaces the hit test's result, so the caller still learns from the
            // return value how the hit test ended.
            if (FAILED(added)) hr = added;
        }
    }
    if (changing) EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_AT_POINT);
    return hr;
}

STDMETHODIMP CSelection::SelectInRect(int page, const RECT* rect, BOOL add)
{
    if (!rect) return E_INVALIDARG;
    if (!Ready()) return E_UNEXPECTED;
    if (!PageNodeAt(page)) return E_INVALIDARG;
    bool changing = false;
    auto change = [&] {
        if (!changing) BeginChange();
        changing = true;
    };
    // Clearing counts as a change by itself, so events go out even when the rectangle then catches
    // nothing.
    if (!Empty() && (!add || page != m_info.nPage)) {
        change();
        Restart();
    }
    HRESULT hr = S_OK;
    if (Empty()) {
        hr = Bind(page);
        if (SUCCEEDED(hr)) ResetSummary();
    }
    for (CStdNode* layer = SUCCEEDED(hr) ? KDBEGetFirstNode(m_pLayers) : nullptr; layer && SUCCEEDED(hr);
         layer = KDBEGetNextNode(layer)) {
        if (!LayerPasses(layer)) continue;
        for (CStdNode* n = KDBEGetFirstNode(ObjectsOf(layer)); n && SUCCEEDED(hr); n = KDBEGetNextNode(n)) {
            CAbsObject* object = NodeObjectOf(n);
            if (!object || object->GetGroupLink() || object->IsLocked() || object->GetSelection()) continue;
            // The bounds mode unites into the rectangle given, so each object needs a fresh
            // all-zero one; a shared one would carry over the bounds of objects before it.
            RECT b{};
            object->GetBounds(m_pStyles, &b, kGeometricBounds);
            // Strictly inside: with a rectangle from 0 to 100, an object from 1 to 99 is taken and
            // one from 0 to 99 is not. Objects that only cross the edge stay out.
            if (!(b.left > rect->left && b.right < rect->right && b.top > rect->top && b.bottom < rect->bottom))
                continue;
            if (!Qualifies(layer, n)) continue;
            change();
            hr = AddItem(layer, n);
        }
    }
    if (changing) EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_IN_RECT);
    if (FAILED(hr)) return hr;
    return Empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CSelection::SelectLayer(int page, int layer, BOOL add)
{
    if (!Ready()) return E_UNEXPECTED;
    CStdNode* pageNode = PageNodeAt(page);
    if (!pageNode) return E_INVALIDARG;
    // -1 stands for the active layer.
    if (layer == -1 && FAILED(ActiveLayer(&layer))) return E_INVALIDARG;
    // The layer is looked up through the page given, as LayerAt knows only the bound page, and
    // before BeginChange, so that a wrong index leaves the old selection alone.
    CStdNode* layerNode = KDBEGetFirstNode(PageOf(pageNode)->GetLayerServer());
    for (int i = 0; layerNode && i < layer; ++i) layerNode = KDBEGetNextNode(layerNode);
    // A negative index makes no step in the loop and would pass for the first layer, so it is
    // tested too.
    if (layer < 0 || !layerNode) return E_INVALIDARG;
    BeginChange();
    if (!Empty() && (!add || page != m_info.nPage)) Restart();
    HRESULT hr = S_OK;
    if (Empty()) {
        hr = Bind(page);
        if (SUCCEEDED(hr)) ResetSummary();
    }
    if (SUCCEEDED(hr) && LayerPasses(layerNode))
        for (CStdNode* n = KDBEGetFirstNode(ObjectsOf(layerNode)); n && SUCCEEDED(hr); n = KDBEGetNextNode(n))
            if (Qualifies(layerNode, n)) hr = AddItem(layerNode, n);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_LAYER);
    if (FAILED(hr)) return hr;
    return Empty() ? S_FALSE : S_OK;
}

STDMETHODIMP CSelection::DeselectLayer(int page, int layer)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // Nothing of another page can be selected, so there is nothing to take out.
    if (page != m_info.nPage) return S_OK;
    if (layer == -1 && FAILED(ActiveLayer(&layer))) return E_INVALIDARG;
    CStdNode* layerNode = LayerAt(layer);
    if (!layerNode) return E_INVALIDARG;
    BeginChange();
    // Only top-level entries are compared, as members go with their group. RemoveEntry returns the
    // entry after the removed ones, so the walk never steps from a removed entry.
    for (Entry* e = FirstEntry(); e;) {
        if (ItemOf(e)->pLayerNode == layerNode)
            e = RemoveEntry(e);
        else
            e = NextTop(e);
    }
    Recompute();
    EndChange(SELCHANGE_DESELECT_LAYER);
    return S_OK;
}

STDMETHODIMP CSelection::SelectByType(int page, int variant, int count, const int* types)
{
    if (count < 0 || (count > 0 && !types)) return E_INVALIDARG;
    if (!Ready()) return E_UNEXPECTED;
    // The table is indexed by object type and count is its length: with {0, 1, 0} only type 1 is
    // flagged. Types outside the table are not flagged.
    auto flagged = [&](int type) { return type >= 0 && type < count && types[type] != 0; };
    switch (variant) {
    case 0:
    case 1: {
        if (!PageNodeAt(page)) return E_INVALIDARG;
        BeginChange();
        // Variant 0 replaces the selection; variant 1 adds to it unless the page differs.
        if (!Empty() && (variant == 0 || page != m_info.nPage)) Restart();
        HRESULT hr = S_OK;
        if (Empty()) {
            hr = Bind(page);
            if (SUCCEEDED(hr)) ResetSummary();
        }
        for (CStdNode* layer = SUCCEEDED(hr) ? KDBEGetFirstNode(m_pLayers) : nullptr; layer && SUCCEEDED(hr);
             layer = KDBEGetNextNode(layer)) {
            if (!LayerPasses(layer)) continue;
            for (CStdNode* n = KDBEGetFirstNode(ObjectsOf(layer)); n && SUCCEEDED(hr); n = KDBEGetNextNode(n)) {
                CAbsObject* object = NodeObjectOf(n);
                if (object && !object->GetSelection() && flagged(object->GetType()) && Qualifies(layer, n))
                    hr = AddItem(layer, n);
            }
        }
        EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_BY_TYPE);
        if (FAILED(hr)) return hr;
        return Empty() ? S_FALSE : S_OK;
    }
    case 2:
    case 3: {
        if (Empty()) return S_FALSE;
        BeginChange();
        for (Entry* e = FirstEntry(); e;) {
            const int type = ItemOf(e)->nType;
            // Variant 2 drops the flagged types, variant 3 the unflagged ones within the table.
            // With {0, 1, 0}, variant 2 drops type 1 and variant 3 drops types 0 and 2; type 5
            // stays in both.
            const bool drop = variant == 2 ? flagged(type) : (type >= 0 && type < count && !flagged(type));
            e = drop ? RemoveEntry(e) : NextTop(e);
        }
        Recompute();
        EndChange(SELCHANGE_BY_TYPE);
        return Empty() ? S_FALSE : S_OK;
    }
    default: return E_NOTIMPL;
    }
}
