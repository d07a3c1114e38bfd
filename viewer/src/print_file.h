// The file a print to a file writes: the one named in the print dialog when
// it named one, so that the person is asked once.
#pragma once

#include <string>

namespace kpv {

// The output file the print dialog's destination names (its driver and
// device), or empty when the destination is a file not named yet.
std::string NamedOutputFile(const std::string& driver, const std::string& device);

} // namespace kpv
