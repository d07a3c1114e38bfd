/*
 * Starts real programs and checks their handles, exit codes, output and the errors of failed
 * starts. A command line is split into arguments by the Windows quoting rules and not handed to a
 * shell, and the first argument names the program unless one is given separately. A successful
 * start leaves a process handle and a thread handle with the caller, and runToEnd waits for the
 * end, reads the code and closes both. Programs named without a folder are not taken from the
 * current folder.
 */
#include "test_util.h"

#include <sys/stat.h>

namespace {

using kvtest::readFile;
using kvtest::TempDir;

// Waits before asking for the exit code, which would read STILL_ACTIVE while the program runs.
// Both handles are closed, so the caller must not use them afterwards.
DWORD runToEnd(const PROCESS_INFORMATION& pi)
{
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    // A value that none of the tests expect, so that a code left unset shows up.
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(Processes, ArgumentVectorAndExitCode)
{
    // The list includes the program's own name as its first entry and ends with a null.
    const char* argv[] = {"sh", "-c", "exit 3", nullptr};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(kvCreateProcessArgv("/bin/sh", argv, nullptr, &pi));
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
    EXPECT_EQ(runToEnd(pi), 3u);
}

TEST(Processes, StillActiveThenTerminated)
{
    // Long enough that the program is certainly still running during the checks below.
    const char* argv[] = {"sleep", "60", nullptr};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(kvCreateProcessArgv("/bin/sleep", argv, nullptr, &pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 7));
    EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0); // both handles wait
    // The program is already gone, so a second attempt fails and cannot replace the exit code 7
    // with 8.
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 8));
    EXPECT_EQ(runToEnd(pi), 7u);
}

TEST(Processes, CommandLineIsSplitNotPassedToAShell)
{
    TempDir dir;
    std::string out = dir / "args.txt";
    std::string pwned = dir / "pwned";
    // printf writes each argument between bars; a shell would have run the touch.
    std::string line = "/usr/bin/printf \"[%s]\" \"a b\" c\\\"d \"e\\\\\" ; touch " + pwned;
    // The TRUE makes the file handle inheritable. Together with the inherit argument of
    // CreateProcessA and STARTF_USESTDHANDLES it sends the child's output into the file.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = file;
    PROCESS_INFORMATION pi{};
    // The command line is passed as a writable buffer, as the call's signature demands.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(runToEnd(pi), 0u);
    CloseHandle(file);
    // printf repeats its format for each argument. The escaped quote stays in c"d, the doubled
    // backslash before the closing quote becomes one, and the semicolon and touch arrive as plain
    // arguments.
    EXPECT_EQ(readFile(out), "[a b][c\"d][e\\][;][touch][" + pwned + "]");
    EXPECT_FALSE(kvtest::fileExists(pwned));
}

TEST(Processes, ApplicationNameEnvironmentAndFolder)
{
    TempDir dir;
    char line[] = "sh -c \"pwd > out.txt; exit $KVX\"";
    // Each entry ends with a zero byte, and the literal's own terminator adds the second one that
    // closes the block. The block replaces the whole environment, so PATH has to be given again.
    const char env[] = "KVX=42\0PATH=/usr/bin:/bin\0";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA("/bin/sh", line, nullptr, nullptr, FALSE, 0, const_cast<char*>(env), dir.path().c_str(),
                               &si, &pi));
    EXPECT_EQ(runToEnd(pi), 42u);
    // The output file is named without a folder, so finding it here also proves where the program
    // was started.
    EXPECT_EQ(readFile(dir / "out.txt"), dir.path() + "\n");
}

TEST(Processes, MissingProgramsAndTheCurrentFolder)
{
    PROCESS_INFORMATION pi{};
    char missing[] = "/no/such/program arg";
    EXPECT_FALSE(CreateProcessA(nullptr, missing, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // A missing program gives this error when its name includes a folder, and ERROR_FILE_NOT_FOUND
    // when it is a bare name.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    char bare[] = "kv-no-such-program-here";
    EXPECT_FALSE(CreateProcessA(nullptr, bare, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A program in the current folder is not found by its bare name.
    TempDir dir;
    std::string script = dir / "kvlocalprog";
    kvtest::writeFile(script, "#!/bin/sh\nexit 9\n");
    // The script can be executed, so only the lookup rule can make the start by bare name fail.
    chmod(script.c_str(), 0755);
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    char local[] = "kvlocalprog";
    BOOL started = CreateProcessA(nullptr, local, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi);
    // Saved before the folder is changed back, which could overwrite it.
    DWORD err = GetLastError();
    std::filesystem::current_path(old);
    EXPECT_FALSE(started);
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The same script starts by its full path, and the argument list may be null.
    ASSERT_TRUE(kvCreateProcessArgv(script.c_str(), nullptr, nullptr, &pi));
    EXPECT_EQ(runToEnd(pi), 9u);
    // This program exists, so the error below comes from the missing start folder alone.
    char badDir[] = "/bin/true";
    EXPECT_FALSE(
        CreateProcessA(nullptr, badDir, nullptr, nullptr, FALSE, 0, nullptr, (dir / "none").c_str(), nullptr, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST(Processes, WindowsQuotingRules)
{
    using V = std::vector<std::string>;
    // Backslashes are special only in front of a quote: each pair becomes one, and one left over
    // makes the quote an ordinary character. So a\\\"b gives a\"b, while in a\\\\"b c" four become
    // two and the quote opens a quoted part. Two quotes inside a quoted part give one quote.
    struct Case {
        const char* line;
        V args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\t b  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"p \"abc\" d e", {"p", "abc", "d", "e"}},
        {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
        {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
        {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \\\"x\\\"", {"p", "\"x\""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kvSplitCommandLine(c.line), c.args) << c.line;
    // Quoting and splitting must undo each other. The hard cases are the empty argument, which
    // would vanish without quotes, and backslashes at the end or before a quote, which could
    // swallow the quote.
    for (std::string arg : {"plain", "two words", "", "quote\"inside", "trail\\", "both \\\" and \\\\", "tab\there"}) {
        std::string line = "prog " + kvQuoteArgument(arg);
        V back = kvSplitCommandLine(line.c_str());
        ASSERT_EQ(back.size(), 2u) << line;
        EXPECT_EQ(back[1], arg) << line;
    }
    EXPECT_NE(std::string(GetCommandLineA()).find("kernel_test"), std::string::npos);
}

} // namespace

namespace {

TEST(Processes, WinExecAndProgramNamesIgnoringCase)
{
    kvtest::TempDir dir;
    std::string script = dir / "kvprog";
    // The script writes to the path in its first argument, which shows that the argument arrived.
    kvtest::writeFile(script, "#!/bin/sh\necho ran > \"$1\"\n");
    chmod(script.c_str(), 0755);
    // A Win32-style name of the program: other case, ".exe" appended, backslashes.
    std::string line = dir.path() + "\\KvProg.exe " + (dir / "out.txt");
    PROCESS_INFORMATION pi{};
    // No file has exactly this name, so the lookup must ignore case, drop ".exe" and turn the
    // backslash around to reach kvprog.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(runToEnd(pi), 0u);
    EXPECT_EQ(kvtest::readFile(dir / "out.txt"), "ran\n");
    // WinExec reports success by a value above 31 and failure by a small error code, and it
    // returns no handle to wait on.
    EXPECT_GT(WinExec(("/bin/true " + (dir / "x")).c_str(), 1), 31u);
    EXPECT_EQ(WinExec("/no/such/program", 1), static_cast<UINT>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(WinExec("kv-no-such-program", 1), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

} // namespace
