// A record's device-independent bitmap rebuilt as a bitmap-library image:
// the information header and colour table at one offset, the pixel rows at
// another, both checked against the record. The colour table has as many
// entries as the header says it uses (all that the depth allows when it
// says 0) and only as many as the record holds, the rest black; rows of a top-down bitmap
// (negative height) are turned over into the library's bottom-up order;
// 32-bit pixels become 24-bit ones.
#include "import_state.h"

#include "kbl32c.h"

#include <algorithm>
#include <cstring>

namespace kmf::mfi {

namespace {

constexpr DWORD kInfoHeader = 40;

DWORD RowBytes(int64_t width, int bpp)
{
    return static_cast<DWORD>(((width * bpp + 31) / 32) * 4);
}

} // namespace

short mfiRebuildBitmap(const kvmeta::Record& r, DWORD infoOffset, DWORD infoSize, DWORD bitsOffset, DWORD bitsSize)
{
    if (infoSize < kInfoHeader || !r.block(infoOffset, infoSize) || !r.block(bitsOffset, bitsSize)) return 0;
    const DWORD headerSize = r.u32(infoOffset);
    const int32_t width = r.i32(infoOffset + 4);
    const int32_t rawHeight = r.i32(infoOffset + 8);
    // Planes times bits per plane, in 32 bits: 16-bit factors overflow an int.
    const uint32_t depth = uint32_t{r.u16(infoOffset + 12)} * r.u16(infoOffset + 14);
    const DWORD compression = r.u32(infoOffset + 16);
    const DWORD used = r.u32(infoOffset + 32);
    if (headerSize < kInfoHeader || headerSize > infoSize || compression != BI_RGB) return 0;
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || width > KBL_MAX_SIDE || height <= 0 || height > KBL_MAX_SIDE) return 0;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return 0;
    const int bpp = static_cast<int>(depth);
    const int target = bpp == 32 ? 24 : bpp;
    const short image = KBLCreateImage(width, static_cast<int>(height), target);
    if (!image) return 0;
    BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    BYTE* bits = KBLGetBits(image);
    if (!info || !bits) {
        KBLDeleteImage(image);
        return 0;
    }
    if (bpp <= 8) {
        const DWORD full = 1u << bpp;
        DWORD entries = (used == 0 || used > full) ? full : used;
        entries = std::min<DWORD>(entries, (infoSize - headerSize) / 4);
        std::memcpy(info->bmiColors, r.data() + infoOffset + headerSize, 4ull * entries);
        // Entries past the table are black, not the library's default ones.
        std::memset(info->bmiColors + entries, 0, 4ull * (full - entries));
    }
    const DWORD sourceRow = RowBytes(width, bpp);
    const DWORD targetRow = RowBytes(width, target);
    const DWORD imageSize = KBLSizeImage(image);
    const uint8_t* source = r.data() + bitsOffset;
    const int64_t rows = std::min<int64_t>(height, sourceRow ? bitsSize / sourceRow : 0);
    for (int64_t y = 0; y < rows; ++y) {
        // The library's first row is the picture's bottom one.
        const int64_t to = topDown ? height - 1 - y : y;
        if ((static_cast<uint64_t>(to) + 1) * targetRow > imageSize) continue;
        BYTE* out = bits + to * targetRow;
        const uint8_t* in = source + y * sourceRow;
        if (bpp == 32) {
            for (int32_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
        } else {
            std::memcpy(out, in, std::min(sourceRow, targetRow));
        }
    }
    KBLFillDIBColorTable(image);
    return image;
}

} // namespace kmf::mfi
