/*
 * Holds the selected objects in a list and derives a summary record from it. Adding counts each
 * item into the summary as it arrives; removing takes entries out first and then rebuilds the
 * summary from what is left. The address of a list item is the position handed to objects and
 * callers, which works because a std::list does not move its items when others come or go. Init
 * has to come before GetInfo, and all items belong to one page.
 */
#include "fake_selection.h"

#include <new>

#include "kmf/document/abs_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/runtime/kdbe.h"

KmfSummarySelection* KmfSummarySelection::last = nullptr;

namespace {

// Null for a null node and for a node whose data is not a CAbsObject.
CAbsObject* HolderOf(CStdNode* node)
{
    return node ? dynamic_cast<CAbsObject*>(KDBEGetData(node)) : nullptr;
}

// Both kinds open a run of members that ends with OBJTYPE_GROUP_END.
bool IsStart(int type)
{
    return type == OBJTYPE_GROUP || type == OBJTYPE_BLEND;
}

} // namespace

IUnknown* KmfSummarySelection::Make()
{
    return static_cast<IMorSelection*>(new (std::nothrow) KmfSummarySelection);
}

// Gives GetInfo a filled record before anything is selected: serial 1, layer -1, and quiet because
// the hold counter starts at 1.
KmfSummarySelection::KmfSummarySelection()
{
    last = this;
    Recompute();
}

KmfSummarySelection::~KmfSummarySelection()
{
    // An older selection that dies must not clear the pointer to a newer one.
    if (last == this) last = nullptr;
}

STDMETHODIMP KmfSummarySelection::Init(IUnknown* document)
{
    if (!document) return E_INVALIDARG;
    m_document = document;
    return S_OK;
}

// Adds one item to the running counts, so it must run exactly once per item after a reset.
void KmfSummarySelection::Accumulate(const Item& item)
{
    tagMORSELECTIONINFO& s = m_info;
    ++s.dwSerial;
    ++s.nCount;
    // A type outside the slots still counts in nCount, just not by kind.
    if (item.type >= 0 && item.type < kObjectTypeSlots) ++s.nTypeCounts[item.type];
    CStdNode* group = item.object->GetGroupLink();
    if (group) {
        if (item.type >= 0 && item.type < kObjectTypeSlots) ++s.nGroupedTypeCounts[item.type];
        if (item.type != OBJTYPE_GROUP_END) {
            if (IsStart(item.type))
                ++s.nNestedGroups;
            else
                ++s.nMembers;
            CAbsObject* start = HolderOf(group);
            // Counts only direct members of an outermost group, those whose group start is itself
            // in no group.
            if (start && !start->GetGroupLink()) ++s.nInTopGroup;
        }
    } else if (IsStart(item.type)) {
        ++s.nGroups;
    }
    // Each group should count once. A group of two members beside a single object is five items
    // (start, two members, end, single): 5 - 1 - 0 - 2 = 2. The end marker is left to stand for
    // its group; for a nested group start and end both go, hence the factor 2.
    s.nTop = s.nCount - s.nGroups - 2 * s.nNestedGroups - s.nMembers;
}

void KmfSummarySelection::Recompute()
{
    // The serial survives the reset, so it keeps rising and readers can notice a change.
    // Accumulate raises it again per item: from 10 with three items it ends at 14.
    const DWORD serial = m_info.dwSerial;
    m_info = tagMORSELECTIONINFO{};
    m_info.cbSize = sizeof m_info;
    m_info.dwSerial = serial + 1;
    m_info.nLayer = -1;
    m_info.nTypeSlots = kObjectTypeSlots;
    m_info.bQuiet = m_hold != 0;
    m_info.pPageNode = m_page;
    m_info.nPage = PageNumber();
    for (const Item& item : m_items) Accumulate(item);
}

// The item must be in the list before the object hears of it, since the object receives the item's
// address, and it must be counted so the object sees a summary that includes it.
void KmfSummarySelection::Append(CStdNode* layer, CStdNode* node, CAbsObject* object)
{
    m_items.push_back(Item{layer, node, object, object->GetType()});
    Accumulate(m_items.back());
    object->SetSelected(static_cast<IMorSelection*>(this), &m_items.back());
}

// Counts the nodes before the page, so a page with two predecessors is number 2.
int KmfSummarySelection::PageNumber() const
{
    if (!m_page) return -1;
    int number = 0;
    for (CStdNode* n = KDBEGetPrevNode(m_page); n; n = KDBEGetPrevNode(n)) ++number;
    return number;
}

std::list<KmfSummarySelection::Item>::iterator KmfSummarySelection::Find(const CStdNode* node)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->node == node) return it;
    return m_items.end();
}

// Returns the entry after the last one removed. The summary is left stale, so callers run
// Recompute when they have finished removing.
std::list<KmfSummarySelection::Item>::iterator KmfSummarySelection::Remove(std::list<Item>::iterator entry)
{
    const bool start = IsStart(entry->type);
    entry->object->SetSelected(static_cast<IMorSelection*>(this), nullptr);
    auto next = m_items.erase(entry);
    if (!start) return next;
    // Members follow their start up to and including its end.
    int depth = 1;
    // Depth tells inner ends from the group's own. For start A, x, start B, y, end B, end A it
    // goes 1, 2, 1, 0, and the loop stops with end A removed.
    while (next != m_items.end() && depth > 0) {
        if (IsStart(next->type)) ++depth;
        if (next->type == OBJTYPE_GROUP_END) --depth;
        next->object->SetSelected(static_cast<IMorSelection*>(this), nullptr);
        next = m_items.erase(next);
    }
    return next;
}

STDMETHODIMP KmfSummarySelection::ClearAll()
{
    // Taken before the loop to tell S_FALSE from S_OK. The rebuild runs either way, so clearing an
    // empty selection still raises the serial.
    const bool empty = m_items.empty();
    while (!m_items.empty()) Remove(m_items.begin());
    Recompute();
    return empty ? S_FALSE : S_OK;
}

STDMETHODIMP KmfSummarySelection::AddObject(const tagOBJECTDATA* o)
{
    if (!o || !o->pLayerNode || !o->pPageNode || !o->pObjectNode || !o->pObject) return E_INVALIDARG;
    // All items share one page; only an empty selection may take up a new one.
    if (!m_items.empty() && o->pPageNode != m_page) return E_INVALIDARG;
    // A member cannot be selected on its own; it comes in with its group's start.
    if (o->pObject->GetGroupLink() || o->pObject->IsLocked()) return E_FAIL;
    if (o->pObject->GetSelection()) return S_FALSE;
    if (m_items.empty()) {
        m_page = o->pPageNode;
        // Accumulate does not touch the page fields, so they are set here before the first item is
        // announced.
        m_info.pPageNode = m_page;
        m_info.nPage = PageNumber();
    }
    Append(o->pLayerNode, o->pObjectNode, o->pObject);
    if (IsStart(m_items.back().type)) {
        // Relies on members and end following the start directly as sibling nodes. The first node
        // without a group link ends the run.
        for (CStdNode* n = KDBEGetNextNode(o->pObjectNode); n; n = KDBEGetNextNode(n)) {
            CAbsObject* member = HolderOf(n);
            if (!member || !member->GetGroupLink()) break;
            if (!member->GetSelection()) Append(o->pLayerNode, n, member);
        }
    }
    return S_OK;
}

STDMETHODIMP KmfSummarySelection::RemoveObject(const tagOBJECTDATA* o)
{
    if (!o || !o->pObjectNode) return E_INVALIDARG;
    auto it = Find(o->pObjectNode);
    if (it == m_items.end()) return S_FALSE;
    Remove(it);
    Recompute();
    return S_OK;
}

// The caller gets the live record, not a copy, so it shows later changes. It is handed out for an
// empty selection too, with S_FALSE.
STDMETHODIMP KmfSummarySelection::GetInfo(tagMORSELECTIONINFO** info)
{
    if (!m_document) return E_UNEXPECTED;
    if (!info) return E_INVALIDARG;
    *info = &m_info;
    return m_items.empty() ? S_FALSE : S_OK;
}

STDMETHODIMP KmfSummarySelection::IsSelected(const tagOBJECTDATA* o)
{
    if (!o || !o->pLayerNode || !o->pPageNode || !o->pObjectNode || !o->pObject) return E_INVALIDARG;
    // Only the object node decides; the other fields just have to be present.
    return Find(o->pObjectNode) != m_items.end() ? S_OK : S_FALSE;
}

STDMETHODIMP KmfSummarySelection::Control(int code)
{
    switch (code) {
    case SELCTRL_UNHOLD:
        // One UNHOLD after construction takes the counter from 1 to 0 and ends the quiet state. A
        // HOLD after that needs its own UNHOLD.
        --m_hold;
        m_info.bQuiet = m_hold != 0;
        return S_OK;
    case SELCTRL_HOLD:
        ++m_hold;
        m_info.bQuiet = 1;
        return S_OK;
    case SELCTRL_BEGIN_BATCH:
    case SELCTRL_END_BATCH:
    case SELCTRL_LEAVE_RECOMPUTE:
    case SELCTRL_ENTER_RECOMPUTE:
    case SELCTRL_ENTER_REBUILD:
    case SELCTRL_LEAVE_REBUILD: return S_OK;
    default: return E_INVALIDARG;
    }
}

STDMETHODIMP_(void*) KmfSummarySelection::GetFirst()
{
    return m_items.empty() ? nullptr : &m_items.front();
}

// Looks the position up by address without reading through it, so one that is not in the list
// gives null. With topLevel set, items linked to a group are passed over.
STDMETHODIMP_(void*) KmfSummarySelection::GetNext(void* position, BOOL topLevel)
{
    auto it = m_items.begin();
    while (it != m_items.end() && &*it != position) ++it;
    if (it == m_items.end()) return nullptr;
    for (++it; it != m_items.end(); ++it)
        if (!topLevel || !it->object->GetGroupLink()) return &*it;
    return nullptr;
}

STDMETHODIMP KmfSummarySelection::GetItemObject(void* position, IUnknown** out)
{
    if (!position || !out) return E_INVALIDARG;
    // Unlike in GetNext, the position is used directly, so it must belong to an item still in the
    // list.
    IMorObject* object = static_cast<Item*>(position)->object->GetObject();
    *out = object;
    return object ? S_OK : E_NOTIMPL;
}

STDMETHODIMP KmfSummarySelection::GetItemData(void* position, tagOBJECTDATA* out)
{
    if (!position || !out) return E_INVALIDARG;
    const Item& item = *static_cast<Item*>(position);
    *out = tagOBJECTDATA{item.layer, m_page, item.node, item.object};
    return S_OK;
}

STDMETHODIMP KmfSummarySelection::OnDocumentNotify(int code, void* record)
{
    if (m_items.empty()) return S_FALSE;
    if (code != DOCNOTIFY_OBJECTS_DELETING || !record) return S_OK;
    const auto* deleted = static_cast<const tagMORDOCNOTIFY*>(record);
    if (deleted->dwKind != MORNOTIFY_OBJECT || !deleted->pObject) return S_OK;
    bool any = false;
    for (ULONG_PTR i = 0; i < deleted->nCount; ++i) {
        // Removing a group start also takes its members, so members listed later in the same
        // notice are no longer found and are skipped.
        auto it = Find(deleted->pObject[i].pObjectNode);
        if (it == m_items.end()) continue;
        Remove(it);
        any = true;
    }
    // One rebuild after the whole list, however many objects went.
    if (any) Recompute();
    return S_OK;
}
