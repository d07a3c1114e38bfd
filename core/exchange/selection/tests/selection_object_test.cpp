// The selection object: its class row and identity, the item list and its
// brackets, the summary, the selecting operations over the scene, the
// change events, the counters of Control, object lists and the document
// notifications.
#include "testbed.h"

#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/object_kinds.h"

#include <functional>

namespace seltest {
namespace {

TEST(SelectionClass, IsMadeFromItsRowAndAnswersTwoInterfaces)
{
    // The class is made through its registered row, so the registration has to come before
    // KmfCreateInstance.
    InstallEverything();
    IMorSelection* made = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CSelection, nullptr, CLSCTX_INPROC_SERVER, IID_IMorSelection,
                                reinterpret_cast<void**>(&made)),
              S_OK);
    ASSERT_NE(made, nullptr);
    // The mapper asks for the same value: one constant.
    static_assert(&IID_IMorMapper == &IID_IMorSelection);
    IUnknown* other = nullptr;
    EXPECT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other)), S_OK);
    // Gives back the reference QueryInterface added; without this the last Release below could not
    // reach 0.
    other->Release();
    // Unbound: nothing that needs the pages runs, an empty clear is no change.
    EXPECT_EQ(made->SelectAll(1), E_UNEXPECTED);
    EXPECT_EQ(made->ClearAll(), S_FALSE);
    EXPECT_EQ(made->Init(nullptr), E_INVALIDARG);
    tagMORSELECTIONINFO* info = nullptr;
    // S_FALSE says that the selection is empty, yet the pointer is still set, so callers may read
    // the summary after either success code.
    EXPECT_EQ(made->GetInfo(&info), S_FALSE);
    EXPECT_EQ(info->cbSize, sizeof(tagMORSELECTIONINFO));
    EXPECT_EQ(info->nTypeSlots, kObjectTypeSlots);
    EXPECT_EQ(info->nLayer, -1);
    // A selection starts quiet and stays so until it is bound to a document; the next test sees 0
    // for the bound one.
    EXPECT_EQ(info->bQuiet, 1);
    EXPECT_EQ(info->dwSerial, 0u);
    void* list = nullptr;
    // The first argument has to be null here: another value is answered with E_NOTIMPL and not
    // with E_INVALIDARG.
    EXPECT_EQ(made->CreateObjectList(reinterpret_cast<void*>(1), &list), E_NOTIMPL);
    // The codes 0 and 9 are not accepted by Control.
    EXPECT_EQ(made->Control(0), E_INVALIDARG);
    EXPECT_EQ(made->Control(9), E_INVALIDARG);
    EXPECT_EQ(made->Release(), 0u);
}

using SelectionObject = SceneTest;

TEST_F(SelectionObject, TheEmptySummaryHasItsSizeSlotsAndNoLayer)
{
    const tagMORSELECTIONINFO& info = Info();
    EXPECT_EQ(info.cbSize, sizeof(tagMORSELECTIONINFO));
    EXPECT_EQ(info.nTypeSlots, 11);
    EXPECT_EQ(info.nLayer, -1);
    EXPECT_EQ(info.nCount, 0);
    EXPECT_EQ(info.bQuiet, 0); // the document ended the initial quiet state
    tagMORSELECTIONINFO* p = nullptr;
    EXPECT_EQ(sel->GetInfo(&p), S_FALSE);
    EXPECT_EQ(sel->GetInfo(nullptr), E_INVALIDARG);
}

// The 20 items are 18 nodes of layer 0 and both of layer 1. Top-level are r1, r2, group, blend,
// outer, s1 and s2. The 8 members are 2 in the group, 3 in the blend and 3 in the nested groups.
// nInTopGroup counts direct children instead: 2 + 3 + 2, where the inner start counts as one and
// its own members do not.
TEST_F(SelectionObject, SelectAllCountsEveryKindOfItem)
{
    ASSERT_EQ(sel->SelectAll(1), S_OK);
    const tagMORSELECTIONINFO& info = Info();
    EXPECT_EQ(info.dwChange, SELCHANGE_SELECT_ALL);
    EXPECT_EQ(info.nPage, 1);
    EXPECT_EQ(info.pPageNode, r1.pPageNode);
    EXPECT_EQ(info.nCount, 20);
    EXPECT_EQ(info.nGroups, 3);
    EXPECT_EQ(info.nNestedGroups, 1);
    EXPECT_EQ(info.nMembers, 8);
    EXPECT_EQ(info.nInTopGroup, 7);
    EXPECT_EQ(info.nTop, 7);
    EXPECT_EQ(info.bMultiLayer, 1);
    EXPECT_EQ(info.nLayer, -1);
    EXPECT_EQ(info.bLinePointsValid, 0);
    // Indexed by object type. The sum of the first row is 20, the item count, and that of the
    // second is 13. The difference of 7 is the number of top-level items, since a bracket's end
    // counts as grouped too. A change to the scene has to keep these sums in step.
    const LONG types[11] = {0, 9, 0, 3, 0, 0, 0, 0, 3, 4, 1};
    const LONG grouped[11] = {0, 5, 0, 3, 0, 0, 0, 0, 1, 4, 0};
    for (int t = 0; t < 11; ++t) {
        EXPECT_EQ(info.nTypeCounts[t], types[t]) << t;
        EXPECT_EQ(info.nGroupedTypeCounts[t], grouped[t]) << t;
    }
    EXPECT_EQ(info.rcBounds.left, 100);
    EXPECT_EQ(info.rcBounds.top, 100);
    EXPECT_EQ(info.rcBounds.right, 800);
    EXPECT_EQ(info.rcBounds.bottom, 1100);
    // The outer bounds unite the objects' own bounds with their outlines.
    RECT united{};
    for (const tagOBJECTDATA* o : {&r1, &r2, &group, &blend, &outer, &s1, &s2}) {
        RECT b{};
        o->pObject->GetBounds(styles, &b, BOUNDS_PEN);
        // The first object seeds the union. Starting from the zero rectangle would pull the left
        // and top edges to the origin.
        if (o == &r1) united = b;
        united = RECT{std::min(united.left, b.left), std::min(united.top, b.top), std::max(united.right, b.right),
                      std::max(united.bottom, b.bottom)};
    }
    EXPECT_EQ(info.rcOuterBounds.left, united.left);
    EXPECT_EQ(info.rcOuterBounds.top, united.top);
    EXPECT_EQ(info.rcOuterBounds.right, united.right);
    EXPECT_EQ(info.rcOuterBounds.bottom, united.bottom);
    EXPECT_LT(united.left, 100); // the blend's outlines reach out
    // Locked objects and the hidden and locked layers stay out.
    EXPECT_EQ(locked.pObject->GetSelection(), nullptr);
    EXPECT_EQ(hidden1.pObject->GetSelection(), nullptr);
    EXPECT_EQ(lockedLayer1.pObject->GetSelection(), nullptr);
    // One 430 before the change and one 431 after it, however many items the call adds.
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430, 431}));
}

// The expected list names items by layer and position, so "0.2 0.3" are two nodes of layer 0. A
// layer of -1 stands for an empty selection as well as for one spread over several layers.
struct ShapeCase {
    const char* name;
    std::function<HRESULT(SceneTest&, IMorSelection*)> run;
    HRESULT result;
    const char* selected; // "layer.index" of every item, in list order
    LONG top;
    LONG layer;
};

class SelectionShapes : public SceneTest, public ::testing::WithParamInterface<int> {};

const ShapeCase kShapes[] = {
    {"one rectangle", [](SceneTest&, IMorSelection* s) { return s->SelectAtPoint(1, 150, 150, FALSE); }, S_OK, "0.0", 1,
     0},
    {"a group by point", [](SceneTest&, IMorSelection* s) { return s->SelectAtPoint(1, 550, 150, FALSE); }, S_OK,
     "0.2 0.3 0.4 0.5", 1, 0},
    {"a nested group", [](SceneTest&, IMorSelection* s) { return s->SelectAtPoint(1, 350, 750, FALSE); }, S_OK,
     "0.12 0.13 0.14 0.15 0.16 0.17 0.18", 1, 0},
    {"a locked object is not hit", [](SceneTest&, IMorSelection* s) { return s->SelectAtPoint(1, 950, 150, FALSE); },
     S_FALSE, "", 0, -1},
    {"a layer", [](SceneTest&, IMorSelection* s) { return s->SelectLayer(1, 1, FALSE); }, S_OK, "1.0 1.1", 2, 1},
    {"a hidden layer selects nothing", [](SceneTest&, IMorSelection* s) { return s->SelectLayer(1, 2, FALSE); },
     S_FALSE, "", 0, -1},
    {"the rectangles by type",
     [](SceneTest&, IMorSelection* s) {
         // flags[t] says whether type t is meant. Two entries cover types 0 and 1, and types past
         // the end count as not chosen here. Rectangles inside groups stay out, because members
         // are not selected on their own.
         const int flags[2] = {0, 1};
         return s->SelectByType(1, 0, 2, flags);
     },
     S_OK, "0.0 0.1 1.0 1.1", 4, -1},
    {"groups and blends by type",
     [](SceneTest&, IMorSelection* s) {
         // Types 8 and 10 are the starts of groups and blends; choosing a start brings in its
         // whole bracket. The inner group comes along inside outer and does not add to the 3
         // top-level items.
         const int flags[11] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
         return s->SelectByType(1, 1, 11, flags);
     },
     S_OK, "0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.10 0.12 0.13 0.14 0.15 0.16 0.17 0.18", 3, 0},
    {"all but the rectangles",
     [](SceneTest&, IMorSelection* s) {
         const int flags[2] = {0, 1};
         // A failed preparation returns E_FAIL, which differs from the expected result, so it
         // cannot pass for the behaviour under test.
         if (s->SelectAll(1) != S_OK) return E_FAIL;
         // Mode 2 takes the flagged types out of the present selection instead of selecting them.
         // The rectangles inside groups remain, since they belong to their brackets.
         return s->SelectByType(1, 2, 2, flags);
     },
     S_OK, "0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.10 0.12 0.13 0.14 0.15 0.16 0.17 0.18", 3, 0},
    {"only the blends, the types past the flags kept",
     [](SceneTest&, IMorSelection* s) {
         // Mode 3 drops the types whose flag is 0. The nine entries end at type 8, so the blend,
         // type 10, lies past them and is kept, while single rectangles and groups go.
         const int flags[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
         if (s->SelectAll(1) != S_OK) return E_FAIL;
         return s->SelectByType(1, 3, 9, flags);
     },
     S_OK, "0.6 0.7 0.8 0.9 0.10", 1, 0},
    {"inside a rectangle",
     [](SceneTest&, IMorSelection* s) {
         // One unit larger than the objects on the sides that matter, because an object has to lie
         // wholly inside. The blend lies lower on the page and stays out.
         const RECT r{99, 99, 801, 201};
         return s->SelectInRect(1, &r, FALSE);
     },
     S_OK, "0.0 0.1 0.2 0.3 0.4 0.5", 3, 0},
    {"an edge touched is not inside",
     [](SceneTest&, IMorSelection* s) {
         // The left edge now equals that of r1 at 100, which is enough to leave r1 out; r2 and the
         // group are still inside.
         const RECT r{100, 99, 801, 201};
         return s->SelectInRect(1, &r, FALSE);
     },
     S_OK, "0.1 0.2 0.3 0.4 0.5", 2, 0},
    {"inverted",
     [](SceneTest&, IMorSelection* s) {
         if (s->SelectLayer(1, 0, FALSE) != S_OK) return E_FAIL;
         return s->InvertSelection(1);
     },
     S_OK, "1.0 1.1", 2, 1},
    {"invert of nothing is all", [](SceneTest&, IMorSelection* s) { return s->InvertSelection(1); }, S_OK,
     "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.10 0.12 0.13 0.14 0.15 0.16 0.17 0.18 1.0 1.1", 7, -1},
    {"a layer dropped",
     [](SceneTest&, IMorSelection* s) {
         if (s->SelectAll(1) != S_OK) return E_FAIL;
         return s->DeselectLayer(1, 0);
     },
     S_OK, "1.0 1.1", 2, 1},
    {"toggled off",
     [](SceneTest&, IMorSelection* s) {
         // The last argument adds to the selection instead of replacing it, and at a point over a
         // selected object it removes that object. The third call therefore takes r1 off and
         // leaves r2.
         if (s->SelectAtPoint(1, 150, 150, TRUE) != S_OK) return E_FAIL;
         if (s->SelectAtPoint(1, 350, 150, TRUE) != S_OK) return E_FAIL;
         return s->SelectAtPoint(1, 150, 150, TRUE);
     },
     S_OK, "0.1", 1, 0},
    {"a member's group removed with it",
     [](SceneTest& t, IMorSelection* s) {
         if (s->SelectAll(1) != S_OK) return E_FAIL;
         // n2 sits in the inner group within outer. A bracket cannot be selected in part, so the
         // whole of outer goes, and the 7 top-level items become 6.
         return s->RemoveObject(&t.n2);
     },
     S_OK, "0.0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 0.10 1.0 1.1", 6, -1},
};

TEST_P(SelectionShapes, ListAndSummary)
{
    const ShapeCase& c = kShapes[GetParam()];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(*this, sel), c.result);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(Info().nTop, c.top);
    EXPECT_EQ(Info().nLayer, c.layer);
    // Each listed item contains one dot, so the number of dots is the number of items.
    EXPECT_EQ(Info().nCount, static_cast<LONG>(std::count(c.selected, c.selected + std::strlen(c.selected), '.')));
    // Every item's back link names its own entry.
    for (void* at = sel->GetFirst(); at; at = sel->GetNext(at, FALSE)) {
        tagOBJECTDATA item{};
        ASSERT_EQ(sel->GetItemData(at, &item), S_OK);
        // The object's own pointer to its entry must agree with the list, since the tests
        // elsewhere take a null there to mean not selected.
        EXPECT_EQ(item.pObject->GetSelection(), at);
        EXPECT_EQ(sel->IsSelected(&item), S_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Scene, SelectionShapes, ::testing::Range(0, static_cast<int>(std::size(kShapes))));

// Selecting the start brings in the whole bracket of seven nodes, nested group included, and
// removing the start takes out the same seven. A second add of the same start is no change and
// gives S_FALSE.
TEST_F(SelectionObject, AGroupListsItsBracketAndGoesWithItsStart)
{
    ASSERT_EQ(sel->AddObject(&outer), S_OK);
    EXPECT_EQ(Selected(), "0.12 0.13 0.14 0.15 0.16 0.17 0.18");
    EXPECT_EQ(Info().nTop, 1);
    EXPECT_EQ(Info().nGroups, 1);
    EXPECT_EQ(Info().nNestedGroups, 1);
    EXPECT_EQ(Info().nMembers, 3);
    EXPECT_EQ(Info().nInTopGroup, 2); // n1 and the inner start
    EXPECT_EQ(sel->AddObject(&outer), S_FALSE);
    // A member cannot be added alone.
    ASSERT_EQ(sel->ClearAll(), S_OK);
    // Refused with E_FAIL, as a member goes in through the start of its outermost group.
    EXPECT_EQ(sel->AddObject(&n1), E_FAIL);
    ASSERT_EQ(sel->AddObject(&outer), S_OK);
    ASSERT_EQ(sel->RemoveObject(&outer), S_OK);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Info().nCount, 0);
    // Entries are gone after the removal, so a pointer left in an object would refer to a dead
    // one.
    for (const tagOBJECTDATA* o : {&outer, &n1, &inner, &n2, &n3}) EXPECT_EQ(o->pObject->GetSelection(), nullptr);
    EXPECT_EQ(Info().dwChange, SELCHANGE_REMOVE);
}

TEST_F(SelectionObject, WalksStepOverBrackets)
{
    ASSERT_EQ(sel->SelectAll(1), S_OK);
    std::vector<int> tops;
    // TRUE makes the walk step from a start past its end to the next top-level item; with FALSE it
    // visits the members and ends as well.
    for (void* at = sel->GetFirst(); at; at = sel->GetNext(at, TRUE)) {
        tagOBJECTDATA item{};
        sel->GetItemData(at, &item);
        // Items of the second layer get 100 added, which keeps their positions 0 and 1 apart from
        // those of layer 0.
        tops.push_back(IndexOf(item) + 100 * (item.pLayerNode == s1.pLayerNode));
    }
    EXPECT_EQ(tops, (std::vector<int>{0, 1, 2, 6, 12, 100, 101}));
    std::vector<int> back;
    for (void* at = sel->GetLastTop(); at; at = sel->GetPrev(at, TRUE)) {
        tagOBJECTDATA item{};
        sel->GetItemData(at, &item);
        back.push_back(IndexOf(item) + 100 * (item.pLayerNode == s1.pLayerNode));
    }
    EXPECT_EQ(back, (std::vector<int>{101, 100, 12, 6, 2, 1, 0}));
    // The last top-level item of a selection that ends with a group is the start.
    ASSERT_EQ(sel->SelectLayer(1, 0, FALSE), S_OK);
    tagOBJECTDATA last{};
    // The last entry of the list is the end of outer, but GetLastTop gives its start. A backward
    // walk that began at the end node would not begin at a top-level item.
    ASSERT_EQ(sel->GetItemData(sel->GetLastTop(), &last), S_OK);
    EXPECT_EQ(last.pObjectNode, outer.pObjectNode);
    IUnknown* object = nullptr;
    ASSERT_EQ(sel->GetItemObject(sel->GetFirst(), &object), S_OK);
    // GetItemObject hands out a reference that the caller has to release.
    object->Release();
    EXPECT_EQ(sel->GetItemObject(nullptr, &object), E_INVALIDARG);
}

// Three kinds of refusal: a wrong page is a bad argument, a locked object is a failure, and an
// object on a hidden or locked layer is passed over with S_FALSE, as is one already selected. None
// of the S_FALSE cases sends an event.
TEST_F(SelectionObject, AddingChecksPageLockAndFilter)
{
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    EXPECT_EQ(sel->AddObject(&page2), E_INVALIDARG);
    EXPECT_EQ(sel->AddObject(&locked), E_FAIL);
    ClearEvents();
    EXPECT_EQ(sel->AddObject(&hidden1), S_FALSE);
    EXPECT_EQ(sel->AddObject(&lockedLayer1), S_FALSE);
    EXPECT_EQ(sel->AddObject(&r1), S_FALSE);
    EXPECT_TRUE(SelectionEvents().empty());
    tagOBJECTDATA partial = r2;
    // A description without its page node cannot be checked against the page of the selection, so
    // both calls refuse it.
    partial.pPageNode = nullptr;
    EXPECT_EQ(sel->AddObject(&partial), E_INVALIDARG);
    EXPECT_EQ(sel->IsSelected(&partial), E_INVALIDARG);
    EXPECT_EQ(sel->IsSelected(&r1), S_OK);
    EXPECT_EQ(sel->IsSelected(&r2), S_FALSE);
    // Another page on an empty selection binds it.
    ASSERT_EQ(sel->ClearAll(), S_OK);
    // The page is tied to the items: once the selection is empty, the first object added decides
    // it anew. The same object was refused above while r1 was selected.
    ASSERT_EQ(sel->AddObject(&page2), S_OK);
    EXPECT_EQ(Info().nPage, 2);
    EXPECT_EQ(Info().pPageNode, page2.pPageNode);
}

// Clearing, removing or dropping a layer when nothing is affected gives S_FALSE and stays silent,
// so listeners are not told of changes that did not happen.
TEST_F(SelectionObject, AnEmptyClearIsNoChange)
{
    EXPECT_EQ(sel->ClearAll(), S_FALSE);
    EXPECT_TRUE(SelectionEvents().empty());
    EXPECT_EQ(sel->RemoveObject(&r1), S_FALSE);
    EXPECT_EQ(sel->DeselectLayer(1, 0), S_FALSE);
    EXPECT_TRUE(SelectionEvents().empty());
}

TEST_F(SelectionObject, EditsMadeOfSeveralCallsSendOnePair)
{
    // Select-all over a selection clears first, inverting nothing selects all.
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    // The events of the preparing call are dropped, so the single pair below belongs to SelectAll,
    // although it first clears the old selection.
    ClearEvents();
    ASSERT_EQ(sel->SelectAll(1), S_OK);
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430, 431}));
    ASSERT_EQ(sel->ClearAll(), S_OK);
    ClearEvents();
    ASSERT_EQ(sel->InvertSelection(1), S_OK);
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430, 431}));
    // A batch holds the events of every call in it.
    ClearEvents();
    ASSERT_EQ(sel->Control(SELCTRL_BEGIN_BATCH), S_OK);
    EXPECT_EQ(Info().dwChange, SELCHANGE_BATCH_BEGUN);
    sel->ClearAll();
    sel->AddObject(&r1);
    sel->AddObject(&r2);
    sel->RemoveObject(&r1);
    // Four edits have run by now and only the opening event is out. The closing one waits for the
    // end of the batch, so each begin needs its matching end.
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430}));
    ASSERT_EQ(sel->Control(SELCTRL_END_BATCH), S_OK);
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430, 431}));
    EXPECT_EQ(Info().dwChange, SELCHANGE_BATCH_ENDED);
    // The event's record names the selection and says whether it holds items.
    bool seen = false;
    // The handler refers to the local variable seen, so it has to be taken off again before the
    // test returns.
    tool.answer = [&](KmfRecordingTool&, int event, void* data) -> HRESULT {
        if (event == SELEVENT_CHANGED) {
            const auto* r = static_cast<const tagMORSELECTIONEVENT*>(data);
            EXPECT_EQ(r->cbSize, sizeof(tagMORSELECTIONEVENT));
            EXPECT_EQ(r->dwKind, 1u);
            EXPECT_EQ(r->pSelection, sel);
            // The record is filled after the change: by the time of this event the clear has
            // already emptied the selection.
            EXPECT_EQ(r->bNotEmpty, 0);
            seen = true;
        }
        return S_FALSE;
    };
    ASSERT_EQ(sel->ClearAll(), S_OK);
    // The checks inside the handler prove nothing if it does not run, which is what this flag
    // guards against.
    EXPECT_TRUE(seen);
    tool.answer = nullptr;
}

TEST_F(SelectionObject, QuietAndRecomputeCounters)
{
    ASSERT_EQ(sel->Control(SELCTRL_HOLD), S_OK);
    EXPECT_EQ(Info().bQuiet, 1);
    ASSERT_EQ(sel->Control(SELCTRL_UNHOLD), S_OK);
    EXPECT_EQ(Info().bQuiet, 0);

    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    IMorObject* object = r1.pObject->GetObject();
    ASSERT_NE(object, nullptr);
    // While this counter is up, a change to a selected object leaves the summary as it was. Moving
    // r1 by 10 therefore still reads 100 on the left, and leaving computes 110 and sends one pair
    // of events.
    ASSERT_EQ(sel->Control(SELCTRL_ENTER_RECOMPUTE), S_OK);
    Record moved = RectRecord(110, 100, 210, 200);
    ASSERT_EQ(object->SetData(moved.head()), S_OK);
    EXPECT_EQ(Info().rcBounds.left, 100); // held
    ClearEvents();
    ASSERT_EQ(sel->Control(SELCTRL_LEAVE_RECOMPUTE), S_OK);
    EXPECT_EQ(Info().rcBounds.left, 110);
    EXPECT_EQ(Info().dwChange, SELCHANGE_RECOMPUTED);
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430, 431}));
    // Without the hold the document's change notification recomputes.
    Record back = RectRecord(100, 100, 200, 200);
    ASSERT_EQ(object->SetData(back.head()), S_OK);
    EXPECT_EQ(Info().rcBounds.left, 100);
    // Balances the reference that GetObject returned.
    object->Release();
}

TEST_F(SelectionObject, TheFilterBypassAndTheRebuild)
{
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    ASSERT_EQ(sel->Control(SELCTRL_ENTER_REBUILD), S_OK);
    // The bypass lifts the check for hidden and locked layers, so an object that is otherwise
    // passed over gets in.
    ASSERT_EQ(sel->AddObject(&hidden1), S_OK);
    EXPECT_EQ(Selected(), "0.0 2.0");
    EXPECT_EQ(sel->AddObject(&locked), E_FAIL); // the lock bit itself is always checked
    // Leaving selects the list again with the filter back on, and hidden1 drops out at that
    // moment. What was added under the bypass is therefore not kept unless its layer allows it.
    ASSERT_EQ(sel->Control(SELCTRL_LEAVE_REBUILD), S_OK);
    EXPECT_EQ(Selected(), "0.0");
    EXPECT_EQ(Info().dwChange, SELCHANGE_LIST_SELECTED);
}

TEST_F(SelectionObject, ObjectListsCopyAndConcatenate)
{
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    ASSERT_EQ(sel->CreateObjectList(nullptr, &a), S_OK);
    ASSERT_EQ(sel->CreateObjectList(nullptr, &b), S_OK);
    ASSERT_EQ(sel->CreateObjectList(nullptr, &c), S_OK);
    EXPECT_EQ(sel->GetObjectList(a, TRUE), S_FALSE); // empty
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    ASSERT_EQ(sel->GetObjectList(a, TRUE), S_OK);
    // Without add this replaces r1, so a holds r1 and b will hold the two objects of the second
    // layer.
    ASSERT_EQ(sel->SelectLayer(1, 1, FALSE), S_OK);
    ASSERT_EQ(sel->GetObjectList(b, TRUE), S_OK);
    auto names = [&](void* list) {
        std::string out;
        for (auto* n = static_cast<tagOBJECTDATALIST*>(list)->pFirst; n; n = n->pNext) {
            out += n->data.pObjectNode == r1.pObjectNode   ? "r1 "
                   : n->data.pObjectNode == s1.pObjectNode ? "s1 "
                   : n->data.pObjectNode == s2.pObjectNode ? "s2 "
                                                           : "? ";
        }
        return out;
    };
    EXPECT_EQ(names(b), "s1 s2 ");
    ASSERT_EQ(sel->CombineObjectLists(a, nullptr, &c, OBJLIST_COPY), S_OK);
    EXPECT_EQ(names(c), "r1 ");
    // Copying a list onto itself is refused, as the target would have to be emptied before it was
    // read.
    EXPECT_EQ(sel->CombineObjectLists(a, nullptr, &a, OBJLIST_COPY), E_INVALIDARG);
    // Into a third list the second source comes before the first, so a = r1 and b = s1 s2 give s1
    // s2 r1.
    ASSERT_EQ(sel->CombineObjectLists(a, b, &c, OBJLIST_CONCATENATE), S_OK);
    EXPECT_EQ(names(c), "s1 s2 r1 ");
    // When a source is also the target, the other list goes in front of it. With b as the target
    // the order is therefore r1 s1 s2, the reverse of the case above.
    ASSERT_EQ(sel->CombineObjectLists(a, b, &b, OBJLIST_CONCATENATE), S_OK);
    EXPECT_EQ(names(b), "r1 s1 s2 ");
    // Fills b again from the selection, which is still layer 1. The old contents are replaced; if
    // they were kept, the next result would show more than three names.
    ASSERT_EQ(sel->GetObjectList(b, TRUE), S_OK);
    ASSERT_EQ(sel->CombineObjectLists(a, b, &a, OBJLIST_CONCATENATE), S_OK);
    EXPECT_EQ(names(a), "s1 s2 r1 ");
    // Joining a list with itself is refused even when the target is a different list.
    EXPECT_EQ(sel->CombineObjectLists(a, a, &c, OBJLIST_CONCATENATE), E_INVALIDARG);
    for (int op : {1, 3, 5}) EXPECT_EQ(sel->CombineObjectLists(a, b, &c, op), E_NOTIMPL);
    EXPECT_EQ(sel->CombineObjectLists(a, b, &c, 6), E_INVALIDARG);
    EXPECT_EQ(sel->CombineObjectLists(a, b, nullptr, OBJLIST_COPY), E_INVALIDARG);
    // A list selects again, clearing first.
    ASSERT_EQ(sel->SelectObjectList(a, TRUE), S_OK);
    EXPECT_EQ(Selected(), "1.0 1.1 0.0");
    EXPECT_EQ(Info().dwChange, SELCHANGE_LIST_SELECTED);
    EXPECT_EQ(sel->SelectObjectList(a, FALSE), S_FALSE); // everything listed is selected
    EXPECT_EQ(sel->SelectObjectList(nullptr, FALSE), E_INVALIDARG);
    // The lists belong to the caller, who frees them one by one.
    for (void* l : {a, b, c}) EXPECT_EQ(sel->FreeObjectList(l), S_OK);
}

TEST_F(SelectionObject, PagesComingAndGoingMoveOrClearTheSelection)
{
    ASSERT_EQ(doc->AddPage(2), S_OK); // a third page to delete later
    ASSERT_EQ(sel->SelectAll(2), S_OK);
    EXPECT_EQ(Info().nPage, 2);
    ASSERT_EQ(doc->AddPage(0), S_OK); // inserted at 1, before the selection's page
    // The selection follows its page and not the number: a page inserted before it moves 2 to 3,
    // and deleting that page moves it back. The items stay selected throughout.
    EXPECT_EQ(Info().nPage, 3);
    ASSERT_EQ(doc->DeletePage(1), S_OK);
    EXPECT_EQ(Info().nPage, 2);
    EXPECT_EQ(Selected(), "0.0");
    ClearEvents();
    // This is the selection's own page, so its items go with it and one pair of events is sent.
    ASSERT_EQ(doc->DeletePage(2), S_OK);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Info().nCount, 0);
    EXPECT_EQ(SelectionEvents(), (std::vector<int>{430, 431}));
}

TEST_F(SelectionObject, DeletedObjectsAndDroppedLayersLeave)
{
    ASSERT_EQ(sel->SelectAll(1), S_OK);
    ASSERT_EQ(doc->DeleteObjects(&r2, 1), S_OK);
    EXPECT_EQ(Info().dwChange, SELCHANGE_DELETED_DROPPED);
    // Of the 7 top-level items r2 is gone. Hiding the second layer next takes s1 and s2 and leaves
    // 4, all on layer 0, which is why nLayer changes from -1 to 0 there.
    EXPECT_EQ(Info().nTop, 6);
    // Hiding a layer drops its items.
    static const int codes[1] = {LAYERPARAM_VISIBLE};
    LONG_PTR hide[1] = {0};
    ASSERT_EQ(layers->LayerParams(TRUE, second, codes, hide, 1), S_OK);
    EXPECT_EQ(Info().dwChange, SELCHANGE_LAYER_DROPPED);
    EXPECT_EQ(Info().nTop, 4);
    EXPECT_EQ(Info().nLayer, 0);
    EXPECT_EQ(Info().bMultiLayer, 0);
    // Removing the base layer drops the rest.
    ASSERT_EQ(layers->DeleteLayer(0), S_OK);
    EXPECT_EQ(Info().nCount, 0);
}

// The end points are valid only while the line is the one selected object, so the flag has to be
// checked before ptLine is read.
TEST_F(SelectionObject, ALoneLineGivesItsEndPoints)
{
    tagOBJECTDATA line = Add(LineRecord({10, 20}, {300, 40}));
    ASSERT_EQ(sel->AddObject(&line), S_OK);
    EXPECT_EQ(Info().bLinePointsValid, 1);
    EXPECT_EQ(Info().ptLine[0].x, 10);
    EXPECT_EQ(Info().ptLine[0].y, 20);
    EXPECT_EQ(Info().ptLine[1].x, 300);
    EXPECT_EQ(Info().ptLine[1].y, 40);
    const DWORD serial = Info().dwSerial;
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    EXPECT_EQ(Info().bLinePointsValid, 0);
    // The serial grows with the change, which lets a holder of an older summary see that it is out
    // of date.
    EXPECT_GT(Info().dwSerial, serial);
}

TEST_F(SelectionObject, SelectingChecksPagesAndLayers)
{
    EXPECT_EQ(sel->SelectAll(9), E_INVALIDARG);
    // A refused call still records its outcome in the summary.
    EXPECT_EQ(Info().dwChange, SELCHANGE_FAILED);
    EXPECT_EQ(sel->SelectLayer(1, 9, FALSE), E_INVALIDARG);
    EXPECT_EQ(sel->SelectLayer(9, 0, FALSE), E_INVALIDARG);
    EXPECT_EQ(sel->SelectInRect(1, nullptr, FALSE), E_INVALIDARG);
    const int flags[1] = {1};
    // Modes 0 to 3 are used in the table above; 4 is answered with E_NOTIMPL, and mode 2 has
    // nothing to remove from an empty selection.
    EXPECT_EQ(sel->SelectByType(1, 4, 1, flags), E_NOTIMPL);
    EXPECT_EQ(sel->SelectByType(1, 2, 1, flags), S_FALSE); // empty
    // The active layer stands for -1.
    ASSERT_EQ(layers->SetActiveLayer(second), S_OK);
    ASSERT_EQ(sel->SelectLayer(1, -1, FALSE), S_OK);
    EXPECT_EQ(Selected(), "1.0 1.1");
    // With add, another layer of the same page joins.
    ASSERT_EQ(sel->SelectLayer(1, 0, TRUE), S_OK);
    // Two items from the second layer and five from layer 0, where groups and the blend count once
    // each.
    EXPECT_EQ(Info().nTop, 7);
    // Select-in-rectangle with add keeps what was selected.
    ASSERT_EQ(sel->AddObject(&r1) == S_FALSE, true);
    ASSERT_EQ(sel->SelectLayer(1, 1, FALSE), S_OK);
    // Lies one unit outside r1 on all sides, so r1 is the one object it holds.
    const RECT around{99, 99, 201, 201};
    ASSERT_EQ(sel->SelectInRect(1, &around, TRUE), S_OK);
    EXPECT_EQ(Selected(), "1.0 1.1 0.0");
    // Another page with add clears first.
    const RECT all{0, 0, 5000, 5000};
    // A selection holds one page at a time. Add cannot join page 2 to page 1, so the old items are
    // cleared and the result is the same as without add.
    ASSERT_EQ(sel->SelectInRect(2, &all, TRUE), S_OK);
    EXPECT_EQ(Selected(), "0.0");
    EXPECT_EQ(Info().nPage, 2);
}

} // namespace
} // namespace seltest
