// Printing into PDF printer DCs, read back by pdftotext and pdftoppm
// (poppler-utils), and the printer marks on a memory DC.
#include "kmf/render/print.h"
#include "canvas.h"
#include "kv_test_scratch.h"

#include "kmf/document/doc_page.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/render/page.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/library.h"
#include "kmf/render/mapper.h"
#include "every_kind_page.h"
#include "patch_object.h"
#include "win/com.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using render_test::g_draws;
using render_test::PatchObject;

std::string run(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string temp(const char* name)
{
    return (KvTestScratch() / name).string();
}

int pageCount(const std::string& pdf)
{
    const std::string info = run("pdfinfo '" + pdf + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The words of the PDF's text, in reading order.
std::vector<std::string> words(const std::string& pdf)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : run("pdftotext -raw '" + pdf + "' -")) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '\f') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// The colour at a point of one page, rendered by pdftoppm at 100 dpi.
COLORREF pdfPixel(const std::string& pdf, int page, int x, int y)
{
    const std::string base = pdf + ".page";
    run("pdftoppm -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + pdf + "' '" +
        base + "' 2>&1");
    std::ifstream in(base + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    in >> magic >> w >> h >> maxv;
    in.get();
    std::vector<unsigned char> rgb(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    fs::remove(base + ".ppm");
    if (magic != "P6" || x >= w || y >= h) return CLR_INVALID;
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
}

bool near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= 4 && std::abs(GetGValue(a) - GetGValue(b)) <= 4 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 4;
}

struct PrintTest : ::testing::Test {
    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;

    void SetUp() override
    {
        g_draws.clear();
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&doc)),
                  S_OK);
    }
    void TearDown() override
    {
        if (doc) doc->Release();
    }
    void makeModel(int pages, SIZE size)
    {
        ASSERT_EQ(doc->CreateModel(pages, TRUE, FALSE, nullptr, &size), S_OK);
        model = KmfGetKWDocFromIUnknownNR(doc);
        ASSERT_NE(model, nullptr);
        // Objects of the tests sit on the base layer: make it printable.
        IMorVirtualLayers* layers = nullptr;
        ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        const int code = LAYERPARAM_PRINTABLE;
        LONG_PTR yes = 1;
        layers->LayerParams(TRUE, 0, &code, &yes, 1);
        layers->Release();
    }
    void add(int page, PatchObject* object)
    {
        auto* p = static_cast<CDocPage*>(model->GetPage(page)->m_pData);
        ASSERT_NE(model->AddObject(model->GetPage(page), p->GetLayerServer()->GetFirst(), object, nullptr, 1), nullptr);
    }
    RECT inside(int mm) const
    {
        const RECT p = model->GetPageRect();
        return RECT{p.left + mm * 1000, p.top + mm * 1000, p.left + (mm + 10) * 1000, p.top + (mm + 5) * 1000};
    }
};

TEST_F(PrintTest, TwoCopiesOfThreePagesPrintInOrder)
{
    makeModel(3, SIZE{80000, 40000});
    for (int page = 1; page <= 3; ++page)
        add(page, new PatchObject("Sheet" + std::to_string(page), inside(10), RGB(200, 200, 200), false, true));
    const std::string path = temp("kmf_print_copies.pdf");
    KVPRINTERPAGE paper{100, 50, 5, 4, 3, 2, 100, 100};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    tagPRINTOPTIONS options{};
    options.nScale = 100;
    options.nCopies = 2;
    options.nFirstPage = 1;
    options.nLastPage = 3;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &options, "copies", nullptr, nullptr), 0);
    DeleteDC(dc);
    EXPECT_EQ(pageCount(path), 6);
    std::vector<std::string> sheets;
    for (const std::string& w : words(path))
        if (w.rfind("Sheet", 0) == 0) sheets.push_back(w);
    EXPECT_EQ(sheets, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3", "Sheet1", "Sheet2", "Sheet3"}));
    fs::remove(path);
}

TEST_F(PrintTest, SeparationsPrintOneSheetPerSelectedPlate)
{
    makeModel(2, SIZE{80000, 40000});
    const COLORREF ink = RGB(200, 40, 90);
    add(1, new PatchObject("a", inside(10), ink, false));
    add(2, new PatchObject("b", inside(10), ink, false));
    const std::string path = temp("kmf_print_plates.pdf");
    KVPRINTERPAGE paper{100, 50, 5, 4, 3, 2, 100, 100};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    tagPRINTOPTIONS options{};
    options.dwFlags = PRINTOPT_SEPARATIONS | PRINTOPT_MAGENTA | PRINTOPT_BLACK;
    options.nScale = 100;
    options.nFirstPage = 1;
    options.nLastPage = 2;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &options, "plates", nullptr, nullptr), 0);
    DeleteDC(dc);
    EXPECT_EQ(pageCount(path), 4);
    std::vector<DWORD> modes;
    for (const auto& d : g_draws) modes.push_back(d.colourMode);
    EXPECT_EQ(modes, (std::vector<DWORD>{3, 5, 3, 5}));
    EXPECT_EQ(type.dwReserved, 1u); // the caller's colour mode comes back
    // Each sheet shows the object in its plate's grey (the page's corner at
    // the paper's: the object's middle at 15 x 12.5 mm).
    CColor colour(static_cast<DWORD>(ink));
    const COLORREF magenta = colour.GetRGB(3), black = colour.GetRGB(5);
    ASSERT_NE(magenta, black);
    EXPECT_TRUE(near(pdfPixel(path, 1, 59, 49), magenta)) << std::hex << pdfPixel(path, 1, 59, 49);
    EXPECT_TRUE(near(pdfPixel(path, 2, 59, 49), black)) << std::hex << pdfPixel(path, 2, 59, 49);
    EXPECT_TRUE(near(pdfPixel(path, 3, 59, 49), magenta));
    fs::remove(path);
}

TEST_F(PrintTest, QueriesPrintNothing)
{
    makeModel(1, SIZE{80000, 40000});
    add(1, new PatchObject("raster", inside(10), RGB(0, 0, 255), true));
    const std::string path = temp("kmf_print_query.pdf");
    // 600 dpi with a printable width of 8 inches.
    KVPRINTERPAGE paper{203.2 + 10, 100, 5, 5, 5, 5, 600, 600};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    const int horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
    ASSERT_EQ(horz, 4800);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_TRANSPARENCY, 0};

    struct Case {
        int reduced;
        int band;
    } bands[] = {{0, 400}, {150, 1600}};
    for (const Case& c : bands) {
        tagPRINTOPTIONS count{};
        count.dwFlags = PRINTOPT_QUERY | PRINTOPT_COUNT;
        count.nScale = 100;
        count.nFirstPage = count.nLastPage = 1;
        count.nTileColumn = 99;
        count.nReducedResolution = c.reduced;
        ASSERT_GE(renderPrintDocument(model, dc, &type, &count, "count", nullptr, nullptr), 0);
        const int across = (horz + c.band - 1) / c.band, down = (vert + c.band - 1) / c.band;
        EXPECT_EQ(count.nTileColumn, across * down) << c.reduced;
        // The same through the document's print slot.
        tagPRINTOPTIONS slot = count;
        slot.nTileColumn = 99;
        ASSERT_GE(doc->Print(dc, &type, &slot, reinterpret_cast<LONG_PTR>("count"), FALSE), 0);
        EXPECT_EQ(slot.nTileColumn, across * down) << c.reduced;
    }
    // The tile size: the printable area less 10 mm, whatever the resolution.
    tagPRINTOPTIONS size{};
    size.dwFlags = PRINTOPT_QUERY | PRINTOPT_TILE_SIZE;
    size.nFirstPage = size.nLastPage = 1;
    ASSERT_GE(renderPrintDocument(model, dc, nullptr, &size, "size", nullptr, nullptr), 0);
    EXPECT_EQ(size.nTileColumn, static_cast<int>((8 - 0.3937) * 25400));
    DeleteDC(dc);
    KVPRINTERPAGE coarse = paper;
    coarse.dpiX = coarse.dpiY = 300;
    dc = kvGdiCreatePdfPrinterDC(path.c_str(), &coarse);
    ASSERT_NE(dc, nullptr);
    tagPRINTOPTIONS again = size;
    ASSERT_GE(renderPrintDocument(model, dc, nullptr, &again, "size", nullptr, nullptr), 0);
    EXPECT_EQ(again.nTileColumn, size.nTileColumn);
    DeleteDC(dc);
    EXPECT_TRUE(g_draws.empty());
    EXPECT_FALSE(fs::exists(path)); // no job was started
    fs::remove(path);
}

TEST_F(PrintTest, BillboardTilesCarryTheirLabels)
{
    // 100 dpi, 80 x 40 mm printable: a tile is 70 x 30 mm.
    KVPRINTERPAGE paper{90, 50, 5, 5, 5, 5, 100, 100};
    const std::string path = temp("kmf_print_tiles.pdf");
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    const int horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
    const LONG tileW = static_cast<LONG>((horz / 100.0 - 0.3937) * 25400);
    const LONG tileH = static_cast<LONG>((vert / 100.0 - 0.3937) * 25400);
    makeModel(1, SIZE{2 * tileW, tileH});
    add(1, new PatchObject("x", inside(5), RGB(0, 0, 0), false));
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    tagPRINTOPTIONS tiles{};
    tiles.dwFlags = PRINTOPT_QUERY | PRINTOPT_TILE_COUNT;
    tiles.nFirstPage = tiles.nLastPage = 1;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &tiles, "tiles", nullptr, nullptr), 0);
    EXPECT_EQ(tiles.nTileColumn, 2);
    EXPECT_EQ(tiles.nTileRow, 1);
    tagPRINTOPTIONS print{};
    print.dwFlags = PRINTOPT_TILES;
    print.nScale = 100;
    print.nFirstPage = print.nLastPage = 1;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &print, "tiles", nullptr, nullptr), 0);
    DeleteDC(dc);
    ASSERT_EQ(pageCount(path), 2);
    const std::string first = run("pdftotext -f 1 -l 1 '" + path + "' -");
    const std::string second = run("pdftotext -f 2 -l 2 '" + path + "' -");
    EXPECT_NE(first.find("1/1"), std::string::npos) << first;
    EXPECT_NE(second.find("2/1"), std::string::npos) << second;
    EXPECT_NE(first.find("Cut here"), std::string::npos);
    // Top and bottom on both; the second also beside its right edge.
    auto count = [](const std::string& s) {
        size_t n = 0;
        for (size_t at = s.find("Cut"); at != std::string::npos; at = s.find("Cut", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(second), count(first) + 1) << first << "|" << second;
    fs::remove(path);
}

// A whole page of a PDF rendered by pdftoppm.
struct Raster {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    COLORREF at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    bool white(int x, int y) const { return near(at(x, y), RGB(255, 255, 255)); }
    bool dark(int x, int y) const
    {
        const COLORREF c = at(x, y);
        return c != CLR_INVALID && GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
    // Dark within a pixel of (x, y): lines of a pixel or less.
    bool darkNear(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dark(x + dx, y + dy)) return true;
        return false;
    }
};

Raster pdfRaster(const std::string& pdf, int dpi)
{
    const std::string base = pdf + ".raster";
    run("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "' 2>&1");
    std::ifstream in(base + ".ppm", std::ios::binary);
    Raster r;
    std::string magic;
    int maxv = 0;
    in >> magic >> r.w >> r.h >> maxv;
    in.get();
    if (magic != "P6" || r.w <= 0 || r.h <= 0) return Raster{};
    r.rgb.resize(static_cast<size_t>(r.w) * r.h * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    fs::remove(base + ".ppm");
    return r;
}

// Millimetres on a sheet rendered at 100 dpi.
int px(double mm)
{
    return static_cast<int>(std::lround(mm * 100 / 25.4));
}

TEST_F(PrintTest, GradientFillsStayInsideTheirShapes)
{
    makeModel(1, SIZE{80000, 40000});
    // An ellipse and a star with gradients; on a printer the dispatcher
    // clips each to its shape through PASSTHROUGH, so the bands that cover
    // the bounding boxes show only inside.
    LONG linear = -1, radial = -1;
    const tagFILLSTOP stops[2] = {{{0, RGB(0, 0, 160), 0}, 0.0f}, {{0, RGB(160, 0, 0), 0}, 1.0f}};
    for (auto [type, id] : {std::pair<INT, LONG*>{FILL_LINEAR, &linear}, {FILL_RADIAL, &radial}}) {
        const UINT size = stylePackGradientFill(nullptr, 0, type, 0.5f, 0.5f, 0.0f, 32, 2, stops, STYLEREC_FILL, FALSE);
        every_kind::Record record(size);
        stylePackGradientFill(record.data(), size, type, 0.5f, 0.5f, 0.0f, 32, 2, stops, STYLEREC_FILL, FALSE);
        ASSERT_EQ(styleCreate(id, doc, &CLSID_CFillStyle, record.head()), S_OK);
    }
    const RECT p = model->GetPageRect();
    every_kind::Builder build(doc, 1);
    build.green = radial;
    build.Ellipse(RECT{p.left + 5000, p.top + 5000, p.left + 35000, p.top + 35000}, linear);
    build.Star(RECT{p.left + 45000, p.top + 5000, p.left + 75000, p.top + 35000});
    ASSERT_EQ(build.placed().size(), 2u);
    const std::string path = temp("kmf_print_gradients.pdf");
    KVPRINTERPAGE paper{100, 50, 5, 4, 3, 2, 100, 100};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    tagPRINTOPTIONS options{};
    options.nScale = 100;
    options.nFirstPage = options.nLastPage = 1;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &options, "gradients", nullptr, nullptr), 0);
    DeleteDC(dc);
    const Raster r = pdfRaster(path, 100);
    ASSERT_GT(r.w, 0);
    // The page's corner lies at the paper's (the margins come off the page).
    // Ellipse: centre (20, 20) mm, radius 15 mm; inside it the bands run
    // from blue on the left to red on the right.
    const COLORREF left = r.at(px(8), px(20)), right = r.at(px(32), px(20));
    EXPECT_GT(GetBValue(left), GetRValue(left)) << std::hex << left;
    EXPECT_GT(GetRValue(right), GetBValue(right)) << std::hex << right;
    EXPECT_FALSE(r.white(px(20), px(20)));
    // The corners of its bounding box are outside the ellipse: white.
    for (auto [x, y] : {std::pair<double, double>{6, 6}, {34, 6}, {6, 34}, {34, 34}, {8, 9}, {31, 32}})
        EXPECT_TRUE(r.white(px(x), px(y))) << x << "," << y << " " << std::hex << r.at(px(x), px(y));
    // Star: centre (60, 20) mm, its first arm pointing right; the corners of
    // its box and the gaps between its arms stay white.
    EXPECT_FALSE(r.white(px(60), px(20)));
    EXPECT_FALSE(r.white(px(72), px(20))); // the first arm
    for (auto [x, y] : {std::pair<double, double>{47, 7}, {73, 7}, {47, 33}, {73, 33}, {55, 33}})
        EXPECT_TRUE(r.white(px(x), px(y))) << x << "," << y << " " << std::hex << r.at(px(x), px(y));
    fs::remove(path);
}

// One picture in several places at one size is written once and prints
// alike in every place; at another size it is another image.
TEST_F(PrintTest, RepeatedPicturesPrintOnceAndAlike)
{
    makeModel(1, SIZE{100000, 20000});
    const RECT p = model->GetPageRect();
    every_kind::Builder build(doc, 1);
    build.MakeStyles();
    for (int k = 0; k < 4; ++k)
        build.Bitmap(RECT{p.left + 5000 + 20000 * k, p.top + 3000, p.left + 19000 + 20000 * k, p.top + 17000});
    build.Bitmap(RECT{p.left + 85000, p.top + 5000, p.left + 95000, p.top + 15000});
    ASSERT_EQ(build.placed().size(), 5u);
    const std::string path = temp("kmf_print_pictures.pdf");
    // 254 dpi: a millimetre is ten pixels, so the cells lie alike on the pixel grid.
    KVPRINTERPAGE paper{100, 20, 0, 0, 0, 0, 254, 254};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    tagPRINTOPTIONS options{};
    options.nScale = 100;
    options.nFirstPage = options.nLastPage = 1;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &options, "pictures", nullptr, nullptr), 0);
    DeleteDC(dc);
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t images = 0;
    for (size_t at = file.find("/Subtype /Image"); at != std::string::npos; at = file.find("/Subtype /Image", at + 1))
        ++images;
    EXPECT_EQ(images, 2u) << "the picture at 14 mm and at 10 mm";
    const Raster r = pdfRaster(path, 254);
    ASSERT_GE(r.w, 990);
    bool painted = false;
    for (int k = 1; k < 4; ++k)
        for (int y = 32; y < 168; ++y)
            for (int x = 52; x < 188; ++x) {
                ASSERT_EQ(r.at(x + 200 * k, y), r.at(x, y)) << "cell " << k << " at " << x << "," << y;
                painted = painted || !r.white(x, y);
            }
    EXPECT_TRUE(painted);
    fs::remove(path);
}

TEST_F(PrintTest, PrepressMarksPrintWhereTheyBelong)
{
    // A 60 x 40 mm page covered by one object, centred on a 200 x 150 mm
    // sheet without margins; the marks layer printable with registration,
    // crop marks and the colour bar selected for printing (bits 5, 6, 9).
    makeModel(1, SIZE{60000, 40000});
    add(1, new PatchObject("page", model->GetPageRect(), RGB(200, 200, 200), false));
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
    const int codes[2] = {LAYERPARAM_PRINTABLE, 10};
    LONG_PTR values[2] = {1, 0x20 | 0x40 | 0x200};
    ASSERT_EQ(layers->LayerParams(TRUE, LAYER_PREPRESS_MARKS, codes, values, 2), S_OK);
    layers->Release();
    EXPECT_EQ(getPrintDrawingFlags(model, 0) & (0x20 | 0x40 | 0x80 | 0x100 | 0x2000), 0x20u | 0x40u | 0x2000u);

    const std::string path = temp("kmf_print_marks.pdf");
    KVPRINTERPAGE paper{200, 150, 0, 0, 0, 0, 100, 100};
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &paper);
    ASSERT_NE(dc, nullptr);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    tagPRINTOPTIONS options{};
    options.dwFlags = PRINTOPT_CENTER;
    options.nScale = 100;
    options.nFirstPage = options.nLastPage = 1;
    ASSERT_GE(renderPrintDocument(model, dc, &type, &options, "marks", nullptr, nullptr), 0);
    DeleteDC(dc);
    const Raster r = pdfRaster(path, 100);
    ASSERT_GT(r.w, 0);
    // Find the page: the grey object's edges on its middle row and column.
    const COLORREF grey = RGB(200, 200, 200);
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < r.w; ++x)
        if (near(r.at(x, r.h / 2), grey)) {
            if (left < 0) left = x;
            right = x;
        }
    for (int y = 0; y < r.h; ++y)
        if (near(r.at(r.w / 2, y), grey)) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GT(left, 0);
    ASSERT_GT(top, 0);
    // Centred, and the page's size.
    EXPECT_NEAR(left, px(70), 2);
    EXPECT_NEAR(top, px(55), 2);
    EXPECT_NEAR(right - left, px(60), 2);
    EXPECT_NEAR(bottom - top, px(40), 2);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int mm6 = px(6);
    // Registration marks: crosses centred 6 mm outside each edge's middle,
    // with rings of 1 and 2 mm radius; nothing 4 mm outside their centre.
    EXPECT_TRUE(r.darkNear(cx, top - mm6));
    EXPECT_TRUE(r.darkNear(cx - px(2.5), top - mm6)); // cross arm
    EXPECT_TRUE(r.darkNear(cx, bottom + mm6));
    EXPECT_TRUE(r.darkNear(left - mm6, cy));
    EXPECT_TRUE(r.darkNear(right + mm6, cy));
    EXPECT_TRUE(r.darkNear(right + mm6, cy + px(2.5)));
    EXPECT_TRUE(r.darkNear(cx + px(1.41), top - mm6 - px(1.41))); // outer ring off the arms
    EXPECT_TRUE(r.white(cx + px(4), top - mm6 - px(4)));
    // Crop marks: 3 to 9 mm outside each corner along the edges' lines.
    for (double mm : {4.0, 6.0, 8.0}) {
        SCOPED_TRACE(mm);
        EXPECT_TRUE(r.darkNear(left - px(mm), top));
        EXPECT_TRUE(r.darkNear(left, top - px(mm)));
        EXPECT_TRUE(r.darkNear(right + px(mm), bottom));
        EXPECT_TRUE(r.darkNear(right, bottom + px(mm)));
    }
    EXPECT_TRUE(r.white(left - px(1.5), top - px(1.5)));
    EXPECT_TRUE(r.white(left - px(11), top));
    // The colour bar: the page is narrower than 28 units of 5 mm, so the
    // bar spans 140 mm around the page's centre, 5 mm higher (3 units up,
    // bar 2u to u above): grey patches from the left, colours from the right.
    const double barLeft = 100 - 70, barTop = 55 - 15;
    for (int i = 0; i <= 10; ++i) {
        const int g = i * 255 / 10;
        const COLORREF c = r.at(px(barLeft + (i + 1) * 5 + 2.5), px(barTop - 7.5));
        EXPECT_TRUE(near(c, RGB(g, g, g))) << i << " " << std::hex << c;
    }
    EXPECT_TRUE(near(r.at(px(170 - 7.5), px(barTop - 7.5)), RGB(0, 255, 255)));
    EXPECT_TRUE(near(r.at(px(170 - 12.5), px(barTop - 7.5)), RGB(255, 0, 255)));
    EXPECT_TRUE(near(r.at(px(170 - 27.5), px(barTop - 7.5)), RGB(255, 0, 0)));
    // Not selected for printing: no document information line.
    EXPECT_EQ(run("pdftotext '" + path + "' -").find("1/1"), std::string::npos);
    fs::remove(path);
}

struct Canvas : render_test::Canvas {
    Canvas(int w, int h) : render_test::Canvas(w, h, 24) {}
    bool black(int x, int y) const { return GetPixel(dc, x, y) == RGB(0, 0, 0); }
    bool white(int x, int y) const { return GetPixel(dc, x, y) == RGB(255, 255, 255); }
    bool nearBlack(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (black(x + dx, y + dy)) return true;
        return false;
    }
};

TEST(PrinterMarks, RegistrationCropAndColourBarWhereTheyBelong)
{
    // 10 pixels per millimetre; the page from (20, 20) mm to (180, 120) mm.
    const CSheetUnit sheet{25400, 0, 300000, 200000};
    const RECT client{0, 0, 2000, 1400};
    CMapper view;
    view.OInit(&sheet, nullptr, &client);
    view.ZoomScale(1, 1);
    view.ZoomSet(254, 1, 1);
    const RECT shown{0, 0, 200000, 140000};
    view.SetView(&shown);
    IMorMapper* mapper = view.GetMapperObject();
    POINT probe{10000, 20000};
    mapper->MapPoints(&probe, &probe, 1, nullptr, nullptr, 0);
    ASSERT_EQ(probe.x, 100);
    ASSERT_EQ(probe.y, 200);
    const RECT page{20000, 20000, 180000, 120000};
    Canvas c(2000, 1400);
    tagDEVICETYPE type{DEVKIND_PRINTER, 1, 4, 0};
    drawPrinterMarks(c.dc, mapper, &type, 0x20 | 0x40, &page, nullptr);
    // Registration: 6 mm above the top edge's middle, a cross and two rings.
    EXPECT_TRUE(c.black(1000, 140));
    EXPECT_TRUE(c.black(1000 - 25, 140));          // cross arm
    EXPECT_TRUE(c.nearBlack(1000 + 14, 140 + 14)); // outer ring, off the arms
    EXPECT_TRUE(c.nearBlack(1000 - 7, 140 - 7));   // inner ring
    EXPECT_TRUE(c.white(1000 + 25, 140 + 25));
    EXPECT_TRUE(c.black(200 - 60, 700)); // left of the side's middle
    EXPECT_TRUE(c.black(1800 + 60, 700));
    EXPECT_TRUE(c.black(1000, 1200 + 60));
    // Crop marks: 3 to 9 mm outside each corner, along the edges' lines.
    for (int mm : {4, 6, 8}) {
        EXPECT_TRUE(c.black(200 - mm * 10, 200)) << mm;
        EXPECT_TRUE(c.black(200, 200 - mm * 10)) << mm;
        EXPECT_TRUE(c.black(1800 + mm * 10, 1200)) << mm;
    }
    EXPECT_TRUE(c.white(200 - 20, 200));
    EXPECT_TRUE(c.white(200 - 100, 200));
    EXPECT_TRUE(c.white(205, 205)); // nothing inside the page

    // The colour bar: eleven grey patches from the left, u = 5 mm = 50 px,
    // 2u to u above the page.
    Canvas bar(2000, 1400);
    drawPrinterMarks(bar.dc, mapper, &type, 0x2000, &page, nullptr);
    for (int i = 0; i <= 10; ++i) {
        const int g = i * 255 / 10;
        EXPECT_EQ(GetPixel(bar.dc, 200 + (i + 1) * 50 + 25, 200 - 75), RGB(g, g, g)) << i;
    }
    // The colour patches run right to left: cyan first, then magenta.
    EXPECT_EQ(GetPixel(bar.dc, 1800 - 75, 125), RGB(0, 255, 255));
    EXPECT_EQ(GetPixel(bar.dc, 1800 - 125, 125), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(bar.dc, 1800 - 275, 125), RGB(255, 0, 0)); // RGB red, fifth
}

} // namespace
