// The placement rules of an import.
#include "import_placement.h"

#include <algorithm>

namespace kmf::exchange {

namespace {

// Does integer arithmetic on plain rectangles, without touching a document. RangesMeet tests one
// axis at a time for OverlapsArea, and Centre gives CentreOffset its two points. PlaceSelection in
// the import run fits first, then centres on the bounds that result.
bool RangesMeet(LONG a1, LONG a2, LONG b1, LONG b2)
{
    const auto inside = [](LONG v, LONG lo, LONG hi) { return lo <= v && v <= hi; };
    return inside(a1, b1, b2) || inside(a2, b1, b2) || inside(b1, a1, a2) || inside(b2, a1, a2);
}

POINT Centre(const RECT& r)
{
    // Half the side is truncated: 0 to 11 gives 5.
    return POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

} // namespace

RECT FitIntoArea(const RECT& bounds, const RECT& area, POINT start)
{
    const long long target = std::min<long long>(area.right - area.left, area.bottom - area.top) / 2;
    const long long width = bounds.right - bounds.left;
    const long long height = bounds.bottom - bounds.top;
    const long long longer = std::max(width, height);
    RECT fitted{start.x, start.y, start.x, start.y};
    if (longer <= 0 || target <= 0) return fitted;
    const auto scaled = [&](long long side) {
        // The longer side gets the target exactly, free of floating-point rounding; the other is
        // truncated, so 3 x 7 with target 50 becomes 21 x 50.
        return side == longer ? target : static_cast<long long>(static_cast<double>(side) * target / longer);
    };
    fitted.right = static_cast<LONG>(start.x + scaled(width));
    fitted.bottom = static_cast<LONG>(start.y + scaled(height));
    return fitted;
}

bool OverlapsArea(const RECT& bounds, const RECT& area)
{
    return RangesMeet(bounds.left, bounds.right, area.left, area.right) &&
           RangesMeet(bounds.top, bounds.bottom, area.top, area.bottom);
}

POINT CentreOffset(const RECT& bounds, const RECT& area)
{
    const POINT from = Centre(bounds), to = Centre(area);
    return POINT{to.x - from.x, to.y - from.y};
}

} // namespace kmf::exchange
