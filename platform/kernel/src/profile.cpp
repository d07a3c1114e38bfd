// Private-profile (INI) files: Win32 matching rules, atomic rewrites.
#include "path_error.h"
#include "win/atomic_file.h"
#include "utf8.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/xdg.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Reads and writes INI files through the Win32 profile calls. Each call loads the whole file
// afresh into a list of parsed lines; readers search that list, and writers change it through
// editProfile, which saves it by atomic replacement. This mutex serialises access within the
// process, and FolderLock extends that to writers in other processes. The mutex is not recursive
// and readValue does not take it, so callers lock around readValue and release before calling
// another public function. The GetProfile calls work on win.ini and fill in one
// installation-dependent entry when the file lacks it.
std::mutex& profileLock()
{
    static std::mutex m;
    return m;
}

// Strips spaces and tabs only, at both ends; text made of nothing else becomes empty.
std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The form in which section and key names are compared: " Name " and "name" are the same key.
std::string key(const std::string& s)
{
    return kv::foldCase(trim(s));
}

// save writes only text, while lookups use kind, name and value. A change must therefore replace
// the whole Line, normally through parseLine, or the two views drift apart.
struct Line {
    std::string text;
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // section name or key, trimmed
    std::string value; // entry value, trimmed
};

struct Profile {
    std::vector<Line> lines;
    // Taken from the first line alone and applied to the whole file on saving, so mixed line
    // endings become uniform.
    bool crlf = false;
    bool existed = false;
};

// Classifies one line and keeps its original text, so comments, blank lines and unrecognised lines
// survive a rewrite.
Line parseLine(const std::string& text)
{
    Line l;
    l.text = text;
    std::string t = trim(text);
    if (t.empty() || t[0] == ';') return l;
    if (t[0] == '[') {
        size_t close = t.find(']');
        l.kind = Line::Section;
        // For "[Mail]" the bracket closes at 5, so 4 characters from position 1 give "Mail". Text
        // after the bracket is ignored for the name, and without a closing bracket the rest of the
        // line is the name.
        l.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return l;
    }
    // The first '=' separates, so "a=b=c" is key "a" with value "b=c". A line without one stays
    // Other and cannot be found as a key.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return l;
    l.kind = Line::Entry;
    l.name = trim(t.substr(0, eq));
    l.value = trim(t.substr(eq + 1));
    return l;
}

// An absolute path is used as it is. Another name, or win.ini for null, is placed in the profile
// folder and not in the current one.
std::string resolve(LPCSTR fileName)
{
    std::string name = kvNativePath(fileName ? fileName : "win.ini");
    if (!name.empty() && name[0] == '/') return name;
    std::string folder = kvProfileFolder();
    // No profile folder: no path, which readers find empty and writers refuse.
    return folder.empty() ? std::string() : folder + "/" + name;
}

bool load(const std::string& path, Profile& p)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The distinction pathError makes between a missing file and a missing folder matters
        // here: editProfile accepts only the missing file as an empty start.
        SetLastError(kv::pathError(errno ? errno : ENOENT, path));
        return false;
    }
    p.existed = true;
    std::string text;
    bool first = true;
    while (std::getline(in, text)) {
        // The file is opened in binary mode, so the carriage return of a CRLF ending is still
        // there and would otherwise become part of the value.
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
            if (first) p.crlf = true;
        }
        first = false;
        // A line ends at a zero byte, as every reader of the text form sees
        // it; what follows must not become a key of its own.
        if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        p.lines.push_back(parseLine(text));
    }
    return true;
}

// Index of the first header of the section, or npos.
size_t findSection(const Profile& p, const std::string& app)
{
    std::string k = key(app);
    // If a section name occurs twice, only the first one is found, and entries under the later
    // header stay out of reach of key lookups.
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::Section && key(p.lines[i].name) == k) return i;
    return std::string::npos;
}

// One past the last line of the section starting at header.
size_t sectionEnd(const Profile& p, size_t header)
{
    // Comments and blank lines before the next header count as part of the section. For the last
    // section the result is the number of lines.
    size_t i = header + 1;
    while (i < p.lines.size() && p.lines[i].kind != Line::Section) ++i;
    return i;
}

size_t findEntry(const Profile& p, size_t header, const std::string& name)
{
    std::string k = key(name);
    size_t end = sectionEnd(p, header);
    // The search stays between this header and the next; of duplicate keys, the first one counts.
    for (size_t i = header + 1; i < end; ++i)
        if (p.lines[i].kind == Line::Entry && key(p.lines[i].name) == k) return i;
    return std::string::npos;
}

// Removes one matching pair of single or double quotes, which lets a value keep blanks at its
// ends. A lone or mismatched quote is left in place.
std::string unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool save(const std::string& path, const Profile& p)
{
    std::string eol = p.crlf ? "\r\n" : "\n";
    std::string data;
    // Each line gets an ending, including a last line that had none in the file read.
    for (auto& l : p.lines) data += l.text + eol;
    KvAtomicFile file(path);
    int err = file.open();
    if (!err) {
        // A file that is replaced keeps its mode (the writer sees to it); a
        // new one is readable by all.
        struct stat st;
        // This has to come before commit, since afterwards the path exists and a new file could
        // not be told from a replaced one.
        if (::stat(path.c_str(), &st) != 0) (void)fchmod(file.fd(), 0644);
        file.write(data.data(), data.size());
        err = file.commit();
    }
    if (err) SetLastError(kv::pathError(err, path));
    return err == 0;
}

// Serialises read-modify-write of the profiles of one folder across
// processes (the mutex does it within this one): an advisory lock on the
// folder, which the rename never replaces.
struct FolderLock {
    explicit FolderLock(const std::string& path)
    {
        auto slash = path.find_last_of('/');
        std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Waits until another holder lets go; a signal that interrupts the wait only leads to
        // another try.
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLock()
    {
        if (fd >= 0) ::close(fd); // releases the lock
    }
    // A copy would close the same descriptor a second time and drop the lock while the other
    // object still relied on it.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd = -1;
};

void ensureProfileFolder(const std::string& path)
{
    std::string folder = kvProfileFolder();
    // Only the profile folder itself is created, not the folders of other paths. The added slash
    // keeps "/cfg/kavren2/a.ini" from matching the folder "/cfg/kavren".
    if (path.compare(0, folder.size() + 1, folder + "/") != 0) return;
    std::string partial;
    std::stringstream parts(folder);
    std::string part;
    // Creates the folder level by level, with access for the user alone on new levels. Results are
    // ignored because existing levels fail as a matter of course; a real failure shows up when the
    // file is opened or saved.
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += "/" + part;
        ::mkdir(partial.c_str(), 0700);
    }
}

// Copies a double-NUL list with Win32's truncation rule.
DWORD copyList(const std::vector<std::string>& items, LPSTR out, DWORD size)
{
    if (!out || size == 0) return 0;
    std::string all;
    for (auto& s : items) {
        all += s;
        all += '\0';
    }
    // The items "A" and "BC" take 5 characters with their terminators and a sixth for the closing
    // zero. With room for 6, the return value is 5.
    if (all.size() + 1 <= size) {
        std::memcpy(out, all.data(), all.size());
        out[all.size()] = 0;
        // An empty list still ends in two zeros where there is room, so a caller walking the list
        // stops at once.
        if (all.empty() && size > 1) out[1] = 0;
        return static_cast<DWORD>(all.empty() ? 0 : all.size());
    }
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    // The last two places are kept for the double zero. With size 5, "A" and "BC" become "A", a
    // zero, "B" and two zeros, and the return value is 3.
    std::memcpy(out, all.data(), size - 2);
    out[size - 2] = 0;
    out[size - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return size - 2;
}

// Copies with a terminator and returns the length without it. "hello" into 4 characters gives
// "hel", returns 3 and sets ERROR_MORE_DATA.
DWORD copyValue(const std::string& v, LPSTR out, DWORD size)
{
    if (!out || size == 0) return 0;
    if (v.size() < size) {
        std::memcpy(out, v.c_str(), v.size() + 1);
        return static_cast<DWORD>(v.size());
    }
    std::memcpy(out, v.data(), size - 1);
    out[size - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return size - 1;
}

// Null counts as having no break, so optional arguments can be passed without a check.
bool hasBreak(const char* s)
{
    return s && std::strpbrk(s, "\r\n");
}

// The caller must hold profileLock. An empty result means that the file, section or key was not
// found, whereas a key with nothing after '=' yields an empty string, so defaults do not replace
// it.
std::optional<std::string> readValue(LPCSTR app, LPCSTR keyName, LPCSTR file)
{
    Profile p;
    if (!load(resolve(file), p)) return std::nullopt;
    size_t header = findSection(p, app);
    if (header == std::string::npos) return std::nullopt;
    size_t entry = findEntry(p, header, keyName);
    if (entry == std::string::npos) return std::nullopt;
    return unquote(p.lines[entry].value);
}

// A change of one profile file under both locks: edit(p) changes the loaded
// file (empty when there is none yet) and says whether there is anything to
// save. FALSE when the file is there but cannot be read, or saving fails.
template <class Edit>
BOOL editProfile(LPCSTR fileName, Edit&& edit)
{
    std::lock_guard g(profileLock());
    std::string path = resolve(fileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Comes before FolderLock, which needs the folder to exist in order to open and lock it.
    ensureProfileFolder(path);
    FolderLock folderLock(path);
    Profile p;
    // The load happens under the folder lock, so changes saved by another process that uses it are
    // included. A file that exists but cannot be read stops the edit, otherwise saving would
    // replace it with almost nothing.
    if (!load(path, p) && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
    // With nothing to change, such as deleting an absent key, the call succeeds and the file is
    // not rewritten.
    if (!edit(p)) return TRUE;
    return save(path, p);
}

} // namespace

const char* kvProfileFolder()
{
    // The pointer returned stays good only until the same thread calls again, since the string is
    // rebuilt each time. An environment override comes first, then the configuration folder; with
    // neither, the result is empty.
    thread_local std::string folder;
    if (const char* o = getenv("KAVREN_PROFILE_DIR"); o && *o)
        folder = o;
    else if (std::string config = kvXdgConfigHome(); !config.empty())
        folder = config + "/kavren";
    else
        folder.clear();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder.c_str();
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName)
{
    std::lock_guard g(profileLock());
    // A null section name asks for the list of sections, and a null key for the list of keys in
    // one section. If the file cannot be loaded, the list is simply empty.
    if (!lpAppName || !lpKeyName) {
        Profile p;
        load(resolve(lpFileName), p);
        std::vector<std::string> items;
        if (!lpAppName) {
            for (auto& l : p.lines)
                if (l.kind == Line::Section) items.push_back(l.name);
        } else if (size_t header = findSection(p, lpAppName); header != std::string::npos) {
            size_t end = sectionEnd(p, header);
            for (size_t i = header + 1; i < end; ++i)
                if (p.lines[i].kind == Line::Entry) items.push_back(p.lines[i].name);
        }
        return copyList(items, lpReturnedString, nSize);
    }
    auto v = readValue(lpAppName, lpKeyName, lpFileName);
    if (v) return copyValue(*v, lpReturnedString, nSize);
    // Trailing blanks are cut from the default only; a value from the file was already trimmed,
    // and blanks inside its quotes are kept.
    std::string def = lpDefault ? lpDefault : "";
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.pop_back();
    return copyValue(def, lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    // Without both names there is no single value to read, so no list is produced here and the
    // default is returned.
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    std::optional<std::string> v;
    {
        std::lock_guard g(profileLock());
        v = readValue(lpAppName, lpKeyName, lpFileName);
    }
    if (!v) return static_cast<UINT>(nDefault);
    const char* s = v->c_str();
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    // One sign is accepted, and negative records whether it was a minus.
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    unsigned long long n = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // The mask keeps the low 32 bits after each digit, so a long number wraps instead of
        // overflowing the wider type. "0x10" gives 16.
        for (s += 2; std::isxdigit(static_cast<unsigned char>(*s)); ++s)
            n = (n * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(*s))
                                                    ? *s - '0'
                                                    : (std::tolower(*s) - 'a' + 10))) &
                0xFFFFFFFFull;
    } else {
        // Stops at the first character that is not a digit: "12abc" gives 12. A present value
        // without leading digits gives 0, not the default.
        for (; *s >= '0' && *s <= '9'; ++s) n = (n * 10 + static_cast<unsigned>(*s - '0')) & 0xFFFFFFFFull;
    }
    UINT u = static_cast<UINT>(n);
    // Negation is done on the unsigned value, so "-5" becomes 4294967291, the same bits as the
    // signed number.
    return negative ? static_cast<UINT>(0u - u) : u;
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName) {
        if (!lpKeyName && !lpString) return TRUE; // "flush the cache": there is none
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break or a separator inside a name would change the file's
    // structure (a new section or key), so such input is refused.
    if (trim(lpAppName).empty() || hasBreak(lpAppName) || std::strchr(lpAppName, ']') ||
        (lpKeyName && (trim(lpKeyName).empty() || hasBreak(lpKeyName) || std::strchr(lpKeyName, '=') ||
                       trim(lpKeyName)[0] == '[' || trim(lpKeyName)[0] == ';')) ||
        hasBreak(lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return editProfile(lpFileName, [&](Profile& p) {
        size_t header = findSection(p, lpAppName);
        // A null key deletes the whole section, and a null string deletes one entry. Returning
        // false tells editProfile that there was nothing to delete.
        if (!lpKeyName || !lpString) {
            if (header == std::string::npos) return false;
            if (!lpKeyName) {
                // The range runs up to the next header, so comments and blank lines inside the
                // section go with it.
                p.lines.erase(p.lines.begin() + static_cast<long>(header),
                              p.lines.begin() + static_cast<long>(sectionEnd(p, header)));
            } else {
                size_t entry = findEntry(p, header, lpKeyName);
                if (entry == std::string::npos) return false;
                p.lines.erase(p.lines.begin() + static_cast<long>(entry));
            }
            return true;
        }
        std::string name = trim(lpKeyName);
        if (header == std::string::npos) {
            p.lines.push_back(parseLine("[" + trim(lpAppName) + "]"));
            p.lines.push_back(parseLine(name + "=" + lpString));
        } else if (size_t entry = findEntry(p, header, lpKeyName); entry != std::string::npos) {
            // The line is rebuilt with the key as the file spells it, so the caller's
            // capitalisation does not replace the existing one.
            p.lines[entry] = parseLine(p.lines[entry].name + "=" + lpString);
        } else {
            // With the header at 0, entries at 1 and 2, a blank line at 3 and the next header at
            // 4, the position moves from 4 back to 3, and the new entry joins the others above the
            // blank line.
            size_t at = sectionEnd(p, header);
            while (at > header + 1 && trim(p.lines[at - 1].text).empty())
                --at; // before the blank lines that separate sections
            p.lines.insert(p.lines.begin() + static_cast<long>(at), parseLine(name + "=" + lpString));
        }
        return true;
    });
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName)
{
    // Takes no lock here, because the function it calls locks the same non-recursive mutex.
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    std::lock_guard g(profileLock());
    Profile p;
    std::vector<std::string> items;
    // Entries are rebuilt from the trimmed key and value, so blanks around '=' disappear. Quotes
    // stay, unlike in a lookup of a single value.
    if (lpAppName && load(resolve(lpFileName), p)) {
        if (size_t header = findSection(p, lpAppName); header != std::string::npos) {
            size_t end = sectionEnd(p, header);
            for (size_t i = header + 1; i < end; ++i)
                if (p.lines[i].kind == Line::Entry) items.push_back(p.lines[i].name + "=" + p.lines[i].value);
        }
    }
    return copyList(items, lpReturnedString, nSize);
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName || trim(lpAppName).empty() || hasBreak(lpAppName) || std::strchr(lpAppName, ']')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The new lines are parsed and checked before a lock is taken or the file is loaded, so a
    // refused list changes nothing. A header among them would open another section, which is why
    // it is rejected.
    std::vector<Line> entries;
    for (const char* e = lpString; e && *e; e += std::strlen(e) + 1) {
        if (hasBreak(e)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Line l = parseLine(e);
        if (l.kind == Line::Section) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        entries.push_back(l);
    }
    return editProfile(lpFileName, [&](Profile& p) {
        size_t header = findSection(p, lpAppName);
        if (header == std::string::npos) {
            p.lines.push_back(parseLine("[" + trim(lpAppName) + "]"));
            p.lines.insert(p.lines.end(), entries.begin(), entries.end());
        } else {
            size_t end = sectionEnd(p, header);
            // The header line itself stays in place with its spelling, and what lies between it
            // and the next header is replaced. A null or empty list therefore leaves an empty
            // section.
            p.lines.erase(p.lines.begin() + static_cast<long>(header) + 1, p.lines.begin() + static_cast<long>(end));
            p.lines.insert(p.lines.begin() + static_cast<long>(header) + 1, entries.begin(), entries.end());
        }
        return true;
    });
}

namespace {

constexpr const char* kSystemProfile = "win.ini";

// The lengths are compared as well because strncasecmp looks only at the first characters; without
// that, "MAILBOX" would match "MAIL".
bool sameName(LPCSTR a, const char* b)
{
    return a && trim(a).size() == std::strlen(b) && strncasecmp(trim(a).c_str(), b, std::strlen(b)) == 0;
}

// The installation answers the entries the file leaves out that tell what is installed.
std::optional<std::string> systemEntry(LPCSTR app, LPCSTR key)
{
    // Returns "0" or "1" as text, so both the integer and the string call can use it.
    if (sameName(app, "MAIL") && sameName(key, "MAPI")) return std::to_string(kvSimpleMailInstalled());
    return std::nullopt;
}

} // namespace

// Gives 1 only if the module file is readable and xdg-email can be executed from an absolute
// folder in PATH; otherwise 0.
UINT kvSimpleMailInstalled()
{
    const std::string module = std::string(kvModuleFolder()) + "/MAPI32.DLL";
    if (::access(module.c_str(), R_OK) != 0) return 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        // When no colon is left, find gives npos and min turns it into the length, so the last
        // folder is still examined and the next start lies past the end.
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && dir[0] == '/' && ::access((dir + "/xdg-email").c_str(), X_OK) == 0) return 1;
        at = end + 1;
    }
    return 0;
}

UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault)
{
    if (lpAppName && lpKeyName) {
        bool present = false;
        {
            // The inner block releases the lock before GetPrivateProfileIntA takes it again;
            // holding it across that call would deadlock.
            std::lock_guard g(profileLock());
            present = readValue(lpAppName, lpKeyName, kSystemProfile).has_value();
        }
        // An entry in the file wins, even an empty one; the detected answer is used only when the
        // key is absent.
        if (!present)
            if (const std::optional<std::string> v = systemEntry(lpAppName, lpKeyName))
                return static_cast<UINT>(std::stoul(*v));
    }
    return GetPrivateProfileIntA(lpAppName, lpKeyName, nDefault, kSystemProfile);
}

DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize)
{
    if (lpAppName && lpKeyName) {
        bool present = false;
        {
            std::lock_guard g(profileLock());
            present = readValue(lpAppName, lpKeyName, kSystemProfile).has_value();
        }
        if (!present)
            if (const std::optional<std::string> v = systemEntry(lpAppName, lpKeyName))
                return GetPrivateProfileStringA(lpAppName, lpKeyName, v->c_str(), lpReturnedString, nSize,
                                                kSystemProfile);
    }
    return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, kSystemProfile);
}

BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString)
{
    // Null arguments keep their meaning here: a null key deletes the section and a null string
    // deletes the entry.
    return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, kSystemProfile);
}
