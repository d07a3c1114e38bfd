// The PDF file a contact sheet job proposes (see print_file.h).
#include "print_file.h"

namespace kmeprint {

std::string PrintFileProposal(const std::string& lastFolder, const std::string& name)
{
    if (lastFolder.empty()) return name;
    return lastFolder.back() == '/' ? lastFolder + name : lastFolder + "/" + name;
}

std::string PrintFileFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace kmeprint
