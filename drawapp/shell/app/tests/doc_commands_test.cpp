// The document command table: menu and toolbar commands that invoke items of
// the drawing's group, so that they reach its tools, with their entries
// following the items' states.
#include "drawing_env.h"

#include "frame_ids.h"

#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "mfc/testing.h"

using namespace kdrawtest;

namespace {

// Records the enabling and the check mark that an update handler sets. A value left at -1 means
// the handler did not touch it; a check of 2 is the indeterminate state.
struct Probe : CCmdUI {
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int n) override { checked = n; }
};

// Sends the update request for one command through the document's routing and returns the recorded
// result by value.
Probe probe(CExeDoc* doc, UINT id)
{
    Probe p;
    p.m_nID = id;
    doc->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &p, nullptr);
    return p;
}

// The items are addressed by the row of their group, which is looked up here. The row stays -1
// when the group is not found.
int docRow(CExeDoc* doc)
{
    int row = -1;
    doc->m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
    return row;
}

// Pixels of a page length: the view's scale.
LONG pixelsOf(CExeView* view, LONG length)
{
    IMorMapper* mapper = nullptr;
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return 0;
    // Both ends of the length are mapped and subtracted, so the view's origin drops out and the
    // scale remains. A missing mapper gives 0, which the caller rules out with its assertion.
    const POINT d[2] = {{0, 0}, {length, 0}};
    POINT p[2] = {};
    mapper->MapPoints(d, p, 2, nullptr, nullptr, 0);
    mapper->Release();
    return p[1].x - p[0].x;
}

} // namespace

// Sets each item's state directly and then probes the command's entry, without running a tool.
TEST(DocumentCommands, EntriesFollowTheItemsStates)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = docRow(doc);
    ASSERT_GE(row, 0);
    auto state = [&](int item, DWORD s) { doc->m_pUIManager->SetItemState(row, item, s, 0); };
    // Bit 4 enables an entry, bit 1 checks it and bit 2 makes it indeterminate. For example, item
    // 92 with state 1 is disabled because bit 4 is missing, and its check stays at -1 because that
    // entry follows the enabling alone.
    const struct {
        UINT id;
        int item;
        DWORD state;
        int enabled, checked; // -1: left as the framework has it
    } cases[] = {
        {20000, 32, 4 | 1, 1, 1},                        // EC: 15-Degree Snap
        {20000, 32, 0, 0, 0},     {20025, 92, 4, 1, -1}, // E: Swap Angles
        {20025, 92, 1, 0, -1},    {20154, 2, 2, -1, 2},  // C: the Edit tool, indeterminate
        {20154, 2, 0, -1, 0},     {45333, 54, 1, -1, 1}, // C: Bold
    };
    for (const auto& c : cases) {
        state(c.item, c.state);
        const Probe p = probe(doc, c.id);
        EXPECT_EQ(p.enabled, c.enabled) << c.id << " with " << c.state;
        EXPECT_EQ(p.checked, c.checked) << c.id << " with " << c.state;
    }
    // The character commands are disabled; Paragraph and Font enabled; Styles the framework's.
    EXPECT_EQ(probe(doc, 20269).enabled, 0);
    EXPECT_EQ(probe(doc, 20258).enabled, 0);
    EXPECT_EQ(probe(doc, 20272).enabled, 1);
    EXPECT_EQ(probe(doc, 20264).enabled, 1);
    Probe styles;
    styles.m_nID = 20279;
    // Goes through DoUpdate because the framework's default is applied there. TRUE asks it to
    // disable an entry without a handler, so an enabled one shows that a handler was found.
    styles.DoUpdate(&frame(), TRUE);
    EXPECT_EQ(styles.enabled, 1) << "a command with a handler and no update handler is enabled";
    closeDocument(doc);
}

// Measures the view's scale before and after the same command, first with the item disabled and
// then enabled.
TEST(DocumentCommands, AnItemWithoutItsEnabledBitDoesNothing)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    const int row = docRow(doc);
    ASSERT_GE(row, 0);
    const LONG before = pixelsOf(view, 100000);
    ASSERT_GT(before, 0);
    // Zoom Out (item 12) with the item disabled: its entry has no enabling
    // handler of its own, yet nothing happens.
    doc->m_pUIManager->SetItemState(row, 12, 0, 0);
    frame().SendMessage(WM_COMMAND, 20339, 0);
    drain();
    EXPECT_EQ(pixelsOf(view, 100000), before);
    // 12 includes bit 4, the one that enables an item.
    doc->m_pUIManager->SetItemState(row, 12, 12, 0);
    frame().SendMessage(WM_COMMAND, 20339, 0);
    // The zoom has to be carried out before the scale is measured again.
    view->CoreView()->Synchronize();
    drain();
    EXPECT_LT(pixelsOf(view, 100000), before) << "enabled, the zoom tool zooms out";
    frame().SendMessage(WM_COMMAND, 20341, 0); // Zoom to Page
    view->CoreView()->Synchronize();
    drain();
    // Expects Zoom to Page to give the same scale as a newly opened drawing.
    EXPECT_EQ(pixelsOf(view, 100000), before);
    closeDocument(doc);
}

// Looks at two side effects of the toolbox commands: the help number kept by the drawing's frame
// and the checked buttons of the toolbox.
TEST(DocumentCommands, ToolboxCommandsNameTheFramesHelpAndImportUnchecksTheToolbox)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CChildFrame* child = frameOf(doc);
    ASSERT_NE(child, nullptr);
    frame().SendMessage(WM_COMMAND, 20155, 0);
    drain();
    EXPECT_EQ(child->m_nIDHelp, 20155u);
    CToolBar* toolbox = frame().Toolbar(kdraw::kBarMain);
    ASSERT_NE(toolbox, nullptr);
    // All six buttons are checked by hand, so finding them unchecked afterwards can be put down to
    // the import command.
    for (UINT button : {20154u, 20155u, 20152u, 20156u, 20158u, 20157u})
        toolbox->SendMessage(TB_CHECKBUTTON, button, TRUE);
    // The import tool asks for its file: the dialog is left unanswered, so
    // it is cancelled.
    kvSetExplorerDialogDriver([](HWND) {});
    doc->OnCmdMsg(20153, CN_COMMAND, nullptr, nullptr);
    // The driver is global to the process, so it is taken away again as soon as the command has
    // returned.
    kvSetExplorerDialogDriver({});
    for (UINT button : {20154u, 20155u, 20152u, 20156u, 20158u, 20157u})
        EXPECT_FALSE(toolbox->SendMessage(TB_ISBUTTONCHECKED, button, 0)) << button;
    // The help number changes even though the file dialog was cancelled.
    EXPECT_EQ(child->m_nIDHelp, 20153u);
    closeDocument(doc);
}

// The commands count as handled, returning TRUE, though there is no drawing for them to act on.
// The entries are set to disabled and unchecked, not left at -1.
TEST(DocumentCommands, ADocumentWithoutItsCoreDocumentIgnoresTheTable)
{
    frame();
    CExeDoc detached;
    EXPECT_TRUE(detached.OnCmdMsg(20343, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(detached.OnCmdMsg(20153, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(probe(&detached, 20025).enabled, 0);
    EXPECT_EQ(probe(&detached, 20154).checked, 0);
}

// Sends the canvas the messages of a real drag, with the tool chosen by its toolbox command, and
// checks that one object results.
TEST(DocumentCommands, TheObjectsToolOfTheToolboxDrawsARectangleByADrag)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    view->CoreView()->Synchronize();
    pumpFor(100);
    frame().SendMessage(WM_COMMAND, 20156, 0);
    drain();
    CWnd& canvas = view->Canvas();
    const POINT from{120, 100}, to{260, 200};
    // The pointer arrives at the starting point before the button goes down, as it would with a
    // real mouse.
    canvas.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    canvas.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    // Moves in four equal steps with the button held: the first goes to (155, 125), and the last
    // to (260, 200), exactly where the button is released.
    for (int i = 1; i <= 4; ++i)
        canvas.SendMessage(WM_MOUSEMOVE, MK_LBUTTON,
                           MAKELPARAM(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
    canvas.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    pumpFor(200);
    EXPECT_EQ(shapeOf(doc).objects, 1);
    EXPECT_TRUE(doc->IsModified());
    screenshot(frame().m_hWnd, "doc-commands-rectangle");
    closeDocument(doc);
}
