// KmfToolSendEvent and KmfToolSendEventToDocument: a tool event from any
// thread to the host's dispatch on the library's main thread.
#include "kmf/exchange/toolhost_install.h"
#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/runtime/library.h"

namespace kmf {

namespace {

// Packs the arguments of one SendEvent into the single pointer that fits a thread call. It lives
// on ToolSendEvent's stack, so the call must be finished before that function returns.
struct EventCall {
    IMorToolHost* host;
    IUnknown* sender;
    int event;
    void* data;
};

LONG RunEvent(ULONG_PTR object, ULONG_PTR)
{
    auto* call = reinterpret_cast<EventCall*>(object);
    return call->host->SendEvent(call->sender, call->event, call->data);
}

} // namespace

// Asks for IMorToolHost on the calling thread and holds that reference across the thread call, so
// the host outlives the dispatch. A null host is S_FALSE, meaning not handled, unlike the null
// document below.
HRESULT ToolSendEvent(IUnknown* host, IUnknown* sender, int event, void* data)
{
    if (!host) return S_FALSE;
    IMorToolHost* tools = nullptr;
    const HRESULT hr = host->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&tools));
    if (FAILED(hr) || !tools) return FAILED(hr) ? hr : E_NOINTERFACE;
    EventCall call{tools, sender, event, data};
    LONG result = E_FAIL;
    // If the call could not be delivered, E_FAIL replaces whatever result holds.
    if (!SendThreadCall(KmfGetMainThreadId(), RunEvent, &result, reinterpret_cast<ULONG_PTR>(&call), 0))
        result = E_FAIL;
    tools->Release();
    return result;
}

// The document itself answers for IMorToolHost; the reference obtained is released after the event
// has run.
HRESULT ToolSendEventToDocument(IUnknown* document, IUnknown* sender, int event, void* data)
{
    if (!document) return E_INVALIDARG;
    IUnknown* host = nullptr;
    const HRESULT hr = document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host));
    if (FAILED(hr) || !host) return FAILED(hr) ? hr : E_NOINTERFACE;
    const HRESULT result = ToolSendEvent(host, sender, event, data);
    host->Release();
    return result;
}

} // namespace kmf
