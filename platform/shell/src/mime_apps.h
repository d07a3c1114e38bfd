// The applications of a file's type by the MIME database: the desktop
// entries that name the type, the default one first. The three lookups are
// exported for the fuzz target that feeds them the user's files.
#pragma once

#include "win/types.h"

#include <string>
#include <vector>

namespace kvsh {

struct DesktopApp {
    std::string id;   // "name.desktop"
    std::string name; // the Name to show
    std::string file; // the desktop entry's path
    std::string exec; // its Exec line
};

// The desktop's content type of a file ("" when it has none), the fallback
// for a file the MIME database leaves untyped.
std::string GuessContentType(const std::string& path);
// The file's MIME type and the types it derives from, most specific first.
std::vector<std::string> MimeTypesOf(const std::string& path);
// The applications that open a file of the type, the default one first, each once.
KV_EXPORT std::vector<DesktopApp> ApplicationsFor(const std::string& path);
// The argv of an application's Exec line for one file (field codes filled
// in, none of a shell's rules); empty when the line is malformed.
KV_EXPORT std::vector<std::string> CommandFor(const DesktopApp& app, const std::string& path);
// The absolute path of the program of the type's default application, or "".
KV_EXPORT std::string DefaultProgramOf(const std::string& path);

} // namespace kvsh
