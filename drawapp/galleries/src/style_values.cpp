// Style values and style blocks: the readers of headers and kinds, the
// loaders through the collector, and the savers through the core's
// transport document and the native filter.
#include "galleries/style_values.h"

#include "galleries/style_collector.h"

#include "kbl32c.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "win/atomic_file.h"
#include "win/hglobal_storage.h"
#include "win/interlocked.h"
#include "win/memory.h"
#include "win/shell.h"
#include "win/user.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Transfer properties of a style export: 100 names the header's style kind
// (the filter's); 101 and 104 go to the filter as they are.
constexpr int kPropertyStyleKind = kKmfBlockStyleKindProperty;
constexpr int kPropertyEight = 101;
constexpr int kPropertyZero = 104;

// The caller must release the returned interface; the transport document it was queried from is
// not released here.
IMorDataTransfer* transportDataTransfer()
{
    IUnknown* transport = KmfGetTransportDocumentNR();
    IMorDataTransfer* transfer = nullptr;
    if (!transport || FAILED(transport->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) ||
        !transfer)
        return nullptr;
    return transfer;
}

bool hasStyleExtension(const char* path)
{
    // The length test keeps path + n - 4 from pointing before the string; the comparison ignores
    // case, so "A.KMS" passes.
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".kms") == 0;
}

// At most limit bytes of a regular file; false when it cannot be read.
bool readFile(const char* path, size_t limit, std::vector<unsigned char>* out, bool whole)
{
    // Cleared first, but a read that fails midway can leave part of the file in out, so callers
    // must go by the return value.
    out->clear();
    if (!path || !*path) return false;
    // Not blocking: a dropped name may be a pipe, which is no style file.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // The check is made on the open descriptor, so it describes the very file that is read. With
    // whole set, a file larger than limit is refused instead of being cut; without it, the first
    // limit bytes are enough.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (whole && static_cast<size_t>(st.st_size) > limit)) {
        ::close(fd);
        return false;
    }
    unsigned char buffer[64 * 1024];
    bool ok = true;
    // A read may return less than asked, so the loop goes on to the limit or the end of the file.
    // With a limit of 100000 and full reads, it asks for 65536 bytes and then for 34464.
    while (out->size() < limit) {
        const size_t want = std::min(sizeof buffer, limit - out->size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // The exception is caught here so that the descriptor still gets closed below.
        try {
            out->insert(out->end(), buffer, buffer + n);
        } catch (const std::bad_alloc&) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    // A file shorter than limit is still a success; callers that need a fixed length check the
    // size themselves.
    return ok;
}

bool fileHeader(const char* path, StyleHeader* out)
{
    std::vector<unsigned char> bytes;
    // Reads just the header's length, whatever the size of the file. A shorter file reads without
    // error, hence the separate size test.
    if (!readFile(path, sizeof(StyleHeader), &bytes, false) || bytes.size() < sizeof(StyleHeader)) return false;
    // out is filled before the header is checked, so its content counts only when the result is
    // true.
    std::memcpy(out, bytes.data(), sizeof *out);
    return IsValidStyleHeader(out) != 0;
}

// A version-1 bitmap record of an image of this process: the pixels travel
// with it, since a handle means nothing in a file or another program.
bool carriedBitmap(const tagMORTRANSPORTHEADER* record, std::vector<DWORD>* out)
{
    WORD word = 0;
    // Copied bytewise, so the field needs no particular alignment inside the record.
    std::memcpy(&word, reinterpret_cast<const BYTE*>(record) + kBitmapRecordHandle, sizeof word);
    const auto image = static_cast<short>(word);
    const int depth = image ? KBLbpp(image) : 0;
    // Palette entries by depth; 24-bit images have none, and the test below refuses depths other
    // than 1, 4, 8 and 24, as well as an image without pixels.
    const DWORD colours = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
    if (!image || (depth != 24 && !colours) || !KBLGetBits(image)) return false;
    const DWORD bits = KBLSizeImage(image);
    // The record is laid out as the prefix up to kBitmapRecordImage, the image block, four bytes
    // for each palette entry, then the pixels. An 8-bit image thus carries 256 entries, or 1024
    // bytes, of palette.
    const DWORD size = kBitmapRecordImage + sizeof(tagMORBITMAPIMAGE) + 4 * colours + bits;
    try {
        // Rounded up to whole DWORDs, which also aligns the structures written through pointers
        // below: 1001 bytes take 251 DWORDs. The zero fill covers the padding and the fields not
        // set here.
        out->assign((size + 3) / 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto* bytes = reinterpret_cast<BYTE*>(out->data());
    // Only the common header is taken from the source record; size, version and reference fields
    // are then rewritten for the new layout.
    std::memcpy(bytes, record, sizeof(tagMORTRANSPORTHEADER));
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes);
    head->cbSize = size;
    head->dwVersion = BITMAPREC_IMAGE;
    head->nRefs = head->dwRefIds = head->dwRefSlots = 0;
    auto* block = reinterpret_cast<tagMORBITMAPIMAGE*>(bytes + kBitmapRecordImage);
    // The block's size and its two offsets count from the block's own start, not from the
    // record's. Without a palette dwColors is 0 and the pixels follow the block structure
    // directly.
    block->cbSize = size - kBitmapRecordImage;
    block->nWidth = KBLWidth(image);
    block->nHeight = KBLHeight(image);
    block->nBitsPerPixel = depth;
    block->nColors = colours;
    block->dwColors = colours ? sizeof(tagMORBITMAPIMAGE) : 0;
    block->cbBits = bits;
    block->dwBits = sizeof(tagMORBITMAPIMAGE) + 4 * colours;
    for (DWORD i = 0; i < colours; ++i) {
        const COLORREF c = KBLGetColorFromPalette(image, static_cast<int>(i));
        std::memcpy(bytes + kBitmapRecordImage + sizeof(tagMORBITMAPIMAGE) + 4 * i, &c, sizeof c);
    }
    std::memcpy(bytes + kBitmapRecordImage + block->dwBits, KBLGetBits(image), bits);
    return true;
}

// What the values' transports send to: records pass on into the export's
// transfer, a bitmap record of this process carrying its pixels.
class CBlockSender final : public IMorCommandProcessor {
public:
    // The transfer is borrowed without a reference, so it must outlive the sender; exportStyle
    // releases it after its last use of both.
    explicit CBlockSender(IMorDataTransfer* transfer) : m_transfer(transfer) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMorCommandProcessor) {
            *out = static_cast<IMorCommandProcessor*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, because the sender lives on exportStyle's stack and must not be deleted by a
    // Release. For the same reason QueryInterface hands out the pointer without counting.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) override
    {
        if (!record) return E_INVALIDARG;
        // Other kinds, and bitmap records that are not in the handle version, go through
        // untouched.
        if ((record->dwKind & TRANSPORT_KIND_MASK) != STYLEREC_BITMAP || record->dwVersion != BITMAPREC_HANDLE)
            return m_transfer->TransferRecord(record, flags, context);
        std::vector<DWORD> carried;
        // A bitmap whose pixels cannot be carried fails here, so its bare handle does not get into
        // the export.
        if (!carriedBitmap(record, &carried)) return E_INVALIDARG;
        auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(carried.data());
        const HRESULT hr = m_transfer->TransferRecord(head, flags, context);
        // The transfer saw the copy, so the id it leaves there is brought back to the caller's
        // record, where later records can refer to it.
        record->nRecordId = head->nRecordId;
        return hr;
    }
    // The sender keeps no context of its own; Execute forwards the one given with each record,
    // which is the export's transfer context.
    STDMETHODIMP CreateContext(void** context, LONG_PTR) override
    {
        if (context) *context = nullptr;
        return S_OK;
    }
    STDMETHODIMP FreeContext(void*) override { return S_OK; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return S_OK; }

private:
    IMorDataTransfer* m_transfer;
};

using Sender = std::function<void(IUnknown* target, void* context)>;

// The saving protocol: an export through the native filter into target, the
// properties, the records numbered from 0, the export finished.
int exportStyle(IDataObject* target, DWORD headerKind, const Sender& send)
{
    // Returns 1 when the export closes without an error and 0 otherwise. The data object stays the
    // caller's, and a null one is refused before anything is opened.
    if (!target) return 0;
    IMorDataTransfer* transfer = transportDataTransfer();
    if (!transfer) return 0;
    CNullProgress progress;
    tagMorExportJob job{};
    if (FAILED(transfer->OpenExportInterface(CLSID_NativeFilter, nullptr, target, &progress, &job, 0, nullptr, TRUE))) {
        transfer->Release();
        return 0;
    }
    // The parameters are set on the job's context before the first record goes out. The style kind
    // among them is what StyleKindFromHeader later reads back from the finished block.
    transfer->SetTransferParameter(job.transferContext, kPropertyZero, 0);
    transfer->SetTransferParameter(job.transferContext, kPropertyStyleKind, static_cast<LONG_PTR>(headerKind));
    transfer->SetTransferParameter(job.transferContext, kPropertyEight, 8);
    // Wraps the transfer so that the values can write as if to a command processor while bitmap
    // records are converted on the way.
    CBlockSender sender(transfer);
    styleInitGenerator(0);
    send(&sender, job.transferContext);
    styleInitGenerator(-1);
    // A Sender returns nothing, so the outcome is taken from closing the export; a success code
    // other than S_OK also counts as done.
    const HRESULT hr = transfer->CloseExport(&job);
    transfer->Release();
    return hr < 0 ? 0 : 1;
}

void sendApply(IUnknown* target, void* context, LONG id, DWORD slot)
{
    // The call takes arrays of ids and slots; here each is a single variable, with a count of 1.
    styleTransportApplyStyles(nullptr, target, context, 0, &id, &slot, 1);
}

Sender colourSender(CColor* colour)
{
    // Captures the bare pointer, not a copy. The sender runs before the save or put call returns,
    // so the caller's value need only live that long. A null colour is a valid input and is sent
    // as a removal.
    return [colour](IUnknown* target, void* context) {
        if (!colour) {
            styleTransportApplyColor(nullptr, target, context, 0, APPLYCOLOR_REMOVE, nullptr);
            return;
        }
        tagCOLORDATALITE lite{};
        colour->GetCDLite(&lite);
        const tagRECORDCOLOR rc{static_cast<INT>(lite.type), lite.value, 0};
        styleTransportApplyColor(nullptr, target, context, 0, 0, &rc);
    };
}

Sender fillSender(const CFillValue* fill, DWORD recordKind, DWORD slot)
{
    // Sends two records in a fixed order: the style itself, whose transport fills in id, and then
    // the apply that names this id and the slot. The record kind is what sets a transparency apart
    // from a fill, since both are held in a CFillValue.
    return [fill, recordKind, slot](IUnknown* target, void* context) {
        LONG id = -1;
        fill->CreateStyleTransport(target, context, 0, &id, static_cast<int>(recordKind));
        sendApply(target, context, id, slot);
    };
}

Sender penSender(const CLineValue* pen)
{
    // The same pair of style and apply as for a fill, with the pen's slot.
    return [pen](IUnknown* target, void* context) {
        LONG id = -1;
        pen->CreateStyleTransport(target, context, 0, &id);
        sendApply(target, context, id, STYLESLOT_PEN);
    };
}

Sender shadowSender(const CShadowValue* shadow)
{
    return [shadow](IUnknown* target, void* context) {
        LONG id = -1;
        shadow->CreateStyleTransport(target, context, 0, &id);
        sendApply(target, context, id, STYLESLOT_SHADOW);
    };
}

// A block made in a data object of its own and written whole to path.
int saveStyleFile(const char* path, DWORD headerKind, const Sender& send)
{
    if (!path || !*path) return 0;
    IDataObject* data = nullptr;
    if (FAILED(KmfCreateDataObject(&data)) || !data) return 0;
    // The block is first built in memory, so a failed export leaves path untouched.
    int done = exportStyle(data, headerKind, send);
    FORMATETC etc{StylePrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (done && data->GetData(&etc, &medium) == S_OK) {
        // A medium of another type or without a handle counts as size 0, and nothing is locked or
        // written.
        const SIZE_T size = medium.tymed == TYMED_HGLOBAL && medium.hGlobal ? GlobalSize(medium.hGlobal) : 0;
        const void* bytes = size ? GlobalLock(medium.hGlobal) : nullptr;
        StyleHeader header{};
        if (bytes && size >= sizeof header) std::memcpy(&header, bytes, sizeof header);
        // Set back to 0 here; from now on only a file that was opened, written and committed makes
        // it 1.
        done = 0;
        // GlobalSize may be larger than the block, as the allocation can be rounded up, so the
        // header's blockSize decides how much is written. A 1000-byte block in a 1024-byte
        // allocation gives a 1000-byte file. A blockSize beyond the allocation is refused, as it
        // would read past the end.
        if (bytes && IsValidStyleHeader(&header) && header.blockSize <= size) {
            KvAtomicFile file(path);
            done = file.open() == 0 && file.write(bytes, header.blockSize) == 0 && file.commit() == 0;
        }
        // Unlocked before the medium is released, which may free the memory.
        if (bytes) GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
    } else {
        done = 0;
    }
    data->Release();
    return done;
}

int kindOfStyleClass(const CLSID& clsid)
{
    if (clsid == CLSID_CFillStyle) return STYLEVALUE_FILL;
    if (clsid == CLSID_CPenStyle) return STYLEVALUE_PEN;
    // Transparency has a class of its own among the styles, although its value is a CFillValue
    // like a fill's.
    if (clsid == CLSID_CFillStyle2) return STYLEVALUE_TRANSPARENCY;
    if (clsid == CLSID_CShadowStyle) return STYLEVALUE_SHADOW;
    return STYLEVALUE_NONE;
}

DWORD slotOfKind(int kind)
{
    switch (kind) {
    case STYLEVALUE_FILL: return STYLESLOT_FILL;
    case STYLEVALUE_TRANSPARENCY: return STYLESLOT_TRANSPARENCY;
    case STYLEVALUE_PEN: return STYLESLOT_PEN;
    case STYLEVALUE_SHADOW: return STYLESLOT_SHADOW;
    // Kinds without a slot, colour among them, give all bits set.
    default: return static_cast<DWORD>(-1);
    }
}

// The shared path of the data object and file loaders: collect the source's records, turn them
// into a value, drop the collector. collect is a plain function pointer, so the lambdas passed in
// may not capture and receive the source as an untyped pointer.
int loadFrom(int kind, CStyleCollector* (*collect)(const void*), const void* source, StyleValue* out)
{
    out->kind = kind;
    // No known kind, or a block of objects instead of a single style, ends here before the source
    // is collected.
    if (kind == 0 || static_cast<unsigned>(kind) == kStyleKindObjects) return 0;
    CStyleCollector* collector = collect(source);
    if (!collector) return 0;
    const int made = MakeStyleValue(collector, kind, out);
    // Released whether or not a value was made; the value is an object of its own and outlives the
    // collector.
    ReleaseStyleCollector(collector);
    return made;
}

} // namespace

CLIPFORMAT StylePrivateFormat()
{
    // Registering the same name again returns the same format number, so no copy needs to be kept.
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
}

// ---- readers ----

int IsValidStyleHeader(const StyleHeader* header)
{
    return header && KmfBlockHeaderValid(*header) ? 1 : 0;
}

int StyleKindFromHeader(const StyleHeader* header)
{
    // Translates the block's numbering into that of StyleValue; a null header or an unlisted kind
    // gives STYLEVALUE_NONE.
    if (!header) return STYLEVALUE_NONE;
    switch (header->styleKind) {
    case STYLEBLOCK_FILL: return STYLEVALUE_FILL;
    case STYLEBLOCK_TRANSPARENCY: return STYLEVALUE_TRANSPARENCY;
    case STYLEBLOCK_PEN: return STYLEVALUE_PEN;
    case STYLEBLOCK_SHADOW: return STYLEVALUE_SHADOW;
    case STYLEBLOCK_COLOR: return STYLEVALUE_COLOR;
    default: return STYLEVALUE_NONE;
    }
}

int GetStyleHeader(IDataObject* data, StyleHeader* out)
{
    // Tries the private format first and falls back to a dropped style file when that format is
    // absent or its header is not valid. out is written only on success.
    if (!data || !out) return 0;
    FORMATETC etc{StylePrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&etc, &medium) == S_OK) {
        bool found = false;
        // The size is tested before locking, so that the copy below cannot run past a short block.
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal && GlobalSize(medium.hGlobal) >= sizeof(StyleHeader))
            if (const void* bytes = GlobalLock(medium.hGlobal)) {
                StyleHeader header;
                std::memcpy(&header, bytes, sizeof header);
                if (IsValidStyleHeader(&header)) {
                    *out = header;
                    found = true;
                }
                GlobalUnlock(medium.hGlobal);
            }
        // Must come before the fallback, which reuses medium for the second request.
        ReleaseStgMedium(&medium);
        if (found) return 1;
    }
    // Only the format changes; the aspect, index and medium type asked for stay the same.
    etc.cfFormat = CF_HDROP;
    if (data->GetData(&etc, &medium) != S_OK) return 0;
    char path[4096] = {};
    bool found = false;
    // Only the first file of the list counts.
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal &&
        DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0xFFFFFFFFu, nullptr, 0) >= 1 &&
        DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0, path, sizeof path) > 0 && hasStyleExtension(path)) {
        // A local header, because fileHeader writes to its target even when the header turns out
        // invalid.
        StyleHeader header;
        if (fileHeader(path, &header)) {
            *out = header;
            found = true;
        }
    }
    ReleaseStgMedium(&medium);
    return found ? 1 : 0;
}

int GetDataObjectStyleKind(IDataObject* data)
{
    StyleHeader header;
    // A null data object is caught by GetStyleHeader and so gives STYLEVALUE_NONE.
    return GetStyleHeader(data, &header) ? StyleKindFromHeader(&header) : STYLEVALUE_NONE;
}

int GetStyleFileKind(const char* path)
{
    StyleHeader header;
    // Goes by the header alone; unlike the drop path above, it does not look at the extension.
    return fileHeader(path, &header) ? StyleKindFromHeader(&header) : STYLEVALUE_NONE;
}

int GetDocumentStyleKind(IUnknown* document, int styleId)
{
    if (!document) return STYLEVALUE_NONE;
    IMorDocument* doc = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc)
        return STYLEVALUE_NONE;
    // Both pointers start null and the condition below stops at the first failure, so the releases
    // at the end can test each one.
    IMorStyleTable* table = nullptr;
    IMorStyle* style = nullptr;
    int kind = STYLEVALUE_NONE;
    if (SUCCEEDED(doc->GetStyleTable(&table)) && table &&
        SUCCEEDED(table->GetStyle(styleId, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
        CLSID clsid{};
        if (SUCCEEDED(style->GetClassID(&clsid))) kind = kindOfStyleClass(clsid);
    }
    if (style) style->Release();
    if (table) table->Release();
    doc->Release();
    return kind;
}

// ---- collectors of files and documents ----

CStyleCollector* CollectStyleFile(const char* path)
{
    std::vector<unsigned char> bytes;
    // A file over kStyleBlockMaximum is refused outright, because a truncated block would be
    // incomplete.
    if (!readFile(path, kStyleBlockMaximum, &bytes, true)) return nullptr;
    return CollectStyleBlock(bytes.data(), bytes.size());
}

CStyleCollector* CollectDocumentStyle(IUnknown* document, int styleId)
{
    // Replays a document style into a collector as a style record followed by an apply, the same
    // order the savers use. Each step runs only if ok still holds, and one cleanup at the end
    // serves every outcome.
    if (!document) return nullptr;
    IMorDocument* doc = nullptr;
    IMorDataTransfer* transfer = nullptr;
    IMorStyleTable* table = nullptr;
    IMorStyle* style = nullptr;
    CStyleCollector* collector = nullptr;
    void* context = nullptr;
    bool ok = SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) && doc &&
              SUCCEEDED(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) &&
              transfer && SUCCEEDED(doc->GetStyleTable(&table)) && table;
    if (ok) {
        // The argument-less failure of a nothrow new is a null pointer, which ends the work
        // through ok rather than by an exception.
        collector = new (std::nothrow) CStyleCollector(false);
        ok = collector != nullptr;
    }
    if (ok) {
        // This reference is the function's own: it passes to the caller on success and is given up
        // below on failure.
        collector->AddRef();
        // Makes the collector the target of the context, so the records transferred with it arrive
        // there.
        ok = SUCCEEDED(transfer->CreateTransferContext(collector, table, &context, 1, 1, 0, 0));
    }
    if (ok)
        ok = SUCCEEDED(table->GetStyle(styleId, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style != nullptr;
    if (ok) {
        UINT size = 0;
        std::vector<DWORD> buffer;
        // At least a full header is required, since nRecordId is written into the buffer below.
        ok = SUCCEEDED(style->GetPackSize(0, &size)) && size >= sizeof(tagMORTRANSPORTHEADER);
        if (ok) {
            // Rounded up to DWORDs with one to spare: a size of 50 gives 14 DWORDs, or 56 bytes.
            buffer.assign((size + 3) / 4 + 1, 0);
            auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data());
            ok = SUCCEEDED(style->Pack(0, size, record));
            // The record carries the id the apply pair names.
            record->nRecordId = styleId;
            if (ok) ok = SUCCEEDED(transfer->TransferRecord(record, 0, context));
        }
    }
    if (ok) {
        const LONG id = styleId;
        // The slot follows from the style's class, so the collector sees the style applied where
        // the document would use it.
        const DWORD slot = slotOfKind(GetDocumentStyleKind(document, styleId));
        ok = SUCCEEDED(styleTransportApplyStyles(nullptr, transfer, context, 0, &id, &slot, 1));
    }
    // The context was created by the transfer with the collector and the table, so it is freed
    // before any of them is released.
    if (context) transfer->FreeTransferContext(context);
    if (style) style->Release();
    if (table) table->Release();
    if (transfer) transfer->Release();
    if (doc) doc->Release();
    if (!ok && collector) {
        collector->Release();
        collector = nullptr;
    }
    return collector;
}

// ---- loaders ----

int LoadStyleFromDataObject(IDataObject* data, StyleValue* out)
{
    if (!out) return 0;
    // The kind is read from the header first and the source is then opened again for its records.
    // The const_cast merely undoes the passage through loadFrom's const pointer.
    return loadFrom(
        GetDataObjectStyleKind(data),
        [](const void* s) { return CollectDataObjectStyles(static_cast<IDataObject*>(const_cast<void*>(s))); }, data,
        out);
}

int LoadStyleFile(const char* path, StyleValue* out)
{
    if (!out) return 0;
    return loadFrom(
        GetStyleFileKind(path), [](const void* s) { return CollectStyleFile(static_cast<const char*>(s)); }, path, out);
}

int LoadDocumentStyle(IUnknown* document, int styleId, StyleValue* out)
{
    if (!out) return 0;
    // Does not use loadFrom, because collecting here needs both the document and the id. The kind
    // comes from the style's class, so it cannot be STYLEVALUE_COLOR.
    out->kind = GetDocumentStyleKind(document, styleId);
    if (out->kind == 0) return 0;
    CStyleCollector* collector = CollectDocumentStyle(document, styleId);
    if (!collector) return 0;
    const int made = MakeStyleValue(collector, out->kind, out);
    ReleaseStyleCollector(collector);
    return made;
}

int MakeStyleValue(CStyleCollector* collector, int kind, StyleValue* out)
{
    if (!out) return 0;
    // On success out owns a new object whose type follows from kind, to be freed with
    // FreeStyleValue. On failure object stays null.
    out->kind = kind;
    out->object = nullptr;
    out->noColor = 0;
    int ok = 0;
    switch (kind) {
    case STYLEVALUE_COLOR: {
        auto* c = new (std::nothrow) CColor;
        if (!c) return 0;
        // A collected removal of colour is a success too, told apart by noColor.
        ok = GetCollectedColor(collector, c, &out->noColor);
        if (ok)
            out->object = c;
        else
            delete c;
        break;
    }
    case STYLEVALUE_FILL:
    case STYLEVALUE_TRANSPARENCY: {
        auto* f = new (std::nothrow) CFillValue;
        if (!f) return 0;
        // One value type serves both kinds; kind picks the collected style to read.
        ok = kind == STYLEVALUE_FILL ? GetCollectedFill(collector, f) : GetCollectedTransparency(collector, f);
        if (ok)
            out->object = f;
        else
            delete f;
        break;
    }
    case STYLEVALUE_PEN: {
        auto* p = new (std::nothrow) CLineValue;
        if (!p) return 0;
        ok = GetCollectedPen(collector, p);
        if (ok)
            out->object = p;
        else
            delete p;
        break;
    }
    case STYLEVALUE_SHADOW: {
        auto* s = new (std::nothrow) CShadowValue;
        if (!s) return 0;
        ok = GetCollectedShadow(collector, s);
        if (ok)
            out->object = s;
        else
            delete s;
        break;
    }
    default: return 0;
    }
    // Clears what a failed colour read may have left in the flag.
    if (!ok) out->noColor = 0;
    return ok;
}

void FreeStyleValue(StyleValue* value)
{
    if (!value) return;
    // kind is the sole record of the object's real type, so it must not be changed while object is
    // set.
    switch (value->kind) {
    case STYLEVALUE_COLOR: delete static_cast<CColor*>(value->object); break;
    case STYLEVALUE_FILL:
    case STYLEVALUE_TRANSPARENCY: delete static_cast<CFillValue*>(value->object); break;
    case STYLEVALUE_PEN: delete static_cast<CLineValue*>(value->object); break;
    case STYLEVALUE_SHADOW: delete static_cast<CShadowValue*>(value->object); break;
    // An unknown kind leaves object alone, as there is no type to delete it by.
    default: value->kind = 0; return;
    }
    // Both fields are reset, so a second call on the same value does nothing.
    value->object = nullptr;
    value->kind = 0;
}

// ---- savers ----

int SaveColorStyleFile(const char* path, CColor* colour)
{
    // A null colour is passed on and saved as a removal, whereas the other savers return 0 for a
    // null value.
    return saveStyleFile(path, STYLEBLOCK_COLOR, colourSender(colour));
}

int SaveFillStyleFile(const char* path, CFillValue* fill)
{
    return fill ? saveStyleFile(path, STYLEBLOCK_FILL, fillSender(fill, STYLEREC_FILL, STYLESLOT_FILL)) : 0;
}

int SaveTransparencyStyleFile(const char* path, CFillValue* fill)
{
    // Header kind, record kind and slot must all name transparency; the CFillValue itself does not
    // tell it from a fill.
    return fill ? saveStyleFile(path, STYLEBLOCK_TRANSPARENCY,
                                fillSender(fill, STYLEREC_TRANSPARENCY, STYLESLOT_TRANSPARENCY))
                : 0;
}

int SavePenStyleFile(const char* path, CLineValue* pen)
{
    return pen ? saveStyleFile(path, STYLEBLOCK_PEN, penSender(pen)) : 0;
}

int SaveShadowStyleFile(const char* path, CShadowValue* shadow)
{
    return shadow ? saveStyleFile(path, STYLEBLOCK_SHADOW, shadowSender(shadow)) : 0;
}

int PutColorStyle(IDataObject* data, CColor* colour)
{
    // Writes into the caller's data object without making a file; as in SaveColorStyleFile, a null
    // colour means removal.
    return exportStyle(data, STYLEBLOCK_COLOR, colourSender(colour));
}

int PutFillStyle(IDataObject* data, CFillValue* fill)
{
    return fill ? exportStyle(data, STYLEBLOCK_FILL, fillSender(fill, STYLEREC_FILL, STYLESLOT_FILL)) : 0;
}

int PutTransparencyStyle(IDataObject* data, CFillValue* fill)
{
    // Uses the same three transparency constants as the file saver, so that both produce blocks of
    // the same kind.
    return fill ? exportStyle(data, STYLEBLOCK_TRANSPARENCY,
                              fillSender(fill, STYLEREC_TRANSPARENCY, STYLESLOT_TRANSPARENCY))
                : 0;
}

int PutPenStyle(IDataObject* data, CLineValue* pen)
{
    return pen ? exportStyle(data, STYLEBLOCK_PEN, penSender(pen)) : 0;
}

int PutShadowStyle(IDataObject* data, CShadowValue* shadow)
{
    // A null shadow returns 0 with the data object untouched; a null data object is refused by
    // exportStyle.
    return shadow ? exportStyle(data, STYLEBLOCK_SHADOW, shadowSender(shadow)) : 0;
}
