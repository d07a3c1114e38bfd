// The main tool's selection commands: each item of the view and document
// command bars enabled as the selection answers for its command.
#include "ktools/main_tool.h"
#include "kmf/records/objects.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

// Checks how CMainTool turns the selection's answers into enabled or disabled command bar items. A
// test fills the fake selection with answers keyed by command number, sends an event such as a
// view activation or a selection change, and reads the item states the tool left in the fake UI.
// Command numbers and item numbers are separate sets: command 3, for example, decides item 21 of
// the view row.
constexpr int kDocumentRow = 1, kViewRow = 2;

class MainToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One fake UI serves both bars, and the row number keeps their items apart.
        view.ui = &document.ui;
        document.views = {&view};
        tool = new CMainTool;
        tool->AddRef();
        ASSERT_EQ(InitTool(tool, static_cast<IMorDocument*>(&document), &host), 0);
    }
    void TearDown() override
    {
        SendView(tool, TOOLEV_VIEW_DEACTIVATED, &view);
        tool->Release();
    }
    // An item without a recorded state reads as disabled.
    bool Enabled(int row, int item) { return (document.ui.bits[{row, item}] & ITEMSTATE_ENABLED) != 0; }
    bool Known(int row, int item) { return document.ui.bits.count({row, item}) != 0; }
    void Attach() { SendView(tool, TOOLEV_VIEW_ACTIVATED, &view); }
    void SelectionChanged() { tool->OnEvent(nullptr, TOOLEV_SELECTION_CHANGED, nullptr); }

    FakeDocument document;
    RecordingHost host;
    WindowView view;
    CMainTool* tool = nullptr;
};

TEST_F(MainToolTest, SelectionCommandsEnableTheirItemsOnTheViewsPage)
{
    // A reference into the fake, so later edits are what the tool gets when it next asks.
    auto& answers = document.selection.commandAnswers;
    // Only the low four bits of an answer decide, and they must be 1: 0x31 gives 1 and enables,
    // 0x12 gives 2 and does not. Command 17 has no entry here, and its item 20 stays disabled.
    answers = {{2, 1}, {3, 0}, {37, 0x31}, {12, 0x12}, {24, 1}, {14, 1}};
    document.selection.empty = false;
    view.page = 4;
    Attach();
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(document.selection.askedPages.empty());
    for (int page : document.selection.askedPages) EXPECT_EQ(page, 4);
    EXPECT_TRUE(Enabled(kViewRow, 15));  // select all
    EXPECT_FALSE(Enabled(kViewRow, 21)); // deselect all
    EXPECT_TRUE(Known(kViewRow, 21));
    for (int mirror : {3, 4, 5, 7}) EXPECT_TRUE(Enabled(kViewRow, mirror)) << mirror; // low four bits 1
    EXPECT_FALSE(Enabled(kViewRow, 17));                                              // 0x12: not available
    EXPECT_TRUE(Enabled(kViewRow, 13));
    EXPECT_TRUE(Enabled(kViewRow, 14));
    EXPECT_FALSE(Enabled(kViewRow, 20)); // move to the active layer
    EXPECT_FALSE(Enabled(kViewRow, 36)); // nothing to place on a curve

    // A new answer reaches the items on the next selection change.
    answers[3] = 1;
    answers[2] = 0;
    // Command 3 now answers 1 and command 2 answers 0, so items 21 and 15 trade places.
    SelectionChanged();
    EXPECT_TRUE(Enabled(kViewRow, 21));
    EXPECT_FALSE(Enabled(kViewRow, 15));
}

TEST_F(MainToolTest, InvertFollowsTheShapeToolAndTheCutterItemsFollowItem127)
{
    auto& answers = document.selection.commandAnswers;
    answers = {{6, 1}, {30, 0}, {32, 1}};
    document.selection.empty = false;
    // Set before Attach, because the tool reads the state of item 127 while it updates the others.
    document.ui.bits[{kDocumentRow, 127}] = ITEMSTATE_ENABLED;
    document.ui.itemValue = 3; // item 0: the shape tool
    Attach();
    EXPECT_FALSE(Enabled(kViewRow, 16));
    EXPECT_TRUE(Enabled(kDocumentRow, 126)); // unavailable, but 127 is enabled
    EXPECT_TRUE(Enabled(kDocumentRow, 128));
    EXPECT_TRUE(Enabled(kDocumentRow, 124));
    EXPECT_TRUE(Enabled(kDocumentRow, 125));

    // The selection's answers stay as they were; only item 127 and the value of item 0 change, so
    // any difference below comes from those two.
    document.ui.bits[{kDocumentRow, 127}] = 0;
    document.ui.itemValue = 2;
    SelectionChanged();
    // Command 6 answered 1 in both halves, but item 16 is enabled only now that the value is no
    // longer 3.
    EXPECT_TRUE(Enabled(kViewRow, 16));
    EXPECT_FALSE(Enabled(kDocumentRow, 126));
    EXPECT_FALSE(Enabled(kDocumentRow, 128));
    EXPECT_TRUE(Enabled(kDocumentRow, 124));
}

TEST_F(MainToolTest, TextAndBitmapSelectionsEnableTheirItems)
{
    document.selection.empty = false;
    tagMORSELECTIONINFO& info = document.selection.info;
    info.nCount = 2;
    info.nTypeCounts[OBJTYPE_TEXT] = 1;
    info.nTypeCounts[OBJTYPE_ELLIPSE] = 1;
    Attach();
    // One text among two objects is enough for item 36, while items 37 and 135 need the text to be
    // the only object, as the third step shows.
    EXPECT_TRUE(Enabled(kViewRow, 36));
    EXPECT_FALSE(Enabled(kViewRow, 37));
    EXPECT_FALSE(Enabled(kDocumentRow, 135));
    EXPECT_FALSE(Enabled(kDocumentRow, 97));

    // Replacing the whole record clears the type counts of the step before, which would otherwise
    // add to the new ones.
    info = tagMORSELECTIONINFO{};
    info.nCount = 2;
    info.nTypeCounts[OBJTYPE_CURVE] = 2;
    SelectionChanged();
    EXPECT_FALSE(Enabled(kViewRow, 36)); // neither is a text

    info = tagMORSELECTIONINFO{};
    info.nCount = 1;
    info.nTypeCounts[OBJTYPE_TEXT] = 1;
    SelectionChanged();
    EXPECT_TRUE(Enabled(kViewRow, 37));
    EXPECT_TRUE(Enabled(kDocumentRow, 135));

    info = tagMORSELECTIONINFO{};
    info.nCount = 1;
    info.nTypeCounts[OBJTYPE_BITMAP] = 1;
    SelectionChanged();
    for (int effect = 97; effect <= 107; ++effect) EXPECT_TRUE(Enabled(kDocumentRow, effect)) << effect;
    EXPECT_TRUE(Enabled(kDocumentRow, 129));
    EXPECT_FALSE(Enabled(kDocumentRow, 135));
}

TEST_F(MainToolTest, TheActiveLayerChangeAsksForMoveToLayerAlone)
{
    Attach();
    // Attaching has already asked the selection about pages; clearing the list lets the sizes
    // below count only what the two events cause.
    document.selection.askedPages.clear();
    document.selection.commandAnswers = {{17, 1}};
    tool->OnEvent(nullptr, 403, nullptr);
    // Event 403 leads to exactly one question, the one for command 17, rather than a full update.
    EXPECT_EQ(document.selection.askedPages.size(), 1u);
    EXPECT_TRUE(Enabled(kViewRow, 20));
    tool->OnEvent(nullptr, 401, nullptr);
    // The size is still 1, so event 401 asked nothing.
    EXPECT_EQ(document.selection.askedPages.size(), 1u);
}

} // namespace
