// List boxes and combo boxes: the sorted order (ignoring case, equal texts
// after the ones there), hidden lists as sorted stores on any thread, item
// data and searches, notifications only for the user's changes, owner-drawn
// items, and the order of a combo box's drop-down notifications.
#include "control_util.h"

#include "win/gdi.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>

#include <cstring>
#include <thread>

using namespace kvtest;

namespace {

// Every test here runs on this fixture. The test body fills dlg through makeDialog and the fixture
// owns it from then on: TearDown destroys whatever dlg holds, so a test that destroys the dialog
// itself must put a new one in dlg or set it to null.
struct ListTest : ::testing::Test {
    HWND dlg = nullptr;
    void SetUp() override
    {
        // notes() and dialogHook() live outside the fixture and outlast a test, so records or a
        // hook left from an earlier test would otherwise show up in this one.
        notes().clear();
        dialogHook() = nullptr;
    }
    void TearDown() override
    {
        if (dlg) DestroyWindow(dlg);
        drain();
        dialogHook() = nullptr;
    }
    // Looks the control up in the current dlg each time, so it follows a test that replaces its
    // dialog, and it needs makeDialog to have run first.
    HWND item(int id) { return GetDlgItem(dlg, id); }
};

// Reads a whole list by asking for the count and then for each text. The defaults speak to a list
// box; a combo box needs CB_GETCOUNT and CB_GETLBTEXT passed in. An error count of -1 gives an
// empty result, because the loop never starts.
std::vector<std::string> listTexts(HWND lb, UINT countMsg = LB_GETCOUNT, UINT textMsg = LB_GETTEXT)
{
    std::vector<std::string> r;
    auto n = static_cast<int>(SendMessageA(lb, countMsg, 0, 0));
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXT and CB_GETLBTEXT are not told the buffer's size, so the texts used with this
        // helper must stay under 64 bytes with their terminator.
        char buf[64] = {};
        SendMessageA(lb, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        r.emplace_back(buf);
    }
    return r;
}

// The equal pairs arrive in both case orders, "banana" before "Banana" but "Apple" before "apple",
// so a sort that broke ties by case would get one of them wrong.
const std::vector<std::string> kUnsorted = {"banana", "Apple", "cherry", "apple", "Banana", "_x", "10", "9"};
// Letters folded to lower case, then code points ('_' comes before the
// letters); equal texts keep the order they came in.
const std::vector<std::string> kSorted = {"10", "9", "_x", "Apple", "apple", "banana", "Banana", "cherry"};

TEST_F(ListTest, SortedListBoxesIgnoreCase)
{
    dlg = makeDialog({{"ListBox", "", 10, LBS_SORT | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_VISIBLE, 5, 5, 80, 60}});
    HWND lb = item(10);
    // LB_ADDSTRING answers with the index the text landed at, which depends on the sort; errors
    // are negative, so zero or more is all that is asked here.
    for (auto& s : kUnsorted) EXPECT_GE(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str())), 0);
    EXPECT_EQ(listTexts(lb), kSorted);
    // LB_INSERTSTRING puts it where asked, sorted or not.
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zzz")), 0);
    EXPECT_EQ(listTexts(lb)[0], "zzz");
    // The list holds nine items by now, so 99 lies past the end and must be refused rather than
    // clamped.
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("bad")), LB_ERR);
    // The view shows the same order.
    auto* v = qtOf<QListView>(lb);
    ASSERT_TRUE(v);
    // "Apple" is at index 3 in kSorted, and "zzz" inserted at 0 has pushed it down to row 4.
    EXPECT_EQ(v->model()->index(4, 0).data().toString(), QStringLiteral("Apple"));
}

TEST_F(ListTest, AHiddenListBoxIsASortedStoreOnAnyThread)
{
    // Written by the thread and read only after join, so it needs no lock.
    std::vector<std::string> got;
    std::thread t([&] {
        // A window belongs to the thread that creates it, and DestroyWindow works only from that
        // thread, so the list's whole life stays inside the lambda. Without a parent or WS_VISIBLE
        // it is never shown.
        HWND lb = CreateWindowExA(0, "ListBox", "", WS_POPUP | LBS_SORT, -10, -10, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
        // A failed ASSERT leaves only the lambda, not the test; got then stays empty and the
        // comparison after join fails too.
        ASSERT_TRUE(lb);
        for (auto& s : kUnsorted) SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        got = listTexts(lb);
        DestroyWindow(lb);
    });
    t.join();
    EXPECT_EQ(got, kSorted);
}

TEST_F(ListTest, DataSearchesAndBounds)
{
    dlg = makeDialog({{"ListBox", "", 11, WS_BORDER | WS_VISIBLE, 5, 5, 80, 60}});
    HWND lb = item(11);
    for (const char* s : {"alpha", "beta", "Alphabet", "gamma"})
        SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageA(lb, LB_SETITEMDATA, 2, 0x1234), TRUE);
    // Without LBS_SORT the items keep the order they were added in, so index 2 is "Alphabet" here
    // and in the checks below, which is also where the length 8 comes from.
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 2, 0), 0x1234);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 2, 0), 8);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, -1, 0), LB_ERR);
    // start is the item before the first one looked at, so -1 begins at item 0 and the start item
    // itself comes last, after the wrap.
    struct Case {
        UINT msg;
        int start;
        const char* text;
        LRESULT found;
    } cases[] = {
        {LB_FINDSTRING, -1, "ALPHA", 0}, // prefix, ignoring case, from the top
        {LB_FINDSTRING, 0, "alpha", 2},  // after the start
        {LB_FINDSTRING, 2, "alpha", 0},  // wrapping
        {LB_FINDSTRINGEXACT, -1, "alphabet", 2}, {LB_FINDSTRINGEXACT, -1, "alph", LB_ERR},
        {LB_FINDSTRING, -1, "delta", LB_ERR},
    };
    // From 2, for example, the search looks at "gamma", wraps to the top and stops at "alpha",
    // index 0. From 0 it skips "alpha" and stops at "Alphabet", index 2. "alph" begins two items
    // but equals neither, so the exact search fails.
    for (auto& c : cases)
        EXPECT_EQ(SendMessageA(lb, c.msg, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)), c.found)
            << c.text << " from " << c.start;
    EXPECT_EQ(SendMessageA(lb, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("gam")), 3);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 3);
    // The answer is the number of items left, not an index. The selection stays with "gamma",
    // which moves from index 3 to 2 when "alpha" goes.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListTest, OnlyTheUsersChangesNotify)
{
    dlg = makeDialog({
        {"ListBox", "", 12, LBS_NOTIFY | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60},
        {"ListBox", "", 13, WS_BORDER | WS_VISIBLE | WS_TABSTOP, 90, 5, 80, 60},
    });
    for (int id : {12, 13})
        for (const char* s : {"one", "two", "three"})
            SendMessageA(item(id), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Whatever filling the lists recorded is dropped, so the check below sees only what
    // LB_SETCURSEL causes. The drain before that check lets a queued notification arrive first.
    notes().clear();
    SendMessageA(item(12), LB_SETCURSEL, 1, 0);
    drain();
    EXPECT_TRUE(codesOf(12).empty());
    for (int id : {12, 13}) {
        auto* v = qtOf<QListView>(item(id));
        ASSERT_TRUE(v);
        // Row 2 differs from row 1, which LB_SETCURSEL chose in list 12, so the click is a real
        // change. visualRect is in viewport coordinates, hence the click goes to the viewport and
        // not to the view.
        QRect r = v->visualRect(v->model()->index(2, 0));
        qtClick(v->viewport(), r.center());
    }
    auto codes = codesOf(12);
    // The clicks also move the focus between the lists; those codes are taken out so that the
    // comparison is about the selection alone.
    codes.erase(
        std::remove_if(codes.begin(), codes.end(), [](UINT c) { return c == LBN_SETFOCUS || c == LBN_KILLFOCUS; }),
        codes.end());
    EXPECT_EQ(codes, (std::vector<UINT>{LBN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(item(12), LB_GETCURSEL, 0, 0), 2);
    // List 13 must have taken the click as well; otherwise its missing LBN_SELCHANGE would prove
    // nothing.
    EXPECT_EQ(SendMessageA(item(13), LB_GETCURSEL, 0, 0), 2);
    for (UINT c : codesOf(13)) EXPECT_NE(c, static_cast<UINT>(LBN_SELCHANGE)); // no LBS_NOTIFY
}

TEST_F(ListTest, SelectedItemsFillOnlyTheCallersRoom)
{
    dlg = makeDialog({{"ListBox", "", 14, LBS_EXTENDEDSEL | WS_BORDER | WS_VISIBLE, 5, 5, 80, 60}});
    HWND lb = item(14);
    for (const char* s : {"a", "b", "c", "d", "e"}) SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(lb, LB_SETSEL, TRUE, 1);
    SendMessageA(lb, LB_SETSEL, TRUE, 3);
    SendMessageA(lb, LB_SETSEL, TRUE, 4);
    EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), 3);
    // -7 can be neither an index nor LB_ERR, so a slot that still holds it was not written. Items
    // 1, 3 and 4 are selected and the room given is 2: slots 0 and 1 get 1 and 3, and slot 2 must
    // keep its -7.
    int got[4] = {-7, -7, -7, -7};
    EXPECT_EQ(SendMessageA(lb, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(got)), 2);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 3);
    EXPECT_EQ(got[2], -7);
    // For LB_SETSEL the state goes in wParam and the index in lParam; an index of -1 means every
    // item.
    SendMessageA(lb, LB_SETSEL, FALSE, -1); // all off
    EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), 0);
    // A single-selection list has no count.
    DestroyWindow(dlg);
    dlg = makeDialog({{"ListBox", "", 15, WS_BORDER | WS_VISIBLE, 5, 5, 80, 60}});
    EXPECT_EQ(SendMessageA(item(15), LB_GETSELCOUNT, 0, 0), LB_ERR);
}

TEST_F(ListTest, OwnerDrawnListBoxesMeasureDrawCompareAndDelete)
{
    std::vector<MEASUREITEMSTRUCT> measures;
    std::vector<DRAWITEMSTRUCT> draws;
    std::vector<COMPAREITEMSTRUCT> compares;
    std::vector<ULONG_PTR> deletes;
    // Set before makeDialog because the fixed list is measured while the dialog is being created.
    // It captures the vectors by reference, so it may only be called while they exist.
    dialogHook() = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        switch (msg) {
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Copied before the height is filled in, so the record holds what the control sent and
            // not the answer.
            measures.push_back(*m);
            // List 21 gets a height that depends on the item's data, so a measurement made with
            // the wrong data shows: data 9 must give 19. The fixed list gets 18 whatever it holds.
            m->itemHeight = m->CtlID == 21 ? 10 + static_cast<UINT>(m->itemData) : 18;
            return TRUE;
        }
        case WM_DRAWITEM: draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp)); return TRUE;
        case WM_COMPAREITEM: {
            auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lp);
            compares.push_back(*c);
            // The result is an order and not a handled flag: -1 puts item 1 first, 1 puts it after
            // item 2, and 0 calls them equal.
            return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
        }
        case WM_DELETEITEM: deletes.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(lp)->itemData); return TRUE;
        default: return msg == WM_INITDIALOG;
        }
    };
    dlg = makeDialog({
        {"ListBox", "", 20, LBS_OWNERDRAWFIXED | LBS_SORT | WS_BORDER | WS_VISIBLE, 5, 5, 80, 80},
        {"ListBox", "", 21, LBS_OWNERDRAWVARIABLE | WS_BORDER | WS_VISIBLE, 90, 5, 80, 80},
    });
    // Fixed: measured once, for the list.
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(measures[0].CtlID, 20u);
    EXPECT_EQ(SendMessageA(item(20), LB_GETITEMHEIGHT, 0, 0), 18);
    // Without LBS_HASSTRINGS the items are data, sorted by the owner.
    for (ULONG_PTR d : {30u, 10u, 20u}) SendMessageA(item(20), LB_ADDSTRING, 0, static_cast<LPARAM>(d));
    EXPECT_FALSE(compares.empty());
    EXPECT_EQ(compares[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageA(item(20), LB_GETITEMDATA, i, 0), 10 * (i + 1));
    EXPECT_EQ(SendMessageA(item(20), LB_FINDSTRING, static_cast<WPARAM>(-1), 20), 1); // by data
    // Variable: each item measured as it comes, with its data.
    measures.clear();
    SendMessageA(item(21), LB_ADDSTRING, 0, 5);
    SendMessageA(item(21), LB_ADDSTRING, 0, 9);
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_EQ(measures[1].itemID, 1u);
    EXPECT_EQ(measures[1].itemData, 9u);
    EXPECT_EQ(SendMessageA(item(21), LB_GETITEMHEIGHT, 1, 0), 19);
    // Drawing: one WM_DRAWITEM per item with its data and rectangle.
    SendMessageA(item(20), LB_SETCURSEL, 1, 0);
    // Cleared after the selection is set, so that any drawing the selection caused is not mistaken
    // for the full draw that grab() asks for.
    draws.clear();
    // grab() paints the widget before it returns, so the draw records are complete without running
    // the event loop.
    qtOf(item(20))->grab();
    ASSERT_GE(draws.size(), 3u);
    // Points into draws, so draws must not grow while it is in use; a reallocation would leave it
    // dangling.
    const DRAWITEMSTRUCT* second = nullptr;
    for (auto& d : draws)
        if (d.CtlID == 20 && d.itemID == 1) second = &d;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->itemData, 20u);
    EXPECT_EQ(second->itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_TRUE(second->itemState & ODS_SELECTED);
    EXPECT_EQ(second->rcItem.bottom - second->rcItem.top, 18);
    RECT rc{};
    EXPECT_NE(SendMessageA(item(20), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc)), LB_ERR);
    EXPECT_EQ(rc.top, second->rcItem.top);
    // Every item goes with WM_DELETEITEM.
    DestroyWindow(dlg);
    dlg = nullptr;
    // The order of the deletions is left open; sorting checks just that each item of both lists is
    // reported exactly once.
    std::sort(deletes.begin(), deletes.end());
    EXPECT_EQ(deletes, (std::vector<ULONG_PTR>{5, 9, 10, 20, 30}));
}

// ---- combo boxes --------------------------------------------------------------------------

TEST_F(ListTest, ComboBoxesNotifyOnlyTheUsersChoice)
{
    dlg = makeDialog(
        {{"ComboBox", "", 30, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60}});
    HWND cb = item(30);
    for (auto& s : kUnsorted) SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    EXPECT_EQ(listTexts(cb, CB_GETCOUNT, CB_GETLBTEXT), kSorted);
    notes().clear();
    EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 2, 0), 2);
    // "CH" matches "cherry" at index 7 as a prefix, ignoring case. That is the last item, which
    // the key press further down starts from.
    EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CH")), 7);
    char buf[32] = {};
    GetWindowTextA(cb, buf, sizeof buf);
    EXPECT_STREQ(buf, "cherry");
    drain();
    EXPECT_TRUE(codesOf(30).empty());

    // The user's key moves the choice: CBN_SELCHANGE.
    SetFocus(cb);
    drain();
    // Cleared once the focus has settled, so that CBN_SETFOCUS does not join the codes compared
    // below.
    notes().clear();
    auto* q = qtOf<QComboBox>(cb);
    ASSERT_TRUE(q);
    // One step up from "cherry" at 7 gives "Banana" at 6.
    qtKey(q, Qt::Key_Up);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(codesOf(30), (std::vector<UINT>{CBN_SELCHANGE}));
}

TEST_F(ListTest, ADroppedListTellsOfItsEndInOrder)
{
    dlg = makeDialog({{"ComboBox", "", 31, CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60}});
    HWND cb = item(31);
    for (const char* s : {"red", "green", "blue"}) SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    auto* q = qtOf<QComboBox>(cb);
    ASSERT_TRUE(q);
    notes().clear();

    // Dropped and chosen from.
    SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
    drain();
    EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    QAbstractItemView* v = q->view();
    QRect r = v->visualRect(v->model()->index(1, 0));
    qtMouse(v->viewport(), QEvent::MouseButtonPress, r.center());
    qtMouse(v->viewport(), QEvent::MouseButtonRelease, r.center());
    drain();
    // Comparing the whole vector checks the order and also that nothing else came. The change is
    // told first, then that the choice was accepted, and the closing last.
    EXPECT_EQ(codesOf(31), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);

    // Dropped and closed without a choice.
    notes().clear();
    SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
    drain();
    // Closing by message after no choice counts as a cancel: CBN_SELENDCANCEL takes the place of
    // CBN_SELENDOK, no CBN_SELCHANGE comes, and the choice stays at 1 from the first half.
    SendMessageA(cb, CB_SHOWDROPDOWN, FALSE, 0);
    drain();
    EXPECT_EQ(codesOf(31), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
}

// A press in the dropped list is offered to the combo's window as
// WM_LBTRACKPOINT at the list's client coordinates; an answer of 1 takes the
// press and its release (the list stays down, nothing is chosen), 0 leaves
// the press to the list. The top index is the list's first shown item.
WNDPROC g_comboBase = nullptr;
// Globals, because a window procedure is a plain function and cannot capture a test's locals. The
// test resets both this and g_trackAnswer before its first press.
std::vector<LPARAM> g_trackPoints;
LRESULT g_trackAnswer = 0;
LRESULT CALLBACK trackingCombo(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_LBTRACKPOINT) {
        g_trackPoints.push_back(lp);
        return g_trackAnswer;
    }
    // Goes through CallWindowProcA because the value SetWindowLongPtrA returns may be a handle
    // that only this function understands, not an address to call directly.
    return CallWindowProcA(g_comboBase, h, m, wp, lp);
}

TEST_F(ListTest, ADroppedListOffersItsPressesToTheCombo)
{
    dlg = makeDialog({{"ComboBox", "", 32, CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60}});
    HWND cb = item(32);
    for (const char* s : {"red", "green", "blue"}) SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    g_comboBase =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(cb, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&trackingCombo)));
    auto* q = qtOf<QComboBox>(cb);
    ASSERT_TRUE(q);
    SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
    drain();
    EXPECT_EQ(SendMessageA(cb, CB_GETTOPINDEX, 0, 0), 0);
    QAbstractItemView* v = q->view();
    // Measured once while the list is down and used for both presses, which works because the
    // first press must leave the list dropped.
    const QRect r = v->visualRect(v->model()->index(2, 0));
    g_trackPoints.clear();
    g_trackAnswer = 1;
    notes().clear();
    qtMouse(v->viewport(), QEvent::MouseButtonPress, r.center());
    qtMouse(v->viewport(), QEvent::MouseButtonRelease, r.center());
    drain();
    // One message for a press and a release: only the press is offered. Its position must equal
    // the point clicked in the viewport.
    ASSERT_EQ(g_trackPoints.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(g_trackPoints[0]), r.center().x());
    EXPECT_EQ(GET_Y_LPARAM(g_trackPoints[0]), r.center().y());
    EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    // Nothing was chosen before the press either, so -1 shows that the taken press left the combo
    // without a choice.
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), -1);
    g_trackAnswer = 0;
    qtMouse(v->viewport(), QEvent::MouseButtonPress, r.center());
    qtMouse(v->viewport(), QEvent::MouseButtonRelease, r.center());
    drain();
    EXPECT_EQ(g_trackPoints.size(), 2u);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    // The same point with the answer 0 chooses row 2, "blue", which shows that the first press
    // failed to choose only because of the answer.
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    SetWindowLongPtrA(cb, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_comboBase));
    // The selection field's item height reads back as it was set.
    EXPECT_EQ(SendMessageA(cb, CB_SETITEMHEIGHT, WPARAM(-1), 15), CB_OKAY);
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMHEIGHT, WPARAM(-1), 0), 15);
}

TEST_F(ListTest, EditableComboBoxes)
{
    dlg = makeDialog({
        {"ComboBox", "", 32, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60},
        {"ComboBox", "", 33, CBS_SIMPLE | WS_VISIBLE | WS_TABSTOP, 90, 5, 80, 60},
    });
    for (int id : {32, 33})
        for (const char* s : {"Arial", "Courier", "Times"})
            SendMessageA(item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    HWND cb = item(32);
    notes().clear();
    SetWindowTextA(cb, "Cou");
    drain();
    EXPECT_TRUE(codesOf(32).empty());
    // "Cou" begins "Courier", yet text set by the program chooses no item, not even one it is a
    // prefix of.
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("times")), 2);
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("cou")), 1);

    // Typed text: CBN_EDITUPDATE then CBN_EDITCHANGE per character.
    SetFocus(cb);
    drain();
    notes().clear();
    // The range is packed into lParam as start and end; 0 to -1 selects the whole text, so the
    // typed "x" replaces "Cou" instead of joining it.
    SendMessageA(cb, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    QLineEdit* e = qtOf<QComboBox>(cb)->lineEdit();
    ASSERT_TRUE(e);
    qtKey(e, Qt::Key_X, QStringLiteral("x"));
    char buf[32] = {};
    GetWindowTextA(cb, buf, sizeof buf);
    EXPECT_STREQ(buf, "x");
    auto codes = codesOf(32);
    codes.erase(
        std::remove_if(codes.begin(), codes.end(), [](UINT c) { return c == CBN_SETFOCUS || c == CBN_KILLFOCUS; }),
        codes.end());
    EXPECT_EQ(codes, (std::vector<UINT>{CBN_EDITUPDATE, CBN_EDITCHANGE}));

    // A simple combo: the list is always there, a click in it chooses.
    notes().clear();
    // The list of a simple combo is a child widget of the combo and is always shown, so it is
    // found by type and no drop-down is needed before the click.
    auto* list = qtOf(item(33))->findChild<QListView*>();
    ASSERT_TRUE(list);
    qtClick(list->viewport(), list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(SendMessageA(item(33), CB_GETCURSEL, 0, 0), 2);
    GetWindowTextA(item(33), buf, sizeof buf);
    EXPECT_STREQ(buf, "Times");
    auto simple = codesOf(33);
    // Only the presence of CBN_SELCHANGE is checked, as the click may bring other codes, such as
    // those for focus.
    EXPECT_NE(std::find(simple.begin(), simple.end(), UINT(CBN_SELCHANGE)), simple.end());
}

TEST_F(ListTest, AComboBoxLimitBindsTypingButNotTheProgramsText)
{
    dlg = makeDialog({
        {"ComboBox", "", 34, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60},
        {"ComboBox", "", 35, CBS_SIMPLE | CBS_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP, 90, 5, 80, 60},
    });
    auto textOf = [](HWND h) {
        char buf[64] = {};
        GetWindowTextA(h, buf, sizeof buf);
        return std::string(buf);
    };
    for (int id : {34, 35}) {
        HWND cb = item(id);
        for (const char* s : {"Courier New", "Times New Roman"})
            SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        EXPECT_TRUE(SendMessageA(cb, CB_LIMITTEXT, 3, 0)) << id;
        // What the program sets stays whole, however it is set.
        struct Set {
            UINT msg;
            WPARAM wp;
            const char* arg;
            const char* shown;
        } sets[] = {
            {WM_SETTEXT, 0, "abcdef", "abcdef"},
            {CB_SETCURSEL, 1, nullptr, "Times New Roman"},
            {CB_SELECTSTRING, static_cast<WPARAM>(-1), "Cou", "Courier New"},
        };
        // Each text set is longer than the limit of 3. The order matters: the last step leaves
        // "Courier New", 11 characters long, which the caret position and the typing check below
        // rely on.
        for (auto& c : sets) {
            SendMessageA(cb, c.msg, c.wp, reinterpret_cast<LPARAM>(c.arg));
            EXPECT_EQ(textOf(cb), c.shown) << id << " " << c.msg;
        }
        // Typing past the limit adds nothing; the text stays whole.
        SetFocus(cb);
        drain();
        SendMessageA(cb, CB_SETEDITSEL, 0, MAKELPARAM(11, 11)); // the caret at the end
        // qtType is given no target, so the focus has to be on this combo first.
        qtType("g");
        EXPECT_EQ(textOf(cb), "Courier New") << id;
        // A text that fits takes typing up to the limit.
        SetWindowTextA(cb, "a");
        SendMessageA(cb, CB_SETEDITSEL, 0, MAKELPARAM(1, 1));
        // One character is there and the limit is 3, so "b" and "c" go in while "d" and "e" are
        // dropped.
        qtType("bcde");
        EXPECT_EQ(textOf(cb), "abc") << id;
    }
}

TEST_F(ListTest, AChosenItemShowsInTheFieldOfAnEditableComboBox)
{
    dlg = makeDialog({
        {"ComboBox", "", 32, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 5, 5, 80, 60},
        {"ComboBox", "", 33, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP, 90, 5, 80, 60},
        {"ComboBox", "", 34, CBS_SIMPLE | WS_VISIBLE | WS_TABSTOP, 5, 70, 80, 60},
    });
    for (int id : {32, 33, 34}) {
        for (const char* s : {"Times", "Arial", "Courier"})
            SendMessageA(item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        HWND cb = item(id);
        // Looked up and not written as a number because combo 33 sorts: "Courier" is at index 1
        // there but at 2 in the other two, where the items keep the order they were added in.
        int courier = int(SendMessageA(cb, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("Courier")));
        EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("cou")), courier) << id;
        drain();
        char buf[32] = {};
        GetWindowTextA(cb, buf, sizeof buf);
        EXPECT_STREQ(buf, "Courier") << id;
        // The length must agree with the text the field shows: 7 for "Courier".
        EXPECT_EQ(SendMessageA(cb, WM_GETTEXTLENGTH, 0, 0), 7) << id;
        int arial = int(SendMessageA(cb, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("Arial")));
        SendMessageA(cb, CB_SETCURSEL, WPARAM(arial), 0);
        drain();
        GetWindowTextA(cb, buf, sizeof buf);
        EXPECT_STREQ(buf, "Arial") << id;
        // No match: the field and the choice stay.
        EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("zz")), CB_ERR) << id;
        GetWindowTextA(cb, buf, sizeof buf);
        EXPECT_STREQ(buf, "Arial") << id;
    }
}

TEST_F(ListTest, OwnerDrawnComboBoxesDrawTheirField)
{
    std::vector<MEASUREITEMSTRUCT> measures;
    std::vector<DRAWITEMSTRUCT> draws;
    dialogHook() = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_MEASUREITEM) {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            measures.push_back(*m);
            m->itemHeight = 20;
            return TRUE;
        }
        if (msg == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            // The copy's hDC is good only while the message is handled; the test may read just the
            // plain values from these records later.
            draws.push_back(*d);
            // The item's data is its colour, so a painted pixel can show that the right data
            // reached the draw.
            HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(d->itemData));
            FillRect(d->hDC, &d->rcItem, b);
            DeleteObject(b);
            return TRUE;
        }
        return msg == WM_INITDIALOG;
    };
    dlg = makeDialog(
        {{"ComboBox", "", 34, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL | WS_VISIBLE, 5, 5, 80, 80}});
    HWND cb = item(34);
    // The selection field (itemID -1) and the items are measured.
    bool field = false;
    // itemID is unsigned, so the field's -1 arrives as the largest UINT and has to be cast for the
    // comparison.
    for (auto& m : measures) field = field || m.itemID == static_cast<UINT>(-1);
    EXPECT_TRUE(field);
    // Without CBS_HASSTRINGS the lParam is kept as the item's data and is not read as a text.
    SendMessageA(cb, CB_ADDSTRING, 0, static_cast<LPARAM>(RGB(0, 0, 255)));
    SendMessageA(cb, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMDATA, 0, 0), static_cast<LRESULT>(RGB(0, 0, 255)));
    draws.clear();
    QImage shot = qtOf(cb)->grab().toImage();
    ASSERT_FALSE(draws.empty());
    // The grab must end with the selection field's draw: ODS_COMBOBOXEDIT marks it as the field,
    // while itemID is 0, the chosen item, and not the -1 used when measuring.
    EXPECT_EQ(draws.back().CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_TRUE(draws.back().itemState & ODS_COMBOBOXEDIT);
    EXPECT_EQ(draws.back().itemID, 0u);
    const RECT& f = draws.back().rcItem;
    // A COLORREF keeps blue in its high byte, so RGB(0, 0, 255) is 0xFF0000, while a QImage pixel
    // is 0xAARRGGBB with blue lowest. The same colour therefore reads as 0x0000FF once the mask
    // has removed the alpha.
    EXPECT_EQ(shot.pixel((f.left + f.right) / 2, (f.top + f.bottom) / 2) & 0xFFFFFFu, 0x0000FFu);
}

} // namespace
