// The runtime's low-level file calls: modes of new files, flags, separators.
#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include "win/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Each test gets its own new folder and a umask of 022, and TearDown puts the old umask back, so
// the mode checks do not depend on the shell that starts the tests.
class LowLevelIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (KvTestScratch() / "kvio-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        // mkdtemp writes the final name over the X's in place, so the path is taken only after the
        // call has succeeded.
        dir = folder;
        saved = umask(022);
    }
    void TearDown() override
    {
        umask(saved);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    mode_t ModeOf(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        // st_mode also holds the file type, so a regular file's 0100644 is cut down to 0644 before
        // it is compared.
        return st.st_mode & 0777;
    }
    std::string dir;
    mode_t saved = 0;
};

TEST_F(LowLevelIo, NewFilesGetTheUsualPermissionsLessTheMask)
{
    const std::string path = dir + "/a.kmf";
    // Read and write, create, truncate, binary; read and write permission.
    int fd = _open(path.c_str(), 0x8302, 0x180);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, "abc", 3), 3);
    EXPECT_EQ(_lseek(fd, 0, 0), 0);
    char got[4] = {};
    EXPECT_EQ(_read(fd, got, 3), 3);
    EXPECT_STREQ(got, "abc");
    EXPECT_EQ(_close(fd), 0);
    // Read and write permission is granted to owner, group and others alike, which gives 0666. The
    // mask 022 then takes the two write bits away: 0644.
    EXPECT_EQ(ModeOf(path), 0644u);

    umask(077);
    const std::string tight = dir + "/b.kmf";
    fd = _open(tight.c_str(), _O_CREAT | _O_WRONLY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    _close(fd);
    // The same 0666 under the mask 077 leaves only the owner's bits.
    EXPECT_EQ(ModeOf(tight), 0600u);

    umask(022);
    const std::string readOnly = dir + "/c.kmf";
    fd = _open(readOnly.c_str(), _O_CREAT | _O_WRONLY, _S_IREAD);
    ASSERT_GE(fd, 0);
    _close(fd);
    // Read permission alone starts as 0444, from which 022 has nothing to take.
    EXPECT_EQ(ModeOf(readOnly), 0444u);
}

TEST_F(LowLevelIo, FlagsAndSeparators)
{
    std::string windowsPath = dir + "\\d.kmf";
    int fd = _open(windowsPath.c_str(), _O_CREAT | _O_EXCL | _O_RDWR, _S_IWRITE);
    ASSERT_GE(fd, 0);
    _close(fd);
    // Looking the file up with a forward slash proves that the backslash was taken as a separator
    // and not as part of the file name.
    EXPECT_EQ(access((dir + "/d.kmf").c_str(), F_OK), 0);
    errno = 0;
    // The file exists by now, so exclusive creation must fail. errno is cleared first to show that
    // this call sets it.
    EXPECT_EQ(_open(windowsPath.c_str(), _O_CREAT | _O_EXCL | _O_RDWR, _S_IWRITE), -1);
    EXPECT_EQ(errno, EEXIST);
    errno = 0;
    // The file is there and could be opened, so the failure comes from the flag value alone.
    EXPECT_EQ(_open(windowsPath.c_str(), 0x10000, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_open(windowsPath.c_str(), _O_WRONLY | _O_RDWR, 0), -1);
    EXPECT_EQ(_open(nullptr, _O_RDONLY, 0), -1);
}

TEST_F(LowLevelIo, DescriptorsAreClosedOnExec)
{
    const std::string path = dir + "/a.bin";
    const int made = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(made, 0);
    _close(made);
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY, 0);
    ASSERT_GE(fd, 0);
    // Without this flag a program started later would inherit the open file.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    _close(fd);
}

} // namespace
