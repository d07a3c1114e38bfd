// Set operations on small inputs, where the fixed cost of a call counts:
// 3,000 operand pairs under 1,000 vertices, or the first 150 for a quick run
// (random self-crossing polygons, stars, rings with holes, grids of squares,
// and edge cases: identical, touching, nested, apart, tiny, fans, collinear
// runs), each operation
// (intersection, union, difference in turn) timed on the kernel and on the
// clipper (even-odd, the same points), alternately, the faster of two
// measurements each. The counters give the ratio kernel / clipper over the
// pairs (median, 90th percentile, largest, and the median of each family)
// and the total times; the label names the pair of the largest ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "setops_bench_operands.h"

namespace {

using namespace setops_bench;

// The op number selects from kOps, kNames and kClipType, and family holds a string literal.
struct SmallPair {
    const char* family;
    Operand a, b;
    int op;
};

// Consecutive points are independent draws, so the edges usually cross. Both bounds are inclusive:
// x lies in x0 to x0 + size.
std::vector<POINT> RandomRing(std::mt19937& g, int n, LONG x0, LONG y0, LONG size)
{
    std::uniform_int_distribution<LONG> d(0, size);
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        const LONG x = d(g), y = d(g);
        p.push_back({x0 + x, y0 + y});
    }
    return p;
}

// The angle grows by a fixed step and only the radius is random, so the outline winds once around
// its centre.
std::vector<POINT> StarRing(std::mt19937& g, int n, double cx, double cy, double r0, double r1)
{
    std::uniform_real_distribution<double> rad(r0, r1);
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, r = rad(g);
        p.push_back({static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                     static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

// Rounding to whole units can make neighbours coincide: with n = 24 and r = 1, the points for k =
// 0 and k = 1 are both (1, 0).
std::vector<POINT> CircleRing(int n, double cx, double cy, double r)
{
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        p.push_back({static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                     static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

std::vector<POINT> Square(LONG x, LONG y, LONG s)
{
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
}

// Appends one of nine shapes, chosen by k % 9, to operands that the caller still has to seal. The
// size s is drawn before the switch, even for the tiny triangles, which do not use it.
void MakeEdgeCase(std::mt19937& g, int k, Operand& a, Operand& b)
{
    std::uniform_int_distribution<LONG> d(1, 100000);
    const LONG s = d(g);
    switch (k % 9) {
    case 0: // identical
        a.Add(Square(0, 0, s));
        b.Add(Square(0, 0, s));
        break;
    case 1: // sharing an edge
        a.Add(Square(0, 0, s));
        b.Add(Square(s, 0, s));
        break;
    // With s = 10, a spans 0 to 30 and b spans 10 to 20, which leaves a margin of s on each side.
    case 2: // nested
        a.Add(Square(0, 0, 3 * s));
        b.Add(Square(s, s, s));
        break;
    case 3: // apart
        a.Add(Square(0, 0, s));
        b.Add(Square(3 * s, 3 * s, s));
        break;
    case 4: // tiny triangles crossing
        a.Add({{0, 0}, {10, 0}, {0, 10}});
        b.Add({{3, 3}, {12, 2}, {2, 12}});
        break;
    case 5: // shifted by one unit
        a.Add(Square(0, 0, s));
        b.Add(Square(1, 1, s));
        break;
    case 6: { // fans sharing their centre
        std::vector<POINT> fa, fb;
        const std::vector<POINT> ring = CircleRing(24, 0, 0, double(s));
        // Each pass takes two sectors of the circle, the first for fa and the next for fb, so the
        // 12 triangles of each fan alternate and meet along shared radii. In the last pass, j =
        // 22, the index 24 % 24 brings fb back to ring[0]. Each fan is a single ring that returns
        // to the centre before every triangle.
        for (size_t j = 0; j + 1 < ring.size(); j += 2) {
            fa.push_back({0, 0});
            fa.push_back(ring[j]);
            fa.push_back(ring[j + 1]);
            fb.push_back({0, 0});
            fb.push_back(ring[(j + 1) % ring.size()]);
            fb.push_back(ring[(j + 2) % ring.size()]);
        }
        a.Add(fa);
        b.Add(fb);
        break;
    }
    case 7: { // collinear runs along a shared side
        std::vector<POINT> p;
        // The step is at least 1, because s / 50 is 0 below 50 and the loop would not end. The
        // loop stops short of s, and the corner is added once after it: s = 1000 gives x = 0, 20,
        // ... 980, then 1000.
        for (LONG x = 0; x < 100 * s / 100; x += std::max<LONG>(1, s / 50)) p.push_back({x, 0});
        p.push_back({s, 0});
        p.push_back({s, s});
        p.push_back({0, s});
        a.Add(p);
        // This rectangle lies below the square, its top on the run of collinear points: from 333
        // to 666 for s = 1000. At s = 1 both quotients are 0 and it has no width.
        b.Add({{s / 3, -s}, {2 * s / 3, -s}, {2 * s / 3, 0}, {s / 3, 0}});
        break;
    }
    default: // a square with a hole against a square over the hole
        // Even-odd filling turns the inner square into the hole. For s = 10 the hole is 10 to 20
        // and b is 5 to 25, covering it with a margin of 5.
        a.Add(Square(0, 0, 3 * s));
        a.Add(Square(s, s, s));
        b.Add(Square(s / 2, s / 2, 2 * s));
    }
}

// The pairs are built on the first call and shared by both benchmarks, which call this ahead of
// their timed loops. The fixed seed repeats the same draws, so an index names the same pair on
// every run of a build.
std::vector<SmallPair>& Pairs()
{
    static std::vector<SmallPair> pairs = [] {
        std::vector<SmallPair> v(3000);
        std::mt19937 g(2024);
        for (size_t i = 0; i < v.size(); ++i) {
            SmallPair& p = v[i];
            // Three neighbouring pairs share a family and take one operation each, so a cycle is
            // 15 pairs: i = 7 gives op 1 and kind 2, a union of rings. The first 150 pairs hold 30
            // of each family.
            p.op = static_cast<int>(i % 3);
            const int kind = static_cast<int>(i / 3 % 5);
            std::uniform_int_distribution<int> verts(3, 999);
            switch (kind) {
            case 0: {
                p.family = "random";
                const LONG size = std::uniform_int_distribution<LONG>(100, 2000000)(g);
                // The division brings 3 to 999 down to 3 to 252 vertices. The second ring is
                // shifted by a quarter of the size, so the two boxes overlap.
                p.a.Add(RandomRing(g, verts(g) / 4 + 3, 0, 0, size));
                p.b.Add(RandomRing(g, verts(g) / 4 + 3, size / 4, size / 4, size));
                break;
            }
            case 1: {
                p.family = "stars";
                const double r = std::uniform_real_distribution<double>(1000, 1e6)(g);
                p.a.Add(StarRing(g, verts(g), 0, 0, r / 2, r));
                p.b.Add(StarRing(g, verts(g), r / 3, r / 5, r / 2, r));
                break;
            }
            case 2: {
                p.family = "rings";
                const double r = std::uniform_real_distribution<double>(1000, 1e6)(g);
                // Each operand is two concentric circles, the inner one a hole under even-odd. For
                // r = 1000, a has radii 1000 and 500, and b has 800 and 300 about x = 500.
                const int n = verts(g) / 4 + 3;
                p.a.Add(CircleRing(n, 0, 0, r));
                p.a.Add(CircleRing(n, 0, 0, r / 2));
                p.b.Add(CircleRing(n, r / 2, 0, r * 0.8));
                p.b.Add(CircleRing(n, r / 2, 0, r * 0.3));
                break;
            }
            case 3: {
                p.family = "grids";
                const int m = std::uniform_int_distribution<int>(1, 15)(g);
                const LONG s = std::uniform_int_distribution<LONG>(10, 10000)(g);
                // Squares two thirds of the pitch wide leave gaps between them, and b fills
                // alternate cells, shifted by a third. With s = 30, a has squares at 0 to 20 and
                // 30 to 50, and b has one at 10 to 30: it overlaps the first and shares part of an
                // edge with its neighbour.
                for (int x = 0; x < m; ++x)
                    for (int y = 0; y < m; ++y) {
                        p.a.Add(Square(x * s, y * s, s * 2 / 3));
                        if ((x + y) % 2 == 0) p.b.Add(Square(x * s + s / 3, y * s + s / 3, s * 2 / 3));
                    }
                if (p.b.paths.empty()) p.b.Add(Square(0, 0, s));
                break;
            }
            // The index i / 15 changes once a cycle, so each shape meets all three operations. The
            // first 150 pairs give k = 0 to 9, which reaches all nine shapes.
            default: p.family = "edge"; MakeEdgeCase(g, static_cast<int>(i / 15), p.a, p.b);
            }
            p.a.Seal();
            p.b.Seal();
        }
        // The vector leaves without copying its elements, which keeps the pointers set by Seal
        // valid.
        return v;
    }();
    return pairs;
}

const ClipperLib::ClipType kClipType[] = {ClipperLib::ctIntersection, ClipperLib::ctUnion, ClipperLib::ctDifference};

// Seconds a call, over enough calls to last 100 microseconds.
template <class F>
double PerCall(F&& f)
{
    using Clock = std::chrono::steady_clock;
    int calls = 0;
    const auto t0 = Clock::now();
    double elapsed = 0;
    // At least three calls are made, however slow they are: a call of 40 microseconds stops after
    // three at 120, and so does one of a millisecond. The clock is read after each call, and that
    // cost is part of the figure for both sides.
    do {
        f();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (elapsed < 1e-4 || calls < 3);
    return elapsed / calls;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values, and an
// empty list gives 0.
double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The counters come from the clock in PerCall, while the library's own time covers the whole
// comparison. The argument must be at least 1, since the largest ratio and its pair are read
// without a check for an empty list.
void BM_SmallPairs(benchmark::State& state)
{
    std::vector<SmallPair>& all = Pairs();
    const size_t count = std::min(all.size(), static_cast<size_t>(state.range(0)));
    const std::vector<SmallPair*> pairs = [&] {
        std::vector<SmallPair*> v;
        for (size_t i = 0; i < count; ++i) v.push_back(&all[i]);
        return v;
    }();
    MEGAPPLINE_Operator kernel;
    std::vector<double> ratios;
    double kernelTotal = 0, clipperTotal = 0;
    size_t worst = 0;
    for (auto _ : state) {
        ratios.clear();
        kernelTotal = clipperTotal = 0;
        for (SmallPair* pp : pairs) {
            SmallPair& p = *pp;
            auto runKernel = [&] {
                tagMEGAPPLINE* first[2] = {&p.a.mppl, &p.b.mppl};
                tagMEGAPPLINE* second[1] = {&p.b.mppl};
                tagMEGAPPLINE* r = kOps[p.op] == MPLOP_DIFFERENCE
                                       ? kernel.CreateOutput(first, 1, second, 1, kOps[p.op])
                                       : kernel.CreateOutput(first, 2, nullptr, 0, kOps[p.op]);
                benchmark::DoNotOptimize(r);
                Delete(r);
            };
            auto runClipper = [&] {
                ClipperLib::Clipper c;
                c.AddPaths(p.a.paths, ClipperLib::ptSubject, true);
                c.AddPaths(p.b.paths, ClipperLib::ptClip, true);
                ClipperLib::Paths out;
                c.Execute(kClipType[p.op], out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
                benchmark::DoNotOptimize(out);
            };
            // Kernel and clipper take turns, so a slow drift of the machine touches both. The
            // smaller time is kept because interruptions only add to it.
            double k = PerCall(runKernel), c = PerCall(runClipper);
            k = std::min(k, PerCall(runKernel));
            c = std::min(c, PerCall(runClipper));
            // The totals add one call per pair, not the time spent repeating it.
            kernelTotal += k;
            clipperTotal += c;
            ratios.push_back(k / c);
        }
    }
    // The strict comparison keeps the first of equal ratios.
    for (size_t i = 0; i < ratios.size(); ++i)
        if (ratios[i] > ratios[worst]) worst = i;
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    state.counters["ratio_median"] = Median(ratios);
    // For 150 pairs this is index 135; the index stays below the size for any list that is not
    // empty.
    state.counters["ratio_p90"] = sorted[sorted.size() * 9 / 10];
    state.counters["ratio_max"] = sorted.back();
    state.counters["over_3"] =
        static_cast<double>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 3; }));
    // These names must match the ones set in Pairs; a name that no pair carries reports a median
    // of 0.
    for (const char* family : {"random", "stars", "rings", "grids", "edge"}) {
        std::vector<double> f;
        for (size_t i = 0; i < ratios.size(); ++i)
            if (std::string(pairs[i]->family) == family) f.push_back(ratios[i]);
        state.counters[std::string("median_") + family] = Median(f);
    }
    state.counters["kernel_ms"] = kernelTotal * 1e3;
    state.counters["clipper_ms"] = clipperTotal * 1e3;
    state.SetLabel(std::string("largest: ") + pairs[worst]->family + " pair " + std::to_string(worst) + " op " +
                   kNames[pairs[worst]->op]);
}

// The kernel alone over the same pairs, each once an iteration: the row to
// profile (KV_SMALL_FAMILY=random, stars, rings, grids or edge keeps one
// family).
void BM_SmallPairsKernel(benchmark::State& state)
{
    std::vector<SmallPair>& all = Pairs();
    const size_t count = std::min(all.size(), static_cast<size_t>(state.range(0)));
    // Null when the variable is unset, and then all families run. A value that matches no family
    // skips every pair.
    const char* only = getenv("KV_SMALL_FAMILY");
    MEGAPPLINE_Operator kernel;
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i) {
            SmallPair& p = all[i];
            if (only && std::string(only) != p.family) continue;
            tagMEGAPPLINE* first[2] = {&p.a.mppl, &p.b.mppl};
            tagMEGAPPLINE* second[1] = {&p.b.mppl};
            tagMEGAPPLINE* r = kOps[p.op] == MPLOP_DIFFERENCE ? kernel.CreateOutput(first, 1, second, 1, kOps[p.op])
                                                              : kernel.CreateOutput(first, 2, nullptr, 0, kOps[p.op]);
            benchmark::DoNotOptimize(r);
            Delete(r);
        }
}

} // namespace

BENCHMARK(BM_SmallPairsKernel)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();
// One iteration is enough, since PerCall repeats each operation itself.
BENCHMARK(BM_SmallPairs)->Arg(150)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
