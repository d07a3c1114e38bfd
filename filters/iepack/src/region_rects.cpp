// Region arithmetic on lists of rectangles.
#include "region_rects.h"

#include <algorithm>
#include <utility>

namespace iepack {

RectD Clip::bounds() const
{
    RectD b;
    bool first = true;
    for (const RectD& r : rects) {
        if (r.empty()) continue;
        if (first) {
            b = r;
            first = false;
            continue;
        }
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

namespace {

// in less r appended to out: each rectangle of in in its place, or the parts
// of it that r leaves.
void subtractRectInto(const std::vector<RectD>& in, const RectD& r, std::vector<RectD>& out)
{
    for (const RectD& a : in) {
        const RectD c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                      std::min(a.bottom, r.bottom)};
        if (c.empty()) {
            out.push_back(a);
            continue;
        }
        const RectD parts[] = {{a.left, a.top, a.right, c.top},
                               {a.left, c.bottom, a.right, a.bottom},
                               {a.left, c.top, c.left, c.bottom},
                               {c.right, c.top, a.right, c.bottom}};
        for (const RectD& p : parts)
            if (!p.empty()) out.push_back(p);
    }
}

std::vector<RectD> intersectLists(const std::vector<RectD>& a, const std::vector<RectD>& b)
{
    std::vector<RectD> out;
    for (const RectD& r : b)
        for (const RectD& q : a) {
            const RectD c{std::max(q.left, r.left), std::max(q.top, r.top), std::min(q.right, r.right),
                          std::min(q.bottom, r.bottom)};
            if (!c.empty()) out.push_back(c);
        }
    return out;
}

std::vector<RectD> shifted(std::vector<RectD> v, double dx, double dy)
{
    for (RectD& r : v) r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    return v;
}

} // namespace

std::vector<RectD> intersectRects(const std::vector<RectD>& in, const RectD& r)
{
    std::vector<RectD> out;
    for (const RectD& a : in) {
        RectD c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                std::min(a.bottom, r.bottom)};
        if (!c.empty()) out.push_back(c);
    }
    return out;
}

std::vector<RectD> subtractRect(const std::vector<RectD>& in, const RectD& r)
{
    std::vector<RectD> out;
    subtractRectInto(in, r, out);
    return out;
}

// The border of a region, w wide and h high inside its edge: the region less
// what is left of it once shrunk by the border. Regions with very many
// rectangles get the frame of their bounds.
std::vector<RectD> regionFrame(const std::vector<RectD>& rgn, double w, double h)
{
    constexpr size_t kMaxRects = 512;
    if (rgn.size() > kMaxRects) {
        Clip c;
        c.rects = rgn;
        const RectD b = c.bounds();
        return subtractRect({b}, RectD{b.left + w, b.top + h, b.right - w, b.bottom - h});
    }
    std::vector<RectD> inner = rgn;
    for (const auto& [dx, dy] : {std::pair{w, 0.0}, {-w, 0.0}, {0.0, h}, {0.0, -h}}) {
        inner = intersectLists(inner, shifted(rgn, dx, dy));
        if (inner.size() > kMaxRects * 4) return rgn;
    }
    // Subtraction splits each rectangle of the region apart from the others,
    // and only by the inner rectangles that meet it (its parts lie within
    // it): each is split on its own, in the region's order, which gives the
    // list subtracting every inner rectangle from the whole list in turn
    // would, at a fraction of the work. That whole-list way stops once the
    // list passes kMaxRects * 16; while no rectangle's parts could make it
    // pass (the sum of their most), it never stops early, else it is the way
    // taken.
    std::vector<RectD> out, fragments, next;
    size_t most = 0;
    for (const RectD& a : rgn) {
        fragments.assign(1, a);
        size_t mostFragments = 1;
        for (const RectD& r : inner) {
            const RectD c{std::max(a.left, r.left), std::max(a.top, r.top), std::min(a.right, r.right),
                          std::min(a.bottom, r.bottom)};
            if (c.empty()) continue;
            next.clear();
            subtractRectInto(fragments, r, next);
            fragments.swap(next);
            mostFragments = std::max(mostFragments, fragments.size());
        }
        most += mostFragments;
        out.insert(out.end(), fragments.begin(), fragments.end());
    }
    if (most <= kMaxRects * 16) return out;
    out = rgn;
    for (const RectD& r : inner) {
        next.clear();
        subtractRectInto(out, r, next);
        out.swap(next);
        if (out.size() > kMaxRects * 16) break;
    }
    return out;
}

} // namespace iepack
