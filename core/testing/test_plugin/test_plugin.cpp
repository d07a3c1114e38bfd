// A tool plug-in for the loader's tests: one add-in with two standard shapes
// and one Tools-menu entry. KTP_ACCEPT_BUILD is the only core build it
// accepts; with KTP_DECLINE its add-in asks not to be kept.
#include "kmf/runtime/tool_addins.h"
#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"
#include "test_plugin.h"
#include "win/com_object.h"

#include <new>

namespace {

// The add-in and the exports write here, and KtpTestGetState hands out its address, so a test sees
// later changes without asking again.
KtpTestState g_state;

class TestAddIn final : public KvComObject<TestAddIn, KvIids<IMorToolAddIn, IID_IMorToolAddIn>> {
public:
    // Paired with the destructor, this keeps liveObjects at the number of existing add-ins, which
    // DllCanUnloadNow reads.
    TestAddIn() { ++g_state.liveObjects; }
    ~TestAddIn() { --g_state.liveObjects; }
    STDMETHODIMP Init(IMorNotificationService*, int*, int* decline) override
    {
        ++g_state.initCalls;
        *decline = KTP_DECLINE;
        return S_OK;
    }
    STDMETHODIMP Done(IMorNotificationService*) override
    {
        ++g_state.doneCalls;
        return S_OK;
    }
    STDMETHODIMP SetShortcutTable(IUnknown*) override { return S_OK; }
    STDMETHODIMP CreateTools(IUnknown*, int* out) override
    {
        // Adds to the caller's value instead of setting it: 5 becomes 105, so what was there
        // before stays visible.
        if (out) *out += 100;
        return S_OK;
    }
    STDMETHODIMP_(int) GetStdShapeToolCount() override { return 2; }
    STDMETHODIMP GetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name) override
    {
        if (index < 0 || index > 1) return E_INVALIDARG;
        if (bitmap) *bitmap = nullptr;
        if (name) *name = index == 0 ? "plug-in shape 0" : "plug-in shape 1";
        return S_OK;
    }
    STDMETHODIMP GetStdShapeIndex(int* index, REFCLSID shape) override
    {
        if (shape == CLSID_KtpTestShape0) {
            *index = 0;
            return S_OK;
        }
        if (shape == CLSID_KtpTestShape1) {
            *index = 1;
            return S_OK;
        }
        // An unknown shape leaves *index unwritten, and S_FALSE still passes SUCCEEDED, so a
        // caller has to compare with S_OK before using the index.
        return S_FALSE;
    }
    STDMETHODIMP StartStdShapeCreateTool(IUnknown*, int index, LONG_PTR, LONG_PTR, int* out) override
    {
        // The answer carries the index, so starting shape 1 gives 1001 and a test can tell which
        // shape was started.
        if (out) *out = 1000 + index;
        return S_OK;
    }
    STDMETHODIMP_(int) GetToolsMenuCount() override { return 1; }
    STDMETHODIMP GetToolsMenuInfo(int index, const char** text, int* state) override
    {
        if (index != 0) return E_INVALIDARG;
        *text = "plug-in entry";
        *state = 0;
        return S_OK;
    }
    STDMETHODIMP StartToolsMenu(int index) override
    {
        g_state.lastMenu = index;
        return S_OK;
    }
};

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object, so the counts are constants and Release never deletes it.
    // References to it don't enter liveObjects and so don't hold back DllCanUnloadNow.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The nothrow form yields null when memory runs out, so no bad_alloc leaves this COM
        // method.
        return KvQueryNewObject(new (std::nothrow) TestAddIn, riid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

int Fill(CLSID* clsids, int capacity)
{
    // A null array asks for the number of classes, whatever the capacity. With an array, the
    // result is the number written: 0 for capacity 0, otherwise 1.
    if (!clsids) return 1;
    if (capacity <= 0) return 0;
    clsids[0] = CLSID_KtpTestAddIn;
    return 1;
}

} // namespace

extern "C" KV_EXPORT int KtpVerifyCoreVersion(int major, int minor, int build, int revision)
{
    // All four parts must match exactly; a newer build is refused just like an older one.
    return major == 4 && minor == 0 && build == KTP_ACCEPT_BUILD && revision == 2;
}

extern "C" KV_EXPORT int KtpGetPluginObjectBuilder(CLSID* clsids, int capacity)
{
    return Fill(clsids, capacity);
}

extern "C" KV_EXPORT int KtpGetPluginObject(CLSID* clsids, int capacity, int noApplication)
{
    // Stored before Fill runs, so a call that only asks for the count also overwrites the last
    // value.
    g_state.lastNoApplication = noApplication;
    return Fill(clsids, capacity);
}

extern "C" KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out)
{
    *out = nullptr;
    if (clsid != CLSID_KtpTestAddIn) return CLASS_E_CLASSNOTAVAILABLE;
    // The caller gets the factory here, not an add-in; CreateInstance makes those.
    return g_factory.QueryInterface(riid, out);
}

extern "C" KV_EXPORT HRESULT DllCanUnloadNow()
{
    return g_state.liveObjects ? S_FALSE : S_OK;
}

extern "C" KV_EXPORT KtpTestState* KtpTestGetState()
{
    return &g_state;
}
