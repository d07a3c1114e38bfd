// The arrangement of the set operations: snap rounding of all edges on the
// hundredths grid, the planar graph of the rounded pieces, its faces with
// their winding numbers, and the walk of the result's boundary.
//
// Exactness: every vertex is an integer point; orientation tests and the
// comparisons of crossing parameters are done in 128-bit integers, so no
// decision depends on floating-point rounding. Crossings are rounded to the
// nearest hundredth (the centre of their hot pixel), and every edge that
// passes through a hot pixel is bent through its centre; the pieces then meet
// only at their ends (or coincide), which makes the faces well defined.
//
// Cost: the crossings are searched cell by cell in a uniform grid sized from
// the typical edge length, the hot pixels are looked up in a second grid
// sized from their density, so that the work grows with the number of edges
// plus the number of crossings, not with their product.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "setops_internal.h"

namespace kmf_setops {

bool Rule::In(INT w0, INT w1) const
{
    if (mode == kEvenOdd) {
        const bool a = (w0 & 1) != 0, b = (w1 & 1) != 0;
        switch (code) {
        case MPLOP_INTERSECTION: return a && b;
        case MPLOP_DIFFERENCE: return a && !b;
        case MPLOP_UNION: return a || b;
        default: return false;
        }
    }
    switch (code) {
    case MPLOP_INTERSECTION: return w0 >= need;
    case MPLOP_DIFFERENCE: return w0 >= 1 && w1 <= 0;
    case MPLOP_UNION: return w0 >= 1;
    default: return false;
    }
}

namespace {

i128 FloorDiv128(i128 a, i128 b) // b > 0
{
    i128 q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

struct Grid {
    i64 x0 = 0, y0 = 0, side = 1, cols = 1, rows = 1;

    void Init(i64 minX, i64 minY, i64 maxX, i64 maxY, double wanted)
    {
        const i64 w = maxX - minX + 8, h = maxY - minY + 8;
        // Cell keys stay below 2^31.
        const i64 floorSide = std::max<i64>(std::max<i64>(w, h) / (i64(1) << 30) + 1,
                                            static_cast<i64>(std::sqrt(double(w) * double(h) / 1.0e9)) + 1);
        side = std::max<i64>(floorSide, wanted >= 9.0e18 ? i64(1) << 62 : static_cast<i64>(wanted));
        x0 = minX - 4;
        y0 = minY - 4;
        cols = w / side + 1;
        rows = h / side + 1;
        inv = 1.0 / double(side);
    }
    double inv = 1;
    // Cell index of an offset: a multiplication, corrected by one where the
    // product rounded across a cell border.
    i64 Index(i64 d, i64 last) const
    {
        if (d <= 0) return 0;
        i64 c = static_cast<i64>(double(d) * inv);
        if (c * side > d)
            --c;
        else if ((c + 1) * side <= d)
            ++c;
        return c > last ? last : c;
    }
    i64 Col(i64 x) const { return Index(x - x0, cols - 1); }
    i64 Row(i64 y) const { return Index(y - y0, rows - 1); }
    std::int64_t Key(i64 c, i64 r) const { return r * cols + c; }
    std::int64_t KeyOf(const Pt& p) const { return Key(Col(p.x), Row(p.y)); }

    // Every cell that holds a point within margin (in both axes) of a -> b;
    // a few more at most, never fewer.
    template <class F>
    void ForCells(const Pt& a, const Pt& b, i64 margin, F&& f) const
    {
        const i64 xa = std::min(a.x, b.x), xb = std::max(a.x, b.x);
        const i64 ya = std::min(a.y, b.y), yb = std::max(a.y, b.y);
        const i64 c0 = Col(xa - margin), c1 = Col(xb + margin);
        if (c0 == c1 || a.x == b.x) {
            const i64 r0 = Row(ya - margin), r1 = Row(yb + margin);
            for (i64 c = c0; c <= c1; ++c)
                for (i64 r = r0; r <= r1; ++r) f(Key(c, r));
            return;
        }
        const double slope = double(b.y - a.y) / double(b.x - a.x);
        for (i64 c = c0; c <= c1; ++c) {
            const i64 lx = std::clamp<i64>(x0 + c * side - margin, xa, xb);
            const i64 hx = std::clamp<i64>(x0 + (c + 1) * side + margin, xa, xb);
            const double y1 = double(a.y) + double(lx - a.x) * slope, y2 = double(a.y) + double(hx - a.x) * slope;
            const double lo = std::min(y1, y2) - double(margin) - 2.0, hi = std::max(y1, y2) + double(margin) + 2.0;
            const i64 r0 = Row(std::max<i64>(ya - margin, static_cast<i64>(std::floor(lo))));
            const i64 r1 = Row(std::min<i64>(yb + margin, static_cast<i64>(std::ceil(hi))));
            for (i64 r = r0; r <= r1; ++r) f(Key(c, r));
        }
    }
};

// Cell index over items sorted by cell key: dense offsets when the grid is
// small enough, otherwise a hash table from key to run.
class CellIndex {
public:
    void Build(const Vec<std::int64_t>& sortedKeys, i64 cells)
    {
        const size_t n = sortedKeys.size();
        m_dense = cells <= static_cast<i64>(2 * n + 4096);
        if (m_dense) {
            m_start.assign(static_cast<size_t>(cells) + 1, 0);
            for (std::int64_t k : sortedKeys) ++m_start[static_cast<size_t>(k) + 1];
            for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
            return;
        }
        size_t cap = 16;
        while (cap < 2 * n + 2) cap <<= 1;
        m_mask = cap - 1;
        m_keys.assign(cap, -1);
        m_begin.assign(cap, 0);
        m_end.assign(cap, 0);
        for (size_t i = 0; i < n;) {
            size_t j = i;
            while (j < n && sortedKeys[j] == sortedKeys[i]) ++j;
            size_t s = Hash(sortedKeys[i]);
            while (m_keys[s] != -1) s = (s + 1) & m_mask;
            m_keys[s] = sortedKeys[i];
            m_begin[s] = static_cast<INT>(i);
            m_end[s] = static_cast<INT>(j);
            i = j;
        }
    }
    // Run [b, e) of the items in cell key.
    void Find(std::int64_t key, INT& b, INT& e) const
    {
        if (m_dense) {
            b = m_start[static_cast<size_t>(key)];
            e = m_start[static_cast<size_t>(key) + 1];
            return;
        }
        for (size_t s = Hash(key);; s = (s + 1) & m_mask) {
            if (m_keys[s] == key) {
                b = m_begin[s];
                e = m_end[s];
                return;
            }
            if (m_keys[s] == -1) {
                b = e = 0;
                return;
            }
        }
    }

private:
    size_t Hash(std::int64_t k) const
    {
        std::uint64_t x = static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(x >> 17) & m_mask;
    }
    bool m_dense = true;
    Vec<INT> m_start;
    Vec<std::int64_t> m_keys;
    Vec<INT> m_begin, m_end;
    size_t m_mask = 0;
};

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

// The hot pixel of the crossing of two segments that cross properly.
Pt CrossingPixel(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    const i64 ex = b.x - a.x, ey = b.y - a.y, fx = d.x - c.x, fy = d.y - c.y;
    i128 den = Cross(ex, ey, fx, fy);
    i128 num = Cross(c.x - a.x, c.y - a.y, fx, fy); // t = num / den along a -> b
    const double t = static_cast<double>(num) / static_cast<double>(den);
    const double px = double(a.x) + t * double(ex) + 0.5, py = double(a.y) + t * double(ey) + 0.5;
    const double tol =
        1e-15 * (std::fabs(double(ex)) + std::fabs(double(ey)) + std::fabs(double(a.x)) + std::fabs(double(a.y))) +
        1e-9;
    const double fxl = std::floor(px), fyl = std::floor(py);
    Pt r{static_cast<i64>(fxl), static_cast<i64>(fyl)};
    const bool safeX = px - fxl > tol && fxl + 1 - px > tol;
    const bool safeY = py - fyl > tol && fyl + 1 - py > tol;
    if (safeX && safeY) return r;
    if (den < 0) {
        den = -den;
        num = -num;
    }
    // floor(a + num * e / den + 1/2) = floor((2 a den + 2 num e + den) / (2 den))
    if (!safeX) r.x = static_cast<i64>(FloorDiv128(2 * (static_cast<i128>(a.x) * den + num * ex) + den, 2 * den));
    if (!safeY) r.y = static_cast<i64>(FloorDiv128(2 * (static_cast<i128>(a.y) * den + num * ey) + den, 2 * den));
    return r;
}

bool ProperCross(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    const int o1 = Orient(a, b, c), o2 = Orient(a, b, d);
    if (o1 == 0 || o2 == 0 || o1 == o2) return false;
    const int o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    return o3 != 0 && o4 != 0 && o3 != o4;
}

// Angle order of directions, counter-clockwise from +x.
int Half(i64 x, i64 y)
{
    return (y < 0 || (y == 0 && x < 0)) ? 1 : 0;
}
bool AngleLess(i64 ax, i64 ay, i64 bx, i64 by)
{
    const int ha = Half(ax, ay), hb = Half(bx, by);
    if (ha != hb) return ha < hb;
    return Cross(ax, ay, bx, by) > 0;
}

// The typical extent of an edge: the median of max(|dx|, |dy|) over a sample.
i64 TypicalExtent(const Vec<Edge>& edges)
{
    Vec<i64> v;
    const size_t n = edges.size(), stride = n > 2048 ? n / 2048 : 1;
    for (size_t i = 0; i < n; i += stride) {
        const Edge& e = edges[i];
        v.push_back(std::max(std::llabs(e.b.x - e.a.x), std::llabs(e.b.y - e.a.y)));
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return std::max<i64>(1, v[v.size() / 2]);
}

struct UnionFind {
    Vec<INT> p;
    explicit UnionFind(size_t n) : p(n) { std::iota(p.begin(), p.end(), 0); }
    INT Find(INT x)
    {
        while (p[static_cast<size_t>(x)] != x) {
            p[static_cast<size_t>(x)] = p[static_cast<size_t>(p[static_cast<size_t>(x)])];
            x = p[static_cast<size_t>(x)];
        }
        return x;
    }
    void Join(INT a, INT b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b) p[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// Sorts the values by their bits from lo up to hi (stable): least
// significant digit first, 11 bits a pass.
void RadixSort(Vec<std::uint64_t>& v, int lo, int hi)
{
    if (v.size() < 256) {
        const std::uint64_t mask = (hi - lo >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (hi - lo)) - 1)) << lo;
        std::stable_sort(v.begin(), v.end(),
                         [mask](std::uint64_t a, std::uint64_t b) { return (a & mask) < (b & mask); });
        return;
    }
    Vec<std::uint64_t> tmp(v.size());
    Vec<size_t> count(2048);
    for (int shift = lo; shift < hi; shift += 11) {
        const int bits = std::min(11, hi - shift);
        const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        std::fill(count.begin(), count.begin() + (1 << bits), 0);
        for (std::uint64_t x : v) ++count[static_cast<size_t>((x >> shift) & mask)];
        size_t sum = 0;
        for (int b = 0; b < (1 << bits); ++b) {
            const size_t c = count[static_cast<size_t>(b)];
            count[static_cast<size_t>(b)] = sum;
            sum += c;
        }
        for (std::uint64_t x : v) tmp[count[static_cast<size_t>((x >> shift) & mask)]++] = x;
        v.swap(tmp);
    }
}

int BitsFor(std::uint64_t maxValue)
{
    int b = 1;
    while (b < 64 && (maxValue >> b) != 0) ++b;
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// Snap rounding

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

    // 1. Crossings, cell by cell. A crossing is recorded in the cell of its
    // hot pixel only; both edges are registered there, since the pixel centre
    // lies within half a hundredth of the crossing.
    Vec<Pt> hot;
    {
        Grid g;
        const double span = double(std::max(maxX - minX, maxY - minY));
        g.Init(minX, minY, maxX, maxY, std::max(16.0, double(typical) * 8 > span ? span / 16 : double(typical)));
        Vec<std::uint64_t> inc;
        inc.reserve(n * 3);
        for (size_t i = 0; i < n; ++i)
            g.ForCells(edges[i].a, edges[i].b, 1, [&](std::int64_t k) {
                inc.push_back(static_cast<std::uint64_t>(k) << 32 | static_cast<std::uint64_t>(i));
            });
        RadixSort(inc, 32, 32 + BitsFor(static_cast<std::uint64_t>(g.cols * g.rows)));
        struct Local {
            Pt a, b;
            i64 minX, maxX, minY, maxY;
        };
        Vec<Local> local;
        for (size_t i = 0; i < inc.size();) {
            size_t j = i;
            const std::uint64_t cell = inc[i] >> 32;
            while (j < inc.size() && (inc[j] >> 32) == cell) ++j;
            if (j - i >= 2) {
                local.clear();
                for (size_t k = i; k < j; ++k) {
                    const Edge& e = edges[static_cast<size_t>(inc[k] & 0xffffffffu)];
                    local.push_back(Local{e.a, e.b, std::min(e.a.x, e.b.x), std::max(e.a.x, e.b.x),
                                          std::min(e.a.y, e.b.y), std::max(e.a.y, e.b.y)});
                }
                std::sort(local.begin(), local.end(), [](const Local& a, const Local& b) { return a.minX < b.minX; });
                const std::int64_t key = static_cast<std::int64_t>(cell);
                for (size_t p = 0; p < local.size(); ++p) {
                    const Local& lp = local[p];
                    for (size_t q = p + 1; q < local.size() && local[q].minX <= lp.maxX; ++q) {
                        const Local& lq = local[q];
                        if (lq.minY > lp.maxY || lq.maxY < lp.minY) continue;
                        if (!ProperCross(lp.a, lp.b, lq.a, lq.b)) continue;
                        const Pt c = CrossingPixel(lp.a, lp.b, lq.a, lq.b);
                        if (g.KeyOf(c) == key) hot.push_back(c);
                    }
                }
            }
            i = j;
        }
    }
    // Every end; the end of an edge is mostly the start of the next one.
    hot.reserve(hot.size() + n + n / 8);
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
        CellIndex cells;
        cells.Build(keys, sg.cols * sg.rows);
        Vec<std::int64_t>().swap(keys);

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
            sg.ForCells(e.a, e.b, 1, [&](std::int64_t k) {
                INT b, en;
                cells.Find(k, b, en);
                for (INT v = b; v < en; ++v) {
                    const Pt& c = vtx[static_cast<size_t>(v)];
                    // Only a pixel whose centre lies in the edge's box can meet it.
                    if (c.x < bx0 || c.x > bx1 || c.y < by0 || c.y > by1) continue;
                    if (c == e.a) {
                        hits.push_back(Hit{0.0, 0, 1, v});
                        continue;
                    }
                    if (c == e.b) { // entered last
                        hits.push_back(Hit{2.0, 2, 1, v});
                        continue;
                    }
                    if (bx0 == bx1 || by0 == by1) {
                        // Along an axis the box test was the whole test; the
                        // pixels follow in the order of their centres.
                        const i64 along = bx0 == bx1 ? std::llabs(c.y - e.a.y) : std::llabs(c.x - e.a.x);
                        const i64 len = bx0 == bx1 ? by1 - by0 : bx1 - bx0;
                        hits.push_back(Hit{double(along) / double(len), along, len, v});
                        continue;
                    }
                    i64 hn, hd;
                    if (HitsPixel(e.a, e.b, c, hn, hd)) hits.push_back(Hit{double(hn) / double(hd), hn, hd, v});
                }
            });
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

// ---------------------------------------------------------------------------
// Faces and winding numbers

INT Arrangement::SectorFace(INT v, i64 dx, i64 dy, INT* along) const
{
    const INT b = outStart[static_cast<size_t>(v)], e = outStart[static_cast<size_t>(v) + 1];
    const Pt& o = vtx[static_cast<size_t>(v)];
    // First outgoing half-edge whose angle is not below the direction's.
    INT lo = b, hi = e;
    while (lo < hi) {
        const INT mid = (lo + hi) / 2;
        const Pt& q = HeadPoint(outList[static_cast<size_t>(mid)]);
        if (AngleLess(q.x - o.x, q.y - o.y, dx, dy))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (along) *along = -1;
    if (lo < e) {
        const INT h = outList[static_cast<size_t>(lo)];
        const Pt& q = HeadPoint(h);
        if (!AngleLess(dx, dy, q.x - o.x, q.y - o.y)) { // same direction
            if (along) *along = h;
            return face[static_cast<size_t>(h)];
        }
    }
    const INT k = lo > b ? lo - 1 : e - 1;
    return face[static_cast<size_t>(outList[static_cast<size_t>(k)])];
}

void Arrangement::BuildFaces()
{
    const size_t nv = vtx.size(), nl = links.size(), nh = 2 * nl;
    outStart.assign(nv + 1, 0);
    for (const Link& l : links) {
        ++outStart[static_cast<size_t>(l.lo) + 1];
        ++outStart[static_cast<size_t>(l.hi) + 1];
    }
    for (size_t v = 1; v <= nv; ++v) outStart[v] += outStart[v - 1];
    outList.assign(nh, 0);
    {
        Vec<INT> fill(outStart.begin(), outStart.end() - (nv ? 1 : 0));
        for (size_t h = 0; h < nh; ++h)
            outList[static_cast<size_t>(fill[static_cast<size_t>(Tail(static_cast<INT>(h)))]++)] = static_cast<INT>(h);
    }
    // Around each vertex counter-clockwise.
    for (size_t v = 0; v < nv; ++v) {
        const INT b = outStart[v], e = outStart[v + 1];
        const Pt& o = vtx[v];
        if (e - b == 2) {
            const Pt& p = HeadPoint(outList[static_cast<size_t>(b)]);
            const Pt& q = HeadPoint(outList[static_cast<size_t>(b) + 1]);
            if (AngleLess(q.x - o.x, q.y - o.y, p.x - o.x, p.y - o.y))
                std::swap(outList[static_cast<size_t>(b)], outList[static_cast<size_t>(b) + 1]);
        } else if (e - b <= 8) {
            // Most fans are small: their directions are read once, then sorted in place.
            struct Dir {
                i64 dx, dy;
                INT h;
            } d[8];
            const INT m = e - b;
            for (INT k = 0; k < m; ++k) {
                const INT h = outList[static_cast<size_t>(b + k)];
                const Pt& p = HeadPoint(h);
                Dir x{p.x - o.x, p.y - o.y, h};
                INT j = k;
                for (; j > 0 && AngleLess(x.dx, x.dy, d[j - 1].dx, d[j - 1].dy); --j) d[j] = d[j - 1];
                d[j] = x;
            }
            for (INT k = 0; k < m; ++k) outList[static_cast<size_t>(b + k)] = d[k].h;
        } else
            std::sort(outList.begin() + b, outList.begin() + e, [&](INT x, INT y) {
                const Pt& p = HeadPoint(x);
                const Pt& q = HeadPoint(y);
                return AngleLess(p.x - o.x, p.y - o.y, q.x - o.x, q.y - o.y);
            });
    }
    const size_t nhalf = 2 * links.size();
    // The face left of an incoming half-edge continues with the outgoing one
    // just clockwise of its twin.
    next.assign(nhalf, 0);
    for (size_t v = 0; v < nv; ++v) {
        const INT b = outStart[v], e = outStart[v + 1];
        for (INT k = b; k < e; ++k)
            next[static_cast<size_t>(outList[static_cast<size_t>(k)] ^ 1)] =
                outList[static_cast<size_t>(k > b ? k - 1 : e - 1)];
    }
    face.assign(nhalf, -1);
    faceRep.clear();
    for (size_t h = 0; h < nhalf; ++h) {
        if (face[h] >= 0) continue;
        const INT f = static_cast<INT>(faceRep.size());
        faceRep.push_back(static_cast<INT>(h));
        INT g = static_cast<INT>(h);
        do {
            face[static_cast<size_t>(g)] = f;
            g = next[static_cast<size_t>(g)];
        } while (g != static_cast<INT>(h));
    }
    const size_t nf = faceRep.size();
    faceCount = nf;

    // Components, each with its lowest leftmost vertex.
    Vec<INT> lead;
    {
        UnionFind comps(nv);
        for (const Link& l : links) comps.Join(l.lo, l.hi);
        // Parents never exceed their children, so one pass in order leaves
        // every vertex with its root; a root, its component's lowest index and
        // met first, then holds -(k + 1) for its entry k in lead.
        Vec<INT>& root = comps.p;
        for (size_t v = 0; v < nv; ++v) root[v] = root[static_cast<size_t>(root[v])];
        for (size_t v = 0; v < nv; ++v) {
            if (outStart[v] == outStart[v + 1]) continue;
            const INT r = root[v];
            if (r == static_cast<INT>(v)) {
                root[v] = -static_cast<INT>(lead.size()) - 1;
                lead.push_back(static_cast<INT>(v));
                continue;
            }
            INT& b = lead[static_cast<size_t>(-root[static_cast<size_t>(r)] - 1)];
            const Pt& p = vtx[v];
            const Pt& q = vtx[static_cast<size_t>(b)];
            if (p.x < q.x || (p.x == q.x && p.y < q.y)) b = static_cast<INT>(v);
        }
    }
    std::sort(lead.begin(), lead.end(), [&](INT a, INT b) {
        const Pt& p = vtx[static_cast<size_t>(a)];
        const Pt& q = vtx[static_cast<size_t>(b)];
        return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
    // Each component's outer face and the face around it, while the fans are
    // there; without open lines to clip nothing needs them later, and the
    // winding numbers are found in the memory they held.
    locQueries = lead.size();
    Vec<std::pair<INT, INT>> around(lead.size());
    {
        Vec<INT> enclosing;
        LocateAll(lead, enclosing);
        for (size_t i = 0; i < lead.size(); ++i) around[i] = {SectorFace(lead[i], -1, 0, nullptr), enclosing[i]};
    }
    if (!keepFans) ReleaseFans();
    faceW0.assign(nf, 0);
    faceW1.assign(nf, 0);
    faceParent.assign(nf, -2);
    Vec<char> done(nf, 0);
    Vec<INT> queue;
    for (const auto& [fo, fe] : around) {
        faceParent[static_cast<size_t>(fo)] = fe;
        if (fe >= 0) {
            faceW0[static_cast<size_t>(fo)] = faceW0[static_cast<size_t>(fe)];
            faceW1[static_cast<size_t>(fo)] = faceW1[static_cast<size_t>(fe)];
        }
        done[static_cast<size_t>(fo)] = 1;
        queue.clear();
        queue.push_back(fo);
        for (size_t qi = 0; qi < queue.size(); ++qi) {
            const INT f = queue[qi];
            const INT rep = faceRep[static_cast<size_t>(f)];
            INT h = rep;
            do {
                const INT g = face[static_cast<size_t>(h ^ 1)];
                if (!done[static_cast<size_t>(g)]) {
                    const Link& l = links[static_cast<size_t>(h >> 1)];
                    const INT s = (h & 1) ? -1 : 1;
                    faceW0[static_cast<size_t>(g)] = faceW0[static_cast<size_t>(f)] - s * l.d0;
                    faceW1[static_cast<size_t>(g)] = faceW1[static_cast<size_t>(f)] - s * l.d1;
                    done[static_cast<size_t>(g)] = 1;
                    queue.push_back(g);
                }
                h = next[static_cast<size_t>(h)];
            } while (h != rep);
        }
    }
    Vec<INT>().swap(faceRep); // only the winding numbers needed it
}

void Arrangement::ReleaseFans()
{
    Vec<INT>().swap(outStart);
    Vec<INT>().swap(outList);
    Vec<INT>().swap(locStart);
    Vec<INT>().swap(locItems);
    locBuilt = false;
}

void Arrangement::ReleaseWinding()
{
    Vec<INT>().swap(faceW0);
    Vec<INT>().swap(faceW1);
}

void Arrangement::ReleaseFaces()
{
    ReleaseFans();
    ReleaseWinding();
    Vec<INT>().swap(next);
    Vec<INT>().swap(face);
    Vec<INT>().swap(faceRep);
    Vec<INT>().swap(faceParent);
    Vec<unsigned char>().swap(keep);
}

// ---------------------------------------------------------------------------
// Point location: the face just left of p, found along the ray to -x.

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

// ---------------------------------------------------------------------------
// The result

void Arrangement::Select(const Rule& rule)
{
    keep.assign(links.size(), 0);
    for (size_t i = 0; i < links.size(); ++i) {
        const INT fl = face[2 * i], fr = face[2 * i + 1];
        const bool a = rule.In(faceW0[static_cast<size_t>(fl)], faceW1[static_cast<size_t>(fl)]);
        const bool b = rule.In(faceW0[static_cast<size_t>(fr)], faceW1[static_cast<size_t>(fr)]);
        keep[i] = a && !b ? 1 : b && !a ? 2 : 0;
    }
}

void Arrangement::KeptEdges(Vec<Edge>& out, INT cls) const
{
    for (size_t i = 0; i < links.size(); ++i) {
        if (!keep[i]) continue;
        const INT h = static_cast<INT>(2 * i + (keep[i] == 2 ? 1 : 0));
        out.push_back(Edge{TailPoint(h), HeadPoint(h), links[i].origin, cls, -1});
    }
}

void Arrangement::WalkContours()
{
    const size_t nl = links.size(), nf = faceCount;
    // Regions: faces joined across links that are not part of the boundary,
    // and outer faces of nested components with the face around them.
    UnionFind regions(nf);
    for (size_t f = 0; f < nf; ++f)
        if (faceParent[f] >= 0) regions.Join(static_cast<INT>(f), faceParent[f]);
    for (size_t i = 0; i < nl; ++i)
        if (!keep[i]) regions.Join(face[2 * i], face[2 * i + 1]);
    auto kept = [&](INT h) { return keep[static_cast<size_t>(h >> 1)] == 1 + (h & 1); };
    Vec<char> seen(nl, 0);
    // Every kept link is walked once: the list is sized up front rather than grown.
    walk.reserve(walk.size() +
                 static_cast<size_t>(std::count_if(keep.begin(), keep.end(), [](unsigned char k) { return k != 0; })));
    for (size_t i = 0; i < nl; ++i) {
        if (!keep[i] || seen[i]) continue;
        const INT h0 = static_cast<INT>(2 * i + (keep[i] == 2 ? 1 : 0));
        Walk w{static_cast<INT>(walk.size()), 0, regions.Find(face[static_cast<size_t>(h0)]), 1, 0};
        i128 area = 0;
        INT h = h0;
        size_t guard = 0;
        do {
            seen[static_cast<size_t>(h >> 1)] = 1;
            walk.push_back(h);
            const Pt& a = TailPoint(h);
            const Pt& b = HeadPoint(h);
            area += Cross(a.x, a.y, b.x, b.y);
            // The first kept half-edge clockwise from the way back keeps the
            // result on the left and parts contours that touch at a vertex.
            // Clockwise around the head: next(h), then next of each twin.
            INT c = next[static_cast<size_t>(h)];
            for (size_t turn = 0; !kept(c) && turn < 2 * nl; ++turn) c = next[static_cast<size_t>(c ^ 1)];
            h = kept(c) ? c : -1;
        } while (h >= 0 && h != h0 && ++guard <= 2 * nl);
        w.count = static_cast<INT>(walk.size()) - w.first;
        w.outer = area > 0 ? 1 : 0;
        if (h != h0) { // cannot happen on a consistent graph; drop what was walked
            walk.resize(static_cast<size_t>(w.first));
            continue;
        }
        walks.push_back(w);
    }
}

void Arrangement::ClipOpen()
{
    if (openFrags.empty()) return;
    const size_t nf = faceCount, nl = links.size();
    // Zones of each class: faces joined across links that are no boundary of
    // that class; the zone around everything is the outside, every other
    // zone lies inside an outer line of the class.
    UnionFind z0(nf + 1), z1(nf + 1);
    const INT outside = static_cast<INT>(nf);
    for (size_t f = 0; f < nf; ++f) {
        if (faceParent[f] == -2) continue;
        const INT to = faceParent[f] >= 0 ? faceParent[f] : outside;
        z0.Join(static_cast<INT>(f), to);
        z1.Join(static_cast<INT>(f), to);
    }
    for (size_t i = 0; i < nl; ++i) {
        if ((links[i].d0 & 1) == 0) z0.Join(face[2 * i], face[2 * i + 1]);
        if ((links[i].d1 & 1) == 0) z1.Join(face[2 * i], face[2 * i + 1]);
    }
    const INT out0 = z0.Find(outside), out1 = z1.Find(outside);
    auto filled = [&](int cls, INT f) {
        if (f < 0) return false;
        return cls == 0 ? z0.Find(f) != out0 : z1.Find(f) != out1;
    };
    locQueries = locQueries + openFrags.size();
    size_t k = 0;
    while (k < openFrags.size()) {
        const INT line = edges[static_cast<size_t>(openFrags[k].edge)].openLine;
        const int fill = edges[static_cast<size_t>(openFrags[k].edge)].cls - kOpenClass;
        INT cur = -1;
        bool known = false;
        INT runStart = -1;
        auto close = [&](size_t endIndex) {
            if (runStart >= 0) {
                walks.push_back(Walk{static_cast<INT>(walk.size()), static_cast<INT>(endIndex) - runStart, -1, 0, 0});
                for (size_t m = static_cast<size_t>(runStart); m < endIndex; ++m) walk.push_back(static_cast<INT>(m));
                runStart = -1;
            }
        };
        size_t m = k;
        for (; m < openFrags.size() && edges[static_cast<size_t>(openFrags[m].edge)].openLine == line; ++m) {
            const Frag& fr = openFrags[m];
            const INT u = fr.u;
            bool in;
            if (outStart[static_cast<size_t>(u)] < outStart[static_cast<size_t>(u) + 1]) {
                const Pt& a = vtx[static_cast<size_t>(u)];
                const Pt& b = vtx[static_cast<size_t>(fr.v)];
                INT along = -1;
                const INT f = SectorFace(u, b.x - a.x, b.y - a.y, &along);
                if (along >= 0) {
                    in = filled(fill, face[static_cast<size_t>(along)]) ||
                         filled(fill, face[static_cast<size_t>(along ^ 1)]);
                    cur = face[static_cast<size_t>(along)];
                } else {
                    in = filled(fill, f);
                    cur = f;
                }
                known = true;
            } else {
                if (!known) {
                    cur = Locate(vtx[static_cast<size_t>(u)]);
                    known = true;
                }
                in = filled(fill, cur);
            }
            if (in && runStart < 0) runStart = static_cast<INT>(m);
            if (!in) close(m);
        }
        close(m);
        k = m;
    }
}

} // namespace kmf_setops
