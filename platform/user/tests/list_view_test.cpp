// List views and their headers: sorted insertion, searches, hit tests, what
// each selection change notifies, label editing, columns, callback texts,
// the list mode's columns and owner-drawn header items.
#include "tree_list_fixture.h"

#include "win/gdi.h"

#include <QHeaderView>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// Drives list view and header controls with ANSI window messages and checks both what they answer
// and what they notify to the dialog. A test builds its dialog with makeDialog, fetches the
// control by id and fills it. It then calls reset() just before the step it measures, so that
// codes(kList) and listNotes describe that step alone. The codes put in refuse get a nonzero
// answer from the parent, which blocks some actions and, for the end of a label edit, accepts the
// text. Two tests also wrap dialogHook() and pass on what they don't handle to the hook that was
// there before.
std::string listText(HWND lv, int row, int sub = 0)
{
    char buf[64] = {};
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(lv, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    return buf;
}

// Reads column 0 of each row in display order, so one comparison checks both the contents and the
// sorting. An empty list gives an empty vector.
std::vector<std::string> listTexts(HWND lv)
{
    std::vector<std::string> r;
    auto n = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) r.push_back(listText(lv, i));
    return r;
}

// The mask limits the answer to the two bits, so it can be compared for equality with sums such as
// LVIS_SELECTED | LVIS_FOCUSED.
UINT stateOf(HWND lv, int row)
{
    return static_cast<UINT>(
        SendMessageA(lv, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED | LVIS_FOCUSED));
}

TEST_F(TreeListTest, ListSortedInsertionSearchesAndHitTests)
{
    // With LVS_SORTASCENDING the control picks each new row's place from its text, so the order of
    // the addItem calls is not the row order.
    dlg = makeDialog({{WC_LISTVIEWA, "", kList, kListStyle | LVS_SORTASCENDING, 5, 5, 180, 100}}, 200, 120);
    HWND lv = item(kList);
    ASSERT_TRUE(lv);
    addColumn(lv, 0, "Name", 90);
    addColumn(lv, 1, "Type", 80);
    reset();
    const char* texts[] = {"delta", "Alpha", "charlie", "Bravo", "alpha"};
    const char* types[] = {"EAN 13", "Code 39", "Code 128", "UPC A", "ITF"};
    // The item data records the order of adding: delta 10, Alpha 11, charlie 12, Bravo 13, alpha
    // 14. The search by data and the later sort both depend on it.
    for (int k = 0; k < 5; ++k) addItem(lv, texts[k], 10 + k, types[k]);
    // The comparison ignores case, and equal texts keep the order they were added in: "Alpha" (11)
    // stays before "alpha" (14).
    EXPECT_EQ(listTexts(lv), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(codes(kList), std::vector<UINT>(5, LVN_INSERTITEM));
    EXPECT_EQ(listText(lv, 2, 1), "UPC A") << "subitems travel with their item";

    // One LVM_FINDITEM call. The search begins after the row in start, so -1 means from the top.
    // "alpha" from 0 passes over row 0 and finds row 1; from 1 it finds nothing, unless LVFI_WRAP
    // takes it round to row 0.
    struct Find {
        UINT flags;
        const char* text;
        // Counts for LVFI_PARAM alone. 14 is 10 + 4, the last text added, which sorting put in row
        // 1.
        LPARAM data;
        int start;
        int found;
    } finds[] = {
        {LVFI_STRING, "BRAVO", 0, -1, 2}, {LVFI_STRING, "alpha", 0, 0, 1},
        {LVFI_STRING, "alpha", 0, 1, -1}, {LVFI_STRING | LVFI_WRAP, "alpha", 0, 1, 0},
        {LVFI_PARTIAL, "ch", 0, -1, 3},   {LVFI_STRING, "ch", 0, -1, -1},
        {LVFI_PARAM, nullptr, 14, -1, 1},
    };
    for (auto& f : finds) {
        LVFINDINFOA fi{};
        fi.flags = f.flags;
        fi.psz = f.text;
        fi.lParam = f.data;
        EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(&fi)), f.found)
            << (f.text ? f.text : "param") << " from " << f.start;
    }

    // Rows stack below the header; subitem rectangles follow the columns.
    RECT r0 = rowRect(lv, 0, LVIR_BOUNDS), r1 = rowRect(lv, 1, LVIR_BOUNDS);
    EXPECT_EQ(r1.top, r0.bottom);
    RECT hdr;
    GetWindowRect(reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0)), &hdr);
    // The header's rectangle is in screen coordinates and the row's in client ones, so just the
    // header's height is used. One pixel of overlap is allowed.
    EXPECT_GE(r0.top, hdr.bottom - hdr.top - 1);
    RECT sub{};
    // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: top holds the subitem index
    // and left the part wanted. Both must be set before the call.
    sub.top = 1;
    sub.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(lv, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
    // Column 0 is 90 wide, so subitem 1 starts 90 to the right of its row and has column 1's
    // width, 80.
    EXPECT_EQ(sub.left, r0.left + 90);
    EXPECT_EQ(sub.right - sub.left, 80);
    RECT client;
    GetClientRect(lv, &client);
    // A point and what it should hit. Row -1 stands for a miss, and sub is then not compared.
    struct Hit {
        POINT at;
        UINT flags;
        int row;
        int sub;
    } hits[] = {
        {centre(rowRect(lv, 3)), LVHT_ONITEMLABEL, 3, 0},
        {{sub.left + 10, (r1.top + r1.bottom) / 2}, LVHT_ONITEM, 1, 1},
        {{20, client.bottom - 2}, LVHT_NOWHERE, -1, 0},
        {{20, client.bottom + 30}, LVHT_BELOW, -1, 0},
    };
    for (auto& h : hits) {
        LVHITTESTINFO ht{};
        ht.pt = h.at;
        EXPECT_EQ(SendMessageA(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&ht)), h.row)
            << h.at.x << "," << h.at.y;
        // Tested with & because LVHT_ONITEM is a combination of several bits, of which a hit sets
        // one.
        EXPECT_TRUE(ht.flags & h.flags) << h.at.x << "," << h.at.y << " flags " << ht.flags;
        if (h.row >= 0) {
            EXPECT_EQ(ht.iSubItem, h.sub);
        }
    }

    // Sorting by a comparison of the items' data (10 + original position), descending.
    SendMessageA(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(byDataDescending));
    // By data from high to low: alpha 14, Bravo 13, charlie 12, Alpha 11, delta 10.
    EXPECT_EQ(listTexts(lv), (std::vector<std::string>{"alpha", "Bravo", "charlie", "Alpha", "delta"}));
    EXPECT_EQ(listText(lv, 1, 1), "UPC A");
    LVITEMA selected{};
    selected.state = selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
    EXPECT_TRUE(screenshot(dlg, "list_view_report"));
}

// One state notification reduced to the fields that matter. The defaulted == lets whole vectors of
// them be compared, which checks order and count as well as content.
struct Change {
    UINT code;
    int row;
    UINT oldState;
    UINT newState;
    bool operator==(const Change&) const = default;
};

// Lets a failed comparison print readable steps instead of raw bytes. It must stay in the
// namespace of Change for the test library to find it.
std::ostream& operator<<(std::ostream& o, const Change& c)
{
    return o << (c.code == LVN_ITEMCHANGING ? "changing " : "changed ") << c.row << " " << c.oldState << "->"
             << c.newState;
}

TEST_F(TreeListTest, ListSelectionNotifiesInOrder)
{
    dlg = makeDialog({{WC_LISTVIEWA, "", kList, kListStyle, 5, 5, 180, 100}}, 200, 120);
    HWND lv = item(kList);
    addColumn(lv, 0, "Name", 120);
    for (int k = 0; k < 4; ++k) addItem(lv, ("Item " + std::to_string(k)).c_str(), k);
    // The mask names the bits that may change, and the others keep their value. Row -1 addresses
    // every row at once.
    auto setState = [&](int row, UINT state, UINT mask) {
        LVITEMA it{};
        it.state = state;
        it.stateMask = mask;
        return SendMessageA(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    };
    // Keeps the order of arrival, so a changed row told before its "changing" would show as a
    // difference.
    auto changes = [&] {
        std::vector<Change> r;
        for (auto& n : listNotes) r.push_back({n.hdr.code, n.iItem, n.uOldState, n.uNewState});
        return r;
    };
    auto key = [&](UINT vk) {
        SendMessageA(lv, WM_KEYDOWN, vk, 0);
        SendMessageA(lv, WM_KEYUP, vk, 0);
    };
    const UINT S = LVIS_SELECTED, F = LVIS_FOCUSED;
    const UINT ING = LVN_ITEMCHANGING, ED = LVN_ITEMCHANGED;
    // An action, the notifications it must cause and the states it must leave. In the click step
    // the notifications nest: row 2 is asked first, then row 1 gives up the focus with a pair of
    // its own, and after that row 2 is reported as changed.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<Change> changes;
        std::vector<UINT> states; // of the four rows after
    } steps[] = {
        {"program selects and focuses",
         [&] { setState(1, S | F, S | F); },
         {{ING, 1, 0, S | F}, {ED, 1, 0, S | F}},
         {0, S | F, 0, 0}},
        {"program repeats it", [&] { setState(1, S | F, S | F); }, {}, {0, S | F, 0, 0}},
        {"program adds a selection", [&] { setState(3, S, S); }, {{ING, 3, 0, S}, {ED, 3, 0, S}}, {0, S | F, 0, S}},
        // A click leaves the clicked row alone selected and focused.
        {"click a row",
         [&] { clickAt(lv, centre(rowRect(lv, 2))); },
         {{ING, 1, S | F, F},
          {ED, 1, S | F, F},
          {ING, 3, S, 0},
          {ED, 3, S, 0},
          {ING, 2, 0, S | F},
          {ING, 1, F, 0},
          {ED, 1, F, 0},
          {ED, 2, 0, S | F}},
         {0, 0, S | F, 0}},
        {"down key",
         [&] { key(VK_DOWN); },
         {{ING, 2, S | F, F}, {ED, 2, S | F, F}, {ING, 3, 0, S | F}, {ING, 2, F, 0}, {ED, 2, F, 0}, {ED, 3, 0, S | F}},
         {0, 0, 0, S | F}},
        {"program clears all", [&] { setState(-1, 0, S); }, {{ING, 3, S | F, F}, {ED, 3, S | F, F}}, {0, 0, 0, F}},
    };
    // The steps build on each other: the down key goes from row 2 to row 3 because the click
    // before it left the focus on row 2. Adding or moving a step changes what the following ones
    // expect.
    for (auto& s : steps) {
        reset();
        s.act();
        drain();
        // An empty list is an expectation too: setting bits that are already set must notify
        // nothing. In the last step row 3 alone was selected, so it alone is told, and it keeps
        // the focus.
        EXPECT_EQ(changes(), s.changes) << s.what;
        std::vector<UINT> states;
        for (int k = 0; k < 4; ++k) states.push_back(stateOf(lv, k));
        EXPECT_EQ(states, s.states) << s.what;
    }

    // A refused change keeps the state; the click is still told.
    refuse = {LVN_ITEMCHANGING};
    reset();
    clickAt(lv, centre(rowRect(lv, 0)));
    EXPECT_EQ(stateOf(lv, 0), 0u);
    // The last step cleared the selection of row 3 and left its focus, and the refused click must
    // not take that away.
    EXPECT_EQ(stateOf(lv, 3), F);
    EXPECT_EQ(codes(kList).back(), static_cast<UINT>(NM_CLICK));
    // Without this the double click below could not select its row either.
    refuse.clear();

    // Double click and Return activate; deletion tells each item unless the parent declines.
    reset();
    clickAt(lv, centre(rowRect(lv, 0)), true);
    auto got = codes(kList);
    // The place of NM_DBLCLK in the sequence is left open; the activation must be the last
    // notification.
    EXPECT_NE(std::find(got.begin(), got.end(), NM_DBLCLK), got.end());
    EXPECT_EQ(got.back(), static_cast<UINT>(LVN_ITEMACTIVATE));
    reset();
    SendMessageA(lv, LVM_DELETEITEM, 1, 0);
    EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_DELETEITEM}));
    EXPECT_EQ(listTexts(lv), (std::vector<std::string>{"Item 0", "Item 2", "Item 3"}));
    reset();
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    // Item 1 is already gone, so the announcement is followed by three single deletions.
    EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM, LVN_DELETEITEM}));
    for (int k = 0; k < 3; ++k) addItem(lv, "again", k);
    // A nonzero answer here declines the notifications per item, not the deletion itself: the list
    // still ends up empty.
    refuse = {LVN_DELETEALLITEMS};
    reset();
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_DELETEALLITEMS}));
    EXPECT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(TreeListTest, ListLabelEditingColumnsAndCallbackTexts)
{
    dlg = makeDialog({{WC_LISTVIEWA, "", kList, kListStyle, 5, 5, 180, 100}}, 200, 120);
    HWND lv = item(kList);
    addColumn(lv, 0, "Name", 120);
    addColumn(lv, 1, "Data", 50);
    addItem(lv, "Name", 1);
    LVITEMA cb{};
    cb.mask = LVIF_TEXT;
    cb.iItem = 1;
    // The row stores no text of its own. The list asks its parent each time, and dispText is what
    // the fixture answers.
    cb.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&cb));
    EXPECT_EQ(listText(lv, 1), dispText);

    // One edit of row 0. Each case starts from the text the one before left, so "Renamed" must
    // outlast both the refused and the cancelled edit.
    struct Case {
        const char* typed;
        bool cancel;
        bool accept;
        const char* after;
    } cases[] = {
        {"Renamed", false, true, "Renamed"},
        {"Refused", false, false, "Renamed"},
        {"Dropped", true, true, "Renamed"},
    };
    for (auto& c : cases) {
        // For LVN_ENDLABELEDIT a nonzero answer accepts the new text, so here an entry in refuse
        // means yes and an empty list means no.
        refuse = c.accept ? std::vector<UINT>{LVN_ENDLABELEDITA} : std::vector<UINT>{};
        reset();
        // The message returns the window of the edit control, which the test then fills and ends
        // by key as a user would.
        auto edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_EDITLABELA, 0, 0));
        ASSERT_TRUE(edit) << c.typed;
        SetWindowTextA(edit, c.typed);
        if (c.cancel)
            SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        drain();
        EXPECT_FALSE(IsWindow(edit)) << c.typed;
        // Escape also ends with LVN_ENDLABELEDIT, so the notifications are the same in all three
        // cases and the text has to tell them apart.
        EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_BEGINLABELEDITA, LVN_ENDLABELEDITA})) << c.typed;
        EXPECT_EQ(listText(lv, 0), c.after) << c.typed;
    }
    refuse = {LVN_BEGINLABELEDITA};
    // A nonzero answer to the begin notification stops the edit, and the message returns no
    // window.
    EXPECT_EQ(SendMessageA(lv, LVM_EDITLABELA, 0, 0), 0);
    refuse.clear();

    // A click on a column's header is the list's LVN_COLUMNCLICK, with the column.
    HWND hdr = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(hdr);
    RECT col{};
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&col));
    int columnClicked = -1;
    // A copy of the hook in place. The new one must call this copy, since calling dialogHook()
    // from inside it would run itself without end.
    auto inner = dialogHook();
    dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_COLUMNCLICK)
            columnClicked = reinterpret_cast<NMLISTVIEW*>(lp)->iSubItem;
        return inner(h, msg, wp, lp);
    };
    reset();
    auto* hv = qtOf<QHeaderView>(hdr);
    ASSERT_TRUE(hv);
    qtClick(hv->viewport(), QPoint((col.left + col.right) / 2, (col.top + col.bottom) / 2));
    // Put back at once, because the replacement refers to columnClicked, a local of this test.
    dialogHook() = inner;
    EXPECT_EQ(columnClicked, 1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 50);
    SendMessageA(lv, LVM_SETCOLUMNWIDTH, 1, 70);
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 70);
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&col));
    // The width was set through the list and is read from the header, so the two must agree.
    EXPECT_EQ(col.right - col.left, 70);
}

TEST_F(TreeListTest, ListModeFlowsInColumns)
{
    // The window is low so that thirteen entries can't fit in one column, which the checks on the
    // second column need.
    dlg = makeDialog(
        {{WC_LISTVIEWA, "", kList, WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL, 5, 5, 180, 60}}, 200,
        80);
    HWND lv = item(kList);
    for (int k = 0; k < 12; ++k) addItem(lv, ("Entry " + std::to_string(k)).c_str(), k);
    const char* longName = "A much longer file name.png";
    int longRow = addItem(lv, longName, 12);
    drain();
    // No label is cut: the longest sets its column's width.
    RECT longLabel = rowRect(lv, longRow);
    // At least, not exactly: the label may be wider than the bare text.
    EXPECT_GE(longLabel.right - longLabel.left,
              SendMessageA(lv, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(longName)));
    RECT r0 = rowRect(lv, 0, LVIR_BOUNDS), r1 = rowRect(lv, 1, LVIR_BOUNDS);
    EXPECT_EQ(r1.left, r0.left) << "down first";
    EXPECT_EQ(r1.top, r0.bottom);
    // Used in a failure message alone; the test counts the rows of the first column itself.
    auto perColumn = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    // Counts the rows that share row 0's left edge. The limit of 13, the number of items, keeps
    // the loop from asking for a row that does not exist.
    int rows = 0;
    while (rows < 13 && rowRect(lv, rows, LVIR_BOUNDS).left == r0.left) ++rows;
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, 13) << "the list runs into a second column";
    RECT next = rowRect(lv, rows, LVIR_BOUNDS);
    EXPECT_GE(next.left, r0.right) << "then to the right";
    EXPECT_EQ(next.top, r0.top);
    LVHITTESTINFO ht{};
    // The second entry of the second column, so the hit test has to take both directions into
    // account.
    ht.pt = centre(rowRect(lv, rows + 1));
    EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), rows + 1);
    // Left and right keys move a column; a single-selection list keeps one selected item.
    LVITEMA st{};
    st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    SendMessageA(lv, WM_KEYDOWN, VK_RIGHT, 0);
    // A column is "rows" entries long, so one step to the right adds that number: with 4 rows,
    // item 1 leads to item 5. Starting at -1 makes the search cover the list from its first item.
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1 + rows)
        << "count per page " << perColumn;
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    SendMessageA(lv, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_TRUE(screenshot(dlg, "list_view_list"));
}

TEST_F(TreeListTest, OwnerDrawnHeaderItems)
{
    constexpr int kHeader = 102;
    // Copies of the requests, for the checks on ids, rectangles and data. Painting has to happen
    // inside the hook, where the device context is valid.
    std::vector<DRAWITEMSTRUCT> draws;
    auto inner = dialogHook();
    // Set before the dialog is made, so requests to draw that come during its creation are
    // answered too.
    dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            draws.push_back(*d);
            // The colour depends on the item's data, so the picture shows whether the right data
            // came with each request: 7 is red, 8 blue.
            HBRUSH b = CreateSolidBrush(d->itemData == 7 ? RGB(200, 0, 0) : RGB(0, 0, 200));
            RECT inside = d->rcItem;
            InflateRect(&inside, -2, -2);
            FillRect(d->hDC, &inside, b);
            // A brush is made for each request and would leak without this.
            DeleteObject(b);
            return TRUE;
        }
        return inner(h, msg, wp, lp);
    };
    dlg = makeDialog({{WC_HEADERA, "", kHeader, WS_VISIBLE | HDS_BUTTONS | HDS_HORZ, 5, 5, 180, 14}}, 200, 40);
    HWND hdr = item(kHeader);
    ASSERT_TRUE(hdr);
    struct Col {
        const char* text;
        int width;
        int fmt;
        LPARAM data;
    } cols[] = {{"Plain", 60, HDF_STRING | HDF_LEFT, 0}, {"", 50, HDF_OWNERDRAW, 7}, {"", 50, HDF_OWNERDRAW, 8}};
    for (int k = 0; k < 3; ++k) {
        HDITEMA hi{};
        // Just the fields named in the mask are read, so each one set below needs its flag here.
        hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
        hi.pszText = const_cast<char*>(cols[k].text);
        hi.cxy = cols[k].width;
        hi.fmt = cols[k].fmt;
        hi.lParam = cols[k].data;
        EXPECT_EQ(SendMessageA(hdr, HDM_INSERTITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi)), k);
    }
    // Forgets any painting done while the items were being added.
    draws.clear();
    RedrawWindow(hdr, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    QImage img = qtOf(hdr)->grab().toImage();
    drain();
    // A set, because the redraw and the grab may each ask for the same item.
    std::set<UINT> drawn;
    for (auto& d : draws) {
        EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_HEADER));
        EXPECT_EQ(d.CtlID, static_cast<UINT>(kHeader));
        EXPECT_EQ(d.hwndItem, hdr);
        EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
        RECT want{};
        SendMessageA(hdr, HDM_GETITEMRECT, d.itemID, reinterpret_cast<LPARAM>(&want));
        EXPECT_TRUE(EqualRect(&d.rcItem, &want)) << d.itemID;
        // The items were inserted at positions 0 to 2 in the order of cols, so the item id is also
        // the index into it.
        EXPECT_EQ(d.itemData, static_cast<ULONG_PTR>(cols[d.itemID].data));
        drawn.insert(d.itemID);
    }
    EXPECT_EQ(drawn, (std::set<UINT>{1, 2})) << "only the owner-drawn items";
    RECT r1{};
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    // Item 1 carries data 7, so its centre must be red.
    EXPECT_EQ(img.pixelColor(centre(r1).x, centre(r1).y), QColor(200, 0, 0)) << "the owner's drawing shows";
    // A click on an item is HDN_ITEMCLICK with its index.
    reset();
    int clicked = -1;
    // Again a copy to pass on to, which keeps the owner-drawn items painted while the click is
    // handled.
    auto drawHook = dialogHook();
    dialogHook() = [&, drawHook](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == HDN_ITEMCLICKA)
            clicked = reinterpret_cast<NMHEADERA*>(lp)->iItem;
        return drawHook(h, msg, wp, lp);
    };
    auto* hv = qtOf<QHeaderView>(hdr);
    qtClick(hv->viewport(), QPoint(centre(r1).x, centre(r1).y));
    EXPECT_EQ(clicked, 1);
    HDHITTESTINFO ht{};
    ht.pt = {r1.left + 5, 5};
    EXPECT_EQ(SendMessageA(hdr, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), 1);
    EXPECT_TRUE(ht.flags & HHT_ONHEADER);
    // The last pixel inside the item already belongs to the divider, while five pixels from its
    // left edge is plain header.
    ht.pt = {r1.right - 1, 5};
    SendMessageA(hdr, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
    EXPECT_TRUE(ht.flags & HHT_ONDIVIDER);
    EXPECT_TRUE(screenshot(dlg, "header_owner_drawn"));
}

} // namespace
