// The registry: a tree of keys with typed values under three roots.
//
// Backed by one SQLite database per user ($XDG_CONFIG_HOME/kavren/registry.db,
// or ~/.config/kavren/registry.db; KAVREN_REGISTRY names another file). Every
// write is one transaction, so several processes of the suite may write at
// once. Key and value names are compared case-insensitively and keep the case
// they were created with; key paths are separated by '\'. Text is UTF-8.
//
// Key handles are looked up in a table: a closed or unknown handle gives
// ERROR_INVALID_HANDLE, a handle whose key was deleted gives ERROR_KEY_DELETED.
// A database that cannot be opened or read gives ERROR_CANTOPEN, ERROR_BADDB or
// ERROR_REGISTRY_CORRUPT. All functions are thread-safe.
#pragma once

#include "win/types.h"

#define KV_REGISTRY_API KV_EXPORT

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;

// Predefined roots: the Win32 values, sign-extended to pointer width.
#define KV_PREDEFINED_HKEY(v)                                                                                          \
    (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(v)))))
#define HKEY_CLASSES_ROOT KV_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER KV_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE KV_PREDEFINED_HKEY(0x80000002u)

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Generic access rights (shared with other objects of the layer).
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000u
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000u
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_READ
#define STANDARD_RIGHTS_READ READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_WRITE
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_EXECUTE
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#endif
#ifndef STANDARD_RIGHTS_ALL
#define STANDARD_RIGHTS_ALL 0x001F0000u
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000u
#endif
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#endif

// Key access rights.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
#define KEY_ALL_ACCESS                                                                                                 \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |            \
      KEY_NOTIFY | KEY_CREATE_LINK) &                                                                                  \
     ~SYNCHRONIZE)

// Options and dispositions of RegCreateKeyExA. Volatile keys are kept like
// non-volatile ones.
#define REG_OPTION_RESERVED 0x0000u
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u
#define REG_OPTION_CREATE_LINK 0x0002u
#define REG_OPTION_BACKUP_RESTORE 0x0004u
#define REG_OPTION_OPEN_LINK 0x0008u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

KV_EXTERN_C
{
    KV_REGISTRY_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                                 PHKEY phkResult);
    KV_REGISTRY_API LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
    KV_REGISTRY_API LSTATUS WINAPI RegCreateKeyExA(
        HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
        const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
    KV_REGISTRY_API LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
    KV_REGISTRY_API LSTATUS WINAPI RegCloseKey(HKEY hKey);
    KV_REGISTRY_API LSTATUS WINAPI RegFlushKey(HKEY hKey);

    KV_REGISTRY_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                                    LPBYTE lpData, LPDWORD lpcbData);
    KV_REGISTRY_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                                  const BYTE* lpData, DWORD cbData);
    // The default value of a subkey, as text.
    KV_REGISTRY_API LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, LPLONG lpcbData);
    KV_REGISTRY_API LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
    KV_REGISTRY_API LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

    // Subkeys enumerate in case-insensitive name order, values in the order they
    // were first set.
    KV_REGISTRY_API LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
    KV_REGISTRY_API LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                                 LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                                 FILETIME * lpftLastWriteTime);
    KV_REGISTRY_API LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                                 LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
    KV_REGISTRY_API LSTATUS WINAPI RegQueryInfoKeyA(
        HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
        LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
        LPDWORD lpcbSecurityDescriptor, FILETIME * lpftLastWriteTime);

    // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
    KV_REGISTRY_API LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
    // Deletes a key with all its subkeys and values; with a null subkey, empties hKey.
    KV_REGISTRY_API LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
}
