// Command states: for each command id whether the edit can run on the
// selection as it is (1) or is greyed (2). Commands without a rule always
// can. The rules read the summary and walk the items in list order, each
// walk stopping at the first item that decides.
#include "selection.h"

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"

using namespace kmf::sel;

namespace {

constexpr int kCan = SELSTATE_ENABLED;
constexpr int kCannot = SELSTATE_GREYED;

int StateOf(bool holds)
{
    return holds ? kCan : kCannot;
}

// An item without an object counts as not supporting the kind. Only S_OK means yes, so S_FALSE and
// errors both grey the command. The object is released before returning.
bool SupportsKind(CAbsObject* node, DWORD kind)
{
    IMorObject* object = node->GetObject();
    if (!object) return false;
    const bool yes = object->IsDataKindSupported(kind, 1) == S_OK;
    object->Release();
    return yes;
}

// The value is a plain number carried in the pointer argument, not an address to read from.
bool Answers(CAbsObject* node, DWORD code, ULONG_PTR value)
{
    IMorObject* object = node->GetObject();
    if (!object) return false;
    const bool yes = object->Request(code, reinterpret_cast<void*>(value)) == S_OK;
    object->Release();
    return yes;
}

} // namespace

int CSelection::CommandState(int command, int page, int layer, LONG_PTR parameter)
{
    (void)page;
    const tagMORSELECTIONINFO& s = m_info;
    const bool any = s.nCount > 0;
    // Every item (members included) passes test; false at the first that fails.
    auto everyItem = [&](auto&& test) {
        // An empty list passes, so callers must also test any or a count.
        for (Entry* e = FirstEntry(); e; e = dsDListNext(e, nullptr))
            if (!test(*ItemOf(e))) return false;
        return true;
    };
    auto someTop = [&](auto&& test) {
        // Steps from one top item to the next, leaving out group members. An empty list gives
        // false, so no separate test for a selection is needed.
        for (Entry* e = FirstEntry(); e; e = NextTop(e))
            if (test(*ItemOf(e))) return true;
        return false;
    };
    auto ungrouped = [](const Item& i) { return i.pObject->GetGroupLink() == nullptr; };
    switch (command) {
    case SELCMD_CLEAR_ALL:
    case SELCMD_DELETE:
    case SELCMD_ALIGN:
    case SELCMD_DUPLICATE:
    case SELCMD_MULTIPLE_COPY:
    case SELCMD_COPY_ON_CURVE:
    case SELCMD_TO_FRONT:
    case SELCMD_FORWARD_ONE:
    case SELCMD_TO_BACK:
    case SELCMD_BACKWARD_ONE:
    case SELCMD_LOCK:
    case SELCMD_TRANSFORM:
    case SELCMD_CLEAR_TRANSFORMS:
    case SELCMD_DRAW_MARKS:
    case SELCMD_GET_FIRST: return StateOf(any);
    case SELCMD_MOVE_TO_LAYER: {
        // Moving to the layer the selection is already on would change nothing, so it is greyed
        // even when the bypass is active.
        if (!any || layer == s.nLayer) return kCannot;
        // An active bypass skips the visible and locked checks below.
        if (m_nBypass > 0) return kCan;
        if (!m_pVirtualLayers) return kCannot;
        static const int codes[2] = {LAYERPARAM_VISIBLE, LAYERPARAM_LOCKED};
        LONG_PTR values[2] = {0, 0};
        if (FAILED(m_pVirtualLayers->LayerParams(FALSE, layer, codes, values, 2))) return kCannot;
        // The target layer must be visible and unlocked; values follow the order of codes.
        return StateOf(values[0] != 0 && values[1] == 0);
    }
    case SELCMD_TO_CURVES:
        return StateOf(someTop([](const Item& i) { return Answers(i.pObject, OBJREQ_CAN, OBJCAN_TO_CURVES); }));
    case SELCMD_GROUP: return StateOf(any && s.nTop >= 2);
    case SELCMD_UNGROUP: return StateOf(any && s.nGroups > 0);
    case SELCMD_COMBINE:
        // The count is tested first, so the objects are not queried when there are too few of
        // them.
        return StateOf(s.nCount >= 2 && everyItem([&](const Item& i) {
                           return ungrouped(i) && SupportsKind(i.pObject, OBJREC_OUTLINE);
                       }));
    case SELCMD_UNCOMBINE: return StateOf(someTop([](const Item& i) { return i.nType == OBJTYPE_CURVE; }));
    case SELCMD_CREATE_BLEND:
        // Both counts must be 2: exactly two objects, neither of them in a group.
        return StateOf(s.nCount == 2 && s.nTop == 2 && everyItem([&](const Item& i) {
                           return ungrouped(i) && SupportsKind(i.pObject, OBJREC_OUTLINE);
                       }));
    case SELCMD_UNBLEND:
    // The selection must be one top item containing exactly one blend, so two blends side by side
    // are greyed.
    case SELCMD_SWAP_BLEND: return StateOf(any && s.nTop == 1 && s.nTypeCounts[OBJTYPE_BLEND] == 1);
    case SELCMD_GET_DATA_PACKS:
        return StateOf(any && everyItem([&](const Item& i) {
                           // Here the parameter is the record kind each object must support; for
                           // shape operations below it is the operation.
                           return ungrouped(i) && SupportsKind(i.pObject, static_cast<DWORD>(parameter));
                       }));
    case SELCMD_SHAPE_OPERATION: {
        // The range test relies on the shape operations being numbered consecutively from weld to
        // intersect.
        if (parameter < SHAPEOP_WELD || parameter > SHAPEOP_INTERSECT) return kCannot;
        const bool trim = parameter == SHAPEOP_TRIM;
        if (!any || !everyItem([&](const Item& i) {
                return ungrouped(i) && SupportsKind(i.pObject, OBJREC_OUTLINE) &&
                       (!trim || Answers(i.pObject, OBJREQ_HAS_GEOMETRY, 0));
            }))
            return kCannot;
        // Trim can run on a single object if it also reports geometry; the other operations need
        // two.
        return StateOf(s.nCount >= (trim ? 1 : 2));
    }
    case SELCMD_PERSPECTIVE:
        return StateOf(any && everyItem([](const Item& i) {
                           // Only items of a start type are asked; the rest pass, so they cannot
                           // grey the command.
                           return !IsStartType(i.nType) || Answers(i.pObject, OBJREQ_CAN, OBJCAN_PERSPECTIVE);
                       }));
    default: return kCan;
    }
}

STDMETHODIMP CSelection::GetCommandStates(const int* commands, const LONG_PTR* parameters, int count, int page,
                                          int layer, int* states)
{
    // A count of 0 succeeds even with null arrays. A null parameters array is allowed with any
    // count and reads as 0 for each command.
    if (count < 0 || (count > 0 && (!commands || !states))) return E_INVALIDARG;
    if (layer == -1) ActiveLayer(&layer);
    for (int i = 0; i < count; ++i) {
        const LONG_PTR parameter = parameters ? parameters[i] : 0;
        const int id = commands[i];
        // An id outside the known range gets the enabled state and does not fail the call.
        states[i] = id >= 0 && id < SELCMD_COUNT ? CommandState(id, page, layer, parameter) : kCan;
    }
    return S_OK;
}
