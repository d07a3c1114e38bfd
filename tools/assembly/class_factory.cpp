// CToolsClassFactory and the rows' lookup. The objects do not aggregate: an
// outer object asking for IUnknown gets a plain object.
#include "class_objects.h"

#include "ktools/module_hooks.h"
#include "win/interlocked.h"

#include <new>

namespace {

// Answers a class-object request by searching the rows for the CLSID and wrapping the found
// constructor in a heap-made factory, whose CreateInstance calls that constructor and asks the new
// object for the wanted interface. Factory and product both start at a count of 0, so the first
// successful QueryInterface takes the caller's reference, while a failed one leaves an object that
// nobody holds and that has to be ended on the spot. Each living factory is counted as a module
// object, which keeps CanUnloadToolLibrary at S_FALSE.
class CToolsClassFactory final : public IClassFactory {
public:
    CToolsClassFactory(const CLSID& clsid, ktools::ToolClassConstructor construct)
        : m_cRef(0), m_clsid(clsid), m_construct(construct)
    {
        ktools::CountModuleObject(true);
    }
    ~CToolsClassFactory() { ktools::CountModuleObject(false); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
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
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_cRef);
        // The result is taken from the local copy, because m_cRef is gone once the object has
        // deleted itself.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer && iid != IID_IUnknown) return E_NOINTERFACE;
        IUnknown* object = m_construct();
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        if (FAILED(hr)) {
            *out = nullptr;
            // Still at a count of 0: one reference taken and given back ends it.
            object->AddRef();
            object->Release();
        }
        return hr;
    }
    const CLSID& Clsid() const { return m_clsid; }

    STDMETHODIMP LockServer(BOOL lock) override
    {
        ktools::CountLibraryLock(lock != FALSE);
        return S_OK;
    }

private:
    LONG m_cRef;
    CLSID m_clsid;
    ktools::ToolClassConstructor m_construct;
};

} // namespace

namespace ktools {

HRESULT GetToolClassObject(const ToolClassRow* rows, int count, REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    const ToolClassRow* row = nullptr;
    // The search runs on after a match, so of two rows with one CLSID the later wins. A null table
    // finds nothing.
    for (int i = 0; rows && i < count; ++i)
        if (rows[i].clsid && *rows[i].clsid == clsid) row = &rows[i];
    if (!row || !row->construct) return CLASS_E_CLASSNOTAVAILABLE;
    if (iid != IID_IClassFactory) return E_FAIL;
    auto* factory = new (std::nothrow) CToolsClassFactory(clsid, row->construct);
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    if (FAILED(hr)) delete factory;
    return hr;
}

} // namespace ktools
