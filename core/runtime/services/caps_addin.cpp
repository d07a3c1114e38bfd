// The capabilities add-in: an IMorToolAddIn without standard shapes and
// without Tools-menu entries, served through DllGetClassObject.
#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "win/com_object.h"
#include "win/module.h"
#include "win/sync.h"

#include <new>

namespace {

LONG g_live = 0;
LONG g_locks = 0;

// The filter libraries whose descriptions this add-in registers at each
// start-up (the core's shut-down empties the filter list).
// A bare name is looked up only in the suite's module folder; a library that
// is not there, or that exports no description entry, is passed over. The
// libraries stay loaded: the filter list keeps their descriptions until the
// core shuts down.
const char* const kFilterLibraries[] = {"iekmf40.dll", "iepack.dll"};

void RegisterFilterLibraries(IMorNotificationService* service)
{
    if (!service) return;
    // The filter libraries link the core library: a program that carries the
    // core in itself would get a second core with them.
    if (!GetModuleHandleA("KMF40.dll")) return;
    for (const char* name : kFilterLibraries) {
        HMODULE module = LoadLibraryA(name);
        if (!module) continue;
        auto entry = kvGetProc<KmfFilterInfoProc>(module, KMF_FILTER_INFO_ENTRY);
        if (!entry) continue;
        for (ULONG index = 0;; ++index) {
            IMorFilterInfo* info = nullptr;
            if (entry(index, &info) != S_OK || !info) break;
            service->RegisterFilter(info, nullptr);
            info->Release();
        }
    }
}

class CapsAddIn final : public KvComObject<CapsAddIn, KvIids<IMorToolAddIn, IID_IMorToolAddIn>> {
public:
    CapsAddIn() { InterlockedIncrement(&g_live); }
    ~CapsAddIn() { InterlockedDecrement(&g_live); }
    HRESULT STDMETHODCALLTYPE Init(IMorNotificationService* service, int* outValue, int* decline) override
    {
        if (outValue) *outValue = 0;
        if (decline) *decline = 0;
        RegisterFilterLibraries(service);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Done(IMorNotificationService*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetShortcutTable(IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateTools(IUnknown*, int* outValue) override
    {
        if (outValue) *outValue = 0;
        return S_FALSE;
    }
    int STDMETHODCALLTYPE GetStdShapeToolCount() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetStdShapeToolInfo(int, HBITMAP* bitmap, const char** name) override
    {
        if (bitmap) *bitmap = nullptr;
        if (name) *name = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetStdShapeIndex(int* index, REFCLSID) override
    {
        if (index) *index = -1;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE StartStdShapeCreateTool(IUnknown*, int, LONG_PTR, LONG_PTR, int* outValue) override
    {
        if (outValue) *outValue = 0;
        return E_INVALIDARG;
    }
    int STDMETHODCALLTYPE GetToolsMenuCount() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetToolsMenuInfo(int, const char** text, int* state) override
    {
        if (text) *text = nullptr;
        if (state) *state = 0;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE StartToolsMenu(int) override { return E_INVALIDARG; }
};

void LockServerCount(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_locks);
    else
        InterlockedDecrement(&g_locks);
}

class Factory final : public KvClassFactory<Factory, &LockServerCount> {
public:
    Factory() { InterlockedIncrement(&g_live); }
    ~Factory() { InterlockedDecrement(&g_live); }
    CapsAddIn* NewInstance() { return new (std::nothrow) CapsAddIn; }
};

} // namespace

KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_CapsAddIn) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new (std::nothrow) Factory, iid, out);
}

KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    return __atomic_load_n(&g_live, __ATOMIC_SEQ_CST) == 0 && __atomic_load_n(&g_locks, __ATOMIC_SEQ_CST) == 0
               ? S_OK
               : S_FALSE;
}

KV_EXTERN_C KV_EXPORT HRESULT DllRegisterServer()
{
    return S_OK;
}

KV_EXTERN_C KV_EXPORT HRESULT DllUnregisterServer()
{
    return S_OK;
}
