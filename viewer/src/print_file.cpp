// The file a print to a file writes (see print_file.h).
#include "print_file.h"

namespace kpv {

std::string NamedOutputFile(const std::string& driver, const std::string& device)
{
    if (driver != "PDF" || device.empty()) return {};
    // The toolkit's dialog names the file by its path; the PDF entry of the
    // printer list is a name, not a file.
    const bool path = device.find('/') != std::string::npos;
    const bool pdf = device.size() > 4 && (device.compare(device.size() - 4, 4, ".pdf") == 0 ||
                                           device.compare(device.size() - 4, 4, ".PDF") == 0);
    return path || pdf ? device : std::string();
}

} // namespace kpv
