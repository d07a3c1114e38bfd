// Images and GDI bitmaps: attaching a caller's DIB section, images of
// bitmaps, and packed DIBs in global memory blocks.
#include <string>

#include "codec.h"
#include "win/errors.h"
#include "win/gdi_surface.h"
#include "win/memory.h"

using kbl::Image;
using kbl::ImagePtr;

short WINAPI KBLCreateImageAttach(HBITMAP bitmap)
{
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section. A device-dependent bitmap yields
    // just a BITMAP and is refused, having no pixels to share.
    if (!bitmap || GetObjectA(bitmap, sizeof ds, &ds) != static_cast<INT>(sizeof ds) || !ds.dsBm.bmBits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = ds.dsBmih;
    const int bpp = h.biBitCount;
    // A positive height means bottom-up rows. The row length must match the library's own, since
    // the pixels are used in place and cannot be rearranged.
    if (h.biHeight <= 0 || h.biWidth <= 0 || h.biCompression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || ds.dsBm.bmWidthBytes != KBLCalcScanBytes(h.biWidth, bpp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ImagePtr image(new (std::nothrow) Image);
    if (!image) return 0;
    image->width = h.biWidth;
    image->height = h.biHeight;
    image->bpp = bpp;
    image->stride = ds.dsBm.bmWidthBytes;
    // The image works on the bitmap's own memory: drawing in one shows in the other, and the
    // bitmap must outlive this use.
    image->bits = static_cast<BYTE*>(ds.dsBm.bmBits);
    image->bitmap = bitmap;
    image->attached = true;
    BITMAPINFOHEADER& own = image->Header();
    own = h;
    // The section's header may state a larger size or leave counts at 0, so these fields are set
    // to what this image holds.
    own.biSize = sizeof(BITMAPINFOHEADER);
    own.biSizeImage = static_cast<DWORD>(image->SizeBytes());
    own.biClrUsed = static_cast<DWORD>(image->PaletteSize());
    // Unlike the pixels, the colours are copied out of the bitmap.
    if (bpp <= 8) kvGdiGetDibColorTable(bitmap, 0, static_cast<UINT>(image->PaletteSize()), image->Table());
    image->xDpi = kbl::DpiFromPpm(h.biXPelsPerMeter);
    image->yDpi = kbl::DpiFromPpm(h.biYPelsPerMeter);
    return kbl::Publish(image);
}

short WINAPI KBLCreateImageFromBitmap(HBITMAP bitmap)
{
    DIBSECTION ds{};
    const INT got = bitmap ? GetObjectA(bitmap, sizeof ds, &ds) : 0;
    if (got < static_cast<INT>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool dib = got == static_cast<INT>(sizeof ds);
    const int source = ds.dsBm.bmBitsPixel;
    // Only DIB sections of 1, 4 or 8 bits keep their depth; all else, such as 16 or 32 bits,
    // becomes 24.
    const int bpp = dib && (source == 1 || source == 4 || source == 8) ? source : 24;
    ImagePtr image = kbl::NewImage(ds.dsBm.bmWidth, ds.dsBm.bmHeight, bpp);
    if (!image) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    // GetDIBits writes the colour table behind the header: the palette store.
    const INT rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(image->height), image->bits,
                               reinterpret_cast<BITMAPINFO*>(image->info), DIB_RGB_COLORS);
    // Released before the row count is checked, so the failing path does not leak it.
    DeleteDC(dc);
    // GetDIBits may write to the header as well, so both fields are set again afterwards.
    image->Header().biClrUsed = static_cast<DWORD>(image->PaletteSize());
    image->Header().biSizeImage = static_cast<DWORD>(image->SizeBytes());
    if (rows != image->height) return 0;
    if (dib) {
        image->xDpi = kbl::DpiFromPpm(ds.dsBmih.biXPelsPerMeter);
        image->yDpi = kbl::DpiFromPpm(ds.dsBmih.biYPelsPerMeter);
    }
    kbl::SyncPalette(*image);
    return kbl::Publish(image);
}

short WINAPI KBLCreateImageFromGlobal(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    // GlobalSize gives 0 for an invalid or discarded block, which is then not locked at all.
    const void* data = size ? GlobalLock(block) : nullptr;
    if (!data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    ImagePtr image = kbl::DecodeDib({static_cast<const BYTE*>(data), size}, 0, false, nullptr, nullptr);
    // Unlocked before the result is looked at, so success and failure both release the lock. The
    // block stays the caller's.
    GlobalUnlock(block);
    if (!image) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return kbl::Publish(image);
}

HGLOBAL WINAPI KBLGetGlobalBlock(short handle)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return nullptr;
    std::string dib;
    kbl::AppendPackedDib(*image, dib);
    // The block passes to the caller, who has to free it. Movable memory is what the clipboard
    // expects.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, dib.data(), dib.size());
    GlobalUnlock(block);
    return block;
}
