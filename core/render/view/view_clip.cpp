// The pixel rectangles and regions a view's redraw clips with, kept within what GDI takes.
#include "view_clip.h"

#include "kmf/render/mapper.h"

#include <algorithm>

namespace kmf::render::view {
namespace {

LONG Clamped(LONG v)
{
    return std::clamp<LONG>(v, -kPixelClamp, kPixelClamp);
}

RECT ClampedRect(RECT r)
{
    return RECT{Clamped(r.left), Clamped(r.top), Clamped(r.right), Clamped(r.bottom)};
}

// Adds in 64 bits: a coordinate at the end of its range must not wrap.
LONG Plus(LONG v, LONG d)
{
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(v) + d, INT32_MIN, INT32_MAX));
}

} // namespace

// Empty means all four sides are zero, the mark for nothing yet. A rectangle without area
// elsewhere, such as {5, 5, 5, 5}, counts as filled.
bool IsEmptyRect(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

RECT NormalisedRect(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

void MergeRect(RECT* into, const RECT& r)
{
    // Skipped because a union with the zero rectangle would stretch the result to the origin. Both
    // rectangles must have their sides in order.
    if (IsEmptyRect(r)) return;
    if (IsEmptyRect(*into)) {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

RECT RedrawPixelRect(CMapper* mapper, const RECT& db)
{
    RECT r = db;
    mapper->DBtoVW(&r);
    // Ordered before growing, so that the extra pixel lands on the outer side. GDI regions leave
    // out their right and bottom edges, hence the one added.
    r = NormalisedRect(r);
    r.right = Plus(r.right, 1);
    r.bottom = Plus(r.bottom, 1);
    return ClampedRect(r);
}

RECT CopyPixelRect(CMapper* mapper, const RECT& db)
{
    RECT r = db;
    mapper->DBtoVW(&r);
    r = NormalisedRect(r);
    return ClampedRect(RECT{Plus(r.left, -1), Plus(r.top, -1), Plus(r.right, 1), Plus(r.bottom, 1)});
}

RECT VisibleRect(CMapper* mapper)
{
    RECT r{};
    mapper->GetClient(&r);
    mapper->VWtoDB(&r);
    return NormalisedRect(r);
}

HRGN CopyRegion(HRGN region)
{
    if (!region) return nullptr;
    // CombineRgn needs an existing region as its target, so an empty one is made first. The caller
    // owns the result and deletes it.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy) CombineRgn(copy, region, nullptr, RGN_COPY);
    return copy;
}

} // namespace kmf::render::view
