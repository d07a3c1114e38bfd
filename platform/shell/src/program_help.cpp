// The help file beside a program and the page a help request shows: the
// programs' own help routes, one place for the rule they share.
#include "win/htmlhelp.h"
#include "win/module.h"

#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

std::string kvProgramHelpFile(HMODULE resources)
{
    std::string language;
    char library[4096] = {};
    if (resources && GetModuleFileNameA(resources, library, sizeof library)) {
        const std::string ext = fs::path(library).extension().string();
        if (strcasecmp(ext.c_str(), ".dll") != 0) language = ext;
    }
    char program[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    const fs::path self(std::string(program, n < sizeof program ? n : 0));
    return (self.parent_path() / (self.filename().string() + language + ".chm")).string();
}

HWND kvShowHelpContext(const std::string& file, DWORD_PTR context)
{
    if (HWND shown = HtmlHelpA(GetDesktopWindow(), file.c_str(), HH_HELP_CONTEXT, context)) return shown;
    return HtmlHelpA(GetDesktopWindow(), file.c_str(), HH_DISPLAY_TOC, 0);
}
