// Previews and full decodes of a 6000 x 4000 photograph, and the size of
// the GIF files the library writes of few-colour pictures.
//
// The photograph is twelve of the desktop's background photographs at their
// own resolution side by side (bench/make-photo.sh, made by the build); the
// viewer's benchmark reads the same file. libvips decodes on worker threads
// and some peers run as programs, so every row measures wall time (run the
// program pinned to one core, as bench/run-all.py does).
//
// Previews of at most 512 pixels: the library's KBLLoadImagePreviewOffset
// against libvips' vips_thumbnail (goal: as fast), its vipsthumbnail
// program, ImageMagick's MagickWand with the jpeg:size hint (goal: three
// times as fast), and libjpeg-turbo's 1/8 DCT-scaled decode alone: the floor
// that every preview of this file pays (its sequential entropy decoding).
//
// Full decodes: KBLLoadImage against libjpeg-turbo's tjDecompress2 (goal:
// within 10 %) and the djpeg program. The library reuses the pixel block of
// the picture deleted before (same size), as the libjpeg-turbo peer with a
// reused buffer does; the peer with a fresh buffer shows what first-touch of
// new memory costs. The peers read the file as a program does: its size,
// one buffer, one fread.
//
// GIF: drawn pictures of the desktop's backgrounds reduced by the library to
// a few colours (an 8-bit picture whose palette has 256 entries, as the
// library's conversions give), saved as GIF; the files' bytes beside
// gifsicle -O3's rewrite of the same files (the same pixels). Goal: at most
// 5 % larger.
//
// GIF frames: the screens of a 200-frame 320 x 240 animation (a sprite
// moving over a gradient, each frame its own small rectangle, every other
// one restored to the background), opened and composed frame by frame in
// order as the animation player shows them, against ImageMagick reading the
// file and coalescing it (MagickCoalesceImages). Goal: at most as long.
//
// Peer rows are named <row>_Peer<Name> (see bench/README.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <turbojpeg.h>
#include <vips/vips.h>
#include <wand/MagickWand.h>

#include "kbl32c.h"

extern char** environ;

namespace {

const std::string kPhoto = KBL_BENCH_PHOTO;

// The whole file in a buffer of its size, read with one fread.
struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
};

FileBytes ReadWhole(const std::string& path)
{
    FileBytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0) {
        b.data.reset(new unsigned char[static_cast<size_t>(st.st_size)]);
        b.size = std::fread(b.data.get(), 1, static_cast<size_t>(st.st_size), f);
    }
    std::fclose(f);
    return b;
}

// Runs a program (found on PATH) to its end; true when it exits with 0.
bool Run(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long FileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A scratch folder of this run for the files the rows write.
const std::string& Scratch()
{
    static const std::string dir = [] {
        char templ[] = "/tmp/kbl-bench-XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void Preview_Kbl(benchmark::State& state)
{
    for (auto _ : state) {
        const short image = KBLLoadImagePreviewOffset(nullptr, kPhoto.c_str(), 0, 512, 512, nullptr);
        if (!image) state.SkipWithError("no preview");
        benchmark::DoNotOptimize(KBLGetBits(image));
        KBLDeleteImage(image);
    }
}

void Preview_Kbl_PeerVips(benchmark::State& state)
{
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_thumbnail(kPhoto.c_str(), &out, 512, nullptr) != 0) state.SkipWithError("vips failed");
        size_t size = 0;
        void* pixels = vips_image_write_to_memory(out, &size); // the pixels, computed
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(out);
    }
    state.counters["goal"] = 1.0;
}

void Preview_Kbl_PeerVipsThumbnailProgram(benchmark::State& state)
{
    const std::string out = Scratch() + "/thumb.png";
    for (auto _ : state)
        if (!Run({"vipsthumbnail", kPhoto, "-s", "512", "-o", out})) state.SkipWithError("vipsthumbnail failed");
}

void Preview_Kbl_PeerMagickWand(benchmark::State& state)
{
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        MagickSetOption(wand, "jpeg:size", "512x512");
        if (!MagickReadImage(wand, kPhoto.c_str())) state.SkipWithError("ImageMagick failed");
        const size_t w = MagickGetImageWidth(wand), h = MagickGetImageHeight(wand);
        const double s = std::min(512.0 / w, 512.0 / h);
        MagickThumbnailImage(wand, static_cast<size_t>(w * s + 0.5), static_cast<size_t>(h * s + 0.5));
        benchmark::DoNotOptimize(MagickGetImageWidth(wand));
        DestroyMagickWand(wand);
    }
    state.counters["goal"] = 1.0 / 3;
}

// The floor of every preview: libjpeg-turbo's DCT-scaled decode (1/8 here)
// alone, without the resampling into the box.
void Preview_Kbl_PeerTurboJpegScaledDecodeOnly(benchmark::State& state)
{
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        const FileBytes jpeg = ReadWhole(kPhoto);
        int w = 0, h = 0, sub = 0, space = 0;
        tjDecompressHeader3(tj, jpeg.data.get(), jpeg.size, &w, &h, &sub, &space);
        const int sw = (w + 7) / 8, sh = (h + 7) / 8;
        std::vector<unsigned char> out(static_cast<size_t>(sw) * 3 * sh);
        if (tjDecompress2(tj, jpeg.data.get(), jpeg.size, out.data(), sw, 0, sh, TJPF_BGR, TJFLAG_FASTDCT) != 0)
            state.SkipWithError("tj failed");
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
}

void Decode_Kbl(benchmark::State& state)
{
    for (auto _ : state) {
        const short image = KBLLoadImage(nullptr, kPhoto.c_str(), nullptr);
        if (!image) state.SkipWithError("no image");
        benchmark::DoNotOptimize(KBLGetBits(image));
        KBLDeleteImage(image);
    }
}

// libjpeg-turbo's decode of the file read each time, as the library reads
// its file, into a buffer kept from the time before or allocated anew.
void TurboJpegDecode(benchmark::State& state, bool reuse)
{
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> kept;
    for (auto _ : state) {
        const FileBytes jpeg = ReadWhole(kPhoto);
        int w = 0, h = 0, sub = 0, space = 0;
        tjDecompressHeader3(tj, jpeg.data.get(), jpeg.size, &w, &h, &sub, &space);
        const size_t size = static_cast<size_t>(w) * 3 * h;
        if (kept.size() != size) kept.resize(size);
        unsigned char* out = reuse ? kept.data() : static_cast<unsigned char*>(std::malloc(size));
        if (tjDecompress2(tj, jpeg.data.get(), jpeg.size, out, w, 0, h, TJPF_BGR, 0) != 0)
            state.SkipWithError("tj failed");
        benchmark::DoNotOptimize(out);
        if (!reuse) std::free(out);
    }
    tjDestroy(tj);
}

void Decode_Kbl_PeerTurboJpeg(benchmark::State& state)
{
    TurboJpegDecode(state, true);
    state.counters["goal"] = 1.1;
}

void Decode_Kbl_PeerTurboJpegFreshBuffer(benchmark::State& state)
{
    TurboJpegDecode(state, false);
}

void Decode_Kbl_PeerDjpegProgram(benchmark::State& state)
{
    for (auto _ : state)
        if (!Run({"djpeg", "-bmp", "-outfile", "/dev/null", kPhoto})) state.SkipWithError("djpeg failed");
}

// Drawn pictures (the desktop's drawn backgrounds; one with transparent
// parts).
const char* const kDrawings[] = {
    "/usr/share/backgrounds/mate/desktop/Float-into-MATE.png",
    "/usr/share/backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png",
    "/usr/share/backgrounds/mate/desktop/Ubuntu-Mate-Warm-no-logo.png",
    "/usr/share/backgrounds/mate/abstract/Arc-Colors-Transparent-Wallpaper.png",
};

// The drawings, resampled to `width` pixels across (0: at their own size),
// reduced to `colours` colours (median cut, no dithering) in 8-bit pictures,
// their transparency kept.
std::vector<short> FewColourPictures(int colours, int width)
{
    std::vector<short> out;
    for (const char* path : kDrawings) {
        short source = KBLLoadImage(nullptr, path, nullptr);
        if (source && width > 0) {
            const short sized = KBLNewSizeImage(source, width, KBLHeight(source) * width / KBLWidth(source), nullptr);
            KBLDeleteImage(source);
            source = sized;
        }
        if (!source) continue;
        const short picture = KBLCreateImage(KBLWidth(source), KBLHeight(source), 8);
        const short mask = KBLIsImageTransparent(source) ? KBLGetImageTransparentImageEx(source) : 0;
        if (picture && KBLFineColorConvert(picture, source, mask, 256, KBL_DITHER_NONE, colours, nullptr))
            out.push_back(picture);
        else if (picture)
            KBLDeleteImage(picture);
        KBLDeleteImage(source);
    }
    return out;
}

// Gif_FewColours/<colours>/<width>: the frames of an animation (640 pixels
// across) and the drawings at their own size (0).
void Gif_FewColours(benchmark::State& state)
{
    const int colours = static_cast<int>(state.range(0)), width = static_cast<int>(state.range(1));
    const std::vector<short> pictures = FewColourPictures(colours, width);
    if (pictures.size() != std::size(kDrawings)) return state.SkipWithError("the drawings are missing");
    std::vector<std::string> paths;
    for (size_t i = 0; i < pictures.size(); ++i)
        paths.push_back(Scratch() + "/few" + std::to_string(colours) + "-" + std::to_string(i) + ".gif");
    for (auto _ : state)
        for (size_t i = 0; i < pictures.size(); ++i)
            if (!KBLSaveImage(pictures[i], paths[i].c_str(), KBL_FORMAT_GIF, KBL_SAVE_LZW, 0, nullptr))
                state.SkipWithError("not saved");
    long long bytes = 0, peerBytes = 0;
    for (const std::string& path : paths) {
        const std::string peer = path + ".O3.gif";
        if (!Run({"gifsicle", "-O3", "-o", peer, path})) return state.SkipWithError("gifsicle failed");
        bytes += FileSize(path);
        peerBytes += FileSize(peer);
        std::remove(peer.c_str());
        std::remove(path.c_str());
    }
    for (const short picture : pictures) KBLDeleteImage(picture);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peer_bytes"] = static_cast<double>(peerBytes);
    state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(peerBytes);
    state.counters["goal"] = 1.05;
}

const std::string& SpriteGif()
{
    static const std::string path = [] {
        const std::string made = Scratch() + "/sprite.gif";
        std::vector<std::string> args = {"convert", "-size", "320x240", "gradient:navy-white"};
        for (int i = 0; i < 199; ++i) {
            const int x = (i * 7) % 280, y = (i * 5) % 200;
            args.insert(args.end(), {"-delay", "4", "-dispose", i % 2 ? "background" : "none", "(", "-size", "40x40",
                                     "xc:red", "-repage", "+" + std::to_string(x) + "+" + std::to_string(y), ")"});
        }
        args.insert(args.end(), {"-loop", "0", made});
        return Run(args) ? made : std::string();
    }();
    return path;
}

void GifFrames_Kbl(benchmark::State& state)
{
    if (SpriteGif().empty()) return state.SkipWithError("convert failed");
    for (auto _ : state) {
        KBLGIFSCREEN screen{};
        const int gif = KBLGifOpen(SpriteGif().c_str(), &screen);
        if (!gif || screen.frames != 200) return state.SkipWithError("not read");
        for (int i = 0; i < screen.frames; ++i) KBLDeleteImage(KBLGifComposeFrame(gif, i));
        KBLGifClose(gif);
    }
}

void GifFrames_Kbl_PeerMagickCoalesce(benchmark::State& state)
{
    if (SpriteGif().empty()) return state.SkipWithError("convert failed");
    for (auto _ : state) {
        MagickWand* wand = NewMagickWand();
        if (!MagickReadImage(wand, SpriteGif().c_str())) state.SkipWithError("ImageMagick failed");
        MagickWand* screens = MagickCoalesceImages(wand);
        benchmark::DoNotOptimize(MagickGetNumberImages(screens));
        DestroyMagickWand(screens);
        DestroyMagickWand(wand);
    }
    state.counters["goal"] = 1.0;
}

// The figures come from a few seconds of each case; the test run (make
// test, which sets KAVREN_TEST) runs each case once, as its
// --benchmark_min_time=0 asks: a case's own minimum time would override it.
void TwoSeconds(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!std::getenv("KAVREN_TEST")) b->MinTime(2.0);
}
void ThreeSeconds(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!std::getenv("KAVREN_TEST")) b->MinTime(3.0);
}

struct Setup {
    Setup()
    {
        VIPS_INIT("bitmap_bench");
        vips_cache_set_max(0); // every thumbnail is made anew, as ours are
        MagickWandGenesis();
    }
    ~Setup()
    {
        MagickWandTerminus();
        rmdir(Scratch().c_str());
    }
} g_setup;

} // namespace

BENCHMARK(Preview_Kbl)->Apply(TwoSeconds);
BENCHMARK(Preview_Kbl_PeerVips)->Apply(TwoSeconds);
BENCHMARK(Preview_Kbl_PeerVipsThumbnailProgram)->Apply(TwoSeconds);
BENCHMARK(Preview_Kbl_PeerMagickWand)->Apply(TwoSeconds);
BENCHMARK(Preview_Kbl_PeerTurboJpegScaledDecodeOnly)->Apply(TwoSeconds);
BENCHMARK(Decode_Kbl)->Apply(ThreeSeconds);
BENCHMARK(Decode_Kbl_PeerTurboJpeg)->Apply(ThreeSeconds);
BENCHMARK(Decode_Kbl_PeerTurboJpegFreshBuffer)->Apply(ThreeSeconds);
BENCHMARK(Decode_Kbl_PeerDjpegProgram)->Apply(ThreeSeconds);
BENCHMARK(GifFrames_Kbl)->Apply(TwoSeconds);
BENCHMARK(GifFrames_Kbl_PeerMagickCoalesce)->Apply(TwoSeconds);
BENCHMARK(Gif_FewColours)->ArgsProduct({{2, 4, 16}, {640, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
