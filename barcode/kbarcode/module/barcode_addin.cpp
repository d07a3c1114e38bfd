// The tool add-in and the class factory of the bar-code plug-in.
#include "barcode_addin.h"

#include "barcode_tool.h"
#include "plugin_entry.h"

#include "barcode/ui/kbarcode_ids.h"

#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/runtime/interface_ptr.h"
#include "win/commctrl.h"
#include "win/interlocked.h"

#include <new>

// ---- IUnknown of the add-in: the module state, not the resources -------------------------------

STDMETHODIMP CToolAddInImpl::QueryInterface(REFIID iid, void** out)
{
    CPluginEntry entry(false);
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMorToolAddIn) {
        *out = static_cast<IMorToolAddIn*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CToolAddInImpl::AddRef()
{
    CPluginEntry entry(false);
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CToolAddInImpl::Release()
{
    CPluginEntry entry(false);
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// ---- the add-in ----------------------------------------------------------------------------------

CBarCodeAddIn::CBarCodeAddIn()
{
    DllLockModule(TRUE);
}

CBarCodeAddIn::~CBarCodeAddIn()
{
    DllLockModule(FALSE);
}

STDMETHODIMP CBarCodeAddIn::Init(IMorNotificationService*, int*, int* decline)
{
    CPluginEntry entry;
    if (decline) *decline = 0;
    return S_OK;
}

STDMETHODIMP CBarCodeAddIn::Done(IMorNotificationService*)
{
    CPluginEntry entry;
    return S_OK;
}

STDMETHODIMP CBarCodeAddIn::SetShortcutTable(IUnknown*)
{
    CPluginEntry entry;
    return S_OK;
}

// No permanent tools; the out value is the host's and stays as it is.
STDMETHODIMP CBarCodeAddIn::CreateTools(IUnknown*, int*)
{
    CPluginEntry entry;
    return S_OK;
}

STDMETHODIMP_(int) CBarCodeAddIn::GetStdShapeToolCount()
{
    CPluginEntry entry;
    return 1;
}

STDMETHODIMP CBarCodeAddIn::GetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name)
{
    CPluginEntry entry;
    if (index != 0) return E_INVALIDARG;
    if (bitmap) *bitmap = CreateMappedBitmap(AfxGetResourceHandle(), IDB_SETTINGS, 0, nullptr, 0);
    if (name) *name = nullptr;
    return S_OK;
}

// The bar code is not an object class of its own: no shape of the core's
// classes is this add-in's.
STDMETHODIMP CBarCodeAddIn::GetStdShapeIndex(int*, REFCLSID)
{
    CPluginEntry entry;
    return S_FALSE;
}

// The out word cannot hold the host's list node on 64 bits and is left alone,
// as the tools add-in leaves it.
STDMETHODIMP CBarCodeAddIn::StartStdShapeCreateTool(IUnknown* host, int index, LONG_PTR position, LONG_PTR after, int*)
{
    CPluginEntry entry;
    if (index != 0) return E_INVALIDARG;
    CInterfacePtr<IMorToolHost, IID_IMorToolHost> toolHost;
    if (!host || FAILED(toolHost = host) || !toolHost) return E_NOINTERFACE;
    auto* tool = new (std::nothrow) CBarCodeTool;
    if (!tool) return E_OUTOFMEMORY;
    tool->AddRef();
    const HRESULT hr = toolHost->StartTool(tool, &GUID_NULL, nullptr, reinterpret_cast<void*>(position),
                                           static_cast<BOOL>(after), nullptr);
    tool->Release();
    return hr;
}

STDMETHODIMP_(int) CBarCodeAddIn::GetToolsMenuCount()
{
    CPluginEntry entry;
    return 0;
}

STDMETHODIMP CBarCodeAddIn::GetToolsMenuInfo(int, const char**, int*)
{
    CPluginEntry entry;
    return E_INVALIDARG;
}

STDMETHODIMP CBarCodeAddIn::StartToolsMenu(int)
{
    CPluginEntry entry;
    return E_INVALIDARG;
}

// ---- the class factory -----------------------------------------------------------------------------

CBarCodeClassFactory::CBarCodeClassFactory(REFCLSID clsid) : m_cRef(0), m_clsid(clsid)
{
    DllLockModule(TRUE);
}

CBarCodeClassFactory::~CBarCodeClassFactory()
{
    DllLockModule(FALSE);
}

STDMETHODIMP CBarCodeClassFactory::QueryInterface(REFIID iid, void** out)
{
    CPluginEntry entry;
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CBarCodeClassFactory::AddRef()
{
    CPluginEntry entry;
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CBarCodeClassFactory::Release()
{
    CPluginEntry entry;
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// An outer object asking for IUnknown gets a plain add-in: the add-in does
// not aggregate.
STDMETHODIMP CBarCodeClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    CPluginEntry entry;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer && iid != IID_IUnknown) return E_NOINTERFACE;
    if (m_clsid != CLSID_BarCodeAddIn) return E_OUTOFMEMORY;
    auto* addIn = new (std::nothrow) CBarCodeAddIn;
    if (!addIn) return E_OUTOFMEMORY;
    const HRESULT hr = addIn->QueryInterface(iid, out);
    if (FAILED(hr)) delete addIn;
    return hr;
}

STDMETHODIMP CBarCodeClassFactory::LockServer(BOOL lock)
{
    CPluginEntry entry;
    DllLockServer(lock);
    return S_OK;
}
