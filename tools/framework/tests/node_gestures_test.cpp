// The node list's gestures on a view whose pixel is ten document units: the
// 2-pixel threshold, presses on control points, rubber bands, and the point
// and segment drags with closing, joining and the Shift key.
#include "ktools/node_list.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tooltest;

// Named apart from the other sources of the test program's unity batches.
namespace node_gestures_test {

using XY = std::pair<LONG, LONG>;

// Lists a path as the first segment's start followed by the end of each segment, so three segments
// give four nodes and a closed path shows its first node again at the end. The starts of later
// segments are not read: a start that came apart from the previous end would not show here.
std::vector<std::vector<XY>> Paths(const CNodeList& list)
{
    std::vector<std::vector<XY>> out;
    for (dsDListNode* n = dsDListFirst(list.m_pPaths, nullptr); n; n = dsDListNext(n, nullptr)) {
        std::vector<XY> nodes;
        for (dsDListNode* s = dsDListFirst(CNodeList::PathOf(n)->Segments(), nullptr); s; s = dsDListNext(s, nullptr)) {
            if (nodes.empty()) nodes.emplace_back(NodeSegment(s)->ptStart.x, NodeSegment(s)->ptStart.y);
            nodes.emplace_back(NodeSegment(s)->ptEnd.x, NodeSegment(s)->ptEnd.y);
        }
        out.push_back(nodes);
    }
    return out;
}

// Tests on this fixture write their gestures in view pixels and their expectations in document
// units, ten to the pixel. A gesture is a Press, then Moves, then a Release; the list keeps the
// state of the drag between these calls, so the order matters.
class NodeGestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.ui = &ui;
        ui.bits[{1, NODEITEM_CONNECT}] = 1; // "Connect to Existing" on
    }
    // A press at a view pixel, moves to view pixels, a release.
    int Press(POINT at, DWORD keys = 0)
    {
        int redraw = 0;
        // The result tells whether the press hit something to select, as the control point test
        // checks; the redraw flag is dropped.
        return list.OnButtonDown(&view, at, keys, 0, &redraw, &ui);
    }
    void Move(POINT at, DWORD keys = 0)
    {
        // DragNodes takes the pointer in document units while OnButtonDown takes view pixels,
        // hence the factor of ten: a move to {103, 100} arrives as (1030, 1000).
        list.DragNodes(POINT{at.x * 10, at.y * 10}, &view.mapper, &document, &view, keys, FALSE, 0, &ui);
    }
    int Release(DWORD keys = 0) { return list.OnButtonUp(keys, &ui); }

    FakeDocument document;
    RecordingUIManager ui;
    WindowView view;
    CNodeList list;
};

TEST_F(NodeGestures, TwoPixelsStayAClickThreePixelsStartTheBand)
{
    list.AddPath();
    list.AddLine({500, 500}, {1500, 500});
    // Everything is selected first, so that the click's deselection can be seen. The line lies on
    // pixel row 50, far from the press at (100, 100).
    list.SelectAllNodes(nullptr);
    Press({100, 100});
    Move({102, 102});
    EXPECT_EQ(list.m_bBandActive, 0);
    EXPECT_EQ(Release(), 0);
    EXPECT_EQ(list.m_nSelectedCount, 0) << "a click on empty space deselects";
    // The click must leave this count at zero, otherwise the count of 1 at the end could not be
    // put down to the band.
    EXPECT_EQ(ui.Count(1, NODEITEM_BAND_ENDED), 0);
    Press({100, 100});
    // Three pixels along one axis are enough, while two along both axes were not.
    Move({103, 100});
    EXPECT_EQ(list.m_bBandActive, 1);
    Release();
    EXPECT_EQ(ui.Count(1, NODEITEM_BAND_ENDED), 1);
}

TEST_F(NodeGestures, ABandFromTheOriginSelectsWhatItHoldsAndShiftAdds)
{
    list.AddPath();
    list.AddLine({100, 100}, {1000, 100});
    list.AddLine({1000, 100}, {1000, 1000});
    Press({0, 0});
    // The band covers 0 to 300 in document units on both axes, which holds the node at (100, 100)
    // but not those at 1000. A band that starts at (0, 0) must count as a real one.
    Move({30, 30});
    Release();
    EXPECT_EQ(list.m_nSelectedCount, 1) << "the node at (100, 100) lies in the band from (0, 0)";
    // This band spans 900 to 1100 and holds just the node at (1000, 1000). With Shift held the
    // node from the first band stays selected, which makes two.
    Press({90, 90}, 1);
    Move({110, 110}, 1);
    Release(1);
    EXPECT_EQ(list.m_nSelectedCount, 2);
}

TEST_F(NodeGestures, APressOnAControlPointSelectsItsNode)
{
    list.AddPath();
    list.AddCurve({0, 0}, {200, 400}, {600, 400}, {800, 0});
    list.AddCurve({800, 0}, {1000, -400}, {1400, -400}, {1600, 0});
    list.SetCurrentClosed(FALSE);
    Press({0, 0}); // the first node: the first curve's controls show
    Release();
    ASSERT_EQ(list.m_nSelectedCount, 1);
    // Control points can be hit only while they show, which is why the first node was selected
    // before. Pixel (60, 40) is the first curve's second control point at (600, 400), and that one
    // belongs to the node at (800, 0).
    EXPECT_EQ(Press({60, 40}), 1); // its second control point
    Release();
    EXPECT_EQ(list.m_nSelectedCount, 1);
    CNodePath* path = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
    // The middle node is the end of the first curve and the start of the last one, so this start
    // flag tells it apart from both the first node and the last.
    EXPECT_EQ(NodeSegment(dsDListLast(path->Segments(), nullptr))->bFlags[NODEPART_START], 1) << "node 1 selected";
}

TEST_F(NodeGestures, DraggingTheLastNodeOntoTheFirstClosesThePath)
{
    list.AddPath();
    list.AddLine({0, 0}, {1000, 0});
    list.AddLine({1000, 0}, {1000, 1000});
    list.AddLine({1000, 1000}, {500, 1500});
    Press({50, 150});
    // This point is already near the first node, so the drag goes on inside the closing range
    // before the release.
    Move({4, 3});
    Move({3, 4}); // within 5 pixels of the first node
    Release();
    CNodePath* path = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
    EXPECT_TRUE(path->IsClosed());
    // The end takes the first node's exact place, not the pointer's (30, 40), and the path keeps
    // its three segments.
    EXPECT_EQ(Paths(list), (std::vector<std::vector<XY>>{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}}));
    // The node is stored as the last segment's end and as the first segment's start; the count
    // must not take it for two.
    EXPECT_EQ(path->SelectedCount(), 1) << "the joined node, once";
}

// A dragged node lands where the document snaps the pointer; without a
// snap it follows the pointer.
TEST_F(NodeGestures, ADraggedNodeTakesTheDocumentsSnappedPoint)
{
    // A step of 0 stands for no snap. The last move to pixel (128, 27) is (1280, 270) in document
    // units; with a step of 250 the node is expected at (1250, 250).
    for (LONG step : {0, 250}) {
        SCOPED_TRACE(step);
        document.snapStep = step;
        list.RemoveAll();
        list.AddPath();
        list.AddLine({0, 0}, {1000, 0});
        list.AddLine({1000, 0}, {1000, 1000});
        Press({100, 0});
        Move({110, 10});
        Move({128, 27});
        Release();
        const XY at = step ? XY(1250, 250) : XY(1280, 270);
        EXPECT_EQ(Paths(list), (std::vector<std::vector<XY>>{{{0, 0}, at, {1000, 1000}}}));
    }
}

// Both cases expect the same joined list. The second path is written in opposite directions, so in
// the second case it has to be turned round to continue from the dragged end.
TEST_F(NodeGestures, AnEndDraggedOntoAnotherPathsEndJoinsBothInOneDirection)
{
    const struct {
        const char* name;
        std::vector<POINT> other; // its two nodes
        std::vector<XY> joined;
    } cases[] = {
        {"at the other's start", {{2000, 500}, {3000, 500}}, {{0, 0}, {1000, 0}, {2000, 500}, {3000, 500}}},
        {"at the other's end", {{3000, 500}, {2000, 500}}, {{0, 0}, {1000, 0}, {2000, 500}, {3000, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list.RemoveAll();
        list.AddPath();
        list.AddLine({0, 0}, {1000, 0});
        list.AddLine({1000, 0}, {1500, 0});
        list.AddPath();
        list.AddLine(c.other[0], c.other[1]);
        Press({150, 0}); // the first path's last node
        Move({180, 20});
        // Pixel (201, 49) is (2010, 490), one pixel off the other path's end on each axis. The
        // dragged end gives up its own place and the joined path runs through (2000, 500) once.
        Move({201, 49});
        Release();
        // The joined path replaces the two, so the list must hold one path afterwards.
        ASSERT_EQ(list.m_nPathCount, 1);
        EXPECT_EQ(Paths(list), (std::vector<std::vector<XY>>{c.joined}));
    }
}

TEST_F(NodeGestures, ANodeDragMovesItsControlPointsUnlessShiftIsHeld)
{
    for (DWORD keys : {0u, 1u}) {
        SCOPED_TRACE(keys);
        list.RemoveAll();
        list.AddPath();
        list.AddCurve({0, 0}, {200, 400}, {600, 400}, {800, 0});
        list.AddCurve({800, 0}, {1000, -400}, {1400, -400}, {1600, 0});
        Press({80, 0}, keys);
        if (keys) { // Shift toggles: the press left the node selected
            Release(keys);
            list.DeselectAllNodes(nullptr);
            // The node is selected again without Shift, and Shift is then held just for the moves
            // and the release.
            Press({80, 0});
        }
        Move({85, 5}, keys);
        Move({90, 10}, keys);
        Release(keys);
        CNodePath* path = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
        // The dragged node is stored in both neighbours, as the end of one and the start of the
        // other, so both copies are checked.
        const tagNODESEGMENT& a = *NodeSegment(dsDListFirst(path->Segments(), nullptr));
        const tagNODESEGMENT& b = *NodeSegment(dsDListLast(path->Segments(), nullptr));
        EXPECT_EQ(XY(a.ptEnd.x, a.ptEnd.y), XY(900, 100));
        EXPECT_EQ(XY(b.ptStart.x, b.ptStart.y), XY(900, 100));
        if (keys) {
            EXPECT_EQ(XY(a.ptControl2.x, a.ptControl2.y), XY(600, 400));
            EXPECT_EQ(XY(b.ptControl1.x, b.ptControl1.y), XY(1000, -400));
        } else {
            // The node moved by (100, 100) from (800, 0), and the control points on both sides
            // move by the same amount: (600, 400) becomes (700, 500).
            EXPECT_EQ(XY(a.ptControl2.x, a.ptControl2.y), XY(700, 500));
            EXPECT_EQ(XY(b.ptControl1.x, b.ptControl1.y), XY(1100, -300));
        }
    }
}

TEST_F(NodeGestures, ASegmentDragMovesALineAndBendsACurveThroughThePointer)
{
    list.AddPath();
    list.AddLine({0, 0}, {1000, 0});
    // The press is 50 pixels from either end, so it takes the segment and not a node. Twenty
    // pixels down move both ends from y = 0 to y = 200.
    Press({50, 0}); // the middle of the line
    Move({50, 10});
    Move({50, 20});
    EXPECT_EQ(list.m_bSegmentDragActive, 1);
    Release();
    EXPECT_EQ(Paths(list), (std::vector<std::vector<XY>>{{{0, 200}, {1000, 200}}}));

    // A curve keeps its ends; the pressed curve point follows the pointer.
    list.RemoveAll();
    list.AddPath();
    // The control points lie on the ends, so the curve starts out straight and any bend comes from
    // the drag.
    list.AddCurve({0, 0}, {0, 0}, {1000, 0}, {1000, 0});
    Press({50, 0});
    Move({50, 15});
    Move({50, 30});
    Release();
    CNodePath* path = CNodeList::PathOf(dsDListFirst(list.m_pPaths, nullptr));
    const tagNODESEGMENT& s = *NodeSegment(dsDListFirst(path->Segments(), nullptr));
    EXPECT_EQ(XY(s.ptStart.x, s.ptStart.y), XY(0, 0));
    EXPECT_EQ(XY(s.ptEnd.x, s.ptEnd.y), XY(1000, 0));
    POINT on{};
    float t = 0;
    // The pointer was released at this pixel, so a hit here means that the bent curve runs through
    // (500, 300) within the hit tolerance.
    EXPECT_EQ(path->HitSegment(POINT{50, 30}, &view.mapper, nullptr, &on, &t), 2) << "the curve passes the pointer";
}

TEST_F(NodeGestures, TheDragFeedbackDrawnTwiceIsGone)
{
    list.AddPath();
    list.AddLine({0, 0}, {1000, 0});
    list.AddLine({1000, 0}, {1000, 1000});
    MarksCanvas canvas;
    // The nodes themselves are never drawn on this canvas. Whatever differs from this picture is
    // drag feedback.
    const std::vector<COLORREF> before = canvas.Pixels();
    const struct {
        const char* gesture;
        POINT press;
        DWORD keys;
    } cases[] = {{"a band", {50, 50}, 0}, {"a node", {100, 0}, 0}, {"several nodes", {100, 100}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        // Selecting all nodes before the press makes this a drag of more than one node.
        if (std::string(c.gesture) == "several nodes") {
            list.SelectAllNodes(nullptr);
            list.SaveMarkState();
        }
        Press(c.press, c.keys);
        Move({c.press.x + 10, c.press.y + 10});
        list.Draw(&view, canvas.dc, &view.mapper);
        const std::vector<COLORREF> shown = canvas.Pixels();
        EXPECT_NE(shown, before);
        // The drawing inverts pixels, so the same marks drawn a second time restore what was
        // there.
        list.Draw(&view, canvas.dc, &view.mapper);
        EXPECT_EQ(canvas.Pixels(), before);
        // The pointer moves on while no feedback is on the canvas; the next pair of drawings must
        // cancel out at the new place too.
        Move({c.press.x + 20, c.press.y + 5});
        list.Draw(&view, canvas.dc, &view.mapper);
        list.Draw(&view, canvas.dc, &view.mapper);
        EXPECT_EQ(canvas.Pixels(), before);
        Release();
        // The drag has moved nodes, so the next case gets the same shape built afresh.
        list.RemoveAll();
        list.AddPath();
        list.AddLine({0, 0}, {1000, 0});
        list.AddLine({1000, 0}, {1000, 1000});
    }
}

} // namespace node_gestures_test
