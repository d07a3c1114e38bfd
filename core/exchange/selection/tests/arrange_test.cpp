// Arrangement: delete, align, size, distribute, move to a layer and the
// stacking order, each one undo step.
#include "testbed.h"

namespace seltest {
namespace {

using Arrange = SelectionTest;
using ArrangeScene = SceneTest;

// The reference stays where it is. The second rectangle is 50 by 100, so with its left edge at 100
// and its bottom at 150 its top lands at 50.
TEST_F(Arrange, AlignToTheFirstMovesOnlyTheOthers)
{
    tagOBJECTDATA a = Rect(100, 100, 200, 150);
    tagOBJECTDATA b = Rect(400, 300, 450, 400);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ExpectUndoable([&] { return sel->AlignObjects(0, 0x1 | 0x40, 1); }); // left edges, bottoms
    EXPECT_EQ(Edges(BoundsOf(a)), "100,100,200,150");
    EXPECT_EQ(Edges(BoundsOf(b)), "100,50,150,150");
    EXPECT_EQ(change, SELCHANGE_ALIGN);
    EXPECT_EQ(Edges(info.rcBounds), "100,50,200,150");
    // Centres on the selection's bounds.
    Reselect({a, b});
    // The selection's bounds are 100,50,200,150 with the centre at 150,100. Both rectangles keep
    // their size and are centred on that point.
    ASSERT_EQ(sel->AlignObjects(0, 0x2 | 0x20, 2), S_OK);
    EXPECT_EQ(Edges(BoundsOf(a)), "100,75,200,125");
    EXPECT_EQ(Edges(BoundsOf(b)), "125,50,175,150");
}

TEST_F(Arrange, AlignChecksItsArgumentsAndCounts)
{
    tagOBJECTDATA a = Rect(100, 100, 200, 150);
    EXPECT_EQ(sel->AlignObjects(0, 1, 1), S_FALSE); // empty
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    // The operations used in these tests run from 0 to 3, and aligning takes a reference from 1 to
    // 3. Sizing below is called with reference 0, so that check belongs to aligning.
    EXPECT_EQ(sel->AlignObjects(4, 1, 1), E_INVALIDARG);
    EXPECT_EQ(sel->AlignObjects(0, 1, 4), E_INVALIDARG);
    EXPECT_EQ(sel->AlignObjects(0, 1, 0), E_INVALIDARG);
    const std::string before = Dump();
    EXPECT_EQ(sel->AlignObjects(0, 1, 1), S_FALSE); // the one object is the reference
    EXPECT_EQ(sel->AlignObjects(1, 0x100, 0), S_FALSE);
    EXPECT_EQ(sel->AlignObjects(2, 1, 2), S_FALSE);
    EXPECT_EQ(Dump(), before);
    // To the page.
    RECT page{};
    ASSERT_EQ(doc->GetPageRect(&page), S_OK);
    // The page is a reference outside the selection, so even a single object can move.
    ASSERT_EQ(sel->AlignObjects(0, 0x4 | 0x10, 3), S_OK);
    EXPECT_EQ(BoundsOf(a).right, page.right);
    EXPECT_EQ(BoundsOf(a).top, page.top);
}

TEST_F(Arrange, SizeAveragesKeepingTheCentres)
{
    tagOBJECTDATA a = Rect(100, 100, 110, 200);
    tagOBJECTDATA b = Rect(300, 100, 321, 140);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    // The widths 10 and 21 average to 15, rounded down. The centres 105 and 310 are kept: 105 - 7
    // = 98 and 310 - 7 = 303. The heights do not change.
    ExpectUndoable([&] { return sel->AlignObjects(1, 0x100, 0); });
    EXPECT_EQ(Edges(BoundsOf(a)), "98,100,113,200");
    EXPECT_EQ(Edges(BoundsOf(b)), "303,100,318,140");
    // The largest height.
    ASSERT_EQ(sel->AlignObjects(1, 0x2000, 0), S_OK);
    // The largest height is 100. The second rectangle's centre is at 120, so it now runs from 70
    // to 170.
    EXPECT_EQ(Edges(BoundsOf(b)), "303,70,318,170");
    EXPECT_EQ(sel->AlignObjects(1, 0x300, 0), S_FALSE); // no axis chosen
}

TEST_F(Arrange, DistributeByGapsAndCentres)
{
    tagOBJECTDATA a = Rect(0, 0, 10, 10);
    tagOBJECTDATA b = Rect(40, 0, 60, 10);
    tagOBJECTDATA c = Rect(70, 0, 100, 10);
    for (const tagOBJECTDATA* o : {&a, &b, &c}) ASSERT_EQ(sel->AddObject(o), S_OK);
    // The span of 100 less the widths 10, 20 and 30 leaves 40, or two gaps of 20. The middle
    // rectangle therefore starts at 10 + 20 = 30, and the outer two do not move.
    ExpectUndoable([&] { return sel->AlignObjects(2, 0x8, 2); });
    EXPECT_EQ(Edges(BoundsOf(a)), "0,0,10,10");
    EXPECT_EQ(Edges(BoundsOf(b)), "30,0,50,10");
    EXPECT_EQ(Edges(BoundsOf(c)), "70,0,100,10");
    // Centres evenly: (100 - 15 - 5) x 1 / 2 + 0 + 5 - 10 = 35.
    Reselect({a, b, c});
    ASSERT_EQ(sel->AlignObjects(2, 0x2, 2), S_OK);
    EXPECT_EQ(Edges(BoundsOf(b)), "35,0,55,10");
}

TEST_F(Arrange, DistributeByPositionSortsFirst)
{
    // Selected from right to left: in selection order the ends would swap.
    tagOBJECTDATA c = Rect(200, 0, 230, 10);
    tagOBJECTDATA b = Rect(90, 0, 110, 10);
    tagOBJECTDATA a = Rect(0, 0, 10, 10);
    for (const tagOBJECTDATA* o : {&c, &b, &a}) ASSERT_EQ(sel->AddObject(o), S_OK);
    ASSERT_EQ(sel->AlignObjects(3, 0x1, 2), S_OK); // left edges evenly, sorted by left edge
    EXPECT_EQ(Edges(BoundsOf(a)), "0,0,10,10");
    EXPECT_EQ(Edges(BoundsOf(b)), "100,0,120,10"); // (230 - 30) x 1 / 2
    EXPECT_EQ(Edges(BoundsOf(c)), "200,0,230,10");
    // Two objects go to the two edges of the reference.
    ASSERT_EQ(sel->ClearAll(), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    RECT page{};
    ASSERT_EQ(doc->GetPageRect(&page), S_OK);
    // The first selected object goes to the left and top edges, the last to the right and bottom.
    ASSERT_EQ(sel->AlignObjects(2, 0x1 | 0x40, 3), S_OK);
    EXPECT_EQ(BoundsOf(a).left, page.left);
    EXPECT_EQ(BoundsOf(a).top, page.top);
    EXPECT_EQ(BoundsOf(b).right, page.right);
    EXPECT_EQ(BoundsOf(b).bottom, page.bottom);
}

TEST_F(ArrangeScene, DeleteEmptiesTheSelectionAndIsOneStep)
{
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    ExpectUndoable([&] { return sel->DeleteObjects(); });
    EXPECT_EQ(Info().nCount, 0);
    EXPECT_EQ(change, SELCHANGE_DELETE);
    // The group brings its start, two members and end, 4 entries, and r1 makes 5 of the layer's
    // 19.
    EXPECT_EQ(Count(1, 0), 19 - 5);
    EXPECT_EQ(sel->DeleteObjects(), S_FALSE);
}

TEST_F(ArrangeScene, MoveToLayerMovesAndSelectsAgain)
{
    ASSERT_EQ(sel->AddObject(&r1), S_OK);
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ExpectUndoable([&] { return sel->MoveToLayer(second); });
    // The layer held 2 entries before, and the 5 moved ones join them.
    EXPECT_EQ(Count(1, second), 2 + 5);
    EXPECT_EQ(info.nLayer, second);
    EXPECT_EQ(info.nTop, 2);
    EXPECT_EQ(change, SELCHANGE_TO_LAYER);
    // To a hidden layer: moved, but no longer selectable.
    Reselect({At(1, second, 2), At(1, second, 3)}); // r1 and the group, moved
    ASSERT_EQ(sel->MoveToLayer(hiddenLayer), S_OK);
    // The move itself succeeds, yet the objects are not selected again on the hidden layer.
    EXPECT_EQ(Info().nCount, 0);
}

TEST_F(Arrange, ForwardOneStepsOverTheNextAndKeepsARunInOrder)
{
    tagOBJECTDATA a = Rect(0, 0, 10, 10);
    tagOBJECTDATA b = Rect(20, 0, 30, 10);
    tagOBJECTDATA c = Rect(40, 0, 50, 10);
    // A higher index lies further up, so the last rectangle made is the topmost and cannot step
    // forward.
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    EXPECT_EQ(sel->ForwardOne(), S_FALSE); // the topmost
    ASSERT_EQ(sel->ClearAll(), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    // Both selected rectangles pass the third as one run. Were the lower one moved first, it would
    // only change places with its selected neighbour.
    ExpectUndoable([&] { return sel->ForwardOne(); });
    EXPECT_EQ(IndexOf(c), 0);
    EXPECT_EQ(IndexOf(a), 1);
    EXPECT_EQ(IndexOf(b), 2);
    EXPECT_EQ(change, SELCHANGE_FORWARD_ONE);
    Reselect({a, b});
    ExpectUndoable([&] { return sel->BackwardOne(); });
    EXPECT_EQ(IndexOf(a), 0);
    EXPECT_EQ(IndexOf(b), 1);
    EXPECT_EQ(IndexOf(c), 2);
    // The run already lies at the bottom, so there is nothing to step under.
    EXPECT_EQ(sel->BackwardOne(), S_FALSE);
}

TEST_F(Arrange, ToFrontAndToBackKeepTheOrder)
{
    tagOBJECTDATA a = Rect(0, 0, 10, 10);
    tagOBJECTDATA b = Rect(20, 0, 30, 10);
    tagOBJECTDATA c = Rect(40, 0, 50, 10);
    tagOBJECTDATA d = Rect(60, 0, 70, 10);
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    ASSERT_EQ(sel->AddObject(&d), S_OK);
    // The two arrive at the bottom in the order they had, and the others move up by two without
    // changing places.
    ExpectUndoable([&] { return sel->ToBack(); });
    EXPECT_EQ(IndexOf(c), 0);
    EXPECT_EQ(IndexOf(d), 1);
    EXPECT_EQ(IndexOf(a), 2);
    EXPECT_EQ(IndexOf(b), 3);
    EXPECT_EQ(change, SELCHANGE_TO_BACK);
    Reselect({c, d});
    ExpectUndoable([&] { return sel->ToFront(); });
    EXPECT_EQ(IndexOf(a), 0);
    EXPECT_EQ(IndexOf(b), 1);
    EXPECT_EQ(IndexOf(c), 2);
    EXPECT_EQ(IndexOf(d), 3);
    // Already on top: they stay, in their order.
    Reselect({c, d});
    // Unlike ForwardOne on the topmost object, this reports S_OK although nothing changes place.
    EXPECT_EQ(sel->ToFront(), S_OK);
    EXPECT_EQ(IndexOf(c), 2);
    EXPECT_EQ(IndexOf(d), 3);
    EXPECT_EQ(Selected(), "0.2 0.3");
}

TEST_F(ArrangeScene, StackingStepsOverWholeGroups)
{
    // r2 forward one: past the group's bracket.
    ASSERT_EQ(sel->AddObject(&r2), S_OK);
    ExpectUndoable([&] { return sel->ForwardOne(); });
    // The group fills four places, so it drops from 2 to 1 and r2 jumps from 1 to 5 in a single
    // step.
    EXPECT_EQ(IndexOf(group), 1);
    EXPECT_EQ(IndexOf(r2), 5);
    // And back: before the group's start.
    ASSERT_EQ(sel->BackwardOne(), S_OK);
    EXPECT_EQ(IndexOf(r2), 1);
    // A group moves with its bracket.
    ASSERT_EQ(sel->ClearAll(), S_OK);
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ExpectUndoable([&] { return sel->ToFront(); });
    // With 19 entries on the layer, the group's four end up at 15 to 18, and its first member
    // follows directly after its start.
    EXPECT_EQ(IndexOf(group), Count(1, 0) - 4);
    EXPECT_EQ(IndexOf(g1), Count(1, 0) - 3);
    EXPECT_EQ(Selected(), "0.15 0.16 0.17 0.18");
    const int ids[1] = {SELCMD_TO_FRONT};
    int state = 0;
    // The command stays enabled for a group already on top, in line with ToFront succeeding there.
    ASSERT_EQ(sel->GetCommandStates(ids, nullptr, 1, 1, -1, &state), S_OK);
    EXPECT_EQ(state, SELSTATE_ENABLED);
}

} // namespace
} // namespace seltest
