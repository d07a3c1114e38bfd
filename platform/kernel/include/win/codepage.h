// Code pages and 8-bit string helpers.
//
// The ANSI and OEM code pages are UTF-8 (CP_ACP = CP_OEMCP = CP_UTF8); the
// charset code pages (874, 932, 936, 949, 950, 1250-1258, 437, 850, 866, ...)
// convert through iconv. No best-fit mapping is done: a character that the
// target code page lacks is an error unless the caller allows a default
// character (see WideCharToMultiByte).
#pragma once

#include "win/types.h"

#include <string>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

using LPCCH = const CHAR*;
using LPCWCH = const WCHAR*;

KV_EXTERN_C
{
    // cbMultiByte -1: up to and including the NUL. cchWideChar 0: returns the size
    // needed. Too small a buffer: 0 with ERROR_INSUFFICIENT_BUFFER. Invalid input
    // becomes U+FFFD, or with MB_ERR_INVALID_CHARS fails with
    // ERROR_NO_UNICODE_TRANSLATION.
    KV_EXPORT int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                             LPWSTR lpWideCharStr, int cchWideChar);
    // A character the code page cannot represent (or an unpaired surrogate) fails
    // with ERROR_NO_UNICODE_TRANSLATION unless lpDefaultChar or lpUsedDefaultChar
    // is given: then it becomes *lpDefaultChar (default '?') and
    // *lpUsedDefaultChar is set. For CP_UTF8/CP_UTF7 both pointers must be NULL
    // (ERROR_INVALID_PARAMETER); unpaired surrogates become U+FFFD there unless
    // WC_ERR_INVALID_CHARS.
    KV_EXPORT int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                             LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                             LPBOOL lpUsedDefaultChar);
    KV_EXPORT BOOL WINAPI IsValidCodePage(UINT CodePage);
    KV_EXPORT UINT WINAPI GetACP();   // 65001
    KV_EXPORT UINT WINAPI GetOEMCP(); // 65001
    // FALSE: UTF-8 has no lead bytes in the DBCS sense.
    KV_EXPORT BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);

    // Case mapping of ASCII and of the Latin, Greek and Cyrillic letters of
    // UTF-8 text, in place. When HIWORD(lpsz) is 0, lpsz is a single character
    // and the mapped character is returned the same way.
    KV_EXPORT LPSTR WINAPI CharUpperA(LPSTR lpsz);
    KV_EXPORT LPSTR WINAPI CharLowerA(LPSTR lpsz);
    KV_EXPORT DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
    KV_EXPORT DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
    // Step over one UTF-8 character; CharNextA stays on the terminating NUL.
    KV_EXPORT LPSTR WINAPI CharNextA(LPCSTR lpsz);
    KV_EXPORT LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
    KV_EXPORT BOOL WINAPI IsCharAlphaA(CHAR ch);
    KV_EXPORT BOOL WINAPI IsCharAlphaNumericA(CHAR ch);
    KV_EXPORT BOOL WINAPI IsCharUpperA(CHAR ch);
    KV_EXPORT BOOL WINAPI IsCharLowerA(CHAR ch);

    // lstrcmpA orders like a word sort: letters compare case-insensitively first,
    // lower case before upper case on a tie. lstrcmpiA ignores case. Both return
    // <0, 0 or >0; NULL sorts before any string.
    KV_EXPORT int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
    KV_EXPORT int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
    KV_EXPORT int WINAPI lstrlenA(LPCSTR lpString); // NULL: 0
    // Copies at most iMaxLength-1 bytes and always terminates; never splits a
    // UTF-8 character.
    KV_EXPORT LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
    KV_EXPORT LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
    KV_EXPORT LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
    KV_EXPORT int WINAPI lstrlenW(LPCWSTR lpString);

    // The OEM code page is the ANSI one (UTF-8): these copy (in place when the
    // buffers are the same).
    KV_EXPORT BOOL WINAPI CharToOemA(LPCSTR pSrc, LPSTR pDst);
    KV_EXPORT BOOL WINAPI OemToCharA(LPCSTR pSrc, LPSTR pDst);
    KV_EXPORT BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
    KV_EXPORT BOOL WINAPI OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength);
}

// UTF-16 <-> UTF-8 for the layer's own use; invalid input becomes U+FFFD.
// length -1: up to the NUL.
KV_EXPORT std::string kvWideToUtf8(LPCWSTR text, int length = -1);
KV_EXPORT std::u16string kvUtf8ToWide(LPCSTR text, int length = -1);
// Case-folded UTF-8 (the CharLowerA mapping), for case-insensitive keys.
KV_EXPORT std::string kvFoldCase(const char* text);
