// The curve edit tool through shaping mode on a real view: the node
// commands of the node list, each one "Shape Curve" step, the deletion of
// the last path with the curve, the hosted tool's Break Node, Insert and the
// arrow keys' nudges.
#include "edit_tool_fixture.h"
#include "kedit/curve_edit_tool.h"
#include "kmf/geometry/mega_ppline.h"
#include "ktools/node_list.h"

namespace {

using namespace kttest;

ShapeDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

struct Line {
    std::vector<POINT> points;
    std::vector<INT> types;
    bool closed = false;
};

// The lines of a curve record's pack.
std::vector<Line> Lines(const Record& r)
{
    std::vector<Line> out;
    if (r.bytes.size() < 68 + sizeof(tagMEGAPACK)) return out;
    std::vector<DWORD> copy((r.bytes.size() - 68 + 3) / 4);
    std::memcpy(copy.data(), r.bytes.data() + 68, r.bytes.size() - 68);
    auto* pack = reinterpret_cast<tagMEGAPACK*>(copy.data());
    if (!mpplMegaPackValidateBlock(pack, r.bytes.size() - 68)) return out;
    CMegaPackView view(pack);
    if (!view.ok()) return out;
    for (int i = 0; i < view.get()->nLines; ++i) {
        const tagMEGAPLINE& l = view.get()->lpLines[i];
        out.push_back(Line{std::vector<POINT>(l.lpPoints, l.lpPoints + l.nPoints),
                           std::vector<INT>(l.lpTypes, l.lpTypes + l.nPoints), l.bClosed != 0});
    }
    return out;
}

class CurveEdit : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        g_dialogs.Reset();
    }
    // A curve through view points, entered with a double click on its first
    // segment's middle.
    void Start(const std::vector<POINT>& pixels, bool closed = false)
    {
        std::vector<POINT> doc;
        for (POINT p : pixels) doc.push_back(Doc(p.x, p.y));
        Add({test_docs::OutlineRecord({doc}, {closed}, {{-1, STYLEKIND_PEN}})});
        EnterShaping(POINT{(pixels[0].x + pixels[1].x) / 2, (pixels[0].y + pixels[1].y) / 2});
        tool = ToolOfClass<CCurveEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    void Click(POINT p)
    {
        Press(p);
        Release(p);
    }
    CCurveEditTool* tool = nullptr;
};

TEST_F(CurveEdit, NodeCommandsGoThroughTheNodeListEachOneShapeCurveStep)
{
    Start({{100, 100}, {200, 100}, {200, 180}});
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 1);
    EXPECT_TRUE(State(NODEITEM_CONNECT) & 4);
    EXPECT_FALSE(tool->IsHosted());
    // A click on the middle node selects it: the click is the tool's.
    const size_t passed = recorder.ignoredClicks.size();
    Click(POINT{200, 100});
    EXPECT_EQ(recorder.ignoredClicks.size(), passed);
    EXPECT_EQ(tool->NodeList()->m_nSelectedCount, 1);
    Screen().save(ScreenshotDir() + "/edit_curve_nodes.png");

    const Record lines = Only();
    DocumentCommand(NODEITEM_TO_BEZIER, 0);
    EXPECT_EQ(UndoName(), "Shape Curve");
    std::vector<Line> now = Lines(Only());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(std::find(now[0].types.begin(), now[0].types.end(), MPT_BEZIER), now[0].types.end());
    DocumentCommand(NODEITEM_ADD, 0);
    EXPECT_EQ(UndoName(), "Shape Curve");
    EXPECT_GT(Lines(Only())[0].points.size(), now[0].points.size());
    // Each command is one step: two undos give the lines back.
    Undo();
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, lines.bytes);
}

TEST_F(CurveEdit, DeletingTheLastPathDeletesTheCurveAndEndsTheTool)
{
    Start({{100, 100}, {220, 140}});
    ViewCommand(EDITITEM_SELECT_ALL);
    EXPECT_EQ(tool->NodeList()->m_nSelectedCount, 2) << "view item 15 selects the nodes, not the objects";
    DocumentCommand(NODEITEM_DELETE, 0);
    EXPECT_EQ(ToolOfClass<CCurveEditTool>(host), nullptr);
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 0);
    EXPECT_EQ(UndoName(), "Delete");
    selection->SelectAll(1);
    EXPECT_TRUE(Selected().empty());
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Selected().size(), 1u);
}

TEST_F(CurveEdit, InsertAddsNodesAndTheArrowsNudgeBySteps)
{
    g_dialogs.values[34] = 1000;
    g_dialogs.values[35] = 5000;
    Start({{100, 100}, {220, 100}});
    ViewCommand(EDITITEM_SELECT_ALL);
    PressKey(VK_INSERT);
    EXPECT_EQ(UndoName(), "Shape Curve");
    ASSERT_EQ(Lines(Only())[0].points.size(), 3u);
    // One node, nudged right by the small step, down by the large one with Ctrl.
    ViewCommand(EDITITEM_DESELECT_ALL);
    Click(POINT{100, 100});
    const POINT was = Lines(Only())[0].points[0];
    PressKey(VK_RIGHT);
    EXPECT_EQ(Lines(Only())[0].points[0].x, was.x + 1000);
    Key(VK_CONTROL, true);
    PressKey(VK_DOWN);
    Key(VK_CONTROL, false);
    EXPECT_EQ(Lines(Only())[0].points[0].y, was.y + 5000);
    // Nothing while a window holds the mouse, nor with a step of 0.
    const Record before = Only();
    SetCapture(window);
    PressKey(VK_LEFT);
    ReleaseCapture();
    EXPECT_EQ(Only().bytes, before.bytes);
    g_dialogs.values[34] = 0;
    PressKey(VK_LEFT);
    EXPECT_EQ(Only().bytes, before.bytes);
}

TEST_F(CurveEdit, TheHostedToolBreaksOnlyOneClosedPathAtItsOneSelectedNode)
{
    // A closed curve, edited by a hosted tool that is handed the object.
    std::vector<POINT> doc;
    for (POINT p : std::vector<POINT>{{100, 100}, {200, 100}, {200, 180}, {100, 180}}) doc.push_back(Doc(p.x, p.y));
    Add({test_docs::OutlineRecord({doc}, {true}, {{-1, STYLEKIND_PEN}})});
    auto* hosted = new CCurveEditTool(1);
    hosted->AddRef();
    void* first = selection->GetFirst();
    ASSERT_NE(first, nullptr);
    tagEVEDITOBJECTDATA edit{sizeof edit, 1, document, {}};
    ASSERT_EQ(selection->GetItemData(first, &edit.object), S_OK);
    ASSERT_EQ(hosted->OnEvent(nullptr, TOOLEV_EDIT_OBJECT, &edit), S_OK);
    ASSERT_EQ(host->StartTool(hosted, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    Settle();
    EXPECT_TRUE(hosted->IsHosted());
    EXPECT_EQ(hosted->NodeList()->m_nSelectedCount, 1) << "the hosted tool starts on the first node";
    // Two selected nodes: Break Node does nothing.
    hosted->NodeList()->SelectAllNodes(ui);
    const Record closed = Only();
    EXPECT_EQ(CommandEvent(hosted, ui, bar, NODEITEM_BREAK), 0);
    EXPECT_EQ(Only().bytes, closed.bytes);
    // One: the path opens there and stays one path.
    hosted->NodeList()->DeselectAllNodes(ui);
    hosted->NodeList()->SelectFirstNode(ui);
    EXPECT_EQ(CommandEvent(hosted, ui, bar, NODEITEM_BREAK), 0);
    Settle();
    std::vector<Line> now = Lines(Only());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_FALSE(now[0].closed);
    // An open path is not broken again.
    const Record open = Only();
    hosted->NodeList()->SelectFirstNode(ui);
    EXPECT_EQ(CommandEvent(hosted, ui, bar, NODEITEM_BREAK), 0);
    EXPECT_EQ(Only().bytes, open.bytes);
    host->RemoveToolByKey(hosted);
    hosted->Release();
}

TEST_F(CurveEdit, CtrlOverANodeSwitchesTheCursorAndTogglesNothing)
{
    Start({{100, 100}, {200, 100}, {200, 180}});
    MoveTo(POINT{200, 100});
    const HCURSOR node = tool->CurrentCursor();
    EXPECT_NE(node, nullptr);
    const auto pressed32 = [&] {
        return std::count(recorder.commands.begin(), recorder.commands.end(), EDITITEM_CONSTRAIN);
    };
    Key(VK_CONTROL, true);
    EXPECT_NE(tool->CurrentCursor(), node) << "the control-point cursor";
    EXPECT_EQ(pressed32(), 0) << "item 32 is not pressed over a node";
    Key(VK_CONTROL, false);
    EXPECT_EQ(tool->CurrentCursor(), node);
    EXPECT_EQ(pressed32(), 0);
    // Away from the nodes Ctrl presses item 32, and its release again.
    MoveTo(POINT{300, 250});
    Key(VK_CONTROL, true);
    EXPECT_EQ(pressed32(), 1);
    Key(VK_CONTROL, false);
    EXPECT_EQ(pressed32(), 2);
}

TEST_F(CurveEdit, ANodeDragIsOneStepAndAPersonsRoundIsTakenBack)
{
    Start({{100, 100}, {200, 100}, {200, 180}});
    const Record was = Only();
    Click(POINT{200, 180});
    Press(POINT{200, 180});
    MoveTo(POINT{220, 200});
    MoveTo(POINT{240, 220});
    Release(POINT{240, 220});
    EXPECT_EQ(UndoName(), "Shape Curve");
    const POINT moved = Pixel(Lines(Only())[0].points.back());
    EXPECT_NEAR(moved.x, 240, 2);
    EXPECT_NEAR(moved.y, 220, 2);
    Type('1', "1");
    Undo();
    selection->SelectAll(1);
    EXPECT_EQ(Only().bytes, was.bytes);
}

} // namespace
