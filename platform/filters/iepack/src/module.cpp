// The module of iepack.dll as far as the metafile import filter needs it:
// the class object of the working filter and the registration entry that
// hands the filters' descriptions to the core's filter list.
#include "iepack_metafile.h"

#include "win/com_object.h"
#include "win/sync.h"

#include <new>

namespace {

LONG g_locks = 0;

class FilterFactory final : public KvComObject<FilterFactory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IMorFilter* filter = iepack::NewMetafileFilter();
        if (!filter) return E_OUTOFMEMORY;
        const HRESULT hr = filter->QueryInterface(iid, out);
        filter->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

} // namespace

IEPACK_API HRESULT IepackRegisterFilters(IMorNotificationService* service)
{
    return iepack::RegisterMetafileFilter(service);
}

KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kMetafileFilterClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new (std::nothrow) FilterFactory, iid, out);
}

KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    return __atomic_load_n(&g_locks, __ATOMIC_SEQ_CST) == 0 ? S_OK : S_FALSE;
}
