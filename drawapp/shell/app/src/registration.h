// What the program registers for its drawings: the document's ProgID and
// class rows and the file type in the class registry, and the desktop's
// default program for the drawing MIME type (the user's mimeapps.list).
#pragma once

#include "win/types.h"

#include <string>

namespace kdraw {

inline constexpr const char* kDrawingClassId = "{FA176571-AB7E-11CF-B92E-00608CC1C249}";
inline constexpr const char* kDrawingMimeType = "application/x-kavren-drawing";
inline constexpr const char* kDesktopEntry = "kdraw.desktop";

// The names the rows carry, from the document type's string (the parts
// separated by '\n': ..., extension, ProgID, type name).
struct DocumentType {
    std::string extension; // lower case, with its dot
    std::string progId;
    std::string typeName;
};
DocumentType ParseDocumentType(const std::string& text);

// The ProgID, class and file-type rows; the open command names program.
BOOL WriteRegistrationRows(const DocumentType& type, const std::string& program);
// Removes the rows WriteRegistrationRows writes; the file type only while it
// still names this ProgID (another program may have taken it since).
BOOL RemoveRegistrationRows(const DocumentType& type);

// The user's mimeapps.list ($XDG_CONFIG_HOME): the desktop entry made the
// default of the drawing type, or that default removed while it names the
// entry. The other lines of the file stay as they were.
BOOL SetDesktopDefault();
BOOL RemoveDesktopDefault();
// The text of a mimeapps.list with the default of mime set to entry (empty
// entry: removed where it names remove).
std::string EditMimeApps(const std::string& text, const std::string& mime, const std::string& entry,
                         const std::string& remove);

} // namespace kdraw
