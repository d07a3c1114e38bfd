// Writes the plasma texture of the arguments (width height tileable
// roughness seed) to stdout, row by row without padding, for the oracle.
#include <cstdio>
#include <cstdlib>

#include "kbl32c.h"
#include "kmf/render/bitmap_helpers.h"

int main(int argc, char** argv)
{
    if (argc != 6) return 2;
    const short image =
        KITCreatePlasma(static_cast<short>(std::atoi(argv[1])), static_cast<short>(std::atoi(argv[2])),
                        std::atoi(argv[3]), static_cast<unsigned char>(std::atoi(argv[4])), std::atoi(argv[5]));
    if (!image) return 1;
    const BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    for (int y = 0; y < KBLHeight(image); ++y) std::fwrite(bits + y * stride, 1, KBLWidth(image), stdout);
    KBLDeleteImage(image);
    return 0;
}
