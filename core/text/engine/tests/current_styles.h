// The tools' side of the style question (tool event 432) for the engine
// tests: a tool host that answers with the ids it is given per kind, and a
// data transfer that only opens and frees the contexts the question carries.
#pragma once

#include "kmf/interfaces/data_transfer.h"
#include "kmf/records/document.h"
#include "null_interfaces.h"

#include <functional>
#include <map>
#include <vector>

namespace engine_test {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class ContextTransfer final : public IMorDataTransfer {
public:
    int open = 0;
    // Styles made for the open context: as a transfer context does, it
    // holds their one use until it is freed.
    IMorStyleTable* table = nullptr;
    std::vector<LONG> held;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP TransferRecord(void*, LONG_PTR, void*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateTransferContext(IUnknown*, IUnknown*, void**, int, int, int, int) override { return E_NOTIMPL; }
    STDMETHODIMP CreateContextToDocument(void** context) override
    {
        ++open;
        *context = &open;
        return S_OK;
    }
    STDMETHODIMP CreateContextFromDocument(IUnknown*, void**) override { return E_NOTIMPL; }
    STDMETHODIMP CreateMappedContextToDocument(void**) override { return E_NOTIMPL; }
    STDMETHODIMP FreeTransferContext(void* context) override
    {
        if (context == &open) --open;
        for (LONG id : held) table->ReleaseStyle(id);
        held.clear();
        return S_OK;
    }
    STDMETHODIMP SetTransferParameter(void*, int, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentRecord(void*, void**) override { return E_NOTIMPL; }
    STDMETHODIMP OpenImportFile(const void*, const char*, IUnknown*, tagMorImportJob*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OpenImportDataObject(const void*, IDataObject*, IUnknown*, tagMorImportJob*, FORMATETC*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RunImport(tagMorImportJob*, IUnknown*, IMorView*, const int*, const LONG_PTR*, int) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CloseImport(tagMorImportJob*) override { return E_NOTIMPL; }
    STDMETHODIMP OpenExportFile(REFCLSID, void*, const char*, IUnknown*, tagMorExportJob*, LONG_PTR, const void*,
                                BOOL) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OpenExportInterface(REFCLSID, void*, IUnknown*, IUnknown*, tagMorExportJob*, LONG_PTR, const void*,
                                     BOOL) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CloseExport(tagMorExportJob*) override { return E_NOTIMPL; }
    STDMETHODIMP CloseExportInterface(tagMorExportJob*) override { return E_NOTIMPL; }
    STDMETHODIMP CopyToClipboard(const tagMorClipboardOptions*) override { return E_NOTIMPL; }
    STDMETHODIMP CanPaste(IDataObject*) override { return E_NOTIMPL; }
    STDMETHODIMP Paste(IMorView*, IDataObject*, const POINT*, FORMATETC*, const tagMorClipboardOptions*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ImportIntoRect(const void*, const char*, IUnknown*, void*, const RECT*,
                                const tagMorImportJob*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Export(const char*, int, BOOL, HWND, const int*, const LONG_PTR*, int) override { return E_NOTIMPL; }
    STDMETHODIMP InsertFile(IMorView*, const char*, const POINT*, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Save(const char*, BOOL, const int*, const LONG_PTR*, int) override { return E_NOTIMPL; }
};
#pragma GCC diagnostic pop

// Answers the style question of a kind it has a maker for with a style
// made then (its use left with the question's context, as the application's
// pages make their answers); a kind without one stays -1, as when no tool
// answers.
class AnsweringHost final : public KmfNullToolHost {
public:
    std::map<LONG, std::function<LONG()>> answers;
    ContextTransfer* transfer = nullptr;
    LONG last = -1; // the last answer
    int asked = 0;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SendEvent(IUnknown*, int event, void* data) override
    {
        if (event != DOCNOTIFY_STYLE_QUERY || !data) return S_FALSE;
        auto* query = static_cast<tagMORSTYLEQUERY*>(data);
        ++asked;
        if (query->cbSize != sizeof *query || !query->pDataTransfer || !query->pContext) return S_FALSE;
        const auto it = answers.find(query->nKind);
        if (it != answers.end()) {
            query->nAnswer = last = it->second();
            if (transfer && last != -1) transfer->held.push_back(last);
        }
        return S_OK;
    }
};

// What a document hands out for the question: both or neither.
struct CurrentStyles {
    explicit CurrentStyles(IMorStyleTable* table)
    {
        transfer.table = table;
        host.transfer = &transfer;
    }
    AnsweringHost host;
    ContextTransfer transfer;
};

} // namespace engine_test
