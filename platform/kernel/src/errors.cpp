// The thread's last-error code and errno translation.
#include "path_error.h"

#include <cerrno>
#include <sys/stat.h>

namespace {
// Each thread has its own code, so a failure in one thread cannot overwrite what another is about
// to read. It stays until the next SetLastError; reading does not clear it.
thread_local DWORD tLastError = 0;
}

DWORD WINAPI GetLastError()
{
    return tLastError;
}
void WINAPI SetLastError(DWORD dwErrCode)
{
    tLastError = dwErrCode;
}

// Several errno values share one code, so the mapping cannot be reversed. Unlisted values become
// ERROR_GEN_FAILURE, never success.
DWORD kvErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSYS:
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_GEN_FAILURE;
    case ESPIPE: return ERROR_SEEK;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    default: return ERROR_GEN_FAILURE;
    }
}

namespace kv {

// ENOENT does not tell a missing file from a missing folder, while Win32 callers expect different
// codes, so the parent folder is examined. Other values go through kvErrorFromErrno.
DWORD pathError(int err, const std::string& path)
{
    if (err == ENOENT) {
        auto slash = path.find_last_of('/');
        // "a/b.txt" gives "a", "/x" gives "/" and a bare "x" gives ".", the current directory.
        std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return kvErrorFromErrno(err);
}

} // namespace kv
