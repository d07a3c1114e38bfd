// The shell namespace's folders over the file system (see shell_namespace.h).
#include "context_menu.h"
#include "item_ids.h"

#include "win/com.h"
#include "win/com_object.h"
#include "win/shell_files.h"
#include "win/shell_link.h"
#include "win/shell_menu.h"
#include "win/shell_namespace.h"
#include "win/xdg.h"

#include <QDir>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvsh {

namespace {

// Says what a Folder stands for. Only the path kind carries a file system path; the other three
// are built with an empty one.
enum class FolderKind { desktop, computer, network, path };

std::string homeFolder()
{
    return QDir::homePath().toStdString();
}

// Follows symbolic links, so a link to a folder counts as one. An empty path or a failed stat
// gives false.
bool isDirectory(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that holds a visible sub-folder; one that cannot be read may hold
// some (its expansion then finds out).
bool hasSubFolder(const std::string& path)
{
    DIR* d = ::opendir(path.c_str());
    if (!d) return errno == EACCES;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        // The type from readdir saves a stat per entry. Only links and entries whose type the file
        // system does not report need the slower check below.
        if (e->d_type == DT_DIR) {
            found = true;
            break;
        }
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            if (isDirectory(JoinPath(path, e->d_name))) {
                found = true;
                break;
            }
        }
    }
    ::closedir(d);
    return found;
}

// Gives "" when the desktop folder is missing or is the home folder itself. In the latter case the
// home folder's contents would otherwise appear at the top level beside the home item.
std::string desktopFolder()
{
    const std::string d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    return d != homeFolder() && isDirectory(d) ? d : std::string();
}

// Enumerates a list of ids fixed at creation; later changes in the folder do not show. It owns the
// ids and frees them in its destructor, so Next hands out copies that the caller must free.
class ItemEnum final : public KvComObject<ItemEnum, KvIids<IEnumIDList, IID_IEnumIDList>> {
public:
    explicit ItemEnum(std::vector<LPITEMIDLIST> items) : m_items(std::move(items)) {}
    ~ItemEnum() override
    {
        for (LPITEMIDLIST p : m_items) CoTaskMemFree(p);
    }
    STDMETHODIMP Next(ULONG celt, LPITEMIDLIST* rgelt, ULONG* fetched) override
    {
        if (!rgelt) return E_POINTER;
        ULONG n = 0;
        // Stops at the end of the list or when a copy fails. Asking for 5 with 3 left fills 3
        // slots, sets fetched to 3 and returns S_FALSE.
        while (n < celt && m_at < m_items.size()) {
            rgelt[n] = ILClone(m_items[m_at++]);
            if (!rgelt[n]) break;
            ++n;
        }
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG celt) override
    {
        // Clamped to the end of the list, so the position never passes m_items.size().
        m_at = std::min(m_items.size(), m_at + celt);
        return m_at < m_items.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumIDList** out) override
    {
        if (!out) return E_POINTER;
        std::vector<LPITEMIDLIST> copy;
        for (LPITEMIDLIST p : m_items) copy.push_back(ILClone(p));
        auto* e = new ItemEnum(std::move(copy));
        // The copy goes on from the same position, and from there on the two move independently.
        e->m_at = m_at;
        return e->QueryInterface(IID_IEnumIDList, reinterpret_cast<void**>(out));
    }

private:
    std::vector<LPITEMIDLIST> m_items;
    size_t m_at = 0;
};

// One class serves all the folders: m_kind and m_path decide what it lists and how it reads an id.
// Ids come in two main forms. A rooted item holds a full path and means the same in any folder,
// while an element holds a bare name and can be resolved only against a path folder.
class Folder final : public KvComObject<Folder, KvIids<IShellFolder, IID_IShellFolder>> {
public:
    Folder(FolderKind kind, std::string path) : m_kind(kind), m_path(std::move(path)) {}

    STDMETHODIMP ParseDisplayName(HWND, void*, LPSTR name, ULONG* eaten, LPITEMIDLIST* out, ULONG* attributes) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!name || !*name) return E_INVALIDARG;
        std::string path = name;
        // Windows callers may pass backslashes; every one is turned into a slash before the path
        // is looked at.
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path[0] != '/') {
            // Only a path folder has a base for a relative name. The desktop, computer and network
            // folders accept absolute paths alone.
            if (m_kind != FolderKind::path) return E_INVALIDARG;
            path = JoinPath(m_path, path);
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *out = MakeRooted(path);
        if (eaten) *eaten = ULONG(std::strlen(name));
        // On entry the caller's value names the attributes it asks about; the mask leaves the ones
        // that hold.
        if (attributes && *out) *attributes &= attributesOf(*out);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP EnumObjects(HWND, DWORD flags, IEnumIDList** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        std::vector<LPITEMIDLIST> items;
        const bool folders = flags & SHCONTF_FOLDERS, files = flags & SHCONTF_NONFOLDERS;
        switch (m_kind) {
        case FolderKind::desktop:
            if (folders) {
                // The order of adding is not the sorted order; a caller that wants home, computer,
                // then the rest sorts with CompareIDs.
                items.push_back(MakeRooted(homeFolder()));
                items.push_back(MakeVirtual('C'));
                const std::string desk = desktopFolder();
                // Asks for rooted items, because the desktop is not a path folder and could not
                // resolve bare names. The result is ignored, so an unreadable desktop folder still
                // leaves the home and computer items.
                if (!desk.empty()) appendFolderEntries(desk, flags, items, true);
            }
            break;
        case FolderKind::computer:
            if (folders) {
                items.push_back(MakeRooted("/"));
                for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
                    const std::string root = v.rootPath().toStdString();
                    // "/" was already added above, so it is skipped here. Volumes that are not
                    // ready, or whose mount point is not a reachable folder, are left out.
                    if (!v.isValid() || !v.isReady() || root == "/" || !isDirectory(root)) continue;
                    items.push_back(MakeRooted(root));
                }
            }
            break;
        case FolderKind::network: break;
        case FolderKind::path: {
            const HRESULT hr = appendFolderEntries(m_path, flags, items, false);
            // Nothing is lost by returning here: appendFolderEntries fails only when the folder
            // cannot be opened, before it adds an item.
            if (FAILED(hr)) return hr;
            (void)files;
            break;
        }
        }
        // The ids pass to the enumerator, which frees them from now on.
        auto* e = new ItemEnum(std::move(items));
        return e->QueryInterface(IID_IEnumIDList, reinterpret_cast<void**>(out));
    }

    STDMETHODIMP BindToObject(LPCITEMIDLIST pidl, void*, REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!pidl || !pidl->mkid.cb) return E_INVALIDARG;
        FolderKind kind = m_kind;
        std::string path = m_path;
        // Walks the id from this folder downward, with kind and path as the running position. From
        // "/home/u", the elements "a" and "b" lead to "/home/u/a/b"; a rooted item on the way
        // starts over from its own path.
        for (LPCITEMIDLIST item = pidl; item && item->mkid.cb; item = ILGetNext(item)) {
            const ItemView v = ReadItem(item);
            switch (v.kind) {
            case ItemKind::rooted:
                kind = FolderKind::path;
                path = v.text;
                break;
            case ItemKind::element:
                // An element can only follow a path. After a virtual folder, or straight below the
                // desktop, there is nothing to join it to.
                if (kind != FolderKind::path) return E_INVALIDARG;
                path = JoinPath(path, v.text);
                break;
            case ItemKind::virtualFolder:
                kind = v.text[0] == 'N' ? FolderKind::network : FolderKind::computer;
                path.clear();
                break;
            case ItemKind::none: return E_INVALIDARG;
            }
        }
        // Checked once at the end, which covers the steps between as well: a missing parent makes
        // the final stat fail too.
        if (kind == FolderKind::path && !isDirectory(path)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        auto* f = new Folder(kind, path);
        return f->QueryInterface(riid, out);
    }

    STDMETHODIMP CompareIDs(LPARAM, LPCITEMIDLIST a, LPCITEMIDLIST b) override
    {
        int r = 0;
        while (r == 0) {
            const bool endA = !a || !a->mkid.cb, endB = !b || !b->mkid.cb;
            if (endA || endB) {
                // When one id ends first, the shorter sorts first, so a folder comes before its
                // own contents. Two that end together are equal.
                r = endA == endB ? 0 : endA ? -1 : 1;
                break;
            }
            r = compareItems(ReadItem(a), ReadItem(b));
            a = ILGetNext(a);
            b = ILGetNext(b);
        }
        // The order travels in the low 16 bits of a success code, which callers read as a signed
        // short. -1 becomes 0xFFFF there, so the result as a whole is not a failure.
        return KV_HR(std::uint32_t(USHORT(short(r < 0 ? -1 : r > 0 ? 1 : 0))));
    }

    STDMETHODIMP GetAttributesOf(UINT cidl, LPCITEMIDLIST* apidl, ULONG* inOut) override
    {
        if (!inOut || (cidl && !apidl)) return E_POINTER;
        // Starts with every bit set and keeps what all the items share. With no items the caller's
        // mask comes back unchanged.
        ULONG all = ~0u;
        for (UINT i = 0; i < cidl; ++i) all &= attributesOf(apidl[i]);
        *inOut &= all;
        return S_OK;
    }

    STDMETHODIMP GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) override
    {
        if (!name) return E_POINTER;
        std::string text;
        // An empty or null id asks for the name of this folder.
        if (!pidl || !pidl->mkid.cb) {
            // The folder itself.
            text = m_kind == FolderKind::path ? (flags & SHGDN_FORPARSING ? m_path : baseName(m_path))
                                              : folderTitle(m_kind);
        } else {
            const ItemView v = ReadItem(pidl);
            if (v.kind == ItemKind::none) return E_INVALIDARG;
            if (flags & SHGDN_FORPARSING) {
                char letter = 0;
                text = parsingPath(pidl, &letter);
                // Virtual folders have no path, so a parsing name gets a "::" mark that sets it
                // apart from a file path.
                if (text.empty() && letter) text = letter == 'N' ? "::Network" : "::Computer";
            } else {
                text = normalName(v);
            }
        }
        // The text goes into the fixed cStr buffer, terminator included. A name that does not fit
        // is an error, because a cut path would name something else.
        if (text.empty() || text.size() >= MAX_PATH) return E_FAIL;
        name->uType = STRRET_CSTR;
        std::memcpy(name->cStr, text.c_str(), text.size() + 1);
        return S_OK;
    }

    STDMETHODIMP GetUIObjectOf(HWND owner, UINT cidl, LPCITEMIDLIST* apidl, REFIID riid, UINT*, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!cidl || !apidl) return E_INVALIDARG;
        if (riid != IID_IContextMenu) return E_NOINTERFACE;
        std::vector<std::string> paths;
        for (UINT i = 0; i < cidl; ++i) {
            char letter = 0;
            std::string path = apidl[i] ? parsingPath(apidl[i], &letter) : std::string();
            // One item without a path, such as the computer folder, refuses the menu for the whole
            // selection, since the menu works on paths alone.
            if (path.empty()) return E_NOINTERFACE;
            paths.push_back(std::move(path));
        }
        return MakeContextMenu(owner, std::move(paths), riid, out);
    }

    STDMETHODIMP SetNameOf(HWND owner, LPCITEMIDLIST pidl, LPCOLESTR name, DWORD, LPITEMIDLIST* out) override
    {
        if (out) *out = nullptr;
        if (!pidl || !name) return E_INVALIDARG;
        const ItemView v = ReadItem(pidl);
        char letter = 0;
        const std::string path = parsingPath(pidl, &letter);
        // One item of this folder, by a single-level id.
        const bool single = ILGetNext(pidl) && ILGetNext(pidl)->mkid.cb == 0;
        if (!single || path.empty() || path == "/" || (v.kind != ItemKind::element && v.kind != ItemKind::rooted))
            return E_INVALIDARG;
        // The scan ends after MAX_PATH units even without a terminator. The length is tested again
        // on the converted string, as one UTF-16 unit can become several bytes.
        size_t n = 0;
        while (name[n] && n < MAX_PATH) ++n;
        const std::string newName = QString::fromUtf16(name, qsizetype(n)).toStdString();
        // A slash would move the item to another folder, and "." and ".." name folders that exist
        // already, so none of them is a new name.
        if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos ||
            newName.size() >= MAX_PATH)
            return E_INVALIDARG;
        // Keeps at least one character of the parent so that the top level works. For "/a" the
        // last slash is at 0, the maximum makes it 1, and the parent is "/"; for "/home/u/a" the
        // parent is "/home/u".
        const std::string target = JoinPath(path.substr(0, std::max<size_t>(path.find_last_of('/'), 1)), newName);
        // An unchanged name skips the file operation but still succeeds and returns an id.
        if (target != path) {
            std::string from = path, to = target;
            // pFrom and pTo are lists of names that end with an empty name, so each string needs a
            // second null after its own.
            from.append(2, '\0');
            to.append(2, '\0');
            SHFILEOPSTRUCTA op{};
            op.hwnd = owner;
            op.wFunc = FO_RENAME;
            op.pFrom = from.c_str();
            op.pTo = to.c_str();
            op.fFlags = FOF_SILENT | FOF_NOERRORUI;
            if (const int code = SHFileOperationA(&op)) return HRESULT_FROM_WIN32(DWORD(code));
        }
        // The new id has the same form as the old one, so it stays valid in the folder the caller
        // took it from.
        if (out) *out = v.kind == ItemKind::rooted ? MakeRooted(target) : MakeElement(newName, isDirectory(target));
        return S_OK;
    }

private:
    FolderKind m_kind;
    std::string m_path;

    static std::string baseName(const std::string& path)
    {
        // "/" has no last part to show, and the home folder's would be the user's login name, so
        // both get fixed titles.
        if (path == "/") return "File System";
        if (path == homeFolder()) return "Home";
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    static std::string folderTitle(FolderKind kind)
    {
        switch (kind) {
        case FolderKind::desktop: return "Desktop";
        case FolderKind::computer: return "Computer";
        case FolderKind::network: return "Network";
        case FolderKind::path: break;
        }
        return {};
    }
    static std::string normalName(const ItemView& v)
    {
        switch (v.kind) {
        case ItemKind::rooted: return baseName(v.text);
        case ItemKind::element: return v.text;
        case ItemKind::virtualFolder: return folderTitle(v.text[0] == 'N' ? FolderKind::network : FolderKind::computer);
        case ItemKind::none: break;
        }
        return {};
    }
    // The file system path of an id relative to this folder, or "" when it has none. An id that
    // begins with an element is resolved against m_path; any other goes to PathOfList, which also
    // reports a virtual folder's letter.
    std::string parsingPath(LPCITEMIDLIST pidl, char* letter) const
    {
        const ItemView v = ReadItem(pidl);
        if (v.kind == ItemKind::element) {
            if (m_kind != FolderKind::path) return {};
            std::string path = m_path;
            for (LPCITEMIDLIST item = pidl; item && item->mkid.cb; item = ILGetNext(item)) {
                const ItemView e = ReadItem(item);
                if (e.kind == ItemKind::rooted)
                    path = e.text;
                else if (e.kind == ItemKind::element)
                    path = JoinPath(path, e.text);
                else
                    return {};
            }
            return path;
        }
        return PathOfList(pidl, letter);
    }
    ULONG attributesOf(LPCITEMIDLIST pidl) const
    {
        const ItemView v = ReadItem(pidl);
        // Virtual folders have no path to examine, so their attributes are fixed. Only the
        // computer folder claims sub-folders, as EnumObjects lists nothing for the network.
        if (v.kind == ItemKind::virtualFolder) return SFGAO_FOLDER | (v.text[0] == 'C' ? SFGAO_HASSUBFOLDER : 0u);
        if (v.kind == ItemKind::none) return 0;
        char letter = 0;
        const std::string path = parsingPath(pidl, &letter);
        if (path.empty()) return 0;
        struct stat st {};
        // An item that cannot be examined, such as a link whose target is gone, keeps only the
        // file system flag and offers neither renaming nor deleting.
        if (::stat(path.c_str(), &st) != 0) return SFGAO_FILESYSTEM;
        // Renaming and deleting change the parent folder; a root has none.
        const size_t slash = path.find_last_of('/');
        const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
        // Mount points are excluded even when their parent can be written, as a mounted root
        // cannot be renamed or removed. The item's own permissions play no part.
        const ULONG change = path != "/" && !kvShellIsRootPath(path.c_str()) && ::access(parent.c_str(), W_OK) == 0
                                 ? SFGAO_CANRENAME | SFGAO_CANDELETE
                                 : 0u;
        if (!S_ISDIR(st.st_mode)) return SFGAO_FILESYSTEM | change;
        return SFGAO_FILESYSTEM | SFGAO_FOLDER | change | (hasSubFolder(path) ? SFGAO_HASSUBFOLDER : 0u);
    }
    // Sort groups: home 0, virtual folders 1, "/" 2, other rooted items 3, elements 4.
    static int rank(const ItemView& v)
    {
        if (v.kind == ItemKind::rooted) return v.text == homeFolder() ? 0 : v.text == "/" ? 2 : 3;
        if (v.kind == ItemKind::virtualFolder) return 1;
        return 4;
    }
    static int compareItems(const ItemView& a, const ItemView& b)
    {
        if (rank(a) != rank(b)) return rank(a) - rank(b);
        // Within a group, folders come before files.
        if (a.folder != b.folder) return a.folder ? -1 : 1;
        const int i = strcasecmp(a.text.c_str(), b.text.c_str());
        // Names equal but for their case, such as "Readme" and "README", are told apart by their
        // bytes. Without this step CompareIDs would call two different files the same item.
        return i ? i : std::strcmp(a.text.c_str(), b.text.c_str());
    }
    // The entries of a folder as elements, or (rooted) as rooted items.
    static HRESULT appendFolderEntries(const std::string& folder, DWORD flags, std::vector<LPITEMIDLIST>& items,
                                       bool rooted)
    {
        DIR* d = ::opendir(folder.c_str());
        // errno must be read before another call can change it. Every cause but a missing folder
        // is reported as denied access.
        if (!d) return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        const bool folders = flags & SHCONTF_FOLDERS, files = flags & SHCONTF_NONFOLDERS;
        const bool hidden = flags & SHCONTF_INCLUDEHIDDEN;
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
            // A leading dot marks a hidden entry, listed only when the caller asks for it with
            // SHCONTF_INCLUDEHIDDEN.
            if (n[0] == '.' && !hidden) continue;
            bool dir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) dir = isDirectory(JoinPath(folder, n));
            // Folders and files are filtered by separate flags, so a tree view can ask for folders
            // alone.
            if (dir ? !folders : !files) continue;
            if (rooted) {
                // In rooted mode files are dropped even if the caller asked for them; the desktop
                // lists only folders this way.
                if (dir) items.push_back(MakeRooted(JoinPath(folder, n)));
            } else {
                items.push_back(MakeElement(n, dir));
            }
        }
        ::closedir(d);
        // Null marks an id that could not be made. Such entries are removed, so the list comes out
        // shorter but the call succeeds.
        items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
        return S_OK;
    }
};

} // namespace

} // namespace kvsh

using namespace kvsh;

KV_EXTERN_C
{
    HRESULT WINAPI SHGetDesktopFolder(IShellFolder * *out)
    {
        if (!out) return E_POINTER;
        auto* f = new Folder(FolderKind::desktop, std::string());
        return f->QueryInterface(IID_IShellFolder, reinterpret_cast<void**>(out));
    }

    HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        switch (folder) {
        case CSIDL_DESKTOP: {
            // The desktop is the root of the namespace, so its id is the empty list: just the two
            // zero bytes of the terminator's cb field. The caller frees it with CoTaskMemFree.
            auto* p = static_cast<BYTE*>(CoTaskMemAlloc(2));
            if (p) p[0] = p[1] = 0;
            *out = reinterpret_cast<LPITEMIDLIST>(p);
            break;
        }
        case CSIDL_DRIVES: *out = MakeVirtual('C'); break;
        case CSIDL_NETWORK: *out = MakeVirtual('N'); break;
        case CSIDL_PROGRAMS:
        case CSIDL_STARTMENU: *out = MakeRooted(kvShellStartMenuFolder()); break;
        case CSIDL_FAVORITES: *out = MakeRooted(kvShellFavoritesFolder()); break;
        default: return E_INVALIDARG;
        }
        // All the cases share this test: a null id from any of them is reported as lack of memory.
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT WINAPI StrRetToBufA(STRRET * s, LPCITEMIDLIST pidl, LPSTR buffer, UINT size)
    {
        if (!s || !buffer || !size) return E_INVALIDARG;
        std::string text;
        switch (s->uType) {
        // Bounded by the size of cStr, so a missing terminator does not lead the read past the
        // field.
        case STRRET_CSTR: text.assign(s->cStr, strnlen(s->cStr, MAX_PATH)); break;
        case STRRET_OFFSET:
            if (!pidl) return E_INVALIDARG;
            // The text lies inside the id itself, uOffset bytes from its start, which is why this
            // form needs the pidl.
            text = reinterpret_cast<const char*>(pidl) + s->uOffset;
            break;
        case STRRET_WSTR: {
            if (!s->pOleStr) return E_INVALIDARG;
            size_t n = 0;
            while (s->pOleStr[n]) ++n;
            text = QString::fromUtf16(s->pOleStr, qsizetype(n)).toStdString();
            // This form hands over the string, so it is freed once converted. Clearing the pointer
            // makes a second call with the same STRRET return E_INVALIDARG and not read freed
            // memory.
            CoTaskMemFree(s->pOleStr);
            s->pOleStr = nullptr;
            break;
        }
        default: return E_INVALIDARG;
        }
        // Text that does not fit is cut and the call still succeeds: with a size of 4, "abcdef"
        // becomes "abc" and a terminator. size is at least 1 here, so the subtraction cannot wrap.
        const size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
        return S_OK;
    }
}

// ---- path rules -----------------------------------------------------------------------------------

bool kvShellIsDrivePath(const char* path)
{
    // There are no drive letters here; any absolute path counts as lying on a drive.
    return path && path[0] == '/';
}

bool kvShellIsNetworkPath(const char*)
{
    // Network mounts appear as ordinary folders, so no path is told apart as a network one.
    return false;
}

bool kvShellIsRootPath(const char* path)
{
    if (!path || path[0] != '/') return false;
    // Trailing slashes go first, because the volume's root path compared below has none:
    // "/mnt/usb/" must match "/mnt/usb". The loop leaves one character, so "///" becomes "/".
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return true;
    if (!isDirectory(p)) return false;
    // A folder is a root when it is the mount point of the volume it lies on. A folder further
    // down yields its volume's root, which differs from the path itself.
    return QStorageInfo(QString::fromStdString(p)).rootPath().toStdString() == p;
}

bool kvShellSameDrive(const char* path1, const char* path2)
{
    struct stat a {
    }, b{};
    // Both paths must exist; if either cannot be examined the answer is false.
    if (!path1 || !path2 || ::stat(path1, &a) != 0 || ::stat(path2, &b) != 0) return false;
    // Equal device numbers mean one file system, so two mounts under the same parent folder count
    // as different drives.
    return a.st_dev == b.st_dev;
}

std::string kvShellSystemFolder()
{
    // The home folder stands in for the Windows system folder.
    return homeFolder();
}

std::string kvShellStartMenuFolder()
{
    const std::string data = kvXdgDataHome();
    // The user's own applications folder, where desktop entries lie, serves as the start menu.
    // Without a data folder the result is empty, not a path relative to the current folder.
    return data.empty() ? std::string() : JoinPath(data, "applications");
}
