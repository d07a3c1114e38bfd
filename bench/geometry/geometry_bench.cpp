// Flattening and nearest-point queries of the geometry kernel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kmf/geometry/bezier_flatten.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/poly_flatten.h"

namespace {

// A closed line of n cubic segments around a circle of radius r.
struct CurveLine {
    // Parallel to types: entry i of one belongs to entry i of the other, and the constructor must
    // keep both the same length.
    std::vector<POINT> pts;
    std::vector<INT> types;
    CurveLine(int n, double r)
    {
        const double k = 0.5522847 * 4.0 / n * 1.5707963; // handle length of a circle piece, roughly
        for (int i = 0; i < n; ++i) {
            const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
            pts.push_back({static_cast<LONG>(r * std::cos(a0)), static_cast<LONG>(r * std::sin(a0))});
            // The handle leaves the start along the tangent (-sin, cos); the next one runs
            // backwards from the end along its tangent, hence the opposite signs.
            pts.push_back({static_cast<LONG>(r * (std::cos(a0) - k * std::sin(a0))),
                           static_cast<LONG>(r * (std::sin(a0) + k * std::cos(a0)))});
            pts.push_back({static_cast<LONG>(r * (std::cos(a1) + k * std::sin(a1))),
                           static_cast<LONG>(r * (std::sin(a1) - k * std::cos(a1)))});
            // One entry for each of the three points just added. The segment's end is not stored
            // here, because the next segment begins with it.
            types.insert(types.end(), {2, 3, 4});
        }
        // Copying the first point closes the ring exactly, where computing it again at 2 pi could
        // round differently. Four segments give 13 points and 13 types.
        pts.push_back(pts.front());
        types.push_back(100);
    }
};

void BM_FlattenLineToPolygon(benchmark::State& state)
{
    CurveLine c(static_cast<int>(state.range(0)), 100000);
    // The line only points into the vectors of c, so c must outlive it and must not grow while it
    // is in use.
    tagMEGAPLINE line{c.pts.data(), c.types.data(), static_cast<INT>(c.pts.size()), 1};
    for (auto _ : state) {
        POLYGON p = MEGAPLINEToPOLYGON(&line);
        benchmark::DoNotOptimize(p.nPoints);
        // Released in each pass so that results do not pile up; the time measured therefore
        // includes the release.
        Delete(p);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlattenLineToPolygon)->Arg(4)->Arg(64)->Arg(1024);

void BM_FlattenFloatToFPPOLY(benchmark::State& state)
{
    CurveLine c(static_cast<int>(state.range(0)), 300); // device pixels: coarse steps
    std::vector<tagFPOINT> f;
    // The points were already cut to whole numbers by CurveLine, so the float input has the same
    // coordinates as the integer one.
    for (const POINT& p : c.pts) f.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    tagFMEGAPLINE line{f.data(), c.types.data(), static_cast<INT>(f.size()), 1};
    tagFMEGAPPLINE m{&line, 1};
    for (auto _ : state) {
        FPPOLY p = FMegaPPLineToFPPOLY(&m);
        benchmark::DoNotOptimize(p.lpCounts[0]);
        Delete(p);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlattenFloatToFPPOLY)->Arg(4)->Arg(64)->Arg(1024);

void BM_RenderBezierSegment(benchmark::State& state)
{
    const tagFPOINT c[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    tagFPOINT out[33];
    for (auto _ : state) benchmark::DoNotOptimize(RenderBezier(c, out));
}
BENCHMARK(BM_RenderBezierSegment);

// A hit on a curve with the parameter asked: flattening plus the nearest-point search.
void BM_NearestOnBezierHit(benchmark::State& state)
{
    const POINT p0{0, 0}, p1{0, 100000}, p2{100000, 100000}, p3{100000, 0};
    std::vector<POINT> probes;
    for (int i = 1; i < 64; ++i) {
        const double t = i / 64.0, s = 1 - t;
        // The Bernstein form of the curve, with the terms of p0 left out because they are zero,
        // moved 3 units up in y. For i = 32, t is 0.5 and the probe is (50000, 75003), beside the
        // curve point (50000, 75000).
        probes.push_back({static_cast<LONG>(3 * t * s * s * 0 + 3 * t * t * s * 100000 + t * t * t * 100000),
                          static_cast<LONG>(3 * t * s * s * 100000 + 3 * t * t * s * 100000) + 3});
    }
    size_t i = 0;
    for (auto _ : state) {
        float t = 0;
        POINT near{};
        // Cycling through the 63 probes spreads the queries along the curve instead of timing a
        // single parameter.
        benchmark::DoNotOptimize(IsOnBezier(p0, p1, p2, p3, probes[i++ % probes.size()], 50, &t, &near));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_NearestOnBezierHit);

} // namespace
