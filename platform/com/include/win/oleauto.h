// OLE strings (BSTR): UTF-16 text preceded by its length in bytes (32 bits)
// and followed by a zero character that the length does not count. A BSTR may
// hold zero characters; NULL is the empty string to every function here.
#pragma once

#include "win/guid.h"
#include "win/types.h"

#define KV_COM_API KV_EXPORT

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

KV_EXTERN_C
{
    // A copy of a zero-terminated text; NULL for NULL text.
    KV_COM_API BSTR WINAPI SysAllocString(const OLECHAR* psz);
    // cch characters from strIn (zeroed characters when strIn is NULL).
    KV_COM_API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
    // len bytes from psz (zeroed bytes when psz is NULL), then a zero character.
    KV_COM_API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len);
    // Replace *pbstr with a new copy; the source may lie inside *pbstr. FALSE when
    // out of memory (then *pbstr is unchanged).
    KV_COM_API INT WINAPI SysReAllocString(BSTR * pbstr, const OLECHAR* psz);
    KV_COM_API INT WINAPI SysReAllocStringLen(BSTR * pbstr, const OLECHAR* psz, UINT len);
    KV_COM_API void WINAPI SysFreeString(BSTR bstrString);
    KV_COM_API UINT WINAPI SysStringLen(BSTR pbstr);
    KV_COM_API UINT WINAPI SysStringByteLen(BSTR bstr);
}
