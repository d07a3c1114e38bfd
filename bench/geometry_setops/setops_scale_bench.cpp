// Set operations on inputs whose cost once grew faster than their size,
// beside the clipper in the same run, each over a range of sizes so that the
// growth shows (the family's complexity line, and the exponents that
// growth.py reads from the JSON output):
//   Collinear/<n>: a square with a vertex every 4e6 / n units along its sides
//     (all collinear but the corners) against a square across its bottom edge;
//   Circles/<n>: two n-vertex circles of radius 1e6, 1000 apart;
//   Zigzag/<f>: a zigzag of 2000 f edges 4.2e9 units wide closed by a spine,
//     against a wavy ring of 100000 f vertices (500 waves) in its middle;
//   ZigzagPage/<f>: the same zigzag 1e6 units wide;
//   Hatch/<n>: a zigzag hatch of n near-parallel edges across 1e6 units
//     against a 256-vertex disc;
//   Stripes/<n>: n stripes 1e6 units long, as tall as the gaps between them,
//     against a 256-vertex disc.
// The counter peak_MB is the heap's peak during one operation; run one row
// per process (--benchmark_filter) for a peak unaffected by earlier rows.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "setops_bench_operands.h"

namespace {

using namespace setops_bench;

std::vector<POINT> RegularPolygon(int n, double cx, double cy, double r)
{
    std::vector<POINT> p;
    p.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        p.push_back(POINT{static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                          static_cast<LONG>(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

void MakeCollinear(int n, Operand& a, Operand& b)
{
    const LONG side = 1000000, step = static_cast<LONG>(4LL * side / n);
    std::vector<POINT> p;
    for (LONG x = 0; x < side; x += step) p.push_back({x, 0});
    for (LONG y = 0; y < side; y += step) p.push_back({side, y});
    for (LONG x = side; x > 0; x -= step) p.push_back({x, side});
    for (LONG y = side; y > 0; y -= step) p.push_back({0, y});
    a.Add(p);
    b.Add({{250000, -250000}, {750000, -250000}, {750000, 250000}, {250000, 250000}});
}

void MakeCircles(int n, Operand& a, Operand& b)
{
    a.Add(RegularPolygon(n, 0, 0, 1e6));
    b.Add(RegularPolygon(n, 1000, 0, 1e6));
}

// f: a quarter of the named size per step (4 is the size named).
void MakeZigzag(int f, LONG halfWidth, Operand& a, Operand& b)
{
    const int edges = 500 * f;
    const long long pitch = 1000000000LL / edges;
    std::vector<POINT> z;
    for (int k = 0; k <= edges; ++k)
        z.push_back({k % 2 ? halfWidth : -halfWidth, static_cast<LONG>(-500000000LL + pitch * k)});
    z.push_back({-halfWidth - 1000, z.back().y});
    z.push_back({-halfWidth - 1000, z.front().y});
    a.Add(z);
    const int n = 25000 * f;
    std::vector<POINT> ring;
    ring.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double t = 2 * M_PI * k / n, r = 400000 + 8000 * std::sin(500 * t);
        ring.push_back({static_cast<LONG>(std::lround(500000 + r * std::cos(t))),
                        static_cast<LONG>(std::lround(500000 + r * std::sin(t)))});
    }
    b.Add(ring);
}

void MakeHatch(int n, Operand& a, Operand& b)
{
    std::vector<POINT> h;
    for (int k = 0; k <= n; ++k) h.push_back({k % 2 ? 1000000 : 0, static_cast<LONG>(std::llround(k * 500000.0 / n))});
    h.push_back({-1000, h.back().y});
    h.push_back({-1000, 0});
    a.Add(h);
    b.Add(RegularPolygon(256, 500000, 250000, 200000));
}

void MakeStripes(int n, Operand& a, Operand& b)
{
    const double pitch = 1e6 / n;
    for (int k = 0; k < n; ++k) {
        const LONG y0 = static_cast<LONG>(std::llround(k * pitch)),
                   y1 = static_cast<LONG>(std::llround((k + 0.5) * pitch));
        a.Add({{0, y0}, {1000000, y0}, {1000000, y1}, {0, y1}});
    }
    b.Add(RegularPolygon(256, 500000, 500000, 400000));
}

using Maker = std::function<void(int, Operand&, Operand&)>;

void Register(const std::string& shape, const Maker& make, const std::vector<int>& sizes, const std::vector<int>& ops)
{
    for (int op : ops)
        for (int kernel = 1; kernel >= 0; --kernel) {
            const std::string name = "Scale/" + shape + "/" + kNames[op] + (kernel ? "/Kernel" : "/Clipper");
            auto* b = benchmark::RegisterBenchmark(name.c_str(), [make, op, kernel](benchmark::State& state) {
                Operand a, b;
                make(static_cast<int>(state.range(0)), a, b);
                a.Seal();
                b.Seal();
                state.SetComplexityN(a.Vertices() + b.Vertices());
                if (kernel)
                    RunKernel(state, a, b, op);
                else
                    RunClipper(state, a, b, op);
            });
            for (int n : sizes) b->Arg(n);
            b->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();
        }
}

const int kRegistered = [] {
    Register("Collinear", MakeCollinear, {25000, 100000, 400000}, {0, 1, 2});
    Register("Circles", MakeCircles, {25000, 100000, 400000}, {0, 1, 2});
    Register("Zigzag", [](int f, Operand& a, Operand& b) { MakeZigzag(f, 2100000000, a, b); }, {1, 2, 4, 8}, {0, 1, 2});
    Register("ZigzagPage", [](int f, Operand& a, Operand& b) { MakeZigzag(f, 500000, a, b); }, {1, 2, 4, 8}, {0, 1, 2});
    Register("Hatch", MakeHatch, {1000, 3000, 10000, 30000}, {0, 2});
    Register("Stripes", MakeStripes, {1250, 5000, 20000}, {0, 2});
    return 0;
}();

} // namespace
