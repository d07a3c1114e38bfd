// The undo records and the steps they share: gathering the changed area and
// selecting an object again afterwards.
#include "undo_records.h"

#include "kmf/document/abs_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/kdbe.h"
#include "object_holder.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

namespace kmf::undo {

namespace {

constexpr DWORD kBoundsWithPenAdded = 18; // kind 2, added to the rectangle

// A document returned here carries the reference from QueryInterface, so the caller has to Release
// it on each path out. A null pointer or an object without IMorDocument gives null, which the
// records treat as nothing to do.
IMorDocument* AsDocument(IUnknown* document)
{
    IMorDocument* out = nullptr;
    if (!document || FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&out)))) return nullptr;
    return out;
}

// Records call this before and after a change, so that the caller's rectangle covers both the old
// and the new place of the object. Without a style table the bounds are still asked for, with null
// styles.
void AddBounds(IMorDocument* document, CAbsObject* object, RECT* rect)
{
    if (!object || !rect) return;
    IMorStyleTable* styles = nullptr;
    if (FAILED(document->GetStyleTable(&styles))) styles = nullptr;
    object->GetBounds(styles, rect, kBoundsWithPenAdded);
    if (styles) styles->Release();
}

// The object, or the outermost group around it, selected afresh.
void Reselect(IMorDocument* document, const tagOBJECTDATA& object)
{
    IMorSelection* selection = nullptr;
    if (FAILED(document->GetSelection(&selection)) || !selection) return;
    tagOBJECTDATA top = object;
    // An object inside a group is not selected by itself: the outermost group stands for it. If
    // the document cannot name that group, the node walk finds its start, and failing that the
    // object itself is used.
    if (object.pObject && object.pObject->GetGroupLink()) {
        if (FAILED(document->GetTopGroupData(&object, &top))) {
            top = object;
            if (CStdNode* start = kmf::doc::GetTopGroupNode(object.pObjectNode)) {
                top.pObjectNode = start;
                top.pObject = kmf::doc::NodeObject(start);
            }
        }
    }
    // An entry already in the selection is taken out first, so that adding it again builds it from
    // the object's present state.
    if (top.pObject && top.pObject->GetSelection()) selection->RemoveObject(&top);
    selection->AddObject(&top);
    selection->Release();
}

// Unlike Reselect this takes the object exactly as given, without going up to its outermost group.
// CUndoGroup::Redo needs that to remove single members.
void Deselect(IMorDocument* document, const tagOBJECTDATA& object)
{
    IMorSelection* selection = nullptr;
    if (FAILED(document->GetSelection(&selection)) || !selection) return;
    selection->RemoveObject(&object);
    selection->Release();
}

// The object's node, or the outermost group around it.
tagOBJECTDATA TopOf(const tagOBJECTDATA& object)
{
    // An object outside any group comes back unchanged, since the start node is then null.
    tagOBJECTDATA top = object;
    if (CStdNode* start = kmf::doc::GetTopGroupNode(object.pObjectNode)) {
        top.pObjectNode = start;
        top.pObject = kmf::doc::NodeObject(start);
    }
    return top;
}

// Layer and page are copied from the other address unchecked, so the node has to lie on that same
// layer and page.
tagOBJECTDATA PlaceOf(const tagOBJECTDATA& like, CStdNode* node)
{
    return tagOBJECTDATA{like.pLayerNode, like.pPageNode, node, kmf::doc::NodeObject(node)};
}

// The members are collected before anything changes, because CUndoGroup rewrites group links while
// it goes through them and must not depend on a walk over links it is altering.
std::vector<CStdNode*> DirectMembers(CStdNode* start)
{
    std::vector<CStdNode*> members;
    for (CStdNode* n = kmf::doc::GetFirstGroupMember(start); n; n = kmf::doc::GetNextGroupMember(n))
        members.push_back(n);
    return members;
}

} // namespace

// ---- frame points -----------------------------------------------------------------

CUndo4Point::CUndo4Point(const tagOBJECTDATA& object, const POINT* points) : m_object(object)
{
    // The size is that of the whole member array, so the caller must pass four readable points.
    std::memcpy(m_points, points, sizeof m_points);
}

// One exchange serves both directions. If the record holds points A and the object has B, the call
// leaves the object with A and the record with B; the next call swaps them back.
STDMETHODIMP CUndo4Point::Undo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document) return S_OK;
    IMorObject* object = m_object.pObject ? m_object.pObject->GetObject() : nullptr;
    if (object) {
        AddBounds(document, m_object.pObject, rect);
        POINT* current = nullptr;
        POINT now[4];
        if (SUCCEEDED(object->GetFramePoints(&current)) && current) {
            // The current points are copied out before the new ones are set, since the pointer
            // came from the object and may no longer show the old values afterwards.
            std::memcpy(now, current, sizeof now);
            object->SetFramePoints(m_points);
            std::memcpy(m_points, now, sizeof m_points);
        }
        object->Release();
        AddBounds(document, m_object.pObject, rect);
        Reselect(document, m_object);
    }
    document->Release();
    return S_OK;
}

// ---- lock and unlock ----------------------------------------------------------------

STDMETHODIMP CUndoLockUnlock::Undo(RECT*, IUnknown* documentUnknown)
{
    // A set flag means that the recorded change locked the object, so this call unlocks it and
    // selects it again; a clear flag means the reverse. Only the lock bit is touched, the other
    // state bits keep their values.
    CAbsObject* node = m_object.pObject;
    if (node) {
        if (m_locked) {
            node->SetState(node->GetState() & ~ABSOBJ_LOCKED);
            if (IMorDocument* document = AsDocument(documentUnknown)) {
                Reselect(document, m_object);
                document->Release();
            }
        } else {
            node->SetState(node->GetState() | ABSOBJ_LOCKED);
        }
    }
    // The flag turns over even when there is no object, so that undo and redo calls keep
    // alternating.
    m_locked = !m_locked;
    return S_OK;
}

// ---- blends ------------------------------------------------------------------------------

STDMETHODIMP CUndoSwapBlend::Undo(RECT* rect, IUnknown* documentUnknown)
{
    // With the nodes S 1 2 3 the call takes out 1 and 3, leaving S 2. Attaching 1 behind 2 gives S
    // 2 1, and attaching 3 behind S gives S 3 2 1. Node 2 and the start node stay in the list
    // throughout and serve as anchors. Running it again restores S 1 2 3.
    CStdNode* start = m_blend.pObjectNode;
    CStdNode* first = start ? KDBEGetNextNode(start) : nullptr;
    CStdNode* second = first ? KDBEGetNextNode(first) : nullptr;
    CStdNode* third = second ? KDBEGetNextNode(second) : nullptr;
    if (!third) return S_OK; // not a blend's bracket
    IMorDocument* document = AsDocument(documentUnknown);
    if (document) {
        AddBounds(document, m_blend.pObject, rect);
        if (IMorSelection* selection = nullptr; SUCCEEDED(document->GetSelection(&selection)) && selection) {
            selection->RemoveObject(&m_blend);
            selection->Release();
        }
    }
    CStdServer* server = KDBEGetServer(start);
    // The server's references go with the nodes and come back with them.
    KDBERemove(first);
    KDBERemove(third);
    server->Attach(first, second);
    server->Attach(third, start);
    if (document) {
        Reselect(document, m_blend);
        AddBounds(document, m_blend.pObject, rect);
        document->Release();
    }
    return S_OK;
}

// ---- pages -------------------------------------------------------------------------------

CUndoAddDelPage::CUndoAddDelPage(IMorDocument* document, ULONG page, int added)
    : m_document(document), m_page(page), m_present(added != 0), m_block(nullptr)
{
    // A failed detach leaves both the present flag and the block empty, which is how Made() tells
    // the caller to drop the record.
    if (!added && FAILED(m_document->DetachPage(static_cast<int>(m_page), &m_block))) m_block = nullptr;
}

// The record owns the page only while it is out of the document. The document is held without a
// reference, so records have to be destroyed before it goes.
CUndoAddDelPage::~CUndoAddDelPage()
{
    if (m_block) m_document->FreeDetachedPage(m_block);
}

// The flag follows the document: it turns only when the page really went
// out or came back.
STDMETHODIMP CUndoAddDelPage::Undo(RECT*, IUnknown*)
{
    if (m_present) {
        if (SUCCEEDED(m_document->DetachPage(static_cast<int>(m_page), &m_block)) && m_block) m_present = false;
    } else if (m_block && SUCCEEDED(m_document->RestorePage(m_block))) {
        // The restored page belongs to the document again; keeping the pointer would make the
        // destructor free a page in use.
        m_block = nullptr;
        m_present = true;
    }
    return S_OK;
}

// ---- object data -------------------------------------------------------------------

namespace {

// Every style id that a data record names gets one use more (add) or less.
void CountStyleUses(IMorDocument* document, const tagMORTRANSPORTHEADER* record, bool add)
{
    if (!record || record->nRefs == 0 || record->dwRefIds == 0) return;
    // The ids start dwRefIds bytes into the record and must end within cbSize: offset 40 with 3
    // ids needs at least 52 bytes. The product is taken in 64 bits, because a count of 0x40000000
    // times 4 would wrap to 0 in 32 bits and pass the test.
    if (record->dwRefIds + 4ull * record->nRefs > record->cbSize) return;
    IMorStyleTable* styles = nullptr;
    if (FAILED(document->GetStyleTable(&styles)) || !styles) return;
    const auto* ids = reinterpret_cast<const LONG*>(reinterpret_cast<const BYTE*>(record) + record->dwRefIds);
    for (DWORD i = 0; i < record->nRefs; ++i) {
        // Negative ids are skipped when adding and when releasing alike, so the two passes over
        // one record stay balanced.
        if (ids[i] < 0) continue;
        if (add)
            styles->AddRefStyle(ids[i]);
        else
            styles->ReleaseStyle(ids[i]);
    }
    styles->Release();
}

} // namespace

CUndoData::CUndoData(IMorDocument* document, const tagOBJECTDATA& object, int withoutStyleRefs)
    : m_object(object), m_snapshot(nullptr), m_flag(withoutStyleRefs), m_document(document)
{
    // The snapshot is taken in the body and not in the initializer list, because Snapshot() reads
    // m_flag and m_document, which are declared, and so initialized, after m_snapshot.
    m_snapshot = Snapshot();
}

CUndoData::~CUndoData()
{
    Free(m_snapshot);
}

// Asks the object for its size, then for its data, and returns a block that must go back through
// Free(). Null means no object, a size too small for the header, no memory or a failed read.
tagMORTRANSPORTHEADER* CUndoData::Snapshot()
{
    IMorObject* object = m_object.pObject ? m_object.pObject->GetObject() : nullptr;
    if (!object) return nullptr;
    tagMORTRANSPORTHEADER* block = nullptr;
    DWORD size = 0;
    if (SUCCEEDED(object->GetDataSize(0, &size, m_flag)) && size >= sizeof(tagMORTRANSPORTHEADER)) {
        block = static_cast<tagMORTRANSPORTHEADER*>(std::calloc(1, size));
        if (block && FAILED(object->GetData(0, size, block, m_flag))) {
            std::free(block);
            block = nullptr;
        }
    }
    object->Release();
    // These uses keep the named styles counted while the history may still bring them back. Free()
    // gives them up under the same flag test; changing one side alone would upset the style
    // counts.
    if (block && !m_flag) CountStyleUses(m_document, block, true);
    return block;
}

void CUndoData::Free(tagMORTRANSPORTHEADER* snapshot)
{
    if (!snapshot) return;
    if (!m_flag) CountStyleUses(m_document, snapshot, false);
    std::free(snapshot);
}

// Exchanges the stored data with the current data, so redo is the same call. The current state is
// captured before SetData overwrites it, and the old snapshot is freed only after SetData has read
// it.
STDMETHODIMP CUndoData::Undo(RECT* rect, IUnknown*)
{
    IMorObject* object = m_object.pObject ? m_object.pObject->GetObject() : nullptr;
    if (!object || !m_snapshot) {
        if (object) object->Release();
        return S_OK;
    }
    // The area is measured on the outermost group, since a change to one member can alter how the
    // whole group looks.
    const tagOBJECTDATA top = TopOf(m_object);
    AddBounds(m_document, top.pObject, rect);
    tagMORTRANSPORTHEADER* now = Snapshot();
    // Its own recording finds tracking disabled.
    object->SetData(m_snapshot);
    object->Release();
    // Without a new snapshot the old one is kept, so the record does not end up empty.
    if (now) {
        Free(m_snapshot);
        m_snapshot = now;
    }
    AddBounds(m_document, top.pObject, rect);
    Reselect(m_document, m_object);
    return S_OK;
}

// ---- objects added and deleted --------------------------------------------------------

CUndoAddDelObject::CUndoAddDelObject(IMorDocument* document, const tagOBJECTDATA* objects, ULONG count, int added)
    : m_list(nullptr), m_count(count), m_block(nullptr), m_present(added != 0), m_document(document)
{
    // One element is allocated even for a count of zero, so a null list means only that memory ran
    // out. Made() relies on this.
    m_list = new (std::nothrow) tagOBJECTDATA[count ? count : 1];
    if (!m_list) return;
    std::copy(objects, objects + count, m_list);
    // Detach() works on the copied list, so it can run only after the copy.
    if (!added) Detach();
}

CUndoAddDelObject::~CUndoAddDelObject()
{
    // A block is held only while the objects are out of the document; the document that made it
    // must still exist to free it.
    if (m_block) m_document->FreeDetachedObjects(m_block);
    delete[] m_list;
}

bool CUndoAddDelObject::Detach()
{
    // The objects leave the selection while they are still in the document, so that it does not go
    // on naming nodes that have been taken out.
    for (ULONG i = 0; i < m_count; ++i) Deselect(m_document, m_list[i]);
    void* block = nullptr;
    if (FAILED(m_document->DetachObjects(m_list, static_cast<int>(m_count), &block)) || !block) {
        // A partly made block still holds what it took out.
        if (block) m_block = block;
        m_present = block == nullptr;
        return false;
    }
    m_block = block;
    m_present = false;
    return true;
}

STDMETHODIMP CUndoAddDelObject::Undo(RECT* rect, IUnknown*)
{
    if (m_present) {
        // Bounds are gathered before the objects go out here, but after they have come back in the
        // branch below: each time while they are in the document.
        for (ULONG i = 0; i < m_count; ++i) AddBounds(m_document, m_list[i].pObject, rect);
        Detach();
        return S_OK;
    }
    // A failed reinsertion changes neither the block nor the flag, so the record still owns the
    // objects and a later call can try again.
    if (!m_block || FAILED(m_document->ReinsertObjects(m_block))) return S_OK;
    m_block = nullptr; // the document freed it
    m_present = true;
    for (ULONG i = 0; i < m_count; ++i) AddBounds(m_document, m_list[i].pObject, rect);
    // Selecting waits until all areas are gathered; Reselect moves up to the outermost group, so
    // members of one group lead to the same entry.
    for (ULONG i = 0; i < m_count; ++i) Reselect(m_document, m_list[i]);
    return S_OK;
}

// ---- object nodes moved ------------------------------------------------------------

STDMETHODIMP CUndoChangeObjectNode::Undo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document || !m_object.pObjectNode) {
        if (document) document->Release();
        return S_OK;
    }
    AddBounds(document, m_object.pObject, rect);
    // The present predecessor is noted before the move and becomes the target of the next call. If
    // B was moved from A B C to A C B, the record holds A; undo notes C, moves B behind A, and
    // redo then moves it behind C.
    CStdNode* before = KDBEGetPrevNode(m_object.pObjectNode);
    // The address must be built before the move, because a successful move overwrites the object's
    // layer with the target layer, and the way back needs the old one.
    const tagOBJECTDATA noted = PlaceOf(m_object, before);
    if (SUCCEEDED(document->MoveObject(&m_object, &m_position, TRUE))) m_object.pLayerNode = m_position.pLayerNode;
    m_position = noted;
    AddBounds(document, m_object.pObject, rect);
    Reselect(document, m_object);
    document->Release();
    return S_OK;
}

// ---- groups made and dissolved --------------------------------------------------------

CUndoGroup::CUndoGroup(const tagOBJECTDATA& group) : m_group(group), m_end(nullptr), m_grouped(1)
{
    // The end node is looked up through the first member, or through the start object when that
    // gives nothing. It is noted now because Redo needs it after Undo has cleared the members'
    // links.
    m_end = kmf::doc::GetGroupEndNode(kmf::doc::GetFirstGroupMember(group.pObjectNode));
    if (!m_end && group.pObject) m_end = group.pObject->GetGroupEnd();
}

// Only group links change: no node moves, and the start and end nodes stay around the former
// members for Redo. The group leaves the selection before its links are cut, then the members are
// selected one by one.
STDMETHODIMP CUndoGroup::Undo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document) return S_OK;
    AddBounds(document, m_group.pObject, rect);
    Deselect(document, m_group);
    for (CStdNode* member : DirectMembers(m_group.pObjectNode)) {
        kmf::doc::NodeObject(member)->SetGroupLink(nullptr);
        Reselect(document, PlaceOf(m_group, member));
    }
    m_grouped = 0;
    document->Release();
    return S_OK;
}

STDMETHODIMP CUndoGroup::Redo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document || !m_end || !m_group.pObjectNode) {
        if (document) document->Release();
        return S_OK;
    }
    // The bracket is emptied for a moment, so that taking the group out of
    // the selection does not reach the members.
    CStdServer* server = KDBEGetServer(m_end);
    // The end node's place has to be read before it is detached. S M1 M2 E becomes S E M1 M2 while
    // the group is deselected, and attaching E behind the noted M2 restores S M1 M2 E.
    CStdNode* before = KDBEGetPrevNode(m_end);
    if (server && before) {
        server->Detach(m_end);
        server->Attach(m_end, m_group.pObjectNode);
        Deselect(document, m_group);
        server->Detach(m_end);
        server->Attach(m_end, before);
    }
    for (CStdNode* member : DirectMembers(m_group.pObjectNode)) {
        // Each member is deselected while it still stands alone; once linked, it is represented in
        // the selection by its group.
        Deselect(document, PlaceOf(m_group, member));
        kmf::doc::NodeObject(member)->SetGroupLink(m_group.pObjectNode);
    }
    AddBounds(document, m_group.pObject, rect);
    Reselect(document, m_group);
    m_grouped = 1;
    document->Release();
    return S_OK;
}

CUndoUnGroup::CUndoUnGroup(const tagOBJECTDATA& group)
    : m_group(group), m_end(nullptr), m_before(nullptr), m_parent(nullptr), m_ungrouped(1)
{
    m_end = kmf::doc::GetGroupEndNode(kmf::doc::GetFirstGroupMember(group.pObjectNode));
    if (!m_end && group.pObject) m_end = group.pObject->GetGroupEnd();
    // The place and the enclosing group must be read before the caller moves the start node. For P
    // S M1 M2 E the noted node is P; afterwards the list is P M1 M2 S E and the old place could
    // not be told from the start node.
    m_before = group.pObjectNode ? KDBEGetPrevNode(group.pObjectNode) : nullptr;
    m_parent = group.pObject ? group.pObject->GetGroupLink() : nullptr;
}

// Turns P M1 M2 S E back into P S M1 M2 E. While deselecting, only nodes linked to the noted
// parent count as former members; nodes inside a nested group carry another link and are passed
// over.
STDMETHODIMP CUndoUnGroup::Undo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    CStdNode* start = m_group.pObjectNode;
    CStdServer* server = m_end ? KDBEGetServer(m_end) : nullptr;
    if (!document || !server || !start) {
        if (document) document->Release();
        return S_OK;
    }
    // The former members leave the selection; they lie between the noted
    // node and the start node now.
    for (CStdNode* n = m_before ? KDBEGetNextNode(m_before) : server->GetFirst(); n && n != start;
         n = KDBEGetNextNode(n))
        if (kmf::doc::NodeObject(n)->GetGroupLink() == m_parent) Deselect(document, PlaceOf(m_group, n));
    Deselect(document, m_group);
    server->Detach(start);
    server->Attach(start, m_before);
    // The start node gets its outer link back before the members are linked to it, which restores
    // both levels of a nested group.
    m_group.pObject->SetGroupLink(m_parent);
    kmf::doc::SetGroupMemberParents(start, start);
    AddBounds(document, m_group.pObject, rect);
    Reselect(document, m_group);
    m_ungrouped = 0;
    document->Release();
    return S_OK;
}

STDMETHODIMP CUndoUnGroup::Redo(RECT* rect, IUnknown* documentUnknown)
{
    IMorDocument* document = AsDocument(documentUnknown);
    CStdNode* start = m_group.pObjectNode;
    CStdServer* server = m_end ? KDBEGetServer(m_end) : nullptr;
    if (!document || !server || !start) {
        if (document) document->Release();
        return S_OK;
    }
    AddBounds(document, m_group.pObject, rect);
    Deselect(document, m_group);
    // The members move up one level while the start node still stands in front of them: to the
    // enclosing group if there was one, otherwise to no group.
    if (m_parent)
        kmf::doc::SetGroupMemberParents(start, m_parent);
    else
        kmf::doc::ClearGroupMemberParents(start);
    server->Detach(start);
    // The end node's predecessor is read after the start node is detached. In an empty group S E
    // it would otherwise be S itself, and S cannot be attached behind itself. The result, P M1 M2
    // S E, is the order Undo expects.
    server->Attach(start, KDBEGetPrevNode(m_end));
    // The empty bracket stands at the level of its members, as the
    // dissolving left it.
    m_group.pObject->SetGroupLink(nullptr);
    // Unlike the loop in Undo this one does not filter by link, because Reselect itself goes up
    // from a nested node to its outermost group.
    for (CStdNode* n = m_before ? KDBEGetNextNode(m_before) : server->GetFirst(); n && n != start;
         n = KDBEGetNextNode(n))
        Reselect(document, PlaceOf(m_group, n));
    m_ungrouped = 1;
    document->Release();
    return S_OK;
}

// ---- layers --------------------------------------------------------------------------

namespace {

void AddDesk(IMorDocument* document, RECT* rect)
{
    IMorVirtualLayers* layers = nullptr;
    if (!rect || FAILED(document->GetVirtualLayers(&layers)) || !layers) return;
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = kDocumentSettingsSize;
    if (SUCCEEDED(layers->GetSettings(&settings))) {
        const RECT& d = settings.rcDesk;
        // An all-zero rectangle counts as empty and takes the desk as it is. Joining it with a
        // desk of 100,100,500,400 would wrongly stretch the area to the origin, giving
        // 0,0,500,400.
        if (!rect->left && !rect->top && !rect->right && !rect->bottom) {
            *rect = d;
        } else {
            if (d.left < rect->left) rect->left = d.left;
            if (d.top < rect->top) rect->top = d.top;
            if (d.right > rect->right) rect->right = d.right;
            if (d.bottom > rect->bottom) rect->bottom = d.bottom;
        }
    }
    layers->Release();
}

} // namespace

CUndoAddDelLayer::CUndoAddDelLayer(IMorDocument* document, int index, int added)
    : m_document(document), m_index(index), m_present(added != 0), m_block(nullptr)
{
    if (!added) Detach();
}

// The detached layer can be freed only through the document's virtual layers, so the document must
// outlive the record.
CUndoAddDelLayer::~CUndoAddDelLayer()
{
    if (!m_block) return;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(m_document->GetVirtualLayers(&layers)) && layers) {
        layers->FreeDetachedLayer(m_block);
        layers->Release();
    }
}

bool CUndoAddDelLayer::Detach()
{
    IMorVirtualLayers* layers = nullptr;
    if (FAILED(m_document->GetVirtualLayers(&layers)) || !layers) return false;
    IMorSelection* selection = nullptr;
    if (SUCCEEDED(m_document->GetSelection(&selection)) && selection) {
        tagMORSELECTIONINFO* info = nullptr;
        // The layer is deselected before it is detached, on the page that the selection reports.
        // The test is for S_OK exactly, so another success code counts as no selection.
        if (selection->GetInfo(&info) == S_OK && info) selection->DeselectLayer(info->nPage, m_index);
        selection->Release();
    }
    void* block = nullptr;
    const bool done = SUCCEEDED(layers->DetachLayer(m_index, &block)) && block;
    layers->Release();
    // Flag and block change together and only on success. When a deleting record's first detach
    // fails, both stay empty and Made() returns false.
    if (done) {
        m_block = block;
        m_present = false;
    }
    return done;
}

STDMETHODIMP CUndoAddDelLayer::Undo(RECT* rect, IUnknown*)
{
    if (m_present) {
        // A layer spans every page, so the whole desk is added instead of the bounds of single
        // objects.
        AddDesk(m_document, rect);
        Detach();
        return S_OK;
    }
    IMorVirtualLayers* layers = nullptr;
    if (!m_block || FAILED(m_document->GetVirtualLayers(&layers)) || !layers) return S_OK;
    if (SUCCEEDED(layers->ReinsertLayer(m_block))) {
        // The block is given up as soon as the layer is back, so that the destructor does not free
        // it; the layer then becomes the active one again.
        m_block = nullptr;
        m_present = true;
        layers->SetActiveLayer(m_index);
        AddDesk(m_document, rect);
    }
    layers->Release();
    return S_OK;
}

namespace {

void MoveBy(IUnknown* documentUnknown, int from, int after)
{
    IMorDocument* document = AsDocument(documentUnknown);
    if (!document) return;
    IMorVirtualLayers* layers = nullptr;
    if (SUCCEEDED(document->GetVirtualLayers(&layers)) && layers) {
        // Tracking is off while records run: the move records nothing.
        layers->MoveLayer(from, after);
        layers->Release();
    }
    document->Release();
}

} // namespace

STDMETHODIMP CUndoMoveLayer::Undo(RECT*, IUnknown* document)
{
    // First finds where the layer landed: moving up from below, the layers between slide down one,
    // so it ends at m_after, otherwise at m_after + 1. Moving 1 behind 3 turns a b c d e into a c
    // d b e; undo moves 3 behind 0. Moving 4 behind 1 turns a b c d e into a b e c d; undo moves 2
    // behind 4.
    const int moved = m_from > m_after ? m_after + 1 : m_after;
    MoveBy(document, moved, m_from < moved ? m_from - 1 : m_from);
    return S_OK;
}

STDMETHODIMP CUndoMoveLayer::Redo(RECT*, IUnknown* document)
{
    // Undo has restored the original numbering, so the recorded pair applies again without
    // conversion.
    MoveBy(document, m_from, m_after);
    return S_OK;
}

} // namespace kmf::undo
