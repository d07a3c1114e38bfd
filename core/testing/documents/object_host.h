// What an object sees of its document when a test makes it without a
// model: a document that hands out a style table and a tool host, a tool
// host that records the events it is sent, and the sender that makes tool
// events reach a host on the calling thread (the tests run without the
// library's main thread). Nothing here asserts (fuzz targets use it too).
#pragma once

#include <vector>

#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "null_interfaces.h"

namespace test_docs {

// Keeps the number of every event it is sent.
class EventHost final : public KmfNullToolHost {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorToolHost) {
            *out = static_cast<IMorToolHost*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SendEvent(IUnknown*, int event, void*) override
    {
        events.push_back(event);
        return S_OK;
    }

    std::vector<int> events;
};

// A document of a style table and, when set, a tool host; the test owns
// both.
class StyleDocument final : public KmfNullDocument {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDocument) {
            *out = static_cast<IMorDocument*>(this);
            return S_OK;
        }
        if (iid == IID_IMorToolHost && host) {
            *out = host;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        *out = styles;
        if (!styles) return E_FAIL;
        styles->AddRef();
        return S_OK;
    }

    IMorStyleTable* styles = nullptr;
    IMorToolHost* host = nullptr;
};

// A tool event handed straight to the host's SendEvent; S_FALSE for a sender
// that is no tool host.
inline HRESULT DirectToolSend(IUnknown* host, IUnknown* sender, int event, void* data)
{
    IMorToolHost* tools = nullptr;
    if (!host || FAILED(host->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&tools)))) return S_FALSE;
    const HRESULT hr = tools->SendEvent(sender, event, data);
    tools->Release();
    return hr;
}

// The document's tool host, then DirectToolSend; E_INVALIDARG without a
// document, E_NOINTERFACE for one without a tool host.
inline HRESULT DirectToolSendToDocument(IUnknown* document, IUnknown* sender, int event, void* data)
{
    if (!document) return E_INVALIDARG;
    IUnknown* host = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) || !host)
        return E_NOINTERFACE;
    const HRESULT hr = DirectToolSend(host, sender, event, data);
    host->Release();
    return hr;
}

// The neighbour services with tool events sent directly, and nothing else.
inline void InstallDirectToolSend()
{
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.KmfToolSendEvent = &DirectToolSend;
    services.KmfToolSendEventToDocument = &DirectToolSendToDocument;
    KmfInstallNeighbourServices(&services);
}

} // namespace test_docs
