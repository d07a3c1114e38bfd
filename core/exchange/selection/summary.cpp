// The summary of the selection: counts by kind and place, the bounds, the
// common layer and the end points of a lone straight segment. Items are
// accumulated one at a time as they are listed; a recompute goes over the
// whole list again.
#include "selection.h"

#include "kmf/interfaces/object.h"

#include <cstring>

using namespace kmf::sel;

void CSelection::ResetSummary()
{
    // Page, page node and change kind are carried across the memset, as they do not depend on what
    // is selected.
    const LONG page = m_info.nPage;
    CStdNode* pageNode = m_info.pPageNode;
    const DWORD change = m_info.dwChange;
    const DWORD serial = m_info.cbSize ? m_dwGenerator++ : 0; // the first reset is the constructor's
    std::memset(&m_info, 0, sizeof m_info);
    m_info.cbSize = sizeof m_info;
    m_info.dwSerial = serial;
    m_info.nTypeSlots = kObjectTypeSlots;
    m_info.nLayer = -1;
    m_info.bQuiet = m_nQuiet != 0;
    m_info.nPage = page;
    m_info.pPageNode = pageNode;
    m_info.dwChange = change;
}

void CSelection::Accumulate(const Item& item)
{
    m_info.dwSerial = m_dwGenerator++;
    ++m_info.nCount;
    // An unknown type is counted as OBJTYPE_NONE, so the index stays inside the count arrays.
    const int type = item.nType >= 0 && item.nType < kObjectTypeSlots ? item.nType : OBJTYPE_NONE;
    ++m_info.nTypeCounts[type];
    CStdNode* link = item.pObject->GetGroupLink();
    if (link) {
        ++m_info.nGroupedTypeCounts[type];
    } else {
        // Only items outside any group widen the bounds.
        RECT bounds{};
        item.pObject->GetBounds(m_pStyles, &bounds, kGeometricBounds);
        UniteRect(&m_info.rcBounds, bounds);
        RECT outer{};
        item.pObject->GetBounds(m_pStyles, &outer, kOuterBounds);
        UniteRect(&m_info.rcOuterBounds, outer);
    }
    // A layer of -1 means either none yet or several, and bMultiLayer tells them apart: items on
    // layers 2, 2 and 3 give 2, 2, then -1 with the flag set.
    if (!m_info.bMultiLayer) {
        const int layer = LayerIndexOf(item.pLayerNode);
        if (m_info.nLayer == -1) {
            m_info.nLayer = layer;
        } else if (layer != m_info.nLayer) {
            m_info.nLayer = -1;
            m_info.bMultiLayer = 1;
        }
    }
    if (type != OBJTYPE_GROUP_END) {
        if (link) {
            if (IsStartType(type))
                ++m_info.nNestedGroups;
            else
                ++m_info.nMembers;
            const CAbsObject* parent = NodeObjectOf(link);
            if (parent && !parent->GetGroupLink()) ++m_info.nInTopGroup;
        } else if (IsStartType(type)) {
            ++m_info.nGroups;
        }
    }
    // A top group keeps its start entry and drops its end; a nested one drops both. A group of two
    // rectangles lists 4 entries, so 4 - 1 - 0 - 2 = 1 top object. Partway through a group the
    // value is provisional.
    m_info.nTop = m_info.nCount - m_info.nGroups - 2 * m_info.nNestedGroups - m_info.nMembers;
    m_info.bLinePointsValid = 0;
    // A second item leaves here with the flag cleared, so ptLine counts only while
    // bLinePointsValid is set.
    if (m_info.nCount != 1) return;
    IMorObject* object = item.pObject->GetObject();
    if (!object) return;
    POINT ends[2]{};
    if (object->Request(OBJREQ_LINE_SEGMENT, ends) == S_OK) {
        m_info.bLinePointsValid = 1;
        m_info.ptLine[0] = ends[0];
        m_info.ptLine[1] = ends[1];
    }
    object->Release();
}

void CSelection::Recompute()
{
    if (!FirstEntry()) {
        ResetSummary();
        return;
    }
    // Only the accumulated fields are cleared, since Accumulate adds to what it finds. Page and
    // change kind stay.
    m_info.bQuiet = m_nQuiet != 0;
    m_info.rcBounds = RECT{};
    m_info.rcOuterBounds = RECT{};
    m_info.nCount = 0;
    m_info.bMultiLayer = 0;
    m_info.nLayer = -1;
    std::memset(m_info.nTypeCounts, 0, sizeof m_info.nTypeCounts);
    std::memset(m_info.nGroupedTypeCounts, 0, sizeof m_info.nGroupedTypeCounts);
    m_info.nInTopGroup = m_info.nMembers = m_info.nNestedGroups = m_info.nGroups = m_info.nTop = 0;
    m_info.bLinePointsValid = 0;
    m_info.ptLine[0] = m_info.ptLine[1] = POINT{};
    for (Entry* e = FirstEntry(); e; e = dsDListNext(e, nullptr)) Accumulate(*ItemOf(e));
}
