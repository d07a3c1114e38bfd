// Groups, blends and locks: containers built around the selected objects
// and dissolved again, the ends of a blend swapped, and the lock bit of the
// selected objects and of a whole page. Each command is one undo step.
#include "selection.h"

#include "curve_records.h"

#include "kmf/document/undo.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/library.h"
#include "kmf/document/doc_page.h"
#include "kmf/internal/document/group_walks.h"
#include "win/com.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace kmf::sel;

namespace {

// The blend start's record: the header and the steps block, without an
// address. The option travels in the block's last word as it was given.
struct BlendStartRecord {
    tagMORTRANSPORTHEADER head;
    tagMORBLENDDATA data;
};
// The layout is a 28-byte header and a 24-byte block with no gap between them, 28 + 24 = 52, which
// is the size CreateBlend writes into the header.
static_assert(sizeof(BlendStartRecord) == 52 && offsetof(BlendStartRecord, data) == 28);

} // namespace

// Gives the new object its document first, then the record if there is one; without a record it
// stays as its class made it. On success the caller owns the reference in out; on failure out is
// null and the object has been released.
HRESULT CSelection::NewObject(REFCLSID clsid, const tagMORTRANSPORTHEADER* data, IMorObject** out)
{
    *out = nullptr;
    IMorObject* object = nullptr;
    HRESULT hr =
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    if (!object) return E_FAIL;
    hr = object->SetDocument(m_pDocument);
    if (SUCCEEDED(hr) && data) hr = object->SetData(data);
    if (FAILED(hr)) {
        object->Release();
        return hr;
    }
    *out = object;
    return S_OK;
}

// ---- building and dissolving containers --------------------------------------------------------------

HRESULT CSelection::BuildContainer(REFCLSID startClass, REFCLSID endClass, const tagMORTRANSPORTHEADER* startData,
                                   DWORD code)
{
    IMorObject* start = nullptr;
    IMorObject* end = nullptr;
    // Both ends are created and the members collected before the first change, so an early return
    // up to here leaves the document and the selection as they were.
    HRESULT hr = NewObject(startClass, startData, &start);
    if (FAILED(hr)) return hr;
    hr = NewObject(endClass, nullptr, &end);
    if (FAILED(hr)) {
        start->Release();
        return hr;
    }
    std::vector<tagOBJECTDATA> members;
    // Without members, Collect gives only objects that have no group link, so a selected group is
    // represented by its start alone.
    hr = Collect(&members, false);
    if (FAILED(hr) || members.empty()) {
        start->Release();
        end->Release();
        return FAILED(hr) ? hr : S_FALSE;
    }
    BeginChange();
    HoldViews();
    // The bracket takes the place of the first item of the selection.
    const tagOBJECTDATA anchor = AddressOf(ItemOf(FirstEntry()));
    // The anchor is a copy of the address, taken while the entries still exist; no item read
    // before this call may be used after it.
    ClearAll();
    tagOBJECTDATA endAt{}, startAt{};
    // The two insertions are not tracked one by one; the bracket enters the undo step through the
    // explicit records below, after its two ends are linked.
    KmfUndoDisableTracking(DocumentUnknown());
    hr = m_pDocument->InsertObject(end, &anchor, FALSE, &endAt);
    if (SUCCEEDED(hr)) {
        // FALSE places an object before the one named, so the end goes in before the anchor and
        // the start before the end. If the start fails, the end is taken out again while tracking
        // is still off.
        hr = m_pDocument->InsertObject(start, &endAt, FALSE, &startAt);
        if (FAILED(hr)) m_pDocument->DeleteObjects(&endAt, 1);
    }
    KmfUndoEnableTracking(DocumentUnknown());
    start->Release();
    end->Release();
    if (SUCCEEDED(hr)) {
        // The links run both ways: the end and each member name the start's node, and the start
        // names the end's node. SwapBlend checks these links, and Collect tells a member from an
        // outermost object by them.
        endAt.pObject->SetGroupLink(startAt.pObjectNode);
        startAt.pObject->SetGroupEnd(endAt.pObjectNode);
        KmfUndoRecord_AddDelObject(DocumentUnknown(), &startAt, 1, 1);
        for (tagOBJECTDATA& m : members) {
            // Each member goes directly before the end, which keeps their order: start end, then
            // start m1 end, then start m1 m2 end.
            hr = m_pDocument->MoveObject(&m, &endAt, FALSE);
            if (FAILED(hr)) break;
            // The contents of a nested group are not in members, so they keep the link to their
            // own start.
            m.pObject->SetGroupLink(startAt.pObjectNode);
        }
        KmfUndoRecord_Group(DocumentUnknown(), &startAt);
        // The container is selected even when a move failed, and the error of the move is the one
        // returned.
        const HRESULT added = AddObject(&startAt);
        if (SUCCEEDED(hr) && FAILED(added)) hr = added;
    } else {
        // Nothing was made: the objects are selected again.
        for (const tagOBJECTDATA& m : members) AddObject(&m);
    }
    ReleaseViews();
    Recompute();
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : code);
    if (SUCCEEDED(hr)) Repaint(RECT{}, m_info.rcOuterBounds);
    return FAILED(hr) ? hr : S_OK;
}

// Dissolves the selected outermost containers of one type in a single undo step. Their addresses
// are gathered before the first is dissolved, so the loop does not depend on a list that changes
// under it. A failure ends the loop and is returned; containers dissolved before it are not
// rebuilt here.
HRESULT CSelection::Dissolve(int type, DWORD code)
{
    if (!Ready()) return E_UNEXPECTED;
    if (m_info.nGroups == 0) return S_FALSE;
    std::vector<tagOBJECTDATA> starts;
    try {
        for (Entry* e = dsDListLast(m_pList, nullptr); e; e = dsDListPrev(e, nullptr)) {
            const Item* item = ItemOf(e);
            // A container with a group link lies inside another one and is left whole: Unblend
            // does not touch a blend that sits in a selected group.
            if (item->nType == type && !item->pObject->GetGroupLink()) starts.push_back(AddressOf(item));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Recompute works on the bounds in m_info, so the old box is kept to repaint the area the
    // objects covered before.
    const RECT before = m_info.rcOuterBounds;
    BeginChange();
    HoldViews();
    StartUndo(type == OBJTYPE_BLEND ? kUndoUnblend : kUndoUngroup);
    HRESULT hr = S_OK;
    for (const tagOBJECTDATA& start : starts) {
        // A blend's path is its second member; it goes with the blend.
        CStdNode* path = nullptr;
        if (type == OBJTYPE_BLEND)
            path = kmf::doc::GetNextGroupMember(kmf::doc::GetFirstGroupMember(start.pObjectNode));
        // The path is found by walking the bracket, so it has to be looked up before Ungroup takes
        // the bracket apart.
        hr = m_pDocument->Ungroup(&start);
        if (FAILED(hr)) break;
        if (path) {
            const tagOBJECTDATA gone{start.pLayerNode, start.pPageNode, path, NodeObjectOf(path)};
            hr = m_pDocument->DeleteObjects(&gone, 1);
            if (FAILED(hr)) break;
        }
    }
    StopUndo();
    ReleaseViews();
    Recompute();
    Repaint(before, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : code);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::Group()
{
    if (!Ready()) return E_UNEXPECTED;
    if (m_info.nTop < 2) return S_FALSE;
    // BuildContainer opens no undo step of its own, so each caller puts one around it.
    StartUndo(kUndoGroup);
    const HRESULT hr = BuildContainer(CLSID_CGroupObject, CLSID_CGroupEndObject, nullptr, SELCHANGE_GROUP);
    StopUndo();
    return hr;
}

STDMETHODIMP CSelection::Ungroup()
{
    return Dissolve(OBJTYPE_GROUP, SELCHANGE_UNGROUP);
}

STDMETHODIMP CSelection::Unblend()
{
    return Dissolve(OBJTYPE_BLEND, SELCHANGE_UNBLEND);
}

// ---- blends ---------------------------------------------------------------------------------------

namespace {

// The centre of the box of an object's curve geometry.
HRESULT CurveCentre(CAbsObject* node, POINT* centre)
{
    IMorObject* object = node->GetObject();
    if (!object) return E_FAIL;
    RecordBuffer record;
    const HRESULT hr = ReadCurveRecord(object, TRUE, &record);
    object->Release();
    if (FAILED(hr)) return hr;
    CMegaPackView view(record.Pack());
    if (!view.ok()) return E_FAIL;
    GetCentroid(view.get(), centre, 0);
    return S_OK;
}

} // namespace

// Draws a straight path between the centres of the two objects, inserts it after the first and
// selects it, then lets BuildContainer wrap all three. Because the members are collected in
// document order, the bracket reads start, A, path, B, end.
STDMETHODIMP CSelection::CreateBlend(int steps, int option)
{
    if (!Ready()) return E_UNEXPECTED;
    if (m_info.nTop != 2) return S_FALSE;
    std::vector<tagOBJECTDATA> objects;
    HRESULT hr = Collect(&objects, false);
    if (FAILED(hr)) return hr;
    if (objects.size() != 2) return S_FALSE;
    // Document order decides which object is a, not the order in which the two were selected.
    const tagOBJECTDATA a = objects[0], b = objects[1];
    POINT from{}, to{};
    hr = CurveCentre(a.pObject, &from);
    if (SUCCEEDED(hr)) hr = CurveCentre(b.pObject, &to);
    if (FAILED(hr)) return hr;

    const POINT line[2] = {from, to};
    RecordBuffer path;
    hr = BuildCurveRecord(line, 2, false, &path);
    if (FAILED(hr)) return hr;
    IMorObject* curve = nullptr;
    hr = NewObject(CLSID_CCurveObject, path.head(), &curve);
    if (FAILED(hr)) return hr;

    // The centres, the record and the curve object are ready before the undo step opens, so a
    // failure up to here leaves the document unchanged.
    StartUndo(kUndoCreateBlend);
    tagOBJECTDATA pathAt{};
    hr = m_pDocument->InsertObject(curve, &a, TRUE, &pathAt);
    curve->Release();
    if (FAILED(hr)) {
        StopUndo();
        return hr;
    }
    BeginChange();
    // The path must be selected as well, because BuildContainer takes its members from the
    // selection.
    AddObject(&pathAt);
    BlendStartRecord start{};
    start.head.cbSize = sizeof start;
    start.head.dwKind = OBJREC_BLEND;
    start.head.nRecordId = -1;
    start.data.cbSize = BLENDDATA_STOPS;
    start.data.nSteps = steps;
    // The bytes of the int are copied unchanged: option 1 is stored as the integer word 1, not
    // converted to the field's own type.
    std::memcpy(&start.data.fAngle, &option, sizeof option);
    hr = BuildContainer(CLSID_CBlendObject, CLSID_CGroupEndObject, &start.head, SELCHANGE_GROUP);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_GROUP);
    StopUndo();
    return hr;
}

STDMETHODIMP CSelection::SwapBlend()
{
    if (!Ready()) return E_UNEXPECTED;
    // Exactly one top-level blend whose bracket reads start, A, path, B, end.
    Entry* first = FirstEntry();
    // NextTop steps over a whole bracket, so an entry found here is a second top-level item, not a
    // member of the first.
    if (!first || NextTop(first)) return S_FALSE;
    const Item* blend = ItemOf(first);
    if (blend->nType != OBJTYPE_BLEND || blend->pObject->GetGroupLink()) return S_FALSE;
    CStdNode* s = blend->pObjectNode;
    CStdNode* nodes[4] = {};
    CStdNode* n = s;
    for (CStdNode*& next : nodes) {
        n = n ? KDBEGetNextNode(n) : nullptr;
        next = n;
    }
    for (int i = 0; i < 4; ++i) {
        CAbsObject* o = NodeObjectOf(nodes[i]);
        // All four nodes must link to this start, the first three must not open a bracket, and
        // only the fourth may be an end. A blend of a group therefore gives S_FALSE, since its
        // first member is itself a start.
        if (!o || o->GetGroupLink() != s) return S_FALSE;
        if (i < 3 && IsStartType(o->GetType())) return S_FALSE;
        if ((i == 3) != (o->GetType() == OBJTYPE_GROUP_END)) return S_FALSE;
    }
    if (blend->pObject->GetGroupEnd() != nodes[3]) return S_FALSE;
    CStdNode* const a = nodes[0];
    CStdNode* const p = nodes[1];
    CStdNode* const b = nodes[2];
    tagOBJECTDATA start = AddressOf(blend);

    BeginChange();
    StartUndo(kUndoSwapBlend);
    ClearAll();
    HoldViews();
    CStdServer* server = KDBEGetServer(s);
    KDBERemove(a);
    KDBERemove(b);
    // With both members out, the bracket is start, path, end. Attaching A after the path gives
    // start, path, A, end; attaching B after the start gives start, B, path, A, end.
    server->Attach(a, p);
    server->Attach(b, s);
    KmfUndoRecord_SwapBlend(DocumentUnknown(), &start);
    AddObject(&start);
    // The path runs from the new first member to the new last.
    HRESULT hr = S_OK;
    if (IMorObject* path = NodeObjectOf(p)->GetObject()) {
        // A path that does not take curve data keeps its direction, and the swap still succeeds.
        if (path->IsDataKindSupported(OBJREC_OUTLINE, 3) == S_OK) hr = ReverseCurve(path);
        path->Release();
    }
    ReleaseViews();
    Recompute();
    StopUndo();
    Repaint(RECT{}, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_SWAP_BLEND);
    return FAILED(hr) ? hr : S_OK;
}

// ---- locks ---------------------------------------------------------------------------------------

STDMETHODIMP CSelection::LockObjects()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    BeginChange();
    StartUndo(kUndoLock);
    // This walk visits each entry rather than each top-level item, so members and group ends get
    // the lock bit along with their start.
    for (Entry* e = FirstEntry(); e; e = dsDListNext(e, nullptr)) {
        const Item* item = ItemOf(e);
        tagOBJECTDATA at = AddressOf(item);
        // Recorded before SetState, while the object still has its old state. The last argument is
        // 1 for a lock and 0 for an unlock.
        KmfUndoRecord_LockUnlock(DocumentUnknown(), &at, 1);
        item->pObject->SetState(item->pObject->GetState() | ABSOBJ_LOCKED);
    }
    StopUndo();
    ClearAll(); // locked objects cannot stay selected
    EndChange(SELCHANGE_LOCK);
    return S_OK;
}

STDMETHODIMP CSelection::UnlockObjects()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    BeginChange();
    StartUndo(kUndoUnlock);
    for (Entry* e = FirstEntry(); e; e = dsDListNext(e, nullptr)) {
        const Item* item = ItemOf(e);
        // Objects that are not locked are passed over and leave no record in the undo step.
        if (!item->pObject->IsLocked()) continue;
        tagOBJECTDATA at = AddressOf(item);
        KmfUndoRecord_LockUnlock(DocumentUnknown(), &at, 0);
        item->pObject->SetState(item->pObject->GetState() & ~ABSOBJ_LOCKED);
    }
    StopUndo();
    EndChange(SELCHANGE_UNLOCK);
    return S_OK;
}

// Walks the objects of every layer of the page instead of the selection, because LockObjects drops
// what it locks from the selection. A page without locked objects still gives S_OK.
STDMETHODIMP CSelection::UnlockAllOnPage(int page)
{
    if (!Ready()) return E_UNEXPECTED;
    CStdNode* pageNode = PageNodeAt(page);
    if (!pageNode) return E_INVALIDARG;
    StartUndo(kUndoUnlock);
    for (CStdNode* layer = KDBEGetFirstNode(PageOf(pageNode)->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
        for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n)) {
            CAbsObject* object = NodeObjectOf(n);
            if (!object || !object->IsLocked()) continue;
            tagOBJECTDATA at{layer, pageNode, n, object};
            KmfUndoRecord_LockUnlock(DocumentUnknown(), &at, 0);
            object->SetState(object->GetState() & ~ABSOBJ_LOCKED);
        }
    StopUndo();
    // The list is not altered, so there is no BeginChange and EndChange pair here and the change
    // code is set directly.
    m_info.dwChange = SELCHANGE_UNLOCK_PAGE;
    return S_OK;
}
