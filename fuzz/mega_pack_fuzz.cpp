// A mega pack arrives from files, the clipboard and data transfers: it must
// be refused or read safely, whatever its bytes.
#include "kmf/geometry/mega_ppline.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
volatile long long g_sink;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Packs are 4-byte aligned in memory; copy into an aligned block.
    std::vector<std::uint32_t> block((size + 3) / 4 + 1, 0);
    std::memcpy(block.data(), data, size);
    if (!mpplMegaPackValidateBlock(block.data(), size)) return 0;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(block.data());
    long long sum = 0;
    for (int i = 0; i < pack->nLines; ++i) {
        const POINT* pts = mpplMegaPackLinePoints(pack, i);
        const INT* types = mpplMegaPackLineTypes(pack, i);
        const tagMEGAPACKLINE* line = mpplMegaPackLine(pack, i);
        // Each term is widened first: coordinates may be anything.
        for (int k = 0; k < line->nPoints; ++k)
            sum += static_cast<long long>(pts[k].x) + static_cast<long long>(pts[k].y) + types[k];
    }
    if (tagMEGAPACK* copy = mpplMegaPackDuplicate(pack)) mpplMegaPackFree(copy);
    if (tagMEGAPACK* cubic = mpplMegaPackReconvert(pack)) mpplMegaPackFree(cubic);
    g_sink = sum; // keeps the reads
    return 0;
}
