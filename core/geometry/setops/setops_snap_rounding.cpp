// Snap rounding of the arrangement's edges on the hundredths grid: their
// crossings, the hot pixels, every edge routed through the centres of the hot
// pixels it meets, and the links between those centres, the planar graph
// whose faces setops_faces.cpp builds.
//
// Exactness: every vertex is an integer point; orientation tests and the
// comparisons of crossing parameters are done in 128-bit integers, so no
// decision depends on floating-point rounding. Crossings are rounded to the
// nearest hundredth (the centre of their hot pixel), and every edge that
// passes through a hot pixel is bent through its centre; the pieces then meet
// only at their ends (or coincide), which makes the faces well defined.
//
// Cost: the crossings are searched as setops_crossings.cpp says; the hot
// pixels are looked up in a grid sized from the typical edge length and their
// density, a short edge in the cells it passes, a long one (over more than
// kLongSnap cells) in the occupied cells along it only, and within a cell in
// the run of pixels (ordered by y) that its box spans; so the work grows with
// the number of edges plus the number of crossings, not with their product or
// with the lengths of the edges.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "setops_grid.h"
#include "setops_internal.h"
#include "setops_occupancy.h"

namespace kmf::setops {

namespace {

constexpr i64 kLongSnap = 64; // an edge over more cells is looked up in the occupied cells only
// So few edges and pixels that every edge tests the pixels in the rows of its
// box, from one array ordered by y, without the cell index and the
// occupancy: the same pixels meet the edge.
constexpr size_t kScanEdges = 64, kScanPixels = 256;

// A fraction n / d with d > 0, and whether the bound it gives is open.
struct Bound {
    i64 n, d;
    bool open;
};
int CompareFrac(i64 an, i64 ad, i64 bn, i64 bd)
{
    const i128 l = static_cast<i128>(an) * bd, r = static_cast<i128>(bn) * ad;
    return l < r ? -1 : l > r ? 1 : 0;
}

// Whether the closed segment a -> b meets the half-open pixel of centre c
// ([c - 1/2, c + 1/2) in both axes); entry receives the parameter where it
// enters the pixel. Doubled coordinates keep everything integral.
bool HitsPixel(const Pt& a, const Pt& b, const Pt& c, i64& entryN, i64& entryD)
{
    if (c.x < std::min(a.x, b.x) || c.x > std::max(a.x, b.x) || c.y < std::min(a.y, b.y) || c.y > std::max(a.y, b.y))
        return false;
    const i64 dx = b.x - a.x, dy = b.y - a.y;
    const i128 cr = Cross(dx, dy, c.x - a.x, c.y - a.y);
    const i128 reach = static_cast<i128>(dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    if (2 * (cr < 0 ? -cr : cr) > reach) return false;
    Bound lo{0, 1, false}, hi{1, 1, false};
    auto raise = [&](Bound v) {
        const int k = CompareFrac(v.n, v.d, lo.n, lo.d);
        if (k > 0)
            lo = v;
        else if (k == 0)
            lo.open = lo.open || v.open;
    };
    auto lower = [&](Bound v) {
        const int k = CompareFrac(v.n, v.d, hi.n, hi.d);
        if (k < 0)
            hi = v;
        else if (k == 0)
            hi.open = hi.open || v.open;
    };
    for (int axis = 0; axis < 2; ++axis) {
        const i64 s = 2 * (axis ? a.y : a.x), d = 2 * (axis ? dy : dx);
        const i64 cl = 2 * (axis ? c.y : c.x) - 1, ch = cl + 2; // [cl, ch)
        if (d == 0) continue;                                   // the box test settled it
        if (d > 0) {
            raise(Bound{cl - s, d, false});
            lower(Bound{ch - s, d, true});
        } else {
            raise(Bound{s - ch, -d, true});
            lower(Bound{s - cl, -d, false});
        }
    }
    const int k = CompareFrac(lo.n, lo.d, hi.n, hi.d);
    if (k > 0 || (k == 0 && (lo.open || hi.open))) return false;
    entryN = lo.n;
    entryD = lo.d;
    return true;
}

// The typical extent of an edge: the median of max(|dx|, |dy|) over a sample.
i64 TypicalExtent(const Vec<Edge>& edges)
{
    Vec<i64> v;
    const size_t n = edges.size(), stride = n > 2048 ? n / 2048 : 1;
    v.reserve((n + stride - 1) / stride);
    for (size_t i = 0; i < n; i += stride) {
        const Edge& e = edges[i];
        v.push_back(std::max(std::llabs(e.b.x - e.a.x), std::llabs(e.b.y - e.a.y)));
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return std::max<i64>(1, v[v.size() / 2]);
}

} // namespace

void Arrangement::Build()
{
    links.clear();
    vtx.clear();
    openFrags.clear();
    walks.clear();
    walk.clear();
    locBuilt = false;
    const size_t n = edges.size();
    if (n == 0) {
        BuildFaces();
        return;
    }
    i64 minX = edges[0].a.x, maxX = minX, minY = edges[0].a.y, maxY = minY;
    for (const Edge& e : edges)
        for (const Pt& p : {e.a, e.b}) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    const i64 typical = TypicalExtent(edges);

    // 1. Crossings.
    Vec<Pt> hot;
    hot.reserve(n + n / 8 + 8); // the ends below; crossings of small inputs fit beside them
    FindCrossings(edges, hot);
    // Every end; the end of an edge is mostly the start of the next one.
    if (hot.capacity() < hot.size() + n + n / 8) hot.reserve(hot.size() + n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        hot.push_back(edges[i].a);
        if (i + 1 == n || edges[i + 1].a != edges[i].b) hot.push_back(edges[i].b);
    }

    // 2. Hot pixels, unique, ordered by cell of the snapping grid.
    Grid sg;
    {
        const double area = double(maxX - minX + 1) * double(maxY - minY + 1);
        const double dens = std::sqrt(area / double(hot.size()));
        sg.Init(minX, minY, maxX, maxY, std::max(4.0, std::min(double(typical), dens)));
    }
    {
        Vec<std::uint64_t> keyed;
        keyed.reserve(hot.size());
        for (size_t i = 0; i < hot.size(); ++i)
            keyed.push_back(static_cast<std::uint64_t>(sg.KeyOf(hot[i])) << 32 | static_cast<std::uint64_t>(i));
        RadixSort(keyed, 32, 32 + BitsFor(static_cast<std::uint64_t>(sg.cols * sg.rows)));
        Vec<std::int64_t> keys;
        keys.reserve(hot.size());
        vtx.reserve(hot.size());
        Vec<Pt> cellPts;
        for (size_t i = 0; i < keyed.size();) {
            size_t j = i;
            const std::uint64_t cell = keyed[i] >> 32;
            cellPts.clear();
            while (j < keyed.size() && (keyed[j] >> 32) == cell)
                cellPts.push_back(hot[static_cast<size_t>(keyed[j++] & 0xffffffffu)]);
            std::sort(cellPts.begin(), cellPts.end(),
                      [](const Pt& a, const Pt& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
            for (size_t k = 0; k < cellPts.size(); ++k) {
                if (k > 0 && cellPts[k] == cellPts[k - 1]) continue;
                vtx.push_back(cellPts[k]);
                keys.push_back(static_cast<std::int64_t>(cell));
            }
            i = j;
        }
        Vec<std::uint64_t>().swap(keyed);
        Vec<Pt>().swap(hot);
        const bool scan = n <= kScanEdges && vtx.size() <= kScanPixels;
        CellIndex cells;
        // The occupied cells in order, with the start of their pixels.
        Vec<std::int64_t> occupied;
        Vec<INT> occupiedStart;
        Occupancy occ;
        if (!scan) {
            cells.Build(keys, sg.cols, sg.rows);
            for (size_t v = 0; v < keys.size(); ++v)
                if (occupied.empty() || occupied.back() != keys[v]) {
                    occupied.push_back(keys[v]);
                    occupiedStart.push_back(static_cast<INT>(v));
                }
            occupiedStart.push_back(static_cast<INT>(keys.size()));
            occ.Build(sg, occupied);
        }
        Vec<std::int64_t>().swap(keys);
        // Without the cell index, the pixels ordered by y: an edge reads
        // those in the rows of its box only.
        struct ScanPixel {
            Pt c;
            INT v;
        };
        Vec<ScanPixel> scanPts;
        if (scan) {
            scanPts.reserve(vtx.size());
            for (size_t v = 0; v < vtx.size(); ++v) scanPts.push_back(ScanPixel{vtx[v], static_cast<INT>(v)});
            std::sort(scanPts.begin(), scanPts.end(),
                      [](const ScanPixel& a, const ScanPixel& b) { return a.c.y < b.c.y; });
        }

        // 3. Every edge through the centres of the hot pixels it meets, in
        // the order it enters them.
        struct Hit {
            double t;
            i64 n, d;
            INT v;
        };
        Vec<Hit> hits;
        Vec<Piece> frags;
        frags.reserve(n * 2);
        for (size_t i = 0; i < n; ++i) {
            const Edge& e = edges[i];
            hits.clear();
            const i64 bx0 = std::min(e.a.x, e.b.x), bx1 = std::max(e.a.x, e.b.x);
            const i64 by0 = std::min(e.a.y, e.b.y), by1 = std::max(e.a.y, e.b.y);
            // Pixel v of centre c, inside the edge's box.
            auto consider = [&](const Pt& c, INT v) __attribute__((always_inline))
            {
                if (c == e.a) {
                    hits.push_back(Hit{0.0, 0, 1, v});
                    return;
                }
                if (c == e.b) { // entered last
                    hits.push_back(Hit{2.0, 2, 1, v});
                    return;
                }
                if (bx0 == bx1 || by0 == by1) {
                    // Along an axis the box test was the whole test; the
                    // pixels follow in the order of their centres.
                    const i64 along = bx0 == bx1 ? std::llabs(c.y - e.a.y) : std::llabs(c.x - e.a.x);
                    const i64 len = bx0 == bx1 ? by1 - by0 : bx1 - bx0;
                    hits.push_back(Hit{double(along) / double(len), along, len, v});
                    return;
                }
                i64 hn, hd;
                if (HitsPixel(e.a, e.b, c, hn, hd)) hits.push_back(Hit{double(hn) / double(hd), hn, hd, v});
            };
            // The pixels of cell run [b, en) (ordered by y) whose centres lie
            // in the edge's box (only those can meet it).
            auto test = [&](INT b, INT en) {
                const auto first = std::lower_bound(vtx.begin() + b, vtx.begin() + en, by0,
                                                    [](const Pt& p, i64 y) { return p.y < y; });
                for (INT v = static_cast<INT>(first - vtx.begin()); v < en; ++v) {
                    const Pt& c = vtx[static_cast<size_t>(v)];
                    if (c.y > by1) break;
                    if (c.x < bx0 || c.x > bx1) continue;
                    consider(c, v);
                }
            };
            const i64 spanX = sg.Col(bx1 + 1) - sg.Col(bx0 - 1), spanY = sg.Row(by1 + 1) - sg.Row(by0 - 1);
            if (scan) {
                const auto first = std::lower_bound(scanPts.begin(), scanPts.end(), by0,
                                                    [](const ScanPixel& p, i64 y) { return p.c.y < y; });
                for (auto it = first; it != scanPts.end() && it->c.y <= by1; ++it)
                    if (it->c.x >= bx0 && it->c.x <= bx1) consider(it->c, it->v);
            } else if (std::max(spanX, spanY) <= kLongSnap) {
                sg.ForCellsAt(e.a, e.b, 1, [&](i64 c, i64 r) {
                    INT b, en;
                    cells.Find(c, r, b, en);
                    if (b < en) test(b, en);
                });
            } else {
                occ.ForCells(e.a, e.b, 1, [&](size_t k) { test(occupiedStart[k], occupiedStart[k + 1]); });
            }
            std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
                if (std::fabs(a.t - b.t) > 1e-9) return a.t < b.t;
                const int k = CompareFrac(a.n, a.d, b.n, b.d);
                return k != 0 ? k < 0 : a.v < b.v;
            });
            if (e.cls >= kOpenClass) {
                for (size_t k = 0; k + 1 < hits.size(); ++k)
                    if (hits[k].v != hits[k + 1].v)
                        openFrags.push_back(Frag{hits[k].v, hits[k + 1].v, static_cast<INT>(i)});
            } else {
                const std::uint32_t tag = static_cast<std::uint32_t>(e.origin) << 1 | (e.cls == 1 ? 1u : 0u);
                for (size_t k = 0; k + 1 < hits.size(); ++k)
                    if (hits[k].v != hits[k + 1].v) frags.push_back(Piece{hits[k].v, hits[k + 1].v, tag});
            }
        }
        BuildLinks(frags);
    }
    BuildFaces();
}

// Coincident pieces become one link carrying the sum of their winding changes;
// links that change nothing are dropped.
void Arrangement::BuildLinks(Vec<Piece>& frags)
{
    const size_t nv = vtx.size();
    Vec<INT> start(nv + 1, 0);
    for (const Piece& f : frags) ++start[static_cast<size_t>(std::min(f.u, f.v)) + 1];
    for (size_t v = 1; v <= nv; ++v) start[v] += start[v - 1];
    Vec<INT> order(frags.size());
    {
        Vec<INT> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < frags.size(); ++i)
            order[static_cast<size_t>(fill[static_cast<size_t>(std::min(frags[i].u, frags[i].v))]++)] =
                static_cast<INT>(i);
    }
    links.reserve(frags.size());
    auto hiOf = [&](INT i) {
        const Piece& f = frags[static_cast<size_t>(i)];
        return std::max(f.u, f.v);
    };
    for (size_t v = 0; v < nv; ++v) {
        const INT b = start[v], e = start[v + 1];
        if (e - b > 1)
            std::sort(order.begin() + b, order.begin() + e, [&](INT x, INT y) {
                const INT hx = hiOf(x), hy = hiOf(y);
                return hx != hy ? hx < hy : x < y;
            });
        for (INT k = b; k < e;) {
            INT m = k;
            const INT hi = hiOf(order[static_cast<size_t>(k)]);
            INT d[2] = {0, 0};
            INT org[2] = {INT32_MAX, INT32_MAX};
            while (m < e && hiOf(order[static_cast<size_t>(m)]) == hi) {
                const Piece& f = frags[static_cast<size_t>(order[static_cast<size_t>(m)])];
                const int c = static_cast<int>(f.tag & 1u);
                d[c] += f.u == static_cast<INT>(v) ? 1 : -1;
                org[c] = std::min(org[c], static_cast<INT>(f.tag >> 1));
                ++m;
            }
            if (d[0] != 0 || d[1] != 0) {
                INT origin = INT32_MAX;
                for (int c = 0; c < 2; ++c)
                    if (d[c] != 0) origin = std::min(origin, org[c]);
                links.push_back(Link{static_cast<INT>(v), hi, origin, d[0], d[1]});
            }
            k = m;
        }
    }
    Vec<Piece>().swap(frags);
}

} // namespace kmf::setops
