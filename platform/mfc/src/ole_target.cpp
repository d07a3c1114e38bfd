// Command targets handed to other components: the external count, the
// interfaces by IID, and automation through the dispatch map.
#include "ole_part.h"

#include "mfc/dispatch.h"
#include "mfc/msgmap.h"
#include "win/interlocked.h"
#include "win/oleauto.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace kvfx {
const AFX_DISPMAP_ENTRY* dispatchEntry(const AFX_DISPMAP* map, DISPID id);
bool coerceArgument(VARIANT& v, VARTYPE want);
} // namespace kvfx

namespace {

// The rows of the dispatch map, for servers that offer the object to other
// processes.
struct DispatchRowsPart final : kvfx::TargetPart<IKvDispatchMap> {
    explicit DispatchRowsPart(CCmdTarget* target) : TargetPart(target) {}
    STDMETHODIMP GetDispatchEntries(const KvDispatchEntry** entries, UINT* count) override
    {
        KV_PART_PROLOGUE();
        if (!entries || !count) return E_POINTER;
        *entries = kvfx::dispatchRows(m_target->GetDispatchMap(), count);
        return S_OK;
    }
};

// A VARIANT has no destructor, so the vector alone would leak the strings and interface references
// its elements hold. Invoke calls this on both ways out once arguments are copied.
void clearAll(std::vector<VARIANT>& args)
{
    for (VARIANT& v : args) VariantClear(&v);
}

} // namespace

// The automation face of a command target. EnableAutomation creates it and the target's destructor
// deletes it; the rows part is a member, so both interfaces live equally long.
struct KvDispatchPart final : kvfx::TargetPart<IDispatch> {
    explicit KvDispatchPart(CCmdTarget* target) : TargetPart(target), rows(target) {}

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    // Names compare without regard to case, as automation clients spell them.
    STDMETHODIMP GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override
    {
        KV_PART_PROLOGUE();
        if (riid != IID{}) return DISP_E_UNKNOWNINTERFACE;
        if ((count && !names) || (count && !ids)) return E_POINTER;
        UINT n = 0;
        const KvDispatchEntry* list = kvfx::dispatchRows(m_target->GetDispatchMap(), &n);
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            // Each id starts as unknown, so one unmatched name makes the whole call return
            // DISP_E_UNKNOWNNAME, while the ids that were found stay filled in.
            ids[i] = DISPID_UNKNOWN;
            const std::string name = kvBstrToUtf8(names[i]);
            // Only the first name is a member; the others would name its parameters.
            for (UINT k = 0; i == 0 && k < n; ++k)
                if (strcasecmp(list[k].name, name.c_str()) == 0) ids[i] = list[k].id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override
    {
        KV_PART_PROLOGUE();
        if (riid != IID{}) return DISP_E_UNKNOWNINTERFACE;
        // Done before the member and argument checks, so that those failures leave the caller an
        // empty result.
        if (result) VariantInit(result);
        const AFX_DISPMAP_ENTRY* entry = kvfx::dispatchEntry(m_target->GetDispatchMap(), id);
        // A call that asks for a property put alone is refused here.
        if (!entry || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        if (params && params->cNamedArgs) return DISP_E_NONAMEDARGS;
        // The parameter string holds one character for each argument, so its length is the count
        // the call must match exactly.
        const UINT want = UINT(std::strlen(entry->lpszParams));
        const UINT have = params ? params->cArgs : 0;
        if (want != have) return DISP_E_BADPARAMCOUNT;
        if (have && !params->rgvarg) return E_POINTER;
        // The arguments arrive last first.
        std::vector<VARIANT> args(want);
        // With two arguments, args[0] comes from rgvarg[1] and args[1] from rgvarg[0]. Coercion
        // works on copies, so the caller's values keep their types.
        for (UINT i = 0; i < want; ++i) {
            VariantInit(&args[i]);
            const bool ok = SUCCEEDED(VariantCopy(&args[i], &params->rgvarg[have - 1 - i])) &&
                            kvfx::coerceArgument(args[i], kvVtsType(entry->lpszParams[i]));
            if (!ok) {
                // Elements not reached yet are zeroed, which is VT_EMPTY, so clearing the whole
                // vector is valid here.
                clearAll(args);
                // Reported as an index into the caller's reversed array, not into args.
                if (argError) *argError = have - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
        }
        HRESULT hr = S_OK;
        try {
            hr = entry->pfn(m_target, args.data(), result);
        } catch (COleDispatchException* e) {
            if (exception) {
                std::memset(exception, 0, sizeof *exception);
                exception->wCode = e->m_wCode;
                exception->scode = e->m_scError;
                exception->dwHelpContext = e->m_dwHelpContext;
                exception->bstrDescription = kvBstrFromUtf8(e->m_strDescription);
            }
            // Deleted after its fields are copied out, since the handler that catches the
            // exception by pointer owns it.
            e->Delete();
            // The member may have stored a result before it threw.
            if (result) VariantClear(result);
            hr = DISP_E_EXCEPTION;
        }
        clearAll(args);
        return hr;
    }

    DispatchRowsPart rows;
};

CCmdTarget::~CCmdTarget()
{
    delete m_pDispatch;
}

ULONG CCmdTarget::ExternalAddRef()
{
    return ULONG(InterlockedIncrement(&m_dwRef));
}

ULONG CCmdTarget::ExternalRelease()
{
    // The count is kept in a local because OnFinalRelease deletes the object by default; no member
    // may be touched after that call.
    const LONG count = InterlockedDecrement(&m_dwRef);
    if (count == 0) OnFinalRelease();
    return ULONG(count);
}

HRESULT CCmdTarget::ExternalQueryInterface(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // GetInterface adds no reference; the AddRef below is the one the caller must release. On
    // failure the caller's pointer is set to null.
    IUnknown* found = GetInterface(iid);
    *ppv = found;
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

IUnknown* CCmdTarget::GetInterface(REFIID iid)
{
    // IUnknown and IDispatch give the same pointer, as COM requires one identity for an object.
    // Before EnableAutomation no interface is found at all.
    if (m_pDispatch && (iid == IID_IDispatch || iid == IID_IUnknown)) return m_pDispatch;
    if (m_pDispatch && iid == IID_IKvDispatchMap) return &m_pDispatch->rows;
    return nullptr;
}

void CCmdTarget::OnFinalRelease()
{
    delete this;
}

void CCmdTarget::EnableAutomation()
{
    // A second call keeps the existing part, so pointers already handed out stay valid.
    if (!m_pDispatch) m_pDispatch = new KvDispatchPart(this);
}

IDispatch* CCmdTarget::GetIDispatch(BOOL bAddRef)
{
    // Without bAddRef the pointer is borrowed and must not be released by the caller.
    if (m_pDispatch && bAddRef) m_pDispatch->AddRef();
    return m_pDispatch;
}
