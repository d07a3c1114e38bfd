// The raster import filter: a picture file, or a DIB or bitmap on the clipboard or in a
// drop, imported as one bitmap object at its own size.
#include "raster_import.h"

#include "data_source.h"
#include "iepack/filters.h"
#include "import_filter.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace iepack {
namespace {

// The clipboard formats of pictures (the system's numbers): what another
// program's image/png or image/bmp arrives as, and a GDI bitmap.
constexpr CLIPFORMAT kDibFormat = 8;    // CF_DIB
constexpr CLIPFORMAT kBitmapFormat = 2; // CF_BITMAP

const char kDibName[] = "Device Independent Bitmap";
const char kBitmapName[] = "Bitmap";
const char kDataResult[] = "Inserts the contents of the clipboard as a bitmap.";

FORMATETC DibEtc()
{
    return FORMATETC{kDibFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}
FORMATETC BitmapEtc()
{
    return FORMATETC{kBitmapFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
}

bool ReadsFormat(const FORMATETC& f)
{
    return (f.cfFormat == kDibFormat && (f.tymed & TYMED_HGLOBAL)) ||
           (f.cfFormat == kBitmapFormat && (f.tymed & TYMED_GDI));
}

// Dots per inch from a header's pixels per metre (0 when it has none).
int DpiOfPpm(LONG ppm)
{
    return ppm > 0 ? static_cast<int>(std::lround(ppm * 0.0254)) : 0;
}

// The picture of a data object in the format asked for (CF_DIB when none
// is), with its resolution where the block has one; 0 when it is not
// there or damaged.
short ImageOfDataObject(IDataObject* data, const FORMATETC* asked, int* xDpi, int* yDpi)
{
    *xDpi = *yDpi = 0;
    FORMATETC etc = asked && asked->cfFormat == kBitmapFormat ? BitmapEtc() : DibEtc();
    STGMEDIUM medium{};
    if (data->GetData(&etc, &medium) != S_OK) return 0;
    short image = 0;
    if (etc.cfFormat == kBitmapFormat) {
        if (medium.tymed == TYMED_GDI && medium.hBitmap) image = KBLCreateImageFromBitmap(medium.hBitmap);
    } else if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        image = KBLCreateImageFromGlobal(medium.hGlobal);
        // The resolution, from a header that the block holds whole.
        if (image && GlobalSize(medium.hGlobal) >= sizeof(BITMAPINFOHEADER)) {
            if (const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal))) {
                if (h->biSize >= sizeof(BITMAPINFOHEADER)) {
                    *xDpi = DpiOfPpm(h->biXPelsPerMeter);
                    *yDpi = DpiOfPpm(h->biYPelsPerMeter);
                }
                GlobalUnlock(medium.hGlobal);
            }
        }
    }
    ReleaseStgMedium(&medium);
    return image;
}

// Extensions the bitmap library knows beside the one each format lists.
constexpr const char* kAliases[] = {".jpeg", ".jpe", ".jfif", ".tiff", ".dib", ".rle"};

// The extension list and the dialog pair, from the bitmap library's import
// formats.
struct FormatLists {
    std::string extensions, dialog;
    FormatLists()
    {
        std::vector<std::string> exts;
        auto add = [&](const std::string& e) {
            if (e.size() < 2 || e[0] != '.') return;
            for (const std::string& x : exts)
                if (x == e) return;
            exts.push_back(e);
        };
        KBLFORMAT f{};
        for (int i = 0, n = KBLCountImportFormats(); i < n; ++i)
            if (KBLEnumerateImportFormats(i, &f)) add(std::string(f.ext, strnlen(f.ext, sizeof f.ext)));
        for (const char* a : kAliases)
            if (KBLGetFormatFileExt(a) != 0) add(a);
        std::string patterns;
        for (const std::string& e : exts) {
            extensions += (extensions.empty() ? "" : ";") + e;
            patterns += (patterns.empty() ? "*" : ";*") + e;
        }
        dialog = "Bitmap images (" + patterns + ")|" + patterns;
    }
};

const FormatLists& Lists()
{
    static const FormatLists lists;
    return lists;
}

// What a reading holds between its begin and its close.
struct Reading {
    short image = 0;
    SIZE size{}; // document units
    ~Reading()
    {
        if (image) KBLDeleteImage(image);
    }
};

class RasterImportFilter final : public ImportFilter<RasterImportFilter, Reading> {
public:
    RasterImportFilter() : ImportFilter(CLSID_ExportPack1) {}

    // ---- the description ---------------------------------------------------------
    STDMETHODIMP_(DWORD) GetKind() override { return kRasterFilterKind; }
    STDMETHODIMP_(DWORD) GetCapabilities() override { return KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA; }
    STDMETHODIMP_(const char*) GetName() override { return kRasterFilterName; }
    STDMETHODIMP_(const char*) GetExtensions(DWORD) override { return Lists().extensions.c_str(); }
    STDMETHODIMP_(const char*) GetDialogFilter(int) override { return Lists().dialog.c_str(); }
    STDMETHODIMP_(LONG) TestSource(tagMorFilterSource* source) override
    {
        // Files by their content, data objects by a picture they offer.
        if (IDataObject* data = DataObjectOfSource(source)) {
            FORMATETC dib = DibEtc(), bitmap = BitmapEtc();
            const bool offered = data->QueryGetData(&dib) == S_OK || data->QueryGetData(&bitmap) == S_OK;
            data->Release();
            return offered ? 0 : 1;
        }
        if (!source || source->kind != KMF_SOURCE_PATH || !source->data) return 1;
        return KBLGetFormatFile(static_cast<const char*>(source->data)) != 0 ? 0 : 1;
    }
    STDMETHODIMP_(ULONG) GetDataObjectFormats(tagMorFormatDescriptor* array, ULONG capacity) override
    {
        const tagMorFormatDescriptor formats[2] = {
            {DibEtc(), kDibName, kDataResult},
            {BitmapEtc(), kBitmapName, kDataResult},
        };
        if (!array) return 2;
        const ULONG n = std::min<ULONG>(2, capacity);
        for (ULONG i = 0; i < n; ++i) array[i] = formats[i];
        return n;
    }
    STDMETHODIMP_(LONG) TestFormat(FORMATETC* format) override { return format && ReadsFormat(*format) ? 0 : 1; }

    // ---- reading ------------------------------------------------------------------------
    HRESULT Open(tagMorFilterSource* source, FORMATETC* format, Reading** out)
    {
        if (source->kind == KMF_SOURCE_INTERFACE) return OpenData(source, format, out);
        if (source->kind != KMF_SOURCE_PATH || !source->data) return E_NOTIMPL;
        const char* path = static_cast<const char*>(source->data);
        FileInfoRecord info{};
        if (!KBLGetInfoFile(path, &info)) return E_FAIL;
        auto* reading = new (std::nothrow) Reading;
        if (!reading) return E_OUTOFMEMORY;
        reading->image = KBLLoadImage(nullptr, path, nullptr);
        if (!reading->image) {
            delete reading;
            return E_FAIL;
        }
        reading->size =
            RasterSizeInDocumentUnits(KBLWidth(reading->image), KBLHeight(reading->image), info.xDpi, info.yDpi);
        *out = reading;
        return S_OK;
    }
    // A picture another program put on the clipboard or dropped.
    static HRESULT OpenData(tagMorFilterSource* source, FORMATETC* format, Reading** out)
    {
        if (format && !ReadsFormat(*format)) return DV_E_FORMATETC;
        IDataObject* data = DataObjectOfSource(source);
        if (!data) return E_INVALIDARG;
        int xDpi = 0, yDpi = 0;
        const short image = ImageOfDataObject(data, format, &xDpi, &yDpi);
        data->Release();
        if (!image) return E_FAIL;
        auto* reading = new (std::nothrow) Reading;
        if (!reading) {
            KBLDeleteImage(image);
            return E_OUTOFMEMORY;
        }
        reading->image = image;
        reading->size = RasterSizeInDocumentUnits(KBLWidth(image), KBLHeight(image), xDpi, yDpi);
        *out = reading;
        return S_OK;
    }
    HRESULT Send(IMorDataTransfer* transfer, void* transferContext, const RECT* placement, Reading& reading)
    {
        if (!reading.image) return E_UNEXPECTED; // imported once already

        // The picture as a bitmap style: the receiver copies the image and
        // writes the style's id into the record.
        struct {
            tagMORSTYLEHEADER head;
            LONG image;
        } style{};
        static_assert(sizeof(style) == 36 && offsetof(decltype(style), image) == kBitmapRecordHandle);
        style.head.head.cbSize = sizeof style;
        style.head.head.dwKind = STYLEREC_BITMAP;
        style.head.head.dwVersion = BITMAPREC_HANDLE;
        style.head.head.nRecordId = -1;
        style.image = reading.image;
        HRESULT hr = transfer->TransferRecord(&style, 0, transferContext);
        KBLDeleteImage(reading.image);
        reading.image = 0;
        if (FAILED(hr)) return hr;
        const LONG styleId = style.head.head.nRecordId;

        // The object, at the placement point, the picture's own size.
        struct {
            tagMORBITMAPOBJRECORD rec;
            LONG id;
            DWORD slot;
        } object{};
        static_assert(sizeof(object) == 76 && offsetof(decltype(object), id) == 68);
        const bool referenced = styleId != -1;
        object.rec.head.cbSize = referenced ? 76 : 68;
        object.rec.head.dwKind = OBJREC_BITMAP;
        object.rec.head.nRefs = referenced ? 1 : 0;
        object.rec.head.dwRefIds = referenced ? 68 : 0;
        object.rec.head.dwRefSlots = referenced ? 72 : 0;
        object.rec.head.nRecordId = -1;
        const LONG x0 = placement ? placement->left : 0, y0 = placement ? placement->top : 0;
        object.rec.frame = BoxFrame(x0, y0, x0 + reading.size.cx, y0 + reading.size.cy);
        object.id = styleId;
        object.slot = STYLEKIND_BITMAP;
        return transfer->TransferRecord(&object, 0, transferContext);
    }
};

} // namespace

SIZE RasterSizeInDocumentUnits(int w, int h, int xDpi, int yDpi)
{
    const double dx = xDpi > 0 ? xDpi : kRasterDefaultDpi, dy = yDpi > 0 ? yDpi : (xDpi > 0 ? xDpi : kRasterDefaultDpi);
    auto um = [](int px, double dpi) {
        return static_cast<LONG>(std::min(std::lround(px * 25400.0 / dpi), static_cast<long>(INT32_MAX / 4)));
    };
    return SIZE{um(w, dx), um(h, dy)};
}

IUnknown* NewRasterImportFilter()
{
    auto* f = new (std::nothrow) RasterImportFilter;
    return f ? static_cast<IMorFilter*>(f) : nullptr;
}

} // namespace iepack
