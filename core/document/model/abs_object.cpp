// The node objects of a layer's list (CAbsObject, CObjectHolder) and the
// walks over the group brackets of that list.
#include "object_holder.h"

#include "kmf/document/doc_page.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/object.h"
#include "kmf/runtime/kdbe.h"

#include <algorithm>

namespace {

// OBJTYPE_NONE stands both for a null node and for a node without data, so the bracket walks below
// can test a type without checking the node first.
int TypeOf(CStdNode* node)
{
    CAbsObject* object = kmf::doc::NodeObject(node);
    return object ? object->GetType() : OBJTYPE_NONE;
}

// Groups and blends both open a bracket in the flat object list, and both are closed by an
// OBJTYPE_GROUP_END node. A further bracket type has to be added here, or the walks would lose
// count of the depth.
bool IsStartType(int type)
{
    return type == OBJTYPE_GROUP || type == OBJTYPE_BLEND;
}

} // namespace

// ---- CAbsObject: a node object without a graphic object ------------------------

CAbsObject::CAbsObject() : m_dwState(0), m_pSelection(nullptr), m_pGroupLink(nullptr), m_pGroupEnd(nullptr) {}

CAbsObject::~CAbsObject() = default;

IMorObject* CAbsObject::GetObject()
{
    return nullptr;
}
int CAbsObject::GetType()
{
    return OBJTYPE_NONE;
}
BOOL CAbsObject::GetClassID(CLSID*)
{
    return FALSE;
}
BOOL CAbsObject::IsGroupStart()
{
    return IsStartType(GetType()) ? TRUE : FALSE;
}
HRESULT CAbsObject::SetLocation(CStdNode*, CStdNode*, CStdNode*)
{
    return S_OK;
}
HRESULT CAbsObject::ApplyPerspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*,
                                     const POINT*, const POINT*)
{
    return S_FALSE;
}
HRESULT CAbsObject::Transform(const tagTRANSFORMMATRIX2D*)
{
    return S_FALSE;
}
HRESULT CAbsObject::ClearTransformations()
{
    return S_FALSE;
}
HRESULT CAbsObject::GetFirstPoint(POINT*)
{
    return S_FALSE;
}
// The entry is kept as given; a null entry marks the object as not selected.
HRESULT CAbsObject::SetSelected(IUnknown*, void* entry)
{
    m_pSelection = entry;
    return S_OK;
}
HRESULT CAbsObject::OnUICommand(int, LONG_PTR, IMorUIManager*, int, int, int*, RECT*)
{
    return S_FALSE;
}
BOOL CAbsObject::HitTest(const POINT*, int, DWORD, int*)
{
    return FALSE;
}
void CAbsObject::GetBounds(IMorStyleTable*, RECT*, DWORD) {}
HRESULT CAbsObject::Export(IMorRecordSink*, void*)
{
    return E_FAIL;
}
HRESULT CAbsObject::Draw(IMorDrawContext*)
{
    return S_FALSE;
}
HRESULT CAbsObject::ConvertTo(const CLSID*, DWORD, IUnknown*, const tagOBJECTDATA*)
{
    return S_FALSE;
}
void CAbsObject::InvalidateRepRect() {}

// ---- CObjectHolder ----------------------------------------------------------------

CObjectHolder::~CObjectHolder()
{
    DetachObject();
}

// Takes its own reference on the object, so the caller keeps the one it has. A null object just
// empties the holder, though the node from place is still recorded; a null place clears that node.
void CObjectHolder::AttachObject(IMorObject* object, const tagOBJECTDATA* place)
{
    DetachObject();
    m_pObject = object;
    m_pNode = place ? place->pObjectNode : nullptr;
    if (!m_pObject) return;
    m_pObject->AddRef();
    m_pObject->SetObjectData(place);
}

int CObjectHolder::DetachObject()
{
    if (IMorObject* object = m_pObject) {
        // The member is cleared before the calls out, so code that comes back into the holder
        // during them finds it empty. The object is told that it has lost its place before
        // Release, because it may not exist afterwards.
        m_pObject = nullptr;
        object->SetObjectData(nullptr);
        object->Release();
    }
    return 0;
}

// The caller gets a reference of its own and must release it; an empty holder returns null.
IMorObject* CObjectHolder::GetObject()
{
    if (m_pObject) m_pObject->AddRef();
    return m_pObject;
}

int CObjectHolder::GetType()
{
    return m_pObject ? m_pObject->GetType() : OBJTYPE_NONE;
}

BOOL CObjectHolder::GetClassID(CLSID* clsid)
{
    if (!m_pObject || !clsid) return FALSE;
    m_pObject->GetClassID(clsid);
    return TRUE;
}

HRESULT CObjectHolder::SetLocation(CStdNode* page, CStdNode* layer, CStdNode* object)
{
    m_pNode = object;
    if (!m_pObject) return S_OK;
    // The fields are filled in the order layer, page, object, holder, so layer and page are
    // swapped against the parameters. The record lives on the stack and is valid only during the
    // call.
    const tagOBJECTDATA place{layer, page, object, this};
    return m_pObject->SetObjectData(&place);
}

// The forwarding operations are used only on holders with an object; one
// without answers "nothing done" instead of crashing.
HRESULT CObjectHolder::ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3,
                                        const POINT* d0, const POINT* d1, const POINT* d2, const POINT* d3)
{
    return m_pObject ? m_pObject->ApplyPerspective(s0, s1, s2, s3, d0, d1, d2, d3) : S_FALSE;
}
HRESULT CObjectHolder::Transform(const tagTRANSFORMMATRIX2D* matrix)
{
    return m_pObject ? m_pObject->Transform(matrix) : S_FALSE;
}
HRESULT CObjectHolder::ClearTransformations()
{
    return m_pObject ? m_pObject->ClearTransformations() : S_FALSE;
}
HRESULT CObjectHolder::GetFirstPoint(POINT* point)
{
    return m_pObject ? m_pObject->GetFirstPoint(point) : S_FALSE;
}

HRESULT CObjectHolder::SetSelected(IUnknown* selection, void* entry)
{
    m_pSelection = entry;
    if (m_pObject) m_pObject->UpdateUI(selection, entry != nullptr);
    return S_OK;
}

HRESULT CObjectHolder::OnUICommand(int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item,
                                   int* changed, RECT* repaint)
{
    return m_pObject ? m_pObject->OnUICommand(event, reserved, manager, row, item, changed, repaint) : S_FALSE;
}

BOOL CObjectHolder::HitTest(const POINT* point, int tolerance, DWORD flags, int* where)
{
    if (!m_pObject) return FALSE;
    // Only S_OK counts as a hit. S_FALSE is a success code too, so testing with SUCCEEDED would
    // turn misses into hits.
    return m_pObject->HitTest(point, tolerance, flags, where) == S_OK ? TRUE : FALSE;
}

// ---- group brackets ----------------------------------------------------------------

namespace kmf::doc {

// The cast is unchecked: pass only nodes of a layer's object list, since page and layer nodes
// carry other types.
CAbsObject* NodeObject(CStdNode* node)
{
    return node ? static_cast<CAbsObject*>(node->m_pData) : nullptr;
}

// TRUE only for direct members of an outermost group. The start node of that group has no link and
// gives FALSE, as does an object two groups deep, whose own group is itself linked.
BOOL IsInTopLevelGroup(CStdNode* node)
{
    CAbsObject* object = NodeObject(node);
    if (!object || !object->GetGroupLink()) return FALSE;
    CAbsObject* start = NodeObject(object->GetGroupLink());
    return start && !start->GetGroupLink() ? TRUE : FALSE;
}

// Climbs the links to the outermost start node. For an object in group B inside group A it goes
// from B to A and stops there, since A has no link. Null means that the node is in no group.
CStdNode* GetTopGroupNode(CStdNode* node)
{
    CAbsObject* object = NodeObject(node);
    if (!object || !object->GetGroupLink()) return nullptr;
    CStdNode* top = object->GetGroupLink();
    while (CAbsObject* start = NodeObject(top)) {
        if (!start->GetGroupLink()) break;
        top = start->GetGroupLink();
    }
    return top;
}

CStdNode* GetParentGroupNode(CStdNode* node)
{
    CAbsObject* object = NodeObject(node);
    return object ? object->GetGroupLink() : nullptr;
}

// Finds the end of the group around the node, by way of that group's start. Given a start node, it
// therefore yields the end of the enclosing group, not of the group that the node opens.
CStdNode* GetGroupEndNode(CStdNode* node)
{
    CAbsObject* object = NodeObject(node);
    if (!object || !object->GetGroupLink()) return nullptr;
    CAbsObject* start = NodeObject(object->GetGroupLink());
    return start ? start->GetGroupEnd() : nullptr;
}

CStdNode* GetFirstGroupMember(CStdNode* start)
{
    if (!start) return nullptr;
    CStdNode* next = KDBEGetNextNode(start);
    return next && TypeOf(next) != OBJTYPE_GROUP_END ? next : nullptr;
}

CStdNode* GetNextGroupMember(CStdNode* node)
{
    if (!node) return nullptr;
    CStdNode* next = nullptr;
    // A start node must be skipped together with its contents. In the list G, a, b, E, c the step
    // from G asks a for its group's end, gets E and returns c. The step from b meets E and returns
    // null, which ends the walk over the members.
    if (IsStartType(TypeOf(node))) {
        CStdNode* end = GetGroupEndNode(KDBEGetNextNode(node));
        // An empty group: its own next node is its end.
        if (!end) end = NodeObject(node)->GetGroupEnd();
        next = end ? KDBEGetNextNode(end) : nullptr;
    } else {
        next = KDBEGetNextNode(node);
    }
    return next && TypeOf(next) != OBJTYPE_GROUP_END ? next : nullptr;
}

// Sets the link of the direct members only. In G, a, H, b, E1, c, E2 the nodes a, H and c get the
// value, while b keeps its link to H; E1 brings the depth from 2 to 1 and E2 to 0, which ends the
// walk. End nodes are passed over without a link.
void SetGroupMemberParents(CStdNode* start, CStdNode* value)
{
    int depth = 1;
    for (CStdNode* node = start ? KDBEGetNextNode(start) : nullptr; node; node = KDBEGetNextNode(node)) {
        const int type = TypeOf(node);
        if (type == OBJTYPE_GROUP_END) {
            if (--depth == 0) break;
            continue;
        }
        // Must come before the depth is raised, because a nested start node is itself a direct
        // member of the outer group.
        if (depth == 1) NodeObject(node)->SetGroupLink(value);
        if (IsStartType(type)) ++depth;
    }
}

void ClearGroupMemberParents(CStdNode* start)
{
    SetGroupMemberParents(start, nullptr);
}

BOOL ObjectPassesFilter(DWORD filter, CStdNode* layer, CStdNode* object)
{
    CAbsObject* data = NodeObject(object);
    if (!data) return FALSE;
    if (filter & WALK_SKIP_LOCKED) {
        // For a group member the lock of the directly enclosing start node decides, and the
        // member's own lock is not looked at. Groups further out are not consulted.
        CAbsObject* owner = data->GetGroupLink() ? NodeObject(data->GetGroupLink()) : data;
        if (owner && owner->IsLocked()) return FALSE;
    }
    // Without a layer the flags are 0, so the object passes the locked-layer test but fails the
    // hidden-layer test.
    const DWORD flags = layer ? LayerOf(layer)->GetFlags() : 0;
    if ((filter & WALK_SKIP_LOCKED_LAYERS) && (flags & DOCLAYER_LOCKED)) return FALSE;
    if ((filter & WALK_SKIP_HIDDEN_LAYERS) && !(flags & DOCLAYER_VISIBLE)) return FALSE;
    return TRUE;
}

} // namespace kmf::doc
