// The images of the bitmap library and their table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kbl32c.h"

namespace kbl {

struct Image {
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    int width = 0;
    int height = 0;
    int bpp = 0;
    int stride = 0;
    BYTE* bits = nullptr;     // the pixels of `bitmap`
    HBITMAP bitmap = nullptr; // the DIB section holding the pixels
    bool attached = false;    // the bitmap is a caller's: never deleted here
    // BITMAPINFOHEADER and 256 RGBQUADs: the palette store.
    alignas(4) BYTE info[sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)] = {};
    std::shared_ptr<Image> mask; // transparency, owned
    int transparentIndex = -1;
    Image* maskOf = nullptr; // the image this one is the mask of
    short maskHandle = 0;    // the handle the mask was given out under, if any
    int xDpi = 0;
    int yDpi = 0;
    // Loaded from a file whose data ended or broke before the last pixel.
    bool damaged = false;

    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(info); }
    const BITMAPINFOHEADER& Header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(info); }
    RGBQUAD* Table() { return reinterpret_cast<RGBQUAD*>(info + sizeof(BITMAPINFOHEADER)); }
    const RGBQUAD* Table() const { return reinterpret_cast<const RGBQUAD*>(info + sizeof(BITMAPINFOHEADER)); }
    int PaletteSize() const { return bpp <= 8 ? 1 << bpp : 0; }
    size_t SizeBytes() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
    // Row y counted from the top.
    BYTE* Row(int y) { return bits + static_cast<ptrdiff_t>(height - 1 - y) * stride; }
    const BYTE* Row(int y) const { return bits + static_cast<ptrdiff_t>(height - 1 - y) * stride; }
    COLORREF Colour(int index) const
    {
        const RGBQUAD& q = Table()[index];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    void SetColour(int index, COLORREF c) { Table()[index] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }
};

using ImagePtr = std::shared_ptr<Image>;

// A new image with zero pixels and a grey ramp palette; null when the size
// or depth is refused (last error set) or memory is short. A caller that
// writes every row itself passes cleared = false: the pixels are then
// undefined (a reused block may hold an earlier picture).
ImagePtr NewImage(int width, int height, int bpp, bool cleared = true);
// A new image of the same size, depth, palette and resolution (pixels zero).
ImagePtr NewLike(const Image& model);
// A full independent copy (mask included).
ImagePtr CopyImage(const Image& source);
// Pushes the palette store into the DIB section.
void SyncPalette(Image& image);

// The image of a live handle (null and ERROR_INVALID_HANDLE otherwise).
ImagePtr Get(short handle);
// Gives the image a handle; 0 when the table is full.
short Register(ImagePtr image);
// Registers and, when the table is full, drops the image.
short Publish(ImagePtr image);
// The handle of a mask, registering it when it has none.
short HandleOfMask(Image& owner);
// Takes a handle's image out of the table (with its mask's handle); the
// reference is the caller's to drop outside the lock.
ImagePtr Unregister(short handle);

// Size caps: true when width x height at bpp may be made.
bool SizeAllowed(std::int64_t width, std::int64_t height, int bpp);
// Whether a file's bytes of encoded pixels can back a width x height
// picture: any of up to 4 megapixels (a blank one is a few bytes in most
// formats), beyond that no more than pixelsPerByte pixels a byte, the most
// the format's densest encoding paints. A header asking for more is refused
// before its picture is made: a few bytes must not cost gigabytes.
bool DataCanHold(std::uint64_t bytes, std::int64_t width, std::int64_t height, std::uint64_t pixelsPerByte);

} // namespace kbl
