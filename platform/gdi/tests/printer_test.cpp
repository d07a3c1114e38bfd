// Printer DCs into PDF files: the page metrics, the job's life (pages, the
// output name, abort), what the pages show as rendered by pdftoppm and read by
// pdftotext and pdfinfo (poppler-utils), and the PostScript that PASSTHROUGH
// takes.
#include "win/errors.h"
#include "kv_test_scratch.h"
#include "win/gdi.h"
#include "win/gdi_testing.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

bool havePoppler()
{
    return std::system("command -v pdftoppm >/dev/null && command -v pdftotext >/dev/null && "
                       "command -v pdfinfo >/dev/null") == 0;
}

// A page rendered by pdftoppm, read from its binary PPM.
struct Raster {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    COLORREF at(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    // Dark, light or red enough, for the antialiased edges of vector output.
    bool dark(int x, int y) const { return GetRValue(at(x, y)) < 60 && GetGValue(at(x, y)) < 60; }
    bool light(int x, int y) const { return GetRValue(at(x, y)) > 200 && GetGValue(at(x, y)) > 200; }
    // Within a few levels per channel: images pass through the viewer's
    // colour conversion.
    bool near(int x, int y, COLORREF e) const
    {
        const COLORREF c = at(x, y);
        return std::abs(GetRValue(c) - GetRValue(e)) <= 4 && std::abs(GetGValue(c) - GetGValue(e)) <= 4 &&
               std::abs(GetBValue(c) - GetBValue(e)) <= 4;
    }
};

Raster render(const std::string& pdf, int page, int dpi)
{
    const std::string base = pdf + ".page";
    run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
        " -singlefile '" + pdf + "' '" + base + "' 2>&1");
    Raster r;
    std::ifstream in(base + ".ppm", std::ios::binary);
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

int pageCount(const std::string& pdf)
{
    const std::string info = run("pdfinfo '" + pdf + "'");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string temp(const char* name)
{
    return (KvTestScratch() / name).string();
}

// 100 x 50 mm with margins, 100 dpi: small pages that render quickly.
KVPRINTERPAGE smallPage()
{
    return KVPRINTERPAGE{100, 50, 5, 4, 3, 2, 100, 100};
}

void fill(HDC dc, int l, int t, int r, int b, COLORREF c)
{
    HBRUSH br = CreateSolidBrush(c);
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

INT passThrough(HDC dc, const std::string& text)
{
    std::vector<char> buf(2 + text.size());
    const auto len = static_cast<uint16_t>(text.size());
    std::memcpy(buf.data(), &len, 2);
    std::memcpy(buf.data() + 2, text.data(), text.size());
    return Escape(dc, POSTSCRIPT_PASSTHROUGH, static_cast<INT>(text.size()), buf.data(), nullptr);
}

TEST(PrinterDc, MetricsFromThePageLayout)
{
    // 100 mm at 300 dpi = 1181 pixels, margins 5 and 3 mm = 59 and 35;
    // 50 mm at 150 dpi = 295, margins 4 and 2 mm = 24 and 12.
    const KVPRINTERPAGE page{100, 50, 5, 4, 3, 2, 300, 150};
    HDC dc = kvGdiCreatePdfPrinterDC(temp("kv_caps.pdf").c_str(), &page);
    ASSERT_NE(dc, nullptr);
    const struct {
        int index, value;
    } caps[] = {
        {HORZSIZE, 92},
        {VERTSIZE, 44},
        {HORZRES, 1087},
        {VERTRES, 259},
        {LOGPIXELSX, 300},
        {LOGPIXELSY, 150},
        {PHYSICALWIDTH, 1181},
        {PHYSICALHEIGHT, 295},
        {PHYSICALOFFSETX, 59},
        {PHYSICALOFFSETY, 24},
        {TECHNOLOGY, DT_RASPRINTER},
    };
    for (const auto& c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << "index " << c.index;
    DeleteDC(dc);

    // Through CreateDCA with the settings of a print dialog: A5 landscape at 200 dpi.
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
    dm.dmPaperSize = DMPAPER_A5;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPrintQuality = 200;
    HDC pdf = CreateDCA("WINSPOOL", temp("kv_a5.pdf").c_str(), nullptr, &dm);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(GetDeviceCaps(pdf, PHYSICALWIDTH), 1654);  // 210 mm
    EXPECT_EQ(GetDeviceCaps(pdf, PHYSICALHEIGHT), 1165); // 148 mm
    EXPECT_EQ(GetDeviceCaps(pdf, LOGPIXELSY), 200);
    DeleteDC(pdf);
}

TEST(PrinterDc, UnknownDestinationsAndBadPagesAreRefused)
{
    SetLastError(0);
    EXPECT_EQ(CreateDCA("WINSPOOL", "no such printer 7f3a", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 1801u); // ERROR_INVALID_PRINTER_NAME
    const KVPRINTERPAGE bad[] = {
        {0, 50, 0, 0, 0, 0, 100, 100},
        {100, 50, 60, 0, 50, 0, 100, 100}, // margins wider than the paper
        {100, 50, 0, 0, 0, 0, 0, 100},
        {100, 50, -1, 0, 0, 0, 100, 100},
    };
    for (const KVPRINTERPAGE& p : bad) EXPECT_EQ(kvGdiCreatePdfPrinterDC(temp("kv_bad.pdf").c_str(), &p), nullptr);
    // The display driver gives a screen DC, not a printer.
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(StartDocA(screen, nullptr), SP_ERROR);
    EXPECT_TRUE(DeleteDC(screen));
}

TEST(PrinterDc, JobStepsOutOfOrderFail)
{
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(temp("kv_order.pdf").c_str(), &page);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DOCINFOA di{sizeof(DOCINFOA), "order", nullptr, nullptr, 0};
    EXPECT_GT(StartDocA(dc, &di), 0);
    EXPECT_EQ(StartDocA(dc, &di), SP_ERROR); // one job at a time
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_GT(AbortDoc(dc), 0);
    DeleteDC(dc);
    // Memory DCs are no printers.
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(StartDocA(mem, &di), SP_ERROR);
    DeleteDC(mem);
}

TEST(PrinterDc, PagesShowWhatWasDrawnOnThem)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    const std::string path = temp("kv_pages.pdf");
    fs::remove(path);
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "pages", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);

    ASSERT_GT(StartPage(dc), 0);
    fill(dc, 10, 10, 110, 60, RGB(0, 0, 0));
    LOGFONTA lf{};
    lf.lfHeight = -20;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 150, 20, "Hello printer", 13);
    SelectObject(dc, old);
    DeleteObject(font);
    // A DIB of a blue left half and a green right half (bottom-up 24 bits,
    // 8 x 4) stretched to 40 x 20; viewers smooth the seam between them.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 8;
    bmi.bmiHeader.biHeight = 4;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> bits;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            bits.push_back(x < 4 ? 255 : 0);
            bits.push_back(x < 4 ? 0 : 255);
            bits.push_back(0);
        }
    StretchDIBits(dc, 150, 100, 40, 20, 0, 0, 8, 4, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
    ASSERT_GT(EndPage(dc), 0);

    // Drawn between pages: on no page.
    fill(dc, 0, 0, 400, 200, RGB(0, 0, 0));

    ASSERT_GT(StartPage(dc), 0);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 200, 50, 300, 150);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    // The mapping applies on a printer DC as on any other: 3 x (10..20).
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    ScaleViewportExtEx(dc, 3, 2, 3, 2, nullptr);
    fill(dc, 10, 10, 20, 20, RGB(0, 0, 0));
    SetMapMode(dc, MM_TEXT);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_FALSE(fs::exists(path)) << "the file appears only when the job ends";
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(pageCount(path), 2);
    EXPECT_NE(run("pdftotext '" + path + "' -").find("Hello printer"), std::string::npos);

    // At the DC's own resolution the page is 394 x 197 pixels (the file
    // keeps its size in whole points: one more row may show) and the DC's
    // origin sits at the margins (20, 16).
    const Raster p1 = render(path, 1, 100);
    ASSERT_EQ(p1.w, 394);
    ASSERT_NEAR(p1.h, 197, 1);
    EXPECT_TRUE(p1.dark(20 + 12, 16 + 12));
    EXPECT_TRUE(p1.dark(20 + 107, 16 + 47));
    EXPECT_TRUE(p1.light(20 + 8, 16 + 8));    // outside the fill, inside the margins' area
    EXPECT_TRUE(p1.light(20 + 113, 16 + 63)); // past its bottom right
    EXPECT_TRUE(p1.near(20 + 156, 16 + 110, RGB(0, 0, 255)));
    EXPECT_TRUE(p1.near(20 + 184, 16 + 110, RGB(0, 255, 0)));
    EXPECT_TRUE(p1.light(20 + 147, 16 + 110));
    EXPECT_TRUE(p1.light(20 + 193, 16 + 110));
    const Raster p2 = render(path, 2, 100);
    ASSERT_EQ(p2.w, 394);
    EXPECT_EQ(p2.at(20 + 250, 16 + 100), RGB(255, 0, 0));
    EXPECT_TRUE(p2.light(20 + 5, 16 + 5)) << "drawing between pages reached a page";
    EXPECT_TRUE(p2.light(20 + 205, 16 + 55)); // the ellipse's corner
    EXPECT_TRUE(p2.dark(20 + 45, 16 + 45));
    EXPECT_TRUE(p2.light(20 + 25, 16 + 45));
    EXPECT_TRUE(p2.light(20 + 65, 16 + 45));
    fs::remove(path);
}

// Labels of every escapement and alignment drawn at known points; each in an
// area of its own, so that its ink can be found alone.
struct Label {
    const char* text;
    int escapement;
    UINT align;
    int x, y;
    RECT area; // DC pixels holding all of its ink
};
const Label kLabels[] = {
    {"Tile", 0, TA_TOP | TA_LEFT, 40, 20, {30, 10, 160, 55}},
    {"Left", 900, TA_TOP | TA_LEFT, 20, 150, {0, 60, 70, 170}},     // up the tile's left edge
    {"Right", 2700, TA_TOP | TA_LEFT, 340, 20, {290, 0, 362, 110}}, // down its right edge
    {"Mid", 900, TA_BASELINE | TA_CENTER, 200, 90, {160, 40, 240, 140}},
    {"End", 2700, TA_BOTTOM | TA_RIGHT, 120, 165, {90, 60, 160, 173}},
};

void drawLabels(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (const Label& l : kLabels) {
        LOGFONTA lf{};
        lf.lfHeight = -20;
        lf.lfEscapement = lf.lfOrientation = l.escapement;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextAlign(dc, l.align);
        TextOutA(dc, l.x, l.y, l.text, static_cast<int>(std::strlen(l.text)));
        SelectObject(dc, old);
        DeleteObject(font);
    }
}

// The box of the pixels darker than mid-grey inside an area; empty when none.
template <typename Dark>
RECT inkBox(const RECT& area, Dark dark)
{
    RECT b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (dark(x, y)) {
                b.left = std::min<LONG>(b.left, x);
                b.top = std::min<LONG>(b.top, y);
                b.right = std::max<LONG>(b.right, x + 1);
                b.bottom = std::max<LONG>(b.bottom, y + 1);
            }
    return b.left == INT_MAX ? RECT{} : b;
}

// A drawing printed to a PDF page (rendered at 100 dpi) and drawn on a
// memory DC of the printable area's size.
struct PrintedAndDrawn {
    Raster printed;
    HDC mem = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ oldBmp = nullptr;
    int w = 0, h = 0, ox = 0, oy = 0;
    std::string path;
    // Each step of the job as it went: the DC made, the document and the page
    // started, the page and the document ended.
    bool made = false, docStarted = false, pageStarted = false, pageEnded = false, docEnded = false;
    PrintedAndDrawn(const char* name, void (*draw)(HDC))
    {
        path = temp(name);
        fs::remove(path);
        const KVPRINTERPAGE page = smallPage(); // 100 dpi, the DC's origin at (20, 16)
        HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
        made = dc != nullptr;
        if (!dc) return;
        w = GetDeviceCaps(dc, HORZRES);
        h = GetDeviceCaps(dc, VERTRES);
        ox = GetDeviceCaps(dc, PHYSICALOFFSETX);
        oy = GetDeviceCaps(dc, PHYSICALOFFSETY);
        DOCINFOA di{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
        docStarted = StartDocA(dc, &di) > 0;
        pageStarted = docStarted && StartPage(dc) > 0;
        if (pageStarted) draw(dc);
        pageEnded = pageStarted && EndPage(dc) > 0;
        docEnded = pageEnded && EndDoc(dc) > 0;
        DeleteDC(dc);
        if (docEnded) printed = render(path, 1, 100);
        mem = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(mem, w, h);
        oldBmp = SelectObject(mem, bmp);
        fill(mem, 0, 0, w, h, RGB(255, 255, 255));
        draw(mem);
    }
    ~PrintedAndDrawn()
    {
        if (mem) {
            SelectObject(mem, oldBmp);
            DeleteObject(bmp);
            DeleteDC(mem);
        }
        fs::remove(path);
    }
    PrintedAndDrawn(const PrintedAndDrawn&) = delete;
    PrintedAndDrawn& operator=(const PrintedAndDrawn&) = delete;
};

void expectJobSteps(const PrintedAndDrawn& p)
{
    EXPECT_TRUE(p.made);
    EXPECT_TRUE(p.docStarted);
    EXPECT_TRUE(p.pageStarted);
    EXPECT_TRUE(p.pageEnded);
    EXPECT_TRUE(p.docEnded);
}

TEST(PrinterDc, RotatedTextLandsWhereTheMemoryDcPutsIt)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    const PrintedAndDrawn both("kv_rotated.pdf", drawLabels);
    expectJobSteps(both);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::string& path = both.path;
    const Raster& printed = both.printed;
    const int w = both.w, ox = both.ox, oy = both.oy;
    HDC mem = both.mem;
    ASSERT_GT(printed.w, ox + w - 1);

    // pdftotext's word boxes, in points from the page's top left.
    const std::string words = run("pdftotext -bbox '" + path + "' -");
    for (const Label& l : kLabels) {
        SCOPED_TRACE(l.text);
        const RECT want = inkBox(l.area, [&](int x, int y) {
            const COLORREF c = GetPixel(mem, x, y);
            return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
        });
        const RECT got = inkBox(l.area, [&](int x, int y) {
            const COLORREF c = printed.at(ox + x, oy + y);
            return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
        });
        ASSERT_GT(want.right, want.left) << "no ink on the memory DC";
        ASSERT_GT(got.right, got.left) << "no ink on the page";
        EXPECT_NEAR(got.left, want.left, 2);
        EXPECT_NEAR(got.top, want.top, 2);
        EXPECT_NEAR(got.right, want.right, 2);
        EXPECT_NEAR(got.bottom, want.bottom, 2);

        // The text's own box holds the ink's centre.
        const std::string tag = std::string(">") + l.text + "</word>";
        const size_t at = words.find(tag);
        ASSERT_NE(at, std::string::npos) << words;
        const size_t open = words.rfind("<word", at);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(words.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                              &y0, &x1, &y1),
                  4);
        const double cx = (want.left + want.right) / 2.0 + ox, cy = (want.top + want.bottom) / 2.0 + oy;
        EXPECT_LT(x0 * 100 / 72, cx);
        EXPECT_GT(x1 * 100 / 72, cx);
        EXPECT_LT(y0 * 100 / 72, cy);
        EXPECT_GT(y1 * 100 / 72, cy);
    }
    // A top-aligned upward label lies right of its point, never in the margin.
    const RECT left = inkBox(kLabels[1].area, [&](int x, int y) { return printed.dark(ox + x, oy + y); });
    EXPECT_GE(left.left, kLabels[1].x);
    EXPECT_LE(left.right, kLabels[1].x + 24);
}

TEST(PrinterDc, MetafilesPlayIntoTheirOutputRectangle)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    // A picture of a black square in the left half of its frame, played into
    // (100, 40)-(200, 120) of a page: the square covers (100, 40)-(150, 120).
    HDC ref = CreateCompatibleDC(nullptr);
    const int mmX = GetDeviceCaps(ref, HORZSIZE), pxX = GetDeviceCaps(ref, HORZRES);
    const int mmY = GetDeviceCaps(ref, VERTSIZE), pxY = GetDeviceCaps(ref, VERTRES);
    const RECT frame{0, 0, 40 * mmX * 100 / pxX, 40 * mmY * 100 / pxY};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
    fill(rec, 0, 0, 20, 40, RGB(0, 0, 0));
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    DeleteDC(ref);
    // And a Windows metafile of a black bar, played with the DC's mapping.
    HDC wrec = CreateMetaFileA(nullptr);
    fill(wrec, 250, 40, 300, 60, RGB(0, 0, 0));
    HMETAFILE wmf = CloseMetaFile(wrec);

    const std::string path = temp("kv_play.pdf");
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
    DOCINFOA di{sizeof(DOCINFOA), "play", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    const RECT out{100, 40, 200, 120};
    EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &out));
    EXPECT_TRUE(PlayMetaFile(dc, wmf));
    EndPage(dc);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    DeleteMetaFile(wmf);

    const Raster r = render(path, 1, 100);
    ASSERT_EQ(r.w, 394);
    const int ox = 20, oy = 16;
    EXPECT_TRUE(r.dark(ox + 105, oy + 45));
    EXPECT_TRUE(r.dark(ox + 145, oy + 115));
    EXPECT_TRUE(r.light(ox + 155, oy + 80));
    EXPECT_TRUE(r.light(ox + 95, oy + 80));
    EXPECT_TRUE(r.light(ox + 120, oy + 125));
    EXPECT_TRUE(r.dark(ox + 275, oy + 50));
    EXPECT_TRUE(r.light(ox + 275, oy + 65));
    fs::remove(path);
}

// Shapes, a block fill and a bitmap under a turn of 30 degrees and a shear.
void drawTurned(HDC dc)
{
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM turn{0.866f, 0.5f, -0.5f, 0.866f, 120, -40};
    SetWorldTransform(dc, &turn);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 40, 20, 140, 70);
    Ellipse(dc, 160, 20, 240, 90);
    const XFORM shear{1, 0, 0.5f, 1, 0, 0};
    ModifyWorldTransform(dc, &shear, MWT_LEFTMULTIPLY);
    fill(dc, 20, 100, 80, 140, RGB(0, 0, 0));
    // Two by two black pixels (bottom-up, 24 bits).
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 2;
    bmi.bmiHeader.biHeight = 2;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    const uint8_t bits[16] = {};
    StretchDIBits(dc, 120, 100, 50, 40, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
}

// Text under a turn of 30 degrees and a shear.
void drawTurnedText(HDC dc)
{
    SetGraphicsMode(dc, GM_ADVANCED);
    const XFORM turn{0.866f, 0.5f, -0.5f, 0.866f, 120, -40};
    SetWorldTransform(dc, &turn);
    const XFORM shear{1, 0, -0.4f, 1, 0, 0};
    ModifyWorldTransform(dc, &shear, MWT_LEFTMULTIPLY);
    LOGFONTA lf{};
    lf.lfHeight = -40;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 80, 30, "Tilted", 6);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
}

// A wide geometric pen's zigzag and ellipse under shears (with a turn or unequal scales):
// its tip slants and stretches with the picture.
constexpr XFORM kShears[] = {{1, 0, 0.6f, 1, 20, 0},
                             {1, 0.4f, 0, 1, 0, -30},
                             {1.2f, 0, -0.7f, 0.8f, 90, 10},
                             {0.866f, 0.5f, -0.9f, 0.7f, 150, -40}};

template <size_t K>
void drawShearedPen(HDC dc)
{
    SetGraphicsMode(dc, GM_ADVANCED);
    SetWorldTransform(dc, &kShears[K]);
    const LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 24, &lb, 0, nullptr);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const POINT zig[] = {{40, 40}, {90, 110}, {140, 40}, {190, 110}};
    Polyline(dc, zig, 4);
    Ellipse(dc, 220, 30, 320, 130);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
}

// A drawing printed and drawn on a memory DC of the printable area: the dark
// pixels of either with no dark pixel within two pixels in the other stay
// within `allowed` of the memory DC's ink.
void expectPrintedLikeMemory(const char* name, void (*draw)(HDC), int minInk, double allowed)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    const PrintedAndDrawn both(name, draw);
    expectJobSteps(both);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const int w = both.w, h = both.h;
    ASSERT_GT(both.printed.w, both.ox + w - 1);
    auto memDark = [&](int x, int y) {
        const COLORREF c = GetPixel(both.mem, x, y);
        return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
    };
    auto pageDark = [&](int x, int y) { return both.printed.dark(both.ox + x, both.oy + y); };
    auto unmatched = [&](auto&& a, auto&& b) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!a(x, y)) continue;
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    for (int dx = -2; dx <= 2 && !found; ++dx)
                        found = x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && b(x + dx, y + dy);
                if (!found) ++n;
            }
        return n;
    };
    int ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink += memDark(x, y) ? 1 : 0;
    ASSERT_GT(ink, minInk);
    EXPECT_LE(unmatched(memDark, pageDark), ink * allowed);
    EXPECT_LE(unmatched(pageDark, memDark), ink * allowed);
}

TEST(PrinterDc, TurnedAndShearedOutputMatchesTheMemoryDc)
{
    expectPrintedLikeMemory("kv_turned.pdf", drawTurned, 8000, 0.01);
}

TEST(PrinterDc, TurnedAndShearedTextMatchesTheMemoryDc)
{
    expectPrintedLikeMemory("kv_turned_text.pdf", drawTurnedText, 800, 0.05);
}

// Between BeginPath and EndPath the output calls only build the path: the
// printed page shows the path when it is filled, as a memory DC does, and
// not the outlines, fills and text of the calls that built it.
void drawIntoPath(HDC dc)
{
    HPEN pen = CreatePen(PS_SOLID, 9, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    BeginPath(dc);
    Rectangle(dc, 30, 30, 130, 90);
    const POINT zig[] = {{170, 40}, {200, 90}, {230, 40}, {260, 90}};
    Polyline(dc, zig, 4);
    TextOutA(dc, 40, 110, "Path", 4);
    EndPath(dc);
    // Only the rectangle is filled: the zig and the text were never meant
    // to show.
    SelectObject(dc, GetStockObject(NULL_PEN));
    BeginPath(dc);
    Rectangle(dc, 30, 30, 130, 90);
    EndPath(dc);
    FillPath(dc);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
}

TEST(PrinterDc, CallsInsideAPathOnlyBuildThePath)
{
    expectPrintedLikeMemory("kv_into_path.pdf", drawIntoPath, 4000, 0.01);
}

class PrinterShear : public ::testing::TestWithParam<size_t> {};

TEST_P(PrinterShear, WidePensSlantAsOnAMemoryDc)
{
    void (*draws[])(HDC) = {drawShearedPen<0>, drawShearedPen<1>, drawShearedPen<2>, drawShearedPen<3>};
    static_assert(std::size(draws) == std::size(kShears));
    const size_t k = GetParam();
    expectPrintedLikeMemory(("kv_sheared_pen" + std::to_string(k) + ".pdf").c_str(), draws[k], 4000, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Shears, PrinterShear, ::testing::Range<size_t>(0, std::size(kShears)));

TEST(PrinterDc, OutputNameAndAbort)
{
    const std::string own = temp("kv_own.pdf"), named = temp("kv_named.pdf"), aborted = temp("kv_aborted.pdf");
    for (const std::string& p : {own, named, aborted}) fs::remove(p);
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(own.c_str(), &page);
    DOCINFOA di{sizeof(DOCINFOA), "named", named.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    fill(dc, 0, 0, 50, 50, RGB(0, 0, 0));
    EndPage(dc);
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(fs::exists(named));
    EXPECT_FALSE(fs::exists(own));

    // An aborted job leaves nothing behind, even after pages were drawn.
    HDC dc2 = kvGdiCreatePdfPrinterDC(aborted.c_str(), &page);
    DOCINFOA plain{sizeof(DOCINFOA), "aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc2, &plain), 0);
    StartPage(dc2);
    fill(dc2, 0, 0, 50, 50, RGB(0, 0, 0));
    EndPage(dc2);
    ASSERT_GT(AbortDoc(dc2), 0);
    EXPECT_FALSE(fs::exists(aborted));
    EXPECT_FALSE(fs::exists(aborted + ".part"));
    // The DC takes a new job afterwards.
    ASSERT_GT(StartDocA(dc2, &plain), 0);
    StartPage(dc2);
    EndPage(dc2);
    ASSERT_GT(EndDoc(dc2), 0);
    EXPECT_TRUE(fs::exists(aborted));
    DeleteDC(dc);
    DeleteDC(dc2);
    for (const std::string& p : {own, named, aborted}) fs::remove(p);
}

// A job's file changes only when a job ends with pages: then it is the new
// document whole, in place of the earlier file; a job without pages, one
// aborted, and one whose file cannot be put in place leave the earlier file
// as it was. No temporary stays in the folder either way.
TEST(PrinterDc, FinishedJobsReplaceTheFileWhole)
{
    const fs::path folder = KvTestScratch() / "kv_replace";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string target = (folder / "out.pdf").string();
    auto bytes = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        std::ofstream(target, std::ios::binary) << "earlier";
    }
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(target.c_str(), &page);
    DOCINFOA di{sizeof(DOCINFOA), "replace", nullptr, nullptr, 0};
    enum Ending { Pages, NoPages, Aborted };
    struct Case {
        Ending ending;
        bool replaces;
    };
    std::string expected = "earlier";
    for (const Case c : {Case{NoPages, false}, Case{Aborted, false}, Case{Pages, true}, Case{NoPages, false},
                         Case{Aborted, false}, Case{Pages, true}}) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        ASSERT_GT(StartDocA(dc, &di), 0);
        if (c.ending != NoPages) {
            StartPage(dc);
            fill(dc, 0, 0, 50, 50, RGB(0, 0, 0));
            EndPage(dc);
        }
        // While the job runs the earlier file is untouched.
        EXPECT_EQ(bytes(target), expected);
        if (c.ending == Aborted)
            ASSERT_GT(AbortDoc(dc), 0);
        else
            EndDoc(dc);
        const std::string now = bytes(target);
        if (c.replaces) {
            EXPECT_EQ(now.substr(0, 5), "%PDF-");
            EXPECT_NE(now.find("%%EOF"), std::string::npos);
            expected = now;
        }
        EXPECT_EQ(now, expected);
        EXPECT_EQ(entries(), std::vector<std::string>{"out.pdf"});
    }

    // A target that cannot be replaced (a folder of that name): the job
    // fails and leaves neither the folder changed nor a temporary.
    const std::string blocked = (folder / "blocked.pdf").string();
    fs::create_directories(fs::path(blocked) / "inside");
    HDC dc2 = kvGdiCreatePdfPrinterDC(blocked.c_str(), &page);
    if (StartDocA(dc2, &di) > 0) {
        StartPage(dc2);
        EndPage(dc2);
        EXPECT_LE(EndDoc(dc2), 0);
    }
    EXPECT_TRUE(fs::is_directory(fs::path(blocked) / "inside"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"blocked.pdf", "out.pdf"}));
    DeleteDC(dc);
    DeleteDC(dc2);
    fs::remove_all(folder);
}

TEST(PrinterEscape, OnlyPrinterDcsTakeEscapes)
{
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(temp("kv_esc.pdf").c_str(), &page);
    HDC mem = CreateCompatibleDC(nullptr);
    const struct {
        INT asked, expected;
    } queries[] = {{POSTSCRIPT_PASSTHROUGH, 1}, {PASSTHROUGH, 1}, {QUERYESCSUPPORT, 1}, {999, 0}};
    for (const auto& q : queries) {
        EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof(INT), reinterpret_cast<LPCSTR>(&q.asked), nullptr), q.expected)
            << q.asked;
        EXPECT_EQ(Escape(mem, QUERYESCSUPPORT, sizeof(INT), reinterpret_cast<LPCSTR>(&q.asked), nullptr), 0);
    }
    // Metafile DCs refuse them too.
    HDC emf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    const INT ps = POSTSCRIPT_PASSTHROUGH;
    EXPECT_EQ(Escape(emf, QUERYESCSUPPORT, sizeof(INT), reinterpret_cast<LPCSTR>(&ps), nullptr), 0);
    EXPECT_EQ(passThrough(emf, "%%comment\n"), 0);
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));

    // The recorder sees every escape with the text taken and the result.
    struct Seen {
        HDC dc;
        INT escape, count, result;
        std::string text;
    };
    std::vector<Seen> seen;
    kvGdiSetEscapeRecorder(
        [](HDC h, INT e, INT count, const char* in, INT result, void* user) {
            auto* v = static_cast<std::vector<Seen>*>(user);
            v->push_back(Seen{h, e, count, result, e == QUERYESCSUPPORT ? std::string() : std::string(in, count)});
        },
        &seen);
    EXPECT_EQ(passThrough(mem, "%%comment\n"), 0);
    EXPECT_EQ(passThrough(dc, "%%comment\n"), 10);
    kvGdiSetEscapeRecorder(nullptr, nullptr);
    EXPECT_EQ(passThrough(dc, "%%unseen\n"), 9);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].dc, mem);
    EXPECT_EQ(seen[0].result, 0);
    EXPECT_EQ(seen[1].dc, dc);
    EXPECT_EQ(seen[1].escape, POSTSCRIPT_PASSTHROUGH);
    EXPECT_EQ(seen[1].result, 10);
    EXPECT_EQ(seen[1].text, "%%comment\n");
    // A length word larger than the count given is refused.
    const char lying[] = "\x40\x00%%x";
    EXPECT_EQ(Escape(dc, POSTSCRIPT_PASSTHROUGH, 3, lying, nullptr), 0);
    DeleteDC(mem);
    DeleteDC(dc);
}

TEST(PrinterEscape, CommentsAndClipPathsOnly)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    const std::string path = temp("kv_ps.pdf");
    fs::remove(path);
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
    DOCINFOA di{sizeof(DOCINFOA), "ps", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(passThrough(dc, "\n%%Exported from Kavren Morvane\n"), 32);
    passThrough(dc, "%%(x14)\n");
    // A triangle as the clip, a fill of the whole page through it, then the
    // clip lifted again for a second fill.
    passThrough(dc, "gsave newpath 100 20 moveto 200 20 lineto 150 120 lineto closepath eoclip\n");
    fill(dc, 0, 0, 354, 173, RGB(0, 0, 0));
    passThrough(dc, "grestore\n");
    fill(dc, 300, 140, 340, 170, RGB(0, 0, 0));
    // Any other operator is ignored, never run.
    passThrough(dc, "(/etc/passwd) run showpage erasepage 0 0 354 173 rectfill\n");
    ASSERT_GT(EndPage(dc), 0);

    const INT n = kvGdiGetPrinterComments(dc, nullptr, 0);
    std::string comments(static_cast<size_t>(n), '\0');
    EXPECT_EQ(kvGdiGetPrinterComments(dc, comments.data(), n), n);
    EXPECT_EQ(comments, "Exported from Kavren Morvane\n(x14)\n");
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    // The comments were the PostScript stream's: the PDF's fields keep none of them.
    const std::string info = run("pdfinfo '" + path + "'");
    EXPECT_EQ(info.find("Exported from"), std::string::npos) << info;
    EXPECT_EQ(info.find("(x14)"), std::string::npos) << info;
    const Raster r = render(path, 1, 100);
    ASSERT_EQ(r.w, 394);
    const int ox = 20, oy = 16;
    EXPECT_TRUE(r.dark(ox + 150, oy + 50));   // inside the triangle
    EXPECT_TRUE(r.light(ox + 105, oy + 100)); // beside it: the fill stayed inside its shape
    EXPECT_TRUE(r.light(ox + 20, oy + 20));
    EXPECT_TRUE(r.dark(ox + 320, oy + 155)); // after grestore, unclipped
    fs::remove(path);
}

// The value of one field as pdfinfo prints it ("Title:   text").
std::string pdfField(const std::string& pdf, const std::string& field)
{
    std::istringstream info(run("pdfinfo '" + pdf + "'"));
    for (std::string line; std::getline(info, line);)
        if (line.rfind(field + ":", 0) == 0) {
            const size_t at = line.find_first_not_of(' ', field.size() + 1);
            return at == std::string::npos ? std::string() : line.substr(at);
        }
    return "<none>";
}

// A PDF's Creator is the program that printed it and its Title the
// document's name, or the file's where the job names no document; comments
// passed through for PostScript land in neither.
TEST(PrinterEscape, PdfFieldsNameTheProgramAndTheDocument)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    const struct {
        const char* file;
        const char* docName; // nullptr: none given
        const char* title;
    } cases[] = {
        {"kv_fields.pdf", "Floor plan, level 2", "Floor plan, level 2"},
        {"kv_fields_unnamed.pdf", nullptr, "kv_fields_unnamed"},
        {"kv_fields_empty.pdf", "", "kv_fields_empty"},
    };
    for (const auto& c : cases) {
        const std::string path = temp(c.file);
        const KVPRINTERPAGE page = smallPage();
        HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
        ASSERT_NE(dc, nullptr);
        DOCINFOA di{sizeof(DOCINFOA), c.docName, nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(dc, &di), 0);
        ASSERT_GT(StartPage(dc), 0);
        passThrough(dc, "\n%%Exported from Kavren Morvane\n");
        passThrough(dc, "%%Creator: a renderer\n");
        passThrough(dc, "%%(x14)\n");
        fill(dc, 10, 10, 60, 40, RGB(0, 0, 0));
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        EXPECT_EQ(pdfField(path, "Title"), c.title) << c.file;
        EXPECT_EQ(pdfField(path, "Creator"), program) << c.file;
        fs::remove(path);
    }
}

// A job of random drawing under random clips (regions selected again and
// again, rectangles cut in and out, saved and restored states, a PostScript
// clip, clipped text), once as it is and once with the clip made to change
// before every drawing call: an unseen draw under another clip comes first,
// so the painter's clip is set for each call as it was before the printer
// kept the last one. The pages render the same.
void randomPage(HDC dc, unsigned seed, bool reclip)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    HRGN regions[3] = {CreateRectRgn(20, 10, 300, 160), CreateEllipticRgn(50, 20, 330, 170), CreateRectRgn(0, 0, 0, 0)};
    CombineRgn(regions[2], regions[0], regions[1], RGN_XOR);
    LOGFONTA lf{};
    lf.lfHeight = -14;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const BYTE pixels[2][4 * 3 * 3] = {{255, 0, 0,   0,  255, 0,  0, 0, 255, 9,  9,  9,   255, 255, 0,  0,  255, 255,
                                        255, 0, 255, 90, 90,  90, 0, 0, 0,   40, 80, 120, 200, 100, 50, 30, 30,  30},
                                       {0,   0,   0,   255, 255, 255, 0,   0,   0,   255, 255, 255,
                                        10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120,
                                        130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240}};
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    int saved = 0;
    for (int step = 0; step < 60; ++step) {
        switch (pick(7)) {
        case 0: SelectClipRgn(dc, regions[pick(3)]); break;
        case 1: SelectClipRgn(dc, nullptr); break;
        case 2: IntersectClipRect(dc, pick(200), pick(100), 150 + pick(200), 80 + pick(100)); break;
        case 3: ExcludeClipRect(dc, pick(300), pick(150), 20 + pick(300), 20 + pick(150)); break;
        case 4:
            if (saved > 0 && pick(2)) {
                RestoreDC(dc, -1);
                --saved;
            } else {
                SaveDC(dc);
                ++saved;
            }
            break;
        case 5:
            if (pick(2))
                passThrough(dc, "gsave newpath 30 10 moveto 300 40 lineto 120 160 lineto closepath clip\n");
            else
                passThrough(dc, "grestore\n");
            break;
        default: break;
        }
        if (reclip) {
            // Drawn under another clip, with nothing to show.
            SaveDC(dc);
            IntersectClipRect(dc, 0, 0, 1 + step % 3, 1);
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, 0, 0, 2, 2);
            RestoreDC(dc, -1);
        }
        const int x = pick(320), y = pick(150), w = 10 + pick(80), h = 10 + pick(50);
        HBRUSH brush = CreateSolidBrush(RGB(pick(256), pick(256), pick(256)));
        HPEN pen = CreatePen(PS_SOLID, pick(6), RGB(pick(256), pick(256), pick(256)));
        HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
        switch (pick(6)) {
        case 0: Rectangle(dc, x, y, x + w, y + h); break;
        case 1: Ellipse(dc, x, y, x + w, y + h); break;
        case 2: {
            const POINT pts[4] = {{x, y}, {x + w, y + h / 3}, {x + w / 2, y + h}, {x - w / 3, y + h / 2}};
            Polygon(dc, pts, 4);
            break;
        }
        case 3: {
            const RECT box{x, y, x + w, y + h};
            ExtTextOutA(dc, x, y, ETO_CLIPPED, &box, "Kavren print", 12, nullptr);
            break;
        }
        case 4: StretchDIBits(dc, x, y, w, h, 0, 0, 4, 3, pixels[pick(2)], &bmi, DIB_RGB_COLORS, SRCCOPY); break;
        default: {
            MoveToEx(dc, x, y, nullptr);
            LineTo(dc, x + w, y + h);
            break;
        }
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
    }
    while (saved-- > 0) RestoreDC(dc, -1);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    for (HRGN r : regions) DeleteObject(r);
}

TEST(PrinterDc, TheLastClipKeptDrawsTheSamePages)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::vector<uint8_t> pages[2];
        for (int reclip = 0; reclip < 2; ++reclip) {
            const std::string path = temp(reclip ? "kv_reclip_b.pdf" : "kv_reclip_a.pdf");
            const KVPRINTERPAGE page = smallPage();
            HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
            ASSERT_NE(dc, nullptr);
            DOCINFOA di{sizeof(DOCINFOA), "clips", nullptr, nullptr, 0};
            ASSERT_GT(StartDocA(dc, &di), 0);
            ASSERT_GT(StartPage(dc), 0);
            randomPage(dc, seed, reclip == 1);
            ASSERT_GT(EndPage(dc), 0);
            ASSERT_GT(EndDoc(dc), 0);
            DeleteDC(dc);
            pages[reclip] = render(path, 1, 100).rgb;
            fs::remove(path);
        }
        ASSERT_FALSE(pages[0].empty());
        EXPECT_EQ(pages[0], pages[1]) << "seed " << seed;
    }
}

// The same pixels drawn again are one image of the file; pixels that differ
// in one byte, or the same bytes in another shape, are images of their own,
// and each draw shows its own.
TEST(PrinterDc, RepeatedImagesAreWrittenOnce)
{
    if (!havePoppler()) GTEST_SKIP() << "poppler-utils (scripts/deps.txt) is not installed";
    const std::string path = temp("kv_images.pdf");
    const KVPRINTERPAGE page = smallPage();
    HDC dc = kvGdiCreatePdfPrinterDC(path.c_str(), &page);
    ASSERT_NE(dc, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "images", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    // Solid 4 x 4 pictures (24 bits, 48 bytes) of three colours, the third
    // the first with one byte changed; and the first's bytes as 8 x 2.
    auto solid = [](COLORREF c) {
        std::vector<BYTE> b;
        for (int i = 0; i < 16; ++i) b.insert(b.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        return b;
    };
    std::vector<BYTE> red = solid(RGB(255, 0, 0)), blue = solid(RGB(0, 0, 255)), nearRed = red;
    nearRed[47] = 254;
    BITMAPINFO square{}, wide{};
    square.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    wide.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    struct Draw {
        const std::vector<BYTE>* bits;
        const BITMAPINFO* info;
        int x, y;
        COLORREF expect;
    };
    const Draw draws[] = {{&red, &square, 10, 10, RGB(255, 0, 0)},  {&blue, &square, 60, 10, RGB(0, 0, 255)},
                          {&red, &square, 110, 10, RGB(255, 0, 0)}, {&nearRed, &square, 160, 10, RGB(255, 0, 0)},
                          {&red, &wide, 210, 10, RGB(255, 0, 0)},   {&blue, &square, 10, 80, RGB(0, 0, 255)},
                          {&red, &square, 60, 80, RGB(255, 0, 0)}};
    for (const Draw& d : draws)
        StretchDIBits(dc, d.x, d.y, 40, 40, 0, 0, d.info->bmiHeader.biWidth, d.info->bmiHeader.biHeight, d.bits->data(),
                      d.info, DIB_RGB_COLORS, SRCCOPY);
    // Mirrored: the same pixels turned are drawn as they are.
    StretchDIBits(dc, 300, 80, -40, 40, 0, 0, 4, 4, red.data(), &square, DIB_RGB_COLORS, SRCCOPY);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t images = 0;
    for (size_t at = file.find("/Subtype /Image"); at != std::string::npos; at = file.find("/Subtype /Image", at + 1))
        ++images;
    EXPECT_EQ(images, 4u) << "red, blue, the near red and the wide red";
    const Raster r = render(path, 1, 100);
    ASSERT_EQ(r.w, 394);
    for (const Draw& d : draws) EXPECT_TRUE(r.near(20 + d.x + 20, 16 + d.y + 20, d.expect)) << d.x << "," << d.y;
    EXPECT_TRUE(r.near(20 + 280, 16 + 100, RGB(255, 0, 0)));
    EXPECT_TRUE(r.light(20 + 30, 16 + 65));
    fs::remove(path);
}

} // namespace
