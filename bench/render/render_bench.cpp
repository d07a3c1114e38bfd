// A wide stroke (8 px, round joins and caps) of a 10,000-point zigzag path
// into a 2000 x 2000 32-bit memory DC, beside cairo_stroke on an image
// surface and QPainterPathStroker with an aliased fillPath; and the bounds
// mode beside cairo_stroke_extents.
// Every case measures wall time, as those with QPainter must: it paints
// large fills on pool threads.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kmf/render/mapper.h"
#include "kmf/render/stroker.h"
#include "win/gdi.h"
#include "win/dib.h"

namespace {

// Times the library's wide-line stroker, drawing and in its bounds mode, against cairo and Qt on
// the same path. The path is generated once and shared; the library cases wrap a copy of it in the
// pen and line records that ParaLine takes, while the peers walk the points with their own calls.
// Peer paths are rebuilt inside the timed loop, so their construction counts. The drawing cases
// paint over the former pass's result without clearing it.
constexpr int kSize = 2000;
constexpr int kPoints = 10000;
constexpr double kWidth = 8;

// A random walk of short steps that stays on the canvas: many joins at all
// angles, as a scribbled freehand line gives.
const std::vector<tagFPOINT>& Path()
{
    static const std::vector<tagFPOINT> path = [] {
        // The fixed seed gives the same path in each run, so timings can be compared.
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> turn(-2.0, 2.0);
        std::vector<tagFPOINT> p;
        double x = kSize / 2.0, y = kSize / 2.0, a = 0;
        for (int i = 0; i < kPoints; ++i) {
            // Stored before the step is taken, so the path starts at the centre, (1000, 1000).
            p.push_back(tagFPOINT{static_cast<float>(x), static_cast<float>(y)});
            a += turn(rng);
            x += 20 * std::cos(a);
            y += 20 * std::sin(a);
            // At a side the heading is mirrored: pi - a turns the cosine's sign, and -a on the
            // next line the sine's. The clamp then brings the point back, so x = 1960 becomes
            // 1950.
            if (x < 50 || x > kSize - 50) a = M_PI - a, x = std::clamp(x, 50.0, kSize - 50.0);
            if (y < 50 || y > kSize - 50) a = -a, y = std::clamp(y, 50.0, kSize - 50.0);
        }
        return p;
    }();
    return path;
}

// The records point into this object's own vectors and members, so a copy would still refer to the
// original; use it in place.
struct Stroke {
    tagMORPENSTYLEDATA pen{};
    tagPenStylePack pack{};
    std::vector<tagFPOINT> flat = Path();
    std::vector<INT> types = std::vector<INT>(Path().size(), 1);
    tagFMEGAPLINE line{};
    tagFMEGAPPLINE source{};
    tagFPOINT* head = nullptr;
    INT count = 0;
    FPPOLY poly{};
    Stroke()
    {
        // Despite its name, this field is given the record's size.
        pen.dwReserved0 = sizeof pen;
        pen.nJoin = PENJOIN_ROUND;
        pen.nCap = PENCAP_ROUND;
        pen.nMiter = 2;
        pen.nWidth = static_cast<int>(kWidth);
        pen.fNibProportion = 1.0f;
        pen.dwPattern[0] = pen.dwPattern[1] = kSolidPatternWord;
        pack = tagPenStylePack{&pen, nullptr, 0, nullptr, 0, 0};
        line = tagFMEGAPLINE{flat.data(), types.data(), static_cast<INT>(flat.size()), 0};
        source = tagFMEGAPPLINE{&line, 1};
        // poly describes the same points as source, by way of head and count, so all of these must
        // stay valid during the call.
        head = flat.data();
        count = static_cast<INT>(flat.size());
        poly = FPPOLY{&head, &count, 1};
    }
};

// Arg 1: through a view's mapper at a pixel per 100 micrometres, as a draw
// context strokes (the polygons under the null pen). Arg 0: without a
// mapper, where every polygon also gets a one-pixel outline.
void BM_ParaLineWideStroke(benchmark::State& state)
{
    HBITMAP bitmap = kvGdiCreateTopDownDib(nullptr, kSize, kSize, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    Stroke s;
    CSheetUnit sheet{25400, 0, 210000, 297000};
    CMapper* view = new CMapper();
    view->OInit(&sheet, nullptr, nullptr);
    // 25400 micrometres per inch over 254 pixels per inch gives 100 micrometres per pixel.
    view->ZoomSet(254, 1, 1);
    IMorMapper* mapper = nullptr;
    if (state.range(0)) {
        mapper = view->GetMapperObject();
        // The pen width is then in micrometres: 800 at 100 per pixel is again 8 pixels. The path's
        // points are passed unchanged.
        s.pen.nWidth = static_cast<int>(kWidth * 100);
    }
    for (auto _ : state) {
        ParaLine(dc, &s.pack, nullptr, s.poly, &s.source, mapper);
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    view->Release();
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}
BENCHMARK(BM_ParaLineWideStroke)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void CairoPath(cairo_t* cr)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, kWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const std::vector<tagFPOINT>& p = Path();
    cairo_move_to(cr, p[0].x, p[0].y);
    for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
}

void BM_ParaLineWideStroke_PeerCairo(benchmark::State& state)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.8, 0, 0);
    for (auto _ : state) {
        CairoPath(cr);
        // cairo_stroke clears the current path, which is why CairoPath runs again in each pass.
        cairo_stroke(cr);
        cairo_surface_flush(s);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["goal"] = 2.0;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_ParaLineWideStroke_PeerCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParaLineWideStroke_PeerQtStroker(benchmark::State& state)
{
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    const std::vector<tagFPOINT>& p = Path();
    for (auto _ : state) {
        QPainterPath path(QPointF(p[0].x, p[0].y));
        for (size_t i = 1; i < p.size(); ++i) path.lineTo(p[i].x, p[i].y);
        QPainterPathStroker stroker;
        stroker.setWidth(kWidth);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        // The stroke becomes an outline, which is then filled; both steps are timed.
        const QPainterPath outline = stroker.createStroke(path);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(outline, QColor(200, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ParaLineWideStroke_PeerQtStroker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParaLineBounds(benchmark::State& state)
{
    Stroke s;
    for (auto _ : state) {
        RECT r{0, 0, 0, 0};
        // With a null DC nothing is drawn, and the mapper argument carries the address of the RECT
        // instead of a mapper, hence the cast. The rectangle starts from zero in each pass.
        ParaLine(nullptr, &s.pack, nullptr, s.poly, &s.source, reinterpret_cast<IMorMapper*>(&r));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ParaLineBounds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParaLineBounds_PeerCairo(benchmark::State& state)
{
    // Nothing is painted on this surface; cairo needs one to create the context.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    for (auto _ : state) {
        CairoPath(cr);
        double x1, y1, x2, y2;
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
        // Unlike cairo_stroke, cairo_stroke_extents keeps the path. Without this call each pass
        // would add another 10,000 points to it.
        cairo_new_path(cr);
        benchmark::DoNotOptimize(x2);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_ParaLineBounds_PeerCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
