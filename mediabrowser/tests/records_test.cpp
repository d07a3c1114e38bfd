// Folder records and lists, sizes and unique names.
#include "browser_test_env.h"

#include "common/folder_records.h"
#include "common/utilities.h"

#include "gifanim/app_shell.h"

#include <filesystem>
#include <fstream>

using namespace kme;
namespace fs = std::filesystem;

// Calls the folder record, folder list, size and file name helpers directly and compares their
// results with fixed values, each test starting with kmetest::app(). The list test writes values
// to the registry, loads them, saves the longer list under a second section and loads that again.
// The unique name test works on real files in a scratch folder, so its checks depend on the order
// in which the files are made.
TEST(Records, FolderRecordsNameTheLastFolderAndKeepRoots)
{
    kmetest::app();
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/", "/"}, {"/home/user/Pictures/", "Pictures"}, {"/home/user/Pictures", "Pictures"}, {"/srv", "srv"}};
    for (const Case& c : cases) {
        // The path is kept as given, with its trailing slash; only the name drops it.
        const FolderRecord r(c.path);
        EXPECT_EQ(r.m_path, c.path);
        EXPECT_EQ(r.m_name, c.name) << c.path;
    }
    const FolderRecord a("/a"), b("/b");
    // Holds only while no other record is constructed between a and b; a copy takes over the id
    // instead of drawing a new one.
    EXPECT_EQ(b.m_id, a.m_id + 1) << "ids count up";
    const FolderRecord copy(a);
    EXPECT_EQ(copy.m_id, a.m_id);
    const FolderRecord blank;
    EXPECT_EQ(blank.m_name, "blank");
    EXPECT_EQ(blank.m_path, kvShellSystemFolder());
}

TEST(Records, FolderListsKeepTwentyPathsAndSkipEmptyValues)
{
    kmetest::app();
    const char* section = "List\\TestDir";
    for (int i = 1; i <= 22; ++i) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "folder%d", i);
        kgs::SaveAppRegString(section, entry, i == 3 ? "" : ("/folder/" + std::to_string(i)).c_str());
    }
    FolderList list;
    list.emplace_back("/old");
    LoadFolderList(list, section);
    ASSERT_EQ(list.size(), 19u) << "20 values, one empty; the old entry went";
    EXPECT_EQ(list[0].m_path, "/folder/1");
    // With folder3 skipped the entries close up: 1 and 2 stay at indexes 0 and 1, 4 moves to index
    // 2.
    EXPECT_EQ(list[2].m_path, "/folder/4");
    EXPECT_EQ(list.back().m_path, "/folder/20");
    EXPECT_TRUE(FindFolderByPath(list, "/FOLDER/4")) << "paths compare ignoring case";
    EXPECT_EQ(FindFolderById(list, list[5].m_id), &list[5]);
    for (int i = 0; i < 5; ++i) list.emplace_back("/more/" + std::to_string(i));
    SaveFolderList(list, "List\\Saved");
    FolderList back;
    LoadFolderList(back, "List\\Saved");
    // 19 loaded and 5 added make 24, of which 20 survive the round trip.
    EXPECT_EQ(back.size(), 20u);
    TruncateFolderList(back, 3);
    EXPECT_EQ(back.size(), 3u);
}

TEST(Records, FileSizesKeepSixtyFourBits)
{
    kmetest::app();
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1048576, "1.00 MB"},
        {2147483648LL, "2.000 GB"}, // 2 GiB: past 32 bits
        {5368709120LL, "5.000 GB"},
        {1099511627776LL, "1024.000 GB"},
    };
    // KB starts at 1000 bytes, but MB and GB divide by powers of 1024: 5368709120 / 1073741824
    // gives 5.000. GB is the largest unit here, so 1024 of them stay GB.
    for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(kgs::FormatGroupedSize(2147483648LL), "2 147 483 648 B");
}

TEST(Records, UniqueNamesCountOnFromTheFirstFreeNumber)
{
    kmetest::app();
    const std::string folder = kmetest::scratch() + "/unique";
    fs::create_directories(folder);
    // Needs a folder without test.txt: a name that is free comes back unchanged.
    EXPECT_EQ(MakeUniqueFileName(folder + "/test.txt"), folder + "/test.txt");
    std::ofstream(folder + "/test.txt") << "x";
    std::ofstream(folder + "/test_1.txt") << "x";
    EXPECT_EQ(MakeUniqueFileName(folder + "/test.txt"), folder + "/test_2.txt");
    EXPECT_TRUE(FileExists((folder + "/test.txt").c_str()));
    EXPECT_FALSE(FileExists(folder.c_str())) << "a folder is no file";
    const char names[] = "a\0bb\0ccc\0";
    // The literal's own terminator follows the last \0, so an empty name ends the list after a, bb
    // and ccc.
    EXPECT_EQ(CountNames(names), 3);
    // The low half is 0xF0F1, with 4 + 0 + 4 + 1 bits set; counting bit 16 too would give 10.
    EXPECT_EQ(CountBits16(0x1F0F1), 9) << "only the low 16 bits";
    // The cache key's time has the seconds and their fractions.
    const ThumbTime t = FileTimeKey((folder + "/test.txt").c_str());
    EXPECT_GT(t, 116444736000000000LL);
    EXPECT_EQ(FileTimeKey((folder + "/missing").c_str()), 0);
    EXPECT_EQ(FileTimeKey(folder.c_str()), 0) << "a folder is no file";
}
