// The ranked filter list and the questions asked of it: which filter opens,
// imports, reads or writes what, the dialogs' file-type lists and the
// clipboard formats that the import filters read.
#include <cctype>
#include <cstring>
#include <new>

#include "filter_internal.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/stream.h"

namespace {

// Head and tail are either both null or both set. Each record owns one reference to its filter,
// taken in ieRegisterFilter and released in ieFreeFilters.
tagMorFilterEntry* g_head = nullptr;
tagMorFilterEntry* g_tail = nullptr;

// Asked afresh at each comparison: a filter may change its kind bits.
int Rank(const tagMorFilterEntry* entry)
{
    const DWORD kind = entry->filter->GetKind();
    // Each weight exceeds the sum of those below it, so a higher trait always wins. Kind 6 (bits 2
    // and 4) ranks 1010 and beats kind 13 (bits 1, 4 and 8) at 111; a native filter beats both.
    int rank = (entry->localBits & KMF_FILTER_LOCAL_NATIVE) ? 10000 : 0;
    if (kind & 2) rank += 1000;
    if (kind & 1) rank += 100;
    if (kind & 4) rank += 10;
    if (kind & 8) rank += 1;
    return rank;
}

// The extension with its dot, from the last component of the path; empty
// when that has no dot.
const char* SplitExtension(const char* path)
{
    // Looking only at the last component keeps a dot in a folder name from counting: "a.b/c" gives
    // an empty extension, "a/b.tar.gz" gives ".gz". The result points into the path and lives as
    // long as it does.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot : "";
}

bool MatchExtension(const char* list, const char* extension)
{
    // A path without an extension matches every filter, even one with no list, so rank and any
    // content test decide.
    if (!*extension) return true;
    if (!list) return false;
    // A match may start anywhere in the list but must end at a semicolon or at the end. In
    // ".cgm;.wmf", ".WMF" matches from index 5, while ".wm" fails because an f follows. A prefix
    // such as the star in "*.wmf" does no harm.
    for (const char* at = list; *at; ++at) {
        const char* l = at;
        const char* e = extension;
        while (*e && *l &&
               std::tolower(static_cast<unsigned char>(*l)) == std::tolower(static_cast<unsigned char>(*e))) {
            ++l;
            ++e;
        }
        if (!*e && (*l == ';' || !*l)) return true;
    }
    return false;
}

void ClearSource(tagMorFilterSource* source)
{
    if (source) {
        source->kind = 0;
        source->data = nullptr;
    }
}

// Opening and importing: by extension, then by a content test.
HRESULT FindReadFilter(DWORD capability, const char* path, CLSID* clsid, tagMorFilterSource* source)
{
    if (!path || !clsid) return E_INVALIDARG;
    *clsid = CLSID{};
    ClearSource(source);
    const char* extension = SplitExtension(path);
    tagMorFilterSource pathSource{KMF_SOURCE_PATH, const_cast<char*>(path)};

    tagMorFilterEntry* chosen = nullptr;
    bool streamAccepted = false;
    // The walk is in rank order and stops at the first filter that accepts, so the highest-ranked
    // one wins.
    for (tagMorFilterEntry* e = g_head; e && !chosen; e = e->next) {
        if (!(e->capabilities & capability)) continue;
        if (!MatchExtension(e->filter->GetExtensions(0), extension)) continue;
        if (e->capabilities & KMF_FILTER_WANTS_STREAM) {
            // Each test gets the file freshly opened at its start.
            tagMorFilterSource stream{};
            const HRESULT hr = ieSourceFromFile(&stream, path);
            // A file that cannot be made into a stream ends the whole search with that error;
            // lower-ranked filters are not tried.
            if (FAILED(hr)) return hr;
            auto* s = static_cast<IMorStream*>(stream.data);
            s->GetInfo(4);
            const LONG refused = e->filter->TestSource(&stream);
            s->GetInfo(5);
            ieFreeSource(&stream);
            if (!refused) {
                chosen = e;
                streamAccepted = true;
            } else if ((e->capabilities & KMF_FILTER_RETRY_PATH) && e->filter->TestSource(&pathSource) == 0) {
                // The filter refused the stream but took the path. streamAccepted stays false, so
                // the caller's source is made from the path too.
                chosen = e;
            }
        } else if (e->filter->TestSource(&pathSource) == 0) {
            chosen = e;
        }
    }
    if (!chosen) return S_FALSE;

    // A filter that cannot name its class cannot be created: its error
    // stands and no source is left behind.
    HRESULT hr = chosen->filter->GetClassId(clsid);
    if (FAILED(hr)) {
        *clsid = CLSID{};
        return hr;
    }
    // The stream used for the test is already freed, so the caller gets a new source in the form
    // the filter accepted. With no source asked for, the class id alone is the answer.
    if (source) hr = streamAccepted ? ieSourceFromFile(source, path) : ieSourceFromPath(source, path);
    return hr;
}

// Saving and exporting: by extension alone.
HRESULT FindWriteFilter(DWORD capability, const char* path, CLSID* clsid, tagMorFilterSource* source)
{
    if (!path || !clsid) return E_INVALIDARG;
    *clsid = CLSID{};
    ClearSource(source);
    const char* extension = SplitExtension(path);
    // No content test here, since a target need not exist yet. The first filter with the
    // capability and the extension settles the result, even when it fails to name its class.
    for (tagMorFilterEntry* e = g_head; e; e = e->next) {
        if (!(e->capabilities & capability)) continue;
        if (!MatchExtension(e->filter->GetExtensions(0), extension)) continue;
        HRESULT hr = e->filter->GetClassId(clsid);
        if (FAILED(hr)) {
            *clsid = CLSID{};
            return hr;
        }
        if (source)
            hr = (e->capabilities & KMF_FILTER_WANTS_STREAM) ? ieSourceFromTargetFile(source, path)
                                                             : ieSourceFromPath(source, path);
        return hr;
    }
    return S_FALSE;
}

} // namespace

HRESULT ieRegisterFilter(IMorFilterInfo* filter, tagMorFilterEntry** entry)
{
    if (!filter) return E_INVALIDARG;
    auto* record = new (std::nothrow) tagMorFilterEntry{};
    if (!record) return E_OUTOFMEMORY;
    record->filter = filter;
    record->capabilities = filter->GetCapabilities();
    record->kind = filter->GetKind();
    // The capability is copied into the record's own bits because TakesWriteData looks only there.
    if (record->capabilities & KMF_FILTER_WRITE_DATA) record->localBits |= KMF_FILTER_LOCAL_WRITES_DATA;
    const char* name = filter->GetName();
    // An exact, case-sensitive match. It must come before Rank below, because the bit adds 10000
    // to the result.
    if (name && std::strcmp(name, "KMF40") == 0) record->localBits |= KMF_FILTER_LOCAL_NATIVE;

    const int rank = Rank(record);
    // Stops at the first record of lower rank, so equals keep their order of registration: a new
    // 100 among 1100, 100 and 10 goes just before the 10.
    tagMorFilterEntry* at = g_head;
    while (at && Rank(at) > rank) at = at->next;
    if (at) {
        record->previous = at->previous;
        record->next = at;
        if (at->previous)
            at->previous->next = record;
        else
            g_head = record;
        at->previous = record;
    } else {
        // Nothing ranks lower, so the record goes last. In an empty list the tail is null and the
        // record becomes the head as well.
        record->previous = g_tail;
        if (g_tail)
            g_tail->next = record;
        else
            g_head = record;
        g_tail = record;
    }
    filter->AddRef();
    // The record still belongs to the list: the caller may look at it until ieFreeFilters deletes
    // it, but must not delete it.
    if (entry) *entry = record;
    return S_OK;
}

void ieFreeFilters()
{
    while (tagMorFilterEntry* e = g_head) {
        // The record is unlinked before the filter is released, so code run by that last Release
        // finds a consistent list.
        g_head = e->next;
        if (g_head)
            g_head->previous = nullptr;
        else
            g_tail = nullptr;
        IMorFilterInfo* filter = e->filter;
        delete e;
        filter->Release();
    }
}

const tagMorFilterEntry* kmf::FilterListHead()
{
    return g_head;
}

HRESULT ieFindOpenFilter(const char* path, CLSID* clsid, tagMorFilterSource* source)
{
    return FindReadFilter(KMF_FILTER_OPEN, path, clsid, source);
}

HRESULT ieFindImportFilter(const char* path, CLSID* clsid, tagMorFilterSource* source)
{
    return FindReadFilter(KMF_FILTER_IMPORT, path, clsid, source);
}

HRESULT ieFindSaveFilter(const char* path, CLSID* clsid, tagMorFilterSource* source)
{
    return FindWriteFilter(KMF_FILTER_SAVE, path, clsid, source);
}

HRESULT ieFindExportFilter(const char* path, CLSID* clsid, tagMorFilterSource* source)
{
    return FindWriteFilter(KMF_FILTER_EXPORT, path, clsid, source);
}

HRESULT ieFindDataObjectFilter(IDataObject* data, CLSID* clsid, tagMorFilterSource* source, FORMATETC* format)
{
    if (!data || !clsid) return E_INVALIDARG;
    *clsid = CLSID{};
    ClearSource(source);
    // A data object begins with IUnknown; the list needs no more of it.
    IUnknown* object = reinterpret_cast<IUnknown*>(data);
    tagMorFilterSource probe{KMF_SOURCE_INTERFACE, object};
    // There is no file name to go by, so rank, the content test and, when a format is given, the
    // format test decide.
    for (tagMorFilterEntry* e = g_head; e; e = e->next) {
        if (!(e->capabilities & KMF_FILTER_READ_DATA)) continue;
        if (e->filter->TestSource(&probe) != 0) continue;
        if (format && e->filter->TestFormat(format) != 0) continue;
        const HRESULT hr = e->filter->GetClassId(clsid);
        if (FAILED(hr)) {
            *clsid = CLSID{};
            return hr;
        }
        return source ? ieSourceFromInterface(source, object) : S_OK;
    }
    return S_FALSE;
}

HRESULT ieGetNativeFilterClsid(CLSID* clsid)
{
    // The null check comes only once a native filter is found; without one the answer is E_FAIL
    // whatever was passed.
    for (tagMorFilterEntry* e = g_head; e; e = e->next)
        if (e->localBits & KMF_FILTER_LOCAL_NATIVE) return clsid ? e->filter->GetClassId(clsid) : E_INVALIDARG;
    return E_FAIL;
}

// Called twice: first with a null buffer to learn the size, then with a buffer of that size. The
// size query returns S_FALSE too, so its result does not tell whether a filter matched.
HRESULT ieGetFilterString(int dialogKind, unsigned kindMask, unsigned required, char* buffer, unsigned* size)
{
    if (!size) return E_INVALIDARG;
    // Starts at one for the closing zero; each text adds its length and a separator. Texts of 20
    // and 30 characters need 1 + 21 + 31 = 53 bytes.
    unsigned needed = 1;
    HRESULT result = S_FALSE;
    if (buffer) *buffer = 0;
    size_t used = 0;
    for (tagMorFilterEntry* e = g_head; e; e = e->next) {
        IMorFilterInfo* f = e->filter;
        // One shared bit is enough for the kind, but every required capability must be present.
        if ((f->GetKind() & kindMask) && (f->GetCapabilities() & required) == required) {
            if (const char* text = f->GetDialogFilter(dialogKind)) {
                const size_t length = std::strlen(text);
                needed += static_cast<unsigned>(length) + 1;
                if (buffer) {
                    // Checked before the copy, so nothing is written past the caller's size. Texts
                    // already copied stay in the buffer, properly ended.
                    if (*size < needed) return E_INVALIDARG;
                    std::memcpy(buffer + used, text, length);
                    used += length;
                    buffer[used++] = '|';
                    buffer[used] = 0;
                    result = S_OK;
                }
            }
        }
        if (!buffer) *size = needed;
    }
    return result;
}

unsigned long ieGetImportDataObjectFormatArray(tagMorFormatDescriptor* array, unsigned long count)
{
    unsigned long total = 0;
    // Without an array, the filters are only asked how many formats they have, and the sum is
    // returned.
    if (!array) {
        for (tagMorFilterEntry* e = g_head; e; e = e->next) total += e->filter->GetDataObjectFormats(nullptr, 0);
        return total;
    }
    unsigned long left = count;
    for (tagMorFilterEntry* e = g_head; e && left > 0; e = e->next) {
        // Each filter writes after the last one's entries and is offered only the room left: with
        // room for 5 and a first filter filling 3, the second is offered 2.
        ULONG filled = e->filter->GetDataObjectFormats(array + total, static_cast<ULONG>(left));
        // A filter claiming more than it was offered must not move the walk
        // past the caller's array.
        if (filled > left) filled = static_cast<ULONG>(left);
        total += filled;
        left -= filled;
    }
    return total;
}
