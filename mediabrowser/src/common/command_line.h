// The browser's command line: its switches and the path argument.
#pragma once

#include "mfc/afx.h"

#include <string>
#include <vector>

namespace kme {

// An argument that is a switch: a dash, or a slash where no file of that
// name exists and the word after it is not the first folder of a longer path.
bool IsSwitch(const CString& argument);

struct SwitchPlan {
    bool registration = false; // "regserver" or "unregserver": start-up ends with failure
    bool serverMark = false;   // a switch beginning with X or x: server mode and the /X mark
};
// The switches of the arguments after the program's name.
SwitchPlan ReadSwitches(const std::vector<CString>& args);

// The path argument: the arguments that are no switches, joined by blanks.
std::string RawPathArgument(const std::vector<CString>& args);

struct PathPlan {
    std::string currentFolder; // empty: unchanged
    std::string fileToSelect;  // name and extension
    std::string fileArgument;  // an existing file
};
// " :F" at the end selects the named file in its folder; a trailing quote
// goes and a leading one is skipped; the Start Menu folder is ignored; a path
// that names no existing file is taken as a folder.
PathPlan ReadPathArgument(std::string line, const std::string& startMenuFolder);

// Why the folder of a path argument cannot be shown ("does not exist", the
// system's reason), or empty when it can: the browser then opens its last
// folder and says so, instead of an empty view of nothing.
std::string FolderProblem(const std::string& folder);

} // namespace kme
