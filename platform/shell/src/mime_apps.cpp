// The applications of a file's type: the default ones that the MIME
// database's mimeapps.list files name, in their order of precedence, then
// the desktop entries that list the type.
#include "mime_apps.h"

#include "win/shell_link.h"

#include "win/xdg.h"

#include <QMimeDatabase>
#include <QStringList>

#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvsh {
namespace {

// Applies to each line read by groupValue. Whatever lies beyond 4096 bytes is dropped, so a very
// long list loses its last entries.
constexpr size_t kLineMax = 4096;

// An unset and an empty variable both select the fallback. Relative and empty parts are dropped,
// so "/a::b:/c" gives "/a" and "/c", and no lookup depends on the current directory.
std::vector<std::string> splitDirs(const char* value, const char* fallback)
{
    std::vector<std::string> dirs;
    std::stringstream in(value && *value ? value : fallback);
    for (std::string d; std::getline(in, d, ':');)
        if (!d.empty() && d[0] == '/') dirs.push_back(d);
    return dirs;
}

// The user's own data folder comes first. The lookups that walk this list rely on that order to
// let a user's desktop entry win over a system one with the same id.
std::vector<std::string> dataDirs()
{
    std::vector<std::string> dirs;
    if (const std::string home = kvXdgDataHome(); !home.empty()) dirs.push_back(home);
    for (const std::string& d : splitDirs(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        dirs.push_back(d);
    return dirs;
}

// The mimeapps.list files, most important first.
std::vector<std::string> listFiles()
{
    // The order here is the precedence that defaultApps keeps: the user's configuration, the
    // system configuration, then the data folders. Files need not exist, since groupValue returns
    // an empty string for one it cannot open.
    std::vector<std::string> files;
    if (const std::string c = kvXdgConfigHome(); !c.empty()) files.push_back(c + "/mimeapps.list");
    for (const std::string& d : splitDirs(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg"))
        files.push_back(d + "/mimeapps.list");
    for (const std::string& d : dataDirs()) files.push_back(d + "/applications/mimeapps.list");
    return files;
}

// The values of one key of one group, first occurrence only.
std::string groupValue(const std::string& file, const std::string& group, const std::string& key)
{
    std::ifstream in(file);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > kLineMax) line.resize(kLineMax);
        // Files with CRLF line ends would otherwise carry the carriage return into the value, and
        // "[Desktop Entry]" would not match as a group header.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Each header sets the flag anew, so keys of a later group such as "[Desktop Action
            // new]" are not taken for those of the wanted one.
            inGroup = line == "[" + group + "]";
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them: "Exec=app --x=1" gives
        // the key "Exec" and the value "app --x=1".
        const size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        if (k != key) continue;
        std::string v = line.substr(eq + 1);
        while (!v.empty() && v.front() == ' ') v.erase(v.begin());
        return v;
    }
    return {};
}

// The file of a desktop id ("a-b.desktop" may lie at "applications/a/b.desktop").
std::string desktopFile(const std::string& id)
{
    // Ids come from the user's files and are joined to a folder path below. Refusing "/" and ".."
    // keeps the lookup inside the applications folders.
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos) return {};
    for (const std::string& d : dataDirs()) {
        // Tries the id as it stands, then turns one more dash into a slash each round, from the
        // left. "a-b-c.desktop" is looked up as "a-b-c.desktop", "a/b-c.desktop" and
        // "a/b/c.desktop". All the forms are tried in one data folder before the next folder gets
        // its turn.
        std::string rel = id;
        for (;;) {
            const std::string path = d + "/applications/" + rel;
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
            const size_t dash = rel.find('-');
            if (dash == std::string::npos) break;
            rel[dash] = '/';
        }
    }
    return {};
}

// The program of an Exec line: its first word, quotes and escapes undone.
std::string programOf(const std::string& exec)
{
    std::string word;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            // Inside quotes a backslash yields the character after it, so an escaped quote joins
            // the word and does not end it.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        while (i < exec.size() && exec[i] != ' ') word += exec[i++];
    }
    return word;
}

// Resolves a program name to an executable path, or "" when there is none. A name with a slash
// must be absolute and is not searched for; a bare name is looked up in the PATH folders in order.
std::string findInPath(const std::string& program)
{
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos)
        return program[0] == '/' && ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    for (const std::string& d : splitDirs(std::getenv("PATH"), "/usr/local/bin:/usr/bin:/bin")) {
        const std::string path = d + "/" + program;
        struct stat st {};
        // The regular-file test is needed beside access, because a folder with search permission
        // also passes X_OK.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// An entry counts only if it is not marked Hidden and its program can be found now, so entries
// left behind by a removed program are skipped. A missing Hidden key reads as "" and does not hide
// the entry.
bool usable(const std::string& file)
{
    return groupValue(file, "Desktop Entry", "Hidden") != "true" &&
           !findInPath(programOf(groupValue(file, "Desktop Entry", "Exec"))).empty();
}

DesktopApp appOf(const std::string& id, const std::string& file)
{
    DesktopApp a{id, groupValue(file, "Desktop Entry", "Name"), file, groupValue(file, "Desktop Entry", "Exec")};
    // The id stands in so that a menu has some text to show for an entry without a Name.
    if (a.name.empty()) a.name = id;
    return a;
}

// The default applications of the types, in order.
std::vector<DesktopApp> defaultApps(const std::vector<std::string>& types)
{
    std::vector<DesktopApp> apps;
    // The type is the outer loop, so a default for the exact type in any list comes before a
    // default for a type it derives from, even one in the user's own list.
    for (const std::string& mime : types) {
        for (const std::string& list : listFiles()) {
            std::stringstream ids(groupValue(list, "Default Applications", mime));
            // One key may name several ids separated by semicolons. Those that are not installed
            // or not usable are passed over, so the next one moves up. The same id can be added
            // more than once here; ApplicationsFor removes the repeats.
            for (std::string id; std::getline(ids, id, ';');) {
                const std::string file = desktopFile(id);
                if (!file.empty() && usable(file)) apps.push_back(appOf(id, file));
            }
        }
    }
    return apps;
}

} // namespace

std::vector<std::string> MimeTypesOf(const std::string& path)
{
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(QString::fromStdString(path));
    if (!type.isValid() || type.isDefault()) {
        // The database knows nothing of it (or is missing): the desktop's guess,
        // then whatever the database derives that type from.
        const std::string guess = GuessContentType(path);
        std::vector<std::string> types;
        // A guess equal to the database's own default type would add nothing new, so it is skipped
        // and only that default type is returned.
        if (!guess.empty() && guess != type.name().toStdString()) {
            types.push_back(guess);
            for (const QString& t : db.mimeTypeForName(QString::fromStdString(guess)).allAncestors())
                types.push_back(t.toStdString());
        }
        // The default type goes last, as the least specific match. If it is also an ancestor of
        // the guess it appears twice, which does no harm to the lookups.
        if (type.isValid()) types.push_back(type.name().toStdString());
        return types;
    }
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString& t : type.allAncestors()) types.push_back(t.toStdString());
    return types;
}

std::vector<DesktopApp> ApplicationsFor(const std::string& path)
{
    const std::vector<std::string> types = MimeTypesOf(path);
    std::vector<DesktopApp> apps = defaultApps(types);
    // Then every entry that lists one of the types (the first folder's entry of an id stands).
    std::vector<std::string> seen;
    for (const std::string& d : dataDirs()) {
        const std::string folder = d + "/applications";
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            // The size test demands at least one character before the 8 of ".desktop", and it
            // keeps the subtraction in compare from wrapping around for short names.
            if (n.size() > 8 && n.compare(n.size() - 8, 8, ".desktop") == 0) names.push_back(n);
        }
        ::closedir(dir);
        // readdir gives no fixed order; sorting keeps the list the same from call to call.
        std::sort(names.begin(), names.end());
        for (const std::string& id : names) {
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            // The id is recorded before the entry is examined. A user's entry that is hidden, or
            // that no longer lists the type, thus still masks the system entry of the same id.
            seen.push_back(id);
            const std::string file = folder + "/" + id;
            std::stringstream listed(groupValue(file, "Desktop Entry", "MimeType"));
            bool match = false;
            for (std::string t; !match && std::getline(listed, t, ';');)
                match = std::find(types.begin(), types.end(), t) != types.end();
            // NoDisplay excludes an entry only in this scan. A default application named in a
            // mimeapps.list is kept in spite of it, since defaultApps does not look at the key.
            if (match && groupValue(file, "Desktop Entry", "NoDisplay") != "true" && usable(file))
                apps.push_back(appOf(id, file));
        }
    }
    // The defaults were added first, so keeping the first occurrence of each id leaves a default
    // application in its leading place when the scan finds it again.
    std::vector<DesktopApp> once;
    for (DesktopApp& a : apps)
        if (std::none_of(once.begin(), once.end(), [&](const DesktopApp& o) { return o.id == a.id; }))
            once.push_back(std::move(a));
    return once;
}

std::vector<std::string> CommandFor(const DesktopApp& app, const std::string& path)
{
    // Words of the Exec line: blanks separate, double quotes group with
    // \", \`, \$ and \\ as escapes.
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from the word's text so that a quoted empty string still counts as an
    // argument.
    bool inWord = false, quoted = false;
    const std::string& e = app.exec;
    for (size_t i = 0; i < e.size(); ++i) {
        const char c = e[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < e.size() && std::strchr("\"`$\\", e[i + 1])) {
                word += e[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            // A quote may open in the middle of a word: --x="a b" gives the single word --x=a b.
            quoted = inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote makes the line malformed, and the caller gets an empty argv.
    if (quoted) return {};
    if (inWord) words.push_back(word);
    if (words.empty()) return {};
    // Fully encoded, so a blank in the path becomes %20 and the program receives a valid file URL.
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
    std::vector<std::string> argv;
    for (const std::string& w : words) {
        // A field code alone as a word stands for its values (none for the dropped ones).
        if (w == "%f" || w == "%F") {
            // The path is added after the line was split into words, so blanks or quotes in a file
            // name cannot break it into several arguments. With one file per call, %f and %F come
            // to the same.
            argv.push_back(path);
            continue;
        }
        if (w == "%u" || w == "%U") {
            argv.push_back(url);
            continue;
        }
        // Dropping the whole word matters: an empty string left in its place would reach the
        // program as an extra argument.
        if (w == "%i" || w == "%d" || w == "%D" || w == "%n" || w == "%N" || w == "%v" || w == "%m") continue;
        std::string out;
        for (size_t i = 0; i < w.size(); ++i) {
            // A percent sign at the end of a word has no code after it and is copied as it stands.
            if (w[i] != '%' || i + 1 == w.size()) {
                out += w[i];
                continue;
            }
            // Steps over the code letter as well, so text filled in is not scanned again and a
            // "%f" in a file name stays literal. "--in=%f" with "/tmp/a" gives "--in=/tmp/a",
            // "100%%" gives "100%", and an unknown code gives nothing.
            switch (w[++i]) {
            case '%': out += '%'; break;
            case 'f':
            case 'F': out += path; break;
            case 'u':
            case 'U': out += url; break;
            case 'c': out += app.name; break;
            case 'k': out += app.file; break;
            default: break;
            }
        }
        argv.push_back(out);
    }
    // The program is replaced by its absolute path, so what is started is the file found here. One
    // that cannot be found makes the whole command empty.
    argv[0] = findInPath(argv[0]);
    if (argv[0].empty()) return {};
    return argv;
}

// The program of the type's default application, for FindExecutableA.
std::string DefaultProgramOf(const std::string& path)
{
    const std::vector<DesktopApp> apps = defaultApps(MimeTypesOf(path));
    // usable has already found this program, so a second search normally succeeds; it yields "" if
    // the program has gone in between.
    return apps.empty() ? std::string() : findInPath(programOf(apps.front().exec));
}

} // namespace kvsh

KV_EXTERN_C
{
    HINSTANCE WINAPI FindExecutableA(LPCSTR file, LPCSTR directory, LPSTR result)
    {
        auto code = [](INT_PTR c) { return reinterpret_cast<HINSTANCE>(c); };
        // Cleared before any check, so a caller that ignores the return code reads an empty string
        // on failure.
        if (result) result[0] = 0;
        if (!file || !*file || !result) return code(SE_ERR_FNF);
        std::string path = file;
        // The directory is used only for a relative file. With neither an absolute file nor a
        // directory, stat takes the path from the process's current folder.
        if (path[0] != '/' && directory && *directory) path = std::string(directory) + "/" + path;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return code(SE_ERR_FNF);
        const std::string program = kvsh::DefaultProgramOf(path);
        // The buffer is taken to hold MAX_PATH characters, as the Windows call demands of its
        // caller. A longer path counts as no association, since a cut one would name another
        // program.
        if (program.empty() || program.size() >= MAX_PATH) return code(SE_ERR_NOASSOC);
        std::memcpy(result, program.c_str(), program.size() + 1);
        // Any value above 32 means success to callers of FindExecutable.
        return code(33);
    }
}
