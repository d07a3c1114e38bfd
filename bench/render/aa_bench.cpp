// A page of 200 filled objects (random convex polygons, solid colours, a
// quarter of them with a wide pen) painted through a draw context into a
// 1000 x 1000 24-bit image: with the 4 x 4 anti-aliased painter (quality 6),
// with the plain painter (quality 4), and beside QPainter drawing the same
// polygons antialiased.
// Every case measures wall time, as those with QPainter must: it paints
// large fills on pool threads.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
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

// Paints one fixed set of shapes by two routes. Shapes() generates the polygons in device pixels;
// Page converts them to document units and registers their styles in a style table, and
// PaintPage() sends the result through a draw context at the quality it is given. The QPainter
// case draws straight from Shapes(), so both routes cover the same pixels apart from rounding.
// Shapes and page are statics built on first use and shared by later runs.
constexpr int kSize = 1000;
constexpr int kObjects = 200;

struct Shape {
    std::vector<tagFPOINT> points; // device pixels
    COLORREF colour;
    // Whether the shape also gets a black outline.
    bool pen;
};

const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = [] {
        // The fixed seed gives the same shapes on every run, which keeps results comparable.
        std::mt19937 rng(7);
        // Centres stay 60 pixels from the edges and radii below 55, so no corner or outline is
        // clipped by the image.
        std::uniform_real_distribution<double> place(60, kSize - 60), radius(10, 55), angle(0, 2 * M_PI);
        std::vector<Shape> out;
        for (int i = 0; i < kObjects; ++i) {
            const double cx = place(rng), cy = place(rng);
            std::vector<double> a;
            // Three to eight corners, depending on i.
            for (int k = 0; k < 3 + i % 6; ++k) a.push_back(angle(rng));
            // Sorted by angle, the corners are joined in turn around the centre instead of in
            // random order.
            std::sort(a.begin(), a.end());
            Shape s;
            for (double t : a) {
                const double r = radius(rng);
                s.points.push_back(
                    {static_cast<float>(cx + r * std::cos(t)), static_cast<float>(cy + r * std::sin(t))});
            }
            s.colour = RGB(rng() % 256, rng() % 256, rng() % 256);
            s.pen = i % 4 == 0;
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
    // Both run parallel to outlines: entry i belongs to outline i, and a pen of -1 means no
    // outline is drawn.
    std::vector<LONG> fills, pens;

    Page()
    {
        KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                          reinterpret_cast<void**>(&table));
        doc = new Doc(table);
        // Static, so that the address given to the mapper stays good after the constructor
        // returns.
        static CSheetUnit sheet{25400, 0, 210000, 297000};
        view = new CMapper();
        const RECT client{0, 0, kSize, kSize};
        view->OInit(&sheet, nullptr, &client);
        view->ZoomSet(254, 1, 1);
        IMorMapper* m = view->GetMapperObject();
        // Two mapped points reveal the mapper's offset and scale: at[0] is where the document's
        // origin lands, and the x distance divided by 100000 is the number of pixels per document
        // unit. The scale from x is used for y as well.
        const POINT probe[2] = {{0, 0}, {100000, 100000}};
        tagFPOINT at[2];
        m->MapPointsF(probe, at, 2, nullptr, nullptr, 0);
        const double scale = (at[1].x - at[0].x) / 100000.0;
        for (const Shape& s : Shapes()) {
            // One point more than there are corners, because the outline is closed by repeating
            // the first: a triangle gets n = 4 and takes corners 0, 1, 2, 0.
            const int n = static_cast<int>(s.points.size()) + 1;
            auto* mppl = new tagMEGAPPLINE{new tagMEGAPLINE[1], 1};
            mppl->lpLines[0] = {new POINT[n], new INT[n], n, 1};
            for (int i = 0; i < n; ++i) {
                const tagFPOINT& p = s.points[i % s.points.size()];
                // The mapping in reverse, from pixels to document units. With a scale of 0.01 and
                // the origin at 0, a corner at pixel 500 would become 50000.
                mppl->lpLines[0].lpPoints[i] = {static_cast<LONG>(std::lround((p.x - at[0].x) / scale)),
                                                static_cast<LONG>(std::lround((p.y - at[0].y) / scale))};
                // Only the closing point is marked as the end; for a triangle the types are three
                // lines and one end.
                mppl->lpLines[0].lpTypes[i] = i + 1 < n ? MPT_LINE : MPT_END;
            }
            outlines.push_back(mppl);
            // 64 DWORDs are the 256 bytes passed to the packing call as the record's size.
            std::vector<DWORD> fill(64, 0);
            stylePackSolidFill(fill.data(), 256, s.colour, STYLEREC_FILL, FALSE);
            fills.push_back(MakeStyle(table, CLSID_CFillStyle, fill));
            std::vector<DWORD> pen(64, 0);
            stylePackPen(pen.data(), 256, kSolidPatternWord, kSolidPatternWord, 400, RGB(0, 0, 0), PENJOIN_ROUND,
                         PENCAP_ROUND, 4, 0, 0.0f, 1.0f, -1, -1, 0);
            // The -1 is pushed for shapes without a pen too, so that the indexes stay in step with
            // fills.
            pens.push_back(s.pen ? MakeStyle(table, CLSID_CPenStyle, pen) : -1);
        }
    }
};

Page& ThePage()
{
    static Page page;
    return page;
}

void PaintPage(benchmark::State& state, DWORD quality)
{
    // Fetched before the loop, so building the page is never timed.
    Page& page = ThePage();
    const short image = KBLCreateImage(kSize, kSize, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    // With the image's own bitmap selected, the device context and the image handle refer to the
    // same pixels.
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(image));
    tagDEVICETYPE device{2, 1, quality, 0x20004};
    for (auto _ : state) {
        IMorDrawContext* context = nullptr;
        // Created and released in every pass, so the cost of setting up a context is part of the
        // result, as the QPainter set-up is on the other side.
        KmfCreateDrawContext(&context, 0, dc, page.view->GetMapperObject(), page.doc, nullptr, &device, image, 0, 0);
        for (size_t i = 0; i < page.outlines.size(); ++i) {
            // The second argument selects the kind of style: 2 goes with the fills, 1 with the
            // pens.
            context->SetStyle(page.fills[i], 2, nullptr);
            context->SetStyle(page.pens[i], 1, nullptr);
            context->BeginPath();
            context->AddMegaline(page.outlines[i]);
            context->EndPath();
            // Needs the finished path, so it follows EndPath(), and the styles must be set before
            // it.
            context->FillAndStrokeOutlines();
        }
        context->Release();
        benchmark::DoNotOptimize(KBLGetBits(image));
    }
    // A bitmap must not be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteDC(dc);
    KBLDeleteImage(image);
}

void BM_DrawContextAntialiased(benchmark::State& state)
{
    PaintPage(state, 6);
}

void BM_DrawContextPlain(benchmark::State& state)
{
    PaintPage(state, 4);
}

void BM_QPainterAntialiased(benchmark::State& state)
{
    // 24 bits a pixel, like the image in PaintPage().
    QImage image(kSize, kSize, QImage::Format_RGB888);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Shape& s : Shapes()) {
            QPolygonF polygon;
            for (const tagFPOINT& pt : s.points) polygon << QPointF(pt.x, pt.y);
            p.setBrush(QColor(GetRValue(s.colour), GetGValue(s.colour), GetBValue(s.colour)));
            if (s.pen)
                p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            else
                p.setPen(Qt::NoPen);
            // drawPolygon() closes the shape itself, so the first corner is not repeated here as
            // it is in Page.
            p.drawPolygon(polygon);
        }
        // Ends the painting before the pixels are touched, so all of it falls inside the timed
        // pass.
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
}

BENCHMARK(BM_DrawContextAntialiased)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawContextPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QPainterAntialiased)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
