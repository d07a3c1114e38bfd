// The outputs of a code through a private document of the core: built with
// the drawing-object builder, centred on the page, then copied, exported,
// rendered or printed by the document itself.
#include "barcode/bc_outputs.h"
#include "barcode/bc_outputs_testing.h"

#include "barcode/bc_objects.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/device.h"
#include "kmf/render/print.h"
#include "kmf/runtime/library.h"
#include "win/gdi.h"
#include "win/printer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

IBarCodeOutputs* g_outputs = nullptr;

// Centre horizontally (2) and vertically (32) on the page (reference 3).
constexpr DWORD kCentreBoth = 0x22;
constexpr int kAlignToPage = 3;
// Bounds of the page's printable objects, master page included.
constexpr DWORD kPrintableBounds = 0x84;

// Clears the pointer as well, so a second release does nothing.
template <class T>
void SafeRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// A COM reference released at the end of the scope.
template <class T>
struct Held {
    // Holds exactly one reference. Copying is deleted because two holders would release the same
    // one twice.
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { SafeRelease(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    // For calls that store a new reference. What p held before is overwritten without a release,
    // so use it on an empty holder only.
    void** out() { return reinterpret_cast<void**>(&p); }
};

HRESULT CentreOnPage(IMorDocument* document)
{
    // Moves whatever is selected. After a build that is the closed group, so the code shifts as
    // one piece and its parts keep their distances.
    Held<IMorSelection> selection;
    HRESULT hr = document->GetSelection(&selection.p);
    if (FAILED(hr) || !selection) return FAILED(hr) ? hr : E_FAIL;
    return selection->AlignObjects(0, kCentreBoth, kAlignToPage);
}

// On success with layersOut given, the layers reference passes to the caller, who must release it;
// in every other case it is released here.
bool ReadSettings(IMorDocument* document, tagDOCUMENTSETTINGS* settings, IMorVirtualLayers** layersOut = nullptr)
{
    IMorVirtualLayers* layers = nullptr;
    if (FAILED(document->GetVirtualLayers(&layers)) || !layers) return false;
    // Cleared and given its size before the call, since GetSettings receives the structure with
    // cbSize already filled in.
    std::memset(settings, 0, sizeof *settings);
    settings->cbSize = kDocumentSettingsSize;
    const bool ok = SUCCEEDED(layers->GetSettings(settings));
    if (layersOut && ok)
        *layersOut = layers;
    else
        layers->Release();
    return ok;
}

// The private document of a code, one reference for the caller.
IMorDocument* MakeDocument(const BarCodeResult* result)
{
    if (!result) return nullptr;
    IUnknown* made = nullptr;
    if (!CreateBarCodeDocument(result, &made) || !made) return nullptr;
    // The plain cast holds because CreateBarCodeDocument stores an IMorDocument pointer in its
    // IUnknown result. It adds no reference; the one received is passed on.
    return static_cast<IMorDocument*>(made);
}

// The code's private document and its data transfer; false without either.
bool MakeTransfer(const BarCodeResult* result, Held<IMorDocument>& document, Held<IMorDataTransfer>& transfer)
{
    document.p = MakeDocument(result);
    if (!document) return false;
    return SUCCEEDED(document->QueryInterface(IID_IMorDataTransfer, transfer.out())) && transfer;
}

BOOL CopyThroughCore(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap, BOOL textAsCurves,
                     INT bitmapDpi)
{
    // Declared before the transfer, so it is destroyed after it: the transfer is released while
    // the document is still held.
    Held<IMorDocument> document;
    Held<IMorDataTransfer> transfer;
    if (!MakeTransfer(result, document, transfer)) return 0;
    tagMorClipboardOptions options{};
    options.cbSize = sizeof options;
    options.drawingData = drawing ? 1 : 0;
    options.metafile = wmf ? 1 : 0;
    options.renderOptionA = textAsCurves ? 1 : 0;
    options.bitmap = bitmap ? 1 : 0;
    // A resolution of zero or less is passed as 0 rather than wrapping to a huge unsigned number.
    options.bitmapDpi = bitmapDpi > 0 ? static_cast<DWORD>(bitmapDpi) : 0;
    options.enhMetafile = emf ? 1 : 0;
    return FAILED(transfer->CopyToClipboard(&options)) ? 0 : 1;
}

BOOL ExportThroughCore(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path, BOOL* said)
{
    if (!path || !*path) return 0;
    Held<IMorDocument> document;
    Held<IMorDataTransfer> transfer;
    if (!MakeTransfer(result, document, transfer)) return 0;
    // Codes and values pair up by index: 201 carries textAsCurves and 203 carries flag. Keep both
    // arrays in step, and the count of 4 below.
    const int codes[4] = {200, 201, 202, 203};
    const LONG_PTR values[4] = {1, textAsCurves, 0, flag};
    // S_FALSE is an export that did not happen (nothing written, or a route
    // that failed and said so): no success either, and nothing more to say.
    const HRESULT hr = transfer->Export(path, 1, TRUE, nullptr, codes, values, 4);
    if (hr == S_FALSE && said) *said = 1;
    // Compared with S_OK itself, because SUCCEEDED would also accept S_FALSE.
    return hr == S_OK ? 1 : 0;
}

HANDLE RenderThroughCore(const BarCodeResult* result, INT dpi, BOOL antiAlias)
{
    if (dpi <= 0) return nullptr;
    Held<IMorDocument> document;
    document.p = MakeDocument(result);
    if (!document) return nullptr;
    RECT extent{};
    // Only S_OK counts, so a call that succeeds without giving bounds is refused as well.
    if (document->GetPageObjectsBounds(1, kPrintableBounds, nullptr, nullptr, &extent) != S_OK) return nullptr;
    // In 64 bits: a large code at a high resolution neither wraps nor turns
    // negative; what the bitmap library cannot make is refused before.
    const uint64_t spanX = static_cast<uint64_t>(std::llabs(int64_t{extent.right} - extent.left));
    const uint64_t spanY = static_cast<uint64_t>(std::llabs(int64_t{extent.bottom} - extent.top));
    // Micrometres to pixels, rounded down: 50800 at 300 dpi is 600, and the image gets 601.
    const uint64_t w = spanX * static_cast<uint64_t>(dpi) / 25400;
    const uint64_t h = spanY * static_cast<uint64_t>(dpi) / 25400;
    if (w + 1 > KBL_MAX_SIDE || h + 1 > KBL_MAX_SIDE) return nullptr;
    // Rows are padded to whole 32-bit words: 601 pixels of 24 bits need 1803 bytes and take 1804.
    const uint64_t stride = ((w + 1) * 24 + 31) / 32 * 4;
    if (stride * (h + 1) > KBL_MAX_BYTES) return nullptr;
    const short image = KBLCreateImage(static_cast<int>(w + 1), static_cast<int>(h + 1), 24);
    if (!image) return nullptr;
    // Painted white before rendering, since the code may have no background of its own and the
    // bare pixels would show through.
    if (BYTE* bits = KBLGetBits(image)) std::memset(bits, 255, KBLSizeImage(image));
    const RECT destination{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    tagDEVICETYPE device =
        antiAlias ? tagDEVICETYPE{0, 1, REDRAW_ANTIALIAS, 0x20004} : tagDEVICETYPE{0, 1, REDRAW_TRANSPARENCY, 0};
    const HRESULT hr = document->RenderToBitmaps(KBLGetBitmap(image), nullptr, &destination, 1, &extent, nullptr,
                                                 nullptr, &device, 0, 0, nullptr, 0, FALSE);
    // Until this point the image belongs to this function; on success its handle, a short widened
    // to HANDLE, passes to the caller.
    if (FAILED(hr)) {
        KBLDeleteImage(image);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(image));
}

BOOL PrintThroughCore(const BarCodeResult* result, HDC printer)
{
    if (!printer) return 0;
    Held<IMorDocument> document;
    document.p = MakeDocument(result);
    if (!document) return 0;
    tagDOCUMENTSETTINGS settings{};
    Held<IMorVirtualLayers> layers;
    if (!ReadSettings(document.p, &settings, &layers.p)) return 0;
    const int lpx = GetDeviceCaps(printer, LOGPIXELSX), lpy = GetDeviceCaps(printer, LOGPIXELSY);
    // Both resolutions are divisors below, so a device context that reports none is refused here.
    if (lpx <= 0 || lpy <= 0) return 0;
    // The printer's physical page in micrometres.
    settings.nPageWidth =
        static_cast<LONG>(std::trunc(double(GetDeviceCaps(printer, PHYSICALWIDTH)) / lpx * 25400 + 0.5));
    // Pixels over dots per inch give inches, times 25400 micrometres, rounded to nearest: 7016
    // pixels at 600 dpi are 297010.67, stored as 297011.
    settings.nPageHeight =
        static_cast<LONG>(std::trunc(double(GetDeviceCaps(printer, PHYSICALHEIGHT)) / lpy * 25400 + 0.5));
    if (FAILED(layers->SetSettings(&settings))) return 0;
    // The code was centred on the new document's own page size. The page has just changed, so it
    // must be centred again, and only after SetSettings.
    CentreOnPage(document.p);
    // Asks the driver whether it supports the PostScript passthrough escape; a positive answer
    // selects the printer device kind below.
    INT escape = POSTSCRIPT_PASSTHROUGH;
    const bool postScript =
        Escape(printer, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape), nullptr) > 0;
    tagDEVICETYPE device{postScript ? DEVKIND_PRINTER : 6u, 1, REDRAW_FULL, 0};
    // One copy of page 1 at 100 per cent, neither fitted nor centred: the
    // page is the printer's.
    tagPRINTOPTIONS options{};
    options.nScale = 100;
    options.nFirstPage = 1;
    options.nLastPage = 1;
    const HRESULT hr = document->Print(printer, &device, &options, reinterpret_cast<LONG_PTR>(result->label), FALSE);
    return FAILED(hr) ? 0 : 1;
}

} // namespace

void SetBarCodeOutputs(IBarCodeOutputs* outputs)
{
    // The pointer is kept as it is, so the object must outlive its installation; set null before
    // destroying it.
    g_outputs = outputs;
}

IBarCodeOutputs* GetBarCodeOutputs()
{
    return g_outputs;
}

BOOL CreateBarCodeDocument(const BarCodeResult* result, IUnknown** out)
{
    // Once out is known to be valid it is cleared first, so each failure below leaves the caller
    // with null.
    if (!out) return 0;
    *out = nullptr;
    if (!result) return 0;
    Held<IMorNotificationService> service;
    service.p = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return 0;
    Held<IUnknown> made;
    if (FAILED(service->CreateDocument(&made.p, 0, 0)) || !made) return 0;
    Held<IMorDocument> document;
    if (FAILED(made->QueryInterface(IID_IMorDocument, document.out())) || !document) return 0;
    tagDOCUMENTSETTINGS settings{};
    if (!ReadSettings(document.p, &settings)) return 0;
    // The build adds this corner to the code's coordinates, which puts it on the page before
    // centring. Without a view it lands on page 1, layer 0.
    const POINT corner{settings.rcPage.left, settings.rcPage.top};
    BuildBarCodeObjects(result, document.p, nullptr, &corner);
    CentreOnPage(document.p);
    *out = document.p;
    // Emptying the holder hands its reference to the caller; otherwise the destructor would
    // release the document just returned.
    document.p = nullptr;
    return 1;
}

BOOL CopyBarCodeToClipboard(const BarCodeResult* result, BOOL drawing, BOOL wmf, BOOL emf, BOOL bitmap,
                            BOOL textAsCurves, INT bitmapDpi)
{
    if (!result) return 0;
    if (g_outputs)
        return g_outputs->CopyToClipboard(result, drawing, wmf, emf, bitmap, textAsCurves, bitmapDpi) ? 1 : 0;
    return CopyThroughCore(result, drawing, wmf, emf, bitmap, textAsCurves, bitmapDpi);
}

BOOL ExportBarCodeToFile(const BarCodeResult* result, BOOL textAsCurves, BOOL flag, const char* path, BOOL* said)
{
    if (said) *said = 0;
    if (!result || !path || !*path) return 0;
    if (g_outputs) return g_outputs->ExportToFile(result, textAsCurves, flag, path) ? 1 : 0;
    return ExportThroughCore(result, textAsCurves, flag, path, said);
}

HANDLE RenderBarCodeBitmap(const BarCodeResult* result, INT dpi, BOOL antiAlias)
{
    if (!result || dpi <= 0) return nullptr;
    if (g_outputs) return g_outputs->RenderBitmap(result, dpi, antiAlias);
    return RenderThroughCore(result, dpi, antiAlias);
}

BOOL PrintBarCode(const BarCodeResult* result, HDC printer)
{
    if (!result || !printer) return 0;
    if (g_outputs) return g_outputs->Print(result, printer) ? 1 : 0;
    return PrintThroughCore(result, printer);
}
