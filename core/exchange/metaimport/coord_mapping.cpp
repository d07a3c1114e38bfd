// Metafile coordinates to document units: the world transform, the page
// mapping (window to viewport), the metafile's bounds onto the working
// frame, then the working frame onto the document frame. Lengths take the
// page and frame scales only. Working units and document units are each
// rounded once, half away from zero.
#include "import_state.h"

#include "kmf/geometry/matrix2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kmf::mfi {

namespace {

LONG ToDocument(long double u, double scale, LONG origin)
{
    const long double v = std::round(std::round(u) * scale) + origin;
    constexpr long double lo = std::numeric_limits<LONG>::min(), hi = std::numeric_limits<LONG>::max();
    if (!(v >= lo)) return std::numeric_limits<LONG>::min();
    if (v > hi) return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(v);
}

// A mapped length stays within what its magnitude can hold: callers take
// std::abs of it, which the lowest LONG has not.
LONG MappedLength(LONG v)
{
    return std::max(v, -std::numeric_limits<LONG>::max());
}

POINT FrameToDocument(const tagMFIMPORTSTATE& s, long double u, long double v)
{
    u = (u - s.srcLeft) * s.destWidth / s.srcWidth + s.destLeft;
    v = (v - s.srcTop) * s.destHeight / s.srcHeight + s.destTop;
    return POINT{ToDocument(u, s.scaleX, s.originX), ToDocument(v, s.scaleY, s.originY)};
}

} // namespace

bool mfiMappingUsable(const tagMFIMPORTSTATE& s)
{
    return s.dc.winExt.cx != 0 && s.dc.winExt.cy != 0 && s.srcWidth != 0 && s.srcHeight != 0;
}

POINT mfiMapPoint(const tagMFIMPORTSTATE& s, LONG x, LONG y, bool world)
{
    const tagMFDCSTATE& dc = s.dc;
    POINT p{x, y};
    if (world && dc.worldSet) {
        POINT out{};
        mtTransformPoint(&p, &out, 1, &dc.world);
        p = out;
    }
    // Callers check the mapping first; a zero extent here maps to the origin.
    if (!mfiMappingUsable(s)) return POINT{s.originX, s.originY};
    const long double u =
        static_cast<long double>(p.x - static_cast<long double>(dc.winOrg.x)) * dc.vpExt.cx / dc.winExt.cx + dc.vpOrg.x;
    const long double v =
        static_cast<long double>(p.y - static_cast<long double>(dc.winOrg.y)) * dc.vpExt.cy / dc.winExt.cy + dc.vpOrg.y;
    return FrameToDocument(s, u, v);
}

POINT mfiMapDevicePoint(const tagMFIMPORTSTATE& s, LONG x, LONG y)
{
    if (s.srcWidth == 0 || s.srcHeight == 0) return POINT{s.originX, s.originY};
    return FrameToDocument(s, x, y);
}

LONG mfiMapWidth(const tagMFIMPORTSTATE& s, LONG w)
{
    if (!mfiMappingUsable(s)) return 0;
    const long double page = static_cast<long double>(w) * s.dc.vpExt.cx / s.dc.winExt.cx;
    const long double frame = page * s.destWidth / s.srcWidth;
    return MappedLength(ToDocument(frame, s.scaleX, 0));
}

LONG mfiMapHeight(const tagMFIMPORTSTATE& s, LONG h)
{
    if (!mfiMappingUsable(s)) return 0;
    const long double page = static_cast<long double>(h) * s.dc.vpExt.cy / s.dc.winExt.cy;
    const long double frame = s.destHeight * page / s.srcHeight;
    return MappedLength(ToDocument(frame, s.scaleY, 0));
}

} // namespace kmf::mfi
