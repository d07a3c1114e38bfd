// The browser's command line comes from whoever starts it (the desktop's
// file associations, the suite's other programs, a person typing): the
// framework's parser first, then the browser's switches and its one path
// argument (" :F" selects a file in its folder), whose folder is checked
// before it is shown. Every folder, file and name the browser takes must
// be one the arguments gave, and a folder it refuses must have a reason.
//
// Input: the arguments, separated by zero bytes; they may name the files
// and folders of a scratch folder, which is the current one.
#include "common/command_line.h"
#include "mfc/app.h"
#include "scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 3000;

namespace {

class FuzzApp : public CWinApp {
public:
    FuzzApp() : CWinApp("kmexplorer") {}
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "browser command line fuzz: %s\n", what);
    std::abort();
}

const kvfuzz::Scratch& Folder()
{
    static const kvfuzz::Scratch scratch;
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A folder of pictures, a file that is no folder, a folder that cannot
    // be listed and a name like a switch.
    const std::string& home = Folder().folder();
    std::filesystem::create_directories(home + "/pics/sub");
    std::filesystem::create_directories(home + "/locked");
    std::filesystem::create_directories(home + "/X");
    Folder().write("pics/a.jpg", "\xFF\xD8\xFF");
    Folder().write("pics/show.ini", "[Slide]\n");
    Folder().write("plain", "text");
    ::chmod((home + "/locked").c_str(), 0);
    if (::chdir(home.c_str()) != 0) Fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzApp app;
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    std::vector<char*> argv = {const_cast<char*>("kmexplorer")};
    for (std::string& a : args) argv.push_back(a.data());
    app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
    const std::vector<CString> all = app.m_args;
    if (all.size() != args.size()) Fail("arguments lost on the way in");

    // The framework sees the arguments that are no switches and its own two.
    std::vector<CString> framework;
    for (const CString& a : all)
        if (!kme::IsSwitch(a) || a.Mid(1).CompareNoCase("Embedding") == 0 || a.Mid(1).CompareNoCase("Automation") == 0)
            framework.push_back(a);
    app.m_args = framework;
    CCommandLineInfo cmd;
    app.ParseCommandLine(cmd);
    app.m_args = all;
    if (cmd.m_nShellCommand < CCommandLineInfo::FileNothing || cmd.m_nShellCommand > CCommandLineInfo::AppUnregister)
        Fail("an unknown shell command");

    const kme::SwitchPlan switches = kme::ReadSwitches(all);
    bool registration = false;
    for (const CString& a : all) {
        if (!kme::IsSwitch(a)) continue;
        CString word = a.Mid(1);
        word.MakeLower();
        if (word == "regserver" || word == "unregserver") registration = true;
    }
    if (switches.registration != registration) Fail("a registration switch read wrong");

    const std::string line = kme::RawPathArgument(all);
    if (line.size() > size + 1) Fail("a path argument longer than the arguments");
    const kme::PathPlan path = kme::ReadPathArgument(line, "/nonexistent/start menu");
    if (path.fileToSelect.find('/') != std::string::npos) Fail("a selected name with a folder in it");
    if (!path.fileToSelect.empty() && (path.currentFolder + path.fileToSelect).size() > line.size())
        Fail("a selected file longer than the argument");
    if (!path.fileArgument.empty() && line.find(path.fileArgument) == std::string::npos)
        Fail("a file argument no argument gave");
    if (!path.currentFolder.empty()) {
        if (line.find(path.currentFolder) == std::string::npos) Fail("a folder no argument gave");
        const std::string why = kme::FolderProblem(path.currentFolder);
        struct stat st {};
        const bool listable = ::stat(path.currentFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                              ::access(path.currentFolder.c_str(), R_OK | X_OK) == 0;
        // Root reads any folder: only a folder that is none must be refused.
        if (why.empty() && !(::stat(path.currentFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            Fail("a folder that is none taken");
        if (!why.empty() && listable && ::getuid() != 0) Fail("a folder that can be shown refused");
    }
    return 0;
}
