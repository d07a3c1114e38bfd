// The entry points of the tool plug-in: the core's version check, the class
// ids it registers and creates, and the COM exports of the add-in's class.
#include "barcode_addin.h"
#include "plugin_entry.h"

#include "kmf/guids.h"
#include "kmf/runtime/tool_addins.h"

#include <new>

namespace {

int PluginClassIds(CLSID* ids, int count)
{
    if (!ids) return 1;
    if (count < 1) return 0;
    ids[0] = CLSID_BarCodeAddIn;
    return 1;
}

} // namespace

// Only the core this plug-in was made for gets its objects.
extern "C" KV_EXPORT int KtpVerifyCoreVersion(int major, int minor, int build, int revision)
{
    CPluginEntry entry(false);
    return major == KMF_CORE_VERSION_MAJOR && minor == KMF_CORE_VERSION_MINOR && build == KMF_CORE_VERSION_BUILD &&
                   revision == KMF_CORE_VERSION_REVISION
               ? 1
               : 0;
}

extern "C" KV_EXPORT int KtpGetPluginObjectBuilder(CLSID* ids, int count)
{
    CPluginEntry entry;
    return PluginClassIds(ids, count);
}

// Without the drawing application no add-in is offered.
extern "C" KV_EXPORT int KtpGetPluginObject(CLSID* ids, int count, int outsideDrawingApp)
{
    CPluginEntry entry;
    if (outsideDrawingApp) return 0;
    return PluginClassIds(ids, count);
}

extern "C" KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    CPluginEntry entry;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_BarCodeAddIn) return CLASS_E_CLASSNOTAVAILABLE;
    if (iid != IID_IClassFactory) return E_FAIL;
    auto* factory = new (std::nothrow) CBarCodeClassFactory(clsid);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    if (FAILED(hr)) delete factory;
    return hr;
}

extern "C" KV_EXPORT HRESULT DllCanUnloadNow()
{
    CPluginEntry entry;
    return BarCodeCanUnloadNow();
}

// The core finds the plug-in by its file: nothing goes to the registry.
extern "C" KV_EXPORT HRESULT DllRegisterServer()
{
    CPluginEntry entry;
    return S_OK;
}

extern "C" KV_EXPORT HRESULT DllUnregisterServer()
{
    CPluginEntry entry;
    return S_OK;
}
