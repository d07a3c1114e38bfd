/*
 * Runs the thumbnail cache on real files: entries, trimming, closing, compaction, damage, full or
 * read-only disks and processes killed midway. The cache is state of the whole process, found
 * through XDG_CACHE_HOME, so the fixture gives each test its own folder and closes the cache
 * before removing it. Creating a cache does not open it: the usual order is create, open, write,
 * read, close. Code that runs in a child process reports through its exit status and stderr, since
 * a failed assertion there would not reach the test.
 */
#include "thumbcache/thumb_cache.h"

#include "kv_test_full_disk.h"
#include "kv_test_kills.h"
#include "win/storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string CacheTempFolder()
{
    // An empty TMPDIR counts as unset. The folder mkdtemp makes is open to its owner alone, which
    // matters once a test changes to another user.
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/kvcache_XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    return t;
}

// Times count units of 100 nanoseconds: 60 x 10,000,000.
constexpr ThumbTime kMinute = 600000000LL;
constexpr ThumbTime kBase = 133500000000000000LL; // a day in 2024

class ThumbCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = CacheTempFolder();
        // Set before anything asks for the cache's path, so that a test run does not touch the
        // user's own cache.
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ASSERT_TRUE(ThumbCacheSetFileName("prevcache.dat"));
    }
    void TearDown() override
    {
        // Closed first: an open cache would carry over into the next test, and its file would be
        // removed beneath it.
        ThumbCacheClose();
        std::filesystem::remove_all(home);
    }
    // False means a miss as well as an entry larger than capacity. Tests with data above 64 bytes
    // therefore pass a larger capacity, or count on the miss.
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
    // Asking for the path also makes the folder. Tests below that put a junk file in the cache's
    // place before any cache exists rely on this.
    const std::string path = ThumbCacheGetPath();
    EXPECT_EQ(path, home + "/cache/kavren/prevcache.dat");
    struct stat st {};
    ASSERT_EQ(stat((home + "/cache/kavren").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The name must be a plain file name; one that leads out of the cache folder is refused, and
    // so is an empty one.
    EXPECT_FALSE(ThumbCacheSetFileName("../elsewhere.dat"));
    EXPECT_FALSE(ThumbCacheSetFileName(""));
    EXPECT_EQ(ThumbCacheOpen(), 0) << "no file yet";
    EXPECT_EQ(ThumbCacheWrite("a", kBase, "x", 1), 0) << "closed";
}

TEST_F(ThumbCacheTest, AFolderReachedThroughALinkIsRefused)
{
    ASSERT_EQ(mkdir((home + "/cache").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/elsewhere").c_str(), 0755), 0);
    // The link stands where the cache's own folder would be made.
    ASSERT_EQ(symlink((home + "/elsewhere").c_str(), (home + "/cache/kavren").c_str()), 0);
    // The refusal shows as an empty path, and creating a cache then fails too, with nothing
    // written behind the link.
    EXPECT_EQ(ThumbCacheGetPath(), "");
    EXPECT_EQ(ThumbCacheCreate(100, 11000), 0);
    struct stat st {};
    EXPECT_NE(stat((home + "/elsewhere/prevcache.dat").c_str(), &st), 0);
}

TEST_F(ThumbCacheTest, EntriesAreFoundByTheirWholeKeyAndTime)
{
    // The first argument is the most entries the cache may hold, the second the size limit that
    // ThumbCacheGetSizeLimit gives back once it is open.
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
    // Both beach pictures, the odd name and the big entry. The big one counts although its read
    // missed: a buffer too small does not remove an entry.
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
    // The sixteenth entry goes over the limit of 15 and sets off the trimming, down to 15 - 15 /
    // 10 = 14. Of the 16 written, the two cached first, item0 and item1, have to go.
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(Put("item" + std::to_string(i), kBase + i * kMinute, "d"), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // distinct caching times
    }
    EXPECT_EQ(ThumbCacheCountEntries(), 14) << "15 - 15 / 10";
    // Control value 2 is the number of entries and must agree with the count taken from the cache.
    EXPECT_EQ(ThumbCacheGetControl(2), 14);
    EXPECT_FALSE(Hit("item0", kBase));
    EXPECT_FALSE(Hit("item1", kBase + kMinute));
    for (int i = 2; i < 16; ++i) EXPECT_TRUE(Hit("item" + std::to_string(i), kBase + i * kMinute)) << i;
    EXPECT_EQ(ThumbCacheClear(), 1);
    EXPECT_EQ(ThumbCacheCountEntries(), 0);
    // Clearing an empty cache returns 0, so that result does not by itself mean an error.
    EXPECT_EQ(ThumbCacheClear(), 0) << "nothing left to clear";
}

// The commit hook tells no one: the file, the entries and the control
// record are as the commit left them, open or closed.
TEST_F(ThumbCacheTest, TheChangeHookLeavesTheCacheAsItIs)
{
    ThumbCacheChanged();
    EXPECT_EQ(ThumbCacheIsOpen(), 0) << "it opens nothing";
    ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    ASSERT_EQ(Put("kept", kBase, "data"), 1);
    // Taken after the write, so any change to the file between here and the second stat comes from
    // the hook.
    struct stat before {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &before), 0);
    ThumbCacheChanged();
    struct stat after {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ThumbCacheIsOpen(), 1);
    EXPECT_EQ(ThumbCacheCountEntries(), 1);
    EXPECT_EQ(ThumbCacheGetControl(2), 1);
    std::string data;
    EXPECT_TRUE(Hit("kept", kBase, &data));
    EXPECT_EQ(data, "data");
}

// A reopen asked for reads the file afresh: what was committed is there, and
// the request is used up by the first access.
TEST_F(ThumbCacheTest, AReopenAskedForKeepsTheCommittedEntries)
{
    // A request made while the cache is closed must not open it, neither now nor through the call
    // that follows.
    ThumbCacheRequestReopen();
    ThumbCacheReopenIfRequested();
    EXPECT_EQ(ThumbCacheIsOpen(), 0) << "a closed cache stays closed";
    ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    ASSERT_EQ(Put("one", kBase, "1"), 1);
    ThumbCacheRequestReopen();
    ThumbCacheReopenIfRequested();
    ASSERT_EQ(ThumbCacheIsOpen(), 1);
    EXPECT_TRUE(Hit("one", kBase));
    ASSERT_EQ(Put("two", kBase, "2"), 1);
    EXPECT_EQ(ThumbCacheGetControl(2), 2) << "the count goes on from the file";
    // No request is outstanding here, so this call has nothing to do and both entries stay.
    ThumbCacheReopenIfRequested();
    EXPECT_EQ(ThumbCacheCountEntries(), 2);
}

TEST_F(ThumbCacheTest, ClosingCompactsWhenPending)
{
    ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    // Thirty entries of 3000 bytes make a file of at least 90,000 bytes, large enough for the
    // later shrinking to show clearly.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Put("k" + std::to_string(i), kBase, std::string(3000, 'z')), 1);
    ASSERT_EQ(ThumbCacheClose(), 1);
    struct stat full {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &full), 0);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    // Leaves the two newest, k28 and k29.
    ASSERT_EQ(ThumbCacheDeleteOldest(28), 1);
    // Control value 4 marks a compaction as pending. The close below carries it out and clears the
    // mark, which the reopened cache confirms.
    ThumbCacheSetControl(1, 4, 1);
    ASSERT_EQ(ThumbCacheClose(), 1);
    struct stat compacted {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &compacted), 0);
    EXPECT_LT(compacted.st_size, full.st_size / 2);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    EXPECT_EQ(ThumbCacheGetControl(4), 0) << "the flag is cleared by the compaction";
    EXPECT_EQ(ThumbCacheCountEntries(), 2);
    std::string data;
    // The capacity is given because 3000 bytes do not fit the default 64, and the read would miss.
    ASSERT_TRUE(Hit("k29", kBase, &data, 4096)) << "the newest entries stay";
    EXPECT_EQ(data, std::string(3000, 'z'));
}

TEST_F(ThumbCacheTest, WorkersShareTheCache)
{
    // The limit of 1000 lies far above the 80 entries, so trimming cannot remove what the count
    // below expects.
    ASSERT_EQ(ThumbCacheCreate(1000, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            // Each thread writes keys of its own and reads them back while the others write.
            // Results are not checked inside the threads; the count of 4 x 20 after the join shows
            // whether a write was lost.
            for (int i = 0; i < 20; ++i) {
                const std::string key = "w" + std::to_string(t) + "_" + std::to_string(i);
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

std::string CacheFolderOf(const std::string& path)
{
    // Cuts before the last slash, so the folder comes without one at its end.
    return path.substr(0, path.rfind('/'));
}

// A cache that opens but has lost its control stream could never be written
// again: it is put aside, and the dialog's open makes a new one.
TEST_F(ThumbCacheTest, ACacheWithoutItsControlStreamIsPutAsideAndMadeAnew)
{
    ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    ASSERT_EQ(Put("kept", kBase, "old"), 1);
    ASSERT_EQ(ThumbCacheClose(), 1);
    const std::string path = ThumbCacheGetPath();
    // Each byte becomes one unit, which is right for ASCII paths only.
    const std::u16string wide(path.begin(), path.end());
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorage(wide.c_str(), nullptr, STGM_READWRITE, nullptr, 0, &storage), S_OK);
    ASSERT_EQ(storage->DestroyElement(u"_KCM_.dat"), S_OK);
    // Released before the cache opens the file, so the test's own hold on the storage cannot be
    // what makes the open fail.
    storage->Release();

    EXPECT_EQ(ThumbCacheOpen(), 0);
    // The plain open renames the damaged file and makes nothing in its place; the new cache comes
    // from ThumbCacheOpenOrCreate.
    EXPECT_EQ(kvtest::NamesIn(CacheFolderOf(path)), std::vector<std::string>{"prevcache.dat.damaged"});
    ASSERT_EQ(ThumbCacheOpenOrCreate(100, 11000), 1);
    EXPECT_EQ(ThumbCacheGetSizeLimit(), 11000);
    EXPECT_FALSE(Hit("kept", kBase)) << "a new cache";
    ASSERT_EQ(Put("new", kBase, "data"), 1);
    std::string data;
    EXPECT_TRUE(Hit("new", kBase, &data));
    EXPECT_EQ(data, "data");
}

// A cache on a full disk cannot be checked (its database finds no room for
// its shared-memory file): it is left as it is, not put aside as damaged,
// and opens with its entries once there is room again.
TEST_F(ThumbCacheTest, ACacheOnAFullDiskIsLeftAsItIsAndOpensOnceThereIsRoom)
{
    // The first function prepares the cache while there is room, the second runs with the disk
    // full. The file named filler takes up the space, and removing it gives the room back.
    kvtest::OnFullDisk(
        [](const std::string& folder) {
            // The second function sets no folder of its own and depends on this setting.
            setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
            // Success is not checked here: a cache or entry that was not made shows in the second
            // function, which looks for both.
            if (ThumbCacheCreate(100, 11000) && ThumbCacheOpen()) Put("kept", kBase, "old");
            ThumbCacheClose();
        },
        [](const std::string& folder) {
            int faults = 0;
            const std::string cache = folder + "/cache/kavren";
            // Counts faults instead of asserting, and lists the folder's files, so that one run
            // reports every check that failed.
            auto expect = [&](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "%s; the cache folder holds:", what);
                    for (const std::string& n : kvtest::NamesIn(cache)) std::fprintf(stderr, " %s", n.c_str());
                    std::fprintf(stderr, "\n");
                    ++faults;
                }
            };
            // Either outcome is accepted. What matters is that the attempt does not rename the
            // file, which the names read below show.
            if (ThumbCacheOpen()) ThumbCacheClose();
            // Passes if the open is refused, or if it succeeds and the cache closes properly.
            expect(ThumbCacheOpenOrCreate(100, 11000) == 0 || ThumbCacheClose(), "a cache made anew on a full disk");
            const std::vector<std::string> names = kvtest::NamesIn(cache);
            expect(std::find(names.begin(), names.end(), "prevcache.dat") != names.end() &&
                       std::find(names.begin(), names.end(), "prevcache.dat.damaged") == names.end(),
                   "the cache was put aside on a full disk");
            ::unlink((folder + "/filler").c_str());
            expect(ThumbCacheOpen() == 1, "the cache does not open with room again");
            std::string data;
            expect(Hit("kept", kBase, &data) && data == "old", "the entry made before is gone");
            ThumbCacheClose();
            return faults ? 1 : 0;
        });
}

const char* FaultName(ThumbCacheFault f)
{
    // Indexed by the enumerator's value, so the names must stand in the order of ThumbCacheFault.
    // A new fault needs its name here too, or the lookup reads past the array.
    static const char* const names[] = {"None",         "NoCache",      "DiskFull", "NoPermission",
                                        "ReadOnlyFile", "ReadOnlyDisk", "Damaged",  "Unwritable"};
    return names[static_cast<int>(f)];
}

// A failed open tells why, for the person's message: what the file system
// says, not the storage check's summary.
TEST_F(ThumbCacheTest, AFailedOpenTellsWhy)
{
    const std::string path = ThumbCacheGetPath();
    auto junk = [&] {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("no storage", f);
        std::fclose(f);
    };
    auto withoutControl = [&] {
        // A failed assertion in this lambda returns from the lambda only; the loop below goes on
        // to open whatever is there.
        ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
        IStorage* storage = nullptr;
        const std::u16string wide(path.begin(), path.end());
        ASSERT_EQ(StgOpenStorage(wide.c_str(), nullptr, STGM_READWRITE, nullptr, 0, &storage), S_OK);
        storage->DestroyElement(u"_KCM_.dat");
        storage->Release();
    };
    // The whole cache comes last on purpose or not, but its None also shows that a successful open
    // clears the fault left by the failures before it.
    const struct {
        const char* what;
        std::function<void()> make;
        int opens;
        ThumbCacheFault fault;
    } cases[] = {
        {"none there", [] {}, 0, ThumbCacheFault::NoCache},
        {"no storage", junk, 0, ThumbCacheFault::Damaged},
        {"no control stream", withoutControl, 0, ThumbCacheFault::Damaged},
        {"a whole cache", [] { ThumbCacheCreate(100, 11000); }, 1, ThumbCacheFault::None},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(ThumbCacheOpen(), c.opens) << c.what;
        // Compared by name, so that a failure prints words and not numbers.
        EXPECT_STREQ(FaultName(ThumbCacheOpenFault()), FaultName(c.fault)) << c.what;
        ThumbCacheClose();
        // Both the cache and its renamed copy go, so the next case starts from an empty folder.
        std::remove(path.c_str());
        std::remove((path + ".damaged").c_str());
    }
}

// Runs work in a child as a user without a superuser's rights over files
// (the nobody user when the test runs as root, which permissions do not
// stop) with its cache below folder; the child's exit status tells.
void AsAnOrdinaryUser(const std::string& folder, const std::function<int()>& work)
{
    // Output still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: the folder is handed over while the process is still root, and the
        // group changes before the user, because after setuid it would no longer have the right to
        // change its group.
        if (::geteuid() == 0 &&
            (::chown(folder.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        const int status = work();
        // _exit does not flush the standard streams, so messages are written out by hand. It is
        // used because the child must not run the exit handlers it shares with the test program.
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    // A signal can interrupt the wait; it is then started again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "(reasons above)";
}

TEST_F(ThumbCacheTest, ACacheItsUserMayNotWriteTellsWhy)
{
    const std::string folder = CacheTempFolder(); // outside the test's home, closed to others
    AsAnOrdinaryUser(folder, [] {
        int faults = 0;
        // Asked for in the child, after the environment and the user have changed, so the folder
        // is made by and belongs to that user.
        const std::string path = ThumbCacheGetPath();
        const std::string cacheFolder = CacheFolderOf(path);
        // The first mode is the file's, the second its folder's. 0400 lets the file be read but
        // not written; 0500 lets the folder be entered but no file be made in it; 0000 shuts the
        // file even to its owner.
        const struct {
            const char* what;
            mode_t file, folder;
            ThumbCacheFault fault;
        } cases[] = {
            {"a read-only file", 0400, 0700, ThumbCacheFault::ReadOnlyFile},
            {"a folder closed to writes", 0600, 0500, ThumbCacheFault::NoPermission},
            {"a file closed to its user", 0000, 0700, ThumbCacheFault::NoPermission},
        };
        // Status 3 tells a cache that could not be made apart from status 2, a failed change of
        // user.
        if (path.empty() || !ThumbCacheCreate(100, 11000)) return 3;
        for (const auto& c : cases) {
            ::chmod(path.c_str(), c.file);
            ::chmod(cacheFolder.c_str(), c.folder);
            const int opened = ThumbCacheOpen();
            // Taken right after the open, before the close and the chmod calls below can come
            // between.
            const ThumbCacheFault fault = ThumbCacheOpenFault();
            ThumbCacheClose();
            ::chmod(cacheFolder.c_str(), 0700);
            ::chmod(path.c_str(), 0600);
            // Left to its owner as it is, not put aside.
            const bool kept = ::access(path.c_str(), F_OK) == 0;
            // Three things must hold together: the open fails, the fault is the expected one, and
            // the file still stands under its own name.
            if (opened || fault != c.fault || !kept) {
                std::fprintf(stderr, "%s: opened %d, fault %s, expected %s, %s\n", c.what, opened, FaultName(fault),
                             FaultName(c.fault), kept ? "kept" : "PUT ASIDE");
                ++faults;
            }
        }
        return faults;
    });
    // This folder lies outside home, so TearDown does not remove it.
    std::filesystem::remove_all(folder);
}

TEST_F(ThumbCacheTest, ACacheOnAFullOrReadOnlyDiskTellsWhich)
{
    kvtest::OnFullDisk(
        [](const std::string& folder) {
            setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
            ThumbCacheCreate(100, 11000);
        },
        [](const std::string& folder) {
            int faults = 0;
            // Closes the cache after each attempt. Linux refuses to remount a file system
            // read-only while a file on it is open for writing, so the remount below depends on
            // that.
            auto expect = [&](const char* what, ThumbCacheFault fault) {
                const int opened = ThumbCacheOpen();
                const ThumbCacheFault found = ThumbCacheOpenFault();
                ThumbCacheClose();
                if (opened || found != fault) {
                    std::fprintf(stderr, "%s: opened %d, fault %s, expected %s\n", what, opened, FaultName(found),
                                 FaultName(fault));
                    ++faults;
                }
            };
            // The full disk has to come first: the filler can be removed only while the disk still
            // takes writes, and with it gone the next fault cannot be the lack of room.
            expect("the disk full", ThumbCacheFault::DiskFull);
            ::unlink((folder + "/filler").c_str());
            // A remount that fails counts as a failure of the test, because the read-only case
            // could not be tried.
            if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                std::perror("remounting read-only");
                return 1;
            }
            expect("a read-only disk", ThumbCacheFault::ReadOnlyDisk);
            return faults;
        });
}

TEST_F(ThumbCacheTest, AFileThatIsNoStorageIsPutAsideAndMadeAnew)
{
    const std::string path = ThumbCacheGetPath();
    const std::string junk(4096, 'j');
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
    // This first open fails and already puts the file aside, so the next call finds no cache and
    // makes one.
    EXPECT_EQ(ThumbCacheOpen(), 0);
    ASSERT_EQ(ThumbCacheOpenOrCreate(50, 9000), 1);
    // The limit given to ThumbCacheOpenOrCreate, which shows that the cache is the new one.
    EXPECT_EQ(ThumbCacheGetMaxEntries(), 50);
    ASSERT_EQ(Put("a", kBase, "b"), 1);
    EXPECT_TRUE(Hit("a", kBase));
    ASSERT_EQ(ThumbCacheClose(), 1);
    EXPECT_EQ(kvtest::NamesIn(CacheFolderOf(path)),
              (std::vector<std::string>{"prevcache.dat", "prevcache.dat.damaged"}));
}

TEST_F(ThumbCacheTest, ADamagedOrReadOnlyDatabaseIsPutAsideAndMadeAnew)
{
    const std::string path = ThumbCacheGetPath();
    // Its tree pages overwritten; a header that makes it read-only.
    for (const auto& [offset, bytes] :
         std::vector<std::pair<long, std::string>>{{4096, std::string(64, '\xff')}, {18, "\x03"}}) {
        // The second round creates its cache over the one the first round left in place.
        ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
        ASSERT_EQ(ThumbCacheOpen(), 1);
        // At least 60,000 bytes of entries, so the file reaches well beyond the 64 bytes
        // overwritten from offset 4096.
        for (int i = 0; i < 20; ++i) ASSERT_EQ(Put("k" + std::to_string(i), kBase, std::string(3000, 'x')), 1);
        ASSERT_EQ(ThumbCacheClose(), 1);
        // Opened for update, so the bytes are overwritten in place and the rest of the file stays
        // as the close left it.
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, offset, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);

        EXPECT_EQ(ThumbCacheOpen(), 0) << offset;
        EXPECT_EQ(kvtest::NamesIn(CacheFolderOf(path)), std::vector<std::string>{"prevcache.dat.damaged"});
        ASSERT_EQ(ThumbCacheOpenOrCreate(100, 11000), 1);
        ASSERT_EQ(Put("new", kBase, "data"), 1);
        EXPECT_TRUE(Hit("new", kBase));
        ASSERT_EQ(ThumbCacheClose(), 1);
        // Removed so that the second round finds only the file it put aside itself.
        std::remove((path + ".damaged").c_str());
    }
}

// A cache to compact: entries of some size, half of them deleted.
void FillForCompaction(int entries)
{
    ASSERT_EQ(ThumbCacheCreate(1000, 11000), 1);
    ASSERT_EQ(ThumbCacheOpen(), 1);
    // Entry i is filled with the letter i % 26 places after 'a' (k25 with 'z', k26 with 'a'
    // again), so its content can be worked out from its number later.
    for (int i = 0; i < entries; ++i)
        ASSERT_EQ(
            ThumbCacheWrite(("k" + std::to_string(i)).c_str(), kBase + i, std::string(2000, 'a' + i % 26).data(), 2000),
            1);
    // Runs entries / 2 times and removes the oldest entry each time, so the lower half goes: of
    // 40, k20 to k39 remain.
    for (int i = 0; i < entries; i += 2) {
        // Opening a cache that is already open returns 1 as well, so this only makes sure of it.
        ASSERT_EQ(ThumbCacheOpen(), 1);
        ASSERT_EQ(ThumbCacheDeleteOldest(1), 1);
    }
    // Closed, because the compaction is called with a path and works on the file.
    ASSERT_EQ(ThumbCacheClose(), 1);
}

// What a compaction leaves: the entries that were there, in a cache that
// takes new ones, and no file beside it or in the shared temporary folder.
void ExpectWholeCache(int entries, bool rewritten)
{
    ASSERT_EQ(ThumbCacheOpen(), 1);
    EXPECT_EQ(ThumbCacheCountEntries(), entries / 2);
    for (int i = entries / 2; i < entries; ++i) {
        std::vector<char> buffer(4096);
        int size = 0;
        ASSERT_EQ(ThumbCacheRead(("k" + std::to_string(i)).c_str(), kBase + i, buffer.data(), 4096, &size), 1) << i;
        // The newest entry holds a digit once an earlier call of this function has rewritten it:
        // with 24 entries, k23 is filled with '4' instead of 'x'. The flag tells which of the two
        // to expect.
        const char fill = i == entries - 1 && rewritten ? '0' + entries % 10 : 'a' + i % 26;
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(size)), std::string(2000, fill));
    }
    // It takes entries: the newest written again, as a dialog does when the file changed.
    const std::string last = "k" + std::to_string(entries - 1), data(2000, '0' + entries % 10);
    // Same key and time as before, so the entry is replaced and not added. The count stays at
    // entries / 2, which lets the check be repeated after each round.
    ASSERT_EQ(ThumbCacheWrite(last.c_str(), kBase + entries - 1, data.data(), 2000), 1);
    ASSERT_EQ(ThumbCacheClose(), 1);
}

TEST_F(ThumbCacheTest, CompactionWritesBesideTheCacheOnly)
{
    const std::string temporaries = home + "/tmp";
    ASSERT_EQ(mkdir(temporaries.c_str(), 0700), 0);
    // Points at an empty folder of the test's own, where a temporary file written to the shared
    // place would show.
    setenv("TMPDIR", temporaries.c_str(), 1);
    FillForCompaction(40);
    struct stat full {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &full), 0);
    ASSERT_EQ(ThumbCacheCompact(ThumbCacheGetPath().c_str()), 1);
    // Must not stay set: TearDown removes the folder, and the next test's CacheTempFolder would
    // then abort in trying to make its own below it.
    unsetenv("TMPDIR");
    struct stat compacted {};
    ASSERT_EQ(stat(ThumbCacheGetPath().c_str(), &compacted), 0);
    EXPECT_LT(compacted.st_size, full.st_size);
    EXPECT_TRUE(kvtest::NamesIn(temporaries).empty());
    EXPECT_EQ(kvtest::NamesIn(CacheFolderOf(ThumbCacheGetPath())), std::vector<std::string>{"prevcache.dat"});
    // Nothing has rewritten the newest entry yet, so it still holds its letter.
    ExpectWholeCache(40, false);
}

// A hundred compactions killed at random moments: the cache opens with its
// entries, takes new ones, and nothing is left beside it or in $TMPDIR.
TEST_F(ThumbCacheTest, CompactionsKilledAtRandomLeaveAWholeCache)
{
    const std::string temporaries = home + "/tmp";
    ASSERT_EQ(mkdir(temporaries.c_str(), 0700), 0);
    setenv("TMPDIR", temporaries.c_str(), 1);
    constexpr int kEntries = 24;
    FillForCompaction(kEntries);
    const std::string path = ThumbCacheGetPath();
    // The result is ignored, since a run that is killed has none; the checks after each round
    // judge the file instead.
    auto compact = [&](int) { ThumbCacheCompact(path.c_str()); };
    int left = 0;
    kvtest::KillSavesAtRandom(100, compact, [&](int round) {
        // The two database files named last are handed over as names that may stand beside the
        // cache, and a further compaction is passed along for the check to run.
        kvtest::ExpectNothingLeftBeside(CacheFolderOf(path), "prevcache.dat", [&] { compact(0); }, &left,
                                        {"prevcache.dat-shm", "prevcache.dat-wal"});
        EXPECT_TRUE(kvtest::NamesIn(temporaries).empty());
        // In round 0 the newest entry is still as it was first written; that round's check
        // rewrites it, so later rounds expect the digit.
        ExpectWholeCache(kEntries, round > 0);
    });
    // Recorded and not asserted, as the number depends on when the kills happen to fall.
    RecordProperty("killsLeavingJournalsOrATemporary", left);
    unsetenv("TMPDIR");
}

} // namespace

TEST_F(ThumbCacheTest, AFilesKeyHoldsItsPathSizeAndFullTime)
{
    const std::string file = home + "/picture.png";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("12345", f);
    std::fclose(f);
    // A time with seconds and a fraction: two edits within one minute differ.
    struct timespec times[2] = {{1700000000, 0}, {1700000042, 123456700}};
    // Of the two times, the first is the last access and the second the last modification; the
    // expected value below is built from the second.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::string key;
    ThumbTime time = 0;
    ASSERT_TRUE(ThumbCacheKeyOf(file.c_str(), &key, &time));
    EXPECT_EQ(key, file + "|5");
    // The first number is the span from 1601 to 1970 in units of 100 nanoseconds. The seconds are
    // multiplied by 10,000,000, and the fraction of 123,456,700 ns divided by 100 gives 1,234,567.
    EXPECT_EQ(time, 116444736000000000LL + 1700000042LL * 10000000LL + 1234567);
    times[1].tv_sec += 1;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ThumbTime later = 0;
    ASSERT_TRUE(ThumbCacheKeyOf(file.c_str(), &key, &later));
    EXPECT_EQ(later - time, 10000000LL) << "a second later is another entry";
    // Entries written under one key are not found under the other.
    ASSERT_TRUE(ThumbCacheOpenOrCreate(100, 0));
    ASSERT_TRUE(ThumbCacheWrite(key.c_str(), later, "abc", 3));
    // The file's size has not changed, so the key text is the same for both times; the time alone
    // separates the hit from the miss below.
    EXPECT_TRUE(Hit(key, later));
    EXPECT_FALSE(Hit(key, time));
    EXPECT_FALSE(Hit(file + "|6", later)) << "another size is another entry";
    // Folders and missing files have no key.
    std::string untouched = "kept";
    EXPECT_FALSE(ThumbCacheKeyOf(home.c_str(), &untouched, &time));
    EXPECT_FALSE(ThumbCacheKeyOf((home + "/missing").c_str(), &untouched, &time));
    // A file without a key leaves the caller's string as it was.
    EXPECT_EQ(untouched, "kept");
}
