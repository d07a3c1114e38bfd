// OLE strings (BSTR): UTF-16 text preceded by its length in bytes (32 bits)
// and followed by a zero character that the length does not count. A BSTR may
// hold zero characters; NULL is the empty string to every function here.
#pragma once

#include "win/guid.h"
#include "win/types.h"
#include "win/unknwn.h"

#include <string>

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

// UTF-8 text of a BSTR (NULL gives ""), and a new BSTR of UTF-8 text (NULL
// when out of memory).
KV_COM_API std::string kvBstrToUtf8(BSTR text);
KV_COM_API BSTR kvBstrFromUtf8(const char* text);

// ---- automation --------------------------------------------------------------------------------------------
// IDispatch and the records its calls carry. A variant holds the types the
// suite's automation passes; others are VT_EMPTY to it.
using VARTYPE = unsigned short;
using DISPID = LONG;
enum {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_LPSTR = 30,
    VT_ARRAY = 0x2000,
    // The variant points at the caller's value, which the callee may change
    // (an out value): copying or clearing it never touches what it points at.
    VT_BYREF = 0x4000
};
#define VARIANT_TRUE short(-1)
#define VARIANT_FALSE short(0)
struct IDispatch;

// Arrays of automation: cDims bounds (the last varies fastest in the block);
// the suite's automation passes arrays of BSTR (FADF_BSTR) only.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
#define FADF_BSTR 0x0100u
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;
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
        SAFEARRAY* parray;
        short* piVal;
        LONG* plVal;
        short* pboolVal;
        BSTR* pbstrVal;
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
#define DISP_E_TYPEMISMATCH KV_HR(0x80020005u)
#define DISP_E_NONAMEDARGS KV_HR(0x80020007u)
#define DISP_E_EXCEPTION KV_HR(0x80020009u)
#define DISP_E_BADPARAMCOUNT KV_HR(0x8002000Eu)
#define DISP_E_BADVARTYPE KV_HR(0x80020008u)
#define DISP_E_ARRAYISLOCKED KV_HR(0x8002000Du)
#define CO_E_SERVER_EXEC_FAILURE KV_HR(0x80080005u)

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

// What an automation object offers, for those that serve it to other
// processes (the session bus): one row per method, params in the dispatch
// map's VTS form (one VARTYPE byte per parameter), result VT_EMPTY for none.
// One VTS code of a params string as its variant type: the code's 0x40 bit
// marks a by-reference parameter (VTS_PI2 is VT_I2 | VT_BYREF).
inline VARTYPE kvVtsType(char code)
{
    const auto byte = VARTYPE(static_cast<unsigned char>(code));
    return (byte & 0x40u) ? VARTYPE(VT_BYREF | (byte & ~0x40u)) : byte;
}
struct KvDispatchEntry {
    DISPID id;
    const char* name;
    const char* params;
    VARTYPE result;
};
KV_GUID(IID_IKvDispatchMap, 0x6A1F3C20, 0x51B7, 0x4E0D, 0x9C, 0x2E, 0x7D, 0x41, 0x0B, 0x93, 0x5A, 0x16);
struct IKvDispatchMap : IUnknown {
    // The rows stay valid while the object lives.
    STDMETHOD(GetDispatchEntries)(const KvDispatchEntry** entries, UINT* count) PURE;
};

KV_EXTERN_C
{
    KV_COM_API void WINAPI VariantInit(VARIANT * pvarg);
    // Frees what the variant owns (string, array, interface) and empties it.
    KV_COM_API HRESULT WINAPI VariantClear(VARIANT * pvarg);
    // A deep copy (strings and arrays copied, interfaces referenced) into a
    // cleared destination.
    KV_COM_API HRESULT WINAPI VariantCopy(VARIANT * pvargDest, const VARIANT* pvargSrc);

    // Arrays of VT_BSTR (elements start NULL) or of fixed-size VT_I2, VT_I4,
    // VT_BOOL; other types give NULL. Bounds are checked on every access.
    KV_COM_API SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
    KV_COM_API SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
    KV_COM_API HRESULT WINAPI SafeArrayDestroy(SAFEARRAY * psa);
    KV_COM_API UINT WINAPI SafeArrayGetDim(SAFEARRAY * psa);
    KV_COM_API HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY * psa, VARTYPE * pvt);
    // nDim counts from 1.
    KV_COM_API HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY * psa, UINT nDim, LONG * plLbound);
    KV_COM_API HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY * psa, UINT nDim, LONG * plUbound);
    // One index per dimension. A BSTR element is copied in and out (the
    // caller frees what GetElement gives).
    KV_COM_API HRESULT WINAPI SafeArrayPutElement(SAFEARRAY * psa, LONG * rgIndices, void* pv);
    KV_COM_API HRESULT WINAPI SafeArrayGetElement(SAFEARRAY * psa, LONG * rgIndices, void* pv);
    KV_COM_API SAFEARRAY* WINAPI SafeArrayCopy(SAFEARRAY * psa);
}
