// Dispatch maps: the rows of a map chain, argument conversion and the
// exceptions that automation methods raise to their callers.
#include "mfc/dispatch.h"

#include "mfc/app.h"
#include "win/com.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

// Serves automation from both ends. For objects, dispatchRows flattens a chain of dispatch maps
// into numbered rows and dispatchEntry turns a number back into its entry, so the two must walk
// the chain in the same order. For callers, COleDispatchDriver holds an IDispatch pointer, and its
// InvokeHelper packs variadic arguments into VARIANTs, calls Invoke and turns failures into
// exceptions thrown by pointer. coerceArgument fits a value to a declared type, which InvokeHelper
// uses for results.
COleDispatchException::COleDispatchException(LPCSTR description, UINT helpId, WORD code)
    : m_wCode(code), m_strDescription(description ? description : ""), m_dwHelpContext(helpId)
{}

void AfxThrowOleDispatchException(WORD wCode, LPCSTR lpszDescription, UINT nHelpID)
{
    throw new COleDispatchException(lpszDescription, nHelpID, wCode);
}

void AfxThrowOleDispatchException(WORD wCode, UINT nDescriptionID, UINT nHelpID)
{
    CString text;
    text.LoadString(nDescriptionID);
    // A help ID of UINT(-1) means none was given, and the description's ID then serves as the help
    // context too.
    throw new COleDispatchException(text, nHelpID == UINT(-1) ? nDescriptionID : nHelpID, wCode);
}

// The end of the chain: it has no base function and its only row is the terminator, so a walk
// stops here without finding anything.
const AFX_DISPMAP* CCmdTarget::GetThisDispatchMap()
{
    static const AFX_DISPMAP_ENTRY entries[] = {{nullptr, nullptr, VT_EMPTY, nullptr}};
    static const AFX_DISPMAP map = {nullptr, entries};
    return &map;
}

const AFX_DISPMAP* CCmdTarget::GetDispatchMap() const
{
    return GetThisDispatchMap();
}

namespace kvfx {

// Builds the rows of a map once and keeps them under the map's address, so the map and its strings
// must live as long as the program uses them.
const KvDispatchEntry* dispatchRows(const AFX_DISPMAP* map, UINT* count)
{
    static std::mutex mutex;
    static std::map<const AFX_DISPMAP*, std::vector<KvDispatchEntry>> rows;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = rows.find(map);
    if (it == rows.end()) {
        std::vector<KvDispatchEntry> list;
        // Goes from the derived class to its bases and numbers from 1. If the derived map has 2
        // rows, the first row of its base gets id 3.
        for (const AFX_DISPMAP* m = map; m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
            for (const AFX_DISPMAP_ENTRY* e = m->lpEntries; e && e->lpszName; ++e)
                list.push_back({DISPID(list.size() + 1), e->lpszName, e->lpszParams, e->vtResult});
        it = rows.emplace(map, std::move(list)).first;
    }
    *count = UINT(it->second.size());
    // The pointer stays valid after the lock is gone: later insertions do not move a std::map's
    // nodes, and a stored vector is not changed again.
    return it->second.data();
}

// The entry behind a row id of the chain.
const AFX_DISPMAP_ENTRY* dispatchEntry(const AFX_DISPMAP* map, DISPID id)
{
    // Counts as dispatchRows numbers, so id 3 finds that same base row. Zero, a negative id or one
    // past the last row gives nullptr.
    DISPID n = 0;
    for (const AFX_DISPMAP* m = map; m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        for (const AFX_DISPMAP_ENTRY* e = m->lpEntries; e && e->lpszName; ++e)
            if (++n == id) return e;
    return nullptr;
}

// v converted in place to the row's type; FALSE when it does not convert.
bool coerceArgument(VARIANT& v, VARTYPE want)
{
    if (want == VT_VARIANT) return true;
    // An out value must point at a value of exactly the member's type.
    if (want & VT_BYREF) return v.vt == want && v.piVal;
    const bool textual = want == VT_BSTR || want == VT_LPSTR;
    if (textual) {
        if (v.vt == VT_BSTR) return true;
        // An omitted string becomes a null BSTR, which by convention reads as an empty string.
        if (v.vt == VT_EMPTY) {
            v.vt = VT_BSTR;
            v.bstrVal = nullptr;
            return true;
        }
        return false;
    }
    // Numeric types meet in a LONG, so one switch reads the source and one chain writes the
    // target. Text is not parsed into a number.
    LONG value = 0;
    switch (v.vt) {
    case VT_I2: value = v.iVal; break;
    case VT_I4: value = v.lVal; break;
    case VT_BOOL: value = v.boolVal ? 1 : 0; break;
    case VT_EMPTY: value = 0; break;
    default: return false;
    }
    // Nothing needs freeing first, because the types accepted above own no memory. From here v
    // carries the new type tag, so after a FALSE the caller cannot go on with the old value.
    VariantInit(&v);
    v.vt = want;
    if (want == VT_I2) {
        // Refuses a value instead of cutting it: 40000 held as VT_I4 does not become a VT_I2.
        if (value < -32768 || value > 32767) return false;
        v.iVal = short(value);
    } else if (want == VT_BOOL) {
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (want == VT_I4) {
        v.lVal = value;
    } else {
        return false;
    }
    return true;
}

} // namespace kvfx

// ---- the client side ----------------------------------------------------------------------------------------------

COleDispatchDriver::~COleDispatchDriver()
{
    ReleaseDispatch();
}

BOOL COleDispatchDriver::CreateDispatch(LPCSTR lpszProgID, COleException* pError)
{
    BSTR name = kvBstrFromUtf8(lpszProgID);
    CLSID clsid{};
    // A null name is reported as lack of memory. SysFreeString accepts null, so the call below
    // needs no check.
    const HRESULT hr = name ? CLSIDFromProgID(name, &clsid) : E_OUTOFMEMORY;
    SysFreeString(name);
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    return CreateDispatch(clsid, pError);
}

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* pError)
{
    // The old object goes before the new one is made, so a failure leaves the driver empty.
    ReleaseDispatch();
    IDispatch* object = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(hr) || !object) {
        // A success code without an object must not be reported as success, hence E_UNEXPECTED.
        if (pError) pError->m_sc = FAILED(hr) ? hr : E_UNEXPECTED;
        return FALSE;
    }
    AttachDispatch(object, TRUE);
    return TRUE;
}

// Takes over the caller's reference when bAutoRelease is TRUE; no AddRef is made here.
void COleDispatchDriver::AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease)
{
    ReleaseDispatch();
    m_lpDispatch = lpDispatch;
    m_bAutoRelease = bAutoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch()
{
    LPDISPATCH out = m_lpDispatch;
    m_lpDispatch = nullptr;
    return out;
}

void COleDispatchDriver::ReleaseDispatch()
{
    if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
    m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet, const BYTE* pbParamInfo,
                                      ...)
{
    if (!m_lpDispatch) throw new COleException(E_UNEXPECTED);
    // pbParamInfo is a zero-terminated string with one type byte for each argument; null means no
    // arguments.
    const size_t count = pbParamInfo ? std::strlen(reinterpret_cast<const char*>(pbParamInfo)) : 0;
    std::vector<VARIANT> args(count);
    va_list list;
    va_start(list, pbParamInfo);
    bool ok = true;
    // DISPPARAMS holds the arguments last first.
    for (size_t i = 0; i < count; ++i) {
        // With 3 arguments, the first lands in args[2] and the last in args[0].
        VARIANT& v = args[count - 1 - i];
        VariantInit(&v);
        const VARTYPE type = kvVtsType(char(pbParamInfo[i]));
        if (type & VT_BYREF) {
            void* to = va_arg(list, void*);
            // The pointer stays the caller's: VariantClear frees nothing behind a VT_BYREF value,
            // so Invoke's results survive the cleanup.
            v.vt = type;
            if (type == (VT_BYREF | VT_I2))
                v.piVal = static_cast<short*>(to);
            else if (type == (VT_BYREF | VT_I4))
                v.plVal = static_cast<LONG*>(to);
            else if (type == (VT_BYREF | VT_BSTR))
                v.pbstrVal = static_cast<BSTR*>(to);
            else
                ok = false;
            ok = ok && to;
            continue;
        }
        switch (pbParamInfo[i]) {
        // Variadic calls promote short to int, so it must be read back as int.
        case VT_I2: v.vt = VT_I2, v.iVal = short(va_arg(list, int)); break;
        case VT_I4: v.vt = VT_I4, v.lVal = va_arg(list, LONG); break;
        case VT_BOOL: v.vt = VT_BOOL, v.boolVal = va_arg(list, int) ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_BSTR:
        case VT_LPSTR:
            v.vt = VT_BSTR;
            // The new BSTR belongs to args and is freed by clear.
            v.bstrVal = kvBstrFromUtf8(va_arg(list, const char*));
            ok = ok && v.bstrVal;
            break;
        case VT_VARIANT: {
            const VARIANT* from = va_arg(list, const VARIANT*);
            // A copy, so that clear does not free what the caller's VARIANT owns.
            ok = ok && from && SUCCEEDED(VariantCopy(&v, from));
            break;
        }
        default: ok = false;
        }
    }
    va_end(list);
    const auto clear = [&] {
        for (VARIANT& v : args) VariantClear(&v);
    };
    // Checked only after the loop, when the variants have been initialised and can be cleared
    // before the throw.
    if (!ok) {
        clear();
        throw new COleException(E_INVALIDARG);
    }
    DISPPARAMS params{args.data(), nullptr, UINT(count), 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argError = 0;
    const HRESULT hr = m_lpDispatch->Invoke(dwDispID, IID{}, 0, wFlags, &params, vtRet == VT_EMPTY ? nullptr : &result,
                                            &info, &argError);
    // The arguments are freed before the result is looked at, so none of the throws below leaks
    // them.
    clear();
    if (hr == DISP_E_EXCEPTION) {
        // The exception copies the description, so the strings in info, which this side owns after
        // DISP_E_EXCEPTION, can be freed before the throw.
        auto* e = new COleDispatchException(kvBstrToUtf8(info.bstrDescription).c_str(), info.dwHelpContext, info.wCode);
        e->m_scError = info.scode;
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        VariantClear(&result);
        throw e;
    }
    if (FAILED(hr)) {
        VariantClear(&result);
        throw new COleException(hr);
    }
    if (pvRet && vtRet != VT_EMPTY) {
        VARIANT& r = result;
        // A string result is not converted: a result of another type gives an empty CString.
        if (vtRet == VT_BSTR) {
            *static_cast<CString*>(pvRet) = r.vt == VT_BSTR ? CString(kvBstrToUtf8(r.bstrVal).c_str()) : CString();
        } else {
            if (!kvfx::coerceArgument(r, vtRet)) {
                VariantClear(&result);
                throw new COleException(DISP_E_TYPEMISMATCH);
            }
            if (vtRet == VT_I2)
                *static_cast<short*>(pvRet) = r.iVal;
            else if (vtRet == VT_BOOL)
                *static_cast<BOOL*>(pvRet) = r.boolVal ? TRUE : FALSE;
            else
                *static_cast<LONG*>(pvRet) = r.lVal;
        }
    }
    VariantClear(&result);
}
