// A mega pack arrives from files, the clipboard and data transfers: it must
// be refused or read safely, whatever its bytes, and once accepted every
// reader of its geometry (copies, the quadratic conversion, the poly-polyline
// view and what is done with it) must take any points and types it holds.
//
// The validator wants every offset exactly where the layout puts it, so raw
// bytes almost never pass it: each input is therefore tried twice, once as
// the raw block (the refusal paths) and once laid out as a well-formed pack
// whose line counts, closed flags, points and types come from the bytes.
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/path_measure.h"
#include "kmf/geometry/poly_flatten.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
volatile long long g_sink;

// Reads the input front to back; zeros once it runs out.
struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t u8()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::int32_t i32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{u8()} << (8 * i);
        return static_cast<std::int32_t>(v);
    }
};

// Mostly the point types the readers know, sometimes anything.
INT PointType(std::uint8_t b)
{
    static const INT kTypes[] = {MPT_LINE,    MPT_BEZIER,   MPT_CONTROL1, MPT_CONTROL2,
                                 MPT_QBEZIER, MPT_QCONTROL, MPT_END,      MPT_LINE};
    return (b & 0xF0) == 0xF0 ? static_cast<INT>(b & 0x0F) - 4 : kTypes[b & 7];
}

// Coordinates small enough to make shapes, sometimes the whole range.
LONG Coordinate(Bytes& in, bool wide)
{
    return wide ? in.i32() : static_cast<LONG>(static_cast<std::int8_t>(in.u8())) * 97;
}

// A well-formed pack of up to 8 lines of up to 63 points from the bytes.
std::vector<std::uint32_t> BuildPack(Bytes in)
{
    const std::uint8_t head = in.u8();
    const int lines = 1 + (head & 7);
    const bool wide = (head & 0x80) != 0;
    int counts[8];
    INT closed[8];
    int total = 0;
    for (int i = 0; i < lines; ++i) {
        const std::uint8_t b = in.u8();
        counts[i] = b & 0x3F;
        closed[i] = b >> 7;
        total += counts[i];
    }
    const int size = mpplMegaPackCalcSize(lines, total);
    std::vector<std::uint32_t> block(static_cast<std::size_t>(size) / 4, 0);
    auto* pack = reinterpret_cast<tagMEGAPACK*>(block.data());
    mpplMegaPackInit(pack, lines, total);
    for (int i = 0; i < lines; ++i) {
        mpplMegaPackAlloc_AssignPline(pack, i, counts[i]);
        mpplMegaPackLine(pack, i)->bClosed = closed[i];
        POINT* pts = mpplMegaPackLinePoints(pack, i);
        INT* types = mpplMegaPackLineTypes(pack, i);
        for (int k = 0; k < counts[i]; ++k) {
            types[k] = PointType(in.u8());
            pts[k].x = Coordinate(in, wide);
            pts[k].y = Coordinate(in, wide);
        }
    }
    return block;
}

// Everything a reader of an accepted pack may do with it.
void ReadPack(tagMEGAPACK* pack)
{
    long long sum = 0;
    for (int i = 0; i < pack->nLines; ++i) {
        const POINT* pts = mpplMegaPackLinePoints(pack, i);
        const INT* types = mpplMegaPackLineTypes(pack, i);
        const tagMEGAPACKLINE* line = mpplMegaPackLine(pack, i);
        // Each term is widened first: coordinates may be anything.
        for (int k = 0; k < line->nPoints; ++k)
            sum += static_cast<long long>(pts[k].x) + static_cast<long long>(pts[k].y) + types[k];
    }
    // A copy is the same bytes.
    if (tagMEGAPACK* copy = mpplMegaPackDuplicate(pack)) {
        if (std::memcmp(copy, pack, pack->cbSize) != 0) std::abort();
        mpplMegaPackFree(copy);
    }
    // The cubic form of a pack is itself a pack.
    if (tagMEGAPACK* cubic = mpplMegaPackReconvert(pack)) {
        if (!mpplMegaPackValidate(cubic)) std::abort();
        mpplMegaPackFree(cubic);
    }
    CMegaPackView view(pack);
    tagMEGAPPLINE* m = view.get();
    if (!m) std::abort(); // a valid pack always opens
    // Packing the view again gives the pack back (the reserved word is written 0).
    if (tagMEGAPACK* again = mpplMegaPackAllocFromMPPL(m)) {
        const DWORD base = pack->dwBase;
        pack->dwBase = 0;
        const bool same = again->cbSize == pack->cbSize && std::memcmp(again, pack, pack->cbSize) == 0;
        pack->dwBase = base;
        mpplMegaPackFree(again);
        if (!same && mpplMegaPackCalcSizeFromMPPL(m) == static_cast<int>(pack->cbSize)) std::abort();
    }
    int points = 0;
    for (int i = 0; i < m->nLines; ++i) points += m->lpLines[i].nPoints;
    if (points > 0) {
        tagRECT box{};
        GetMPPLineBoundRect(m, &box, 0);
        tagRECT inner{}, outer{};
        GetMPPLineBounds(m, nullptr, &inner, &outer);
        tagPOINT centre{};
        GetCentroid(m, &centre, 0);
        sum += static_cast<long long>(box.left) + inner.right + centre.x;
    }
    for (int i = 0; i < m->nLines; ++i) {
        POLYGON poly = MEGAPLINEToPOLYGON(&m->lpLines[i]);
        sum += poly.nPoints;
        Delete(poly);
    }
    if (ComparePPLines(m, m, 0) != 1) std::abort();
    const int length = mpplLength(m);
    int distances[3] = {0, length / 2, length};
    POINT along[3];
    float angles[3];
    mpplGeneratePointsOnMPPL(m, distances, along, angles, 3);
    POINT probe = m->lpLines[0].nPoints > 0 ? m->lpLines[0].lpPoints[0] : POINT{0, 0};
    int hitLine = 0, hitIndex = 0;
    POINT nearest{};
    sum += mpplIsPointOnMPPL(m, &probe, 4, &hitLine, &hitIndex, &nearest);
    if (tagMEGAPPLINE* longer = mpplExtend(m, -1, 50, -50)) Delete(longer);
    if (tagMEGAPPLINE* copy = mtDuplicateMegaline(m)) {
        tagTRANSFORMMATRIX2D turn;
        mtMakeRotationMatrix(&turn, nullptr, 0, 0, 30.0);
        (void)mtTransformMegalineInplace(copy, &turn);
        if (tagMEGAPACK* turned = mpplMegaPackAllocFromMPPL(copy)) {
            if (!mpplMegaPackValidate(turned)) std::abort();
            mpplMegaPackFree(turned);
        }
        Delete(copy);
    }
    g_sink = sum + length; // keeps the reads
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Packs are 4-byte aligned in memory; copy into an aligned block.
    std::vector<std::uint32_t> block((size + 3) / 4 + 1, 0);
    if (size) std::memcpy(block.data(), data, size);
    if (mpplMegaPackValidateBlock(block.data(), size)) {
        auto* pack = reinterpret_cast<tagMEGAPACK*>(block.data());
        // A pack that names more bytes than were given is refused.
        if (pack->cbSize > size) std::abort();
        ReadPack(pack);
    }
    std::vector<std::uint32_t> built = BuildPack(Bytes{data, size});
    auto* pack = reinterpret_cast<tagMEGAPACK*>(built.data());
    if (!mpplMegaPackValidateBlock(pack, built.size() * 4)) std::abort(); // laid out by the library itself
    // One byte short of the pack is refused.
    if (mpplMegaPackValidateBlock(pack, built.size() * 4 - 1)) std::abort();
    ReadPack(pack);
    return 0;
}
