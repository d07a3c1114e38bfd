// The code commands in the designer window: adding into the selected group,
// updating by list row and by tree node, deleting rows, loading, the item
// buttons and the two column layouts of the code list.
#include "host_fixture.h"

#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/kbarcode_ids.h"

using bcdtest::TestDesigner;
using bcuiwin::Res;

namespace {

// Replaces the list's selection. Row -1 addresses all rows at once, and a zero state under the
// mask clears their selection and focus before the given rows are set. An empty list of rows
// therefore just clears.
void SelectRows(HWND list, std::initializer_list<int> rows)
{
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    for (int r : rows) {
        LVITEMA it{};
        it.state = it.stateMask = LVIS_SELECTED;
        ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(r), reinterpret_cast<LPARAM>(&it));
    }
}

std::vector<int> Selected(HWND list)
{
    std::vector<int> out;
    // The search starts behind the row it is given, so -1 begins at row 0, and it answers -1 when
    // no selected row is left. The rows come out in ascending order.
    for (int r = int(::SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); r >= 0;
         r = int(::SendMessageA(list, LVM_GETNEXTITEM, WPARAM(r), LVNI_SELECTED)))
        out.push_back(r);
    return out;
}

bool Enabled(TestDesigner& d, int id)
{
    return ::IsWindowEnabled(d.Ctl(id));
}

} // namespace

// Covers the two ways to name the target: a selected group, whose codes the list shows, and a
// selected code node, whose parent group takes the new code.
TEST(DesignerCommands, AddGoesIntoTheSelectedGroupOrTheCodesGroup)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    d.Code().SetListColumnMode(1);
    HTREEITEM shelf = d.AddGroup("Shelf");
    HTREEITEM first = d.AddStoredCode("First", shelf);
    d.SelectNode(shelf);
    d.ShowGroupInList(shelf);
    d.Code().Panel()->SetCodeData("KAVREN-39", TRUE);
    ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Added");
    // Takes the typed name over from the window; the tests here do this before they add or update,
    // so that the command stores what was typed.
    d.UpdateItemData(TRUE);
    d.Code().AddCode();
    EXPECT_TRUE(d.modified);
    ASSERT_EQ(d.items.size(), 2u);
    const INT key = d.items.back().iKey;
    // The stored code "First" holds key 1, so the added one gets 2, which also becomes the current
    // key.
    EXPECT_EQ(key, 2);
    EXPECT_EQ(d.currentKey, key);
    HWND list = d.CodeList();
    ASSERT_EQ(Selected(list).size(), 1u);
    EXPECT_EQ(d.RowKey(Selected(list)[0]), key);
    EXPECT_EQ(d.status[0], Res(57721));
    EXPECT_EQ(d.CountNodes(shelf), 2);

    // With a code node selected the new code joins its group and is selected.
    d.SelectNode(first);
    // A mark that the second add must leave standing: with a code node selected, the new code
    // shows in the tree and the status text is not touched.
    d.status[0] = "busy";
    d.Code().AddCode();
    EXPECT_EQ(d.CountNodes(shelf), 3);
    HTREEITEM sel = d.SelectedNode();
    INT selKey = 0;
    // The selection must have moved from "First" to the new node, which carries key 3 and hangs
    // under the same group.
    ASSERT_TRUE(d.NodeItemKey(sel, &selKey));
    EXPECT_EQ(selKey, 3);
    EXPECT_EQ(d.ParentNode(sel), shelf);
    EXPECT_EQ(d.status[0], "busy");
    bcuiwin::Screenshot(d.m_hWnd, "designer_added_codes");
}

// Add runs the type's check: data that makes no valid code is refused with
// a word why, and nothing is stored.
TEST(DesignerCommands, AddRefusesDataThatMakesNoCode)
{
    // One try at adding. For stored rows the message is 0 as well, since no box may come up then.
    struct Case {
        INT type;
        const char* data;
        bool stored;
        UINT message; // 0: the EAN-128 check's own
    };
    // The check digits can be followed by hand. For 978316148410 the sum is 28 + 3 * 24 = 100, so
    // 0 is right and 1 is wrong. For the ISSN 0317847 the weights 8 down to 2 give 120, which is
    // 10 modulo 11, so the digit is 1 and the typed 2 is refused.
    const Case cases[] = {
        {17, "", false, IDS_D_NO_DATA},
        {17, "   ", false, IDS_D_NO_DATA},
        {19, "", false, IDS_D_NO_DATA}, // its start and stop letters alone
        {11, "", false, IDS_D_NO_DATA}, // the zeros of UPC-E's second half alone
        {19, "B123D", true, 0},
        {17, "KAVREN-39", true, 0},
        {7, "9783161484101", false, IDS_D_BAD_ISBN},
        {7, "9783161484100", true, 0},
        {6, "0317-8472", false, IDS_D_BAD_ISSN},
        {6, "0317847", true, 0},
        {15, "(01)0950110153000", false, 0}, // one digit short
        {15, "(01)09501101530003", true, 0},
        {8, "400638133393", true, 0},
        {8, "4006381333931", true, 0},  // its right check digit
        {8, "4006381333932", false, 0}, // a wrong one is refused, not replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " '" + c.data + "'");
        // A new designer for each row, so the counts of 0 or 1 below come from this one try.
        TestDesigner d;
        ASSERT_TRUE(d.Open(c.type));
        HTREEITEM shelf = d.AddGroup("Shelf");
        d.SelectNode(shelf);
        d.ShowGroupInList(shelf);
        d.Code().Panel()->SetCodeData(c.data, TRUE);
        ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Tried");
        d.UpdateItemData(TRUE);
        // Set up right before the command, so the texts it collects are those of the add itself.
        bcuiwin::Answerer boxes;
        d.Code().AddCode();
        EXPECT_EQ(d.items.size(), c.stored ? 1u : 0u);
        EXPECT_EQ(d.CountNodes(shelf), c.stored ? 1 : 0);
        EXPECT_EQ(d.modified, c.stored);
        if (c.stored) {
            // The text after the arrows is built just when the check fails, that is when there is
            // a first text to show.
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
            // The data is stored as typed: a check digit that was entered stays, and one that was
            // left out is not added.
            EXPECT_EQ(d.items.front().szCodeData, c.data);
        } else {
            ASSERT_FALSE(boxes.texts.empty());
            // Rows without a message id still had to raise a box; its wording is left open.
            if (c.message) EXPECT_EQ(boxes.texts.front(), Res(c.message));
        }
    }
}

TEST(DesignerCommands, UpdateKeepsTheKeyAndRenamesTheNode)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM shelf = d.AddGroup("Shelf");
    d.AddStoredCode("Alpha", shelf);
    HTREEITEM beta = d.AddStoredCode("Beta", shelf);
    // A year that cannot be the present one, so the check further down can tell that the creation
    // time was set anew.
    d.items[1].iYear = 1999;
    d.SelectNode(beta);
    ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Aardvark");
    d.UpdateItemData(TRUE);
    d.Code().UpdateCode();
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items.back().iKey, 2);
    EXPECT_EQ(d.items.back().szName, "Aardvark");
    EXPECT_NE(d.items.back().iYear, 1999); // a new creation time
    EXPECT_EQ(d.NodeText(beta), "Aardvark");
    // "Aardvark" sorts before "Alpha", so the renamed node moves to the front while its handle and
    // the selection stay valid.
    EXPECT_EQ(d.FirstChild(shelf), beta); // sorted anew
    EXPECT_EQ(d.SelectedNode(), beta);

    // By the list: exactly one row selected.
    d.SelectNode(shelf);
    d.ShowGroupInList(shelf);
    HWND list = d.CodeList();
    // With two rows selected it is not clear which code is meant, so the update must change
    // nothing. The name "Zebra" stays in the window and is used by the update after it.
    SelectRows(list, {0, 1});
    ::SetDlgItemTextA(d.m_hWnd, IDC_D_NAME, "Zebra");
    d.UpdateItemData(TRUE);
    d.Code().UpdateCode();
    EXPECT_EQ(d.items[0].szName, "Alpha");
    SelectRows(list, {1}); // Alpha (Aardvark sorts first)
    d.Code().UpdateCode();
    // Key 1 must still be the one selected row after the rename, whatever its place in the list is
    // then.
    const auto sel = Selected(list);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(d.RowKey(sel[0]), 1);
    EXPECT_EQ(d.NodeText(d.NextSibling(d.FirstChild(shelf))), "Zebra");
}

TEST(DesignerCommands, DeletingTheLastRowsSelectsTheNewLastAndAllDisablesTheButtons)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    for (const char* n : {"A", "B", "C", "D", "E"}) d.AddStoredCode(n, g);
    d.SelectNode(g);
    d.ShowGroupInList(g);
    HWND list = d.CodeList();
    // The last three of five rows go, leaving rows 0 and 1, so the selection must fall on row 1,
    // the new last one.
    SelectRows(list, {2, 3, 4});
    // Answers Yes to both delete questions in this test; without it the confirmation would wait
    // for a user.
    bcuiwin::Answerer yes(IDYES);
    d.Code().DeleteCodes();
    EXPECT_EQ(d.items.size(), 2u);
    EXPECT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(Selected(list), std::vector<int>{1});
    EXPECT_EQ(d.CountNodes(g), 2);
    EXPECT_TRUE(Enabled(d, IDC_D_DELETE));
    SelectRows(list, {0, 1});
    d.Code().DeleteCodes();
    // With nothing left to act on, the edit, delete and store buttons must go grey.
    EXPECT_TRUE(d.items.empty());
    EXPECT_FALSE(Enabled(d, IDC_D_EDIT));
    EXPECT_FALSE(Enabled(d, IDC_D_DELETE));
    EXPECT_FALSE(Enabled(d, IDC_D_STORE));
    EXPECT_EQ(d.lastCounted, g);
}

// Delete asks first, with No as the default: No, as Enter gives, keeps
// every code; the question counts the codes it would delete.
TEST(DesignerCommands, DeleteAsksAndNoKeepsTheCodes)
{
    // The count is looked for in the question when two rows are selected; for a single row null
    // leaves the wording unchecked.
    struct Case {
        std::initializer_list<int> rows;
        int answer;
        size_t left;
        const char* count; // in the question
    };
    const Case cases[] = {
        {{0}, IDNO, 3, nullptr}, {{0, 2}, IDNO, 3, "2"}, {{0, 2}, IDYES, 1, "2"}, {{1}, IDYES, 2, nullptr}};
    for (const Case& c : cases) {
        TestDesigner d;
        ASSERT_TRUE(d.Open(17));
        HTREEITEM g = d.AddGroup("G");
        for (const char* n : {"A", "B", "C"}) d.AddStoredCode(n, g);
        d.SelectNode(g);
        d.ShowGroupInList(g);
        SelectRows(d.CodeList(), c.rows);
        bcuiwin::Answerer answer(c.answer);
        d.Code().DeleteCodes();
        ASSERT_EQ(answer.texts.size(), 1u);
        // In a Yes/No box the second button is No, so the default button bits must name it.
        EXPECT_EQ(answer.types[0] & MB_DEFMASK, UINT(MB_DEFBUTTON2));
        if (c.count) EXPECT_NE(answer.texts[0].find(c.count), std::string::npos) << answer.texts[0];
        EXPECT_EQ(d.items.size(), c.left);
        EXPECT_EQ(d.CountNodes(g), INT(c.left));
        EXPECT_EQ(d.modified, c.answer == IDYES);
    }
    // A code node in the tree is asked about too.
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    HTREEITEM code = d.AddStoredCode("A", g);
    d.SelectNode(code);
    {
        bcuiwin::Answerer no(IDNO);
        d.Code().DeleteCodes();
        EXPECT_EQ(no.texts.size(), 1u);
    }
    EXPECT_EQ(d.items.size(), 1u);
}

// The tree comes first: "A" is loaded from its node. Then the list counts, but just with a single
// row selected, so the expected keys are 1 and 2 with nothing in between for the two rows.
TEST(DesignerCommands, EditLoadsTheSelectedCode)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    HTREEITEM a = d.AddStoredCode("A", g);
    d.AddStoredCode("B", g);
    d.SelectNode(a);
    d.Code().EditCode();
    d.SelectNode(g);
    d.ShowGroupInList(g);
    SelectRows(d.CodeList(), {0, 1});
    d.Code().EditCode(); // two rows: nothing
    SelectRows(d.CodeList(), {1});
    d.Code().EditCode();
    EXPECT_EQ(d.loadedKeys, (std::vector<INT>{1, 2}));
}

TEST(DesignerCommands, ItemButtonsFollowTheSelection)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HTREEITEM g = d.AddGroup("G");
    HTREEITEM a = d.AddStoredCode("A", g);
    d.AddStoredCode("B", g);
    d.ShowGroupInList(g);
    // Add needs a selected node, edit and store exactly one code, delete at least one. A code node
    // in the tree counts as one code without a selected row.
    const struct {
        HTREEITEM node;
        std::vector<int> rows;
        bool add, one, any;
    } cases[] = {
        {nullptr, {}, false, false, false}, {g, {}, true, false, false}, {g, {0}, true, true, true},
        {g, {0, 1}, true, false, true},     {a, {}, true, true, true},
    };
    for (const auto& c : cases) {
        d.SelectNode(c.node);
        SelectRows(d.CodeList(), {});
        if (!c.rows.empty()) {
            LVITEMA it{};
            it.state = it.stateMask = LVIS_SELECTED;
            for (int r : c.rows)
                ::SendMessageA(d.CodeList(), LVM_SETITEMSTATE, WPARAM(r), reinterpret_cast<LPARAM>(&it));
        }
        // Called directly after the selection is set, so the expected states do not depend on
        // which notifications the list sends.
        d.Code().UpdateItemButtons();
        EXPECT_EQ(Enabled(d, IDC_D_ADD), c.add);
        EXPECT_EQ(Enabled(d, IDC_D_EDIT), c.one);
        EXPECT_EQ(Enabled(d, IDC_D_STORE), c.one);
        EXPECT_EQ(Enabled(d, IDC_D_DELETE), c.any);
    }
}

TEST(DesignerCommands, ColumnModesRestoreTheGroupWidths)
{
    TestDesigner d;
    ASSERT_TRUE(d.Open(17));
    HWND list = d.CodeList();
    // The widths for the group layout, one for each of the four columns, before that layout is
    // first shown.
    d.settings.ListTop0 = 90;
    d.settings.ListTop1 = 80;
    d.settings.ListTop2 = 70;
    d.settings.ListTop3 = 60;
    d.Code().SetListColumnMode(1);
    EXPECT_EQ(d.sortArrow, std::make_pair(0, 0));
    ::SendMessageA(list, LVM_SETCOLUMNWIDTH, 2, 111);
    // Leaving the group layout must save the widths in use, including the 111 just given to the
    // third column.
    d.Code().SetListColumnMode(2);
    RECT r{};
    ::GetWindowRect(list, &r);
    // The window's width less 4. The second column takes w - w / 4 rather than three quarters, so
    // no pixel is lost: 401 would split into 100 and 301.
    const int w = (r.right - r.left) - 4;
    EXPECT_EQ(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), w / 4);
    EXPECT_EQ(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), w - w / 4);
    EXPECT_EQ(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0), 0);
    d.Code().SetListColumnMode(1);
    // The third width is the changed 111; the others come back as set at the start.
    const int want[4] = {90, 80, 111, 60};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(::SendMessageA(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0), want[c]) << c;
    EXPECT_EQ(d.settings.ListTop2, 111);
}
