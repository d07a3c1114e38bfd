// The view command bar: the view's editing commands invoke its items, the
// tools keep their states, and items 31 and 32 carry a drag's points.
#include "drawing_env.h"

#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "win/time.h"

using namespace kdrawtest;

namespace {

// Both fields start at -1, a value neither override stores for a plain on or off, so a test can
// tell a handler that never called Enable or SetCheck from one that answered 0.
struct Entry : CCmdUI {
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int n) override { checked = n; }
};

// Asks for a command's state the way a menu would, but directly through OnCmdMsg, so the answer
// needs no visible menu or toolbar.
Entry entry(CExeView* view, UINT id)
{
    Entry e;
    e.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &e, nullptr);
    return e;
}

// Items are addressed by row and item number, and the row is looked up by the group's GUID at run
// time. It stays -1 if FindGroup writes nothing.
int viewRow(CExeView* view)
{
    int row = -1;
    view->ViewUIManager()->FindGroup(GUID_ViewCommandGroup, &row);
    return row;
}

// Counts the top-level entries of the selection through nTop, so a selected group counts as one. A
// missing core, selection or info gives 0, which a caller can't tell from an empty selection.
int selectedCount(CExeDoc* doc)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorSelection* selection = nullptr;
    int n = 0;
    if (core && SUCCEEDED(core->GetSelection(&selection)) && selection) {
        tagMORSELECTIONINFO* info = nullptr;
        if (selection->GetInfo(&info) == S_OK && info) n = int(info->nTop);
        selection->Release();
    }
    if (core) core->Release();
    return n;
}

} // namespace

TEST(ViewCommands, TheBarStartsWithItsStatesAndHandler)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_TRUE(view && view->ViewUIManager());
    // A new drawing has nothing to select or zoom to: the tools keep the
    // bar's words as they were set up.
    for (int item : {31, 32}) EXPECT_EQ(view->ItemState(item) & 4, 4u) << item;
    for (int item : {39, 40, 41}) EXPECT_EQ(view->ItemState(item) & 4, 0u) << item;
    EXPECT_EQ(view->ItemHandler().HasStart(), false);
    // Mirror's check follows the low bits.
    const int row = viewRow(view);
    ASSERT_GE(row, 0);
    // All three states keep bits 8 and 4, so the entry stays enabled while the low two bits vary:
    // 13 is 8+4+1 and gives check 1, 12 gives 0, and 14 is 8+4+2 and gives 2.
    for (const auto& [state, check] : {std::pair<DWORD, int>{13, 1}, {12, 0}, {14, 2}}) {
        view->ViewUIManager()->SetItemState(row, 5, state, 0);
        const Entry e = entry(view, 20149);
        EXPECT_EQ(e.enabled, 1) << state;
        EXPECT_EQ(e.checked, check) << state;
    }
    // State 8 lacks bit 4, the enabled bit, so the same entry now reports disabled.
    view->ViewUIManager()->SetItemState(row, 5, 8, 0);
    EXPECT_EQ(entry(view, 20149).enabled, 0);
    EXPECT_EQ(entry(view, 20217).checked, -1) << "To Front shows no check";
    closeDocument(doc);
}

TEST(ViewCommands, ADragsPointsAreCopiedAndAClearedPointClearsOnce)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_TRUE(view && view->ViewUIManager());
    IMorUIManager* ui = view->ViewUIManager();
    const int row = viewRow(view);
    // The point travels as the address of two ints cast to LONG_PTR, x first and then y.
    int start[2] = {1000, 2000};
    EXPECT_EQ(ui->ExecuteItem(row, 31, reinterpret_cast<LONG_PTR>(start), 1), S_OK);
    // Overwriting the buffer proves the handler kept its own copy: Start().x must still read 1000,
    // not 9.
    start[0] = 9; // the caller's own memory again
    EXPECT_TRUE(view->ItemHandler().HasStart());
    EXPECT_EQ(view->ItemHandler().Start().x, 1000);
    EXPECT_EQ(view->ItemHandler().Start().y, 2000);
    // A null parameter clears the stored point. The first clear returns S_OK; the second finds
    // nothing to clear and returns 1, which is S_FALSE, a success code, so SUCCEEDED alone could
    // not tell them apart.
    EXPECT_EQ(ui->ExecuteItem(row, 31, 0, 1), S_OK);
    EXPECT_EQ(ui->ExecuteItem(row, 31, 0, 1), 1) << "already clear";
    EXPECT_EQ(view->ItemHandler().OnItemExecute(row, 30, 0), E_NOTIMPL);
    LONG v = 0;
    EXPECT_EQ(view->ItemHandler().OnItemQuery(row, 32, reinterpret_cast<LONG_PTR>(&v)), E_NOTIMPL);
    closeDocument(doc);
}

TEST(ViewCommands, SelectAllGroupUngroupAndDeleteReachTheTools)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_TRUE(view && view->ViewUIManager());
    addRectangles(doc, {{1000, 1000, 30000, 20000}, {40000, 5000, 60000, 45000}});
    const int row = viewRow(view);
    // Commands are sent to the main frame, not to the view, so they also have to find their way
    // from the frame to the active view.
    auto send = [&](UINT id) {
        frame().SendMessage(WM_COMMAND, id, 0);
        drain();
    };
    // Without the enabled bit Select All does nothing, though its entry was enabled.
    ASSERT_EQ(entry(view, 20211).enabled, 1);
    // Fewer than two objects may be selected here, otherwise the later count of 2 would not show
    // that Select All did anything.
    const int before = selectedCount(doc);
    ASSERT_LT(before, 2);
    view->ViewUIManager()->SetItemState(row, 15, 8, 0);
    send(20211);
    EXPECT_EQ(selectedCount(doc), before);
    // 12 is 8+4: the enabled bit is back, and the same command now selects both rectangles.
    view->ViewUIManager()->SetItemState(row, 15, 12, 0);
    send(20211);
    EXPECT_EQ(selectedCount(doc), 2);
    EXPECT_EQ(entry(view, 20136).enabled, 1) << "the tools enable Group for two objects";
    send(20136);
    EXPECT_EQ(shapeOf(doc).objects, 4) << "a group of two: its start, the two, its end";
    EXPECT_EQ(selectedCount(doc), 1);
    // Ungrouping takes away the group's start and end, so the count falls from 4 back to 2.
    send(20317);
    EXPECT_EQ(shapeOf(doc).objects, 2);
    // Selecting again first keeps the delete step independent of whatever selection ungrouping
    // leaves.
    send(20211);
    send(20212);
    EXPECT_EQ(shapeOf(doc).objects, 0);
    closeDocument(doc);
}

TEST(ViewCommands, ZoomCommandsWithoutTheBarReturnAtOnce)
{
    frame();
    // This view has no window, document or command bar. Its zoom commands must still report
    // themselves handled, and the 100 ms limit below catches a handler that would wait for a bar.
    CExeView unbound;
    const DWORD start = ::GetTickCount();
    for (UINT id : {20344u, 20340u, 20345u}) EXPECT_TRUE(unbound.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr));
    EXPECT_LT(::GetTickCount() - start, 100u);
    EXPECT_EQ(entry(&unbound, 20344).enabled, 0);
}

// Select... (20213): the kinds ticked in its list select, add to, remove
// from and refine the selection of the shown page; ticking nothing and
// pressing Select clears it.
TEST(ViewCommands, SelectByTypeActsOnTheTickedKinds)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}, {40000, 5000, 60000, 45000}});
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    // Each step starts from the selection the step before it left. With two rectangles: 1635
    // replaces it (2 selected), 1634 removes (0), 1631 adds, which for ellipses finds none (0) and
    // for both kinds gives 2, and 1633 keeps only the ticked kind, so ellipses leave 0.
    struct Step {
        std::vector<int> ticked; // entries of the list: 1 Rectangles, 2 Ellipses
        int button;
        int selected;
    } steps[] = {
        {{}, 1635, 0},     {{1}, 1635, 2}, {{1}, 1634, 0}, {{2}, 1631, 0},
        {{1, 2}, 1631, 2}, {{2}, 1633, 0}, {{1}, 1631, 2}, {{}, 1635, 0},
    };
    std::vector<int> counts;
    bool shown = false;
    whenDialogShows("Select", [&](HWND dlg) {
        shown = true;
        auto* list = dynamic_cast<CCheckListBox*>(CWnd::FromHandlePermanent(::GetDlgItem(dlg, 1632)));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCount(), 10);
        for (const Step& s : steps) {
            // Ticks stay in the list between steps, so all ten are cleared before the step's own
            // are set.
            for (int i = 0; i < 10; ++i) list->SetCheck(i, 0);
            for (int i : s.ticked) list->SetCheck(i, 1);
            ::SendMessageA(::GetDlgItem(dlg, s.button), BM_CLICK, 0, 0);
            counts.push_back(selectedCount(doc));
        }
        screenshot(dlg, "select_by_type_dialog");
        ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    view->SendMessage(WM_COMMAND, 20213, 0);
    drain();
    EXPECT_TRUE(shown);
    // Whole lists are compared, so a callback that stopped early also fails, by its shorter list.
    std::vector<int> expected;
    for (const Step& s : steps) expected.push_back(s.selected);
    EXPECT_EQ(counts, expected);
    closeDocument(doc);
}
