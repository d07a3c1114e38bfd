// The blend edit tool through shaping mode on a real view: the active
// part's edit tool as a sub-tool on the host, clicks that switch the active
// part, the path's ends kept on the shapes' centres after a change of either,
// the path's outline while it is active, and the current styles and colours
// applied to the shapes.
#include "edit_tool_fixture.h"
#include "kedit/blend_edit_tool.h"
#include "kedit/curve_edit_tool.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "ktools/node_list.h"

#include <cmath>

namespace {

using namespace kttest;

// Shared by the application environment below and the tests. SetUp resets it before each test, so
// a test puts its values in afterwards, in its own body.
ShapeDialogs g_dialogs;
// Registered during static initialisation, before main runs the tests. GoogleTest takes ownership
// of the environment and deletes it, so the pointer is kept only to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

// The application's current styles: a fill of the colour given, or a
// gradient, and a pen.
class ApplicationStyles final : public StaticTool {
public:
    // The tests look for this same colour in the view's pixels, so a change here must be made in
    // their expected orange too.
    COLORREF fill = RGB(240, 120, 40);
    bool gradient = false;
    // Answers the start event and style queries; other events get S_FALSE. Kind 10 is answered
    // with a fill, solid or gradient by the flag, and kind 12 with a pen. The new style's id goes
    // back in the query's nAnswer.
    STDMETHODIMP OnEvent(IMorTool*, int event, void* data) override
    {
        if (event == TOOLEV_INIT) return S_OK;
        if (event != TOOLEV_STYLE_QUERY) return S_FALSE;
        auto* query = static_cast<tagEVSTYLEQUERYDATA*>(data);
        // Stays -1, meaning no style, when the query is of another kind.
        LONG id = -1;
        if (query->nKind == 10 && !gradient) {
            styleTransportSolidFill(&id, query->pDataTransfer, query->pContext, 0, fill, STYLEREC_FILL, FALSE);
        } else if (query->nKind == 10) {
            // Two different end colours, so that no single colour can stand for this fill.
            const tagFILLSTOP stops[2] = {{{1, RGB(255, 0, 0), 0}, 0.0f}, {{1, RGB(0, 0, 255), 0}, 1.0f}};
            styleTransportGradientFill(&id, query->pDataTransfer, query->pContext, 0, FILL_LINEAR, 0.5f, 0.5f, 0.0f, 16,
                                       2, stops, STYLEREC_FILL, FALSE);
        } else if (query->nKind == 12) {
            styleTransportSimpleSolidPen(&id, query->pDataTransfer, query->pContext, 0, 0, RGB(0, 120, 0), 0);
        }
        query->nAnswer = id;
        return S_OK;
    }
};

// Reads the first or last point of the pack's first line. The pack starts 68 bytes into the
// record, so the record must be longer than that: the unsigned subtraction would wrap otherwise. A
// pack the view refuses gives (0, 0).
POINT FirstOf(const Record& r, bool last = false)
{
    // DWORD storage keeps the copied pack aligned, and the record itself stays untouched. The size
    // is rounded up: 101 bytes of pack take (101 + 3) / 4 = 26 DWORDs.
    std::vector<DWORD> copy((r.bytes.size() - 68 + 3) / 4);
    std::memcpy(copy.data(), r.bytes.data() + 68, r.bytes.size() - 68);
    CMegaPackView view(reinterpret_cast<tagMEGAPACK*>(copy.data()));
    if (!view.ok()) return POINT{};
    const tagMEGAPLINE& l = view.get()->lpLines[0];
    return last ? l.lpPoints[l.nPoints - 1] : l.lpPoints[0];
}

// Unpacks the record as FirstOf does, but takes the centroid of the whole pack. The centre is (0,
// 0) if the pack cannot be viewed.
POINT CentreOf(const Record& r)
{
    std::vector<DWORD> copy((r.bytes.size() - 68 + 3) / 4);
    std::memcpy(copy.data(), r.bytes.data() + 68, r.bytes.size() - 68);
    CMegaPackView view(reinterpret_cast<tagMEGAPACK*>(copy.data()));
    POINT c{};
    if (view.ok()) GetCentroid(view.get(), &c, 0);
    return c;
}

class BlendEdit : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        g_dialogs.Reset();
        // The styles object is its own key on the host, and TearDown removes it by that key while
        // the fixture member still exists.
        ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no host.
        if (host) host->RemoveToolByKey(&styles);
        EditToolTest::TearDown();
    }
    std::vector<POINT> Square(int x, int y, int side)
    {
        // Corners are given in view pixels and turned into document units by Doc. Square(60, 80,
        // 40) has the corners (60, 80), (100, 80), (100, 120) and (60, 120).
        return {Doc(x, y), Doc(x + side, y), Doc(x + side, y + side), Doc(x, y + side)};
    }
    // A blend of two squares, entered through the start square.
    void Start(POINT a = {60, 80}, POINT b = {250, 180})
    {
        Add({test_docs::OutlineRecord({Square(a.x, a.y, 40)}, {true}, {{-1, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}}),
             test_docs::OutlineRecord({Square(b.x, b.y, 40)}, {true}, {{-1, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}})});
        // CreateBlend works on the selection, so both squares must be selected first.
        selection->SelectAll(1);
        ASSERT_EQ(selection->CreateBlend(3, 0), S_OK);
        Settle();
        // Inside the squares, away from their centres, where the path's end
        // nodes are.
        startAt = POINT{a.x + 8, a.y + 8};
        // By default the end square's centre is (270, 200) and this point is (258, 188), 12 pixels
        // off on each axis.
        endAt = POINT{b.x + 8, b.y + 8};
        EnterShaping(startAt);
        tool = ToolOfClass<CBlendEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    // The blend's members as the selection holds them: start, path, end.
    // The parts as the tool found them (kept: the tool may have ended).
    std::vector<Record> Parts()
    {
        // While the blend tool is still on the host, its part references are refreshed; after it
        // has ended, the last ones are resolved through the document instead. An object that
        // cannot be found gives an empty vector, hence the size checks in the tests.
        std::vector<Record> out;
        if (tool && ToolOfClass<CBlendEditTool>(host) == tool)
            for (int part = 0; part < 3; ++part) parts[part] = tool->PartData(part);
        for (int part = 0; part < 3; ++part) {
            IUnknown* unknown = nullptr;
            tagOBJECTDATA data = parts[part];
            if (document->GetObject(&data, &unknown) != S_OK || !unknown) return {};
            IMorObject* object = nullptr;
            unknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object));
            unknown->Release();
            // Size and data are asked for with the same arguments, so that the buffer fits what is
            // written.
            DWORD size = 0;
            object->GetDataSize(0, &size, TRUE);
            Record r;
            r.bytes.resize(size);
            object->GetData(0, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(r.bytes.data()), TRUE);
            object->Release();
            out.push_back(r);
        }
        return out;
    }
    // Refreshes the part references as Parts does, then asks the object itself for its fill; -1
    // means it has none.
    LONG FillOf(int part)
    {
        if (tool && ToolOfClass<CBlendEditTool>(host) == tool)
            for (int i = 0; i < 3; ++i) parts[i] = tool->PartData(i);
        IUnknown* unknown = nullptr;
        tagOBJECTDATA data = parts[part];
        document->GetObject(&data, &unknown);
        IMorObject* object = nullptr;
        unknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object));
        unknown->Release();
        LONG id = -1;
        object->GetStyleId(STYLEKIND_FILL, &id);
        object->Release();
        return id;
    }
    // The path and an end shape are both edited by this class, so finding one does not tell which;
    // IsHosted does.
    CCurveEditTool* SubTool() { return ToolOfClass<CCurveEditTool>(host); }
    void Click(POINT p)
    {
        Press(p);
        Release(p);
    }
    ApplicationStyles styles;
    CBlendEditTool* tool = nullptr;
    // Outlives the tool, so that parts can still be read after shaping mode has ended.
    tagOBJECTDATA parts[3]{};
    POINT startAt{}, endAt{};
};

TEST_F(BlendEdit, ThePathIsActiveAtTheStartWithAHostedCurveToolAndItsOutline)
{
    Start();
    EXPECT_EQ(tool->ActivePart(), CBlendEditTool::PART_PATH);
    // A curve edited on its own shows page 1, so the hosted curve tool has not put its page in
    // place of the blend's.
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 8);
    CCurveEditTool* sub = SubTool();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsHosted());
    // The path's outline runs between the centres, drawn over the view.
    const POINT mid{(startAt.x + endAt.x) / 2 + 12, (startAt.y + endAt.y) / 2 + 12};
    // For the default squares the middle is (68 + 258) / 2 + 12 = 175 and (88 + 188) / 2 + 12 =
    // 150, halfway between the centres (80, 100) and (270, 200).
    Screen().save(ScreenshotDir() + "/edit_blend_path.png");
    // The outline is drawn on the screen but not in the buffer, so the pixels that differ are the
    // marks.
    const std::vector<QPoint> marks = Differences(Screen(), Buffer());
    const auto near = [&](POINT p) {
        return std::any_of(marks.begin(), marks.end(),
                           [&](const QPoint& q) { return std::abs(q.x() - p.x) <= 1 && std::abs(q.y() - p.y) <= 1; });
    };
    EXPECT_TRUE(near(mid)) << "the path's outline";
    // The end shape clicked: its own edit tool replaces the curve tool, and
    // the outline goes.
    Click(endAt);
    EXPECT_EQ(tool->ActivePart(), CBlendEditTool::PART_END);
    sub = SubTool();
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->IsHosted()) << "the end shape's own edit tool";
    const std::vector<QPoint> after = Differences(Screen(), Buffer());
    EXPECT_FALSE(std::any_of(after.begin(), after.end(), [&](const QPoint& q) {
        return std::abs(q.x() - mid.x) <= 1 && std::abs(q.y() - mid.y) <= 1;
    }));
    void* key = tool->SubToolKey();
    Click(endAt);
    EXPECT_EQ(tool->SubToolKey(), key) << "a click on the active part changes nothing";
}

TEST_F(BlendEdit, MovingTheStartShapeStretchesThePathMovingThePathMovesBothShapes)
{
    // The arrow keys' step in document units, set after SetUp's reset and before the first nudge.
    g_dialogs.values[34] = 3000;
    Start();
    // The start shape active, all its nodes nudged right.
    Click(startAt);
    ASSERT_EQ(tool->ActivePart(), CBlendEditTool::PART_START);
    ViewCommand(EDITITEM_SELECT_ALL);
    // Taken after the click and the selection, so that the nudge alone separates the two readings.
    std::vector<Record> was = Parts();
    PressKey(VK_RIGHT);
    std::vector<Record> now = Parts();
    ASSERT_EQ(now.size(), 3u);
    const POINT c0 = CentreOf(now[0]);
    // Moving all the nodes alike moves the centroid by exactly the step. The path's end is fitted
    // to that centre and may be a unit off by rounding.
    EXPECT_EQ(c0.x, CentreOf(was[0]).x + 3000);
    EXPECT_NEAR(FirstOf(now[1]).x, c0.x, 1);
    EXPECT_NEAR(FirstOf(now[1]).y, c0.y, 1);
    EXPECT_EQ(FirstOf(now[1], true).x, FirstOf(was[1], true).x) << "the path's last point stays";
    EXPECT_EQ(FirstOf(now[1], true).y, FirstOf(was[1], true).y);

    // The path active, its nodes nudged down: both shapes follow its ends.
    ASSERT_EQ(tool->ActivatePart(CBlendEditTool::PART_PATH, TRUE), S_OK);
    Settle();
    ViewCommand(EDITITEM_SELECT_ALL);
    // Read afresh, because the first nudge has already changed the start shape and the path.
    was = Parts();
    PressKey(VK_DOWN);
    now = Parts();
    EXPECT_EQ(FirstOf(now[1]).y, FirstOf(was[1]).y + 3000);
    EXPECT_NEAR(CentreOf(now[0]).x, FirstOf(now[1]).x, 1);
    EXPECT_NEAR(CentreOf(now[0]).y, FirstOf(now[1]).y, 1);
    EXPECT_NEAR(CentreOf(now[2]).x, FirstOf(now[1], true).x, 1);
    EXPECT_NEAR(CentreOf(now[2]).y, FirstOf(now[1], true).y, 1);
}

TEST_F(BlendEdit, PathEndsOnOneLineStayFiniteWhenAShapeMovesAcrossIt)
{
    g_dialogs.values[34] = 2000;
    // The two squares side by side: the path is horizontal.
    Start(POINT{60, 120}, POINT{250, 120});
    // Both centres lie at y = 140, so the path has no height. A stretch by new height over old
    // would divide by zero here.
    Click(startAt);
    ASSERT_EQ(tool->ActivePart(), CBlendEditTool::PART_START);
    ViewCommand(EDITITEM_SELECT_ALL);
    PressKey(VK_UP);
    const std::vector<Record> now = Parts();
    ASSERT_EQ(now.size(), 3u);
    const POINT c0 = CentreOf(now[0]);
    const POINT f = FirstOf(now[1]), l = FirstOf(now[1], true);
    EXPECT_NEAR(f.x, c0.x, 1);
    EXPECT_NEAR(f.y, c0.y, 1) << "moved along the axis it cannot be stretched on";
    // A coordinate from an infinite or runaway factor would fall outside this bound.
    for (const POINT& p : {f, l}) {
        EXPECT_LT(std::abs(p.x), 100000000);
        EXPECT_LT(std::abs(p.y), 100000000);
    }
}

TEST_F(BlendEdit, AFillStyleWithThePathActiveChangesBothShapesInOneStep)
{
    Start();
    // Parts 0 and 2 are the shapes; part 1, the path, is passed over.
    const LONG before[2] = {FillOf(0), FillOf(2)};
    DocumentCommand(114, 0);
    EXPECT_EQ(UndoName(), "Fill Style");
    EXPECT_NE(FillOf(0), before[0]);
    EXPECT_NE(FillOf(2), before[1]);
    const QColor orange(240, 120, 40);
    EXPECT_EQ(Buffer().pixelColor(startAt.x, startAt.y), orange);
    EXPECT_EQ(Buffer().pixelColor(endAt.x, endAt.y), orange);
    // One undo must restore both shapes, which shows that the two changes form a single step.
    Undo();
    EXPECT_EQ(FillOf(0), before[0]);
    EXPECT_EQ(FillOf(2), before[1]);
}

TEST_F(BlendEdit, AFillThatIsNoSingleColourTakesTheShapesFillAwayAsAColour)
{
    Start();
    Click(endAt);
    ASSERT_EQ(tool->ActivePart(), CBlendEditTool::PART_END);
    // A single colour is given to the end shape.
    DocumentCommand(119, 0);
    EXPECT_EQ(UndoName(), "Fill Color");
    EXPECT_NE(FillOf(2), -1);
    const QColor orange(240, 120, 40);
    EXPECT_EQ(Buffer().pixelColor(endAt.x, endAt.y), orange);
    // A gradient has no colour to give: the fill goes.
    styles.gradient = true;
    // The same command as before; only the answer to the fill query differs now.
    DocumentCommand(119, 0);
    EXPECT_EQ(FillOf(2), -1);
}

TEST_F(BlendEdit, APersonsRoundIsTakenBackByOneUndo)
{
    g_dialogs.values[34] = 2500;
    Start();
    const std::vector<Record> was = Parts();
    ViewCommand(EDITITEM_SELECT_ALL);
    PressKey(VK_DOWN);
    EXPECT_EQ(UndoName(), "Shape Curve");
    const std::vector<Record> moved = Parts();
    ASSERT_EQ(moved.size(), 3u);
    // The path's nodes were nudged, yet the start shape's record has changed too, so the undo
    // below has more than the path to restore.
    EXPECT_NE(moved[0].bytes, was[0].bytes) << "the shapes followed the path";
    Type('1', "1");
    EXPECT_EQ(ToolOfClass<CBlendEditTool>(host), nullptr);
    Undo();
    // The tool has ended, so this reads through the references kept by the previous call.
    const std::vector<Record> back = Parts();
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i].bytes, was[i].bytes) << i;
}

} // namespace
