// The folder tree: path lookup, refresh, folders that cannot be read, the
// drag threshold, drop effects and drops, the address box's entries, and
// the tree's commands: new folders, favourites and its context menu.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "common/favourites.h"
#include "document/listing_thread.h"
#include "res/resource.h"
#include "views/shell_combo.h"

#include "kv_test_ole_data.h"
#include "kv_test_permissions.h"
#include "mfc/oledata.h"
#include "win/shell.h"
#include "win/shell_link.h"
#include "win/shell_testing.h"
#include "win/user_testing.h"
#include "win/registry.h"
#include "win/data_object.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace kme;
namespace fs = std::filesystem;

namespace {

using Tree = kmetest::BrowserWindow;

// Follows the sibling chain from the first child, so the result is in tree order and an equality
// check on it covers order and duplicates as well as names. A null item stands for the top level.
// Nothing is expanded here, so a caller that needs a level filled sends TVM_EXPAND first.
std::vector<std::string> childTexts(ShellTreeFiller& f, HTREEITEM item)
{
    std::vector<std::string> out;
    for (HTREEITEM c = f.Child(item); c; c = f.Next(c)) out.push_back(f.Text(c));
    return out;
}

} // namespace

TEST_F(Tree, TheTopLevelIsHomeAndComputerAndTheStartFolderIsSelected)
{
    ShellTreeFiller& f = tree->Filler();
    EXPECT_EQ(childTexts(f, nullptr), (std::vector<std::string>{"Home", "Computer"}));
    const HTREEITEM selected = f.Selected();
    ASSERT_TRUE(selected);
    std::string path;
    // ItemPath gives the folder without a trailing separator, while the document's CurrentPath
    // carries one, hence the two different expected strings.
    EXPECT_TRUE(f.ItemPath(selected, &path));
    EXPECT_EQ(path, kmetest::home());
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/");
}

// SelectPath reads and writes its argument. A full path that is found returns its item and leaves
// the text with a trailing separator; a bare name is looked up below the selected folder and
// returns null whether or not it was found, so there the selection has to be read instead.
TEST_F(Tree, PathsAreFoundThroughComputerAndChildNamesBelowTheSelection)
{
    ShellTreeFiller& f = tree->Filler();
    struct Case {
        std::string path;
        bool found;
        std::string after; // the caller's text afterwards
    } cases[] = {
        {kmetest::home() + "/Pictures/2024/May", true, kmetest::home() + "/Pictures/2024/May/"},
        {kmetest::home() + "/PICTURES/2023/", false, ""}, // another name where case counts
        {kmetest::home() + "/Pictures//2023", false, ""}, // an empty segment
        {kmetest::home() + "/Pictures/1999", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // A copy, because SelectPath changes the string it is given: ".../2024/May" comes back as
        // ".../2024/May/". For paths that are not found the text afterwards is not checked.
        std::string p = c.path;
        const HTREEITEM item = tree->SelectPath(p);
        EXPECT_EQ(item != nullptr, c.found) << c.path;
        if (c.found) {
            EXPECT_EQ(p, c.after);
            EXPECT_EQ(f.Selected(), item);
        }
    }
    // A bare child name selects that child of the selected folder; the result is none.
    ASSERT_TRUE(select(kmetest::home() + "/Pictures"));
    std::string child = "2024";
    // Null although the folder does get selected: a caller cannot tell success from failure by
    // this result.
    EXPECT_EQ(tree->SelectPath(child), nullptr);
    kmetest::drain();
    EXPECT_EQ(f.Text(f.Selected()), "2024");
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Pictures/2024/");
    // 2024 has a child "May" but none called "MAY". The lookup compares case, so the selection has
    // to stay on 2024.
    std::string upper = "MAY";
    EXPECT_EQ(tree->SelectPath(upper), nullptr);
    kmetest::drain();
    EXPECT_EQ(f.Text(f.Selected()), "2024") << "no folder of that spelling";
    std::string may = "May";
    EXPECT_EQ(tree->SelectPath(may), nullptr);
    kmetest::drain();
    EXPECT_EQ(f.Text(f.Selected()), "May");
    // Up one level.
    frame->SendMessage(WM_COMMAND, ID_TREE_PARENT);
    kmetest::drain();
    EXPECT_EQ(f.Text(f.Selected()), "2024");
}

TEST_F(Tree, AFolderMadeAfterItsLevelWasReadIsFoundByItsPathOnce)
{
    ShellTreeFiller& f = tree->Filler();
    const std::string pictures = kmetest::home() + "/Pictures";
    // Going down to May and back up to Pictures gets these levels read before the loop makes
    // anything, so the new folders are missing from the tree when SelectPath is asked for them.
    ASSERT_TRUE(select(pictures + "/2024/May"));
    ASSERT_TRUE(select(pictures));
    // In the first case June is expected before May, so a folder found by its path is put in name
    // order, unlike one found by Refresh, which goes to the end. In the last case
    // create_directories makes both 2022 and spring, and the level checked is the one inside 2022.
    struct Case {
        std::string made;               // under Pictures
        std::vector<std::string> level; // its level's folders afterwards
    } cases[] = {
        {"/2024/June", {"June", "May"}},  // beside folders the tree had read, in order
        {"/2024/May/week 1", {"week 1"}}, // in a folder that had none
        {"/2022/spring", {"spring"}},     // both levels new
    };
    for (const Case& c : cases) {
        fs::create_directories(pictures + c.made);
        std::string p = pictures + c.made;
        const HTREEITEM item = tree->SelectPath(p);
        ASSERT_TRUE(item) << c.made;
        EXPECT_EQ(f.Selected(), item);
        EXPECT_EQ(f.Text(item), fs::path(c.made).filename().string());
        const HTREEITEM parent = f.Parent(item);
        // An expand may read the level from disk again. The item SelectPath has just added must
        // not then appear a second time, which the exact comparison of the level would show.
        tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
        EXPECT_EQ(childTexts(f, parent), c.level) << c.made << ": each folder once, also after an expand";
    }
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), pictures + "/2022/spring/");
    // The selection leaves 2022/spring before that folder is deleted, and the refresh then brings
    // the tree back in line with the disk.
    ASSERT_TRUE(select(pictures));
    for (const char* made : {"/2024/June", "/2024/May/week 1", "/2022"}) fs::remove_all(pictures + made);
    tree->Refresh(FALSE);
}

TEST_F(Tree, FoldersWhoseNamesDifferOnlyInCaseAreTwoFolders)
{
    ShellTreeFiller& f = tree->Filler();
    const std::string shots = kmetest::home() + "/Shots";
    for (const char* n : {"/pics", "/Pics", "/PICS"}) fs::create_directories(shots + n);
    std::ofstream(shots + "/Pics/mark") << "";
    tree->Refresh(FALSE);
    // Both orders are tried so that a result cannot depend on which spelling was looked up first.
    // A lookup that ignored case would return the same item for all three names and fail the text
    // check for two of them.
    const std::vector<std::vector<std::string>> orders = {{"pics", "Pics", "PICS"}, {"PICS", "Pics", "pics"}};
    for (const auto& order : orders)
        for (const std::string& name : order) {
            std::string p = shots + "/" + name;
            const HTREEITEM item = tree->SelectPath(p);
            ASSERT_TRUE(item) << name;
            EXPECT_EQ(f.Text(item), name) << "by its path";
            // The lookup by path has moved the selection onto the child itself. A bare name is
            // searched below the selection, so the parent has to be selected again first.
            ASSERT_TRUE(select(shots));
            std::string child = name;
            tree->SelectPath(child);
            kmetest::drain();
            EXPECT_EQ(f.Text(f.Selected()), name) << "by its name below the selection";
            EXPECT_EQ(doc->CurrentPath(), shots + "/" + name + "/");
            // The file "mark" exists in Pics alone, so binding to it through pics or PICS must
            // give null. This shows that the path leads to the right folder on disk and not just
            // to an item with the right text. A non-null result carries a reference that the
            // caller releases.
            IShellFolder* bound = tree->BindPath(shots + "/" + name + "/mark", nullptr, TRUE);
            EXPECT_EQ(bound != nullptr, name == "Pics") << name << ": only its own file";
            if (bound) bound->Release();
        }
    ASSERT_TRUE(select(kmetest::home()));
    fs::remove_all(shots);
    tree->Refresh(FALSE);
}

TEST_F(Tree, ARefreshKeepsTheItemsAndAppendsNewFolders)
{
    ShellTreeFiller& f = tree->Filler();
    const HTREEITEM pictures = select(kmetest::home() + "/Pictures");
    ASSERT_TRUE(pictures);
    tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(pictures));
    const std::vector<std::string> before = childTexts(f, pictures);
    ASSERT_EQ(before, (std::vector<std::string>{"2023", "2024"}));
    // The item of 2023, the folder about to be removed. Its handle is kept to show afterwards that
    // the first child is a different item.
    const HTREEITEM first = f.Child(pictures);
    fs::create_directory(kmetest::home() + "/Pictures/2000");
    fs::remove_all(kmetest::home() + "/Pictures/2023");
    // One refresh sees both a removal and an addition. 2000 would sort before 2024 but is expected
    // after it: existing items stay where they are and new ones are appended.
    tree->Refresh(FALSE);
    EXPECT_EQ(childTexts(f, pictures), (std::vector<std::string>{"2024", "2000"})) << "new folders come last";
    EXPECT_NE(f.Child(pictures), first) << "the removed folder's item went";
    // This is now the item of 2024. Nothing changes on disk before the second refresh, so the same
    // handle must come back; a refresh that rebuilt the level could not promise that, and handles
    // held elsewhere would go stale.
    const HTREEITEM kept = f.Child(pictures);
    tree->Refresh(FALSE);
    EXPECT_EQ(f.Child(pictures), kept) << "a kept folder keeps its item";
    // Puts the two year folders back on disk; 2023 returns empty.
    fs::remove_all(kmetest::home() + "/Pictures/2000");
    fs::create_directory(kmetest::home() + "/Pictures/2023");
}

TEST_F(Tree, AFolderThatCannotBeReadLosesItsExpandButton)
{
    ShellTreeFiller& f = tree->Filler();
    const std::string locked = kmetest::home() + "/Docs/a";
    const HTREEITEM docs = select(kmetest::home() + "/Docs");
    ASSERT_TRUE(docs);
    tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(docs));
    // The first child of Docs. It must carry the expand mark beforehand, or its absence at the end
    // would prove nothing.
    const HTREEITEM a = f.Child(docs);
    ASSERT_TRUE(a);
    EXPECT_TRUE(f.HasChildrenMark(a));
    ::chmod(locked.c_str(), 0);
    {
        // Root can read a folder whatever its mode, so clearing the mode bits is not enough when
        // the tests run as root. The object lives just for this block, around the one expand that
        // has to fail.
        KvWithoutPermissionOverride asUser;
        tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
    }
    ::chmod(locked.c_str(), 0755);
    // The failed expand takes the mark away and leaves no children, so the item no longer offers a
    // button that opens nothing.
    EXPECT_FALSE(f.HasChildrenMark(a));
    EXPECT_EQ(f.Child(a), nullptr);
}

TEST_F(Tree, DragsStartPastFivePixelsAndDropsMoveOnOneFileSystem)
{
    const POINT press{100, 100};
    struct Case {
        // The limit applies to each axis by itself and five pixels still count as no drag. {95,
        // 105} is five off on both axes, about seven in a straight line, and is no drag; {106,
        // 100} and {100, 94} are six off on one axis and are.
        POINT at;
        bool drag;
    } cases[] = {{{105, 100}, false}, {{95, 105}, false}, {{106, 100}, true}, {{100, 94}, true}};
    for (const Case& c : cases) EXPECT_EQ(IsDragDistance(press, c.at), c.drag) << c.at.x << "," << c.at.y;

    const std::string file = kmetest::home() + "/Docs/letter.txt";
    std::ofstream(file) << "dear";
    const std::string same = kmetest::home() + "/Music";
    // On one file system a plain drop moves and Ctrl makes it a copy, also when Shift is held as
    // well.
    struct Effect {
        std::string target;
        DWORD keys, effect;
    } effects[] = {
        {same, 0, DROPEFFECT_MOVE},
        {same, MK_CONTROL, DROPEFFECT_COPY},
        {same, MK_SHIFT | MK_CONTROL, DROPEFFECT_COPY}, // Ctrl wins
    };
    for (const Effect& e : effects) EXPECT_EQ(DropEffectFor(file, e.target, e.keys), e.effect) << e.keys;
    char tmpl[] = "/dev/shm/kmexplorer-drop-XXXXXX";
    // /dev/shm is usually a file system of its own, which gives a second one without any set-up.
    // The pointer is null when the folder is missing or mkdtemp fails, and otherwise points into
    // tmpl, which mkdtemp has filled in.
    const char* other = fs::is_directory("/dev/shm") ? ::mkdtemp(tmpl) : nullptr;
    // The checks across file systems run only if the two places really differ. Where they do not,
    // this part is passed over and the test does not fail.
    if (other && !kvShellSameDrive(other, file.c_str())) {
        // Between file systems the plain drop becomes a copy, and Shift is what asks for a move.
        EXPECT_EQ(DropEffectFor(file, other, 0), DROPEFFECT_COPY);
        EXPECT_EQ(DropEffectFor(file, other, MK_SHIFT), DROPEFFECT_MOVE);
        // The last argument TRUE copies and FALSE moves. The copy has to come first, because the
        // move further down takes the source file away.
        EXPECT_TRUE(doc->DropFiles({file}, other, TRUE));
        EXPECT_TRUE(fs::exists(std::string(other) + "/letter.txt"));
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_TRUE(doc->DropFiles({file}, same, FALSE));
    EXPECT_TRUE(fs::exists(same + "/letter.txt"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(doc->DropFiles({same + "/letter.txt"}, "relative", TRUE)) << "no drop on a virtual folder";
    if (other) fs::remove_all(other);
}

// Files dragged over the tree: a folder under the pointer takes them by the
// drop effect's rule and shows the drop highlight; what is not a file list,
// or a drop that moved nothing, is refused.
TEST_F(Tree, FilesDroppedOnAFolderMoveIntoItAndTheHighlightGoesBack)
{
    ShellTreeFiller& f = tree->Filler();
    const std::string music = kmetest::home() + "/Music";
    // SelectPath appends a separator to the string it gets, so it works on this copy and music
    // stays usable for building file names.
    std::string path = music;
    ASSERT_TRUE(tree->SelectPath(path));
    // Home is selected while the drop goes to Music. With two different items, the highlight on
    // the drop target can be told apart from the highlight that returns to the selection.
    const HTREEITEM entry = select(kmetest::home());
    ASSERT_TRUE(entry);
    HTREEITEM folder = nullptr;
    for (HTREEITEM c = f.Child(entry); c; c = f.Next(c))
        if (f.Text(c) == "Music") folder = c;
    ASSERT_TRUE(folder);
    // The folder's row, found as the pointer finds it.
    CPoint at(-1, -1);
    // Walks down the control one pixel at a time at x = 30 until the hit test answers with the
    // Music item. That first y is the top edge of its row, and two pixels more put the point
    // inside it. A y still at -1 means the row was not found within 2000 pixels.
    for (int y = 0; y < 2000 && at.y < 0; ++y) {
        TVHITTESTINFO hit{};
        hit.pt = {30, y};
        if (reinterpret_cast<HTREEITEM>(::SendMessageA(tree->m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) ==
            folder)
            at = CPoint(30, y + 2);
    }
    ASSERT_GE(at.y, 0);
    auto highlighted = [&] {
        return reinterpret_cast<HTREEITEM>(::SendMessageA(tree->m_hWnd, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    };

    const std::string file = kmetest::home() + "/Docs/song.txt";
    std::ofstream(file) << "la";
    // Makes a data object that builds its file list when asked. The names are captured by value
    // because the callback runs after this function has returned; the char pointers are taken
    // inside the callback and need to last just for that call. The caller owns the returned
    // object.
    auto listOf = [](std::vector<std::string> names) {
        auto* data = new oletest::MadeData;
        data->Offer(CF_HDROP, TYMED_HGLOBAL, [names](const FORMATETC&, STGMEDIUM* m) {
            std::vector<const char*> list;
            for (const std::string& n : names) list.push_back(n.c_str());
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = ::KvMakeDropFiles(list.data(), UINT(list.size()), POINT{0, 0}, FALSE);
            return m->hGlobal != nullptr;
        });
        return data;
    };
    FolderTreeDropTarget target(*tree);

    oletest::MadeData text;
    text.OfferBlock(CF_TEXT, "not files");
    COleDataObject textData;
    // FALSE means that the COleDataObject does not release the data object when it is done. That
    // is required here, since text lives on the stack, and again below, where song belongs to a
    // unique_ptr.
    textData.Attach(&text, FALSE);
    EXPECT_EQ(target.OnDragEnter(tree, &textData, 0, at), DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(target.OnDragOver(tree, &textData, 0, at), DWORD(DROPEFFECT_NONE));
    target.OnDragLeave(tree);

    std::unique_ptr<oletest::MadeData> song(listOf({file}));
    COleDataObject files;
    files.Attach(song.get(), FALSE);
    EXPECT_EQ(target.OnDragEnter(tree, &files, 0, at), DWORD(DROPEFFECT_MOVE)) << "one file system: move";
    EXPECT_EQ(highlighted(), folder);
    // The effect is worked out anew on each move from the keys and the item under the pointer.
    // Ctrl turns the move into a copy, a point below the last row gives none, and coming back
    // without keys gives the move again before the drop.
    EXPECT_EQ(target.OnDragOver(tree, &files, MK_CONTROL, at), DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(target.OnDragOver(tree, &files, 0, CPoint(at.x, 5000)), DWORD(DROPEFFECT_NONE)) << "no item there";
    EXPECT_EQ(target.OnDragOver(tree, &files, 0, at), DWORD(DROPEFFECT_MOVE));
    EXPECT_TRUE(target.OnDrop(tree, &files, DROPEFFECT_MOVE, at));
    EXPECT_TRUE(fs::exists(music + "/song.txt"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(highlighted(), entry) << "the selection's highlight back";

    // The same list again: the file is gone, nothing moves, and the source
    // must not take it for a move that happened.
    EXPECT_NE(target.OnDragEnter(tree, &files, 0, at), DWORD(DROPEFFECT_NONE));
    // Dragging over the folder does not check that the listed files still exist, so an effect is
    // still offered. The drop is where the failure shows, and its false result tells the source
    // that nothing was taken.
    EXPECT_FALSE(target.OnDrop(tree, &files, DROPEFFECT_MOVE, at));
    fs::remove(music + "/song.txt");
}

TEST_F(Tree, TheAddressBoxShowsThePathBelowAPermanentEntry)
{
    CShellComboBox& box = *frame->m_addressBox;
    ShellTreeFiller& f = tree->Filler();
    // Expands the parent first so that its level is filled, then compares texts. Null means no
    // such child. In the nested calls a missing step carries through: a null parent searches the
    // top level, which holds just Home and Computer, so the final ASSERT catches it.
    auto childNamed = [&](HTREEITEM parent, const char* name) {
        tree->SendMessage(TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
        for (HTREEITEM c = f.Child(parent); c; c = f.Next(c))
            if (f.Text(c) == name) return c;
        return HTREEITEM(nullptr);
    };
    // The permanent field is 1 or 0, so adding it up counts the entries.
    auto permanentCount = [&] {
        int n = 0;
        for (int i = 0; i < box.GetCount(); ++i) n += box.Entry(i)->permanent;
        return n;
    };
    // The permanent entries: Home, its folders, Computer.
    const int permanent = permanentCount();
    const HTREEITEM homeItem = f.Child(nullptr);
    const HTREEITEM docs = childNamed(homeItem, "Docs");
    ASSERT_TRUE(docs);
    const int docsEntry = box.FindItem(docs);
    ASSERT_GE(docsEntry, 0);
    // The indent grows by ten for each level. Docs, one level below Home, has 10, so a, b and c
    // further down get 20, 30 and 40.
    EXPECT_EQ(box.Entry(docsEntry)->indent, 10);
    EXPECT_EQ(box.Entry(docsEntry)->permanent, 1);

    const HTREEITEM c = childNamed(childNamed(childNamed(docs, "a"), "b"), "c");
    ASSERT_TRUE(c);
    tree->SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(c));
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Docs/a/b/c/");
    const int deepest = box.FindItem(c);
    // The temporary entries sit directly below the permanent entry they descend from, one for each
    // folder on the way: a, b and c take the three places after Docs, and the deepest becomes the
    // current choice.
    ASSERT_EQ(deepest, docsEntry + 3);
    EXPECT_EQ(box.GetCurSel(), deepest);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(box.Entry(docsEntry + i)->indent, 10 + 10 * i);
        EXPECT_EQ(box.Entry(docsEntry + i)->permanent, 0);
    }
    CString text;
    box.GetLBText(deepest, text);
    EXPECT_EQ(text.str(), "c");
    kmetest::screenshot(frame->m_hWnd, "kmexplorer_address_path");

    // Another choice takes the temporary entries away.
    const HTREEITEM music = childNamed(homeItem, "Music");
    tree->SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(music));
    kmetest::drain();
    EXPECT_EQ(box.FindItem(c), -1);
    // The total is compared with the permanent count, so a, b and c must all have gone, not just
    // the deepest. The line after it makes sure that no permanent entry went with them.
    EXPECT_EQ(box.GetCount(), permanentCount()) << "only permanent entries are left";
    EXPECT_EQ(permanentCount(), permanent);
    // Choosing an entry selects its folder in the tree.
    box.SetCurSel(docsEntry);
    // CB_SETCURSEL sends no notification to the parent, so a choice made by code alone would leave
    // the tree where it was. The test sends the CBN_SELCHANGE that a user's choice would cause.
    frame->m_toolBar.SendMessage(WM_COMMAND, MAKEWPARAM(ID_ADDRESS_BOX, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(box.m_hWnd));
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Docs/");
}

namespace {

// Texts are taken from the resources, so the tests follow the program's wording and do not repeat
// it.
std::string stringText(UINT id)
{
    CString s;
    s.LoadString(id);
    return s.str();
}

// Filled in by chooseInMenuLater from a timer, through a pointer, so it has to outlive the menu.
// shown tells a menu without entries from one that did not appear.
struct TreeMenu {
    std::vector<std::string> items; // separators as "-"
    bool shown = false;
};

// Reads the menu once it shows and chooses the entry of that text.
void chooseInMenuLater(TreeMenu* seen, const std::string& choose)
{
    // The menu holds up the caller until it closes, so the choice has to be arranged beforehand
    // and made from a timer that fires while the menu is open. The look counter is shared because
    // the lambda holds its captures as constants.
    auto* timer = new QTimer;
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            seen->shown = true;
            m->grab().save(QString::fromStdString(kmetest::screenshotDir() + "/kmexplorer_tree_menu.png"));
            QAction* chosen = nullptr;
            for (QAction* a : m->actions()) {
                seen->items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
                // The text is compared with its mnemonic mark, so the caller has to pass "&New
                // Folder" and not "New Folder".
                if (a->text().toStdString() == choose) chosen = a;
            }
            // The menu is closed whether or not an entry matched; otherwise a wrong text would
            // leave the caller waiting for good. The timer then goes too, so that it does not act
            // on a later menu.
            if (chosen) chosen->trigger();
            m->close();
            timer->stop();
            timer->deleteLater();
            return;
        }
        // With a look every 20 ms, 250 looks are about five seconds. After that the timer removes
        // itself and shown stays false.
        if (++*looks > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

} // namespace

TEST_F(Tree, ANewFolderTakesTheNextFreeNameAndIsSelected)
{
    const std::string parent = kmetest::home() + "/Docs";
    const std::string base = stringText(IDS_NEW_FOLDER);
    // The plain name and " (1)" are both taken, so the next free one is " (2)". The check that "
    // (3)" does not exist makes sure that one command makes one folder.
    fs::create_directory(parent + "/" + base);
    fs::create_directory(parent + "/" + base + " (1)");
    ASSERT_TRUE(select(parent));
    tree->SendMessage(WM_COMMAND, ID_TREE_NEW_FOLDER);
    kmetest::drain();
    EXPECT_TRUE(fs::is_directory(parent + "/" + base + " (2)"));
    EXPECT_FALSE(fs::exists(parent + "/" + base + " (3)"));
    EXPECT_TRUE(kmetest::pumpUntil([&] { return doc->CurrentPath() == parent + "/" + base + " (2)/"; }, 10000))
        << doc->CurrentPath();
    fs::remove_all(parent + "/" + base);
    fs::remove_all(parent + "/" + base + " (1)");
    fs::remove_all(parent + "/" + base + " (2)");
}

TEST_F(Tree, FavouritesAreAddedListedAndGoneToAndLinksThatLeadNowhereAreLeftOut)
{
    const std::string folder = FavouritesFolder();
    ASSERT_FALSE(folder.empty());
    // Starts with no favourites, whatever is left from before, so that the entry counts below are
    // exact.
    fs::remove_all(folder);
    HMENU menu = ::CreatePopupMenu();
    CKAdresarView::BuildFavouritesMenu(menu);
    ASSERT_EQ(::GetMenuItemCount(menu), 1);
    EXPECT_EQ(::GetMenuItemID(menu, 0), kFirstFavouriteCommand);
    EXPECT_TRUE(::GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED) << "none: one disabled entry";

    const std::string music = kmetest::home() + "/Music", gone = kmetest::home() + "/Gone";
    // Gone exists just long enough to be added as a favourite. Removing it afterwards leaves a
    // well-formed link whose target is missing, a different case from the damaged file written
    // further down.
    fs::create_directory(gone);
    tree->Refresh(FALSE);
    ASSERT_TRUE(select(gone));
    // Despite its name, this command adds the selected folder to the favourites, as the link files
    // checked below show.
    tree->SendMessage(WM_COMMAND, ID_TREE_CONTEXT);
    fs::remove_all(gone);
    ASSERT_TRUE(select(music));
    tree->SendMessage(WM_COMMAND, ID_TREE_CONTEXT);
    kmetest::drain();
    EXPECT_TRUE(fs::is_regular_file(folder + "/Music.LNK"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/Gone.LNK"));
    std::ofstream(folder + "/damaged.lnk") << "[Desktop Entry]\nType=Application\n";
    // The link is the shell's own: it loads back with its folder.
    KvLinkEntry entry;
    std::ifstream in(folder + "/Music.LNK");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(kvShellParseLink(text.data(), text.size(), &entry));
    EXPECT_EQ(entry.path, music);
    EXPECT_EQ(entry.description, "Shortcut to Foulder");

    // The same menu is filled a second time. A count of three (Music, the separator, Remove) also
    // shows that the disabled entry from the first call was cleared and not added to.
    CKAdresarView::BuildFavouritesMenu(menu);
    ASSERT_EQ(::GetMenuItemCount(menu), 3) << "the damaged link and the one to a removed folder left out; "
                                              "a separator and Remove below";
    char label[512] = {};
    ::GetMenuStringA(menu, 0, label, sizeof label, MF_BYPOSITION);
    EXPECT_EQ(std::string(label), music);
    EXPECT_FALSE(::GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    ::DestroyMenu(menu);

    // Music is still selected from before. Moving away first makes the return to it prove that the
    // favourite's command did something.
    ASSERT_TRUE(select(kmetest::home()));
    frame->SendMessage(WM_COMMAND, kFirstFavouriteCommand);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return doc->CurrentPath() == music + "/"; }, 10000)) << doc->CurrentPath();
    fs::remove_all(folder);
}

TEST_F(Tree, TwoFavouriteFoldersOfOneNameAreBothKeptAndEitherCanBeRemovedFromTheMenu)
{
    const std::string folder = FavouritesFolder();
    ASSERT_FALSE(folder.empty());
    fs::remove_all(folder);
    const std::string first = kmetest::home() + "/Pictures/2024/May", second = kmetest::home() + "/Music/May";
    fs::create_directories(second);
    tree->Refresh(FALSE);
    // Both folders are called May, so the second needs a link name of its own, "May (2)". The
    // third round adds the first folder again and must be recognised by its target, not by its
    // name.
    for (const std::string& f : {first, second, first}) { // the first again: no third
        ASSERT_TRUE(select(f));
        tree->SendMessage(WM_COMMAND, ID_TREE_CONTEXT);
        kmetest::drain();
    }
    // Sorted, so that the check does not rest on the order in which the links are listed. The path
    // under Music comes before the one under Pictures.
    const auto targets = [] {
        std::vector<std::string> t = FavouriteTargets();
        std::sort(t.begin(), t.end());
        return t;
    };
    EXPECT_EQ(targets(), (std::vector<std::string>{second, first}));
    EXPECT_TRUE(fs::is_regular_file(folder + "/May.LNK"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/May (2).LNK"));

    // The menu: each folder, a separator, and Remove with the same folders.
    HMENU menu = ::CreatePopupMenu();
    CKAdresarView::BuildFavouritesMenu(menu);
    ASSERT_EQ(::GetMenuItemCount(menu), 4);
    EXPECT_EQ(::GetMenuItemID(menu, 2), 0u) << "a separator";
    HMENU remove = ::GetSubMenu(menu, 3);
    ASSERT_TRUE(remove);
    char label[512] = {};
    ::GetMenuStringA(menu, 3, label, sizeof label, MF_BYPOSITION);
    EXPECT_EQ(std::string(label), stringText(IDS_REMOVE_FAVOURITE));
    ASSERT_EQ(::GetMenuItemCount(remove), 2);
    // Both menus are numbered from the same list: entry i in Remove has to name the folder that
    // entry i above goes to, because the command carries nothing but the index.
    for (int i = 0; i < 2; ++i) {
        char going[512] = {}, removing[512] = {};
        ::GetMenuStringA(menu, UINT(i), going, sizeof going, MF_BYPOSITION);
        ::GetMenuStringA(remove, UINT(i), removing, sizeof removing, MF_BYPOSITION);
        EXPECT_EQ(std::string(removing), std::string(going));
        EXPECT_EQ(::GetMenuItemID(remove, i), kFirstRemoveFavouriteCommand + UINT(i));
    }
    ::GetMenuStringA(remove, 1, label, sizeof label, MF_BYPOSITION);
    // Copied before the menu is destroyed. The label is the full path, so it serves below both to
    // tell which favourite is left and to check that the folder itself is still on disk.
    const std::string removed = label;
    ::DestroyMenu(menu);
    // Removing the second entry's folder through the main frame keeps the other.
    frame->SendMessage(WM_COMMAND, kFirstRemoveFavouriteCommand + 1);
    ASSERT_EQ(FavouriteTargets().size(), 1u);
    EXPECT_NE(FavouriteTargets()[0], removed);
    EXPECT_TRUE(fs::is_directory(removed)) << "only the shortcut goes";
    // One favourite is left, at index 0, so index 5 is out of range and must be ignored.
    frame->SendMessage(WM_COMMAND, kFirstRemoveFavouriteCommand + 5);
    EXPECT_EQ(FavouriteTargets().size(), 1u) << "no such favourite: nothing goes";
    // The indexes follow the current list: whichever favourite is left is now the first, whatever
    // its place was before the removal.
    frame->SendMessage(WM_COMMAND, kFirstRemoveFavouriteCommand);
    EXPECT_TRUE(FavouriteTargets().empty());
    ASSERT_TRUE(select(kmetest::home()));
    fs::remove_all(second);
    fs::remove_all(folder);
    tree->Refresh(FALSE);
}

TEST_F(Tree, TheContextMenuPutsTheBrowsersEntriesAboveTheShellsAndActsOnTheItemClicked)
{
    const std::string docs = kmetest::home() + "/Docs";
    ASSERT_TRUE(select(docs));
    // The menu message is sent directly, without a right click, so the item a click would have
    // recorded is set by hand. The command chosen in the menu acts on it.
    tree->m_contextItem = tree->Filler().Selected();
    TreeMenu seen;
    chooseInMenuLater(&seen, "&New Folder");
    tree->SendMessage(kMsgTreeMenu, 0, MAKELPARAM(40, 40));
    kmetest::drain();
    ASSERT_TRUE(seen.shown);
    // Asserted before the fixed indexes below are read. The search for the shell's entry then
    // starts at index 3, the separator that ends the browser's own part.
    ASSERT_GE(seen.items.size(), 6u);
    EXPECT_EQ(seen.items[0], "&New Folder");
    EXPECT_EQ(seen.items[1], "R&ename");
    EXPECT_EQ(seen.items[2], "Add to &Favourites");
    EXPECT_EQ(seen.items[3], "-");
    EXPECT_NE(std::find(seen.items.begin() + 3, seen.items.end(), "P&roperties"), seen.items.end())
        << "the shell's entries follow";
    const std::string made = docs + "/" + stringText(IDS_NEW_FOLDER);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return fs::is_directory(made); }, 5000)) << "made inside the clicked folder";
    fs::remove_all(made);
}

TEST_F(Tree, ASecondBrowserOnTheItemsFolderIsTheInstalledProgramAndNoneWithoutIt)
{
    // The installed program stands in as a script that writes down its arguments.
    const std::string program = kmetest::scratch() + "/installed-browser.sh";
    const std::string seen = kmetest::scratch() + "/installed-browser.args";
    // Writes each argument on a line of its own. A path split into two arguments, or an extra one,
    // would show as a further line and not match the expected text.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << seen << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    struct Case {
        const char* installed; // the product key's "Path", or none
        std::string expected;  // the arguments the program got, or none started
    } cases[] = {
        {nullptr, ""},
        {program.c_str(), kmetest::home() + "/Pictures/2024/\n"},
    };
    for (const Case& c : cases) {
        // Clears what an earlier case may have written, so that the file's presence speaks for
        // this case alone.
        fs::remove(seen);
        HKEY key = nullptr;
        ASSERT_EQ(
            ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        if (c.installed)
            ::RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.installed),
                             DWORD(std::strlen(c.installed) + 1));
        else
            ::RegDeleteValueA(key, "Path");
        ::RegCloseKey(key);
        ASSERT_TRUE(select(kmetest::home() + "/Pictures/2024"));
        // This holds in the first case too: the command is offered by the item, and the missing
        // program shows only when it is carried out.
        ASSERT_TRUE(tree->CanOpenBrowserOnItem());
        tree->SendMessage(WM_COMMAND, ID_TREE_NEW_BROWSER);
        if (c.expected.empty()) {
            // Nothing signals that a program was not started, so the test gives one 300 ms to
            // leave its file before checking that there is none.
            kmetest::pumpFor(300);
            EXPECT_FALSE(fs::exists(seen)) << "nothing started without the installed path";
            continue;
        }
        std::string args;
        EXPECT_TRUE(kmetest::pumpUntil(
            [&] {
                // The shell creates the file before it writes to it, so the file's existence is
                // not enough; the wait goes on until there is something in it.
                std::ifstream in(seen);
                args.assign(std::istreambuf_iterator<char>(in), {});
                return !args.empty();
            },
            5000));
        EXPECT_EQ(args, c.expected) << "the folder, with its separator, as one argument";
    }
    // Takes the script's path out of the registry again, so that it does not stay behind as the
    // installed program.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        ::RegDeleteValueA(key, "Path");
        ::RegCloseKey(key);
    }
}

TEST_F(Tree, DeleteWhileTheTreeIsActiveSendsItsFolderToTheTrashAndPropertiesShowTheShellsDialog)
{
    const std::string gone = kmetest::home() + "/Docs/Old Letters";
    fs::create_directories(gone);
    tree->Refresh(FALSE);
    ASSERT_TRUE(select(gone));
    // The delete command goes to the frame and is meant for the active view, so the tree has to be
    // that view.
    frame->SetActiveView(tree);
    // Not while a folder is read.
    Shared().folderReading = 1;
    // A read in progress blocks the delete even though the selected folder could otherwise go;
    // with the mark back at 0 the same selection is allowed.
    EXPECT_FALSE(tree->CanDeleteItem());
    Shared().folderReading = 0;
    ASSERT_TRUE(tree->CanDeleteItem());
    int asked = 0;
    kvSetMessageBoxAnswerer([&](HWND, const char*, const char*, UINT) {
        ++asked;
        return IDYES;
    });
    frame->SendMessage(WM_COMMAND, ID_DELETE);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return !fs::exists(gone); }, 5000));
    // The answerer refers to the local counter, so it is taken out before the test ends.
    kvSetMessageBoxAnswerer({});
    EXPECT_EQ(asked, 1) << "the shell asks first";
    EXPECT_TRUE(fs::exists(kmetest::home() + "/.local/share/Trash/files/Old Letters"));
    std::string docs = kmetest::home() + "/Docs";
    // The expand and the list below are taken from the tree as the delete left it. The test does
    // not call Refresh itself, so the folder's absence is the command's own doing.
    const HTREEITEM parent = tree->SelectPath(docs);
    ASSERT_TRUE(parent);
    tree->ExpandSelected();
    const std::vector<std::string> left = childTexts(tree->Filler(), parent);
    EXPECT_EQ(std::find(left.begin(), left.end(), "Old Letters"), left.end()) << "the tree was refreshed";

    const std::string file = kmetest::home() + "/Docs/notes.txt";
    std::ofstream(file) << "twelve bytes";
    std::map<std::string, std::string> shown;
    // Collects the texts of the dialog's named labels and then accepts it, since a dialog left
    // open would hold up ShowProperties.
    kvShellSetDialogAnswerer([&](QDialog& d) {
        for (QLabel* l : d.findChildren<QLabel*>())
            if (!l->objectName().isEmpty()) shown[l->objectName().toStdString()] = l->text().toStdString();
        d.accept();
    });
    tree->ShowProperties(file);
    // The map is not cleared between the two calls. The name and size of notes.txt still standing
    // afterwards show that the missing file put no values of its own in their place.
    tree->ShowProperties(kmetest::home() + "/Docs/no such file.txt");
    kvShellSetDialogAnswerer({});
    EXPECT_EQ(shown["name"], "notes.txt");
    EXPECT_EQ(shown["size"], "12 bytes");
    fs::remove(file);
}
