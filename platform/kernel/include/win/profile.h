// Private-profile (INI) files.
//
// Section names, keys and values are matched case-insensitively with their
// leading and trailing blanks trimmed; values are returned trimmed, with one
// pair of enclosing quotes removed. Lines starting with ';' are comments and
// are kept on rewrite. Every change rewrites the file through a temporary
// file in the same folder and a rename, so a reader sees the old or the new
// file, never a half-written one; writers (threads and processes) take turns
// on an advisory lock of the folder, so no update is lost. A file name without a folder part (or any
// relative name) is taken in the per-user profile folder, kvProfileFolder().
#pragma once

#include "win/types.h"

KV_EXTERN_C
{
    // lpAppName NULL: the section names; lpKeyName NULL: the keys of the section;
    // both as a list of NUL-terminated names ending with an extra NUL. Returns the
    // characters copied without the final NUL; on truncation of a list it returns
    // nSize - 2, of a value nSize - 1 (last error ERROR_MORE_DATA). A missing key
    // gives lpDefault (NULL = "") with its trailing blanks removed.
    KV_EXPORT DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                    LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
    // Decimal (optionally signed) or 0x-hex leading digits; a missing key gives
    // nDefault, a value without digits 0.
    KV_EXPORT UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
    // lpString NULL deletes the key, lpKeyName NULL deletes the whole section.
    KV_EXPORT BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                     LPCSTR lpFileName);
    KV_EXPORT DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
    // "key=value" entries of a section as a double-NUL list.
    KV_EXPORT DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                                     LPCSTR lpFileName);
    // Replaces a section's entries by the double-NUL list of "key=value" strings.
    KV_EXPORT BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);

    // The system's profile: "win.ini" in the profile folder, read and
    // written as above. Its MAPI entry of section MAIL, when the file does not
    // set it, tells whether simple mail is installed (kvSimpleMailInstalled).
    KV_EXPORT UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
    KV_EXPORT DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                             LPSTR lpReturnedString, DWORD nSize);
    KV_EXPORT BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
}

// 1 when simple mail works here: the mail module "MAPI32.DLL" is in the
// module folder and the desktop's mail program (xdg-email) is on the PATH.
KV_EXPORT UINT kvSimpleMailInstalled();

// $XDG_CONFIG_HOME/kavren (default ~/.config/kavren, see win/xdg.h), without
// trailing '/'; KAVREN_PROFILE_DIR overrides it (tests). Empty when there is
// no such folder (no usable $HOME): relative names then read as missing files
// and writes to them fail with ERROR_PATH_NOT_FOUND.
KV_EXPORT const char* kvProfileFolder();
