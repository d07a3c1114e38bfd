// A page of 1,000 styled objects painted through a draw context into a
// 1920 x 1080 24-bit image at full quality (4): three in five filled with a
// solid colour, two in five with a 64-step gradient (linear, radial, conic
// and square in turn), every second one outlined by a wide round-joined pen
// (4 to 10 px). Beside it QPainter (aliased, as the plain painter draws)
// paints the same flattened paths in solid colours with the same pens. The
// ratio of the two is the draw context's overhead; the goal is under 20 %.
// A third run paints the page with solid fills only, to show what the
// gradients cost; a fourth has QPainter fill the gradient objects with its
// own gradients (linear, radial and conical; radial for the square kind,
// which it lacks) over the same bounds, at the same centre and angle. Every
// case measures wall time: QPainter paints large fills on pool threads. With KV_BENCH_IMAGES set to a folder, each run leaves its
// last image there as a PPM, to compare builds byte for byte. Instruction
// counts, steady on a busy machine: valgrind --tool=callgrind with
// --toggle-collect='*CDrawContext::FillAndStrokeOutlines*' (and the context's
// other calls) and --toggle-collect='QPainter::drawPolygon*'.
#include <benchmark/benchmark.h>

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <random>
#include <vector>

#include "kbl32c.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/styles.h"
#include "kmf/render/mapper.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "style_table_document.h"
#include "win/com.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kObjects = 1000;
constexpr int kSteps = 64;
constexpr double kMicrometresPerPixel = 100.0; // the mapper below: 254 pixels per inch

enum class Fill { Solid, Linear, Radial, Conic, Square };

struct Shape {
    std::vector<tagFPOINT> points; // device pixels, closed implicitly
    COLORREF colour, colour2;
    Fill fill;
    int pen; // device pixels, 0 for none
};

// Convex polygons, stars and flattened ellipses of 10 to 90 px radius over
// the whole image.
const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> px(40, kWidth - 40), py(40, kHeight - 40), radius(10, 90),
            angle(0, 2 * M_PI);
        std::vector<Shape> out;
        for (int i = 0; i < kObjects; ++i) {
            const double cx = px(rng), cy = py(rng), r = radius(rng), turn = angle(rng);
            Shape s;
            switch (i % 3) {
            case 0: // convex polygon
            {
                std::vector<double> a;
                for (int k = 0; k < 3 + i % 7; ++k) a.push_back(angle(rng));
                std::sort(a.begin(), a.end());
                for (double t : a)
                    s.points.push_back(
                        {static_cast<float>(cx + r * std::cos(t)), static_cast<float>(cy + r * std::sin(t))});
                break;
            }
            case 1: // five-pointed star
                for (int k = 0; k < 10; ++k) {
                    const double t = turn + k * M_PI / 5, rr = k % 2 ? r * 0.45 : r;
                    s.points.push_back(
                        {static_cast<float>(cx + rr * std::cos(t)), static_cast<float>(cy + rr * std::sin(t))});
                }
                break;
            default: // ellipse, flattened into 48 points
                for (int k = 0; k < 48; ++k) {
                    const double t = k * 2 * M_PI / 48;
                    const double x = r * std::cos(t), y = 0.6 * r * std::sin(t);
                    s.points.push_back({static_cast<float>(cx + x * std::cos(turn) - y * std::sin(turn)),
                                        static_cast<float>(cy + x * std::sin(turn) + y * std::cos(turn))});
                }
                break;
            }
            s.colour = RGB(rng() % 256, rng() % 256, rng() % 256);
            s.colour2 = RGB(rng() % 256, rng() % 256, rng() % 256);
            const int kind = i % 5;
            s.fill = kind < 3 ? Fill::Solid : static_cast<Fill>(1 + (i / 5) % 4);
            s.pen = i % 2 == 0 ? 4 + static_cast<int>(rng() % 7) : 0;
            out.push_back(std::move(s));
        }
        return out;
    }();
    return shapes;
}

using Doc = kvbench::StyleTableDocument;
using kvbench::MakeStyle;

// The page as document outlines with their styles, ready to paint.
struct Page {
    IMorStyleTable* table = nullptr;
    Doc* doc = nullptr;
    CMapper* view = nullptr;
    std::vector<tagMEGAPPLINE*> outlines;
    std::vector<LONG> fills, solidFills, pens;

    Page()
    {
        KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                          reinterpret_cast<void**>(&table));
        doc = new Doc(table);
        static CSheetUnit sheet{25400, 0, 297000, 210000};
        view = new CMapper();
        const RECT client{0, 0, kWidth, kHeight};
        view->OInit(&sheet, nullptr, &client);
        view->ZoomSet(254, 1, 1);
        IMorMapper* m = view->GetMapperObject();
        const POINT probe[2] = {{0, 0}, {100000, 100000}};
        tagFPOINT at[2];
        m->MapPointsF(probe, at, 2, nullptr, nullptr, 0);
        const double scale = (at[1].x - at[0].x) / 100000.0;
        for (const Shape& s : Shapes()) {
            const int n = static_cast<int>(s.points.size()) + 1;
            auto* mppl = new tagMEGAPPLINE{new tagMEGAPLINE[1], 1};
            mppl->lpLines[0] = {new POINT[n], new INT[n], n, 1};
            for (int i = 0; i < n; ++i) {
                const tagFPOINT& p = s.points[i % s.points.size()];
                mppl->lpLines[0].lpPoints[i] = {static_cast<LONG>(std::lround((p.x - at[0].x) / scale)),
                                                static_cast<LONG>(std::lround((p.y - at[0].y) / scale))};
                mppl->lpLines[0].lpTypes[i] = i + 1 < n ? MPT_LINE : MPT_END;
            }
            outlines.push_back(mppl);
            std::vector<DWORD> solid(64, 0);
            stylePackSolidFill(solid.data(), 256, s.colour, STYLEREC_FILL, FALSE);
            solidFills.push_back(MakeStyle(table, CLSID_CFillStyle, solid));
            if (s.fill == Fill::Solid) {
                fills.push_back(solidFills.back());
            } else {
                static const INT kTypes[] = {0, FILL_LINEAR, FILL_RADIAL, FILL_CONIC, FILL_SQUARE};
                const tagFILLSTOP stops[2] = {{{0, s.colour, 0}, 0.0f}, {{0, s.colour2, 0}, 1.0f}};
                std::vector<DWORD> gradient(64, 0);
                stylePackGradientFill(gradient.data(), 256, kTypes[static_cast<int>(s.fill)], 0.4f, 0.6f, 0.5f, kSteps,
                                      2, stops, STYLEREC_FILL, FALSE);
                fills.push_back(MakeStyle(table, CLSID_CFillStyle, gradient));
            }
            std::vector<DWORD> pen(64, 0);
            stylePackPen(pen.data(), 256, kSolidPatternWord, kSolidPatternWord,
                         static_cast<INT>(s.pen * kMicrometresPerPixel), RGB(0, 0, 0), PENJOIN_ROUND, PENCAP_ROUND, 4,
                         0, 0.0f, 1.0f, -1, -1, 0);
            pens.push_back(s.pen ? MakeStyle(table, CLSID_CPenStyle, pen) : -1);
        }
    }
};

Page& ThePage()
{
    static Page page;
    return page;
}

// A bottom-up 24-bit image as a PPM (top row first, red first).
void SavePpm(short image, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    const int w = KBLWidth(image), h = KBLHeight(image), stride = KBLGetScanBytes(image);
    std::fprintf(out, "P6\n%d %d\n255\n", w, h);
    std::vector<BYTE> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        const BYTE* p = KBLGetBits(image) + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = p[3 * x + 2];
            row[3 * x + 1] = p[3 * x + 1];
            row[3 * x + 2] = p[3 * x];
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
}

void PaintPage(benchmark::State& state, bool gradients)
{
    Page& page = ThePage();
    const short image = KBLCreateImage(kWidth, kHeight, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(image));
    tagDEVICETYPE device{2, 1, 4, 0x20004};
    const std::vector<LONG>& fills = gradients ? page.fills : page.solidFills;
    for (auto _ : state) {
        IMorDrawContext* context = nullptr;
        KmfCreateDrawContext(&context, 0, dc, page.view->GetMapperObject(), page.doc, nullptr, &device, image, 0, 0);
        for (size_t i = 0; i < page.outlines.size(); ++i) {
            context->SetStyle(fills[i], 2, nullptr);
            context->SetStyle(page.pens[i], 1, nullptr);
            context->BeginPath();
            context->AddMegaline(page.outlines[i]);
            context->EndPath();
            context->FillAndStrokeOutlines();
        }
        context->Release();
        GdiFlush();
        benchmark::DoNotOptimize(KBLGetBits(image));
    }
    state.counters["objects"] = kObjects;
    if (const char* folder = std::getenv("KV_BENCH_IMAGES"))
        SavePpm(image, std::string(folder) + (gradients ? "/styled_objects.ppm" : "/solid_objects.ppm"));
    SelectObject(dc, old);
    DeleteDC(dc);
    KBLDeleteImage(image);
}

void BM_DrawContextStyledObjects(benchmark::State& state)
{
    PaintPage(state, true);
}

void BM_DrawContextSolidObjects(benchmark::State& state)
{
    PaintPage(state, false);
}

// QPainter's gradient over the shape's bounds for a gradient object, its
// solid colour for the others.
QBrush QtBrush(const Shape& s, const QPolygonF& polygon)
{
    const QColor a(GetRValue(s.colour), GetGValue(s.colour), GetBValue(s.colour));
    const QColor b(GetRValue(s.colour2), GetGValue(s.colour2), GetBValue(s.colour2));
    if (s.fill == Fill::Solid) return QBrush(a);
    const QRectF box = polygon.boundingRect();
    const QPointF centre(box.left() + 0.4 * box.width(), box.top() + 0.6 * box.height());
    const double radius = std::hypot(box.width(), box.height()) / 2;
    if (s.fill == Fill::Linear) {
        const QPointF along(std::cos(0.5) * box.width() / 2, -std::sin(0.5) * box.height() / 2);
        QLinearGradient g(box.center() - along, box.center() + along);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        return QBrush(g);
    }
    if (s.fill == Fill::Conic) {
        QConicalGradient g(centre, 0.5 * 180 / M_PI);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        return QBrush(g);
    }
    QRadialGradient g(centre, radius);
    g.setColorAt(0, b);
    g.setColorAt(1, a);
    return QBrush(g);
}

void QtPaint(benchmark::State& state, bool gradients)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    std::vector<QPolygonF> polygons;
    std::vector<QBrush> brushes;
    for (const Shape& s : Shapes()) {
        QPolygonF polygon;
        for (const tagFPOINT& pt : s.points) polygon << QPointF(pt.x, pt.y);
        polygons.push_back(polygon);
        brushes.push_back(gradients ? QtBrush(s, polygon)
                                    : QBrush(QColor(GetRValue(s.colour), GetGValue(s.colour), GetBValue(s.colour))));
    }
    for (auto _ : state) {
        QPainter p(&image);
        for (size_t i = 0; i < polygons.size(); ++i) {
            const Shape& s = Shapes()[i];
            p.setBrush(brushes[i]);
            if (s.pen)
                p.setPen(QPen(Qt::black, s.pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            else
                p.setPen(Qt::NoPen);
            p.drawPolygon(polygons[i]);
        }
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["objects"] = kObjects;
}

void BM_DrawContextStyledObjects_PeerQPainterSolid(benchmark::State& state)
{
    QtPaint(state, false);
    state.counters["goal"] = 1.2;
}

void BM_DrawContextStyledObjects_PeerQPainterGradients(benchmark::State& state)
{
    QtPaint(state, true);
    state.counters["goal"] = 1.0;
}

BENCHMARK(BM_DrawContextStyledObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawContextSolidObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawContextStyledObjects_PeerQPainterSolid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawContextStyledObjects_PeerQPainterGradients)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
