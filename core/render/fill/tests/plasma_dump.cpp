// Writes the plasma texture of each group of arguments (width height tileable
// roughness seed) to stdout, row by row without padding, for the oracle: the
// byte count in decimal on a line of its own, then the bytes. All cases in one
// run, so the oracle starts one program rather than one per case.
#include <cstdio>
#include <cstdlib>

#include "kbl32c.h"
#include "kmf/render/bitmap_helpers.h"

int main(int argc, char** argv)
{
    if (argc < 6 || (argc - 1) % 5 != 0) return 2;
    for (int a = 1; a < argc; a += 5) {
        const short image = KITCreatePlasma(static_cast<short>(std::atoi(argv[a])),
                                            static_cast<short>(std::atoi(argv[a + 1])), std::atoi(argv[a + 2]),
                                            static_cast<unsigned char>(std::atoi(argv[a + 3])), std::atoi(argv[a + 4]));
        if (!image) return 1;
        const BYTE* bits = KBLGetBits(image);
        const int stride = KBLGetScanBytes(image);
        std::printf("%d\n", KBLWidth(image) * KBLHeight(image));
        for (int y = 0; y < KBLHeight(image); ++y) std::fwrite(bits + y * stride, 1, KBLWidth(image), stdout);
        KBLDeleteImage(image);
    }
    return 0;
}
