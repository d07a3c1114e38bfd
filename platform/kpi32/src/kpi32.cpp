// The filter host: folder lists, the "#@gui" entries of their files, and a
// filter run through the G'MIC engine (engine.h) over a bitmap-library image.
#include "kpi32.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "filters.h"
#include "kbl32c.h"
#include "win/controls.h"

namespace fs = std::filesystem;

using kpi::Entry;
using kpi::Parameter;

namespace {

// Folders are kept canonical, so the same folder named two ways is one.
std::string canonical(const std::string& path)
{
    // The weak form also accepts a path whose last parts do not exist, so a folder deleted from
    // the disk can still be named, for example to remove it from the list.
    std::error_code error;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), error), error);
    if (error) return {};
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Tells whether folder is parent or lies below it; both must be canonical. The character after the
// shared start has to be a slash, so "/a/bc" is not inside "/a/b". The root is a case of its own
// because its slash is already part of the shared start.
bool inside(const std::string& folder, const std::string& parent)
{
    if (folder == parent) return true;
    return folder.size() > parent.size() && folder.compare(0, parent.size(), parent) == 0 &&
           (parent == "/" || folder[parent.size()] == '/');
}

// The cast to unsigned char is needed because isspace is undefined for negative values, which
// bytes above 127 would give where char is signed.
std::string trim(std::string s)
{
    size_t a = 0;
    while (a < s.size() && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    size_t b = s.size();
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Drops markup such as "<b>...</b>" from a category line.
std::string plain(const std::string& s)
{
    std::string out;
    bool tag = false;
    for (char c : s) {
        if (c == '<')
            tag = true;
        else if (c == '>')
            tag = false;
        else if (!tag)
            out += c;
    }
    return trim(out);
}

// Takes off one surrounding pair of quotes; a text with only one of the two stays as it is.
std::string unquoted(std::string s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// A parameter declaration ("Label = type(arguments)"); false for those that
// give no value (separators, notes, links) or that are not understood.
bool parseParameter(const std::string& declaration, Parameter& out)
{
    // The first equals sign splits label and type, so later ones may stand in the arguments.
    size_t eq = declaration.find('=');
    if (eq == std::string::npos) return false;
    std::string shape = trim(declaration.substr(eq + 1));
    size_t open = shape.find_first_of("([{");
    if (open == std::string::npos) return false;
    std::string type = trim(shape.substr(0, open));
    // One leading underscore is dropped, so "_float" is handled like "float".
    if (!type.empty() && type[0] == '_') type.erase(0, 1);
    char close = shape[open] == '(' ? ')' : shape[open] == '[' ? ']' : '}';
    // The last closing bracket ends the arguments, so brackets of the same kind inside them are
    // kept.
    size_t end = shape.rfind(close);
    if (end == std::string::npos || end <= open) return false;
    std::string args = shape.substr(open + 1, end - open - 1);
    std::vector<std::string> parts;
    std::string cur;
    // Commas inside quotes do not split: the arguments 1,"a,b" give two parts. The quotes stay in
    // the part and are removed later by unquoted.
    bool quoted = false;
    for (char c : args) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            parts.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part has no comma after it and is added here. So parts holds at least one item,
    // possibly empty, and parts[0] and parts.back() exist.
    parts.push_back(trim(cur));
    out.label = plain(declaration.substr(0, eq));
    // Reads argument i as a number, or gives the fallback when it is absent or is not a number
    // from start to end.
    auto number = [&](size_t i, double fallback) {
        if (i >= parts.size()) return fallback;
        char* stop = nullptr;
        double v = std::strtod(parts[i].c_str(), &stop);
        return stop && *stop == '\0' && stop != parts[i].c_str() ? v : fallback;
    };
    if (type == "float" || type == "int") {
        out.kind = type == "float" ? Parameter::Float : Parameter::Int;
        out.value = parts[0];
        const double v = number(0, 0);
        // Limits that are not given are made up around the default: float(5) gets 0 to 5, and
        // float(0) gets 0 to 1. Reversed limits are swapped, since std::clamp and the dialog's
        // range test need low first.
        out.low = number(1, std::min(v, 0.0));
        out.high = number(2, std::max(v, out.low + 1));
        if (out.high < out.low) std::swap(out.low, out.high);
    } else if (type == "bool") {
        out.kind = Parameter::Bool;
        out.value = (parts[0] == "1" || parts[0] == "true") ? "1" : "0";
    } else if (type == "choice") {
        out.kind = Parameter::Choice;
        size_t first = 0;
        out.value = "0";
        // A leading digit means the first argument is the index of the default and not a choice:
        // choice(1,"A","B") selects "B", while choice("A","B") starts at 0.
        if (!parts.empty() && !parts[0].empty() && std::isdigit(static_cast<unsigned char>(parts[0][0]))) {
            out.value = parts[0];
            first = 1;
        }
        for (size_t i = first; i < parts.size(); ++i) out.choices.push_back(unquoted(parts[i]));
    } else if (type == "color") {
        out.kind = Parameter::Colour;
        // The parts are joined again without their spaces, so "255, 0, 0, 128" becomes
        // "255,0,0,128", with alpha kept when it is given.
        for (size_t i = 0; i < parts.size(); ++i) out.value += (i ? "," : "") + parts[i];
    } else if (type == "text" || type == "file" || type == "folder") {
        out.kind = Parameter::Text;
        // The default is the last argument, so any that come before it are passed over.
        out.value = kpi::QuotedText(unquoted(parts.back()));
    } else {
        return false;
    }
    // A declaration such as float() leaves an empty value and is refused. Text passes even when
    // blank, since its value is then a pair of quotes.
    return !out.value.empty();
}

// G'MIC reads the command definitions; a file it refuses is damaged (and so
// is every file when the engine cannot be opened).
bool gmicAccepts(const std::string& text)
{
    const kpi::Engine* engine = kpi::LoadEngine();
    return engine && engine->accepts(text.c_str()) != 0;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The entries of one file, or false when the file does not parse.
bool parseFile(const std::string& path, std::vector<Entry>& out)
{
    std::string text;
    if (!readFile(path, text)) return false;
    // The engine gets the text as a C string, which would end at the first zero byte, so a file
    // that holds one is refused.
    if (text.find('\0') != std::string::npos) return false;
    // Entries are gathered here and moved to out only after the entire file has passed, so a
    // damaged file adds nothing.
    std::vector<Entry> entries;
    std::string category;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only lines that begin with the marker describe entries; the command code between them is
        // left to the engine.
        if (line.rfind("#@gui", 0) != 0) continue;
        std::string rest = line.substr(5);
        if (!rest.empty() && rest[0] == '_') continue; // localised variants
        rest = trim(rest);
        if (rest.empty()) continue;
        // A colon first marks a parameter of the entry before it, as in "#@gui : Radius =
        // float(3,0,10)". One that gives no value is left out without failing the file.
        if (rest[0] == ':') {
            if (entries.empty()) return false; // a parameter outside an entry
            Parameter parameter;
            if (parseParameter(rest.substr(1), parameter)) entries.back().parameters.push_back(std::move(parameter));
            continue;
        }
        size_t colon = rest.find(':');
        if (colon == std::string::npos) {
            if (rest.find('<') == std::string::npos) return false; // neither entry nor category
            // The category applies to the entries that follow, until the next such line.
            category = plain(rest);
            continue;
        }
        Entry e;
        e.name = plain(rest.substr(0, colon));
        std::string commands = trim(rest.substr(colon + 1));
        // Only the name before the first comma is kept: "Blur : fx_blur, fx_blur_preview" gives
        // the command fx_blur.
        e.command = trim(commands.substr(0, commands.find(',')));
        e.category = category;
        e.file = path;
        // CommandLine pastes the command into the line as it is, so a blank or a quote in it would
        // change how the line is split.
        if (e.name.empty() || e.command.empty() || e.command.find_first_of(" \t\"") != std::string::npos) return false;
        entries.push_back(std::move(e));
    }
    // Comes last because it may have to load the engine; files that fail the text checks never get
    // that far.
    if (!gmicAccepts(text)) return false;
    out.insert(out.end(), entries.begin(), entries.end());
    return true;
}

} // namespace

// The folder list and the entries found in it. An entry is known by its index, which the menu ids
// and KPIFilterName use, so its order matters: folders as listed, files sorted by name, then the
// order within the file.
struct KPIHost {
    std::vector<std::string> folders;
    std::vector<Entry> entries;
    UINT menuFirst = 0;
    bool menuFilled = false;

    // Scans one folder; false when one of its files failed (and was skipped).
    bool scan(const std::string& folder)
    {
        std::vector<std::string> files;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".gmic" && it->is_regular_file(error)) files.push_back(it->path().string());
        }
        // The order in which a directory is read is unspecified; sorting keeps the entries in the
        // same place from one scan to the next.
        std::sort(files.begin(), files.end());
        bool ok = true;
        // parseFile stands before ok, so the files after a failed one are still read.
        for (const std::string& f : files) ok = parseFile(f, entries) && ok;
        return ok;
    }

    // Reads each folder again from nothing. Pointers from KPIFilterName do not survive this.
    bool rescan()
    {
        entries.clear();
        bool ok = true;
        for (const std::string& f : folders) ok = scan(f) && ok;
        return ok;
    }
};

// Holds its own copy of the entry, so an open filter is not affected by a rescan or by freeing the
// host.
struct KPIFilter {
    Entry entry;
};

namespace {

// The shipped folder: share/kavren/filters beside the modules' folder, one
// level up in the build (bin/) and two once installed (lib/kavren/).
std::string defaultFolder()
{
    Dl_info info{};
    // Finds the path of the module that contains this code, so the result does not depend on the
    // working directory.
    if (dladdr(reinterpret_cast<void*>(&KPIDefaultFolder), &info) == 0 || !info.dli_fname) return {};
    const fs::path lib = fs::path(info.dli_fname).parent_path();
    const fs::path shipped = fs::path("share") / "kavren" / "filters";
    std::error_code error;
    for (const fs::path& up : {lib / "..", lib / ".." / ".."})
        if (fs::is_directory(up / shipped, error)) return canonical((up / shipped).string());
    // When neither place exists, the first one is still named, so the caller has a path to show or
    // create.
    return canonical((lib / ".." / shipped).string());
}

// One pixel of the mask: filtered when dark.
bool masked(short mask, int x, int y)
{
    BYTE* bits = KBLGetBits(mask);
    int scan = KBLGetScanBytes(mask);
    int bpp = KBLbpp(mask);
    // Rows are stored from the bottom up, so row y of the picture is at height - 1 - y in memory.
    const BYTE* row = bits + static_cast<size_t>(KBLHeight(mask) - 1 - y) * scan;
    COLORREF c;
    switch (bpp) {
    // The leftmost pixel is in the highest bit: x = 10 is in byte 1 at shift 7 - 2 = 5.
    case 1: c = KBLGetColorFromPalette(mask, (row[x >> 3] >> (7 - (x & 7))) & 1); break;
    // An even x is in the upper half of the byte, an odd one in the lower.
    case 4: c = KBLGetColorFromPalette(mask, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
    case 8: c = KBLGetColorFromPalette(mask, row[x]); break;
    case 24: c = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
    case 32: c = RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
    // At any other depth no pixel counts as masked, so the filter would change nothing.
    default: return false;
    }
    // The weights add up to 1000, so the limit is a brightness of 128: a grey of 127 gives 127000
    // and is filtered, 128 is not.
    return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 < 128000;
}

// The defaults of an entry; without a dialog a colour is asked of the
// caller (callback 0), its default kept when the caller gives none.
std::vector<std::string> startValues(const Entry& e, HWND owner, const KPICALLBACKS* callbacks, bool ask)
{
    // The colour callback is used only when ask is set and the structure reports a size of at
    // least 16; otherwise the defaults go through unchanged.
    KPICOLORPROC colour = ask && callbacks && callbacks->size >= 16 ? callbacks->colour : nullptr;
    std::vector<std::string> values;
    for (const Parameter& p : e.parameters) {
        std::string value = p.value;
        BYTE red = 0, green = 0, blue = 0;
        if (p.kind == Parameter::Colour && colour && colour(owner, 0, &red, &green, &blue) == 1) {
            // The callback knows no alpha, so whatever follows the third comma of the default is
            // kept behind the new colour, as in the dialog.
            size_t third = value.find(',', value.find(',', value.find(',') + 1) + 1);
            std::string alpha = third == std::string::npos ? std::string() : value.substr(third);
            value = std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + alpha;
        }
        values.push_back(value);
    }
    return values;
}

} // namespace

// Deleting null does nothing, so a handle that was never opened may be passed.
KPI_API void WINAPI KPICloseFilter(HKPIFILTER filter)
{
    delete filter;
}

KPI_API int WINAPI KPICreateHost(HKPIHOST* host)
{
    if (!host) return KPI_E_ARG;
    *host = new (std::nothrow) KPIHost;
    return *host ? KPI_OK : KPI_E_ARG;
}

KPI_API void WINAPI KPIFreeHost(HKPIHOST host)
{
    delete host;
}

// The count is the return value as well, so count may be null.
KPI_API int WINAPI KPICountFilters(HKPIHOST host, UINT* count)
{
    if (!host) return KPI_E_ARG;
    if (count) *count = static_cast<UINT>(host->entries.size());
    return static_cast<int>(host->entries.size());
}

KPI_API int WINAPI KPIOpenFilter(HKPIHOST host, UINT command, HKPIFILTER* filter)
{
    if (!filter) return KPI_E_ARG;
    *filter = nullptr;
    // Ids mean something only after KPIAppendMenu has recorded where they start. Testing against
    // menuFirst first keeps the unsigned subtraction below from wrapping to a huge index.
    if (!host || !host->menuFilled || command < host->menuFirst) return KPI_E_ARG;
    size_t n = command - host->menuFirst;
    if (n >= host->entries.size()) return KPI_E_ARG;
    // The file must still be there: a filter removed since the scan fails here.
    std::error_code error;
    if (!fs::is_regular_file(host->entries[n].file, error)) return KPI_E_IO;
    *filter = new (std::nothrow) KPIFilter{host->entries[n]};
    return *filter ? KPI_OK : KPI_E_ARG;
}

// Adds the entries under ids that start at first, with one submenu per category, made when its
// first entry turns up. Entries without a category go straight into menu. Returns how many were
// added.
KPI_API int WINAPI KPIAppendMenu(HKPIHOST host, HMENU menu, UINT first, UINT last)
{
    if (!host || !menu || first > last) return KPI_E_ARG;
    std::map<std::string, HMENU> submenus;
    int appended = 0;
    // Ids stop at last: with first 100, last 101 and three entries, the third is left out.
    for (size_t i = 0; i < host->entries.size() && first + i <= last; ++i) {
        const Entry& e = host->entries[i];
        HMENU target = menu;
        if (!e.category.empty()) {
            auto it = submenus.find(e.category);
            if (it == submenus.end()) {
                HMENU sub = CreatePopupMenu();
                if (!sub) return KPI_E_ARG;
                AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), e.category.c_str());
                it = submenus.emplace(e.category, sub).first;
            }
            target = it->second;
        }
        // The id comes from the index and not from the count, so an item that could not be added
        // does not shift the ids after it.
        if (AppendMenuA(target, MF_STRING, first + i, e.name.c_str())) ++appended;
    }
    // Remembered so that KPIOpenFilter can turn a menu id back into an index.
    host->menuFirst = first;
    host->menuFilled = true;
    return appended;
}

KPI_API void WINAPI KPIFillListBox(HKPIHOST host, HWND listBox)
{
    if (!host || !listBox) return;
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    for (const std::string& f : host->folders)
        SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

// Only the new folder is scanned and its entries are added at the end, so the existing ones keep
// their indices. The folder stays in the list even when KPI_E_SCAN reports a damaged file in it.
KPI_API int WINAPI KPIAddFolder(HKPIHOST host, const char* folder)
{
    if (!host || !folder || !*folder) return KPI_E_ARG;
    std::string path = canonical(folder);
    std::error_code error;
    if (path.empty() || !fs::is_directory(path, error)) return KPI_E_IO;
    for (const std::string& f : host->folders)
        if (inside(path, f)) return KPI_ALREADY;
    host->folders.push_back(path);
    return host->scan(path) ? KPI_OK : KPI_E_SCAN;
}

KPI_API int WINAPI KPIRescan(HKPIHOST host)
{
    if (!host) return KPI_E_ARG;
    return host->rescan() ? KPI_OK : KPI_E_SCAN;
}

// Writes the list in the form KPILoadList reads: a "[Folders]" line, then "Folder0=", "Folder1="
// and so on, each with its path.
KPI_API int WINAPI KPISaveList(HKPIHOST host, const char* path)
{
    if (!host || !path || !*path) return KPI_E_ARG;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return KPI_E_IO;
    out << "[Folders]\n";
    for (size_t i = 0; i < host->folders.size(); ++i) out << "Folder" << i << '=' << host->folders[i] << '\n';
    return out.good() ? KPI_OK : KPI_E_IO;
}

// Replaces the folder list according to what path is: a folder becomes the only one in the list, a
// path that does not exist brings in the shipped folder, and a file is read as a saved list.
KPI_API int WINAPI KPILoadList(HKPIHOST host, const char* path)
{
    if (!host || !path || !*path) return KPI_E_ARG;
    host->folders.clear();
    std::error_code error;
    if (fs::is_directory(path, error)) {
        host->folders.push_back(canonical(path));
    } else if (!fs::exists(path, error)) {
        std::string shipped = defaultFolder();
        if (!shipped.empty()) host->folders.push_back(shipped);
    } else {
        std::string text;
        if (!readFile(path, text)) return KPI_E_IO;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t eq = line.find('=');
            // The "[Folders]" line starts with a bracket and is passed over here. The number after
            // "Folder" is not read, so the order of the lines decides.
            if (line.rfind("Folder", 0) != 0 || eq == std::string::npos) continue;
            // Splits at the first equals sign, so a path may contain others.
            std::string folder = canonical(line.substr(eq + 1));
            if (!folder.empty() && std::find(host->folders.begin(), host->folders.end(), folder) == host->folders.end())
                host->folders.push_back(folder);
        }
    }
    // A file that fails is skipped; the rest of the list still loads.
    host->rescan();
    return KPI_OK;
}

// The name is made canonical first, so any spelling of a listed folder finds it. The path must
// match a listed folder exactly; one inside it is not enough.
KPI_API int WINAPI KPIRemoveFolder(HKPIHOST host, const char* folder)
{
    if (!host || !folder) return KPI_E_ARG;
    std::string path = canonical(folder);
    auto it = std::find(host->folders.begin(), host->folders.end(), path);
    if (it == host->folders.end()) return KPI_E_ARG;
    host->folders.erase(it);
    // Entries do not record which folder they came from, so the list is built again rather than
    // trimmed.
    host->rescan();
    return KPI_OK;
}

// The returned pointers belong to the host and are good only until its entries change through a
// rescan, a load, or adding or removing a folder.
KPI_API const char* WINAPI KPIFilterName(HKPIHOST host, UINT n, const char** category)
{
    if (!host || n >= host->entries.size()) return nullptr;
    if (category) *category = host->entries[n].category.c_str();
    return host->entries[n].name.c_str();
}

// Returns the length without the final zero once copied, or the buffer size needed when buffer is
// null or too small: for a path of 20 characters a size of 20 returns 21, and a size of 21 copies
// it and returns 20.
KPI_API int WINAPI KPIDefaultFolder(char* buffer, int size)
{
    std::string f = defaultFolder();
    if (!buffer || size <= static_cast<int>(f.size())) return static_cast<int>(f.size()) + 1;
    std::memcpy(buffer, f.c_str(), f.size() + 1);
    return static_cast<int>(f.size());
}

// Runs the filter over a copy of image and hands that copy to the caller in result, so image
// itself is not changed. Parameters come from the dialog or the defaults, and on any failure or
// cancel result stays 0.
KPI_API int WINAPI KPIRunFilter(HKPIFILTER filter, HWND owner, short image, const RECT* area, short mask, short* result,
                                const KPICALLBACKS* callbacks)
{
    if (result) *result = 0;
    if (!filter || !result || KBLbpp(image) != 24) return KPI_E_ARG;
    const int w = KBLWidth(image), h = KBLHeight(image);
    // The mask is read at the coordinates of the image, so the two must have the same size.
    if (mask && (KBLWidth(mask) != w || KBLHeight(mask) != h)) return KPI_E_ARG;
    // The area is inclusive, so the last column is w - 1. It is cut to the image first, since
    // FilterInto and CopyArea do not check their bounds; an area that lies wholly outside is
    // refused.
    RECT r = area ? *area : RECT{0, 0, w - 1, h - 1};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, w - 1);
    r.bottom = std::min<LONG>(r.bottom, h - 1);
    if (r.left > r.right || r.top > r.bottom) return KPI_E_ARG;
    std::string definitions;
    // The definitions are read before the dialog opens, so its preview and the final run use the
    // same text even if the file changes in between.
    if (!readFile(filter->entry.file, definitions)) return KPI_E_IO;

    // A person sets the parameters over a real window; a filter without any,
    // or a caller without a window, runs with the defaults.
    const bool dialog = !filter->entry.parameters.empty() && owner && IsWindow(owner);
    // Colours are asked one by one only when no dialog will open, since the dialog has its own
    // button for them.
    std::vector<std::string> values = startValues(filter->entry, owner, callbacks, !dialog);
    if (dialog && !kpi::RunParameterDialog(owner, filter->entry, definitions, image, r, mask, callbacks, values))
        return KPI_CANCELLED;

    KPIPROGRESSPROC progress = callbacks && callbacks->size >= 16 ? callbacks->progress : nullptr;
    if (progress) progress(callbacks->holder, 0, 100);
    short made = KBLCreateImage(w, h, 24);
    if (!made) return KPI_E_FILTER;
    // Starts from the full picture, so pixels outside the area or the mask keep their values.
    // Copying in one block relies on both being 24-bit pictures of the same size.
    std::memcpy(KBLGetBits(made), KBLGetBits(image), static_cast<size_t>(KBLGetScanBytes(image)) * h);
    const int ran = kpi::FilterInto(kpi::CommandLine(filter->entry, values), definitions, image, r, mask, made, r.left,
                                    r.top, callbacks, true);
    if (ran != KPI_OK) {
        KBLDeleteImage(made);
        return ran;
    }
    if (progress) progress(callbacks->holder, 100, 100);
    *result = made;
    return KPI_OK;
}

namespace kpi {

// Joins the values with commas behind the command: a command fx_blur with the values 3 and 1 gives
// "network -1 fx_blur 3,1". The leading part turns off the interpreter's network access before the
// filter starts.
std::string CommandLine(const Entry& e, const std::vector<std::string>& values)
{
    std::string line = "network -1 " + e.command;
    for (size_t i = 0; i < values.size(); ++i) line += (i ? "," : " ") + values[i];
    return line;
}

// For example a"b$c becomes "abc" in quotes. The result has quotes even when the text is empty,
// which the dialog relies on when it strips one character from each end.
std::string QuotedText(const std::string& text)
{
    std::string out = "\"";
    // The cast keeps bytes above 127, such as those of UTF-8 letters, which could count as
    // negative and be dropped as control characters.
    for (char c : text)
        if (c != '"' && c != '\\' && c != '$' && c != '{' && c != '}' && static_cast<unsigned char>(c) >= 32) out += c;
    return out + "\"";
}

// Copies row by row, because the two pictures have different row lengths and heights. The source
// must be 24 bits, at three bytes per pixel. The caller owns the copy; 0 means it could not be
// made.
short CopyArea(short image, const RECT& r)
{
    const int aw = r.right - r.left + 1, ah = r.bottom - r.top + 1, h = KBLHeight(image);
    short copy = KBLCreateImage(aw, ah, 24);
    if (!copy) return 0;
    const BYTE* src = KBLGetBits(image);
    BYTE* dst = KBLGetBits(copy);
    const int scan = KBLGetScanBytes(image), copyScan = KBLGetScanBytes(copy);
    for (int y = 0; y < ah; ++y)
        std::memcpy(dst + static_cast<size_t>(ah - 1 - y) * copyScan,
                    src + static_cast<size_t>(h - 1 - (r.top + y)) * scan + r.left * 3, static_cast<size_t>(aw) * 3);
    return copy;
}

// Turns the area into planes of floats, runs the engine on them, and writes the first resulting
// image back through the mask. The target is touched only after the run has succeeded.
int FilterInto(const std::string& line, const std::string& definitions, short image, const RECT& r, short mask,
               short target, int ox, int oy, const KPICALLBACKS* callbacks, bool pump)
{
    const int h = KBLHeight(image);
    const unsigned aw = static_cast<unsigned>(r.right - r.left + 1), ah = static_cast<unsigned>(r.bottom - r.top + 1);
    // Progress and cancelling work only with pump, and each callback is used only if the structure
    // reports a size that covers it.
    KPIPROGRESSPROC progress = pump && callbacks && callbacks->size >= 16 ? callbacks->progress : nullptr;
    KPICANCELPROC cancelled = pump && callbacks && callbacks->size >= 20 ? callbacks->cancelled : nullptr;
    void* holder = callbacks ? callbacks->holder : nullptr;
    const BYTE* src = KBLGetBits(image);
    const int scan = KBLGetScanBytes(image);
    const size_t plane = static_cast<size_t>(aw) * ah;
    std::vector<float> planes(plane * 3);
    for (unsigned y = 0; y < ah; ++y) {
        const BYTE* row = src + static_cast<size_t>(h - 1 - (r.top + static_cast<LONG>(y))) * scan;
        for (unsigned x = 0; x < aw; ++x) {
            const BYTE* p = row + (r.left + x) * 3;
            size_t i = static_cast<size_t>(y) * aw + x;
            // Pixels are stored blue, green, red, while the engine expects a whole plane of red,
            // then green, then blue.
            planes[i] = p[2];
            planes[plane + i] = p[1];
            planes[2 * plane + i] = p[0];
        }
    }
    const kpi::Engine* engine = LoadEngine();
    if (!engine) return KPI_E_FILTER;
    // The first resulting image, copied out before the engine frees it.
    struct Result {
        unsigned width = 0, height = 0, depth = 0, spectrum = 0;
        std::vector<float> data;
    } result;
    // Captures nothing, so that it can be passed as a plain C function pointer; the place for the
    // result comes in through holder.
    auto keep = [](void* holder, const KPIEngineImage* image) {
        Result& r = *static_cast<Result*>(holder);
        r.width = image->width;
        r.height = image->height;
        r.depth = image->depth;
        r.spectrum = image->spectrum;
        r.data.assign(image->data,
                      image->data + static_cast<size_t>(image->width) * image->height * image->depth * image->spectrum);
    };
    float gmicProgress = -1;
    bool abort = false;
    bool failed = false;
    auto interpret = [&] {
        try {
            failed = engine->run(line.c_str(), definitions.c_str(), planes.data(), aw, ah, &gmicProgress, &abort, keep,
                                 &result) != 0;
        } catch (...) {
            // An exception that left the worker thread would end the whole program, so it is
            // turned into a failure here.
            failed = true;
        }
    };
    if (pump) {
        // The command runs on a worker thread while this one keeps its
        // messages flowing and reports G'MIC's progress (the first half).
        std::atomic<bool> done{false};
        std::thread worker([&] {
            interpret();
            // Set last, so the loop below does not end before the run has finished, whether it
            // worked or failed.
            done = true;
        });
        int reported = 0;
        while (!done) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // The value starts at -1 and is clamped to 0. Halving leaves 50 to 100 for writing the
            // result, so 80 from the engine is reported as 40.
            const int now = static_cast<int>(std::clamp(gmicProgress, 0.0f, 100.0f) / 2);
            // Only a rise is reported, so the caller's bar does not move backwards.
            if (progress && now > reported) progress(holder, reported = now, 100);
            // The interpreter stops at its next check of the flag.
            if (cancelled && !abort && cancelled(holder)) abort = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // After the join no other thread touches result, failed or abort, so they can be read
        // freely below.
        worker.join();
    } else {
        interpret();
    }
    // Tested before failed, so that a run stopped by the user counts as cancelled even if the
    // engine calls it an error.
    if (abort) return KPI_CANCELLED;
    if (failed) return KPI_E_FILTER;
    // Pixels are written back one for one, so a filter that changes the size of the picture is
    // treated as failed.
    if (result.width != aw || result.height != ah || result.spectrum < 1) return KPI_E_FILTER;
    const unsigned channels = result.spectrum;
    // The depth counts too, because all slices of one channel come before the next channel. Only
    // the first slice is used.
    const size_t outPlane = static_cast<size_t>(result.width) * result.height * result.depth;
    const float* outData = result.data.data();

    BYTE* dst = KBLGetBits(target);
    const int th = KBLHeight(target), tscan = KBLGetScanBytes(target);
    // Rounds to the nearest value and holds it between 0 and 255: 99.6 becomes 100.
    auto clamp = [](float v) { return static_cast<BYTE>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5f); };
    for (unsigned y = 0; y < ah; ++y) {
        const int iy = r.top + static_cast<int>(y);
        // r gives the place in the image, for the mask, while ox and oy give the place in the
        // target. The real run uses the same place for both; the preview writes at (0, 0).
        BYTE* row = dst + static_cast<size_t>(th - 1 - (oy + static_cast<int>(y))) * tscan;
        for (unsigned x = 0; x < aw; ++x) {
            const int ix = r.left + static_cast<int>(x);
            if (mask && !masked(mask, ix, iy)) continue;
            size_t i = static_cast<size_t>(y) * aw + x;
            float red = outData[i];
            // A result with fewer than three channels is written as grey from its first one.
            float green = channels >= 3 ? outData[outPlane + i] : red;
            float blue = channels >= 3 ? outData[2 * outPlane + i] : red;
            BYTE* p = row + (ox + static_cast<int>(x)) * 3;
            p[0] = clamp(blue);
            p[1] = clamp(green);
            p[2] = clamp(red);
        }
        // Reports the second half every 64 rows: of 256 rows, row 63 gives 50 + 50 * 63 / 256 =
        // 62.
        if (progress && (y & 63) == 63) progress(holder, static_cast<int>(50 + 50 * y / ah), 100);
    }
    return KPI_OK;
}

} // namespace kpi
