// A help file is a folder of pages with "contexts.txt", which maps help
// contexts to pages ("number page" a line, '#' a comment). The folder comes
// with the program but may be edited or replaced: any table must open a
// page inside the help folder or nothing, whatever names it gives ("..",
// absolute paths, links of the shell's percent escapes).
//
// Input: the table's bytes. The contexts asked for are the numbers that
// start its first lines, and a few fixed ones.
#include "scratch.h"
#include "win/htmlhelp.h"
#include "win/shell_testing.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 1500;

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "help contexts fuzz: %s\n", what.c_str());
    std::abort();
}

struct HelpFolder {
    kvfuzz::Scratch scratch;
    std::string folder = scratch.path("Help.chm");
    std::vector<std::string> opened;
    HelpFolder()
    {
        std::string cmd;
        if (::mkdir(folder.c_str(), 0700) != 0 || ::mkdir((folder + "/sub").c_str(), 0700) != 0) Fail("no folder");
        for (const char* page : {"index.html", "a.html", "sub/b.html", "page one.html"})
            scratch.write(std::string("Help.chm/") + page, "<html></html>");
        scratch.write("outside.html", "<html></html>");
        kvShellSetSpawnHook([this](const std::vector<std::string>& argv) {
            opened.insert(opened.end(), argv.begin(), argv.end());
            return TRUE;
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static HelpFolder help;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    help.scratch.write("Help.chm/contexts.txt", text);
    std::vector<DWORD_PTR> contexts = {0, 1, 42, ~DWORD_PTR(0)};
    std::size_t at = 0;
    for (int line = 0; line < 4 && at < text.size(); ++line) {
        const std::string head(text.substr(at, 24));
        contexts.push_back(static_cast<DWORD_PTR>(std::strtoull(head.c_str(), nullptr, 10)));
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    const std::string inside = "file://" + help.folder + "/";
    for (const DWORD_PTR context : contexts) {
        help.opened.clear();
        const HWND shown = HtmlHelpA(nullptr, help.folder.c_str(), HH_HELP_CONTEXT, context);
        if (!shown != help.opened.empty()) Fail("a page shown without the opener, or the opener without a page");
        if (help.opened.empty()) continue;
        if (help.opened.size() != 2 || help.opened[0] != "xdg-open") Fail("not the desktop's opener");
        if (help.opened[1].compare(0, inside.size(), inside) != 0) Fail("a page outside the help: " + help.opened[1]);
    }
    return 0;
}
