// The capabilities add-in: an IMorToolAddIn without standard shapes and
// without Tools-menu entries, served through DllGetClassObject.
#include "kmf_tooladdin.h"
#include "win/sync.h"

#include <new>

namespace {

// Counts the CapsAddIn and Factory objects that exist: their constructors raise it and their
// destructors lower it. DllCanUnloadNow reads it, so a new COM class in this module must do the
// same, or the library could be unloaded under a live object.
LONG g_live = 0;
// Counts outstanding LockServer(TRUE) calls, which keep the module loaded even when no object
// exists.
LONG g_locks = 0;

class CapsAddIn final : public IMorToolAddIn {
public:
    CapsAddIn() { InterlockedIncrement(&g_live); }
    ~CapsAddIn() { InterlockedDecrement(&g_live); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        // Both interface ids yield the same pointer, which keeps the object's COM identity stable.
        if (iid == IID_IUnknown || iid == IID_IMorToolAddIn) {
            *out = static_cast<IMorToolAddIn*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        // The count was copied to a local first because refs_ is gone after the delete; the return
        // below must not touch a member.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Init(IMorNotificationService*, int* outValue, int* decline) override
    {
        // Each out pointer may be null, so it is tested before it is written.
        if (outValue) *outValue = 0;
        if (decline) *decline = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Done(IMorNotificationService*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetShortcutTable(IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateTools(IUnknown*, int* outValue) override
    {
        if (outValue) *outValue = 0;
        // S_FALSE is a success code: SUCCEEDED() accepts it, and only a comparison with S_OK tells
        // that no tool was made.
        return S_FALSE;
    }
    int STDMETHODCALLTYPE GetStdShapeToolCount() override { return 0; }
    // With a shape count of 0 no index is in range, so every call fails, with the outputs cleared
    // first.
    HRESULT STDMETHODCALLTYPE GetStdShapeToolInfo(int, HBITMAP* bitmap, const char** name) override
    {
        if (bitmap) *bitmap = nullptr;
        if (name) *name = nullptr;
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE GetStdShapeIndex(int* index, REFCLSID) override
    {
        // -1 can't be mistaken for a valid index, whereas 0 could.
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

private:
    // Starts at 0, not 1, so whoever creates the object must take a reference before any call that
    // may release it.
    LONG refs_ = 0;
};

class Factory final : public IClassFactory {
public:
    Factory() { InterlockedIncrement(&g_live); }
    ~Factory() { InterlockedDecrement(&g_live); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The nothrow form turns a failed allocation into an HRESULT; an exception must not cross
        // the COM boundary.
        auto* addIn = new (std::nothrow) CapsAddIn;
        if (!addIn) return E_OUTOFMEMORY;
        // Holds the object during the query. On success refs_ goes 0, 1, 2 and back to 1, the
        // caller's reference; for an unsupported iid it goes 0, 1, 0, and Release deletes the
        // object.
        addIn->AddRef();
        const HRESULT hr = addIn->QueryInterface(iid, out);
        addIn->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }

private:
    LONG refs_ = 0;
};

}  // namespace

// Each successful call hands out a new Factory rather than a shared one, using the same guard
// reference as CreateInstance. The class id is checked before anything is allocated.
KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_CapsAddIn) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) Factory;
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    // Both counts must be zero. The atomic loads match the interlocked updates made on other
    // threads.
    return __atomic_load_n(&g_live, __ATOMIC_SEQ_CST) == 0 && __atomic_load_n(&g_locks, __ATOMIC_SEQ_CST) == 0
               ? S_OK
               : S_FALSE;
}

// Reports success without registering anything.
KV_EXTERN_C KV_EXPORT HRESULT DllRegisterServer()
{
    return S_OK;
}

KV_EXTERN_C KV_EXPORT HRESULT DllUnregisterServer()
{
    return S_OK;
}
