// Font substitution over the pinned fonts: the face in ANSI_CHARSET, the
// table "font.dat" beside the library, the most similar installed name.
//
// The table and the report are tested in a child process: a copy of this
// program named as the drawing application (so that the library reports to
// it), beside a module folder of its own that holds a copy of the library
// and the font.dat each test writes, started in a working folder with a
// font.dat of its own that must not be read.
#include "fonts_env.h"
#include "kv_test_scratch.h"
#include "kmf/guids.h"
#include "kmf_fakes_lend.h"
#include "lend_class.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only the presence of this variable counts, not its value: BesideTheLibraryNeverTheWorkingFolder
// sets it for the process it starts, and InChild asks whether it is there.
constexpr const char* kChildVariable = "KMF_FONTS_CHILD";

// Builds a request with a height, weight and family that differ from the zeroed defaults, so that
// a test can see whether a substitution left them alone.
LOGFONTA Font(const char* face, BYTE charset = ANSI_CHARSET)
{
    LOGFONTA lf{};
    lf.lfHeight = -17;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = charset;
    lf.lfPitchAndFamily = FF_ROMAN;
    // Copies at most LF_FACESIZE - 1 characters, so the last byte stays zero from the
    // initialisation and a longer name is cut but still terminated. The zeroed rest also lets
    // tests compare whole structures with memcmp.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// The installed face of the set whose name is the most similar to face (the
// first of the most similar, in enumeration order), by GNU diff.
std::string MostSimilarInstalled(const std::string& face, BYTE charset)
{
    std::vector<std::string> faces;
    LOGFONTA all{};
    all.lfCharSet = charset;
    HDC dc = GetDC(nullptr);
    // The lambda captures nothing, as it must to serve as a plain callback; the vector travels
    // through the LPARAM instead.
    EnumFontFamiliesExA(
        dc, &all,
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM p) -> int {
            if (type == DEVICE_FONTTYPE || type == TRUETYPE_FONTTYPE)
                reinterpret_cast<std::vector<std::string>*>(p)->push_back(font->lfFaceName);
            // A nonzero result keeps the enumeration going, also past the faces that were left
            // out.
            return 1;
        },
        reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(nullptr, dc);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& f : faces) pairs.emplace_back(face, f);
    // The counts come back in the order of the pairs, so counts[i] belongs to faces[i].
    const std::vector<long> counts = fonts_test::DiffEditCounts(pairs);
    std::string best;
    double score = -1;
    for (size_t i = 0; i < faces.size(); ++i) {
        const std::string& f = faces[i];
        if (counts[i] < 0) return std::string(); // diff did not run
        const double total = double(face.size() + f.size());
        // The share of characters of both names that need no edit. Two names of 8 characters with
        // an edit count of 2 score (16 - 2) / 16 = 0.875; names with nothing in common score 0.
        const double s = (total - double(counts[i])) / total;
        // Strictly greater, so the first of several equal scores wins. As the score starts at -1,
        // even a face with similarity 0 is taken, and the result is empty only without faces or
        // without diff.
        if (s > score) {
            score = s;
            best = f;
        }
    }
    return best;
}

// A run is state of the library, not of the test, so it is ended here even when a failed assertion
// leaves a test early. Tests that end their run themselves cause a second end here, which must do
// no harm.
class Substitution : public ::testing::Test {
protected:
    void TearDown() override { KmfEndFontSubstitution(); }
};

TEST_F(Substitution, OnlyWithinARun)
{
    EXPECT_EQ(KmfIsFontSubstitutionEnabled(), 0);
    LOGFONTA lf = Font("No Such Face Anywhere");
    const LOGFONTA before = lf;
    EXPECT_EQ(KmfSubstituteFont(&lf), 0);
    EXPECT_EQ(std::memcmp(&lf, &before, sizeof lf), 0);

    KmfBeginFontSubstitution();
    EXPECT_EQ(KmfIsFontSubstitutionEnabled(), 1);
    EXPECT_NE(KmfSubstituteFont(&lf), 0);
    KmfEndFontSubstitution();
    EXPECT_EQ(KmfIsFontSubstitutionEnabled(), 0);
    // The substitution during the run has changed lf, so the original request is restored before
    // asking again outside a run.
    lf = before;
    EXPECT_EQ(KmfSubstituteFont(&lf), 0);
    EXPECT_EQ(std::memcmp(&lf, &before, sizeof lf), 0);
    EXPECT_EQ(KmfSubstituteFont(nullptr), 0);
}

TEST_F(Substitution, SearchesFromCheapToExpensive)
{
    // All cases share one run, so an answer found for one case must not spoil a later one:
    // "Liberation Sans" is asked for first in a set that has it, then in one that lacks it.
    KmfBeginFontSubstitution();
    struct Case {
        const char* what;
        const char* face;
        BYTE charset;
        const char* substitute;
        BYTE substituteCharset;
    };
    const Case cases[] = {
        {"installed", "Liberation Sans", ANSI_CHARSET, nullptr, 0},
        {"installed alias", "times new roman", 204, nullptr, 0},
        {"missing only in its set", "Liberation Sans", 128, "Liberation Sans", ANSI_CHARSET},
        // The table's groups.
        {"table", "Helvetica", ANSI_CHARSET, "Arial", ANSI_CHARSET},
        {"table, close name", "Helvetika", ANSI_CHARSET, "Arial", ANSI_CHARSET},
        {"table, in the set asked", "Tms Rmn", 238, "Times New Roman", 238},
        {"table, first installed name", "Couriier", ANSI_CHARSET, "Courier New", ANSI_CHARSET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LOGFONTA lf = Font(c.face, c.charset);
        const int result = KmfSubstituteFont(&lf);
        // A null substitute marks a face that is installed: the call returns 0 and the name keeps
        // even the spelling of the request, as with the lower-case "times new roman".
        if (!c.substitute) {
            EXPECT_EQ(result, 0);
            EXPECT_STREQ(lf.lfFaceName, c.face);
            continue;
        }
        EXPECT_NE(result, 0);
        EXPECT_STREQ(lf.lfFaceName, c.substitute);
        EXPECT_EQ(lf.lfCharSet, c.substituteCharset);
        // The rest of the font stays.
        EXPECT_EQ(lf.lfHeight, -17);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
    }
}

// Without a table line close enough: the installed face of the set with
// the most similar name, however small the similarity.
TEST_F(Substitution, MostSimilarInstalledName)
{
    KmfBeginFontSubstitution();
    for (const char* face : {"DejaVuSansMonoBook", "DejaVuSerifCondensed", "Qz"}) {
        SCOPED_TRACE(face);
        // The expected face is worked out from the enumeration and diff rather than written down,
        // so it follows whatever fonts are installed.
        const std::string expected = MostSimilarInstalled(face, ANSI_CHARSET);
        ASSERT_FALSE(expected.empty());
        LOGFONTA lf = Font(face);
        EXPECT_NE(KmfSubstituteFont(&lf), 0);
        EXPECT_EQ(std::string(lf.lfFaceName), expected);
        EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
        // Asked again: the same answer.
        LOGFONTA again = Font(face);
        EXPECT_NE(KmfSubstituteFont(&again), 0);
        EXPECT_EQ(std::memcmp(&again, &lf, sizeof lf), 0);
    }
}

// ---------------------------------------------------------------------------
// The child process.

bool InChild()
{
    return std::getenv(kChildVariable) != nullptr;
}

// The module folder of the child: where its library lies.
std::string ChildBin()
{
    // The link gives the real path of the program: from root/tests/kdraw, two steps up and "/bin"
    // lead to root/bin. In the parent the same steps lead to the build's own module folder, which
    // tests must not touch.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    return fs::path(self).parent_path().parent_path().string() + "/bin";
}

// Replaces the whole table. Binary mode keeps carriage returns and zero bytes as given, and the
// temporary stream closes at the end of the statement, so the file is complete before the library
// reads it.
void WriteTable(const std::string& bytes)
{
    std::ofstream(ChildBin() + "/font.dat", std::ios::binary) << bytes;
}

// Drops the result of the call, so a face that needed no substitute simply comes back as it was
// asked for.
std::string SubstituteFace(const char* face, BYTE charset = ANSI_CHARSET)
{
    LOGFONTA lf = Font(face, charset);
    KmfSubstituteFont(&lf);
    return lf.lfFaceName;
}

// The drawing application's UI manager as far as the report goes.
class ReportSink final : public IMorUIManager {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IMorUIManager ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are constant because the object belongs to a static factory and is not freed
    // through its references.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Init(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHODIMP AddGroup(REFGUID, int, DWORD*, int, int*) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveGroup(int) override { return E_NOTIMPL; }
    // Knows a single group and places it at row 3, the row that ExecuteItem checks for; other
    // groups get -1 and a failure.
    STDMETHODIMP FindGroup(REFGUID group, int* row) override
    {
        *row = group == GUID_AppSettingsGroup ? 3 : -1;
        return *row == -1 ? E_FAIL : S_OK;
    }
    STDMETHODIMP GetGroupInfo(int, DWORD**) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemHandler(int, int, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP InvokeItem(int, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemState(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP ClearItemStateBits(int, int, DWORD, int) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemState(int, int, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int) override
    {
        // The argument carries a pointer to the report's text. It is copied into a string, so the
        // test can read it after the call has returned.
        if (row == 3 && item == KMF_ITEM_FONT_SUBSTITUTIONS)
            reports.emplace_back(reinterpret_cast<const char*>(argument));
        return S_OK;
    }
    STDMETHODIMP QueryItem(int, int, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateGroup(int) override { return E_NOTIMPL; }
    std::vector<std::string> reports;
};

class FontTableChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!InChild()) GTEST_SKIP() << "runs in the child of FontTable.BesideTheLibrary";
    }
    void TearDown() override
    {
        // Skipped in the parent, whose module folder is the build's own.
        if (!InChild()) return;
        KmfEndFontSubstitution();
        // Keeps a table from reaching the next test. Removing a file that is already gone is not
        // an error, which WhereTheTableEnds relies on.
        fs::remove(ChildBin() + "/font.dat");
    }
};

TEST_F(FontTableChild, RunsBesideItsOwnLibrary)
{
    EXPECT_TRUE(KmfIsMorvaneRunning());
    EXPECT_TRUE(fs::exists(ChildBin() + "/KMF40.dll"));
    EXPECT_TRUE(fs::exists("font.dat")); // the working folder's, never read
}

TEST_F(FontTableChild, LineEndsOfEitherKind)
{
    // The wanted name stands on the second line each time, so it is found only if the first line
    // was ended correctly. The last table adds empty names between the commas, which must be
    // skipped.
    for (const char* table : {"Foo,Bar\r\nFrutiger,Liberation Mono\r\n", "Foo,Bar\nFrutiger,Liberation Mono\n",
                              "Foo,Bar\nFrutiger,Liberation Mono", ",,Foo,,Bar,\nFrutiger,,Liberation Mono,\n"}) {
        SCOPED_TRACE(table);
        WriteTable(table);
        KmfBeginFontSubstitution();
        EXPECT_EQ(SubstituteFace("Frutiger"), "Liberation Mono");
        KmfEndFontSubstitution();
    }
}

TEST_F(FontTableChild, WhereTheTableEnds)
{
    const std::string similar = MostSimilarInstalled("Frutiger", ANSI_CHARSET);
    // If the fallback face were the same as a table's answer, the cases below could not tell which
    // of the two was used.
    ASSERT_NE(similar, "Liberation Mono");
    ASSERT_NE(similar, "DejaVu Sans Mono"); // what the working folder's table would give
    struct Case {
        const char* what;
        // A std::string and not a pointer, because one table holds a zero byte: its length is
        // given as 33, 8 bytes up to the first line feed and 25 for the second line.
        std::string table;
        std::string expected;
    };
    const Case cases[] = {
        {"an empty line ends it", "Foo,Bar\n\nFrutiger,Liberation Mono\n", similar},
        {"a line with a carriage return alone does not", "Foo,Bar\r\n\r\nFrutiger,Liberation Mono\r\n",
         "Liberation Mono"},
        // Behind a zero byte line feeds stay: the rest is one line of odd names.
        {"a zero byte ends a line", std::string("Foo\0Bar\nFrutiger,Liberation Mono\n", 33), similar},
        {"an empty table", "", similar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTable(c.table);
        KmfBeginFontSubstitution();
        EXPECT_EQ(SubstituteFace("Frutiger"), c.expected);
        KmfEndFontSubstitution();
    }
    // No table beside the library: the working folder's is not taken.
    fs::remove(ChildBin() + "/font.dat");
    KmfBeginFontSubstitution();
    EXPECT_EQ(SubstituteFace("Frutiger"), similar);
    KmfEndFontSubstitution();
}

TEST_F(FontTableChild, TheClosestLineWithAnInstalledName)
{
    struct Case {
        const char* what;
        const char* table;
        const char* expected;
    };
    // By the measure of MostSimilarInstalled, "Frutigar" scores 14 / 16 = 0.875 against
    // "Frutiger", and "Frutxxxxxxxxxx" only 8 / 22, about 0.36, so its line is passed over. A null
    // expectation stands for the fallback to the most similar installed face.
    const Case cases[] = {
        {"a closer later line", "Frutigar,Liberation Mono\nFrutiger,Liberation Serif\n", "Liberation Serif"},
        {"a less close later line", "Frutiger,Liberation Serif\nFrutigar,Liberation Mono\n", "Liberation Serif"},
        {"a line of missing names", "Frutiger,Univers\nFrutigerr,DejaVu Serif\n", "DejaVu Serif"},
        {"the first installed name of the line", "Univers,Frutiger,DejaVu Sans Mono,Liberation Serif\n",
         "DejaVu Sans Mono"},
        {"no name above one half", "Frutxxxxxxxxxx,Liberation Serif\n", nullptr},
    };
    const std::string similar = MostSimilarInstalled("Frutiger", ANSI_CHARSET);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTable(c.table);
        KmfBeginFontSubstitution();
        EXPECT_EQ(SubstituteFace("Frutiger"), c.expected ? std::string(c.expected) : similar);
        KmfEndFontSubstitution();
    }
}

TEST_F(FontTableChild, EachRunReadsTheTableAgain)
{
    WriteTable("Frutiger,Liberation Serif\n");
    KmfBeginFontSubstitution();
    EXPECT_EQ(SubstituteFace("Frutiger"), "Liberation Serif");
    // Changes the file in the middle of the run; the new content must show only after the next
    // begin.
    WriteTable("Frutiger,DejaVu Serif\n");
    EXPECT_EQ(SubstituteFace("Frutiger"), "Liberation Serif");      // remembered
    EXPECT_EQ(SubstituteFace("Frutiger", 238), "Liberation Serif"); // the table, loaded once a run
    KmfEndFontSubstitution();
    KmfBeginFontSubstitution();
    EXPECT_EQ(SubstituteFace("Frutiger"), "DejaVu Serif");
    KmfEndFontSubstitution();
}

TEST_F(FontTableChild, TheReportListsEachPairOnceWithItsNamesEscaped)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Static, so that the manager outlives the test should the library still hold a pointer to it.
    static KmfMemberFactory<ReportSink> factory;
    // Must come before the manager is first asked for, so that the library gets this object; the
    // comparison below makes sure that it did.
    ASSERT_TRUE(KmfFakesLend(KMF_FAKES_PATH, CLSID_CUIManager, &factory));
    IMorUIManager* manager = KmfGetGlobalUIManager(TRUE);
    ASSERT_EQ(manager, &factory.object);
    manager->Release();
    std::vector<std::string>& reports = factory.object.reports;
    WriteTable("Frutiger|Light,Liberation Serif\n");

    // Nothing missing: no report.
    KmfBeginFontSubstitution();
    EXPECT_EQ(SubstituteFace("Liberation Sans"), "Liberation Sans");
    KmfEndFontSubstitution();
    EXPECT_TRUE(reports.empty());

    KmfBeginFontSubstitution();
    EXPECT_EQ(SubstituteFace("Frutiger|Light"), "Liberation Serif");
    EXPECT_EQ(SubstituteFace("Frutiger|Light"), "Liberation Serif");
    // Only the character set changes here, yet the report lists the pair, with the same name on
    // both sides.
    EXPECT_EQ(SubstituteFace("Liberation Sans", 128), "Liberation Sans");
    EXPECT_EQ(SubstituteFace("Back\\Slash|"), MostSimilarInstalled("Back\\Slash|", ANSI_CHARSET));
    // The report is sent when the run ends, one text for the whole run, so it is checked only
    // after this call.
    KmfEndFontSubstitution();
    ASSERT_EQ(reports.size(), 1u);
    const std::string similar = MostSimilarInstalled("Back\\Slash|", ANSI_CHARSET);
    // Each missing name is followed by its substitute, and each name by a bar. Within a name a
    // backslash goes before a bar or backslash: Back\Slash| becomes Back\\Slash\|. The repeated
    // request for "Frutiger|Light" adds nothing.
    EXPECT_EQ(reports[0],
              "Frutiger\\|Light|Liberation Serif|Liberation Sans|Liberation Sans|Back\\\\Slash\\||" + similar + "|");
    KmfFakesReturn(KMF_FAKES_PATH, CLSID_CUIManager);
}

// Sets up the child's folders and runs it.
TEST(FontTable, BesideTheLibraryNeverTheWorkingFolder)
{
    // Keeps a child that is started without the filter from starting children of its own.
    if (InChild()) GTEST_SKIP() << "the child itself";
    std::string pattern = (KvTestScratch() / "kv-fonttable-XXXXXX").string();
    // Fills in the X characters in place, hence the writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path bin = root / "bin", tests = root / "tests", work = root / "work";
    for (const fs::path& p : {bin, tests, work}) fs::create_directories(p);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path modules = self.parent_path().parent_path() / "bin";
    for (const auto& entry : fs::directory_iterator(modules)) {
        const std::string name = entry.path().filename().string();
        // A link to the build's table would let WriteTable write through it into the build's own
        // folder.
        if (name == "font.dat") continue;
        if (name == "KMF40.dll")
            fs::copy_file(entry.path(), bin / name);
        else
            fs::create_symlink(entry.path(), bin / name);
    }
    // Has to be a copy: /proc/self/exe resolves links, so through a link ChildBin would find the
    // build's folder instead of root/bin.
    fs::copy_file(self, tests / "kdraw");
    // A decoy: should the library read the working folder's table, "Frutiger" would turn into
    // "DejaVu Sans Mono", which the tests of the child would notice.
    std::ofstream(work / "font.dat") << "Frutiger,DejaVu Sans Mono\nFoo|Bar,DejaVu Sans Mono\n";

    // The child starts only if the change of folder worked, and its error output joins the normal
    // output so that a failure here can show both.
    const std::string command = "cd '" + work.string() + "' && " + kChildVariable + "=1 '" +
                                (tests / "kdraw").string() + "' --gtest_filter='FontTableChild.*' 2>&1";
    std::string output;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // Called once the output has been read to its end, so the child cannot block on a full pipe
    // while this waits for it.
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // A filter that matches nothing and skipped tests both exit with 0, so the status alone proves
    // little. The number must follow the count of FontTableChild tests.
    EXPECT_NE(output.find("[  PASSED  ] 6 tests"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    std::error_code ec;
    // The overload with an error code does not throw, so a failed cleanup does not fail the test.
    fs::remove_all(root, ec);
}

} // namespace
