// Favourites and new folder names (see favourites.h).
#include "common/favourites.h"

#include "res/resource.h"

#include "mfc/afx.h"
#include "win/shell_link.h"
#include "win/storage.h"

#include <dirent.h>
#include <filesystem>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace kme {

namespace {

CString loaded(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id)) text = fallback;
    return text;
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The link's folder when it loads and its folder exists.
bool linkTarget(const std::string& file, std::string* target)
{
    IShellLinkA* link = nullptr;
    if (FAILED(KvCreateShellLink(IID_IShellLinkA, reinterpret_cast<void**>(&link))) || !link) return false;
    IPersistFile* persist = nullptr;
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) && persist;
    if (ok) {
        BSTR name = kvBstrFromUtf8(file.c_str());
        ok = name && SUCCEEDED(persist->Load(name, STGM_READ));
        SysFreeString(name);
        persist->Release();
    }
    char path[MAX_PATH] = {};
    ok = ok && link->Resolve(nullptr, SLR_NO_UI) == S_OK &&
         link->GetPath(path, MAX_PATH, nullptr, SLGP_UNCPRIORITY) == S_OK && isDirectory(path);
    link->Release();
    if (ok) *target = path;
    return ok;
}

} // namespace

std::string FavouritesFolder()
{
    const std::string base = kvShellFavoritesFolder();
    if (base.empty()) return {};
    const std::string sub = loaded(IDS_FAVOURITES_FOLDER, "Kavren Media Explorer").str();
    return base + (base.back() == '/' ? "" : "/") + sub;
}

std::vector<std::string> FavouriteTargets()
{
    std::vector<std::string> targets;
    const std::string folder = FavouritesFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir) return targets;
    while (const dirent* e = ::readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        if (n < 5 || strcasecmp(e->d_name + n - 4, ".lnk") != 0) continue;
        std::string target;
        if (linkTarget(folder + "/" + e->d_name, &target)) targets.push_back(target);
        if (targets.size() >= kFavouriteCommandEnd - kFirstFavouriteCommand) break;
    }
    ::closedir(dir);
    return targets;
}

BOOL SaveFavourite(const std::string& folder, const std::string& name)
{
    // The item's text names the file: no separators, no "." or "..", no
    // control characters.
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return FALSE;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return FALSE;
    const std::string favourites = FavouritesFolder();
    if (favourites.empty()) return FALSE;
    std::error_code ec;
    if (!isDirectory(favourites) && !std::filesystem::create_directories(favourites, ec)) return FALSE;
    IShellLinkA* link = nullptr;
    if (FAILED(KvCreateShellLink(IID_IShellLinkA, reinterpret_cast<void**>(&link))) || !link) return FALSE;
    HRESULT hr = link->SetPath(folder.c_str());
    if (hr == S_OK) hr = link->SetDescription("Shortcut to Foulder");
    IPersistFile* persist = nullptr;
    if (hr == S_OK) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (hr == S_OK && persist) {
        BSTR file = kvBstrFromUtf8((favourites + "/" + name + ".LNK").c_str());
        hr = file ? persist->Save(file, TRUE) : E_OUTOFMEMORY;
        SysFreeString(file);
        persist->Release();
    }
    link->Release();
    return hr == S_OK;
}

std::string UniqueFolderName(const std::string& parent, const std::string& base)
{
    const auto taken = [&](const std::string& name) {
        struct stat st {};
        return ::lstat((parent + "/" + name).c_str(), &st) == 0;
    };
    std::string name = base;
    for (int n = 1; taken(name) && n < 100000; ++n) name = base + " (" + std::to_string(n) + ")";
    return name;
}

} // namespace kme
