// The application's current style of a kind, asked for by the objects that
// take a style picked outside them (the text object's font and paragraph
// styles): tool event 432 through the document's tool host, which hands it
// to the application.
#include "kmf/internal/document/graphic_object.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/records/document.h"

HRESULT CGraphicObject::QueryStyleFromApplication(LONG kind, LONG* id)
{
    if (!id) return E_INVALIDARG;
    *id = -1;
    if (!m_pDocument) return E_UNEXPECTED;
    IMorDataTransfer* transfer = nullptr;
    IMorToolHost* host = nullptr;
    HRESULT hr = m_pDocument->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
    if (SUCCEEDED(hr) && transfer) hr = m_pDocument->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host));
    void* context = nullptr;
    if (SUCCEEDED(hr) && transfer && host) hr = transfer->CreateContextToDocument(&context);
    if (SUCCEEDED(hr) && transfer && host) {
        tagMORSTYLEQUERY query{sizeof query, 1, transfer, context, kind, -1};
        host->SendEvent(nullptr, DOCNOTIFY_STYLE_QUERY, &query);
        transfer->FreeTransferContext(context);
        *id = query.nAnswer;
        hr = *id == -1 ? S_FALSE : S_OK;
    } else if (SUCCEEDED(hr)) {
        hr = E_NOINTERFACE;
    }
    if (host) host->Release();
    if (transfer) transfer->Release();
    return hr;
}
