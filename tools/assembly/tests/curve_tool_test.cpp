// The curve tool as the drawing application runs it: started by toolbox item
// 4 with curve entries 0-3, driven by mouse messages on a real view of a real
// document. Each committed segment writes the whole curve in its own undo
// step: the first as a new object, the later ones replacing it.
#include "document_view_fixture.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "ktools/curve_tool.h"
#include "ktools/node_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using namespace kttest;

kmftest::SettingsValues g_curveSettings;
[[maybe_unused]] ::testing::Environment* const g_curveApp =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_curveSettings));

using XY = std::pair<LONG, LONG>;

class CurveTool : public DocumentViewTest {
protected:
    void SetUp() override
    {
        DocumentViewTest::SetUp();
        ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        StartKind(0);
        ASSERT_NE(Tool(), nullptr) << "curve entry 0 starts the curve tool";
    }
    void TearDown() override
    {
        if (host) host->RemoveToolByKey(&styles);
        if (window) SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        DocumentViewTest::TearDown();
    }
    void StartKind(int kind)
    {
        values.values[4] = kind;
        ui->InvokeItem(bar, 4);
        Settle();
    }
    CCurveTool* Tool()
    {
        void* position = nullptr;
        if (host->GetCurrentValue(&position) != S_OK || !position) return nullptr;
        auto* first = static_cast<dsDListNode*>(position);
        for (dsDListNode* n = first; n; n = dsDListPrev(n, nullptr)) first = n;
        for (dsDListNode* n = first; n; n = dsDListNext(n, nullptr)) {
            auto* t = reinterpret_cast<IMorTool*>(dsDListData(n));
            if (std::strcmp(typeid(*t).name(), typeid(CCurveTool).name()) == 0) return static_cast<CCurveTool*>(t);
        }
        return nullptr;
    }
    void Mouse(UINT message, POINT p)
    {
        DocumentViewTest::Mouse(message, p.x, p.y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    }
    void Click(POINT p)
    {
        DocumentViewTest::Mouse(WM_MOUSEMOVE, p.x, p.y, 0);
        Mouse(WM_LBUTTONDOWN, p);
        Mouse(WM_LBUTTONUP, p);
        Settle();
    }
    // A press at from, moves in steps to to; released there unless told.
    void Drag(POINT from, POINT to, bool release = true)
    {
        DocumentViewTest::Mouse(WM_MOUSEMOVE, from.x, from.y, 0);
        Mouse(WM_LBUTTONDOWN, from);
        for (int i = 1; i <= 4; ++i)
            Mouse(WM_MOUSEMOVE, POINT{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
        if (release) Mouse(WM_LBUTTONUP, to);
        Settle();
    }
    void Escape()
    {
        SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
        Settle();
    }
    // A view pixel in document units, snapped as the document snaps.
    XY Doc(POINT p)
    {
        IMorMapper* mapper = nullptr;
        POINT at = p, out = p;
        if (SUCCEEDED(view->GetDefaultMapper(&mapper)) && mapper) {
            mapper->MapPoints(&p, &at, 1, nullptr, nullptr, MAPF_INVERSE);
            out = at;
            if (document->SnapPoint(mapper, 1, &at, &out, nullptr, 0) != S_OK) out = at;
            mapper->Release();
        }
        return XY(out.x, out.y);
    }
    // The window shows the picture alone (no tool mark) round each point. The
    // select tool marks the selected curve (its first node, its handles), so
    // the points asked about lie clear of those.
    bool NoMarksAround(const std::vector<POINT>& points)
    {
        const QImage screen = Screen(), buffer = Buffer();
        for (POINT p : points)
            for (int y = p.y - 6; y <= p.y + 6; ++y)
                for (int x = p.x - 6; x <= p.x + 6; ++x)
                    if (screen.pixel(x, y) != buffer.pixel(x, y)) return false;
        return true;
    }
    struct Line {
        std::vector<XY> points;
        std::vector<INT> types;
        INT closed = -1;
    };
    // Line 0 of the selected curve's pack.
    Line Curve()
    {
        Line line;
        const std::vector<Record> made = Selected();
        if (made.size() != 1 || made[0].head().dwKind != static_cast<DWORD>(OBJREC_OUTLINE)) return line;
        Record record = made[0];
        auto* pack = reinterpret_cast<tagMEGAPACK*>(record.bytes.data() + 68);
        if (!mpplMegaPackValidateBlock(pack, record.bytes.size() - 68) || pack->nLines != 1) return line;
        const int n = mpplMegaPackLine(pack, 0)->nPoints;
        for (int i = 0; i < n; ++i)
            line.points.emplace_back(mpplMegaPackLinePoints(pack, 0)[i].x, mpplMegaPackLinePoints(pack, 0)[i].y);
        line.types.assign(mpplMegaPackLineTypes(pack, 0), mpplMegaPackLineTypes(pack, 0) + n);
        line.closed = mpplMegaPackLine(pack, 0)->bClosed;
        return line;
    }

    CurrentStyles styles;
};

TEST_F(CurveTool, ClickClickDragGivesLineThenSmoothBezierAndANodeOnTheFirstCloses)
{
    const POINT a{60, 200}, b{160, 200}, c{260, 120}, handle{280, 120}, d{320, 220};
    Click(a);
    EXPECT_TRUE(Selected().empty()) << "the first node alone stores nothing";
    Click(b);
    Line line = Curve();
    EXPECT_EQ(line.points, (std::vector<XY>{Doc(a), Doc(b)}));
    EXPECT_EQ(line.types, (std::vector<INT>{1, 100}));
    EXPECT_EQ(UndoName(), "Create Curve");

    // A drag of 20 pixels from the new node makes it smooth: its incoming
    // handle mirrors the drag, the same object is updated.
    Drag(c, handle);
    line = Curve();
    const XY h = Doc(handle), at = Doc(c);
    const XY in(2 * at.first - h.first, 2 * at.second - h.second);
    EXPECT_EQ(line.points, (std::vector<XY>{Doc(a), Doc(b), Doc(b), in, at}));
    EXPECT_EQ(line.types, (std::vector<INT>{1, 2, 3, 4, 100}));
    EXPECT_EQ(line.closed, 0);
    // The frame is the box of every point, control points included.
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const tagMOROBJFRAME& frame = made[0].frame();
    LONG left = line.points[0].first, right = left, top = line.points[0].second, bottom = top;
    for (const XY& p : line.points) {
        left = std::min(left, p.first), right = std::max(right, p.first);
        top = std::min(top, p.second), bottom = std::max(bottom, p.second);
    }
    EXPECT_EQ(frame.nRefWidth, right - left);
    EXPECT_EQ(frame.nRefHeight, bottom - top);
    EXPECT_EQ(XY(frame.pt[0].x, frame.pt[0].y), XY(left, top));
    EXPECT_EQ(XY(frame.pt[2].x, frame.pt[2].y), XY(right, bottom));

    // Mid-curve: the committed nodes as marks, the next segment as feedback.
    Drag(d, POINT{d.x + 30, d.y + 20}, false);
    EXPECT_NE(Screen(), Buffer()) << "marks and feedback over the picture";
    Screen().save(ScreenshotDir() + QStringLiteral("/curve_drawing.png"));
    Mouse(WM_LBUTTONUP, POINT{d.x + 30, d.y + 20});
    Settle();
    ASSERT_EQ(Curve().types.size(), 8u) << "the next segment leaves C along the drag, a Bezier";

    // A press within 5 pixels of the first node closes the curve on it.
    Click(POINT{a.x + 3, a.y - 2});
    line = Curve();
    EXPECT_EQ(line.closed, 1);
    EXPECT_EQ(line.points.back(), Doc(a));
    EXPECT_TRUE(Tool()->IsIdle());
    EXPECT_TRUE(NoMarksAround({b, c, d, POINT{d.x + 15, d.y + 10}})) << "no mark is left behind";
    Screen().save(ScreenshotDir() + QStringLiteral("/curve_drawn.png"));

    // Four commits, four steps.
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(UndoName(), "Create Curve");
        EXPECT_EQ(undo->Undo(), S_OK);
        Settle();
    }
    EXPECT_NE(UndoName(), "Create Curve");
}

TEST_F(CurveTool, NinePixelsFromANewNodeKeepALineTenMakeABezier)
{
    const struct {
        int pixels;
        std::vector<INT> types;
    } cases[] = {{9, {1, 100}}, {10, {2, 3, 4, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        Click(POINT{50, 100});
        Drag(POINT{200, 100}, POINT{200 + c.pixels, 100});
        EXPECT_EQ(Curve().types, c.types);
        Escape();
        EXPECT_TRUE(Tool()->IsIdle());
    }
}

TEST_F(CurveTool, AClickOnTheLastNodeAddsNothingAndSingleSegmentKindsEndAfterOne)
{
    Click(POINT{50, 50});
    Click(POINT{150, 50});
    Click(POINT{150, 50}); // as the second click of a double click
    EXPECT_EQ(Curve().points.size(), 2u);
    EXPECT_FALSE(Tool()->IsIdle());
    Escape();

    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        StartKind(kind);
        ASSERT_NE(Tool(), nullptr);
        if (kind == 2) {
            Click(POINT{50, 150});
            Click(POINT{150, 150});
        } else {
            Drag(POINT{50, 150}, POINT{150, 150});
        }
        EXPECT_EQ(Curve().points, (std::vector<XY>{Doc({50, 150}), Doc({150, 150})}));
        EXPECT_TRUE(Tool()->IsIdle());
        // The next press starts a new object.
        if (kind == 2) {
            Click(POINT{50, 250});
            Click(POINT{150, 250});
        } else {
            Drag(POINT{50, 250}, POINT{150, 250});
        }
        EXPECT_EQ(Curve().points, (std::vector<XY>{Doc({50, 250}), Doc({150, 250})}));
        EXPECT_EQ(undo->Undo(), S_OK);
        Settle();
        EXPECT_EQ(UndoName(), "Create Curve") << "the first object's step is still there";
    }
}

TEST_F(CurveTool, EscapeCancelsTheDragThenAbandonsTheCurveAndAnUndoAbandonsIt)
{
    Click(POINT{50, 50});
    Click(POINT{150, 50});
    Drag(POINT{250, 80}, POINT{280, 120}, false);
    Escape();
    Mouse(WM_LBUTTONUP, POINT{280, 120});
    Settle();
    EXPECT_EQ(Curve().points.size(), 2u) << "only the drag was cancelled";
    EXPECT_FALSE(Tool()->IsIdle());
    Escape();
    EXPECT_TRUE(Tool()->IsIdle());
    EXPECT_EQ(Tool()->NodeList()->m_nPathCount, 0);
    EXPECT_EQ(UndoName(), "Create Curve") << "the stored segment stays";
    EXPECT_TRUE(NoMarksAround({{250, 80}, {265, 100}, {280, 120}}));

    Click(POINT{50, 200});
    Click(POINT{150, 200});
    EXPECT_FALSE(Tool()->IsIdle());
    EXPECT_EQ(undo->Undo(), S_OK);
    Settle();
    EXPECT_TRUE(Tool()->IsIdle());
    EXPECT_EQ(Tool()->NodeList()->m_nPathCount, 0);
}

TEST_F(CurveTool, WithConnectAPressOnAnOpenEndContinuesThatCurve)
{
    const POINT a{60, 60}, b{160, 60}, c{160, 160}, d{60, 160};
    const struct {
        const char* end;
        POINT press;
        std::vector<XY> result;
    } cases[] = {{"the last node", b, {Doc(a), Doc(b), Doc(c)}}, {"the first node", a, {Doc(b), Doc(a), Doc(d)}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.end);
        ui->SetItemState(bar, 39, 0, 0); // "Connect to Existing" off while the curve is made
        Click(a);
        Click(b);
        Escape();
        ui->SetItemState(bar, 39, 1 | 4, 0);
        Click(k.press);
        EXPECT_FALSE(Tool()->IsIdle()) << "the curve's end is taken";
        Click(k.press.x == b.x ? c : d);
        EXPECT_EQ(Curve().points, k.result) << "the curve itself is updated";
        EXPECT_EQ(UndoName(), "Create Curve");
        Escape();
        ASSERT_EQ(undo->Undo(), S_OK);
        ASSERT_EQ(undo->Undo(), S_OK);
        Settle();
    }
}

TEST_F(CurveTool, ShiftDuringAHandleDragMovesTheNodeAndKeepsTheHandlesOffset)
{
    const POINT a{60, 100}, b{200, 100}, handle{230, 100}, moved{230, 140};
    Click(a);
    Drag(b, handle, false);
    Modifier(Qt::Key_Shift, true);
    Mouse(WM_MOUSEMOVE, moved);
    Mouse(WM_LBUTTONUP, moved);
    Settle();
    Modifier(Qt::Key_Shift, false);
    const XY h = Doc(handle), e0 = Doc(b), s = Doc(moved);
    const XY node(s.first - (h.first - e0.first), s.second - (h.second - e0.second));
    const Line line = Curve();
    ASSERT_EQ(line.types, (std::vector<INT>{2, 3, 4, 100}));
    EXPECT_EQ(line.points[3], node) << "the node follows the pointer";
    EXPECT_EQ(line.points[2], XY(2 * node.first - s.first, 2 * node.second - s.second))
        << "the handle keeps its offset";
}

// While a curve is drawn the select tool keeps the marks of the selection
// (the curve itself) off the window; they come back when the curve ends.
TEST_F(CurveTool, TheSelectionMarksStayHiddenWhileACurveIsDrawn)
{
    const POINT a{60, 100}, b{160, 200}, c{260, 100};
    Click(a);
    Click(b);
    Click(c);
    ASSERT_EQ(Selected().size(), 1u) << "the stored curve is the selection";
    // The lower corners of its box, off the path: where scale handles go.
    const std::vector<POINT> corners{{a.x, b.y}, {c.x, b.y}};
    EXPECT_TRUE(NoMarksAround(corners));
    Escape();
    EXPECT_TRUE(Tool()->IsIdle());
    for (POINT corner : corners) EXPECT_FALSE(NoMarksAround({corner})) << "the handles are back";
}

// Shift between segments, or item 40, makes the next node sharp: the next
// drag sets only the last node's outgoing handle and commits nothing; the
// following click ends a Bezier that leaves the node along that handle.
TEST_F(CurveTool, SharpNextShapesOnlyTheLastNodesOutgoingHandle)
{
    const POINT a{60, 200}, b{160, 200}, handle{200, 130}, d{300, 220};
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Shift" : "item 40");
        Click(a);
        Click(b);
        EXPECT_EQ(State(40) & 4, 4u) << "enabled while a curve is drawn";
        if (byKey) {
            Modifier(Qt::Key_Shift, true);
            Modifier(Qt::Key_Shift, false);
        } else {
            ui->InvokeItem(bar, 40);
            Settle();
        }
        EXPECT_EQ(State(40), 13u);
        Drag(b, handle);
        EXPECT_EQ(State(40), 12u) << "one drag only";
        EXPECT_EQ(Curve().types, (std::vector<INT>{1, 100})) << "the handle's drag commits nothing";
        Click(d);
        const Line line = Curve();
        EXPECT_EQ(line.types, (std::vector<INT>{1, 2, 3, 4, 100}));
        EXPECT_EQ(line.points, (std::vector<XY>{Doc(a), Doc(b), Doc(handle), Doc(d), Doc(d)}));
        Escape();
        EXPECT_TRUE(Tool()->IsIdle());
        for (int step = 0; step < 2; ++step) {
            EXPECT_EQ(UndoName(), "Create Curve");
            ASSERT_EQ(undo->Undo(), S_OK);
        }
        Settle();
    }
}

TEST_F(CurveTool, DraggedSegmentsRunToEachReleaseAndTheCloseCommandClosesThePath)
{
    StartKind(1);
    ASSERT_NE(Tool(), nullptr);
    const POINT a{60, 60}, b{200, 60}, c{200, 200};
    Drag(a, b);
    Drag(b, c);
    EXPECT_EQ(Curve().points, (std::vector<XY>{Doc(a), Doc(b), Doc(c)}));
    EXPECT_EQ(State(38) & 4, 4u) << "close curve is enabled while a curve is drawn";
    ui->InvokeItem(bar, 38);
    Settle();
    const Line line = Curve();
    EXPECT_EQ(line.closed, 1);
    EXPECT_TRUE(Tool()->IsIdle());
    EXPECT_EQ(State(38) & 4, 0u);
}

} // namespace
