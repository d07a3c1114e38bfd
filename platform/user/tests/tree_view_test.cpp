// Tree views: what each action notifies, in order (the program's changes
// included), refusals through the notification results, sorted order, hit
// tests, label editing, callback texts and the sideways scrolling to deep
// labels.
#include "tree_list_fixture.h"

#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// Reads an item's text through a 64-byte buffer, so longer texts come back cut. The control may
// point pszText somewhere other than the buffer, as it does for an item without stored text; any
// such pointer is reported as "<callback>" and not followed. If nothing is written, the result is
// empty.
std::string treeText(HWND tv, HTREEITEM it)
{
    char buf[64] = {};
    TVITEMA ti{};
    ti.mask = TVIF_TEXT | TVIF_HANDLE;
    ti.hItem = it;
    ti.pszText = buf;
    ti.cchTextMax = sizeof buf;
    SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ti));
    return ti.pszText == buf ? std::string(buf) : std::string("<callback>");
}

// Lists the texts of one level in sibling order, without going down into grandchildren. A null
// parent starts from the first root item, since TVGN_CHILD needs an item to start from. An item
// without children gives an empty list.
std::vector<std::string> childTexts(HWND tv, HTREEITEM parent)
{
    std::vector<std::string> r;
    auto it = reinterpret_cast<HTREEITEM>(
        SendMessageA(tv, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    while (it) {
        r.push_back(treeText(tv, it));
        it = reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(it)));
    }
    return r;
}

// Gives null when no item is selected, which the test relies on after everything is deleted.
HTREEITEM caretOf(HWND tv)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

TEST_F(TreeListTest, TreeActionsNotifyInOrder)
{
    dlg = makeDialog({{WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 150, 100}}, 170, 120);
    HWND tv = item(kTree);
    ASSERT_TRUE(tv);
    reset();
    // The numbers 1 to 4 are the items' data. They identify the items later in the notes, when a
    // deleted item's handle is no longer of use.
    HTREEITEM groups = insertTree(tv, TVI_ROOT, "Groups", TVI_LAST, 1);
    HTREEITEM a = insertTree(tv, groups, "Alpha", TVI_LAST, 2);
    HTREEITEM b = insertTree(tv, groups, "Beta", TVI_LAST, 3);
    HTREEITEM other = insertTree(tv, TVI_ROOT, "Other", TVI_LAST, 4);
    ASSERT_TRUE(groups && a && b && other);
    EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 4);
    EXPECT_TRUE(codes(kTree).empty()) << "inserting does not notify";

    // The result is handed back because the refusal check below needs it: zero means that the
    // selection did not change.
    auto sel = [&](HTREEITEM it) { return SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(it)); };
    auto expand = [&](HTREEITEM it, UINT how) {
        return SendMessageA(tv, TVM_EXPAND, how, reinterpret_cast<LPARAM>(it));
    };
    auto key = [&](UINT vk) {
        SendMessageA(tv, WM_KEYDOWN, vk, 0);
        SendMessageA(tv, WM_KEYUP, vk, 0);
    };
    // The label is measured when the click runs, not when the step is defined, because earlier
    // steps open and close the branch and so move the rows.
    auto click = [&](HTREEITEM it) { clickAt(tv, centre(labelRect(tv, it))); };

    const std::vector<UINT> selects{TVN_SELCHANGINGA, TVN_SELCHANGEDA};
    const std::vector<UINT> expands{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA};
    // The steps form one sequence and each starts from the tree the previous one left. The down
    // key, for instance, reaches Alpha because the two steps before it put the caret on Groups and
    // opened the branch. Moving or dropping a step changes what the later ones should see.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<UINT> codes;
        HTREEITEM caretAfter;
    } steps[] = {
        {"select a root item", [&] { sel(other); }, selects, other},
        {"select it again", [&] { sel(other); }, {}, other},
        // A child's branch opens first, told because it never was open.
        {"select in a closed branch",
         [&] { sel(b); },
         {TVN_SELCHANGINGA, TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA, TVN_SELCHANGEDA},
         b},
        // Collapsing moves the caret up to the collapsed item.
        {"collapse by the program", [&] { expand(groups, TVE_COLLAPSE); }, selects, groups},
        // Once expanded, the program's expansions are silent.
        {"expand by the program", [&] { expand(groups, TVE_EXPAND); }, {}, groups},
        {"down key", [&] { key(VK_DOWN); }, {TVN_KEYDOWN, TVN_SELCHANGINGA, TVN_SELCHANGEDA}, a},
        {"left key moves to the parent",
         [&] { key(VK_LEFT); },
         {TVN_KEYDOWN, TVN_SELCHANGINGA, TVN_SELCHANGEDA},
         groups},
        // The user's expansions always notify.
        {"left key collapses", [&] { key(VK_LEFT); }, {TVN_KEYDOWN, TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}, groups},
        {"right key expands", [&] { key(VK_RIGHT); }, {TVN_KEYDOWN, TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}, groups},
        {"click a label", [&] { click(b); }, {TVN_SELCHANGINGA, TVN_SELCHANGEDA, NM_CLICK}, b},
        {"delete another item",
         [&] { SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(other)); },
         {TVN_DELETEITEMA},
         b},
    };
    for (auto& s : steps) {
        // Clears the records, not the tree. The whole list of codes is compared after draining, so
        // an extra, missing or misplaced notification fails the step.
        reset();
        s.act();
        drain();
        EXPECT_EQ(codes(kTree), s.codes) << s.what;
        EXPECT_EQ(caretOf(tv), s.caretAfter) << s.what;
    }

    // The notes carry the items and how the change came.
    reset();
    // The caret is on Beta after the last step, so this click makes Beta the old item and Alpha
    // the new one.
    click(a);
    // Stops the test before the indexing below when notes are missing. Entry 0 is the note before
    // the change and entry 1 the one after it, which is why Alpha is not yet selected in the first
    // but is in the second.
    ASSERT_GE(treeNotes.size(), 2u);
    EXPECT_EQ(treeNotes[0].action, static_cast<UINT>(TVC_BYMOUSE));
    EXPECT_EQ(treeNotes[0].itemOld.hItem, b);
    EXPECT_EQ(treeNotes[0].itemNew.hItem, a);
    EXPECT_EQ(treeNotes[0].itemNew.lParam, 2);
    EXPECT_FALSE(treeNotes[0].itemNew.state & TVIS_SELECTED);
    EXPECT_TRUE(treeNotes[1].itemNew.state & TVIS_SELECTED);
    EXPECT_FALSE(treeNotes[1].itemOld.state & TVIS_SELECTED);
    reset();
    // Moves up from Alpha to Groups, which also leaves the next selection of Beta a real change.
    // Selecting the current item again would send nothing.
    key(VK_UP);
    ASSERT_FALSE(treeNotes.empty());
    EXPECT_EQ(treeNotes[0].action, static_cast<UINT>(TVC_BYKEYBOARD));
    reset();
    sel(b);
    ASSERT_FALSE(treeNotes.empty());
    EXPECT_EQ(treeNotes[0].action, static_cast<UINT>(TVC_UNKNOWN));

    // Refusals keep the state.
    refuse = {TVN_SELCHANGINGA};
    // One reset covers both attempts, so the codes checked at the end hold one refused change from
    // the program and one from the mouse. NM_CLICK still follows, because refusing the selection
    // does not undo the click.
    reset();
    EXPECT_FALSE(sel(a));
    EXPECT_EQ(caretOf(tv), b);
    click(a);
    EXPECT_EQ(caretOf(tv), b);
    EXPECT_EQ(codes(kTree), (std::vector<UINT>{TVN_SELCHANGINGA, TVN_SELCHANGINGA, NM_CLICK}));
    refuse = {TVN_ITEMEXPANDINGA};
    // The refusal list now names only expansions, so this selection goes through. It comes before
    // the reset to keep its notes out of the count.
    sel(groups);
    reset();
    // The minus key of the number pad collapses the caret item. As the parent refuses, the branch
    // stays open and TVN_ITEMEXPANDED must not follow.
    key(VK_SUBTRACT);
    EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(groups), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(codes(kTree), (std::vector<UINT>{TVN_KEYDOWN, TVN_ITEMEXPANDINGA}));
    refuse.clear();

    // Deleting everything tells each item once, children before their parent.
    reset();
    SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 0);
    std::vector<LPARAM> deleted;
    // Deleted items are described in itemOld. Filtering by code keeps selection notes out of the
    // list, should removing the caret item cause some.
    for (auto& n : treeNotes)
        if (n.hdr.code == TVN_DELETEITEMA) deleted.push_back(n.itemOld.lParam);
    // Other, with data 4, was deleted in the steps. That leaves Alpha 2 and Beta 3 before their
    // parent Groups 1.
    EXPECT_EQ(deleted, (std::vector<LPARAM>{2, 3, 1}));
    EXPECT_EQ(caretOf(tv), nullptr);
}

TEST_F(TreeListTest, TreeSortingHitTestsAndCallbackTexts)
{
    dlg = makeDialog({{WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 150, 100}}, 170, 120);
    HWND tv = item(kTree);
    // Sorted insertion ignores case; equal texts go after the ones there.
    HTREEITEM top = insertTree(tv, TVI_ROOT, "top");
    const char* texts[] = {"delta", "Alpha", "charlie", "Bravo", "alpha"};
    LPARAM n = 1;
    // The data counts up in insertion order: delta 1, Alpha 2, charlie 3, Bravo 4, alpha 5.
    // "Alpha" and "alpha" compare equal, so the later one lands behind the earlier.
    for (const char* t : texts) insertTree(tv, top, t, TVI_SORT, n++);
    EXPECT_EQ(childTexts(tv, top), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    // Sorting children already in order must change nothing, and in particular must not swap the
    // two equal texts.
    SendMessageA(tv, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(top));
    EXPECT_EQ(childTexts(tv, top), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    // The callback orders by data from high to low: 5, 4, 3, 2, 1, which reads alpha, Bravo,
    // charlie, Alpha, delta. The result differs from the text order, so it shows that the callback
    // was used.
    TVSORTCB cb{top, byDataDescending, 0};
    SendMessageA(tv, TVM_SORTCHILDRENCB, FALSE, reinterpret_cast<LPARAM>(&cb));
    EXPECT_EQ(childTexts(tv, top), (std::vector<std::string>{"alpha", "Bravo", "charlie", "Alpha", "delta"}));

    // Hit tests: label, button, nothing below the last item, outside.
    SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
    // The children need rows on the screen before their rectangles can be measured.
    drain();
    HTREEITEM first =
        reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(top)));
    RECT lab = labelRect(tv, first);
    // TVM_GETITEMRECT takes the item's handle from the start of the same RECT that it fills, so
    // the handle is written there first. FALSE asks for the whole row; the label alone would need
    // TRUE.
    RECT whole{};
    *reinterpret_cast<HTREEITEM*>(&whole) = first;
    ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&whole)));
    EXPECT_LT(whole.left, lab.left);
    EXPECT_GT(lab.left, labelRect(tv, top).left) << "children are indented";
    RECT topLab = labelRect(tv, top);
    RECT client;
    GetClientRect(tv, &client);
    // A flags value of 0 means that the loop checks only the item for that point. Which flag
    // applies to it is tested separately below.
    struct Hit {
        POINT at;
        UINT flags;
        HTREEITEM item;
    } hits[] = {
        {centre(lab), TVHT_ONITEMLABEL, first},
        {{topLab.left - 4, centre(topLab).y}, 0, top}, // the icon place or the button: on the item's row
        {{client.right / 2, client.bottom - 2}, TVHT_NOWHERE, nullptr},
        {{-5, 5}, TVHT_TOLEFT, nullptr},
        {{5, client.bottom + 20}, TVHT_BELOW, nullptr},
    };
    for (auto& h : hits) {
        TVHITTESTINFO ht{};
        ht.pt = h.at;
        auto got = reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
        EXPECT_EQ(got, h.item) << h.at.x << "," << h.at.y;
        // The hit item is reported twice, as the message's result and in the structure, and both
        // have to agree, including null for the points that hit nothing.
        EXPECT_EQ(ht.hItem, h.item);
        if (h.flags) {
            EXPECT_TRUE(ht.flags & h.flags) << h.at.x << "," << h.at.y << " flags " << ht.flags;
        }
    }
    TVHITTESTINFO onButton{};
    onButton.pt = {topLab.left - 4, centre(topLab).y};
    SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&onButton));
    // Four pixels left of the label may be the icon, the button or the indent, depending on the
    // layout, so one flag of the three is enough.
    EXPECT_TRUE(onButton.flags & (TVHT_ONITEMBUTTON | TVHT_ONITEMICON | TVHT_ONITEMINDENT)) << onButton.flags;

    // Callback texts are asked for and not kept.
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    // This special pointer tells the tree to store no text and to ask the parent whenever it needs
    // one.
    is.item.pszText = LPSTR_TEXTCALLBACKA;
    HTREEITEM cbItem = reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
    reset();
    EXPECT_EQ(treeText(tv, cbItem), "<callback>");
    // Painting the row needs its text, so a forced redraw makes the tree turn to the parent. The
    // drain lets the painting finish before the records are read.
    RedrawWindow(tv, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    drain();
    EXPECT_FALSE(codesOf(kTree, WM_NOTIFY).empty());
    EXPECT_TRUE(screenshot(dlg, "tree_view"));
}

TEST_F(TreeListTest, TreeLabelEditing)
{
    dlg = makeDialog({{WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 150, 100}}, 170, 120);
    HWND tv = item(kTree);
    HTREEITEM it = insertTree(tv, TVI_ROOT, "Name");
    // The cases share one item and run in order. The first really renames it, so the refused and
    // the cancelled edit both have to leave "Renamed" behind.
    struct Case {
        const char* typed;
        bool cancel;
        bool accept; // the parent's answer to TVN_ENDLABELEDIT
        const char* after;
        bool nullText; // the end note has no text
    } cases[] = {
        {"Renamed", false, true, "Renamed", false},
        {"Refused", false, false, "Renamed", false},
        {"Dropped", true, true, "Renamed", true},
    };
    for (auto& c : cases) {
        // The list holds the codes that the parent answers with a nonzero result. For most of the
        // notes here that refuses, but for TVN_ENDLABELEDIT nonzero accepts the new text. So the
        // code is listed when the case accepts, and an empty list rejects the edit.
        refuse = c.accept ? std::vector<UINT>{TVN_ENDLABELEDITA} : std::vector<UINT>{};
        // The dash stands for no text seen, so a note that never arrives cannot pass for one with
        // the typed text.
        std::string endText = "-";
        bool sawNull = false;
        auto inner = dialogHook();
        // Wraps the previous hook to look at the end note while it is being handled, copying its
        // text rather than keeping the pointer. The captured copy still gives the answer and does
        // the recording.
        dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
            if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TVN_ENDLABELEDITA) {
                auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
                sawNull = di->item.pszText == nullptr;
                if (di->item.pszText) endText = di->item.pszText;
            }
            return inner(h, msg, wp, lp);
        };
        reset();
        HWND edit = reinterpret_cast<HWND>(SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(it)));
        ASSERT_TRUE(edit) << c.typed;
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(tv, TVM_GETEDITCONTROL, 0, 0)), edit);
        char buf[32] = {};
        GetWindowTextA(edit, buf, sizeof buf);
        // The editor opens with the item's current text. That is "Name" in the first case and
        // "Renamed" in the two after it.
        EXPECT_STREQ(buf, c.cancel ? "Renamed" : (std::strcmp(c.typed, "Renamed") == 0 ? "Name" : "Renamed"));
        SetWindowTextA(edit, c.typed);
        // A nonzero word parameter cancels the edit and zero commits it. A cancelled edit still
        // sends the end note, but with a null text.
        SendMessageA(tv, TVM_ENDEDITLABELNOW, c.cancel, 0);
        drain();
        // Puts the earlier hook back, so that the next case does not wrap this one, whose captured
        // variables end with the loop body.
        dialogHook() = inner;
        EXPECT_FALSE(IsWindow(edit)) << c.typed;
        EXPECT_EQ(codes(kTree), (std::vector<UINT>{TVN_BEGINLABELEDITA, TVN_ENDLABELEDITA})) << c.typed;
        EXPECT_EQ(sawNull, c.nullText) << c.typed;
        if (!c.nullText) {
            EXPECT_EQ(endText, c.typed);
        }
        EXPECT_EQ(treeText(tv, it), c.after) << c.typed;
    }
    // A refused start makes no editor.
    refuse = {TVN_BEGINLABELEDITA};
    // Here a nonzero answer refuses again: for TVN_BEGINLABELEDIT it stops the edit, so neither
    // message returns an editor handle.
    EXPECT_EQ(SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(it)), 0);
    EXPECT_EQ(SendMessageA(tv, TVM_GETEDITCONTROL, 0, 0), 0);
}

} // namespace

TEST_F(TreeListTest, SiblingWalksFollowInsertsDeletesAndSortsEitherWay)
{
    dlg = makeDialog({{WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 150, 100}}, 170, 120);
    HWND tv = item(kTree);
    ASSERT_TRUE(tv);
    auto next = [&](HTREEITEM it, UINT how) {
        return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(it)));
    };
    // Finds the last child by going forward, then walks back over the previous links and inserts
    // each text at the front. The result reads in forward order and can be compared directly with
    // childTexts; a difference means that the two directions disagree.
    auto backwards = [&](HTREEITEM parent) {
        std::vector<std::string> r;
        HTREEITEM last = nullptr;
        for (HTREEITEM it = next(parent, TVGN_CHILD); it; it = next(it, TVGN_NEXT)) last = it;
        for (HTREEITEM it = last; it; it = next(it, TVGN_PREVIOUS)) r.insert(r.begin(), treeText(tv, it));
        return r;
    };
    HTREEITEM group = insertTree(tv, TVI_ROOT, "Group", TVI_LAST, 1);
    HTREEITEM d = insertTree(tv, group, "d", TVI_LAST, 2);
    insertTree(tv, group, "b", TVI_FIRST, 3);
    // Sorted insertion finds its place among b and d, which are already in order. The whole
    // sequence runs: d; b d; b c d; a b c d; a b c d e; and last c2 straight after c.
    HTREEITEM c = insertTree(tv, group, "c", TVI_SORT, 4);
    insertTree(tv, group, "a", TVI_FIRST, 5);
    insertTree(tv, group, "e", TVI_LAST, 6);
    insertTree(tv, group, "c2", c, 7);
    EXPECT_EQ(childTexts(tv, group), (std::vector<std::string>{"a", "b", "c", "c2", "d", "e"}));
    EXPECT_EQ(backwards(group), childTexts(tv, group));
    // Takes an item out of the middle, so b and c2 have to become neighbours in both directions.
    // The insertion after it changes the first child too.
    SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c));
    insertTree(tv, group, "0", TVI_FIRST, 8);
    EXPECT_EQ(childTexts(tv, group), (std::vector<std::string>{"0", "a", "b", "c2", "d", "e"}));
    EXPECT_EQ(backwards(group), childTexts(tv, group));
    // Placed after d, z stands before e and breaks the order, so the sort that follows has
    // something to move.
    insertTree(tv, group, "z", d, 9);
    SendMessageA(tv, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(group));
    EXPECT_EQ(childTexts(tv, group), (std::vector<std::string>{"0", "a", "b", "c2", "d", "e", "z"}));
    EXPECT_EQ(backwards(group), childTexts(tv, group));
}

// A branch deep enough that its last label ends past the right edge: the
// column takes the widest shown label, and selecting or showing the item
// scrolls sideways to it; with TVS_NOHSCROLL there is no bar to scroll by.
TEST_F(TreeListTest, DeepLabelsComeIntoViewSideways)
{
    struct Case {
        const char* what;
        DWORD style;
        bool scrolls;
    } cases[] = {
        {"a tree that scrolls sideways", kTreeStyle, true},
        {"TVS_NOHSCROLL", kTreeStyle | TVS_NOHSCROLL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second round builds its own tree with the other style, so the dialog of the first
        // has to go.
        if (dlg) DestroyWindow(dlg);
        dlg = makeDialog({{WC_TREEVIEWA, "", kTree, c.style, 5, 5, 100, 150}}, 120, 170);
        HWND tv = item(kTree);
        auto* v = qtOf<QTreeView>(tv);
        ASSERT_TRUE(v);
        QScrollBar* bar = v->horizontalScrollBar();
        std::vector<HTREEITEM> chain;
        HTREEITEM parent = TVI_ROOT;
        // Builds one chain of eight items, each the child of the one before. The first seven are
        // "Folder" and the eighth has the long text, so its label starts seven levels in.
        for (int i = 0; i < 8; ++i)
            chain.push_back(parent = insertTree(tv, parent, i < 7 ? "Folder" : "the deepest folder of them all"));
        HTREEITEM top = chain.front(), deep = chain.back();
        auto sel = [&](HTREEITEM it) { SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(it)); };
        auto caret = [&] { return caretOf(tv); };
        // Selecting the deepest item opens its closed ancestors on the way, so the whole chain is
        // shown from here on.
        sel(deep);
        drain();
        if (!c.scrolls) {
            EXPECT_EQ(bar->maximum(), 0);
            EXPECT_FALSE(bar->isVisible());
            EXPECT_EQ(v->columnWidth(0), v->viewport()->width()) << "the column ends at the edge";
            continue;
        }
        // The viewport in client coordinates: the label must lie inside it, not under the vertical bar.
        QRect port(v->viewport()->mapTo(kvWidgetOfWindow(tv), QPoint(0, 0)), v->viewport()->size());
        // The right side of a QRect is its last pixel, while a RECT ends one past it, hence the
        // added 1. With a viewport from 0 to 199, a label ending at 200 still fits. An empty
        // rectangle does not count as visible.
        auto inView = [&](HTREEITEM it) {
            RECT r = labelRect(tv, it);
            return r.left >= port.left() && r.right <= port.right() + 1 && r.right > r.left;
        };
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(inView(deep)) << "selected by TVM_SELECTITEM, scrolled to " << bar->value();
        // The label's rectangle moves with the scrolling, so the bar's value is added to get its
        // place in the column. A label ending at 150 after scrolling by 80 needs a column at least
        // 230 wide.
        EXPECT_GE(v->columnWidth(0), labelRect(tv, deep).right - port.left() + bar->value())
            << "the column holds the whole label";

        struct Way {
            const char* what;
            std::function<void()> act;
        } ways[] = {
            {"TVM_ENSUREVISIBLE", [&] { SendMessageA(tv, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(deep)); }},
            {"Right arrows",
             [&] {
                 // A Right key on an open item moves to its first child, so seven presses lead
                 // from the top to the eighth item. The limit of 20 ends the loop if the caret
                 // gets stuck.
                 for (int i = 0; i < 20 && caret() != deep; ++i) {
                     SendMessageA(tv, WM_KEYDOWN, VK_RIGHT, 0);
                     SendMessageA(tv, WM_KEYUP, VK_RIGHT, 0);
                 }
             }},
            {"a click on the label's shown part",
             [&] {
                 RECT r = labelRect(tv, deep);
                 // Aims five pixels into the label, but no further right than just inside the
                 // viewport, because most of the label may be cut off there.
                 clickAt(tv, {std::min<LONG>(r.left + 5, port.right() - 2), (r.top + r.bottom) / 2});
             }},
        };
        for (const Way& w : ways) {
            SCOPED_TRACE(w.what);
            // Every way starts from the same state: the top item selected and the view scrolled
            // fully left. Otherwise the scrolling done by the previous way would make the next one
            // pass without doing anything.
            sel(top);
            bar->setValue(0);
            drain();
            ASSERT_FALSE(inView(deep)) << "the label starts cut at the right edge";
            w.act();
            drain();
            // TVM_ENSUREVISIBLE scrolls but leaves the selection at the top, while the other two
            // move the caret. Comparing the pointers is enough, since both come from the same
            // array.
            EXPECT_EQ(caret(), w.what == ways[0].what ? top : deep);
            EXPECT_GT(bar->value(), 0);
            EXPECT_TRUE(inView(deep)) << "scrolled to " << bar->value();
        }

        // Collapsed, the deep labels are no longer shown: the column fits the viewport again.
        sel(top);
        // Closing the top item hides the whole chain below it. The column width follows the shown
        // labels, so it must shrink as well as grow.
        SendMessageA(tv, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(top));
        drain();
        EXPECT_EQ(bar->maximum(), 0);
        EXPECT_EQ(v->columnWidth(0), v->viewport()->width());
    }
}

namespace {

// Whether any pixel of the span (x0..x1 across at y, or y0..y1 down at x) has the colour.
bool anyOf(const QImage& img, QRgb colour, int x0, int y0, int x1, int y1)
{
    // Both ends of the span are included and points outside the picture are passed over. One match
    // is enough because a dotted line leaves gaps. The masks drop the alpha byte, so only the
    // colour itself is compared.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (img.valid(x, y) && (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

} // namespace

// With TVS_HASLINES dotted lines join each item to its parent's line and to
// the sibling below it; an ancestor with a sibling further down carries its
// line through the rows of its children. Without the style there are none.
TEST_F(TreeListTest, LinesJoinItemsToTheirParentsAndSiblings)
{
    // The line style is left out here and added in the first round. The second round draws the
    // same tree without it, showing that the grey found before came from the lines and not from a
    // button or a label.
    const DWORD base = WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_LINESATROOT;
    for (bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "TVS_HASLINES" : "no lines");
        dlg = makeDialog({{WC_TREEVIEWA, "", kTree, base | (lines ? TVS_HASLINES : 0u), 5, 5, 150, 100}}, 170, 120);
        HWND tv = item(kTree);
        ASSERT_TRUE(tv);
        HTREEITEM groups = insertTree(tv, TVI_ROOT, "Groups");
        HTREEITEM alpha = insertTree(tv, groups, "Alpha");
        HTREEITEM beta = insertTree(tv, groups, "Beta");
        insertTree(tv, TVI_ROOT, "Other");
        SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(groups));
        drain();
        const int indent = static_cast<int>(SendMessageA(tv, TVM_GETINDENT, 0, 0));
        const COLORREF g = GetSysColor(COLOR_GRAYTEXT);
        // COLORREF and QRgb order their channels differently, so the colour is taken apart and
        // built again.
        const QRgb grey = qRgb(GetRValue(g), GetGValue(g), GetBValue(g));
        QWidget* w = qtOf(tv);
        ASSERT_TRUE(w);
        const QImage img = w->grab().toImage();
        struct Place {
            int cx, top, cy, bottom, labelLeft;
        };
        // Works out the indent cell just left of the item's label, where its lines meet. With a
        // label at 57 and an indent of 19, the cell starts at 38 and its centre is 38 + 9 = 47.
        // The bottom is the row's last pixel, since anyOf includes both ends.
        auto place = [&](HTREEITEM it) {
            RECT label = labelRect(tv, it);
            const int left = label.left - indent;
            return Place{left + indent / 2, int(label.top), int(label.top + label.bottom) / 2, int(label.bottom) - 1,
                         int(label.left)};
        };
        const Place a = place(alpha), b = place(beta);
        // The spans above and below an item's middle are tested apart, because a last child has a
        // line up but none down. Beta's span starts two pixels below the middle to keep clear of
        // its line across. Subtracting one indent from Alpha's centre gives the column of Groups,
        // whose line has to pass through Alpha's row to reach Other.
        const struct {
            const char* what;
            int x0, y0, x1, y1;
            bool drawn; // with TVS_HASLINES
        } spans[] = {
            {"Alpha joined across to its label", a.cx + 1, a.cy, a.labelLeft - 1, a.cy, true},
            {"Alpha up to Groups", a.cx, a.top, a.cx, a.cy - 1, true},
            {"Alpha down to Beta", a.cx, a.cy + 1, a.cx, a.bottom, true},
            {"Beta, the last child, nothing below", b.cx, b.cy + 2, b.cx, b.bottom, false},
            {"Groups' line on to Other through Alpha's row", a.cx - indent, a.top, a.cx - indent, a.bottom, true},
        };
        for (const auto& s : spans) EXPECT_EQ(anyOf(img, grey, s.x0, s.y0, s.x1, s.y1), lines && s.drawn) << s.what;
        if (lines) EXPECT_TRUE(screenshot(dlg, "tree_lines"));
        DestroyWindow(dlg);
        dlg = nullptr;
    }
}
