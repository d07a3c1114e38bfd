// The programs' command lines come from whoever starts them (the desktop's
// file associations, other programs, a person typing): kviewer's switches
// (/c, /s<folder>, /x, the registration switches) and the framework's
// (/p, /pt, -Embedding, ...) through the framework's parser, as the viewer
// reads them. kbarcode checks its one argument in its main function and
// hands it to the designer, whose document reader has a target of its own.
//
// Input: the arguments, separated by zero bytes.
#include "app.h"
#include "mfc/app.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FuzzApp : public CWinApp {
public:
    FuzzApp() : CWinApp("kviewer") {}
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "command line fuzz: %s\n", what);
    std::abort();
}

bool IsOneOf(const CString& text, const std::vector<std::string>& args, size_t skip)
{
    for (const std::string& a : args)
        if (a.size() >= skip && text == CString(a.c_str() + skip)) return true;
    return false;
}

} // namespace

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
    std::vector<char*> argv = {const_cast<char*>("kviewer")};
    for (std::string& a : args) argv.push_back(a.data());
    app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
    if (app.m_args.size() != args.size()) Fail("arguments lost on the way in");

    CCommandLineInfo cmd;
    app.ParseCommandLine(cmd);
    // Every name the parser keeps is an argument as given (or a flag's rest).
    if (!cmd.m_strFileName.IsEmpty() && !IsOneOf(cmd.m_strFileName, args, 0)) Fail("a file name no argument gave");
    for (const CString* s : {&cmd.m_strPrinterName, &cmd.m_strDriverName, &cmd.m_strPortName})
        if (!s->IsEmpty() && !IsOneOf(*s, args, 0)) Fail("a printer field no argument gave");
    if (cmd.m_nShellCommand < CCommandLineInfo::FileNothing || cmd.m_nShellCommand > CCommandLineInfo::AppUnregister)
        Fail("an unknown shell command");

    (void)kpv::HasRegistrationSwitch(app.m_args);
    const kpv::SwitchPlan plan = kpv::ReadSwitches(app.m_args);
    if (plan.converts < 0 || plan.scans < 0 || plan.converts + plan.scans > static_cast<int>(args.size()))
        Fail("more switches than arguments");
    if (plan.scans == 0 && !plan.scanFolder.empty()) Fail("a scan folder without a scan");
    return 0;
}
