// The filter list: the registered descriptions of the import, export and
// clipboard filters that live in other libraries, the sources through which a
// filter is told where to read or write, and the enumerators of the list.
#pragma once

#include "kmf/export.h"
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
