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
#include <unistd.h>

namespace kme {

namespace {

// Keeps favourites as shell link files in one folder and finds free names for new folders. Nothing
// is cached: Favourites lists the folder and loads each link through linkTarget on every call, and
// FavouriteTargets and RemoveFavourite build on that list. A favourite's number is therefore its
// position in the current listing. SaveFavourite uses linkTarget too, to tell whether a name
// already belongs to a link to another folder.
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
    // Each step runs only if the one before succeeded. The comparison is with S_OK itself, so a
    // success code such as S_FALSE also rejects the link, and target is written only when all
    // steps passed.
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

std::vector<Favourite> Favourites()
{
    std::vector<Favourite> found;
    const std::string folder = FavouritesFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* e = ::readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        // Five characters at least: one for the name and four for the extension, so a file called
        // just ".lnk" is passed over.
        if (n < 5 || strcasecmp(e->d_name + n - 4, ".lnk") != 0) continue;
        Favourite f{folder + "/" + e->d_name, {}};
        // A rejected link takes no number, so the numbers of the favourites have no gaps.
        if (linkTarget(f.file, &f.target)) found.push_back(std::move(f));
        // 42094 - 42062 allows 32 entries; one more would run into the command ids that follow.
        if (found.size() >= kFavouriteCommandEnd - kFirstFavouriteCommand) break;
    }
    ::closedir(dir);
    return found;
}

std::vector<std::string> FavouriteTargets()
{
    std::vector<std::string> targets;
    for (Favourite& f : Favourites()) targets.push_back(std::move(f.target));
    return targets;
}

BOOL RemoveFavourite(int n)
{
    // The folder is read afresh, so n means the intended favourite only while the folder still
    // lists the same links in the same order as when n was given out.
    const std::vector<Favourite> all = Favourites();
    if (n < 0 || size_t(n) >= all.size()) return FALSE;
    return ::unlink(all[size_t(n)].file.c_str()) == 0;
}

BOOL SaveFavourite(const std::string& folder, const std::string& name)
{
    // The item's text names the file: no separators, no "." or "..", no
    // control characters.
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return FALSE;
    // Read as unsigned, the bytes of UTF-8 letters are 0x80 and above and pass; as signed values
    // they would be negative and fail the test for control characters.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return FALSE;
    const std::string favourites = FavouritesFolder();
    if (favourites.empty()) return FALSE;
    std::error_code ec;
    // create_directories returns false for a folder that already exists, hence the test before it.
    if (!isDirectory(favourites) && !std::filesystem::create_directories(favourites, ec)) return FALSE;
    IShellLinkA* link = nullptr;
    if (FAILED(KvCreateShellLink(IID_IShellLinkA, reinterpret_cast<void**>(&link))) || !link) return FALSE;
    HRESULT hr = link->SetPath(folder.c_str());
    if (hr == S_OK) hr = link->SetDescription("Shortcut to Foulder");
    IPersistFile* persist = nullptr;
    if (hr == S_OK) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (hr == S_OK && persist) {
        // Another folder's favourite of this name stays: this one takes
        // the first number free. (Links are found without regard to case.)
        const auto bare = [](std::string p) {
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            return p;
        };
        const auto takenByOther = [&](const std::string& stem) {
            DIR* dir = ::opendir(favourites.c_str());
            bool other = false;
            // Ends at once when the folder could not be opened, and stops reading as soon as a
            // link to another folder is found.
            while (const dirent* e = dir && !other ? ::readdir(dir) : nullptr)
                if (strcasecmp(e->d_name, (stem + ".LNK").c_str()) == 0) {
                    std::string target;
                    // A link that cannot be read, or whose folder is gone, counts as another's and
                    // is not overwritten. Trailing slashes are ignored, so /a/b/ and /a/b are the
                    // same folder.
                    other = !linkTarget(favourites + "/" + e->d_name, &target) || bare(target) != bare(folder);
                }
            if (dir) ::closedir(dir);
            return other;
        };
        std::string stem = name;
        // With "Pics" and "Pics (2)" leading elsewhere, the link becomes "Pics (3)". If "Pics (2)"
        // already leads to this folder, the loop stops there and that file is written again.
        for (int n = 2; takenByOther(stem) && n < 10000; ++n) stem = name + " (" + std::to_string(n) + ")";
        BSTR file = kvBstrFromUtf8((favourites + "/" + stem + ".LNK").c_str());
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
        // lstat does not follow symbolic links, so a link whose target is missing still occupies
        // its name.
        return ::lstat((parent + "/" + name).c_str(), &st) == 0;
    };
    std::string name = base;
    for (int n = 1; taken(name) && n < 100000; ++n) name = base + " (" + std::to_string(n) + ")";
    return name;
}

} // namespace kme
