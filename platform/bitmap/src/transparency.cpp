// Transparency masks, fills through masks, colour picking, and comparison.
#include <cstring>
#include <vector>

#include "pixels.h"
#include "win/errors.h"

namespace kbl {

// Makes the given mask the image's mask, or takes the mask away when it is null. The link runs
// both ways: the image holds the mask, and the mask points back through maskOf.
void AttachMask(Image& image, ImagePtr mask)
{
    // The old mask may live on through a handle, so its pointer back must go before the image lets
    // go of it.
    if (image.mask && image.mask->maskOf == &image) image.mask->maskOf = nullptr;
    image.mask = std::move(mask);
    // The new mask starts without a handle; ReplaceMask fills one in afterwards, so it has to call
    // this first.
    image.maskHandle = 0;
    if (image.mask) image.mask->maskOf = &image;
}

// Finds a palette index that can stand for transparency: the recorded one when it lies in the
// palette, else the highest entry no visible pixel uses. With 16 entries and visible pixels using
// 0 to 13 the answer is 15. It is -1 for images above 8 bits and when every entry is taken.
int ChooseTransparentIndex(const Image& image)
{
    if (image.bpp > 8) return -1;
    if (image.transparentIndex >= 0 && image.transparentIndex < image.PaletteSize()) return image.transparentIndex;
    const MaskView mask(image.mask.get(), image.width, image.height);
    std::vector<bool> used(static_cast<size_t>(image.PaletteSize()), false);
    // Pixels set in the mask are hidden, so an index found only beneath them still counts as free.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!mask.Set(x, y)) used[static_cast<size_t>(GetIndex(image.Row(y), x, image.bpp))] = true;
    for (int i = image.PaletteSize() - 1; i >= 0; --i)
        if (!used[static_cast<size_t>(i)]) return i;
    return -1;
}

namespace {

// Fills the pixels a mask selects (all without one) with a raw value.
void Fill(Image& image, const Image* mask, COLORREF value)
{
    const MaskView view(mask, image.width, image.height);
    // The index is cut to the image's depth: at 4 bits 0x1F becomes 15. A 24-bit image does not
    // use it.
    const int index = static_cast<int>(value & 0xFF) & ((1 << std::min(image.bpp, 8)) - 1);
    for (int y = 0; y < image.height; ++y) {
        BYTE* row = image.Row(y);
        for (int x = 0; x < image.width; ++x) {
            if (mask && !view.Set(x, y)) continue;
            if (image.bpp == 24) {
                row[3 * x] = GetBValue(value);
                row[3 * x + 1] = GetGValue(value);
                row[3 * x + 2] = GetRValue(value);
            } else {
                PutIndex(row, x, image.bpp, index);
            }
        }
    }
}

// The value is a colour for 24-bit images and a palette index in the low byte for the others. Mask
// handle 0 fills the whole image; another handle that finds no image fails before a pixel is
// written.
BOOL FillByValue(short handle, short maskHandle, COLORREF value)
{
    ImagePtr image = Get(handle);
    if (!image) return FALSE;
    ImagePtr mask;
    if (maskHandle) {
        mask = Get(maskHandle);
        if (!mask) return FALSE;
    }
    Fill(*image, mask.get(), value);
    return TRUE;
}

} // namespace
} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

BOOL WINAPI KBLIsImageTransparent(short handle)
{
    ImagePtr image = kbl::Get(handle);
    return image && image->mask ? TRUE : FALSE;
}

short WINAPI KBLGetImageTransparentImage(short handle)
{
    ImagePtr image = kbl::Get(handle);
    if (!image || !image->mask) return 0;
    // The caller gets a copy under its own handle, so drawing into it leaves this image's
    // transparency alone.
    return kbl::Publish(kbl::CopyImage(*image->mask));
}

short WINAPI KBLGetImageTransparentImageEx(short handle)
{
    ImagePtr image = kbl::Get(handle);
    if (!image || !image->mask) return 0;
    return kbl::HandleOfMask(*image);
}

namespace {

// Replaces an image's mask; the old mask's handle, when one was given out,
// goes with it.
void ReplaceMask(Image& image, ImagePtr mask, short handle)
{
    // Both must be read before AttachMask, which zeroes maskHandle and drops the image's hold on
    // the old mask.
    const short old = image.maskHandle;
    ImagePtr previous = image.mask;
    kbl::AttachMask(image, std::move(mask));
    image.maskHandle = handle;
    if (old > 0 && old != handle && previous) {
        // The old handle is given up only if it still names the old mask; by now the number could
        // belong to another image.
        ImagePtr named = kbl::Get(old);
        if (named == previous) kbl::Unregister(old);
    }
}

} // namespace

// Attaches the mask image itself, not a copy, unless another image already has it; later writes
// through maskHandle then change this image's transparency. Handle 0 removes the mask and the
// recorded index.
BOOL WINAPI KBLSetImageTransparentEx(short handle, short maskHandle)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    if (!maskHandle) {
        ReplaceMask(*image, nullptr, 0);
        image->transparentIndex = -1;
        return TRUE;
    }
    ImagePtr mask = kbl::Get(maskHandle);
    // An image that was its own mask would hold itself and never be freed.
    if (!mask || mask == image) return FALSE;
    if (mask == image->mask) return TRUE;
    // maskOf can name only one image, so a mask in use elsewhere is copied. The copy has no
    // handle, and the caller's handle goes on naming the other image's mask.
    if (mask->maskOf && mask->maskOf != image.get()) {
        mask = kbl::CopyImage(*mask); // it belongs to another image
        if (!mask) return FALSE;
        ReplaceMask(*image, mask, 0);
        return TRUE;
    }
    ReplaceMask(*image, mask, maskHandle);
    return TRUE;
}

// Makes one palette index transparent by building a 1-bit mask of the pixels that hold it now;
// pixels changed later do not update the mask. A negative index removes mask and index.
BOOL WINAPI KBLSetImageTransparent(short handle, int index)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    if (index < 0) {
        image->transparentIndex = -1;
        ReplaceMask(*image, nullptr, 0);
        return TRUE;
    }
    if (image->bpp > 8 || index >= image->PaletteSize()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ImagePtr mask = kbl::NewImage(image->width, image->height, 1);
    if (!mask) return FALSE;
    // Only matching pixels are written, so the others count on NewImage returning cleared bits.
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (kbl::GetIndex(image->Row(y), x, image->bpp) == index) kbl::PutIndex(mask->Row(y), x, 1, 1);
    ReplaceMask(*image, mask, 0);
    image->transparentIndex = index;
    return TRUE;
}

BOOL WINAPI KBLImageFillByColor(short image, short mask, COLORREF value)
{
    return kbl::FillByValue(image, mask, value);
}

BOOL WINAPI IPLImageFillByColor(short image, short mask, COLORREF value)
{
    return kbl::FillByValue(image, mask, value);
}

BOOL WINAPI KBLFillImageByRGBColor(short handle, COLORREF colour)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    colour &= 0xFFFFFF;
    // Fill writes raw values, so for a palette image the colour is first turned into its nearest
    // index.
    kbl::Fill(*image, nullptr, image->bpp == 24 ? colour : static_cast<COLORREF>(kbl::NearestIndex(*image, colour)));
    return TRUE;
}

// Flips every bit of the pixels. In 24-bit images a channel of 10 becomes 245; in palette images
// the index flips, 3 becoming 12 at 4 bits, and the colour seen depends on the palette.
BOOL WINAPI KBLInvert(short handle)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    const size_t used = static_cast<size_t>(KBLCalcScanBytes(image->width, image->bpp));
    for (int y = 0; y < image->height; ++y) {
        BYTE* row = image->Row(y);
        for (size_t i = 0; i < used; ++i) row[i] = static_cast<BYTE>(~row[i]);
    }
    return TRUE;
}

// Averages the colours of a rectangle whose right and bottom edges are included, after clipping it
// to the image. The 0 returned on failure equals the answer for an all-black area.
COLORREF WINAPI KBLSuckColor(short handle, int left, int top, int right, int bottom)
{
    ImagePtr image = kbl::Get(handle);
    if (!image || !kbl::ClipInclusive(*image, left, top, right, bottom)) return 0;
    // At 255 a pixel, 32-bit sums would overflow after some 16.8 million pixels.
    std::uint64_t r = 0, g = 0, b = 0, n = 0;
    const bool mono = image->bpp == 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            COLORREF c;
            if (mono)
                c = kbl::GetIndex(image->Row(y), x, 1) ? 0xFFFFFF : 0; // a mask reads set as white
            else
                c = kbl::PixelColour(*image, x, y);
            r += GetRValue(c);
            g += GetGValue(c);
            b += GetBValue(c);
            ++n;
        }
    // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3.
    return RGB((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
}

// Sets (or clears, in mode 0) the mask where the image's colour lies within the tolerance, channel
// by channel: red 100 with tolerance 10 takes 90 to 110. Other mask pixels stay as they were, so
// several calls can build up one selection.
BOOL WINAPI KBLMaskFillByColor(short handle, short maskHandle, COLORREF colour, DWORD tolerance, int mode)
{
    ImagePtr image = kbl::Get(handle);
    ImagePtr mask = kbl::Get(maskHandle);
    if (!image || !mask) return FALSE;
    const int tr = GetRValue(tolerance), tg = GetGValue(tolerance), tb = GetBValue(tolerance);
    const int w = std::min(image->width, mask->width), h = std::min(image->height, mask->height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = kbl::PixelColour(*image, x, y);
            if (std::abs(GetRValue(c) - GetRValue(colour)) <= tr && std::abs(GetGValue(c) - GetGValue(colour)) <= tg &&
                std::abs(GetBValue(c) - GetBValue(colour)) <= tb) {
                BYTE* row = mask->Row(y);
                if (mask->bpp == 24) {
                    std::memset(row + 3 * x, mode ? 0xFF : 0, 3);
                } else {
                    // All bits of the index are set: 1 in a 1-bit mask, 255 in an 8-bit one.
                    kbl::PutIndex(row, x, mask->bpp, mode ? (1 << mask->bpp) - 1 : 0);
                }
            }
        }
    return TRUE;
}

// Finds the smallest rectangle around the set pixels, with right and bottom exclusive: pixels from
// (2, 3) to (5, 7) give {2, 3, 6, 8}. A mask with nothing set gives an empty rectangle and still
// TRUE.
BOOL WINAPI KBLGetOptimalRect(RECT* rect, short maskHandle, int)
{
    if (!rect) return FALSE;
    *rect = RECT{0, 0, 0, 0};
    ImagePtr mask = kbl::Get(maskHandle);
    if (!mask) return FALSE;
    const kbl::MaskView view(mask.get(), mask->width, mask->height);
    // The bounds start inside out, so the first set pixel replaces all four; right stays -1 if
    // there is none.
    int left = mask->width, top = mask->height, right = -1, bottom = -1;
    for (int y = 0; y < mask->height; ++y)
        for (int x = 0; x < mask->width; ++x)
            if (view.Set(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right >= 0) *rect = RECT{left, top, right + 1, bottom + 1};
    return TRUE;
}

namespace {

// Identical bytes are identical colours when both rows hold colours
// themselves or indices into equal palettes; only rows whose bytes differ are
// compared pixel by pixel (two palette entries may hold one colour).
bool SamePixels(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    bool bytesDecide = a.bpp == 24 && b.bpp == 24;
    if (a.bpp == b.bpp && a.bpp <= 8) {
        bytesDecide = true;
        for (int i = 0; i < a.PaletteSize() && bytesDecide; ++i) bytesDecide = a.Colour(i) == b.Colour(i);
    }
    const size_t rowBytes = kbl::PackedBytes(a.width, a.bpp);
    for (int y = 0; y < a.height; ++y) {
        if (bytesDecide && std::memcmp(a.Row(y), b.Row(y), rowBytes) == 0) continue;
        for (int x = 0; x < a.width; ++x)
            if (kbl::PixelColour(a, x, y) != kbl::PixelColour(b, x, y)) return false;
    }
    return true;
}

bool SameMask(const Image& a, const Image& b)
{
    // A missing mask equals only another missing mask, even if the other has no pixel set.
    if (!a.mask || !b.mask) return !a.mask && !b.mask;
    const kbl::MaskView ma(a.mask.get(), a.width, a.height), mb(b.mask.get(), b.width, b.height);
    // Masks of the pictures' own size and one depth: a mask row of the same
    // bytes is the same row of set pixels.
    const Image &m = *a.mask, &n = *b.mask;
    const bool bytesDecide =
        m.bpp == n.bpp && m.width == a.width && m.height == a.height && n.width == b.width && n.height == b.height;
    const size_t rowBytes = kbl::PackedBytes(m.width, m.bpp);
    for (int y = 0; y < a.height; ++y) {
        // Differing bytes prove nothing yet: a 1-bit row may end in bits that belong to no pixel.
        if (bytesDecide && std::memcmp(m.Row(y), n.Row(y), rowBytes) == 0) continue;
        for (int x = 0; x < a.width; ++x)
            if (ma.Set(x, y) != mb.Set(x, y)) return false;
    }
    return true;
}

} // namespace

BOOL WINAPI KBLCompareImages(short first, short second)
{
    ImagePtr a = kbl::Get(first), b = kbl::Get(second);
    if (!a || !b) return FALSE;
    if (a == b) return TRUE;
    // The order matters: SameMask walks both masks by the first image's size, which SamePixels has
    // by then found equal to the second's. Images of different depths never compare equal,
    // whatever their colours.
    return a->bpp == b->bpp && SamePixels(*a, *b) && SameMask(*a, *b) ? TRUE : FALSE;
}
