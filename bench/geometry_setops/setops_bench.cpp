// Intersection, union and difference of two wavy rings of n points each
// whose outlines cross about n / 5 times, through the kernel and through an independent polygon
// clipper (even-odd fill) on the same points.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <vector>

#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_setops.h"

namespace {

// The waves keep their shape as n grows (amplitude 1.5 wavelengths), so
// that the work per crossing stays comparable across sizes.
std::vector<POINT> WavyRing(int n, double phase, LONG dx)
{
    const int waves = n / 10 > 4 ? n / 10 : 4;
    const double r = 1e7, amp = 1.5 * 2 * M_PI * r / waves;
    std::vector<POINT> p;
    p.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double rr = r + amp * std::sin(waves * a + phase);
        p.push_back(POINT{static_cast<LONG>(std::lround(rr * std::cos(a))) + dx,
                          static_cast<LONG>(std::lround(rr * std::sin(a)))});
    }
    return p;
}

struct Operand {
    std::vector<POINT> pts;
    std::vector<INT> types;
    tagMEGAPLINE line{};
    tagMEGAPPLINE mppl{};
    ClipperLib::Path path;

    explicit Operand(std::vector<POINT> ring)
    {
        for (const POINT& q : ring) path.emplace_back(q.x, q.y);
        pts = std::move(ring);
        pts.push_back(pts.front());
        types.assign(pts.size(), MPT_LINE);
        types.back() = MPT_END;
        line = tagMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), 1};
        mppl = tagMEGAPPLINE{&line, 1};
    }
};

const MPLOP_OP kOps[] = {MPLOP_INTERSECTION, MPLOP_UNION, MPLOP_DIFFERENCE};
const ClipperLib::ClipType kClip[] = {ClipperLib::ctIntersection, ClipperLib::ctUnion, ClipperLib::ctDifference};
const char* kNames[] = {"intersection", "union", "difference"};

void BM_Kernel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int op = static_cast<int>(state.range(1));
    Operand a(WavyRing(n, 0.0, 0)), b(WavyRing(n, M_PI / 2, 100));
    MEGAPPLINE_Operator kernel;
    int lines = 0;
    for (auto _ : state) {
        tagMEGAPPLINE* first[2] = {&a.mppl, &b.mppl};
        tagMEGAPPLINE* second[1] = {&b.mppl};
        tagMEGAPPLINE* r = kOps[op] == MPLOP_DIFFERENCE ? kernel.CreateOutput(first, 1, second, 1, kOps[op])
                                                        : kernel.CreateOutput(first, 2, nullptr, 0, kOps[op]);
        lines = r ? r->nLines : 0;
        benchmark::DoNotOptimize(r);
        Delete(r);
    }
    state.SetLabel(kNames[op]);
    state.counters["lines"] = lines;
    state.counters["points"] = 2.0 * n;
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_Clipper(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int op = static_cast<int>(state.range(1));
    Operand a(WavyRing(n, 0.0, 0)), b(WavyRing(n, M_PI / 2, 100));
    size_t paths = 0;
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPath(a.path, ClipperLib::ptSubject, true);
        c.AddPath(b.path, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        c.Execute(kClip[op], out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        paths = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(kNames[op]);
    state.counters["lines"] = static_cast<double>(paths);
    state.counters["points"] = 2.0 * n;
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int op = 0; op < 3; ++op)
        for (int n : {100, 1000, 10000, 100000}) b->Args({n, op});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Kernel)->Apply(Sizes);
BENCHMARK(BM_Clipper)->Apply(Sizes);
