// The folder listing as a text file: name, size, date and picture texts of
// every listed entry, written to a new file of the user's cache folder.
#pragma once

#include <string>
#include <vector>

namespace kme {

struct FileInfoTexts {
    std::string size;    // files only: the digits grouped by commas in string 9153
    std::string picture; // bitmap-library files: the picture's information
    std::string extra;   // the information record's text
    std::string date;    // "d.m.yyyy h:m", a folder's creation time, a file's last write
};
FileInfoTexts MakeFileInfoTexts(const std::string& path);

struct ListingEntry {
    std::string path, name;
    bool folder = false;
};

// A header, an underline and a line per entry (tab-separated, CR LF) in a
// file made exclusively under a new name in the cache folder (0600); its
// path, or "" when nothing was written.
std::string WriteFolderListing(const std::vector<ListingEntry>& entries);

} // namespace kme
