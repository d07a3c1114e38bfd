// FormatMessageA.
#pragma once

#include "win/types.h"

#include <cstdarg>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define KV_FORMAT_MAX_FIELD 4096

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(p, s) (static_cast<WORD>((static_cast<WORD>(s) << 10) | static_cast<WORD>(p)))
#define PRIMARYLANGID(l) (static_cast<WORD>(l) & 0x3ff)
#define SUBLANGID(l) (static_cast<WORD>(l) >> 10)

KV_EXTERN_C
{
    // Inserts %1..%99, each with an optional printf conversion between '!'
    // ("%1!d!", "%2!08lX!", "%3!I64u!"; default "!s!"; no floating point), and
    // the escapes %0 (end, no newline), %n (line break "\r\n"), %%, %., %!, %space.
    // Message texts come from translators: a width or precision above
    // KV_FORMAT_MAX_FIELD counts as KV_FORMAT_MAX_FIELD, and an insert whose
    // width or precision is '*' gives nothing.
    // Arguments: a va_list*, or with FORMAT_MESSAGE_ARGUMENT_ARRAY an array of
    // DWORD_PTR values cast to va_list*. With a width of
    // FORMAT_MESSAGE_MAX_WIDTH_MASK the source's own line breaks become blanks;
    // other widths do not wrap lines (as width 0).
    // FORMAT_MESSAGE_ALLOCATE_BUFFER: lpBuffer is a LPSTR* receiving a LocalAlloc
    // block (free with LocalFree); nSize is then the minimum to allocate.
    // FORMAT_MESSAGE_FROM_SYSTEM knows the ERROR_* codes of the layer (English
    // texts ending in "\r\n") and HRESULT_FROM_WIN32 of them; unknown ids fail with
    // ERROR_MR_MID_NOT_FOUND. FROM_HMODULE message tables are not available.
    // Returns the characters stored without the NUL; 0 on failure
    // (ERROR_INSUFFICIENT_BUFFER when nSize is too small).
    KV_EXPORT DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                          LPSTR lpBuffer, DWORD nSize, va_list * Arguments);
}
