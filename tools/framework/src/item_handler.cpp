// The item handlers' base: references counted, never deleting.
#include "ktools/item_handler.h"

#include "kmf/guids.h"
#include "win/interlocked.h"

// Passes the UI manager's item calls on to OnItemChanged, Execute and GetValue, which a derived
// handler supplies, and answers the COM identity and counting calls itself.
CItemHandlerBase::CItemHandlerBase() : m_cRef(0) {}

CItemHandlerBase::~CItemHandlerBase() = default;

STDMETHODIMP CItemHandlerBase::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    // Both interfaces yield the same pointer, so comparing identities through IUnknown works.
    if (iid == IID_IUnknown || iid == IID_IMorUIItemHandler) {
        *out = static_cast<IMorUIItemHandler*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CItemHandlerBase::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CItemHandlerBase::Release()
{
    // Reaching zero destroys nothing: the owner must outlive every user, as CMainTool does by
    // unregistering its embedded handler first.
    return static_cast<ULONG>(InterlockedDecrement(&m_cRef));
}

STDMETHODIMP CItemHandlerBase::OnItemState(int group, int item, DWORD state)
{
    return OnItemChanged(group, item, state);
}

STDMETHODIMP CItemHandlerBase::OnItemExecute(int group, int item, LONG_PTR data)
{
    return Execute(group, item, data);
}

STDMETHODIMP CItemHandlerBase::OnItemQuery(int group, int item, LONG_PTR value)
{
    return GetValue(group, item, value);
}
