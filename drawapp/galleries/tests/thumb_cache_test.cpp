/*
 * Runs a file-backed store of small data blocks, each found by a text key plus a time, through its
 * free functions. Those functions take no handle, so the open store is state shared by the whole
 * process: the fixture points XDG_CACHE_HOME at a fresh folder and names the file before each
 * test, and closes the store after it. Within a test the order is create, open, then write and
 * read; a write while closed returns 0. The tests cover the folder, exact matching, trimming,
 * compaction on close and use from several threads.
 */
#include "galleries/thumb_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string CacheTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the template would start at the root folder.
    std::string t = std::string(base && *base ? base : "/tmp") + "/kvcache_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    if (!mkdtemp(t.data())) std::abort();
    return t;
}

constexpr ThumbTime kMinute = 600000000LL;
// A whole number of minutes (222500000 times kMinute), so adding 10000000, one second, stays in
// the same minute.
constexpr ThumbTime kBase = 133500000000000000LL; // a day in 2024

class ThumbCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = CacheTempFolder();
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ASSERT_TRUE(ThumbCacheSetFileName("prevcache.dat"));
    }
    void TearDown() override { ThumbCacheClose(); }
    // False covers both a missing entry and one larger than capacity; data is written only on a
    // hit.
    static bool Hit(const std::string& key, ThumbTime time, std::string* data = nullptr, int capacity = 64)
    {
        std::vector<char> buffer(static_cast<size_t>(capacity));
        int size = 0;
        if (!ThumbCacheRead(key.c_str(), time, buffer.data(), capacity, &size)) return false;
        if (data) *data = std::string(buffer.data(), static_cast<size_t>(size));
        return true;
    }
    static int Put(const std::string& key, ThumbTime time, const std::string& data)
    {
        return ThumbCacheWrite(key.c_str(), time, data.data(), static_cast<int>(data.size()));
    }
    std::string home;
};

TEST_F(ThumbCacheTest, SizeValueBeforeOpeningAndTheFolder)
{
    EXPECT_EQ(ThumbCacheGetControl(3), 0) << "nothing read yet";
    EXPECT_EQ(ThumbCacheGetSizeLimit(), 0);
    const std::string path = ThumbCacheGetPath();
    EXPECT_EQ(path, home + "/cache/kavren/prevcache.dat");
    struct stat st {};
    ASSERT_EQ(stat((home + "/cache/kavren").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(ThumbCacheSetFileName("../elsewhere.dat"));
    EXPECT_FALSE(ThumbCacheSetFileName(""));
    // Opening does not create the file: without an earlier create it returns 0.
    EXPECT_EQ(ThumbCacheOpen(), 0) << "no file yet";
    EXPECT_EQ(ThumbCacheWrite("a", kBase, "x", 1), 0) << "closed";
}

TEST_F(ThumbCacheTest, AFolderReachedThroughALinkIsRefused)
{
    ASSERT_EQ(mkdir((home + "/cache").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(symlink((home + "/elsewhere").c_str(), (home + "/cache/kavren").c_str()), 0);
    EXPECT_EQ(ThumbCacheGetPath(), "");
    EXPECT_EQ(ThumbCacheCreate(100, 11000), 0);
    struct stat st {};
    // stat must fail here: a file in the link's target would mean the create had followed the
    // link.
    EXPECT_NE(stat((home + "/elsewhere/prevcache.dat").c_str(), &st), 0);
}

TEST_F(ThumbCacheTest, EntriesAreFoundByTheirWholeKeyAndTime)
{
    ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    EXPECT_EQ(ThumbCacheGetSizeLimit(), 11000);
    const std::string a = "/pictures/2023/holiday/beach.jpg|4096";
    ASSERT_EQ(Put(a, kBase, "first"), 1);
    std::string data;
    ASSERT_TRUE(Hit(a, kBase, &data));
    EXPECT_EQ(data, "first");
    EXPECT_FALSE(Hit(a, kBase + 10000000)) << "rewritten a second later in the same minute";
    EXPECT_FALSE(Hit("/pictures/2024/holiday/beach.jpg|4096", kBase)) << "the same name in another folder";
    EXPECT_FALSE(Hit("/pictures/2023/holiday/beach.jpg|4097", kBase)) << "another size";
    ASSERT_EQ(Put("/pictures/2024/holiday/beach.jpg|4096", kBase, "second"), 1);
    ASSERT_TRUE(Hit(a, kBase, &data)) << "a same-named entry does not replace it";
    EXPECT_EQ(data, "first");
    // '!' and '+' name one entry.
    ASSERT_EQ(Put("odd!name", kBase, "bang"), 1);
    ASSERT_TRUE(Hit("odd+name", kBase, &data));
    EXPECT_EQ(data, "bang");
    // Data larger than the buffer misses.
    ASSERT_EQ(Put("big", kBase, std::string(100, 'b')), 1);
    EXPECT_FALSE(Hit("big", kBase));
    // The two beach entries, the odd name and the big one, which counts although a 64-byte read
    // misses it.
    EXPECT_EQ(ThumbCacheCountEntries(), 4);
    // Entries outlive a close.
    ASSERT_EQ(ThumbCacheClose(), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    EXPECT_TRUE(Hit(a, kBase));
}

TEST_F(ThumbCacheTest, TrimmingKeepsNinetyPercent)
{
    ASSERT_EQ(ThumbCacheCreate(15, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    // Sixteen writes are one more than the limit of 15; as 14 entries stay, the two cached first,
    // item0 and item1, must go.
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(Put("item" + std::to_string(i), kBase + i * kMinute, "d"), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // distinct caching times
    }
    EXPECT_EQ(ThumbCacheCountEntries(), 14) << "15 - 15 / 10";
    EXPECT_EQ(ThumbCacheGetControl(2), 14);
    EXPECT_FALSE(Hit("item0", kBase));
    EXPECT_FALSE(Hit("item1", kBase + kMinute));
    for (int i = 2; i < 16; ++i) EXPECT_TRUE(Hit("item" + std::to_string(i), kBase + i * kMinute)) << i;
    EXPECT_EQ(ThumbCacheClear(), 1);
    EXPECT_EQ(ThumbCacheCountEntries(), 0);
    EXPECT_EQ(ThumbCacheClear(), 0) << "nothing left to clear";
}

TEST_F(ThumbCacheTest, ClosingCompactsWhenPending)
{
    ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Put("k" + std::to_string(i), kBase, std::string(3000, 'z')), 1);
    ASSERT_EQ(ThumbCacheClose(), 1);
    struct stat full {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &full), 0);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    // Thirty entries less 28 leaves k28 and k29, about 6000 of 90000 data bytes, so half the old
    // size is a loose bound.
    ASSERT_EQ(ThumbCacheDeleteOldest(28), 1);
    // Flag 4 asks the next close to compact; it reads 0 again after reopening.
    ThumbCacheSetControl(1, 4, 1);
    ASSERT_EQ(ThumbCacheClose(), 1);
    struct stat compacted {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &compacted), 0);
    EXPECT_LT(compacted.st_size, full.st_size / 2);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    EXPECT_EQ(ThumbCacheGetControl(4), 0) << "the flag is cleared by the compaction";
    EXPECT_EQ(ThumbCacheCountEntries(), 2);
    std::string data;
    ASSERT_TRUE(Hit("k29", kBase, &data, 4096)) << "the newest entries stay";
    EXPECT_EQ(data, std::string(3000, 'z'));
}

TEST_F(ThumbCacheTest, WorkersShareTheCache)
{
    // The limit of 1000 stays far above the 80 entries, so no trimming can disturb the count.
    ASSERT_EQ(ThumbCacheCreate(1000, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                const std::string key = "w" + std::to_string(t) + "_" + std::to_string(i);
                // Each key carries its thread's number, so no two threads write the same entry,
                // and a lost write shows as a count below 80.
                ThumbCacheWrite(key.c_str(), kBase, key.data(), static_cast<int>(key.size()));
                char buffer[32];
                int size = 0;
                ThumbCacheRead(key.c_str(), kBase, buffer, sizeof buffer, &size);
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(ThumbCacheCountEntries(), 80);
    std::string data;
    EXPECT_TRUE(Hit("w3_19", kBase, &data));
    EXPECT_EQ(data, "w3_19");
}

} // namespace
