// The freehand tool as the drawing application runs it: started by toolbox
// item 4 with curve entry 4, driven by mouse messages on a real view of a
// real document; each stroke becomes one curve object in its own undo step.
#include "document_view_fixture.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "ktools/freehand_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {

using namespace kttest;

// Strokes are sent as mouse messages to the view, and the curves they leave are read back from the
// selected records. The fixture puts a style tool and a listener for pointer notices on the host,
// activates the window and invokes the toolbox item, in that order, so that the listener is in
// place before the freehand tool starts. While a stroke is held open, the tool's point count shows
// what has been buffered; after the release, LineOf unpacks the points, types and closed flag. The
// settings object is shared by the tests, so SetUp writes the precision anew.
kmftest::SettingsValues g_settings;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_settings));

// Settings item that governs how closely the curve follows the stroke: a smaller value gives more
// points.
constexpr int kPrecisionItem = 38;

// Notes the pointer notices (300, 301) from the head of the host's list.
class PointerNotices final : public StaticTool {
public:
    std::vector<int> events;
    STDMETHODIMP OnEvent(IMorTool*, int event, void*) override
    {
        if (event == TOOLEV_INIT) return S_OK;
        if (event == TOOLEV_GIVE_POINTER || event == TOOLEV_TAKE_POINTER) events.push_back(event);
        // S_FALSE lets the notice travel on, so listening does not change what the other tools
        // receive.
        return S_FALSE;
    }
};

class FreehandTool : public DocumentViewTest {
protected:
    void SetUp() override
    {
        DocumentViewTest::SetUp();
        // Set for each test, because the last value written by the precision test would otherwise
        // carry over.
        g_settings.values[kPrecisionItem] = 4;
        ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
        // TRUE places the listener ahead of the tools already on the host, so none of them can
        // take a notice before it is noted.
        ASSERT_EQ(host->StartTool(&notices, nullptr, nullptr, nullptr, TRUE, nullptr), S_OK);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        // The item's value selects the entry and has to be in place before the item is invoked.
        values.values[4] = 4;
        ui->InvokeItem(bar, 4);
        Settle();
        ASSERT_NE(Tool(), nullptr) << "curve entry 4 starts the freehand tool";
    }
    void TearDown() override
    {
        if (host) {
            // Both tools are members of the fixture and known to the host by address, so they must
            // be off the host before the fixture is destroyed. The host is tested for null in case
            // SetUp stopped early.
            host->RemoveToolByKey(&notices);
            host->RemoveToolByKey(&styles);
        }
        if (window) SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        DocumentViewTest::TearDown();
    }
    // The freehand tool the main tool started on the host; the test's copy
    // of the class and the module's are one definition.
    CFreehandTool* Tool()
    {
        // The host gives a position that may lie anywhere in its tool list, so the search first
        // walks back to the head and then forward over the whole list. The result is null when no
        // freehand tool is running.
        void* position = nullptr;
        if (host->GetCurrentValue(&position) != S_OK || !position) return nullptr;
        auto* first = static_cast<dsDListNode*>(position);
        for (dsDListNode* n = first; n; n = dsDListPrev(n, nullptr)) first = n;
        for (dsDListNode* n = first; n; n = dsDListNext(n, nullptr)) {
            auto* t = reinterpret_cast<IMorTool*>(dsDListData(n));
            // The type names are compared as text, which still matches when the module and the
            // test each have their own type_info object for the class.
            if (std::strcmp(typeid(*t).name(), typeid(CFreehandTool).name()) == 0)
                return static_cast<CFreehandTool*>(t);
        }
        return nullptr;
    }
    void Mouse(UINT message, POINT p)
    {
        // The release carries no button flag, since Windows reports the buttons as they are after
        // the event.
        DocumentViewTest::Mouse(message, p.x, p.y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    }
    // A stroke through the points, pressed at the first, released at the last.
    void Stroke(const std::vector<POINT>& points, bool release = true)
    {
        // The list must not be empty. With release false the button stays down so that the caller
        // can look at the buffer, and the caller then has to end the stroke.
        Mouse(WM_MOUSEMOVE, points.front());
        Mouse(WM_LBUTTONDOWN, points.front());
        for (size_t i = 1; i < points.size(); ++i) Mouse(WM_MOUSEMOVE, points[i]);
        if (release) Mouse(WM_LBUTTONUP, points.back());
        Settle();
    }
    // A circle round (cx, cy), from its rightmost point, steps points.
    static std::vector<POINT> Circle(int cx, int cy, int r, int steps, double turns = 1.0)
    {
        std::vector<POINT> out;
        // Both ends are included, so steps of 90 give 91 points. As y grows downwards, the circle
        // runs clockwise on the screen.
        for (int i = 0; i <= steps; ++i) {
            const double a = turns * 2 * M_PI * i / steps;
            out.push_back(POINT{cx + static_cast<LONG>(std::lround(r * std::cos(a))),
                                cy + static_cast<LONG>(std::lround(r * std::sin(a)))});
        }
        return out;
    }
    // The outline record's pack: points and types of line 0 and its closed flag.
    struct Line {
        std::vector<POINT> points;
        std::vector<INT> types;
        INT closed = 0;
    };
    // Takes the record by value because the pack functions need writable memory.
    static Line LineOf(Record record)
    {
        Line line;
        auto* pack = reinterpret_cast<tagMEGAPACK*>(record.bytes.data() + 68);
        // The pack follows the first 68 bytes of the record. An invalid pack, or one without
        // exactly one line, gives an empty Line, which the size checks in the tests then catch.
        if (!mpplMegaPackValidateBlock(pack, record.bytes.size() - 68) || pack->nLines != 1) return line;
        const int n = mpplMegaPackLine(pack, 0)->nPoints;
        line.points.assign(mpplMegaPackLinePoints(pack, 0), mpplMegaPackLinePoints(pack, 0) + n);
        line.types.assign(mpplMegaPackLineTypes(pack, 0), mpplMegaPackLineTypes(pack, 0) + n);
        line.closed = mpplMegaPackLine(pack, 0)->bClosed;
        return line;
    }

    CurrentStyles styles;
    PointerNotices notices;
};

TEST_F(FreehandTool, AStrokeBecomesOneCurveWhoseFrameIsItsBoxAndAReturnCloses)
{
    ASSERT_NE(Tool(), nullptr);
    // An open wave.
    std::vector<POINT> wave;
    // 81 points whose ends lie 320 pixels apart, far too distant to be closed.
    for (int x = 40; x <= 360; x += 4)
        wave.push_back(POINT{x, 80 + static_cast<LONG>(std::lround(30 * std::sin(x / 25.0)))});
    Stroke(wave);
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, static_cast<DWORD>(OBJREC_OUTLINE));
    EXPECT_EQ(UndoName(), "Create Freehand");
    const Line open = LineOf(made[0]);
    // Asserted, because the lines below read the first point and the last type.
    ASSERT_GE(open.points.size(), 4u);
    EXPECT_EQ(open.closed, 0);
    EXPECT_EQ(open.types.back(), 100);
    // The frame is the box of the curve's points.
    RECT box{open.points[0].x, open.points[0].y, open.points[0].x, open.points[0].y};
    for (POINT p : open.points) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    const tagMOROBJFRAME& frame = made[0].frame();
    EXPECT_EQ(frame.nRefWidth, box.right - box.left);
    EXPECT_EQ(frame.nRefHeight, box.bottom - box.top);
    EXPECT_EQ(frame.pt[0].x, box.left);
    EXPECT_EQ(frame.pt[0].y, box.top);
    EXPECT_EQ(frame.pt[2].x, box.right);
    EXPECT_EQ(frame.pt[2].y, box.bottom);

    // A circle that ends within 5 pixels of its start is closed.
    std::vector<POINT> round = Circle(200, 200, 60, 90, 0.99);
    // The last point is at 0.99 of a turn, 356.4 degrees, which rounds to (260, 196). The start is
    // (260, 200), so the gap is 4 pixels and the curve closes.
    Stroke(round);
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const Line closed = LineOf(made[0]);
    EXPECT_EQ(closed.closed, 1);
    Screen().save(ScreenshotDir() + QStringLiteral("/freehand_drawn.png"));

    // Each stroke its own step.
    EXPECT_EQ(undo->Undo(), S_OK);
    // The wave's step is now on top and has the same name; only the second undo uncovers a
    // different one.
    EXPECT_EQ(UndoName(), "Create Freehand");
    EXPECT_EQ(undo->Undo(), S_OK);
    EXPECT_NE(UndoName(), "Create Freehand");
}

TEST_F(FreehandTool, AClickOrAStrokeOnOnePointCreatesNothing)
{
    const std::string before = UndoName();
    Stroke({{100, 100}, {100, 100}});
    Stroke({{150, 100}, {150, 100}, {150, 100}, {150, 100}});
    EXPECT_TRUE(Selected().empty());
    // An unchanged name shows that no empty undo step was left behind either.
    EXPECT_EQ(UndoName(), before);
    EXPECT_EQ(Tool()->PointCount(), 0);
}

TEST_F(FreehandTool, MovesToTheSamePointAddNothingAndPointsPastTheLimitAreDropped)
{
    CFreehandTool* tool = Tool();
    ASSERT_NE(tool, nullptr);
    Stroke({{50, 50}, {60, 50}, {60, 50}, {60, 50}, {70, 55}}, false);
    // Of five points sent, the two repeats of (60, 50) are dropped, which leaves (50, 50), (60,
    // 50) and (70, 55).
    EXPECT_EQ(tool->PointCount(), 3);
    Mouse(WM_LBUTTONUP, POINT{70, 55});
    Settle();
    // A long scribble: the buffer stops at its limit, the stroke still
    // becomes a curve.
    std::vector<POINT> scribble;
    // Rows of 350 points run left to right and back in turn, 30 pixels apart. Neighbours always
    // differ, for example (369, 20) and then (370, 50) at the first turn, so no point is lost as a
    // repeat and the limit alone stops the count.
    for (int i = 0; i < 3000; ++i) {
        const int row = i / 350;
        scribble.push_back(POINT{row % 2 ? 370 - i % 350 : 20 + i % 350, 20 + 30 * row});
    }
    Stroke(scribble, false);
    EXPECT_EQ(tool->PointCount(), FREEHAND_MAX_POINTS);
    Mouse(WM_LBUTTONUP, scribble.back());
    Settle();
    EXPECT_EQ(Selected().size(), 1u);
    // The finished stroke empties the buffer for the next one.
    EXPECT_EQ(tool->PointCount(), 0);
}

TEST_F(FreehandTool, EscapeCancelsTheStrokeAndGivesThePointerBackOnce)
{
    notices.events.clear();
    Stroke({{50, 50}, {80, 70}, {120, 90}, {150, 130}}, false);
    // One notice for the whole stroke, however many moves follow the press.
    EXPECT_EQ(notices.events, (std::vector<int>{TOOLEV_TAKE_POINTER}));
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    // The button still comes up after Escape; this must neither create a curve nor give the
    // pointer back a second time.
    Mouse(WM_LBUTTONUP, POINT{150, 130});
    Settle();
    EXPECT_EQ(notices.events, (std::vector<int>{TOOLEV_TAKE_POINTER, TOOLEV_GIVE_POINTER}));
    EXPECT_TRUE(Selected().empty());
    // A finished stroke pairs them too.
    notices.events.clear();
    Stroke({{50, 50}, {80, 70}, {120, 90}, {150, 130}});
    EXPECT_EQ(notices.events, (std::vector<int>{TOOLEV_TAKE_POINTER, TOOLEV_GIVE_POINTER}));
}

TEST_F(FreehandTool, ALargerPrecisionGivesFewerSegments)
{
    std::vector<POINT> wave;
    // A slow wave of 60 pixels carries a fast one of 20, so there is fine detail for a coarse
    // precision to smooth away.
    for (int x = 20; x <= 380; x += 3)
        wave.push_back(
            POINT{x, 150 + static_cast<LONG>(std::lround(60 * std::sin(x / 30.0) + 20 * std::sin(x / 7.0)))});
    // Starting from 0 also makes the first round fail if LineOf returns an empty line.
    size_t previous = 0;
    // From coarse to fine, so the number of points has to grow each time. The same running tool
    // draws all three strokes, so a changed setting must take effect at the next stroke.
    for (int precision : {20, 6, 1}) {
        SCOPED_TRACE(precision);
        g_settings.values[kPrecisionItem] = precision;
        Stroke(wave);
        const std::vector<Record> made = Selected();
        ASSERT_EQ(made.size(), 1u);
        const size_t points = LineOf(made[0]).points.size();
        EXPECT_GT(points, previous);
        previous = points;
    }
}

} // namespace
