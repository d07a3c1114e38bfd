// Throughput of the common output calls on a 1280x800 32-bit DIB section;
// the block transfers beside memcpy of the rows, and every ternary code
// beside SRCCOPY.
#include "win/gdi.h"
#include "win/dib.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Surface {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    Surface(int w = 1280, int h = 800)
    {
        bm = kvGdiCreateTopDownDib(nullptr, w, h, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bm);
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

void BM_FillRectFull(benchmark::State& state)
{
    Surface s;
    HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
    RECT rc{0, 0, 1280, 800};
    for (auto _ : state) FillRect(s.dc, &rc, b);
    DeleteObject(b);
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
}
BENCHMARK(BM_FillRectFull);

void BM_BitBltCopyFull(benchmark::State& state)
{
    Surface a, b;
    for (auto _ : state) BitBlt(a.dc, 0, 0, 1280, 800, b.dc, 0, 0, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
}
BENCHMARK(BM_BitBltCopyFull);

// The peer of SRCCOPY: the same rows copied with memcpy.
void BM_BitBltCopyFull_PeerMemcpy(benchmark::State& state)
{
    const size_t row = 1280 * 4;
    std::vector<uint8_t> a(row * 800), b(row * 800, 1);
    for (auto _ : state) {
        for (size_t y = 0; y < 800; ++y) std::memcpy(a.data() + y * row, b.data() + y * row, row);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
    state.counters["goal"] = 2.0;
}
BENCHMARK(BM_BitBltCopyFull_PeerMemcpy);

// Every ternary code (the argument) with a hatch brush as the pattern; the
// counter ratio is its time over that of SRCCOPY on the same surfaces, timed
// just before (the two times in microseconds: us, peer_us).
void BM_BitBltRop(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Surface a, b;
    HBRUSH br = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 30, 90));
    SelectObject(a.dc, br);
    const int samples = std::getenv("KAVREN_TEST") ? 1 : 15;
    std::vector<double> copies;
    for (int i = 0; i < samples; ++i) {
        const auto t0 = Clock::now();
        BitBlt(a.dc, 0, 0, 1280, 800, b.dc, 0, 0, SRCCOPY);
        copies.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::nth_element(copies.begin(), copies.begin() + samples / 2, copies.end());
    const DWORD rop = static_cast<DWORD>(state.range(0)) << 16;
    const auto t0 = Clock::now();
    for (auto _ : state) BitBlt(a.dc, 0, 0, 1280, 800, b.dc, 0, 0, rop);
    const double each = std::chrono::duration<double>(Clock::now() - t0).count() / state.iterations();
    SelectObject(a.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(br);
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
    state.counters["us"] = each * 1e6;
    state.counters["peer_us"] = copies[samples / 2] * 1e6;
    state.counters["ratio"] = each / copies[samples / 2];
    state.counters["goal"] = 2.0;
}
// A twentieth of a second a code keeps the 256 of them to a quarter of a
// minute; the test run (make test, which sets KAVREN_TEST) runs each once, as
// its --benchmark_min_time=0 asks: a case's own minimum time would override it.
void TwentiethOfASecond(benchmark::internal::Benchmark* b)
{
    if (!std::getenv("KAVREN_TEST")) b->MinTime(0.05);
}
BENCHMARK(BM_BitBltRop)->DenseRange(0, 255)->Apply(TwentiethOfASecond);

void BM_BitBltXorWithPattern(benchmark::State& state)
{
    Surface a, b;
    HBRUSH br = CreateHatchBrush(HS_CROSS, 0);
    SelectObject(a.dc, br);
    const DWORD rop = 0x00960000; // pattern ^ source ^ destination
    for (auto _ : state) BitBlt(a.dc, 0, 0, 1280, 800, b.dc, 0, 0, rop);
    SelectObject(a.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(br);
    state.SetItemsProcessed(state.iterations() * 1280 * 800);
}
BENCHMARK(BM_BitBltXorWithPattern);

void BM_CosmeticLines(benchmark::State& state)
{
    Surface s;
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) {
            MoveToEx(s.dc, i * 7, 0, nullptr);
            LineTo(s.dc, 1279 - i * 5, 799);
        }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_CosmeticLines);

void BM_PolygonStarWinding(benchmark::State& state)
{
    Surface s;
    std::vector<POINT> star;
    for (int i = 0; i < 50; ++i) {
        const double a = i * 2 * 3.14159265358979 * 23 / 50;
        star.push_back(POINT{static_cast<LONG>(640 + 390 * std::cos(a)), static_cast<LONG>(400 + 390 * std::sin(a))});
    }
    SetPolyFillMode(s.dc, WINDING);
    SelectObject(s.dc, GetStockObject(GRAY_BRUSH));
    for (auto _ : state) Polygon(s.dc, star.data(), static_cast<INT>(star.size()));
}
BENCHMARK(BM_PolygonStarWinding);

void BM_WidePenPolyline(benchmark::State& state)
{
    Surface s;
    std::vector<POINT> pts;
    for (int i = 0; i < 200; ++i) pts.push_back(POINT{i * 6, 400 + static_cast<LONG>(300 * std::sin(i * 0.1))});
    HPEN pen = CreatePen(PS_SOLID, 7, RGB(200, 0, 0));
    SelectObject(s.dc, pen);
    for (auto _ : state) Polyline(s.dc, pts.data(), static_cast<INT>(pts.size()));
    SelectObject(s.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}
BENCHMARK(BM_WidePenPolyline);

void BM_GetPixel(benchmark::State& state)
{
    Surface s;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(GetPixel(s.dc, i, i % 800));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GetPixel);

} // namespace
