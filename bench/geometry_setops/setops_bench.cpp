// Set operations of the geometry kernel beside an independent polygon clipper
// (even-odd fill, the same points) in the same run, row by row:
//   Random/<edges>/<scale>: two random self-intersecting polygons in an
//     800 x 600 box (times 1 or 1000), intersection; the kernel's rows count
//     the crossings of all edges and give the heap's peak per vertex and
//     crossing (bytes_per_item: the memory grows with both, the crossings
//     with the square of the edges); KV_RANDOM_EDGES=n adds the size n;
//   Weld/<missing>: union of a 100 x 100 grid of overlapping 15 mm squares at
//     10 mm pitch, with none or a fifth of them missing;
//   Rings/<op>: two sets of 20 concentric flattened circles, slightly apart;
//   Small/<op>: two 100-vertex stars;
//   Wavy/<n>/<op>: two wavy rings of n vertices crossing about n / 5 times.
// The counter maxrss_MB is the process's peak; run one row per process
// (--benchmark_filter) to read a row's own peak.
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "setops_bench_operands.h"

namespace {

using namespace setops_bench;

// ---------------------------------------------------------------------------
// Random polygons in an 800 x 600 box (Clipper2's own benchmark shape).

void MakeRandom(int edges, int scale, Operand& a, Operand& b)
{
    std::mt19937 rng(static_cast<unsigned>(edges));
    auto make = [&] {
        std::vector<POINT> p;
        for (int i = 0; i < edges; ++i)
            p.push_back(POINT{static_cast<LONG>(rng() % 800) * scale, static_cast<LONG>(rng() % 600) * scale});
        return p;
    };
    a.Add(make());
    b.Add(make());
    a.Seal();
    b.Seal();
}

// The pairs of edges of both operands that cross at a point inside both.
long long ProperCrossings(const Operand& a, const Operand& b)
{
    struct E {
        long long ax, ay, bx, by;
    };
    std::vector<E> edges;
    for (const Operand* o : {&a, &b})
        for (const auto& ring : o->pts)
            for (size_t i = 0; i < ring.size(); ++i) {
                const POINT& p = ring[i];
                const POINT& q = ring[(i + 1) % ring.size()];
                edges.push_back(E{p.x, p.y, q.x, q.y});
            }
    auto side = [](long long ox, long long oy, long long px, long long py, long long qx, long long qy) {
        const long long v = (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
        return (v > 0) - (v < 0);
    };
    long long count = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const E &e = edges[i], &f = edges[j];
            if (side(e.ax, e.ay, e.bx, e.by, f.ax, f.ay) * side(e.ax, e.ay, e.bx, e.by, f.bx, f.by) < 0 &&
                side(f.ax, f.ay, f.bx, f.by, e.ax, e.ay) * side(f.ax, f.ay, f.bx, f.by, e.bx, e.by) < 0)
                ++count;
        }
    return count;
}

void BM_Random_Kernel(benchmark::State& state)
{
    Operand a, b;
    MakeRandom(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), a, b);
    RunKernel(state, a, b, 0);
    const long long crossings = ProperCrossings(a, b);
    state.counters["crossings"] = static_cast<double>(crossings);
    const auto peak = state.counters.find("peak_MB");
    if (peak != state.counters.end())
        state.counters["bytes_per_item"] =
            peak->second.value * 1048576.0 / static_cast<double>(a.Vertices() + b.Vertices() + crossings);
}
void BM_Random_Clipper(benchmark::State& state)
{
    Operand a, b;
    MakeRandom(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), a, b);
    RunClipper(state, a, b, 0);
}
// Both sides grow faster than n^2 here (the crossings grow with n^2): at 5,000
// edges the clipper took 145 s and the kernel 40 s (1.5 GB of heap), at 7,000
// the kernel alone 119 s (2.7 GB), past the runner's limit for the whole
// program. Sizes up to 3,000 still span the growth.
void RandomArgs(benchmark::internal::Benchmark* b)
{
    for (int scale : {1, 1000})
        for (int edges : {1000, 2000, 3000}) b->Args({edges, scale});
    if (const char* extra = std::getenv("KV_RANDOM_EDGES"))
        for (int scale : {1, 1000}) b->Args({std::atoi(extra), scale});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

// ---------------------------------------------------------------------------
// The weld of a grid of squares, each square an operand of its own.

struct Grid {
    std::vector<Operand> squares;
    ClipperLib::Paths paths;
    std::vector<tagMEGAPPLINE*> ops;
};

void MakeGrid(bool missing, Grid& g)
{
    std::mt19937 rng(100);
    std::uniform_int_distribution<int> fifth(0, 4);
    g.squares.reserve(10000);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            if (missing && fifth(rng) == 0) continue;
            const LONG x = i * 10000, y = j * 10000;
            g.squares.emplace_back();
            g.squares.back().Add({{x, y}, {x + 15000, y}, {x + 15000, y + 15000}, {x, y + 15000}});
        }
    for (Operand& s : g.squares) {
        s.Seal();
        g.ops.push_back(&s.mppl);
        g.paths.push_back(s.paths[0]);
    }
}

void BM_Weld_Kernel(benchmark::State& state)
{
    Grid g;
    MakeGrid(state.range(0) != 0, g);
    MEGAPPLINE_Operator kernel;
    long lines = 0;
    for (auto _ : state) {
        tagMEGAPPLINE* r = kernel.CreateOutput(g.ops.data(), static_cast<int>(g.ops.size()), nullptr, 0, MPLOP_UNION);
        lines = r ? r->nLines : 0;
        Delete(r);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["maxrss_MB"] = MaxRssMB();
}
void BM_Weld_Clipper(benchmark::State& state)
{
    Grid g;
    MakeGrid(state.range(0) != 0, g);
    long lines = 0;
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(g.paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths out;
        c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        lines = static_cast<long>(out.size());
        benchmark::DoNotOptimize(out);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["maxrss_MB"] = MaxRssMB();
}

// ---------------------------------------------------------------------------
// Concentric rings, small stars, wavy rings.

std::vector<POINT> Circle(int n, double cx, double cy, double r)
{
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        p.push_back(POINT{static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                          static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

void MakeRings(Operand& a, Operand& b)
{
    for (int k = 1; k <= 20; ++k) {
        a.Add(Circle(720, 0, 0, 10000.0 * k));
        b.Add(Circle(720, 3000, 1000, 10000.0 * k + 5000));
    }
    a.Seal();
    b.Seal();
}

std::vector<POINT> Star(std::mt19937& rng, int n, double cx, double cy)
{
    std::uniform_real_distribution<double> rad(40000, 100000);
    std::vector<POINT> p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, r = rad(rng);
        p.push_back(POINT{static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                          static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

void MakeSmall(Operand& a, Operand& b)
{
    std::mt19937 rng(7);
    a.Add(Star(rng, 100, 0, 0));
    b.Add(Star(rng, 100, 30000, 10000));
    a.Seal();
    b.Seal();
}

// The waves keep their shape as n grows (amplitude 1.5 wavelengths).
std::vector<POINT> WavyRing(int n, double phase, LONG dx)
{
    const int waves = n / 10 > 4 ? n / 10 : 4;
    const double r = 1e7, amp = 1.5 * 2 * M_PI * r / waves;
    std::vector<POINT> p;
    p.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double rr = r + amp * std::sin(waves * a + phase);
        p.push_back(POINT{static_cast<LONG>(std::lround(rr * std::cos(a))) + dx,
                          static_cast<LONG>(std::lround(rr * std::sin(a)))});
    }
    return p;
}

void MakeWavy(int n, Operand& a, Operand& b)
{
    a.Add(WavyRing(n, 0.0, 0));
    b.Add(WavyRing(n, M_PI / 2, 100));
    a.Seal();
    b.Seal();
}

void BM_Rings_Kernel(benchmark::State& state)
{
    Operand a, b;
    MakeRings(a, b);
    RunKernel(state, a, b, static_cast<int>(state.range(0)));
}
void BM_Rings_Clipper(benchmark::State& state)
{
    Operand a, b;
    MakeRings(a, b);
    RunClipper(state, a, b, static_cast<int>(state.range(0)));
}
void BM_Small_Kernel(benchmark::State& state)
{
    Operand a, b;
    MakeSmall(a, b);
    RunKernel(state, a, b, static_cast<int>(state.range(0)));
}
void BM_Small_Clipper(benchmark::State& state)
{
    Operand a, b;
    MakeSmall(a, b);
    RunClipper(state, a, b, static_cast<int>(state.range(0)));
}
void BM_Wavy_Kernel(benchmark::State& state)
{
    Operand a, b;
    MakeWavy(static_cast<int>(state.range(0)), a, b);
    RunKernel(state, a, b, static_cast<int>(state.range(1)));
}
void BM_Wavy_Clipper(benchmark::State& state)
{
    Operand a, b;
    MakeWavy(static_cast<int>(state.range(0)), a, b);
    RunClipper(state, a, b, static_cast<int>(state.range(1)));
}

void OpArgs(benchmark::internal::Benchmark* b)
{
    for (int op = 0; op < 3; ++op) b->Arg(op);
    b->Unit(benchmark::kMillisecond);
}
void SmallArgs(benchmark::internal::Benchmark* b)
{
    for (int op = 0; op < 3; ++op) b->Arg(op);
    b->Unit(benchmark::kMicrosecond);
}
void WavyArgs(benchmark::internal::Benchmark* b)
{
    for (int op = 0; op < 3; ++op)
        for (int n : {10000, 100000}) b->Args({n, op});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Small_Kernel)->Apply(SmallArgs);
BENCHMARK(BM_Small_Clipper)->Apply(SmallArgs);
BENCHMARK(BM_Rings_Kernel)->Apply(OpArgs);
BENCHMARK(BM_Rings_Clipper)->Apply(OpArgs);
BENCHMARK(BM_Wavy_Kernel)->Apply(WavyArgs);
BENCHMARK(BM_Wavy_Clipper)->Apply(WavyArgs);
BENCHMARK(BM_Weld_Kernel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Weld_Clipper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Random_Kernel)->Apply(RandomArgs);
BENCHMARK(BM_Random_Clipper)->Apply(RandomArgs);
