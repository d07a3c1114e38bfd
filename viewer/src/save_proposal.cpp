// What the Save As dialog proposes (see save_proposal.h).
#include "save_proposal.h"

#include "kbl32c.h"

#include <algorithm>

namespace kpv {

namespace {

// Cuts the path at its last slash and the name at its last dot, so "/pics/a.tar.gz" gives the
// folder "/pics" and the name "a.tar". A path without a slash is all name and leaves the folder
// empty.
void splitPath(const std::string& path, SaveProposal& p)
{
    const size_t slash = path.find_last_of('/');
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = p.name.find_last_of('.');
    // A dot at position 0 starts a hidden file's name, not an extension, so ".scan" stays whole.
    if (dot != std::string::npos && dot > 0) p.name.resize(dot);
}

} // namespace

SaveProposal ProposeSave(const std::string& currentFile, int currentCode, const std::string& lastName, int lastFilter,
                         const std::vector<int>& typeCodes)
{
    SaveProposal p;
    if (currentFile.empty()) {
        splitPath(lastName, p);
        p.filter = lastFilter > 0 ? lastFilter : 1;
        return p;
    }
    splitPath(currentFile, p);
    auto it = std::find(typeCodes.begin(), typeCodes.end(), currentCode);
    // A progressive JPEG, where the list has no entry of its own, as a JPEG.
    if (it == typeCodes.end() && currentCode == KBL_FORMAT_JPEG_PROGRESSIVE)
        it = std::find(typeCodes.begin(), typeCodes.end(), KBL_FORMAT_JPEG);
    // A type that cannot be written: the last one chosen.
    p.filter = it != typeCodes.end() ? int(it - typeCodes.begin()) + 1 : (lastFilter > 0 ? lastFilter : 1);
    return p;
}

std::vector<int> SaveTypeCodes()
{
    std::vector<int> codes;
    const int n = KBLCountExportFormats();
    for (int i = 0; i < n; ++i) {
        KBLFORMAT f{};
        if (KBLEnumerateExportFormats(i, &f)) codes.push_back(f.code);
    }
    return codes;
}

std::string WithTypeExtension(const std::string& path, int filter)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts as an extension only when it lies beyond the first character after the last
    // slash. "/a.b/pic" has its dot in the folder and "/a/.pic" starts with it, so both get the
    // type's extension, while "/a/pic.x" comes back unchanged.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path;
    KBLFORMAT f{};
    if (filter < 1 || !KBLEnumerateExportFormats(filter - 1, &f)) return path;
    // Terminates the array whatever the library wrote, so the append cannot run past it.
    f.ext[sizeof f.ext - 1] = 0;
    return path + f.ext;
}

} // namespace kpv
