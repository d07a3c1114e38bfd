// The native filter as the core's filter list sees it: its description
// ("KMF40": opens, imports, saves .kmf files, reads and writes the private
// clipboard block) and its working filter, which writes the records the
// data transfer sends it into a file or a block, and sends the records of a
// file or block it has checked to the last byte back through the transfer.
#include "iekmf40.h"
#include "kmf_file_internal.h"

#include "kmf/document/record_stream.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/progress.h"
#include "kmf/interfaces/stream.h"
#include "kmf/records/drawing_block.h"
#include "kmf/records/document.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/styles.h"
#include "kmf/text/style_records.h"
#include "win/com_object.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/user.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace kmf::file {

namespace {

using Bytes = std::vector<unsigned char>;

// Counts the living objects of the four classes below, each adding itself in its constructor and
// leaving in its destructor; g_locks counts the class factory's locks. CanUnload needs both at 0.
LONG g_live = 0;
LONG g_locks = 0;

constexpr char kFilterName[] = "KMF40";
constexpr char kExtensions[] = ".kmf";
constexpr char kDialogFilter[] = "Kavren Draw drawing (*.kmf)|*.kmf";
constexpr char kFormatName[] = "Kavren Draw drawing";
constexpr char kFormatResult[] = "Inserts the drawing.";
constexpr DWORD kCapabilities = KMF_FILTER_OPEN | KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA | KMF_FILTER_SAVE |
                                KMF_FILTER_WRITE_DATA | KMF_FILTER_WANTS_STREAM;
// The transfer parameter that names the page whose objects an import
// takes.
constexpr int kWantedPageParameter = 7;
// What a content test reads: enough for a block's header.
constexpr ULONG kHeadBytes = kKmfBlockHeaderSize;

CLIPFORMAT PrivateFormat()
{
    // Registered on the first call and kept: the system gives one number per name, so this is the
    // number other users of the name compare with.
    static const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
    return format;
}

// Used for asking, offering and putting alike, so that they all mean the same thing: the whole
// content (-1) in global memory.
FORMATETC PrivateEtc()
{
    return FORMATETC{PrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// ---- reading sources ----

// At most limit bytes of a stream from where it stands.
HRESULT ReadStream(IMorStream* stream, size_t limit, Bytes* out)
{
    out->clear();
    unsigned char buffer[64 * 1024];
    while (out->size() < limit) {
        const ULONG want = static_cast<ULONG>(std::min<size_t>(sizeof buffer, limit - out->size()));
        ULONG done = 0;
        const HRESULT hr = stream->Read(buffer, want, &done);
        if (FAILED(hr)) return hr;
        try {
            out->insert(out->end(), buffer, buffer + done);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // A short read is taken as the end of the stream. With a limit of 100,000 the first read
        // asks for 65,536 bytes and the second for 34,464.
        if (done < want) break;
    }
    return S_OK;
}

// Reads no further than limit, so TestSource reads only the head of a large file. A missing file
// keeps its own code, as KmfFileErrorText has a sentence for it; other failures to open come back
// as E_FAIL.
HRESULT ReadPath(const char* path, size_t limit, Bytes* out)
{
    out->clear();
    if (!path) return E_INVALIDARG;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? HRESULT_FROM_WIN32(2) : E_FAIL;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return E_INVALIDARG;
    }
    unsigned char buffer[64 * 1024];
    HRESULT hr = S_OK;
    while (out->size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min<size_t>(sizeof buffer, limit - out->size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) hr = E_FAIL;
        if (n <= 0) break;
        try {
            out->insert(out->end(), buffer, buffer + n);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
            break;
        }
    }
    ::close(fd);
    return hr;
}

// The private block of a data object: the bytes its memory holds, no more
// than limit.
HRESULT ReadDataObject(IUnknown* object, size_t limit, Bytes* out)
{
    out->clear();
    if (!object) return E_INVALIDARG;
    IDataObject* data = nullptr;
    HRESULT hr = object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    if (FAILED(hr) || !data) return FAILED(hr) ? hr : E_NOINTERFACE;
    FORMATETC etc = PrivateEtc();
    STGMEDIUM medium{};
    hr = data->GetData(&etc, &medium);
    data->Release();
    if (FAILED(hr)) return hr;
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        // From a successful GetData on, the medium is ours to give back, so each way out releases
        // it, this one too.
        ReleaseStgMedium(&medium);
        return DV_E_TYMED;
    }
    // Global memory can be larger than what was asked of it, so out may end in bytes past the
    // block; ParseBlock goes by the block's stated size.
    const size_t size = std::min<size_t>(GlobalSize(medium.hGlobal), limit);
    const auto* bytes = static_cast<const unsigned char*>(size ? GlobalLock(medium.hGlobal) : nullptr);
    // Memory of no size is not locked and gives an empty out with S_OK, which ParseRecords then
    // finds not native.
    hr = size && !bytes ? E_OUTOFMEMORY : S_OK;
    if (bytes) {
        try {
            out->assign(bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return hr;
}

HRESULT ReadSource(const tagMorFilterSource* source, size_t limit, Bytes* out)
{
    if (!source || !source->data) return E_INVALIDARG;
    switch (source->kind) {
    case KMF_SOURCE_STREAM: return ReadStream(static_cast<IMorStream*>(source->data), limit, out);
    case KMF_SOURCE_PATH: return ReadPath(static_cast<const char*>(source->data), limit, out);
    case KMF_SOURCE_INTERFACE: return ReadDataObject(static_cast<IUnknown*>(source->data), limit, out);
    default: return E_INVALIDARG;
    }
}

// ---- writing targets ----

HRESULT WriteStream(IMorStream* stream, const Bytes& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // Offered in pieces of at most 1 GiB, so that the count fits a ULONG whatever the size of
        // bytes.
        const ULONG want = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, 1u << 30));
        ULONG done = 0;
        const HRESULT hr = stream->Write(bytes.data() + at, want, &done);
        if (FAILED(hr)) return hr;
        // Success with nothing taken would otherwise repeat the same write for ever.
        if (done == 0) return E_FAIL;
        at += done;
    }
    return S_OK;
}

HRESULT WriteDataObject(IUnknown* object, const Bytes& block)
{
    IDataObject* data = nullptr;
    HRESULT hr = object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    if (FAILED(hr) || !data) return FAILED(hr) ? hr : E_NOINTERFACE;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    void* to = memory ? GlobalLock(memory) : nullptr;
    if (!to) {
        if (memory) GlobalFree(memory);
        data->Release();
        return E_OUTOFMEMORY;
    }
    std::memcpy(to, block.data(), block.size());
    GlobalUnlock(memory);
    FORMATETC etc = PrivateEtc();
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // TRUE passes the memory to the data object when the call succeeds, so it is freed here only
    // on failure.
    hr = data->SetData(&etc, &medium, TRUE);
    if (FAILED(hr)) GlobalFree(memory);
    data->Release();
    return hr;
}

// A record from a file or the clipboard, in memory of its own with the
// alignment of its words, checked as the record reader checks styles.
HRESULT CheckedCopy(const RecordSpan& span, std::vector<DWORD>* copy)
{
    try {
        // At least one whole zero word follows the record: a size of 30 gives 30 / 4 + 2 = 9
        // words, 36 bytes, the last 6 of them zero. assign also clears what the record before
        // left, as Import uses one copy for all.
        copy->assign(span.size / 4 + 2, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy->data(), span.bytes, span.size);
    const auto* head = reinterpret_cast<const tagMORTRANSPORTHEADER*>(copy->data());
    const DWORD kind = head->dwKind & TRANSPORT_KIND_MASK;
    // Only styles are examined here; records of other kinds pass as they are.
    if (kind < STYLEREC_FILL || kind > STYLEREC_TEXT) return S_OK;
    if (kind != STYLEREC_TEXT)
        return FAILED(styleCheckRecord(head, span.size, STYLECHECK_FOREIGN)) ? KMFFILE_E_RECORD : S_OK;
    // A text style's body is checked by the transfer's id walk; its name
    // must end inside the frame.
    const auto* style = reinterpret_cast<const tagMORSTYLEHEADER*>(head);
    if (head->cbSize < sizeof(tagMORSTYLEHEADER)) return KMFFILE_E_RECORD;
    if (style->dwName) {
        // dwName counts from byte 28, so 40 means byte 68; 0 means no name. The name must begin
        // after the counted part and inside the frame before memchr looks for its end, or the
        // length handed to it would wrap. The sum has 64 bits, so a dwName near the top of its
        // range does not wrap either.
        const unsigned long long at = 28ull + style->dwName;
        const auto* bytes = reinterpret_cast<const unsigned char*>(head);
        if (at < head->cbSize || at >= span.size || !std::memchr(bytes + at, 0, span.size - at))
            return KMFFILE_E_RECORD;
    }
    return S_OK;
}

// ---- the description ----

class CKmfFilterInfo final : public KvComObject<CKmfFilterInfo, KvIids<IMorFilterInfo>> {
public:
    CKmfFilterInfo() { InterlockedIncrement(&g_live); }
    ~CKmfFilterInfo() override { InterlockedDecrement(&g_live); }

    STDMETHODIMP_(DWORD) GetKind() override { return 0; }
    STDMETHODIMP_(DWORD) GetCapabilities() override { return kCapabilities; }
    STDMETHODIMP_(const char*) GetName() override { return kFilterName; }
    STDMETHODIMP_(const char*) GetExtensions(DWORD) override { return kExtensions; }
    STDMETHODIMP_(const char*) GetDialogFilter(int) override { return kDialogFilter; }
    // Answers 0 for yes and 1 for no. A data object is only asked whether it offers the private
    // format, with no data fetched; a stream or file has its first bytes read and compared.
    STDMETHODIMP_(LONG) TestSource(tagMorFilterSource* source) override
    {
        if (!source) return 1;
        if (source->kind == KMF_SOURCE_INTERFACE) {
            IDataObject* data = nullptr;
            auto* object = static_cast<IUnknown*>(source->data);
            if (!object || FAILED(object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data))) || !data)
                return 1;
            FORMATETC etc = PrivateEtc();
            const HRESULT hr = data->QueryGetData(&etc);
            data->Release();
            return hr == S_OK ? 0 : 1;
        }
        Bytes head;
        if (FAILED(ReadSource(source, kHeadBytes, &head))) return 1;
        return KmfFileIsNative(head.data(), head.size()) ? 0 : 1;
    }
    STDMETHODIMP GetClassId(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_NativeFilter;
        return S_OK;
    }
    // Gives the number of formats whether or not there is an array, so a caller can ask for the
    // count first.
    STDMETHODIMP_(ULONG) GetDataObjectFormats(tagMorFormatDescriptor* array, ULONG capacity) override
    {
        if (array && capacity >= 1) array[0] = tagMorFormatDescriptor{PrivateEtc(), kFormatName, kFormatResult};
        return 1;
    }
    STDMETHODIMP_(LONG) TestFormat(FORMATETC* format) override
    {
        // tymed is a set of bits, so a format that offers other media besides global memory
        // passes.
        return format && format->cfFormat == PrivateFormat() && (format->tymed & TYMED_HGLOBAL) ? 0 : 1;
    }
};

// ---- the working filter ----

// The receiver of a writing: the records framed as they come.
class CKmfReceiver final : public KvComObject<CKmfReceiver, KvIids<IMorCommandProcessor, IID_IMorCommandProcessor>> {
public:
    CKmfReceiver() { InterlockedIncrement(&g_live); }
    ~CKmfReceiver() override { InterlockedDecrement(&g_live); }

    // Frames the record at once, so the caller's memory is not needed after the return. count goes
    // into a file's trailer and must stay equal to the frames in body, so it moves only after
    // FrameRecord succeeds.
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD, void*) override
    {
        if (!record || record->cbSize < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
        if (!FrameRecord(&body, record, KmfRecordExtent(record))) return E_OUTOFMEMORY;
        ++count;
        return S_OK;
    }
    // The context is the receiver itself, with no reference added, which is why FreeContext has
    // nothing to do.
    STDMETHODIMP CreateContext(void** context, LONG_PTR) override
    {
        if (!context) return E_INVALIDARG;
        *context = this;
        return S_OK;
    }
    STDMETHODIMP FreeContext(void*) override { return S_OK; }
    STDMETHODIMP SetContextOption(void*, int option, LONG_PTR value) override
    {
        // Other options are taken with S_OK and left unused. The style kind reaches the header of
        // a block but not a file, which has no place for it.
        if (option == kKmfBlockStyleKindProperty) styleKind = static_cast<DWORD>(value);
        return S_OK;
    }

    Bytes body;
    DWORD count = 0;
    DWORD styleKind = 0;
};

// One writing or one reading at a time: BeginWrite and BeginRead each Reset whatever was under
// way. A writing gathers records in the receiver that GetReceiver hands out, and EndWrite makes
// the file or block of them in one go. A reading takes in and checks the whole source in
// BeginRead; Import then sends the records on, and Close or the destructor lets go.
class CKmfFilter final : public KvComObject<CKmfFilter, KvIids<IMorFilter, IID_IMorFilter>> {
public:
    CKmfFilter() { InterlockedIncrement(&g_live); }
    ~CKmfFilter() override
    {
        Reset();
        InterlockedDecrement(&g_live);
    }

    // ---- writing ----
    STDMETHODIMP BeginWrite(IMorDataTransfer*, IMorProgress*, tagMorFilterSource* target, LONG_PTR, const void*,
                            DWORD* state, void** context) override
    {
        if (!target || !target->data || !state || !context) return E_INVALIDARG;
        if (target->kind != KMF_SOURCE_STREAM && target->kind != KMF_SOURCE_INTERFACE &&
            target->kind != KMF_SOURCE_PATH)
            return E_INVALIDARG;
        // Comes after the argument tests, so a call refused by them leaves the earlier work
        // standing.
        Reset();
        m_receiver = new (std::nothrow) CKmfReceiver;
        if (!m_receiver) return E_OUTOFMEMORY;
        m_receiver->AddRef();
        m_targetKind = target->kind;
        if (target->kind == KMF_SOURCE_PATH) {
            // The path is copied, while a stream or data object is held by a reference until
            // Reset; the target is not written to before EndWrite.
            m_path = static_cast<const char*>(target->data);
        } else if (target->kind == KMF_SOURCE_STREAM) {
            m_stream = static_cast<IMorStream*>(target->data);
            m_stream->AddRef();
        } else {
            m_target = static_cast<IUnknown*>(target->data);
            m_target->AddRef();
        }
        *state = 0;
        *context = this;
        return S_OK;
    }
    STDMETHODIMP PrepareWrite(void*, DWORD*, void*) override { return m_receiver ? S_OK : E_UNEXPECTED; }
    STDMETHODIMP Reserved5(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP GetReceiver(IMorCommandProcessor** receiver, DWORD*, void*) override
    {
        if (!receiver) return E_INVALIDARG;
        *receiver = m_receiver;
        if (!m_receiver) return E_UNEXPECTED;
        // The caller gets a reference of its own, so the receiver outlives a Reset while the
        // caller still holds it.
        m_receiver->AddRef();
        return S_OK;
    }
    // Until this call nothing has reached the target. A data object gets a block with the style
    // kind, a stream or path a whole file with the count.
    STDMETHODIMP EndWrite(DWORD*, void*) override
    {
        if (!m_receiver) return E_UNEXPECTED;
        Bytes out;
        HRESULT hr = S_OK;
        if (m_targetKind == KMF_SOURCE_INTERFACE) {
            hr = BlockBytes(m_receiver->body, m_receiver->styleKind, &out);
            if (SUCCEEDED(hr)) hr = WriteDataObject(m_target, out);
        } else {
            hr = FileBytes(m_receiver->body, m_receiver->count, &out);
            if (SUCCEEDED(hr))
                hr = m_stream ? WriteStream(m_stream, out) : SaveBytes(m_path.c_str(), out.data(), out.size());
        }
        // Done whatever the result, so a second EndWrite without a new BeginWrite gives
        // E_UNEXPECTED.
        Reset();
        return hr;
    }

    // ---- reading ----
    STDMETHODIMP BeginRead(IUnknown* document, IMorProgress* progress, tagMorFilterSource* source, FORMATETC* format,
                           DWORD* state, void** context) override
    {
        if (!source || !state || !context) return E_INVALIDARG;
        if (format && TestFormatOf(format) != 0) return DV_E_FORMATETC;
        Reset();
        // One byte more than the largest file is asked for, so that a larger one arrives too large
        // and is named so; cut at the limit, it would look incomplete.
        HRESULT hr = ReadSource(source, kKmfMaxFileSize + 1, &m_bytes);
        // The spans point into m_bytes, which must not change until Reset clears both.
        if (SUCCEEDED(hr)) hr = ParseRecords(m_bytes.data(), m_bytes.size(), &m_records);
        if (FAILED(hr)) {
            Reset();
            return hr;
        }
        m_document = document;
        // A null document is let through here: Import by way of the transfer does not use it, and
        // LoadDocument tests for it.
        if (m_document) m_document->AddRef();
        m_progress = progress;
        if (m_progress) m_progress->AddRef();
        m_reading = true;
        *state = 0;
        *context = this;
        return S_OK;
    }
    STDMETHODIMP ReadDescription(const void*, DWORD*, void*) override { return m_reading ? S_OK : E_UNEXPECTED; }
    STDMETHODIMP GetPageInfo(int* pageCount, int* multiPage, LONG_PTR, DWORD*, void*) override
    {
        if (!pageCount || !multiPage) return E_INVALIDARG;
        // Four page records make three pages, the master not counted; with one or none the answer
        // is still 1.
        int pages = 0;
        for (const RecordSpan& r : m_records) {
            DWORD kind = 0;
            // The kind is the record's second word. ParseFramed has held each frame to at least a
            // transport header, so the word is there to copy, at whatever alignment.
            std::memcpy(&kind, r.bytes + 4, sizeof kind);
            if ((kind & TRANSPORT_KIND_MASK) == DOCREC_PAGE) ++pages;
        }
        // The master page comes first in every stream.
        *pageCount = pages > 1 ? pages - 1 : 1;
        *multiPage = 0;
        return S_OK;
    }
    STDMETHODIMP Reserved12(DWORD*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetParameter(int, LONG_PTR, DWORD*, void*) override { return S_OK; }
    // Two ways in: with the job's first filter value at 1 the whole document is loaded, without
    // the transfer; otherwise the transfer and its context are required and get the records.
    STDMETHODIMP Import(IMorDataTransfer* transfer, void* transferContext, const RECT*, tagMorImportJob* job,
                        const int*, DWORD*, void*) override
    {
        // Opened as a document: the whole stream, pages, guidelines and
        // settings, through the document's record reader.
        if (!m_reading) return E_UNEXPECTED;
        if (job && job->filterValues[0] == 1) return LoadDocument();
        if (!transfer || !transferContext) return E_INVALIDARG;
        // A file or block holds the master page and the pages after it; the
        // objects of the first ordinary page are the ones inserted (the
        // receiving command processor's wanted page, counted in page ends).
        HRESULT wanted = transfer->SetTransferParameter(transferContext, kWantedPageParameter, 1);
        if (FAILED(wanted)) return wanted;
        // Every record is checked before the first one is sent: a damaged
        // record leaves the document as it was.
        std::vector<DWORD> copy;
        for (const RecordSpan& r : m_records) {
            const HRESULT hr = CheckedCopy(r, &copy);
            if (FAILED(hr)) return hr;
        }
        for (const RecordSpan& r : m_records) {
            HRESULT hr = CheckedCopy(r, &copy);
            // The transfer gets the aligned copy, not the span, and the next round of the loop
            // overwrites it. A failure here can come after earlier records have been sent.
            if (SUCCEEDED(hr)) hr = transfer->TransferRecord(copy.data(), 0, transferContext);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    STDMETHODIMP Close(DWORD*, void*) override
    {
        Reset();
        return S_OK;
    }

private:
    static LONG TestFormatOf(FORMATETC* format)
    {
        return format->cfFormat == PrivateFormat() && (format->tymed & TYMED_HGLOBAL) ? 0 : 1;
    }

    // Reads the checked records straight from m_bytes into the document held since BeginRead. Each
    // way out after the reader exists passes through KmfFinishRecordReader.
    HRESULT LoadDocument()
    {
        if (!m_document) return E_UNEXPECTED;
        IMorRecordSink* reader = nullptr;
        HRESULT hr = KmfCreateRecordReader(m_document, RECORDREADER_WHOLE_DOCUMENT, &reader);
        if (FAILED(hr)) return hr;
        // A large drawing shows its progress; Escape there (or the job's
        // cancel event) ends the open with nothing opened.
        if (m_progress) m_progress->Show(1);
        const size_t count = m_records.size();
        for (size_t i = 0; i < count; ++i) {
            const RecordSpan& r = m_records[i];
            hr = KmfReadRecord(reader, r.bytes, r.size);
            if (FAILED(hr)) {
                KmfFinishRecordReader(reader);
                return hr == E_OUTOFMEMORY ? hr : KMFFILE_E_CONTENT;
            }
            // A step at every 200th record, with i counted from 0: in 1,000 records the first
            // comes at i = 199 and shows 200 / 1,000 = 0.2.
            if (m_progress && i % kRecordsPerStep == kRecordsPerStep - 1) {
                const float fraction = float(i + 1) / float(count);
                if (m_progress->SetProgress(&fraction, nullptr, 0) != 0) {
                    KmfFinishRecordReader(reader);
                    return E_ABORT;
                }
            }
        }
        return FAILED(KmfFinishRecordReader(reader)) ? KMFFILE_E_CONTENT : S_OK;
    }

    // Brings back the state of a new filter, for writing and reading both. Each pointer is set to
    // null after its Release, so a second Reset, such as the destructor's after EndWrite or Close,
    // releases nothing twice.
    void Reset()
    {
        if (m_receiver) m_receiver->Release();
        m_receiver = nullptr;
        if (m_target) m_target->Release();
        m_target = nullptr;
        if (m_stream) m_stream->Release();
        m_stream = nullptr;
        m_reading = false;
        if (m_document) m_document->Release();
        m_document = nullptr;
        if (m_progress) m_progress->Release();
        m_progress = nullptr;
        m_targetKind = 0;
        m_path.clear();
        m_records.clear();
        m_bytes.clear();
    }

    // Not null from BeginWrite to Reset; the writing methods take it as the sign that a writing is
    // under way.
    CKmfReceiver* m_receiver = nullptr;
    IUnknown* m_target = nullptr; // a data object
    IMorStream* m_stream = nullptr;
    DWORD m_targetKind = 0;
    // Set in BeginRead only once the source has passed its checks, so Import has checked records
    // whenever it is true.
    bool m_reading = false;
    std::string m_path;
    IUnknown* m_document = nullptr;
    IMorProgress* m_progress = nullptr;
    // Records read between two steps of the progress display.
    static constexpr size_t kRecordsPerStep = 200;
    Bytes m_bytes;
    std::vector<RecordSpan> m_records;
};

// Locks are counted apart from objects, so that the module also stays while a client holds nothing
// but a lock.
void LockServerCount(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_locks);
    else
        InterlockedDecrement(&g_locks);
}

class CKmfFilterFactory final : public KvClassFactory<CKmfFilterFactory, &LockServerCount> {
public:
    CKmfFilterFactory() { InterlockedIncrement(&g_live); }
    ~CKmfFilterFactory() override { InterlockedDecrement(&g_live); }
    CKmfFilter* NewInstance() { return new (std::nothrow) CKmfFilter; }
};

} // namespace

HRESULT GetFilterClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_NativeFilter) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new (std::nothrow) CKmfFilterFactory, iid, out);
}

HRESULT GetFilterInfo(ULONG index, IMorFilterInfo** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // S_FALSE is a success code, so a caller must look at the code itself or the null pointer to
    // see that the list has ended.
    if (index > 0) return S_FALSE;
    auto* info = new (std::nothrow) CKmfFilterInfo;
    if (!info) return E_OUTOFMEMORY;
    // This reference is the caller's to release.
    info->AddRef();
    *out = info;
    return S_OK;
}

// Atomic reads, as objects may come and go on other threads; the answer holds only for the moment
// of asking.
bool CanUnload()
{
    return __atomic_load_n(&g_live, __ATOMIC_SEQ_CST) == 0 && __atomic_load_n(&g_locks, __ATOMIC_SEQ_CST) == 0;
}

} // namespace kmf::file
