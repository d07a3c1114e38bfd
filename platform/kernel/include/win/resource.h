// Resources of modules.
//
// A resource library is an ordinary shared object of the suite that exports
// one function, KvGetResourceDirectory, returning a read-only directory of
// its resources. The resource compiler (kvrc) generates that directory from a
// resource script; the functions below read it. A module without the function
// has no resources (ERROR_RESOURCE_DATA_NOT_FOUND).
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
//
// Every entry and every string block is checked against its size before it
// is read: a damaged directory gives an error, never a read past the data.
#pragma once

#include "win/types.h"
#include "win/errors.h"
#include "win/format.h" // MAKELANGID and the LANG_ values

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

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815
#endif
#ifndef ERROR_RESOURCE_ENUM_USER_STOP
#define ERROR_RESOURCE_ENUM_USER_STOP 15106
#endif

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
    DWORD reserved;
    const KvResourceEntry* entries;
};

using KvGetResourceDirectoryFn = const KvResourceDirectory* (*)();

using ENUMRESNAMEPROCA = BOOL(CALLBACK*)(HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam);

KV_EXTERN_C {
// Module handles are those of LoadLibraryA/GetModuleHandleA; NULL is the
// program. A name or type is a MAKEINTRESOURCE number, "#<number>" or a name
// (ignoring case).
//
// Languages: the exact language, then the primary language with
// SUBLANG_NEUTRAL, then LANG_NEUTRAL, then English (United States), the
// suite's own language, then any language of the resource. FindResourceA
// and LoadStringA ask for LANG_NEUTRAL. LoadStringA chooses the language of
// the whole block of 16 strings, as Win32 does.
KV_EXPORT HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
KV_EXPORT HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
// The data of a found resource; hResInfo must come from FindResource* on the
// same module (else NULL and ERROR_INVALID_HANDLE).
KV_EXPORT HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
KV_EXPORT LPVOID WINAPI LockResource(HGLOBAL hResData);
KV_EXPORT DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
KV_EXPORT BOOL WINAPI FreeResource(HGLOBAL hResData); // nothing to free: FALSE
// Copies at most nBufferMax - 1 bytes of string uID and a terminator, never
// cutting a UTF-8 character (so a cut text can be up to 3 bytes shorter than
// nBufferMax - 1: a caller that grows its buffer until the text fits should
// treat a result above nBufferMax - 5 as possibly cut); returns the bytes
// copied. nBufferMax 0: lpBuffer is a const char** that receives the string
// in place (terminated), the result is its length. A missing string gives 0
// with ERROR_RESOURCE_NAME_NOT_FOUND and an empty buffer.
KV_EXPORT int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax);
// Each name of the type once, in directory order. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the type has none, with
// ERROR_RESOURCE_ENUM_USER_STOP when the callback returned FALSE.
KV_EXPORT BOOL WINAPI EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc,
                                         LONG_PTR lParam);
}
