// The layer list on a real document: its rows and their order, clicks on
// icons and names, reordering by dragging, the bulk commands, the popup
// menus and the rows following the core's notifications.
#include "style_env.h"

#include "page_host.h"
#include "galleries/layer_gallery.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/document.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "win/registry.h"
#include "mfc/app.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace styletest;

namespace {

// The program's side: a layer dialog answered with a new name and a lock.
class RecordingHost final : public TestGalleryHost {
public:
    // A case switches view off to see commands held back when there is no active view.
    BOOL HasActiveView() override { return view; }
    BOOL EditLayerProperties(std::string& name, int& visible, int& locked, int& printable) override
    {
        // Noted before the values are changed below, so the text shows what the list passed in:
        // "layer Top 101" is visible, not locked, printable.
        asked.push_back("layer " + name + " " + std::to_string(visible) + std::to_string(locked) +
                        std::to_string(printable));
        name = "Renamed";
        locked = 1;
        // TRUE accepts the dialog, so the list has to apply the new name and the lock.
        return TRUE;
    }
    BOOL view = TRUE;
};

LPARAM at(int x, int y)
{
    return MAKELPARAM(x, y);
}

// Runs the list against a real document, so the cases can compare what the rows show with what the
// core holds.
class LayerList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // Each case starts as a new user: the system layers shown.
        if (HKEY root = GetRegRootKey(0)) {
            ::RegDeleteTreeA(root, "Galleries\\Layers");
            ::RegCloseKey(root);
        }
        document = newDocument();
        ASSERT_NE(document, nullptr);
        // The document is made active before the list loads it; TearDown takes this back before
        // the last release.
        ASSERT_GE(SetActiveDocument(document), 0);
        IMorDocument* doc = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc)), S_OK);
        ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        // The document interface was needed just to get the layers, which hold a reference of
        // their own until TearDown.
        doc->Release();
        SetGalleryAppHost(&host);
        ASSERT_TRUE(parent.CreateEx(0, AfxWndClassName(), "Layers", WS_POPUP | WS_VISIBLE, CRect(40, 40, 260, 300),
                                    nullptr, 0));
        ASSERT_TRUE(list.CreateList(&parent));
        ::SetWindowPos(list.m_hWnd, nullptr, 0, 0, 220, 260, SWP_NOZORDER);
        list.Reload(document);
        drain();
    }
    void TearDown() override
    {
        SetGalleryAppHost(nullptr);
        // The windows go before the layers and the document are released, so the list is no longer
        // there while its document goes away.
        list.DestroyWindow();
        parent.DestroyWindow();
        if (layers) layers->Release();
        if (document) {
            DeactivateDocument(document);
            document->Release();
        }
        drain();
        CWnd::DeleteTempMap();
    }
    // A new ordinary layer on top, named.
    void addLayer(const char* name)
    {
        // The range gives the highest ordinary layer, and the new one is added after it: with only
        // layer 0 present, the first call makes layer 1.
        int first = 0, last = -1;
        ASSERT_EQ(layers->GetLayerRange(&first, &last), S_OK);
        // Codes and values are parallel arrays; the name travels as a pointer cast to LONG_PTR.
        const int codes[1] = {LAYERPARAM_NAME};
        LONG_PTR values[1] = {reinterpret_cast<LONG_PTR>(name)};
        int index = -1;
        ASSERT_EQ(layers->AddLayer(last, &index, codes, values, 1), S_OK);
    }
    LONG_PTR param(int layer, int code)
    {
        LONG_PTR v = -1;
        // FALSE reads the value and TRUE, used further down, writes it. Ordinary layers are
        // numbered from 0 upwards and the system layers from -1 down to -6.
        EXPECT_EQ(layers->LayerParams(FALSE, layer, &code, &v, 1), S_OK);
        return v;
    }
    std::string layerName(int layer) { return reinterpret_cast<const char*>(param(layer, LAYERPARAM_NAME)); }
    int activeLayer()
    {
        // Starts at -2, so a call that writes nothing is not taken for layer 0 or for -1, no
        // active layer.
        int a = -2;
        layers->GetActiveLayer(&a);
        return a;
    }
    // Names from the top row down, which is the reverse of the ordinary layers' numbers.
    std::vector<std::string> rowNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.m_nCount; ++i) names.push_back(list.RowAt(i).name);
        return names;
    }
    RECT rowRect(int row) { return list.GetItemRect(row); }
    // Sent and not posted, so the list has dealt with the message when this returns. The left
    // button is given as held down, which mouse moves need to count as a drag.
    void send(UINT message, int x, int y) { ::SendMessageA(list.m_hWnd, message, MK_LBUTTON, at(x, y)); }
    // The texts of a menu's items, "-" for a separator, ">" before a sub-menu.
    static std::vector<std::string> items(HMENU menu)
    {
        std::vector<std::string> out;
        // A null menu gives an empty list.
        for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i) {
            char text[128] = {};
            ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
            const UINT state = ::GetMenuState(menu, UINT(i), MF_BYPOSITION);
            std::string s = (state & MF_SEPARATOR) ? "-" : text;
            if (::GetSubMenu(menu, i)) s = ">" + s;
            if (state & MF_GRAYED) s += " (grey)";
            if (state & MF_CHECKED) s += " (checked)";
            out.push_back(s);
        }
        return out;
    }

    IUnknown* document = nullptr;
    IMorVirtualLayers* layers = nullptr;
    RecordingHost host;
    CWnd parent;
    CLayerGalleryView list;
};

TEST_F(LayerList, ANewDocumentShowsItsLayerFirstThenTheSixSystemLayersInGrey)
{
    // One ordinary layer and six system layers.
    ASSERT_EQ(list.m_nCount, 7);
    EXPECT_EQ(list.RowToLayer(0), 0);
    EXPECT_EQ(list.RowAt(0).name, layerName(0));
    const std::vector<std::string> system = {layerName(-1), layerName(-2), layerName(-3),
                                             layerName(-4), layerName(-5), layerName(-6)};
    const std::vector<std::string> names = rowNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), system);
    // If the core has made some other layer active, no row may be selected.
    EXPECT_EQ(list.m_nSelected, activeLayer() == 0 ? 0 : -1);
    for (int row = 1; row < 7; ++row) EXPECT_TRUE(list.IsSystemRow(row)) << row;
    const QImage shot = kvWidgetOfWindow(parent.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_layers"));
    // Hiding the system layers leaves the ordinary rows and their selection.
    addLayer("Top");
    ASSERT_EQ(layers->SetActiveLayer(0), S_OK);
    drain();
    // The new layer takes row 0 and pushes layer 0 down to row 1.
    ASSERT_EQ(list.m_nSelected, 1);
    // The names of the system rows are grey, those of ordinary rows black.
    drain();
    const QImage two = kvWidgetOfWindow(parent.m_hWnd)->grab().toImage();
    // Finds the darkest pixel in the name's part of a row, leaving out the icons in the first 55
    // pixels and a margin at the right. Dark text gives a low value and an undrawn name a high
    // one.
    auto darkest = [&](int row) {
        const RECT r = rowRect(row);
        int least = 255;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 55; x < r.right - 20; ++x) least = std::min(least, qGray(two.pixel(x, y)));
        return least;
    };
    // Row 0 is used because it is ordinary and not selected, so no highlight can disturb the
    // measurement.
    EXPECT_LT(darkest(0), 60);
    // Rows 0 and 1 are ordinary, so row 4 belongs to a system layer. Its darkest pixel must lie
    // between 90 and 200: lighter than black, yet darker than an empty row.
    EXPECT_GT(darkest(4), 90);
    EXPECT_LT(darkest(4), 200) << "the name is drawn";
    list.ToggleVirtualLayers();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Top", layerName(0)}));
    EXPECT_EQ(list.m_nSelected, 1);
    // A click on a system row's name never selects it.
    list.ToggleVirtualLayers();
    // With two ordinary layers, row 2 is the first system row.
    const RECT grid = rowRect(2);
    send(WM_LBUTTONDOWN, 80, grid.top + 5);
    send(WM_LBUTTONUP, 80, grid.top + 5);
    EXPECT_EQ(list.m_nSelected, 1);
    EXPECT_EQ(activeLayer(), 0);
}

TEST_F(LayerList, ClicksToggleTheZoneUnderThePointerAndANameClickMakesItsLayerActive)
{
    addLayer("Top");
    drain();
    ASSERT_EQ(rowNames()[0], "Top");
    // Row 1 is layer 0, since the added layer is above it.
    const RECT r = rowRect(1);
    const int y = r.top + 8;
    // The three x positions fall on the three icons in front of the name.
    struct {
        int x;
        int layer;
        int code;
    } zones[] = {{5, 0, LAYERPARAM_VISIBLE}, {25, 0, LAYERPARAM_LOCKED}, {40, 0, LAYERPARAM_PRINTABLE}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.x);
        const LONG_PTR before = param(z.layer, z.code);
        send(WM_LBUTTONDOWN, z.x, y);
        send(WM_LBUTTONUP, z.x, y);
        // One click has toggled the value once.
        EXPECT_EQ(param(z.layer, z.code), before ? 0 : 1);
        // A double click toggles once more: the value is back.
        send(WM_LBUTTONDOWN, z.x, y);
        send(WM_LBUTTONUP, z.x, y);
        send(WM_LBUTTONDBLCLK, z.x, y);
        send(WM_LBUTTONUP, z.x, y);
        // The second press toggles again and the double click a third time. Three toggles from 1
        // end at 0, the same as after the first click alone.
        EXPECT_EQ(param(z.layer, z.code), before ? 0 : 1) << "click and double click: three toggles";
    }
    // The rows follow the core (402), and icon clicks change no selection.
    const LayerRow row = list.RowAt(1);
    // The rows are read again from the list and compared with the core, so a toggle that changed
    // one without the other would show here.
    EXPECT_EQ(row.visible, int(param(0, LAYERPARAM_VISIBLE)));
    EXPECT_EQ(row.locked, int(param(0, LAYERPARAM_LOCKED)));
    EXPECT_EQ(row.flag, int(param(0, LAYERPARAM_PRINTABLE)));
    const int selected = list.m_nSelected;
    // The grid's third zone is its snap flag.
    const int gridRow = list.LayerToRow(LAYER_GRID);
    // The third icon writes code 4 for the grid, where an ordinary row writes its printable flag,
    // and the row keeps the result in the same field, flag.
    const LONG_PTR snap = param(LAYER_GRID, 4);
    send(WM_LBUTTONDOWN, 40, rowRect(gridRow).top + 8);
    send(WM_LBUTTONUP, 40, rowRect(gridRow).top + 8);
    EXPECT_EQ(param(LAYER_GRID, 4), snap ? 0 : 1);
    EXPECT_EQ(list.RowAt(gridRow).flag, snap ? 0 : 1);
    EXPECT_EQ(list.m_nSelected, selected);

    // A name click makes the layer active; the list already shows it.
    send(WM_LBUTTONDOWN, 90, y);
    send(WM_LBUTTONUP, 90, y);
    EXPECT_EQ(activeLayer(), 0);
    EXPECT_EQ(list.m_nSelected, 1);
    // A change from elsewhere: the active layer (403) and a name (402).
    ASSERT_EQ(layers->SetActiveLayer(1), S_OK);
    // Nothing is drained in between, so the list has followed the notification by the time the
    // call returns.
    EXPECT_EQ(list.m_nSelected, 0);
    int code = LAYERPARAM_NAME;
    LONG_PTR value = reinterpret_cast<LONG_PTR>("Sky");
    ASSERT_EQ(layers->LayerParams(TRUE, 1, &code, &value, 1), S_OK);
    EXPECT_EQ(list.RowAt(0).name, "Sky");
    // The core reporting no active layer leaves no row selected.
    struct {
        // The record is laid out by hand: four fields of 4 bytes, hence the size of 16. The new
        // layer is -1 and the old one 1.
        DWORD cbSize, dwKind;
        LONG nNew, nOld;
    } none{16, 0, -1, 1};
    // The callback is called directly, with the list's address as its first argument, to deliver a
    // report of no active layer.
    CLayerGalleryView::OnCoreNotify(reinterpret_cast<LONG_PTR>(&list), document, 403, &none);
    EXPECT_EQ(list.m_nSelected, -1);
    // The window text renames the selected layer.
    ASSERT_EQ(layers->SetActiveLayer(0), S_OK);
    ::SetWindowTextA(list.m_hWnd, "Ground");
    // Setting the window text writes the name through to the core, and the row follows.
    EXPECT_EQ(layerName(0), "Ground");
    EXPECT_EQ(list.RowAt(1).name, "Ground");
}

TEST_F(LayerList, DraggingAndDroppingRowsReordersTheLayers)
{
    const RECT first = rowRect(0);
    // One ordinary layer: no drag starts.
    send(WM_LBUTTONDOWN, 90, first.top + 5);
    send(WM_MOUSEMOVE, 90, rowRect(3).top + 5);
    // The pointer has left the pressed row, but a single ordinary layer has nowhere to go.
    EXPECT_EQ(list.m_bDragging, 0);
    send(WM_LBUTTONUP, 90, rowRect(3).top + 5);

    addLayer("Middle");
    addLayer("Top");
    list.ToggleVirtualLayers(); // system rows hidden: the drop below the last row is below everything
    // The layers are numbered from the bottom, so Top is 2, Middle is 1 and the first layer is 0.
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"Top", "Middle", layerName(0)}));
    // Kept as text because the numbers change when the layers are reordered.
    const std::string bottom = layerName(0);
    ASSERT_EQ(layers->SetActiveLayer(2), S_OK);
    ASSERT_EQ(list.m_nSelected, 0);
    // Presses on row 0, leaves it and stops at the given point with the button still down, so the
    // caller can look at the drag before it is finished.
    auto dragTo = [&](int x, int y) {
        send(WM_LBUTTONDOWN, 90, rowRect(0).top + 5);
        send(WM_MOUSEMOVE, 90, rowRect(1).top + 5); // leaving the row starts the drag
        send(WM_MOUSEMOVE, x, y);
    };
    // Onto its own place or right next to it: refused with the no cursor.
    for (int y : {rowRect(0).top + 3, rowRect(0).bottom - 3, rowRect(1).top + 3}) {
        SCOPED_TRACE(y);
        dragTo(90, y);
        EXPECT_EQ(list.m_bDragging, 1);
        EXPECT_EQ(kvCursorShapeOf(::GetCursor()), int(Qt::ForbiddenCursor));
        // No drop row is kept for these places. The upper edge of row 1 is the gap right under row
        // 0, where the dragged layer already is.
        EXPECT_EQ(list.m_nDropRow, -1);
        send(WM_LBUTTONUP, 90, y);
        EXPECT_EQ(rowNames(), (std::vector<std::string>{"Top", "Middle", bottom}));
    }
    // Below the last row: the layer becomes the bottom one (id 0), selected.
    const int y = rowRect(2).bottom - 3;
    dragTo(90, y);
    // The target is a row and a side of it: row 2 with the below flag means under the last row.
    EXPECT_EQ(list.m_nDropRow, 2);
    EXPECT_EQ(list.m_bDropBelow, 1);
    EXPECT_NE(kvCursorShapeOf(::GetCursor()), int(Qt::ForbiddenCursor));
    send(WM_LBUTTONUP, 90, y);
    // Top moves from 2 to 0, and the two layers it passed move up by one.
    EXPECT_EQ(layerName(0), "Top");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Middle", bottom, "Top"}));
    // The active layer follows the moved layer and not its old number, and the selection goes with
    // it to the last row.
    EXPECT_EQ(activeLayer(), 0);
    EXPECT_EQ(list.m_nSelected, 2);
    EXPECT_EQ(list.m_bDragging, 0);
    EXPECT_EQ(list.m_nDropRow, -1);
}

// The steps build on one another, so their order matters: each starts from the values the step
// before left behind.
TEST_F(LayerList, BulkCommandsChangeOrdinaryLayersOnly)
{
    addLayer("Top");
    addLayer("Above");
    // The middle layer is active, so commands that treat the active layer differently show up as 1
    // between two zeros.
    ASSERT_EQ(layers->SetActiveLayer(1), S_OK);
    // Taken beforehand, to be compared at the end with what the bulk commands left in the system
    // layers.
    const LONG_PTR gridVisible = param(LAYER_GRID, LAYERPARAM_VISIBLE);
    const LONG_PTR guidesLocked = param(LAYER_GUIDELINES, LAYERPARAM_LOCKED);
    struct Step {
        UINT command;
        int code;
        // After 20109 has made the three layers visible, 20107 leaves 0, 1, 0: the active layer
        // alone stays visible. After 20101, 20099 does the same with the locks.
        std::vector<LONG_PTR> values; // layers 0, 1, 2 afterwards
    } steps[] = {
        {20108, LAYERPARAM_VISIBLE, {0, 0, 0}},   {20109, LAYERPARAM_VISIBLE, {1, 1, 1}},
        {20107, LAYERPARAM_VISIBLE, {0, 1, 0}},   {20101, LAYERPARAM_LOCKED, {1, 1, 1}},
        {20099, LAYERPARAM_LOCKED, {0, 1, 0}},    {20100, LAYERPARAM_LOCKED, {0, 0, 0}},
        {20103, LAYERPARAM_PRINTABLE, {0, 0, 0}}, {20102, LAYERPARAM_PRINTABLE, {0, 1, 0}},
        {20104, LAYERPARAM_PRINTABLE, {1, 1, 1}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        ::SendMessageA(list.m_hWnd, WM_COMMAND, s.command, 0);
        std::vector<LONG_PTR> values;
        for (int layer = 0; layer < 3; ++layer) values.push_back(param(layer, s.code) ? 1 : 0);
        EXPECT_EQ(values, s.values);
        // The rows show what the core holds.
        for (int layer = 0; layer < 3; ++layer) {
            // The row is looked up by layer because the two run in opposite directions: layer 0 is
            // row 2 here.
            const LayerRow row = list.RowAt(list.LayerToRow(layer));
            // Picks the row field that belongs to the code under test; the printable value is kept
            // in flag.
            const int shown = s.code == LAYERPARAM_VISIBLE  ? row.visible
                              : s.code == LAYERPARAM_LOCKED ? row.locked
                                                            : row.flag;
            EXPECT_EQ(shown, int(s.values[size_t(layer)])) << "layer " << layer;
        }
    }
    EXPECT_EQ(param(LAYER_GRID, LAYERPARAM_VISIBLE), gridVisible);
    EXPECT_EQ(param(LAYER_GUIDELINES, LAYERPARAM_LOCKED), guidesLocked);

    // The view commands go to the active view, and nowhere without one.
    for (UINT command : {20097u, 20098u, 20142u, 20143u, 20145u, 20144u})
        ::SendMessageA(list.m_hWnd, WM_COMMAND, command, 0);
    // The host notes the commands in the order they were sent, which has 20145 before 20144.
    EXPECT_EQ(host.asked, (std::vector<std::string>{"add layer", "delete layer", "select all", "add to selection",
                                                    "remove from selection", "move selection"}));
    host.asked.clear();
    host.view = FALSE;
    ::SendMessageA(list.m_hWnd, WM_COMMAND, 20097, 0);
    // Without an active view the command must not reach the host at all.
    EXPECT_TRUE(host.asked.empty());
}

// The press, release, double click and release are sent in the order Windows delivers them for a
// real double click.
TEST_F(LayerList, PropertiesOpenTheLayerDialogOrTheSystemLayersSettings)
{
    addLayer("Top");
    ASSERT_EQ(layers->SetActiveLayer(1), S_OK);
    // Both kinds of guidelines open the same settings, and the master page and the page frame open
    // the same properties page.
    struct {
        int layer;
        const char* asked;
    } cases[] = {{LAYER_GRID, "grid"},
                 {LAYER_GUIDELINES, "guidelines"},
                 {LAYER_MASTER_GUIDELINES, "guidelines"},
                 {LAYER_MASTER_PAGE, "properties 0"},
                 {LAYER_PREPRESS_MARKS, "properties 4"},
                 {LAYER_PAGE_FRAME, "properties 0"}};
    for (const auto& c : cases) {
        host.asked.clear();
        const int y = rowRect(list.LayerToRow(c.layer)).top + 6;
        send(WM_LBUTTONDOWN, 90, y);
        send(WM_LBUTTONUP, 90, y);
        send(WM_LBUTTONDBLCLK, 90, y);
        send(WM_LBUTTONUP, 90, y);
        // Exactly one request is expected, so the single click that comes first must not open
        // anything.
        EXPECT_EQ(host.asked, std::vector<std::string>{c.asked}) << c.layer;
    }
    // An ordinary row: the dialog with the row's values, its answer set.
    host.asked.clear();
    const int y = rowRect(0).top + 6;
    send(WM_LBUTTONDOWN, 90, y);
    send(WM_LBUTTONUP, 90, y);
    send(WM_LBUTTONDBLCLK, 90, y);
    send(WM_LBUTTONUP, 90, y);
    // The digits are visible, locked and printable as the row had them before the dialog changed
    // anything.
    EXPECT_EQ(host.asked, std::vector<std::string>{"layer Top 101"});
    // Top is layer 1. The dialog's answer must reach the core, and from there the row, as the
    // checks below show.
    EXPECT_EQ(layerName(1), "Renamed");
    EXPECT_EQ(param(1, LAYERPARAM_LOCKED), 1);
    EXPECT_EQ(list.RowAt(0).name, "Renamed");
    EXPECT_EQ(list.RowAt(0).locked, 1);
}

// The menu depends on the place: an icon gets a menu of its own, while names and empty space share
// 1867 with unsuitable items removed or greyed. A single ordinary layer has its delete item
// greyed, and a locked one loses the selection sub-menu.
TEST_F(LayerList, ARightClickPreparesTheMenuOfItsPlace)
{
    struct Case {
        const char* what;
        int x;
        int row; // -1: below the rows
        bool secondLayer;
        bool lock;
        UINT menu;
        // Left empty where just the menu's identifier is checked.
        std::vector<std::string> items;
    } cases[] = {
        {"empty space", 90, -1, false, false, 1867, {"&Add Layer...", "-", "&Virtual Layers (checked)"}},
        {"the only layer",
         90,
         0,
         false,
         false,
         1867,
         {"&Add Layer...", "&Delete Layer... (grey)", "-", ">&Selection", "-", "&Virtual Layers (checked)", "-",
          "&Properties..."}},
        {"a system layer",
         90,
         2,
         false,
         false,
         1867,
         {"&Add Layer...", "-", "&Virtual Layers (checked)", "-", "&Properties..."}},
        {"a locked layer of two",
         90,
         0,
         true,
         true,
         1867,
         {"&Add Layer...", "&Delete Layer...", "-", "&Virtual Layers (checked)", "-", "&Properties..."}},
        {"the eye", 5, 0, false, false, 1869, {}},
        {"the padlock", 25, 0, false, false, 1866, {}},
        {"the printer", 40, 0, false, false, 1868, {}},
    };
    // The cases share one document, so their order counts: from the fourth on there is a second,
    // locked layer in row 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 0 shows layer 0 only while there is a single ordinary layer, so this adds the second
        // one once.
        if (c.secondLayer && list.RowToLayer(0) == 0) addLayer("Top");
        if (c.lock) {
            int code = LAYERPARAM_LOCKED;
            LONG_PTR v = 1;
            layers->LayerParams(TRUE, list.RowToLayer(0), &code, &v, 1);
        }
        // Row -1 becomes a point 20 pixels below the last row.
        const int y = c.row < 0 ? rowRect(list.m_nCount - 1).bottom + 20 : rowRect(c.row).top + 6;
        HMENU popup = nullptr;
        UINT id = 0;
        // Builds the menu without showing it, so the case does not wait for a choice. The returned
        // menu is the one destroyed at the end; popup is the one whose items are read.
        HMENU menu = list.BuildPopupMenu(c.x, y, &popup, &id);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(id, c.menu);
        if (!c.items.empty()) EXPECT_EQ(items(popup), c.items);
        // A default item is expected only where the menu was opened on a row. FALSE asks for its
        // command identifier and not its position.
        if (c.row >= 0 && c.menu == 1867) EXPECT_EQ(::GetMenuDefaultItem(popup, FALSE, 0), 20105u);
        ::DestroyMenu(menu);
    }
}

} // namespace
