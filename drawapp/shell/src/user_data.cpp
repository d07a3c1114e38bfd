// The user data folder: found or made at start-up, moved on request, asked
// for the paths of its parts; and its new-document parameter file.
#include "shell/draw_helpers.h"
#include "shell/preferences.h"

#include "kmf/records/document.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "mfc/atomic_file.h"
#include "win/errors.h"
#include "win/file.h"
#include "win/user.h"
#include "win/xdg.h"

#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <filesystem>

namespace {

constexpr UINT kInvalidFolderMessage = 2322;
constexpr UINT kCopySettingsQuestion = 2321;
// Fourteen characters without a terminator, so it is written and compared by its size and not as a
// C string.
const char kNewDocMagic[14] = {'M', 'o', '4', 'N', 'e', 'w', 'D', 'o', 'c', 'P', 'a', 'r', 'a', 'm'};
// The file is 14 bytes of magic, 16 of unit and 8 of page size, with nothing between them.
constexpr size_t kNewDocSize = sizeof kNewDocMagic + 16 + 8;
static_assert(kNewDocSize == 38);

void noReload() {}
// Stands in while no reloaders are set, so SetUserDataPath can call both functions without testing
// for null.
const UserDataReloaders kNoReloaders{sizeof(UserDataReloaders), noReload, noReload};
UserDataReloaders g_reloaders = kNoReloaders;

// Indexed by the USERDATA_ kinds, so the order here must follow theirs. The empty first entry
// gives the folder itself, and the folder entries end in a slash.
const char* const kParts[] = {"", "Presets/", "Templates/", "Arrows/", "MoPlugIns.ini", "NewDoc.prm"};

// Plain concatenation: the folder must already end in a slash, as "/d/" with the arrows kind gives
// "/d/Arrows/". The kind is not checked here; callers keep it in range.
std::string pathOf(const CString& folder, int kind)
{
    return std::string(static_cast<const char*>(folder)) + kParts[kind];
}

// A folder that cannot be written: read-only file systems and refused
// permissions count as the write protection they stand for.
bool writeProtected(DWORD error)
{
    // Other errors give false, among them that of a folder already there, so LoadUserDataPath
    // carries on past them.
    return error == ERROR_WRITE_PROTECT || error == ERROR_ACCESS_DENIED;
}

// 0, or the error of making the folder (ERROR_ALREADY_EXISTS when it is there).
DWORD makeFolder(const std::string& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) ? 0 : GetLastError();
}

// The default: $XDG_DATA_HOME/kavren/<program>UserData/ (~/.local/share when unset).
std::string defaultFolder()
{
    const std::string base = kvXdgDataHome();
    if (base.empty()) return {};
    std::string program = KmfGetAppModuleName() ? KmfGetAppModuleName() : "";
    // Cuts the module name at its last dot, so "draw.exe" gives "draw".
    if (auto dot = program.rfind('.'); dot != std::string::npos) program.resize(dot);
    // An empty result tells LoadUserDataPath that there is no default to use.
    if (program.empty()) return {};
    return base + "/kavren/" + program + "UserData/";
}

} // namespace

void SetUserDataReloaders(const UserDataReloaders* reloaders)
{
    // A table is taken whole or not at all: null, a short cbSize or one missing function brings
    // back the functions that do nothing. The table is copied, so the caller's need not outlive
    // the call.
    g_reloaders = reloaders && reloaders->cbSize >= sizeof(UserDataReloaders) && reloaders->ReloadArrows &&
                          reloaders->ReloadPresets
                      ? *reloaders
                      : kNoReloaders;
}

// Uses the stored path when there is one and the default otherwise, making the parts that are
// missing. When a folder is refused it returns FALSE but leaves the path in prefs. A default path
// is not written to the registry here.
BOOL LoadUserDataPath(CAppPreferences& prefs)
{
    CKString stored = LoadRegString("Preferences", "UserDataPath", "", 0);
    prefs.m_strUserDataPath = static_cast<const char*>(stored);
    if (!prefs.m_strUserDataPath.IsEmpty()) {
        for (int kind = USERDATA_FOLDER; kind <= USERDATA_ARROWS; ++kind) {
            const std::string path = pathOf(prefs.m_strUserDataPath, kind);
            // The test is for equality, so a folder with further attribute bits goes on to
            // makeFolder. That reports it as already there, which is not write protection, and the
            // loop continues.
            if (GetFileAttributesA(path.c_str()) == FILE_ATTRIBUTE_DIRECTORY) continue;
            if (writeProtected(makeFolder(path))) {
                AfxMessageBox(kInvalidFolderMessage, MB_ICONWARNING);
                // Leaving at the first refusal keeps it to one message, though the other parts
                // would be refused too.
                return FALSE;
            }
        }
        return TRUE;
    }
    const std::string folder = defaultFolder();
    if (folder.empty()) return FALSE;
    prefs.m_strUserDataPath = folder.c_str();
    // The folders above it too: a new user has none of them yet.
    std::error_code ec;
    // The first parent_path only drops the trailing slash and the second drops the folder's own
    // name: "/b/kavren/drawUserData/" gives "/b/kavren". A failure lands in ec instead of
    // throwing, and makeFolder then meets the consequence.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path().parent_path(), ec);
    if (writeProtected(makeFolder(folder))) {
        AfxMessageBox(kInvalidFolderMessage, MB_ICONWARNING);
        return FALSE;
    }
    for (int kind = USERDATA_PRESETS; kind <= USERDATA_ARROWS; ++kind)
        makeFolder(pathOf(prefs.m_strUserDataPath, kind));
    return TRUE;
}

// Makes the new folder and its parts, offers to copy the old contents, then has arrows and presets
// read again. The new path goes into prefs first and is put back if the folder cannot be made.
BOOL SetUserDataPath(CAppPreferences& prefs, const char* folder)
{
    if (!folder || !*folder) return FALSE;
    const CString old = prefs.m_strUserDataPath;
    prefs.m_strUserDataPath = folder;
    // Stricter than loading: an error other than "already exists" refuses the move, so a missing
    // parent folder does as well.
    if (DWORD error = makeFolder(pathOf(prefs.m_strUserDataPath, USERDATA_FOLDER));
        error && error != ERROR_ALREADY_EXISTS) {
        AfxMessageBox(kInvalidFolderMessage, MB_ICONWARNING);
        prefs.m_strUserDataPath = old;
        return FALSE;
    }
    for (int kind = USERDATA_PRESETS; kind <= USERDATA_ARROWS; ++kind)
        makeFolder(pathOf(prefs.m_strUserDataPath, kind));
    // Asked only when there was a folder to copy from, and after the new parts are made, so that
    // the copies have somewhere to go.
    if (!old.IsEmpty() && AfxMessageBox(kCopySettingsQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        for (int kind = USERDATA_PRESETS; kind <= USERDATA_ARROWS; ++kind)
            CopyFolderFiles(pathOf(old, kind).c_str(), pathOf(prefs.m_strUserDataPath, kind).c_str());
        // These two are single files the user may not have, so each is looked for first. FALSE
        // lets the copy replace a file already in the new folder.
        for (int kind : {USERDATA_PLUGINS, USERDATA_NEWDOC}) {
            const std::string from = pathOf(old, kind);
            if (GetFileAttributesA(from.c_str()) != INVALID_FILE_ATTRIBUTES)
                CopyFileA(from.c_str(), pathOf(prefs.m_strUserDataPath, kind).c_str(), FALSE);
        }
    }
    // Runs after the copying so that the reloaders find the copied files, and runs on a "no" as
    // well because the path has changed either way.
    g_reloaders.ReloadArrows();
    g_reloaders.ReloadPresets();
    return TRUE;
}

// The size counts the terminator: "/d/Arrows/" has 10 characters and needs 11. On FALSE the buffer
// is left untouched.
BOOL UserDataGetPath(const CAppPreferences& prefs, int kind, char* buffer, UINT size)
{
    if (!buffer || kind < USERDATA_FOLDER || kind > USERDATA_NEWDOC) return FALSE;
    const std::string path = pathOf(prefs.m_strUserDataPath, kind);
    if (size < path.size() + 1) return FALSE;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return TRUE;
}

// The caller's arrays are written only after the length, magic and page checks have passed, so a
// refused file leaves them as they were.
BOOL LoadNewDocParams(const CAppPreferences& prefs, BYTE unit[16], BYTE size[8])
{
    std::ifstream in(pathOf(prefs.m_strUserDataPath, USERDATA_NEWDOC), std::ios::binary);
    char bytes[kNewDocSize];
    // A file shorter than 38 bytes fails the read; bytes beyond the 38th are not looked at.
    if (!in || !in.read(bytes, sizeof bytes)) return FALSE;
    if (std::memcmp(bytes, kNewDocMagic, sizeof kNewDocMagic) != 0) return FALSE;
    // The page must fit the larger of the desks a document lays its page
    // on: the page is centred on it, and a size from a damaged file must
    // not make that arithmetic overflow.
    LONG page[2];
    // The page size starts at byte 30, which need not be aligned for a LONG, so it is copied out
    // and not read through a cast pointer.
    std::memcpy(page, bytes + sizeof kNewDocMagic + 16, sizeof page);
    if (page[0] <= 0 || page[1] <= 0 || page[0] > 10 * kDeskWidth || page[1] > 10 * kDeskHeight) return FALSE;
    std::memcpy(unit, bytes + sizeof kNewDocMagic, 16);
    std::memcpy(size, bytes + sizeof kNewDocMagic + 16, 8);
    return TRUE;
}

BOOL SaveNewDocParams(const CAppPreferences& prefs, const BYTE unit[16], const BYTE size[8])
{
    CAtomicFile file;
    // The fields below go out in the order LoadNewDocParams cuts them: magic at 0, unit at 14,
    // page size at 30. A Commit result of 0 means success.
    if (!file.Open(pathOf(prefs.m_strUserDataPath, USERDATA_NEWDOC))) return FALSE;
    file.Write(kNewDocMagic, sizeof kNewDocMagic);
    file.Write(unit, 16);
    file.Write(size, 8);
    return file.Commit() == 0;
}
