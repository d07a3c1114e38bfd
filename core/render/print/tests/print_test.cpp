// Printing into PDF printer DCs, read back by pdftotext and pdftoppm
// (poppler-utils), and the printer marks on a memory DC.
#include "kmf/render/print.h"

#include "doc_page.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/render/page.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/library.h"
#include "kmf/render/mapper.h"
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
    return (fs::temp_directory_path() / name).string();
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
        model = KmfGetDocumentModel(doc);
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

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(int w, int h)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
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
