// Native glyph outlines come from font files through the outline query:
// any buffer must be walked without reading past it, and the conversion
// must write exactly the points and polygons the count gave.
#include "kmf/geometry/glyph_outline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"

namespace {

void Put(std::string& out, const void* p, std::size_t n)
{
    out.append(static_cast<const char*>(p), n);
}

// A polygon of the given curves (type, points as 16.16 pairs), header first.
std::string Polygon(std::initializer_list<std::pair<WORD, std::vector<LONG>>> curves, DWORD type = TT_POLYGON_TYPE)
{
    std::string body;
    for (const auto& [kind, coords] : curves) {
        const WORD count = static_cast<WORD>(coords.size() / 2);
        Put(body, &kind, 2);
        Put(body, &count, 2);
        Put(body, coords.data(), coords.size() * 4);
    }
    TTPOLYGONHEADER h{};
    h.cb = static_cast<DWORD>(sizeof h + body.size());
    h.dwType = type;
    h.pfxStart = POINTFX{FixedFromLong(0x10000), FixedFromLong(0x8000)};
    std::string out;
    Put(out, &h, sizeof h);
    return out + body;
}

} // namespace

std::vector<std::string> KvFuzzSeeds()
{
    const std::string line = Polygon({{TT_PRIM_LINE, {0x20000, 0, 0x28000, 0x7FFF0000}}});
    const std::string spline = Polygon({{TT_PRIM_QSPLINE, {0x10000, 0x10000, -0x20000, 0x30000, 0x50000, -0x7FFF0000}},
                                        {TT_PRIM_LINE, {0, 0}},
                                        {TT_PRIM_QSPLINE, {0x8000, 0x8000}},
                                        {TT_PRIM_CSPLINE, {1, 2, 3, 4, 5, 6}}});
    return {line, spline, line + spline + line, Polygon({{TT_PRIM_LINE, {1, 2}}}, 7) + spline};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The outline query hands out a DWORD-aligned buffer.
    std::vector<std::uint32_t> block((size + 3) / 4 + 1, 0);
    std::memcpy(block.data(), data, size);
    auto* outline = reinterpret_cast<TTPOLYGONHEADER*>(block.data());
    const DWORD bytes = static_cast<DWORD>(size);

    int points = -1;
    int polygons = -1;
    CountParamsFromOutline(outline, bytes, points, polygons);
    if (points < 0 || polygons < 0 || (polygons > 0 && points < 2 * polygons)) std::abort();
    // Exactly the counted sizes, so that a write beyond them is seen.
    std::vector<POINT> out(static_cast<std::size_t>(points));
    std::vector<int> counts(static_cast<std::size_t>(polygons));
    const int scale = 1 + (size ? data[size - 1] % 8 : 0);
    ConvertGlyphOutlineToPolyPolyline(outline, bytes, out.data(), counts.data(), scale);
    long long total = 0;
    for (const int c : counts) total += c;
    if (points < 0x10000 && total != points) std::abort();
    return 0;
}
