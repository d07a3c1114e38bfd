// Folder records (an id, a path and a display name) and the folder lists the
// browser keeps: the history of recent folders and the target-folder lists.
#pragma once

#include "mfc/afx.h"
#include "mfc/archive.h"

#include <deque>
#include <string>

namespace kme {

class FolderRecord : public CObject {
    DECLARE_DYNCREATE(FolderRecord)
public:
    // Path: the home folder (the system folder of the path rules); name "blank".
    FolderRecord();
    // The path unchanged; the display name is the path for a root ("/" or a
    // mount point), else the last element without a trailing slash.
    explicit FolderRecord(const std::string& path);
    FolderRecord(const FolderRecord& other);
    FolderRecord& operator=(const FolderRecord& other);

    // The id, the path and the name, each length-prefixed.
    void Serialize(CArchive& ar);

    int m_id = 0;
    std::string m_path;
    std::string m_name;
};

// The display name of a folder record for a path.
std::string FolderDisplayName(const std::string& path);

using FolderList = std::deque<FolderRecord>;

// The program's folder history: the visited folders newest first, the id of
// the current entry (-1 before the first), and whether a history step is
// being carried out (the folder it selects makes no new entry).
struct FolderHistory {
    FolderList entries;
    int currentId = -1;
    BOOL navigating = FALSE;
};

// The first record with the id, or null.
FolderRecord* FindFolderById(FolderList& list, int id);
// The first record whose path equals the text ignoring case, or null.
FolderRecord* FindFolderByPath(FolderList& list, const std::string& path);
// Removes all records after the first n.
void TruncateFolderList(FolderList& list, size_t n);
// Up to 20 paths under "folder1" .. "folder20" of a settings section: the
// list is emptied first, empty values are skipped.
void LoadFolderList(FolderList& list, const char* section);
// The first 20 records' paths.
void SaveFolderList(const FolderList& list, const char* section);

} // namespace kme
