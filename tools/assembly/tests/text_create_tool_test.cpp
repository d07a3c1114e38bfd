// The toolbox's text item on a real view: paragraph text in a dragged
// frame, artistic text on a dragged baseline, a click's default frame and
// the application's declined frame question, each one "Create Text" step;
// the eyedropper the application's colour pages start, and the placing of
// a bitmap.
#include "edit_tool_fixture.h"
#include "kbl32c.h"
#include "ktools/eyedropper_tool.h"
#include "ktools/place_bitmap_tool.h"
#include "ktools/text_create_tool.h"

#include <cmath>
#include <map>

namespace {

using namespace kttest;

// The application's frame-size question (item 52) answered from the script.
class FrameDialog final : public kmftest::SettingsValues {
public:
    // Goes under item 52 when the question is put: 1 accepts it, 0 stands for a user who declines.
    LONG_PTR accepted = 1;
    // Written to the settings after the question, from item number to value, whether it was
    // accepted or not. An entry for 52 itself would override accepted.
    std::map<int, LONG_PTR> answers;
    int runs = 0;
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        ItemValues::OnItemExecute(row, item, argument);
        if (item == 52) {
            ++runs;
            values[item] = accepted;
            for (auto [answer, value] : answers) values[answer] = value;
        }
        return S_OK;
    }
    void Reset()
    {
        values.clear();
        answers.clear();
        accepted = 1;
        runs = 0;
    }
};

// One object serves the whole program, because the environment below holds its address. Without
// the reset in SetUp a test's answers would carry over into the next test.
FrameDialog g_dialogs;
// The pointer itself is not used: its initialiser registers the environment before the tests run,
// and googletest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

class TextCreate : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        g_dialogs.Reset();
    }
    // The toolbox's text item for paragraph (0) or artistic (1) text.
    void Pick(int kind)
    {
        // The value has to be in place before the item is invoked, because the new tool takes its
        // text kind from it. A failed assertion further down ends Pick but not the test that
        // called it.
        values.values[6] = kind;
        ui->InvokeItem(bar, 6);
        Settle();
        tool = ToolOfClass<CTextCreateTool>(host);
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->TextKind(), kind);
    }
    // The frame's four corners fill bytes 36 to 67, 8 bytes a point. P0 to P1 runs along the
    // baseline, P0 to P3 along the height. The pointer looks into the record's own bytes, so the
    // record has to outlive it, and a reassigned record needs a new call.
    const POINT* Corners(const Record& r) { return reinterpret_cast<const POINT*>(r.bytes.data() + 36); }
    double Pixel() { return std::abs(Doc(1, 0).x - Doc(0, 0).x); }

    POINT EditToolFixtureStart() const { return DragState::Start(*tool); }
    POINT EditToolFixtureCurrent() const { return DragState::Current(*tool); }
    // Reaches the protected points of a tool without a cast: naming the member through the derived
    // class is allowed, and the resulting member pointer still belongs to the base, so it applies
    // to an ordinary tool. No DragState object is made.
    struct DragState : CDragTool {
        static POINT Start(const CDragTool& t) { return t.*(&DragState::m_ptStart); }
        static POINT Current(const CDragTool& t) { return t.*(&DragState::m_ptCurrent); }
    };

    CTextCreateTool* tool = nullptr;
};

TEST_F(TextCreate, ParagraphTextDraggedRightToLeftStartsAtTheStartWithAPositiveWidth)
{
    Pick(0);
    Drag(POINT{250, 100}, POINT{120, 180});
    EXPECT_EQ(UndoName(), "Create Text");
    const Record r = Only();
    ASSERT_FALSE(r.bytes.empty());
    EXPECT_EQ(r.head().dwKind & 0xFFu, 58u);
    const POINT* p = Corners(r);
    EXPECT_NEAR(p[0].x, Doc(250, 100).x, Pixel());
    EXPECT_LT(p[1].x, p[0].x) << "P1 lies left of P0";
    // Long 7, at byte 28, is the stored width. It stays positive although the corners run from
    // right to left.
    EXPECT_GT(reinterpret_cast<const LONG*>(r.bytes.data())[7], 0) << "the width is positive";
    EXPECT_EQ(ToolOfClass<CTextCreateTool>(host), nullptr) << "used once";
}

TEST_F(TextCreate, AnArtisticBaselineIsRaisedPerpendicularByTheBaselineHeight)
{
    Pick(1);
    Press(POINT{100, 150});
    MoveTo(POINT{180, 140});
    MoveTo(POINT{260, 130});
    Screen().save(ScreenshotDir() + "/tools_text_baseline.png");
    Release(POINT{260, 130});
    const Record r = Only();
    ASSERT_FALSE(r.bytes.empty());
    const POINT* p = Corners(r);
    // d follows the baseline and e the height. Their dot product is the length of d times the part
    // of e that lies along the baseline, so a bound of twice that length lets P3 stray two
    // document units.
    const double dx = p[1].x - p[0].x, dy = p[1].y - p[0].y;
    const double ex = p[3].x - p[0].x, ey = p[3].y - p[0].y;
    EXPECT_NEAR(dx * ex + dy * ey, 0, std::hypot(dx, dy) * 2) << "P3 stands perpendicular on the baseline";
    EXPECT_GT(std::hypot(ex, ey), 0);
    // The flags follow the corners at byte 68 (36 + 4 * 8). The whole word is compared, so a
    // further flag beside the artistic bit would fail too.
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(r.bytes.data() + 68), 0x20000000u);
}

TEST_F(TextCreate, AClickTakesTheApplicationsFrameOrThreeInchesAndADeclinedQuestionNothing)
{
    Pick(0);
    const std::string before = UndoName();
    g_dialogs.accepted = 0;
    Drag(POINT{120, 120}, POINT{124, 124});
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_EQ(UndoName(), before);
    ASSERT_NE(ToolOfClass<CTextCreateTool>(host), nullptr) << "kept for another try";
    g_dialogs.accepted = 1;
    // With 0 in items 53 and 54 the tool falls back on three inches: 3 * 25400 = 76200 document
    // units each way.
    g_dialogs.answers = {{53, 0}, {54, 0}};
    Drag(POINT{120, 120}, POINT{120, 120});
    EXPECT_EQ(UndoName(), "Create Text");
    const Record made = Only();
    const POINT* p = Corners(made);
    EXPECT_EQ(p[1].x - p[0].x, 76200);
    EXPECT_EQ(p[3].y - p[0].y, 76200);
    // A drag asks no question (the points snap, so well past the five pixels).
    Pick(0);
    Drag(POINT{120, 120}, POINT{132, 120});
    EXPECT_EQ(g_dialogs.runs, 2);
}

TEST_F(TextCreate, ShiftSwitchesFitToPathWhileHeld)
{
    Pick(1);
    auto pressed = [&] {
        DWORD state = 0;
        ui->GetItemState(bar, 33, &state);
        return (state & 1u) != 0;
    };
    const bool was = pressed();
    Key(VK_SHIFT, true);
    EXPECT_NE(pressed(), was);
    Key(VK_SHIFT, false);
    EXPECT_EQ(pressed(), was);
}

TEST_F(TextCreate, CtrlMidDragSnapsTheBaselineToFifteenDegreesAtOnce)
{
    Pick(1);
    Press(POINT{100, 150});
    MoveTo(POINT{160, 140});
    MoveTo(POINT{250, 122});
    ASSERT_FALSE(tool->Constrained());
    // Ctrl arrives here as document command 32. No mouse move follows before the points are read,
    // so the command itself has to snap the current point.
    DocumentCommand(32, 0);
    EXPECT_TRUE(tool->Constrained());
    const POINT start = EditToolFixtureStart(), now = EditToolFixtureCurrent();
    const double angle = std::atan2(-(double(now.y) - start.y), double(now.x) - start.x) * 180 / 3.14159265358979;
    // Unsnapped, 150 pixels across and 28 up give about 10.6 degrees, 4.4 away from 15, which
    // would fail. Adding 360 keeps the remainder positive; the smaller of the remainder and 15
    // minus the remainder is the distance to the nearest step.
    EXPECT_NEAR(std::fmod(angle + 360, 15.0) < 7.5 ? std::fmod(angle + 360, 15.0) : 15 - std::fmod(angle + 360, 15.0),
                0, 0.5)
        << angle;
    Release(POINT{250, 122});
}

TEST_F(TextCreate, FittingToAnEllipseWithDeletePathIsOneStepThatUndoesBoth)
{
    Add({Ellipse(DocRect(120, 100, 260, 200))});
    selection->ClearAll();
    Settle();
    ui->SetItemStateBits(bar, 33, 1, 0);
    ui->SetItemStateBits(bar, 34, 1, 0);
    Pick(1);
    Drag(POINT{190, 150}, POINT{190, 150});
    EXPECT_EQ(UndoName(), "Create Text");
    const Record text = Only();
    ASSERT_FALSE(text.bytes.empty());
    EXPECT_EQ(text.head().dwKind & 0xFFu, 58u);
    EXPECT_EQ(g_dialogs.runs, 0) << "the path came from the object: no frame question";
    Undo();
    selection->SelectAll(1);
    Settle();
    // One record proves both halves of the undo: two would mean that the text stayed, none that
    // the ellipse was not restored.
    const std::vector<Record> back = Selected();
    ASSERT_EQ(back.size(), 1u) << "the ellipse is back, the text gone";
    EXPECT_EQ(back[0].head().dwKind & 0xFFu, static_cast<DWORD>(OBJREC_ELLIPSE));
}

// ---- the eyedropper -----------------------------------------------------------------------------

TEST_F(TextCreate, TheEyedropperSendsTheFillOfTheObjectPressedOnAndLeaves)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    const Record rect = Only();
    LONG fill = -1;
    const auto* head = &rect.head();
    // Ids and slots are parallel arrays of 4-byte entries at offsets given in the header: entry i
    // of one belongs to entry i of the other.
    for (DWORD i = 0; i < head->nRefs; ++i) {
        LONG id = 0;
        DWORD slot = 0;
        std::memcpy(&id, rect.bytes.data() + head->dwRefIds + 4 * i, 4);
        std::memcpy(&slot, rect.bytes.data() + head->dwRefSlots + 4 * i, 4);
        if (slot == STYLEKIND_FILL) fill = id;
    }
    ASSERT_NE(fill, -1);
    selection->ClearAll();
    Settle();
    // Item 131 names the target, here 1 for the fill, and item 133 receives the result. The -7
    // planted there is no result these tests expect from a pick, so an untouched item can be told
    // apart.
    values.values[131] = 1;
    values.values[133] = -7;
    ui->InvokeItem(bar, 130);
    ui->InvokeItem(bar, 130);
    Settle();
    int eyedroppers = 0;
    // ToolOfClass hands back a single tool and could not show a second one, so the host's whole
    // list is counted by type name.
    for (IMorTool* t : ToolsOf(host))
        eyedroppers += std::strcmp(typeid(*t).name(), typeid(CEyedropperTool).name()) == 0;
    EXPECT_EQ(eyedroppers, 1) << "the second start removed the first";
    // Empty space sends nothing; the tool still leaves.
    Drag(POINT{300, 250}, POINT{300, 250});
    EXPECT_EQ(values.values[133], -7);
    EXPECT_EQ(ToolOfClass<CEyedropperTool>(host), nullptr);
    ui->InvokeItem(bar, 130);
    Settle();
    Drag(POINT{150, 130}, POINT{150, 130});
    EXPECT_EQ(values.values[133], fill) << "the object's fill";
    EXPECT_TRUE(Selected().empty()) << "the click never reached the select tool";
}

TEST_F(TextCreate, TheEyedroppersScreenPickReadsWhereTheButtonIsReleased)
{
    Add({Rect(DocRect(100, 100, 200, 160))}, RGB(255, 0, 0));
    selection->ClearAll();
    Settle();
    // Target 0 picks a colour from the screen instead of a style id. The result is laid out as a
    // COLORREF, so red is 0x000000FF.
    values.values[131] = 0;
    const struct {
        POINT press, release;
        LONG_PTR sent;
    } cases[] = {
        {{300, 250}, {150, 130}, 0x000000FF}, // pressed on white, released on red
        {{150, 130}, {300, 250}, 0x00FFFFFF}, // and the other way round
        {{150, 130}, {600, 130}, -7},         // released beyond every window: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        values.values[133] = -7;
        ui->InvokeItem(bar, 130);
        Settle();
        Drag(c.press, c.release);
        EXPECT_EQ(values.values[133], c.sent);
        EXPECT_EQ(ToolOfClass<CEyedropperTool>(host), nullptr) << "used once";
    }
}

TEST_F(TextCreate, TheEyedroppersObjectTargetsSendTheStyleOfTheirKindOrNothing)
{
    Add({Rect(DocRect(100, 100, 200, 160))});
    const Record rect = Only();
    std::map<DWORD, LONG> ids;
    const auto* head = &rect.head();
    for (DWORD i = 0; i < head->nRefs; ++i) {
        LONG id = 0;
        DWORD slot = 0;
        std::memcpy(&id, rect.bytes.data() + head->dwRefIds + 4 * i, 4);
        std::memcpy(&slot, rect.bytes.data() + head->dwRefSlots + 4 * i, 4);
        ids[slot] = id;
    }
    // Both have to be present before the table reads them: operator[] on a missing key would
    // insert 0 and the test would compare against that.
    ASSERT_TRUE(ids.count(STYLEKIND_FILL) && ids.count(STYLEKIND_PEN));
    selection->ClearAll();
    Settle();
    const struct {
        int target;
        LONG_PTR sent;
    } cases[] = {
        {1, ids[STYLEKIND_FILL]},
        {2, ids[STYLEKIND_PEN]},
        {3, -7}, // no shadow: nothing to pick
        {4, -7}, // no transparency
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        values.values[131] = c.target;
        values.values[133] = -7;
        ui->InvokeItem(bar, 130);
        Settle();
        // Pressed on the object, released beside it: the press decides.
        Drag(POINT{150, 130}, POINT{300, 250});
        EXPECT_EQ(values.values[133], c.sent);
        EXPECT_TRUE(Selected().empty());
    }
}

// ---- placing a bitmap ---------------------------------------------------------------------------

TEST_F(TextCreate, AClickPlacesTheBitmapHalfTheViewWideOnItsRatioAndADragUpLeftStaysPositive)
{
    const short image = KBLCreateImage(300, 150, 24);
    ASSERT_NE(image, 0);
    // Item 134 is both the command and the carrier of the image handle, so the value is set before
    // the item is invoked.
    values.values[134] = image;
    ui->InvokeItem(bar, 134);
    Settle();
    ASSERT_NE(ToolOfClass<CPlaceBitmapTool>(host), nullptr);
    Drag(POINT{100, 100}, POINT{100, 100});
    EXPECT_EQ(UndoName(), "Scan");
    Record r = Only();
    ASSERT_EQ(r.head().dwKind & 0xFFu, 55u);
    const POINT* p = Corners(r);
    const double half = std::abs(Doc(kViewWidth / 2, 0).x - Doc(0, 0).x);
    EXPECT_NEAR(p[1].x - p[0].x, half, 1);
    EXPECT_NEAR(p[3].y - p[0].y, half / 2, 1) << "the image's 2:1";
    EXPECT_EQ(ToolOfClass<CPlaceBitmapTool>(host), nullptr) << "used once";
    // Dragged up and to the left: the record's extent is positive.
    const short second = KBLCreateImage(100, 100, 24);
    values.values[134] = second;
    ui->InvokeItem(bar, 134);
    Settle();
    Drag(POINT{300, 250}, POINT{200, 150});
    r = Only();
    const auto* words = reinterpret_cast<const LONG*>(r.bytes.data());
    // Longs 7 and 8, at bytes 28 and 32, are the extents; they stay positive although the pointer
    // went 100 pixels left and 100 up.
    EXPECT_GT(words[7], 0);
    EXPECT_GT(words[8], 0);
    p = Corners(r);
    EXPECT_NEAR(std::abs(p[1].x - p[0].x), std::abs(p[3].y - p[0].y), Pixel() * 2) << "square on its ratio";
}

TEST_F(TextCreate, EscapeLeavesNothingAndTheImageGoesWithTheTool)
{
    const short image = KBLCreateImage(40, 20, 24);
    ASSERT_NE(image, 0);
    values.values[134] = image;
    ui->InvokeItem(bar, 134);
    Settle();
    ASSERT_NE(ToolOfClass<CPlaceBitmapTool>(host), nullptr);
    Press(POINT{100, 100});
    MoveTo(POINT{160, 140});
    EXPECT_EQ(KBLWidth(image), 40) << "the tool holds the image while it waits";
    // Escape comes while the button is still down, so the release after it must not place the
    // bitmap.
    Type(VK_ESCAPE);
    Release(POINT{160, 140});
    Settle();
    EXPECT_EQ(ToolOfClass<CPlaceBitmapTool>(host), nullptr);
    // KBLWidth gives 0 once the image is gone, which makes it the probe for the handle's life.
    EXPECT_EQ(KBLWidth(image), 0) << "deleted with the tool";
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(UndoName(), "<none>");
}

TEST_F(TextCreate, AWideImageKeepsItsRatioAndAnImageWithoutHeightIsRefused)
{
    const short wide = KBLCreateImage(40000, 2, 24);
    ASSERT_NE(wide, 0);
    // The tool gets a copy, so the test deletes its own image itself. The ratio is 40000 / 2 =
    // 20000; a width of 40000 would turn into -25536 if it passed through a signed 16-bit number.
    CPlaceBitmapTool tool(KBLCreateImageFrom(wide, 0));
    EXPECT_FLOAT_EQ(tool.AspectRatio(), 20000.0f);
    KBLDeleteImage(wide);
    // The library makes no image of height 0; a command without an image
    // is refused at the start: the host keeps no tool.
    EXPECT_EQ(KBLCreateImage(10, 0, 24), 0);
    values.values[134] = 0;
    ui->InvokeItem(bar, 134);
    Settle();
    EXPECT_EQ(ToolOfClass<CPlaceBitmapTool>(host), nullptr);
}

} // namespace
