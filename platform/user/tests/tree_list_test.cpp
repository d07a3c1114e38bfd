// Tree views and list views: what each action notifies, in order (the
// program's changes included), refusals through the notification results,
// sorted order, hit tests, label editing and callback texts.
#include "control_util.h"

#include "win/gdi.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTreeView>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace kvtest;

namespace {

constexpr int kTree = 100;
constexpr int kList = 101;

void copyOut(const std::string& s, char* out, int cap)
{
    size_t n = std::min(s.size(), static_cast<size_t>(cap - 1));
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// The common notifications (NM_CLICK, NM_SETFOCUS, ...) carry an NMHDR and
// nothing more.
bool headerOnly(UINT code)
{
    return code >= NM_KILLFOCUS; // NM_FIRST - 1 down to NM_FIRST - 8
}

struct TreeListTest : ::testing::Test {
    HWND dlg = nullptr;
    // Notification codes the dialog refuses (answers TRUE) and, for the
    // display-info requests, the text it hands out.
    std::vector<UINT> refuse;
    std::string dispText = "from callback";
    std::vector<NMTREEVIEWA> treeNotes;
    std::vector<NMLISTVIEW> listNotes;
    void SetUp() override
    {
        notes().clear();
        dialogHook() = [this](HWND h, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
            if (msg != WM_NOTIFY) return FALSE;
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm->code == TVN_GETDISPINFOA) {
                auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
                if ((di->item.mask & TVIF_TEXT) && di->item.cchTextMax > 0)
                    copyOut(dispText, di->item.pszText, di->item.cchTextMax);
                return TRUE;
            }
            if (nm->code == LVN_GETDISPINFOA) {
                auto* di = reinterpret_cast<NMLVDISPINFOA*>(lp);
                if ((di->item.mask & LVIF_TEXT) && di->item.cchTextMax > 0)
                    copyOut(dispText, di->item.pszText, di->item.cchTextMax);
                return TRUE;
            }
            if (nm->idFrom == kTree && nm->code != NM_CUSTOMDRAW && nm->code != TVN_KEYDOWN &&
                nm->code != TVN_BEGINLABELEDITA && nm->code != TVN_ENDLABELEDITA) {
                // Clicks, focus and the return key come with the header alone.
                NMTREEVIEWA note{};
                if (headerOnly(nm->code))
                    note.hdr = *nm;
                else
                    note = *reinterpret_cast<NMTREEVIEWA*>(lp);
                treeNotes.push_back(note);
            }
            if (nm->idFrom == kList && (nm->code == LVN_ITEMCHANGING || nm->code == LVN_ITEMCHANGED))
                listNotes.push_back(*reinterpret_cast<NMLISTVIEW*>(lp));
            if (std::find(refuse.begin(), refuse.end(), nm->code) != refuse.end()) {
                SetWindowLongPtrA(h, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        };
    }
    void TearDown() override
    {
        if (dlg) DestroyWindow(dlg);
        drain();
        dialogHook() = nullptr;
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    void reset()
    {
        drain();
        notes().clear();
        treeNotes.clear();
        listNotes.clear();
    }
    // Notifications of a control without the drawing and focus traffic.
    std::vector<UINT> codes(int id)
    {
        std::vector<UINT> r;
        for (UINT c : codesOf(id, WM_NOTIFY))
            if (c != NM_CUSTOMDRAW && c != NM_SETFOCUS && c != NM_KILLFOCUS && c != TVN_GETDISPINFOA &&
                c != LVN_GETDISPINFOA)
                r.push_back(c);
        return r;
    }
    // A click through Qt at a point of the control's client area.
    void clickAt(HWND ctl, POINT p, bool twice = false)
    {
        auto* v = qtOf<QAbstractItemView>(ctl);
        ASSERT_TRUE(v);
        QPoint at = v->viewport()->mapFrom(kvWidgetOfWindow(ctl), QPoint(p.x, p.y));
        qtClick(v->viewport(), at);
        if (twice) {
            qtMouse(v->viewport(), QEvent::MouseButtonDblClick, at);
            drain();
            qtMouse(v->viewport(), QEvent::MouseButtonRelease, at);
            drain();
        }
    }
};

HTREEITEM insertTree(HWND tv, HTREEITEM parent, const char* text, HTREEITEM after = TVI_LAST, LPARAM data = 0)
{
    TVINSERTSTRUCTA is{};
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<char*>(text);
    is.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
}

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

HTREEITEM caretOf(HWND tv)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

RECT labelRect(HWND tv, HTREEITEM it)
{
    RECT rc{};
    *reinterpret_cast<HTREEITEM*>(&rc) = it;
    SendMessageA(tv, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc));
    return rc;
}

POINT centre(const RECT& rc)
{
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

const DWORD kTreeStyle = WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                         TVS_EDITLABELS | TVS_SHOWSELALWAYS;

TEST_F(TreeListTest, TreeActionsNotifyInOrder)
{
    dlg = makeDialog({{WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 150, 100}}, 170, 120);
    HWND tv = item(kTree);
    ASSERT_TRUE(tv);
    reset();
    HTREEITEM groups = insertTree(tv, TVI_ROOT, "Groups", TVI_LAST, 1);
    HTREEITEM a = insertTree(tv, groups, "Alpha", TVI_LAST, 2);
    HTREEITEM b = insertTree(tv, groups, "Beta", TVI_LAST, 3);
    HTREEITEM other = insertTree(tv, TVI_ROOT, "Other", TVI_LAST, 4);
    ASSERT_TRUE(groups && a && b && other);
    EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 4);
    EXPECT_TRUE(codes(kTree).empty()) << "inserting does not notify";

    auto sel = [&](HTREEITEM it) { return SendMessageA(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(it)); };
    auto expand = [&](HTREEITEM it, UINT how) {
        return SendMessageA(tv, TVM_EXPAND, how, reinterpret_cast<LPARAM>(it));
    };
    auto key = [&](UINT vk) {
        SendMessageA(tv, WM_KEYDOWN, vk, 0);
        SendMessageA(tv, WM_KEYUP, vk, 0);
    };
    auto click = [&](HTREEITEM it) { clickAt(tv, centre(labelRect(tv, it))); };

    const std::vector<UINT> selects{TVN_SELCHANGINGA, TVN_SELCHANGEDA};
    const std::vector<UINT> expands{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA};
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
        reset();
        s.act();
        drain();
        EXPECT_EQ(codes(kTree), s.codes) << s.what;
        EXPECT_EQ(caretOf(tv), s.caretAfter) << s.what;
    }

    // The notes carry the items and how the change came.
    reset();
    click(a);
    ASSERT_GE(treeNotes.size(), 2u);
    EXPECT_EQ(treeNotes[0].action, static_cast<UINT>(TVC_BYMOUSE));
    EXPECT_EQ(treeNotes[0].itemOld.hItem, b);
    EXPECT_EQ(treeNotes[0].itemNew.hItem, a);
    EXPECT_EQ(treeNotes[0].itemNew.lParam, 2);
    EXPECT_FALSE(treeNotes[0].itemNew.state & TVIS_SELECTED);
    EXPECT_TRUE(treeNotes[1].itemNew.state & TVIS_SELECTED);
    EXPECT_FALSE(treeNotes[1].itemOld.state & TVIS_SELECTED);
    reset();
    key(VK_UP);
    ASSERT_FALSE(treeNotes.empty());
    EXPECT_EQ(treeNotes[0].action, static_cast<UINT>(TVC_BYKEYBOARD));
    reset();
    sel(b);
    ASSERT_FALSE(treeNotes.empty());
    EXPECT_EQ(treeNotes[0].action, static_cast<UINT>(TVC_UNKNOWN));

    // Refusals keep the state.
    refuse = {TVN_SELCHANGINGA};
    reset();
    EXPECT_FALSE(sel(a));
    EXPECT_EQ(caretOf(tv), b);
    click(a);
    EXPECT_EQ(caretOf(tv), b);
    EXPECT_EQ(codes(kTree), (std::vector<UINT>{TVN_SELCHANGINGA, TVN_SELCHANGINGA, NM_CLICK}));
    refuse = {TVN_ITEMEXPANDINGA};
    sel(groups);
    reset();
    key(VK_SUBTRACT);
    EXPECT_TRUE(SendMessageA(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(groups), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(codes(kTree), (std::vector<UINT>{TVN_KEYDOWN, TVN_ITEMEXPANDINGA}));
    refuse.clear();

    // Deleting everything tells each item once, children before their parent.
    reset();
    SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 0);
    std::vector<LPARAM> deleted;
    for (auto& n : treeNotes)
        if (n.hdr.code == TVN_DELETEITEMA) deleted.push_back(n.itemOld.lParam);
    EXPECT_EQ(deleted, (std::vector<LPARAM>{2, 3, 1}));
    EXPECT_EQ(caretOf(tv), nullptr);
}

int CALLBACK byDataDescending(LPARAM a, LPARAM b, LPARAM)
{
    return static_cast<int>(b - a);
}

TEST_F(TreeListTest, TreeSortingHitTestsAndCallbackTexts)
{
    dlg = makeDialog({{WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 150, 100}}, 170, 120);
    HWND tv = item(kTree);
    // Sorted insertion ignores case; equal texts go after the ones there.
    HTREEITEM top = insertTree(tv, TVI_ROOT, "top");
    const char* texts[] = {"delta", "Alpha", "charlie", "Bravo", "alpha"};
    LPARAM n = 1;
    for (const char* t : texts) insertTree(tv, top, t, TVI_SORT, n++);
    EXPECT_EQ(childTexts(tv, top), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    SendMessageA(tv, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(top));
    EXPECT_EQ(childTexts(tv, top), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    TVSORTCB cb{top, byDataDescending, 0};
    SendMessageA(tv, TVM_SORTCHILDRENCB, FALSE, reinterpret_cast<LPARAM>(&cb));
    EXPECT_EQ(childTexts(tv, top), (std::vector<std::string>{"alpha", "Bravo", "charlie", "Alpha", "delta"}));

    // Hit tests: label, button, nothing below the last item, outside.
    SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
    drain();
    HTREEITEM first =
        reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(top)));
    RECT lab = labelRect(tv, first);
    RECT whole{};
    *reinterpret_cast<HTREEITEM*>(&whole) = first;
    ASSERT_TRUE(SendMessageA(tv, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&whole)));
    EXPECT_LT(whole.left, lab.left);
    EXPECT_GT(lab.left, labelRect(tv, top).left) << "children are indented";
    RECT topLab = labelRect(tv, top);
    RECT client;
    GetClientRect(tv, &client);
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
        EXPECT_EQ(ht.hItem, h.item);
        if (h.flags) {
            EXPECT_TRUE(ht.flags & h.flags) << h.at.x << "," << h.at.y << " flags " << ht.flags;
        }
    }
    TVHITTESTINFO onButton{};
    onButton.pt = {topLab.left - 4, centre(topLab).y};
    SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&onButton));
    EXPECT_TRUE(onButton.flags & (TVHT_ONITEMBUTTON | TVHT_ONITEMICON | TVHT_ONITEMINDENT)) << onButton.flags;

    // Callback texts are asked for and not kept.
    TVINSERTSTRUCTA is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    is.item.pszText = LPSTR_TEXTCALLBACKA;
    HTREEITEM cbItem = reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
    reset();
    EXPECT_EQ(treeText(tv, cbItem), "<callback>");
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
        refuse = c.accept ? std::vector<UINT>{TVN_ENDLABELEDITA} : std::vector<UINT>{};
        std::string endText = "-";
        bool sawNull = false;
        auto inner = dialogHook();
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
        EXPECT_STREQ(buf, c.cancel ? "Renamed" : (std::strcmp(c.typed, "Renamed") == 0 ? "Name" : "Renamed"));
        SetWindowTextA(edit, c.typed);
        SendMessageA(tv, TVM_ENDEDITLABELNOW, c.cancel, 0);
        drain();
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
    EXPECT_EQ(SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(it)), 0);
    EXPECT_EQ(SendMessageA(tv, TVM_GETEDITCONTROL, 0, 0), 0);
}

// ---- list views ------------------------------------------------------------------------------------

void addColumn(HWND lv, int at, const char* text, int width)
{
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = const_cast<char*>(text);
    c.cx = width;
    c.iSubItem = at;
    SendMessageA(lv, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&c));
}

int addItem(HWND lv, const char* text, LPARAM data, const char* second = nullptr)
{
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = 1000;
    it.pszText = const_cast<char*>(text);
    it.lParam = data;
    int at = static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    if (second) {
        LVITEMA sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<char*>(second);
        SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
    return at;
}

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

std::vector<std::string> listTexts(HWND lv)
{
    std::vector<std::string> r;
    auto n = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) r.push_back(listText(lv, i));
    return r;
}

UINT stateOf(HWND lv, int row)
{
    return static_cast<UINT>(
        SendMessageA(lv, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED | LVIS_FOCUSED));
}

RECT rowRect(HWND lv, int row, int part = LVIR_LABEL)
{
    RECT rc{};
    rc.left = part;
    SendMessageA(lv, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
    return rc;
}

const DWORD kListStyle = WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS;

TEST_F(TreeListTest, ListSortedInsertionSearchesAndHitTests)
{
    dlg = makeDialog({{WC_LISTVIEWA, "", kList, kListStyle | LVS_SORTASCENDING, 5, 5, 180, 100}}, 200, 120);
    HWND lv = item(kList);
    ASSERT_TRUE(lv);
    addColumn(lv, 0, "Name", 90);
    addColumn(lv, 1, "Type", 80);
    reset();
    const char* texts[] = {"delta", "Alpha", "charlie", "Bravo", "alpha"};
    const char* types[] = {"EAN 13", "Code 39", "Code 128", "UPC A", "ITF"};
    for (int k = 0; k < 5; ++k) addItem(lv, texts[k], 10 + k, types[k]);
    EXPECT_EQ(listTexts(lv), (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(codes(kList), std::vector<UINT>(5, LVN_INSERTITEM));
    EXPECT_EQ(listText(lv, 2, 1), "UPC A") << "subitems travel with their item";

    struct Find {
        UINT flags;
        const char* text;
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
    EXPECT_GE(r0.top, hdr.bottom - hdr.top - 1);
    RECT sub{};
    sub.top = 1;
    sub.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(lv, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(sub.left, r0.left + 90);
    EXPECT_EQ(sub.right - sub.left, 80);
    RECT client;
    GetClientRect(lv, &client);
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
        EXPECT_TRUE(ht.flags & h.flags) << h.at.x << "," << h.at.y << " flags " << ht.flags;
        if (h.row >= 0) {
            EXPECT_EQ(ht.iSubItem, h.sub);
        }
    }

    // Sorting by a comparison of the items' data (10 + original position), descending.
    SendMessageA(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(byDataDescending));
    EXPECT_EQ(listTexts(lv), (std::vector<std::string>{"alpha", "Bravo", "charlie", "Alpha", "delta"}));
    EXPECT_EQ(listText(lv, 1, 1), "UPC A");
    LVITEMA selected{};
    selected.state = selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));
    EXPECT_TRUE(screenshot(dlg, "list_view_report"));
}

struct Change {
    UINT code;
    int row;
    UINT oldState;
    UINT newState;
    bool operator==(const Change&) const = default;
};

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
    auto setState = [&](int row, UINT state, UINT mask) {
        LVITEMA it{};
        it.state = state;
        it.stateMask = mask;
        return SendMessageA(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    };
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
    for (auto& s : steps) {
        reset();
        s.act();
        drain();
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
    EXPECT_EQ(stateOf(lv, 3), F);
    EXPECT_EQ(codes(kList).back(), static_cast<UINT>(NM_CLICK));
    refuse.clear();

    // Double click and Return activate; deletion tells each item unless the parent declines.
    reset();
    clickAt(lv, centre(rowRect(lv, 0)), true);
    auto got = codes(kList);
    EXPECT_NE(std::find(got.begin(), got.end(), NM_DBLCLK), got.end());
    EXPECT_EQ(got.back(), static_cast<UINT>(LVN_ITEMACTIVATE));
    reset();
    SendMessageA(lv, LVM_DELETEITEM, 1, 0);
    EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_DELETEITEM}));
    EXPECT_EQ(listTexts(lv), (std::vector<std::string>{"Item 0", "Item 2", "Item 3"}));
    reset();
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM, LVN_DELETEITEM}));
    for (int k = 0; k < 3; ++k) addItem(lv, "again", k);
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
    cb.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&cb));
    EXPECT_EQ(listText(lv, 1), dispText);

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
        refuse = c.accept ? std::vector<UINT>{LVN_ENDLABELEDITA} : std::vector<UINT>{};
        reset();
        auto edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_EDITLABELA, 0, 0));
        ASSERT_TRUE(edit) << c.typed;
        SetWindowTextA(edit, c.typed);
        if (c.cancel)
            SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        drain();
        EXPECT_FALSE(IsWindow(edit)) << c.typed;
        EXPECT_EQ(codes(kList), (std::vector<UINT>{LVN_BEGINLABELEDITA, LVN_ENDLABELEDITA})) << c.typed;
        EXPECT_EQ(listText(lv, 0), c.after) << c.typed;
    }
    refuse = {LVN_BEGINLABELEDITA};
    EXPECT_EQ(SendMessageA(lv, LVM_EDITLABELA, 0, 0), 0);
    refuse.clear();

    // A click on a column's header is the list's LVN_COLUMNCLICK, with the column.
    HWND hdr = reinterpret_cast<HWND>(SendMessageA(lv, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(hdr);
    RECT col{};
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&col));
    int columnClicked = -1;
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
    dialogHook() = inner;
    EXPECT_EQ(columnClicked, 1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 50);
    SendMessageA(lv, LVM_SETCOLUMNWIDTH, 1, 70);
    EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, 1, 0), 70);
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&col));
    EXPECT_EQ(col.right - col.left, 70);
}

TEST_F(TreeListTest, ListModeFlowsInColumns)
{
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
    EXPECT_GE(longLabel.right - longLabel.left,
              SendMessageA(lv, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(longName)));
    RECT r0 = rowRect(lv, 0, LVIR_BOUNDS), r1 = rowRect(lv, 1, LVIR_BOUNDS);
    EXPECT_EQ(r1.left, r0.left) << "down first";
    EXPECT_EQ(r1.top, r0.bottom);
    auto perColumn = static_cast<int>(SendMessageA(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    int rows = 0;
    while (rows < 13 && rowRect(lv, rows, LVIR_BOUNDS).left == r0.left) ++rows;
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, 13) << "the list runs into a second column";
    RECT next = rowRect(lv, rows, LVIR_BOUNDS);
    EXPECT_GE(next.left, r0.right) << "then to the right";
    EXPECT_EQ(next.top, r0.top);
    LVHITTESTINFO ht{};
    ht.pt = centre(rowRect(lv, rows + 1));
    EXPECT_EQ(SendMessageA(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)), rows + 1);
    // Left and right keys move a column; a single-selection list keeps one selected item.
    LVITEMA st{};
    st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    SendMessageA(lv, WM_KEYDOWN, VK_RIGHT, 0);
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
    std::vector<DRAWITEMSTRUCT> draws;
    auto inner = dialogHook();
    dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            draws.push_back(*d);
            HBRUSH b = CreateSolidBrush(d->itemData == 7 ? RGB(200, 0, 0) : RGB(0, 0, 200));
            RECT inside = d->rcItem;
            InflateRect(&inside, -2, -2);
            FillRect(d->hDC, &inside, b);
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
        hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
        hi.pszText = const_cast<char*>(cols[k].text);
        hi.cxy = cols[k].width;
        hi.fmt = cols[k].fmt;
        hi.lParam = cols[k].data;
        EXPECT_EQ(SendMessageA(hdr, HDM_INSERTITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi)), k);
    }
    draws.clear();
    RedrawWindow(hdr, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    QImage img = qtOf(hdr)->grab().toImage();
    drain();
    std::set<UINT> drawn;
    for (auto& d : draws) {
        EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_HEADER));
        EXPECT_EQ(d.CtlID, static_cast<UINT>(kHeader));
        EXPECT_EQ(d.hwndItem, hdr);
        EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
        RECT want{};
        SendMessageA(hdr, HDM_GETITEMRECT, d.itemID, reinterpret_cast<LPARAM>(&want));
        EXPECT_TRUE(EqualRect(&d.rcItem, &want)) << d.itemID;
        EXPECT_EQ(d.itemData, static_cast<ULONG_PTR>(cols[d.itemID].data));
        drawn.insert(d.itemID);
    }
    EXPECT_EQ(drawn, (std::set<UINT>{1, 2})) << "only the owner-drawn items";
    RECT r1{};
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    EXPECT_EQ(img.pixelColor(centre(r1).x, centre(r1).y), QColor(200, 0, 0)) << "the owner's drawing shows";
    // A click on an item is HDN_ITEMCLICK with its index.
    reset();
    int clicked = -1;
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
    ht.pt = {r1.right - 1, 5};
    SendMessageA(hdr, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht));
    EXPECT_TRUE(ht.flags & HHT_ONDIVIDER);
    EXPECT_TRUE(screenshot(dlg, "header_owner_drawn"));
}

// Dragging an item: the notification carries the item and the press point,
// and the drag image is the item's picture.
TEST_F(TreeListTest, DragsStartPastTheThreshold)
{
    dlg = makeDialog({
        {WC_TREEVIEWA, "", kTree, kTreeStyle, 5, 5, 90, 100},
        {WC_LISTVIEWA, "", kList, kListStyle, 100, 5, 90, 100},
    });
    HWND tv = item(kTree), lv = item(kList);
    HTREEITEM group = insertTree(tv, TVI_ROOT, "Group", TVI_LAST, 5);
    insertTree(tv, TVI_ROOT, "Other", TVI_LAST, 6);
    addColumn(lv, 0, "Name", 80);
    addItem(lv, "First", 1);
    addItem(lv, "Second", 2);
    struct Case {
        HWND ctl;
        RECT from;
        UINT begin;
    } cases[] = {
        {tv, labelRect(tv, group), TVN_BEGINDRAGA},
        {lv, rowRect(lv, 1), LVN_BEGINDRAG},
    };
    POINT ptDrag{};
    LPARAM dragged = 0;
    auto inner = dialogHook();
    dialogHook() = [&, inner](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm->code == TVN_BEGINDRAGA) {
                ptDrag = reinterpret_cast<NMTREEVIEWA*>(lp)->ptDrag;
                dragged = reinterpret_cast<NMTREEVIEWA*>(lp)->itemNew.lParam;
            }
            if (nm->code == LVN_BEGINDRAG) {
                ptDrag = reinterpret_cast<NMLISTVIEW*>(lp)->ptAction;
                dragged = reinterpret_cast<NMLISTVIEW*>(lp)->lParam;
            }
        }
        return inner(h, msg, wp, lp);
    };
    int dx = GetSystemMetrics(SM_CXDRAG);
    for (auto& c : cases) {
        auto* v = qtOf<QAbstractItemView>(c.ctl);
        QWidget* vp = v->viewport();
        POINT p = centre(c.from);
        QPoint at = vp->mapFrom(kvWidgetOfWindow(c.ctl), QPoint(p.x, p.y));
        reset();
        qtMouse(vp, QEvent::MouseButtonPress, at);
        drain();
        // Held within the threshold: no drag.
        qtMouse(vp, QEvent::MouseMove, at + QPoint(dx - 1, 0));
        drain();
        auto got = codes(c.ctl == tv ? kTree : kList);
        EXPECT_EQ(std::count(got.begin(), got.end(), c.begin), 0);
        QMouseEvent far(QEvent::MouseMove, QPointF(at + QPoint(dx + 6, 2)),
                        QPointF(vp->mapToGlobal(at + QPoint(dx + 6, 2))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &far);
        drain();
        qtMouse(vp, QEvent::MouseButtonRelease, at + QPoint(dx + 6, 2));
        drain();
        got = codes(c.ctl == tv ? kTree : kList);
        EXPECT_EQ(std::count(got.begin(), got.end(), c.begin), 1) << (c.ctl == tv ? "tree" : "list");
        EXPECT_EQ(std::count(got.begin(), got.end(), static_cast<UINT>(NM_CLICK)), 0) << "a drag is no click";
        EXPECT_EQ(ptDrag.x, p.x);
        EXPECT_EQ(ptDrag.y, p.y);
        EXPECT_EQ(dragged, c.ctl == tv ? 5 : 2);
    }
    // The drag images: one picture the size of the item's label (and icon).
    HIMAGELIST ti =
        reinterpret_cast<HIMAGELIST>(SendMessageA(tv, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(group)));
    ASSERT_TRUE(ti);
    EXPECT_EQ(ImageList_GetImageCount(ti), 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(ti, &cx, &cy);
    RECT lab = labelRect(tv, group);
    EXPECT_EQ(cy, lab.bottom - lab.top);
    EXPECT_GE(cx, lab.right - lab.left);
    ImageList_Destroy(ti);
    POINT origin{};
    HIMAGELIST li =
        reinterpret_cast<HIMAGELIST>(SendMessageA(lv, LVM_CREATEDRAGIMAGE, 1, reinterpret_cast<LPARAM>(&origin)));
    ASSERT_TRUE(li);
    EXPECT_EQ(ImageList_GetImageCount(li), 1);
    RECT row = rowRect(lv, 1, LVIR_BOUNDS);
    EXPECT_EQ(origin.x, row.left);
    EXPECT_EQ(origin.y, row.top);
    ImageList_Destroy(li);
}

// The other looks: icon and small-icon views with an image list, a tree
// with check boxes and no lines, and a list with full-row selection and grid lines.
TEST_F(TreeListTest, StyleScreenshots)
{
    dlg = makeDialog(
        {
            {WC_LISTVIEWA, "", 110, WS_VISIBLE | WS_BORDER | LVS_ICON, 5, 5, 110, 60},
            {WC_LISTVIEWA, "", 111, WS_VISIBLE | WS_BORDER | LVS_SMALLICON, 120, 5, 110, 60},
            {WC_TREEVIEWA, "", 112, WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_CHECKBOXES, 5, 70, 110, 60},
            {WC_LISTVIEWA, "", 113, WS_VISIBLE | WS_BORDER | LVS_REPORT, 120, 70, 110, 60},
        },
        240, 140);
    // Sixteen-pixel images of three colours for the icons and the small icons.
    auto makeList = [](int size) {
        HIMAGELIST il = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 3, 1);
        COLORREF cs[] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 200)};
        for (COLORREF c : cs) {
            std::vector<uint32_t> px(static_cast<size_t>(size * size), 0xFFFF00FFu);
            for (int y = 2; y < size - 2; ++y)
                for (int x = 2; x < size - 2; ++x)
                    px[static_cast<size_t>(y * size + x)] =
                        0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            HBITMAP b = CreateBitmap(size, size, 1, 32, px.data());
            ImageList_AddMasked(il, b, RGB(255, 0, 255));
            DeleteObject(b);
        }
        return il;
    };
    HIMAGELIST big = makeList(32), small = makeList(16);
    for (int id : {110, 111, 113}) {
        HWND lv = item(id);
        SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(big));
        SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
        if (id == 113) {
            SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
            addColumn(lv, 0, "Code", 60);
            addColumn(lv, 1, "Kind", 45);
        }
        const char* names[] = {"Red", "Green", "Blue"};
        for (int k = 0; k < 3; ++k) {
            LVITEMA it{};
            it.mask = LVIF_TEXT | LVIF_IMAGE;
            it.iItem = k;
            it.iImage = k;
            it.pszText = const_cast<char*>(names[k]);
            SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
            if (id == 113) {
                LVITEMA sub{};
                sub.iSubItem = 1;
                sub.pszText = const_cast<char*>("Colour");
                SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&sub));
            }
        }
        LVITEMA st{};
        st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    }
    // Icons sit above their labels in the icon view, beside them in the small-icon view.
    RECT icon{}, label{};
    icon.left = LVIR_ICON;
    label.left = LVIR_LABEL;
    SendMessageA(item(110), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    SendMessageA(item(110), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    EXPECT_LE(icon.bottom, label.top + 1);
    EXPECT_GE(icon.bottom - icon.top, 32);
    icon.left = LVIR_ICON;
    label.left = LVIR_LABEL;
    SendMessageA(item(111), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    SendMessageA(item(111), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    EXPECT_LE(icon.right, label.left + 1);
    EXPECT_EQ(icon.top, label.top);
    HWND tv = item(112);
    HTREEITEM a = insertTree(tv, TVI_ROOT, "Checked");
    insertTree(tv, TVI_ROOT, "Unchecked");
    TVITEMA ti{};
    ti.mask = TVIF_STATE | TVIF_HANDLE;
    ti.hItem = a;
    ti.stateMask = TVIS_STATEIMAGEMASK;
    ti.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageA(tv, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessageA(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_STATEIMAGEMASK),
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    EXPECT_TRUE(screenshot(dlg, "list_tree_styles"));
    DestroyWindow(dlg);
    dlg = nullptr;
    ImageList_Destroy(big);
    ImageList_Destroy(small);
}

} // namespace

// The rows of the arrow's pixels inside a section: wide at the top is a down arrow.
static int arrowDirection(const QImage& img, const RECT& r)
{
    QColor face = img.pixelColor(r.left + 3, (r.top + r.bottom) / 2);
    std::vector<int> widths;
    for (int y = r.top + 2; y < r.bottom - 2; ++y) {
        int n = 0;
        for (int x = r.left + 3; x < r.right - 3; ++x) {
            QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) + std::abs(c.blue() - face.blue()) >
                90)
                ++n;
        }
        if (n) widths.push_back(n);
    }
    if (widths.size() < 2) return 0;
    if (widths.front() > widths.back()) return -1;
    return widths.front() < widths.back() ? 1 : 0;
}

TEST_F(TreeListTest, SortArrowsPointAsTheFormatsSay)
{
    constexpr int kHeader = 102;
    dlg = makeDialog({{WC_HEADERA, "", kHeader, WS_VISIBLE | HDS_BUTTONS | HDS_HORZ, 5, 5, 180, 14}}, 200, 40);
    HWND hdr = item(kHeader);
    ASSERT_TRUE(hdr);
    for (int k = 0; k < 2; ++k) {
        HDITEMA hi{};
        hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        hi.pszText = const_cast<char*>("");
        hi.cxy = 80;
        hi.fmt = HDF_STRING | HDF_LEFT;
        SendMessageA(hdr, HDM_INSERTITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi));
    }
    auto setFormat = [&](int k, int fmt) {
        HDITEMA hi{};
        hi.mask = HDI_FORMAT;
        hi.fmt = fmt;
        SendMessageA(hdr, HDM_SETITEMA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&hi));
    };
    auto directionOf = [&](int k) {
        RedrawWindow(hdr, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        drain();
        RECT r{};
        SendMessageA(hdr, HDM_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r));
        return arrowDirection(qtOf(hdr)->grab().toImage(), r);
    };
    struct {
        int fmt, direction;
        const char* name;
    } cases[] = {{HDF_STRING | HDF_SORTDOWN, -1, "down"}, {HDF_STRING | HDF_SORTUP, 1, "up"}, {HDF_STRING, 0, "none"}};
    for (auto& c : cases) {
        setFormat(1, c.fmt);
        EXPECT_EQ(directionOf(1), c.direction) << c.name;
        EXPECT_EQ(directionOf(0), 0) << c.name << ": the unsorted column has no arrow";
    }
    // A click that the owner answers with no new format leaves the arrow as it was.
    setFormat(1, HDF_STRING | HDF_SORTDOWN);
    RECT r1{};
    SendMessageA(hdr, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    qtClick(qtOf<QHeaderView>(hdr)->viewport(), QPoint(centre(r1).x, centre(r1).y));
    EXPECT_EQ(directionOf(1), -1);
    EXPECT_TRUE(screenshot(dlg, "header_sort_down"));
}
