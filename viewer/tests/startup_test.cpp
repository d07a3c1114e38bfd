// Start-up: the switches, the window's placement and the cascade, the
// settings written at exit and the user data folder.
#include "viewer_test_env.h"

#include "app_services.h"
#include "viewer_state.h"

#include "win/user_testing.h"

#include <filesystem>

using namespace kpv;

namespace {

// These tests call the start-up and exit functions directly and check what they return, what they
// leave in the shared ViewerState and what they store in the registry. The fixture creates the
// application object first, then fixes the screen at 1000 by 800 so that the placement figures
// hold on every machine. TearDown lifts that override, resets the state and sets programFolder
// again. Registry values are not cleared between tests, so each test has the code under test
// store, or stores itself, the values it reads back.
class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        kpvtest::app();
        kvSetScreenSizeOverride(1000, 800);
    }
    void TearDown() override
    {
        kvSetScreenSizeOverride(0, 0);
        ResetState();
        State().programFolder = kpvtest::binFolder();
    }
};

std::vector<CString> args(std::initializer_list<const char*> list)
{
    std::vector<CString> v;
    for (const char* a : list) v.emplace_back(a);
    return v;
}

} // namespace

TEST_F(Startup, OnlyTheFirstLetterOfASwitchCounts)
{
    // Each row gives the arguments and the whole plan expected from them. A colon right after S is
    // dropped and later ones stay, so "/S:C:\scans" yields "C:\scans"; without that colon the S
    // belongs to the folder, as in "Sx". Text with a further slash, such as
    // "/Convert/missing.png", counts as a path although it begins like a switch.
    struct Case {
        std::vector<CString> args;
        int converts, scans;
        const char* folder;
        BOOL mark;
    } cases[] = {
        {args({"/c"}), 1, 0, "", FALSE},
        {args({"/Convert", "-C"}), 2, 0, "", FALSE},
        {args({"-x"}), 0, 0, "", TRUE},
        {args({"/S"}), 0, 1, "S", FALSE},                                     // taken whole
        {args({"/S:/home/user/scans/\""}), 0, 1, "/home/user/scans/", FALSE}, // the stray quote goes
        {args({"/S:C:\\scans"}), 0, 1, "C:\\scans", FALSE},
        {args({"/Sx"}), 0, 1, "Sx", FALSE},
        {args({"/tmp", "picture.png", "/q"}), 0, 0, "", FALSE},    // a path, a file, an unknown switch
        {args({"/srv/no-such-folder/scan.png"}), 0, 0, "", FALSE}, // a file that is not there
        {args({"/Convert/missing.png"}), 0, 0, "", FALSE},
    };
    for (const Case& c : cases) {
        const SwitchPlan plan = ReadSwitches(c.args);
        EXPECT_EQ(plan.converts, c.converts) << c.args[0].str();
        EXPECT_EQ(plan.scans, c.scans) << c.args[0].str();
        EXPECT_EQ(plan.scanFolder, c.folder) << c.args[0].str();
        EXPECT_EQ(plan.mark, c.mark) << c.args[0].str();
    }
    // The switch is found at any position and in either case, but it needs its leading slash or
    // dash and its full name: "/reg" is too short and "regserver" has no prefix.
    EXPECT_TRUE(HasRegistrationSwitch(args({"pic.png", "/regserver"})));
    EXPECT_TRUE(HasRegistrationSwitch(args({"-UNREGSERVER"})));
    EXPECT_FALSE(HasRegistrationSwitch(args({"/reg", "regserver"})));
}

TEST_F(Startup, PlacementFitsTheWindowAndCascadesTheNextOne)
{
    ViewerState& s = State();
    s.normalRect = RECT{200, 100, 600, 460};
    s.showState = SW_SHOWMINIMIZED;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    RECT window = PlaceFromSettings(wp, nullptr);
    EXPECT_EQ(window.left, 200);
    EXPECT_EQ(window.top, 100);
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL)); // a stored minimised state starts normal
    EXPECT_EQ(wp.rcNormalPosition.right, 600);
    // The next viewer opens 50 pixels further: the registry holds that now.
    EXPECT_EQ(LoadAppRegInt("Settings", "WindowNormalPosLeft", 0, 0, 0), 250);
    EXPECT_EQ(LoadAppRegInt("Settings", "WindowNormalPosBottom", 0, 0, 0), 510);

    // Nothing is set between the two calls, so this one starts from the shifted rectangle: 200 +
    // 50 and 100 + 50. It then stores 150 + 50 = 200 as the third window's top.
    window = PlaceFromSettings(wp, nullptr);
    EXPECT_EQ(window.left, 250);
    EXPECT_EQ(window.top, 150);
    EXPECT_EQ(LoadAppRegInt("Settings", "WindowNormalPosTop", 0, 0, 0), 200);

    // At the right edge the next one starts again at x = 0.
    s.normalRect = RECT{700, 100, 990, 400};
    // A further 50 pixels would put the right edge at 1040 on a screen 1000 wide. The next left is
    // therefore 0, and the width of 990 - 700 = 290 is kept.
    window = PlaceFromSettings(wp, nullptr);
    EXPECT_EQ(window.left, 700);
    // The default is -1 here so that the expected 0 can't come from a missing value.
    EXPECT_EQ(LoadAppRegInt("Settings", "WindowNormalPosLeft", -1, 0, 0), 0);
    EXPECT_EQ(LoadAppRegInt("Settings", "WindowNormalPosRight", -1, 0, 0), 290);
    // A rectangle off the screen is brought back before the window takes it.
    s.normalRect = RECT{-300, 900, 100, 1300};
    window = PlaceFromSettings(wp, nullptr);
    EXPECT_EQ(window.left, 0);
    // With its height of 400 kept, a top of 381 puts the bottom edge at 781, inside the 800
    // pixels.
    EXPECT_EQ(window.top, 381);
}

TEST_F(Startup, SettingsAreWrittenAtExitUnlessAnotherProgramRanASlideShow)
{
    ViewerState& s = State();
    s.background = RGB(10, 20, 30);
    s.topMost = 1;
    s.scanNumber = 17;
    s.effectsLastShow = 0;
    s.showState = 3;
    s.normalRect = RECT{11, 12, 413, 314};
    SaveViewerSettings();
    // The reset wipes the values from memory, so those checked after loading must come from the
    // registry.
    ResetState();
    LoadViewerSettings();
    EXPECT_EQ(s.background, RGB(10, 20, 30));
    EXPECT_EQ(s.topMost, 1);
    EXPECT_EQ(s.scanNumber, 17);
    EXPECT_EQ(s.effectsLastShow, 0);
    EXPECT_EQ(s.showState, 3);
    EXPECT_EQ(s.normalRect.left, 11);
    EXPECT_EQ(s.normalRect.bottom, 314);

    s.externalSlideShow = TRUE;
    s.scanNumber = 99;
    SaveViewerSettings();
    // The 17 of the first save has to survive, because with externalSlideShow set the 99 must not
    // be written.
    EXPECT_EQ(LoadAppRegInt("Settings", "ScanNumber", 0, 0, 0), 17);
}

TEST_F(Startup, UserDataLivesInThePerUserFolderNeverInTheProgramsFolder)
{
    namespace fs = std::filesystem;
    ViewerState& s = State();
    const std::string programs = kpvtest::scratch() + "/programs/", chosen = kpvtest::scratch() + "/chosen/";
    // This matches XDG_DATA_HOME, which scratch() points at its own data folder.
    const std::string perUser = kpvtest::scratch() + "/data/kavren/";
    fs::create_directories(programs);
    fs::create_directories(chosen);
    struct Case {
        std::string stored, programFolder, expected;
    } cases[] = {
        {"", programs, perUser},                                // a writable program folder is shared
        {programs, programs, perUser},                          // stored there by an earlier version
        {kpvtest::scratch() + "/gone/", programs, perUser},     // a stored folder that is gone
        {"", kpvtest::scratch() + "/no-such-folder/", perUser}, // the program folder cannot be written
        {chosen, programs, chosen},                             // the person's own choice stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored + " | " + c.programFolder);
        // Without this, a folder left by the previous row would satisfy the is_directory check
        // even if InitUserDataFolder had created nothing.
        fs::remove_all(perUser);
        SaveAppRegString("Preferences", "UserDataPath", c.stored.c_str());
        s.programFolder = c.programFolder;
        ASSERT_TRUE(InitUserDataFolder());
        EXPECT_EQ(s.userDataFolder, c.expected);
        EXPECT_TRUE(fs::is_directory(s.userDataFolder));
        EXPECT_EQ(LoadAppRegString("Preferences", "UserDataPath", ""), c.stored == chosen ? chosen : perUser);
    }
    s.programFolder = programs;

    char buffer[512];
    ASSERT_TRUE(GetPlugInListPath(buffer, sizeof buffer));
    // The folder is still the one chosen in the last row of the table.
    EXPECT_EQ(std::string(buffer), s.userDataFolder + "KMEPlugIns.ini");
    char tiny[8];
    // Eight bytes can't even hold the 14 characters of the file name, so the call has to report
    // failure.
    EXPECT_FALSE(GetPlugInListPath(tiny, sizeof tiny));
}
