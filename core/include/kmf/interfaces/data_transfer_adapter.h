// A data transfer that lends a record writer or reader the one or two slots
// it needs (the current record, the record transfer) and answers
// E_NOTIMPL for everything else: the named-view list, the document walks and
// tests hand such adapters to code that takes an IMorDataTransfer. It lives
// on its user's frame: AddRef and Release count nothing.
#pragma once

// The interface id its QueryInterface answers.
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "win/com_object.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Gives each slot that IMorDataTransfer adds to IUnknown a body that returns E_NOTIMPL at once, so
// a derived class overrides only the slots its caller will use. The bodies share no state and need
// no order of calls: they read no argument, write no output and take no reference. A caller must
// therefore test the result before it uses an out parameter. Since the interface's slots are pure
// virtual, one added there leaves the derived adapters abstract until it gets a body here or in
// each of them.
class KmfDataTransferAdapter
    : public KvUncounted<KmfDataTransferAdapter, KvIids<IMorDataTransfer, IID_IMorDataTransfer>> {
public:
    // A derived class that overrides this receives the record, the caller's value and the context
    // pointer just as the sender passed them; this body forwards nothing.
    STDMETHODIMP TransferRecord(void* record, LONG_PTR value, void* context) override { return E_NOTIMPL; }
    // The context pointer is left as the caller had it, not set to null, and no reference to the
    // receiver is kept.
    STDMETHODIMP CreateTransferContext(IUnknown* receiver, IUnknown* styles, void** context, int keepMap,
                                       int fetchStyles, int renumber, int builtIn) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CreateContextToDocument(void** context) override { return E_NOTIMPL; }
    STDMETHODIMP CreateContextFromDocument(IUnknown* receiver, void** context) override { return E_NOTIMPL; }
    STDMETHODIMP CreateMappedContextToDocument(void** context) override { return E_NOTIMPL; }
    STDMETHODIMP FreeTransferContext(void* context) override { return E_NOTIMPL; }
    // Code 50 (TRANSFER_PARAM_DROP_MAP) fails here like any other code, rather than giving S_FALSE
    // for a missing id map.
    STDMETHODIMP SetTransferParameter(void* context, int code, LONG_PTR value) override { return E_NOTIMPL; }
    // E_NOTIMPL is a failure code, unlike the S_FALSE with a null record that the interface gives
    // when no record is being transferred; here the record pointer stays unwritten.
    STDMETHODIMP GetCurrentRecord(void* context, void** record) override { return E_NOTIMPL; }
    STDMETHODIMP OpenImportFile(const void* description, const char* path, IUnknown* progress, tagMorImportJob* job,
                                DWORD flags) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OpenImportDataObject(const void* description, IDataObject* dataObject, IUnknown* progress,
                                      tagMorImportJob* job, FORMATETC* format) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP RunImport(tagMorImportJob* job, IUnknown* receiver, IMorView* view, const int* codes,
                           const LONG_PTR* values, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CloseImport(tagMorImportJob* job) override { return E_NOTIMPL; }
    // The job is not filled in, so its fields hold whatever the caller put there.
    STDMETHODIMP OpenExportFile(REFCLSID filter, void* filterData, const char* path, IUnknown* progress,
                                tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP OpenExportInterface(REFCLSID filter, void* filterData, IUnknown* target, IUnknown* progress,
                                     tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP CloseExport(tagMorExportJob* job) override { return E_NOTIMPL; }
    STDMETHODIMP CloseExportInterface(tagMorExportJob* job) override { return E_NOTIMPL; }
    STDMETHODIMP CopyToClipboard(const tagMorClipboardOptions* options) override { return E_NOTIMPL; }
    // Any result but S_OK means that no filter reads the data object, so this answers no.
    STDMETHODIMP CanPaste(IDataObject* dataObject) override { return E_NOTIMPL; }
    STDMETHODIMP Paste(IMorView* view, IDataObject* dataObject, const POINT* drop, FORMATETC* format,
                       const tagMorClipboardOptions* options) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP ImportIntoRect(const void* description, const char* path, IUnknown* progress, void* transferContext,
                                const RECT* rect, const tagMorImportJob* templateJob) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Export(const char* path, int page, BOOL selectionOnly, HWND parent, const int* codes,
                        const LONG_PTR* values, int count) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP InsertFile(IMorView* view, const char* path, const POINT* point, LONG_PTR value) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Save(const char* path, BOOL clearModified, const int* codes, const LONG_PTR* values,
                      int count) override
    {
        return E_NOTIMPL;
    }

protected:
    // Protected, so the adapter can serve only as a base class.
    KmfDataTransferAdapter() = default;
    // Protected, so outside code cannot delete an adapter through a pointer to this class, which
    // matters for an object on its user's frame.
    ~KmfDataTransferAdapter() = default;
};

#pragma GCC diagnostic pop
