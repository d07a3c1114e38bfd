// Command targets handed to other components: the external count, the
// interfaces by IID, and automation with an empty dispatch map.
#include "ole_part.h"

#include "mfc/msgmap.h"
#include "win/interlocked.h"
#include "win/oleauto.h"

struct KvDispatchPart final : kvfx::TargetPart<IDispatch> {
    explicit KvDispatchPart(CCmdTarget* target) : TargetPart(target) {}

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override
    {
        if (riid != IID{}) return DISP_E_UNKNOWNINTERFACE;
        if ((count && !names) || (count && !ids)) return E_POINTER;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return count ? DISP_E_UNKNOWNNAME : S_OK;
    }
    STDMETHODIMP Invoke(DISPID, REFIID riid, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (riid != IID{}) return DISP_E_UNKNOWNINTERFACE;
        if (result) result->vt = VT_EMPTY;
        return DISP_E_MEMBERNOTFOUND;
    }
};

CCmdTarget::~CCmdTarget()
{
    delete m_pDispatch;
}

ULONG CCmdTarget::ExternalAddRef()
{
    return ULONG(InterlockedIncrement(&m_dwRef));
}

ULONG CCmdTarget::ExternalRelease()
{
    const LONG count = InterlockedDecrement(&m_dwRef);
    if (count == 0) OnFinalRelease();
    return ULONG(count);
}

HRESULT CCmdTarget::ExternalQueryInterface(REFIID iid, void** ppv)
{
    if (!ppv) return E_POINTER;
    IUnknown* found = GetInterface(iid);
    *ppv = found;
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    return S_OK;
}

IUnknown* CCmdTarget::GetInterface(REFIID iid)
{
    if (m_pDispatch && (iid == IID_IDispatch || iid == IID_IUnknown)) return m_pDispatch;
    return nullptr;
}

void CCmdTarget::OnFinalRelease()
{
    delete this;
}

void CCmdTarget::EnableAutomation()
{
    if (!m_pDispatch) m_pDispatch = new KvDispatchPart(this);
}

IDispatch* CCmdTarget::GetIDispatch(BOOL bAddRef)
{
    if (m_pDispatch && bAddRef) m_pDispatch->AddRef();
    return m_pDispatch;
}
