// The arrow heads: the core's built-in ones, then the user's pen style files
// "arrow<n>.kms" in the arrows folder.
#include "shell/app_lists.h"

#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_flatten.h"
#include "win/debug.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Keeps one linked list of arrow heads, the built-in ones first and those read from the user's
// folder after them. LoadArrows rebuilds it, SaveArrows writes only the nodes from
// g_nBuiltInArrows on, and GetArrow and FindArrow work with zero-based positions in it. The list
// owns its curves, so FreeArrows deletes them before it drops the nodes. Folder and file access
// goes through the callbacks in g_services, so SetArrowFileServices has to run before LoadArrows
// if user arrows are to appear.
LinkList<ArrowEntry> g_Arrows;
int g_nArrows = 0;
int g_nBuiltInArrows = 0;

namespace {

// Until the program installs the real services: no folder, so no user arrows.
BOOL noFolder(char*, UINT)
{
    OutputDebugStringA("drawing application: no arrows folder service; user arrows are neither read nor written\n");
    return FALSE;
}
BOOL noRead(const char*, tagFMEGAPPLINE**, float*)
{
    return FALSE;
}
BOOL noWrite(const char*, const CLineValue&)
{
    return FALSE;
}
// Every callback here is filled in, so the code can call through g_services without testing for
// null.
const ArrowFileServices kMissing{sizeof(ArrowFileServices), noFolder, noRead, noWrite};
ArrowFileServices g_services = kMissing;

// The number n of "arrow<n>.kms" (case as the files were written), or -1.
long arrowNumber(const std::string& name)
{
    // Ten characters is the shortest match: five of "arrow", one digit and four of ".kms".
    if (name.size() < 10 || name.compare(0, 5, "arrow") != 0 || name.compare(name.size() - 4, 4, ".kms") != 0)
        return -1;
    // The nine fixed characters come off the length: "arrow12.kms" has 11, which leaves the two
    // digits "12".
    const std::string digits = name.substr(5, name.size() - 9);
    // At most nine digits, so the largest value, 999999999, still fits a 32-bit long and strtol
    // cannot overflow.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

struct ArrowFile {
    long number;
    std::string name;
};

// The folder's arrow files, by number.
std::vector<ArrowFile> arrowFiles(const std::string& folder)
{
    std::vector<ArrowFile> files;
    std::error_code ec;
    // The error_code forms make a missing or unreadable folder end the loop, which then yields an
    // empty list.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        // symlink_status does not follow links, so a link to a regular file is passed over too.
        if (it->symlink_status(sec).type() != std::filesystem::file_type::regular) continue;
        std::string name = it->path().filename().string();
        if (long n = arrowNumber(name); n >= 0) files.push_back({n, std::move(name)});
    }
    // Compared as numbers, so arrow2 comes before arrow10, which a sort by name would reverse.
    std::sort(files.begin(), files.end(), [](const ArrowFile& a, const ArrowFile& b) { return a.number < b.number; });
    return files;
}

bool arrowsFolder(std::string* out)
{
    char buffer[4096] = {};
    // An empty path counts as no folder; this also guarantees the last character that back() reads
    // below.
    if (!g_services.GetArrowsFolder(buffer, sizeof buffer) || !buffer[0]) return false;
    out->assign(buffer);
    std::replace(out->begin(), out->end(), '\\', '/');
    // Callers append a bare file name, so the path has to end in a slash.
    if (out->back() != '/') out->push_back('/');
    return true;
}

// Hands the curve over to the list: from here on FreeArrows deletes it, and the caller must not.
void appendArrow(tagFMEGAPPLINE* curve, float width)
{
    ArrowEntry e;
    e.curve = curve;
    e.width = width;
    LinkListAppend(g_Arrows, e);
    ++g_nArrows;
}

} // namespace

void SetArrowFileServices(const ArrowFileServices* services)
{
    // The table is copied, so the caller's need not outlive the call. A null, too small or
    // incomplete one puts kMissing back.
    g_services = services && services->cbSize >= sizeof(ArrowFileServices) && services->GetArrowsFolder &&
                         services->ReadPenArrow && services->WritePenStyleFile
                     ? *services
                     : kMissing;
}

void LoadArrows()
{
    FreeArrows();
    // The first call is made only for the number it leaves in count; if that stays -1, the loop
    // below does not run.
    int count = -1;
    CreateDefaultArrows(count, nullptr);
    for (int i = 0; i < count; ++i) {
        // CreateDefaultArrows can write to its first argument, so it gets a copy and the loop
        // counter stays intact.
        int n = i;
        float inset = 0;
        if (tagFMEGAPPLINE* curve = CreateDefaultArrows(n, &inset)) appendArrow(curve, inset);
    }
    // Taken before the folder is looked up, so the boundary is right even when the function
    // returns early. It counts the curves actually made, which can be fewer than count.
    g_nBuiltInArrows = g_nArrows;
    std::string folder;
    if (!arrowsFolder(&folder)) return;
    // By number, not in the order the file system lists them.
    for (const ArrowFile& f : arrowFiles(folder)) {
        tagFMEGAPPLINE* curve = nullptr;
        float width = 0;
        if (g_services.ReadPenArrow((folder + f.name).c_str(), &curve, &width) && curve) appendArrow(curve, width);
    }
}

BOOL SaveArrows()
{
    std::string folder;
    if (!arrowsFolder(&folder)) return FALSE;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Listed before anything is written, to know which older files may be left over. With files 0,
    // 1, 2 and 5 and two user arrows, 0 and 1 are written and 2 and 5 go at the end.
    const std::vector<ArrowFile> before = arrowFiles(folder);
    int written = 0;
    BOOL ok = TRUE;
    // Each file written beside and renamed over its place: a failed write loses no arrow.
    for (LinkNode<ArrowEntry>* n = LinkListAt(g_Arrows, g_nBuiltInArrows); n; n = n->next) {
        CLineValue value;
        // SetArrows duplicates the curve, so the list keeps its own and value deletes the copy at
        // the end of each pass.
        value.SetArrows(n->payload.curve, n->payload.width, nullptr, 0);
        char name[32];
        // Numbers run from 0 without gaps, whatever numbers the files had when they were loaded.
        std::snprintf(name, sizeof name, "arrow%i.kms", written);
        const std::string path = folder + name, temporary = path + ".new";
        if (!g_services.WritePenStyleFile(temporary.c_str(), value) ||
            std::rename(temporary.c_str(), path.c_str()) != 0) {
            // Drops the half-done file and stops; ok being FALSE also keeps the older files from
            // being removed below.
            std::remove(temporary.c_str());
            ok = FALSE;
            break;
        }
        ++written;
    }
    // Only when every arrow is in place: the arrow files past the new ones go.
    if (ok)
        for (const ArrowFile& f : before)
            if (f.number >= written) std::remove((folder + f.name).c_str());
    return ok;
}

void FreeArrows()
{
    for (LinkNode<ArrowEntry>* n = g_Arrows.head; n; n = n->next)
        if (n->payload.curve) Delete(n->payload.curve);
    LinkListFree(g_Arrows);
    g_nArrows = g_nBuiltInArrows = 0;
}

void GetArrow(int index, ArrowEntry* entry)
{
    // On a bad index *entry stays as it was, so a caller that must tell the cases apart should
    // preset it.
    if (!entry || index >= g_nArrows) return;
    if (LinkNode<ArrowEntry>* n = LinkListAt(g_Arrows, index)) *entry = n->payload;
}

// Returns the position of the first match, or -1. The widths must be exactly equal as floats, so a
// rounded width does not match.
int FindArrow(const tagFMEGAPPLINE* curve, float width)
{
    if (!curve) return -1;
    int i = 0;
    for (LinkNode<ArrowEntry>* n = g_Arrows.head; n; n = n->next, ++i)
        if (n->payload.curve && n->payload.width == width && ComparePPLines(n->payload.curve, curve, 0.0f)) return i;
    return -1;
}

void CenterArrow(tagFMEGAPPLINE* curve)
{
    if (!curve) return;
    ModifyArrow(curve, ARROW_MIRROR_HORIZONTAL);
    tagFRECT box{};
    GetFMPPLineBoundRect(curve, &box, 0);
    // The target box is the measured one reflected about x = 0: a box from 2 to 10 becomes -10 to
    // -2, with top and bottom unchanged.
    ModifyArrow(curve, tagFRECT{-box.right, box.top, -box.left, box.bottom});
}
