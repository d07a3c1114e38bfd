// Defaults of the neighbouring services that start-up and the global
// services call (see neighbours.h). Weak, so that the owning part's
// definition wins once it is linked into the library.
#include "neighbours.h"

#include "kmf_guids.h"
#include "kmf_neighbours.h"
#include "kmf_runtime.h"
#include "win/thread.h"

// Lets the library run without its neighbouring parts: add-in loading passes through to a loader
// if one is linked, and several hooks do nothing. Tool events are resolved to a tool host and
// handed to the main thread, the document variant first asking the document for that host. Help
// requests go to the stock notification service instead.
#define KMF_DEFAULT KV_EXTERN_C __attribute__((weak))

KMF_DEFAULT HRESULT toolInfraInit()
{
    // An unlinked weak function has a null address, so its absence counts as success.
    return LoadToolAddIns ? LoadToolAddIns() : S_OK;
}

KMF_DEFAULT void toolInfraDone()
{
    if (UnloadToolAddIns) UnloadToolAddIns();
}

KMF_DEFAULT void filterMgrDone() {}

KMF_DEFAULT void LoadSystemLayerNames() {}

KMF_DEFAULT void UninstallPalettes() {}

namespace {

struct EventCall {
    IMorToolHost* host;
    IUnknown* sender;
    int event;
    void* data;
};

// Runs as the callback of SendThreadCall, with the EventCall passed as an integer; DispatchEvent's
// result travels back as the LONG.
LONG RunEvent(ULONG_PTR object, ULONG_PTR)
{
    auto* call = reinterpret_cast<EventCall*>(object);
    return call->host->DispatchEvent(call->sender, call->event, call->data);
}

}  // namespace

KMF_DEFAULT HRESULT KmfToolSendEvent(IUnknown* host, IUnknown* sender, int event, void* data)
{
    if (!host) return S_FALSE;
    IMorToolHost* toolHost = nullptr;
    if (FAILED(host->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&toolHost))) || !toolHost)
        return E_NOINTERFACE;
    EventCall call{toolHost, sender, event, data};
    LONG result = E_FAIL;
    if (!SendThreadCall(KmfGetMainThreadId(), RunEvent, &result, reinterpret_cast<ULONG_PTR>(&call), 0))
        result = E_FAIL;
    toolHost->Release();
    return result;
}

KMF_DEFAULT HRESULT KmfToolSendEventToDocument(IUnknown* document, IUnknown* sender, int event, void* data)
{
    if (!document) return E_INVALIDARG;
    IUnknown* host = nullptr;
    // The reference is kept as IUnknown because KmfToolSendEvent queries the interface again; this
    // one is released after the send.
    if (FAILED(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) || !host)
        return E_NOINTERFACE;
    const HRESULT hr = KmfToolSendEvent(host, sender, event, data);
    host->Release();
    return hr;
}

KMF_DEFAULT HRESULT uiNotifyAppHelp(int code, void* record)
{
    // Accepts codes 400 to 599 on the main thread only; 399 or 600 gives E_UNEXPECTED before the
    // service is fetched.
    if (GetCurrentThreadId() != KmfGetMainThreadId() || code < 400 || code > 599) return E_UNEXPECTED;
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return E_FAIL;
    const HRESULT hr = service->Notify(nullptr, code, record);
    service->Release();
    return hr;
}
