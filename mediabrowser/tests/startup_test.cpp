// Start-up: the command line, the window's placement and the cascade, the
// server switch, and the settings written only in normal mode.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "common/command_line.h"
#include "common/first_window.h"
#include "thumbnails/thumb_cell.h"
#include "res/resource.h"
#include "common/utilities.h"

#include "gifanim/app_shell.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/user_testing.h"

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace kme;
namespace fs = std::filesystem;

namespace {

std::vector<CString> args(std::initializer_list<const char*> list)
{
    std::vector<CString> v;
    for (const char* a : list) v.emplace_back(a);
    return v;
}

bool settingExists(const char* name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kgs::AppRegKeyPath("Settings").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    const bool found = ::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return found;
}

void deleteSettings()
{
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kgs::AppRegKeyPath("Settings").c_str());
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmetest::app();
        kvSetScreenSizeOverride(1000, 800);
        LoadSettings();
    }
    void TearDown() override
    {
        kvSetScreenSizeOverride(0, 0);
        State().serverMode = FALSE;
        ReleaseDrawingResources();
    }
};

} // namespace

TEST_F(Startup, ThePathArgumentNamesTheFolderAndTheFileToSelect)
{
    const std::string folder = kmetest::home() + "/Pictures";
    const std::string file = folder + "/photo.png";
    std::ofstream(file) << "x";
    const std::string startMenu = kvShellStartMenuFolder();
    struct Case {
        std::string line;
        std::string folder, select, argument;
    } cases[] = {
        {file + " :F", folder + "/", "photo.png", ""},                 // the viewer's hand-over
        {file + " :f", folder + "/", "photo.png", ""},                 // either case
        {folder + "/missing.png :F", folder + "/missing.png", "", ""}, // a missing path is a folder
        {"\"" + folder + "\"", folder, "", ""},                        // quoted, trailing quote
        {folder + "\"", folder, "", ""},                               // a stray trailing quote
        {startMenu, "", "", ""},                                       // the Start Menu folder is ignored
        {file, "", "", file},                                          // another file is kept
        {file + ":F", "", "", ""},                                     // no blank: not a selection, not a file
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const PathPlan plan = ReadPathArgument(c.line, startMenu);
        const std::string want = c.line == file + ":F" ? file + ":F" : c.folder;
        EXPECT_EQ(plan.currentFolder, want) << c.line;
        EXPECT_EQ(plan.fileToSelect, c.select) << c.line;
        EXPECT_EQ(plan.fileArgument, c.argument) << c.line;
    }
    // The arguments that are no switches make the path argument.
    EXPECT_EQ(RawPathArgument(args({"/X", file.c_str(), ":F"})), file + " :F");
}

// A path argument that names no folder the browser can show is said, and the
// last folder opens instead of an empty view.
TEST_F(Startup, APathArgumentThatCannotBeShownHasItsReason)
{
    // In a folder of its own, removed at the end: later tests list the home folder.
    const std::string home = kmetest::home() + "/path-arguments";
    const std::string file = home + "/note.txt", locked = home + "/locked";
    std::filesystem::create_directories(locked);
    std::ofstream(file) << "x";
    ::chmod(locked.c_str(), 0);
    const bool asRoot = ::geteuid() == 0; // root reads any folder
    struct Case {
        std::string folder, why;
    } cases[] = {
        {home, ""},
        {home + "/missing", "it does not exist"},
        {file + "/below", "it does not exist"},
        {file, "it is not a folder"},
        {locked, asRoot ? "" : std::strerror(EACCES)},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderProblem(c.folder), c.why) << c.folder;
    ::chmod(locked.c_str(), 0700);
    std::filesystem::remove_all(home);
}

TEST_F(Startup, SwitchesEndOrPutTheBrowserIntoServerMode)
{
    struct Case {
        std::vector<CString> args;
        bool registration, server;
    } cases[] = {
        {args({"/REGSERVER"}), true, false},
        {args({"-unregserver"}), true, false},
        {args({"/X"}), false, true},
        {args({"/Xyz"}), false, true},
        {args({"-x"}), false, true},
        {args({"/tmp"}), false, false}, // an existing folder is no switch
        {args({"/reg", "regserver"}), false, false},
    };
    for (const Case& c : cases) {
        const SwitchPlan plan = ReadSwitches(c.args);
        EXPECT_EQ(plan.registration, c.registration) << c.args[0].str();
        EXPECT_EQ(plan.serverMark, c.server) << c.args[0].str();
    }
}

TEST_F(Startup, PlacementStartsNormalPullsBackAndCascades)
{
    BrowserSettings& s = Settings();
    struct Case {
        RECT stored;
        int show;
        RECT window, next;
        UINT shown;
    } cases[] = {
        {{10, 10, 500, 460}, 2, {10, 10, 500, 460}, {60, 60, 550, 510}, SW_SHOWNORMAL}, // minimised starts normal
        {{-30, 100, 470, 400}, 1, {0, 100, 500, 400}, {50, 150, 550, 450}, SW_SHOWNORMAL},
        {{700, 500, 1100, 900}, 3, {600, 381, 1000, 781}, {0, 0, 400, 400}, SW_SHOWMAXIMIZED}, // wraps
    };
    for (const Case& c : cases) {
        s.normalRect = c.stored;
        s.showState = c.show;
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        const RECT window = PlaceFromSettings(wp, nullptr);
        EXPECT_EQ(window.left, c.window.left);
        EXPECT_EQ(window.top, c.window.top);
        EXPECT_EQ(window.right, c.window.right);
        EXPECT_EQ(window.bottom, c.window.bottom);
        EXPECT_EQ(wp.showCmd, c.shown);
        // The next start's rectangle is stored at once.
        EXPECT_EQ(kgs::LoadAppRegInt("Settings", "WindowNormalPosLeft", -1, 0, 0), c.next.left);
        EXPECT_EQ(kgs::LoadAppRegInt("Settings", "WindowNormalPosTop", -1, 0, 0), c.next.top);
        EXPECT_EQ(kgs::LoadAppRegInt("Settings", "WindowNormalPosRight", -1, 0, 0), c.next.right);
        EXPECT_EQ(kgs::LoadAppRegInt("Settings", "WindowNormalPosBottom", -1, 0, 0), c.next.bottom);
    }
}

TEST_F(Startup, SettingsAreReadWithoutRangeChecksAndWrittenOnlyInNormalMode)
{
    deleteSettings();
    kgs::SaveAppRegInt("Settings", "PreviewSize", 9);
    kgs::SaveAppRegString("Settings", "StartDirectory", "/srv/pictures");
    LoadSettings();
    EXPECT_EQ(Settings().previewSize, 9);
    EXPECT_EQ(CurrentFolder(), "/srv/pictures");
    EXPECT_EQ(Settings().vertikalSplitter, 100) << "a missing value keeps its default";
    State().serverMode = TRUE;
    SaveSettings();
    EXPECT_FALSE(settingExists("VertikalSplitter"));
    State().serverMode = FALSE;
    LoadSettings();
    SaveSettings();
    EXPECT_TRUE(settingExists("VertikalSplitter"));
    EXPECT_TRUE(settingExists("CulumnSizeInFileTable5"));
    EXPECT_EQ(kgs::LoadAppRegString("Settings", "StartDirectory", ""), "/srv/pictures");
}

// The start's warning writes only its tick: a second instance whose warning
// is answered without the tick, after the first had it ticked away, leaves
// the first's answer.
TEST_F(Startup, TheWarningAtTheStartWritesOnlyItsTick)
{
    if (MediaPlaybackSupported() && MediaSoundOutput()) GTEST_SKIP() << "this machine plays sound: no warning";
    struct Case {
        bool ticked;             // in this instance's box
        int byTheOtherMeanwhile; // NoWarn another instance writes while the box shows; -1 none
        int stored;              // NoWarn afterwards
    } cases[] = {{true, -1, 0}, {false, -1, 1}, {false, 0, 0}};
    for (const Case& c : cases) {
        kgs::SaveAppRegInt("Dlgs\\WarningActiveMovie", "NoWarn", 1);
        bool shown = false;
        kmetest::whenModal([&](HWND dialog) {
            shown = true;
            if (c.byTheOtherMeanwhile >= 0)
                kgs::SaveAppRegInt("Dlgs\\WarningActiveMovie", "NoWarn", c.byTheOtherMeanwhile);
            if (c.ticked) ::CheckDlgButton(dialog, IDC_WARNING_NOWARN, BST_CHECKED);
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        kmetest::app().warnWithoutPlayback();
        EXPECT_TRUE(shown);
        EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\WarningActiveMovie", "NoWarn", 1, 0, 1), c.stored)
            << "ticked " << c.ticked << ", the other wrote " << c.byTheOtherMeanwhile;
    }
}

TEST_F(Startup, TheRegistrationSwitchEndsTheProgramWithoutWindowOrRegistry)
{
    // A registry with this run's settings in it, read back byte for byte.
    kgs::SaveAppRegInt("Settings", "PreviewSize", 3);
    const std::string registry = kmetest::scratch() + "/regserver.db";
    fs::copy_file(kmetest::scratch() + "/registry.db", registry, fs::copy_options::overwrite_existing);
    auto bytes = [&] {
        std::ifstream in(registry, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = std::string(kvModuleFolder()) + "/kmexplorer";
    for (const char* sw : {"/REGSERVER", "-UnRegServer"}) {
        const int rc = kmetest::runProgram({"/usr/bin/env", "KAVREN_REGISTRY=" + registry, program, sw});
        EXPECT_NE(rc, 0) << sw << ": start-up fails";
        EXPECT_EQ(bytes(), before) << sw << ": the registry is not touched";
    }
}

// A first start's window on screens small and large: on the screen, with a
// tree column wide enough for folder names and, beside it, room for the
// table and a row of the largest thumbnails below it.
TEST(FirstWindow, FitsTheScreenAndShowsTheTreesNamesTheTableAndARowOfThumbnails)
{
    struct Case {
        RECT work;
        int minimumTree;
    } cases[] = {
        {{0, 0, 1600, 1000}, 200},
        {{0, 30, 1920, 1080}, 200},
        {{0, 0, 1024, 740}, 200},
        {{100, 0, 900, 600}, 160},
    };
    const CellGeometry largest = CellGeometryOf(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work.right - c.work.left);
        BrowserSettings s;
        FirstWindowLayout(s, c.work);
        const RECT& r = s.normalRect;
        EXPECT_GE(r.left, c.work.left);
        EXPECT_GE(r.top, c.work.top);
        EXPECT_LE(r.right, c.work.right);
        EXPECT_LE(r.bottom, c.work.bottom);
        EXPECT_GE(s.vertikalSplitter, c.minimumTree) << "the tree shows its names";
        const int right = (r.right - r.left) - s.vertikalSplitter;
        EXPECT_GE(right, 3 * largest.width) << "three thumbnails beside the tree";
        // Caption, menu, tool bar and status bar take about 120 pixels.
        EXPECT_GE((r.bottom - r.top) - 120 - s.horizontalRightSplitter, largest.height) << "the table and a row";
    }
}
