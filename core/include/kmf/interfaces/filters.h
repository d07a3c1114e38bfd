// The filter list: the registered descriptions of the import, export and
// clipboard filters that live in other libraries, the sources through which a
// filter is told where to read or write, the enumerators of the list, and
// the working filter (IMorFilter) that reads or writes once one is chosen.
#pragma once

#include "kmf/export.h"
#include "kmf/records/import_job.h"
#include "win/data_object.h"
#include "win/unknwn.h"

// Capability flags of a filter description.
enum : DWORD {
    KMF_FILTER_OPEN = 0x00000001,
    KMF_FILTER_IMPORT = 0x00000004,
    KMF_FILTER_READ_DATA = 0x00000008,
    KMF_FILTER_SAVE = 0x00000100,
    KMF_FILTER_EXPORT = 0x00000400,
    KMF_FILTER_WRITE_DATA = 0x00000800,
    // A refused stream test is retried once with a path source.
    KMF_FILTER_RETRY_PATH = 0x40000000,
    // The filter reads and writes through an IMorStream, not a path.
    KMF_FILTER_WANTS_STREAM = 0x80000000,
};

// Kinds of a source: a path (heap copy, owned), a stream on a file (one
// reference owned), an interface the caller supplies (one reference owned).
enum : DWORD { KMF_SOURCE_PATH = 1, KMF_SOURCE_STREAM = 2, KMF_SOURCE_INTERFACE = 3 };

struct tagMorFilterSource {
    DWORD kind;
    void* data;
};

// One entry of the clipboard format array; the strings belong to the filter.
struct tagMorFormatDescriptor {
    FORMATETC format;
    const char* name;
    const char* resultText;
};

// A registered filter description. The core never queries it for an IID.
struct IMorFilterInfo : IUnknown {
    // Kind bits 1, 2, 4, 8.
    STDMETHOD_(DWORD, GetKind)() PURE;
    STDMETHOD_(DWORD, GetCapabilities)() PURE;
    STDMETHOD_(const char*, GetName)() PURE;
    // ".ext;.ext2"; reserved is always 0.
    STDMETHOD_(const char*, GetExtensions)(DWORD reserved) PURE;
    // "description|pattern", or null when the filter has none for the kind.
    STDMETHOD_(const char*, GetDialogFilter)(int dialogKind) PURE;
    // 0 when the filter accepts the content.
    STDMETHOD_(LONG, TestSource)(tagMorFilterSource* source) PURE;
    STDMETHOD(GetClassId)(CLSID* clsid) PURE;
    // Fills at most capacity entries; with null and 0 says how many it would.
    STDMETHOD_(ULONG, GetDataObjectFormats)(tagMorFormatDescriptor* array, ULONG capacity) PURE;
    // 0 when the filter reads the format.
    STDMETHOD_(LONG, TestFormat)(FORMATETC* format) PURE;
};

// A filter library's descriptions, which the capabilities add-in registers
// at start-up: each index from 0 on gives one (with one reference) until
// S_FALSE. The library exports the function under this name.
using KmfFilterInfoProc = HRESULT (*)(ULONG index, IMorFilterInfo** out);
#define KMF_FILTER_INFO_ENTRY "KmfGetFilterInfo"

// The export library's translation, which the export's vector route calls
// (iepack.dll, loaded by its bare name): the Windows metafile at
// sourceMetafile, placeable header or not, written as targetPath in the
// format its extension names. The library exports it under this name.
using KmfTranslateFileProc = HRESULT (*)(const char* sourceMetafile, const char* targetPath, HWND parent);
#define KMF_TRANSLATE_FILE_ENTRY "gdsfTranslateFile"

struct IMorDataTransfer;
struct IMorCommandProcessor;
struct IMorProgress;

// One entry of the page-size list that a writing filter is given: (0, 0)
// for the document as a whole, then the size of each page's (or of the
// selection's) objects in document units.
struct tagMorPageSize {
    LONG width;
    LONG height;
};

// Bits of a reading filter's state word that the import reads: where the
// imported objects go once the filter has sent them (with
// IMPORT_STATE_KEEP_POSITION 0x100 and IMPORT_STATE_NO_PLACEMENT 0x20000 of
// kmf/records/import_job.h).
#define IMPORT_STATE_FIT 0x10u               // fit into the target area
#define IMPORT_STATE_CENTRE_IF_OFF 0x20u     // centre when the objects miss the area
#define IMPORT_STATE_CENTRE 0x40u            // always centre in the area
#define IMPORT_STATE_KEEP_SELECTION 0x40000u // the earlier selection is selected again too

// The working filter, made in process from the CLSID that its description
// gives. A Begin returns the filter's state word and context; every later
// call passes both back. Slots 5, 6 and 12 belong to the filter alone: the
// core never calls them, and a filter without a use for them answers
// E_NOTIMPL.
struct IMorFilter : IUnknown {
    // Slot 3. transfer is the data transfer that will feed the receiver;
    // count and data are the page-size list (count entries of
    // tagMorPageSize) or the flags value and pointer of an export job.
    STDMETHOD(BeginWrite)
    (IMorDataTransfer* transfer, IMorProgress* progress, tagMorFilterSource* target, LONG_PTR count, const void* data,
     DWORD* state, void** context) PURE;
    // Slot 4. data: null, or the filter data of an export job.
    STDMETHOD(PrepareWrite)(void* data, DWORD* state, void* context) PURE;
    STDMETHOD(Reserved5)(DWORD* state, void* context) PURE;
    STDMETHOD(Reserved6)(DWORD* state, void* context) PURE;
    // Slot 7: the receiver of the records to write, with one reference; it
    // has the receiver shape of a transfer context (IMorCommandProcessor:
    // take a record, begin, end, take a parameter).
    STDMETHOD(GetReceiver)(IMorCommandProcessor** receiver, DWORD* state, void* context) PURE;
    // Slot 8: the output is finished and closed; the context is freed.
    STDMETHOD(EndWrite)(DWORD* state, void* context) PURE;
    // Slot 9. document: the target document's IUnknown; format: the chosen
    // clipboard format of a data object, null for files.
    STDMETHOD(BeginRead)
    (IUnknown* document, IMorProgress* progress, tagMorFilterSource* source, FORMATETC* format, DWORD* state,
     void** context) PURE;
    // Slot 10. description: a caller's record, null from the core.
    STDMETHOD(ReadDescription)(const void* description, DWORD* state, void* context) PURE;
    // Slot 11. reserved is 0.
    STDMETHOD(GetPageInfo)(int* pageCount, int* multiPage, LONG_PTR reserved, DWORD* state, void* context) PURE;
    STDMETHOD(Reserved12)(DWORD* state, void* context) PURE;
    // Slot 13: a parameter of the reading (150: the application's setting 51).
    STDMETHOD(SetParameter)(int code, LONG_PTR value, DWORD* state, void* context) PURE;
    // Slot 14: sends what the source holds through transfer's TransferRecord
    // with transferContext. placement is the job's placement rectangle (a
    // point when empty), scale its pair of values.
    STDMETHOD(Import)
    (IMorDataTransfer* transfer, void* transferContext, const RECT* placement, tagMorImportJob* job, const int* scale,
     DWORD* state, void* context) PURE;
    // Slot 15: ends a reading (run or not) or abandons a writing that could
    // not be opened; the context is freed.
    STDMETHOD(Close)(DWORD* state, void* context) PURE;
};

// The CLSIDs of a set of filters.
struct IEnumMorFilter : IUnknown {
    STDMETHOD(Next)(ULONG count, CLSID* items, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMorFilter** out) PURE;
};

// The descriptions of a set of filters; each one handed out has a reference.
struct IEnumMorFilterObject : IUnknown {
    STDMETHOD(Next)(ULONG count, IMorFilterInfo** items, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMorFilterObject** out) PURE;
};

// One record of the filter list; its address stays valid until shut-down.
struct tagMorFilterEntry {
    IMorFilterInfo* filter;
    DWORD capabilities;
    DWORD kind;
    // Bit 0: the native filter; bit 1: it writes data objects.
    DWORD localBits;
    tagMorFilterEntry* previous;
    tagMorFilterEntry* next;
};

enum : DWORD { KMF_FILTER_LOCAL_NATIVE = 1, KMF_FILTER_LOCAL_WRITES_DATA = 2 };

// Enumeration types of ieEnumFilters; any other value takes every filter.
enum : unsigned {
    KMF_ENUM_IMPORT = 2,
    KMF_ENUM_EXPORT = 3,
    KMF_ENUM_READ_DATA = 4,
    KMF_ENUM_WRITE_DATA = 5,
    KMF_ENUM_OPEN = 6,
    KMF_ENUM_SAVE = 7,
    KMF_ENUM_NATIVE = 8,
};

HRESULT ieRegisterFilter(IMorFilterInfo* filter, tagMorFilterEntry** entry);
HRESULT ieGetFilterString(int dialogKind, unsigned kindMask, unsigned required, char* buffer, unsigned* size);
HRESULT ieGetNativeFilterClsid(CLSID* clsid);
HRESULT ieEnumFilters(unsigned type, tagMorFilterSource* source, IEnumMorFilter** clsids,
                      IEnumMorFilterObject** objects);
HRESULT ieFindOpenFilter(const char* path, CLSID* clsid, tagMorFilterSource* source);
HRESULT ieFindImportFilter(const char* path, CLSID* clsid, tagMorFilterSource* source);
HRESULT ieFindDataObjectFilter(IDataObject* data, CLSID* clsid, tagMorFilterSource* source, FORMATETC* format);
// A stream-writing filter gets a stream on a new temporary file beside the
// target; the target itself is untouched until ieCommitSource.
HRESULT ieFindSaveFilter(const char* path, CLSID* clsid, tagMorFilterSource* source);
HRESULT ieFindExportFilter(const char* path, CLSID* clsid, tagMorFilterSource* source);
KMF_CAPI unsigned long ieGetImportDataObjectFormatArray(tagMorFormatDescriptor* array, unsigned long count);

HRESULT ieSourceFromPath(tagMorFilterSource* source, const char* path);
HRESULT ieSourceFromFile(tagMorFilterSource* source, const char* path);
HRESULT ieSourceFromNewFile(tagMorFilterSource* source, const char* path);
HRESULT ieSourceFromInterface(tagMorFilterSource* source, IUnknown* object);
// A stream source on a temporary file in the target's folder (O_EXCL); the
// target is replaced only by ieCommitSource.
HRESULT ieSourceFromTargetFile(tagMorFilterSource* source, const char* target);
// After a successful write: flushes the temporary file to disk and renames
// it over its target, then frees the source. Any other source: just freed.
// A failure removes the temporary file and leaves the target as it was.
HRESULT ieCommitSource(tagMorFilterSource* source);
// Frees the path or releases the interface; an uncommitted temporary file
// made by ieSourceFromTargetFile is removed.
void ieFreeSource(tagMorFilterSource* source);

void ieFreeFilters();

namespace kmf {
// Hands the notification service's filter slots to the filter list.
void InstallFilterServices();
} // namespace kmf
