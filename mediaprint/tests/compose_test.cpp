// Page composition on the built template kmeprint.kpl: the layout numbers,
// cell counts and fitting as tables, and contact sheets printed into PDF
// files read back by pdfinfo, pdftotext and pdftoppm; the print job with a
// stepped clock.
#include "compose.h"
#include "job.h"
#include "res/resource.h"

#include "kbl32c.h"
#include "kv_test_scratch.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kmeprint;

namespace {

const std::string kTemplatePath = std::string(KV_BIN_DIR) + "/kmeprint.kpl";

// Answers the composer's string hook with fixed formats, so that the tests can search the PDF text
// for exact words. An id outside the map gives an empty string.
std::string testString(UINT id)
{
    static const std::map<UINT, std::string> strings = {{IDS_PAGE_FOLDER, "%s"},
                                                        {IDS_STATUS_PAGES, "page %d/%d"},
                                                        {IDS_INFO_NAME, "%s"},
                                                        {IDS_INFO_SIZE, "%d bytes"},
                                                        {IDS_INFO_FORMAT, "%s"},
                                                        {IDS_INFO_TEXT, "%s"},
                                                        {IDS_INFO_PICTURE, "%d x %d x %d %s"},
                                                        {IDS_COLOURS_24, "(true colour)"}};
    const auto it = strings.find(id);
    return it == strings.end() ? std::string() : it->second;
}

// Lets unique_ptr hold a COM object: the reference is given back with Release, where the default
// deleter would call delete on it.
struct Released {
    void operator()(IUnknown* u) const
    {
        if (u) u->Release();
    }
};

// Returns null when the file can't be opened or is refused; reset releases the half-made object
// first. Callers test the pointer before they use it.
std::unique_ptr<ITemplateFile, Released> openTemplate(const std::string& path = kTemplatePath)
{
    std::unique_ptr<ITemplateFile, Released> t(CreateLayoutTemplate());
    if (FAILED(t->Open(path.c_str(), 0x40000001, 0, 0, nullptr))) t.reset();
    return t;
}

// A solid 24-bit picture.
short solidPicture(int w, int h, COLORREF colour)
{
    // The caller owns the returned image handle. Sheet::place deletes the pictures it is given; a
    // picture placed in any other way must be deleted by the test itself.
    const short image = KBLCreateImage(w, h, 24);
    BYTE* bits = KBLGetBits(image);
    const int scan = KBLGetScanBytes(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by the scan width and not by w * 3, because a row may be padded: 30
            // pixels take 90 bytes, while a row aligned to 4 bytes takes 92.
            BYTE* p = bits + y * scan + x * 3;
            // The bytes of a pixel lie in the order blue, green, red.
            p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
        }
    return image;
}

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped,
// so a tool that is missing or fails shows up as empty text, and the expectations on that text
// then fail.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Gives -1 when pdfinfo prints no page count, so an unreadable PDF never equals an expected
// number. The 6 skips the word "Pages:", and atoi passes over the blanks after it.
int pdfPages(const std::string& pdf)
{
    const std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The page is the position in the PDF, counted from 1, which differs from the printed page number
// when only odd or even pages are output. The -layout option keeps the text's arrangement on the
// line, on which the left and right checks rely.
std::string pdfPageText(const std::string& pdf, int page)
{
    return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
               "' - 2>/dev/null");
}

// The composition of one job on an A4 PDF printer DC at 150 dpi.
struct Sheet {
    explicit Sheet(const std::string& name, INT sizeIndex, BOOL information, INT pageSelection)
        : pdf((KvTestScratch() / name).string()), layout(openTemplate())
    {
        const KVPRINTERPAGE page{210, 297, 0, 0, 0, 0, 150, 150};
        dc = kvGdiCreatePdfPrinterDC(pdf.c_str(), &page);
        CompositionHooks hooks;
        hooks.string = testString;
        composer = std::make_unique<Composer>(layout.get(), hooks);
        CompositionState& s = composer->state;
        // The layout number has to be set first, since the cells are counted on that layout's
        // page. Sheets are always portrait here, so size 2 without information gives layout 9.
        s.layout = LayoutNumber(sizeIndex, information, FALSE);
        CellPictureSize(sizeIndex, &s.cellWidth, &s.cellHeight);
        s.information = information;
        s.pageSelection = pageSelection;
        composer->CountCells(s.layout, &s.rows, &s.columns);
        composer->printerDC = dc;
    }
    ~Sheet()
    {
        if (dc) ::DeleteDC(dc);
    }
    // Runs a whole job: the page total, one record per picture, the closing record, then the end
    // of the print job. It ends the job on the DC, so a test calls it once, after any files it
    // places itself.
    void place(std::vector<short> pictures)
    {
        // The total is set before the first file is placed because the page texts print it, as in
        // "page 1/3".
        composer->state.pageCount = CountPages(composer->state.rows, composer->state.columns, INT(pictures.size()));
        for (size_t i = 0; i < pictures.size(); ++i) {
            PrintFileRecord r;
            r.picture = pictures[i];
            r.name = "picture" + std::to_string(i) + ".png";
            r.folder = "/photos/summer/";
            composer->PlaceFile(r);
        }
        // The final call: the job's record without a name, its folder kept.
        PrintFileRecord end;
        end.folder = "/photos/summer/";
        composer->PlaceFile(end);
        ITemplateDocument* doc = nullptr;
        layout->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&doc));
        // The tests read the PDF while the DC still exists, so the job must be ended here and not
        // left to the destructor.
        doc->EndPrintJob(dc);
        doc->Release();
        // The handles stay valid until the job has ended; only then are the pictures deleted.
        for (short p : pictures) KBLDeleteImage(p);
    }
    std::string pdf;
    // Declared before the composer, which keeps a raw pointer to it: members are destroyed in
    // reverse order, so the layout outlives the composer.
    std::unique_ptr<ITemplateFile, Released> layout;
    HDC dc = nullptr;
    std::unique_ptr<Composer> composer;
};

} // namespace

TEST(Layout, NumbersForSizesInformationAndOrientation)
{
    // Each size takes four consecutive numbers: portrait and landscape without information, then
    // the same two with it. Size 3 with information in landscape is 4 * 3 + 1 + 2 + 1 = 16.
    for (INT size = 0; size < 4; ++size)
        for (BOOL info : {FALSE, TRUE})
            for (BOOL landscape : {FALSE, TRUE})
                EXPECT_EQ(LayoutNumber(size, info, landscape), 4 * size + 1 + (info ? 2 : 0) + (landscape ? 1 : 0));
    EXPECT_EQ(LayoutNumber(3, TRUE, TRUE), 16);
    EXPECT_EQ(LayoutNumber(0, FALSE, FALSE), 1);
    // The built template's pages: landscape pages are wider, information
    // pages carry $textA, and the sizes shrink the grid.
    auto layout = openTemplate();
    ASSERT_TRUE(layout);
    ITemplateView* view = nullptr;
    layout->QueryInterface(IID_ITemplateView, reinterpret_cast<void**>(&view));
    Composer composer(layout.get(), {});
    // Starts above any real cell count so that the first size passes; after that each size must
    // have fewer cells than the one before.
    int previousCells = 1 << 30;
    for (INT size = 0; size < 4; ++size) {
        INT rows = 0, columns = 0;
        ASSERT_TRUE(composer.CountCells(LayoutNumber(size, FALSE, FALSE), &rows, &columns));
        EXPECT_LT(rows * columns, previousCells) << size;
        previousCells = rows * columns;
        for (BOOL landscape : {FALSE, TRUE}) {
            double box[4];
            ASSERT_GE(view->GetPageBox(nullptr, LayoutNumber(size, TRUE, landscape), box), 0);
            // Elements 2 and 3 are compared as the page's width and height. This differs from
            // GetMeasureBox further down, where elements 0 and 1 are horizontal and 2 and 3
            // vertical.
            EXPECT_EQ(box[2] > box[3], landscape != FALSE);
        }
    }
    view->Release();
    INT size = 0, height = 0;
    CellPictureSize(0, &size, &height);
    // Packs both numbers into one comparison: 160 by 120 becomes 160120.
    EXPECT_EQ(size * 1000 + height, 160120);
    CellPictureSize(2, &size, &height);
    EXPECT_EQ(size * 1000 + height, 240180);
    // An index beyond the four sizes still yields a usable size, 320 by 240.
    CellPictureSize(7, &size, &height);
    EXPECT_EQ(size * 1000 + height, 320240);
}

TEST(Layout, CellCountStopsAtTheGapAndPagesRoundUp)
{
    const std::string path = (KvTestScratch() / "gap.kpl").string();
    // In a cell name the column comes first and the row second. Columns 0 and 1 exist, 2 is
    // missing, so the rectangle of column 3 is not counted. The stream is a temporary, closed at
    // the end of this statement and therefore before the template is opened.
    std::ofstream(path) << "KPL 1\npage 1 21000 29700\nlayer mask\n"
                           "rect $rect0000 100 100 200 200\nrect $rect0100 300 100 400 200\n"
                           "rect $rect0300 700 100 800 200\nrect $rect0001 100 300 200 400\n"
                           "page 2 21000 29700\nlayer draw\n";
    auto layout = openTemplate(path);
    ASSERT_TRUE(layout);
    Composer composer(layout.get(), {});
    INT rows = 0, columns = 0;
    ASSERT_TRUE(composer.CountCells(1, &rows, &columns));
    EXPECT_EQ(columns, 2);
    // Rows are counted although $rect0101 is absent: the first column alone is enough to give two.
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(composer.CountCells(2, &rows, &columns)); // no "mask" layer
    // A started page counts in full: 49 files on 6 by 4 cells fill two pages of 24 and begin a
    // third. A grid without rows gives 0 pages instead of a division by zero.
    struct {
        INT rows, columns, files, pages;
    } cases[] = {{2, 2, 1, 1}, {2, 2, 4, 1}, {2, 2, 5, 2}, {6, 4, 49, 3}, {0, 4, 3, 0}, {1, 1, 3, 3}};
    for (const auto& c : cases) EXPECT_EQ(CountPages(c.rows, c.columns, c.files), c.pages);
    EXPECT_EQ(FormatCellName("$rect", 1, 2), "$rect0102");
}

TEST(Layout, PicturesFitTheirCellsWithoutEnlarging)
{
    // The frame is the size on paper and cw, ch the pixel limit of the cell. For 3000 x 2000 the
    // width decides: 160 pixels, and 106.7 rounded to 107. The frame's height follows the rounded
    // pixels, 4000 * 107 / 160 = 2675. A small picture keeps its pixels, but its frame still grows
    // to the cell's edge.
    struct {
        INT pw, ph, cw, ch;
        double fw, fh; // frame in: the cell rectangle
        INT outW, outH;
        double outFw, outFh;
    } cases[] = {
        {100, 50, 160, 120, 4000, 3000, 100, 50, 4000, 2000}, // smaller: kept, frame 2 : 1
        {3000, 2000, 160, 120, 4000, 3000, 160, 107, 4000, 4000.0 * 107 / 160},
        {1200, 1600, 160, 120, 4000, 3000, 90, 120, 3000.0 * 90 / 120, 3000},
        {160, 120, 160, 120, 4000, 3000, 160, 120, 4000, 3000},
    };
    for (const auto& c : cases) {
        // Frame and cell size are both input and output of the call, so each case works on copies.
        double fw = c.fw, fh = c.fh;
        INT cw = c.cw, ch = c.ch;
        FitPictureToCell(&fw, &fh, &cw, &ch, c.pw, c.ph);
        EXPECT_EQ(cw, c.outW) << c.pw << "x" << c.ph;
        EXPECT_EQ(ch, c.outH) << c.pw << "x" << c.ph;
        EXPECT_NEAR(fw, c.outFw, 1e-6) << c.pw << "x" << c.ph;
        EXPECT_NEAR(fh, c.outFh, 1e-6) << c.pw << "x" << c.ph;
    }
}

TEST(Layout, PicturesAreDrawnAtThePapersResolution)
{
    // The printer's resolution is held between 300 and 600: 72 is raised, 2400 is lowered and 360
    // passes unchanged.
    EXPECT_EQ(PictureResolution(72), 300);
    EXPECT_EQ(PictureResolution(360), 360);
    EXPECT_EQ(PictureResolution(2400), 600);
    // Pixels are the frame in inches times the resolution: 6000 / 2540 * 300 = 708.7, which gives
    // 709. The limits are the picture's own pixels and cap the result; a limit of 0 means none.
    struct {
        double fw, fh; // the frame, 1/100 mm
        INT dpi, limitW, limitH;
        INT w, h;
    } cases[] = {
        {6000, 4500, 300, 6000, 4000, 709, 531},   // a 6 cm frame at 300 ppi, from a 24-megapixel photograph
        {6000, 4500, 600, 6000, 4000, 1417, 1063}, // at 600 ppi
        {6000, 4500, 300, 400, 300, 400, 300},     // a small picture is not enlarged
        {6000, 3000, 300, 100, 50, 100, 50},
        {6000, 4500, 300, 0, 0, 709, 531}, // a drawing has no limit
        {10, 10, 300, 100, 100, 1, 1},     // never below one pixel
    };
    for (const auto& c : cases) {
        INT w = 0, h = 0;
        PrintedPictureSize(c.fw, c.fh, c.dpi, c.limitW, c.limitH, &w, &h);
        EXPECT_EQ(w, c.w) << c.fw << " at " << c.dpi;
        EXPECT_EQ(h, c.h) << c.fw << " at " << c.dpi;
    }
}

TEST(Layout, DamagedTemplatesAreRefused)
{
    // Among the faults are another version number, no page at all, numbering that starts at 2, a
    // rectangle before any layer, edges in reverse order, a rectangle wider than its page, a layer
    // name used twice and a width that is not a number.
    const char* damaged[] = {
        "",
        "KPL 2\npage 1 100 100\n",
        "KPL 1\n",
        "KPL 1\npage 2 21000 29700\n",
        "KPL 1\npage 1 21000 29700\nrect $rect0000 1 1 2 2\n",
        "KPL 1\npage 1 21000 29700\nlayer mask\nrect $rect0000 5 5 2 2\n",
        "KPL 1\npage 1 21000 29700\nlayer mask\nrect $rect0000 1 1 30000 2\n",
        "KPL 1\npage 1 21000 29700\nlayer draw\ntext $t 1 1 2 2 300 400 7 Arial\n",
        "KPL 1\npage 1 21000 29700\nlayer draw\ntext $t 1 1 2 2 300 400 1\n",
        "KPL 1\npage 1 21000 29700\nlayer a\nlayer a\n",
        "KPL 1\npage 1 nan 29700\n",
    };
    for (const char* text : damaged) EXPECT_FALSE(ParseLayoutTemplate(text, std::strlen(text), nullptr)) << text;
    std::ifstream in(kTemplatePath);
    // The extra parentheses keep this from being parsed as a function declaration. The built
    // template then goes through the same parser, which shows that it does not simply refuse
    // everything.
    const std::string built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ParseLayoutTemplate(built.data(), built.size(), nullptr));
}

TEST(Sheets, PageTextsOnOddAndEvenPagesBySelection)
{
    // One picture a page (the largest size, one column): three pages.
    struct {
        // 2 prints every page, 1 the odd pages and 0 the even ones. Skipped pages still count, so
        // with 0 the single PDF page reads "page 2/3".
        INT selection;
        std::vector<int> printed; // page numbers in the PDF, in order
    } cases[] = {{2, {1, 2, 3}}, {1, {1, 3}}, {0, {2}}};
    for (const auto& c : cases) {
        Sheet sheet("pages" + std::to_string(c.selection) + ".pdf", 3, FALSE, c.selection);
        ASSERT_EQ(sheet.composer->state.columns, 1);
        sheet.place({solidPicture(40, 30, RGB(255, 0, 0)), solidPicture(40, 30, RGB(0, 255, 0)),
                     solidPicture(40, 30, RGB(0, 0, 255))});
        ASSERT_EQ(pdfPages(sheet.pdf), int(c.printed.size())) << c.selection;
        for (size_t i = 0; i < c.printed.size(); ++i) {
            const int n = c.printed[i];
            // The text is fetched by position in the PDF, while the expected number is the page's
            // number in the whole job.
            const std::string text = pdfPageText(sheet.pdf, int(i) + 1);
            const std::string pageText = "page " + std::to_string(n) + "/3";
            const size_t folder = text.find("/photos/summer/"), page = text.find(pageText);
            ASSERT_NE(folder, std::string::npos) << text;
            ASSERT_NE(page, std::string::npos) << text;
            // Folder left and number right on odd pages (and on all pages
            // when every page prints), mirrored on even ones.
            const bool mirrored = c.selection != 2 && n % 2 == 0;
            // Both texts stand in the header or footer line, so the one further left is found at
            // the smaller offset.
            EXPECT_EQ(folder > page, mirrored) << text;
            EXPECT_NE(text.find("picture" + std::to_string(n - 1) + ".png"), std::string::npos) << text;
        }
    }
}

TEST(Sheets, LastPageWithOnePictureCarriesBothTexts)
{
    Sheet sheet("last.pdf", 2, FALSE, 2);
    const INT cells = sheet.composer->state.rows * sheet.composer->state.columns;
    // With a single cell the last page would be full, and the case of a partly filled page would
    // not be tested.
    ASSERT_GT(cells, 1);
    std::vector<short> pictures;
    // The loop runs to cells inclusive, one picture more than a page holds, so exactly one falls
    // on page 2.
    for (INT i = 0; i <= cells; ++i) pictures.push_back(solidPicture(30, 20, RGB(90, 90, 90)));
    sheet.place(pictures);
    ASSERT_EQ(pdfPages(sheet.pdf), 2);
    const std::string last = pdfPageText(sheet.pdf, 2);
    EXPECT_NE(last.find("/photos/summer/"), std::string::npos) << last;
    EXPECT_NE(last.find("page 2/2"), std::string::npos) << last;
}

TEST(Sheets, PicturesLieCentredInTheirCells)
{
    // Size 2, names, portrait: two columns; three solid pictures.
    Sheet sheet("raster.pdf", 2, FALSE, 2);
    ITemplateDocument* doc = nullptr;
    ITemplateObjects* objects = nullptr;
    sheet.layout->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&doc));
    sheet.layout->QueryInterface(IID_ITemplateObjects, reinterpret_cast<void**>(&objects));
    HTLAYER mask = nullptr;
    ASSERT_GE(doc->FindLayer(&mask, sheet.composer->state.layout, "mask"), 0);
    // Cells fill along the row first: with two columns the third picture lands in column 0 of row
    // 1. The shapes differ so that both the width and the height get to decide the fit, and the
    // distinct colours let each picture be found in the raster.
    struct Expect {
        COLORREF colour;
        int w, h;
        INT column, row;
    } pictures[] = {{RGB(255, 0, 0), 100, 50, 0, 0}, {RGB(0, 0, 255), 60, 120, 1, 0}, {RGB(0, 160, 0), 400, 300, 0, 1}};
    std::vector<short> images;
    for (const Expect& e : pictures) images.push_back(solidPicture(e.w, e.h, e.colour));
    sheet.place(images);
    ASSERT_EQ(pdfPages(sheet.pdf), 1);
    const std::string prefix = (KvTestScratch() / "raster").string();
    run("pdftoppm -r 150 -f 1 -l 1 '" + sheet.pdf + "' '" + prefix + "'");
    std::ifstream ppm(prefix + "-1.ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    ppm >> magic >> width >> height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Reading it with >> could
    // also swallow pixel bytes that happen to look like whitespace.
    ppm.get();
    ASSERT_EQ(magic, "P6");
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    ppm.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    // Template units are 1/100 mm, so 2540 make an inch; the page width of 21000 becomes about
    // 1240 pixels at 150 dpi.
    const double scale = 150.0 / 2540.0;
    for (const Expect& e : pictures) {
        // The bounds start inside out, so the first matching pixel sets all four. If the colour is
        // nowhere, right stays -1 and the assertion after the scan stops the test.
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &pixels[(size_t(y) * width + x) * 3];
                if (std::abs(p[0] - GetRValue(e.colour)) < 40 && std::abs(p[1] - GetGValue(e.colour)) < 40 &&
                    std::abs(p[2] - GetBValue(e.colour)) < 40)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, 0) << std::hex << e.colour;
        HTOBJECT cell = nullptr;
        ASSERT_EQ(objects->FindObject(&cell, mask, FormatCellName("$rect", e.column, e.row).c_str()), 0);
        // The measurement begins afresh for each picture, so that the box describes this cell
        // alone.
        objects->BeginMeasure();
        objects->AddToMeasure(cell);
        double box[4];
        objects->GetMeasureBox(nullptr, 0, box);
        const double bw = box[1] - box[0], bh = box[3] - box[2];
        // The smaller ratio makes the frame touch the cell in one direction; what is left over in
        // the other is split evenly on both sides.
        const double r = std::min(bw / e.w, bh / e.h);
        const double fw = e.w * r, fh = e.h * r;
        const double x0 = (box[0] + (bw - fw) / 2) * scale, y0 = (box[2] + (bh - fh) / 2) * scale;
        // The printer DC draws on its own pixel grid (150 dpi too): the
        // frame's edges rounded to it, the raster within a pixel of them.
        EXPECT_NEAR(left, std::lround(x0), 1.0) << std::hex << e.colour;
        EXPECT_NEAR(top, std::lround(y0), 1.0) << std::hex << e.colour;
        // right and bottom are the last coloured pixels themselves, so the edge lies one further
        // on.
        EXPECT_NEAR(right + 1, std::lround(x0 + fw * scale), 1.0) << std::hex << e.colour;
        EXPECT_NEAR(bottom + 1, std::lround(y0 + fh * scale), 1.0) << std::hex << e.colour;
    }
    objects->Release();
    doc->Release();
}

TEST(Sheets, InformationLayoutsCarryTheFilesTexts)
{
    Sheet sheet("information.pdf", 0, TRUE, 2);
    ASSERT_EQ(sheet.composer->state.layout, 3);
    PrintFileRecord photo;
    photo.kind = 1;
    photo.picture = solidPicture(64, 48, RGB(200, 0, 0));
    photo.name = "photo.png";
    photo.folder = "/photos/";
    photo.width = 64, photo.height = 48, photo.bitsPerPixel = 24, photo.fileSize = 1234;
    photo.formatName = "Portable Network Graphics";
    photo.infoText = "rgb";
    // These files bypass place, so the page total has to be set by hand before the first of them.
    sheet.composer->state.pageCount = 1;
    sheet.composer->PlaceFile(photo);
    PrintFileRecord sound;
    sound.kind = 4;
    sound.picture = solidPicture(80, 60, RGB(0, 0, 200));
    sound.name = "song.wav";
    sound.folder = "/photos/";
    // Width, height and depth stay unset for the sound, and the list below expects only its name,
    // size and format.
    sound.fileSize = 98765;
    sound.formatName = "Wave sound";
    sheet.composer->PlaceFile(sound);
    // With no pictures this only sends the closing record and ends the job, which must happen
    // before the PDF is read.
    sheet.place({});
    ASSERT_EQ(pdfPages(sheet.pdf), 1);
    const std::string text = pdfPageText(sheet.pdf, 1);
    for (const char* expected : {"photo.png", "64 x 48 x 24 (true colour)", "1234 bytes", "Portable Network Graphics",
                                 "rgb", "song.wav", "98765 bytes", "Wave sound", "page 1/1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // place was given no pictures and so deleted none; these two still belong to the test.
    KBLDeleteImage(photo.picture);
    KBLDeleteImage(sound.picture);
}

TEST(Sheets, APhotographIsPrintedAtThreeHundredPixelsAnInchAtLeast)
{
    Sheet sheet("resolution.pdf", 1, FALSE, 2);
    // The picture is large enough that its own pixels do not limit the printed resolution; a small
    // one would fall below 300 whatever the composer asked for.
    sheet.place({solidPicture(3000, 2000, RGB(200, 40, 40))});
    ASSERT_EQ(pdfPages(sheet.pdf), 1);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    std::istringstream list(run("pdfimages -list '" + sheet.pdf + "'"));
    std::string line;
    std::vector<int> ppi;
    while (std::getline(list, line)) {
        std::istringstream row(line);
        std::vector<std::string> f;
        for (std::string w; row >> w;) f.push_back(w);
        // Field 12, counted from 0, is x-ppi. The test on the type column drops the heading, the
        // dashed line and mask entries.
        if (f.size() >= 14 && f[2] == "image") ppi.push_back(std::atoi(f[12].c_str()));
    }
    ASSERT_EQ(ppi.size(), 1u) << "one picture on the sheet";
    // The margins of 5 around the 300 to 600 range allow for picture and frame sizes being rounded
    // to whole pixels.
    EXPECT_GE(ppi[0], 295) << "the picture is as sharp as the text beside it";
    EXPECT_LE(ppi[0], 605);
}
