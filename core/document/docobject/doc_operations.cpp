// The object operations of the document interface: objects added, moved,
// deleted, taken out and put back for undo, groups dissolved, points
// snapped, hit tests and bounds. Every change of an object list holds the
// views off the model; additions, deletions, moves and dissolved groups are
// recorded as undo steps.
#include "doc_operations.h"

#include "doc_interface.h"
#include "kmf/document/doc_page.h"
#include "doc_unknown.h"
#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/kdbe.h"
#include "object_holder.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

using kmf::doc::tagDETACHEDOBJECT;
using kmf::doc::tagDETACHEDOBJECTS;

namespace {

// String ids of the undo steps.
constexpr UINT kUndoAddObject = 2205;
constexpr UINT kUndoDeleteObject = 2227;
constexpr UINT kUndoUngroup = 2275;

// Marks an axis that nothing has caught yet. SnapPoint starts both axes at this value, and the
// grid and step stages take up an axis only while it still holds it.
constexpr LONG kUnsnapped = INT_MAX;

// The id travels in the pointer's own value, so the result points to no text and must not be read
// as a string here.
char* UndoStepName(UINT id)
{
    return reinterpret_cast<char*>(static_cast<uintptr_t>(id));
}

// Checks that the four pointers are set, not that they belong together. The move steps compare the
// node's list with the layer's list themselves.
bool Complete(const tagOBJECTDATA* o)
{
    return o && o->pLayerNode && o->pPageNode && o->pObjectNode && o->pObject;
}

// Groups and blends lie flat in the object list: a start node, the members, then a node of type
// OBJTYPE_GROUP_END. Code that moves, deletes or detaches a start has to take the rest of that
// bracket along.
bool IsStart(CAbsObject* object)
{
    if (!object) return false;
    const int type = object->GetType();
    return type == OBJTYPE_GROUP || type == OBJTYPE_BLEND;
}

CStdServer* ObjectsOf(CStdNode* layer)
{
    return layer ? LayerOf(layer)->GetObjectServer() : nullptr;
}

// The record lives on the stack and points at the caller's array, so both are good only while the
// call lasts.
void NotifyObjects(XMorDocument* document, int code, tagOBJECTDATA* objects, ULONG_PTR count)
{
    tagMORDOCNOTIFY record{};
    record.cbSize = sizeof record;
    record.dwKind = MORNOTIFY_OBJECT;
    record.nCount = count;
    record.pObject = objects;
    document->Notify(code, &record);
}

// The layer with that index on a page, or null.
CStdNode* LayerAt(CStdNode* page, int index)
{
    // Walking past the last layer ends with null as well, so an index that is too large gives the
    // same answer as a negative one. Callers turn that null into E_INVALIDARG.
    if (!page || index < 0) return nullptr;
    CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer());
    for (int i = 0; layer && i < index; ++i) layer = KDBEGetNextNode(layer);
    return layer;
}

// Frees the bookkeeping alone. Nodes and objects named by the entries must already be back in a
// list or destroyed, or the last pointers to them go with the entries.
void FreeEntries(tagDETACHEDOBJECTS* block)
{
    for (tagDETACHEDOBJECT* e = block->pFirst; e;) {
        tagDETACHEDOBJECT* next = e->pNextEntry;
        delete e;
        e = next;
    }
    delete block;
}

} // namespace

namespace kmf::doc {

// Counts nodes, not the objects a caller asked for: a detached group of two plain objects makes
// four entries, for the start, the two members and the end. A null block counts as 0.
unsigned DetachedCount(const tagDETACHEDOBJECTS* block)
{
    unsigned n = 0;
    for (const tagDETACHEDOBJECT* e = block ? block->pFirst : nullptr; e; e = e->pNextEntry) ++n;
    return n;
}

} // namespace kmf::doc

// ---- shared steps ------------------------------------------------------------------------

void XMorDocument::HoldViews()
{
    if (m_pOwner) m_pOwner->Views().CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
}

void XMorDocument::ReleaseViews()
{
    if (m_pOwner) m_pOwner->Views().CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
}

// Needs the owner to be set already. The callers here use the pointer without releasing it.
IUnknown* XMorDocument::Identity()
{
    return m_pOwner->Identity();
}

HRESULT XMorDocument::InsertObjectNode(CStdNode* page, CStdNode* layer, CStdNode* reference, BOOL after,
                                       CAbsObject* object, tagOBJECTDATA* out)
{
    // Creates a node for the object and links it into the layer's list. The checks and the node's
    // creation come before the hold, so a failure leaves the views and the list as they were, and
    // the caller still has its object to release.
    if (!object || !out || !layer || !page) return E_INVALIDARG;
    CStdServer* list = ObjectsOf(layer);
    // A reference of another list would link the node into two lists.
    if (reference && reference->m_pServer != list) return E_INVALIDARG;
    CStdNode* node = KDBECreateNode(object, 0);
    if (!node) return E_OUTOFMEMORY;
    // A batch holds the views already: a nested hold would reach no view.
    const bool batched = m_insertBatch > 0;
    if (!batched) HoldViews();
    object->SetParent(Model());
    *out = tagOBJECTDATA{layer, page, node, object};
    // Attach puts a node behind the one given, and null means the front. In a list A B C with
    // reference B, after gives A B N C, while before attaches behind A and gives A N B C. Without
    // a reference, after puts the node first and before puts it last.
    if (after)
        list->Attach(node, reference);
    else
        list->Attach(node, reference ? KDBEGetPrevNode(reference) : list->GetLast());
    if (!batched) ReleaseViews();
    SetModified(TRUE);
    // The list has its room from the batch's start: growing it while the
    // objects are made would hand the heap's top back and forth.
    if (batched && m_inserted.size() < m_inserted.capacity()) {
        // The list keeps a copy, because the caller's record may be gone by the time the notice is
        // sent. A full list is sent at once, so it does not grow past the room reserved.
        m_inserted.push_back(*out);
        if (m_inserted.size() == m_inserted.capacity()) SendBatchedInsertions();
        return S_OK;
    }
    // Reached outside a batch, and also inside one when the list has no room: after a failed
    // reserve, or while SendBatchedInsertions has the list out.
    NotifyObjects(this, DOCNOTIFY_OBJECT_INSERTED, out, 1);
    return S_OK;
}

void XMorDocument::BeginInsertBatch()
{
    // An inner batch just raises the count and shares the outer one's hold and list.
    if (m_insertBatch++ > 0) return;
    HoldViews();
    // Big loads are told of in notices of this many objects.
    constexpr size_t kNoticeObjects = 4096;
    try {
        m_inserted.reserve(kNoticeObjects);
    } catch (const std::bad_alloc&) {
        // No room: each insertion is told of alone.
    }
}

void XMorDocument::EndInsertBatch()
{
    // A surplus call is ignored, so the count cannot fall below zero and the views are not
    // released twice.
    if (m_insertBatch == 0) return;
    if (--m_insertBatch > 0) return;
    // The count is already zero here, so what listeners insert during the last notice is held and
    // announced by itself, unless they open a batch of their own.
    ReleaseViews();
    SendBatchedInsertions();
    // Swapping with an empty vector gives the memory back, which clearing the list would not do.
    std::vector<tagOBJECTDATA>().swap(m_inserted);
}

void XMorDocument::SendBatchedInsertions()
{
    if (m_inserted.empty()) return;
    // Taken first: what a listener inserts meanwhile, with the list out of
    // room, is told of alone at once.
    std::vector<tagOBJECTDATA> sent;
    sent.swap(m_inserted);
    NotifyObjects(this, DOCNOTIFY_OBJECT_INSERTED, sent.data(), static_cast<ULONG_PTR>(sent.size()));
    // The room goes back only if the batch is still open and the list has stayed empty; otherwise
    // it would overwrite entries gathered during the notice, or outlive the batch.
    if (m_inserted.empty() && m_insertBatch > 0) {
        sent.clear();
        m_inserted.swap(sent); // the same room, kept for the rest of the batch
    }
}

// Asks the object for IMorObject and refuses one that does not offer it before the document is
// touched. The reference gained by the query covers the call to HoldObject and is given back
// whether that succeeds or not.
HRESULT XMorDocument::AddHeldObject(IUnknown* objectUnknown, CStdNode* page, CStdNode* layer, CStdNode* reference,
                                    BOOL after, tagOBJECTDATA* out)
{
    IMorObject* object = nullptr;
    if (FAILED(objectUnknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object))) || !object)
        return E_INVALIDARG;
    const HRESULT hr = HoldObject(object, page, layer, reference, after, out);
    object->Release();
    return hr;
}

// Puts the object behind a new holder, links the holder into the layer and records the addition
// for undo. A layer index that LayerAt could not find arrives here as a null layer and is refused.
HRESULT XMorDocument::HoldObject(IMorObject* object, CStdNode* page, CStdNode* layer, CStdNode* reference, BOOL after,
                                 tagOBJECTDATA* out)
{
    if (!layer) return E_INVALIDARG;
    CObjectHolder* holder = new (std::nothrow) CObjectHolder;
    if (!holder) return E_OUTOFMEMORY;
    tagOBJECTDATA record{};
    const HRESULT hr = InsertObjectNode(page, layer, reference, after, holder, &record);
    if (FAILED(hr)) {
        // The node was not linked, so the holder still belongs to this method. After a successful
        // insertion its reference belongs to the list, and DeleteObjectNode gives it back.
        holder->Release();
        return hr;
    }
    // The holder gets its object after the insertion because the record it is handed names the new
    // node and its place.
    holder->AttachObject(object, &record);
    // The document's own manager, which the undo functions would find
    // through the document's identity three times: a loaded drawing adds
    // every object here, with tracking disabled.
    if (IMorUndoManager* undo = UndoManager()) {
        // Starting does not ensure that tracking is on, so the state is asked before recording.
        // The last argument 1 stands for an addition; DeleteObjects passes 0 there. Stop is called
        // in either case to pair with the start.
        undo->StartTracking(UndoStepName(kUndoAddObject));
        if (undo->IsTracking()) KmfUndoRecord_AddDelObject(Identity(), &record, 1, 1);
        undo->StopTracking();
    }
    if (out) *out = record;
    return S_OK;
}

// ---- adding ----------------------------------------------------------------------------------

STDMETHODIMP XMorDocument::AddObject(IUnknown* object, int pageIndex, int layerIndex, tagOBJECTDATA* out)
{
    if (!object) return E_INVALIDARG;
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    CStdNode* page = model->GetPage(pageIndex);
    if (!page) return E_INVALIDARG;
    // With no reference and after FALSE, the object becomes the last one in the layer's list.
    return AddHeldObject(object, page, LayerAt(page, layerIndex), nullptr, FALSE, out);
}

HRESULT XMorDocument::AddMadeObject(IMorObject* object, int pageIndex, int layerIndex, tagOBJECTDATA* out)
{
    if (!object) return E_INVALIDARG;
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    CStdNode* page = model->GetPage(pageIndex);
    if (!page) return E_INVALIDARG;
    return HoldObject(object, page, LayerAt(page, layerIndex), nullptr, FALSE, out);
}

STDMETHODIMP XMorDocument::InsertObject(IUnknown* object, const tagOBJECTDATA* place, BOOL after, tagOBJECTDATA* out)
{
    // The place's object node may be null. Then there is no neighbour, and after chooses between
    // the front of the layer's list and its end.
    if (!object || !place || !place->pLayerNode || !place->pPageNode) return E_INVALIDARG;
    if (!Model()) return E_UNEXPECTED;
    return AddHeldObject(object, place->pPageNode, place->pLayerNode, place->pObjectNode, after, out);
}

STDMETHODIMP XMorDocument::AddObjectToView(IUnknown* object, IMorView* view, tagOBJECTDATA* out)
{
    // Takes the page from the view and the layer from the virtual layers' active one, adds the
    // object there and makes it the whole selection.
    if (!object || !view) return E_INVALIDARG;
    int page = -1;
    HRESULT hr = view->GetCurrentPage(&page);
    if (FAILED(hr)) return hr;
    int layer = -1;
    if (!m_layers.m_p) return E_UNEXPECTED;
    hr = m_layers->GetActiveLayer(&layer);
    if (FAILED(hr)) return hr;
    static const int codes[2] = {LAYERPARAM_VISIBLE, LAYERPARAM_LOCKED};
    LONG_PTR values[2] = {0, 0};
    hr = m_layers->LayerParams(FALSE, layer, codes, values, 2);
    if (FAILED(hr)) return hr;
    // A layer that is not visible, or whose lock value is 1, takes no new object. This is checked
    // before AddObject, so a refusal leaves the selection alone too.
    if (!values[0] || values[1] == 1) return E_INVALIDARG;
    tagOBJECTDATA record{};
    hr = AddObject(object, page, layer, &record);
    if (FAILED(hr)) return hr;
    if (m_selection.m_p) {
        m_selection->ClearAll();
        m_selection->AddObject(&record);
    }
    if (out) *out = record;
    return S_OK;
}

// ---- moving ----------------------------------------------------------------------------------

HRESULT XMorDocument::MoveObjectNode(CStdNode* page, CStdNode* source, CStdNode* node, CStdNode* target,
                                     CStdNode* reference, BOOL after)
{
    // Moves a node, with its whole bracket if it opens one, next to the reference or to an end of
    // the target list. The place rules are those of InsertObjectNode. Returns S_FALSE if the run
    // already stands there; both notices are sent even then, but no undo record is made and the
    // document is not marked modified.
    if (!page || !node || !source || !target) return E_INVALIDARG;
    CAbsObject* object = kmf::doc::NodeObject(node);
    // Members only move with their group.
    if (!object || object->GetGroupLink()) return E_INVALIDARG;
    CStdServer* from = ObjectsOf(source);
    CStdServer* to = ObjectsOf(target);
    // Each node must be in the list of the layer it is said to be on, since detaching from or
    // attaching to the wrong list would damage both.
    if (node->m_pServer != from || (reference && reference->m_pServer != to)) return E_INVALIDARG;
    // The node and what moves with it (a group's members and end node).
    // The bracket is closed by counting starts and ends: the group links
    // of what follows it say nothing when the group's own end is directly
    // followed by nodes of an enclosing bracket.
    std::vector<CStdNode*> run{node};
    // For G a H b EndH EndG the depth goes 1, 1, 2, 2, 1, 0, and the walk stops after EndG with
    // six nodes in the run. A plain object starts at 0, so the loop is not entered and the run is
    // that one node.
    int depth = IsStart(object) ? 1 : 0;
    for (CStdNode* n = depth ? KDBEGetNextNode(node) : nullptr; n && depth > 0; n = KDBEGetNextNode(n)) {
        const int type = kmf::doc::NodeObject(n)->GetType();
        if (type == OBJTYPE_GROUP_END)
            --depth;
        else if (type == OBJTYPE_GROUP || type == OBJTYPE_BLEND)
            ++depth;
        run.push_back(n);
    }
    // A group cannot be placed next to one of its own nodes.
    if (reference)
        for (CStdNode* n : run)
            if (n == reference) return E_INVALIDARG;

    tagOBJECTDATA record{source, page, node, object};
    NotifyObjects(this, DOCNOTIFY_OBJECT_MOVING, &record, 1);
    HoldViews();
    bool there = false;
    if (source == target) {
        // The run is compared by its outer edges: its first node against what precedes it, its
        // last against what follows. Comparing the start node with the next one would see a
        // group's own first member.
        if (after)
            there = KDBEGetPrevNode(node) == reference;
        else if (!reference)
            there = run.back() == from->GetLast();
        else
            there = KDBEGetNextNode(run.back()) == reference;
    }
    if (!there) {
        // The old neighbour must be read while the node is still linked. It goes into the undo
        // record as the position the node came from.
        CStdNode* before = KDBEGetPrevNode(node);
        tagOBJECTDATA moved{target, page, node, object};
        tagOBJECTDATA position{source, page, before, kmf::doc::NodeObject(before)};
        KmfUndoStartTracking(Identity(), nullptr);
        KmfUndoRecord_ChangeObjectNode(Identity(), &moved, &position);
        KmfUndoStopTracking(Identity());
        for (CStdNode* n : run) from->Detach(n);
        CStdNode* at = after ? reference : (reference ? KDBEGetPrevNode(reference) : to->GetLast());
        // Each node is attached behind the one before it, which keeps the run's order. Moving G x
        // E behind B in the list A G x E B gives A B G x E. Every object is then told its new
        // layer, members included.
        for (CStdNode* n : run) {
            to->Attach(n, at);
            at = n;
            kmf::doc::NodeObject(n)->SetLocation(page, target, n);
        }
    }
    ReleaseViews();
    record.pLayerNode = target;
    NotifyObjects(this, DOCNOTIFY_OBJECT_MOVED, &record, 1);
    if (!there) SetModified(TRUE);
    return there ? S_FALSE : S_OK;
}

STDMETHODIMP XMorDocument::MoveObject(tagOBJECTDATA* object, const tagOBJECTDATA* target, BOOL after)
{
    // Both records must name the same page. The target's object node may be null, which leaves an
    // end of its layer as the place.
    if (!Complete(object) || !target || !target->pLayerNode || target->pPageNode != object->pPageNode)
        return E_INVALIDARG;
    const HRESULT hr = MoveObjectNode(object->pPageNode, object->pLayerNode, object->pObjectNode, target->pLayerNode,
                                      target->pObjectNode, after);
    // The caller's record follows the object to its new layer, so it can be used for the next
    // call. On failure it keeps the old layer.
    if (SUCCEEDED(hr)) object->pLayerNode = target->pLayerNode;
    return hr;
}

STDMETHODIMP XMorDocument::MoveObjectToLayer(tagOBJECTDATA* object, int layerIndex)
{
    if (!Complete(object)) return E_INVALIDARG;
    CStdNode* layer = LayerAt(object->pPageNode, layerIndex);
    if (!layer) return E_INVALIDARG;
    // No reference and after FALSE: the object goes to the end of the layer, and one that is
    // already last there gives S_FALSE.
    const HRESULT hr =
        MoveObjectNode(object->pPageNode, object->pLayerNode, object->pObjectNode, layer, nullptr, FALSE);
    if (SUCCEEDED(hr)) object->pLayerNode = layer;
    return hr;
}

// ---- deleting ----------------------------------------------------------------------------------

HRESULT XMorDocument::DeleteObjectNode(CStdNode* page, CStdNode* layer, CStdNode* node)
{
    CAbsObject* object = kmf::doc::NodeObject(node);
    // A node still linked to a group is refused. The recursion below and Ungroup therefore clear
    // the link before they delete.
    if (!object || object->GetGroupLink()) return E_UNEXPECTED;
    CStdServer* list = ObjectsOf(layer);
    if (node->m_pServer != list) return E_INVALIDARG;
    HoldViews();
    if (IsStart(object)) {
        // Each pass removes the member it found, so the next one comes first and the loop ends
        // when the group is empty. A member that is itself a group takes its own members and end
        // node with it.
        while (CStdNode* member = kmf::doc::GetFirstGroupMember(node)) {
            kmf::doc::NodeObject(member)->SetGroupLink(nullptr);
            DeleteObjectNode(page, layer, member);
        }
        // With the members gone, the end node stands directly behind the start. This has to be
        // looked up before the start is detached, as its neighbour could not be found afterwards.
        CStdNode* end = KDBEGetNextNode(node);
        if (end && kmf::doc::NodeObject(end)->GetType() == OBJTYPE_GROUP_END) {
            kmf::doc::NodeObject(end)->SetGroupLink(nullptr);
            DeleteObjectNode(page, layer, end);
        }
    }
    list->Detach(node);
    // The node is parted from the object before it is destroyed, and the list's reference on the
    // object is then released separately.
    node->m_pData = nullptr;
    KDBEDestroyNode(node);
    object->Release();
    ReleaseViews();
    SetModified(TRUE);
    return S_OK;
}

STDMETHODIMP XMorDocument::DeleteObjects(const tagOBJECTDATA* objects, int count)
{
    if (!objects || count < 0 || !Complete(objects)) return E_INVALIDARG;
    // A member alone would leave its group's brackets without it; the
    // record's detaching does not look, so the refusal comes first.
    for (int i = 0; i < count; ++i)
        if (objects[i].pObject && objects[i].pObject->GetGroupLink()) return E_UNEXPECTED;
    tagOBJECTDATA* list = const_cast<tagOBJECTDATA*>(objects);
    // Sent while the objects are still in their lists, so listeners can still look at them.
    NotifyObjects(this, DOCNOTIFY_OBJECTS_DELETING, list, static_cast<ULONG_PTR>(count));
    IUnknown* identity = Identity();
    // With tracking on, the objects are detached and kept by the undo record instead of being
    // destroyed. Running the loop below as well would take them out twice.
    if (KmfUndoIsTracking(identity)) {
        KmfUndoStartTracking(identity, UndoStepName(kUndoDeleteObject));
        // The record takes the objects out itself.
        const HRESULT hr = KmfUndoRecord_AddDelObject(identity, list, static_cast<ULONG>(count), 0);
        KmfUndoStopTracking(identity);
        return hr;
    }
    HoldViews();
    HRESULT hr = S_OK;
    for (int i = 0; i < count; ++i) hr = DeleteObjectNode(list[i].pPageNode, list[i].pLayerNode, list[i].pObjectNode);
    ReleaseViews();
    return hr;
}

// ---- detaching and putting back ------------------------------------------------------------------

HRESULT XMorDocument::DetachObjectNode(void* blockPointer, CStdNode* page, CStdNode* layer, CStdNode* node)
{
    // Takes a node out of its list and appends an entry with its place to the block. Unlike
    // DeleteObjectNode it accepts group members, leaves their links alone and keeps node and
    // object alive.
    auto* block = static_cast<tagDETACHEDOBJECTS*>(blockPointer);
    CAbsObject* object = kmf::doc::NodeObject(node);
    CStdServer* list = ObjectsOf(layer);
    if (!object || !list || node->m_pServer != list) return E_INVALIDARG;
    // Allocated before anything is unlinked, so running out of memory leaves this node where it
    // was.
    auto* entry = new (std::nothrow) tagDETACHEDOBJECT{};
    if (!entry) return E_OUTOFMEMORY;
    HoldViews();
    // A member that could not be detached would be found as the first one again, so the loop must
    // break on failure or it would not end.
    if (IsStart(object)) {
        // Members first, then the end node; the group links stay.
        while (CStdNode* member = kmf::doc::GetFirstGroupMember(node))
            if (FAILED(DetachObjectNode(block, page, layer, member))) break;
        CStdNode* end = KDBEGetNextNode(node);
        if (end && kmf::doc::NodeObject(end)->GetType() == OBJTYPE_GROUP_END) DetachObjectNode(block, page, layer, end);
    }
    *entry = tagDETACHEDOBJECT{layer, page, node, object, KDBEGetPrevNode(node), block->pLast, nullptr};
    // The entry above has already noted the previous neighbour, which can be read only while the
    // node is linked. Its position in the block matters too: ReinsertObjects relies on the order
    // of detaching.
    list->Detach(node);
    if (block->pLast)
        block->pLast->pNextEntry = entry;
    else
        block->pFirst = entry;
    block->pLast = entry;
    ReleaseViews();
    SetModified(TRUE);
    return S_OK;
}

STDMETHODIMP XMorDocument::DetachObjects(const tagOBJECTDATA* objects, int count, void** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!objects || count < 0) return E_INVALIDARG;
    auto* block = new (std::nothrow) tagDETACHEDOBJECTS{nullptr, nullptr};
    if (!block) return E_OUTOFMEMORY;
    HoldViews();
    HRESULT hr = S_OK;
    for (int i = 0; i < count; ++i)
        hr = DetachObjectNode(block, objects[i].pPageNode, objects[i].pLayerNode, objects[i].pObjectNode);
    // The block is handed out even when an object failed, because it may hold others already taken
    // out. The caller owns it and must pass it to ReinsertObjects or FreeDetachedObjects, each of
    // which frees it.
    ReleaseViews();
    *out = block;
    return hr;
}

STDMETHODIMP XMorDocument::ReinsertObjects(void* blockPointer)
{
    auto* block = static_cast<tagDETACHEDOBJECTS*>(blockPointer);
    if (!block) return E_INVALIDARG;
    HoldViews();
    // Goes backwards through the detaching. From A G a b E, the entries are a, b and E, each
    // behind G, then G behind A. In reverse, G goes behind A, then E, b and a each directly behind
    // G, which gives A G a b E again. Going forwards, a would look for G before it was back.
    for (tagDETACHEDOBJECT* e = block->pLast; e; e = e->pPrevEntry) {
        CStdServer* list = ObjectsOf(e->pLayerNode);
        // The remembered neighbour is back already, unless it was none.
        if (!list || (e->pPrevious && e->pPrevious->m_pServer != list)) continue;
        list->Attach(e->pObjectNode, e->pPrevious);
        // An empty node pointer marks the entry as placed, so the clean-up loop below destroys
        // just the nodes that found no place.
        e->pObjectNode = nullptr;
    }
    ReleaseViews();
    // An entry that found no place is destroyed rather than lost.
    for (tagDETACHEDOBJECT* e = block->pFirst; e; e = e->pNextEntry)
        if (e->pObjectNode) {
            e->pObjectNode->m_pData = nullptr;
            KDBEDestroyNode(e->pObjectNode);
            e->pObject->Release();
        }
    // The block is gone after this, so the caller must not use its pointer again.
    FreeEntries(block);
    return S_OK;
}

// The end for detached objects that will not come back: their nodes are destroyed and the
// references the lists once held are released.
STDMETHODIMP XMorDocument::FreeDetachedObjects(void* blockPointer)
{
    auto* block = static_cast<tagDETACHEDOBJECTS*>(blockPointer);
    if (!block) return E_INVALIDARG;
    for (tagDETACHEDOBJECT* e = block->pLast; e; e = e->pPrevEntry) {
        if (!e->pObjectNode) continue;
        e->pObjectNode->m_pData = nullptr;
        KDBEDestroyNode(e->pObjectNode);
        e->pObject->Release();
    }
    FreeEntries(block);
    return S_OK;
}

// ---- groups ------------------------------------------------------------------------------------

STDMETHODIMP XMorDocument::GetTopGroupData(const tagOBJECTDATA* in, tagOBJECTDATA* out)
{
    if (!out || !Complete(in)) return E_INVALIDARG;
    // Null means the object is in no group. The caller then gets an emptied record and S_FALSE,
    // which Ungroup uses to tell a nested group from an outermost one.
    CStdNode* top = kmf::doc::GetTopGroupNode(in->pObjectNode);
    if (!top) {
        *out = tagOBJECTDATA{};
        return S_FALSE;
    }
    *out = tagOBJECTDATA{in->pLayerNode, in->pPageNode, top, kmf::doc::NodeObject(top)};
    return S_OK;
}

STDMETHODIMP XMorDocument::SimplifyGroup(const tagOBJECTDATA* group, int* count)
{
    // Dissolves the group if it comes down to at most one object, working from the inside out. If
    // G holds H and H holds only a, H is dissolved with count 1, G then counts 1 and is dissolved
    // too. If H holds two objects it stays and counts as one, so G goes and H remains.
    if (!Complete(group) || !IsStart(group->pObject)) return E_INVALIDARG;
    if (count) *count = 0;
    int total = 0;
    for (CStdNode* member = kmf::doc::GetFirstGroupMember(group->pObjectNode); member;) {
        // Read before the recursion, which may dissolve the member and destroy its node.
        CStdNode* next = kmf::doc::GetNextGroupMember(member);
        CAbsObject* object = kmf::doc::NodeObject(member);
        if (IsStart(object)) {
            const tagOBJECTDATA inner{group->pLayerNode, group->pPageNode, member, object};
            int innerCount = 0;
            const HRESULT hr = SimplifyGroup(&inner, &innerCount);
            if (hr == S_OK)
                total += innerCount;
            else if (hr == S_FALSE)
                total += 1;
        } else {
            total += 1;
        }
        member = next;
    }
    // Set before the group is dissolved, so an outer call can add the objects this group leaves
    // behind.
    if (count) *count = total;
    if (total > 1) return S_FALSE;
    const HRESULT hr = Ungroup(group);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP XMorDocument::Ungroup(const tagOBJECTDATA* groupIn)
{
    if (!Complete(groupIn) || !IsStart(groupIn->pObject)) return E_INVALIDARG;
    // Replaces a start node's bracket by its members: they pass to the parent group or to none,
    // and the emptied bracket is deleted.
    const tagOBJECTDATA group = *groupIn; // the caller's record may go with the deletion
    CStdNode* start = group.pObjectNode;
    CStdNode* end = group.pObject->GetGroupEnd();
    // A stored end that is not in the start's list cannot close this bracket, so the end is looked
    // up through the first member instead. A group without one is refused before anything changes.
    if (!end || end->m_pServer != start->m_pServer) {
        end = kmf::doc::GetGroupEndNode(kmf::doc::GetFirstGroupMember(start));
        if (!end) return E_INVALIDARG;
    }
    HoldViews();
    tagOBJECTDATA top{};
    const bool nested = GetTopGroupData(&group, &top) == S_OK;
    IMorSelection* selection = m_selection.m_p;
    const bool selected = selection && selection->IsSelected(&group) == S_OK;
    // For a nested group the outermost one is taken out of the selection and put back at the end,
    // since it lives on. The group itself will be deleted and must not stay selected.
    if (selected) selection->RemoveObject(nested ? &top : &group);
    // The edges of the former contents are noted now, because the start node is about to move
    // behind them. Both stay null for an empty group.
    CStdNode* first = KDBEGetNextNode(start) != end ? KDBEGetNextNode(start) : nullptr;
    CStdNode* last = first ? KDBEGetPrevNode(end) : nullptr;

    IUnknown* identity = Identity();
    KmfUndoStartTracking(identity, UndoStepName(kUndoUngroup));
    // Recorded before anything changes: the record notes the group's place.
    tagOBJECTDATA recorded = group;
    KmfUndoRecord_UnGroup(identity, &recorded);
    if (CStdNode* parent = kmf::doc::GetParentGroupNode(start))
        kmf::doc::SetGroupMemberParents(start, parent);
    else
        kmf::doc::ClearGroupMemberParents(start);
    // The start node goes in front of the end node: the former members stay
    // in place and an empty bracket remains, as the record expects.
    CStdServer* list = start->m_pServer;
    // G a b E becomes a b G E. Deleting G then finds no members and removes only G and E.
    if (KDBEGetNextNode(start) != end) {
        list->Detach(start);
        list->Attach(start, KDBEGetPrevNode(end));
    }
    // DeleteObjects refuses anything that still has a group link, so a nested group has to lose
    // its own first.
    group.pObject->SetGroupLink(nullptr);
    const HRESULT hr = DeleteObjects(&group, 1);
    KmfUndoStopTracking(identity);

    if (selected) {
        if (nested) {
            selection->AddObject(&top);
        } else if (first) {
            // Walks the former contents and selects the nodes without a group link. Nodes of an
            // inner group still carry theirs and are passed over, as the inner group's start
            // stands for them.
            for (CStdNode* n = first; n; n = KDBEGetNextNode(n)) {
                if (!kmf::doc::NodeObject(n)->GetGroupLink()) {
                    const tagOBJECTDATA member{group.pLayerNode, group.pPageNode, n, kmf::doc::NodeObject(n)};
                    selection->AddObject(&member);
                }
                if (n == last) break;
            }
        }
    }
    ReleaseViews();
    return FAILED(hr) ? hr : S_OK;
}

// ---- snapping ----------------------------------------------------------------------------------

namespace {

// These bits switch a source off, so flags of 0 let guidelines, grid and steps all take part.
constexpr DWORD kSnapNoGuidelines = 1;
constexpr DWORD kSnapNoGrid = 2;
constexpr DWORD kSnapNoStep = 4;
constexpr DWORD kGridSnap = 0x4;
constexpr DWORD kGridShown = 0x8;

// Each free axis to the nearest grid line counted from the mapper's origin.
bool SnapToGrid(const tagDOCUMENTSETTINGS& s, IMorMapper* mapper, const POINT& in, POINT* out, POINT* distance)
{
    // Both bits must be set: a grid that is hidden, or shown with snapping off, catches nothing.
    if ((s.dwGrid & (kGridSnap | kGridShown)) != (kGridSnap | kGridShown)) return false;
    POINT origin{0, 0};
    if (FAILED(mapper->GetOrigin(&origin))) origin = POINT{0, 0};
    bool snapped = false;
    // Leaves an axis alone if a guideline has caught it or the step is not positive, which also
    // keeps the division valid. The distance is worked out in 64 bits, as the difference of two
    // LONG values may not fit in one.
    auto axis = [&](LONG value, LONG base, LONG step, LONG* result, LONG* d) {
        if (step <= 0 || *d != kUnsnapped) return;
        const double lines = std::floor((static_cast<double>(value) - base) / step + 0.5);
        const double at = base + lines * step;
        // A line past the coordinate range (LONG is 32 bits, C's long is not)
        // is not taken.
        if (at < std::numeric_limits<LONG>::min() || at > std::numeric_limits<LONG>::max()) return;
        *result = static_cast<LONG>(at);
        *d = static_cast<LONG>(std::llabs(static_cast<long long>(*result) - value));
        snapped = true;
    };
    axis(in.x, origin.x, s.nGridStepX, &out->x, &distance->x);
    axis(in.y, origin.y, s.nGridStepY, &out->y, &distance->y);
    return snapped;
}

} // namespace

STDMETHODIMP XMorDocument::SnapPoint(IMorMapper* mapper, int pageIndex, const POINT* in, POINT* out, POINT* distanceOut,
                                     DWORD flags)
{
    // Tries guidelines, then the grid, then the mapper's steps. The axes are independent: x may be
    // caught by a guideline and y by the grid. The order sets the precedence, since the later
    // stages look only at axes still unsnapped.
    if (!in || !out || !mapper) return E_INVALIDARG;
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    *out = *in;
    CStdNode* page = model->GetPage(pageIndex);
    if (!page) return E_INVALIDARG;
    POINT distance{kUnsnapped, kUnsnapped};
    bool snapped = false;
    const tagDOCUMENTSETTINGS& s = m_settings;
    if (!(flags & kSnapNoGuidelines)) {
        int dx = kUnsnapped;
        int dy = kUnsnapped;
        const DWORD master = DOCDISP_MASTERGUIDES_SHOWN | DOCDISP_MASTERGUIDES_SNAP;
        const DWORD own = DOCDISP_GUIDES_SHOWN | DOCDISP_GUIDES_SNAP;
        if ((s.dwDisplay & master) == master)
            snapped |=
                PageOf(model->GetMasterPage())->GetGuidelines()->Snap(mapper, in, out, &dx, &dy, s.nSnapRange) != 0;
        // The master page's guidelines were dealt with above under their own display bits, so they
        // are not tried again when the point is on that page.
        if ((s.dwDisplay & own) == own && page != model->GetMasterPage())
            snapped |= PageOf(page)->GetGuidelines()->Snap(mapper, in, out, &dx, &dy, s.nSnapRange) != 0;
        distance = POINT{dx, dy};
    }
    if (!(flags & kSnapNoGrid)) snapped |= SnapToGrid(s, mapper, *in, out, &distance);
    if (!(flags & kSnapNoStep)) {
        const BOOL freeX = distance.x == kUnsnapped;
        const BOOL freeY = distance.y == kUnsnapped;
        if ((freeX || freeY) && mapper->SnapToStep(in, out, &distance, freeX, freeY) == S_OK) snapped = true;
    }
    // An axis that nothing caught is reported as kUnsnapped, not as 0, which would mean a point
    // exactly on a line. SnapPointToLine depends on the difference.
    if (distanceOut) *distanceOut = distance;
    return snapped ? S_OK : S_FALSE;
}

STDMETHODIMP XMorDocument::SnapPointToLine(IMorMapper* mapper, int pageIndex, const POINT* in, POINT* out, POINT* delta,
                                           DWORD flags, const POINT* a, const POINT* b)
{
    if (!in || !out || !a || !b) return E_INVALIDARG;
    POINT p{};
    // From here on the point ToLine gives for the line is used in place of the caller's.
    ToLine(*a, *b, *in, p);
    POINT snapped = p;
    POINT distance{kUnsnapped, kUnsnapped};
    // Steps are left out of this pass, so a distance found here comes from a guideline or the
    // grid.
    const HRESULT hr = SnapPoint(mapper, pageIndex, &p, &snapped, &distance, flags | kSnapNoStep);
    if (FAILED(hr)) return hr;
    POINT chosen = snapped;
    // On a horizontal or vertical line one coordinate is fixed, and a snap on that axis is
    // dropped. Handling these two cases first also keeps the slope below finite and nonzero, as it
    // is used as a divisor.
    if (b->y == a->y) {
        chosen.y = a->y;
    } else if (b->x == a->x) {
        chosen.x = a->x;
    } else {
        // Each caught axis gives a candidate on the line. With slope 0.5, p (40,20) and snapped
        // (50,30), x gives (50,25) at about 11.2 and y gives (60,30) at about 22.4, so (50,25) is
        // chosen. Equal distances take x.
        const double k = static_cast<double>(b->y - a->y) / static_cast<double>(b->x - a->x);
        const bool hasX = distance.x != kUnsnapped;
        const bool hasY = distance.y != kUnsnapped;
        POINT x{}, y{};
        double dX = 0, dY = 0;
        if (hasX) {
            x = POINT{snapped.x, static_cast<LONG>(std::trunc((snapped.x - p.x) * k)) + p.y};
            dX = std::hypot(static_cast<double>(x.x - p.x), static_cast<double>(x.y - p.y));
        }
        if (hasY) {
            y = POINT{static_cast<LONG>(std::trunc((snapped.y - p.y) / k)) + p.x, snapped.y};
            dY = std::hypot(static_cast<double>(y.x - p.x), static_cast<double>(y.y - p.y));
        }
        if (hasX && hasY) {
            chosen = dX > dY ? y : x;
        } else if (hasX) {
            chosen = x;
        } else if (hasY) {
            chosen = y;
        } else if (flags & kSnapNoStep) {
            chosen = p;
        } else {
            // Neither guideline nor grid caught the point, so the steps get their turn alone.
            // SnapPoint first copies p to out, which leaves p as the result if no step applies.
            SnapPoint(mapper, pageIndex, &p, out, nullptr, kSnapNoGuidelines | kSnapNoGrid);
            if (delta) *delta = POINT{out->x - in->x, out->y - in->y};
            return S_OK;
        }
    }
    *out = chosen;
    // Measured from the caller's point, so it includes the way onto the line as well as the snap.
    if (delta) *delta = POINT{out->x - in->x, out->y - in->y};
    return S_OK;
}

// ---- hit tests, bounds, objects ------------------------------------------------------------------

STDMETHODIMP XMorDocument::HitTest(const POINT* point, int tolerance, int pageIndex, DWORD flags, tagOBJECTDATA* io,
                                   int* hitCode)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    if (!point || !io) return E_INVALIDARG;
    CStdNode* page = nullptr;
    CStdNode* layer = nullptr;
    CStdNode* start = nullptr;
    // A continued search takes page, layer and starting node from the caller's record, and
    // pageIndex is ignored. A new search empties the record first, so a miss leaves it empty; a
    // continued one that misses leaves it unchanged.
    if (flags & WALK_CONTINUE) {
        if (!io->pPageNode) return E_INVALIDARG;
        page = io->pPageNode;
        layer = io->pLayerNode;
        start = io->pObjectNode;
    } else {
        *io = tagOBJECTDATA{};
        page = model->GetPage(pageIndex);
        if (!page) return E_INVALIDARG;
    }
    // The layer goes in as the place to continue from and comes back as the layer of the node
    // found, which completes the record below.
    CStdNode* found = model->HitTest(point, page, flags, &layer, hitCode, tolerance, start);
    if (!found) return S_FALSE;
    KDBELockForRead(found);
    CAbsObject* object = kmf::doc::NodeObject(found);
    KDBEUnlock(found);
    *io = tagOBJECTDATA{layer, page, found, object};
    return S_OK;
}

STDMETHODIMP XMorDocument::GetPageObjectsBounds(int pageIndex, DWORD flags, RECT* bounds2, RECT* bounds1, RECT* bounds3)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    CStdNode* page = model->GetPage(pageIndex);
    if (!page) return E_INVALIDARG;
    // The rectangles are passed in the order 2, 1, 3, unlike GetObjectBounds, which takes them as
    // 1, 2, 3.
    return model->GetPageObjectsBounds(page, flags, bounds2, bounds1, bounds3) ? S_OK : S_FALSE;
}

STDMETHODIMP XMorDocument::GetObjectBounds(const tagOBJECTDATA* object, RECT* kind1, RECT* kind2, RECT* kind3)
{
    if (!object || !object->pObject) return E_INVALIDARG;
    IMorStyleTable* styles = m_styles.m_p;
    RECT* const rects[3] = {kind1, kind2, kind3};
    // A null rectangle means that kind is not wanted. Each of the others is zeroed first, so it is
    // defined even if the object leaves it alone.
    for (DWORD kind = 1; kind <= 3; ++kind) {
        RECT* r = rects[kind - 1];
        if (!r) continue;
        *r = RECT{0, 0, 0, 0};
        object->pObject->GetBounds(styles, r, kind);
    }
    return S_OK;
}

STDMETHODIMP XMorDocument::GetObject(const tagOBJECTDATA* object, IUnknown** out)
{
    // Cleared before the other checks, so a failed call leaves no stale pointer with the caller.
    if (out) *out = nullptr;
    if (!out || !object || !object->pObject) return E_INVALIDARG;
    // No reference is added here: the pointer goes to the caller just as the object returned it.
    IMorObject* held = object->pObject->GetObject();
    if (!held) return E_FAIL;
    *out = held;
    return S_OK;
}
