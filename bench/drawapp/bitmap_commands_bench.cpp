// The drawing's bitmap commands against their peers.
// - Rasterize of the drawing of 10,000 objects at 300 dpi: the command's
//   cost, one render of the selection's area into a white 24-bit image of
//   its final size, beside inkscape exporting the same objects' SVG as a
//   300 dpi PNG (the peer also starts and writes its file).
// - A Gaussian blur of the 24-megapixel photograph through the plug-in
//   host's run (ordinal 106, its worker thread and the blend back), beside
//   the gmic program running the same filter file's command on the same
//   picture read from and written to PNM files.
// Wall time: both peers are programs, and the host runs its filter on a
// worker thread.
#include <benchmark/benchmark.h>

#include "drawing_10k.h"
#include "kv_test_scratch.h"

#include "kbl32c.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/color.h"
#include "kpi32.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t kDpi = 300;

// The setup runs as a chain on ok: after the first failure the later steps are skipped and ok
// stays false, which the render benchmark checks before it uses doc or area.
struct Drawing {
    Drawing()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv, so they are members that live as long as
        // it does. Their initializers have already run when this body starts.
        qt = new QApplication(argc, argv);
        ok = KmfInit(1, nullptr, nullptr) == 0 && (doc = drawing10k::NewDocument()) != nullptr;
        std::string svg;
        ok = ok && drawing10k::Builder(doc).Build(&svg);
        IMorSelection* selection = nullptr;
        // Everything is selected before the bounds are asked for, because that call walks selected
        // objects only.
        ok = ok && SUCCEEDED(doc->GetSelection(&selection)) && selection && SUCCEEDED(selection->SelectAll(1));
        if (selection) selection->Release();
        RECT b1{}, b2{};
        ok = ok && SUCCEEDED(doc->GetPageObjectsBounds(1, WALK_SELECTED_ONLY, &b2, &b1, &area));
        svgPath = KvTestScratch().string() + "/drawing.svg";
        // The unnamed stream is closed at the end of this statement, so the SVG is complete on
        // disk before another program opens it.
        std::ofstream(svgPath) << svg;
    }
    int argc = 1;
    char name[24] = "bitmap_commands_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    IMorDocument* doc = nullptr;
    RECT area{};
    std::string svgPath;
    bool ok = false;
};

Drawing& TheDrawing()
{
    // Built on first use and shared by both rasterize benchmarks, so setup stays outside their
    // timed loops. The object is never deleted, which keeps the QApplication from being torn down
    // during static destruction.
    static Drawing* d = new Drawing;
    return *d;
}

void BM_Rasterize300Dpi(benchmark::State& state)
{
    Drawing& d = TheDrawing();
    if (!d.ok) {
        state.SkipWithError("no drawing");
        return;
    }
    // The area has 25,400 units to the inch: a width of 254,000 gives 254,000 * 300 / 25,400 =
    // 3,000 pixels. The 64-bit cast comes before the subtraction and the product, and the absolute
    // value accepts edges in either order.
    const int64_t w = std::llabs(int64_t(d.area.right) - d.area.left) * kDpi / 25400;
    const int64_t h = std::llabs(int64_t(d.area.bottom) - d.area.top) * kDpi / 25400;
    const tagCOLORDATALITE paper{0, 0xFFFFFF, nullptr};
    for (auto _ : state) {
        // The image is one pixel larger each way than w and h, so that it contains the pixels at w
        // and h themselves: w = 3,000 gives columns 0 to 3,000.
        const short image = KBLCreateImage(int(w + 1), int(h + 1), 24);
        // Filling whole scan lines with 255 makes every pixel white, whatever padding the rows
        // carry.
        std::memset(KBLGetBits(image), 255, size_t(KBLGetScanBytes(image)) * size_t(h + 1));
        tagDEVICETYPE device{DEVKIND_BITMAP, 1, REDRAW_FULL, 0};
        RECT pixels{0, 0, LONG(w), LONG(h)};
        if (FAILED(d.doc->RenderToBitmaps(KBLGetBitmap(image), nullptr, &pixels, 1, &d.area, nullptr, nullptr, &device,
                                          0, 0, &paper, 0, FALSE)))
            state.SkipWithError("the render failed");
        KBLDeleteImage(image);
    }
    state.counters["pixels"] = double((w + 1) * (h + 1));
}
BENCHMARK(BM_Rasterize300Dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Rasterize300Dpi_PeerInkscape(benchmark::State& state)
{
    Drawing& d = TheDrawing();
    const std::string out = KvTestScratch().string() + "/drawing.png";
    const std::string command = "inkscape --export-type=png --export-dpi=300 --export-filename='" + out + "' '" +
                                d.svgPath + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("inkscape failed");
    state.counters["goal"] = 1.0;
}
BENCHMARK(BM_Rasterize300Dpi_PeerInkscape)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct Photo {
    Photo()
    {
        image = KBLLoadImage(nullptr, KV_BENCH_PHOTO, nullptr);
        // WritePpm reads three bytes per pixel, so any other depth is converted first. The
        // converted image replaces the loaded one, and a failed conversion leaves a handle that
        // fails the image > 0 tests below.
        if (image > 0 && KBLbpp(image) != 24) {
            const short converted = KBLColorConvert(image, 24, 0, 0, FALSE, 0, nullptr);
            KBLDeleteImage(image);
            image = converted;
        }
        ppm = KvTestScratch().string() + "/photo.ppm";
        if (image > 0) WritePpm();
        KPICreateHost(&host);
        char folder[1024] = "";
        KPIDefaultFolder(folder, sizeof folder);
        gmicFile = std::string(folder) + "/kavren.gmic";
        // The list is loaded before the filters are counted and searched by name; without it ok is
        // false and the search loop does not run.
        ok = image > 0 && host && KPILoadList(host, folder) == 0;
        UINT count = 0;
        KPICountFilters(host, &count);
        // A filter's command is its index added to kFirst: index 7 becomes 43507. Zero can
        // therefore mean that no filter of this name was found.
        for (UINT i = 0; ok && i < count; ++i)
            if (std::string(KPIFilterName(host, i, nullptr)) == "Gaussian Blur") command = kFirst + i;
        HMENU menu = ::CreatePopupMenu();
        // The menu is given the same first command as the search above, so the numbers handed to
        // KPIOpenFilter agree with it.
        KPIAppendMenu(host, menu, kFirst, kFirst + 1000);
        ok = ok && command != 0;
    }
    // The photograph as the peer reads it: binary PNM, rows top-down, RGB.
    void WritePpm() const
    {
        const int w = KBLWidth(image), h = KBLHeight(image), stride = KBLGetScanBytes(image);
        const auto* bits = static_cast<const unsigned char*>(KBLGetBits(image));
        std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        // The image stores its bottom row first, while PNM wants the top row first, so the rows
        // are walked from h - 1 down to 0.
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                // Rows are stepped by stride and not by w * 3, since a scan line may be padded at
                // its end.
                const unsigned char* p = bits + size_t(y) * size_t(stride) + size_t(x) * 3;
                // The bytes lie as blue, green, red and are written in reverse.
                data += {char(p[2]), char(p[1]), char(p[0])};
            }
        std::ofstream(ppm, std::ios::binary) << data;
    }
    static constexpr UINT kFirst = 43500;
    short image = 0;
    HKPIHOST host = nullptr;
    UINT command = 0;
    std::string ppm, gmicFile;
    bool ok = false;
};

Photo& ThePhoto()
{
    static Photo* p = new Photo;
    return *p;
}

void BM_Blur24Mpx(benchmark::State& state)
{
    Photo& p = ThePhoto();
    if (!p.ok) {
        state.SkipWithError("no photograph or no host");
        return;
    }
    // The right and bottom edges are inclusive: a picture 6,000 pixels wide has its right edge at
    // 5,999.
    const RECT whole{0, 0, KBLWidth(p.image) - 1, KBLHeight(p.image) - 1};
    for (auto _ : state) {
        HKPIFILTER filter = nullptr;
        // Filter and result start empty in each pass, so a failed open cannot leave the previous
        // pass's handles for the clean-up below.
        short result = 0;
        if (KPIOpenFilter(p.host, p.command, &filter) < 0 ||
            KPIRunFilter(filter, nullptr, p.image, &whole, 0, &result, nullptr) != 0)
            state.SkipWithError("the filter failed");
        KPICloseFilter(filter);
        // The result is a separate image from the photograph and is deleted in each pass, so that
        // the next pass blurs the same unchanged source.
        KBLDeleteImage(result);
    }
}
BENCHMARK(BM_Blur24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Blur24Mpx_PeerGmic(benchmark::State& state)
{
    Photo& p = ThePhoto();
    // The command file comes from the folder the host loaded its list from, and the picture is the
    // PNM copy written by the Photo constructor.
    const std::string command = "gmic -v - -m '" + p.gmicFile + "' '" + p.ppm + "' kv_blur 3 -o '" +
                                KvTestScratch().string() + "/blurred.ppm' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("gmic failed");
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_Blur24Mpx_PeerGmic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
