// A full disk for tests of what a write does when no byte more fits: the
// work runs in a child process with a mount namespace of its own (inside a
// user namespace of its own when not a superuser), on a small tmpfs whose
// last free byte a filler file takes. The work's files are the tmpfs's;
// they go with the child. The work reports by its exit status (0: as
// expected) and by what it writes to standard error.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// The exit status of a child that could not make the full disk (no
// namespaces on this machine): the test is skipped.
inline constexpr int kNoFullDisk = 77;

namespace full_disk_detail {

inline bool writeWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// The calling (single-threaded) process in namespaces of its own where it
// may mount; false when the system refuses them.
inline bool enterOwnMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        writeWhole("/proc/self/setgroups", "deny");
        if (!writeWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !writeWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    // Mounts made here stay here.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace full_disk_detail

// Fills the folder's file system with a file named "filler" until no byte more
// fits.
inline void FillDisk(const std::string& folder)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::vector<char> block(4096, 0);
    while (::write(fd, block.data(), block.size()) > 0) {}
    // The last partial block, byte by byte.
    while (::write(fd, block.data(), 1) > 0) {}
    ::close(fd);
}

// Runs work(folder) in a child on a tmpfs of `kilobytes` mounted on a new
// folder: prepare(folder) first, with room, then the disk filled. The test
// fails unless the work exits 0; it is skipped where no namespace can be made.
inline void OnFullDisk(const std::function<void(const std::string&)>& prepare,
                       const std::function<int(const std::string&)>& work, int kilobytes = 256)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-full-disk-XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const std::string folder = templ;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = kNoFullDisk;
        if (full_disk_detail::enterOwnMounts() &&
            ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + std::to_string(kilobytes) + "k,mode=0700").c_str()) == 0) {
            prepare(folder);
            FillDisk(folder);
            status = work(folder);
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    ::rmdir(folder.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoFullDisk) GTEST_SKIP() << "no mount namespace for a full disk";
    ASSERT_TRUE(WIFEXITED(status)) << "the work on the full disk ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the work on the full disk failed (its reasons above)";
}

// The names in a folder besides "filler", sorted, joined by spaces: what a
// failed write left there.
inline std::string NamesBesideFiller(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != ".." && name != "filler") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
    return joined;
}

} // namespace kvtest
