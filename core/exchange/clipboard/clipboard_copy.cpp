// Copying the selection to the clipboard: the drawing data every
// data-writing filter makes of it, a metafile picture, a bitmap and an
// enhanced metafile, as the options ask, in one data object.
#include "clipboard_copy.h"

#include "data_transfer_part.h"
#include "transfer_sink.h"

#include "kbl32c.h"
#include "kmf/document/record_stream.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/device.h"
#include "kmf/runtime/library.h"
#include "win/memory.h"
#include "win/metafile.h"
#include "win/ole.h"
#include "win/user.h"

#include <cstring>

namespace kmf::exchange {

namespace {

constexpr DWORD kSelectionOnly = 0x1;     // render flag (the page walk's): the selected objects alone
constexpr DWORD kSelectedObjects = 0x100; // bounds filter

// The page the selection lies on, or 0 with S_FALSE when nothing is selected.
HRESULT SelectedPage(IMorDocument* document, int* page)
{
    *page = 0;
    // No selection, a failed query and a missing info block all end in S_FALSE. The callers differ
    // in what they make of it: CopyDrawingData falls back to page 1, the picture formats are left
    // out.
    IMorSelection* selection = nullptr;
    if (FAILED(document->GetSelection(&selection)) || !selection) return S_FALSE;
    tagMORSELECTIONINFO* info = nullptr;
    const HRESULT hr = selection->GetInfo(&info);
    if (hr == S_OK && info) *page = info->nPage;
    selection->Release();
    return hr == S_OK && info ? S_OK : S_FALSE;
}

// Cleans up a picture the data object did not take. The block only holds the metafile's handle, so
// freeing the block alone would leak the metafile; the handle has to be read and deleted first.
void FreePicture(HGLOBAL block)
{
    if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block))) {
        if (picture->hMF) DeleteMetaFile(picture->hMF);
        GlobalUnlock(block);
    }
    GlobalFree(block);
}

// TRUE passes ownership to the data object when SetData succeeds. After a failure the handle is
// still the caller's, and each caller frees it in the way its kind needs. The medium's handles
// share one union, so hGlobal can carry an enhanced metafile as well.
HRESULT Store(IDataObject* data, CLIPFORMAT format, DWORD tymed, HGLOBAL handle)
{
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, tymed};
    STGMEDIUM medium{};
    medium.tymed = tymed;
    medium.hGlobal = handle;
    return data->SetData(&etc, &medium, TRUE);
}

} // namespace

HRESULT ClipboardBitmapSize(const RECT& bounds, DWORD dpi, ClipboardBitmapExtent* out)
{
    *out = ClipboardBitmapExtent{};
    // Micrometres to pixels at dpi, in 64 bits: a large copy neither wraps
    // nor turns negative.
    const unsigned long long w = static_cast<unsigned long long>(static_cast<unsigned>(bounds.right - bounds.left));
    const unsigned long long h = static_cast<unsigned long long>(static_cast<unsigned>(bounds.bottom - bounds.top));
    // The division rounds down. At 96 dpi, 50800 by 25400 micrometres gives 192 by 96 pixels and
    // 192 * 96 * 3 = 55296 bytes. The results are filled in even when S_FALSE follows.
    out->width = w * dpi / 25400;
    out->height = h * dpi / 25400;
    out->bytes = out->width * out->height * 3;
    // The image is a pixel wider and taller than the picture.
    const unsigned long long side = KBL_MAX_SIDE;
    // The sides are checked before they are multiplied below, which keeps that product small.
    if (out->width + 1 > side || out->height + 1 > side) return S_FALSE;
    // Rows are padded to four bytes: 193 pixels need 579 bytes, and (193 * 24 + 31) / 32 * 4 gives
    // 580.
    const unsigned long long stride = ((out->width + 1) * 24 + 31) / 32 * 4;
    if (stride * (out->height + 1) > KBL_MAX_BYTES) return S_FALSE;
    return S_OK;
}

HRESULT CDocDataTransfer::CopyDrawingData(IMorDocument* document, IDataObject* data)
{
    IEnumMorFilter* writers = nullptr;
    HRESULT hr = ieEnumFilters(KMF_ENUM_WRITE_DATA, nullptr, &writers, nullptr);
    if (FAILED(hr)) return hr;
    // Without a writing filter there is nothing to add, and S_OK lets the other formats follow.
    if (!writers) return S_OK;
    int page = 0;
    if (SelectedPage(document, &page) != S_OK) page = 1;
    RECT bounds{};
    document->GetPageObjectsBounds(page, 0, &bounds, nullptr, nullptr);
    const tagMorPageSize sizes[2] = {{0, 0}, {bounds.right - bounds.left, bounds.bottom - bounds.top}};
    TransferSink sink(this);
    CLSID clsid{};
    ULONG fetched = 0;
    while (writers->Next(1, &clsid, &fetched) == S_OK && fetched == 1) {
        // A filter that cannot write is passed over; the others still do.
        tagMorExportJob job{};
        if (FAILED(OpenExportInterface(clsid, nullptr, data, nullptr, &job, 2, sizes, FALSE))) continue;
        ExportSelectionRecords(&sink, job.transferContext, document, FALSE);
        // Each job that was opened is closed before the next filter is asked for.
        CloseExportInterface(&job);
    }
    writers->Release();
    return S_OK;
}

// Makes either kind of metafile from the selected objects, cut to their bounds. S_FALSE means that
// this format is left out, which CopyToClipboard does not treat as a failure; an error code ends
// the whole copy.
HRESULT CDocDataTransfer::CopyMetafile(IMorDocument* document, IDataObject* data, const tagMorClipboardOptions& options,
                                       bool enhanced)
{
    int page = 0;
    if (SelectedPage(document, &page) != S_OK) return S_FALSE;
    tagDEVICETYPE device{};
    device.dwType = (options.renderOptionA ? 0x200u : 0u) | (options.renderOptionB ? DEVTYPE_GDIPENS : 0u);
    device.dwReserved = 1;
    device.dwQuality = REDRAW_TRANSPARENCY;
    RECT bounds{};
    HRESULT hr = document->GetPageObjectsBounds(page, kSelectedObjects, nullptr, nullptr, &bounds);
    if (FAILED(hr)) return hr;
    if (enhanced) {
        HENHMETAFILE picture = nullptr;
        hr = document->RenderToEnhMetafile(&picture, page, &bounds, nullptr, nullptr, &device, 0, kSelectionOnly, 0,
                                           FALSE);
        if (FAILED(hr)) return hr;
        hr = Store(data, CF_ENHMETAFILE, TYMED_ENHMF, reinterpret_cast<HGLOBAL>(picture));
        // An enhanced metafile is a handle of its own, not a memory block, so it needs its own
        // delete call.
        if (FAILED(hr)) DeleteEnhMetaFile(picture);
        return hr;
    }
    // The picture record of this platform (its handle is pointer-sized).
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    // S_FALSE and not an error: the copy goes on without this picture.
    if (!block) return S_FALSE;
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    if (!picture) {
        GlobalFree(block);
        return S_FALSE;
    }
    hr = document->RenderToMetafile(picture, page, &bounds, nullptr, nullptr, &device, 0, kSelectionOnly, 0, FALSE);
    // Unlocked before the block is either freed or handed to the data object.
    GlobalUnlock(block);
    if (FAILED(hr)) {
        GlobalFree(block);
        return hr;
    }
    hr = Store(data, CF_METAFILEPICT, TYMED_MFPICT, block);
    if (FAILED(hr)) FreePicture(block);
    return hr;
}

HRESULT CDocDataTransfer::CopyBitmap(IMorDocument* document, IDataObject* data, DWORD dpi)
{
    int page = 0;
    if (SelectedPage(document, &page) != S_OK) return S_FALSE;
    const tagDEVICETYPE device{0x200, 1, REDRAW_ANTIALIAS, 0x20004};
    RECT bounds{};
    HRESULT hr = document->GetPageObjectsBounds(page, kSelectedObjects, nullptr, nullptr, &bounds);
    if (FAILED(hr)) return hr;
    ClipboardBitmapExtent size;
    // Beyond what the bitmap library makes: no bitmap, the other formats go.
    if (ClipboardBitmapSize(bounds, dpi, &size) != S_OK) return S_FALSE;
    // The question comes only above 1500000 bytes: 707 by 707 pixels make 1499547 and pass, 708 by
    // 708 make 1503792 and ask. Any answer but yes leaves the bitmap out and lets the other
    // formats go on.
    if (size.bytes > 1500000 && KmfIsMorvaneRunning() && KmfMessageBox(1906, MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
        return S_FALSE;
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    // The extra pixel each way also means that a picture rounded down to 0 by 0 still gets an
    // image of one pixel.
    const short image = KBLCreateImage(width + 1, height + 1, 24);
    if (!image) return E_OUTOFMEMORY;
    // All bytes at 255 make the ground white, so whatever the rendering does not paint comes out
    // white and not as leftover memory.
    std::memset(KBLGetBits(image), 255, KBLSizeImage(image));
    // Covers the picture's own size; the extra column and row lie outside it.
    const RECT destination{0, 0, width, height};
    hr = document->RenderToBitmaps(KBLGetBitmap(image), nullptr, &destination, page, &bounds, nullptr, nullptr,
                                   const_cast<tagDEVICETYPE*>(&device), 0, kSelectionOnly, nullptr, 0, FALSE);
    if (FAILED(hr)) {
        KBLDeleteImage(image);
        return hr;
    }
    // The block has to be taken while the image still exists. It is separate memory, so the image
    // can go before the block is stored.
    HGLOBAL dib = KBLGetGlobalBlock(image);
    KBLDeleteImage(image);
    if (!dib) return E_OUTOFMEMORY;
    hr = Store(data, CF_DIB, TYMED_HGLOBAL, dib);
    if (FAILED(hr)) GlobalFree(dib);
    return hr;
}

// Gathers the formats in a new data object and puts it on the clipboard as the last step. After
// the document is obtained, each step runs only while hr is a success, and all paths meet at the
// releases at the end.
STDMETHODIMP CDocDataTransfer::CopyToClipboard(const tagMorClipboardOptions* given)
{
    // The size is checked before the structure is copied, so one of another layout is refused. A
    // null pointer is allowed and means the options from GetClipboardCopyOptions.
    if (given && given->cbSize != sizeof(tagMorClipboardOptions)) return E_INVALIDARG;
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    // Comes before anything is read for the copy, and a failure here skips all the formats.
    hr = document->CommitToolEdits();
    tagMorClipboardOptions options{};
    if (SUCCEEDED(hr)) {
        if (given) {
            options = *given;
        } else {
            options.cbSize = sizeof options;
            hr = GetClipboardCopyOptions(reinterpret_cast<DWORD*>(&options));
        }
    }
    IDataObject* data = nullptr;
    if (SUCCEEDED(hr)) hr = KmfCreateDataObject(&data);
    // Every format asked for, in this order; a failure ends the copy before
    // the clipboard is touched.
    if (SUCCEEDED(hr) && options.drawingData) hr = CopyDrawingData(document, data);
    if (SUCCEEDED(hr) && options.metafile) hr = CopyMetafile(document, data, options, false);
    if (SUCCEEDED(hr) && options.bitmap) hr = CopyBitmap(document, data, options.bitmapDpi);
    if (SUCCEEDED(hr) && options.enhMetafile) hr = CopyMetafile(document, data, options, true);
    if (SUCCEEDED(hr)) hr = OleSetClipboard(data);
    // OleSetClipboard takes its own reference, so this one is given up whether or not the
    // clipboard accepted the object.
    if (data) data->Release();
    document->Release();
    return hr;
}

} // namespace kmf::exchange
