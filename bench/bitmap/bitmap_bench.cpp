// Previews and full decodes of a 6000 x 4000 photograph.
//
// The photograph is one of the desktop's background pictures (the Debian
// mate-backgrounds package) scaled by ImageMagick to 6000 x 4000 at quality
// 90, made into the build folder on the first run and kept there; the
// viewer's benchmark uses the same file.
//
// Previews of at most 512 pixels: the library's KBLLoadImagePreviewOffset
// against libvips' vips_thumbnail (and its vipsthumbnail program) and
// ImageMagick's MagickWand with the jpeg:size hint. Goals: at least as fast
// as libvips, three times as fast as ImageMagick.
//
// Beside them, libjpeg-turbo's 1/8 DCT-scaled decode alone: the floor that
// every preview of this file pays (its sequential entropy decoding).
//
// Full decodes: KBLLoadImage against libjpeg-turbo's tjDecompress2 (and the
// djpeg program). Goal: within 10 %. The library reuses the pixel block of
// the picture deleted before (same size), as the libjpeg-turbo run with a
// reused buffer (argument 1) does; argument 0 allocates anew each time and
// shows what first-touch of fresh memory costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <turbojpeg.h>
#include <vips/vips.h>
#include <wand/MagickWand.h>

#include "kbl32c.h"

namespace {

const char kSource[] = "/usr/share/backgrounds/mate/nature/LadyBird.jpg";

const std::string& Photo()
{
    static const std::string path = [] {
        const std::string p = std::string(KBL_BENCH_FOLDER) + "/photo-6000x4000.jpg";
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) {
            // Made under another name and renamed, so that a program running
            // beside this one never reads it half-written.
            const std::string part = p + "." + std::to_string(getpid());
            const std::string command = std::string("convert '") + kSource +
                                        "' -resize '6000x4000!' -quality 90 -sampling-factor 2x2 jpg:'" + part + "'";
            if (std::system(command.c_str()) != 0 || std::rename(part.c_str(), p.c_str()) != 0)
                std::fprintf(stderr, "could not make %s\n", p.c_str());
        }
        return p;
    }();
    return path;
}

std::vector<unsigned char> PhotoBytes()
{
    std::ifstream in(Photo(), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

void Preview_Kbl(benchmark::State& state)
{
    const std::string& path = Photo();
    for (auto _ : state) {
        const short image = KBLLoadImagePreviewOffset(nullptr, path.c_str(), 0, 512, 512, nullptr);
        if (!image) state.SkipWithError("no preview");
        benchmark::DoNotOptimize(KBLGetBits(image));
        KBLDeleteImage(image);
    }
}

void Preview_Vips(benchmark::State& state)
{
    const std::string& path = Photo();
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_thumbnail(path.c_str(), &out, 512, nullptr) != 0) state.SkipWithError("vips failed");
        size_t size = 0;
        void* pixels = vips_image_write_to_memory(out, &size); // the pixels, computed
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(out);
    }
}

void Preview_VipsThumbnailProgram(benchmark::State& state)
{
    const std::string command = "vipsthumbnail '" + Photo() + "' -s 512 -o " + KBL_BENCH_FOLDER + "/thumb.png";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
}

void Preview_MagickWand(benchmark::State& state)
{
    const std::string& path = Photo();
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        MagickSetOption(wand, "jpeg:size", "512x512");
        if (!MagickReadImage(wand, path.c_str())) state.SkipWithError("ImageMagick failed");
        const size_t w = MagickGetImageWidth(wand), h = MagickGetImageHeight(wand);
        const double s = std::min(512.0 / w, 512.0 / h);
        MagickThumbnailImage(wand, static_cast<size_t>(w * s + 0.5), static_cast<size_t>(h * s + 0.5));
        benchmark::DoNotOptimize(MagickGetImageWidth(wand));
        DestroyMagickWand(wand);
    }
}

// The floor of every preview: libjpeg-turbo's DCT-scaled decode (1/8 here)
// alone, without the resampling into the box.
void Preview_TurboJpegScaledDecodeOnly(benchmark::State& state)
{
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        std::vector<unsigned char> jpeg = PhotoBytes();
        int w = 0, h = 0, sub = 0, space = 0;
        tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space);
        const int sw = (w + 7) / 8, sh = (h + 7) / 8;
        std::vector<unsigned char> out(static_cast<size_t>(sw) * 3 * sh);
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), sw, 0, sh, TJPF_BGR, TJFLAG_FASTDCT) != 0)
            state.SkipWithError("tj failed");
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

void Decode_Kbl(benchmark::State& state)
{
    const std::string& path = Photo();
    for (auto _ : state) {
        const short image = KBLLoadImage(nullptr, path.c_str(), nullptr);
        if (!image) state.SkipWithError("no image");
        benchmark::DoNotOptimize(KBLGetBits(image));
        KBLDeleteImage(image);
    }
}

void Decode_TurboJpeg(benchmark::State& state)
{
    // The file's bytes are read each time as the library reads its file.
    const bool reuse = state.range(0) != 0;
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> kept;
    for (auto _ : state) {
        std::vector<unsigned char> jpeg = PhotoBytes();
        int w = 0, h = 0, sub = 0, space = 0;
        tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space);
        const size_t size = static_cast<size_t>(w) * 3 * h;
        if (kept.size() != size) kept.resize(size);
        unsigned char* out = reuse ? kept.data() : static_cast<unsigned char*>(std::malloc(size));
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out, w, 0, h, TJPF_BGR, 0) != 0)
            state.SkipWithError("tj failed");
        benchmark::DoNotOptimize(out);
        if (!reuse) std::free(out);
    }
    tjDestroy(tj);
}

void Decode_DjpegProgram(benchmark::State& state)
{
    const std::string command = "djpeg -bmp -outfile /dev/null '" + Photo() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
}

// The figures come from a few seconds of each case; the test run (make
// test, which sets KAVREN_TEST) runs each case once, as its
// --benchmark_min_time=0 asks: a case's own minimum time would override it.
void TwoSeconds(benchmark::internal::Benchmark* b)
{
    if (!std::getenv("KAVREN_TEST")) b->MinTime(2.0);
}
void ThreeSeconds(benchmark::internal::Benchmark* b)
{
    if (!std::getenv("KAVREN_TEST")) b->MinTime(3.0);
}

struct Setup {
    Setup()
    {
        VIPS_INIT("bitmap_bench");
        vips_cache_set_max(0); // every thumbnail is made anew, as ours are
        MagickWandGenesis();
    }
    ~Setup() { MagickWandTerminus(); }
} g_setup;

} // namespace

BENCHMARK(Preview_Kbl)->Unit(benchmark::kMillisecond)->Apply(TwoSeconds);
BENCHMARK(Preview_Vips)->Unit(benchmark::kMillisecond)->Apply(TwoSeconds);
BENCHMARK(Preview_VipsThumbnailProgram)->Unit(benchmark::kMillisecond)->Apply(TwoSeconds);
BENCHMARK(Preview_MagickWand)->Unit(benchmark::kMillisecond)->Apply(TwoSeconds);
BENCHMARK(Preview_TurboJpegScaledDecodeOnly)->Unit(benchmark::kMillisecond)->Apply(TwoSeconds);
BENCHMARK(Decode_Kbl)->Unit(benchmark::kMillisecond)->Apply(ThreeSeconds);
BENCHMARK(Decode_TurboJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(ThreeSeconds);
BENCHMARK(Decode_DjpegProgram)->Unit(benchmark::kMillisecond)->Apply(ThreeSeconds);
