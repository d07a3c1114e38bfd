// KmfToolCreate: a new tool from the class-object table started on the
// document's tool host.
#include "kmf/exchange/tool_create.h"
#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/runtime/library.h"
#include "win/com.h"

HRESULT KmfToolCreate(REFCLSID clsid, const GUID* guid, IUnknown* document, void* initData, BOOL last)
{
    if (!document) return E_INVALIDARG;
    IMorToolHost* host = nullptr;
    HRESULT hr = document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host));
    if (FAILED(hr)) return hr;
    if (!host) return E_NOINTERFACE;
    IMorTool* tool = nullptr;
    hr = KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorTool, reinterpret_cast<void**>(&tool));
    if (SUCCEEDED(hr) && !tool) hr = E_NOINTERFACE;
    // No reference node: "after" at the head, "before" at the tail.
    if (SUCCEEDED(hr)) hr = host->StartTool(tool, guid, initData, nullptr, last == 0, nullptr);
    if (tool) tool->Release();
    host->Release();
    return hr;
}
