// Native glyph outlines come from font files through the outline query:
// any buffer must be walked without reading past it, and the conversion
// must write exactly the points and polygons the count gave.
#include "kmf/geometry/glyph_outline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
