// Packed DIBs arrive in global memory blocks from the clipboard and from
// scanners: any block must be refused or read inside its bytes, and an image
// made from one must survive its own block form unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kbl32c.h"
#include "win/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A few bytes of RLE may declare a huge picture (up to the library's 2 GB):
    // reading it costs time and memory in its declared size and tests nothing
    // a small one does not, so blocks declaring more than 8 MB of pixels are
    // not read.
    if (size >= 16) {
        const auto u16 = [&](std::size_t at) { return data[at] | (data[at + 1] << 8); };
        const auto s32 = [&](std::size_t at) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(u16(at)) |
                                             (static_cast<std::uint32_t>(u16(at + 2)) << 16));
        };
        const bool core = u16(0) == 12 && u16(2) == 0;
        const std::int64_t w = core ? u16(4) : s32(4), h = core ? u16(6) : s32(8);
        const std::int64_t bpp = core ? u16(10) : u16(14);
        // Sides past the library's limit are refused by it at once.
        const std::int64_t aw = std::min<std::int64_t>(std::llabs(w), 65536);
        const std::int64_t ah = std::min<std::int64_t>(std::llabs(h), 65536);
        const std::int64_t stride = (aw * std::min<std::int64_t>(bpp, 32) + 31) / 32 * 4;
        if (stride * ah > (8 << 20)) return 0;
    }
    // The block is exactly the input: a read past it is a read past the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return 0;
    if (size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    const short image = KBLCreateImageFromGlobal(block);
    GlobalFree(block);
    if (!image) return 0;
    HGLOBAL again = KBLGetGlobalBlock(image);
    const short back = again ? KBLCreateImageFromGlobal(again) : 0;
    if (!back || !KBLCompareImages(back, image)) {
        std::fprintf(stderr, "packed DIB: the image does not survive its own block\n");
        std::abort();
    }
    GlobalFree(again);
    KBLDeleteImage(back);
    KBLDeleteImage(image);
    return 0;
}
