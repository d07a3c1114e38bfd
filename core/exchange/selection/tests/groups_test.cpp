// Groups, blends and locks: where a new bracket goes, nested and plain
// ungrouping, blends made, dissolved and swapped (and the swaps refused),
// locks; every edit one undo step.
#include "testbed.h"

#include "kmf/records/object_kinds.h"

namespace seltest {
namespace {

// The types of a layer's nodes with their group links as positions:
// "type/link" per node.
std::string Layout(SelectionTest& t, int page = 1, int layer = 0)
{
    std::string out;
    for (int i = 0; i < t.CountOf(page, layer); ++i) {
        tagOBJECTDATA o = t.AtOf(page, layer, i);
        const CStdNode* link = o.pObject->GetGroupLink();
        // Stays -1 for a node without a link, and also for a link to a node that is not on this
        // layer. A group of two curves at the bottom of a layer would read start/-1, 3/0, 3/0,
        // end/0.
        int linkAt = -1;
        for (int k = 0; link && k < t.CountOf(page, layer); ++k)
            if (t.AtOf(page, layer, k).pObjectNode == link) linkAt = k;
        if (!out.empty()) out += " ";
        out += std::to_string(o.pObject->GetType()) + "/" + std::to_string(linkAt);
    }
    return out;
}

using Groups = SelectionTest;
using GroupsScene = SceneTest;

// Runs the same four rectangles twice and changes only which one is selected first. The members
// keep their order on the layer, a before b, in both runs; the order of selection decides only
// where the bracket stands.
TEST_F(Groups, TheBracketTakesThePlaceOfTheFirstSelected)
{
    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A first" : "B first");
        // The group made in the first round is still selected and would otherwise become part of
        // the second one.
        sel->ClearAll();
        // The nodes of the first round stay on the layer, so positions are counted from here: base
        // is 0 in the first round and 6 in the second (four rectangles, a start and an end).
        const int base = Count(1, 0);
        tagOBJECTDATA x = Rect(0, 0, 10, 10);
        tagOBJECTDATA a = Rect(20, 0, 30, 10);
        tagOBJECTDATA y = Rect(40, 0, 50, 10);
        tagOBJECTDATA b = Rect(60, 0, 70, 10);
        ASSERT_EQ(sel->AddObject(aFirst ? &a : &b), S_OK);
        ASSERT_EQ(sel->AddObject(aFirst ? &b : &a), S_OK);
        ExpectUndoable([&] { return sel->Group(); });
        // The start sits directly before its first member, so its position is derived from a. With
        // A first the layer reads x, start, a, b, end, y, and y moves to base + 5; with B first it
        // reads x, y, start, a, b, end, and the start is at base + 2.
        const int s = IndexOf(a) - 1;
        if (aFirst) {
            EXPECT_EQ(IndexOf(x), base);
            EXPECT_EQ(s, base + 1);
            EXPECT_EQ(IndexOf(y), base + 5);
        } else {
            EXPECT_EQ(IndexOf(x), base);
            EXPECT_EQ(IndexOf(y), base + 1);
            EXPECT_EQ(s, base + 2);
        }
        EXPECT_EQ(IndexOf(b), s + 2);
        tagOBJECTDATA start = At(1, 0, s);
        EXPECT_EQ(start.pObject->GetType(), OBJTYPE_GROUP);
        // The links run both ways: the members and the end point to the start, and the start
        // points to the end.
        EXPECT_EQ(a.pObject->GetGroupLink(), start.pObjectNode);
        EXPECT_EQ(b.pObject->GetGroupLink(), start.pObjectNode);
        tagOBJECTDATA end = At(1, 0, s + 3);
        EXPECT_EQ(end.pObject->GetType(), OBJTYPE_GROUP_END);
        EXPECT_EQ(end.pObject->GetGroupLink(), start.pObjectNode);
        EXPECT_EQ(start.pObject->GetGroupEnd(), end.pObjectNode);
        // The new group is the selection.
        EXPECT_EQ(Info().nTop, 1);
        EXPECT_EQ(Info().nGroups, 1);
        EXPECT_EQ(Info().nCount, 4);
        EXPECT_EQ(change, SELCHANGE_GROUP);
    }
}

// A single object gives S_FALSE. When a group is grouped again its own bracket stays intact inside
// the new one, so outer and inner now both count as nested: nNestedGroups is 2 while nTop is 1.
TEST_F(GroupsScene, GroupNeedsTwoAndKeepsNestedGroupsWhole)
{
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    EXPECT_EQ(sel->Group(), S_FALSE);
    ASSERT_EQ(sel->AddObject(&outer), S_OK);
    ExpectUndoable([&] { return sel->Group(); });
    EXPECT_EQ(Info().nTop, 1);
    EXPECT_EQ(Info().nNestedGroups, 2);
    // r1 and outer share the new start as their link, while inner still hangs on outer. Only the
    // links of the former top-level objects change.
    EXPECT_EQ(outer.pObject->GetGroupLink(), r1.pObject->GetGroupLink());
    EXPECT_EQ(inner.pObject->GetGroupLink(), outer.pObjectNode);
}

// Outer holds n1 and the inner group. Dissolving it removes two nodes, its start and its end, from
// the 19 of the layer; n1 and inner lose their link and become top-level, and the members of inner
// keep theirs.
TEST_F(GroupsScene, UngroupingANestedGroupDissolvesOnlyTheOuterBracket)
{
    ASSERT_EQ(sel->AddObject(&outer), S_OK);
    ExpectUndoable([&] { return sel->Ungroup(); });
    EXPECT_EQ(n1.pObject->GetGroupLink(), nullptr);
    EXPECT_EQ(inner.pObject->GetGroupLink(), nullptr);
    EXPECT_EQ(n2.pObject->GetGroupLink(), inner.pObjectNode);
    // The former members stay selected, as top-level objects.
    EXPECT_EQ(Info().nTop, 2);
    EXPECT_EQ(Info().nGroups, 1);
    EXPECT_EQ(change, SELCHANGE_UNGROUP);
    EXPECT_EQ(Count(1, 0), 19 - 2);
    ASSERT_EQ(sel->ClearAll(), S_OK);
    // With nothing selected there is no bracket to dissolve, so the answer is S_FALSE rather than
    // an error.
    EXPECT_EQ(sel->Ungroup(), S_FALSE);
}

// Both kinds of bracket are selected together, so each call has to pick out its own kind. The
// group with its two members is one item after Unblend and two after Ungroup, which takes nTop
// from 3 to 4.
TEST_F(GroupsScene, UngroupLeavesBlendsAndUnblendLeavesGroups)
{
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ASSERT_EQ(sel->AddObject(&blend), S_OK);
    ASSERT_EQ(sel->Unblend(), S_OK);
    EXPECT_EQ(group.pObject->GetType(), OBJTYPE_GROUP);
    EXPECT_EQ(g1.pObject->GetGroupLink(), group.pObjectNode);
    EXPECT_EQ(Info().nTop, 3); // the group and the blend's two ends
    ASSERT_EQ(sel->Ungroup(), S_OK);
    EXPECT_EQ(Info().nTop, 4);
    EXPECT_EQ(Info().nGroups, 0);
}

// The blend takes up positions 6 to 10: start, A, path, B, end. Start, path and end are deleted,
// which is the 19 - 3 below, and A and B close up to positions 6 and 7.
TEST_F(GroupsScene, UnblendKeepsTheEndsSelectedAndDeletesThePath)
{
    ASSERT_EQ(sel->AddObject(&blend), S_OK);
    // Taken before the edit, to show afterwards that the end keeps its place on the page when the
    // bracket around it goes.
    const RECT aBounds = [&] {
        RECT b{};
        blendA.pObject->GetBounds(styles, &b, BOUNDS_POINTS);
        return b;
    }();
    ExpectUndoable([&] { return sel->Unblend(); });
    EXPECT_EQ(Info().nTop, 2);
    EXPECT_EQ(Info().nCount, 2);
    EXPECT_EQ(change, SELCHANGE_UNBLEND);
    EXPECT_EQ(blendA.pObject->GetSelection() != nullptr, true);
    EXPECT_EQ(blendB.pObject->GetSelection() != nullptr, true);
    EXPECT_EQ(Count(1, 0), 19 - 3);
    EXPECT_EQ(IndexOf(blendA), 6);
    EXPECT_EQ(IndexOf(blendB), 7);
    RECT after{};
    blendA.pObject->GetBounds(styles, &after, BOUNDS_POINTS);
    EXPECT_EQ(after.left, aBounds.left);
}

// b is selected first but lies above a on the layer. The members still come in layer order, so the
// path runs from a to b. Its ends are the centres of the two bounds: (0 + 100) / 2 = 50 both ways
// for a, and (400 + 600) / 2 = 500 by (200 + 300) / 2 = 250 for b.
TEST_F(Groups, CreateBlendPutsAPathBetweenTheCentres)
{
    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100)});
    tagOBJECTDATA b = Curve({Box(400, 200, 600, 300)});
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ExpectUndoable([&] { return sel->CreateBlend(7, 0); });
    // start, A, path, B, end, in the place of B (selected first).
    EXPECT_EQ(Layout(*this), "10/-1 3/0 3/0 3/0 9/0");
    tagOBJECTDATA start = At(1, 0, 0);
    tagOBJECTDATA path = At(1, 0, 2);
    EXPECT_EQ(IndexOf(a), 1);
    EXPECT_EQ(IndexOf(b), 3);
    const std::vector<Polygon> line = CurveLines(path.pObject);
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0].size(), 2u);
    EXPECT_EQ(line[0][0].x, 50);
    EXPECT_EQ(line[0][0].y, 50);
    EXPECT_EQ(line[0][1].x, 500);
    EXPECT_EQ(line[0][1].y, 250);
    // The blend start's record: the steps, no address.
    Record data = DataOf(start.pObject);
    // The blend block is read from byte 28 of the record on, so the record has to reach past that
    // before anything is copied out.
    ASSERT_GE(data.size, 28u + BLENDDATA_STOPS);
    tagMORBLENDDATA block{};
    std::memcpy(&block, data.data() + 28, sizeof block);
    EXPECT_EQ(block.nSteps, 7);
    EXPECT_EQ(block.dwBase, 0u);
    EXPECT_EQ(Info().nTop, 1);
    EXPECT_EQ(Info().nTypeCounts[OBJTYPE_BLEND], 1);
    EXPECT_EQ(change, SELCHANGE_GROUP);
}

// Tries one curve and then three. Both give S_FALSE, and the dump shows that the refusal with
// three left the document as it was.
TEST_F(Groups, CreateBlendNeedsExactlyTwoCurves)
{
    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100)});
    tagOBJECTDATA b = Curve({Box(400, 200, 600, 300)});
    tagOBJECTDATA c = Curve({Box(700, 200, 800, 300)});
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    EXPECT_EQ(sel->CreateBlend(5, 0), S_FALSE);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    const std::string before = Dump();
    EXPECT_EQ(sel->CreateBlend(5, 0), S_FALSE);
    EXPECT_EQ(Dump(), before);
}

// A swap exchanges the two ends at positions 7 and 9 and leaves the path at 8 between them. The
// points of the path are reversed as well, so that it still runs from the first end to the second.
// Because both steps undo themselves, a second swap has to give the original dump again.
TEST_F(GroupsScene, SwappingTwiceRestoresTheOrderAndThePathsDirection)
{
    ASSERT_EQ(sel->AddObject(&blend), S_OK);
    const std::string original = Dump();
    const std::vector<Polygon> path = CurveLines(blendPath.pObject);
    ExpectUndoable([&] { return sel->SwapBlend(); });
    EXPECT_EQ(IndexOf(blendB), 7);
    EXPECT_EQ(IndexOf(blendPath), 8);
    EXPECT_EQ(IndexOf(blendA), 9);
    const std::vector<Polygon> reversed = CurveLines(blendPath.pObject);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed[0].front().x, path[0].back().x);
    EXPECT_EQ(reversed[0].back().x, path[0].front().x);
    EXPECT_EQ(change, SELCHANGE_SWAP_BLEND);
    EXPECT_EQ(Info().nTop, 1);
    ASSERT_EQ(sel->SwapBlend(), S_OK);
    EXPECT_EQ(Dump(), original);
}

struct Refusal {
    const char* name;
    int shape; // 0 empty, 1 a group, 2 a blend of two members, 3 a blend and another object
};

class SwapRefusals : public SceneTest, public ::testing::WithParamInterface<Refusal> {};

// The refusal is S_FALSE, whose value is 1. Besides the result, the document, the list of selected
// items and the events must all stay untouched, so that a caller may try a swap without checking
// the selection first.
TEST_P(SwapRefusals, AnswerOneAndChangeNothing)
{
    switch (GetParam().shape) {
    case 0: break;
    case 1: ASSERT_EQ(sel->AddObject(&group), S_OK); break;
    case 2: {
        // A blend bracket without a path between its ends. It lies at y 2000, away from the
        // objects of the scene.
        tagOBJECTDATA pair = Bracket(OBJREC_BLEND, [&] {
            Curve({Box(0, 2000, 100, 2100)});
            Curve({Box(500, 2000, 600, 2100)});
        });
        ASSERT_EQ(sel->AddObject(&pair), S_OK);
        break;
    }
    case 3:
        ASSERT_EQ(sel->AddObject(&blend), S_OK);
        ASSERT_EQ(sel->AddObject(&r1), S_OK);
        break;
    }
    // The snapshots are taken after the selecting above, and its events are dropped, so what
    // follows measures SwapBlend alone.
    const std::string before = Dump();
    const std::string selected = Selected();
    ClearEvents();
    EXPECT_EQ(sel->SwapBlend(), S_FALSE);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Selected(), selected);
    EXPECT_TRUE(SelectionEvents().empty());
}

// The names of the cases contain spaces, which GoogleTest does not allow in a test name. The
// generator uses the number of the shape instead, so these numbers must stay distinct.
INSTANTIATE_TEST_SUITE_P(Shapes, SwapRefusals,
                         ::testing::Values(Refusal{"empty", 0}, Refusal{"group", 1}, Refusal{"two members", 2},
                                           Refusal{"blend and another", 3}),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::to_string(i.param.shape); });

// Positions 2 to 5 are the start of the group, its two members and its end. All four take the
// lock, and since locked objects cannot be selected the selection ends up empty. That is why the
// second LockObjects finds nothing to do and gives S_FALSE.
TEST_F(GroupsScene, LockingAGroupLocksItsBracketAndEmptiesTheSelection)
{
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ExpectUndoable([&] { return sel->LockObjects(); });
    for (int i = 2; i <= 5; ++i) EXPECT_TRUE(At(1, 0, i).pObject->IsLocked()) << i;
    EXPECT_EQ(Info().nCount, 0);
    EXPECT_EQ(change, SELCHANGE_LOCK);
    EXPECT_EQ(sel->AddObject(&group), E_FAIL);
    EXPECT_EQ(sel->LockObjects(), S_FALSE);
}

TEST_F(GroupsScene, UnlockingNeedsTheBypassAndAPageUnlocksAtOnce)
{
    ASSERT_EQ(sel->Control(SELCTRL_ENTER_REBUILD), S_OK);
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    // The lock bit itself keeps a locked object out even so.
    EXPECT_EQ(sel->AddObject(&locked), E_FAIL);
    ASSERT_EQ(sel->Control(SELCTRL_LEAVE_REBUILD), S_OK);
    ASSERT_EQ(sel->ClearAll(), S_OK);
    ClearEvents();
    // Filled with a value no event should have, so the check for emptiness below cannot pass
    // unless the edit has run and replaced it.
    std::vector<int> events{-1};
    ExpectUndoable([&] {
        const HRESULT hr = sel->UnlockAllOnPage(1);
        // Copied inside the step, so events caused by what the helper does afterwards are not
        // counted.
        events = SelectionEvents();
        return hr;
    });
    EXPECT_FALSE(locked.pObject->IsLocked());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(change, SELCHANGE_UNLOCK_PAGE);
    EXPECT_EQ(sel->UnlockAllOnPage(9), E_INVALIDARG);
    // Unlock of selected objects clears the bits of the locked ones.
    sel->ClearAll();
    // Succeeds now, because unlocking the page cleared the bit that kept this object out above.
    ASSERT_EQ(sel->AddObject(&locked), S_OK);
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    // The bit is set by hand after the object was added, since AddObject refuses a locked one. r1
    // stays unlocked, so UnlockObjects gets a mixed selection.
    locked.pObject->SetState(locked.pObject->GetState() | ABSOBJ_LOCKED);
    ExpectUndoable([&] { return sel->UnlockObjects(); });
    EXPECT_FALSE(locked.pObject->IsLocked());
    EXPECT_EQ(change, SELCHANGE_UNLOCK);
}

} // namespace
} // namespace seltest
