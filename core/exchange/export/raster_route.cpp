// The raster route of an export: every format the bitmap library writes.
// The drawing application's bitmap export dialog chooses size, depth and
// colours; the page or selection is rendered into a white 24-bit image
// (with a transparency mask for GIF), reduced to the chosen depth and saved
// by the bitmap library, which writes beside the target and renames. The
// formats that hold a resolution get the dialog's.
#include "export_internal.h"

#include "kbl32c.h"
#include "kmf/records/color.h"
#include "kmf/records/device.h"
#include "kmf/records/file_dialogs.h"
#include "kmf/runtime/file_dialogs.h"
#include "win/gdi.h"
#include "win/memory.h"

#include <cmath>
#include <cstring>

namespace kmf::exchange {

namespace {

// The bitmap library's images of one export, deleted together.
struct Images {
    short colour = 0;
    short mask = 0;
    short converted = 0;
    ~Images()
    {
        KBLDeleteImage(converted);
        KBLDeleteImage(mask);
        KBLDeleteImage(colour);
    }
};

COLORREF PaletteColour(const BYTE* entries, int index)
{
    return RGB(entries[4 * index], entries[4 * index + 1], entries[4 * index + 2]);
}

// The palette reduction for 4 and 8 bits in colour: an 8-bit image of the
// chosen palette, made from the 24-bit one (and its mask); 0 when the fine
// conversion failed.
short FineReduction(const tagEXPORTBMP& options, short colour, short mask)
{
    const int width = KBLWidth(colour), height = KBLHeight(colour);
    short target = KBLCreateImage(width, height, 8);
    if (!target) return 0;
    if (options.bpp == 4) {
        const BYTE* windows = KBLGetWindows16Palette();
        for (int i = 0; i < 16 && windows; ++i) KBLSetColorToPalette(target, i, PaletteColour(windows, i));
    }
    const int paletteSize = 1 << options.bpp;
    const int colours = (options.ditherPalette & 1) ? 0 : paletteSize;
    // The transparent entry is the last: its colour moves one down.
    if (mask && !(options.ditherPalette & 1)) {
        const int last = paletteSize - 1;
        KBLSetColorToPalette(target, last - 1, KBLGetColorFromPalette(target, last));
    }
    if (!KBLFineColorConvert(target, colour, mask, paletteSize, options.dithering, colours, nullptr)) {
        KBLDeleteImage(target);
        return 0;
    }
    if (KBLbpp(target) == options.bpp) return target;
    const short again = KBLColorConvert(target, options.bpp, KBL_DITHER_NONE, KBL_PALETTE_ADAPTIVE, FALSE, 0, nullptr);
    KBLDeleteImage(target);
    return again;
}

// The plain conversion, with the mask's pixels (the transparent ones) set to
// the transparent index.
short PlainReduction(const tagEXPORTBMP& options, short colour, short mask)
{
    const short converted = KBLColorConvert(colour, options.bpp, options.dithering,
                                            options.ditherPalette | KBL_PALETTE_EXACT, options.grayScale, 0, nullptr);
    if (!converted || !mask) return converted;
    int index = 255;
    if (options.bpp == 1) {
        index = 1;
    } else if (options.bpp == 4 || options.bpp == 8) {
        index = options.bpp == 4 ? 15 : 255;
        KBLSetColorToPalette(converted, index, static_cast<COLORREF>(options.bkgndcolor));
        KBLFillDIBColorTable(converted);
    }
    KBLSetImageTransparent(converted, index);
    KBLImageFillByColor(converted, mask, static_cast<COLORREF>(index));
    return converted;
}

// The dialog works in hundredths of a millimetre (2,540 an inch), as the
// picture viewer hands it a picture's extent; the drawing is in micrometres.
int DialogUnits(LONG micrometres)
{
    return static_cast<int>(std::lround(double(micrometres) / 10.0));
}

// A copy of the image that carries the resolution: the library takes an
// image's resolution from the packed bitmap it is made from.
short WithResolution(short image, int dpi)
{
    HGLOBAL block = KBLGetGlobalBlock(image);
    if (!block) return 0;
    short copy = 0;
    if (auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block))) {
        const LONG perMetre = static_cast<LONG>(std::lround(dpi * 10000.0 / 254.0));
        header->biXPelsPerMeter = perMetre;
        header->biYPelsPerMeter = perMetre;
        GlobalUnlock(block);
        copy = KBLCreateImageFromGlobal(block);
    }
    GlobalFree(block);
    return copy;
}

// PNG, TIFF, BMP and JPEG record a resolution; GIF and the others do not.
bool HoldsResolution(short format)
{
    return format == KBL_FORMAT_PNG || format == KBL_FORMAT_TIFF || format == KBL_FORMAT_BMP ||
           format == KBL_FORMAT_JPEG || format == KBL_FORMAT_JPEG_PROGRESSIVE;
}

} // namespace

HRESULT ExportRaster(tagMorExportRequest& request)
{
    tagEXPORTBMP options{};
    const RECT& b = request.bounds;
    if (FileDlgDoExportBmpDialog(request.parent, request.path, DialogUnits(b.left), DialogUnits(b.top),
                                 DialogUnits(b.right), DialogUnits(b.bottom), &options) != 1)
        return S_FALSE;
    const int width = options.sizeX, height = options.sizeY;
    if (width <= 0 || height <= 0) return E_FAIL;
    Images images;
    images.colour = KBLCreateImage(width, height, 24);
    if (!images.colour) return E_FAIL;
    std::memset(KBLGetBits(images.colour), 255, KBLSizeImage(images.colour));
    if (options.transparent && KBLGetFormatFileExt(request.path) == KBL_FORMAT_GIF) {
        images.mask = KBLCreateImage(width, height, 1);
        if (!images.mask) return E_FAIL;
    }

    tagDEVICETYPE device{};
    device.dwReserved = options.isSeparateColor ? static_cast<DWORD>(options.colorSeparate) : 1;
    device.dwQuality = options.antialiasing ? REDRAW_ANTIALIAS : REDRAW_TRANSPARENCY;
    device.dwReserved2 = options.antialiasing ? 0x20004 : 0;
    const tagCOLORDATALITE background{COLORTYPE_RGB, static_cast<DWORD>(options.bkgndcolor) & 0xFFFFFF, nullptr};
    const RECT destination{0, 0, width - 1, height - 1};
    HRESULT hr = request.document->RenderToBitmaps(
        KBLGetBitmap(images.colour), images.mask ? KBLGetBitmap(images.mask) : nullptr, &destination, request.page,
        &request.bounds, nullptr, nullptr, &device, 0, request.renderFlags,
        options.isbkgndcolor ? &background : nullptr, 0, TRUE);
    if (FAILED(hr)) return E_FAIL;

    // The rendering sets the mask where it drew; the conversions take set
    // pixels as transparent.
    if (images.mask) KBLInvert(images.mask);
    if ((options.bpp == 8 || options.bpp == 4) && !options.grayScale && KBLbpp(images.colour) == 24)
        images.converted = FineReduction(options, images.colour, images.mask);
    if (!images.converted) images.converted = PlainReduction(options, images.colour, images.mask);
    if (!images.converted) return E_FAIL;
    if (options.sizeDPI > 0 && HoldsResolution(static_cast<short>(options.format))) {
        const short recorded = WithResolution(images.converted, options.sizeDPI);
        if (!recorded) return E_FAIL;
        KBLDeleteImage(images.converted);
        images.converted = recorded;
    }
    const BOOL saved = KBLSaveImage(images.converted, request.path, static_cast<short>(options.format),
                                    options.compress, options.jpegQuality, nullptr);
    return saved ? S_OK : E_FAIL;
}

} // namespace kmf::exchange
