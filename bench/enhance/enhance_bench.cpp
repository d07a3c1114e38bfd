// Automatic enhancement of a realistic photograph, with the peak of the heap
// memory the library takes beyond the image (counted by replacing the global
// allocation functions, which the shared object's allocations resolve to).
#include <pixtune/pixtune.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <vector>

namespace {

std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

// Out of line so that the compiler does not pair them with the new-expressions.
__attribute__((noinline)) void* Allocate(std::size_t n) noexcept
{
    void* p = std::malloc(n ? n : 1);
    if (!p) return nullptr;
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = g_current.fetch_add(size) + size;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
    return p;
}

__attribute__((noinline)) void Release(void* p) noexcept
{
    if (!p) return;
    g_current.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

#define KV_REPLACE __attribute__((visibility("default")))
KV_REPLACE void* operator new(std::size_t n)
{
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
KV_REPLACE void* operator new[](std::size_t n)
{
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
KV_REPLACE void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
KV_REPLACE void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return Allocate(n);
}
KV_REPLACE void operator delete(void* p) noexcept
{
    Release(p);
}
KV_REPLACE void operator delete[](void* p) noexcept
{
    Release(p);
}
KV_REPLACE void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
KV_REPLACE void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}
KV_REPLACE void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
KV_REPLACE void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}

namespace {

// Sky, horizon and textured foreground with a mild warm cast.
std::vector<BYTE> MakePhoto(int w, int h)
{
    std::vector<BYTE> px(std::size_t(w) * h * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        BYTE* row = px.data() + std::size_t(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            int r, g, b;
            if (y < h * 2 / 5) {
                const int t = y * 100 / (h * 2 / 5);
                r = 100 + t + 20, g = 150 + t / 2, b = 230 - t / 5;
            } else {
                const int v = 50 + (x * 80) / w + ((x / 37 + y / 29) % 5) * 12 + n;
                r = v + 25, g = v + 15, b = v - 10;
            }
            BYTE* p = row + std::size_t(x) * 3;
            p[0] = BYTE(r < 0 ? 0 : r > 255 ? 255 : r);
            p[1] = BYTE(g < 0 ? 0 : g > 255 ? 255 : g);
            p[2] = BYTE(b < 0 ? 0 : b > 255 ? 255 : b);
        }
    }
    return px;
}

void BM_ImageEnhance(benchmark::State& state)
{
    const int w = int(state.range(0)), h = w * 3 / 4;
    const std::vector<BYTE> original = MakePhoto(w, h);
    std::vector<BYTE> px = original;
    TqInitialParam();
    TqInitialScene();
    for (int k = 0; k < 5; ++k) TqSetParamEasy(k, k == 1 ? 2 : 1, 0);
    TqImageDesc d{px.data(), w, h, {}, 0};
    TqSceneCodes codes{{0, 8, 0, 0, 0}};
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(px.data(), original.data(), px.size());
        g_peak.store(g_current.load());
        const long long base = g_current.load();
        state.ResumeTiming();
        const TQRESULT r = TqImageEnhance(&d, &codes);
        benchmark::DoNotOptimize(r);
        if (r != TQ_OK) state.SkipWithError("TqImageEnhance failed");
        peak = std::max(peak, g_peak.load() - base);
    }
    const double pixels = double(w) * h;
    state.SetComplexityN(std::int64_t(pixels));
    state.SetItemsProcessed(state.iterations() * std::int64_t(pixels));
    state.counters["megapixels"] = pixels / 1e6;
    state.counters["peak_extra_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["peak_extra_bytes_per_pixel"] = double(peak) / pixels;
}

// 0.75, 3 and 12 megapixels (4:3).
BENCHMARK(BM_ImageEnhance)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
