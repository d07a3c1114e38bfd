// Thumbnail blocks: {width, height, pixel bytes (int16), reserved, bits per
// pixel, palette of 2^b RGB triples, pixel rows as the bitmap library holds
// them}, little-endian.
#include "thumbcache/thumb_block.h"

#include "kbl32c.h"
#include "win/gdi.h"

#include <cstring>

namespace {

// Smaller than sizeof(ThumbBlock), which is padded to 10, so the head is placed byte by byte and
// not copied as a struct.
constexpr size_t kHead = 9;

// Rows are padded to whole 32-bit words: 10 pixels at 8 bits are 80 bits, which round up to 3
// words or 12 bytes.
size_t RowBytes(int width, int bpp)
{
    return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
}

void Put16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// The cast restores the sign: FF FF reads as -1, which ThumbFromBlock then refuses as a size.
int Get16(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

void PutHead(uint8_t* p, const ThumbBlock& b)
{
    Put16(p, b.width);
    Put16(p + 2, b.height);
    Put16(p + 4, b.dataSize);
    p[8] = b.bits;
}

ThumbBlock GetHead(const uint8_t* p)
{
    return ThumbBlock{static_cast<int16_t>(Get16(p)), static_cast<int16_t>(Get16(p + 2)),
                      static_cast<int16_t>(Get16(p + 4)), 0, p[8]};
}

} // namespace

int ThumbToBlock(short image, void* block, size_t capacity, int* size)
{
    if (!image || !block || !size) return 0;
    const int bpp = KBLbpp(image);
    if (bpp != 1 && bpp != 4 && bpp != 8) return 0;
    const int width = KBLWidth(image), height = KBLHeight(image);
    const size_t pixels = RowBytes(width, bpp) * static_cast<size_t>(height);
    const size_t colours = size_t{1} << bpp;
    const size_t total = kHead + 3 * colours + pixels;
    const BYTE* bits = KBLGetBits(image);
    const BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    // Width, height and pixel bytes must each fit an int16 field. At 8 bits 180 x 180 takes 32400
    // bytes and passes, while 181 x 181 has rows of 184 bytes, 33304 in all, and is refused.
    if (width < 1 || height < 1 || width > 32767 || height > 32767 || pixels > 32767 || total > capacity || !bits ||
        !info)
        return 0;
    auto* out = static_cast<uint8_t*>(block);
    PutHead(out, ThumbBlock{static_cast<int16_t>(width), static_cast<int16_t>(height), static_cast<int16_t>(pixels), 0,
                            static_cast<uint8_t>(bpp)});
    // RGBQUAD keeps blue first in memory, so the colours go over field by field to give the block
    // its red, green, blue order.
    const RGBQUAD* table = info->bmiColors;
    for (size_t i = 0; i < colours; ++i) {
        out[kHead + 3 * i] = table[i].rgbRed;
        out[kHead + 3 * i + 1] = table[i].rgbGreen;
        out[kHead + 3 * i + 2] = table[i].rgbBlue;
    }
    std::memcpy(out + kHead + 3 * colours, bits, pixels);
    *size = static_cast<int>(total);
    return 1;
}

short ThumbFromBlock(const void* block, size_t size)
{
    if (!block || size < kHead) return 0;
    const auto* in = static_cast<const uint8_t*>(block);
    const ThumbBlock head = GetHead(in);
    const int width = head.width, height = head.height, pixels = head.dataSize, bpp = head.bits;
    // Sizes below 1 must be refused here, before the casts to size_t turn a negative one into a
    // huge number.
    if ((bpp != 1 && bpp != 4 && bpp != 8) || width < 1 || height < 1 || pixels < 1) return 0;
    const size_t colours = size_t{1} << bpp;
    // The rows the sizes ask for must be exactly the pixel bytes the block holds.
    if (RowBytes(width, bpp) * static_cast<size_t>(height) != static_cast<size_t>(pixels) ||
        kHead + 3 * colours + static_cast<size_t>(pixels) > size)
        return 0;
    // Created only after the size checks, so a block refused by them leaves no image to free.
    const short image = KBLCreateImage(width, height, bpp);
    BYTE* bits = image ? KBLGetBits(image) : nullptr;
    BITMAPINFO* info = image ? KBLGetBitmapInfoHeader(image) : nullptr;
    if (!bits || !info) {
        KBLDeleteImage(image);
        return 0;
    }
    std::memcpy(bits, in + kHead + 3 * colours, static_cast<size_t>(pixels));
    for (size_t i = 0; i < colours; ++i) {
        info->bmiColors[i].rgbRed = in[kHead + 3 * i];
        info->bmiColors[i].rgbGreen = in[kHead + 3 * i + 1];
        info->bmiColors[i].rgbBlue = in[kHead + 3 * i + 2];
        info->bmiColors[i].rgbReserved = 0;
    }
    // Runs after the loop, when the header's table already holds the block's colours.
    KBLFillDIBColorTable(image);
    return image;
}
