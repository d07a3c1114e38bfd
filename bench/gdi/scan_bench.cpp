// Polygon scan conversion with many edges crossing each row, beside
// QPainter's aliased fill of the same path on a QImage of the same size and
// layout: a polygon of 100,000 edges whose vertices lie at random across the
// surface, and the outline of a dashed polyline, 100,000 dashes filled under
// the winding rule. Both fills run on the calling thread here, but QPainter
// may hand large fills to pool threads: wall time is measured.
#include "win/dib.h"
#include "win/gdi.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kEdges = 100000;
constexpr int kDashes = 100000;

// Integer polygons, as both sides take them.
struct Polygons {
    std::vector<POINT> points;
    std::vector<INT> counts;
};

Polygons RandomPolygon()
{
    std::mt19937 rng(1280800);
    std::uniform_int_distribution<LONG> x(0, kWidth - 1), y(0, kHeight - 1);
    Polygons p;
    for (int i = 0; i < kEdges; ++i) p.points.push_back(POINT{x(rng), y(rng)});
    p.counts.push_back(kEdges);
    return p;
}

// A polyline of long random strokes over the surface, stroked 2 pixels wide
// with dashes of 6 on and 2 off (flat ends), until it has kDashes dashes.
Polygons DashedOutline()
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight);
    constexpr double kPeriod = 8.0;
    QPainterPath line;
    QPointF at(x(rng), y(rng));
    line.moveTo(at);
    double length = 0;
    while (length < kDashes * kPeriod) {
        const QPointF to(x(rng), y(rng));
        length += std::hypot(to.x() - at.x(), to.y() - at.y());
        line.lineTo(to);
        at = to;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(2);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setDashPattern(QList<qreal>{3, 1});
    Polygons p;
    for (const QPolygonF& poly : stroker.createStroke(line).toSubpathPolygons()) {
        if (poly.size() < 3) continue;
        for (const QPointF& q : poly)
            p.points.push_back(POINT{static_cast<LONG>(std::lround(q.x())), static_cast<LONG>(std::lround(q.y()))});
        p.counts.push_back(static_cast<INT>(poly.size()));
    }
    return p;
}

QPainterPath PathOf(const Polygons& p, Qt::FillRule rule)
{
    QPainterPath path;
    path.setFillRule(rule);
    size_t at = 0;
    for (INT n : p.counts) {
        path.moveTo(p.points[at].x, p.points[at].y);
        for (INT i = 1; i < n; ++i) path.lineTo(p.points[at + i].x, p.points[at + i].y);
        path.closeSubpath();
        at += static_cast<size_t>(n);
    }
    return path;
}

const Polygons& Random()
{
    static const Polygons p = RandomPolygon();
    return p;
}
const Polygons& Dashes()
{
    static const Polygons p = DashedOutline();
    return p;
}

void Gdi(benchmark::State& state, const Polygons& p, INT mode)
{
    HBITMAP bitmap = kvGdiCreateTopDownDib(nullptr, kWidth, kHeight, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH brush = CreateSolidBrush(RGB(20, 90, 160));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    SetPolyFillMode(dc, mode);
    for (auto _ : state) {
        PolyPolygon(dc, p.points.data(), p.counts.data(), static_cast<INT>(p.counts.size()));
        GdiFlush();
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBitmap);
    DeleteObject(brush);
    DeleteObject(bitmap);
    DeleteDC(dc);
    state.counters["polygons"] = static_cast<double>(p.counts.size());
    state.counters["points"] = static_cast<double>(p.points.size());
}

void Painter(benchmark::State& state, const Polygons& p, Qt::FillRule rule)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QPainterPath path = PathOf(p, rule);
    const QColor colour(160, 90, 20);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(path, colour);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RandomPolygon_Gdi(benchmark::State& state)
{
    Gdi(state, Random(), ALTERNATE);
}
void BM_RandomPolygon_QPainter(benchmark::State& state)
{
    Painter(state, Random(), Qt::OddEvenFill);
}
void BM_DashedPolyline_Gdi(benchmark::State& state)
{
    Gdi(state, Dashes(), WINDING);
}
void BM_DashedPolyline_QPainter(benchmark::State& state)
{
    Painter(state, Dashes(), Qt::WindingFill);
}
BENCHMARK(BM_RandomPolygon_Gdi)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomPolygon_QPainter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashedPolyline_Gdi)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashedPolyline_QPainter)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
