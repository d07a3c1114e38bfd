// The slide-show file (see slideshow_file.h).
#include "links/slideshow_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <strings.h>

namespace kme {

namespace {

// Turns the text of an ini-style file into a SlideShowOrder. ReadSlideShowFile reads the file up
// to a size limit and hands its text and folder to ReadSlideShowText, which collects the section's
// keys in a map, takes the settings from it and then walks the numbered picture keys. Each picture
// name goes through resolvedBelow, which works on the text of the name alone and does not check
// that the file exists.
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxName = 259;

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Keys are stored in lower case, so every lookup has to use a lower-case key such as "start".
std::string lowerKey(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The values of the section, keys without regard to case (the first of a
// key stands, as the profile functions read it).
std::map<std::string, std::string> sectionValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        // An overlong line is cut, not refused; getline has already consumed the rest, so the tail
        // is not taken for a new line.
        if (line.size() > kMaxLine) line.resize(kMaxLine);
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';') continue;
        if (t.front() == '[') {
            const size_t close = t.find(']');
            // A header without its closing bracket ends the section too. If the section appears
            // twice, both parts feed the same map.
            inSection = close != std::string::npos && strcasecmp(t.substr(1, close - 1).c_str(), "SlideShow") == 0;
            continue;
        }
        if (!inSection) continue;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        // The split is at the first '=', so "file0001=a=b.jpg" keeps the value "a=b.jpg".
        values.emplace(lowerKey(trimmed(t.substr(0, eq))), trimmed(t.substr(eq + 1)));
    }
    return values;
}

int intValue(const std::map<std::string, std::string>& values, const char* key, int fallback)
{
    const auto it = values.find(key);
    if (it == values.end()) return fallback;
    // As the profile functions read numbers: the leading digits, 0 for none.
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    // "12s" gives 12 and "abc" gives 0, while a missing key gives the fallback. The clamp comes
    // before the cast, so a huge number cannot overflow int.
    return end == it->second.c_str() ? 0 : int(std::clamp(v, -1000000L, 1000000L));
}

// The picture's path below the folder, or empty for a name that climbs out
// of it or holds a control character.
std::string resolvedBelow(std::string name, const std::string& folder)
{
    if (name.size() > kMaxName) return {};
    // The file's drive ("#:") is the folder's own here: no drive letters.
    if (name.size() >= 2 && name[0] == '#' && name[1] == ':') name.erase(0, 2);
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string out;
    size_t from = 0;
    // With "/shows" as folder, "#:\pics\.\a.jpg" has become "/pics/./a.jpg" by now; the empty part
    // and "." are dropped, which gives "/shows/pics/a.jpg". The last part sets from past the size,
    // and that ends the loop.
    while (from <= name.size()) {
        size_t end = name.find('/', from);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") continue;
        // Any ".." refuses the whole name, even where it would stay inside, as in "a/../b.jpg".
        if (part == "..") return {};
        for (const char c : part)
            if (static_cast<unsigned char>(c) < 0x20) return {};
        out += (out.empty() ? "" : "/") + part;
    }
    if (out.empty()) return {};
    // An empty folder also gets the slash: "/show.ini" leaves "" as its folder, and its pictures
    // belong below the root.
    return folder + (folder.empty() || folder.back() != '/' ? "/" : "") + out;
}

} // namespace

std::optional<SlideShowOrder> ReadSlideShowText(const std::string& text, const std::string& iniFolder)
{
    const auto values =
        sectionValues(text.size() > kSlideShowFileMaxBytes ? text.substr(0, kSlideShowFileMaxBytes) : text);
    if (intValue(values, "start", 0) != 1) return std::nullopt;
    SlideShowOrder order;
    // A missing timer means 1 second, not the default of SlideShowOrder. A timer without leading
    // digits reads as 0 and so makes the show manual.
    const int timer = intValue(values, "timer", 1);
    order.seconds = timer;
    order.manual = timer == 0;
    order.cycle = intValue(values, "cycle", 0) != 0;
    order.showName = intValue(values, "title", 0) != 0;
    order.wholeFolder = FALSE;
    for (int i = 1; i <= kSlideShowMaxPictures; ++i) {
        char key[16];
        // Numbers are padded to four digits, from "file0001" on; the last, 10000, simply has five.
        std::snprintf(key, sizeof key, "file%.4d", i);
        const auto it = values.find(key);
        // The list ends at the first value shorter than 3 characters.
        if (it == values.end() || it->second.size() < 3) break;
        const std::string path = resolvedBelow(it->second, iniFolder);
        // A refused name drops only that picture; the walk goes on with the next number.
        if (!path.empty()) order.files.push_back(path);
    }
    return order;
}

std::optional<SlideShowOrder> ReadSlideShowFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The one byte beyond the limit tells a file of exactly the limit, which is accepted, from a
    // larger one.
    std::string text(kSlideShowFileMaxBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    if (in.gcount() > std::streamsize(kSlideShowFileMaxBytes)) return std::nullopt;
    text.resize(size_t(in.gcount()));
    const size_t slash = path.find_last_of('/');
    return ReadSlideShowText(text, slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

} // namespace kme
