// OLE strings (BSTR): UTF-16 text preceded by its length in bytes (32 bits)
// and followed by a zero character that the length does not count. A BSTR may
// hold zero characters; NULL is the empty string to every function here.
#pragma once

#include "win/guid.h"
#include "win/types.h"
#include "win/unknwn.h"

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

// ---- automation --------------------------------------------------------------------------------------------
// IDispatch and the records its calls carry. A variant holds the types the
// suite's automation passes; others are VT_EMPTY to it.
using VARTYPE = unsigned short;
using DISPID = LONG;
enum { VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R8 = 5, VT_BSTR = 8, VT_DISPATCH = 9, VT_BOOL = 11 };
struct IDispatch;
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        short iVal;
        double dblVal;
        short boolVal;
        BSTR bstrVal;
        IDispatch* pdispVal;
    };
};
using VARIANTARG = VARIANT;
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    HRESULT scode;
};
struct ITypeInfo;

#define DISPATCH_METHOD 0x1u
#define DISPATCH_PROPERTYGET 0x2u
#define DISPATCH_PROPERTYPUT 0x4u
#define DISPID_UNKNOWN (-1)
#define DISP_E_UNKNOWNINTERFACE KV_HR(0x80020001u)
#define DISP_E_MEMBERNOTFOUND KV_HR(0x80020003u)
#define DISP_E_UNKNOWNNAME KV_HR(0x80020006u)
#define DISP_E_BADINDEX KV_HR(0x8002000Bu)

KV_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** info) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, OLECHAR** names, UINT count, LCID locale, DISPID* ids) PURE;
    STDMETHOD(Invoke)
    (DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT* argError) PURE;
};
using LPDISPATCH = IDispatch*;
