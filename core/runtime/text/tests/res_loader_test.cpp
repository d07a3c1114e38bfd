// The language-resource loader in the four layouts of an installation, with
// a temporary folder as the base folder and a private registry shared with
// the stand-in language-setting program.
#include "kmf/runtime/res_loader.h"
#include "kv_test_scratch.h"

#include "win/module.h"
#include "win/registry.h"
#include "win/user_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The registry file this program and the programs it starts share.
struct SharedRegistry {
    std::string path;
    // mkstemp creates the file, so the name is taken before the descriptor is closed. The object
    // is global, so KAVREN_REGISTRY is set before the tests run, and the programs they start
    // inherit it.
    SharedRegistry()
    {
        std::string name = (KvTestScratch() / "kmf-langreg-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        path = name;
        setenv("KAVREN_REGISTRY", path.c_str(), 1);
    }
    ~SharedRegistry()
    {
        unlink(path.c_str());
        unlink((path + "-journal").c_str());
    }
} g_registry;

// Serves both as the guide file's content and as the name of the registry value that holds the
// extension. With its braces it is 38 characters long.
constexpr const char* kKey = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// Each test starts with an empty base folder and no Language key, then builds its layout with the
// helpers: Library and Guide put files in the folder, Choose writes the registry directly, and
// LangPick leaves that to a child process.
class Loader : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = (KvTestScratch() / "kmf-lang-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name;
        resSetBasePath(folder_.c_str());
        // EXPECT_EXIT matches its pattern against the child's stderr, so message texts have to be
        // printed there. Answering at once keeps a message box from waiting for a user.
        kvSetMessageBoxAnswerer([](HWND, const char* text, const char*, UINT) {
            std::fprintf(stderr, "%s\n", text);
            return 1;
        });
        // The registry file outlives a single test, so an extension stored by an earlier one has
        // to be deleted here.
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KAVREN", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
            RegDeleteKeyA(key, "Language");
            RegCloseKey(key);
        }
    }
    void TearDown() override
    {
        kvSetMessageBoxAnswerer({});
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The copies have the same content, so tests tell them apart by file name. copy_file throws
    // when the name is already there.
    void Library(const std::string& name) { fs::copy_file(KMF_RES_DUMMY, folder_ + "/" + name); }
    // Replaces any earlier guide file. Binary mode keeps line ends as given, and the temporary
    // stream closes the file before the loader can read it.
    void Guide(const std::string& content) { std::ofstream(folder_ + "/install.lng", std::ios::binary) << content; }
    void Choose(const char* extension)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KAVREN\\Language", 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, kKey, 0, REG_SZ, reinterpret_cast<const BYTE*>(extension),
                       static_cast<DWORD>(std::strlen(extension) + 1));
        RegCloseKey(key);
    }
    // A language-setting program that stores extension (or nothing for "-").
    void LangPick(const char* extension)
    {
        const std::string script = folder_ + "/LangPick.exe";
        std::ofstream(script) << "#!/bin/sh\nexec '" << KMF_LANGPICK_FAKE << "' '" << kKey << "' '" << extension
                              << "' \"$@\"\n";
        chmod(script.c_str(), 0755);
        setenv("KMF_LANGPICK_MARK", (folder_ + "/ran").c_str(), 1);
    }
    std::string Loaded(HINSTANCE library)
    {
        char name[MAX_PATH] = {};
        GetModuleFileNameA(library, name, sizeof name);
        return fs::path(name).filename().string();
    }
    std::string folder_;
};

TEST_F(Loader, SingleLanguageLibraryBesideTheProgram)
{
    Library("kdrawRes.dll");
    HINSTANCE library = nullptr;
    // The program's folder does not exist, yet the library is found: only the name kdraw counts,
    // and the search is in the base folder.
    ASSERT_EQ(resInitFromFile("/some/where/kdraw.exe", &library), S_OK);
    EXPECT_EQ(Loaded(library), "kdrawRes.dll");
    resDone(library);
}

TEST_F(Loader, LanguagePackChosenInTheRegistry)
{
    // Both libraries are present, so the result shows that the chosen pack wins over the plain
    // .dll.
    Library("kdrawRes.dll");
    Library("kdrawRes.US");
    Guide(kKey);
    Choose("US");
    HINSTANCE library = nullptr;
    ASSERT_EQ(resInitFromName("kdrawRes", &library), S_OK);
    EXPECT_EQ(Loaded(library), "kdrawRes.US");
    resDone(library);
}

TEST_F(Loader, LanguageProgramChoosesWhenTheRegistryDoesNot)
{
    Library("kdrawRes.DE");
    Guide(kKey);
    LangPick("DE");
    HINSTANCE library = nullptr;
    ASSERT_EQ(resInitFromName("kdrawRes", &library), S_OK);
    EXPECT_EQ(Loaded(library), "kdrawRes.DE");
    // The mark file shows that the extension came from the started program and not from a value
    // left in the registry.
    EXPECT_TRUE(fs::exists(folder_ + "/ran"));
    resDone(library);
}

TEST_F(Loader, NoLanguageChosenEndsTheProcess)
{
    Library("kdrawRes.DE");
    Guide(kKey);
    // With "-" the program succeeds but stores nothing, so the loader still has no extension after
    // running it.
    LangPick("-");
    HINSTANCE library = nullptr;
    EXPECT_EXIT(resInitFromName("kdrawRes", &library), ::testing::ExitedWithCode(255), "Failed to load resources!");
}

TEST_F(Loader, NothingInstalledEndsTheProcess)
{
    HINSTANCE library = nullptr;
    // The call runs in a child process, so its exit does not end the test program. The parentheses
    // are escaped because the text is a regular expression.
    EXPECT_EXIT(resInitFromName("kdrawRes", &library), ::testing::ExitedWithCode(255),
                "GuideFile and DefaultResources\\(.dll\\) are missing!");
}

TEST_F(Loader, ExtensionsFromTheRegistryAreChecked)
{
    Guide(kKey);
    Library("kdrawRes.US");
    // Covers path separators, an empty value, a space, a dot and a ten-character name. The last
    // would fit the 32-byte buffer, so it is refused for its length and not for lack of room.
    for (const char* bad : {"../../evil", "US/x", "", "TOOLONGEXT", "U S", "US.dll"}) {
        SCOPED_TRACE(bad);
        Choose(bad);
        char extension[32] = "?";
        EXPECT_EQ(resReadLanguageExt(extension, sizeof extension), S_FALSE);
        EXPECT_STREQ(extension, "");
        char path[MAX_PATH];
        EXPECT_EQ(resMakeLanguageFileName("kdrawRes", path, sizeof path), E_FAIL);
    }
    Choose("US");
    char path[MAX_PATH];
    ASSERT_EQ(resMakeLanguageFileName("kdrawRes", path, sizeof path), S_OK);
    EXPECT_EQ(std::string(path), folder_ + "/kdrawRes.US");
    // The registry holds a valid extension here, so the failure comes from the path in the library
    // name.
    EXPECT_EQ(resMakeLanguageFileName("../kdrawRes", path, sizeof path), E_FAIL);
    EXPECT_EQ(resWriteLanguageExt("../x"), E_INVALIDARG);
    EXPECT_EQ(resWriteLanguageExt("FR"), S_OK);
    char extension[16];
    ASSERT_EQ(resReadLanguageExt(extension, sizeof extension), S_OK);
    EXPECT_STREQ(extension, "FR");
}

TEST_F(Loader, GuideFileKeys)
{
    char key[64];
    EXPECT_EQ(resReadGuideFile(key, sizeof key), E_FAIL);  // no guide file
    EXPECT_EQ(resGetLanguageKey(key, sizeof key), E_FAIL); // and none to write a new key into
    Guide("short\n");
    EXPECT_EQ(resReadGuideFile(key, sizeof key), E_FAIL); // under 10 characters
    ASSERT_EQ(resGetLanguageKey(key, sizeof key), S_OK);  // a new key was written
    EXPECT_EQ(std::strlen(key), 38u);
    char again[64];
    ASSERT_EQ(resReadGuideFile(again, sizeof again), S_OK);
    EXPECT_STREQ(again, key);
    // The 38 characters and their terminating zero need 39 bytes.
    EXPECT_EQ(resGetLanguageKey(again, 20), E_FAIL); // does not fit
    // The key ends at the line break; what follows is not part of it.
    Guide(std::string(kKey) + "\r\nrest");
    ASSERT_EQ(resReadGuideFile(key, sizeof key), S_OK);
    EXPECT_STREQ(key, kKey);
    char guide[MAX_PATH];
    ASSERT_EQ(resFindGuideFile(guide, sizeof guide, 0), S_OK);
    // The path comes back without the .lng extension.
    EXPECT_EQ(std::string(guide), folder_ + "/install");
}

// A language pack's language comes from its library; a library that names
// none, or a file that is no resource library, has no version information.
TEST_F(Loader, FileLanguageNameComesFromTheLibrary)
{
    const std::string morvane = std::string(kvModuleFolder()) + "/MorvaneRes.dll";
    struct Case {
        std::string path;
        HRESULT result;
        const char* name;
    } cases[] = {
        {KMF_RES_CZECH, S_OK, "Czech"}, {morvane, S_OK, "English (United States)"}, {KMF_RES_UNNAMED, S_FALSE, ""},
        {KMF_RES_DUMMY, S_FALSE, ""},   {folder_ + "/missing.dll", S_FALSE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The old text shows that the name is emptied on S_FALSE too, not merely left alone.
        char name[129] = "stale";
        EXPECT_EQ(resGetFileLanguageName(c.path.c_str(), name), c.result);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(Loader, BasePathGetsItsSeparator)
{
    char base[MAX_PATH];
    ASSERT_EQ(resGetBasePath(base, sizeof base), S_OK);
    EXPECT_EQ(std::string(base), folder_ + "/");
    // A separator that is already there must not be doubled.
    resSetBasePath((folder_ + "/").c_str());
    ASSERT_EQ(resGetBasePath(base, sizeof base), S_OK);
    EXPECT_EQ(std::string(base), folder_ + "/");
    EXPECT_EQ(resGetBasePath(base, 4), E_FAIL);
    EXPECT_EQ(resFileExists((folder_ + "/none").c_str()), E_FAIL);
    EXPECT_EQ(resFileExists(folder_.c_str()), E_FAIL); // a folder is no file
}

} // namespace
