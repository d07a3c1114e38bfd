// The star edit tool through shaping mode on a real view: the profile
// normalised at the start with the outline kept, the frame in shape mode,
// one arm edited by the node list in node mode (the record rebuilt for the
// new profile), the arm count and sharpness items, the Ctrl cursor over a
// node, the nudges and the Delete command of either mode.
#include "edit_tool_fixture.h"
#include "kedit/star_edit_tool.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "ktools/node_list.h"

#include <cmath>

namespace {

using namespace kttest;

// One instance serves all tests in the file, so values a test sets here outlive it until SetUp
// resets them. It is defined before g_app, whose initialiser passes its address to
// DrawingApplication.
ShapeDialogs g_dialogs;
// GoogleTest takes ownership of a registered environment, so nothing here deletes it; the variable
// exists only to run the registration before the tests start.
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

constexpr int kModeItem = 94;

// Lays the record out as 84 fixed bytes, then n points of 8 bytes, then n types of 4 bytes. With
// five points the points start at 84, the types at 124, and the data ends at 144.
test_docs::Record StarRecord(RECT frame, const std::vector<tagFPOINT>& profile, LONG arms)
{
    const DWORD n = static_cast<DWORD>(profile.size());
    test_docs::Record r = test_docs::ObjectRecord(OBJREC_STAR, sizeof(tagMORSTARRECORD), 12 * n,
                                                  {{-1, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}});
    test_docs::PutFrame(r, frame.left, frame.top, frame.right, frame.bottom);
    r.at<LONG>(68) = arms;
    r.at<LONG>(72) = static_cast<LONG>(n);
    r.at<DWORD>(76) = 84;
    r.at<DWORD>(80) = 84 + 8 * n;
    for (DWORD i = 0; i < n; ++i) {
        r.at<tagFPOINT>(84 + 8 * i) = profile[i];
        // Only the last point is marked MPT_END, so the profile must hold at least one point for
        // the list to be closed.
        r.at<INT>(84 + 8 * n + 4 * i) = i + 1 < n ? MPT_LINE : MPT_END;
    }
    return r;
}

// Copies the points out through the record's own offset and count, so the result stays valid when
// the argument is a temporary, as in ProfileOf(Only()).
std::vector<tagFPOINT> ProfileOf(const Record& r)
{
    const auto& s = r.as<tagMORSTARRECORD>();
    const auto* p = reinterpret_cast<const tagFPOINT*>(r.bytes.data() + s.dwPoints);
    return std::vector<tagFPOINT>(p, p + s.nPoints);
}

// The star's outline points, from a frame and a profile.
std::vector<POINT> Outline(const POINT c[4], std::vector<tagFPOINT> profile, LONG arms)
{
    // The profile is taken by value because the line structure points into its storage. The result
    // is empty if no star could be created, and the points are copied before the star is
    // destroyed.
    std::vector<INT> types(profile.size(), MPT_LINE);
    tagFMEGAPLINE line{profile.data(), types.data(), static_cast<INT>(profile.size()), 0};
    std::vector<POINT> out;
    if (tagMEGAPPLINE* star = CreateMegaPPLineAsStar(&c[0], &c[1], &c[2], &c[3], &line, arms)) {
        out.assign(star->lpLines[0].lpPoints, star->lpLines[0].lpPoints + star->lpLines[0].nPoints);
        DestroyMegaPPLine(star);
    }
    return out;
}

class StarEdit : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        // Keeps a dialog value set by one test, such as entry 34, from reaching the next.
        g_dialogs.Reset();
    }
    // In the default profile y is the radius as a share of the full one: tips at 1 and the inner
    // corner, index 2, at 0.45. The largest is already 1.
    void Start(const std::vector<tagFPOINT>& profile = {{0, 1}, {0.25f, 0.7f}, {0.5f, 0.45f}, {0.75f, 0.7f}, {1, 1}},
               LONG arms = 5)
    {
        Add({StarRecord(DocRect(100, 60, 240, 200), profile, arms)});
        // This is the centre of the frame, midway between 100 and 240 and between 60 and 200.
        EnterShaping(POINT{170, 130});
        tool = ToolOfClass<CStarEditTool>(host);
        ASSERT_NE(tool, nullptr);
    }
    void NodeMode(bool on)
    {
        DocumentCommand(kModeItem, on ? 1 : 0);
        ASSERT_EQ(tool->InNodeMode(), on ? TRUE : FALSE);
    }
    // The arm's nodes in view pixels.
    std::vector<POINT> ArmPixels()
    {
        // StoreToPPLine hands over arrays that this helper must free, so the pixels are taken
        // first, then each line's arrays go before the array of lines.
        tagMEGAPPLINE lines{};
        tool->NodeList()->StoreToPPLine(&lines);
        std::vector<POINT> out;
        if (lines.nLines > 0)
            for (int i = 0; i < lines.lpLines[0].nPoints; ++i) out.push_back(Pixel(lines.lpLines[0].lpPoints[i]));
        for (int i = 0; i < lines.nLines; ++i) {
            delete[] lines.lpLines[i].lpPoints;
            delete[] lines.lpLines[i].lpTypes;
        }
        delete[] lines.lpLines;
        return out;
    }
    void Click(POINT p)
    {
        Press(p);
        Release(p);
    }
    CStarEditTool* tool = nullptr;
};

TEST_F(StarEdit, ALoadedProfileIsNormalisedWithTheOutlineKept)
{
    const std::vector<tagFPOINT> low = {{0, 0.8f}, {0.5f, 0.4f}, {1, 0.8f}};
    Start(low, 6);
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 6);
    const Record object = Only();
    const tagFMEGAPLINE& p = tool->Profile();
    float largest = 0;
    for (int i = 0; i < p.nPoints; ++i) largest = std::max(largest, p.lpPoints[i].y);
    EXPECT_FLOAT_EQ(largest, 1.0f);
    // The document's record still has the old frame, while the tool's own copy has the scaled one.
    EXPECT_NE(std::memcmp(&tool->Record()->frame, &object.as<tagMORSTARRECORD>().frame, sizeof(tagMOROBJFRAME)), 0)
        << "the frame is scaled instead";
    const std::vector<POINT> before = Outline(object.as<tagMORSTARRECORD>().frame.pt, low, 6);
    const std::vector<POINT> after =
        Outline(tool->Record()->frame.pt, std::vector<tagFPOINT>(p.lpPoints, p.lpPoints + p.nPoints), 6);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // Both outlines are made of whole-number coordinates from different frames, so a rounding
        // difference of up to 20 units is allowed.
        EXPECT_NEAR(before[i].x, after[i].x, 20) << i;
        EXPECT_NEAR(before[i].y, after[i].y, 20) << i;
    }
}

TEST_F(StarEdit, AnArmEditRebuildsTheRecordForTheNewProfileInOneStep)
{
    Start();
    NodeMode(true);
    const std::vector<POINT> arm = ArmPixels();
    ASSERT_EQ(arm.size(), 5u);
    // The inner corner of the arm pulled outward from the centre.
    const POINT inner = arm[2];
    // One and a half times as far from the centre (170, 130): an offset of 20 becomes 30. The
    // radius should go from 0.45 to about 0.675, well past the 0.55 checked below.
    const POINT out{170 + (inner.x - 170) * 3 / 2, 130 + (inner.y - 130) * 3 / 2};
    // Selects the node before the drag, so the screenshot shows it selected.
    Click(inner);
    Screen().save(ScreenshotDir() + "/edit_star_nodes.png");
    Press(inner);
    MoveTo(POINT{(inner.x + out.x) / 2, (inner.y + out.y) / 2});
    MoveTo(out);
    Release(out);
    EXPECT_EQ(UndoName(), "Shape Star");
    const Record now = Only();
    const std::vector<tagFPOINT> profile = ProfileOf(now);
    // The 8 bytes of each reference are taken off first; five points then give 84 + 60 = 144.
    EXPECT_EQ(now.head().cbSize - 8 * now.head().nRefs, 84 + 12 * profile.size()) << "84 + 12 n bytes";
    EXPECT_GT(profile[2].y, 0.55f) << "the inner radius grew";
    DWORD sharpness = 0;
    float smallest = 1;
    for (const tagFPOINT& q : profile) smallest = std::min(smallest, q.y);
    // The item carries the bits of the smallest radius as a float, not a converted number, so the
    // comparison is exact.
    std::memcpy(&sharpness, &smallest, sizeof sharpness);
    EXPECT_EQ(static_cast<DWORD>(values.values[DOCBAR_STAR_SHARPNESS]), sharpness);
}

TEST_F(StarEdit, SharpAndNodeTypesChangeNoNodeUntilANodeIsTyped)
{
    Start();
    NodeMode(true);
    // The node items are enabled with a selected node.
    Click(ArmPixels()[1]);
    const Record was = Only();
    DocumentCommand(NODEITEM_NO_TYPE + 3, 0);
    EXPECT_EQ(tool->ChosenNodeType(), 3);
    // Choosing a type is only remembered by the tool; the stored record must stay identical byte
    // for byte.
    EXPECT_EQ(Only().bytes, was.bytes);
}

TEST_F(StarEdit, ViewDeleteTakesSelectedNodesInNodeModeAndTheStarInShapeMode)
{
    Start();
    NodeMode(true);
    Click(ArmPixels()[1]);
    ASSERT_EQ(tool->NodeList()->m_nSelectedCount, 1);
    ViewCommand(EDITITEM_DELETE);
    EXPECT_EQ(UndoName(), "Shape Star");
    // One of the five nodes is gone, and the star itself remains.
    EXPECT_EQ(ProfileOf(Only()).size(), 4u);
    NodeMode(false);
    // The same command now removes the whole object, which also ends the star tool.
    ViewCommand(EDITITEM_DELETE);
    EXPECT_EQ(UndoName(), "Delete");
    EXPECT_EQ(ToolOfClass<CStarEditTool>(host), nullptr);
}

TEST_F(StarEdit, SharpnessRescalesTheRadiiAndTheArmCountIsWritten)
{
    Start();
    // The new smallest radius travels as the bits of 0.2f; a plain cast to an integer would send
    // 0.
    DocumentCommand(DOCBAR_STAR_SHARPNESS, [] {
        const float f = 0.2f;
        DWORD b = 0;
        std::memcpy(&b, &f, sizeof b);
        return static_cast<LONG_PTR>(b);
    }());
    EXPECT_EQ(UndoName(), "Star Parameters");
    const std::vector<tagFPOINT> profile = ProfileOf(Only());
    float smallest = 1, largest = 0;
    for (const tagFPOINT& q : profile) {
        smallest = std::min(smallest, q.y);
        largest = std::max(largest, q.y);
    }
    EXPECT_NEAR(smallest, 0.2f, 1e-4);
    EXPECT_NEAR(largest, 1.0f, 1e-4);
    DocumentCommand(DOCBAR_STAR_CORNERS, 7);
    EXPECT_EQ(Only().as<tagMORSTARRECORD>().nCorners, 7);
    // The frame's handles in shape mode: a corner dragged is one step.
    Drag(POINT{240, 200}, POINT{260, 220});
    EXPECT_EQ(UndoName(), "Shape Star");
    EXPECT_EQ(ProfileOf(Only()).size(), profile.size());
}

TEST_F(StarEdit, CtrlOverANodeSwitchesTheCursorAndTheNudgesStopForCaptureOrNoDistance)
{
    g_dialogs.values[34] = 1500;
    Start();
    NodeMode(true);
    const POINT node = ArmPixels()[1];
    MoveTo(node);
    EXPECT_EQ(tool->CurrentCursor(), tool->NodeCursor());
    // The mouse stays where it is, so the key alone must change the cursor, and releasing it must
    // change it back.
    Key(VK_CONTROL, true);
    EXPECT_EQ(tool->CurrentCursor(), tool->ControlCursor());
    Key(VK_CONTROL, false);
    EXPECT_EQ(tool->CurrentCursor(), tool->NodeCursor());

    Click(node);
    const Record was = Only();
    // With the capture held the nudge must do nothing. It is released before the next case so that
    // the zero distance is tested by itself.
    SetCapture(window);
    PressKey(VK_RIGHT);
    ReleaseCapture();
    EXPECT_EQ(Only().bytes, was.bytes);
    g_dialogs.values[34] = 0;
    PressKey(VK_RIGHT);
    EXPECT_EQ(Only().bytes, was.bytes);
    g_dialogs.values[34] = 1500;
    // With no capture and a distance set, the same key moves the node, which shows that the two
    // earlier presses were not ignored for want of a selection.
    PressKey(VK_RIGHT);
    EXPECT_EQ(UndoName(), "Shape Star");
    EXPECT_NE(Only().bytes, was.bytes);
}

TEST_F(StarEdit, APersonsRoundIsTakenBackByOneUndo)
{
    Start();
    const Record was = Only();
    NodeMode(true);
    const POINT tip = ArmPixels()[0];
    Click(tip);
    Drag(tip, POINT{tip.x + 15, tip.y - 10});
    EXPECT_EQ(UndoName(), "Shape Star");
    Type('1', "1");
    // Typing 1 has left the star tool, so the Undo below acts after the round is over.
    EXPECT_EQ(ToolOfClass<CStarEditTool>(host), nullptr);
    Undo();
    selection->SelectAll(1);
    // The whole record is compared with the one taken before node mode, so a leftover change in
    // any field would show.
    EXPECT_EQ(Only().bytes, was.bytes);
}

} // namespace
