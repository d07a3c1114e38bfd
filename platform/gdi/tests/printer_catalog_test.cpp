// The print destinations: the copies each one makes itself (DC_COPIES), the
// list the print dialogs show, and jobs on a destination that exists for the
// test only, read back with pdfinfo and pdftoppm (poppler-utils).
#include "kv_test_scratch.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/gdi_testing.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string catalogTemp(const char* name)
{
    return (KvTestScratch() / name).string();
}

// Returns what the shell command writes to standard output. A command that cannot be started gives
// an empty string and the exit status is dropped, so the caller must look for the text it expects.
std::string catalogRun(const std::string& cmd)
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

// Two destinations of the test, one that makes a single copy of a job and
// one that makes up to 99, removed again at the end of each test.
struct TestPrinters {
    // The entries point into the member and not into the argument, which may be a temporary, so
    // the path stays valid as long as this object. Copying is deleted because a second destructor
    // would empty the list early.
    explicit TestPrinters(const std::string& spool) : spool_(spool)
    {
        const KVTESTPRINTER entries[] = {
            {"Kv Single Copy", "Test Laser 1", "Room 1", "one copy at a time", 1, spool_.c_str()},
            {"Kv Many Copies", "Test Laser 99", "Room 2", "up to 99 copies", 99, spool_.c_str()},
        };
        kvGdiSetTestPrinters(entries, 2);
    }
    // Runs as well when a failed ASSERT leaves the test early, so later tests do not see these
    // destinations.
    ~TestPrinters() { kvGdiSetTestPrinters(nullptr, 0); }
    TestPrinters(const TestPrinters&) = delete;
    TestPrinters& operator=(const TestPrinters&) = delete;
    std::string spool_;
};

// Asks for the count first and then for the entries. The second count may differ if the system's
// printers change in between, so the smaller one wins: 3 and then 2 leaves 2 entries, 3 and then 4
// keeps the 3 there was room for.
std::vector<KVPRINTERINFO> listed()
{
    std::vector<KVPRINTERINFO> all(static_cast<size_t>(kvGdiEnumPrinters(nullptr, 0)));
    const INT n = kvGdiEnumPrinters(all.data(), static_cast<INT>(all.size()));
    all.resize(static_cast<size_t>(n) < all.size() ? static_cast<size_t>(n) : all.size());
    return all;
}

TEST(PrinterCatalog, CopiesEachDestinationMakesItself)
{
    TestPrinters printers(catalogTemp("kv_catalog_spool.pdf"));
    const struct {
        const char* device;
        WORD capability;
        INT result;
        DWORD error; // for -1
    } cases[] = {
        {"Kv Single Copy", DC_COPIES, 1, 0},
        {"Kv Many Copies", DC_COPIES, 99, 0},
        {"/tmp/out.pdf", DC_COPIES, 1, 0}, // a PDF file is written once
        {"no such printer 51c2", DC_COPIES, -1, 1801},
        {"", DC_COPIES, -1, 1801},
        {"Kv Many Copies", 1 /* DC_FIELDS */, -1, 50},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that an error left by the one before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(DeviceCapabilitiesA(c.device, "", c.capability, nullptr, nullptr), c.result) << c.device;
        if (c.result < 0) EXPECT_EQ(GetLastError(), c.error) << c.device;
    }
    EXPECT_EQ(DeviceCapabilitiesA(nullptr, nullptr, DC_COPIES, nullptr, nullptr), -1);
}

TEST(PrinterCatalog, TestDestinationsAreListedAfterThePrintSystemsAndGoAway)
{
    // The machine may have printers of its own, so the positions below are counted from here.
    const size_t before = listed().size();
    {
        TestPrinters printers(catalogTemp("kv_catalog_spool.pdf"));
        const std::vector<KVPRINTERINFO> all = listed();
        // An ASSERT, because the lines below index up to before + 1.
        ASSERT_EQ(all.size(), before + 2);
        const KVPRINTERINFO& many = all[before + 1];
        EXPECT_STREQ(all[before].name, "Kv Single Copy");
        EXPECT_STREQ(many.name, "Kv Many Copies");
        EXPECT_STREQ(many.type, "Test Laser 99");
        EXPECT_STREQ(many.location, "Room 2");
        EXPECT_STREQ(many.comment, "up to 99 copies");
        EXPECT_STREQ(many.status, "Ready");
        EXPECT_FALSE(many.isDefault);
        // A short list gets what fits and the whole count.
        KVPRINTERINFO one{};
        EXPECT_EQ(kvGdiEnumPrinters(&one, 1), static_cast<INT>(before + 2));
    }
    // The inner block has ended and its TestPrinters is destroyed, so the test names must be
    // unknown again.
    EXPECT_EQ(listed().size(), before);
    SetLastError(0);
    EXPECT_EQ(DeviceCapabilitiesA("Kv Many Copies", "", DC_COPIES, nullptr, nullptr), -1);
    EXPECT_EQ(CreateDCA(nullptr, "Kv Many Copies", nullptr, nullptr), nullptr);
}

TEST(PrinterCatalog, AJobOnATestDestinationArrivesAsAPdfPage)
{
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils missing";
    const std::string spool = catalogTemp("kv_catalog_job.pdf");
    // A file left by an earlier run could otherwise be read as this job's result.
    std::filesystem::remove(spool);
    TestPrinters printers(spool);
    // Landscape A5 at 100 dpi as a print dialog hands it over.
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // dmFields says which members of the structure are set; a value without its flag does not
    // count.
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY | DM_COPIES;
    dm.dmPaperSize = DMPAPER_A5;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPrintQuality = 100;
    // Three copies are asked for, yet the spool file is expected to hold one page: this
    // destination makes up to 99 copies itself.
    dm.dmCopies = 3;
    HDC dc = CreateDCA(nullptr, "Kv Many Copies", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    // 210 / 25.4 * 100 is 826.8, rounded to 827.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 827); // 210 mm across
    DOCINFOA di{sizeof di, "catalog job", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    // The left half black.
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    RECT left{0, 0, GetDeviceCaps(dc, HORZRES) / 2, GetDeviceCaps(dc, VERTRES)};
    FillRect(dc, &left, black);
    DeleteObject(black);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    const std::string info = catalogRun("pdfinfo '" + spool + "'");
    const size_t pages = info.find("Pages:"), size = info.find("Page size:");
    ASSERT_NE(pages, std::string::npos) << info;
    ASSERT_NE(size, std::string::npos) << info;
    // Skips the 6 characters of "Pages:"; the size below skips the 10 of "Page size:".
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
    // 210 x 148 mm in points, across the page.
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + size + 10, " %lf x %lf", &w, &h), 2) << info;
    // 210 / 25.4 * 72 is 595.3 and 148 / 25.4 * 72 is 419.5.
    EXPECT_NEAR(w, 595.3, 1);
    EXPECT_NEAR(h, 419.5, 1);
    const std::string base = catalogTemp("kv_catalog_page");
    // With -singlefile the output is the base name plus .pgm, without a page number, which is the
    // name opened next.
    ASSERT_EQ(std::system(("pdftoppm -r 20 -gray -singlefile '" + spool + "' '" + base + "'").c_str()), 0);
    std::ifstream in(base + ".pgm", std::ios::binary);
    std::string magic;
    int pw = 0, ph = 0, maxv = 0;
    in >> magic >> pw >> ph >> maxv;
    // Exactly one whitespace byte separates the header from the pixels, and >> leaves it unread.
    // Without this the image would be shifted by a byte.
    in.get();
    ASSERT_EQ(magic, "P5");
    std::vector<unsigned char> px(static_cast<size_t>(pw) * ph);
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    EXPECT_GT(pw, ph); // landscape
    // Samples the middle row at a quarter and at three quarters of the width, well away from the
    // edge between black and white. The loose thresholds allow for smoothing.
    EXPECT_LT(px[static_cast<size_t>(ph / 2) * pw + pw / 4], 50);
    EXPECT_GT(px[static_cast<size_t>(ph / 2) * pw + pw * 3 / 4], 200);
}

} // namespace
