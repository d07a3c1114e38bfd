// The runtime library's low-level file functions, over POSIX descriptors: the
// descriptor `_open` returns is an ordinary one (read, write, lseek, close
// take it).
#pragma once

#include "win/types.h"

#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_RANDOM 0x0010
#define _O_SEQUENTIAL 0x0020
#define _O_NOINHERIT 0x0080
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

KV_EXTERN_C
{
    // flags: the _O_ values above (text and binary mean the same here, the
    // access hints are accepted and ignored); others fail with EINVAL. mode,
    // read only with _O_CREAT: a new file is readable and writable by all as
    // the umask allows (0666 & ~umask), or read-only (0444 & ~umask) without
    // _S_IWRITE. The descriptor is closed on exec. -1 and errno on failure.
    KV_EXPORT INT _open(const char* path, INT flags, ...);
}
