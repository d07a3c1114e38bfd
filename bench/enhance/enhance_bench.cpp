// Automatic enhancement of photographs, with the peak of the heap memory the
// library takes beyond the image (counted by replacing the global allocation
// functions, which the shared object's allocations resolve to). The pictures
// are the middle of the benchmarks' 6000 x 4000 photograph (twelve real
// photographs at their own resolution, bench/make-photo.sh) at 0.75, 3 and
// 12 megapixels.
#include <pixtune/pixtune.h>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace {

// Measures TqImageEnhance on centre crops of one photograph, in time and in peak heap use. The
// replaced global new and delete go through Allocate and Release, which keep the bytes now held in
// g_current and the highest level in g_peak; memory taken by calling malloc directly is not
// counted. Before each timed call the peak is set back to the current level, and the rise after it
// is what the call needed. The counters are atomic so that several threads can allocate at once.
std::atomic<long long> g_current{0};
int g_photoWidth = 0;
std::atomic<long long> g_peak{0};

// Out of line so that the compiler does not pair them with the new-expressions.
__attribute__((noinline)) void* Allocate(std::size_t n) noexcept
{
    // malloc may answer a request for zero bytes with null, which the callers would take for a
    // failure, so at least one byte is asked for.
    void* p = std::malloc(n ? n : 1);
    if (!p) return nullptr;
    // The usable size can exceed n. It is counted because Release can get the same figure from the
    // pointer alone, which keeps the sum balanced.
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = g_current.fetch_add(size) + size;
    long long peak = g_peak.load();
    // A failed exchange reloads peak with the stored value, so the loop ends once this level is in
    // or a higher one is already there.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {}
    return p;
}

__attribute__((noinline)) void Release(void* p) noexcept
{
    if (!p) return;
    // The size has to be read before the block is freed.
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

// The middle w x h pixels of the photograph, rows of red, green and blue.
std::vector<BYTE> Photo(int w, int h)
{
    // Decoded once per process. A failure is kept too: the vector stays empty and later calls
    // return an empty crop.
    static const std::vector<unsigned char> whole = [] {
        std::vector<unsigned char> rgb;
        FILE* f = std::fopen(KV_BENCH_PHOTO, "rb");
        if (!f) return rgb;
        struct stat st {};
        std::vector<unsigned char> jpeg(fstat(fileno(f), &st) == 0 ? static_cast<size_t>(st.st_size) : 0);
        jpeg.resize(std::fread(jpeg.data(), 1, jpeg.size(), f));
        std::fclose(f);
        tjhandle tj = tjInitDecompress();
        int width = 0, height = 0, sub = 0, space = 0;
        if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &sub, &space) == 0) {
            rgb.resize(std::size_t(width) * height * 3);
            if (tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) != 0)
                rgb.clear();
        }
        tjDestroy(tj);
        g_photoWidth = width;
        return rgb;
    }();
    // The height follows from the byte count, at W * 3 bytes a row. The test for zero avoids a
    // division by zero when no header was read.
    const int W = g_photoWidth, H = W ? int(whole.size() / (std::size_t(W) * 3)) : 0;
    if (w > W || h > H) return {};
    std::vector<BYTE> px(std::size_t(w) * h * 3);
    // For a 1000 x 750 crop of a 6000 x 4000 picture the corner is at 2500, 1625.
    const int x0 = (W - w) / 2, y0 = (H - h) / 2;
    for (int y = 0; y < h; ++y)
        std::memcpy(px.data() + std::size_t(y) * w * 3, whole.data() + (std::size_t(y0 + y) * W + x0) * 3,
                    std::size_t(w) * 3);
    return px;
}

void BM_ImageEnhance(benchmark::State& state)
{
    const int w = int(state.range(0)), h = w * 3 / 4;
    const std::vector<BYTE> original = Photo(w, h);
    if (original.empty()) return state.SkipWithError("the photograph is missing");
    std::vector<BYTE> px = original;
    TqInitialParam();
    TqInitialScene();
    for (int k = 0; k < 5; ++k) TqSetParamEasy(k, k == 1 ? 2 : 1, 0);
    TqImageDesc d{px.data(), w, h, {}, 0};
    TqSceneCodes codes{{0, 8, 0, 0, 0}};
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The descriptor points into px, so the pixels are restored in the same storage and each
        // call starts from the same picture.
        std::memcpy(px.data(), original.data(), px.size());
        // Allocate only ever raises the peak, so without this the level reached while decoding and
        // copying would be charged to the call.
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
