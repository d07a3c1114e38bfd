// _open and its neighbours over POSIX descriptors.
#include "win/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

namespace {

// Maps the runtime's descriptor calls onto POSIX. _open checks and translates the flags and the
// path, while the other calls pass their descriptor straight on. Opening, reading and writing are
// repeated when a signal interrupts them.
constexpr int kKnownFlags =
    _O_RDONLY | _O_WRONLY | _O_RDWR | _O_APPEND | _O_CREAT | _O_TRUNC | _O_EXCL | _O_TEXT | _O_BINARY | _O_NOINHERIT;

int PosixFlags(int flags)
{
    // Each descriptor is closed on exec, with or without _O_NOINHERIT. That flag and the text and
    // binary flags add no bits of their own.
    int out = O_CLOEXEC;
    switch (flags & 3) {
    case _O_RDONLY: out |= O_RDONLY; break;
    case _O_WRONLY: out |= O_WRONLY; break;
    case _O_RDWR: out |= O_RDWR; break;
    // Write-only and read-write together name no access mode.
    default: return -1;
    }
    if (flags & _O_APPEND) out |= O_APPEND;
    if (flags & _O_CREAT) out |= O_CREAT;
    if (flags & _O_TRUNC) out |= O_TRUNC;
    if (flags & _O_EXCL) out |= O_EXCL;
    return out;
}

} // namespace

KV_EXTERN_C
{
    int _open(const char* path, int flags, int mode)
    {
        if (!path || (flags & ~kKnownFlags)) {
            errno = EINVAL;
            return -1;
        }
        const int posix = PosixFlags(flags);
        if (posix < 0) {
            errno = EINVAL;
            return -1;
        }
        // Works on a copy, so the caller's path stays as it is: "a\b.txt" is opened as "a/b.txt".
        std::string p = path;
        std::replace(p.begin(), p.end(), '\\', '/');
        // The kernel takes the umask off.
        const mode_t created = (mode & _S_IWRITE) ? 0666 : 0444;
        int fd;
        do fd = ::open(p.c_str(), posix, created);
        while (fd < 0 && errno == EINTR);
        return fd;
    }

    int _close(int fd)
    {
        // Not repeated after EINTR: on Linux the descriptor is released by then, and its number
        // may already belong to another file.
        return ::close(fd);
    }

    int _read(int fd, void* buffer, unsigned int count)
    {
        // The result is an int, so a larger request is cut down and shows up as a short read.
        count = std::min<unsigned int>(count, INT_MAX);
        ssize_t n;
        do n = ::read(fd, buffer, count);
        while (n < 0 && errno == EINTR);
        return static_cast<int>(n);
    }

    int _write(int fd, const void* buffer, unsigned int count)
    {
        // As in _read, the caller must expect that fewer bytes were written than asked for.
        count = std::min<unsigned int>(count, INT_MAX);
        ssize_t n;
        do n = ::write(fd, buffer, count);
        while (n < 0 && errno == EINTR);
        return static_cast<int>(n);
    }

    LONG _lseek(int fd, LONG offset, int origin)
    {
        // A position past 32 bits cannot be told: the file is left where it was.
        const off_t before = ::lseek(fd, 0, SEEK_CUR);
        const off_t at = ::lseek(fd, offset, origin);
        // A failed seek gives -1, passes this test and is returned with the errno that lseek set.
        if (at > INT32_MAX) {
            if (before >= 0) ::lseek(fd, before, SEEK_SET);
            errno = EOVERFLOW;
            return -1;
        }
        return static_cast<LONG>(at);
    }

    long long _lseeki64(int fd, long long offset, int origin)
    {
        return static_cast<long long>(::lseek(fd, static_cast<off_t>(offset), origin));
    }
}
