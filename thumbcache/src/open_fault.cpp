// The cause of a failed open of the thumbnail cache, read again from the
// file system: the storage check says only "no access" or "a write failed".
#include "open_fault.h"

#include "win/storage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

ThumbCacheFault FaultOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return ThumbCacheFault::DiskFull;
    case EROFS: return ThumbCacheFault::ReadOnlyDisk;
    case EACCES:
    case EPERM: return ThumbCacheFault::NoPermission;
    case ENOENT: return ThumbCacheFault::NoCache;
    default: return ThumbCacheFault::Unwritable;
    }
}

// Why the file or its folder refuses this user.
ThumbCacheFault AccessFault(const std::string& path)
{
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        const int error = errno;
        struct stat st {};
        // The user's own file without its write permission: read-only.
        if (error == EACCES && ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRUSR) &&
            !(st.st_mode & S_IWUSR))
            return ThumbCacheFault::ReadOnlyFile;
        return FaultOfErrno(error);
    }
    if (::access(FolderOf(path).c_str(), W_OK | X_OK) != 0) return FaultOfErrno(errno);
    return ThumbCacheFault::Unwritable;
}

// Why the database could not write beside the file: an unnamed file there
// takes as much as the database's shared memory and a page need, and the
// first write refused says why (nothing is left whatever happens).
ThumbCacheFault WriteFault(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return FaultOfErrno(error);
        // No unnamed files on this file system: its free space tells.
        struct statvfs vfs {};
        return ::statvfs(folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0 ? ThumbCacheFault::DiskFull
                                                                         : ThumbCacheFault::Unwritable;
    }
    const std::vector<char> block(4096, 0);
    ThumbCacheFault fault = ThumbCacheFault::Unwritable;
    for (int i = 0; i < 16; ++i) {
        if (::write(fd, block.data(), block.size()) < 0) {
            fault = FaultOfErrno(errno);
            break;
        }
    }
    // On a file system that reserves its blocks lazily the refusal may come
    // at the flush.
    if (fault == ThumbCacheFault::Unwritable && ::fsync(fd) != 0) fault = FaultOfErrno(errno);
    ::close(fd);
    return fault == ThumbCacheFault::NoPermission || fault == ThumbCacheFault::NoCache ? ThumbCacheFault::Unwritable
                                                                                       : fault;
}

} // namespace

ThumbCacheFault OpenFaultOf(const std::string& path, HRESULT check)
{
    switch (check) {
    case STG_E_INVALIDHEADER:
    case STG_E_DOCFILECORRUPT: return ThumbCacheFault::Damaged;
    case STG_E_FILENOTFOUND: return ThumbCacheFault::NoCache;
    case STG_E_ACCESSDENIED: return AccessFault(path);
    case STG_E_WRITEFAULT: return WriteFault(path);
    default: break;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FaultOfErrno(errno);
    return AccessFault(path);
}
