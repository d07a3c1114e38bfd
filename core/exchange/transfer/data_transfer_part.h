// CDocDataTransfer: the data-transfer part of a document object. Its
// IMorDataTransfer forwards QueryInterface, AddRef and Release to the
// document (the outer object); the document holds the part through its
// inner IUnknown. The part embeds the document's command processor, the
// receiver of every record meant for the document, whose reference count is
// the document's too.
//
// The record transfer and the export jobs are defined here
// (core/exchange/transfer); the import slots in core/exchange/import, the
// clipboard copy in core/exchange/clipboard, export and save in
// core/exchange/export. Internal to the data exchange.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/styles.h"
#include "win/com_parts.h"

namespace kmf::exchange {

class CDocDataTransfer final : public KvAggregatable<CDocDataTransfer, KvIids<IMorDataTransfer, IID_IMorDataTransfer>> {
public:
    // The part of owner (not referenced), as its inner IUnknown with one
    // reference.
    static HRESULT Create(IUnknown* owner, IUnknown** inner);
    // The part behind a document's IMorDataTransfer, or null for another
    // implementation.
    static CDocDataTransfer* From(IMorDataTransfer* transfer);

    STDMETHODIMP TransferRecord(void* record, LONG_PTR value, void* context) override;
    STDMETHODIMP CreateTransferContext(IUnknown* receiver, IUnknown* styles, void** context, int keepMap,
                                       int fetchStyles, int renumber, int builtIn) override;
    STDMETHODIMP CreateContextToDocument(void** context) override;
    STDMETHODIMP CreateContextFromDocument(IUnknown* receiver, void** context) override;
    STDMETHODIMP CreateMappedContextToDocument(void** context) override;
    STDMETHODIMP FreeTransferContext(void* context) override;
    STDMETHODIMP SetTransferParameter(void* context, int code, LONG_PTR value) override;
    STDMETHODIMP GetCurrentRecord(void* context, void** record) override;
    STDMETHODIMP OpenImportFile(const void* description, const char* path, IUnknown* progress, tagMorImportJob* job,
                                DWORD flags) override;
    STDMETHODIMP OpenImportDataObject(const void* description, IDataObject* dataObject, IUnknown* progress,
                                      tagMorImportJob* job, FORMATETC* format) override;
    STDMETHODIMP RunImport(tagMorImportJob* job, IUnknown* receiver, IMorView* view, const int* codes,
                           const LONG_PTR* values, int count) override;
    STDMETHODIMP CloseImport(tagMorImportJob* job) override;
    STDMETHODIMP OpenExportFile(REFCLSID filter, void* filterData, const char* path, IUnknown* progress,
                                tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated) override;
    STDMETHODIMP OpenExportInterface(REFCLSID filter, void* filterData, IUnknown* target, IUnknown* progress,
                                     tagMorExportJob* job, LONG_PTR flags, const void* data,
                                     BOOL untranslated) override;
    STDMETHODIMP CloseExport(tagMorExportJob* job) override;
    STDMETHODIMP CloseExportInterface(tagMorExportJob* job) override;
    STDMETHODIMP CopyToClipboard(const tagMorClipboardOptions* options) override;
    STDMETHODIMP CanPaste(IDataObject* dataObject) override;
    STDMETHODIMP Paste(IMorView* view, IDataObject* dataObject, const POINT* drop, FORMATETC* format,
                       const tagMorClipboardOptions* options) override;
    STDMETHODIMP ImportIntoRect(const void* description, const char* path, IUnknown* progress, void* transferContext,
                                const RECT* rect, const tagMorImportJob* templateJob) override;
    STDMETHODIMP Export(const char* path, int page, BOOL selectionOnly, HWND parent, const int* codes,
                        const LONG_PTR* values, int count) override;
    STDMETHODIMP InsertFile(IMorView* view, const char* path, const POINT* point, LONG_PTR value) override;
    STDMETHODIMP Save(const char* path, BOOL clearModified, const int* codes, const LONG_PTR* values,
                      int count) override;

    // The embedded command processor is answered by the inner IUnknown too.
    IUnknown* QueryExtra(REFIID iid);

    // The document's interface, with a reference; E_UNEXPECTED without one.
    HRESULT Document(IMorDocument** out) const;
    // The document's style table, with a reference.
    HRESULT StyleTable(IMorStyleTable** out) const;
    // The embedded command processor (the document's reference count).
    IMorCommandProcessor* Processor() { return &m_processor; }

    // The import: running a job on a context made by the caller
    // (core/exchange/import).
    HRESULT ImportJob(tagMorImportJob* job, void* context, IMorView* view, const int* codes, const LONG_PTR* values,
                      int count);
    // An export job of filter clsid on a source already made (taken, also
    // on failure) with a progress (taken, may be null); OpenExportFile and
    // OpenExportInterface make theirs first, the export's filter route and
    // the save take the save filter's source (core/exchange/export).
    HRESULT OpenExportJob(REFCLSID clsid, void* filterData, tagMorFilterSource* source, IMorProgress* progress,
                          tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated);

private:
    // The clipboard copy's formats (core/exchange/clipboard): S_FALSE for
    // one skipped.
    HRESULT CopyDrawingData(IMorDocument* document, IDataObject* data);
    HRESULT CopyMetafile(IMorDocument* document, IDataObject* data, const tagMorClipboardOptions& options,
                         bool enhanced);
    HRESULT CopyBitmap(IMorDocument* document, IDataObject* data, DWORD dpi);
    // Export (core/exchange/export): the filter route of an export and the
    // save, through the save filter chosen for path.
    HRESULT ExportThroughFilter(const char* path, int page, bool wholeDocument, const int* codes,
                                const LONG_PTR* values, int count);
    // The import (core/exchange/import): a job opened with filter clsid on
    // source (which it takes on success), and its placement in a view's
    // area, at a drop point when one is given.
    HRESULT OpenJob(REFCLSID clsid, const void* description, IUnknown* progress, tagMorFilterSource* source,
                    FORMATETC* format, tagMorImportJob* job);
    HRESULT PlaceForView(tagMorImportJob* job, IMorView* view, const POINT* point, LONG_PTR value);

    explicit CDocDataTransfer(IUnknown* owner);
    ~CDocDataTransfer() override;

    // The command processor as the document shows it: counted with the
    // document, carried out by the model's processor. It answers its own
    // IID; every other goes to the document.
    class XProcessor final : public KvForwardingPart<XProcessor, IMorCommandProcessor, IID_IMorCommandProcessor> {
    public:
        IUnknown* Outer() const { return m_part->Outer(); }
        STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) override;
        STDMETHODIMP CreateContext(void** context, LONG_PTR value) override;
        STDMETHODIMP FreeContext(void* context) override;
        STDMETHODIMP SetContextOption(void* context, int option, LONG_PTR value) override;
        CDocDataTransfer* m_part = nullptr;
        IMorCommandProcessor* m_inner = nullptr; // one reference
    };

    HRESULT OpenExport(REFCLSID filter, void* filterData, const char* path, IUnknown* target, IUnknown* progress,
                       tagMorExportJob* job, LONG_PTR flags, const void* data, BOOL untranslated);
    HRESULT MakeProcessor();

    XProcessor m_processor;
};

// Makes the real part the document objects build (the installer's share).
void InstallDataTransferPart();

} // namespace kmf::exchange
