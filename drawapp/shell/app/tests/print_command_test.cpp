// Printing from the drawing view, with a print dialog of the test's own in
// the place of the application's: the request the settings give, a drawing
// printed into a test printer's PDF, the copies the printer makes or the
// core repeats, the orientation question and the low disk warning.
#include "drawing_env.h"

#include "print_command.h"

#include "kmf/document/kw_doc.h"
#include "kmf/records/device.h"
#include "kmf/render/print.h"
#include "win/gdi_testing.h"
#include "win/printer.h"

#include <cstring>
#include <filesystem>

using namespace kdrawtest;

namespace {

// Runs a shell command and returns what it wrote to standard output. A command that can't be
// started gives an empty string, the same as one that prints nothing.
std::string runOutput(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Reads one value from pdfinfo's "Name:   value" lines: from "Pages:          2" it returns "2". A
// field that isn't there gives an empty string, as does a file pdfinfo can't read, because its
// error output is discarded.
std::string pdfField(const std::string& pdf, const std::string& field)
{
    const std::string info = runOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find(field + ":");
    if (at == std::string::npos) return "";
    size_t start = info.find_first_not_of(' ', at + field.size() + 1);
    // If the value is on a last line with no newline, find returns npos and the count becomes
    // huge; substr cuts it at the end of the text.
    return info.substr(start, info.find('\n', start) - start);
}

// The colour at a point (in millimetres from the page's corner) of one page.
QColor pdfColour(const std::string& pdf, int page, double xmm, double ymm)
{
    // The first and last page are the same, and -singlefile keeps the page number out of the
    // output's name, so the picture is always base plus ".ppm".
    const std::string base = pdf + ".page";
    runOutput("pdftoppm -r 100 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + pdf +
              "' '" + base + "' 2>&1");
    const QImage img(QString::fromStdString(base + ".ppm"));
    std::filesystem::remove(base + ".ppm");
    // The page is rendered at 100 dots per inch and an inch is 25.4 mm, so the point 40, 35 mm
    // becomes pixel 157, 137.
    const int x = int(xmm / 25.4 * 100), y = int(ymm / 25.4 * 100);
    // A point outside the picture, or a picture that couldn't be loaded, gives an invalid colour,
    // which equals none of the colours the tests expect.
    return img.valid(x, y) ? img.pixelColor(x, y) : QColor();
}

// What the test's dialog saw of the printer's settings when it went.
struct PrinterSeen {
    // -1 means that no dialog has reported printer settings yet; made is set as soon as a dialog
    // is constructed, even if it is never run.
    int dmCopies = -1;
    int orientation = -1;
    bool made = false;
};

// The test's print dialog: the chosen printer and settings without a
// window; on OK the framework's blocks name the printer.
class TestPrintDialog : public kdraw::CPrintSettingsDialog {
public:
    // The pointer to seen is borrowed from the test fixture, which has to outlive the dialog
    // because the destructor writes through it.
    TestPrintDialog(std::string printer, kdraw::PrintSettings settings, int orientation, PrinterSeen* seen)
        : m_printer(std::move(printer)), m_settings(settings), m_orientation(orientation), m_seen(seen)
    {
        m_seen->made = true;
    }
    // The settings are read as late as possible, in the destructor, because the print command
    // changes them after DoModal returns: the copies start at 1 and a test expects 3.
    ~TestPrintDialog() override
    {
        if (const DEVMODEA* dm = GetDevMode()) {
            m_seen->dmCopies = dm->dmCopies;
            m_seen->orientation = dm->dmOrientation;
        }
    }
    INT_PTR DoModal() override
    {
        const std::string driver = "CUPS", port;
        // The 3 is for the terminating zeros of the three strings that follow the structure.
        const size_t bytes = sizeof(DEVNAMES) + driver.size() + m_printer.size() + port.size() + 3;
        m_pd.hDevNames = ::GlobalAlloc(GHND, bytes);
        auto* names = static_cast<DEVNAMES*>(::GlobalLock(m_pd.hDevNames));
        char* text = reinterpret_cast<char*>(names);
        // The offsets count characters from the start of the block. With the driver "CUPS" and the
        // printer "kdraw-test-one", the device name begins 5 bytes after the structure (4 + 1) and
        // the port 15 bytes later (14 + 1).
        names->wDriverOffset = WORD(sizeof(DEVNAMES));
        names->wDeviceOffset = WORD(names->wDriverOffset + driver.size() + 1);
        names->wOutputOffset = WORD(names->wDeviceOffset + m_printer.size() + 1);
        std::strcpy(text + names->wDriverOffset, driver.c_str());
        std::strcpy(text + names->wDeviceOffset, m_printer.c_str());
        std::strcpy(text + names->wOutputOffset, port.c_str());
        ::GlobalUnlock(m_pd.hDevNames);
        DEVMODEA dm{};
        // One character less than the field holds is copied, and dm starts zeroed, so a longer
        // name is cut but still ends in a zero.
        std::strncpy(reinterpret_cast<char*>(dm.dmDeviceName), m_printer.c_str(), CCHDEVICENAME - 1);
        dm.dmSize = sizeof dm;
        // dmFields tells which members count. An orientation of 0 leaves its flag out, which makes
        // a printer that does not report its orientation.
        dm.dmFields = DM_PAPERSIZE | DM_COPIES | (m_orientation ? DM_ORIENTATION : 0);
        dm.dmPaperSize = DMPAPER_A4;
        // Starts at 1, so any other number seen when the dialog goes was put there by the print
        // command.
        dm.dmCopies = 1;
        dm.dmOrientation = SHORT(m_orientation);
        m_pd.hDevMode = ::GlobalAlloc(GHND, sizeof dm);
        std::memcpy(::GlobalLock(m_pd.hDevMode), &dm, sizeof dm);
        ::GlobalUnlock(m_pd.hDevMode);
        return IDOK;
    }
    void GetSettings(kdraw::PrintSettings* out) const override { *out = m_settings; }

private:
    std::string m_printer;
    kdraw::PrintSettings m_settings;
    int m_orientation;
    PrinterSeen* m_seen;
};

// The same names are given to the test printer list and to the dialog's blocks; a name that
// differed would not lead to a test printer.
constexpr char kOneCopy[] = "kdraw-test-one", kManyCopies[] = "kdraw-test-many";

// Sets up two printers that write to the same spool file, and a print dialog factory chosen by
// each test. The printers, the factory and the disk figure are set outside the fixture, so they
// would carry over into later tests if TearDown did not reset them.
class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame();
        spool = freshFolder("print-command") + "/spool.pdf";
        // A file left by an earlier run would make a print that never happened look like a
        // success.
        std::filesystem::remove(spool);
        // The entries hold pointers into the spool string, which is a member so that it lives
        // until TearDown takes the printers away.
        const KVTESTPRINTER entries[] = {
            {kOneCopy, "Test Laser 1", "Room 1", "one copy at a time", 1, spool.c_str()},
            {kManyCopies, "Test Laser 99", "Room 2", "up to 99 copies", 99, spool.c_str()},
        };
        kvGdiSetTestPrinters(entries, 2);
        // Far above the 8 MB at which the warning stops, so the disk question does not get in the
        // way of the other tests.
        kdraw::SetFreeDiskSpaceForTesting(500);
    }
    void TearDown() override
    {
        kdraw::SetPrintDialogFactory({});
        kdraw::SetFreeDiskSpaceForTesting(-1);
        kvGdiSetTestPrinters(nullptr, 0);
    }
    void useDialog(const char* printer, kdraw::PrintSettings settings, int orientation = 0)
    {
        // The factory keeps the fixture's address, so it must be replaced before the fixture goes.
        // Each call hands the caller a new dialog, and its report reaches seen only when that
        // dialog is destroyed.
        kdraw::SetPrintDialogFactory([=, this](int pageCount, int) {
            shownPages = pageCount;
            return new TestPrintDialog(printer, settings, orientation, &seen);
        });
    }
    // A drawing of two pages, a filled rectangle on the first (the
    // drawing's member called without the sanitizer's dynamic type check:
    // the core exports it, not its type information).
    __attribute__((no_sanitize("vptr"))) CExeDoc* twoPages()
    {
        CExeDoc* doc = newDrawing();
        if (!doc) return nullptr;
        // The rectangle is added while the drawing has a single page, which puts it on page 1 and
        // leaves the page added next empty.
        addRectangles(doc, {{20000, 20000, 60000, 50000}});
        doc->m_pKWDoc->AddPage(doc->m_pKWDoc->GetLastPage(), TRUE);
        drain();
        return doc;
    }
    void print(CExeDoc* doc)
    {
        // Goes straight to the view's command routing. The cast result is used unchecked, so the
        // document's first view has to be a drawing view.
        dynamic_cast<CExeView*>(doc->GetViews().front())->OnCmdMsg(57607, CN_COMMAND, nullptr, nullptr);
        pumpFor(50);
    }
    std::string spool;
    PrinterSeen seen;
    int shownPages = -1;
};

// The range 1 to 2 matches the drawing twoPages makes; only the number of copies varies between
// the tests.
kdraw::PrintSettings wholeDrawing(int copies = 1)
{
    kdraw::PrintSettings s;
    s.firstPage = 1;
    s.lastPage = 2;
    s.copies = copies;
    return s;
}

} // namespace

// Each case starts from default settings and changes only what its name says, so the table shows
// which setting leads to which field. A dpiType of 9 gives the same 300 as untouched settings,
// while 3 gives 600, 0 gives 200 and 4 gives 0.
TEST(PrintRequest, TheSettingsGiveTheDeviceTypeAndTheRequest)
{
    const struct {
        const char* what;
        void (*set)(kdraw::PrintSettings&);
        bool postscript;
        DWORD type, quality, flags;
        int resolution, tiles;
    } cases[] = {
        {"plain", [](kdraw::PrintSettings&) {}, false, 6, 5, 0, 300, 0},
        {"PostScript, text as curves, quality 6 at 5",
         [](kdraw::PrintSettings& s) {
             s.textAsCurves = 1;
             s.quality = 6;
             s.dpiType = 3;
         },
         true, 3 | 0x200, 5, 0, 600, 0},
        {"separations of cyan and black, selection, fit, centre, cross marks",
         [](kdraw::PrintSettings& s) {
             s.separations = s.sepCyan = s.sepBlack = 1;
             s.selectionOnly = s.fitToPage = s.centerOnPage = 1;
             s.cutMarks = 1;
             s.dpiType = 4;
         },
         false, 6, 5, 0x01 | 0x02 | 0x10 | 0x20 | 0x40 | 0x80 | 0x8000, 0, 0},
        {"billboard of all tiles",
         [](kdraw::PrintSettings& s) {
             s.billboard = 1;
             s.allTiles = 1;
             s.dpiType = 9;
         },
         false, 6, 5, 0x1000, 300, 0},
        {"billboard of two tiles",
         [](kdraw::PrintSettings& s) {
             // The arrays are static because the settings only point to them, and this lambda has
             // returned by the time the request is built.
             static int columns[2] = {1, 2}, rows[2] = {1, 1};
             s.billboard = 1;
             s.allTiles = 0;
             s.tileCount = 2;
             s.tileColumns = columns;
             s.tileRows = rows;
             s.dpiType = 0;
         },
         false, 6, 5, 0x1000 | 0x6000, 200, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kdraw::PrintSettings s;
        c.set(s);
        tagDEVICETYPE type{};
        tagPRINTOPTIONS request{};
        kdraw::BuildPrintRequest(s, c.postscript, 3, &type, &request);
        EXPECT_EQ(type.dwType, c.type);
        EXPECT_EQ(type.dwReserved, 1u);
        EXPECT_EQ(type.dwQuality, c.quality);
        EXPECT_EQ(request.dwFlags, c.flags);
        EXPECT_EQ(request.nReducedResolution, c.resolution);
        EXPECT_EQ(request.nSelectedTiles, c.tiles);
        // The tile arrays are expected only when single tiles are chosen; the billboard of all
        // tiles has a count of 0 and a null pointer.
        EXPECT_EQ(request.pTileColumns != nullptr, c.tiles > 0);
        // The count comes from the function's own argument, 3, and not from the copies in the
        // settings, which no case here changes.
        EXPECT_EQ(request.nCopies, 3);
    }
}

// The same probe is asked twice: first with no factory, where the entry must be greyed, then with
// one installed, where it must be enabled. It starts at -1, so an update handler that never ran
// would fail the first check.
TEST_F(PrintCommand, WithoutTheApplicationsPrintDialogPrintWaitsDisabled)
{
    kdraw::SetPrintDialogFactory({});
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    struct Probe : CCmdUI {
        int enabled = -1;
        void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    } probe;
    probe.m_nID = 57607;
    probe.DoUpdate(&frame(), TRUE);
    EXPECT_EQ(probe.enabled, 0);
    useDialog(kManyCopies, wholeDrawing());
    probe.DoUpdate(&frame(), TRUE);
    EXPECT_EQ(probe.enabled, 1);
    closeDocument(doc);
}

TEST_F(PrintCommand, ATwoPageDrawingPrintsBothPagesWithTheRectangleWhereItIs)
{
    CExeDoc* doc = twoPages();
    ASSERT_NE(doc, nullptr);
    useDialog(kManyCopies, wholeDrawing());
    print(doc);
    // The page count is what the command passed to the dialog factory, so this also shows that the
    // factory was used.
    EXPECT_EQ(shownPages, 2);
    ASSERT_TRUE(std::filesystem::exists(spool));
    EXPECT_EQ(pdfField(spool, "Pages"), "2");
    const std::string size = pdfField(spool, "Page size");
    EXPECT_NE(size.find("595"), std::string::npos) << size; // A4 portrait, 595 x 842 pt
    // pdfinfo gives the width first, so 595 standing before 842 means portrait; a landscape page
    // would read the other way round.
    EXPECT_LT(size.find("595"), size.find("842")) << size;
    // The rectangle runs from 20 to 60 mm across and from 20 to 50 mm down, so 40, 35 is its
    // centre and 100, 150 lies well outside it.
    const QColor inside = pdfColour(spool, 1, 40, 35), outside = pdfColour(spool, 1, 100, 150);
    // Each channel may be 6 off, which leaves room for rounding on the way through the PDF and
    // back to pixels.
    EXPECT_NEAR(inside.red(), 120, 6);
    EXPECT_NEAR(inside.green(), 200, 6);
    EXPECT_NEAR(inside.blue(), 240, 6);
    EXPECT_EQ(outside, QColor(Qt::white));
    EXPECT_EQ(pdfColour(spool, 2, 40, 35), QColor(Qt::white)) << "the second page is empty";
    closeDocument(doc);
}

// Three copies of two pages: the printer limited to one copy is asked for 1 and gets 6 pages in
// the spool, the other is asked for 3 and gets the 2 pages once.
TEST_F(PrintCommand, CopiesGoToAPrinterThatMakesThemElseTheCoreRepeatsTheJob)
{
    const struct {
        const char* printer;
        int devCopies;     // what the printer was asked for
        const char* pages; // in the spool: the core repeats for the one-copy printer
    } cases[] = {{kOneCopy, 1, "6"}, {kManyCopies, 3, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        // Both cases write to the same file, so the first one's output has to go before the second
        // is measured.
        std::filesystem::remove(spool);
        CExeDoc* doc = twoPages();
        ASSERT_NE(doc, nullptr);
        useDialog(c.printer, wholeDrawing(3));
        print(doc);
        EXPECT_EQ(seen.dmCopies, c.devCopies);
        EXPECT_EQ(pdfField(spool, "Pages"), c.pages);
        closeDocument(doc);
    }
}

// Yes turns the printer to portrait and prints, No prints with the printer left in landscape, and
// Cancel prints nothing and leaves the setting alone.
TEST_F(PrintCommand, ALandscapePrinterForAPortraitPageIsAskedAbout)
{
    const struct {
        int answer;
        int orientation; // the printer's after the answer; -1 not printed
        bool printed;
    } cases[] = {
        {IDYES, DMORIENT_PORTRAIT, true}, {IDNO, DMORIENT_LANDSCAPE, true}, {IDCANCEL, DMORIENT_LANDSCAPE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::filesystem::remove(spool);
        CExeDoc* doc = twoPages();
        ASSERT_NE(doc, nullptr);
        useDialog(kManyCopies, wholeDrawing(), DMORIENT_LANDSCAPE);
        Messages messages(c.answer);
        print(doc);
        ASSERT_EQ(messages.texts.size(), 1u);
        // rfind with a start position of 0 can match only at the beginning, so this checks how the
        // message starts and leaves the rest of its text open.
        EXPECT_EQ(messages.texts[0].rfind("Printer paper orientation doesn't match document orientation.", 0), 0u);
        EXPECT_EQ(seen.orientation, c.orientation);
        EXPECT_EQ(std::filesystem::exists(spool), c.printed);
        closeDocument(doc);
    }
    // A printer that does not report its orientation is never asked.
    CExeDoc* doc = twoPages();
    useDialog(kManyCopies, wholeDrawing(), 0);
    // Stands ready to catch a question, so an unexpected one shows up as a recorded text.
    Messages none;
    print(doc);
    EXPECT_TRUE(none.texts.empty());
    closeDocument(doc);
}

// Checks both sides of the limit: 7 MB brings the warning, 8 MB does not. The answer is No, so in
// the first case the command has to stop before a dialog is even constructed.
TEST_F(PrintCommand, LittleFreeDiskSpaceWarnsBeforeTheDialog)
{
    CExeDoc* doc = twoPages();
    ASSERT_NE(doc, nullptr);
    useDialog(kManyCopies, wholeDrawing());
    for (const auto& [megabytes, warned] : {std::pair{7, true}, std::pair{8, false}}) {
        SCOPED_TRACE(megabytes);
        kdraw::SetFreeDiskSpaceForTesting(megabytes);
        // made is only ever set to true, so without this reset a dialog from one round would still
        // count in the next.
        seen = PrinterSeen{};
        Messages messages(IDNO);
        print(doc);
        EXPECT_EQ(messages.saw("There is too little space on the system disk."), warned);
        EXPECT_EQ(seen.made, !warned) << "No to the warning: no dialog";
    }
    closeDocument(doc);
}
