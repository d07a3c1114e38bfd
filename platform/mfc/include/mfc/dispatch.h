// Dispatch maps: the methods a command target offers through IDispatch,
// one row each (external name, parameter types, result type, member). The
// ids count from 1 in the order of the rows. Each member is called through a
// thunk made for its exact signature; arguments are converted to the types
// the row states before the call.
//
// Parameter types are strings of VTS_* codes, one VARTYPE byte each.
// Members take short (VTS_I2), LONG (VTS_I4), BOOL (VTS_BOOL), LPCSTR
// (VTS_LPCSTR or VTS_BSTR: the text as UTF-8) or const VARIANT& (VTS_VARIANT)
// and return void, short, LONG, BOOL or BSTR (handed to the caller). Out
// values are by reference: short* (VTS_PI2), LONG* or BOOL* (VTS_PI4, the
// whole 32 bits) and BSTR* (VTS_PBSTR: the member frees the caller's string
// when it stores another).
#pragma once

#include "mfc/msgmap.h"
#include "win/oleauto.h"

#include <string>
#include <type_traits>
#include <utility>

#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_BSTR "\x08"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_LPCSTR "\x1E"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PBSTR "\x48"

// A failure an automation method reports to its caller: Invoke answers
// DISP_E_EXCEPTION with the code and description in the EXCEPINFO.
class KV_MFC_API COleDispatchException {
public:
    COleDispatchException(LPCSTR description, UINT helpId, WORD code);
    void Delete() { delete this; }

    WORD m_wCode;
    SCODE m_scError = 0;
    CString m_strDescription;
    DWORD m_dwHelpContext;
};
// Throws a new COleDispatchException (caught by the dispatch map's Invoke).
[[noreturn]] KV_MFC_API void AfxThrowOleDispatchException(WORD wCode, LPCSTR lpszDescription, UINT nHelpID = 0);
// The description is string nDescriptionID of the resource handle.
[[noreturn]] KV_MFC_API void AfxThrowOleDispatchException(WORD wCode, UINT nDescriptionID, UINT nHelpID = UINT(-1));

namespace kvfx {

using DispCall = HRESULT (*)(CCmdTarget* target, VARIANT* args, VARIANT* result);

// The i-th argument, already of the row's type, as the member's type.
template <class T>
T dispArg(VARIANT& v, std::string& text)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, VARIANT>) {
        (void)text;
        return v;
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        text = kvBstrToUtf8(v.bstrVal);
        return text.c_str();
    } else if constexpr (std::is_same_v<U, BSTR>) {
        (void)text;
        return v.bstrVal;
    } else if constexpr (std::is_same_v<U, short*>) {
        (void)text;
        return v.piVal;
    } else if constexpr (std::is_same_v<U, LONG*>) {
        (void)text;
        return v.plVal;
    } else if constexpr (std::is_same_v<U, BSTR*>) {
        (void)text;
        return v.pbstrVal;
    } else {
        static_assert(std::is_integral_v<U>, "an automation argument of an unsupported type");
        (void)text;
        return U(v.vt == VT_I2 ? v.iVal : v.vt == VT_BOOL ? (v.boolVal ? 1 : 0) : v.lVal);
    }
}

// The result stored as the row's result type.
template <class R>
void dispResult(R value, VARTYPE vt, VARIANT* result)
{
    if (!result) {
        if constexpr (std::is_same_v<R, BSTR>) SysFreeString(value);
        return;
    }
    VariantInit(result);
    if constexpr (std::is_same_v<R, BSTR>) {
        result->vt = VT_BSTR;
        result->bstrVal = value;
        (void)vt;
    } else {
        static_assert(std::is_integral_v<R>, "an automation result of an unsupported type");
        result->vt = vt;
        if (vt == VT_I2)
            result->iVal = short(value);
        else if (vt == VT_BOOL)
            result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        else
            result->lVal = LONG(value);
    }
}

template <auto Member>
struct DispThunk;

template <class C, class R, class... A, R (C::*Member)(A...)>
struct DispThunk<Member> {
    template <size_t... I>
    static HRESULT invoke(C* target, VARIANT* args, VARTYPE vt, VARIANT* result, std::index_sequence<I...>)
    {
        [[maybe_unused]] std::string texts[sizeof...(A) + 1];
        if constexpr (std::is_void_v<R>) {
            (target->*Member)(dispArg<A>(args[I], texts[I])...);
            if (result) VariantInit(result);
        } else {
            dispResult<R>((target->*Member)(dispArg<A>(args[I], texts[I])...), vt, result);
        }
        return S_OK;
    }
    template <VARTYPE Vt>
    static HRESULT call(CCmdTarget* target, VARIANT* args, VARIANT* result)
    {
        return invoke(static_cast<C*>(target), args, Vt, result, std::index_sequence_for<A...>{});
    }
};

} // namespace kvfx

struct AFX_DISPMAP_ENTRY {
    const char* lpszName;
    const char* lpszParams;
    VARTYPE vtResult;
    kvfx::DispCall pfn;
};
struct AFX_DISPMAP {
    const AFX_DISPMAP* (*pfnGetBaseMap)();
    const AFX_DISPMAP_ENTRY* lpEntries;
};

namespace kvfx {
// The rows of a map chain, most derived first, ids from 1 (built once per map).
KV_MFC_API const KvDispatchEntry* dispatchRows(const AFX_DISPMAP* map, UINT* count);
} // namespace kvfx

#define DECLARE_DISPATCH_MAP()                                                                                         \
public:                                                                                                                \
    static const AFX_DISPMAP* GetThisDispatchMap();                                                                    \
    const AFX_DISPMAP* GetDispatchMap() const override;                                                                \
                                                                                                                       \
private:

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                                                        \
    const AFX_DISPMAP* theClass::GetDispatchMap() const                                                                \
    {                                                                                                                  \
        return GetThisDispatchMap();                                                                                   \
    }                                                                                                                  \
    const AFX_DISPMAP* theClass::GetThisDispatchMap()                                                                  \
    {                                                                                                                  \
        using ThisClass = theClass;                                                                                    \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_DISPMAP_ENTRY entries[] = {
#define END_DISPATCH_MAP()                                                                                             \
    {                                                                                                                  \
        nullptr, nullptr, VT_EMPTY, nullptr                                                                            \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_DISPMAP map = {&TheBaseClass::GetThisDispatchMap, entries};                                       \
    return &map;                                                                                                       \
    }

#define DISP_FUNCTION(theClass, szExternalName, pfnMember, vtRetVal, vtsParams)                                        \
    {szExternalName, vtsParams, VARTYPE(vtRetVal),                                                                     \
     &kvfx::DispThunk<&ThisClass::pfnMember>::template call<VARTYPE(vtRetVal)>},

// A failed call that carries no exception information of the server.
class KV_MFC_API COleException {
public:
    explicit COleException(SCODE sc) : m_sc(sc) {}
    void Delete() { delete this; }
    SCODE m_sc;
};

// The client side: an automation object (usually of another process) and
// calls on it by dispatch id.
class KV_MFC_API COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    ~COleDispatchDriver();
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

    // CoCreateInstance of the ProgID's class (any context); pError, when
    // given, receives the failure's code.
    BOOL CreateDispatch(LPCSTR lpszProgID, COleException* pError = nullptr);
    BOOL CreateDispatch(REFCLSID clsid, COleException* pError = nullptr);
    void AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease = TRUE);
    LPDISPATCH DetachDispatch();
    void ReleaseDispatch();

    // pbParamInfo: VTS_* codes of the arguments that follow (short and BOOL
    // as int, LONG, LPCSTR for VTS_BSTR and VTS_LPCSTR, const VARIANT* for
    // VTS_VARIANT; short*, LONG* and BSTR* for the by-reference codes, which
    // receive the server's out values). pvRet: short*, LONG*, BOOL* or CString* by vtRet.
    // Throws COleDispatchException* when the server raised one, else
    // COleException* for any other failure.
    void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo, ...);

    LPDISPATCH m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};
