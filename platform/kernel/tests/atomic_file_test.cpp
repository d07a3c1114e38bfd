// Files replaced whole or not at all: the old file stays until the new one is
// on disk, keeps its mode, and no temporary survives a failure.
#include "kv_test_kills.h"
#include "test_util.h"
#include "win/atomic_file.h"
#include "win/kernel_testing.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kvtest::TempDir;

// Sorted, because a directory iterator promises no order. Names that start with a dot are listed
// too, so a leftover temporary shows up in the comparisons.
std::vector<std::string> atomicNamesIn(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits with setuid, setgid and sticky, without the file type. If stat fails the
// expectation is recorded and the result is 0, from the zeroed structure.
mode_t atomicModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicFile, CommitReplacesTheTargetAndKeepsItsMode)
{
    TempDir dir;
    const std::string target = dir / "page.wmf";
    kvtest::writeFile(target, "old");
    // A mode that a new file does not get by default under the common umask 022, so finding it
    // after the commit shows that it was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    KvAtomicFile file(target);
    ASSERT_EQ(file.open(), 0);
    const std::string temporary = file.temporaryPath();
    // The same folder means the same file system as a rule, and a rename cannot cross from one
    // file system to another.
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().front(), '.') << temporary;
    // Two pieces, to show that writes follow one another instead of starting over.
    EXPECT_EQ(file.write("ne", 2), 0);
    EXPECT_EQ(file.write("w", 1), 0);
    EXPECT_EQ(kvtest::readFile(target), "old") << "the old file stays until the commit";
    EXPECT_EQ(file.commit(), 0);
    EXPECT_EQ(kvtest::readFile(target), "new");
    EXPECT_EQ(atomicModeOf(target), 0640u);
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"page.wmf"});
}

TEST(AtomicFile, WithoutACommitTheTemporaryGoesAndTheTargetStays)
{
    TempDir dir;
    const std::string target = dir / "page.wmf";
    kvtest::writeFile(target, "old");
    {
        // This scope leaves the clean-up to the destructor; the next one asks for it with
        // discard().
        KvAtomicFile file(target);
        ASSERT_EQ(file.open(), 0);
        EXPECT_EQ(file.write("half", 4), 0);
    }
    {
        KvAtomicFile file(target);
        ASSERT_EQ(file.open(), 0);
        file.discard();
        EXPECT_EQ(file.commit(), EBADF) << "nothing left to commit";
    }
    EXPECT_EQ(kvtest::readFile(target), "old");
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"page.wmf"});
}

TEST(AtomicFile, AFailedRenameRemovesTheTemporary)
{
    TempDir dir;
    // A folder that is not empty cannot be replaced by a file.
    const std::string target = dir / "busy";
    std::filesystem::create_directory(target);
    kvtest::writeFile(target + "/inside", "x");
    KvAtomicFile file(target);
    // Opening and writing work although the target is a folder. The trouble comes out at the
    // commit, which has to clean up by itself.
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    EXPECT_NE(file.commit(), 0);
    // The object is still alive here, so it is the failed commit that removed the temporary, not
    // the destructor.
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"busy"});
    EXPECT_EQ(kvtest::readFile(target + "/inside"), "x");
}

TEST(AtomicFile, OpenSaysWhyItCannotStart)
{
    TempDir dir;
    // The results are errno values, and a failed open leaves no temporary path behind.
    KvAtomicFile missing(dir / "no/such/folder/page.wmf");
    EXPECT_EQ(missing.open(), ENOENT);
    EXPECT_TRUE(missing.temporaryPath().empty());
    // The trailing slash leaves no file name, so the path stands for the folder itself.
    KvAtomicFile folder(dir.path() + "/");
    EXPECT_EQ(folder.open(), EISDIR);
    // Writing after a failed open is an error returned to the caller, not a crash, and it creates
    // nothing in the folder.
    EXPECT_EQ(folder.write("x", 1), EBADF);
    EXPECT_TRUE(atomicNamesIn(dir).empty());
}

TEST(AtomicFile, AReleasedTemporaryKeepsTheExtensionAndIsPutInPlaceByName)
{
    TempDir dir;
    const std::string target = dir / "drawing.pdf";
    kvtest::writeFile(target, "old");
    std::string temporary;
    {
        KvAtomicFile file(target);
        // With true the temporary ends in the target's own extension, which matters to a writer
        // that chooses its format by the file name.
        ASSERT_EQ(file.open(true), 0);
        // release() passes the file to the caller: the destructor no longer removes it, and the
        // caller has to put it in place or delete it.
        temporary = file.release();
    }
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(std::filesystem::path(temporary).extension(), ".pdf");
    ASSERT_TRUE(kvtest::fileExists(temporary)) << "a released temporary outlives the object";
    kvtest::writeFile(temporary, "new");
    EXPECT_EQ(kvReplaceWithFile(temporary, target), 0);
    EXPECT_EQ(kvtest::readFile(target), "new");
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"drawing.pdf"});
    EXPECT_EQ(kvReplaceWithFile(temporary, target), ENOENT) << "gone once it is in place";
}

// Both kinds of temporary: unnamed where the file system has them, named
// where it has not (forced for the test).
class AtomicFileKinds : public testing::TestWithParam<bool> {
protected:
    // The switch lives outside the test object, so TearDown sets it back; otherwise the tests that
    // run later would get named temporaries too.
    void SetUp() override { kvAtomicFileRefuseUnnamedForTesting(GetParam()); }
    void TearDown() override { kvAtomicFileRefuseUnnamedForTesting(false); }
    bool named() const { return GetParam(); }
};
// Each TEST_P below runs twice, and the ending "Unnamed" or "Named" in the report tells which kind
// failed.
INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileKinds, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Named" : "Unnamed"; });

TEST_P(AtomicFileKinds, ASaveUnderWayShowsItsTemporaryOnlyWhenNamed)
{
    TempDir dir;
    const std::string target = dir / "page.wmf";
    kvtest::writeFile(target, "old");
    KvAtomicFile file(target);
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    const std::string temporary = std::filesystem::path(file.temporaryPath()).filename().string();
    // The temporary stands first in the expected list because a dot sorts before letters.
    if (named())
        EXPECT_EQ(atomicNamesIn(dir), (std::vector<std::string>{temporary, "page.wmf"}));
    else
        EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"page.wmf"}) << "the temporary has no name";
    EXPECT_EQ(file.commit(), 0);
    EXPECT_EQ(kvtest::readFile(target), "new");
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"page.wmf"});
    // A target that does not exist yet appears whole.
    KvAtomicFile fresh(dir / "new.wmf");
    ASSERT_EQ(fresh.open(), 0);
    EXPECT_EQ(fresh.write("first", 5), 0);
    EXPECT_EQ(fresh.commit(), 0);
    EXPECT_EQ(kvtest::readFile(dir / "new.wmf"), "first");
    EXPECT_EQ(atomicNamesIn(dir), (std::vector<std::string>{"new.wmf", "page.wmf"}));
}

// Temporaries that killed saves left are the target's own pattern, the
// user's, older than the save and held by no running save: those go at the
// next save of the same target, nothing else does.
TEST_P(AtomicFileKinds, TheNextSaveRemovesTheTemporariesKilledSavesLeft)
{
    TempDir dir;
    const std::string target = dir / "page.wmf";
    kvtest::writeFile(target, "old");
    // Writes the file first and sets its times after, as writing would make it new again. A
    // negative age puts the times in the future. A failed ASSERT leaves just this lambda, not the
    // test.
    auto plant = [&](const std::string& name, int ageSeconds) {
        kvtest::writeFile(dir / name, "left");
        const struct timeval now = [] {
            struct timeval t {};
            gettimeofday(&t, nullptr);
            return t;
        }();
        const struct timeval times[2] = {{now.tv_sec - ageSeconds, 0}, {now.tv_sec - ageSeconds, 0}};
        ASSERT_EQ(::utimes((dir / name).c_str(), times), 0);
    };
    // The pattern, as these names show it: a dot, the target's name, 16 lower-case hex digits and
    // ".tmp".
    plant(".page.wmf.0123456789abcdef.tmp", 3600);
    plant(".page.fedcba9876543210.wmf", 3600); // a temporary that kept the extension
    // What stays: another target's, names near the pattern, one newer than the save.
    plant(".other.wmf.0123456789abcdef.tmp", 3600);
    // The near misses in turn: 4 digits instead of 16, upper-case digits, no leading dot. The last
    // one fits the pattern but is dated an hour ahead.
    plant(".page.wmf.0123.tmp", 3600);
    plant(".page.wmf.0123456789ABCDEF.tmp", 3600);
    plant("page.wmf.0123456789abcdef.tmp", 3600);
    plant(".page.wmf.1111111111111111.tmp", -3600);
    // And one that a running save holds.
    kvAtomicFileRefuseUnnamedForTesting(true);
    // Opened while unnamed temporaries are refused, so that it has a name in the folder in both
    // runs. The switch then goes back to the kind under test.
    KvAtomicFile running(target);
    ASSERT_EQ(running.open(), 0);
    kvAtomicFileRefuseUnnamedForTesting(named());
    const std::string held = std::filesystem::path(running.temporaryPath()).filename().string();
    // Makes the held file as old as the removable ones, so its age cannot be what spares it.
    plant(held, 3600);
    // A flock lock belongs to the open file, so asking again through the same descriptor succeeds,
    // while another open of that file would be refused. LOCK_NB makes a conflict fail at once
    // instead of hanging the test.
    ASSERT_EQ(::flock(running.fd(), LOCK_EX | LOCK_NB), 0) << "the running save holds its temporary";

    KvAtomicFile file(target);
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    EXPECT_EQ(file.commit(), 0);
    // The held name is in the list because running lives until the end of the test and has not
    // been committed.
    std::vector<std::string> stays = {".other.wmf.0123456789abcdef.tmp",
                                      ".page.wmf.0123.tmp",
                                      ".page.wmf.0123456789ABCDEF.tmp",
                                      ".page.wmf.1111111111111111.tmp",
                                      held,
                                      "page.wmf",
                                      "page.wmf.0123456789abcdef.tmp"};
    // The held name is known only at run time, so its place among the others has to be found by
    // sorting.
    std::sort(stays.begin(), stays.end());
    EXPECT_EQ(atomicNamesIn(dir), stays);
    EXPECT_EQ(kvtest::readFile(target), "new");
}

TEST_P(AtomicFileKinds, CommitIfAbsentNeverReplaces)
{
    TempDir dir;
    const std::string target = dir / "copy.bin";
    kvtest::writeFile(target, "old");
    KvAtomicFile file(target);
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    // The refused commit also removes its temporary, as the listing below shows, and the target
    // keeps its bytes.
    EXPECT_EQ(file.commitIfAbsent(), EEXIST);
    EXPECT_EQ(kvtest::readFile(target), "old");
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"copy.bin"});
    ASSERT_EQ(std::remove(target.c_str()), 0);
    // The same object is opened again after the failed commit, so a failure must leave it ready
    // for a new save.
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    EXPECT_EQ(file.commitIfAbsent(), 0);
    EXPECT_EQ(kvtest::readFile(target), "new");
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"copy.bin"});
}

// A hundred saves killed at random moments: the target is always the old
// bytes or the new ones, and nothing stays beside it past the next save.
TEST_P(AtomicFileKinds, SavesKilledAtRandomLeaveTheOldFileOrTheNew)
{
    TempDir dir;
    const std::string target = dir / "drawing.kmf";
    // Different letters and different lengths, so a cut file or a mixture of both saves equals
    // neither string.
    const std::string a(200000, 'a'), b(150000, 'b');
    kvtest::writeFile(target, a);
    // Odd numbers save a and even ones b. The results of write and commit are not checked here;
    // the target's bytes are judged afterwards.
    auto save = [&](int n) {
        KvAtomicFile file(target);
        if (file.open() != 0) return;
        const std::string& bytes = n % 2 ? a : b;
        // In pieces, as a document writes itself.
        for (size_t at = 0; at < bytes.size(); at += 4096)
            file.write(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at));
        file.commit();
    };
    int left = 0;
    kvtest::KillSavesAtRandom(100, save, [&](int) {
        // Read before the check for leftovers, which is handed a save of its own that would
        // replace the target with b.
        const std::string now = kvtest::readFile(target);
        EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
        kvtest::ExpectNothingLeftBeside(
            dir.path(), "drawing.kmf", [&] { save(0); }, &left);
    });
    // Reported but not tested: how many kills leave a temporary depends on when they strike.
    RecordProperty("killsLeavingATemporary", left);
}

} // namespace
