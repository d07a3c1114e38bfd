// Packed DIBs arrive in global memory blocks from the clipboard and from
// scanners: any block must be refused or read inside its bytes, and an image
// made from one must survive its own block form unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kbl32c.h"
#include "win/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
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
