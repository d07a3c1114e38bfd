// The document's object operations with the real undo manager: additions
// and their refusals, moves (and moves that change nothing), deletions in
// and outside a tracking block, detach and reinsert of groups, dissolving
// groups (top-level and nested) as one undoable step, simplifying groups,
// hit tests, snapping and the object queries.
#include "operations_fixture.h"

#include "docobject/doc_operations.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "kmf/interfaces/selection.h"
#include "null_interfaces.h"

#include <climits>
#include <random>
#include <set>

namespace ops_test {
namespace {

using ObjectOperations = OperationsFixture;

// Walks the layer's object server from first node to last. The order is bottom to top, and the
// start and end nodes of groups are listed like the shapes, so a group of two members gives four
// ids.
std::vector<int> Ids(CStdNode* layer)
{
    std::vector<int> out;
    for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n))
        out.push_back(IdOf(n));
    return out;
}

TEST_F(ObjectOperations, AddingIsOneStepAndRefusalsChangeNothing)
{
    const tagOBJECTDATA a = Add();
    // The checks below go through the returned node, so a failed addition has to end the test
    // here.
    ASSERT_NE(a.pObjectNode, nullptr);
    EXPECT_EQ(manager->GroupCount(), 1u);
    EXPECT_EQ(manager->RecordCount(0), 1u);
    EXPECT_EQ(model->IsDirty(0), 1);
    // The shape is told its own place when it is added. Later tests read that place back to see
    // whether moves and undo keep it up to date.
    EXPECT_EQ(ShapeOf(a.pObjectNode)->Place().pObjectNode, a.pObjectNode);

    const std::string before = Dump();
    TestShape* spare = NewShape();
    // The test holds a reference of its own across the refused calls. The shape therefore outlives
    // them, and the final Release can tell whether one of them kept a reference.
    spare->AddRef();
    IUnknown* shape = static_cast<IMorObject*>(spare);
    // Two bad references: one has a page but no layer node, the other pairs a layer of page 0 with
    // an object that lies on page 1.
    const tagOBJECTDATA noLayer{nullptr, a.pPageNode, nullptr, nullptr};
    const tagOBJECTDATA foreign{LayerNode(0, 0), a.pPageNode, a.pObjectNode, a.pObject};
    // The calls run while this table is being filled, in the order written. By the time the loop
    // compares results, the refusals have already happened, so the dump after the loop covers them
    // together.
    struct Case {
        const char* what;
        HRESULT result;
    } cases[] = {
        {"layer past the page's layers", doc->AddObject(shape, 1, 5, nullptr)},
        {"negative layer", doc->AddObject(shape, 1, -1, nullptr)},
        {"no such page", doc->AddObject(shape, 7, 0, nullptr)},
        {"null object", doc->AddObject(nullptr, 1, 0, nullptr)},
        {"not a graphic object", doc->AddObject(undo, 1, 0, nullptr)},
        {"insert without a layer", doc->InsertObject(shape, &noLayer, FALSE, nullptr)},
        {"insert by a node of another layer", doc->InsertObject(shape, &foreign, FALSE, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, E_INVALIDARG) << c.what;
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(manager->GroupCount(), 1u);
    // Zero means that the test's reference was the last one: none of the seven refused calls left
    // a reference on the shape.
    EXPECT_EQ(spare->Release(), 0u);

    // The single step takes the object out of the layer, and redo brings it back under the same
    // id, 1.
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Ids(a.pLayerNode), std::vector<int>{});
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Ids(a.pLayerNode), std::vector<int>{1});
}

TEST_F(ObjectOperations, InsertPlacesInFrontOfOrBehindTheReference)
{
    tagOBJECTDATA a = Add();
    tagOBJECTDATA b = Add();
    tagOBJECTDATA x{}, y{}, z{};
    ASSERT_EQ(doc->InsertObject(static_cast<IMorObject*>(NewShape()), &a, TRUE, &x), S_OK);  // 3 behind a
    ASSERT_EQ(doc->InsertObject(static_cast<IMorObject*>(NewShape()), &a, FALSE, &y), S_OK); // 4 in front of a
    // A reference without an object node stands for the layer as a whole. With TRUE the new object
    // goes to the start of the list; the move test uses the same form with FALSE for the end.
    const tagOBJECTDATA bottom{a.pLayerNode, a.pPageNode, nullptr, nullptr};
    ASSERT_EQ(doc->InsertObject(static_cast<IMorObject*>(NewShape()), &bottom, TRUE, &z), S_OK); // 5 first
    // The list grows from [1, 2] to [1, 3, 2], then [4, 1, 3, 2], then [5, 4, 1, 3, 2]. TRUE puts
    // an object after its reference in the list and FALSE before it.
    EXPECT_EQ(Ids(a.pLayerNode), (std::vector<int>{5, 4, 1, 3, 2}));
    (void)b;
}

// A view on page 1 whose document's active layer is set up per case.
class PageView final : public KmfNullView {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the view lives on the test's stack. Release must never lead
    // to a delete.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetCurrentPage(int* page) override
    {
        *page = 1;
        return S_OK;
    }
};

TEST_F(ObjectOperations, AddingToAViewRefusesAHiddenOrLockedActiveLayer)
{
    PageView view;
    // Only a layer that is both visible and unlocked accepts the object. Each of the two refusals
    // has a single condition wrong, so each condition is tested by itself.
    struct Case {
        LONG_PTR visible, locked;
        HRESULT result;
    } cases[] = {{1, 0, S_OK}, {0, 0, E_INVALIDARG}, {1, 1, E_INVALIDARG}};
    for (const Case& c : cases) {
        // The codes and the values below are matched by position: visible first, locked second.
        const int codes[2] = {LAYERPARAM_VISIBLE, LAYERPARAM_LOCKED};
        LONG_PTR values[2] = {c.visible, c.locked};
        ASSERT_EQ(layers->LayerParams(TRUE, 0, codes, values, 2), S_OK);
        // Counted after the layer parameters are set, so whatever that call records does not enter
        // the comparison below.
        const size_t steps = manager->GroupCount();
        TestShape* shape = NewShape();
        // A refused shape has no other owner. The reference taken here keeps it alive until the
        // Release at the end of the case.
        shape->AddRef();
        tagOBJECTDATA out{};
        EXPECT_EQ(doc->AddObjectToView(static_cast<IMorObject*>(shape), &view, &out), c.result) << c.visible;
        EXPECT_EQ(manager->GroupCount(), steps + (c.result == S_OK ? 1 : 0)) << c.visible;
        if (c.result == S_OK) {
            EXPECT_EQ(out.pObject->GetType(), OBJTYPE_CURVE);
        }
        shape->Release();
    }
}

TEST_F(ObjectOperations, MovesWithinAndAcrossLayersAndTheirUndo)
{
    int added = 0;
    // The new layer comes above layer 0 and gets index 1. The objects added next still go to layer
    // 0.
    ASSERT_EQ(layers->AddLayer(0, &added, nullptr, nullptr, 0), S_OK);
    tagOBJECTDATA a = Add(), b = Add(), c = Add();
    CStdNode* lower = a.pLayerNode;
    CStdNode* upper = LayerNode(1, 1);
    // The additions have marked the document as modified. The mark is cleared here so that the
    // check after the three idle moves can show that they do not set it again.
    model->SetDirty(0);
    const size_t steps = manager->GroupCount();

    // The top object to the top of its own layer: nothing to do, no step,
    // not modified.
    tagOBJECTDATA top{lower, c.pPageNode, nullptr, nullptr};
    EXPECT_EQ(doc->MoveObject(&c, &top, FALSE), S_FALSE);
    // In [1, 2, 3] b already follows a, and a already precedes b. A move whose result equals the
    // present order returns S_FALSE.
    EXPECT_EQ(doc->MoveObject(&b, &a, TRUE), S_FALSE);
    EXPECT_EQ(doc->MoveObject(&a, &b, FALSE), S_FALSE);
    EXPECT_EQ(manager->GroupCount(), steps);
    EXPECT_EQ(model->IsDirty(0), 0);

    // The first object of the layer to another layer; undo puts it back first.
    EXPECT_EQ(doc->MoveObjectToLayer(&a, 1), S_OK);
    // The move writes the new layer into the caller's data and into the shape's own place. Code
    // that keeps a copy of the data from before a move holds an outdated layer.
    EXPECT_EQ(a.pLayerNode, upper);
    EXPECT_EQ(ShapeOf(a.pObjectNode)->Place().pLayerNode, upper);
    EXPECT_EQ(Ids(lower), (std::vector<int>{2, 3}));
    EXPECT_EQ(Ids(upper), (std::vector<int>{1}));
    EXPECT_EQ(model->IsDirty(0), 1);
    EXPECT_EQ(doc->MoveObject(&c, &b, FALSE), S_OK); // c below b
    EXPECT_EQ(Ids(lower), (std::vector<int>{3, 2}));
    // The two moves come back one at a time: first [3, 2] becomes [2, 3] again, then object 1
    // returns from the upper layer to the front of the lower one.
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Ids(lower), (std::vector<int>{2, 3}));
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Ids(lower), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ids(upper), std::vector<int>{});
    // The shape is asked for its place because undo must restore that too, not just the order of
    // the nodes.
    EXPECT_EQ(ShapeOf(a.pObjectNode)->Place().pLayerNode, lower);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Ids(upper), (std::vector<int>{1}));

    // Data without an object node can name a target, as top does above, but not the object to be
    // moved.
    const tagOBJECTDATA incomplete{lower, a.pPageNode, nullptr, nullptr};
    // A target on page 0, while b lies on page 1: a move does not cross from one page to another.
    tagOBJECTDATA onMaster = tagOBJECTDATA{LayerNode(0, 0), model->GetPage(0), nullptr, nullptr};
    tagOBJECTDATA copy = incomplete;
    EXPECT_EQ(doc->MoveObject(&copy, &top, FALSE), E_INVALIDARG);
    EXPECT_EQ(doc->MoveObject(&b, &onMaster, FALSE), E_INVALIDARG);
    EXPECT_EQ(doc->MoveObjectToLayer(&b, 9), E_INVALIDARG);
}

TEST_F(ObjectOperations, AGroupMovesWholeAndItsMembersRefuseToMoveOrGoAlone)
{
    int added = 0;
    ASSERT_EQ(layers->AddLayer(0, &added, nullptr, nullptr, 0), S_OK);
    tagOBJECTDATA a = Add(), b = Add(), c = Add();
    // A group is a bracket in the layer's list: a start node, which is the group's own node, then
    // the members, then an end node. The two extra nodes have ids of their own, read here because
    // the fixture hands them out.
    tagOBJECTDATA group = MakeGroup({a, b}); // [S a b E] c
    CStdNode* lower = group.pLayerNode;
    const int s = IdOf(group.pObjectNode);
    const int e = IdOf(group.pObject->GetGroupEnd());
    EXPECT_EQ(Ids(lower), (std::vector<int>{s, 1, 2, e, 3}));
    // Keeps the layer in a in step with the group's, so that the refusals below come from its
    // membership and not from a layer that does not match.
    a.pLayerNode = lower;
    EXPECT_EQ(doc->MoveObjectToLayer(&a, 1), E_INVALIDARG);
    EXPECT_EQ(doc->DeleteObjects(&a, 1), E_UNEXPECTED);
    // Inside a tracking block a deletion is recorded for undo instead of being final. The refusal
    // has to hold on that path as well.
    EXPECT_EQ(KmfUndoStartTracking(doc, const_cast<char*>("Delete")), S_OK);
    EXPECT_EQ(doc->DeleteObjects(&a, 1), E_UNEXPECTED); // not through the record either
    EXPECT_EQ(KmfUndoStopTracking(doc), S_OK);

    // The whole bracket moves as one: [S 1 2 E 3] becomes [3 S 1 2 E], with the members still
    // between start and end.
    EXPECT_EQ(doc->MoveObject(&group, &c, TRUE), S_OK); // behind c
    EXPECT_EQ(Ids(lower), (std::vector<int>{3, s, 1, 2, e}));
    EXPECT_EQ(doc->MoveObjectToLayer(&group, 1), S_OK);
    EXPECT_EQ(Ids(lower), (std::vector<int>{3}));
    EXPECT_EQ(Ids(group.pLayerNode), (std::vector<int>{s, 1, 2, e}));
    // Moving the group to another layer also updates the place held by each member shape; b stands
    // for them here.
    EXPECT_EQ(ShapeOf(b.pObjectNode)->Place().pLayerNode, group.pLayerNode);
    // Two undos take back two moves, so a move is one step even though it carries four nodes.
    ASSERT_EQ(undo->Undo(), S_OK);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Ids(lower), (std::vector<int>{s, 1, 2, e, 3}));
}

TEST_F(ObjectOperations, DeletionUndoesOnlyInsideATrackingBlock)
{
    tagOBJECTDATA a = Add(), b = Add(), c = Add();
    CStdNode* layer = a.pLayerNode;
    const size_t steps = manager->GroupCount();
    // Outside a block: gone for good, no step.
    EXPECT_EQ(doc->DeleteObjects(&b, 1), S_OK);
    EXPECT_EQ(Ids(layer), (std::vector<int>{1, 3}));
    EXPECT_EQ(manager->GroupCount(), steps);

    // Two objects in one call inside one block give one step, and a single undo brings both back.
    const tagOBJECTDATA both[2] = {a, c};
    ASSERT_EQ(KmfUndoStartTracking(doc, const_cast<char*>("Delete")), S_OK);
    EXPECT_EQ(doc->DeleteObjects(both, 2), S_OK);
    ASSERT_EQ(KmfUndoStopTracking(doc), S_OK);
    EXPECT_EQ(Ids(layer), std::vector<int>{});
    EXPECT_EQ(manager->GroupCount(), steps + 1);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Ids(layer), (std::vector<int>{1, 3}));
    // Undo links the original nodes in again instead of making new ones, so node pointers held
    // elsewhere, such as those in a and c, are valid again after it.
    EXPECT_EQ(KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()), a.pObjectNode); // the same nodes
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Ids(layer), std::vector<int>{});

    const tagOBJECTDATA empty{};
    EXPECT_EQ(doc->DeleteObjects(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(doc->DeleteObjects(&empty, 1), E_INVALIDARG);
}

TEST_F(ObjectOperations, DetachedGroupsComeBackInTheirOldOrder)
{
    tagOBJECTDATA x = Add(), a = Add(), b = Add(), y = Add();
    tagOBJECTDATA group = MakeGroup({a, b}); // x [S a b E] y
    CStdNode* layer = group.pLayerNode;
    // The order before detaching is x, start, a, b, end, y. Reinserting must give exactly this
    // list, brackets included.
    const std::vector<int> order = Ids(layer);
    void* block = nullptr;
    // Detaching hands the nodes over as one opaque block. The caller then passes that block either
    // to ReinsertObjects or to FreeDetachedObjects.
    ASSERT_EQ(doc->DetachObjects(&group, 1, &block), S_OK);
    auto* entries = static_cast<kmf::doc::tagDETACHEDOBJECTS*>(block);
    ASSERT_EQ(kmf::doc::DetachedCount(entries), 4u);
    std::vector<int> detached;
    for (auto* e = entries->pFirst; e; e = e->pNextEntry) detached.push_back(IdOf(e->pObjectNode));
    // The entries are not in layer order: the members come first, then the end node, and the start
    // node last. Code that walks this chain must not take it for the z-order.
    EXPECT_EQ(detached, (std::vector<int>{2, 3, IdOf(group.pObject->GetGroupEnd()), IdOf(group.pObjectNode)}));
    EXPECT_EQ(Ids(layer), (std::vector<int>{1, 4}));
    ASSERT_EQ(doc->ReinsertObjects(block), S_OK);
    EXPECT_EQ(Ids(layer), order);

    EXPECT_EQ(doc->DetachObjects(&x, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(doc->ReinsertObjects(nullptr), E_INVALIDARG);
    EXPECT_EQ(doc->FreeDetachedObjects(nullptr), E_INVALIDARG);
    // Freed for good: the shape goes with its node.
    TestShape* shape = ShapeOf(y.pObjectNode);
    // With this extra reference the test can see the document's share disappear: Release returns 0
    // only if freeing the block gave up the references held for the node.
    shape->AddRef();
    ASSERT_EQ(doc->DetachObjects(&y, 1, &block), S_OK);
    ASSERT_EQ(doc->FreeDetachedObjects(block), S_OK);
    EXPECT_EQ(shape->Release(), 0u);
}

TEST_F(ObjectOperations, UngroupIsOneStepThatUndoRestoresTheGroup)
{
    tagOBJECTDATA x = Add(), a = Add(), b = Add(), y = Add();
    tagOBJECTDATA group = MakeGroup({a, b});
    CStdNode* layer = group.pLayerNode;
    // A dump of the grouped state is kept because the ids alone do not show whether the links
    // between members and group are restored.
    const std::string grouped = Dump();
    const size_t steps = manager->GroupCount();
    ASSERT_EQ(doc->Ungroup(&group), S_OK);
    // Removing two bracket nodes and clearing the members' links still counts as one step for the
    // user.
    EXPECT_EQ(manager->GroupCount(), steps + 1);
    EXPECT_EQ(Ids(layer), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(kmf::doc::NodeObject(a.pObjectNode)->GetGroupLink(), nullptr);
    const std::string ungrouped = Dump();
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Dump(), grouped);
    // The member walk starts at a again, so undo has restored the group's structure as well as its
    // nodes.
    EXPECT_EQ(kmf::doc::GetFirstGroupMember(group.pObjectNode), a.pObjectNode);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Dump(), ungrouped);
    ASSERT_EQ(undo->Undo(), S_OK);
    // The redone ungrouping was undone just above, which leaves the group in place. This second
    // undo takes back MakeGroup itself, and the four shapes stand without brackets again.
    ASSERT_EQ(undo->Undo(), S_OK); // the grouping
    EXPECT_EQ(Ids(layer), (std::vector<int>{1, 2, 3, 4}));
    (void)x;
    (void)y;
}

TEST_F(ObjectOperations, UngroupingANestedGroupKeepsItsMembersInTheOuterGroup)
{
    tagOBJECTDATA a = Add(), b = Add(), c = Add();
    tagOBJECTDATA inner = MakeGroup({a, b});
    // MakeGroup receives copies of the data, so the layer in c is set by hand to the one the inner
    // group reports before the two are grouped together.
    c.pLayerNode = inner.pLayerNode;
    tagOBJECTDATA outer = MakeGroup({inner, c}); // [S2 [S1 a b E1] c E2]
    inner.pLayerNode = outer.pLayerNode;
    const std::string nested = Dump();
    ASSERT_EQ(doc->Ungroup(&inner), S_OK);
    // The members of the dissolved group are linked to the next group out, not left without a link
    // as they are when a top-level group is dissolved.
    EXPECT_EQ(kmf::doc::NodeObject(a.pObjectNode)->GetGroupLink(), outer.pObjectNode);
    EXPECT_EQ(kmf::doc::NodeObject(b.pObjectNode)->GetGroupLink(), outer.pObjectNode);
    std::vector<int> members;
    // The member walk yields direct members only. Before the ungrouping it would have met the
    // inner group's node; now it finds 1, 2 and 3 side by side.
    for (CStdNode* n = kmf::doc::GetFirstGroupMember(outer.pObjectNode); n; n = kmf::doc::GetNextGroupMember(n))
        members.push_back(IdOf(n));
    EXPECT_EQ(members, (std::vector<int>{1, 2, 3}));
    const std::string flat = Dump();
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Dump(), nested);
    // The inner group's object, held since before the ungrouping, is back in use after undo, with
    // its link to the outer group restored.
    EXPECT_EQ(inner.pObject->GetGroupLink(), outer.pObjectNode);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Dump(), flat);
}

TEST_F(ObjectOperations, SimplifyDissolvesGroupsOfOneMemberOnly)
{
    tagOBJECTDATA a = Add(), b = Add(), c = Add();
    tagOBJECTDATA pair = MakeGroup({a, b});
    c.pLayerNode = pair.pLayerNode;
    tagOBJECTDATA single = MakeGroup({c});
    // Starts at a value that no member count can have, so a call that fails to write the count
    // shows up.
    int count = -1;
    // The count is reported even when nothing is dissolved: two members give S_FALSE and leave the
    // group as it was.
    EXPECT_EQ(doc->SimplifyGroup(&pair, &count), S_FALSE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(doc->SimplifyGroup(&single, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kmf::doc::NodeObject(c.pObjectNode)->GetGroupLink(), nullptr);
    // Four nodes of the pair and c make five. The start and end nodes of the single group are
    // gone.
    EXPECT_EQ(Ids(c.pLayerNode).size(), 5u); // S a b E c
    // After the simplification c is a plain shape, and both group operations refuse an object that
    // is not a group.
    EXPECT_EQ(doc->SimplifyGroup(&c, &count), E_INVALIDARG);
    EXPECT_EQ(doc->Ungroup(&c), E_INVALIDARG);
    tagOBJECTDATA top{};
    EXPECT_EQ(doc->GetTopGroupData(&a, &top), S_OK);
    EXPECT_EQ(top.pObjectNode, pair.pObjectNode);
    EXPECT_EQ(doc->GetTopGroupData(&c, &top), S_FALSE);
    // An object in no group gives S_FALSE and has the output cleared. The pair found by the call
    // before must not remain in it.
    EXPECT_EQ(top.pObjectNode, nullptr);
}

TEST_F(ObjectOperations, HitTestsAndObjectQueries)
{
    tagOBJECTDATA a = Add();
    const RECT frame = RECT{10, 5, 110, 105}; // the first shape's frame
    tagOBJECTDATA io{};
    const POINT inside{50, 50}, outside{5000, 5000};
    int code = 0;
    EXPECT_EQ(doc->HitTest(&inside, 1, 1, 0, &io, &code), S_OK);
    EXPECT_EQ(io.pObjectNode, a.pObjectNode);
    EXPECT_EQ(io.pLayerNode, a.pLayerNode);
    EXPECT_EQ(doc->HitTest(&outside, 1, 1, 0, &io, &code), S_FALSE);
    // A miss clears the node left by the earlier hit, so callers cannot mistake the old object for
    // a new result.
    EXPECT_EQ(io.pObjectNode, nullptr);
    tagOBJECTDATA empty{};
    // A continued walk needs an object to go on from, and the empty data names none.
    EXPECT_EQ(doc->HitTest(&inside, 1, 1, WALK_CONTINUE, &empty, &code), E_INVALIDARG);
    EXPECT_EQ(doc->HitTest(&inside, 1, 9, 0, &io, &code), E_INVALIDARG);

    RECT r1{}, r2{}, r3{};
    EXPECT_EQ(doc->GetObjectBounds(&a, &r1, &r2, &r3), S_OK);
    EXPECT_EQ(r1.left, frame.left);
    EXPECT_EQ(r2.bottom, frame.bottom);
    // The first two rectangles change places in this call. The value checked in r1 is therefore
    // the second output here, not what GetObjectBounds left there.
    EXPECT_EQ(doc->GetPageObjectsBounds(1, 0, &r2, &r1, &r3), S_OK);
    EXPECT_EQ(r1.right, frame.right);
    EXPECT_EQ(doc->GetPageObjectsBounds(2, 0, &r2, &r1, &r3), S_FALSE);

    IUnknown* object = nullptr;
    EXPECT_EQ(doc->GetObject(&a, &object), S_OK);
    EXPECT_EQ(object, static_cast<IUnknown*>(static_cast<IMorObject*>(ShapeOf(a.pObjectNode))));
    // GetObject returns a counted reference, which the caller has to release.
    object->Release();
    // A holder with nothing in it differs from no holder at all: the first gives E_FAIL and a null
    // output, the second E_INVALIDARG.
    CObjectHolder empty_holder;
    const tagOBJECTDATA bare{nullptr, nullptr, nullptr, &empty_holder};
    EXPECT_EQ(doc->GetObject(&bare, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(doc->GetObject(&empty, &object), E_INVALIDARG);
}

// A mapper of document units with a step of its own.
class StepMapper final : public IMorMapper {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    using M = const tagTRANSFORMMATRIX2D*;
    STDMETHODIMP Clone(IMorMapper**, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP MapPoints(const POINT*, POINT*, int, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapPointsF(const POINT*, tagFPOINT*, int, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapRects(const RECT*, RECT*, int, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapRectsF(const RECT*, tagFRECT*, int, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapMegaline(const tagMEGAPPLINE*, tagMEGAPPLINE**, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapMegalineInPlace(tagMEGAPPLINE*, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapOutline(const tagMEGAPPLINE*, tagFMEGAPPLINE**, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapOutlineInPlace(tagFMEGAPPLINE*, M, M, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP FreeMegaline(tagMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP FreeOutline(tagFMEGAPPLINE*) override { return E_NOTIMPL; }
    // Lengths pass through unchanged, so the distances expected by the tests can be written
    // directly in document units.
    STDMETHODIMP MapLengths(const LONG* src, LONG* dst, int count, DWORD) override
    {
        for (int i = 0; i < count; ++i) dst[i] = src[i];
        return S_OK;
    }
    STDMETHODIMP MapLengthsF(const LONG*, float*, int, DWORD) override { return E_NOTIMPL; }
    // Integer division cuts towards zero, so this is not rounding to the nearest step: 12345 gives
    // 12000 with a delta of 345. An axis that is not asked for is left untouched in both outputs.
    STDMETHODIMP SnapToStep(const POINT* in, POINT* out, POINT* delta, BOOL doX, BOOL doY) override
    {
        ++steps;
        if (doX) out->x = in->x / 1000 * 1000, delta->x = in->x - out->x;
        if (doY) out->y = in->y / 1000 * 1000, delta->y = in->y - out->y;
        return S_OK;
    }
    // With the origin at zero, the grid positions expected in the tests are plain multiples of the
    // grid's step.
    STDMETHODIMP GetOrigin(POINT* out) override
    {
        *out = POINT{0, 0};
        return S_OK;
    }
    STDMETHODIMP ApplyMatrix(M, M, const POINT*, const POINT*, float) override { return E_NOTIMPL; }
    STDMETHODIMP SaveRestoreState(BOOL) override { return E_NOTIMPL; }
    // Counts the calls of SnapToStep, which lets a test tell a result of the mapper from a result
    // of the grid.
    int steps = 0;
};

TEST_F(ObjectOperations, SnappingToGridStepAndLine)
{
    StepMapper mapper;
    const POINT in{12345, 27777};
    POINT out{}, distance{};
    // With these flags nothing snaps: the point comes back as it was, and INT_MAX in the distance
    // marks an axis that found nothing to snap to.
    EXPECT_EQ(doc->SnapPoint(&mapper, 1, &in, &out, &distance, 7), S_FALSE);
    EXPECT_EQ(out.x, in.x);
    EXPECT_EQ(out.y, in.y);
    EXPECT_EQ(distance.x, INT_MAX);
    EXPECT_EQ(distance.y, INT_MAX);
    EXPECT_EQ(mapper.steps, 0);
    EXPECT_EQ(doc->SnapPoint(nullptr, 1, &in, &out, &distance, 0), E_INVALIDARG);
    EXPECT_EQ(doc->SnapPoint(&mapper, 9, &in, &out, &distance, 0), E_INVALIDARG);

    // The grid (10000 by 10000, snapping) once shown takes both axes: the
    // step is not asked.
    const int shown[1] = {LAYERPARAM_VISIBLE};
    LONG_PTR on[1] = {1};
    ASSERT_EQ(layers->LayerParams(TRUE, -1, shown, on, 1), S_OK);
    EXPECT_EQ(doc->SnapPoint(&mapper, 1, &in, &out, &distance, 1), S_OK);
    // The grid takes the nearest line on each axis: 12345 is 2345 past 10000, while 27777 is only
    // 2223 short of 30000. The distance is the input minus the result.
    EXPECT_EQ(out.x, 10000);
    EXPECT_EQ(out.y, 30000);
    EXPECT_EQ(distance.x, 2345);
    EXPECT_EQ(mapper.steps, 0);
    // Without the grid the mapper's step snaps.
    EXPECT_EQ(doc->SnapPoint(&mapper, 1, &in, &out, &distance, 3), S_OK);
    // The mapper's step cuts 12345 down to 12000. One call serves both axes, hence a count of one.
    EXPECT_EQ(out.x, 12000);
    EXPECT_EQ(mapper.steps, 1);

    // A horizontal line keeps the result on it whatever the grid says.
    const POINT a{0, 12345}, b{100000, 12345};
    POINT delta{};
    // The grid still decides x, which becomes 10000, but y stays on the line at 12345 although the
    // grid would have chosen 30000.
    EXPECT_EQ(doc->SnapPointToLine(&mapper, 1, &in, &out, &delta, 1, &a, &b), S_OK);
    EXPECT_EQ(out.y, 12345);
    EXPECT_EQ(out.x, 10000);
    // The delta is the result minus the input, 12345 - 27777 = -15432. SnapPoint's distance above
    // has the opposite sense, input minus result.
    EXPECT_EQ(delta.y, 12345 - in.y);
}

// A grid line the nearest to a point but past the largest coordinate is not
// snapped to; the smallest coordinate itself is a line it can take.
TEST_F(ObjectOperations, GridLinesPastTheCoordinateRangeAreNotTaken)
{
    StepMapper mapper;
    const int codes[3] = {LAYERPARAM_VISIBLE, 6, 7}; // shown, the steps across and down
    // Steps of 1073741824 leave very few lines in the 32-bit range: -2147483648, -1073741824, 0
    // and 1073741824.
    LONG_PTR values[3] = {1, 1 << 30, 1 << 30};
    ASSERT_EQ(layers->LayerParams(TRUE, LAYER_GRID, codes, values, 3), S_OK);
    const DWORD gridOnly = 5;
    POINT in{INT_MAX - 10, 27777}, out{}, distance{};
    // S_OK although x finds no line, because one snapped axis is enough. Callers have to look at
    // the distance of each axis.
    EXPECT_EQ(doc->SnapPoint(&mapper, 1, &in, &out, &distance, gridOnly), S_OK);
    // The nearest line to 2147483637 would be 2147483648, one more than INT_MAX. Stored in a
    // coordinate it would wrap to the negative end, so x keeps its input value.
    EXPECT_EQ(out.x, in.x);
    EXPECT_EQ(distance.x, INT_MAX);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(distance.y, 27777);
    in = POINT{INT_MIN + 10, 27777};
    EXPECT_EQ(doc->SnapPoint(&mapper, 1, &in, &out, &distance, gridOnly), S_OK);
    // INT_MIN is exactly two steps below zero, so it is a real line, and the point 10 above it
    // snaps there.
    EXPECT_EQ(out.x, INT_MIN);
    EXPECT_EQ(distance.x, 10);
}

// A selection that keeps the selected nodes as a set: the document's own
// selection comes with the selection subsystem and is reached through the
// same class-table row.
class SetSelection final : public KmfNullSelection {
public:
    // The class table calls this without telling the test which object it made, so the newest
    // instance is noted in last. It starts with no references; whoever asked for it takes the
    // first.
    static IUnknown* Make() { return static_cast<IMorSelection*>(last = new SetSelection); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IMorSelection) return E_NOINTERFACE;
        *out = static_cast<IMorSelection*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // The remaining count is copied first because the member cannot be read once the object is
    // deleted. The static pointer is cleared only if it still names this instance, as a newer one
    // may have taken its place.
    STDMETHODIMP_(ULONG) Release() override
    {
        const long left = --refs;
        if (left == 0) {
            if (last == this) last = nullptr;
            delete this;
        }
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP Init(IUnknown*) override { return S_OK; }
    STDMETHODIMP Control(int) override { return S_OK; }
    STDMETHODIMP OnDocumentNotify(int, void*) override { return S_OK; }
    STDMETHODIMP ClearAll() override
    {
        nodes.clear();
        return S_OK;
    }
    STDMETHODIMP AddObject(const tagOBJECTDATA* o) override
    {
        // Nodes are told apart by address, and adding one twice changes nothing. The selection
        // does not own the nodes.
        nodes.insert(o->pObjectNode);
        return S_OK;
    }
    STDMETHODIMP RemoveObject(const tagOBJECTDATA* o) override
    {
        nodes.erase(o->pObjectNode);
        return S_OK;
    }
    STDMETHODIMP IsSelected(const tagOBJECTDATA* o) override { return nodes.count(o->pObjectNode) ? S_OK : S_FALSE; }
    STDMETHODIMP GetInfo(tagMORSELECTIONINFO**) override { return S_FALSE; }

    std::set<CStdNode*> nodes;
    long refs = 0;
    static SetSelection* last;
};
SetSelection* SetSelection::last = nullptr;

class SelectedOperations : public OperationsFixture {
protected:
    // The constructor row has to be in place before the base SetUp, which builds the document and
    // with it the selection. Only after that does last point to an instance to pick up.
    void SetUp() override
    {
        static const kmf::ClassConstructorEntry kSelection[] = {{&CLSID_CSelection, &SetSelection::Make}};
        // Being static, the installation runs once, for the first test of this fixture; later
        // tests reuse its result. The table is static too, so it outlives the call.
        static const bool installed = kmf::InstallClassConstructors(kSelection, 1);
        ASSERT_TRUE(installed);
        OperationsFixture::SetUp();
        selection = SetSelection::last;
        ASSERT_NE(selection, nullptr);
    }
    std::set<CStdNode*> Selected(std::initializer_list<tagOBJECTDATA> objects)
    {
        std::set<CStdNode*> out;
        for (const tagOBJECTDATA& o : objects) out.insert(o.pObjectNode);
        return out;
    }
    // Borrowed from the static pointer without a reference, so it is usable only while the
    // document keeps its selection.
    SetSelection* selection = nullptr;
};

TEST_F(SelectedOperations, AnObjectAddedToAViewIsTheWholeSelection)
{
    tagOBJECTDATA a = Add();
    // Something is selected beforehand, so the test shows that the new object replaces the
    // selection and is not just added to it.
    selection->AddObject(&a);
    PageView view;
    tagOBJECTDATA added{};
    ASSERT_EQ(doc->AddObjectToView(static_cast<IMorObject*>(NewShape()), &view, &added), S_OK);
    EXPECT_EQ(selection->nodes, Selected({added}));
}

TEST_F(SelectedOperations, UngroupingKeepsTheFormerMembersOrTheOuterGroupSelected)
{
    tagOBJECTDATA a = Add(), b = Add(), c = Add(), d = Add();
    tagOBJECTDATA inner = MakeGroup({b, c});
    d.pLayerNode = inner.pLayerNode;
    tagOBJECTDATA outer = MakeGroup({inner, d}); // [S2 [S1 b c E1] d E2]
    inner.pLayerNode = outer.pLayerNode;
    tagOBJECTDATA pair = MakeGroup({a, outer}); // [S3 a [S2 ...] E3]
    selection->ClearAll();
    selection->AddObject(&pair);
    ASSERT_EQ(doc->Ungroup(&pair), S_OK);
    // The direct members, not the members of the nested group.
    EXPECT_EQ(selection->nodes, Selected({a, outer}));
    selection->ClearAll();
    selection->AddObject(&inner);
    ASSERT_EQ(doc->Ungroup(&inner), S_OK);
    // The members b and c have passed to the outer group and cannot be handled alone, so the
    // selection goes to that group instead.
    EXPECT_EQ(selection->nodes, Selected({outer}));
}

TEST_F(SelectedOperations, UndoingADeletionSelectsTheObjectsAgain)
{
    tagOBJECTDATA a = Add(), b = Add();
    const tagOBJECTDATA both[2] = {a, b};
    // Only a is selected before the deletion, yet undo selects both: it selects what came back,
    // not what was selected earlier.
    selection->AddObject(&a);
    KmfUndoStartTracking(doc, const_cast<char*>("Delete"));
    ASSERT_EQ(doc->DeleteObjects(both, 2), S_OK);
    KmfUndoStopTracking(doc);
    EXPECT_TRUE(selection->nodes.empty());
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(selection->nodes, Selected({a, b}));
}

// The place to insert or move behind a group is behind its end node: the
// callers of the document keep objects out of brackets they do not join.
tagOBJECTDATA Outside(const tagOBJECTDATA& place, BOOL after)
{
    // A plain object, or the place in front of a group, needs no change, because the group's start
    // node is already the outer edge on that side.
    if (!after || place.pObject->GetType() != OBJTYPE_GROUP) return place;
    CStdNode* end = place.pObject->GetGroupEnd();
    return tagOBJECTDATA{place.pLayerNode, place.pPageNode, end, kmf::doc::NodeObject(end)};
}

// Random edit sequences by seed: additions, insertions, deletions, moves
// in and across layers, grouping and ungrouping (nested too), data and
// frame changes, layer and page edits. Undoing every step gives the
// original model, redoing every step the edited one.
TEST_F(ObjectOperations, RandomEditSequencesUndoToTheOriginalAndRedoToTheEdited)
{
    // Fixed seeds make a failure repeatable. The engine's output is set by the C++ standard, and
    // taking remainders avoids the distribution classes, whose results may differ between
    // libraries.
    for (unsigned seed : {1u, 5u, 77u, 2026u}) {
        // Each seed goes on from the model the previous one left behind, so the old steps are
        // dropped first.
        ASSERT_EQ(undo->Flush(0), S_OK);
        std::mt19937 random(seed);
        auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
        for (int i = 0; i < 4; ++i) Add(1 + static_cast<int>(pick(2)), 0);
        // Flushed again so that the four starting objects belong to the original state and are not
        // undone with the random steps.
        ASSERT_EQ(undo->Flush(0), S_OK);
        const std::string original = Dump();
        IUnknown* identity = doc;
        for (int step = 0; step < 300; ++step) {
            const int pages = doc->GetPageCount();
            const int page = 1 + static_cast<int>(pick(static_cast<size_t>(pages)));
            int last = 0;
            layers->GetLayerRange(nullptr, &last);
            const int layerCount = last + 1;
            // Read anew for each step, since the previous edit may have moved, grouped or removed
            // objects and made older data outdated.
            std::vector<tagOBJECTDATA> top = TopLevel(page);
            switch (random() % 12) {
            case 0:
            case 1: Add(page, static_cast<int>(pick(static_cast<size_t>(layerCount)))); break;
            case 2:
                if (!top.empty()) {
                    const BOOL after = random() % 2;
                    const tagOBJECTDATA at = Outside(top[pick(top.size())], after);
                    EXPECT_EQ(doc->InsertObject(static_cast<IMorObject*>(NewShape()), &at, after, nullptr), S_OK);
                }
                break;
            case 3:
                if (!top.empty()) {
                    std::vector<tagOBJECTDATA> gone{top[pick(top.size())]};
                    const tagOBJECTDATA other = top[pick(top.size())];
                    // The second pick can hit the same object again. It is then left out, so a
                    // node is not deleted twice in one call.
                    if (other.pObjectNode != gone[0].pObjectNode) gone.push_back(other);
                    KmfUndoStartTracking(identity, const_cast<char*>("Delete"));
                    EXPECT_EQ(doc->DeleteObjects(gone.data(), static_cast<int>(gone.size())), S_OK);
                    KmfUndoStopTracking(identity);
                }
                break;
            case 4:
                if (top.size() > 1) {
                    tagOBJECTDATA object = top[pick(top.size())];
                    const BOOL after = random() % 2;
                    const tagOBJECTDATA target = Outside(top[pick(top.size())], after);
                    const HRESULT hr = doc->MoveObject(&object, &target, after);
                    // A group refuses a place beside one of its own nodes.
                    const bool own =
                        object.pObjectNode == target.pObjectNode || object.pObject->GetGroupEnd() == target.pObjectNode;
                    // S_FALSE is fine when the object already has that place. A refusal is
                    // accepted only if the target is the object itself or its own end node, which
                    // Outside returns when a group is picked for both roles.
                    EXPECT_TRUE(hr == S_OK || hr == S_FALSE || (hr == E_INVALIDARG && own)) << hr;
                }
                break;
            case 5:
                if (!top.empty()) {
                    tagOBJECTDATA object = top[pick(top.size())];
                    // Picking the layer the object is already on is allowed, so any success code
                    // will do.
                    EXPECT_TRUE(SUCCEEDED(
                        doc->MoveObjectToLayer(&object, static_cast<int>(pick(static_cast<size_t>(layerCount))))));
                }
                break;
            case 6: {
                if (top.size() < 2) break;
                // The members are drawn from one layer and kept in the order of the list. A group
                // of a single member can come out of this too, and an empty draw makes no group.
                CStdNode* layer = top[pick(top.size())].pLayerNode;
                std::vector<tagOBJECTDATA> members;
                for (const tagOBJECTDATA& o : top)
                    if (o.pLayerNode == layer && random() % 2) members.push_back(o);
                if (!members.empty()) MakeGroup(members);
                break;
            }
            case 7: {
                const std::vector<tagOBJECTDATA> groups = Groups(page);
                if (!groups.empty()) {
                    EXPECT_EQ(doc->Ungroup(&groups[pick(groups.size())]), S_OK);
                }
                break;
            }
            case 8:
            case 9: {
                if (top.empty()) break;
                TestShape* shape = ShapeOf(top[pick(top.size())].pObjectNode);
                // Changes made on the shape itself get their tracking block here, where the
                // document's own operations elsewhere make their step without one.
                KmfUndoStartTracking(identity, const_cast<char*>("Edit"));
                if (random() % 2) {
                    EXPECT_EQ(shape->ChangeState(static_cast<LONG>(random() % 1000)), S_OK);
                } else {
                    POINT* frame = nullptr;
                    shape->GetFramePoints(&frame);
                    POINT moved[4];
                    for (int k = 0; k < 4; ++k) moved[k] = POINT{frame[k].x + 7, frame[k].y};
                    EXPECT_EQ(shape->SetFramePoints(moved), S_OK);
                }
                KmfUndoStopTracking(identity);
                break;
            }
            case 10:
                if (random() % 2) {
                    // The position runs from -1 to the last index: with three layers, -1 to 2.
                    layers->AddLayer(static_cast<int>(pick(static_cast<size_t>(layerCount + 1))) - 1, nullptr, nullptr,
                                     nullptr, 0);
                } else if (layerCount > 1) {
                    layers->MoveLayer(static_cast<int>(pick(static_cast<size_t>(layerCount))),
                                      static_cast<int>(pick(static_cast<size_t>(layerCount + 1))) - 1);
                }
                break;
            default:
                // The guards keep at least one drawing page and one layer. If the page cannot be
                // deleted, the chain goes on to the next branch with a new random number.
                if (random() % 3 == 0 && pages > 1)
                    doc->DeletePage(page);
                else if (random() % 2)
                    doc->AddPage(page);
                else if (layerCount > 1)
                    layers->DeleteLayer(static_cast<int>(pick(static_cast<size_t>(layerCount))));
            }
        }
        const std::string edited = Dump();
        // Without this check a sequence that changed nothing would pass the comparisons below
        // without testing anything.
        EXPECT_NE(edited, original) << seed;
        const size_t steps = manager->GroupCount();
        size_t undone = 0;
        while (undo->Undo() == S_OK) ++undone;
        // Equal counts show that the loop ended because the steps ran out, not because an undo
        // failed halfway.
        EXPECT_EQ(undone, steps) << seed;
        EXPECT_EQ(Dump(), original) << seed;
        while (undo->Redo() == S_OK) {}
        // Redoing must reproduce the edited model exactly, ids and order included as far as the
        // dump shows them. The next seed then starts from this state.
        EXPECT_EQ(Dump(), edited) << seed;
    }
}

} // namespace
} // namespace ops_test
