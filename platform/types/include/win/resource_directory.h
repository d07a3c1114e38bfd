// The directory of a resource library. Header-only: the libraries
// themselves link nothing of the layer.
//
// A resource library is an ordinary shared object of the suite that exports
// one function, KvGetResourceDirectory, returning a read-only directory of
// its resources. The resource compiler (kvrc) generates that directory from a
// resource script; the kernel's resource functions (win/resource.h) read it.
//
// Types keep the Win32 numbering. The data of each resource has a layout of
// our own, described at the type:
//
// RT_STRING: strings in blocks of 16, block id = (string id >> 4) + 1, slot =
//   string id & 15. A block is 16 slots in order, each
//     u16 length (little endian, in bytes, without the terminator)
//     length bytes of UTF-8 text (the platform's ANSI code page)
//     one 0 byte
//   so that a string read in place is a C string. A slot of length 0 is a
//   missing string (as in Win32, an empty string cannot be told from none).
// RT_RCDATA and types given by name: the bytes as the script gives them.
#pragma once

#include "win/types.h"

// Win32 resource ids: a number in the low word of a name pointer.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_FONTDIR MAKEINTRESOURCEA(7)
#define RT_FONT MAKEINTRESOURCEA(8)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEA(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_DLGINIT MAKEINTRESOURCEA(240)
#define RT_TOOLBAR MAKEINTRESOURCEA(241)

// The directory a resource library hands out.
#define KV_RESOURCE_MAGIC 0x5352564Bu // "KVRS"
#define KV_RESOURCE_VERSION 1u
#define KV_RESOURCE_DIRECTORY_FUNCTION "KvGetResourceDirectory"

// One resource. A type or name is a number when its text is null, else the
// text (upper case, as the compiler stores it; compared ignoring case).
struct KvResourceEntry {
    const char* typeName;
    const char* name;
    WORD type;
    WORD id;
    LANGID language;
    WORD reserved;
    DWORD size;
    const void* data;
};

struct KvResourceDirectory {
    DWORD magic;   // KV_RESOURCE_MAGIC
    DWORD version; // KV_RESOURCE_VERSION
    DWORD count;
    // The library's own language (a language pack's), a LANGID in the low
    // word; 0 when the library names none (libraries built before it was
    // written hold 0 here).
    DWORD language;
    const KvResourceEntry* entries;
};

using KvGetResourceDirectoryFn = const KvResourceDirectory* (*)();
