// Files replaced whole or not at all: the old file stays until the new one is
// on disk, keeps its mode, and no temporary survives a failure.
#include "test_util.h"
#include "win/atomic_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kvtest::TempDir;

std::vector<std::string> atomicNamesIn(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    KvAtomicFile file(target);
    ASSERT_EQ(file.open(), 0);
    const std::string temporary = file.temporaryPath();
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::path(temporary).filename().string().front(), '.') << temporary;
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
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 0);
    EXPECT_NE(file.commit(), 0);
    EXPECT_EQ(atomicNamesIn(dir), std::vector<std::string>{"busy"});
    EXPECT_EQ(kvtest::readFile(target + "/inside"), "x");
}

TEST(AtomicFile, OpenSaysWhyItCannotStart)
{
    TempDir dir;
    KvAtomicFile missing(dir / "no/such/folder/page.wmf");
    EXPECT_EQ(missing.open(), ENOENT);
    EXPECT_TRUE(missing.temporaryPath().empty());
    KvAtomicFile folder(dir.path() + "/");
    EXPECT_EQ(folder.open(), EISDIR);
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
        ASSERT_EQ(file.open(true), 0);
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

} // namespace
