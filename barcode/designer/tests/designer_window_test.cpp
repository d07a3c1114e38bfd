// The designer's main window offscreen: a document of codes in groups saved
// and read back through the commands, the tree and the list agreeing, drags
// between groups, damaged files refused without a change, and the closing
// question.
#include "window_util.h"
#include "kv_test_scratch.h"

#include "barcode/designer/designer_dlg.h"

#include "barcode/bc_result.h"

#include "barcode/ui/kbarcode_ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// File dialogs answered from a queue: a path accepts, "" cancels.
class TestDesigner : public CDesignerDlg {
public:
    // Used up from the front, one entry for each prompt, so a test fills it just before the
    // command that asks. An entry left over would answer the next prompt instead.
    std::vector<std::string> answers;
    // Counts prompts that find the queue empty too, so a test can show that a save went to its
    // known file without asking.
    int prompts = 0;
    // The first argument is ignored, so one queue serves opening and saving alike. With the queue
    // empty it returns false and leaves *path as it was, which the caller sees as a cancelled
    // dialog.
    bool PromptFileName(bool, std::string* path) override
    {
        ++prompts;
        if (answers.empty()) return false;
        *path = answers.front();
        answers.erase(answers.begin());
        // An empty answer is still taken off the queue and copied to *path; the false result is
        // what makes it a cancel.
        return !path->empty();
    }
    using CDesignerDlg::OnCancel;
};

// A folder of the test program's own, removed when the program ends.
fs::path ScratchDir()
{
    // The static object below is built on the first call and destroyed at program exit, so the
    // tests of one run share one folder. Tests must therefore use file names of their own or
    // overwrite what they find.
    struct Scratch {
        fs::path dir;
        Scratch()
        {
            std::string tmpl = (KvTestScratch() / "kv-bcdesk-XXXXXX").string();
            // mkdtemp replaces the X's in the buffer it is given, which is why tmpl is a
            // modifiable string. On failure it returns null and dir stays empty.
            if (const char* d = ::mkdtemp(tmpl.data())) dir = d;
        }
        ~Scratch()
        {
            // The overload with an error code does not throw for file system errors; an exception
            // leaving a destructor at program exit would end the process.
            std::error_code ignored;
            if (!dir.empty()) fs::remove_all(dir, ignored);
        }
    };
    static const Scratch scratch;
    // Without a folder of its own the run falls back to /tmp. The destructor then sees an empty
    // dir and removes nothing.
    return scratch.dir.empty() ? fs::path("/tmp") : scratch.dir;
}

// Reads the whole file. A file that cannot be opened gives an empty vector and no error, so a test
// that relies on the content checks the size first.
std::vector<char> Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream closes on return, so the bytes are written out before
// the caller opens the file again.
void WriteBytes(const fs::path& p, const std::vector<char>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Asks the control itself for the node's text by message, as another program would, and not
// through the tree class's Label.
std::string NodeName(CGroupTreeCtrl& tree, HTREEITEM node)
{
    char buf[256] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = node;
    it.pszText = buf;
    // The size includes the terminating null, so up to 255 bytes of text come back. The buffer
    // starts zeroed: if the control writes nothing, the name reads as empty.
    it.cchTextMax = sizeof buf;
    tree.SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
}

// Each test owns its dialogs on the stack and brackets them with Open and Close. The helpers are
// static and work on the dialog passed in, so a test may run two dialogs one after the other.
class DesignerWindow : public ::testing::Test {
protected:
    void SetUp() override { bcuiwin::Setup(); }

    // An ASSERT in a helper leaves the helper alone, not the test that called it: after a failed
    // Create the test body still runs on.
    static void Open(TestDesigner& dlg)
    {
        ASSERT_TRUE(dlg.Create(IDD_DESIGNER, nullptr));
        dlg.ShowWindow(SW_SHOW);
        bcuiwin::Drain();
    }
    // Destroys the window directly and so goes round OnCancel, where the question about unsaved
    // changes is asked. A test can end with changes pending and needs no answer ready.
    static void Close(TestDesigner& dlg)
    {
        dlg.SetModifiedFlag(FALSE);
        dlg.DestroyWindow();
        bcuiwin::Drain();
    }
    // An EAN-13 code named name with data into the selected group.
    static void AddCode(TestDesigner& dlg, const std::string& name, const std::string& data)
    {
        ::SendMessageA(dlg.Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, 8, 0);
        // Setting a combo box's selection by message sends no selection-change notification, so
        // the new type has to be applied by hand. The panel is fetched after this, because the
        // data belongs in the panel of the new type.
        dlg.Code().ApplyCodeType();
        ASSERT_NE(dlg.Panel(), nullptr);
        dlg.Panel()->SetCodeData(data, TRUE);
        ::SetWindowTextA(dlg.Ctl(IDC_D_NAME), name.c_str());
        bcuiwin::Drain();
        dlg.OnAddCode();
        bcuiwin::Drain();
    }
    // Takes the direct children alone: codes in subgroups are not collected, and the subgroups
    // themselves are skipped. The keys are sorted so that they compare with RowKeys whatever order
    // tree and list are in.
    static std::vector<INT> CodeKeysOf(CGroupTreeCtrl& tree, HTREEITEM group)
    {
        std::vector<INT> keys;
        for (HTREEITEM n = tree.FirstChild(group); n; n = tree.NextSibling(n))
            if (!tree.IsGroup(n)) keys.push_back(tree.Record(n)->itemKey);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Sorted like CodeKeysOf. Repeated keys are kept, so a code listed twice makes the two vectors
    // differ.
    static std::vector<INT> RowKeys(TestDesigner& dlg)
    {
        std::vector<INT> keys;
        for (int i = 0; i < dlg.List().GetItemCount(); ++i) keys.push_back(dlg.RowKey(i));
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Selects the group and checks that the list shows exactly its codes.
    static void ExpectListShowsGroup(TestDesigner& dlg, HTREEITEM group)
    {
        // This moves the tree's selection and leaves it on the group; a caller that needs another
        // node selected afterwards must select it again.
        dlg.Tree().SelectItem(group);
        bcuiwin::Drain();
        EXPECT_EQ(dlg.Code().ListColumnMode(), 1);
        EXPECT_EQ(RowKeys(dlg), CodeKeysOf(dlg.Tree(), group));
        // Equal keys in tree and list could still both point at a removed item, so each key is
        // also looked up among the document's items.
        for (INT key : RowKeys(dlg)) EXPECT_NE(dlg.Code().FindItemByKey(key), nullptr) << key;
    }
    // The node must be visible: for one inside a collapsed group the control gives no rectangle,
    // and r would still hold the bytes of the handle. TRUE asks for the rectangle of the label
    // alone, so the point lies on the text.
    static POINT ScreenCentreOf(CGroupTreeCtrl& tree, HTREEITEM node)
    {
        RECT r{};
        std::memcpy(&r, &node, sizeof node); // the node goes in, its rectangle comes back
        tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ::ClientToScreen(tree.m_hWnd, &p);
        return p;
    }
    // A saved document of two codes in the first group.
    static fs::path SavedTwoCodes(const std::string& name)
    {
        // The scratch folder is shared, so each caller passes a name of its own. Saving also puts
        // the path into the stored list of recent files, which the menu tests build on.
        const fs::path path = ScratchDir() / name;
        TestDesigner dlg;
        Open(dlg);
        AddCode(dlg, "Second", "590123412345");
        // The first group is selected again so that the second code joins it too, whatever node
        // adding the first code left selected.
        dlg.Tree().SelectItem(dlg.Tree().Next(nullptr, TVGN_ROOT));
        AddCode(dlg, "First", "400638133393");
        dlg.answers = {path.string()};
        // EXPECT and not ASSERT, since a googletest ASSERT returns without a value and cannot
        // stand in a function that returns a path.
        EXPECT_TRUE(dlg.OnFileSave());
        Close(dlg);
        return path;
    }
};

TEST_F(DesignerWindow, NewDocumentHasOneSelectedGroupAndNoChanges)
{
    TestDesigner dlg;
    Open(dlg);
    CGroupTreeCtrl& tree = dlg.Tree();
    EXPECT_EQ(tree.CountNodes(nullptr), 1);
    const HTREEITEM root = tree.Next(nullptr, TVGN_ROOT);
    EXPECT_TRUE(tree.IsGroup(root));
    EXPECT_EQ(tree.GetSelectedItem(), root);
    EXPECT_EQ(tree.Label(root), bcuiwin::Res(127));
    {
        // The status bar lies along the bottom, below the tree.
        RECT client{};
        dlg.GetClientRect(&client);
        const RECT bar = dlg.ChildRect(dlg.StatusBar().m_hWnd);
        EXPECT_EQ(bar.bottom, client.bottom);
        EXPECT_EQ(bar.right, client.right);
        EXPECT_GE(bar.top, dlg.ChildRect(tree.m_hWnd).bottom);
    }
    EXPECT_FALSE(dlg.IsModified());
    // A document without a file has string 212 in the brackets, where a saved one has its file
    // name, such as "[two.kbl]" in the next test.
    EXPECT_EQ(bcuiwin::Text(dlg.m_hWnd), bcuiwin::Res(IDS_D_TITLE) + " - [" + bcuiwin::Res(212) + "]");
    EXPECT_EQ(std::string(dlg.StatusBar().GetPaneText(1)), bcuiwin::Res(57720) + ": 0");
    Close(dlg);
}

// One long session in which each part starts from the state the last one left: save, reopen in a
// second dialog, show details, edit, New, Open, drop. A step moved or removed changes what the
// later checks see.
TEST_F(DesignerWindow, SaveAndOpenGiveBackTheGroupAndItsCodes)
{
    const fs::path path = ScratchDir() / "two.kbl";
    // Declared outside the block because it must outlive the first dialog: the items read back by
    // the second are compared with it.
    CBarCodeItemList saved;
    {
        TestDesigner dlg;
        Open(dlg);
        AddCode(dlg, "Second", "590123412345");
        dlg.Tree().SelectItem(dlg.Tree().Next(nullptr, TVGN_ROOT));
        AddCode(dlg, "First", "400638133393");
        EXPECT_TRUE(dlg.IsModified());
        ASSERT_EQ(dlg.Items()->size(), 2u);
        // The items stay in the order they were added, so "Second" has index 0, while the tree
        // sorts by label and shows "First" on top. The checks after reopening rely on both orders.
        EXPECT_EQ((*dlg.Items())[0].szCodeData, "590123412345");
        EXPECT_EQ((*dlg.Items())[1].szName, "First");
        dlg.answers = {path.string()};
        ASSERT_TRUE(dlg.OnFileSave());
        EXPECT_EQ(dlg.prompts, 1); // a document never saved asks for its file
        EXPECT_FALSE(dlg.IsModified());
        EXPECT_NE(bcuiwin::Text(dlg.m_hWnd).find("[two.kbl]"), std::string::npos);
        EXPECT_EQ(dlg.Settings().recentFiles.Entry(0), path.string());
        saved = *dlg.Items();
        // Saving again writes to the same file without asking.
        ASSERT_TRUE(dlg.OnFileSave());
        // The queue held one path and the first save used it. A second prompt would raise the
        // count to 2 and, with nothing left to answer, cancel the save.
        EXPECT_EQ(dlg.prompts, 1);
        bcuiwin::Screenshot(dlg.m_hWnd, "designer_two_codes_saved");
        Close(dlg);
    }
    ASSERT_TRUE(fs::exists(path));

    TestDesigner dlg;
    // The path is handed over before the window is created; opening the window then loads the
    // document, and no command or prompt is involved.
    dlg.SetDocumentPath(path.string());
    Open(dlg);
    CGroupTreeCtrl& tree = dlg.Tree();
    // One group and two codes make 3. Were the group of a new document kept beside the loaded
    // ones, the count would be 4.
    EXPECT_EQ(tree.CountNodes(nullptr), 3); // no extra root group
    const HTREEITEM group = tree.Next(nullptr, TVGN_ROOT);
    ASSERT_TRUE(tree.IsGroup(group));
    EXPECT_EQ(tree.GetGroupCount(group), 2);
    const HTREEITEM first = tree.FirstChild(group);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tree.Label(first), "First"); // sorted when added
    EXPECT_EQ(tree.Label(tree.NextSibling(first)), "Second");
    ASSERT_EQ(dlg.Items()->size(), 2u);
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ((*dlg.Items())[i].iKey, saved[i].iKey);
        EXPECT_EQ((*dlg.Items())[i].szName, saved[i].szName);
        EXPECT_EQ((*dlg.Items())[i].szCodeData, saved[i].szCodeData);
        // 8 is the type AddCode selects in the combo box.
        EXPECT_EQ((*dlg.Items())[i].iCode, 8);
    }
    EXPECT_FALSE(dlg.IsModified());
    ExpectListShowsGroup(dlg, group);
    bcuiwin::Screenshot(dlg.m_hWnd, "designer_reopened_group");

    // A code node shows its details: three head rows, two EAN-13 rows, four
    // size rows and the crop marks.
    tree.SelectItem(first);
    bcuiwin::Drain();
    EXPECT_EQ(dlg.Code().ListColumnMode(), 2);
    // 3 + 2 + 4 + 1 rows make 10. The head rows are 0 to 2, so the code's data stands in row 3,
    // the first of the EAN-13 rows.
    EXPECT_EQ(dlg.List().GetItemCount(), 10);
    EXPECT_EQ(std::string(dlg.List().GetItemText(0, 1)), "First");
    EXPECT_EQ(std::string(dlg.List().GetItemText(3, 1)), "400638133393");
    bcuiwin::Screenshot(dlg.m_hWnd, "designer_reopened_details");

    // Edit takes the selected code into the editor.
    ::SetWindowTextA(dlg.Ctl(IDC_D_NAME), "scratch");
    // Name and data are first set to values neither code has, so the checks below cannot pass on
    // what the editor already held.
    dlg.Panel()->SetCodeData("111111111111", TRUE);
    tree.SelectItem(tree.NextSibling(first));
    dlg.OnEditCode();
    bcuiwin::Drain();
    EXPECT_EQ(bcuiwin::Text(dlg.Ctl(IDC_D_NAME)), "Second");
    EXPECT_EQ(dlg.Settings().Name, "Second");
    EXPECT_EQ(dlg.Panel()->GetCodeData(), "590123412345");
    // The node after "First" is "Second", which was added first and so is saved[0]. Taking a code
    // into the editor changes the current key but does not mark the document as changed.
    EXPECT_EQ(dlg.CurrentKey(), saved[0].iKey);
    EXPECT_FALSE(dlg.IsModified());

    // New empties the document again, after the save question when changed:
    // Cancel keeps the work, No drops it.
    dlg.SetModifiedFlag(TRUE);
    {
        // While it is in scope an Answerer gives this answer to the message boxes and keeps their
        // texts, so the number of texts is the number of questions asked. The braces end it before
        // the next answer is set up.
        bcuiwin::Answerer cancel(IDCANCEL);
        dlg.OnFileNew();
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    EXPECT_EQ(dlg.Items()->size(), 2u);
    EXPECT_TRUE(dlg.IsModified());
    {
        bcuiwin::Answerer no(IDNO);
        dlg.OnFileNew();
    }
    EXPECT_TRUE(dlg.Items()->empty());
    EXPECT_EQ(tree.CountNodes(nullptr), 1);
    EXPECT_EQ(dlg.List().GetItemCount(), 0);
    // The path goes with the content, so the new document is no longer tied to two.kbl.
    EXPECT_TRUE(dlg.Document().Path().empty());

    // Open through the command reads the same document back.
    dlg.answers = {path.string()};
    dlg.OnFileOpen();
    EXPECT_EQ(dlg.Items()->size(), 2u);
    EXPECT_EQ(tree.CountNodes(nullptr), 3);

    // A dropped document opens when its extension is .kbl in any case.
    const fs::path upper = ScratchDir() / "UPPER.KBL";
    fs::copy_file(path, upper, fs::copy_options::overwrite_existing);
    const fs::path text = ScratchDir() / "notes.txt";
    // The text file holds the bytes of a valid document, so its extension is the one thing that
    // can keep it from opening.
    fs::copy_file(path, text, fs::copy_options::overwrite_existing);
    // The document just opened has no changes, so New asks nothing and needs no Answerer here.
    dlg.OnFileNew();
    dlg.OpenDroppedFile(text.string());
    EXPECT_TRUE(dlg.Items()->empty());
    dlg.OpenDroppedFile(upper.string());
    EXPECT_EQ(dlg.Items()->size(), 2u);
    EXPECT_EQ(dlg.Document().Path(), upper);
    Close(dlg);
}

TEST_F(DesignerWindow, DamagedFileSaysSoAndChangesNothing)
{
    const fs::path good = SavedTwoCodes("good.kbl");
    const std::vector<char> bytes = Bytes(good);
    // Guards the iterator arithmetic below, and makes sure that cutting 7 bytes leaves most of the
    // document standing.
    ASSERT_GT(bytes.size(), 40u);
    const fs::path truncated = ScratchDir() / "truncated.kbl";
    // The start of the file stays valid, so the damage shows after reading has begun. A reader
    // that filled the dialog as it went would leave it half changed, which the comparisons below
    // would catch.
    WriteBytes(truncated, std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() - 7)));
    const fs::path foreign = ScratchDir() / "foreign.kbl";
    WriteBytes(foreign, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
    // This file is never created: the case is a path that does not exist.
    const fs::path missing = ScratchDir() / "missing.kbl";

    struct Case {
        fs::path path;
        UINT message; // 0: a reason of its own after the name
    };
    const Case cases[] = {{truncated, 0}, {foreign, kStrKbdNotKbd}, {missing, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        TestDesigner dlg;
        dlg.SetDocumentPath(good.string());
        Open(dlg);
        // Set by hand to show that a refused open does not clear the flag. OpenDocument itself
        // does not ask about the changes: the single box expected below is the error.
        dlg.SetModifiedFlag(TRUE);
        const std::vector<KbdTreeEntry> tree = dlg.Tree().Entries();
        const CBarCodeItemList items = *dlg.Items();
        const std::string title = bcuiwin::Text(dlg.m_hWnd);
        {
            bcuiwin::Answerer ok(IDOK);
            EXPECT_FALSE(dlg.OpenDocument(c.path));
            ASSERT_EQ(ok.texts.size(), 1u);
            EXPECT_NE(ok.texts[0].find(c.path.string()), std::string::npos);
            if (c.message) {
                ASSERT_FALSE(bcuiwin::Res(c.message).empty());
                EXPECT_NE(ok.texts[0].find(bcuiwin::Res(c.message)), std::string::npos) << ok.texts[0];
            }
            // The path alone would satisfy the search above. At least 11 more characters mean that
            // some reason stands beside the name.
            EXPECT_GT(ok.texts[0].size(), c.path.string().size() + 10) << ok.texts[0];
        }
        EXPECT_EQ(dlg.Tree().Entries(), tree);
        EXPECT_EQ(*dlg.Items(), items);
        EXPECT_EQ(dlg.Document().Path(), good);
        EXPECT_EQ(bcuiwin::Text(dlg.m_hWnd), title);
        EXPECT_TRUE(dlg.IsModified());
        EXPECT_FALSE(dlg.IsBusy());
        Close(dlg);
    }
    // Compared once after the loop: none of the refused opens may have touched the file of the
    // document that was on show.
    EXPECT_EQ(Bytes(good), bytes);
}

TEST_F(DesignerWindow, DragMovesCodesAndGroupsBetweenGroups)
{
    TestDesigner dlg;
    Open(dlg);
    CGroupTreeCtrl& tree = dlg.Tree();
    const HTREEITEM a = tree.Next(nullptr, TVGN_ROOT);
    const HTREEITEM b = tree.InsertGroup("Zebra", nullptr);
    tree.SelectItem(a);
    AddCode(dlg, "One", "400638133393");
    tree.SelectItem(a);
    AddCode(dlg, "Two", "590123412345");
    ASSERT_EQ(tree.GetGroupCount(a), 2);
    // Adding the codes marked the document as changed; the flag is cleared so that IsModified
    // below can be put down to the drag.
    dlg.SetModifiedFlag(FALSE);

    // Rows of group a dragged onto group b.
    ExpectListShowsGroup(dlg, a);
    ASSERT_EQ(dlg.List().GetItemCount(), 2);
    dlg.List().SelectRow(0, true);
    // Read before the drag, because the row leaves this list. Which of the two codes is in row 0
    // does not matter, as the later checks use the key.
    const INT movedKey = dlg.RowKey(0);
    RECT row{};
    // LVM_GETITEMRECT reads from left which part of the row is wanted and then overwrites the
    // structure with the rectangle.
    row.left = LVIR_BOUNDS;
    dlg.List().SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    POINT start{row.left + 10, (row.top + row.bottom) / 2};
    ::ClientToScreen(dlg.List().m_hWnd, &start);
    // The drag is driven by calling its three steps, begin, move and drop, with screen
    // coordinates, so the test does not depend on the real mouse.
    dlg.List().BeginRowsDrag(start);
    ASSERT_TRUE(dlg.List().IsDragging());
    const POINT overB = ScreenCentreOf(tree, b);
    dlg.List().DragTo(overB);
    EXPECT_EQ(dlg.List().DropTarget(), b);
    dlg.List().Drop(overB);
    bcuiwin::Drain();
    EXPECT_FALSE(dlg.List().IsDragging());
    EXPECT_TRUE(dlg.IsModified());
    EXPECT_EQ(tree.GetGroupCount(a), 1);
    EXPECT_EQ(tree.GetGroupCount(b), 1);
    EXPECT_EQ(CodeKeysOf(tree, b), std::vector<INT>{movedKey});
    // The drop leaves the selection on the source group, so the list goes on showing a, now with
    // one code less.
    EXPECT_EQ(tree.GetSelectedItem(), a);
    ExpectListShowsGroup(dlg, a);
    ExpectListShowsGroup(dlg, b);
    EXPECT_EQ(dlg.Items()->size(), 2u); // the items stay; only nodes move

    // Group a dragged into group b; b cannot go into its own subtree.
    dlg.SetModifiedFlag(FALSE);
    tree.BeginNodeDrag(a, ScreenCentreOf(tree, a));
    ASSERT_TRUE(tree.IsDragging());
    tree.DragTo(ScreenCentreOf(tree, b));
    EXPECT_EQ(tree.DropTarget(), b);
    tree.Drop(ScreenCentreOf(tree, b));
    bcuiwin::Drain();
    EXPECT_TRUE(dlg.IsModified());
    // The moved group is looked up under b again and a is not used any more, so the test does not
    // rely on the handle surviving the move. It comes first although b also holds a code, because
    // groups sort before codes.
    const HTREEITEM movedA = tree.FirstChild(b);
    ASSERT_TRUE(tree.IsGroup(movedA));
    // The count covers direct children of both kinds: the code dragged before and the group a. The
    // code inside a counts for a alone.
    EXPECT_EQ(tree.GetGroupCount(b), 2);
    EXPECT_EQ(tree.GetGroupCount(movedA), 1);
    EXPECT_EQ(tree.Next(nullptr, TVGN_ROOT), b);
    EXPECT_EQ(tree.NextSibling(b), nullptr);

    // Until b is expanded its child has no rectangle on screen, and ScreenCentreOf could not give
    // a drop point on it.
    tree.Expand(b, TVE_EXPAND);
    bcuiwin::Drain();
    tree.BeginNodeDrag(b, ScreenCentreOf(tree, b));
    // b is dragged onto its own child. Carrying this out would cut both off from the root, so the
    // drop must leave the tree as it is: two groups and two codes, 4 nodes.
    tree.DragTo(ScreenCentreOf(tree, movedA));
    tree.Drop(ScreenCentreOf(tree, movedA));
    bcuiwin::Drain();
    EXPECT_EQ(tree.Next(nullptr, TVGN_ROOT), b);
    EXPECT_EQ(tree.FirstChild(b), movedA);
    EXPECT_EQ(tree.CountNodes(nullptr), 4);
    ExpectListShowsGroup(dlg, movedA);
    ExpectListShowsGroup(dlg, b);
    bcuiwin::Screenshot(dlg.m_hWnd, "designer_after_drags");
    Close(dlg);
}

TEST_F(DesignerWindow, ClosingAsksAndKeepsTheWorkUnlessSaved)
{
    TestDesigner dlg;
    Open(dlg);
    AddCode(dlg, "Kept", "400638133393");
    ASSERT_TRUE(dlg.IsModified());
    {
        bcuiwin::Answerer cancel(IDCANCEL);
        dlg.OnCancel();
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    EXPECT_TRUE(dlg.IsWindowVisible());
    {
        // "Yes, save" with the file dialog cancelled: nothing saved, nothing closed.
        bcuiwin::Answerer yes(IDYES);
        dlg.answers = {""};
        dlg.OnCancel();
        // The count starts at 0 and is still 1 here, so the cancelled question before did not go
        // on to ask for a file.
        EXPECT_EQ(dlg.prompts, 1);
    }
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.IsModified());
    {
        // A save that fails (a folder in the way) keeps the dialog open too.
        const fs::path blocked = ScratchDir() / "blocked.kbl";
        // A directory with the name of the target cannot be replaced by a file, so the save fails
        // without any need to change permissions.
        fs::create_directories(blocked);
        bcuiwin::Answerer yes(IDYES);
        dlg.answers = {blocked.string()};
        dlg.OnCancel();
        EXPECT_EQ(yes.texts.size(), 2u); // the question, then the error
    }
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.IsModified());
    Close(dlg);
}

// New, Open and a dropped document ask the closing question: "Save the
// changes?" with Yes (the default, so Enter keeps the work), No and Cancel.
TEST_F(DesignerWindow, NewAndOpenAskToSaveTheChangesAsClosingDoes)
{
    const fs::path path = SavedTwoCodes("asked.kbl");
    const fs::path other = ScratchDir() / "asked-other.kbl";
    // Both files start with the same two codes. path is the document that is changed, other the
    // one that is opened or dropped, and also the clean copy from which path is restored.
    fs::copy_file(path, other, fs::copy_options::overwrite_existing);
    struct Case {
        const char* command;
        int answer;
        size_t itemsAfter; // 3: the work kept, 2: another document, 0: a new one
        bool savedFirst;
    };
    // The document starts with two codes and gets a third, so 3 means kept. Yes and No end with
    // the same count; savedFirst tells them apart by the bytes of the file.
    const Case cases[] = {
        {"new", IDCANCEL, 3, false},  {"new", IDYES, 0, true},  {"new", IDNO, 0, false},
        {"open", IDCANCEL, 3, false}, {"open", IDYES, 2, true}, {"open", IDNO, 2, false},
        {"drop", IDCANCEL, 3, false}, {"drop", IDYES, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " answered " + std::to_string(c.answer));
        // A case answered Yes has written three codes into path. Without the fresh copy the next
        // case would start with 3, reach 4 and fail the assertion below.
        fs::copy_file(other, path, fs::copy_options::overwrite_existing);
        const auto before = Bytes(path);
        TestDesigner dlg;
        dlg.SetDocumentPath(path.string());
        Open(dlg);
        dlg.Tree().SelectItem(dlg.Tree().Next(nullptr, TVGN_ROOT));
        AddCode(dlg, "Third", "590123412345");
        ASSERT_EQ(dlg.Items()->size(), 3u);
        {
            bcuiwin::Answerer answer(c.answer);
            if (std::string(c.command) == "new") {
                dlg.OnFileNew();
            } else if (std::string(c.command) == "open") {
                // One answer is enough even when the changes are saved first: the document has a
                // path, so saving does not prompt and the answer is left for Open.
                dlg.answers = {other.string()};
                dlg.OnFileOpen();
            } else {
                dlg.OpenDroppedFile(other.string());
            }
            ASSERT_EQ(answer.texts.size(), 1u);
            EXPECT_EQ(answer.texts[0], bcuiwin::Res(IDS_D_SAVE_BEFORE_CLOSING));
            // The type word packs the button set, the icon and the default button together; the
            // masks pick out the parts compared, whatever icon is used.
            EXPECT_EQ(answer.types[0] & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
            EXPECT_EQ(answer.types[0] & MB_DEFMASK, UINT(MB_DEFBUTTON1)); // Yes
        }
        EXPECT_EQ(dlg.Items()->size(), c.itemsAfter);
        EXPECT_EQ(Bytes(path) != before, c.savedFirst);
        Close(dlg);
    }
}

TEST_F(DesignerWindow, EscapeAndEnterNeverCloseTheDialog)
{
    TestDesigner dlg;
    Open(dlg);
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
        MSG msg{};
        msg.hwnd = dlg.Ctl(IDC_D_NAME);
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        // Follows the order of a message loop: the dialog sees the key first, and what it does not
        // take is translated and dispatched to the field.
        if (!dlg.PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        bcuiwin::Drain();
        EXPECT_TRUE(dlg.IsWindowVisible()) << key;
    }
    Close(dlg);
}

// Run as the program runs it: modally, ended by one of its ways of closing.
class RunDesigner : public TestDesigner {
public:
    // Holds either a command ID or the message WM_CLOSE; OnInitDialog tells them apart by
    // comparing with WM_CLOSE.
    UINT closeWith = ID_D_EXIT;
    bool escapeFirst = false;
    BOOL OnInitDialog() override
    {
        // The base class runs first so that its setting up of the fields cannot replace the name
        // written after it.
        const BOOL r = CDesignerDlg::OnInitDialog();
        ::SetWindowTextA(Ctl(IDC_D_NAME), "Kept on closing");
        // The messages are posted, not sent: they wait until the modal loop runs. Escape is queued
        // ahead of the closing message, so it is handled while the dialog is still open.
        if (escapeFirst) ::PostMessageA(Ctl(IDC_D_NAME), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        if (closeWith == WM_CLOSE)
            PostMessage(WM_CLOSE);
        else
            PostMessage(WM_COMMAND, closeWith);
        return r;
    }
};

TEST_F(DesignerWindow, ClosingTheModalDesignerAnyWaySavesItsSettings)
{
    for (UINT how : {UINT(ID_D_EXIT), UINT(WM_CLOSE)}) {
        SCOPED_TRACE(how);
        {
            DesignerSettings cleared;
            // Loaded before it is saved so that just the name is cleared and the other stored
            // settings keep their values. Without the clearing, the second round could pass on the
            // name stored by the first.
            cleared.LoadSettings();
            cleared.Name.clear();
            cleared.SaveSettings();
        }
        RunDesigner dlg;
        dlg.closeWith = how;
        // Exit ends the dialog with its own command ID, closing the window with the cancel result.
        // A fresh settings object then reads the store, so what the dialog holds in memory cannot
        // stand in for a save.
        EXPECT_EQ(dlg.DoModal(), how == ID_D_EXIT ? INT_PTR(ID_D_EXIT) : INT_PTR(IDCANCEL));
        DesignerSettings read;
        read.LoadSettings();
        EXPECT_EQ(read.Name, "Kept on closing");
    }
}

TEST_F(DesignerWindow, EscapeInTheRunningDesignerIsDropped)
{
    RunDesigner dlg;
    dlg.escapeFirst = true;
    // Escape first, then Exit: Escape closing it would end it with the cancel result.
    EXPECT_EQ(dlg.DoModal(), INT_PTR(ID_D_EXIT));
}

TEST_F(DesignerWindow, SplitterMovesTheBorderBetweenTreeAndList)
{
    TestDesigner dlg;
    Open(dlg);
    const RECT tree = dlg.ChildRect(dlg.Tree().m_hWnd);
    const RECT list = dlg.ChildRect(dlg.List().m_hWnd);
    ASSERT_EQ(list.left, tree.right + 2); // the 2-pixel gap is the splitter
    const int y = (tree.top + tree.bottom) / 2;
    // The moves carry no button flag, so the dialog has to remember from the button-down message
    // that a drag is under way.
    auto mouse = [&](UINT msg, int x, int yy) {
        dlg.SendMessage(msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, yy));
    };
    struct Case {
        int to;       // where the drag moves the mouse
        bool follows; // whether the border goes there
    };
    // Worked out from the layout at the start. The first case moves the border, but the tree's
    // left and the list's right edge stay, so the other two targets still lie outside both.
    const Case cases[] = {{tree.right + 60, true}, {tree.left - 5, false}, {list.right + 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const RECT before = dlg.ChildRect(dlg.List().m_hWnd);
        const RECT treeBefore = dlg.ChildRect(dlg.Tree().m_hWnd);
        // The gap is two pixels wide, from right to right + 1, and the second is grabbed. It is
        // worked out anew for each case because the first one moves it.
        const int gap = treeBefore.right + 1;
        mouse(WM_LBUTTONDOWN, gap, y);
        mouse(WM_MOUSEMOVE, c.to, y);
        mouse(WM_LBUTTONUP, c.to, y);
        const RECT after = dlg.ChildRect(dlg.List().m_hWnd);
        if (c.follows) {
            // The border is centred on the mouse and the gap stays 2: with the tree ending at 200
            // the mouse goes to 260, the tree then ends at 259 and the list begins at 261.
            EXPECT_EQ(after.left, c.to + 1);
            EXPECT_EQ(after.right, before.right);
            EXPECT_EQ(dlg.ChildRect(dlg.Tree().m_hWnd).right, c.to - 1);
        } else {
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(dlg.ChildRect(dlg.Tree().m_hWnd).right, treeBefore.right);
        }
    }
    // Leaving the tree's height ends the drag: later moves change nothing.
    const RECT settled = dlg.ChildRect(dlg.List().m_hWnd);
    mouse(WM_LBUTTONDOWN, dlg.ChildRect(dlg.Tree().m_hWnd).right + 1, y);
    mouse(WM_MOUSEMOVE, settled.left + 20, tree.top - 10);
    // The position is one the border could take, 20 pixels into the list. That it stays put shows
    // that the drag ended on leaving the height and did not resume when the mouse came back.
    mouse(WM_MOUSEMOVE, settled.left + 20, y);
    mouse(WM_LBUTTONUP, settled.left + 20, y);
    EXPECT_EQ(dlg.ChildRect(dlg.List().m_hWnd).left, settled.left);

    MINMAXINFO info{};
    dlg.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The smallest width keeps the Store button in view with 20 pixels to spare; the height has a
    // fixed minimum.
    EXPECT_EQ(info.ptMinTrackSize.x, dlg.ChildRect(dlg.Ctl(IDC_D_STORE)).right + 20);
    EXPECT_EQ(info.ptMinTrackSize.y, 480);

    // The next start begins the list where this one left it.
    const LONG left = settled.left;
    Close(dlg);
    TestDesigner again;
    Open(again);
    EXPECT_EQ(again.ChildRect(again.List().m_hWnd).left, left);
    Close(again);
}

TEST_F(DesignerWindow, DeletingAGroupAsksOnceAndRemovesItsWholeSubtree)
{
    TestDesigner dlg;
    Open(dlg);
    CGroupTreeCtrl& tree = dlg.Tree();
    const HTREEITEM top = tree.Next(nullptr, TVGN_ROOT);
    const HTREEITEM keep = tree.InsertGroup("Keep", nullptr);
    const HTREEITEM sub = tree.InsertGroup("Sub", top);
    tree.SelectItem(sub);
    AddCode(dlg, "Deep", "400638133393");
    tree.SelectItem(keep);
    AddCode(dlg, "Other", "590123412345");
    ASSERT_EQ(dlg.Items()->size(), 2u);
    // Taken from index 1, since the items stand in the order they were added and "Other" came
    // second. After the deletion it is compared with the one item left.
    const INT otherKey = (*dlg.Items())[1].iKey;

    tree.SelectItem(top);
    {
        bcuiwin::Answerer no(IDNO);
        tree.SendMessage(WM_COMMAND, ID_T_DELETE_GROUP, 0);
        EXPECT_EQ(no.texts.size(), 1u);
    }
    // Three groups and two codes. Deleting the first group takes "Sub" and "Deep" with it, 3
    // nodes, which leaves "Keep" and "Other".
    EXPECT_EQ(tree.CountNodes(nullptr), 5);
    {
        bcuiwin::Answerer yes(IDYES);
        tree.SelectItem(top);
        tree.SendMessage(WM_COMMAND, ID_T_DELETE_GROUP, 0);
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_EQ(tree.CountNodes(nullptr), 2);
    ASSERT_EQ(dlg.Items()->size(), 1u);
    EXPECT_EQ((*dlg.Items())[0].iKey, otherKey);
    EXPECT_TRUE(dlg.IsModified());

    // An empty group goes without a question.
    const HTREEITEM empty = tree.InsertGroup("Empty", nullptr);
    tree.SelectItem(empty);
    {
        // Answered No so that an unexpected question shows twice: its text is recorded, and the
        // group would stay and make the count 3.
        bcuiwin::Answerer none(IDNO);
        tree.SendMessage(WM_COMMAND, ID_T_DELETE_GROUP, 0);
        EXPECT_TRUE(none.texts.empty());
    }
    EXPECT_EQ(tree.CountNodes(nullptr), 2);
    Close(dlg);
}

// Delete while a name is edited in the tree takes a character of the name:
// no code or group goes and nothing is asked. A name emptied in the edit
// is not taken: the node keeps its name.
TEST_F(DesignerWindow, DeleteInANameBeingEditedTakesACharacterNotTheCode)
{
    TestDesigner dlg;
    Open(dlg);
    CGroupTreeCtrl& tree = dlg.Tree();
    const HTREEITEM top = tree.Next(nullptr, TVGN_ROOT);
    tree.SelectItem(top);
    AddCode(dlg, "Jar", "400638133393");
    const HTREEITEM code = tree.FirstChild(top);
    ASSERT_NE(code, nullptr);
    const std::string groupName = NodeName(tree, top);
    for (HTREEITEM node : {code, top}) {
        const std::string name = NodeName(tree, node);
        SCOPED_TRACE(name);
        tree.SelectItem(node);
        bcuiwin::Drain();
        // TVM_EDITLABEL returns the edit control it opens over the label. The keys below go to
        // that control, as they would from the keyboard.
        HWND edit = reinterpret_cast<HWND>(tree.SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(node)));
        ASSERT_NE(edit, nullptr);
        bcuiwin::Drain();
        bcuiwin::Answerer boxes(IDYES); // a question, were one asked, would delete
        ::SendMessageA(edit, EM_SETSEL, 0, 0);
        bcuiwin::Key(bcuiwin::QtOf(edit), Qt::Key_Delete);
        bcuiwin::Drain();
        // With the caret set to 0 the key takes the first character: "Jar" becomes "ar". substr
        // counts bytes, so this holds for names that begin with a one-byte character.
        EXPECT_EQ(bcuiwin::Text(edit), name.substr(1));
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        bcuiwin::Key(bcuiwin::QtOf(edit), Qt::Key_Delete);
        bcuiwin::Drain();
        EXPECT_EQ(bcuiwin::Text(edit), "");
        // Enter would normally take over the text. It is empty now, so the edit ends and the old
        // name stays.
        bcuiwin::Key(bcuiwin::QtOf(edit), Qt::Key_Return);
        bcuiwin::Drain();
        // The streamed text is evaluated just when the check fails, that is when there is a first
        // text, so front() is not called on an empty vector.
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
        EXPECT_EQ(dlg.Items()->size(), 1u);
        EXPECT_EQ(tree.FirstChild(top), code);
        EXPECT_EQ(NodeName(tree, node), name);
    }
    EXPECT_EQ(NodeName(tree, top), groupName);
    Close(dlg);
}

// The letters of French, German, Greek and Russian keyboards and an input
// method's commit arrive in the designer's text fields as typed and are
// kept: a code's name in the Name field, stored with the code and shown in
// the tree, and a group's name edited in the tree.
TEST_F(DesignerWindow, TheTextFieldsTakeEveryLetterAndAnInputMethodCommit)
{
    const QString typed = QString::fromUtf8("Café Жук Ωμέγα üß 漢字");
    // The fields are read back through the narrow-character calls and compared as UTF-8 bytes, not
    // as Qt's UTF-16 text.
    const std::string utf8 = typed.toStdString();
    TestDesigner dlg;
    Open(dlg);
    ::SendMessageA(dlg.Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, 17, 0);
    dlg.Code().ApplyCodeType();
    ASSERT_NE(dlg.Panel(), nullptr);
    dlg.Panel()->SetCodeData("KAVREN-39", TRUE);
    ::SetWindowTextA(dlg.Ctl(IDC_D_NAME), "");
    // AddCode is not used here because it sets the name in one call; the letters have to arrive
    // through the keyboard and input method path.
    bcuiwin::TypeLetters(dlg.Ctl(IDC_D_NAME), typed);
    EXPECT_EQ(bcuiwin::Text(dlg.Ctl(IDC_D_NAME)), utf8);
    dlg.OnAddCode();
    bcuiwin::Drain();
    ASSERT_EQ(dlg.Items()->size(), 1u);
    EXPECT_EQ((*dlg.Items())[0].szName, utf8);
    CGroupTreeCtrl& tree = dlg.Tree();
    const HTREEITEM top = tree.Next(nullptr, TVGN_ROOT);
    ASSERT_NE(tree.FirstChild(top), nullptr);
    EXPECT_EQ(NodeName(tree, tree.FirstChild(top)), utf8);

    tree.SelectItem(top);
    HWND edit = reinterpret_cast<HWND>(tree.SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(top)));
    ASSERT_NE(edit, nullptr);
    ::SetWindowTextA(edit, "");
    bcuiwin::TypeLetters(edit, typed);
    EXPECT_EQ(bcuiwin::Text(edit), utf8);
    bcuiwin::Key(bcuiwin::QtOf(edit), Qt::Key_Return);
    EXPECT_EQ(NodeName(tree, top), utf8);
    Close(dlg);
}

TEST_F(DesignerWindow, StatusBarShowsPromptsAndTheGroupCount)
{
    TestDesigner dlg;
    Open(dlg);
    auto pane = [&](int i) { return std::string(dlg.StatusBar().GetPaneText(i)); };
    std::string prompt = bcuiwin::Res(ID_D_FILE_SAVE);
    // The command's string holds the status bar prompt, a line break and then the tooltip. Without
    // a line break find gives npos and substr keeps the whole string.
    prompt = prompt.substr(0, prompt.find('\n'));
    dlg.SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_D_FILE_SAVE, 0), 0);
    EXPECT_EQ(pane(0), prompt);
    dlg.SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_D_FILE_CLOSE, 0), 0);
    // The bar must not keep the prompt of the command highlighted before: for this one it shows
    // string 57721.
    EXPECT_EQ(pane(0), bcuiwin::Res(57721));

    const HTREEITEM group = dlg.Tree().Next(nullptr, TVGN_ROOT);
    AddCode(dlg, "A", "400638133393");
    dlg.Tree().SelectItem(group);
    AddCode(dlg, "B", "590123412345");
    const std::string two = bcuiwin::Res(57720) + ": 2";
    dlg.Tree().SelectItem(group);
    EXPECT_EQ(pane(1), two);
    dlg.Tree().SelectItem(dlg.Tree().FirstChild(group)); // a code counts its group's children
    // A negative count makes the dialog work out the number from the selection; zero or more would
    // not be needed here, and 5 below is shown as given though the group has two codes.
    dlg.ShowGroupCount(-1);
    EXPECT_EQ(pane(1), two);
    dlg.ShowGroupCount(5);
    EXPECT_EQ(pane(1), bcuiwin::Res(57720) + ": 5");
    Close(dlg);
}

// The editor's code type (its combo box's item data).
INT EditorType(TestDesigner& dlg)
{
    HWND combo = dlg.Ctl(IDC_D_CODE_TYPE);
    const LRESULT sel = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative value when nothing is selected, and no item data is asked for
    // then. The type is the item's data, not its position in the box.
    return sel < 0 ? -1 : INT(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0));
}

// The human-readable text of the code export would write.
std::string ExportedText(TestDesigner& dlg)
{
    BarCodeResult* r = dlg.Code().GenerateCodeForExport();
    if (!r) return "";
    // The text is copied before the result is freed, since r->text belongs to it. A result without
    // text and no result at all both come back as "".
    std::string text = r->text ? std::string(r->text) : "";
    FreeBarCodeResult(r);
    return text;
}

TEST_F(DesignerWindow, TheSelectedCodeIsTheOneShownAndExported)
{
    TestDesigner dlg;
    Open(dlg);
    const HTREEITEM group = dlg.Tree().Next(nullptr, TVGN_ROOT);
    AddCode(dlg, "ean ok", "400638133393");
    dlg.Tree().SelectItem(group);
    // An Interleaved 2 of 5 code, added last, stays in the editor.
    ::SendMessageA(dlg.Ctl(IDC_D_CODE_TYPE), CB_SETCURSEL, 3, 0);
    dlg.Code().ApplyCodeType();
    dlg.Panel()->SetCodeData("12345678", TRUE);
    ::SetWindowTextA(dlg.Ctl(IDC_D_NAME), "itf");
    bcuiwin::Drain();
    dlg.OnAddCode();
    dlg.Tree().SelectItem(group);
    bcuiwin::Drain();
    ASSERT_EQ(dlg.List().GetItemCount(), 2);
    ASSERT_EQ(EditorType(dlg), 3);
    const INT eanKey = (*dlg.Items())[0].iKey, itfKey = (*dlg.Items())[1].iKey;
    // The row is found by its key because the list has an order of its own, which need not be the
    // order in which the codes were added.
    auto rowOf = [&](INT key) {
        for (int i = 0; i < dlg.List().GetItemCount(); ++i)
            if (dlg.RowKey(i) == key) return i;
        return -1;
    };
    struct Expect {
        INT type;
        const char* name;
        const char* data;
    };
    const Expect ean{8, "ean ok", "400638133393"}, itf{3, "itf", "12345678"};
    auto expectEditor = [&](const Expect& e, const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(EditorType(dlg), e.type);
        EXPECT_EQ(bcuiwin::Text(dlg.Ctl(IDC_D_NAME)), e.name);
        EXPECT_EQ(dlg.Panel()->GetCodeData(), e.data);
        // The EAN-13 text reads as its digits; the 2 of 5 text goes by pairs.
        if (e.type == 8) EXPECT_NE(ExportedText(dlg).find(e.data), std::string::npos) << ExportedText(dlg);
        // The settings must follow the editor as well, so that both name the same type and data
        // after the selection changes.
        EXPECT_EQ(dlg.Settings().CodeFamily, e.type);
        EXPECT_EQ(dlg.Settings().Text, e.data);
    };

    // One row clicked in the group's list: that code is previewed and exported.
    dlg.List().SelectRow(rowOf(eanKey), true);
    bcuiwin::Drain();
    expectEditor(ean, "the EAN-13 row");
    EXPECT_EQ(dlg.CurrentKey(), eanKey);

    // A second row joining the selection leaves the editor as it was.
    dlg.List().SelectRow(rowOf(itfKey), true);
    bcuiwin::Drain();
    expectEditor(ean, "two rows");

    // A code node in the tree does the same.
    HTREEITEM itfNode = nullptr;
    // Walks the group's direct children and matches by key, so the test does not depend on how the
    // two labels sort.
    for (HTREEITEM n = dlg.Tree().FirstChild(group); n; n = dlg.Tree().NextSibling(n))
        if (dlg.Tree().Record(n)->itemKey == itfKey) itfNode = n;
    ASSERT_NE(itfNode, nullptr);
    dlg.Tree().SelectItem(itfNode);
    bcuiwin::Drain();
    expectEditor(itf, "the ITF node");

    // Edits in the editor are kept while the same code stays selected.
    dlg.Panel()->SetCodeData("87654321", TRUE);
    dlg.Tree().SelectItem(group);
    dlg.List().SelectRow(rowOf(itfKey), true);
    bcuiwin::Drain();
    // Selecting the code that is already in the editor does not load it again; reloading would
    // bring back "12345678" and lose the edit.
    EXPECT_EQ(dlg.Panel()->GetCodeData(), "87654321");
    Close(dlg);
}

TEST_F(DesignerWindow, MenusFollowTheSelectionAndTheRecentFiles)
{
    const fs::path path = SavedTwoCodes("menus.kbl");
    TestDesigner dlg;
    dlg.SetDocumentPath(path.string());
    Open(dlg);
    HMENU bar = ::GetMenu(dlg.m_hWnd);
    ASSERT_NE(bar, nullptr);
    HMENU output = ::GetSubMenu(bar, 2);
    const HTREEITEM group = dlg.Tree().Next(nullptr, TVGN_ROOT);
    struct Case {
        HTREEITEM select;
        bool enabled;
    };
    const Case cases[] = {{group, true}, {dlg.Tree().FirstChild(group), false}};
    for (const Case& c : cases) {
        dlg.Tree().SelectItem(c.select);
        // The items are enabled or greyed when their popup is about to open, so the message is
        // sent by hand before the state is read. The low word is the popup's position in the bar,
        // 2.
        dlg.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(output), MAKELPARAM(2, 0));
        EXPECT_EQ((::GetMenuState(output, ID_D_BATCH_EXPORT, MF_BYCOMMAND) & MF_GRAYED) == 0, c.enabled);
    }

    // Highlighting the File menu shows the recent documents, the newest first.
    HMENU file = ::GetSubMenu(bar, 0);
    // With MF_POPUP the low word is the position of the highlighted popup in the bar, here 0 for
    // File, and not a command ID.
    dlg.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(bar));
    char text[64] = {};
    ::GetMenuStringA(file, ID_D_RECENT_FIRST, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "menus.kbl");
    EXPECT_EQ(::GetMenuState(file, ID_D_RECENT_FIRST, MF_BYCOMMAND) & MF_GRAYED, 0u);
    Close(dlg);
}

// The File menu opened by click or key fills its recent documents, without
// its title being highlighted first; a second document joins as the newest,
// and a designer started again still lists both.
TEST_F(DesignerWindow, TheFileMenuListsTheRecentDocumentsWhenItOpens)
{
    const fs::path first = SavedTwoCodes("recent-one.kbl");
    const fs::path second = SavedTwoCodes("recent-two.kbl");
    auto recent = [](TestDesigner& dlg) {
        HMENU file = ::GetSubMenu(::GetMenu(dlg.m_hWnd), 0);
        dlg.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, 0));
        std::vector<std::string> shown;
        for (UINT id = ID_D_RECENT_FIRST; id < ID_D_RECENT_FIRST + 4; ++id) {
            char text[64] = {};
            // A result of 0 means that there is no item with this ID or that it has no text.
            // Greyed items are left out below, so the result holds just the entries a user could
            // choose.
            if (::GetMenuStringA(file, id, text, sizeof text, MF_BYCOMMAND) <= 0) continue;
            if ((::GetMenuState(file, id, MF_BYCOMMAND) & MF_GRAYED) == 0) shown.push_back(text);
        }
        return shown;
    };
    {
        TestDesigner dlg;
        // Saving recent-two.kbl last made it the newest. Opening the first one again moves it to
        // the front, which gives the order expected below.
        dlg.SetDocumentPath(first.string());
        Open(dlg);
        const std::vector<std::string> shown = recent(dlg);
        // At least 2, because documents of earlier tests may still be in the stored list behind
        // these two.
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], "recent-one.kbl");
        EXPECT_EQ(shown[1], "recent-two.kbl");
        Close(dlg); // the settings are written as the window goes
    }
    TestDesigner again;
    Open(again);
    const std::vector<std::string> shown = recent(again);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "recent-one.kbl");
    EXPECT_EQ(shown[1], "recent-two.kbl");
    // Choosing one opens it.
    again.SendMessage(WM_COMMAND, ID_D_RECENT_FIRST + 1);
    bcuiwin::Drain();
    EXPECT_EQ(again.Document().Path(), second);
    Close(again);
}

} // namespace

// The bytes of a document whose tree is groups nested depth deep.
std::vector<char> NestedGroups(int depth)
{
    KbdDocument doc;
    std::vector<BYTE> bytes;
    EXPECT_TRUE(WriteKbdDocument(doc, &bytes));
    bytes.pop_back(); // the end of the empty tree
    for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {1, 1, 0, 0, 0, 0, 'G', 0});
    // One end byte for each group and one for the tree itself, in place of the byte taken off
    // above. Depth 2 gives two group records of 8 bytes and then three end bytes.
    bytes.insert(bytes.end(), size_t(depth) + 1, 255);
    return {bytes.begin(), bytes.end()};
}

TEST_F(DesignerWindow, GroupsNestedPastTheStatedDepthAreRefusedWithAMessage)
{
    const fs::path deepest = ScratchDir() / "deepest.kbl", deeper = ScratchDir() / "deeper.kbl";
    WriteBytes(deepest, NestedGroups(kKbdMaxDepth));
    WriteBytes(deeper, NestedGroups(50000));
    TestDesigner dlg;
    Open(dlg);
    {
        // As deep as a document may go: opened, shown and saved again.
        bcuiwin::Answerer ok(IDOK);
        EXPECT_TRUE(dlg.OpenDocument(deepest));
        bcuiwin::Drain();
        EXPECT_TRUE(ok.texts.empty());
        EXPECT_EQ(dlg.Tree().Entries().size(), size_t(kKbdMaxDepth));
        // Depths count from 0, so kKbdMaxDepth groups in one chain end at kKbdMaxDepth - 1. This
        // is the last depth that is accepted.
        EXPECT_EQ(dlg.Tree().Entries().back().depth, kKbdMaxDepth - 1);
        EXPECT_EQ(dlg.Tree().CountNodes(nullptr), kKbdMaxDepth);
        // No path was queued, so a prompt would cancel and the save would return false: it has to
        // go back to the file just opened.
        EXPECT_TRUE(dlg.OnFileSave());
        KbdDocument saved;
        ASSERT_TRUE(ReadKbdFile(deepest, &saved));
        EXPECT_EQ(saved.tree, dlg.Tree().Entries());
    }
    // Kept to compare after the refused open, which must leave both the tree and the path of the
    // document on show.
    const std::vector<KbdTreeEntry> shown = dlg.Tree().Entries();
    {
        bcuiwin::Answerer ok(IDOK);
        EXPECT_FALSE(dlg.OpenDocument(deeper));
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_NE(ok.texts[0].find(deeper.string()), std::string::npos);
        ASSERT_FALSE(bcuiwin::Res(kStrKbdTooDeep).empty());
        EXPECT_NE(ok.texts[0].find(bcuiwin::Res(kStrKbdTooDeep)), std::string::npos) << ok.texts[0];
    }
    EXPECT_EQ(dlg.Tree().Entries(), shown);
    EXPECT_EQ(dlg.Document().Path(), deepest);
    Close(dlg);
}
