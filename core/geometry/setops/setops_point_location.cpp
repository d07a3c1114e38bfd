// Point location in the arrangement: the face just left of a point, found
// along the ray to -x, one query at a time over a band grid of the links or
// many at once in one pass over them.
#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "setops_internal.h"

namespace kmf::setops {

// The links are listed per row of a horizontal band grid: a ray query reads
// the links of its row only.
void Arrangement::BuildLocator() const
{
    locBuilt = true;
    locStart.clear();
    locItems.clear();
    if (links.empty()) return;
    i64 minY = vtx[0].y, maxY = minY;
    for (const Pt& p : vtx) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    Vec<i64> ext;
    const size_t stride = links.size() > 2048 ? links.size() / 2048 : 1;
    for (size_t i = 0; i < links.size(); i += stride)
        ext.push_back(std::llabs(vtx[static_cast<size_t>(links[i].hi)].y - vtx[static_cast<size_t>(links[i].lo)].y));
    std::nth_element(ext.begin(), ext.begin() + static_cast<std::ptrdiff_t>(ext.size() / 2), ext.end());
    const i64 h = maxY - minY + 1;
    locY0 = minY;
    locSide = std::max<i64>({1, 2 * ext[ext.size() / 2], h / 4096 + 1});
    locRows = h / locSide + 1;
    // Counted, then filled in link order: one index per link and row.
    locStart.assign(static_cast<size_t>(locRows) + 1, 0);
    auto rows = [&](size_t i, i64& r0, i64& r1) {
        const i64 ya = vtx[static_cast<size_t>(links[i].lo)].y, yb = vtx[static_cast<size_t>(links[i].hi)].y;
        r0 = (std::min(ya, yb) - locY0) / locSide;
        r1 = (std::max(ya, yb) - locY0) / locSide;
    };
    for (size_t i = 0; i < links.size(); ++i) {
        i64 r0, r1;
        rows(i, r0, r1);
        for (i64 r = r0; r <= r1; ++r) ++locStart[static_cast<size_t>(r) + 1];
    }
    for (size_t r = 1; r < locStart.size(); ++r) locStart[r] += locStart[r - 1];
    locItems.resize(static_cast<size_t>(locStart.back()));
    Vec<INT> fill(locStart.begin(), locStart.end() - 1);
    for (size_t i = 0; i < links.size(); ++i) {
        i64 r0, r1;
        rows(i, r0, r1);
        for (i64 r = r0; r <= r1; ++r)
            locItems[static_cast<size_t>(fill[static_cast<size_t>(r)]++)] = static_cast<INT>(i);
    }
}

// A link against the ray from p to -x: keeps the nearest hit, the first of
// equal ones in the order the links are tested.
void Arrangement::RayTest(const Pt& p, INT li, Ray& r) const
{
    auto better = [&](i128 n, i128 d) { return !r.any || n * r.d > r.n * d; };
    const Link& l = links[static_cast<size_t>(li)];
    const Pt& a = vtx[static_cast<size_t>(l.lo)];
    const Pt& b = vtx[static_cast<size_t>(l.hi)];
    if ((a.y > p.y && b.y > p.y) || (a.y < p.y && b.y < p.y)) return;
    if (a.y == p.y || b.y == p.y) {
        for (int k = 0; k < 2; ++k) {
            const Pt& q = k ? b : a;
            if (q.y == p.y && q.x < p.x && better(q.x, 1)) {
                r.any = true;
                r.n = q.x;
                r.d = 1;
                r.v = k ? l.hi : l.lo;
                r.l = -1;
            }
        }
        return;
    }
    i128 d = b.y - a.y;
    i128 n = static_cast<i128>(a.x) * d + static_cast<i128>(p.y - a.y) * (b.x - a.x);
    if (d < 0) {
        d = -d;
        n = -n;
    }
    if (n < static_cast<i128>(p.x) * d && better(n, d)) {
        r.any = true;
        r.n = n;
        r.d = d;
        r.v = -1;
        r.l = li;
    }
}

INT Arrangement::RayFace(const Ray& r) const
{
    if (!r.any) return -1;
    if (r.v >= 0) return SectorFace(r.v, 1, 0, nullptr);
    const Link& l = links[static_cast<size_t>(r.l)];
    const bool loIsLower = vtx[static_cast<size_t>(l.lo)].y < vtx[static_cast<size_t>(l.hi)].y;
    // The half-edge running downward has the ray's side on its left.
    return face[static_cast<size_t>(loIsLower ? 2 * r.l + 1 : 2 * r.l)];
}

INT Arrangement::Locate(const Pt& p) const
{
    if (links.empty()) return -1;
    Ray r;
    if (links.size() <= 64 || locQueries <= 4) {
        for (size_t i = 0; i < links.size(); ++i) RayTest(p, static_cast<INT>(i), r);
    } else {
        if (!locBuilt) BuildLocator();
        if (p.y >= locY0 && p.y < locY0 + locRows * locSide) {
            const size_t row = static_cast<size_t>((p.y - locY0) / locSide);
            for (INT m = locStart[row]; m < locStart[row + 1]; ++m) RayTest(p, locItems[static_cast<size_t>(m)], r);
        }
    }
    return RayFace(r);
}

// Many points at once, with the same answers as Locate: one pass over the
// links, each tested against the points within its rows, in link order; no
// index over the links is needed.
void Arrangement::LocateAll(const Vec<INT>& verts, Vec<INT>& faces) const
{
    faces.assign(verts.size(), -1);
    if (links.empty()) return;
    Vec<INT> order(verts.size());
    std::iota(order.begin(), order.end(), 0);
    auto yOf = [&](INT q) { return vtx[static_cast<size_t>(verts[static_cast<size_t>(q)])].y; };
    std::sort(order.begin(), order.end(), [&](INT a, INT b) { return yOf(a) < yOf(b); });
    Vec<i64> ys(order.size());
    for (size_t k = 0; k < order.size(); ++k) ys[k] = yOf(order[k]);
    Vec<Ray> rays(verts.size());
    for (size_t i = 0; i < links.size(); ++i) {
        const i64 ya = vtx[static_cast<size_t>(links[i].lo)].y, yb = vtx[static_cast<size_t>(links[i].hi)].y;
        auto k = std::lower_bound(ys.begin(), ys.end(), std::min(ya, yb)) - ys.begin();
        for (; k < static_cast<std::ptrdiff_t>(ys.size()) && ys[static_cast<size_t>(k)] <= std::max(ya, yb); ++k) {
            const INT q = order[static_cast<size_t>(k)];
            RayTest(vtx[static_cast<size_t>(verts[static_cast<size_t>(q)])], static_cast<INT>(i),
                    rays[static_cast<size_t>(q)]);
        }
    }
    for (size_t q = 0; q < verts.size(); ++q) faces[q] = RayFace(rays[q]);
}

} // namespace kmf::setops
