// The thumbnails of a folder of photographs, 2 to 12 megapixels each
// (make-photos.sh, made once into the inputs folder: bench_inputs.h), as the
// browser's cells get them:
// - cold: no cache; each photograph's thumbnail made from the file (the
//   bitmap library's preview load fitted into 80 x 60, reduced to 8 bits
//   for the cache) and written to the one shared cache, as the reader and
//   the cell do;
// - warm: each thumbnail read back from that cache into the cell's holder
//   (the cache made with room for all of them).
// Beside them libvips' vips_thumbnail to 80 x 60 (shrink on load) and
// gdk-pixbuf's scaled load (cold), and gdk-pixbuf loading the 128-pixel PNG
// thumbnails gdk-pixbuf-thumbnailer wrote (warm). Wall time, run pinned to
// one core: libvips works on threads of its own. The rows with 20
// photographs are the quick run of `make test`.
#include <benchmark/benchmark.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <vips/vips.h>

#include "bench_inputs.h"
#include "browser_state.h"
#include "media_file.h"

#include "thumbcache/thumb_cache.h"
#include "mfc/app.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class BenchApp : public CWinApp {
public:
    BenchApp() : CWinApp("ThumbsBench") {}
};

std::string thumbOf(const std::string& photo)
{
    const size_t slash = photo.find_last_of('/');
    return photo.substr(0, slash) + "/thumbs" + photo.substr(slash) + ".png";
}

void start()
{
    static bool once = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kme-thumbbench-XXXXXX";
        if (const char* d = ::mkdtemp(folder)) {
            static std::string made = d;
            ::setenv("KAVREN_REGISTRY", (made + "/registry.db").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (made + "/cache").c_str(), 1);
            std::atexit([] { std::filesystem::remove_all(made); });
        }
        static int argc = 1;
        static char program[] = "thumbsbench";
        static char* argv[] = {program, nullptr};
        new QApplication(argc, argv);
        new BenchApp;
        kme::MediaInit(false, nullptr);
        // A cache made for the folder: room for every thumbnail (the
        // settings sheet's entry count; 100 when never set).
        kme::Settings().cacheMaxRecords = 4000;
        VIPS_INIT("thumbs_bench");
        vips_cache_set_max(0);
        return true;
    }();
    (void)once;
}

// An empty cache, as on the first start.
void emptyCache()
{
    ThumbCacheClose();
    const std::string path = ThumbCacheGetPath();
    if (!path.empty()) std::filesystem::remove(path);
    kme::MediaCacheStart(nullptr);
}

// Makes every thumbnail and writes those worth it to the cache; the count
// of pictures made.
int makeAll(const std::vector<std::string>& files, int count)
{
    int made = 0;
    std::vector<unsigned char> block(kme::kThumbBlockSize);
    for (int i = 0; i < count; ++i) {
        kme::CKThumbImage image;
        bool cacheIt = false;
        if (!image.MakeThumbnail(files[size_t(i)].c_str(), &cacheIt) || image.Picture() <= 0) continue;
        ++made;
        int size = 0;
        if (cacheIt && image.ToBlock(block.data(), int(block.size()), &size))
            kme::MediaCacheWrite(files[size_t(i)].c_str(), block.data(), size);
    }
    return made;
}

// The row's start: the library's set-up and the first n photographs, or
// null with the row skipped when they cannot be made.
const std::vector<std::string>* setUp(benchmark::State& state, int n)
{
    const auto& files = benchinputs::Photos(n);
    start();
    if (int(files.size()) < n) {
        state.SkipWithError("no photographs (make-photos.sh failed)");
        return nullptr;
    }
    return &files;
}

void BM_Thumbnails_Cold(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<std::string>* photographs = setUp(state, n);
    if (!photographs) return;
    const auto& files = *photographs;
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyCache();
        state.ResumeTiming();
        made = makeAll(files, n);
    }
    if (made != n) state.SkipWithError(("made " + std::to_string(made)).c_str());
    state.counters["photos"] = n;
}

void BM_Thumbnails_Cold_PeerVips(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<std::string>* photographs = setUp(state, n);
    if (!photographs) return;
    const auto& files = *photographs;
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            VipsImage* out = nullptr;
            if (vips_thumbnail(files[size_t(i)].c_str(), &out, 80, "height", 60, nullptr) != 0)
                return state.SkipWithError("vips failed");
            size_t size = 0;
            void* pixels = vips_image_write_to_memory(out, &size); // the pixels, computed
            benchmark::DoNotOptimize(pixels);
            g_free(pixels);
            g_object_unref(out);
        }
    state.counters["goal"] = 1.5;
}

void BM_Thumbnails_Cold_PeerPixbuf(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<std::string>* photographs = setUp(state, n);
    if (!photographs) return;
    const auto& files = *photographs;
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            GdkPixbuf* p = gdk_pixbuf_new_from_file_at_scale(files[size_t(i)].c_str(), 80, 60, TRUE, nullptr);
            if (!p) return state.SkipWithError("gdk-pixbuf failed");
            benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(p));
            g_object_unref(p);
        }
}

void BM_Thumbnails_Warm(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<std::string>* photographs = setUp(state, n);
    if (!photographs) return;
    const auto& files = *photographs;
    emptyCache();
    makeAll(files, n);
    int read = 0;
    std::vector<unsigned char> block(kme::kThumbBlockSize);
    for (auto _ : state) {
        read = 0;
        for (int i = 0; i < n; ++i) {
            kme::CKThumbImage image;
            int size = 0;
            if (kme::MediaCacheRead(files[size_t(i)].c_str(), block.data(), int(block.size()), &size) &&
                image.FromBlock(block.data(), size) && image.Picture() > 0)
                ++read;
        }
    }
    if (read != n) state.SkipWithError(("read " + std::to_string(read) + " from the cache").c_str());
}

void BM_Thumbnails_Warm_PeerPixbuf(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<std::string>* photographs = setUp(state, n);
    if (!photographs) return;
    const auto& files = *photographs;
    for (auto _ : state)
        for (int i = 0; i < n; ++i) {
            GdkPixbuf* p = gdk_pixbuf_new_from_file(thumbOf(files[size_t(i)]).c_str(), nullptr);
            if (!p) return state.SkipWithError("no thumbnail of gdk-pixbuf-thumbnailer");
            benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(p));
            g_object_unref(p);
        }
    state.counters["goal"] = 1.0;
}

void Rows(benchmark::internal::Benchmark* b)
{
    b->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_Thumbnails_Cold)->Apply(Rows);
BENCHMARK(BM_Thumbnails_Cold_PeerVips)->Apply(Rows);
BENCHMARK(BM_Thumbnails_Cold_PeerPixbuf)->Apply(Rows);
BENCHMARK(BM_Thumbnails_Warm)->Apply(Rows);
BENCHMARK(BM_Thumbnails_Warm_PeerPixbuf)->Apply(Rows);

} // namespace
