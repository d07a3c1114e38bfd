// The gradient fills of a 1000 x 1000 24-bit DIB section with 256 bands,
// beside QPainter filling the same square with its linear, radial and conical
// gradients (it has none of the square, cross or contour kind). QPainter
// paints a large fill on pool threads: every case measures wall time.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstring>
#include <vector>

#include "kmf/render/fill.h"
#include "win/gdi.h"

namespace {

// Times the library's gradient fills against QPainter's on a square of equal size. The library
// cases run through one driver, which builds a GDI target, a fill record and a star outline before
// the timed loop, so that the loop holds the paint call and a flush. The record is a flat byte
// block that refers to its colour stops by offset, so it must stay in one piece while it is in
// use. The QPainter cases share a second driver and choose their gradient's geometry and colours
// to resemble the record's.
constexpr int kSize = 1000;
constexpr int kSteps = 256;

// A memory DC with a bitmap selected into it for the object's lifetime. The member initialisers
// run before the constructor body, so dc already exists when SelectObject uses it.
struct Target {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Target()
    {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = kSize;
        bmi.bmiHeader.biHeight = kSize;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(NULL_PEN));
    }
    ~Target()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so the former one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

std::vector<BYTE> Record(INT type, float angle)
{
    std::vector<BYTE> block(sizeof(tagMORFILLSTYLEDATA) + 2 * sizeof(tagFILLSTOP), 0);
    auto* f = reinterpret_cast<tagMORFILLSTYLEDATA*>(block.data());
    f->cbSize = static_cast<DWORD>(block.size());
    f->nType = type;
    f->gradient.nStops = 2;
    // A byte offset from the start of the block, not a pointer: the two stops lie directly behind
    // the header, where the memcpy below puts them.
    f->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
    f->gradient.fCenterX = f->gradient.fCenterY = 0.5f;
    f->gradient.fAngle = angle;
    f->gradient.nSteps = kSteps;
    const tagFILLSTOP stops[2] = {{{0, RGB(20, 40, 200), 0}, 0.0f}, {{0, RGB(250, 220, 10), 0}, 1.0f}};
    std::memcpy(block.data() + sizeof(tagMORFILLSTYLEDATA), stops, sizeof stops);
    return block;
}

using PainterFn = void (*)(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*, DWORD,
                           tagMEGAPPLINE*);

// The contour fill's shape: a star of 16 points around the square's middle.
std::vector<POINT> Star()
{
    std::vector<POINT> pts;
    for (int i = 0; i < 16; ++i) {
        // The radius alternates between 500 and 300. Point 0 is (1000, 500); point 1, at 22.5
        // degrees, is (777, 614) once the cast has cut off the fractions.
        const double t = i * 2 * M_PI / 16, r = (i % 2 ? 0.3 : 0.5) * kSize;
        pts.push_back({static_cast<LONG>(kSize / 2 + r * std::cos(t)), static_cast<LONG>(kSize / 2 + r * std::sin(t))});
    }
    // The first point is repeated to close the outline, which makes 17 points in all.
    pts.push_back(pts.front());
    return pts;
}

void Painter(benchmark::State& state, PainterFn paint, INT type, float angle)
{
    Target t;
    std::vector<BYTE> fill = Record(type, angle);
    RECT r{0, 0, kSize - 1, kSize - 1};
    std::vector<POINT> star = Star();
    INT count = static_cast<INT>(star.size());
    // Holds pointers to star's points and to count, so both must outlive the loop.
    MSPPOLY shape{star.data(), &count, 1};
    auto* data = reinterpret_cast<tagMORFILLSTYLEDATA*>(fill.data());
    for (auto _ : state) {
        paint(t.dc, nullptr, type == FILL_CONTOUR ? &shape : nullptr, data, &r, nullptr, 1, nullptr);
        // GDI may batch calls; the flush makes the drawing finish inside the pass that is timed.
        GdiFlush();
    }
}

void BM_LinearFill(benchmark::State& state)
{
    // Degrees to radians: 30 becomes about 0.5236.
    Painter(state, LinearFill, FILL_LINEAR, static_cast<float>(state.range(0)) * 0.017453292f);
}
BENCHMARK(BM_LinearFill)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadialFill(benchmark::State& state)
{
    Painter(state, RadialFill, FILL_RADIAL, 0.0f);
}
BENCHMARK(BM_RadialFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConicFill(benchmark::State& state)
{
    Painter(state, ConicFill, FILL_CONIC, 0.0f);
}
BENCHMARK(BM_ConicFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SquareFill(benchmark::State& state)
{
    Painter(state, SquareFill, FILL_SQUARE, 0.0f);
}
BENCHMARK(BM_SquareFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrossFill(benchmark::State& state)
{
    Painter(state, CrossFill, FILL_CROSS, 0.0f);
}
BENCHMARK(BM_CrossFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContourFill(benchmark::State& state)
{
    Painter(state, ContourFill, FILL_CONTOUR, 0.0f);
}
BENCHMARK(BM_ContourFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void QtFill(benchmark::State& state, const QGradient& g)
{
    QImage img(kSize, kSize, QImage::Format_RGB888);
    for (auto _ : state) {
        QPainter p(&img);
        p.fillRect(QRect(0, 0, kSize, kSize), QBrush(g));
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_LinearFill_PeerQPainter(benchmark::State& state)
{
    const double a = static_cast<double>(state.range(0)) * M_PI / 180.0;
    // The axis runs through the centre, with the sine's sign turned because y grows downwards. At
    // 0 degrees it goes from (0, 500) to (1000, 500), at 30 from about (67, 750) to (933, 250).
    QLinearGradient g(kSize / 2.0 - std::cos(a) * kSize / 2, kSize / 2.0 + std::sin(a) * kSize / 2,
                      kSize / 2.0 + std::cos(a) * kSize / 2, kSize / 2.0 - std::sin(a) * kSize / 2);
    g.setColorAt(0, QColor(20, 40, 200));
    g.setColorAt(1, QColor(250, 220, 10));
    QtFill(state, g);
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_LinearFill_PeerQPainter)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadialFill_PeerQPainter(benchmark::State& state)
{
    // A radius of 710 just exceeds the half diagonal of about 707, so the corners still lie within
    // the gradient.
    QRadialGradient g(kSize / 2.0, kSize / 2.0, kSize * 0.71);
    // Position 0 is the centre here and takes the colour that Record puts at position 1.
    g.setColorAt(0, QColor(250, 220, 10));
    g.setColorAt(1, QColor(20, 40, 200));
    QtFill(state, g);
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_RadialFill_PeerQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConicFill_PeerQPainter(benchmark::State& state)
{
    QConicalGradient g(kSize / 2.0, kSize / 2.0, 0.0);
    g.setColorAt(0, QColor(20, 40, 200));
    g.setColorAt(1, QColor(250, 220, 10));
    QtFill(state, g);
    state.counters["goal"] = 1.2;
}
BENCHMARK(BM_ConicFill_PeerQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
