// Batch conversion of photographs (JPEG, 2 to 12 megapixels, made once by
// make-photos.sh into the inputs folder: bench_inputs.h) as the browser's
// conversion dialog runs it for each file: the bitmap library's load, the
// depth the target format takes (24-bit PNG as it is; GIF reduced to 8 bits
// by the adaptive palette, dithered) and the library's save. Beside it
// ImageMagick's MagickWand (read, write as "png24:" and as "gif:", which
// quantizes to 256 colours itself) and libvips (sequential load, pngsave,
// gifsave). Each iteration converts the whole batch into a fresh folder.
// All three are held to one thread (MagickWand's and libvips' own thread
// pools set to 1), as the dialog converts on its one thread. The rows with
// 2 photographs are the quick run of `make test`; the goal is the
// 200-photograph rows: no slower than MagickWand.
#include <benchmark/benchmark.h>

#include <wand/MagickWand.h>
#include <vips/vips.h>

#include "bench_inputs.h"
#include "dialogs/convert_dialog.h"
#include "kbl32c.h"

#include "mfc/app.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class BenchApp : public CWinApp {
public:
    BenchApp() : CWinApp("ConvertBench") {}
};

// The libraries set up once, each on one thread.
void start()
{
    static bool once = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kme-convertbench-XXXXXX";
        if (const char* d = ::mkdtemp(folder)) {
            static std::string made = d;
            ::setenv("KAVREN_REGISTRY", (made + "/registry.db").c_str(), 1);
            std::atexit([] { std::filesystem::remove_all(made); });
        }
        static int argc = 1;
        static char program[] = "convertbench";
        static char* argv[] = {program, nullptr};
        new QApplication(argc, argv);
        new BenchApp;
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        VIPS_INIT("convert_bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)once;
}

const std::vector<std::string>& photos(int count)
{
    const std::vector<std::string>& made = benchinputs::Photos(count);
    start();
    return made;
}

enum Target { kPng24 = 0, kGif8 = 1 };

// A new folder of this run's own (runs side by side never share one).
std::string outFolder(const char* who)
{
    std::string pattern = (fs::temp_directory_path() / ("kv-convert-bench-" + std::string(who) + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string stem(const std::string& path)
{
    return fs::path(path).stem().string();
}

// Bytes written, for the reader of the figures.
void report(benchmark::State& state, const std::string& folder, size_t files)
{
    uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) bytes += e.file_size();
    state.counters["files"] = double(files);
    state.counters["MB_written"] = double(bytes) / 1e6;
    fs::remove_all(folder);
}

void BM_Convert(benchmark::State& state)
{
    const std::vector<std::string>& all = photos(int(state.range(0)));
    if (int(all.size()) < state.range(0)) {
        state.SkipWithError("no photographs (make-photos.sh)");
        return;
    }
    const bool gif = state.range(1) == kGif8;
    const int code = KBLGetFormatFileExt(gif ? ".gif" : ".png");
    const char* extension = gif ? ".gif" : ".png";
    std::string folder;
    size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder = outFolder("browser");
        written = 0;
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i) {
            const short picture = KBLLoadImage(nullptr, all[size_t(i)].c_str(), nullptr);
            if (!picture) continue;
            const int saved = kme::SaveConverted(picture, code, 0, 75, folder + "/" + stem(all[size_t(i)]) + extension);
            KBLDeleteImage(picture);
            if (saved != 4) ++written;
        }
    }
    if (written != size_t(state.range(0))) state.SkipWithError("not every photograph was converted");
    report(state, folder, written);
}

void BM_Convert_PeerMagickWand(benchmark::State& state)
{
    const std::vector<std::string>& all = photos(int(state.range(0)));
    if (int(all.size()) < state.range(0)) {
        state.SkipWithError("no photographs (make-photos.sh)");
        return;
    }
    const bool gif = state.range(1) == kGif8;
    std::string folder;
    size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder = outFolder("magick");
        written = 0;
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i) {
            MagickWand* wand = NewMagickWand();
            if (MagickReadImage(wand, all[size_t(i)].c_str()) == MagickTrue) {
                const std::string out =
                    (gif ? "gif:" : "png24:") + folder + "/" + stem(all[size_t(i)]) + (gif ? ".gif" : ".png");
                if (MagickWriteImage(wand, out.c_str()) == MagickTrue) ++written;
            }
            DestroyMagickWand(wand);
        }
    }
    if (written != size_t(state.range(0))) state.SkipWithError("not every photograph was converted");
    report(state, folder, written);
    state.counters["goal"] = 1.0;
}

void BM_Convert_PeerVips(benchmark::State& state)
{
    const std::vector<std::string>& all = photos(int(state.range(0)));
    if (int(all.size()) < state.range(0)) {
        state.SkipWithError("no photographs (make-photos.sh)");
        return;
    }
    const bool gif = state.range(1) == kGif8;
    std::string folder;
    size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder = outFolder("vips");
        written = 0;
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i) {
            VipsImage* image =
                vips_image_new_from_file(all[size_t(i)].c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            if (!image) continue;
            const std::string out = folder + "/" + stem(all[size_t(i)]) + (gif ? ".gif" : ".png");
            const int failed =
                gif ? vips_gifsave(image, out.c_str(), nullptr) : vips_pngsave(image, out.c_str(), nullptr);
            if (failed == 0) ++written;
            g_object_unref(image);
        }
    }
    if (written != size_t(state.range(0))) state.SkipWithError("not every photograph was converted");
    report(state, folder, written);
}

// Photographs, then the target (0 PNG 24 bits, 1 GIF 8 bits). Each batch
// size runs the three side by side before the next, larger one: a run
// stopped for its time still has whole pairs of the sizes it reached.
const int kRegistered = [] {
    const std::pair<const char*, void (*)(benchmark::State&)> rows[] = {
        {"BM_Convert", BM_Convert},
        {"BM_Convert_PeerMagickWand", BM_Convert_PeerMagickWand},
        {"BM_Convert_PeerVips", BM_Convert_PeerVips}};
    for (int count : {2, 10, 200})
        for (const auto& [name, row] : rows) {
            auto* b = benchmark::RegisterBenchmark(name, row);
            for (int target : {kPng24, kGif8}) b->Args({count, target});
            b->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
        }
    return 0;
}();

} // namespace
