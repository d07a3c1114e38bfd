// The page renderer on a page of 1,000 objects (a hundred of each kind:
// rectangle, ellipse, star, polygon, curve, bitmap, table, text, group and
// blend, in 10 mm cells) into a 1600 x 1000 bitmap, a Windows metafile, an
// enhanced metafile and a PDF printer; beside QPainter drawing the same
// shapes (the object kinds' own outline generators, mapped the same way)
// into a QImage and a QPdfWriter. With KV_BENCH_FILES set to a folder, the
// last PDF of each is left there, to compare what the two write.
// Every case measures wall time, as those with QPainter must: it paints
// large fills on pool threads.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "every_kind_page.h"
#include "kmf/document/kw_doc.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/render/mapper.h"
#include "kmf/render/page.h"
#include "kmf/render/print.h"
#include "win/metafile.h"
#include "win/printer.h"

namespace {

// Times the rendering of one generated page to a bitmap, two kinds of metafile and a PDF, and
// QPainter's drawing of a like page. The document is built once, on first use, and shared by the
// cases. For QPainter the same grid is walked again and each object's outline is mapped to bitmap
// pixels and kept as a list of paths, which both peers replay; the PDF peer scales that list up to
// its page. The grid constants drive both sides, so a change to the layout on one side must be
// repeated on the other. Lengths in the document are in micrometres.
constexpr LONG kCell = 10000;
constexpr int kColumns = 40;
// Rounds of the ten kinds: 100 rounds give 1,000 objects, which fill 25 rows of 40 columns.
constexpr int kRepeat = 100;
constexpr int kW = 1600, kH = 1000;

std::string Temp(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// The output file moved to KV_BENCH_FILES when set, else removed.
void Done(const std::string& path)
{
    // With an error_code the file calls report a failure through ec instead of throwing, so a
    // failed move or delete does not end the run.
    std::error_code ec;
    if (const char* folder = std::getenv("KV_BENCH_FILES"))
        std::filesystem::rename(path, std::filesystem::path(folder) / std::filesystem::path(path).filename(), ec);
    else
        std::filesystem::remove(path, ec);
}

// The document under test. The renderers take model, which is obtained from doc, so doc has to
// stay alive as long as model is used.
struct Page {
    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;
    RECT page{};
    Page()
    {
        KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                          reinterpret_cast<void**>(&doc));
        // Half a cell is added to the grid each way: 40 columns give 405000 and 25 rows give
        // 255000, a page of 405 x 255 mm.
        const SIZE size{kColumns * kCell + kCell / 2, (10 * kRepeat / kColumns) * kCell + kCell / 2};
        doc->CreateModel(1, TRUE, FALSE, nullptr, &size);
        model = KmfGetKWDocFromIUnknownNR(doc);
        // Read back from the model once it has been created, so that the objects, the renderers
        // and the QPainter shapes all work from the same rectangle.
        page = model->GetPageRect();
        IMorVirtualLayers* layers = nullptr;
        // If the interface can't be had, the step is skipped and the page is built without it. A
        // successful call hands over a reference, which the Release below gives back.
        if (SUCCEEDED(doc->GetVirtualLayers(&layers)) && layers) {
            const int code = LAYERPARAM_PRINTABLE;
            LONG_PTR yes = 1;
            layers->LayerParams(TRUE, 0, &code, &yes, 1);
            layers->Release();
        }
        // The styles are made before the objects are placed. Cell size, columns and repeats are
        // the values that the loop in Shapes uses too, which keeps the two pictures alike.
        every_kind::Builder build(doc, 1);
        build.MakeStyles();
        build.Page(page, kCell, kColumns, kRepeat);
    }
};

// Printers and PDF writers need the GUI application; made once, first.
void NeedApplication()
{
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the application itself and not locals that end with the call.
    static int argc = 1;
    static char name[] = "page_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

Page& ThePage()
{
    // Must come before the page is built. As function statics are destroyed in reverse order of
    // construction, the application also outlives the page.
    NeedApplication();
    static Page page;
    return page;
}

void BM_RenderPageToBitmap(benchmark::State& state)
{
    Page& p = ThePage();
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, with the top row first in memory. The image
    // size may stay 0 for an uncompressed bitmap.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The right and bottom values are the last pixel's, 1599 and 999. Shapes maps with the same
    // rectangle, so its paths land where this case draws.
    const RECT client{0, 0, kW - 1, kH - 1};
    for (auto _ : state) {
        // Made anew in each pass, so that no pass starts with anything a former one left in the
        // record.
        tagDEVICETYPE type{DEVKIND_BITMAP, 1, 4, 0};
        renderDocumentToBitmaps(p.model, nullptr, bitmap, nullptr, &client, 1, &p.page, nullptr, nullptr, &type, 0,
                                PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr);
        // Completes batched GDI drawing before the pass ends, so its cost is counted here.
        GdiFlush();
        benchmark::DoNotOptimize(bits);
    }
    DeleteObject(bitmap);
}

void BM_RenderPageToWmf(benchmark::State& state)
{
    Page& p = ThePage();
    for (auto _ : state) {
        tagDEVICETYPE type{DEVKIND_WMF, 1, 4, 0};
        HMETAFILE wmf = nullptr;
        renderDocumentToMetafile(p.model, &wmf, 1, &p.page, nullptr, nullptr, &type, 0, PAGEWALK_ALL_LAYERS, 0, nullptr,
                                 nullptr, nullptr);
        // With no buffer the call just returns the size in bytes. Each pass overwrites the
        // counter, so the last one's size is reported.
        state.counters["bytes"] = GetMetaFileBitsEx(wmf, 0, nullptr);
        // A pass receives a metafile of its own; without the delete, handles would pile up with
        // the iterations.
        DeleteMetaFile(wmf);
    }
}

void BM_RenderPageToEmf(benchmark::State& state)
{
    Page& p = ThePage();
    for (auto _ : state) {
        tagDEVICETYPE type{DEVKIND_EMF, 1, 4, 0};
        HENHMETAFILE emf = nullptr;
        renderDocumentToEnhMetafile(p.model, &emf, 1, &p.page, nullptr, nullptr, &type, 0, PAGEWALK_ALL_LAYERS, 0,
                                    nullptr, nullptr);
        // As for the WMF, a null buffer asks for the size alone.
        state.counters["bytes"] = GetEnhMetaFileBits(emf, 0, nullptr);
        DeleteEnhMetaFile(emf);
    }
}

void BM_RenderPageToPdf(benchmark::State& state)
{
    Page& p = ThePage();
    const std::string path = Temp("kv_page_bench.pdf");
    // Micrometres to millimetres: 405 and 255 for this page.
    const double mmW = (p.page.right - p.page.left) / 1000.0, mmH = (p.page.bottom - p.page.top) / 1000.0;
    KVPRINTERPAGE paper{mmW, mmH, 0, 0, 0, 0, 150, 150};
    for (auto _ : state) {
        // The DC is created and deleted within the pass, so opening and finishing the PDF are part
        // of the time. The same path is used again in each pass, and the last file remains.
        HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
        tagDEVICETYPE type{DEVKIND_PRINTER, 1, 4, 0};
        tagPRINTOPTIONS options{};
        options.nScale = 100;
        options.nFirstPage = options.nLastPage = 1;
        renderPrintDocument(p.model, dc, &type, &options, "bench", nullptr, nullptr);
        DeleteDC(dc);
    }
    // Read after the last DC is gone and before Done moves or removes the file. This overload
    // throws if the file is missing.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    Done(path);
}

// The same shapes for QPainter, in device units of the bitmap benchmark.
struct Shapes {
    // One drawing step. Paint tests image, then text, then pen, and treats whatever is left as a
    // filled path; box matters to the first two alone, path to the others.
    struct Item {
        QPainterPath path;
        QColor brush;
        qreal pen = 0; // stroke width, 0 for none
        bool text = false, image = false;
        QRectF box;
    };
    static Item Filled(QPainterPath path, QColor colour)
    {
        Item item;
        item.path = std::move(path);
        item.brush = colour;
        return item;
    }
    // In painting order: later items cover earlier ones, which matters for the overlapping steps
    // of the blend.
    std::vector<Item> items;
    QImage picture;

    Shapes()
    {
        // Also creates the application, which drawing text with QPainter needs.
        Page& p = ThePage();
        const RECT client{0, 0, kW - 1, kH - 1};
        // Built from the same client and page rectangles as the bitmap case, so the paths come out
        // in that bitmap's pixels.
        CMapper* view = makeDocumentMapper(p.model, &client, &p.page);
        IMorMapper* m = view->GetMapperObject();
        auto map = [&](const POINT& d) {
            tagFPOINT f{};
            m->MapPointsF(&d, &f, 1, nullptr, nullptr, 0);
            return QPointF(f.x, f.y);
        };
        // Turns an outline into a QPainterPath and takes over the outline, which is destroyed
        // before the return; callers must not use it afterwards. A null outline gives an empty
        // path.
        auto toPath = [&](tagMEGAPPLINE* mppl) {
            QPainterPath path;
            if (!mppl) return path;
            for (int l = 0; l < mppl->nLines; ++l) {
                const tagMEGAPLINE& line = mppl->lpLines[l];
                for (int i = 0; i < line.nPoints;) {
                    // A segment's kind is stored with the point it starts from, hence the test of
                    // i - 1. With four points and the first marked MPT_BEZIER, i = 1 passes the
                    // test 3 < 4, one cubic takes points 1 to 3 and i becomes 4. If fewer than
                    // three points remain, a straight line is drawn, so nothing is read past the
                    // end.
                    if (i == 0) {
                        path.moveTo(map(line.lpPoints[0]));
                        ++i;
                    } else if (line.lpTypes[i - 1] == MPT_BEZIER && i + 2 < line.nPoints) {
                        // A cubic from the point before: two controls, then its end.
                        path.cubicTo(map(line.lpPoints[i]), map(line.lpPoints[i + 1]), map(line.lpPoints[i + 2]));
                        i += 3;
                    } else {
                        path.lineTo(map(line.lpPoints[i]));
                        ++i;
                    }
                }
                if (line.bClosed) path.closeSubpath();
            }
            DestroyMegaPPLine(mppl);
            return path;
        };
        // Clockwise on the screen from the top left, the order in which the outline generators
        // below are given their corners.
        auto corners = [](const RECT& b, POINT(&c)[4]) {
            c[0] = {b.left, b.top}, c[1] = {b.right, b.top}, c[2] = {b.right, b.bottom}, c[3] = {b.left, b.bottom};
        };
        auto rect = [&](const RECT& b, QColor colour) {
            POINT c[4];
            corners(b, c);
            items.push_back(
                Filled(toPath(CreateMegaPPLineAsRectangle(&c[0], &c[1], &c[2], &c[3], RECTCORNER_SHARP, 0)), colour));
        };
        auto ellipse = [&](const RECT& b, QColor colour) {
            POINT c[4];
            corners(b, c);
            items.push_back(Filled(toPath(CreateMegaPPLineAsCircle(&c[0], &c[1], &c[2], &c[3], 0, 0, 0)), colour));
        };
        auto star = [&](const RECT& b, QColor colour, const std::vector<tagFPOINT>& profile, unsigned arms) {
            POINT c[4];
            corners(b, c);
            // Copied because the profile is const while the line record takes plain pointers. The
            // copies live until the generator has returned.
            std::vector<tagFPOINT> pts = profile;
            std::vector<INT> types(pts.size(), MPT_LINE);
            // The last point carries the end mark instead of a segment kind; this needs a profile
            // with at least one point.
            types.back() = MPT_END;
            const tagFMEGAPLINE line{pts.data(), types.data(), static_cast<INT>(pts.size()), 0};
            items.push_back(Filled(toPath(CreateMegaPPLineAsStar(&c[0], &c[1], &c[2], &c[3], &line, arms)), colour));
        };
        const QColor red(220, 0, 0), blue(0, 0, 200), green(0, 160, 0);
        picture = QImage(8, 6, QImage::Format_RGB888);
        // A row is 8 * 3 = 24 bytes, a multiple of four, so QImage adds no padding and one flat
        // loop reaches all 144 bytes. The cast wraps the values: i = 37 gives 259, stored as 3.
        for (int i = 0; i < 8 * 6 * 3; ++i) picture.bits()[i] = static_cast<uchar>(i * 7);
        int index = 0;
        for (int k = 0; k < kRepeat; ++k)
            for (int kind = 0; kind < 10; ++kind, ++index) {
                // An object fills the lower right three quarters of its cell. Index 41 is column
                // 1, row 1: it starts 12500 from the page's left edge and, being 7500 wide, ends
                // at 20000, the cell's edge.
                const LONG left = p.page.left + kCell / 4 + (index % kColumns) * kCell;
                const LONG top = p.page.top + kCell / 4 + (index / kColumns) * kCell;
                const LONG s = kCell * 3 / 4;
                const RECT box{left, top, left + s, top + s};
                // The upper left and lower right quarters of the box, each 3750 wide; the group
                // and the blend use both.
                const RECT half{left, top, left + s / 2, top + s / 2};
                const RECT lower{left + s / 2, top + s / 2, left + s, top + s};
                switch (kind) {
                case 0: rect(box, red); break;
                case 1: ellipse(box, blue); break;
                case 2: star(box, green, {{0.0f, 1.0f}, {0.5f, 0.45f}, {1.0f, 1.0f}}, 5); break;
                // The polygon comes from the star helper as well: its profile stays at 1.0 where
                // the star's dips to 0.45.
                case 3: star(box, red, {{0.0f, 1.0f}, {1.0f, 1.0f}}, 6); break;
                case 4: {
                    QPainterPath path(map({left, top}));
                    path.lineTo(map({left + s / 3, top + s}));
                    path.lineTo(map({left + 2 * s / 3, top}));
                    path.lineTo(map({left + s, top + s}));
                    // The brush colour is left invalid, since Paint uses no brush for an item that
                    // has a pen.
                    Item item = Filled(path, QColor());
                    // A width of 1 mm in pixels. Taking the difference of two mapped points
                    // cancels the mapper's offset.
                    item.pen = map({1000, 0}).x() - map({0, 0}).x();
                    items.push_back(item);
                    break;
                }
                case 5: {
                    Item item;
                    item.image = true;
                    item.box = QRectF(map({box.left, box.top}), map({box.right, box.bottom}));
                    items.push_back(item);
                    break;
                }
                // Two rows of three cells in alternating colours. Multiplying before dividing
                // makes neighbours share an edge and the last cell end exactly at s.
                case 6:
                    for (int r = 0; r < 2; ++r)
                        for (int c = 0; c < 3; ++c)
                            rect(RECT{left + c * s / 3, top + r * s / 2, left + (c + 1) * s / 3, top + (r + 1) * s / 2},
                                 (r + c) % 2 ? blue : green);
                    break;
                case 7: {
                    Item item;
                    item.text = true;
                    item.box = QRectF(map({left, top}), map({left + s, top + s / 3}));
                    items.push_back(item);
                    break;
                }
                case 8:
                    rect(half, blue);
                    ellipse(lower, red);
                    break;
                case 9:
                    // Five rectangles from half to lower, both ends included, going from red to
                    // blue. For i = 1 the shift is 3750 / 4 = 937 and the colour (165, 0, 50).
                    for (int i = 0; i <= 4; ++i) {
                        const LONG dx = (lower.left - half.left) * i / 4, dy = (lower.top - half.top) * i / 4;
                        rect(RECT{half.left + dx, half.top + dy, half.right + dx, half.bottom + dy},
                             QColor(220 * (4 - i) / 4, 0, 200 * i / 4));
                    }
                    break;
                }
            }
        // The paths already hold pixel coordinates, so the mapper is no longer needed; map must
        // not be called after this.
        view->Release();
    }

    void Paint(QPainter& p) const
    {
        QFont font("DejaVu Sans");
        font.setPixelSize(8);
        p.setFont(font);
        // The painter keeps its pen and brush from item to item, so the text and path branches set
        // what they depend on.
        for (const Item& item : items) {
            if (item.image) {
                p.drawImage(item.box, picture);
            } else if (item.text) {
                p.setPen(QColor(0, 0, 200));
                p.drawText(item.box, Qt::AlignLeft | Qt::AlignTop, "Kavren");
            } else if (item.pen > 0) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(Qt::black, item.pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPath(item.path);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(item.brush);
                p.drawPath(item.path);
            }
        }
    }
};

// Built at the first call, which the peers make ahead of their loops, so mapping the outlines is
// not timed.
const Shapes& TheShapes()
{
    static Shapes shapes;
    return shapes;
}

void BM_RenderPageToBitmap_PeerQPainter(benchmark::State& state)
{
    const Shapes& shapes = TheShapes();
    QImage image(kW, kH, QImage::Format_RGB888);
    for (auto _ : state) {
        // Inside the loop, so clearing the image is part of the measured time.
        image.fill(Qt::white);
        QPainter p(&image);
        shapes.Paint(p);
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
}

void BM_RenderPageToPdf_PeerQPdfWriter(benchmark::State& state)
{
    const Shapes& shapes = TheShapes();
    const QString path = QString::fromStdString(Temp("kv_page_bench_qt.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setResolution(150);
        // Just a lookup by now: building the shapes has already built the page.
        Page& page = ThePage();
        writer.setPageSize(
            QPageSize(QSizeF((page.page.right - page.page.left) / 1000.0, (page.page.bottom - page.page.top) / 1000.0),
                      QPageSize::Millimeter));
        // With no margins, width() below covers the whole page, as the scale requires.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        // The shapes are in bitmap pixels: scale them onto the page.
        const double scale = writer.width() / static_cast<double>(kW);
        p.scale(scale, scale);
        shapes.Paint(p);
        p.end();
    }
    // The writer ends with each pass, so the file is complete when its size is taken.
    state.counters["bytes"] = static_cast<double>(QFile(path).size());
    state.counters["goal"] = 1.2;
    Done(path.toStdString());
}

BENCHMARK(BM_RenderPageToBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPageToWmf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPageToEmf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPageToBitmap_PeerQPainter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPageToPdf_PeerQPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
