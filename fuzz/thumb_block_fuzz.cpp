// Thumbnail cache entries: a block read back from the cache file is outside
// input (the file may be damaged or planted). A block becomes an image only
// when its sizes agree, and such an image writes back to a block that reads
// back as the same picture.
#include "thumbcache/thumb_block.h"
#include "kbl32c.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly the input, so that a read past it is a read past the allocation.
    std::vector<std::uint8_t> bytes(data, data + size);
    const short image = ThumbFromBlock(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (!image) return 0;
    if (KBLbpp(image) > 8 || KBLWidth(image) <= 0 || KBLHeight(image) <= 0) {
        std::fprintf(stderr, "thumb fuzz: a block gave a %d-bit %d x %d image\n", KBLbpp(image), KBLWidth(image),
                     KBLHeight(image));
        std::abort();
    }
    std::vector<std::uint8_t> again(size + 1024);
    int written = 0;
    if (!ThumbToBlock(image, again.data(), again.size(), &written) || written <= 0) {
        std::fprintf(stderr, "thumb fuzz: an image read from a block does not write back\n");
        std::abort();
    }
    again.resize(static_cast<std::size_t>(written));
    const short back = ThumbFromBlock(again.data(), again.size());
    if (!back || !KBLCompareImages(back, image)) {
        std::fprintf(stderr, "thumb fuzz: a written block reads back differently\n");
        std::abort();
    }
    KBLDeleteImage(back);
    KBLDeleteImage(image);
    return 0;
}
