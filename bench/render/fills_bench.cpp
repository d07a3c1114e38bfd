// Linear and radial gradient fills of a 1000 x 1000 24-bit DIB section with
// 256 bands, beside QPainter filling the same square with the same gradient.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstring>
#include <vector>

#include "kmf/render/fill.h"
#include "win/gdi.h"

namespace {

constexpr int kSize = 1000;
constexpr int kSteps = 256;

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
    f->gradient.dwStops = sizeof(tagMORFILLSTYLEDATA);
    f->gradient.fCenterX = f->gradient.fCenterY = 0.5f;
    f->gradient.fAngle = angle;
    f->gradient.nSteps = kSteps;
    const tagFILLSTOP stops[2] = {{{0, RGB(20, 40, 200), 0}, 0.0f}, {{0, RGB(250, 220, 10), 0}, 1.0f}};
    std::memcpy(block.data() + sizeof(tagMORFILLSTYLEDATA), stops, sizeof stops);
    return block;
}

void Painter(benchmark::State& state, INT type, float angle)
{
    Target t;
    std::vector<BYTE> fill = Record(type, angle);
    RECT r{0, 0, kSize - 1, kSize - 1};
    auto* data = reinterpret_cast<tagMORFILLSTYLEDATA*>(fill.data());
    for (auto _ : state) {
        if (type == FILL_LINEAR)
            LinearFill(t.dc, nullptr, nullptr, data, &r, nullptr, 1, nullptr);
        else
            RadialFill(t.dc, nullptr, nullptr, data, &r, nullptr, 1, nullptr);
        GdiFlush();
    }
}

void BM_LinearFill(benchmark::State& state)
{
    Painter(state, FILL_LINEAR, static_cast<float>(state.range(0)) * 0.017453292f);
}
BENCHMARK(BM_LinearFill)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_RadialFill(benchmark::State& state)
{
    Painter(state, FILL_RADIAL, 0.0f);
}
BENCHMARK(BM_RadialFill)->Unit(benchmark::kMillisecond);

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

void BM_QPainterLinear(benchmark::State& state)
{
    const double a = static_cast<double>(state.range(0)) * M_PI / 180.0;
    QLinearGradient g(kSize / 2.0 - std::cos(a) * kSize / 2, kSize / 2.0 + std::sin(a) * kSize / 2,
                      kSize / 2.0 + std::cos(a) * kSize / 2, kSize / 2.0 - std::sin(a) * kSize / 2);
    g.setColorAt(0, QColor(20, 40, 200));
    g.setColorAt(1, QColor(250, 220, 10));
    QtFill(state, g);
}
BENCHMARK(BM_QPainterLinear)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_QPainterRadial(benchmark::State& state)
{
    QRadialGradient g(kSize / 2.0, kSize / 2.0, kSize * 0.71);
    g.setColorAt(0, QColor(250, 220, 10));
    g.setColorAt(1, QColor(20, 40, 200));
    QtFill(state, g);
}
BENCHMARK(BM_QPainterRadial)->Unit(benchmark::kMillisecond);

} // namespace
