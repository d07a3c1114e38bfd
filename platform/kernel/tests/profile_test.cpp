/*
 * Checks the Win32 profile (INI) calls against real files in temporary folders. A typical test
 * writes through the API or lays down raw text, then compares both the values read back and the
 * exact bytes on disk. The helpers get and list turn the API's buffers into strings that can be
 * compared. Relative names depend on environment variables, which belong to the whole process, so
 * the tests that change them also confine or undo the change. The concurrency test starts this
 * same program again, and WriterChild does the writing in those processes.
 */
#include "test_util.h"

#include "win/kernel_testing.h"
#include "win/module.h"

#include <sys/stat.h>

#include <vector>

namespace {

using kvtest::readFile;
using kvtest::TempDir;
using kvtest::writeFile;

// Builds the string from the returned count and not from the terminator, so a wrong count shows up
// in the comparison. The 256-byte buffer holds at most 255 characters of a value.
std::string get(const std::string& file, LPCSTR app, LPCSTR key, LPCSTR def = "")
{
    char buf[256];
    DWORD n = GetPrivateProfileStringA(app, key, def, buf, sizeof buf, file.c_str());
    return std::string(buf, n);
}

// Splits a run of NUL-ended names. With "A\0BC\0" and n = 5, i goes 0, 2, 5 and the result is A,
// BC. An n that leaves out the last NUL gives the same list, and n = 0 gives an empty one without
// touching the buffer.
std::vector<std::string> list(const char* buf, DWORD n)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < n;) {
        std::string s = buf + i;
        out.push_back(s);
        i += static_cast<DWORD>(s.size()) + 1;
    }
    return out;
}

TEST(Profiles, RoundTripWithWin32Matching)
{
    TempDir dir;
    std::string ini = dir / "app.ini";
    EXPECT_TRUE(WritePrivateProfileStringA("Window", "Width", "640", ini.c_str()));
    // Blanks around section, key and value are dropped when writing, as the file text further down
    // shows, and blanks around the names are ignored when looking up.
    EXPECT_TRUE(WritePrivateProfileStringA("  Padded Section  ", "  Padded Key  ", "  padded value  ", ini.c_str()));
    EXPECT_EQ(get(ini, "window", "WIDTH"), "640");
    EXPECT_EQ(get(ini, "Padded Section", "Padded Key"), "padded value");
    EXPECT_EQ(get(ini, " padded section ", "  PADDED KEY"), "padded value");
    // Writing the same key with other padding or case updates the one entry.
    EXPECT_TRUE(WritePrivateProfileStringA("padded section", "padded key ", "new", ini.c_str()));
    EXPECT_EQ(get(ini, "Padded Section", "Padded Key"), "new");
    EXPECT_TRUE(WritePrivateProfileStringA("WINDOW", "width", "800", ini.c_str()));
    // The names keep the spelling of their first write: "WINDOW" and "width" changed only the
    // value. A file that the API creates gets plain \n line ends.
    EXPECT_EQ(readFile(ini), "[Window]\nWidth=800\n[Padded Section]\nPadded Key=new\n");
    EXPECT_EQ(GetPrivateProfileIntA("Window", "Width", 0, ini.c_str()), 800u);
}

TEST(Profiles, ReadsHandWrittenFiles)
{
    TempDir dir;
    std::string ini = dir / "hand.ini";
    writeFile(ini, "; leading comment\r\n"
                   "orphan=ignored\r\n"
                   "[General]\r\n"
                   "  Name =  \"  quoted  \"  \r\n"
                   "Single='x'\r\n"
                   "Empty=\r\n"
                   "; Name=commented\r\n"
                   "Dup=first\r\n"
                   "Dup=second\r\n"
                   "\r\n"
                   "[Numbers]\r\n"
                   "a=42\r\nb=-7\r\nc=0x1F\r\nd=12abc\r\ne=abc\r\n");
    // Outer blanks go first, then one pair of quotes, so the blanks inside the quotes survive.
    // Single quotes are removed in the same way.
    EXPECT_EQ(get(ini, "general", "name"), "  quoted  ");
    EXPECT_EQ(get(ini, "General", "Single"), "x");
    // A key that is present but empty yields the empty string; the default serves absent keys.
    EXPECT_EQ(get(ini, "General", "Empty", "def"), "");
    // The first of two equal keys wins.
    EXPECT_EQ(get(ini, "General", "Dup"), "first");
    // A line ahead of the first header belongs to no section, so [General] must not find it.
    EXPECT_EQ(get(ini, "General", "orphan", "none"), "none");
    EXPECT_EQ(get(ini, "General", "Missing", "default   "), "default"); // trailing blanks go
    // A null default counts as an empty string.
    EXPECT_EQ(get(ini, "General", "Missing", nullptr), "");
    // The default passed below is 5, so "e" giving 0 shows that text without digits counts as zero
    // and not as a missing key. "12abc" stops at the first non-digit, 0x1F is read as hexadecimal,
    // and -7 wraps round in the unsigned result.
    struct IntCase {
        const char* key;
        UINT expected;
    } ints[] = {{"a", 42u}, {"b", static_cast<UINT>(-7)}, {"c", 31u}, {"d", 12u}, {"e", 0u}, {"missing", 5u}};
    for (auto& c : ints) EXPECT_EQ(GetPrivateProfileIntA("Numbers", c.key, 5, ini.c_str()), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileIntA("Numbers", "a", 5, (dir / "none.ini").c_str()), 5u);

    char buf[256];
    // A null section asks for the section names. A null key, further down, asks for the keys of
    // one section.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, ini.c_str());
    EXPECT_EQ(list(buf, n), (std::vector<std::string>{"General", "Numbers"}));
    // The closing NUL of the list sits at index n and is not part of the count.
    EXPECT_EQ(buf[n], 0);
    n = GetPrivateProfileSectionNamesA(buf, sizeof buf, ini.c_str());
    EXPECT_EQ(list(buf, n), (std::vector<std::string>{"General", "Numbers"}));
    n = GetPrivateProfileStringA("GENERAL", nullptr, nullptr, buf, sizeof buf, ini.c_str());
    // Key names come in file order, with both Dup lines kept and the commented line left out.
    EXPECT_EQ(list(buf, n), (std::vector<std::string>{"Name", "Single", "Empty", "Dup", "Dup"}));
    n = GetPrivateProfileStringA("Nowhere", nullptr, nullptr, buf, sizeof buf, ini.c_str());
    EXPECT_EQ(n, 0u);
    // An empty list is still ended by two NULs, so a caller that walks the names stops at once.
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
    n = GetPrivateProfileSectionA("numbers", buf, sizeof buf, ini.c_str());
    EXPECT_EQ(list(buf, n), (std::vector<std::string>{"a=42", "b=-7", "c=0x1F", "d=12abc", "e=abc"}));

    // Rewriting keeps comments, the other lines and the CRLF line ends.
    EXPECT_TRUE(WritePrivateProfileStringA("General", "Empty", "filled", ini.c_str()));
    std::string text = readFile(ini);
    EXPECT_NE(text.find("; leading comment\r\n"), std::string::npos);
    EXPECT_NE(text.find("; Name=commented\r\n"), std::string::npos);
    // The \r\n in the search text matters: the rewritten line must take the line ends of the file,
    // not the \n used for new files.
    EXPECT_NE(text.find("Empty=filled\r\n"), std::string::npos);
}

TEST(Profiles, ZeroByteEndsTheLine)
{
    TempDir dir;
    std::string ini = dir / "zero.ini";
    using namespace std::string_literals;
    // The s suffix keeps the zero byte, which a conversion from a plain literal would stop at. The
    // literal is split after \0 because "\01" would be read as a single octal escape. What follows
    // the zero, "1=R:5,x", must not be taken for key 1.
    writeFile(ini, "[S]\r\n0=R:1\0"s + "1=R:5,x\r\n1=real\r\n");
    EXPECT_EQ(get(ini, "S", "0"), "R:1");
    EXPECT_EQ(get(ini, "S", "1"), "real");
}

TEST(Profiles, Truncation)
{
    TempDir dir;
    std::string ini = dir / "t.ini";
    WritePrivateProfileStringA("S", "Key", "0123456789", ini.c_str());
    WritePrivateProfileStringA("Second", "k", "v", ini.c_str());
    char buf[6];
    // Six bytes hold five characters and the NUL, so a cut value returns size - 1.
    EXPECT_EQ(GetPrivateProfileStringA("S", "Key", "", buf, sizeof buf, ini.c_str()), 5u);
    EXPECT_STREQ(buf, "01234");
    // A cut list needs two NULs at the end, so it returns size - 2: the four bytes "S\0Se".
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, ini.c_str()), 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("S\0Se\0\0", 6)); // cut, still double-NUL ended
    EXPECT_EQ(GetPrivateProfileStringA("S", "Key", "", buf, 0, ini.c_str()), 0u);
}

TEST(Profiles, Deletions)
{
    TempDir dir;
    std::string ini = dir / "d.ini";
    WritePrivateProfileStringA("A", "one", "1", ini.c_str());
    WritePrivateProfileStringA("A", "two", "2", ini.c_str());
    WritePrivateProfileStringA("B", "three", "3", ini.c_str());
    // A null value deletes the key, which is matched without regard to case or padding.
    EXPECT_TRUE(WritePrivateProfileStringA("a", " ONE ", nullptr, ini.c_str()));
    EXPECT_EQ(get(ini, "A", "one", "gone"), "gone");
    EXPECT_EQ(get(ini, "A", "two"), "2");
    // A null key deletes the whole section, header included.
    EXPECT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(get(ini, "A", "two", "gone"), "gone");
    EXPECT_EQ(readFile(ini), "[B]\nthree=3\n");
    EXPECT_TRUE(WritePrivateProfileStringA("Missing", "x", nullptr, ini.c_str())); // nothing to delete
    EXPECT_TRUE(WritePrivateProfileStringA("Missing", nullptr, nullptr, ini.c_str()));
    EXPECT_EQ(readFile(ini), "[B]\nthree=3\n");
    // Deleting in a file that does not exist creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, (dir / "none.ini").c_str()));
    EXPECT_FALSE(kvtest::fileExists(dir / "none.ini"));
}

TEST(Profiles, NewKeysJoinTheirSection)
{
    TempDir dir;
    std::string ini = dir / "n.ini";
    // The blank line before [B] has to stay a separator: the new key goes after the last entry of
    // [A], not after the blank line.
    writeFile(ini, "[A]\nx=1\n\n[B]\ny=2\n");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "z", "3", ini.c_str()));
    EXPECT_EQ(readFile(ini), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

TEST(Profiles, StructureChangingInputIsRefused)
{
    TempDir dir;
    std::string ini = dir / "r.ini";
    WritePrivateProfileStringA("S", "k", "v", ini.c_str());
    std::string before = readFile(ini);
    // Each of these would change the file's structure or leave a name empty. A line break could
    // start a new header, "=" in a key would move the split, "]" would end the header early, and "
    // " trims to nothing.
    struct Case {
        LPCSTR app, key, value;
    } cases[] = {{"S", "k", "v\n[Evil]\nx=1"}, {"S", "a=b", "v"}, {"S\n[Evil]", "k", "v"}, {"S]x", "k", "v"},
                 {"S", "\r\nk", "v"},          {"  ", "k", "v"},  {"S", "", "v"}};
    for (auto& c : cases) {
        // Cleared each time, so an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(c.app, c.key, c.value, ini.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(readFile(ini), before);
}

TEST(Profiles, AtomicRewriteKeepsModeAndLeavesNoTemporaries)
{
    TempDir dir;
    std::string ini = dir / "m.ini";
    WritePrivateProfileStringA("S", "k", "v", ini.c_str());
    // The mode is changed after the file exists, so the rewrites below have to carry it over if
    // they replace the file.
    chmod(ini.c_str(), 0600);
    for (int i = 0; i < 5; ++i) WritePrivateProfileStringA("S", "k", std::to_string(i).c_str(), ini.c_str());
    struct stat st;
    stat(ini.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Any temporary file left by the rewrites would appear in this listing.
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"m.ini"});
    // The parent folder of a full path is not created on demand.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", (dir / "nofolder/x.ini").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Profiles, RelativeNamesLiveInTheProfileFolder)
{
    TempDir dir;
    // Neither level of this path exists yet, so finding the file at the end also proves that both
    // were created.
    std::string folder = dir / "config/kavren";
    setenv("KAVREN_PROFILE_DIR", folder.c_str(), 1);
    EXPECT_EQ(std::string(kvProfileFolder()), folder);
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", "rel.ini"));
    unsetenv("KAVREN_PROFILE_DIR");
    EXPECT_EQ(readFile(folder + "/rel.ini"), "[S]\nk=v\n");
}

// The system's profile is win.ini of the profile folder; its mail entry,
// unless the file sets it, tells whether simple mail is installed.
TEST(Profiles, TheSystemProfileAndItsMailEntry)
{
    TempDir dir;
    const std::string folder = dir / "profile", modules = dir / "modules", bin = dir / "bin";
    // The word override is special only after a member function's declarator, so it can name a
    // variable here.
    kvtest::ScopedVariable override("KAVREN_PROFILE_DIR", folder.c_str());
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(modules.c_str(), 0700);
    ::mkdir(bin.c_str(), 0700);
    kvSetModuleFolderForTesting(modules.c_str());
    EXPECT_TRUE(WriteProfileStringA("Desktop", "Wallpaper", "/pictures/a.bmp"));
    EXPECT_EQ(readFile(folder + "/win.ini"), "[Desktop]\nWallpaper=/pictures/a.bmp\n");
    char text[64] = {};
    EXPECT_EQ(GetProfileStringA("desktop", "WALLPAPER", "", text, sizeof text), 15u);
    EXPECT_STREQ(text, "/pictures/a.bmp");
    EXPECT_EQ(GetProfileIntA("Desktop", "Missing", 7), 7u);

    // The computed value is 1 only when both the module and the program are present. A written
    // entry wins either way, even against the files.
    struct Case {
        bool module, program;
        const char* written; // MAIL/MAPI in win.ini, or none
        UINT mapi;
    } cases[] = {
        {false, false, nullptr, 0}, {true, false, nullptr, 0}, {false, true, nullptr, 0},
        {true, true, nullptr, 1},   {true, true, "0", 0},      {false, false, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.module) + std::to_string(c.program) + (c.written ? c.written : "-"));
        ::unlink((modules + "/MAPI32.DLL").c_str());
        ::unlink((bin + "/xdg-email").c_str());
        if (c.module) writeFile(modules + "/MAPI32.DLL", "module");
        if (c.program) {
            writeFile(bin + "/xdg-email", "#!/bin/sh\n");
            ::chmod((bin + "/xdg-email").c_str(), 0755);
        }
        // The relative entry comes first, so the search has to get past it to reach bin.
        kvtest::ScopedVariable path("PATH", ("relative:" + bin).c_str());
        // A null value removes the entry that an earlier case may have left, so the cases do not
        // depend on their order.
        WriteProfileStringA("MAIL", "MAPI", c.written);
        // The default 5 is no valid outcome, so getting it would show that the computed entry was
        // missed.
        EXPECT_EQ(GetProfileIntA("MAIL", "MAPI", 5), c.mapi);
        EXPECT_EQ(GetProfileStringA("Mail", "Mapi", "", text, sizeof text), 1u);
        EXPECT_EQ(std::string(text), std::to_string(c.mapi));
        // This answer follows the files alone, whatever win.ini says.
        EXPECT_EQ(kvSimpleMailInstalled(), c.module && c.program ? 1u : 0u);
    }
    kvSetModuleFolderForTesting(nullptr);
}

// Without a usable $HOME there is no profile folder, and never a shared one.
TEST(Profiles, RelativeNamesFailWithoutAProfileFolder)
{
    kvtest::ScopedVariable override("KAVREN_PROFILE_DIR", nullptr);
    kvtest::ScopedVariable config("XDG_CONFIG_HOME", nullptr);
    kvtest::ScopedVariable home("HOME", nullptr);
    EXPECT_EQ(std::string(kvProfileFolder()), "");
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "rel.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // Reading reports no failure here: the caller just gets its default.
    EXPECT_EQ(get("rel.ini", "S", "k", "none"), "none");
}

TEST(Profiles, WholeSections)
{
    TempDir dir;
    std::string ini = dir / "s.ini";
    WritePrivateProfileStringA("A", "old", "1", ini.c_str());
    WritePrivateProfileStringA("B", "keep", "2", ini.c_str());
    // The literal's own terminator supplies the second NUL that ends the list. The old keys
    // vanish, while the section keeps its place before [B].
    EXPECT_TRUE(WritePrivateProfileSectionA("A", "x=1\0y=2\0", ini.c_str()));
    EXPECT_EQ(readFile(ini), "[A]\nx=1\ny=2\n[B]\nkeep=2\n");
    EXPECT_TRUE(WritePrivateProfileSectionA("C", "z=3\0", ini.c_str()));
    EXPECT_EQ(get(ini, "C", "z"), "3");
    // A line that would read back as a header is refused, like the inputs that change the
    // structure of a file elsewhere.
    EXPECT_FALSE(WritePrivateProfileSectionA("A", "[Evil]\0", ini.c_str()));
}

} // namespace

namespace {

// Each write reads the file, changes it and puts it back, so two overlapping writers could drop
// each other's keys unless the whole cycle is exclusive.
TEST(Profiles, ConcurrentWritersLoseNothing)
{
    kvtest::TempDir dir;
    std::string ini = dir / "c.ini";
    // Several processes add their own keys to the same file at once.
    HANDLE quiet = CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = quiet;
    std::vector<PROCESS_INFORMATION> children;
    for (int c = 0; c < 3; ++c) {
        // The test program itself writes keys when asked through the environment.
        std::string self = std::filesystem::canonical("/proc/self/exe").string();
        // Without the filter a child would run the whole suite, this test included, and start
        // children of its own.
        std::string filter = "--gtest_filter=Profiles.WriterChild";
        // An environment block is a run of NUL-ended NAME=VALUE strings closed by one more NUL. A
        // std::string can hold these zero bytes, but they have to be added by count.
        std::string env = "KV_WRITER_FILE=" + ini + std::string(1, '\0') + "KV_WRITER_ID=" + std::to_string(c) +
                          std::string(1, '\0') + std::string(1, '\0');
        std::string line = kvQuoteArgument(self) + " " + filter;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, env.data(), nullptr, &si, &pi));
        children.push_back(pi);
    }
    // The parent writes while the children are running, which makes four writers.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WritePrivateProfileStringA("Keys", ("main" + std::to_string(i)).c_str(), "x", ini.c_str()));
    for (auto& pi : children) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        // Starts as a failure, so a call that does not fill it in cannot pass as success.
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(quiet);
    char buf[8192];
    DWORD n = GetPrivateProfileStringA("Keys", nullptr, nullptr, buf, sizeof buf, ini.c_str());
    // All key names differ, so a lost update shows as a count below 80.
    EXPECT_EQ(list(buf, n).size(), 20u + 3u * 20u);
}

// Runs only as the child of ConcurrentWritersLoseNothing.
TEST(Profiles, WriterChild)
{
    const char* file = getenv("KV_WRITER_FILE");
    const char* id = getenv("KV_WRITER_ID");
    // A skipped test still exits with 0, so the parent cannot rely on the exit code alone; its key
    // count catches a child that wrote nothing.
    if (!file || !id) GTEST_SKIP() << "helper of ConcurrentWritersLoseNothing";
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WritePrivateProfileStringA("Keys", ("child" + std::string(id) + "_" + std::to_string(i)).c_str(),
                                               "y", file));
}

} // namespace
