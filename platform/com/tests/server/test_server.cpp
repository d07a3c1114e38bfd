// KvTestServer.dll: one class, counted so that DllCanUnloadNow tells the truth.

#include "test_server.h"
#include "win/com_object.h"

#include <atomic>
#include <new>

namespace {

// Raised in the constructors and lowered in the destructors, so a factory still held keeps the
// module loaded even without objects.
std::atomic<long> g_live{0}; // objects and factories
std::atomic<long> g_locks{0};

class TestObject final : public KvComObject<TestObject, KvIids<IKvTestValue, IID_IKvTestValue>> {
public:
    TestObject() { ++g_live; }
    ~TestObject() { --g_live; }
    LONG STDMETHODCALLTYPE Value() override { return kKvTestValue; }
};

void LockServerCount(BOOL lock)
{
    g_locks += lock ? 1 : -1;
}

class Factory final : public KvClassFactory<Factory, &LockServerCount> {
public:
    Factory() { ++g_live; }
    ~Factory() { --g_live; }
    // The nothrow form gives null when memory runs out, so no exception crosses the COM boundary.
    TestObject* NewInstance() { return new (std::nothrow) TestObject; }
};

} // namespace

extern "C" KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(clsid == CLSID_KvTestObject)) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new (std::nothrow) Factory, riid, ppv);
}

extern "C" KV_EXPORT HRESULT DllCanUnloadNow()
{
    // Both counts must be zero: a locked server without objects still answers S_FALSE.
    return g_live == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
