// _open: flags, the permissions of new files, close-on-exec.
#include "test_util.h"
#include "win/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

mode_t PermissionsOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Sets the umask for one test and puts the old one back.
struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

TEST(OpenTest, NewFilesGetTheUmasksShareOfReadWriteForAll)
{
    kvtest::TempDir dir;
    struct Case {
        mode_t umask;
        INT pmode;
        mode_t expected;
    };
    const Case cases[] = {
        {022, _S_IREAD | _S_IWRITE, 0644},
        {002, _S_IREAD | _S_IWRITE, 0664},
        {077, _S_IREAD | _S_IWRITE, 0600},
        {000, _S_IREAD | _S_IWRITE, 0666},
        {022, _S_IREAD, 0444},
    };
    int n = 0;
    for (const Case& c : cases) {
        UmaskScope scope(c.umask);
        const std::string path = dir / ("f" + std::to_string(n++));
        // The stream back end's flags: binary, truncate, create, read and write.
        const int fd = _open(path.c_str(), 0x8302, c.pmode);
        ASSERT_GE(fd, 0) << path;
        EXPECT_EQ(PermissionsOf(path), c.expected) << "umask " << std::oct << c.umask;
        ::close(fd);
    }
}

TEST(OpenTest, DescriptorsAreClosedOnExec)
{
    kvtest::TempDir dir;
    const std::string path = dir / "a.bin";
    kvtest::writeFile(path, "abc");
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ::close(fd);
}

TEST(OpenTest, FlagsMapOntoTheDescriptor)
{
    kvtest::TempDir dir;
    const std::string path = dir / "data.bin";
    kvtest::writeFile(path, "0123456789");

    // Read-only: reads, refuses writes.
    int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    char buf[4] = {};
    EXPECT_EQ(::read(fd, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_LT(::write(fd, "x", 1), 0);
    ::close(fd);

    // Append: writes land at the end whatever the position.
    fd = _open(path.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(::write(fd, "ab", 2), 2);
    ::close(fd);
    EXPECT_EQ(kvtest::readFile(path), "0123456789ab");

    // Truncate with create on an existing file empties it and keeps its permissions.
    ::chmod(path.c_str(), 0640);
    fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(kvtest::readFile(path), "");
    EXPECT_EQ(PermissionsOf(path), 0640u);

    // Exclusive creation fails on an existing file.
    errno = 0;
    EXPECT_EQ(_open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE), -1);
    EXPECT_EQ(errno, EEXIST);

    // Backslashes separate folders.
    const std::string back = dir.path() + "\\data.bin";
    fd = _open(back.c_str(), _O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);

    // A missing file without _O_CREAT.
    errno = 0;
    EXPECT_EQ(_open((dir / "none").c_str(), _O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(OpenTest, UnknownOrContradictoryFlagsAreRefused)
{
    kvtest::TempDir dir;
    const std::string path = dir / "x";
    kvtest::writeFile(path, "x");
    for (INT flags : {0x10000, _O_WRONLY | _O_RDWR, _O_TEXT | _O_BINARY, 0x0040 /* delete on close */}) {
        errno = 0;
        EXPECT_EQ(_open(path.c_str(), flags), -1) << std::hex << flags;
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(_open(nullptr, _O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
