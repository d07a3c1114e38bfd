// The batch conversion: its texts and checks, and runs of the dialog over
// real pictures, with ImageMagick's identify as the judge of what was written.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "dialogs/convert_dialog.h"
#include "res/resource.h"

#include "win/user_testing.h"

#include "gifanim/app_shell.h"

#include <QImage>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kme;
namespace fs = std::filesystem;

namespace {

// Deletes whatever an earlier run or loop round left under this name, so a file found there later
// was written by the run under test. A second call with the same name therefore discards the first
// call's files.
std::string convFolder(const std::string& name)
{
    const std::string dir = kmetest::home() + "/Convert/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The seed is fixed, so equal sizes give equal pixels. Red follows x and green follows y, so at 40
// x 30 each of the 1200 pixels has a colour of its own, more than the 256 a palette holds; the GIF
// case of the depth test needs that.
void convPhoto(const std::string& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, int(random() % 256)));
    // With a null format Qt goes by the suffix, so the one helper writes JPEG and PNG sources. A
    // failed assertion leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(image.save(QString::fromStdString(path), nullptr, 90)) << path;
}

// A picture of 16 palette colours, stored as an 8-bit palette PNG.
void convPalettePicture(const std::string& path)
{
    QImage image(24, 16, QImage::Format_Indexed8);
    QVector<QRgb> colours;
    // The mask keeps blue within a byte: i = 7 gives red 112, green 143 and blue 280 & 255 = 24.
    // Red alone differs between entries, so all 16 colours are distinct. The table has to be set
    // before the pixels, which are indices into it.
    for (int i = 0; i < 16; ++i) colours.push_back(qRgb(i * 16, 255 - i * 16, (i * 40) & 255));
    image.setColorTable(colours);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) image.setPixel(x, y, uint((x + y) % 16));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

// A file that is missing or can't be read gives an empty string, so comparing the result with
// known contents also proves that the file is there.
std::string convContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// identify's picture type and bits per channel ("Bilevel 1", "Palette 8", ...).
std::string convIdentified(const std::string& path)
{
    // The path stands between single quotes for the shell and so must not contain one itself.
    // Error output is dropped: a file that identify can't read, or a missing identify, ends as a
    // text that matches no expected type.
    const std::string command = "identify -format '%[type] %z' '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "no identify";
    char buffer[256] = {};
    // Reads at most 255 bytes and uses the returned count as the length, so a failed command with
    // no output gives an empty string.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    return std::string(buffer, n);
}

// Texts of more than 511 characters are cut to fit the buffer.
std::string convItemText(HWND dialog, int id)
{
    char buffer[512] = {};
    ::GetDlgItemTextA(dialog, id, buffer, int(sizeof buffer));
    return buffer;
}

// Builds the list the dialog takes: each path ends with a null and one more null ends the list, so
// "a" and "b" become the five bytes a, 0, b, 0, 0. Callers keep the string in a variable until
// DoModal returns, because the dialog is given only a pointer into it.
std::string convNameList(const std::vector<std::string>& paths)
{
    std::string names;
    for (const std::string& p : paths) names += p + '\0';
    return names + '\0';
}

// What convRun enters into the dialog for one run. The constructor's defaults suit a run into an
// empty folder: a new name if the target exists, no prefix, originals kept.
struct ConvSetup {
    ConvSetup(std::string to, const char* name, int existing = 2, std::string start = "", bool trash = false)
        : folder(std::move(to)), format(name), rule(existing), prefix(std::move(start)), deleteOriginals(trash)
    {}
    std::string folder;
    const char* format; // the start of the format's name in the list
    // The index in the combo box for existing targets: 0 replaces, 1 skips, 2 finds a new name, 3
    // asks.
    int rule = 2;
    std::string prefix;
    bool deleteOriginals = false;
    // Runs once the checks of OK passed, before the first file.
    std::function<void()> afterChecks;
    // The name of a picture to take of the finished run before the dialog closes; null takes none.
    const char* screenshot = nullptr;
};

// What the dialog showed when its run had ended. It is copied out while the dialog is still open,
// as the controls are gone once DoModal returns.
struct ConvOutcome {
    std::vector<std::string> log;
    std::string progress;
    bool okEnabled = false;
    std::string okText;
};

// LB_GETTEXT copies without knowing the buffer's size, so a line has to fit into 1023 characters
// and the final null.
std::vector<std::string> convListLines(HWND list)
{
    std::vector<std::string> lines;
    const int n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buffer[1024] = {};
        ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
        lines.emplace_back(buffer);
    }
    return lines;
}

// Takes the first entry that begins with the given text. LB_SETCURSEL sends the parent no
// notification, so LBN_SELCHANGE is sent by hand; without it the dialog would not hear of the new
// choice.
void convSelectFormat(HWND dialog, const char* format)
{
    HWND list = ::GetDlgItem(dialog, IDC_CONV_FORMATS);
    const std::vector<std::string> names = convListLines(list);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].rfind(format, 0) == 0) {
            ::SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CONV_FORMATS, LBN_SELCHANGE), LPARAM(list));
            return;
        }
    // This marks the test as failed but doesn't stop it: the run goes on with the format the
    // dialog had selected.
    ADD_FAILURE() << "no format " << format;
}

// DoModal blocks, so the work is registered beforehand and runs inside the dialog's own message
// loop. The first OK is sent and starts the conversion, the loop is pumped until the button reads
// "Close", the results are read, and a second OK is posted to close the dialog.
ConvOutcome convRun(const std::vector<std::string>& sources, const ConvSetup& setup)
{
    const std::string names = convNameList(sources);
    ConvOutcome out;
    kmetest::whenModal([&](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_CONV_FOLDER, setup.folder.c_str());
        ::SetDlgItemTextA(dialog, IDC_CONV_PREFIX, setup.prefix.c_str());
        ::SendDlgItemMessageA(dialog, IDC_CONV_EXIST, CB_SETCURSEL, WPARAM(setup.rule), 0);
        ::CheckDlgButton(dialog, IDC_CONV_DELETE, setup.deleteOriginals ? BST_CHECKED : BST_UNCHECKED);
        convSelectFormat(dialog, setup.format);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        // The sent OK has returned by now, with its checks done, while the files wait for messages
        // not yet pumped. A hook here can therefore disturb the conversion without touching the
        // checks.
        if (setup.afterChecks) setup.afterChecks();
        HWND ok = ::GetDlgItem(dialog, IDOK);
        // Waits up to 30 seconds. The wait's own result is not looked at: a run that hangs shows
        // in the button and progress texts copied below.
        kmetest::pumpUntil([&] { return ::IsWindowEnabled(ok) && convItemText(dialog, IDOK) == "Close"; }, 30000);
        out.log = convListLines(::GetDlgItem(dialog, IDC_CONV_LOG));
        out.progress = convItemText(dialog, IDC_CONV_PROGRESS_TEXT);
        out.okEnabled = ::IsWindowEnabled(ok);
        out.okText = convItemText(dialog, IDOK);
        if (setup.screenshot) kmetest::screenshot(dialog, setup.screenshot);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    CConvertDlg dlg(nullptr, names.c_str());
    EXPECT_EQ(dlg.DoModal(), IDOK) << "the second OK closes";
    return out;
}

CString convLoaded(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

// Uses the resource text as the printf format, so expected lines follow the wording in the
// resources. A text without a placeholder ignores the argument; one with a placeholder has to take
// a single string.
std::string convLogLine(UINT id, const std::string& argument)
{
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof buffer, convLoaded(id), argument.c_str());
    return buffer;
}

// Compares whole lines, so a line with the right text but another file name doesn't count.
bool convHasLine(const ConvOutcome& o, const std::string& line)
{
    return std::find(o.log.begin(), o.log.end(), line) != o.log.end();
}

// The browser's application object with its resources and private settings.
class Convert : public ::testing::Test {
protected:
    void SetUp() override { kmetest::app(); }
};

} // namespace

// Of the five low bits the highest one set names the compression: 0x03 holds 0x01 and 0x02 and
// reads as run-length, 0x1F holds all five and reads as JPEG, which alone shows the quality. 0x40
// adds the predictor and 0x80 interlacing; with both set, as in 0xC0, only the predictor is named.
// The line break stays even when nothing follows it.
TEST_F(Convert, TheOptionTextsNameTheDecidingBitsAndPrefixesMustFitAFileName)
{
    struct {
        int value, quality;
        std::string text;
        // The format's code matters only in the last three rows: with 100 the value 0x04 reads as
        // Deflate, with 20 or the default 0 as LZW.
        int code = 0;
    } texts[] = {
        {0x84, 75, "LZW compressed\r\nInterlaced"},
        {0x03, 75, "Run-length compressed\r\n"},
        {0x1F | 0xC0, 40, "JPEG, quality 40\r\nWith predictor"},
        {0x08, 75, "CCITT group 4\r\n"},
        {0, 75, "\r\n"},
        {0x84, 75, "LZW compressed\r\nInterlaced", 20},      // GIF
        {0x84, 75, "Deflate compressed\r\nInterlaced", 100}, // PNG: its writer deflates
        {0x04, 75, "Deflate compressed\r\n", 100},
    };
    for (const auto& t : texts) EXPECT_EQ(BuildOptionsText(t.value, t.quality, t.code), t.text) << t.value;
    // A prefix may be empty and may hold single dots, spaces and dashes. Both kinds of slash,
    // control characters (0x7F among them) and two dots at the end are refused, and 200 characters
    // is the longest that passes.
    struct {
        std::string prefix;
        bool fits;
    } prefixes[] = {
        {"", true},
        {"small_", true},
        {"a.b c-", true},
        {"a/b", false},
        {"..", false},
        {"x..", false},
        {"back\\slash", false},
        {"tab\t", false},
        {"\x7f", false},
        {std::string(200, 'p'), true},
        {std::string(201, 'p'), false},
    };
    for (const auto& p : prefixes) EXPECT_EQ(IsFileNamePrefix(p.prefix), p.fits) << p.prefix;
}

TEST_F(Convert, TheDepthOfTheWrittenFileFollowsTheFormatAndItsOptions)
{
    const std::string from = convFolder("DepthFrom");
    convPhoto(from + "/photo.jpg", 40, 30);
    convPalettePicture(from + "/colours.png");
    // The dialog reads its TIFF choice from the settings, so this is stored before the first run.
    // The value 8 is CCITT group 4, which holds one bit per pixel; hence the 16-colour picture
    // comes out as "Palette 1" with a line about its depth.
    kgs::SaveAppRegInt("Dlgs\\Convert", "TIFformat", 8);
    // The first two rows lose depth and expect the depth line: colours to one bit, and a photo of
    // 1200 colours to a palette. The other two keep theirs and expect the plain line.
    struct {
        const char* format;
        const char* source;
        const char* target;
        const char* identify;
        UINT line;
    } cases[] = {
        {"TIFF", "colours.png", "colours.tif", "Palette 1", IDS_CONV_LOG_DEPTH},
        {"GIF", "photo.jpg", "photo.gif", "Palette 8", IDS_CONV_LOG_DEPTH},
        {"JPEG - JFIF", "photo.jpg", "photo.jpg", "TrueColor 8", IDS_CONV_LOG_WRITTEN},
        {"PNG", "colours.png", "colours.png", "Palette 8", IDS_CONV_LOG_WRITTEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string to = convFolder("DepthTo");
        // The target folder has just been emptied, so rule 2 finds the name free and adds no
        // number.
        const ConvOutcome o = convRun({from + "/" + c.source}, {to, c.format, 2});
        EXPECT_EQ(convIdentified(to + "/" + c.target), c.identify);
        EXPECT_TRUE(convHasLine(o, convLogLine(c.line, c.target))) << (o.log.empty() ? "" : o.log.back());
        EXPECT_EQ(o.progress, "1/1 (100%)");
        EXPECT_TRUE(o.okEnabled);
    }
    // Settings outlast the dialog, so the TIFF choice goes back to LZW (4) for the tests that
    // follow.
    kgs::SaveAppRegInt("Dlgs\\Convert", "TIFformat", 4);
}

// Cancel during a run stops it after the current file; the dialog stays
// with its log saying where it stopped, and Close ends it. A PNG is written
// with the writer's deflate, not interlaced unless asked.
TEST_F(Convert, CancelStopsARunAfterTheCurrentFileAndTheLogStays)
{
    const std::string from = convFolder("CancelFrom"), to = convFolder("CancelTo");
    std::vector<std::string> sources;
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
        convPhoto(from + "/" + n, 32, 24);
        sources.push_back(from + "/" + n);
    }
    ConvSetup setup{to, "PNG", 2};
    // Cancel comes after the run has begun: the run's message is first in line.
    setup.afterChecks = [] {
        // The dialog is the active window while it is modal. The message is posted, not sent,
        // because a sent one would be handled at once, ahead of the run's waiting message.
        if (HWND dialog = ::GetActiveWindow()) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    const ConvOutcome o = convRun(sources, setup);
    EXPECT_TRUE(convHasLine(o, convLogLine(IDS_CONV_LOG_WRITTEN, "a.png")));
    // The stop line names the source last worked on, a.jpg, while the written line names the
    // target a.png.
    EXPECT_TRUE(convHasLine(o, convLogLine(IDS_CONV_LOG_STOPPED, "a.jpg"))) << (o.log.empty() ? "" : o.log.back());
    EXPECT_TRUE(fs::exists(to + "/a.png"));
    EXPECT_FALSE(fs::exists(to + "/b.png"));
    EXPECT_FALSE(fs::exists(to + "/c.png"));
    // One of three files is done: 100 / 3 is cut to 33.
    EXPECT_EQ(o.progress, "1/3 (33%)");
    EXPECT_EQ(o.okText, "Close");
    const std::string command = "identify -format '%[interlace]' '" + to + "/a.png'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    EXPECT_EQ(std::string(buffer, n), "None") << "not interlaced by default";
}

TEST_F(Convert, AnExistingTargetIsReplacedSkippedRenamedOrAskedAbout)
{
    const std::string from = convFolder("ExistFrom");
    convPhoto(from + "/p.jpg", 32, 24);
    struct {
        const char* what;
        int rule;
        // Rules 0 to 2 must not ask, so their rows hold 0 here, and the check on the asked text
        // catches a question that should not have come.
        int answer; // to the question of rule 3
        std::string prefix;
        const char* written; // the file that gets the new picture, or none
        UINT line;
    } cases[] = {
        {"overwrite", 0, 0, "", "p.png", IDS_CONV_LOG_REPLACED},
        {"skip", 1, 0, "", nullptr, IDS_CONV_LOG_SKIPPED},
        {"new name after p_1", 2, 0, "", "p_2.png", IDS_CONV_LOG_RENAMED},
        {"ask, yes", 3, IDYES, "", "p.png", IDS_CONV_LOG_REPLACED},
        {"ask, no", 3, IDNO, "", nullptr, IDS_CONV_LOG_SKIPPED},
        {"a prefix makes a free name", 1, 0, "new_", "new_p.png", IDS_CONV_LOG_WRITTEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string to = convFolder("ExistTo");
        // Each temporary stream closes at the end of its statement, so both files are on disk
        // before the run. With p.png and p_1.png taken, the first free name for rule 2 is p_2.png.
        std::ofstream(to + "/p.png") << "old";
        std::ofstream(to + "/p_1.png") << "old";
        std::string asked;
        // The answerer holds references to variables of this loop round, so it has to be taken out
        // again before the round ends.
        kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
            asked = text;
            return c.answer;
        });
        const ConvOutcome o = convRun({from + "/p.jpg"}, {to, "PNG", c.rule, c.prefix});
        kvSetMessageBoxAnswerer({});
        EXPECT_EQ(asked, c.rule == 3 ? convLogLine(IDS_CONV_ASK_REPLACE, "p.png") : "");
        // A skipped file has no written name; its log line names the target that was in the way.
        const std::string shown = c.written ? c.written : "p.png";
        // On failure this shows the second log line, since the first only says which file is being
        // read.
        EXPECT_TRUE(convHasLine(o, convLogLine(c.line, shown))) << (o.log.size() > 1 ? o.log[1] : "");
        if (c.written) EXPECT_EQ(convIdentified(to + "/" + c.written), "TrueColor 8");
        // A file still holding "old" was not touched. Only the rows that write to p.png itself are
        // exempt; p_1.png must survive in all of them.
        if (!c.written || std::string(c.written) != "p.png") EXPECT_EQ(convContents(to + "/p.png"), "old");
        EXPECT_EQ(convContents(to + "/p_1.png"), "old");
    }
}

// Converting a file onto itself: the new file replaces the old one (even a
// read-only one) only once it is written whole; a save that fails keeps it.
TEST_F(Convert, AFileConvertedOntoItselfIsReplacedOnlyByACompleteSave)
{
    const std::string dir = convFolder("Own");
    const std::string path = dir + "/own.png";
    convPhoto(path, 48, 36);
    ::chmod(path.c_str(), 0444);
    const std::string original = convContents(path);

    // Rule 0 replaces, and deleting the originals is switched on as well. Source and target are
    // one file here, so the deletion has to be passed over, or the picture just written would go
    // to the trash.
    const ConvOutcome first = convRun({path}, {dir, "PNG", 0, "", true});
    const std::string replaced = convContents(path);
    EXPECT_NE(replaced, original) << "written anew";
    EXPECT_EQ(convIdentified(path), "TrueColor 8");
    EXPECT_TRUE(convHasLine(first, convLogLine(IDS_CONV_LOG_REPLACED, "own.png")));
    EXPECT_FALSE(convHasLine(first, convLogLine(IDS_CONV_LOG_TRASHED, "own.png"))) << "the source is the target";

    // The disk refuses the new file's bytes after the checks (the run is as
    // root here, so a read-only folder would not stop it).
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, whose default action ends the process. When
    // it is ignored, the write just fails with an error, which is the case wanted here.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ConvSetup failing{dir, "BMP", 0};
    // The limit comes in only after the checks of OK, so that the save itself is what fails.
    failing.afterChecks = [] {
        // Only the soft limit drops, so it can be raised again afterwards. A 48 x 36 BMP needs
        // more than 64 bytes at any depth: even at one bit per pixel its rows take 8 x 36 = 288.
        // The limit holds for the whole process, so it is lifted right after the run.
        rlimit small{64, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
    };
    // Into BMP beside it first, so that the failing save has a target to keep.
    const ConvOutcome bmp = convRun({path}, {dir, "BMP", 0});
    const std::string bmpBefore = convContents(dir + "/own.bmp");
    ASSERT_FALSE(bmpBefore.empty());
    const ConvOutcome failed = convRun({path}, failing);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The handler comes back after the limit is lifted; in the other order a write in between
    // could end the test program.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(convHasLine(failed, convLogLine(IDS_CONV_LOG_FAILED, "own.bmp")));
    EXPECT_EQ(convContents(dir + "/own.bmp"), bmpBefore) << "the old file stays whole";
    EXPECT_EQ(convContents(path), replaced);
    // Only the two pictures may be left, so a partial or temporary file from the failed save would
    // show up here.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        EXPECT_TRUE(e.path().filename() == "own.png" || e.path().filename() == "own.bmp") << e.path();
}

TEST_F(Convert, OriginalsGoToTheTrashAndFilesThatAreNoPicturesAreLogged)
{
    const std::string from = convFolder("TrashFrom"), to = convFolder("TrashTo");
    convPhoto(from + "/sent.jpg", 40, 30);
    // The name says JPEG but the contents are text, so this file can be turned down only by
    // reading it.
    std::ofstream(from + "/notes.jpg") << "not a picture";
    const std::string trash = kmetest::home() + "/.local/share/Trash/files/sent.jpg";
    // A file left in the trash by an earlier run would let the check below pass without this run
    // having put anything there.
    fs::remove(trash);
    ConvSetup s{to, "GIF", 2, "", true};
    s.screenshot = "kmexplorer_convert_log";
    const ConvOutcome o = convRun({from + "/sent.jpg", from + "/notes.jpg"}, s);
    // Compares the whole log, order included: the original goes to the trash only after its GIF is
    // written, and the text file gets a single line with no reading line before it.
    EXPECT_EQ(o.log, (std::vector<std::string>{convLogLine(IDS_CONV_LOG_READING, "sent.jpg"),
                                               convLogLine(IDS_CONV_LOG_DEPTH, "sent.gif"),
                                               convLogLine(IDS_CONV_LOG_TRASHED, "sent.jpg"),
                                               convLogLine(IDS_CONV_LOG_NOT_PICTURE, "notes.jpg"),
                                               convLogLine(IDS_CONV_LOG_END, "sent.gif")}));
    // A file that is no picture still counts as dealt with, so the progress reaches the full
    // number.
    EXPECT_EQ(o.progress, "2/2 (100%)");
    EXPECT_EQ(o.okText, "Close");
    EXPECT_FALSE(fs::exists(from + "/sent.jpg"));
    EXPECT_TRUE(fs::exists(trash)) << "into the desktop's trash";
    EXPECT_TRUE(fs::exists(from + "/notes.jpg")) << "nothing converted, nothing deleted";
    EXPECT_EQ(convIdentified(to + "/sent.gif"), "Palette 8");
}

// What OK checks before a run, and the settings a run leaves for the next opening.
TEST_F(Convert, OKChecksTheFolderAndPrefixAndStoresTheChoices)
{
    const std::string from = convFolder("ChecksFrom"), to = convFolder("ChecksTo");
    convPhoto(from + "/c.jpg", 16, 12);
    // Each row breaks one rule and expects its own message. The folder "none" is never made, and
    // /proc takes no new files, not even from root.
    struct {
        const char* what;
        std::string folder, prefix;
        UINT message;
    } cases[] = {
        {"missing folder", to + "/none", "", IDS_TARGET_NO_FOLDER},
        {"no write access", "/proc", "", IDS_TARGET_NOT_WRITABLE},
        {"prefix with a slash", to, "../up/", IDS_CONV_BAD_PREFIX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string box;
        kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
            box = text;
            return IDOK;
        });
        bool stayed = false;
        std::vector<std::string> log;
        kmetest::whenModal([&](HWND dialog) {
            ::SetDlgItemTextA(dialog, IDC_CONV_FOLDER, c.folder.c_str());
            ::SetDlgItemTextA(dialog, IDC_CONV_PREFIX, c.prefix.c_str());
            ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            // Gives a run that had started despite the message time to show itself in the log or
            // by a disabled OK.
            kmetest::pumpFor(100);
            stayed = ::IsWindow(dialog) && ::IsWindowEnabled(::GetDlgItem(dialog, IDOK));
            log = convListLines(::GetDlgItem(dialog, IDC_CONV_LOG));
            ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        const std::string names = convNameList({from + "/c.jpg"});
        CConvertDlg dlg(nullptr, names.c_str());
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        kvSetMessageBoxAnswerer({});
        EXPECT_EQ(box, std::string(convLoaded(c.message)));
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(log.empty()) << "nothing converted";
        // The target folder must be empty after each row, which also shows that the missing folder
        // "none" was not created on the way.
        EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator()), 0) << "nothing made";
    }

    // A run stores the folder first in the history, the prefix, rule and format.
    (void)convRun({from + "/c.jpg"}, {to + "/", "BMP", 1, "b_"});
    EXPECT_EQ(kgs::LoadAppRegString("List\\FolderConv", "folder1", ""), to) << "the slash goes";
    EXPECT_EQ(kgs::LoadAppRegString("Dlgs\\Convert", "Prefix", ""), "b_");
    // The fallback 9 differs from the expected 1, so a value that was never stored can't pass.
    EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\Convert", "Exist", 9, 0, 0), 1);
    EXPECT_TRUE(fs::exists(to + "/b_c.bmp"));

    // The next opening starts from them; a stored format past the list is the first.
    for (const auto& choice : {std::pair{3, 3}, std::pair{19, 0}}) {
        // Copied into plain variables because a lambda in C++17 can't capture structured bindings.
        const int stored = choice.first, expected = choice.second;
        kgs::SaveAppRegInt("Dlgs\\Convert", "Format", stored);
        int selected = -1;
        std::string folder, prefix, options;
        kmetest::whenModal([&, stored](HWND dialog) {
            selected = int(::SendDlgItemMessageA(dialog, IDC_CONV_FORMATS, LB_GETCURSEL, 0, 0));
            folder = convItemText(dialog, IDC_CONV_FOLDER);
            prefix = convItemText(dialog, IDC_CONV_PREFIX);
            if (stored == 3) kmetest::screenshot(dialog, "kmexplorer_convert");
            ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        const std::string names = convNameList({from + "/c.jpg"});
        CConvertDlg dlg(nullptr, names.c_str());
        dlg.DoModal();
        EXPECT_EQ(selected, expected) << stored;
        EXPECT_EQ(folder, to);
        EXPECT_EQ(prefix, "b_");
    }
    // The stored prefix would be offered again at the next opening, so it is cleared for later
    // tests.
    kgs::SaveAppRegString("Dlgs\\Convert", "Prefix", "");
}

TEST_F(Convert, TheOptionsDialogOffersTheFormatsChoicesAndTheLastCheckedDecides)
{
    int value = 0x04, quality = 75;
    // Each flag starts as the opposite of what is expected, so the checks fail if the dialog never
    // opens.
    bool interlaceOffered = true, predictorOffered = false, lzwChecked = false;
    kmetest::whenModal([&](HWND dialog) {
        interlaceOffered = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_CONV_OPT_INTERLACED));
        predictorOffered = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_CONV_OPT_PREDICTOR));
        lzwChecked = ::IsDlgButtonChecked(dialog, IDC_CONV_OPT_4) == BST_CHECKED;
        kmetest::screenshot(dialog, "kmexplorer_convert_options");
        ::SendMessageA(::GetDlgItem(dialog, IDC_CONV_OPT_16), BM_CLICK, 0, 0);
        ::SendDlgItemMessageA(dialog, IDC_CONV_OPT_QUALITY_SPIN, UDM_SETPOS, 0, MAKELPARAM(40, 0));
        ::SendMessageA(::GetDlgItem(dialog, IDC_CONV_OPT_PREDICTOR), BM_CLICK, 0, 0);
        ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // The TIFF offers: the five alternatives and the predictor, no interlacing.
    CConvertOptionsDlg dlg(nullptr, 0x5F, &value, &quality);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(interlaceOffered);
    EXPECT_TRUE(predictorOffered);
    EXPECT_TRUE(lzwChecked);
    // The click on JPEG (0x10) replaces LZW (0x04) instead of adding to it, and the predictor adds
    // 0x40: 0x10 + 0x40 = 0x50.
    EXPECT_EQ(value, 0x50);
    EXPECT_EQ(quality, 40);
}

TEST_F(Convert, APngIsOfferedDeflatedAndNotInterlacedAsItsWriterDoesByDefault)
{
    const std::string from = convFolder("PngDefault");
    convPhoto(from + "/c.jpg", 16, 12);
    std::string shown;
    kmetest::whenModal([&](HWND dialog) {
        HWND list = ::GetDlgItem(dialog, IDC_CONV_FORMATS);
        const int n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char name[256] = {};
            ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name));
            // Looks for PNG anywhere in the name, unlike convSelectFormat, which compares the
            // beginning. The loop runs on after a match, so the last matching entry would decide.
            if (std::string(name).find("PNG") == std::string::npos) continue;
            ::SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_CONV_FORMATS, LBN_SELCHANGE), LPARAM(list));
            char text[256] = {};
            ::GetDlgItemTextA(dialog, IDC_CONV_OPTIONS_TEXT, text, sizeof text);
            shown = text;
        }
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    const std::string names = convNameList({from + "/c.jpg"});
    CConvertDlg dlg(nullptr, names.c_str());
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Nothing follows the line break, which means neither interlacing nor a predictor is set.
    EXPECT_EQ(shown, "Deflate compressed\r\n");
}
