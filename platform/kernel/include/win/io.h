// The runtime library's low-level file calls (_open and its neighbours)
// over POSIX descriptors. Paths accept '\\' as a separator. The mode of a
// new file follows the runtime's permission bits: writable files get
// 0666 less the process's umask, read-only ones 0444 less it. There is no
// text translation: _O_TEXT and _O_BINARY are accepted and ignored.
#pragma once

#include "win/types.h"

#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000
#define _O_NOINHERIT 0x0080

#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

KV_EXTERN_C
{
    // A descriptor, or -1 with errno set (EINVAL for flags it does not know).
    KV_EXPORT int _open(const char* path, int flags, int mode);
    KV_EXPORT int _close(int fd);
    KV_EXPORT int _read(int fd, void* buffer, unsigned int count);
    KV_EXPORT int _write(int fd, const void* buffer, unsigned int count);
    KV_EXPORT LONG _lseek(int fd, LONG offset, int origin); // 32-bit positions, as the runtime's
    KV_EXPORT long long _lseeki64(int fd, long long offset, int origin);
}
