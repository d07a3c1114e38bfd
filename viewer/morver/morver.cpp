// MorVer.dll: the suite's version for the About boxes, as text
// (KmfGetVersionInfoString) and as the version object of CLSID_MorVersion.
#include "kmf/guids.h"
#include "kmf/interfaces/version.h"
#include "win/com_object.h"
#include "win/types.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#ifndef KV_SUITE_VERSION
#define KV_SUITE_VERSION "4.0"
#endif
#ifndef KV_SUITE_BUILD
#define KV_SUITE_BUILD "0001"
#endif

namespace {

std::atomic<long> g_live{0}; // objects and factories
std::atomic<long> g_locks{0};

class VersionObject final : public KvComObject<VersionObject, KvIids<IMorVersionInfo, IID_IMorVersionInfo>> {
public:
    VersionObject() { ++g_live; }
    ~VersionObject() { --g_live; }
    STDMETHODIMP GetVersion(int* major, int* minor) override
    {
        if (!major || !minor) return E_POINTER;
        // "4.0": the number before the dot and the one after it.
        char* end = nullptr;
        *major = int(std::strtol(KV_SUITE_VERSION, &end, 10));
        *minor = end && *end == '.' ? int(std::strtol(end + 1, nullptr, 10)) : 0;
        return S_OK;
    }
    STDMETHODIMP GetBuild(char* buffer, int size) override
    {
        if (!buffer || size <= 0) return E_INVALIDARG;
        const int n = std::snprintf(buffer, size_t(size), "%s", KV_SUITE_BUILD);
        return n >= 0 && n < size ? S_OK : S_FALSE;
    }
};

void lockServer(BOOL lock)
{
    g_locks += lock ? 1 : -1;
}

class Factory final : public KvClassFactory<Factory, &lockServer> {
public:
    Factory() { ++g_live; }
    ~Factory() { --g_live; }
    VersionObject* NewInstance() { return new (std::nothrow) VersionObject; }
};

} // namespace

// Fills the buffer with the version and returns 0; 1 when it does not fit.
extern "C" KV_EXPORT int WINAPI KmfGetVersionInfoString(char* buffer, int size)
{
    if (!buffer || size <= 0) return 1;
    const int n = std::snprintf(buffer, size_t(size), "%s", KV_SUITE_VERSION);
    return n >= 0 && n < size ? 0 : 1;
}

extern "C" KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(clsid == CLSID_MorVersion)) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new (std::nothrow) Factory, riid, ppv);
}

extern "C" KV_EXPORT HRESULT DllCanUnloadNow()
{
    return g_live == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
