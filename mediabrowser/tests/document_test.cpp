// The document: the current folder and its history, entries of a listing,
// and the folder watcher against other programs' changes and our own.
#include "browser_test_env.h"

#include "document/listing_thread.h"
#include "views/file_table.h"

#include "common/browser_state.h"

#include <filesystem>
#include <fstream>

using namespace kme;
namespace fs = std::filesystem;

namespace {
using Document = kmetest::BrowserWindow;
}

TEST_F(Document, ChoosingTheSameFolderTwiceListsItOnce)
{
    ASSERT_TRUE(select(kmetest::home() + "/Pictures"));
    // Counts are compared with this starting value, because opening the window and selecting
    // folders have already caused listings.
    const int listings = doc->Listings();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Pictures/");
    ASSERT_TRUE(select(kmetest::home() + "/Music"));
    EXPECT_EQ(doc->Listings(), listings + 1);
    // BindItem hands over a reference that the test has to release. The object is a new one for
    // the folder already shown, so the document has to notice the equal path.
    IShellFolder* same = tree->Filler().BindItem(tree->Filler().Selected());
    ASSERT_TRUE(same);
    EXPECT_TRUE(doc->SetCurrentFolder(same, doc->CurrentPath()));
    same->Release();
    // Listings come through messages, so the queue is emptied before counting; otherwise a second
    // listing might still be waiting.
    kmetest::drain();
    EXPECT_EQ(doc->Listings(), listings + 1);
    // Refused without a folder object, and the path stays as it was.
    EXPECT_FALSE(doc->SetCurrentFolder(nullptr, "/elsewhere/")) << "no folder object, no change";
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Music/");
}

TEST_F(Document, TheHistoryKeepsTheFiftyNewestAndDropsWhatWasAhead)
{
    IShellFolder* desktop = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    doc->History().clear();
    // The paths don't exist; the history only has to keep their texts, so the desktop serves as
    // the folder for all of them. Of 0 to 59 the newest 50 stay, 59 at the front and 10 at the
    // back.
    for (int i = 0; i < 60; ++i) doc->SetCurrentFolder(desktop, "/visited/" + std::to_string(i) + "/");
    desktop->Release();
    kmetest::drain();
    ASSERT_EQ(doc->History().size(), 50u);
    EXPECT_EQ(doc->History().front().m_path, "/visited/59/");
    EXPECT_EQ(doc->History().back().m_path, "/visited/10/");
    EXPECT_EQ(doc->HistoryIndex(), 0);

    doc->History().clear();
    // The newest entry comes first: Docs, Music, Pictures. Going one step back makes Music the
    // position, and Docs lies ahead of it. Choosing 2024 then drops Docs and goes to the front, so
    // the size is 3 again.
    for (const char* f : {"/Pictures", "/Music", "/Docs"}) ASSERT_TRUE(select(kmetest::home() + f));
    ASSERT_EQ(doc->History().size(), 3u);
    EXPECT_FALSE(doc->CanGoForward());
    EXPECT_TRUE(doc->GoHistory(1));
    kmetest::drain();
    EXPECT_EQ(doc->CurrentPath(), kmetest::home() + "/Music/");
    EXPECT_EQ(doc->History().size(), 3u) << "moving through the history adds nothing";
    EXPECT_TRUE(doc->CanGoForward());
    ASSERT_TRUE(select(kmetest::home() + "/Pictures/2024"));
    ASSERT_EQ(doc->History().size(), 3u) << "the entry ahead of the position went";
    EXPECT_EQ(doc->History()[0].m_path, kmetest::home() + "/Pictures/2024/");
    EXPECT_EQ(doc->History()[1].m_path, kmetest::home() + "/Music/");
    EXPECT_EQ(doc->History()[2].m_path, kmetest::home() + "/Pictures/");
    // The argument counts steps from the present position, negative towards newer entries. The
    // position is 0 of 3 entries, so -1 and 3 both fall outside.
    EXPECT_FALSE(doc->GoHistory(-1)) << "nothing newer";
    EXPECT_FALSE(doc->GoHistory(3)) << "nothing that old";
}

TEST_F(Document, TypeCodesChooseTheEntriesAListingAdds)
{
    const std::string file = kmetest::home() + "/Docs/size.bin";
    std::ofstream(file) << std::string(1234, 'x');
    // 1000, 2000, 3000 and 4000 are refused while their neighbours are added, and so are 0 and -1.
    // A refused code must leave the item count alone.
    struct Case {
        int code;
        bool added;
    } cases[] = {{1, true},     {999, true},  {1000, false}, {1001, true},  {1999, true}, {2000, false}, {2001, true},
                 {3000, false}, {3001, true}, {3999, true},  {4000, false}, {0, true},    {-1, true}};
    for (const Case& c : cases) {
        const int before = doc->ListedItems();
        EXPECT_EQ(doc->AddFileEntry(file, c.code, 0, 1234, TRUE, nullptr), c.added ? TRUE : FALSE) << c.code;
        EXPECT_EQ(doc->ListedItems(), before + (c.added ? 1 : 0)) << c.code;
    }
    // Nine of the thirteen codes are added but only seven count as files, so two went in as
    // folders. The size covers the files only: 7 x 1234 = 8638.
    EXPECT_EQ(doc->ListedFiles(), 7) << "folders are not counted as files";
    EXPECT_EQ(doc->ListedSize(), 7 * 1234);
}

TEST_F(Document, ListingAFolderCountsItsSubFoldersAndWatchesIt)
{
    const std::string folder = kmetest::home() + "/Listing";
    std::filesystem::create_directories(folder + "/b sub");
    std::filesystem::create_directories(folder + "/A sub");
    std::ofstream(folder + "/notes.zzq") << "not a picture";
    // The folders were made behind the tree's back, so it is refreshed before one of them can be
    // selected.
    tree->Refresh(FALSE);
    kmetest::drain();
    ASSERT_TRUE(select(folder));
    EXPECT_TRUE(kmetest::pumpUntil([&] { return doc->WatcherRunning(); }, 5000));
    EXPECT_EQ(doc->ListedItems(), 2) << "two sub-folders; the unknown file is left out";
    EXPECT_EQ(doc->ListedFiles(), 0);
    ASSERT_TRUE(doc->TableView());
    CListCtrl& table = doc->TableView()->GetListCtrl();
    ASSERT_EQ(table.GetItemCount(), 2);
    // Compared by character code both orders agree here, since "A" also comes before "b"; what the
    // table shows is the folder names without their path.
    EXPECT_EQ(table.GetItemText(0, 0).str(), "A sub") << "sorted without regard to case";
    EXPECT_EQ(table.GetItemText(1, 0).str(), "b sub");
    EXPECT_EQ(table.GetItemText(0, 1).str(), "") << "a folder row has no size";
    // The setting is shared by the whole program, so it is put back at the end of the test.
    Settings().showFolder = 0;
    ASSERT_TRUE(select(kmetest::home() + "/Docs"));
    EXPECT_TRUE(kmetest::pumpUntil([&] { return doc->WatcherRunning(); }, 5000));
    EXPECT_EQ(doc->ListedItems(), 0) << "sub-folders are listed only with ShowFolder";
    Settings().showFolder = 1;
}

TEST_F(Document, TheWatcherSeesAnotherProgramOnceAndNotOurOwnRename)
{
    const std::string folder = kmetest::home() + "/Music";
    // The source lies outside the watched folder, so writing it causes no change there.
    std::ofstream(kmetest::scratch() + "/song.txt") << "la";
    ASSERT_TRUE(select(folder));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return doc->WatcherRunning(); }, 2000));
    // Taken once the watcher runs; a change made before that might go unseen and the wait below
    // would run out.
    const int listings = doc->Listings();
    ASSERT_EQ(kmetest::runProgram({"cp", kmetest::scratch() + "/song.txt", folder + "/song.txt"}), 0);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return doc->Listings() > listings; }, 5000));
    // Goes on pumping after the first new listing, so that a second one for the same copy would
    // still be counted.
    kmetest::pumpFor(600);
    EXPECT_EQ(doc->Listings(), listings + 1) << "one change, one listing";
    ASSERT_TRUE(doc->WatcherRunning()) << "the new listing watches again";
    // Our own rename is not a change to list.
    EXPECT_TRUE(doc->RenameFile("song.txt", "tune.txt"));
    EXPECT_TRUE(fs::exists(folder + "/tune.txt"));
    kmetest::pumpFor(800);
    EXPECT_EQ(doc->Listings(), listings + 1);
    // song.txt was renamed just above, so there is nothing left to rename.
    EXPECT_FALSE(doc->RenameFile("song.txt", "other.txt")) << "a missing file is reported";
    // A stopped watcher posts nothing.
    doc->StopWatcher();
    ASSERT_EQ(kmetest::runProgram({"cp", kmetest::scratch() + "/song.txt", folder + "/again.txt"}), 0);
    kmetest::pumpFor(500);
    EXPECT_EQ(doc->Listings(), listings + 1);
}

TEST_F(Document, FilesThatComeWhileTheFolderIsReadAreListedByAnotherReading)
{
    const std::string folder = kmetest::home() + "/Burst";
    fs::create_directories(folder);
    ASSERT_EQ(kmetest::runProgram({"convert", "-size", "8x8", "xc:red", folder + "/a00.png"}), 0);
    tree->Refresh(FALSE);
    kmetest::drain();
    ASSERT_TRUE(select(folder));
    // Both parts are needed: the watcher has to be running and no reading may be under way, or the
    // counts could belong to a listing still being built.
    const auto settled = [&] { return doc->WatcherRunning() && !CThreadAdresar::IsReading(); };
    ASSERT_TRUE(kmetest::pumpUntil(settled, 5000));
    ASSERT_EQ(doc->ListedFiles(), 1);
    // A reading takes its names at once; files copied in before its end
    // (nothing pumped in between) are not among them.
    struct Case {
        const char* what;
        std::vector<std::string> added, removed;
        // The rows build on each other. One file and three copies make 4; taking away a00 and a02
        // leaves a01 and a03, so 2.
        int files;
    } cases[] = {{"copied in", {"a01.png", "a02.png", "a03.png"}, {}, 4}, {"deleted", {}, {"a00.png", "a02.png"}, 2}};
    for (const Case& c : cases) {
        const int listings = doc->Listings();
        // Called directly, so the reading has begun before the files change below. No messages are
        // pumped until the changes are complete.
        doc->HandleListRequest(tree->m_hWnd, kListReread, 0);
        for (const std::string& n : c.added) fs::copy_file(folder + "/a00.png", folder + "/" + n);
        for (const std::string& n : c.removed) fs::remove(folder + "/" + n);
        // One more listing is the requested reading itself; only a second one shows that the
        // folder was read again.
        EXPECT_TRUE(kmetest::pumpUntil([&] { return doc->Listings() > listings + 1 && settled(); }, 5000))
            << c.what << ": read again";
        EXPECT_EQ(doc->ListedFiles(), c.files) << c.what;
        ASSERT_TRUE(doc->TableView());
        EXPECT_EQ(doc->TableView()->GetListCtrl().GetItemCount(), c.files) << c.what;
    }
    fs::remove_all(folder);
}
