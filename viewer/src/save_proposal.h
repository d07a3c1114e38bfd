// What the Save As dialog proposes: the open picture's own folder, name and
// type; the last choices only for a picture without a file (a pasted one).
#pragma once

#include <string>
#include <vector>

namespace kpv {

struct SaveProposal {
    std::string folder;
    std::string name; // without its extension: the chosen type adds it
    int filter = 1;   // 1-based index into the dialog's list of types
};

// currentFile: the picture's path, empty when it has none; currentCode: its
// format code; lastName: the path saved last (the settings'); typeCodes: the
// format codes of the dialog's types in their order.
SaveProposal ProposeSave(const std::string& currentFile, int currentCode, const std::string& lastName, int lastFilter,
                         const std::vector<int>& typeCodes);

// The format codes of the picture types the save dialog lists, in order.
std::vector<int> SaveTypeCodes();

// The path given in the dialog with the usual extension of the type chosen
// (1-based filter) when its name has none.
std::string WithTypeExtension(const std::string& path, int filter);

} // namespace kpv
