// Folder records and lists (see folder_records.h).
#include "common/folder_records.h"

#include "gifanim/app_shell.h"
#include "win/shell_namespace.h"

#include <atomic>
#include <cstdio>
#include <strings.h>

namespace kme {

namespace {

// Gives folder records their ids and names, stores them in archives and keeps lists of them in the
// settings. New records draw ids from this counter, which is atomic so that two threads cannot get
// the same one. Settings hold paths only, so LoadFolderList builds records with fresh ids and
// names, while Serialize carries all three fields.
std::atomic<int> g_nextFolderId{0};

void writeText(CArchive& ar, const std::string& text)
{
    const UINT n = UINT(text.size());
    ar.Write(&n, sizeof n);
    ar.Write(text.data(), n);
}

bool readText(CArchive& ar, std::string& text)
{
    UINT n = 0;
    // The length is checked before the resize, so a damaged archive cannot ask for more than 65536
    // bytes.
    if (ar.Read(&n, sizeof n) != sizeof n || n > 0x10000) return false;
    text.resize(n);
    return ar.Read(text.data(), n) == n;
}

} // namespace

IMPLEMENT_DYNCREATE(FolderRecord, CObject)

FolderRecord::FolderRecord() : m_id(g_nextFolderId++), m_path(kvShellSystemFolder()), m_name("blank") {}

FolderRecord::FolderRecord(const std::string& path)
    : m_id(g_nextFolderId++), m_path(path), m_name(FolderDisplayName(path))
{}

// A copy keeps the id and draws no new one, so FindFolderById still finds a record after it was
// copied into a list.
FolderRecord::FolderRecord(const FolderRecord& other)
    : CObject(other), m_id(other.m_id), m_path(other.m_path), m_name(other.m_name)
{}

FolderRecord& FolderRecord::operator=(const FolderRecord& other)
{
    m_id = other.m_id;
    m_path = other.m_path;
    m_name = other.m_name;
    return *this;
}

void FolderRecord::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.Write(&m_id, sizeof m_id);
        writeText(ar, m_path);
        writeText(ar, m_name);
        return;
    }
    // Everything is read into locals first; an archive that ends early leaves the record as it
    // was.
    int id = 0;
    std::string path, name;
    if (ar.Read(&id, sizeof id) != sizeof id || !readText(ar, path) || !readText(ar, name)) return;
    m_id = id;
    m_path = path;
    m_name = name;
}

std::string FolderDisplayName(const std::string& path)
{
    if (path.empty() || kvShellIsRootPath(path.c_str())) return path;
    std::string p = path;
    // Without this "/home/me/" would give an empty name instead of "me". Only one trailing slash
    // is taken off.
    if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t slash = p.find_last_of("/\\");
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

FolderRecord* FindFolderById(FolderList& list, int id)
{
    for (FolderRecord& r : list)
        if (r.m_id == id) return &r;
    return nullptr;
}

FolderRecord* FindFolderByPath(FolderList& list, const std::string& path)
{
    for (FolderRecord& r : list)
        if (strcasecmp(r.m_path.c_str(), path.c_str()) == 0) return &r;
    return nullptr;
}

void TruncateFolderList(FolderList& list, size_t n)
{
    // resize would also lengthen a shorter list, filling it with "blank" records; the test
    // prevents that.
    if (list.size() > n) list.resize(n);
}

void LoadFolderList(FolderList& list, const char* section)
{
    list.clear();
    for (int i = 1; i <= 20; ++i) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "folder%d", i);
        const std::string path = kgs::LoadAppRegString(section, entry, "");
        // Gaps close up: with folder2 empty, the path of folder3 becomes the second record.
        if (!path.empty()) list.emplace_back(path);
    }
}

void SaveFolderList(const FolderList& list, const char* section)
{
    int i = 1;
    for (const FolderRecord& r : list) {
        if (i > 20) break;
        char entry[16];
        std::snprintf(entry, sizeof entry, "folder%d", i++);
        kgs::SaveAppRegString(section, entry, r.m_path.c_str());
    }
}

} // namespace kme
