// The node editor's path: loading and storing curve lines, the selection of
// nodes and control points, the node operations and the hit tests, the
// Bezier splits against fontTools.
#include "ktools/node_path.h"
#include "oracle.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace tooltest;

// Named apart from the other sources of the test program's unity batches.
namespace node_path_test {

// A segment as the tests write and read it: kind, start, c1, c2, end.
struct Seg {
    int kind;
    POINT start, c1, c2, end;
};

using XY = std::pair<LONG, LONG>;

XY P(POINT p)
{
    return XY{p.x, p.y};
}

std::vector<XY> Ps(const std::vector<POINT>& points)
{
    std::vector<XY> out;
    for (POINT p : points) out.push_back(P(p));
    return out;
}

std::vector<Seg> Segments(const CNodePath& path)
{
    std::vector<Seg> out;
    for (dsDListNode* n = dsDListFirst(path.Segments(), nullptr); n; n = dsDListNext(n, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(n);
        out.push_back(Seg{s.nKind, s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd});
    }
    return out;
}

// The ends of the segments, start first: the path's nodes.
std::vector<XY> Nodes(const CNodePath& path)
{
    std::vector<XY> out;
    for (const Seg& s : Segments(path)) {
        if (out.empty()) out.push_back(P(s.start));
        out.push_back(P(s.end));
    }
    return out;
}

dsDListNode* NodeAt(const CNodePath& path, int index)
{
    dsDListNode* n = dsDListFirst(path.Segments(), nullptr);
    while (n && index-- > 0) n = dsDListNext(n, nullptr);
    return n;
}

// Selects node i (0 the first start; i the end of segment i - 1).
void SelectNode(CNodePath& path, int i)
{
    if (i < path.SegmentCount()) {
        dsDListNode* n = NodeAt(path, i);
        path.SelectPart(NodeSegment(n), n, NODEPART_START);
    } else {
        dsDListNode* n = NodeAt(path, i - 1);
        path.SelectPart(NodeSegment(n), n, NODEPART_END);
    }
    path.UpdateSelection();
    path.SetListSelectedCount(path.SelectedCount());
}

void Build(CNodePath& path, const std::vector<Seg>& segments, BOOL closed = FALSE)
{
    for (const Seg& s : segments) {
        if (s.kind == NODESEG_LINE)
            path.AppendLine(s.start, s.end);
        else
            path.AppendCurve(s.start, s.c1, s.c2, s.end);
    }
    path.SetClosed(closed);
}

Seg L(POINT a, POINT b)
{
    return Seg{NODESEG_LINE, a, a, b, b};
}
Seg C(POINT a, POINT c1, POINT c2, POINT b)
{
    return Seg{NODESEG_CURVE, a, c1, c2, b};
}

// ---- loading and storing ------------------------------------------------------------------------

TEST(NodePathStore, StoringWhatWasLoadedGivesThePointsAndTypesBack)
{
    struct Line {
        const char* name;
        std::vector<POINT> points;
        std::vector<INT> types;
    };
    std::vector<Line> lines = {
        {"lines", {{0, 0}, {100, 0}, {100, 50}, {-20, 70}}, {1, 1, 1, 100}},
        {"curves", {{0, 0}, {10, 40}, {60, 40}, {70, 0}, {80, -40}, {120, -40}, {130, 0}}, {2, 3, 4, 2, 3, 4, 100}},
        {"mixed", {{5, 5}, {50, 5}, {60, 30}, {90, 30}, {100, 5}, {0, 0}}, {1, 2, 3, 4, 1, 100}},
        {"single line", {{-7, 3}, {9, -4}}, {1, 100}},
    };
    Line large{"1,000 segments", {{0, 0}}, {}};
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 0) {
            large.types.push_back(1);
            large.points.push_back(POINT{i * 10 + 10, (i % 7) * 5});
        } else {
            large.types.insert(large.types.end(), {2, 3, 4});
            large.points.insert(large.points.end(),
                                {POINT{i * 10 + 2, 40}, POINT{i * 10 + 8, -40}, POINT{i * 10 + 10, (i % 5) * 3}});
        }
    }
    large.types.push_back(100);
    lines.push_back(large);
    for (const Line& line : lines) {
        for (BOOL closed : {FALSE, TRUE}) {
            SCOPED_TRACE(std::string(line.name) + (closed ? " closed" : " open"));
            CNodePath path;
            path.LoadPoints(line.points.data(), line.types.data(), static_cast<int>(line.points.size()));
            path.SetClosed(closed);
            ASSERT_EQ(path.CountPoints(), static_cast<int>(line.points.size()));
            std::vector<POINT> points(path.CountPoints());
            std::vector<INT> types(path.CountPoints());
            path.StorePoints(points.data(), types.data());
            EXPECT_EQ(types, line.types);
            EXPECT_EQ(Ps(points), Ps(line.points));
            EXPECT_EQ(P(path.GetFirstPoint()), P(line.points.front()));
            EXPECT_EQ(P(path.GetLastPoint()), P(line.points.back()));
        }
    }
}

// Records given back (the last one removed, the path emptied, the path
// deleted) are taken again by later segments of this or another path; a
// record taken again starts cleared, and the chain keeps its order.
TEST(NodePathStore, RecordsGivenBackAreTakenAgainClearedAndInOrder)
{
    std::deque<Seg> model;
    auto same = [&](const CNodePath& path) {
        const std::vector<Seg> got = Segments(path);
        if (got.size() != model.size() || path.SegmentCount() != static_cast<int>(model.size())) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].kind != model[i].kind || P(got[i].start) != P(model[i].start) ||
                P(got[i].end) != P(model[i].end))
                return false;
        return true;
    };
    std::uint32_t seed = 52;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CNodePath path;
        model.clear();
        for (int step = 0; step < 3000; ++step) {
            const LONG x = static_cast<LONG>(next() % 10000), y = static_cast<LONG>(next() % 10000);
            switch (next() % 5) {
            case 0:
            case 1: {
                tagNODESEGMENT* s = path.AppendLine({x, y}, {y, x});
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->bFlags[0] | s->bFlags[3] | s->bSavedFlags[0] | s->bActive, 0);
                EXPECT_EQ(s->pErased[0], nullptr);
                // Marks left on the record, to be cleared when it is taken again.
                s->bFlags[0] = s->bSavedFlags[0] = s->bActive = 1;
                s->pErased[0] = reinterpret_cast<IMorView*>(s);
                model.push_back(L({x, y}, {y, x}));
                break;
            }
            case 2:
                path.PrependCurve({x, y}, {x, 0}, {0, y}, {y, x});
                model.push_front(C({x, y}, {x, 0}, {0, y}, {y, x}));
                break;
            case 3:
                path.RemoveLastSegment();
                if (!model.empty()) model.pop_back();
                break;
            default:
                if (next() % 40 == 0) {
                    path.RemoveAllSegments();
                    model.clear();
                }
            }
        }
        EXPECT_TRUE(same(path));
        path.Reverse();
        std::reverse(model.begin(), model.end());
        for (Seg& s : model) std::swap(s.start, s.end);
        EXPECT_TRUE(same(path));
    }
}

// A load writes only each record's kind and points: every other field must
// come back clear, whatever the records held while they were in use, on the
// same path loaded again, on the next path that takes the kept chunks, and
// after single records were given back by deletions.
TEST(NodePathStore, LoadedRecordsHoldNoStateLeftByEarlierUse)
{
    std::vector<POINT> points;
    std::vector<INT> types;
    for (int i = 0; i < 3000; ++i) {
        points.push_back({i * 10, (i % 3) * 7});
        types.push_back(i % 4 == 0 ? 2 : i % 4 == 1 ? 3 : i % 4 == 2 ? 4 : 1);
    }
    types.back() = 100;
    const int count = static_cast<int>(points.size());
    auto soil = [](CNodePath& path) {
        path.SelectAllNodes();
        path.SaveMarkState();
        for (dsDListNode* n = path.Segments()->head; n; n = n->next) {
            tagNODESEGMENT* s = NodeSegment(n);
            for (int k = 0; k < 4; ++k) s->bFlags[k] = s->bSavedFlags[k] = 1;
            s->bActive = s->bSavedActive = s->nUnused1 = s->nUnused2 = 1;
            s->pErased[0] = s->pErased[1] = reinterpret_cast<IMorView*>(s);
        }
    };
    auto clear = [](const CNodePath& path) {
        int n = 0;
        for (const dsDListNode* node = path.Segments()->head; node; node = node->next, ++n) {
            const tagNODESEGMENT* s = NodeSegment(const_cast<dsDListNode*>(node));
            const auto* bytes = reinterpret_cast<const unsigned char*>(s->bFlags);
            const auto* end = reinterpret_cast<const unsigned char*>(s) + sizeof(tagNODESEGMENT);
            if (std::any_of(bytes, end, [](unsigned char b) { return b != 0; })) return -1 - n;
        }
        return n;
    };
    std::vector<Seg> loaded;
    {
        CNodePath path;
        path.LoadPoints(points.data(), types.data(), count);
        loaded = Segments(path);
        ASSERT_EQ(clear(path), path.SegmentCount());
        soil(path);
        path.LoadPoints(points.data(), types.data(), count); // the same path again
        EXPECT_EQ(clear(path), path.SegmentCount());
        soil(path);
    } // its chunks are kept for the next path
    CNodePath next;
    next.LoadPoints(points.data(), types.data(), count);
    EXPECT_EQ(clear(next), next.SegmentCount());
    EXPECT_EQ(Segments(next).size(), loaded.size());
    // Records given back one by one go on the free list, soiled first.
    soil(next);
    for (int i = 0; i < 50; ++i) next.RemoveLastSegment();
    next.DeselectAll();
    for (int i = 0; i < 50; ++i) {
        tagNODESEGMENT* s = next.AppendLine({i, i}, {i + 1, i});
        ASSERT_NE(s, nullptr);
        const auto* bytes = reinterpret_cast<const unsigned char*>(s->bFlags);
        EXPECT_TRUE(std::all_of(bytes, reinterpret_cast<const unsigned char*>(s) + sizeof(tagNODESEGMENT),
                                [](unsigned char b) { return b == 0; }))
            << i;
    }
}

// Paths on another thread keep their chunks for that thread; when it ends
// they go (the leak checker of the sanitizer build sees it), and a path of
// this thread is not touched.
TEST(NodePathStore, AThreadsKeptRecordsGoWithIt)
{
    CNodePath here;
    here.AppendLine({1, 2}, {3, 4});
    std::vector<Seg> built;
    std::thread worker([&] {
        for (int round = 0; round < 2; ++round) {
            CNodePath path;
            for (int i = 0; i < 5000; ++i) path.AppendLine({i, 0}, {i + 1, 0});
            if (round == 1) built = Segments(path);
        }
    });
    worker.join();
    ASSERT_EQ(built.size(), 5000u);
    EXPECT_EQ(P(built.back().end), (XY{5000, 0}));
    here.AppendCurve({3, 4}, {5, 6}, {7, 8}, {9, 10});
    EXPECT_EQ(Nodes(here), (std::vector<XY>{{1, 2}, {3, 4}, {9, 10}}));
}

TEST(NodePathStore, LoadingStopsAtATypeNoSegmentStartsWithAndAtTheEndOfTheLine)
{
    const POINT points[] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    const INT unknown[] = {1, 7, 1, 1, 100};
    CNodePath path;
    path.LoadPoints(points, unknown, 5);
    EXPECT_EQ(path.SegmentCount(), 1);
    // A curve that would read past the line's points, and no 100 at all.
    const INT cut[] = {1, 1, 2, 3, 4};
    path.LoadPoints(points, cut, 5);
    EXPECT_EQ(path.SegmentCount(), 2);
    EXPECT_EQ(path.CountPoints(), 3);
}

TEST(NodePathBounds, APathThroughTheOriginCountsTheOrigin)
{
    CNodePath path;
    path.AppendLine({0, 0}, {5, 5});
    RECT box{};
    BOOL empty = TRUE;
    path.UnionBounds(&box, &empty);
    EXPECT_FALSE(empty);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 5);
    // A curve's control points count; a box that holds something grows.
    CNodePath curve;
    curve.AppendCurve({10, 10}, {-30, 20}, {40, 90}, {20, 10});
    curve.UnionBounds(&box, &empty);
    EXPECT_EQ(box.left, -30);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 40);
    EXPECT_EQ(box.bottom, 90);
}

// ---- selection -----------------------------------------------------------------------------------

TEST(NodePathSelection, ANodeIsOneFlagPairAndASingleNodeShowsTheControlsOnBothSides)
{
    CNodePath path;
    Build(path,
          {C({0, 0}, {10, 30}, {40, 30}, {50, 0}), C({50, 0}, {60, -30}, {90, -30}, {100, 0}), L({100, 0}, {150, 0})});
    SelectNode(path, 1);
    const tagNODESEGMENT& a = *NodeSegment(NodeAt(path, 0));
    const tagNODESEGMENT& b = *NodeSegment(NodeAt(path, 1));
    const tagNODESEGMENT& c = *NodeSegment(NodeAt(path, 2));
    EXPECT_EQ(a.bFlags[NODEPART_END], 1);
    EXPECT_EQ(b.bFlags[NODEPART_START], 1);
    EXPECT_EQ(path.SelectedCount(), 1);
    EXPECT_TRUE(a.bFlags[NODEPART_CONTROL1] && a.bFlags[NODEPART_CONTROL2]);
    EXPECT_TRUE(b.bFlags[NODEPART_CONTROL1] && b.bFlags[NODEPART_CONTROL2]);
    EXPECT_EQ(b.bActive, 1);
    EXPECT_EQ(a.bActive + c.bActive, 0);
    // The last node of an open path: its segment is the active one, and it
    // counts once.
    path.DeselectAll();
    SelectNode(path, 3);
    EXPECT_EQ(path.SelectedCount(), 1);
    EXPECT_EQ(c.bActive, 1);
    EXPECT_EQ(b.bFlags[NODEPART_CONTROL1], 0);
    // Two nodes: no controls, no active segment.
    SelectNode(path, 0);
    EXPECT_EQ(path.SelectedCount(), 2);
    EXPECT_EQ(a.bFlags[NODEPART_CONTROL1] + a.bActive + c.bActive, 0);
}

TEST(NodePathSelection, TwoLinesBackAndForthOverTheSamePointsBecomeOneOpenLine)
{
    CNodePath path;
    Build(path, {L({0, 0}, {40, 10}), L({40, 10}, {0, 0})}, TRUE);
    path.UpdateSelection();
    EXPECT_EQ(path.SegmentCount(), 1);
    EXPECT_FALSE(path.IsClosed());
}

TEST(NodePathSelection, TheNodeTypeIsOnlyGivenForASingleInnerNodeNextToACurve)
{
    CNodePath path;
    Build(path, {L({0, 0}, {50, 0}), L({50, 0}, {100, 0}), C({100, 0}, {150, 0}, {200, 50}, {200, 100})});
    const struct {
        int node;
        int type;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}};
    for (const auto& c : cases) {
        path.DeselectAll();
        SelectNode(path, c.node);
        EXPECT_EQ(path.GetSingleNodeType(), c.type) << c.node;
    }
    path.SetListSelectedCount(2); // another path holds a selected node too
    EXPECT_EQ(path.GetSingleNodeType(), 0);
}

// ---- node operations -----------------------------------------------------------------------------

TEST(NodePathTypes, SharpMovesNothingSmoothKeepsASymmetricNodeAndSymmetricMirrorsTheLine)
{
    CNodePath path;
    // Controls in one line through the node, at lengths that differ: smooth.
    Build(path,
          {C({0, 0}, {2000, 4000}, {4000, 4000}, {6000, 0}), C({6000, 0}, {10000, -8000}, {14000, -4000}, {16000, 0})});
    SelectNode(path, 1);
    EXPECT_EQ(path.GetSingleNodeType(), 2);
    EXPECT_EQ(path.SetNodeType(3), 0);
    EXPECT_EQ(path.SetNodeType(1), 1);
    const tagNODESEGMENT& a = *NodeSegment(NodeAt(path, 0));
    const tagNODESEGMENT& b = *NodeSegment(NodeAt(path, 1));
    // The controls now mirror each other through the node.
    EXPECT_EQ(path.GetSingleNodeType(), 1);
    EXPECT_EQ(a.ptControl2.x + b.ptControl1.x, 12000);
    EXPECT_EQ(a.ptControl2.y + b.ptControl1.y, 0);
    const std::vector<Seg> symmetric = Segments(path);
    EXPECT_EQ(path.SetNodeType(2), 0) << "a symmetric node already is smooth";
    EXPECT_EQ(Segments(path)[0].c2.x, symmetric[0].c2.x);

    // A curve after a line: the control point goes on the line's extension
    // at the distance of the line's far end.
    CNodePath mixed;
    Build(mixed, {L({0, 0}, {30, 0}), C({30, 0}, {40, 20}, {70, 20}, {80, 0})});
    SelectNode(mixed, 1);
    EXPECT_EQ(mixed.SetNodeType(1), 1);
    EXPECT_EQ(P(NodeSegment(NodeAt(mixed, 1))->ptControl1), (XY{60, 0}));
}

TEST(NodePathConvert, LinesBecomeCurvesAndBackForTheSegmentsAfterTheSelectedNodes)
{
    CNodePath path;
    Build(path, {L({0, 0}, {90, 0}), L({90, 0}, {90, 90})});
    SelectNode(path, 2); // the last node of an open path converts its segment
    EXPECT_EQ(path.ConvertSelectedToCurves(), 1);
    EXPECT_EQ(Segments(path)[0].kind, NODESEG_LINE);
    EXPECT_EQ(Segments(path)[1].kind, NODESEG_CURVE);
    EXPECT_EQ(path.ConvertSelectedToLines(), 1);
    EXPECT_EQ(Segments(path)[1].kind, NODESEG_LINE);
    EXPECT_EQ(path.ConvertSelectedToLines(), 0);
}

TEST(NodePathAddNodes, CurvesSplitAtTheMiddleAsFontToolsSplitsThem)
{
    // Curves of seeded points, each split at t = 0.5; the halves against
    // fontTools' split, within the rounding to whole units.
    Seeded random(55);
    std::vector<std::vector<POINT>> curves;
    std::vector<std::string> requests;
    for (int i = 0; i < 40; ++i) {
        std::vector<POINT> c;
        std::ostringstream r;
        r << "split";
        for (int k = 0; k < 4; ++k) {
            c.push_back(
                POINT{static_cast<LONG>(random.Next(-50000, 50000)), static_cast<LONG>(random.Next(-50000, 50000))});
            r << " " << c.back().x << " " << c.back().y;
        }
        curves.push_back(c);
        requests.push_back(r.str());
    }
    const std::vector<std::string> answers = AskOracle(requests);
    for (size_t i = 0; i < curves.size(); ++i) {
        SCOPED_TRACE(requests[i]);
        CNodePath path;
        path.AppendCurve(curves[i][0], curves[i][1], curves[i][2], curves[i][3]);
        SelectNode(path, 0);
        ASSERT_EQ(path.AddNodesToSelectedSegments(), 1);
        const std::vector<Seg> halves = Segments(path);
        ASSERT_EQ(halves.size(), 2u);
        const POINT got[7] = {halves[0].start, halves[0].c1, halves[0].c2, halves[0].end,
                              halves[1].c1,    halves[1].c2, halves[1].end};
        std::istringstream in(answers[i]);
        for (const POINT& p : got) {
            double x = 0, y = 0;
            char comma = 0;
            ASSERT_TRUE(in >> x >> comma >> y);
            EXPECT_LE(std::abs(p.x - x), 0.5);
            EXPECT_LE(std::abs(p.y - y), 0.5);
        }
        EXPECT_EQ(P(halves[1].start), P(halves[0].end));
        // The new middle node is the one selected.
        EXPECT_EQ(NodeSegment(NodeAt(path, 1))->bFlags[NODEPART_START], 1);
        EXPECT_EQ(NodeSegment(NodeAt(path, 0))->bFlags[NODEPART_START], 0);
    }
}

TEST(NodePathAddNodes, ALineSplitsAtItsIntegerMiddleAndTheLastNodeSplitsTheLastSegment)
{
    CNodePath path;
    Build(path, {L({0, 0}, {-7, 9}), L({-7, 9}, {20, 20})});
    SelectNode(path, 2);
    ASSERT_EQ(path.AddNodesToSelectedSegments(), 1);
    EXPECT_EQ(Nodes(path), (std::vector<XY>{{0, 0}, {-7, 9}, {6, 14}, {20, 20}}));
    EXPECT_EQ(path.SelectedCount(), 1);
    EXPECT_EQ(NodeSegment(NodeAt(path, 2))->bFlags[NODEPART_START], 1);
    // The first node: the first segment splits at (-3, 4), truncated.
    path.DeselectAll();
    SelectNode(path, 0);
    ASSERT_EQ(path.AddNodesToSelectedSegments(), 1);
    EXPECT_EQ(Nodes(path)[1], (XY{-3, 4}));
}

TEST(NodePathDelete, FirstLastAndInnerNodesAndAPathThatMustNotBecomeEmpty)
{
    const std::vector<Seg> shape = {C({0, 0}, {10, 30}, {40, 30}, {50, 0}), C({50, 0}, {60, -30}, {90, -30}, {100, 0}),
                                    L({100, 0}, {150, 0})};
    const struct {
        int node;
        std::vector<XY> nodes;
    } cases[] = {
        {0, {{50, 0}, {100, 0}, {150, 0}}},
        {3, {{0, 0}, {50, 0}, {100, 0}}},
        {1, {{0, 0}, {100, 0}, {150, 0}}},
        {2, {{0, 0}, {50, 0}, {150, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        CNodePath path;
        Build(path, shape);
        SelectNode(path, c.node);
        EXPECT_EQ(path.DeleteSelectedNodes(FALSE), 1);
        EXPECT_EQ(Nodes(path), c.nodes);
        if (c.node == 1) {
            // Two curves merged keep the outer control points.
            const Seg merged = Segments(path)[0];
            EXPECT_EQ(P(merged.c1), (XY{10, 30}));
            EXPECT_EQ(P(merged.c2), (XY{90, -30}));
        }
    }
    CNodePath single;
    single.AppendLine({0, 0}, {10, 10});
    SelectNode(single, 0);
    SelectNode(single, 1);
    EXPECT_EQ(single.DeleteSelectedNodes(FALSE), 0);
    EXPECT_EQ(single.SegmentCount(), 1);
}

TEST(NodePathClose, AfterALineALineAfterACurveACurveThatContinuesBothEnds)
{
    CNodePath path;
    Build(path, {C({0, 0}, {0, 40}, {40, 60}, {80, 60}), L({80, 60}, {120, 0})});
    path.ClosePath();
    ASSERT_EQ(path.SegmentCount(), 3);
    EXPECT_TRUE(path.IsClosed());
    EXPECT_EQ(Segments(path)[2].kind, NODESEG_LINE);
    EXPECT_EQ(P(Segments(path)[2].end), (XY{0, 0}));

    // The last segment a curve, the first a line: c1 continues the last
    // node smoothly, c2 mirrors the first segment's middle.
    CNodePath curve;
    Build(curve, {L({0, 0}, {40, 0}), C({40, 0}, {60, 10}, {70, 30}, {60, 50})});
    curve.ClosePath();
    const Seg closing = Segments(curve)[2];
    EXPECT_EQ(closing.kind, NODESEG_CURVE);
    EXPECT_EQ(P(closing.c1), (XY{50, 70}));
    EXPECT_EQ(P(closing.c2), (XY{-20, 0}));
    EXPECT_EQ(P(closing.end), (XY{0, 0}));
}

TEST(NodePathClose, JoiningTheEndsMovesTheLastNodeButASingleLineStaysOpen)
{
    CNodePath line;
    line.AppendLine({0, 0}, {50, 50});
    line.JoinEnds(FALSE);
    EXPECT_FALSE(line.IsClosed());
    EXPECT_EQ(Nodes(line), (std::vector<XY>{{0, 0}, {50, 50}}));

    CNodePath path;
    Build(path, {L({0, 0}, {50, 0}), C({50, 0}, {60, 40}, {10, 50}, {5, 5})});
    SelectNode(path, 2);
    path.JoinEnds(FALSE);
    EXPECT_TRUE(path.IsClosed());
    EXPECT_EQ(path.SegmentCount(), 2);
    EXPECT_EQ(P(Segments(path)[1].end), (XY{0, 0}));
    EXPECT_EQ(P(Segments(path)[1].c2), (XY{5, 45}));
    // The joined node is selected on both of its sides.
    EXPECT_EQ(NodeSegment(NodeAt(path, 0))->bFlags[NODEPART_START], 1);
    EXPECT_EQ(NodeSegment(NodeAt(path, 1))->bFlags[NODEPART_END], 1);
    EXPECT_EQ(path.SelectedCount(), 1);
}

TEST(NodePathJoin, AnotherPathJoinedAtEitherEndTouchesAtTheMeetingNodes)
{
    // This path starts where the other starts: the other goes before it,
    // traversed backwards.
    CNodePath path;
    path.AppendLine({0, 0}, {100, 0});
    CNodePath other;
    Build(other, {L({0, 0}, {0, 50}), C({0, 50}, {0, 80}, {30, 100}, {60, 100})});
    path.JoinPath(TRUE, TRUE, other);
    EXPECT_EQ(Nodes(path), (std::vector<XY>{{60, 100}, {0, 50}, {0, 0}, {100, 0}}));
    EXPECT_EQ(P(Segments(path)[0].c1), (XY{30, 100}));
    // Appended after this path's end, reversed first.
    CNodePath tail;
    tail.AppendLine({100, 0}, {200, 0});
    CNodePath ending;
    ending.AppendLine({300, 0}, {200, 0});
    tail.JoinPath(FALSE, FALSE, ending);
    EXPECT_EQ(Nodes(tail), (std::vector<XY>{{100, 0}, {200, 0}, {300, 0}}));
    EXPECT_EQ(ending.SegmentCount(), 1) << "the other path stays whole";
}

// ---- hit tests -----------------------------------------------------------------------------------

TEST(NodePathHits, ANodeWinsOverAControlPointAndOverTheCurve)
{
    TenMapper mapper; // a pixel is ten document units
    CNodePath path;
    Build(path, {C({0, 0}, {30, 20}, {400, 300}, {500, 0}), C({500, 0}, {600, -300}, {900, -300}, {1000, 0})});
    SelectNode(path, 0);
    dsDListNode* node = nullptr;
    int part = -1;
    // (3, 2) is within 5 pixels of the first node and of its shown control.
    ASSERT_EQ(path.HitPart(POINT{3, 2}, &mapper, &node, &part), 1);
    EXPECT_EQ(part, NODEPART_START);
    EXPECT_EQ(node, NodeAt(path, 0));
    ASSERT_EQ(path.HitPart(POINT{40, 30}, &mapper, &node, &part), 1);
    EXPECT_EQ(part, NODEPART_CONTROL2);
    EXPECT_EQ(path.HitTest(POINT{50, 0}, &mapper), 4);
    EXPECT_EQ(path.HitTest(POINT{40, 30}, &mapper), 3);
    EXPECT_EQ(path.HitTest(POINT{75, -22}, &mapper), 2);
    EXPECT_EQ(path.HitTest(POINT{75, 40}, &mapper), 0);
    // While another path holds selected nodes too, controls are not hit.
    path.SetListSelectedCount(2);
    EXPECT_EQ(path.HitPart(POINT{40, 30}, &mapper, &node, &part), 0);
    EXPECT_EQ(path.IsOverMark(POINT{40, 30}, &mapper), 0);
    EXPECT_EQ(path.IsOverMark(POINT{98, 2}, &mapper), 1);
}

TEST(NodePathHits, AClickTogglesTheNodeAndABandSelectsTheNodesInside)
{
    TenMapper mapper;
    CNodePath path;
    Build(path, {L({0, 0}, {500, 0}), L({500, 0}, {500, 500}), L({500, 500}, {0, 500})});
    POINT at{};
    EXPECT_EQ(path.ClickSelect(POINT{49, 1}, &mapper, 0, &at), 1);
    EXPECT_EQ(P(at), (XY{500, 0}));
    EXPECT_EQ(path.SelectedCount(), 1);
    EXPECT_EQ(path.ClickSelect(POINT{49, 1}, &mapper, 0, &at), 1);
    EXPECT_EQ(path.SelectedCount(), 0);
    EXPECT_EQ(path.ClickSelect(POINT{25, 25}, &mapper, 0, &at), 0);
    EXPECT_EQ(path.SelectInRect(RECT{0, 0, 500, 500}, 0), 1);
    EXPECT_EQ(path.SelectedCount(), 4);
    path.DeselectAll();
    EXPECT_EQ(path.SelectInRect(RECT{400, 400, 600, 600}, 0), 1);
    EXPECT_EQ(path.SelectedCount(), 1);
}

TEST(NodePathHits, AnOpenEndWithinTheToleranceOfAnotherPathIsAJoinTarget)
{
    CNodePath a, b, closed;
    a.AppendLine({0, 0}, {100, 0});
    b.AppendLine({300, 300}, {200, 0});
    closed.AppendLine({104, 0}, {150, 50});
    closed.AppendLine({150, 50}, {104, 0});
    closed.AppendLine({104, 0}, {104, 0});
    closed.SetClosed(TRUE);
    dsDList* paths = dsDListCreate();
    for (CNodePath* p : {&a, &closed, &b}) dsDListAdd(paths, nullptr, 0, reinterpret_cast<ULONG_PTR>(p));
    dsDListNode* listNode = nullptr;
    CNodePath* found = nullptr;
    tagNODESEGMENT* segment = nullptr;
    POINT point{};
    int isStart = -1;
    EXPECT_EQ(a.FindJoinTarget(POINT{204, -4}, 5, paths, &listNode, &found, &segment, &point, &isStart), 1);
    EXPECT_EQ(found, &b);
    EXPECT_EQ(isStart, 0);
    EXPECT_EQ(P(point), (XY{200, 0}));
    EXPECT_EQ(a.FindJoinTarget(POINT{104, 0}, 5, paths, &listNode, &found, &segment, &point, &isStart), 0)
        << "closed paths and this path's own ends are left out";
    dsDListDelete(paths);
}

} // namespace node_path_test
