// Depth conversions and the fixed palettes.
#include <vector>

#include "palette.h"
#include "win/errors.h"

namespace kbl {

ImagePtr To24(const Image& image)
{
    ImagePtr out = NewImage(image.width, image.height, 24);
    if (!out) return nullptr;
    for (int y = 0; y < image.height; ++y) RowToBgr(image, y, out->Row(y));
    // The resolution is held twice, in the image's own fields and in its header, and both have to
    // follow.
    out->xDpi = image.xDpi;
    out->yDpi = image.yDpi;
    out->Header().biXPelsPerMeter = image.Header().biXPelsPerMeter;
    out->Header().biYPelsPerMeter = image.Header().biYPelsPerMeter;
    if (image.mask) {
        // The result gets its own copy of the mask, so the two images do not share one. A failed
        // copy fails the conversion.
        ImagePtr mask = CopyImage(*image.mask);
        if (!mask) return nullptr;
        AttachMask(*out, mask);
    }
    return out;
}

namespace {

// A grey picture of the same size (24 bits, grey = luma).
ImagePtr GreyOf(const Image& image)
{
    ImagePtr out = To24(image);
    if (!out) return nullptr;
    for (int y = 0; y < out->height; ++y) {
        BYTE* p = out->Row(y);
        // Luma takes red first while the pixel stores blue first. It is worked out before any of
        // the three bytes is overwritten.
        for (int x = 0; x < out->width; ++x, p += 3) p[0] = p[1] = p[2] = Luma(p[2], p[1], p[0]);
    }
    return out;
}

void SetPalette(Image& image, const std::vector<RGBQUAD>& colours)
{
    // Runs over the whole table, so entries beyond the given colours become black instead of
    // keeping what was there.
    for (int i = 0; i < image.PaletteSize(); ++i)
        image.Table()[i] = i < static_cast<int>(colours.size()) ? colours[static_cast<size_t>(i)] : RGBQUAD{0, 0, 0, 0};
    SyncPalette(image);
}

// A palette image going to another palette depth whose indices all fit
// keeps them and their colours.
ImagePtr KeepIndices(const Image& image, int bpp)
{
    // Null only says that the indices could not be kept, or that no image could be made; Convert
    // then goes on to quantise.
    if (image.bpp > 8 || bpp == image.bpp) return nullptr;
    // An 8-bit picture that uses only indices 0 to 15 passes for 4 bits, and a single pixel of
    // index 16 rules it out. Going up in depth always fits.
    const int limit = 1 << bpp;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (GetIndex(image.Row(y), x, image.bpp) >= limit) return nullptr;
    ImagePtr out = NewImage(image.width, image.height, bpp);
    if (!out) return nullptr;
    const int entries = std::min(limit, image.PaletteSize());
    for (int i = 0; i < limit; ++i) out->Table()[i] = i < entries ? image.Table()[i] : RGBQUAD{0, 0, 0, 0};
    SyncPalette(*out);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) PutIndex(out->Row(y), x, bpp, GetIndex(image.Row(y), x, image.bpp));
    return out;
}

ImagePtr Convert(const Image& image, int bpp, int dither, int palette, bool grey, Progress* progress)
{
    // At 24 bits nothing is quantised, so dither and palette have no effect.
    if (bpp == 24) {
        ImagePtr out = grey ? GreyOf(image) : To24(image);
        if (progress) progress->Rows(image.height);
        return out;
    }
    const MaskView none(nullptr, image.width, image.height);
    const int count = 1 << bpp;
    // Grey output cannot keep indices, because their colours would stay.
    ImagePtr kept = grey ? nullptr : KeepIndices(image, bpp);
    if (kept) {
        if (progress) progress->Rows(image.height);
        return kept;
    }
    ImagePtr out = NewImage(image.width, image.height, bpp);
    if (!out) return nullptr;
    ImagePtr greyPicture;
    const Image* source = &image;
    std::vector<RGBQUAD> colours;
    // Grey output is quantised from the grey picture, not the original, against an even ramp of as
    // many levels as the depth holds.
    if (grey) {
        greyPicture = GreyOf(image);
        if (!greyPicture) return nullptr;
        source = greyPicture.get();
        colours = GreyRamp(count);
    } else if (ExactColours(image, none, count, colours) &&
               ((palette & KBL_PALETTE_EXACT) || (palette & KBL_PALETTE_ADAPTIVE))) {
        dither = 0; // every colour is in the palette
    } else if (palette & KBL_PALETTE_ADAPTIVE) {
        // Reached when the picture has more than count colours. The exact flag alone does not lead
        // here but to the fixed palettes below.
        colours = MedianCut(image, none, count);
    } else {
        // This replaces whatever ExactColours left in the vector when neither flag was set.
        colours = bpp == 1 ? GreyRamp(2) : bpp == 4 ? Windows16() : Halftone256();
    }
    SetPalette(*out, colours);
    // Only the filled entries are offered, so the black padding of SetPalette is not picked. At
    // least one entry is passed even if the list is empty.
    Quantise(*source, *out, static_cast<int>(std::max<size_t>(colours.size(), 1)), dither, none, 0, progress);
    return out;
}

} // namespace
} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

short WINAPI KBLColorConvert(short handle, int bitsPerPixel, int dither, int palette, BOOL grey, int,
                             KBLPROGRESS progress)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    kbl::Progress rows(progress, image->height);
    ImagePtr out = kbl::Convert(*image, bitsPerPixel, dither, palette, grey != 0, &rows);
    if (!out) return 0;
    // Needed for the palette depths, whose images are made new in Convert; To24 has already copied
    // these values.
    out->xDpi = image->xDpi;
    out->yDpi = image->yDpi;
    // To24 brings its mask along, so only palette results lack one. If the copy fails here, the
    // image is still returned, without a mask.
    if (image->mask && !out->mask) {
        ImagePtr mask = kbl::CopyImage(*image->mask);
        if (mask) kbl::AttachMask(*out, mask);
    }
    return kbl::Publish(out);
}

BOOL WINAPI KBLFineColorConvert(short targetHandle, short sourceHandle, short maskHandle, int paletteSize, int dither,
                                int colours, KBLPROGRESS progress)
{
    ImagePtr target = kbl::Get(targetHandle), source = kbl::Get(sourceHandle);
    // The result is written into an existing palette image of equal size. It must not be the
    // source, whose pixels are still being read.
    if (!target || !source || target == source || target->bpp > 8 || target->width != source->width ||
        target->height != source->height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ImagePtr mask;
    if (maskHandle) {
        mask = kbl::Get(maskHandle);
        if (!mask) return FALSE;
    }
    const kbl::MaskView view(mask.get(), source->width, source->height);
    int entries = kbl::Clamp(paletteSize, 2, target->PaletteSize());
    // With a paletteSize of 16 and a mask, index 15 is set aside and colours use 0 to 14. It is
    // fixed here because entries shrinks twice below.
    const int maskIndex = entries - 1;
    if (mask) --entries; // the last entry is the transparent one
    // With colours at 0 or less the target's present palette is kept and the picture is matched to
    // that.
    if (colours > 0) {
        std::vector<RGBQUAD> palette;
        const int want = std::min(colours, entries);
        if (!kbl::ExactColours(*source, view, want, palette)) palette = kbl::MedianCut(*source, view, want);
        for (int i = 0; i < entries; ++i)
            target->Table()[i] = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : RGBQUAD{};
        // Has to follow the loop, which still needs the old count to blacken the unused entries.
        // From here on only entries that hold a found colour are offered.
        entries = std::max(1, static_cast<int>(palette.size()));
        kbl::SyncPalette(*target);
    }
    kbl::Progress rows(progress, source->height);
    kbl::Quantise(*source, *target, entries, dither, view, maskIndex, &rows);
    if (mask) {
        // The target gets a 1-bit mask of its own drawn from the view, not the caller's image.
        // Only set pixels are written, so this relies on NewImage handing out cleared ones.
        ImagePtr own = kbl::NewImage(target->width, target->height, 1);
        if (!own) return FALSE;
        for (int y = 0; y < target->height; ++y)
            for (int x = 0; x < target->width; ++x)
                if (view.Set(x, y)) kbl::PutIndex(own->Row(y), x, 1, 1);
        kbl::AttachMask(*target, own);
        target->transparentIndex = maskIndex;
    }
    return TRUE;
}

short WINAPI KBLCreateImage8from24(short handle)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    // Up to 256 colours are kept exactly; with more, a median cut palette is dithered. The source
    // may have any depth Convert can read.
    ImagePtr out =
        kbl::Convert(*image, 8, KBL_DITHER_FLOYD_STEINBERG, KBL_PALETTE_ADAPTIVE | KBL_PALETTE_EXACT, false, nullptr);
    if (!out) return 0;
    out->xDpi = image->xDpi;
    out->yDpi = image->yDpi;
    if (image->mask) {
        ImagePtr mask = kbl::CopyImage(*image->mask);
        if (mask) kbl::AttachMask(*out, mask);
    }
    return kbl::Publish(out);
}

const BYTE* WINAPI KBLGetWindows16Palette()
{
    // Built on the first call and kept until the program ends, so the caller must not free the
    // pointer. Each colour takes four bytes, red first, unlike the blue-first RGBQUAD.
    static const std::vector<BYTE> entries = [] {
        std::vector<BYTE> v;
        for (const RGBQUAD& q : kbl::Windows16()) v.insert(v.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
        return v;
    }();
    return entries.data();
}

const BYTE* WINAPI KBLGetHardPalette()
{
    // Same layout and lifetime as the table of KBLGetWindows16Palette.
    static const std::vector<BYTE> entries = [] {
        std::vector<BYTE> v;
        for (const RGBQUAD& q : kbl::Halftone256()) v.insert(v.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
        return v;
    }();
    return entries.data();
}

HPALETTE WINAPI KBLGetHPalette()
{
    return nullptr;
}

int WINAPI KBLSet256PaletteToDC(HDC, int)
{
    return 0;
}

BOOL WINAPI KBLUseVFW()
{
    return FALSE;
}
