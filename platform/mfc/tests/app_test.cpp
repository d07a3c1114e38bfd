// The application object's services: recent files, the command line, the
// profile in an INI file and in the registry, module state and messages.
#include "mfc_test_util.h"

#include <unistd.h>

#include <stdexcept>

using mfctest::app;

TEST(RecentFiles, AbsoluteNamesDuplicatesMoveUpTheOldestFallsOut)
{
    app();
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    std::string here = cwd;
    // Room for three names, so the fourth different file pushes out the oldest.
    CRecentFileList list(0, "Recent", "File%d", 3);
    struct Step {
        const char* add;
        std::vector<std::string> after;
    } steps[] = {
        {"/p/a.pic", {"/p/a.pic"}},
        {"/p/b.pic", {"/p/b.pic", "/p/a.pic"}},
        {"/p/x/../a.pic", {"/p/a.pic", "/p/b.pic"}}, // the same file, moved up
        {"/p/c.pic", {"/p/c.pic", "/p/a.pic", "/p/b.pic"}},
        {"/p/d.pic", {"/p/d.pic", "/p/c.pic", "/p/a.pic"}}, // b fell out
        {"rel.pic", {here + "/rel.pic", "/p/d.pic", "/p/c.pic"}},
        {"\\p\\c.pic", {"/p/c.pic", here + "/rel.pic", "/p/d.pic"}},
        {"", {"/p/c.pic", here + "/rel.pic", "/p/d.pic"}},
    };
    // The steps share one list, so each row builds on those before it. The rows also show that a
    // relative name is completed with the current folder, that backslashes count as slashes, and
    // that an empty name changes nothing.
    for (const Step& s : steps) {
        list.Add(s.add);
        std::vector<std::string> now;
        for (int i = 0; i < list.GetCount(); ++i) now.push_back(list[i].str());
        EXPECT_EQ(now, s.after) << s.add;
    }
}

TEST(RecentFiles, DisplayNamesAreShortWhereTheyCanBe)
{
    // Four names at most, shown in at most 24 characters. The newest is at index 0, so the first
    // one added ends up at index 3.
    CRecentFileList list(0, "Recent", "File%d", 4, 24);
    list.Add("/home/user/pictures/summer/beach.pic");
    list.Add("/home/u/short.pic");
    list.Add("/work/here/in.pic");
    list.Add("/verylongfoldername/another/verylongfilename_x.pic");
    struct Case {
        int index;
        const char* curDir;
        BOOL atLeastName;
        const char* shown;
    } cases[] = {
        {1, "/work/here", TRUE, "in.pic"}, // in the current folder
        {1, "/work/here/", TRUE, "in.pic"},
        {1, "/work", TRUE, "/work/here/in.pic"},
        {2, nullptr, TRUE, "/home/u/short.pic"},
        {3, nullptr, TRUE, "/home/.../beach.pic"},
        {0, nullptr, TRUE, "verylongfilename_x.pic"},
        {0, nullptr, FALSE, ""},
    };
    // The beach name has 36 characters and loses its middle folders, while the 17 of short.pic
    // fit. For index 0 even the shortened path is too long: the bare file name is shown if
    // atLeastName asks for it, otherwise an empty text, and the call succeeds either way.
    for (const Case& c : cases) {
        CString name;
        EXPECT_TRUE(list.GetDisplayName(name, c.index, c.curDir, c.curDir ? int(strlen(c.curDir)) : 0, c.atLeastName));
        EXPECT_EQ(name, c.shown) << c.index << " " << (c.curDir ? c.curDir : "-");
    }
    CString name;
    // Four entries have the indexes 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(list.GetDisplayName(name, 4, nullptr, 0));
}

TEST(RecentFiles, TheListRoundTripsThroughTheProfileAndFillsTheMenu)
{
    app().SetRegistryKey("KavrenTest");
    {
        // Each list lives in a block of its own, so the names can reach the next one only through
        // the profile.
        CRecentFileList list(0, "Recent Test", "File%d", 4);
        for (const char* p : {"/r/1.pic", "/r/2.pic", "/r/3.pic"}) list.Add(p);
        list.WriteList();
    }
    {
        CRecentFileList list(0, "Recent Test", "File%d", 4);
        list.Add("/r/only.pic");
        list.WriteList(); // the entries it no longer has go
    }
    CRecentFileList back(0, "Recent Test", "File%d", 4);
    back.ReadList();
    // A count of 1 shows that the second write also cleared the two entries left over from the
    // first list of three.
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back[0], "/r/only.pic");

    // The menu shows the files numbered in place of the placeholder item.
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    ::AppendMenuA(menu, MF_STRING, ID_APP_EXIT, "Exit");
    back.Add("/r/second.pic");
    CCmdUI ui;
    ui.m_pMenu = menu;
    // The state a menu update has on reaching the placeholder: item 0 of 2, with Exit behind it.
    ui.m_nIndex = 0;
    ui.m_nIndexMax = 2;
    ui.m_nID = ID_FILE_MRU_FILE1;
    back.UpdateMenu(&ui);
    // Two files take the place of one placeholder, so the menu grows from two items to three. The
    // IDs run on from ID_FILE_MRU_FILE1, Exit moves back by one, and m_nIndexMax has to follow so
    // that a loop over the items still reaches it.
    ASSERT_EQ(::GetMenuItemCount(menu), 3);
    char text[128];
    ::GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&1 /r/second.pic");
    ::GetMenuStringA(menu, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&2 /r/only.pic");
    EXPECT_EQ(::GetMenuItemID(menu, 1), UINT(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(::GetMenuItemID(menu, 2), UINT(ID_APP_EXIT));
    EXPECT_EQ(ui.m_nIndexMax, 3u);
    // Emptied, the placeholder comes back greyed.
    back.Remove(0);
    // Removing index 0 twice empties the list, because the second file moves up after the first
    // removal.
    back.Remove(0);
    // The update starts again at the first file item; both file items must shrink to the single
    // placeholder, leaving two items with Exit.
    ui.m_nIndex = 0;
    back.UpdateMenu(&ui);
    ASSERT_EQ(::GetMenuItemCount(menu), 2);
    EXPECT_TRUE(::GetMenuState(menu, ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);
    ::DestroyMenu(menu);
}

TEST(CommandLine, FlagsAndFileNamesParse)
{
    app();
    using C = CCommandLineInfo;
    // Each row gives the arguments after the program's name and the outcome expected. Flags start
    // with a slash or a dash and ignore case, a name alone means open, and no arguments mean a new
    // file.
    struct Case {
        std::vector<const char*> args;
        int command;
        const char* file;
        const char* printer;
        BOOL embedded, automated;
    } cases[] = {
        {{}, C::FileNew, "", "", FALSE, FALSE},
        {{"a.pic"}, C::FileOpen, "a.pic", "", FALSE, FALSE},
        {{"/home/u/a.pic"}, C::FileOpen, "/home/u/a.pic", "", FALSE, FALSE}, // a path, not a flag
        {{"/p", "a.pic"}, C::FilePrint, "a.pic", "", FALSE, FALSE},
        {{"-P", "a.pic"}, C::FilePrint, "a.pic", "", FALSE, FALSE},
        {{"/pt", "a.pic", "Office", "drv", "port"}, C::FilePrintTo, "a.pic", "Office", FALSE, FALSE},
        {{"/Embedding"}, C::FileNothing, "", "", TRUE, FALSE},
        {{"-automation"}, C::FileNothing, "", "", FALSE, TRUE},
        {{"/Unregserver"}, C::AppUnregister, "", "", FALSE, FALSE},
        {{"/p"}, C::FilePrint, "", "", FALSE, FALSE},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("prog")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        app().SetCommandLine(int(argv.size()), argv.data());
        CCommandLineInfo info;
        app().ParseCommandLine(info);
        // The arguments joined into one text, to tell which row failed.
        std::string joined;
        for (const char* a : c.args) joined += std::string(a) + " ";
        EXPECT_EQ(int(info.m_nShellCommand), c.command) << joined;
        EXPECT_EQ(info.m_strFileName, c.file) << joined;
        EXPECT_EQ(info.m_strPrinterName, c.printer) << joined;
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << joined;
        EXPECT_EQ(info.m_bRunAutomated, c.automated) << joined;
    }
    // The argument arrays were local to the loop, so the application is left with an empty command
    // line for later tests.
    app().SetCommandLine(0, nullptr);
}

TEST(Profile, ValuesRoundTripInTheIniFileAndInTheRegistry)
{
    mfctest::scratch();
    // A module state of its own keeps this second application from replacing the program's, as the
    // last check confirms.
    AFX_MODULE_STATE own;
    CWinApp other("Profile Test", &own);
    // The INI file has to come first: once SetRegistryKey is called, the object stays with the
    // registry, which the check after the loop relies on.
    for (bool registry : {false, true}) {
        if (registry) other.SetRegistryKey("KavrenTest");
        SCOPED_TRACE(registry ? "registry" : "ini");
        EXPECT_EQ(other.GetProfileInt("Settings", "Missing", 17), 17u);
        EXPECT_EQ(other.GetProfileString("Settings", "Missing", "dflt"), "dflt");
        EXPECT_TRUE(other.WriteProfileInt("Settings", "Count", -3));
        // The value comes back unsigned, so the cast is needed to see -3 again.
        EXPECT_EQ(int(other.GetProfileInt("Settings", "Count", 0)), -3);
        EXPECT_TRUE(other.WriteProfileString("Settings", "Name", "caf\xc3\xa9 au lait"));
        EXPECT_EQ(other.GetProfileString("Settings", "Name"), "caf\xc3\xa9 au lait");
        // Zero bytes at the start, as well as the end, would be lost if the data were stored as
        // plain text.
        const BYTE blob[] = {0, 1, 0xFE, 0x7F, 0};
        EXPECT_TRUE(other.WriteProfileBinary("Settings", "Blob", blob, sizeof blob));
        std::vector<BYTE> back;
        EXPECT_TRUE(other.GetProfileBinary("Settings", "Blob", back));
        EXPECT_EQ(back, std::vector<BYTE>(blob, blob + sizeof blob));
        // Writing a null string removes the value, so the next read gives the default.
        EXPECT_TRUE(other.WriteProfileString("Settings", "Name", nullptr));
        EXPECT_EQ(other.GetProfileString("Settings", "Name", "gone"), "gone");
    }
    // In the registry a value of the wrong type reads as missing.
    EXPECT_TRUE(other.WriteProfileString("Settings", "Typed", "12"));
    // The text "12" is not converted to a number: the default 5 comes back.
    EXPECT_EQ(other.GetProfileInt("Settings", "Typed", 5), 5u);
    // The other application did not become the program's.
    EXPECT_EQ(AfxGetApp(), &app());
}

TEST(ModuleState, AnExportUsesItsLibrarysResourcesAndTheCallersComeBack)
{
    app();
    HMODULE lib = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvMfcTestLib.dll");
    ASSERT_TRUE(lib);
    using WhoFn = void (*)(char*, int, int);
    auto who = kvGetProc<WhoFn>(lib, "KvMfcLibWho");
    ASSERT_TRUE(who);
    // Loads the same string ID each time, so the text tells whose resources are current.
    auto mine = [] {
        CString s;
        s.LoadString(IDS_WHO);
        return s;
    };
    EXPECT_EQ(mine(), "program");
    char out[128] = {};
    who(out, sizeof out, 0);
    EXPECT_STREQ(out, "library/Test Library");
    // The library's resources were in use only during the call; the program's are current again.
    EXPECT_EQ(mine(), "program");
    EXPECT_EQ(AfxGetApp(), &app());
    // With 1 as the last argument the export throws. The caller's state must come back on this way
    // out too, which the checks below confirm.
    EXPECT_THROW(who(out, sizeof out, 1), std::runtime_error);
    EXPECT_EQ(mine(), "program");
    EXPECT_EQ(AfxGetResourceHandle(), mfctest::resources());
}

TEST(Messages, MessageBoxesCarryTheApplicationsName)
{
    app();
    // Answers each message box with No and records its text and caption, so the test does not wait
    // for a user.
    mfctest::Answerer answers(IDNO);
    EXPECT_EQ(AfxMessageBox("Continue?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(IDS_WHO), IDNO);
    ASSERT_EQ(answers.texts.size(), 2u);
    // The second box was given a string ID, and its text is the program's own string.
    EXPECT_EQ(answers.texts[1], "program");
    EXPECT_EQ(answers.captions[0], "Picture Test");
    CString s;
    AfxFormatString1(s, IDS_PROMPTED, "x");
    EXPECT_EQ(s, "from the program");
}
