// The cases of the set operations' reference results: a few thousand
// operand sets with their operation, random and structured (collinear runs
// with spikes and repeated points, hatches of near-parallel edges, long
// edges beside short ones, fans sharing a vertex, curves, open lines, many
// operands, coordinates over the whole 32-bit range). Generated from an
// integer seed with integer and exactly rounded arithmetic only, so that the
// same cases come out on every machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kmf/geometry/poly_setops.h"
#include "tests/shape_builder.h"

namespace setops_reference {

// One set operation to run. The order of the operands matters for MPLOP_DIFFERENCE: the reference
// test passes the first as one side and all the others as the other side.
struct Case {
    std::string name;
    std::vector<Shape> operands;
    MPLOP_OP code = MPLOP_INTERSECTION;
};

// splitmix64: the same stream everywhere.
class Rng {
public:
    // Seeds next to each other start far apart in the stream.
    explicit Rng(std::uint64_t seed) : m_s(Mix(seed + 12345)) {}
    // The state moves by a fixed step and only the returned value is mixed. Each call shifts what
    // all later calls return, so adding, dropping or reordering a draw in a generator changes its
    // cases and the fingerprints stored for them.
    std::uint64_t Next() { return Mix(m_s += 0x9E3779B97F4A7C15ull); }
    // Uniform in [lo, hi].
    long long In(long long lo, long long hi)
    {
        // Takes the high 64 bits of draw * span, which lie in 0 to span - 1: for In(0, 9) the span
        // is 10, and a draw of 2^63 gives 5. The product needs 128 bits. One draw is used even
        // when lo equals hi.
        const unsigned __int128 span = static_cast<unsigned __int128>(hi - lo) + 1;
        return lo + static_cast<long long>((static_cast<unsigned __int128>(Next()) * span) >> 64);
    }
    bool Coin() { return (Next() & 1) != 0; }

private:
    static std::uint64_t Mix(std::uint64_t z)
    {
        // Each step can be undone (a shift folded in, a product with an odd number modulo 2^64),
        // so different states never give the same output.
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t m_s;
};

// The largest 32-bit coordinate. Clamp uses it with both signs, so -2147483648 does not occur and
// a clamped value can be negated.
constexpr long long kMax = 2147483647;

inline LONG Clamp(long long v)
{
    return static_cast<LONG>(v < -kMax ? -kMax : v > kMax ? kMax : v);
}

// Coordinates out of range move to the border instead of wrapping: P(3000000000, 5) is
// (2147483647, 5). Generators whose shape matters near the limits keep their sums inside the range
// themselves.
inline POINT P(long long x, long long y)
{
    return POINT{Clamp(x), Clamp(y)};
}

// A disc of about n vertices, from the rational parametrisation of the circle
// (no library function, so exactly the same points everywhere); radius
// scaled by wave(k) / 1000 when a wave is given.
inline std::vector<POINT> Disc(int n, long long cx, long long cy, long long r, int waves = 0, int amp = 0)
{
    // Steps per quarter, at least 2: n = 40 gives m = 10 and 40 candidate points, n = 7 gives m =
    // 2 and 8 points. Other values of n are rounded down to a multiple of 4.
    const int m = n / 4 > 1 ? n / 4 : 2;
    std::vector<POINT> p;
    auto put = [&](double t, bool left, int k) {
        double rr = double(r);
        if (waves > 0) {
            // k runs to 4 * m - 1, so the phase passes through 4 * waves steps, which is waves
            // full periods. With waves = 2 and m = 8, k = 0 to 3 keep the radius, 4 to 7 add amp,
            // 8 to 11 keep it and 12 to 15 subtract amp.
            const long long phase = static_cast<long long>(k) * waves / m % 4; // a square wave of the index
            rr += double(amp) * (phase == 1 ? 1 : phase == 3 ? -1 : 0);
        }
        const double d = 1 + t * t, x = rr * (1 - t * t) / d, y = rr * 2 * t / d;
        const POINT q = P(cx + std::llround(left ? -x : x), cy + std::llround(y));
        // On a small radius neighbours can round to the same point; one is kept, so the result may
        // have fewer than 4 * m points.
        if (!p.empty() && p.back().x == q.x && p.back().y == q.y) return;
        p.push_back(q);
    };
    int k = 0;
    // The right half, t from -1 up to just under 1, goes from (cx, cy - r) through (cx + r, cy).
    // The left half then takes t from 1 down to just above -1 with x mirrored, so neither joint is
    // entered twice.
    for (int i = -m; i < m; ++i) put(double(i) / m, false, k++);
    for (int i = m; i > -m; --i) put(double(i) / m, true, k++);
    if (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    return p;
}

inline std::vector<POINT> RandomPoints(Rng& g, int n, long long x0, long long y0, long long x1, long long y1)
{
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        // x and y are drawn in statements of their own: as two arguments of one call they could be
        // drawn in either order, depending on the compiler.
        const long long x = g.In(x0, x1);
        const long long y = g.In(y0, y1);
        p.push_back(P(x, y));
    }
    return p;
}

// Picks one of five scales, from 200 units to the whole positive range, with equal chance.
inline long long Span(Rng& g)
{
    static const long long spans[] = {200, 20000, 2000000, 200000000, kMax};
    return spans[g.In(0, 4)];
}

// A rectangle with a vertex every step along its sides, some repeated and
// some spikes (out and back along the side).
inline std::vector<POINT> CollinearRect(Rng& g, long long x0, long long y0, long long x1, long long y1)
{
    const long long w = x1 - x0, h = y1 - y0;
    // At most a sixth of the shorter side, so that each side of a rectangle at least 6 units wide
    // and high gets six or more vertices; smaller ones use step 1.
    const long long step = g.In(1, std::max<long long>(1, std::min(w, h) / 6));
    std::vector<POINT> p;
    auto side = [&](long long ax, long long ay, long long bx, long long by) {
        const long long len = std::max(std::llabs(bx - ax), std::llabs(by - ay));
        const long long dx = (bx > ax) - (bx < ax), dy = (by > ay) - (by < ay);
        // Stops before the end of the side, because the next side begins with that corner.
        for (long long s = 0; s < len; s += step) {
            const POINT q = P(ax + dx * s, ay + dy * s);
            p.push_back(q);
            const long long r = g.In(0, 19);
            if (r == 0) p.push_back(q);
            // The extra point lies past the next regular vertex, which then leads back: with step
            // 10, s = 20 and back = 4 the line goes 20, 34, 30, 40. The condition keeps the spike
            // short of the corner.
            if (r == 1 && s + 2 * step < len) {
                const long long back = g.In(1, step);
                p.push_back(P(ax + dx * (s + step + back), ay + dy * (s + step + back)));
            }
        }
    };
    side(x0, y0, x1, y0);
    side(x1, y0, x1, y1);
    side(x1, y1, x0, y1);
    side(x0, y1, x0, y0);
    return p;
}

// A zigzag of n edges between x = x0 and x = x1 over the height h from y0,
// closed by a spine at spine.
inline std::vector<POINT> Zigzag(int n, long long x0, long long x1, long long y0, long long h, long long spine)
{
    std::vector<POINT> p;
    // Multiplies before dividing, so rounding does not add up and the last vertex is exactly at y0
    // + h: n = 4 and h = 10 give heights 0, 2, 5, 7, 10. n must not be 0.
    for (int k = 0; k <= n; ++k) p.push_back(P(k % 2 ? x1 : x0, y0 + h * k / n));
    p.push_back(P(spine, y0 + h));
    p.push_back(P(spine, y0));
    return p;
}

// A closed line of cubic segments through points on a rough circle.
inline void AddCurveLine(Shape& s, Rng& g, int segs, long long cx, long long cy, long long r)
{
    std::vector<POINT> d = Disc(segs * 4, cx, cy, r);
    std::vector<POINT> pts;
    std::vector<INT> types;
    const long long jitter = std::max<long long>(1, r / 3);
    // Each segment uses three disc points, the first as its start and the next two, jittered, as
    // its controls. The number of segments is therefore a third of the points, not segs: segs = 3
    // gives 12 points and 4 segments.
    for (size_t k = 0; k + 3 < d.size() + 1; k += 3) {
        pts.push_back(d[k]);
        types.push_back(MPT_BEZIER);
        for (size_t j = 1; j <= 2; ++j) {
            const long long dx = g.In(-jitter, jitter);
            const long long dy = g.In(-jitter, jitter);
            pts.push_back(P(d[(k + j) % d.size()].x + dx, d[(k + j) % d.size()].y + dy));
            types.push_back(j == 1 ? MPT_CONTROL1 : MPT_CONTROL2);
        }
    }
    // Repeats the start as the end point of the last cubic. There must be at least one segment, so
    // r has to be large enough for Disc to return three points.
    pts.push_back(pts.front());
    types.push_back(MPT_END);
    s.Line(pts, types, true);
}

// Cycles through the three operations by the index within the family. The family counts are
// multiples of 3, so each operation gets an equal share.
inline MPLOP_OP CodeOf(int i)
{
    static const MPLOP_OP codes[] = {MPLOP_INTERSECTION, MPLOP_DIFFERENCE, MPLOP_UNION};
    return codes[i % 3];
}

// Case i of the families in order; count() of them in all.
struct Family {
    // make receives a generator seeded for the one case and the index within the family, and fills
    // in the operands and the code; the name is set by MakeCase.
    const char* name;
    int count;
    void (*make)(Rng&, Case&, int);
};

inline void MakeRandom(Rng& g, Case& c, int i)
{
    const long long s = Span(g);
    // At the largest scale the points spread over negative coordinates as well, so that
    // differences between them reach twice kMax and exceed 32 bits.
    const bool centred = s == kMax;
    for (int k = 0; k < 2; ++k) {
        Shape sh;
        const int lines = static_cast<int>(g.In(1, 3));
        for (int l = 0; l < lines; ++l)
            sh.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 40)), centred ? -s : 0, centred ? -s : 0, s, s));
        c.operands.push_back(std::move(sh));
    }
    c.code = CodeOf(i);
}

inline void MakeCollinear(Rng& g, Case& c, int i)
{
    const long long s = std::max<long long>(40, Span(g) / 2);
    Shape a, b;
    a.Polygon(CollinearRect(g, 0, 0, s, s));
    const long long bx = g.In(-s / 2, s);
    const long long bw = g.In(1, s);
    const long long lo = g.In(1, s / 2);
    const long long hi = g.In(1, s);
    if (g.Coin())
        b.Rect(Clamp(bx), Clamp(-lo), Clamp(bx + bw), Clamp(hi / 2));
    else
        b.Polygon({P(bx, -s / 3), P(bx + bw, -s / 3), P(bx + bw / 2, hi)});
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline void MakeHatch(Rng& g, Case& c, int i)
{
    static const long long widths[] = {1000, 1000000, 2000000000};
    const long long w = widths[g.In(0, 2)];
    const long long h = std::max<long long>(10, w / g.In(1, 8));
    // Many edges over a small height lie less than a unit apart: w = 1000, h = 125 and n = 150
    // raise the vertices by 0 or 1 at a time.
    const int n = static_cast<int>(g.In(2, 150));
    Shape a, b;
    // The spine stands a little outside the hatch, by a thousandth of w and at least 1, so it does
    // not run through the turning points.
    a.Polygon(Zigzag(n, -w / 2, w / 2, -h / 2, h, -w / 2 - std::max<long long>(1, w / 1000)));
    if (g.Coin()) {
        const int m = static_cast<int>(g.In(8, 256));
        const long long x = g.In(-w / 4, w / 4);
        const long long y = g.In(-h / 4, h / 4);
        const long long r = std::max<long long>(5, g.In(h / 8, h / 2));
        b.Polygon(Disc(m, x, y, r));
    } else
        b.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 20)), -w / 2, -h / 2, w / 2, h / 2));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline void MakeLongShort(Rng& g, Case& c, int i)
{
    const long long x = g.Coin() ? 2100000000 : g.In(500000, 2100000000);
    const long long y = g.In(1000000, 1000000000);
    const int edges = static_cast<int>(g.In(2, 60));
    const int n = static_cast<int>(g.In(20, 300));
    const int waves = static_cast<int>(g.In(0, 40));
    Shape a, b;
    // These edges span at least 1000000 units in x, while an unwaved disc of 300 vertices has
    // sides of about 8400. The spine at -x - 1000 still fits in 32 bits for the largest x.
    a.Polygon(Zigzag(edges, -x, x, -y / 2, y, -x - 1000));
    b.Polygon(Disc(n, 500000, 500000, 400000, waves, 8000));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline void MakeFan(Rng& g, Case& c, int i)
{
    const long long cx = g.In(-1000, 1000);
    const long long cy = g.In(-1000, 1000);
    const long long r = g.In(50, 100000);
    const int k = static_cast<int>(g.In(3, 24));
    auto fan = [&](long long radius, int skip, bool oneLine) {
        const std::vector<POINT> ring = Disc(4 * k, cx, cy, radius);
        Shape s;
        std::vector<POINT> line;
        // Blades and gaps alternate: skip 1 joins ring points 0-1, 2-3 and so on, skip 2 joins
        // 0-2, 4-6. For k = 3 the ring has 12 points, which makes 6 blades or 3 wider ones.
        for (size_t j = 0; j + skip < ring.size(); j += 2 * static_cast<size_t>(skip)) {
            // As one line the polygon returns to the centre before each blade; otherwise each
            // blade is a triangle of its own. Both give the centre many times as a vertex.
            if (oneLine) {
                line.push_back(P(cx, cy));
                line.push_back(ring[j]);
                line.push_back(ring[j + skip]);
            } else {
                s.Polygon({P(cx, cy), ring[j], ring[j + skip]});
            }
        }
        if (oneLine) s.Polygon(line);
        return s;
    };
    const bool firstOneLine = g.Coin();
    c.operands.push_back(fan(r, 1, firstOneLine));
    if (g.Coin()) {
        // Puts the second rim inside, just outside or well outside the first: r = 100 gives 51,
        // 101 or 151. The centre is the same, so all blades of both operands meet there.
        const long long r2 = r * g.In(1, 3) / 2 + 1;
        const bool oneLine = g.Coin();
        c.operands.push_back(fan(r2, 2, oneLine));
    } else {
        const long long u = g.In(-r, r);
        const long long v = g.In(-r, r);
        Shape b;
        b.Polygon({P(cx, cy), P(cx + r, cy + u), P(cx + v, cy + r)});
        c.operands.push_back(std::move(b));
    }
    c.code = CodeOf(i);
}

inline void MakeCurves(Rng& g, Case& c, int i)
{
    const long long r = g.In(100, 1000000);
    Shape a, b;
    AddCurveLine(a, g, static_cast<int>(g.In(2, 8)), 0, 0, r);
    if (g.Coin()) {
        const int segs = static_cast<int>(g.In(2, 8));
        const long long x = g.In(-r, r);
        const long long y = g.In(-r, r);
        // From about a quarter to twice the first radius, so that either curve may be the larger
        // one.
        const long long rr = g.In(r / 4 + 1, 2 * r);
        AddCurveLine(b, g, segs, x, y, rr);
    } else
        b.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 12)), -r, -r, r, r));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline void MakeOpen(Rng& g, Case& c, int i)
{
    const long long s = Span(g);
    Shape a, b;
    const int lines = static_cast<int>(g.In(1, 3));
    // The first operand has at least one open line and the second at least one closed one; the
    // coins below decide whether each also gets the other kind.
    for (int l = 0; l < lines; ++l) a.Open(RandomPoints(g, static_cast<int>(g.In(2, 12)), 0, 0, s, s));
    if (g.Coin()) a.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 10)), 0, 0, s, s));
    b.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 16)), 0, 0, s, s));
    if (g.Coin()) b.Open(RandomPoints(g, static_cast<int>(g.In(2, 6)), 0, 0, s, s));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline void MakeMany(Rng& g, Case& c, int i)
{
    // A quarter of the scale keeps x + w and y + h within half the 32-bit range, so these shapes
    // are not clamped.
    const long long s = std::max<long long>(100, Span(g) / 4);
    const int n = static_cast<int>(g.In(3, 6));
    for (int k = 0; k < n; ++k) {
        Shape sh;
        const long long x = g.In(0, s);
        const long long y = g.In(0, s);
        const long long w = g.In(1, s);
        const long long h = g.In(1, s);
        switch (g.In(0, 3)) {
        case 0: sh.Rect(Clamp(x), Clamp(y), Clamp(x + w), Clamp(y + h)); break;
        case 1: sh.Polygon(Disc(static_cast<int>(g.In(8, 64)), x, y, std::max<long long>(5, w / 2))); break;
        case 2: sh.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 12)), x, y, x + w, y + h)); break;
        default:
            sh.Rect(Clamp(x), Clamp(y), Clamp(x + w), Clamp(y + h));
            // A second rectangle within the first, in the same operand. A small size makes it
            // degenerate: for w = 1 both w / 4 and w / 2 are 0 and it has no width.
            sh.Rect(Clamp(x + w / 4), Clamp(y + h / 4), Clamp(x + w / 2), Clamp(y + h / 2));
        }
        c.operands.push_back(std::move(sh));
    }
    c.code = CodeOf(i);
}

inline void MakeStripes(Rng& g, Case& c, int i)
{
    const int n = static_cast<int>(g.In(2, 60));
    const long long len = g.In(1000, 2000000000);
    const long long pitch = g.In(20, 20000);
    const int m = static_cast<int>(g.In(8, 256));
    Shape a, b;
    // Each stripe fills the lower half of its pitch, so stripes of one operand never touch: pitch
    // 21 gives a stripe of 10 and a gap of 11.
    for (int k = 0; k < n; ++k) a.Rect(0, Clamp(k * pitch), Clamp(len), Clamp(k * pitch + pitch / 2));
    // The disc is centred on the stack with half its height as radius, so it reaches across all
    // the stripes.
    b.Polygon(Disc(m, len / 2, n * pitch / 2, std::max<long long>(10, n * pitch / 2)));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline void MakeCircles(Rng& g, Case& c, int i)
{
    const int n = static_cast<int>(g.In(8, 400));
    const long long r = g.In(100, 100000000);
    // The shift is at most a hundredth of the radius, so the two outlines run close together and
    // cross at small angles; a shift of 0 makes the operands identical.
    const long long d = g.In(0, std::max<long long>(1, r / 100));
    const bool diagonal = g.In(0, 2) == 0;
    Shape a, b;
    a.Polygon(Disc(n, 0, 0, r));
    b.Polygon(Disc(n, d, diagonal ? d : 0, r));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

// Near-parallel long edges anywhere in the 32-bit range, against a polygon.
inline void MakeParallel(Rng& g, Case& c, int i)
{
    const int n = static_cast<int>(g.In(3, 80));
    // The margin of 1000 leaves room for the spine, which is at most 1000 further left. With y0 <=
    // 0 and h <= kMax, y0 + h stays in range too, so no vertex is clamped and the edges keep their
    // slopes.
    const long long x0 = g.In(-kMax + 1000, 0);
    const long long x1 = g.In(0, kMax);
    const long long y0 = g.In(-kMax, 0);
    const long long h = g.In(1000, kMax);
    const long long spine = x0 - g.In(1, 1000);
    Shape a, b;
    a.Polygon(Zigzag(n, x0, x1, y0, h, spine));
    b.Polygon(RandomPoints(g, static_cast<int>(g.In(3, 24)), x0, y0, x1, y0 + h));
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

// Squares on a grid that share edges and corners, copies of each other.
inline void MakeTouching(Rng& g, Case& c, int i)
{
    const long long s = g.In(1, 200000);
    Shape a, b;
    const int n = static_cast<int>(g.In(1, 4));
    for (int k = 0; k < n; ++k) {
        // All corners are multiples of s, so sides and corners coincide exactly, and the same
        // square may be drawn twice in one operand or in both.
        const long long x = g.In(0, 3) * s;
        const long long y = g.In(0, 3) * s;
        a.Rect(Clamp(x), Clamp(y), Clamp(x + s), Clamp(y + s));
        const long long u = g.In(0, 3) * s;
        const long long v = g.In(0, 3) * s;
        const long long w = s * g.In(1, 2);
        b.Rect(Clamp(u), Clamp(v), Clamp(u + w), Clamp(v + s));
    }
    c.operands.push_back(std::move(a));
    c.operands.push_back(std::move(b));
    c.code = CodeOf(i);
}

inline const std::vector<Family>& Families()
{
    // The order and the counts fix the index of each case, which is also its seed and its place
    // among the stored fingerprints. Changing a count or inserting a family moves all the cases
    // after it; a new family at the end leaves the others as they are.
    static const std::vector<Family> f = {
        {"random", 540, MakeRandom},     {"collinear", 300, MakeCollinear},
        {"hatch", 300, MakeHatch},       {"longshort", 210, MakeLongShort},
        {"fan", 210, MakeFan},           {"curves", 210, MakeCurves},
        {"open", 210, MakeOpen},         {"many", 210, MakeMany},
        {"stripes", 120, MakeStripes},   {"circles", 120, MakeCircles},
        {"parallel", 240, MakeParallel}, {"touching", 120, MakeTouching},
    };
    return f;
}

// The sum of the family counts, 2790 here. The reference test requires exactly as many stored
// fingerprints.
inline int CaseCount()
{
    int n = 0;
    for (const Family& f : Families()) n += f.count;
    return n;
}

inline Case MakeCase(int index)
{
    // Walks the families with the index left over: 850 passes random (540) and collinear (300) and
    // becomes hatch 10, whose code is codes[10 % 3], MPLOP_DIFFERENCE.
    int i = index;
    for (const Family& f : Families()) {
        if (i < f.count) {
            Case c;
            c.name = std::string(f.name) + " " + std::to_string(i);
            // Seeded by the overall index, not by i, so that equal positions in two families draw
            // different streams. Nothing carries over between cases, so they can be built in any
            // order, or once more to name a failure.
            Rng g(static_cast<std::uint64_t>(index));
            f.make(g, c, i);
            return c;
        }
        i -= f.count;
    }
    // An index past the last family gives a case without name or operands.
    return Case{};
}

} // namespace setops_reference
