// Float mega packs travel in documents, the clipboard and data transfers:
// a block must be refused or read safely, whatever its bytes, and the
// readers of its points (bounds, flattening, comparison, the conversion to
// whole units) must take any float a block may hold (huge, infinite, NaN).
//
// The validator wants every offset exactly where the layout puts it, so raw
// bytes almost never pass it with another line structure than a seed's: each
// input is tried as the raw block and once more laid out as a well-formed
// pack whose lines, closed flags, points and types come from the bytes.
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_flatten.h"
#include "geometry_internals.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
volatile double g_sink;

// Reads the input front to back; zeros once it runs out.
struct PackBytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t u8()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

// Mostly the point types the readers know, sometimes anything.
INT FloatPointType(std::uint8_t b)
{
    static const INT kTypes[] = {MPT_LINE,    MPT_BEZIER,   MPT_CONTROL1, MPT_CONTROL2,
                                 MPT_QBEZIER, MPT_QCONTROL, MPT_END,      MPT_LINE};
    return (b & 0xF0) == 0xF0 ? static_cast<INT>(b & 0x0F) - 4 : kTypes[b & 7];
}

// Page-sized values, sometimes any float bits (huge, infinite, NaN).
float FloatCoordinate(PackBytes& in)
{
    const std::uint8_t b = in.u8();
    if (b != 0x80) return static_cast<float>(static_cast<std::int8_t>(b)) * 97.25f;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t{in.u8()} << (8 * i);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A well-formed pack of up to 8 lines of up to 63 points from the bytes.
std::vector<std::uint32_t> BuildFloatPack(PackBytes in)
{
    const int lines = 1 + (in.u8() & 7);
    int counts[8];
    INT closed[8];
    int total = 0;
    for (int i = 0; i < lines; ++i) {
        const std::uint8_t b = in.u8();
        counts[i] = b & 0x3F;
        closed[i] = b >> 7;
        total += counts[i];
    }
    std::vector<std::uint32_t> block(static_cast<std::size_t>(fmpplFMegaPackCalcSize(lines, total)) / 4, 0);
    auto* pack = reinterpret_cast<tagFMEGAPACK*>(block.data());
    fmpplFMegaPackInit(pack, lines, total);
    for (int i = 0; i < lines; ++i) {
        fmpplFMegaPackAlloc_AssignPline(pack, i, counts[i]);
        fmpplFMegaPackLine(pack, i)->bClosed = closed[i];
        tagFPOINT* pts = fmpplFMegaPackLinePoints(pack, i);
        INT* types = fmpplFMegaPackLineTypes(pack, i);
        for (int k = 0; k < counts[i]; ++k) {
            types[k] = FloatPointType(in.u8());
            pts[k].x = FloatCoordinate(in);
            pts[k].y = FloatCoordinate(in);
        }
    }
    return block;
}

// Everything a reader of an accepted pack may do with it.
void ReadFloatPack(tagFMEGAPACK* pack)
{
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
    } else {
        std::abort(); // a valid pack always opens
    }
    g_sink = sum; // keeps the reads
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Packs are 4-byte aligned in memory; copy into an aligned block.
    std::vector<std::uint32_t> block((size + 3) / 4 + 1, 0);
    if (size) std::memcpy(block.data(), data, size);
    if (fmpplFMegaPackValidateBlock(block.data(), size)) ReadFloatPack(reinterpret_cast<tagFMEGAPACK*>(block.data()));
    std::vector<std::uint32_t> built = BuildFloatPack(PackBytes{data, size});
    // Laid out by the library itself: accepted, and refused one byte short.
    if (!fmpplFMegaPackValidateBlock(built.data(), built.size() * 4) ||
        fmpplFMegaPackValidateBlock(built.data(), built.size() * 4 - 1))
        std::abort();
    ReadFloatPack(reinterpret_cast<tagFMEGAPACK*>(built.data()));
    return 0;
}
