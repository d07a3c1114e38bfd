// GUID creation and text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "win/types.h"

#include <string>

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

#ifndef CO_E_CLASSSTRING
#define CO_E_CLASSSTRING KV_HR(0x800401F3u)
#endif
#ifndef CO_E_IIDSTRING
#define CO_E_IIDSTRING KV_HR(0x800401F4u)
#endif

KV_EXTERN_C
{
    // A random (version 4) GUID.
    KV_EXPORT HRESULT WINAPI CoCreateGuid(GUID * pguid);
    // Upper-case hex text with braces; returns 39 (characters with the NUL), or 0
    // when cchMax is below 39.
    KV_EXPORT int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
    // The braced form only (hex digits of either case, nothing around it):
    // malformed text gives CO_E_CLASSSTRING and CLSID_NULL; NULL text gives
    // CLSID_NULL and S_OK. ProgIDs are COM's business.
    KV_EXPORT HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
    // As CLSIDFromString; malformed text gives E_INVALIDARG.
    KV_EXPORT HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
}

// 8-bit forms. kvGuidToStringA returns 39 or 0 like StringFromGUID2;
// kvGuidFromStringA accepts the braced form only (FALSE, and *guid zeroed,
// for anything else).
KV_EXPORT int kvGuidToStringA(REFGUID guid, LPSTR text, int cchMax);
KV_EXPORT BOOL kvGuidFromStringA(LPCSTR text, GUID* guid);
KV_EXPORT std::string kvGuidToString(REFGUID guid);
