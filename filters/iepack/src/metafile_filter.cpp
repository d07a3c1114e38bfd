// The metafile import filter: its description (capabilities, extensions,
// the content test, the clipboard formats it names) and the working filter,
// which reads the file, checks its header and sends the metafile record.
#include "metafile_filter.h"

#include "data_source.h"
#include "iepack/filters.h"
#include "import_filter.h"

#include "kmf/guids.h"
#include "kmf/interfaces/stream.h"
#include "kmf/records/metafile_record.h"
#include "win/gdi.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/metafile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace iepack {

namespace {

// The clipboard formats of metafiles (the system's numbers).
constexpr CLIPFORMAT kEnhancedFormat = 14; // CF_ENHMETAFILE
constexpr CLIPFORMAT kPictureFormat = 3;   // CF_METAFILEPICT

// No metafile this filter reads is larger.
constexpr size_t kMaxFile = size_t{1} << 30;
// Enough of a file for either header.
constexpr size_t kHeaderProbe = 108;
constexpr size_t kEmfHeaderMin = 88;
constexpr size_t kWmfHeader = 18;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int32_t I32(const uint8_t* p)
{
    return static_cast<int32_t>(U32(p));
}
int16_t I16(const uint8_t* p)
{
    return static_cast<int16_t>(U16(p));
}

// held: the bytes at hand (at least the header); extent: the size the
// header's sizes must fit in (the file's, or the largest file read).
bool ReadEnhanced(const uint8_t* bytes, size_t held, size_t extent, MetafileHeader* out)
{
    if (held < kEmfHeaderMin || U32(bytes) != EMR_HEADER || U32(bytes + 40) != ENHMETA_SIGNATURE) return false;
    const uint32_t headerSize = U32(bytes + 4);
    const uint32_t total = U32(bytes + 48);
    // Bits cut short of the size the header gives are a damaged picture: the
    // import reads them as far as they go, as the player does.
    if (headerSize < kEmfHeaderMin || headerSize > total || total > kMaxFile || total % 4) return false;
    // Bits at hand whole (not the start the content test sees) hold their
    // header whole, or there is no picture to read.
    if (held == extent && headerSize > held) return false;
    // The importer maps the drawing's bounds (device units) onto the frame:
    // the frame is the bounds' size on the reference device, from its size
    // in pixels and millimetres; without those, the picture's frame
    // (hundredths of a millimetre).
    int64_t width = 0, height = 0;
    const int64_t boundsW = static_cast<int64_t>(I32(bytes + 16)) - I32(bytes + 8);
    const int64_t boundsH = static_cast<int64_t>(I32(bytes + 20)) - I32(bytes + 12);
    const int64_t pixelsX = I32(bytes + 72), pixelsY = I32(bytes + 76);
    const int64_t mmX = I32(bytes + 80), mmY = I32(bytes + 84);
    if (boundsW > 0 && boundsH > 0 && pixelsX > 0 && pixelsY > 0 && mmX > 0 && mmY > 0) {
        width = (boundsW * mmX * 1000 + pixelsX / 2) / pixelsX;
        height = (boundsH * mmY * 1000 + pixelsY / 2) / pixelsY;
    } else {
        width = (static_cast<int64_t>(I32(bytes + 32)) - I32(bytes + 24)) * 10;
        height = (static_cast<int64_t>(I32(bytes + 36)) - I32(bytes + 28)) * 10;
    }
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    out->enhanced = true;
    out->bitsOffset = 0;
    out->bitsSize = std::min<size_t>(total, extent);
    out->frame = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    return true;
}

bool ReadPlaceable(const uint8_t* bytes, size_t held, size_t extent, MetafileHeader* out)
{
    if (held < kPlaceableHeaderSize + kWmfHeader || U32(bytes) != kPlaceableKey || U16(bytes + 4) != 0) return false;
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= U16(bytes + i);
    if (sum != U16(bytes + 20)) return false;
    const int64_t width = std::abs(static_cast<int64_t>(I16(bytes + 10)) - I16(bytes + 6));
    const int64_t height = std::abs(static_cast<int64_t>(I16(bytes + 12)) - I16(bytes + 8));
    const uint16_t inch = U16(bytes + 14);
    if (width == 0 || height == 0 || inch == 0) return false;
    const uint8_t* wmf = bytes + kPlaceableHeaderSize;
    const size_t left = extent - kPlaceableHeaderSize;
    const uint16_t type = U16(wmf);
    if ((type != 1 && type != 2) || U16(wmf + 2) != 9) return false;
    const uint64_t total = 2ull * U32(wmf + 6);
    // Bits cut short of the size the header gives are a damaged picture, as
    // for enhanced files: the import reads them as far as they go.
    if (total < kWmfHeader || total > kMaxFile) return false;
    out->enhanced = false;
    out->bitsOffset = kPlaceableHeaderSize;
    out->bitsSize = static_cast<size_t>(std::min<uint64_t>(total, left));
    // Logical units per inch to micrometres, rounded.
    const auto um = [inch](int64_t v) { return static_cast<LONG>((v * 25400 + inch / 2) / inch); };
    out->frame = RECT{0, 0, um(width), um(height)};
    return true;
}

// The bytes behind a path or stream source: with probe, at most limit of
// them; without, the whole file, which must not be longer than limit.
bool ReadSource(tagMorFilterSource* source, size_t limit, bool probe, std::vector<uint8_t>* out)
{
    out->clear();
    if (!source || !source->data) return false;
    uint8_t chunk[65536];
    if (source->kind == KMF_SOURCE_PATH) {
        FILE* file = std::fopen(static_cast<const char*>(source->data), "rb");
        if (!file) return false;
        size_t n = 0;
        while (out->size() <= limit &&
               (n = std::fread(chunk, 1, std::min(sizeof chunk, limit + 1 - out->size()), file)) > 0)
            out->insert(out->end(), chunk, chunk + n);
        std::fclose(file);
    } else if (source->kind == KMF_SOURCE_STREAM) {
        auto* stream = static_cast<IMorStream*>(source->data);
        while (out->size() <= limit) {
            ULONG done = 0;
            const ULONG want = static_cast<ULONG>(std::min(sizeof chunk, limit + 1 - out->size()));
            const HRESULT hr = stream->Read(chunk, want, &done);
            if (FAILED(hr)) return false;
            out->insert(out->end(), chunk, chunk + std::min<ULONG>(done, want));
            if (hr == S_FALSE || done < want) break;
        }
    } else {
        return false;
    }
    if (out->size() <= limit) return true;
    if (!probe) return false;
    out->resize(limit);
    return true;
}

// The content test sees only the start of a file, so the header's sizes
// are checked against the largest file the filter reads.
bool HeaderLooksRight(const std::vector<uint8_t>& start)
{
    MetafileHeader h;
    if (start.size() >= 4 && U32(start.data()) == kPlaceableKey)
        return ReadPlaceable(start.data(), start.size(), kMaxFile, &h);
    return ReadEnhanced(start.data(), start.size(), kMaxFile, &h);
}

FORMATETC EnhancedEtc()
{
    return FORMATETC{kEnhancedFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
}
FORMATETC PictureEtc()
{
    return FORMATETC{kPictureFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
}

// By the format alone: the filter asks for each in its own medium.
bool ReadsMetafileFormat(const FORMATETC& f)
{
    return f.cfFormat == kEnhancedFormat || f.cfFormat == kPictureFormat;
}

// The bits behind a metafile handle of either kind; empty for a handle
// that is none, holds nothing or more than the filter reads.
template <typename Handle, typename Getter>
std::vector<uint8_t> BitsOfHandle(Handle handle, Getter get)
{
    const UINT n = handle ? get(handle, 0, nullptr) : 0;
    if (n == 0 || n > kMaxFile) return {};
    std::vector<uint8_t> bits(n);
    if (get(handle, n, bits.data()) != n) return {};
    return bits;
}

std::vector<uint8_t> EnhancedBitsOf(HENHMETAFILE emf)
{
    return BitsOfHandle(emf, [](HENHMETAFILE h, UINT size, uint8_t* out) { return GetEnhMetaFileBits(h, size, out); });
}

std::vector<uint8_t> WindowsBitsOf(HMETAFILE wmf)
{
    return BitsOfHandle(wmf, [](HMETAFILE h, UINT size, uint8_t* out) { return GetMetaFileBitsEx(h, size, out); });
}

// The size of the Windows metafile that bits begin with (its header's
// word count), 0 when the header does not hold together or the bits are
// shorter.
size_t WindowsMetafileSize(const uint8_t* bits, size_t size)
{
    if (size < kWmfHeader) return 0;
    const uint16_t type = U16(bits);
    if ((type != 1 && type != 2) || U16(bits + 2) != 9) return 0;
    const uint64_t total = 2ull * U32(bits + 6);
    return total >= kWmfHeader && total <= size ? static_cast<size_t>(total) : 0;
}

// The frame of a Windows metafile's drawing, played as the import plays
// it. With box (micrometres): the size of what it draws when its window
// fills the box, or the box itself when it draws nothing or comes out
// larger (a metafile that sets no window of its own). Without: the size of
// what it draws in its own units on the reference device; false when it
// draws nothing.
bool WindowsFrame(const uint8_t* bits, size_t size, const RECT* box, RECT* frame)
{
    METAFILEPICT pict{MM_ANISOTROPIC, 0, 0, nullptr};
    if (box) {
        pict.xExt = std::max<LONG>(1, box->right / 10);
        pict.yExt = std::max<LONG>(1, box->bottom / 10);
        *frame = *box;
    }
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(size), bits, nullptr, box ? &pict : nullptr);
    const std::vector<uint8_t> converted = EnhancedBitsOf(emf);
    if (emf) DeleteEnhMetaFile(emf);
    MetafileHeader drawn;
    if (!ReadEnhanced(converted.data(), converted.size(), converted.size(), &drawn)) return box != nullptr;
    if (!box || (drawn.frame.right <= box->right && drawn.frame.bottom <= box->bottom)) *frame = drawn.frame;
    return true;
}

// The metafile record of bits whose header was read.
std::vector<DWORD> RecordOf(const MetafileHeader& h, const uint8_t* bytes)
{
    const size_t total = kMetafileRecordHead + h.bitsSize;
    std::vector<DWORD> words((total + 3) / 4, 0);
    auto* record = reinterpret_cast<tagMORMETAFILERECORD*>(words.data());
    record->head.cbSize = static_cast<DWORD>(total);
    record->head.dwKind = OBJREC_METAFILE;
    record->head.nRecordId = -1;
    record->frame = BoxFrame(h.frame.left, h.frame.top, h.frame.right, h.frame.bottom);
    record->bEnhanced = h.enhanced ? 1 : 0;
    record->cbBits = static_cast<DWORD>(h.bitsSize);
    std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + kMetafileRecordHead, bytes + h.bitsOffset, h.bitsSize);
    return words;
}

// The record of an enhanced metafile a data object gave.
std::vector<DWORD> RecordOfEnhancedMedium(const STGMEDIUM& medium)
{
    if (medium.tymed != TYMED_ENHMF) return {};
    const std::vector<uint8_t> bits = EnhancedBitsOf(medium.hEnhMetaFile);
    MetafileHeader h;
    if (!ReadEnhanced(bits.data(), bits.size(), bits.size(), &h)) return {};
    return RecordOf(h, bits.data());
}

// The record of a picture block (METAFILEPICT) a data object gave. Its
// extents are the box in hundredths of a millimetre when the mapping mode
// scales the picture and they are positive; otherwise the drawing gives
// the frame.
std::vector<DWORD> RecordOfPictureMedium(const STGMEDIUM& medium)
{
    if (medium.tymed != TYMED_MFPICT || !medium.hMetaFilePict) return {};
    if (GlobalSize(medium.hMetaFilePict) < sizeof(METAFILEPICT)) return {};
    const auto* locked = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    if (!locked) return {};
    const METAFILEPICT pict = *locked;
    GlobalUnlock(medium.hMetaFilePict);
    const std::vector<uint8_t> bits = WindowsBitsOf(pict.hMF);
    MetafileHeader h;
    h.bitsSize = WindowsMetafileSize(bits.data(), bits.size());
    if (h.bitsSize == 0) return {};
    const bool scaled = pict.mm == MM_ANISOTROPIC || pict.mm == MM_ISOTROPIC;
    const int64_t boxW = int64_t{pict.xExt} * 10, boxH = int64_t{pict.yExt} * 10;
    const bool boxed = scaled && boxW > 0 && boxH > 0 && boxW <= INT32_MAX && boxH <= INT32_MAX;
    const RECT box{0, 0, static_cast<LONG>(boxW), static_cast<LONG>(boxH)};
    if (!WindowsFrame(bits.data(), h.bitsSize, boxed ? &box : nullptr, &h.frame)) return {};
    return RecordOf(h, bits.data());
}

// The record of a data object's metafile in the format asked for; with
// none asked, the enhanced metafile first (the finer of the two), the
// picture when that is not there or will not read. Empty when neither is
// there or reads.
std::vector<DWORD> RecordOfDataObject(IDataObject* data, const FORMATETC* asked)
{
    const bool enhanced = !asked || asked->cfFormat == kEnhancedFormat;
    const bool picture = !asked || asked->cfFormat == kPictureFormat;
    std::vector<DWORD> record;
    STGMEDIUM medium{};
    FORMATETC etc = EnhancedEtc();
    if (enhanced && data->GetData(&etc, &medium) == S_OK) {
        record = RecordOfEnhancedMedium(medium);
        ReleaseStgMedium(&medium);
    }
    etc = PictureEtc();
    medium = STGMEDIUM{};
    if (record.empty() && picture && data->GetData(&etc, &medium) == S_OK) {
        record = RecordOfPictureMedium(medium);
        ReleaseStgMedium(&medium);
    }
    return record;
}

const char kExtensions[] = ".wmf;.emf";
const char kDialog[] = "Windows Metafiles (*.wmf;*.emf)|*.wmf;*.emf";
const char kEnhName[] = "Enhanced Metafile";
const char kPictName[] = "Picture (Metafile)";
const char kResult[] = "Inserts the contents of the clipboard as a drawing made of objects.";

// The reading's context: the record built at the start.
struct MetafileReading {
    std::vector<DWORD> record;
};

class MetafileImportFilter final : public ImportFilter<MetafileImportFilter, MetafileReading> {
public:
    MetafileImportFilter() : ImportFilter(CLSID_ExportPack2) {}

    // ---- the description ---------------------------------------------------------
    STDMETHODIMP_(DWORD) GetKind() override { return kMetafileFilterKind; }
    STDMETHODIMP_(DWORD) GetCapabilities() override { return KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA; }
    STDMETHODIMP_(const char*) GetName() override { return kMetafileFilterName; }
    STDMETHODIMP_(const char*) GetExtensions(DWORD) override { return kExtensions; }
    STDMETHODIMP_(const char*) GetDialogFilter(int) override { return kDialog; }
    STDMETHODIMP_(LONG) TestSource(tagMorFilterSource* source) override
    {
        if (!source) return 1;
        // Data objects by a metafile they offer, files by their header.
        if (IDataObject* data = DataObjectOfSource(source)) {
            FORMATETC enhanced = EnhancedEtc(), picture = PictureEtc();
            const bool offered = data->QueryGetData(&enhanced) == S_OK || data->QueryGetData(&picture) == S_OK;
            data->Release();
            return offered ? 0 : 1;
        }
        std::vector<uint8_t> start;
        if (!ReadSource(source, kHeaderProbe, true, &start)) return 1;
        return HeaderLooksRight(start) ? 0 : 1;
    }
    STDMETHODIMP_(ULONG) GetDataObjectFormats(tagMorFormatDescriptor* array, ULONG capacity) override
    {
        const tagMorFormatDescriptor formats[2] = {
            {EnhancedEtc(), kEnhName, kResult},
            {PictureEtc(), kPictName, kResult},
        };
        if (!array) return 2;
        const ULONG n = std::min<ULONG>(2, capacity);
        for (ULONG i = 0; i < n; ++i) array[i] = formats[i];
        return n;
    }
    STDMETHODIMP_(LONG) TestFormat(FORMATETC* format) override
    {
        return format && ReadsMetafileFormat(*format) ? 0 : 1;
    }

    // ---- reading ------------------------------------------------------------------------
    HRESULT Open(tagMorFilterSource* source, FORMATETC* format, MetafileReading** out)
    {
        std::vector<DWORD> record;
        if (source->kind == KMF_SOURCE_INTERFACE) {
            // A metafile another program put on the clipboard or dropped.
            if (format && !ReadsMetafileFormat(*format)) return DV_E_FORMATETC;
            IDataObject* data = DataObjectOfSource(source);
            if (!data) return E_INVALIDARG;
            record = RecordOfDataObject(data, format);
            data->Release();
        } else {
            std::vector<uint8_t> bytes;
            if (!ReadSource(source, kMaxFile, false, &bytes)) return E_FAIL;
            record = MetafileRecordOfFile(bytes.data(), bytes.size());
        }
        if (record.empty()) return E_INVALIDARG;
        auto* reading = new (std::nothrow) MetafileReading;
        if (!reading) return E_OUTOFMEMORY;
        reading->record = std::move(record);
        *out = reading;
        return S_OK;
    }
    // The one metafile record, its frame moved to the placement point.
    HRESULT Send(IMorDataTransfer* transfer, void* transferContext, const RECT* placement, MetafileReading& reading)
    {
        if (reading.record.empty()) return E_UNEXPECTED; // imported once already
        auto* record = reinterpret_cast<tagMORMETAFILERECORD*>(reading.record.data());
        const LONG dx = placement ? placement->left : 0, dy = placement ? placement->top : 0;
        for (POINT& p : record->frame.pt) {
            p.x = static_cast<LONG>(std::clamp<int64_t>(int64_t{p.x} + dx, INT32_MIN, INT32_MAX));
            p.y = static_cast<LONG>(std::clamp<int64_t>(int64_t{p.y} + dy, INT32_MIN, INT32_MAX));
        }
        const HRESULT hr = transfer->TransferRecord(record, 0, transferContext);
        reading.record.clear();
        return hr;
    }
};

} // namespace

bool ReadMetafileHeader(const uint8_t* bytes, size_t size, MetafileHeader* header)
{
    if (!bytes || !header || size > kMaxFile) return false;
    if (!(size >= 4 && U32(bytes) == kPlaceableKey)) return ReadEnhanced(bytes, size, size, header);
    if (!ReadPlaceable(bytes, size, size, header)) return false;
    // The import maps the drawing's extent onto the frame: the frame is that
    // extent's size when the box is played, as the conversion of the import
    // plays it (the box's size as the picture's), so that a drawing smaller
    // than its box keeps its size.
    const RECT box = header->frame;
    WindowsFrame(bytes + header->bitsOffset, header->bitsSize, &box, &header->frame);
    return true;
}

std::vector<DWORD> MetafileRecordOfFile(const uint8_t* bytes, size_t size)
{
    MetafileHeader h;
    if (!ReadMetafileHeader(bytes, size, &h)) return {};
    return RecordOf(h, bytes);
}

IUnknown* NewMetafileImportFilter()
{
    return static_cast<IMorFilter*>(new (std::nothrow) MetafileImportFilter);
}

} // namespace iepack
