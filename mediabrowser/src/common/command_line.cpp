// The browser's command line (see command_line.h).
#include "common/command_line.h"

#include "common/utilities.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kme {

// Sorts program arguments into switches and path text. IsSwitch is the one test that ReadSwitches
// and RawPathArgument share, so an argument counted as a switch stays out of the path. The joined
// text has the form ReadPathArgument takes apart, and FolderProblem tries a folder by really
// opening it.
bool IsSwitch(const CString& a)
{
    if (a.GetLength() < 2) return false;
    if (a[0] == '-') return true;
    if (a[0] != '/') return false;
    struct stat st {};
    // An existing file or folder wins over the switch reading, so this must come before the look
    // at the slashes.
    if (::stat(a, &st) == 0) return false;
    const std::string text = a.str();
    const size_t next = text.find('/', 1);
    // "/x" has no second slash and "/ab/c" has it at index 3, so both are switches; "/home/me" has
    // it at index 5 and is a path.
    return next == std::string::npos || next <= 3;
}

SwitchPlan ReadSwitches(const std::vector<CString>& args)
{
    SwitchPlan plan;
    for (const CString& a : args) {
        if (!IsSwitch(a)) continue;
        CString rest = a.Mid(1);
        CString lower = rest;
        lower.MakeLower();
        if (lower == "regserver" || lower == "unregserver") {
            plan.registration = true;
            return plan;
        }
        if (rest[0] == 'X' || rest[0] == 'x') plan.serverMark = true;
    }
    return plan;
}

std::string RawPathArgument(const std::vector<CString>& args)
{
    std::string line;
    for (const CString& a : args) {
        if (IsSwitch(a) && a != ":F" && a != ":f") continue;
        if (!line.empty()) line += ' ';
        line += a.str();
    }
    return line;
}

PathPlan ReadPathArgument(std::string line, const std::string& startMenuFolder)
{
    PathPlan plan;
    bool select = false;
    const size_t n = line.size();
    // The suffix goes before the quotes, because in "/a/b.png" :F the closing quote is the last
    // character only once " :F" is cut off.
    if (n >= 3 && (line[n - 1] == 'f' || line[n - 1] == 'F') && line[n - 2] == ':' && line[n - 3] == ' ') {
        line.resize(n - 3);
        select = true;
    }
    if (!line.empty() && line.back() == '"') line.pop_back();
    if (!line.empty() && line.front() == '"') line.erase(0, 1);
    if (line.empty() || line == startMenuFolder) return plan;
    if (!FileExists(line.c_str())) {
        plan.currentFolder = line;
        return plan;
    }
    if (select) {
        const size_t slash = line.find_last_of('/');
        // The slash stays with the folder: /a/b.png gives /a/ and b.png, and a file in the root
        // still gives / rather than an empty text.
        plan.currentFolder = slash == std::string::npos ? std::string() : line.substr(0, slash + 1);
        plan.fileToSelect = slash == std::string::npos ? line : line.substr(slash + 1);
        return plan;
    }
    plan.fileArgument = line;
    return plan;
}

std::string FolderProblem(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "it does not exist" : std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return std::strerror(errno);
    ::closedir(listing);
    return {};
}

} // namespace kme
