// Float mega packs travel in documents, the clipboard and data transfers:
// a block must be refused or read safely, whatever its bytes, and the
// readers of its points (bounds, flattening, comparison, the conversion to
// whole units) must take any float a block may hold (huge, infinite, NaN).
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_flatten.h"
#include "mega_ppline_internal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
volatile double g_sink;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Packs are 4-byte aligned in memory; copy into an aligned block.
    std::vector<std::uint32_t> block((size + 3) / 4 + 1, 0);
    std::memcpy(block.data(), data, size);
    if (!fmpplFMegaPackValidateBlock(block.data(), size)) return 0;
    auto* pack = reinterpret_cast<tagFMEGAPACK*>(block.data());
    double sum = 0;
    for (int i = 0; i < pack->nLines; ++i) {
        const tagFPOINT* pts = fmpplFMegaPackLinePoints(pack, i);
        const INT* types = fmpplFMegaPackLineTypes(pack, i);
        const tagMEGAPACKLINE* line = fmpplFMegaPackLine(pack, i);
        for (int k = 0; k < line->nPoints; ++k) sum += double(pts[k].x) + double(pts[k].y) + double(types[k]);
    }
    if (tagFMEGAPACK* copy = fmpplFMegaPackDuplicate(pack)) fmpplFMegaPackFree(copy);
    tagFMEGAPPLINE view{};
    if (fmpplFMegaPackOpenFMPPL(pack, &view)) {
        if (fmpplTotalPoints(&view) > 0) {
            tagRECT box;
            GetFMPPLineBoundRect(&view, &box, 0);
            tagFRECT fbox;
            GetFMPPLineBoundRect(&view, &fbox, 0);
        }
        Delete(FMegaPPLineToFPPOLY(&view));
        (void)ComparePPLines(&view, &view, 0.5f);
        if (tagMEGAPPLINE* whole = MegaPPLineFromFMegaPPLine(&view)) DestroyMegaPPLine(whole);
        fmpplFMegaPackCloseFMPPL(&view);
    }
    g_sink = sum; // keeps the reads
    return 0;
}
