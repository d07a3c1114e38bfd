// _open over open(2).
#include "win/io.h"
#include "win/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <string>

namespace {
constexpr INT kKnownFlags = _O_RDONLY | _O_WRONLY | _O_RDWR | _O_APPEND | _O_RANDOM | _O_SEQUENTIAL | _O_NOINHERIT |
                            _O_CREAT | _O_TRUNC | _O_EXCL | _O_TEXT | _O_BINARY;
} // namespace

INT _open(const char* path, INT flags, ...)
{
    const INT access = flags & (_O_WRONLY | _O_RDWR);
    if (!path || (flags & ~kKnownFlags) || access == (_O_WRONLY | _O_RDWR) ||
        (flags & (_O_TEXT | _O_BINARY)) == (_O_TEXT | _O_BINARY)) {
        errno = EINVAL;
        return -1;
    }
    int native = O_CLOEXEC | (access == _O_RDWR ? O_RDWR : access == _O_WRONLY ? O_WRONLY : O_RDONLY);
    if (flags & _O_APPEND) native |= O_APPEND;
    if (flags & _O_CREAT) native |= O_CREAT;
    if (flags & _O_TRUNC) native |= O_TRUNC;
    if (flags & _O_EXCL) native |= O_EXCL;
    mode_t mode = 0;
    if (flags & _O_CREAT) {
        va_list args;
        va_start(args, flags);
        const INT pmode = va_arg(args, INT);
        va_end(args);
        // The open call applies the umask.
        mode = (pmode & _S_IWRITE) ? 0666 : 0444;
    }
    const std::string native_path = kvNativePath(path);
    int fd;
    do {
        fd = ::open(native_path.c_str(), native, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
