// The PDF file a contact sheet job proposes: the program's name for it in
// the folder a sheet was last printed into.
#pragma once

#include <string>

namespace kmeprint {

// The proposal: name alone when no folder was used yet.
std::string PrintFileProposal(const std::string& lastFolder, const std::string& name);
// The folder of a file printed into, to propose the next time; empty for a
// bare name.
std::string PrintFileFolder(const std::string& path);

} // namespace kmeprint
