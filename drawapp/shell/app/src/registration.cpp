// The program's rows in the class registry and its desktop association.
#include "registration.h"

#include "mfc/atomic_file.h"
#include "win/registry.h"
#include "win/xdg.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace kdraw {

namespace {

// Splits at '\n' and keeps the piece after a final newline: "a\n" gives "a" and an empty part,
// while empty text gives no parts at all.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part)) parts.push_back(part);
    // getline does not report the empty piece after a last newline, so it is added by hand.
    if (!text.empty() && text.back() == '\n') parts.emplace_back();
    return parts;
}

std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

BOOL setDefault(const std::string& key, const std::string& value)
{
    return ::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), DWORD(value.size())) == ERROR_SUCCESS;
}

// The result is empty for a missing key, for a failed read and for a value that does not fit the
// buffer, so a caller cannot tell these apart from an empty default.
std::string readDefault(const std::string& key)
{
    char buffer[512] = {};
    LONG size = sizeof buffer;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

std::string mimeAppsPath()
{
    const std::string config = kvXdgConfigHome();
    return config.empty() ? std::string() : config + "/mimeapps.list";
}

} // namespace

// Cuts the string at each '\n' and picks parts by position, counting from 0: 4 is the extension, 5
// the ProgID, 6 the type name. "a\nb\nc\nd\n.ABC\nX.Doc\nDrawing" gives ".abc", "X.Doc" and
// "Drawing". A shorter string leaves the later fields empty, which WriteRegistrationRows checks
// for the first two.
DocumentType ParseDocumentType(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // The part is stored before this test, so the text after the last '\n' counts too, even
        // when it is empty.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    DocumentType type;
    if (parts.size() > 4) {
        type.extension = trim(parts[4]);
        for (char& c : type.extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (parts.size() > 5) type.progId = trim(parts[5]);
    if (parts.size() > 6) type.typeName = trim(parts[6]);
    return type;
}

BOOL WriteRegistrationRows(const DocumentType& type, const std::string& program)
{
    // Nothing is written unless there is a ProgID and an extension of a dot and at least one more
    // character; the key names below are built from both.
    if (type.progId.empty() || type.extension.size() < 2 || type.extension[0] != '.') return FALSE;
    const std::string clsid = std::string("CLSID\\") + kDrawingClassId;
    BOOL ok = setDefault(type.progId, type.typeName);
    // The call stands before "&& ok", so a failed row does not keep the later ones from being
    // written; the result still tells whether all of them succeeded.
    ok = setDefault(type.progId + "\\CLSID", kDrawingClassId) && ok;
    ok = setDefault(type.progId + "\\DefaultIcon", program + ",1") && ok;
    // Both the program and %1 are quoted, so that paths with spaces stay one argument each.
    ok = setDefault(type.progId + "\\shell\\open\\command", "\"" + program + "\" \"%1\"") && ok;
    ok = setDefault(clsid, type.typeName) && ok;
    ok = setDefault(clsid + "\\ProgID", type.progId) && ok;
    // This row ties the extension to the ProgID, and RemoveRegistrationRows compares it before it
    // deletes the extension's key.
    ok = setDefault(type.extension, type.progId) && ok;
    return ok;
}

BOOL RemoveRegistrationRows(const DocumentType& type)
{
    // Without a ProgID the first delete below would not name a key under the root.
    if (type.progId.empty()) return FALSE;
    BOOL ok = TRUE;
    // A key that is already missing counts as removed, so removing twice still succeeds.
    auto gone = [](LSTATUS st) { return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND; };
    ok = gone(::RegDeleteTreeA(HKEY_CLASSES_ROOT, type.progId.c_str())) && ok;
    ok = gone(::RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kDrawingClassId).c_str())) && ok;
    // A missing extension key reads as empty, which cannot equal the non-empty ProgID, so it is
    // skipped without spoiling the result.
    if (!type.extension.empty() && readDefault(type.extension) == type.progId)
        ok = gone(::RegDeleteTreeA(HKEY_CLASSES_ROOT, type.extension.c_str())) && ok;
    return ok;
}

// Copies the lines to a new list, leaving out the old rows for mime in the default section, then
// puts the new row right under the section's header. With mime "m" and entry "b", "[Default
// Applications]\nm=a\n" becomes "[Default Applications]\nm=b\n". Rows for mime in other sections
// are copied unchanged.
std::string EditMimeApps(const std::string& text, const std::string& mime, const std::string& entry,
                         const std::string& remove)
{
    std::vector<std::string> lines = splitLines(text);
    // Drops the empty part that stands for the final newline; the loop at the end writes that
    // newline again, and keeping both would add a blank line on every edit.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::string section = "[Default Applications]";
    int sectionAt = -1;
    bool inSection = false;
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const std::string t = trim(line);
        if (!t.empty() && t[0] == '[') {
            inSection = t == section;
            // The position is one in out, not in lines, because dropped rows shift the two apart.
            // If the section occurs twice, the last one gets the new row.
            if (inSection) sectionAt = int(out.size());
            out.push_back(line);
            continue;
        }
        if (inSection) {
            const size_t eq = t.find('=');
            if (eq != std::string::npos && trim(t.substr(0, eq)) == mime) {
                // Our line goes; a line naming another program stays unless
                // a new default replaces it.
                const std::string value = trim(t.substr(eq + 1));
                if (!entry.empty()) continue;
                // The whole value must match, with or without one closing semicolon; a list of
                // several programs stays as it is.
                if (value == remove || value == remove + ";") continue;
            }
        }
        out.push_back(line);
    }
    if (!entry.empty()) {
        const std::string row = mime + "=" + entry;
        // A missing section is added at the end, after a blank line unless the text is empty or
        // already ends in one.
        if (sectionAt < 0) {
            if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
            out.push_back(section);
            out.push_back(row);
        } else {
            out.insert(out.begin() + sectionAt + 1, row);
        }
    }
    std::string result;
    // Every line gets a newline, so a text whose last line had none comes back with one.
    for (const std::string& line : out) result += line + "\n";
    return result;
}

namespace {

// Reads the file, edits its text and replaces it through CAtomicFile. A missing file reads as
// empty text, so setting the default creates the section from nothing.
BOOL rewriteMimeApps(const std::string& entry, const std::string& remove)
{
    const std::string path = mimeAppsPath();
    if (path.empty()) return FALSE;
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    const std::string next = EditMimeApps(text, kDrawingMimeType, entry, remove);
    // With nothing to change the file is not touched; removing the default where no file exists
    // therefore succeeds without creating one.
    if (next == text) return TRUE;
    ::mkdir(kvXdgConfigHome().c_str(), 0700);
    CAtomicFile file;
    if (!file.Open(path)) return FALSE;
    file.Write(next.data(), UINT(next.size()));
    return file.Commit() == 0;
}

} // namespace

BOOL SetDesktopDefault()
{
    // No entry to remove is needed: when an entry is set, EditMimeApps replaces whatever the
    // type's row named.
    return rewriteMimeApps(kDesktopEntry, {});
}

BOOL RemoveDesktopDefault()
{
    return rewriteMimeApps({}, kDesktopEntry);
}

} // namespace kdraw
