// The drawing's commands that ask in a dialog before they act: copies in a
// grid of the selection (its size the first step offered), copies along a
// curve, and New Layer with its properties.
#include "drawing_env.h"

#include "controls/layer_combo.h"
#include "galleries/gallery_bars.h"
#include "galleries/style_pages.h"
#include "dialogs/command_dialogs.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/interfaces/ui_manager.h"
#include "shell/app_lists.h"
#include "kmf/interfaces/selection.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <memory>

using namespace kdrawtest;

namespace {

// Records what an update handler does to an entry, with no menu behind it. The value -1 means that
// Enable was not called, which differs from 0, disabled.
struct EntryState : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

// Sends the document the update request a menu would send and returns the recorded state: 1
// enabled, 0 disabled, -1 untouched.
int entryEnabled(CExeDoc* doc, UINT id)
{
    EntryState p;
    p.m_nID = id;
    doc->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &p, nullptr);
    return p.enabled;
}

// Selects everything on page 1 or, with all false, clears the selection. The assertions need a
// void function and leave just this helper, so the calling test runs on after a failure.
void selectAllOnPage(CExeDoc* doc, bool all = true)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    ASSERT_NE(core, nullptr);
    IMorSelection* selection = nullptr;
    core->GetSelection(&selection);
    ASSERT_NE(selection, nullptr);
    if (all)
        selection->SelectAll(1);
    else
        selection->ClearAll();
    selection->Release();
    core->Release();
    drain();
}

// Reads at most 127 characters; a missing control gives an empty string because the buffer starts
// zeroed.
std::string dialogText(HWND dlg, int id)
{
    char t[128] = {};
    ::GetDlgItemTextA(dlg, id, t, sizeof t);
    return t;
}

// The reference passes to the caller, who must release it. Null when the core document or its
// layers cannot be had.
IMorVirtualLayers* coreLayersOf(CExeDoc* doc)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorVirtualLayers* layers = nullptr;
    if (core) core->GetVirtualLayers(&layers);
    if (core) core->Release();
    return layers;
}

// The parameter comes back as an integer wide enough for a pointer and is read as the address of
// the name. A failed call or a null address gives an empty string.
std::string coreLayerName(IMorVirtualLayers* layers, int layer)
{
    const int code = LAYERPARAM_NAME;
    LONG_PTR value = 0;
    if (FAILED(layers->LayerParams(FALSE, layer, &code, &value, 1)) || !value) return {};
    return reinterpret_cast<const char*>(value);
}

} // namespace

// Checks the entries with and without a selection, then runs the grid command twice, first
// cancelled and then accepted. The rectangle is 20000 wide and 5000 high in page units.
TEST(DialogCommands, LinearCopiesFillTheGridTheDialogAsksFor)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{10000, 10000, 30000, 15000}});
    selectAllOnPage(doc, false);
    EXPECT_EQ(entryEnabled(doc, 20056), 0) << "nothing selected";
    EXPECT_EQ(entryEnabled(doc, 20057), 0);
    selectAllOnPage(doc);
    EXPECT_EQ(entryEnabled(doc, 20056), 1);
    EXPECT_EQ(entryEnabled(doc, 20057), 1);
    const Shape before = shapeOf(doc);
    ASSERT_EQ(before.objects, 1);

    // Cancel copies nothing.
    whenDialogShows("Multiple Copy", [](HWND d) { ::PostMessageA(d, WM_COMMAND, IDCANCEL, 0); });
    // Returns when the dialog has closed, so the watch that answers it has to be set before the
    // command is sent.
    doc->OnCmdMsg(20056, CN_COMMAND, nullptr, nullptr);
    drain();
    EXPECT_EQ(shapeOf(doc).objects, 1);

    // 3 x 2, the offered step (the selection's size) kept: six rectangles
    // side by side, three wide and two high.
    std::string x, y;
    // The offered steps are read here because the fields are gone once the dialog has ended.
    whenDialogShows("Multiple Copy", [&](HWND d) {
        x = dialogText(d, 1114);
        y = dialogText(d, 1115);
        ::SetDlgItemTextA(d, 1112, "3");
        ::SetDlgItemTextA(d, 1113, "2");
        screenshot(d, "kdraw_multiple_copy");
        ::PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    doc->OnCmdMsg(20056, CN_COMMAND, nullptr, nullptr);
    drain();
    // Only the digits are looked for, 20 for the width of 20000 and 5 for the height of 5000, so
    // the rest of the field's format is left open.
    EXPECT_NE(x.find("20"), std::string::npos) << x;
    EXPECT_NE(y.find("5"), std::string::npos) << y;
    const Shape after = shapeOf(doc);
    // The original counts as one of the 3 x 2 = 6.
    EXPECT_EQ(after.objects, 6);
    // The bounds hold the pen: two more steps across, one more down.
    const LONG w = before.bounds.right - before.bounds.left, h = before.bounds.bottom - before.bounds.top;
    // Each step equals the rectangle's size, so the copies touch. Three columns add 2 x 20000 =
    // 40000 to the original width, and two rows add 5000 to the height; the tolerance of 50 allows
    // for rounding.
    EXPECT_NEAR(after.bounds.right - after.bounds.left, w + 2 * 20000, 50);
    EXPECT_NEAR(after.bounds.bottom - after.bounds.top, h + 5000, 50);
    closeDocument(doc);
}

// Runs the command twice and compares the layer range before and after: one layer more after OK,
// no further one after Cancel.
TEST(DialogCommands, NewLayerAsksForANameAndAddsTheLayerAsTheActiveOne)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    IMorVirtualLayers* layers = coreLayersOf(doc);
    ASSERT_NE(layers, nullptr);
    int first = 0, last = -1;
    layers->GetLayerRange(&first, &last);

    // An empty name is refused and the dialog stays; then "Top" is taken.
    Messages messages;
    std::string proposed;
    bool stayed = false;
    whenDialogShows("Layer Properties", [&](HWND d) {
        proposed = dialogText(d, 1405);
        ::SetDlgItemTextA(d, 1405, "");
        ::SendMessageA(d, WM_COMMAND, IDOK, 0);
        // OK was sent, not posted, so the refusal has already been handled when the window is
        // looked at.
        stayed = ::IsWindow(d) && ::IsWindowVisible(d);
        ::SetDlgItemTextA(d, 1405, "Top");
        ::PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    view->OnCmdMsg(20147, CN_COMMAND, nullptr, nullptr);
    drain();
    EXPECT_EQ(proposed, "Layer 1");
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(messages.saw("Please enter a name for this layer."));
    int first2 = 0, last2 = -1;
    layers->GetLayerRange(&first2, &last2);
    // The new layer extends the range at its upper end by one.
    EXPECT_EQ(last2, last + 1);
    int active = -1;
    layers->GetActiveLayer(&active);
    EXPECT_EQ(coreLayerName(layers, active), "Top");

    // The next proposal counts on; Cancel adds nothing.
    whenDialogShows("Layer Properties", [&](HWND d) {
        proposed = dialogText(d, 1405);
        ::PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    view->OnCmdMsg(20147, CN_COMMAND, nullptr, nullptr);
    drain();
    // The number moves on even though the first layer was named Top and no layer is called Layer
    // 1.
    EXPECT_EQ(proposed, "Layer 2");
    layers->GetLayerRange(&first2, &last2);
    EXPECT_EQ(last2, last + 1);
    layers->Release();
    closeDocument(doc);
}

// The command needs exactly one selected object, so it is probed with two, none and one. Then the
// editor is cancelled once and accepted once, with the global count of arrows telling the outcomes
// apart.
TEST(DialogCommands, CreateArrowMakesTheSelectedOutlineAUserArrowShapedInTheEditor)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{10000, 10000, 30000, 15000}, {40000, 10000, 50000, 20000}});
    selectAllOnPage(doc);
    EXPECT_EQ(entryEnabled(doc, 20313), 0) << "two objects";
    selectAllOnPage(doc, false);
    EXPECT_EQ(entryEnabled(doc, 20313), 0) << "none";
    // The first rectangle alone.
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    ASSERT_NE(core, nullptr);
    IMorSelection* selection = nullptr;
    core->GetSelection(&selection);
    ASSERT_NE(selection, nullptr);
    const RECT page = pageRect(doc);
    // The centre of the first rectangle, measured from the page's corner: (10000 + 30000) / 2 =
    // 20000 across and (10000 + 15000) / 2 = 12500 down. The second starts at 40000 and is not
    // hit.
    selection->SelectAtPoint(1, page.left + 20000, page.top + 12500, FALSE);
    selection->Release();
    core->Release();
    drain();
    ASSERT_EQ(entryEnabled(doc, 20313), 1);

    // Checked relative to this count, since the list is global and may already hold arrows.
    const int arrows = g_nArrows;
    whenDialogShows("Edit Arrow", [](HWND d) { ::PostMessageA(d, WM_COMMAND, IDCANCEL, 0); });
    doc->OnCmdMsg(20313, CN_COMMAND, nullptr, nullptr);
    drain();
    EXPECT_EQ(g_nArrows, arrows) << "cancelled";
    whenDialogShows("Edit Arrow", [](HWND d) {
        screenshot(d, "kdraw_create_arrow");
        ::PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    doc->OnCmdMsg(20313, CN_COMMAND, nullptr, nullptr);
    drain();
    ASSERT_EQ(g_nArrows, arrows + 1);
    // The 20 x 5 mm frame as a head whose larger side is 10 units.
    ArrowEntry made{};
    // A new arrow is added at the end, so it has the last index.
    GetArrow(g_nArrows - 1, &made);
    ASSERT_NE(made.curve, nullptr);
    tagFRECT b{};
    GetFMPPLineBoundRect(made.curve, &b, 0);
    // Scaled so that the longer side is 10, the frame of 20 by 5 becomes 10 by 5 x 10 / 20 = 2.5.
    EXPECT_NEAR(b.right - b.left, 10, 0.3);
    EXPECT_NEAR(b.bottom - b.top, 2.5, 0.3);
    closeDocument(doc);
}

// Works through the user interface manager's items: it sets a list of colours, runs the command,
// and reads the list back to see what the dialog changed.
TEST(DialogCommands, TheBlendColoursOfThePropertyBarAreEditedInDefineBlendColors)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    IMorUIManager* ui = doc->m_pUIManager;
    ASSERT_NE(ui, nullptr);
    int row = -1;
    ASSERT_EQ(ui->FindGroup(GUID_DocumentSettingsGroup, &row), S_OK);
    // Without a colour list the command asks nothing.
    bool asked = false;
    whenDialogShows("Define Blend Colors", [&](HWND d) {
        asked = true;
        ::PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    doc->OnCmdMsg(25034, CN_COMMAND, nullptr, nullptr);
    // Gives a dialog time to appear, so that its absence means something.
    pumpFor(100);
    EXPECT_FALSE(asked);
    // The watch has not fired and would otherwise still be waiting when the same dialog is opened
    // below.
    stopDialogWatches();

    // Red, green at the middle, blue: Remove All keeps the two ends.
    const BlendColorEntry three[] = {
        {{0, RGB(255, 0, 0), 0}, 0.0f}, {{0, RGB(0, 255, 0), 0}, 0.5f}, {{0, RGB(0, 0, 255), 0}, 1.0f}};
    // Item 123 carries the number of stops and item 122 the address of the array; both are read
    // back after the dialog.
    ui->ExecuteItem(row, 123, 3, 0);
    ui->ExecuteItem(row, 122, reinterpret_cast<LONG_PTR>(three), 0);
    // Cancel comes first: it must leave all three stops, which the second round then reduces with
    // OK.
    for (bool ok : {false, true}) {
        whenDialogShows("Define Blend Colors", [ok](HWND d) {
            ::SendMessageA(::GetDlgItem(d, 1426), BM_CLICK, 0, 0);
            ::PostMessageA(d, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
        doc->OnCmdMsg(25034, CN_COMMAND, nullptr, nullptr);
        drain();
        LONG count = 0;
        LONG_PTR stops = 0;
        ui->QueryItem(row, 123, reinterpret_cast<LONG_PTR>(&count));
        ui->QueryItem(row, 122, reinterpret_cast<LONG_PTR>(&stops));
        ASSERT_NE(stops, 0);
        const auto* entries = reinterpret_cast<const BlendColorEntry*>(stops);
        EXPECT_EQ(count, ok ? 2 : 3);
        // After Cancel, entry 1 is still the green middle. After OK the middle is gone and the
        // blue end has moved up to entry 1.
        EXPECT_EQ(entries[1].color.crValue, ok ? RGB(0, 0, 255) : RGB(0, 255, 0)) << ok;
        EXPECT_FLOAT_EQ(entries[count - 1].position, 1.0f);
    }
    closeDocument(doc);
}

// The message has to come before any file dialog, so the test watches for that dialog and expects
// it not to show.
TEST(DialogCommands, ExportOfAnEmptyPageSaysSoAndAsksForNoFile)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    Messages messages;
    bool asked = false;
    whenDialogShows("Export Document", [&](HWND d) {
        asked = true;
        ::PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    doc->OnCmdMsg(20069, CN_COMMAND, nullptr, nullptr);
    pumpFor(100);
    EXPECT_TRUE(messages.saw("There are no objects to export."));
    EXPECT_FALSE(asked);
    // Removes the watch that was never used, so that it cannot answer a dialog of a later test.
    stopDialogWatches();
    closeDocument(doc);
}

namespace {

// The menu that shows next: the action of this text triggered, the menu closed.
void chooseFromMenuLater(QString text)
{
    // The text is captured by value because the timer fires after this function has returned,
    // while the menu runs its own loop.
    QTimer::singleShot(30, [text] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            for (QAction* a : m->actions())
                if (a->text() == text) a->trigger();
            // Closed even when no action matched, so that the code waiting on the menu goes on.
            m->close();
        }
    });
}

// Runs then once done() holds, looking every 5 ms for at most 2 s.
void afterwards(std::function<bool()> done, std::function<void()> then)
{
    // 400 looks 5 ms apart make the two seconds. When they run out, then is not called at all.
    auto tries = std::make_shared<int>(400);
    auto look = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly, because a strong reference would make it own itself
    // and never be freed. The pending timer holds the strong one that keeps it alive between
    // looks.
    std::weak_ptr<std::function<void()>> self = look;
    *look = [done, then, tries, self] {
        if (!done()) {
            if (auto again = self.lock(); again && --*tries > 0) QTimer::singleShot(5, [again] { (*again)(); });
            return;
        }
        then();
    };
    // Even the first look goes through the timer, so the caller can finish its own work before
    // then runs.
    QTimer::singleShot(5, [look] { (*look)(); });
}

} // namespace

// The Pen page's Edit runs Edit Pen on the page's pen; an arrow copied there
// reaches the page's arrow lists, and the page takes the edited pen.
TEST(DialogCommands, ThePenPagesEditRunsEditPenAndTheNewArrowReachesThePage)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // The command toggles, so it is sent just when the page is hidden; otherwise it would hide it.
    if (!IsGalleryPageShown(1)) ToggleGalleryPage(&frame(), 1);
    pumpFor(50);
    auto* page = dynamic_cast<CPenStylePage*>(GetGalleryWindow(1));
    ASSERT_TRUE(page && page->m_hWnd);
    const int arrows = g_nArrows;
    bool edited = false;
    // Edit Pen is open while its callback sets up the arrow editor's watch and the menu choice.
    // Both must be in place before the button is clicked, since that call is sent and waits for
    // what it opens.
    whenDialogShows("Edit Pen", [&](HWND pen) {
        ::SetDlgItemTextA(pen, 1553, "3");
        ::SendDlgItemMessageA(pen, 1527, CB_SETCURSEL, 2, 0);
        ::SendMessageA(pen, WM_COMMAND, MAKEWPARAM(1527, CBN_SELCHANGE), LPARAM(::GetDlgItem(pen, 1527)));
        // Edit Pen's OK only once the arrow editor has closed and the copy is in.
        whenDialogShows("Edit Arrow", [&, pen](HWND arrow) {
            edited = true;
            ::PostMessageA(arrow, WM_COMMAND, IDOK, 0);
            // OK was posted to the arrow editor and takes effect after this callback returns, so
            // the count of arrows shows when the copy has been added.
            afterwards([&] { return g_nArrows == arrows + 1; }, [pen] { ::PostMessageA(pen, WM_COMMAND, IDOK, 0); });
        });
        chooseFromMenuLater(QStringLiteral("&Copy..."));
        ::SendMessageA(::GetDlgItem(pen, 1547), BM_CLICK, 0, 0);
    });
    page->OnEdit();
    drain();
    EXPECT_TRUE(edited);
    ASSERT_EQ(g_nArrows, arrows + 1);
    EXPECT_EQ(page->EndArrowCombo().GetCount(), g_nArrows + 1) << "the page's lists refilled";
    // The list has one entry ahead of the arrows, so arrow i stands at row i + 1. The copy, arrow
    // g_nArrows - 1, is therefore at row g_nArrows.
    EXPECT_EQ(page->EndArrowCombo().GetCurSel(), g_nArrows) << "the copy, chosen in the dialog";
    // The 3 typed into the dialog arrives in the pen as 3000.
    EXPECT_EQ(page->Pen().m_nWidth, 3000);
    ASSERT_NE(page->Pen().m_pEndArrow, nullptr);
    // The user arrow goes again for the next tests.
    LinkNode<ArrowEntry>* last = g_Arrows.tail;
    ASSERT_NE(last, nullptr);
    // The page is moved off the copy before the copy is freed, so that its pen does not keep a
    // pointer to it.
    page->EndArrowCombo().SetCurSel(0);
    page->UpdateArrows();
    // Takes the last node off the list by hand. The curve is reached through the node, so it has
    // to be freed before the node.
    g_Arrows.tail = last->prev;
    if (last->prev) last->prev->next = nullptr;
    Delete(last->payload.curve);
    delete last;
    --g_nArrows;
    // Saved after the count has gone down, so the stored list no longer holds the copy. The lists
    // on the page are refilled last, from the shortened list.
    SaveArrows();
    page->ReloadArrowCombos();
    closeDocument(doc);
}
