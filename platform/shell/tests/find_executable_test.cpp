// The default program of a file's type, from a MIME database of the test's
// own (its data folder names a desktop entry as the default for plain text),
// as xdg-mime tells it.
#include "win/shell.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks FindExecutableA against a MIME setup built in a scratch folder, where one desktop entry
// is the default for plain text. The test writes that setup, points the XDG variables at it and
// has xdg-mime confirm it before asking the function under test. This helper runs a shell command
// and returns its output without the trailing line breaks, or an empty string when it cannot
// start.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

} // namespace

TEST(FindExecutable, TheDefaultProgramOfTheFilesTypeOrNone)
{
    std::string pattern = (KvTestScratch() / "kvshell-mime-XXXXXX").string();
    const std::string root = ::mkdtemp(pattern.data());
    const std::string data = root + "/data";
    fs::create_directories(data + "/applications");
    {
        // The inner scope closes both files, so their text is on disk before other programs read
        // it.
        std::ofstream entry(data + "/applications/kvtest-reader.desktop");
        entry << "[Desktop Entry]\nType=Application\nName=Test reader\nExec=cat %f\nMimeType=text/plain;\n";
        std::ofstream list(data + "/applications/mimeapps.list");
        list << "[Default Applications]\ntext/plain=kvtest-reader.desktop\n";
    }
    // The variables as they were come back at the end (other tests share the process).
    struct Saved {
        const char* name;
        std::string value;
        // Tells a variable that was unset from one that was set but empty; the two are restored
        // differently.
        bool set;
    } saved[] = {{"XDG_DATA_HOME", "", false}, {"XDG_CONFIG_HOME", "", false}, {"XDG_DATA_DIRS", "", false}};
    for (Saved& v : saved)
        if (const char* now = std::getenv(v.name)) v = {v.name, now, true};
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/none").c_str(), 1);
    ASSERT_EQ(run("xdg-mime query default text/plain"), "kvtest-reader.desktop") << "the oracle";
    std::ofstream(root + "/notes.txt") << "plain text";
    std::ofstream(root + "/blob.bin") << std::string(64, '\x01');
    // The entry's Exec names a bare "cat", so the expected program is the full path the shell
    // finds for it.
    const std::string cat = run("command -v cat");
    const std::string absolute = root + "/notes.txt";
    struct Case {
        const char* file;
        const char* folder;
        INT_PTR code; // above 32: found
        std::string program;
    } cases[] = {
        {"notes.txt", root.c_str(), 42, cat},
        {absolute.c_str(), nullptr, 42, cat},
        {"blob.bin", root.c_str(), SE_ERR_NOASSOC, ""},
        {"missing.txt", root.c_str(), SE_ERR_FNF, ""},
    };
    for (const Case& c : cases) {
        // The filler text shows that a failed search empties the buffer.
        char result[MAX_PATH] = "untouched";
        const auto code = reinterpret_cast<INT_PTR>(FindExecutableA(c.file, c.folder, result));
        // Only the side of 32 matters for success; exact codes are compared for failures alone.
        EXPECT_EQ(code > 32, c.code > 32) << c.file;
        if (c.code <= 32) EXPECT_EQ(code, c.code) << c.file;
        EXPECT_EQ(std::string(result), c.program) << c.file;
    }
    for (const Saved& v : saved) v.set ? ::setenv(v.name, v.value.c_str(), 1) : ::unsetenv(v.name);
    fs::remove_all(root);
}
