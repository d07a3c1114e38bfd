// IMorDataTransfer: the one doorway through which drawing content enters or
// leaves a document as transport records. Every document object carries one
// (its data-transfer part). The record transfer (slots 3 to 10) sends records
// from a source to a receiver through a transfer context, which renumbers
// them and translates their style references; the import slots open and run
// import jobs on files and data objects; the export slots bind a document
// walk to a working filter, write by file type and put the selection on the
// clipboard. Slot order is part of the interface.
#pragma once

#include "kmf/records/import_job.h"
#include "win/data_object.h"
#include "win/unknwn.h"

struct IMorFilter;
struct IMorProgress;
struct IMorView;

// The receiver of a transfer context has the slot shape of a document's
// command processor (IMorCommandProcessor): 3 takes one record (record,
// caller value, cookie), 4 begins (address of the cookie, context), 5 ends
// (cookie), 6 takes a parameter (cookie, code, value).

// Transfer parameters the context keeps for itself; every other code goes
// to the receiver.
#define TRANSFER_PARAM_DROP_MAP 50 // frees the id map (S_FALSE when there was none)
#define TRANSFER_PARAM_RESERVED_FIRST 51
#define TRANSFER_PARAM_RESERVED_LAST 60

// An export job: a working filter bound to a target and fed through a
// transfer context. Filled by OpenExportFile / OpenExportInterface, emptied
// by CloseExport; the record belongs to the caller.
struct tagMorExportJob {
    IMorFilter* filter;     // one reference
    IMorProgress* progress; // one reference
    void* source[2];        // the tagMorFilterSource the filter writes to
    void* filterContext;
    DWORD stateWord;
    void* transferContext; // send the records through TransferRecord with it
};

// The clipboard options of a copy (and the paste option of a paste).
struct tagMorClipboardOptions {
    DWORD cbSize;        // 36
    DWORD drawingData;   // the filters' drawing data
    DWORD pasteOption;   // transfer parameter 3 of a paste
    DWORD metafile;      // a metafile picture
    DWORD renderOptionA; // both metafiles
    DWORD renderOptionB;
    DWORD bitmap;
    DWORD bitmapDpi;
    DWORD enhMetafile;
};
static_assert(sizeof(tagMorClipboardOptions) == 36);

struct IMorDataTransfer : IUnknown {
    // ---- the record transfer ----
    // Slot 3: sends one record through the context's receiver.
    STDMETHOD(TransferRecord)(void* record, LONG_PTR value, void* context) PURE;
    // Slot 4. receiver: the record receiver (one reference kept); styles: the
    // style table to fetch missing styles from, or null.
    STDMETHOD(CreateTransferContext)
    (IUnknown* receiver, IUnknown* styles, void** context, int keepMap, int fetchStyles, int renumber,
     int builtIn) PURE;
    // Slot 5: to this document's command processor, no id map.
    STDMETHOD(CreateContextToDocument)(void** context) PURE;
    // Slot 6: from this document to receiver: id map, style fetching and
    // renumbering from the document's style table.
    STDMETHOD(CreateContextFromDocument)(IUnknown* receiver, void** context) PURE;
    // Slot 7: to the command processor with an id map and every flag set.
    STDMETHOD(CreateMappedContextToDocument)(void** context) PURE;
    STDMETHOD(FreeTransferContext)(void* context) PURE;
    STDMETHOD(SetTransferParameter)(void* context, int code, LONG_PTR value) PURE;
    // Slot 10: S_OK and the record while one is being transferred, else
    // S_FALSE and null.
    STDMETHOD(GetCurrentRecord)(void* context, void** record) PURE;

    // ---- import ----
    // Slot 11. flags bit 0 (IMPORT_OPEN_AS_DOCUMENT): open as a document,
    // else import. S_FALSE for an empty native file.
    STDMETHOD(OpenImportFile)
    (const void* description, const char* path, IUnknown* progress, tagMorImportJob* job, DWORD flags) PURE;
    STDMETHOD(OpenImportDataObject)
    (const void* description, IDataObject* dataObject, IUnknown* progress, tagMorImportJob* job,
     FORMATETC* format) PURE;
    // Slot 13: inserts what the job reads into the document (receiver null)
    // or into receiver; closes the job. KMF_S_METAFILE_DAMAGED
    // (kmf/records/metafile_record.h) when only the part of a damaged
    // picture before its damage came in.
    STDMETHOD(RunImport)
    (tagMorImportJob* job, IUnknown* receiver, IMorView* view, const int* codes, const LONG_PTR* values,
     int count) PURE;
    // Slot 14: closes a job that was not run.
    STDMETHOD(CloseImport)(tagMorImportJob* job) PURE;

    // ---- export jobs ----
    // Slot 15: a job writing path through the filter of that class. flags
    // and data go to the filter's BeginWrite, filterData to PrepareWrite;
    // untranslated: records pass with their senders' ids.
    STDMETHOD(OpenExportFile)
    (REFCLSID filter, void* filterData, const char* path, IUnknown* progress, tagMorExportJob* job, LONG_PTR flags,
     const void* data, BOOL untranslated) PURE;
    // Slot 16: the same writing into target (a stream, a data object).
    STDMETHOD(OpenExportInterface)
    (REFCLSID filter, void* filterData, IUnknown* target, IUnknown* progress, tagMorExportJob* job, LONG_PTR flags,
     const void* data, BOOL untranslated) PURE;
    STDMETHOD(CloseExport)(tagMorExportJob* job) PURE;
    STDMETHOD(CloseExportInterface)(tagMorExportJob* job) PURE;

    // ---- clipboard, paste and files ----
    // Slot 19. options: null for the application's settings.
    STDMETHOD(CopyToClipboard)(const tagMorClipboardOptions* options) PURE;
    // Slot 20: S_OK when a filter reads the data object.
    STDMETHOD(CanPaste)(IDataObject* dataObject) PURE;
    // Slot 21. drop: in view pixels, null to centre in the visible area.
    STDMETHOD(Paste)
    (IMorView* view, IDataObject* dataObject, const POINT* drop, FORMATETC* format,
     const tagMorClipboardOptions* options) PURE;
    // Slot 22: for the import tool; the caller keeps the undo step.
    STDMETHOD(ImportIntoRect)
    (const void* description, const char* path, IUnknown* progress, void* transferContext, const RECT* rect,
     const tagMorImportJob* templateJob) PURE;
    // Slot 23: one page, or its selected objects, by the path's extension.
    STDMETHOD(Export)
    (const char* path, int page, BOOL selectionOnly, HWND parent, const int* codes, const LONG_PTR* values,
     int count) PURE;
    // Slot 24. view may be null; point in view pixels, may be null; value is
    // transfer parameter 3.
    STDMETHOD(InsertFile)(IMorView* view, const char* path, const POINT* point, LONG_PTR value) PURE;
    // Slot 25: the whole document through the save filter of the extension.
    STDMETHOD(Save)(const char* path, BOOL clearModified, const int* codes, const LONG_PTR* values, int count) PURE;
};
