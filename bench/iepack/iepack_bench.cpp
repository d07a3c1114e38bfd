// Translation throughput: a page of 10,000 mixed records (pens and brushes,
// lines, polygons, rectangles, ellipses, text, clips, saved states and a
// bitmap now and then) as the core's page rendering writes it, translated
// into PDF and DXF in memory; and region frames.
#include "translate_internal.h"

#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Records a picture through a metafile device context and returns its bytes behind a placeable
// header.
std::vector<uint8_t> MixedPicture(int records)
{
    HDC dc = CreateMetaFileA(nullptr);
    // The mapping mode is set first because GDI ignores a window extent in the fixed modes.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 32000, 22600, nullptr);
    SetBkMode(dc, TRANSPARENT);
    LOGFONTA lf{};
    // A negative height asks GDI for the height of the characters and not of the cell.
    lf.lfHeight = -400;
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, 16, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // A row is 16 * 3 = 48 bytes, already a multiple of 4, so the bitmap's rows need no padding.
    std::vector<uint8_t> pixels(16 * 16 * 3, 0x80);
    unsigned seed = 12345;
    // The fixed seed repeats the same sequence on each run. The shift drops the low bits, which
    // have short periods in a generator of this kind.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    int written = 0;
    // The loop is bounded by the tally in written and not by i. The tally is checked once per
    // group, which adds 7 or 9, so it can pass the target by up to 8. RecordCount gives the number
    // the benchmark reports.
    for (int i = 0; written < records; ++i) {
        const int x = static_cast<int>(next() % 30000), y = static_cast<int>(next() % 20000);
        HPEN pen = CreatePen(PS_SOLID, static_cast<int>(next() % 60), RGB(next() % 256, next() % 256, 0));
        HBRUSH brush = CreateSolidBrush(RGB(0, next() % 256, next() % 256));
        HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
        written += 4; // create, select, create, select
        switch (i % 8) {
        case 0: {
            const POINT pts[5] = {
                {x, y}, {x + 900, y + 100}, {x + 800, y + 900}, {x + 100, y + 700}, {x + 400, y + 300}};
            Polygon(dc, pts, 5);
            break;
        }
        case 1: Rectangle(dc, x, y, x + 1200, y + 800); break;
        case 2: Ellipse(dc, x, y, x + 1500, y + 1000); break;
        case 3: {
            POINT pts[12];
            for (int k = 0; k < 12; ++k) pts[k] = {x + 150 * k, y + (k % 2) * 300};
            Polyline(dc, pts, 12);
            break;
        }
        case 4: TextOutA(dc, x, y, "Record text 123", 15); break;
        case 5:
            // The saved state confines the clip to this one shape; -1 restores the state saved
            // last. The rounded rectangle starts 200 units outside the clip, so the clip does cut
            // it.
            SaveDC(dc);
            IntersectClipRect(dc, x, y, x + 2000, y + 2000);
            RoundRect(dc, x - 200, y - 200, x + 1800, y + 1500, 300, 300);
            RestoreDC(dc, -1);
            written += 2;
            break;
        case 6: MoveToEx(dc, x, y, nullptr), LineTo(dc, x + 2000, y + 500); break;
        case 7:
            // Of the values that reach this case, one in eight draws the bitmap: i = 7, 71, 135.
            // The others draw a small rectangle.
            if (i % 64 == 7)
                StretchDIBits(dc, x, y, 1600, 1600, 0, 0, 16, 16, pixels.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
            else
                Rectangle(dc, x, y, x + 300, y + 300);
            break;
        }
        ++written;
        // The old objects are selected back first, since GDI objects should not be deleted while a
        // device context holds them.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        written += 2; // the deletions
    }
    HMETAFILE mf = CloseMetaFile(dc);
    // The font was never deselected, so it is deleted only after the device context has been
    // closed.
    DeleteObject(font);
    // The call without a buffer returns the size, and the second call fills the bytes.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    kvmeta::PlaceableHeader h;
    h.right = 32000;
    h.bottom = 22600;
    // At 6350 units per inch the width is 32000 / 6350 = 5.04 inches, which is the 128 mm.
    h.unitsPerInch = 12700 / 2; // 128 x 90 mm
    std::vector<uint8_t> file(kvmeta::PlaceableHeader::kSize);
    h.write(file.data());
    file.insert(file.end(), bits.begin(), bits.end());
    return file;
}

// Reads the finished file from the start and counts until the reader yields no further record.
size_t RecordCount(const std::vector<uint8_t>& file)
{
    kvmeta::Reader r(file.data(), file.size());
    kvmeta::Record rec;
    size_t n = 0;
    while (r.next(rec)) ++n;
    return n;
}

void Translate(benchmark::State& state, iepack::TargetFormat format)
{
    // Built once, before the timed loop, and shared by the PDF and DXF rows, so both translate the
    // same bytes.
    static const std::vector<uint8_t> file = MixedPicture(10000);
    size_t bytes = 0;
    for (auto _ : state) {
        // A new output for each iteration keeps the results from piling up; its construction and
        // release are timed too.
        iepack::StringOutput out;
        if (iepack::translateBits(file.data(), file.size(), format, out) != S_OK) state.SkipWithError("failed");
        bytes = out.bytes.size();
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.counters["records"] = static_cast<double>(RecordCount(file));
    state.counters["output_bytes"] = static_cast<double>(bytes);
    // Makes the reported rate records per second and not pictures per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(RecordCount(file)));
}

void BM_TranslateToPdf(benchmark::State& state)
{
    Translate(state, iepack::TargetFormat::Pdf);
}
void BM_TranslateToDxf(benchmark::State& state)
{
    Translate(state, iepack::TargetFormat::Dxf);
}
BENCHMARK(BM_TranslateToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateToDxf)->Unit(benchmark::kMillisecond);

// Region frames: an elliptic region of some 200 bands framed 20 times (the
// frame is the region less the region shrunk by the border).
std::vector<uint8_t> FramedRegions()
{
    HDC dc = CreateMetaFileA(nullptr);
    HRGN rgn = CreateEllipticRgn(0, 0, 3000, 200);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    // The border is 3 to 6 wide and 3 to 5 high, and the combinations repeat after 12 frames: i =
    // 5 gives 4 by 5.
    for (int i = 0; i < 20; ++i) FrameRgn(dc, rgn, brush, 3 + i % 4, 3 + i % 3);
    HMETAFILE mf = CloseMetaFile(dc);
    DeleteObject(brush);
    DeleteObject(rgn);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    // These are the bare metafile bits, without the placeable header that MixedPicture puts in
    // front.
    return bits;
}

void BM_FrameRegionsToDxf(benchmark::State& state)
{
    static const std::vector<uint8_t> file = FramedRegions();
    for (auto _ : state) {
        iepack::StringOutput out;
        if (iepack::translateBits(file.data(), file.size(), iepack::TargetFormat::Dxf, out) != S_OK)
            state.SkipWithError("failed");
        benchmark::DoNotOptimize(out.bytes.data());
    }
    // The 20 must equal the number of frames drawn in FramedRegions, so that the rate is in
    // frames.
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FrameRegionsToDxf)->Unit(benchmark::kMillisecond);

} // namespace
