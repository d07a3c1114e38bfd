// The node list: curves loaded from and stored to mega packs and
// poly-polylines, the node commands over several paths, breaking paths, and
// the node items of the document command bar.
#include "kmf/geometry/mega_ppline.h"
#include "ktools/node_list.h"
#include "tool_fakes.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using namespace tooltest;

// Named apart from the other sources of the test program's unity batches.
namespace node_list_test {

// One curve line as the tests write it. Points and types run in parallel and must have the same
// length, since Pack copies each array into room set aside by the number of points.
struct Line {
    std::vector<POINT> points;
    std::vector<INT> types;
    INT closed;
};

// Builds a mega pack from the lines; the caller frees it with mpplMegaPackFree.
tagMEGAPACK* Pack(const std::vector<Line>& lines)
{
    int total = 0;
    for (const Line& l : lines) total += static_cast<int>(l.points.size());
    // The pack is allocated once for all lines, so the sum of their points has to be known first:
    // 5 + 4 + 2 = 11 for kCurve.
    tagMEGAPACK* pack = mpplMegaPackAlloc(static_cast<int>(lines.size()), total);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int index = static_cast<int>(i);
        // A line's share of the points has to be assigned before its point and type arrays are
        // asked for and filled.
        mpplMegaPackAlloc_AssignPline(pack, index, static_cast<int>(lines[i].points.size()));
        std::memcpy(mpplMegaPackLinePoints(pack, index), lines[i].points.data(),
                    lines[i].points.size() * sizeof(POINT));
        std::memcpy(mpplMegaPackLineTypes(pack, index), lines[i].types.data(), lines[i].types.size() * sizeof(INT));
        mpplMegaPackLine(pack, index)->bClosed = lines[i].closed;
    }
    return pack;
}

using XY = std::pair<LONG, LONG>;

// Each path's nodes, start first.
std::vector<std::vector<XY>> PathNodes(const CNodeList& list)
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

// The index must be below the number of paths: past the last one the walk ends at null, and PathOf
// is called with that.
CNodePath* PathAt(const CNodeList& list, int index)
{
    dsDListNode* n = dsDListFirst(list.m_pPaths, nullptr);
    while (n && index-- > 0) n = dsDListNext(n, nullptr);
    return CNodeList::PathOf(n);
}

// Selects node i of a path (0 the first start; i the end of segment i - 1).
void Pick(CNodeList& list, int path, int i)
{
    // Each node but the last is picked as the start of segment i. The last one starts no segment
    // and is picked as the end of segment i - 1. Calls add up, so several nodes can be picked in
    // turn, and UpdateSelection then brings the path's own selection state up to date.
    CNodePath* p = PathAt(list, path);
    dsDListNode* n = dsDListFirst(p->Segments(), nullptr);
    for (int k = 0; k < (i < p->SegmentCount() ? i : i - 1); ++k) n = dsDListNext(n, nullptr);
    p->SelectPart(NodeSegment(n), n, i < p->SegmentCount() ? NODEPART_START : NODEPART_END);
    p->UpdateSelection();
}

// An open line that runs into a curve, a closed triangle, and a single open line with negative
// coordinates. In the first, the four points from (100, 0) to (200, 0) are one curve, so its nodes
// are (0, 0), (100, 0) and (200, 0).
const std::vector<Line> kCurve = {
    {{{0, 0}, {100, 0}, {120, 40}, {180, 40}, {200, 0}}, {1, 2, 3, 4, 100}, 0},
    {{{500, 500}, {600, 500}, {600, 600}, {500, 500}}, {1, 1, 1, 100}, 1},
    {{{-50, -50}, {-80, -90}}, {1, 100}, 0},
};

TEST(NodeListStore, AMegaPackAndAPolyPolylineComeBackAsTheyWereLoaded)
{
    tagMEGAPACK* pack = Pack(kCurve);
    CNodeList list;
    list.LoadFromMegaPack(pack);
    ASSERT_EQ(list.m_nPathCount, 3);
    EXPECT_TRUE(PathAt(list, 1)->IsClosed());
    ASSERT_EQ(list.CountPoints(), 11);
    // The caller provides the room: StoreToMegaPack fills a pack allocated for the list's own path
    // and point counts.
    tagMEGAPACK* stored = mpplMegaPackAlloc(list.m_nPathCount, list.CountPoints());
    list.StoreToMegaPack(stored);
    // The sizes have to agree before the bytes are compared, because the comparison reads cbSize
    // bytes from both packs.
    ASSERT_EQ(stored->cbSize, pack->cbSize);
    EXPECT_EQ(std::memcmp(stored, pack, pack->cbSize), 0);

    tagMEGAPPLINE lines{};
    // Unlike the mega pack, the lines arrive with arrays that the list allocated. They belong to
    // the caller, who deletes them below, each line's points and types first and the array of
    // lines last.
    list.StoreToPPLine(&lines);
    ASSERT_EQ(lines.nLines, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines.lpLines[i].nPoints, static_cast<int>(kCurve[i].points.size()));
        EXPECT_EQ(lines.lpLines[i].bClosed, kCurve[i].closed);
        EXPECT_EQ(std::vector<INT>(lines.lpLines[i].lpTypes, lines.lpLines[i].lpTypes + lines.lpLines[i].nPoints),
                  kCurve[i].types);
    }
    CNodeList again;
    again.LoadFromPPLine(&lines);
    EXPECT_EQ(PathNodes(again), PathNodes(list));
    for (int i = 0; i < lines.nLines; ++i) {
        delete[] lines.lpLines[i].lpPoints;
        delete[] lines.lpLines[i].lpTypes;
    }
    delete[] lines.lpLines;
    mpplMegaPackFree(stored);

    // A pack whose size does not match its lines loads nothing.
    pack->cbSize -= 4;
    // The list still holds three paths at this point, so a count of zero shows that the refused
    // load also drops the earlier contents.
    list.LoadFromMegaPack(pack);
    EXPECT_EQ(list.m_nPathCount, 0);
    mpplMegaPackFree(pack);
}

TEST(NodeListBounds, TheBoxOfACurveThroughTheOriginHoldsTheOrigin)
{
    CNodeList list;
    list.AddPath();
    list.AddLine({0, 0}, {5, 5});
    RECT box{};
    // The flag, not a box of zeros, says that nothing has been counted yet. Otherwise a real point
    // at (0, 0) could be taken for an empty box.
    BOOL empty = TRUE;
    list.UnionBounds(&box, &empty);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 5);
}

TEST(NodeListCommands, NodeCommandsActOnTheSelectedNodesOfEveryPath)
{
    tagMEGAPACK* pack = Pack(kCurve);
    CNodeList list;
    list.LoadFromMegaPack(pack);
    // The list keeps its own copy of the points, so the pack can go before the commands run.
    mpplMegaPackFree(pack);
    Pick(list, 0, 1);
    Pick(list, 2, 0);
    EXPECT_EQ(list.AddNodesToSelectedSegments(nullptr), 1);
    EXPECT_EQ(list.m_nSelectedCount, 2);
    // The node at (100, 0) starts the curve, which splits at t = 0.5: x = (100 + 3 * 120 + 3 * 180
    // + 200) / 8 = 150 and y = (0 + 3 * 40 + 3 * 40 + 0) / 8 = 30. The line of the third path
    // splits at its midpoint (-65, -70).
    EXPECT_EQ(PathNodes(list)[0], (std::vector<XY>{{0, 0}, {100, 0}, {150, 30}, {200, 0}}));
    EXPECT_EQ(PathNodes(list)[2], (std::vector<XY>{{-50, -50}, {-65, -70}, {-80, -90}}));
    EXPECT_EQ(list.SetNodeType(3), 0);

    // Deleting every node of the short path removes it from the list.
    list.DeselectAllNodes(nullptr);
    // The split gave this path a third node, so all of 0, 1 and 2 must be picked to empty it.
    Pick(list, 2, 0);
    Pick(list, 2, 1);
    Pick(list, 2, 2);
    EXPECT_EQ(list.DeleteSelectedNodes(nullptr, FALSE), 1);
    EXPECT_EQ(list.m_nPathCount, 2);
    EXPECT_EQ(PathNodes(list).size(), 2u);

    // The only path left never becomes empty unless the caller allows it.
    CNodeList single;
    single.AddPath();
    single.AddLine({0, 0}, {10, 0});
    single.SelectAllNodes(nullptr);
    // With FALSE the command reports no change and the path stays. The same selection is then
    // deleted with TRUE, which leaves the list without paths.
    EXPECT_EQ(single.DeleteSelectedNodes(nullptr, FALSE), 0);
    EXPECT_EQ(single.m_nPathCount, 1);
    EXPECT_EQ(single.DeleteSelectedNodes(nullptr, TRUE), 1);
    EXPECT_EQ(single.m_nPathCount, 0);
}

TEST(NodeListBreak, AnOpenPathBreaksIntoNewPathsAfterItAClosedOneOpensAtTheNode)
{
    CNodeList list;
    list.AddPath();
    // Four lines in a row, with nodes at x = 0, 10, 20, 30 and 40.
    for (int i = 0; i < 4; ++i) list.AddLine({i * 10, 0}, {i * 10 + 10, 0});
    list.AddPath();
    list.AddLine({0, 100}, {50, 100});
    list.AddLine({50, 100}, {50, 150});
    list.AddLine({50, 150}, {0, 100});
    list.SetCurrentClosed(TRUE);
    Pick(list, 0, 0); // the first node breaks nothing
    EXPECT_EQ(list.BreakAtSelectedNodes(nullptr), 0);
    Pick(list, 0, 1);
    Pick(list, 0, 3);
    Pick(list, 1, 1);
    // Breaking at nodes 1 and 3 cuts the open path into pieces of one, two and one segments, which
    // take its place ahead of the second path. The closed path keeps its three segments and now
    // starts and ends at (50, 100), so the list holds 3 + 1 = 4 paths.
    EXPECT_EQ(list.BreakAtSelectedNodes(nullptr), 1);
    EXPECT_EQ(list.m_nSelectedCount, 0);
    ASSERT_EQ(list.m_nPathCount, 4);
    EXPECT_EQ(PathNodes(list), (std::vector<std::vector<XY>>{{{0, 0}, {10, 0}},
                                                             {{10, 0}, {20, 0}, {30, 0}},
                                                             {{30, 0}, {40, 0}},
                                                             {{50, 100}, {50, 150}, {0, 100}, {50, 100}}}));
    EXPECT_FALSE(PathAt(list, 3)->IsClosed());
}

TEST(NodeListCommandBar, TheNodeItemsFollowTheSelectionAndCloseCurveAnOpenPath)
{
    const int kItems[] = {41, 42, 43, 44, 45, 47, 48, 49};
    // Bit 4 of the value recorded for an item is read as enabled.
    const auto enabled = [](RecordingUIManager& ui, int item) { return (ui.bits[{1, item}] & 4) != 0; };
    RecordingUIManager ui;
    CNodeList list;
    list.AddPath();
    list.AddLine({0, 0}, {100, 0});
    list.AddCurve({100, 0}, {150, 0}, {200, 50}, {200, 100});
    list.UpdateCommandBar(&ui);
    for (int item : kItems) EXPECT_FALSE(enabled(ui, item)) << item;
    EXPECT_TRUE(enabled(ui, 38)) << "one open path closes";
    // The last item invoked is 46 plus the node type. With nothing selected the type is 0, which
    // gives 46 itself.
    EXPECT_EQ(ui.invoked.back(), (std::pair<int, int>{1, 46}));

    // One node between a line and a curve: the node type is marked, every
    // node item enabled.
    list.SelectInRect(RECT{90, -10, 110, 10}, 0);
    // The type is worked out before the bar is updated, because the item that the bar marks
    // depends on it.
    list.UpdateSingleNodeType();
    list.UpdateCommandBar(&ui);
    EXPECT_EQ(list.m_nSelectedCount, 1);
    EXPECT_EQ(ui.invoked.back(), (std::pair<int, int>{1, 46 + list.m_nSingleNodeType}));
    EXPECT_NE(list.m_nSingleNodeType, 0);
    for (int item : kItems) EXPECT_TRUE(enabled(ui, item)) << item;
    EXPECT_TRUE(enabled(ui, 38));

    // Closed, nothing selected: Close Curve goes off too.
    list.SetCurrentClosed(TRUE);
    // No separate update of the bar follows, so the deselection itself has to refresh the items
    // through the manager it is given.
    list.DeselectAllNodes(&ui);
    EXPECT_FALSE(enabled(ui, 38));
    for (int item : kItems) EXPECT_FALSE(enabled(ui, item)) << item;
    // The flag must be down again after the updates.
    EXPECT_EQ(list.m_bUpdatingCommandBar, 0);
}

TEST(NodeListSelection, ABandReplacesTheSelectionAndWithShiftAddsToIt)
{
    CNodeList list;
    list.AddPath();
    list.AddLine({0, 0}, {100, 0});
    list.AddPath();
    list.AddLine({0, 100}, {100, 100});
    EXPECT_EQ(list.SelectInRect(RECT{-10, -10, 10, 10}, 0), 1);
    EXPECT_EQ(list.m_nSelectedCount, 1);
    // The second band holds only the node at (100, 100) of the other path. With Shift the node at
    // (0, 0) stays selected, so the list counts two.
    EXPECT_EQ(list.SelectInRect(RECT{90, 90, 110, 110}, 1), 1);
    EXPECT_EQ(list.m_nSelectedCount, 2);
    // A path is also told how many nodes are selected in the whole list. This one holds a single
    // selected node but must know of both, since control points and the node type are for a lone
    // node.
    EXPECT_EQ(PathAt(list, 0)->ListSelectedCount(), 2);
    // Without Shift the same band drops the first path's node, although it lies outside the band.
    EXPECT_EQ(list.SelectInRect(RECT{90, 90, 110, 110}, 0), 1);
    EXPECT_EQ(list.m_nSelectedCount, 1);
}

TEST(NodeListHits, TheLastPathIsHitFirstAndAnEndNodeOfAnotherPathIsAJoinTarget)
{
    TenMapper mapper;
    CNodeList list;
    list.AddPath();
    list.AddLine({0, 0}, {500, 0});
    list.AddPath();
    list.AddLine({500, 0}, {500, 500});
    dsDListNode* pathNode = nullptr;
    dsDListNode* segmentNode = nullptr;
    int part = -1;
    // Pixel (50, 0) is (500, 0), where the first path ends and the second one starts. Both nodes
    // match, and the later path must win.
    ASSERT_EQ(list.HitTestParts(POINT{50, 0}, &mapper, &pathNode, &segmentNode, &part), 1);
    EXPECT_EQ(CNodeList::PathOf(pathNode), PathAt(list, 1));
    EXPECT_EQ(part, NODEPART_START);
    EXPECT_EQ(list.HitTest(POINT{25, 0}, &mapper), 1);
    EXPECT_EQ(list.HitTestParts(POINT{25, 25}, &mapper, &pathNode, &segmentNode, &part), 0);
    // A miss clears the path node left by the earlier hit, so that a caller does not go on with an
    // old one.
    EXPECT_EQ(pathNode, nullptr);

    CNodePath* found = nullptr;
    tagNODESEGMENT* segment = nullptr;
    int isStart = -1;
    // Here the point and the tolerance are in the same units as the nodes, with no mapper between.
    // (503, 498) is 3 and 2 units from the end at (500, 500). The path passed in is the one being
    // dragged, whose own ends do not count as targets.
    EXPECT_EQ(list.FindJoinTarget(POINT{503, 498}, 5, PathAt(list, 0), &found, &segment, &isStart), 1);
    EXPECT_EQ(found, PathAt(list, 1));
    EXPECT_EQ(isStart, 0);
    EXPECT_EQ(list.FindJoinTarget(POINT{250, 250}, 5, nullptr, &found, &segment, &isStart), 0);
    EXPECT_EQ(found, nullptr);
}

// The canvas as a picture for review, in $KV_SCREENSHOTS or the build's
// screenshots folder.
void SaveMarks(const std::vector<COLORREF>& pixels, const char* name)
{
    QImage image(MarksCanvas::kWidth, MarksCanvas::kHeight, QImage::Format_RGB32);
    for (int y = 0; y < MarksCanvas::kHeight; ++y)
        for (int x = 0; x < MarksCanvas::kWidth; ++x) {
            // COLORREF and QRgb keep red and blue in opposite places, so the colour is taken apart
            // and put together again.
            const COLORREF c = pixels[y * MarksCanvas::kWidth + x];
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    // A variable that is not set gives an empty string here, which leads to the default folder
    // next to the directory of the running test program, wherever the tests are started from.
    QString dir = QString::fromLocal8Bit(std::getenv("KV_SCREENSHOTS"));
    if (dir.isEmpty())
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
              QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.scaled(image.size() * 2).save(QDir(dir).filePath(QString::fromLatin1(name))));
}

TEST(NodeListMarks, AfterEachIncrementalUpdateTheMarksEqualAFullDrawing)
{
    TenMapper mapper; // a pixel is ten document units
    CNodeList list;
    list.AddPath(); // open: a curve, a line, a curve
    list.AddCurve({100, 1200}, {200, 300}, {500, 300}, {600, 1000});
    list.AddLine({600, 1000}, {900, 1000});
    list.AddCurve({900, 1000}, {1000, 400}, {1200, 400}, {1300, 900});
    list.AddPath(); // closed: two curves
    list.AddCurve({1500, 300}, {1900, 200}, {1900, 900}, {1600, 1000});
    list.AddCurve({1600, 1000}, {1300, 1100}, {1300, 400}, {1500, 300});
    list.SetCurrentClosed(TRUE);

    MarksCanvas incremental;
    const std::vector<COLORREF> white = incremental.Pixels();
    // The first full drawing is the base that the incremental updates build on. This canvas is not
    // cleared between the steps, so a mark left behind by one step would still show in the next
    // comparison.
    list.DrawNodes(nullptr, &mapper, incremental.dc);
    EXPECT_NE(incremental.Pixels(), white);

    struct Step {
        const char* what;
        RECT band;
        DWORD keys;
    };
    // The bands are in document units and reach one pixel to each side of the node they aim at.
    // The order matters: each step starts from the selection the previous one left, and the second
    // adds to it with Shift.
    const Step steps[] = {
        {"an inner node", {590, 990, 610, 1010}, 0},
        {"a node of the other path added", {1590, 990, 1610, 1010}, 1},
        {"the first node of the open path alone", {90, 1190, 110, 1210}, 0},
        {"its last node", {1290, 890, 1310, 910}, 0},
        {"every node", {0, 0, 2000, 1500}, 0},
        {"the closed path's first node", {1490, 290, 1510, 310}, 0},
        {"nothing", {-100, -100, -90, -90}, 0},
        {"the node between line and curve", {890, 990, 910, 1010}, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The old state has to be saved before the selection changes: the update needs it to take
        // away the marks that no longer apply.
        list.SaveMarkState();
        list.SelectInRect(step.band, step.keys);
        list.UpdateNodeMarks(nullptr, &mapper, incremental.dc);
        // A fresh canvas with one full drawing shows what the marks for this selection should look
        // like.
        MarksCanvas full;
        list.DrawNodes(nullptr, &mapper, full.dc);
        EXPECT_EQ(incremental.Pixels(), full.Pixels());
        if (&step == &steps[0]) {
            // One inner node selected: the control lines of the curve before
            // it, and the line that follows it as the active segment, three
            // pixels of green.
            const std::vector<COLORREF> pixels = incremental.Pixels();
            const auto at = [&](int x, int y) { return pixels[y * MarksCanvas::kWidth + x]; };
            // The line lies at y = 1000, which is pixel row 100, and column 75 is halfway between
            // its ends at 60 and 90, clear of the node marks.
            for (int y : {99, 100, 101}) EXPECT_EQ(at(75, y), RGB(0, 255, 0)) << y;
            for (int y : {97, 103}) EXPECT_EQ(at(75, y), RGB(255, 255, 255)) << y;
            SaveMarks(pixels, "node_marks_active_segment.png");
        }
    }
    // Drawn once more, every mark is gone.
    list.DrawNodes(nullptr, &mapper, incremental.dc);
    EXPECT_EQ(incremental.Pixels(), white);
}

} // namespace node_list_test
