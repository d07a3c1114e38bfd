// Modules over dlopen: counted loads, the module-folder rule for bare names,
// case-insensitive file names, the program as "<name>.exe".
#include "utf8.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

namespace {

// An HMODULE stands for one of these records, which are looked up by real path. However often a
// file is loaded, its record holds a single dlopen reference and counts the rest in loads: three
// loads leave loads at 3 with one reference, and the third FreeLibrary gives that reference back.
struct Module {
    std::string path;   // real path of the file
    std::string name;   // file name as reported and compared (program: + ".exe")
    void* dl = nullptr; // one dlopen reference held by the record
    // Identity of the mapped object. GetProcAddress and kvModuleFromAddress compare it by pointer,
    // which works as long as dl keeps the module open.
    struct link_map* lm = nullptr;
    int loads = 0;       // LoadLibrary count
    bool pinned = false; // not loaded by us (program, linked or foreign loads): never unloaded here
};

// The lock is recursive because exported functions hold it while they call mainModule or one
// another, which lock again. addRecord, recordOf, findByPath and pinRecord do not lock, so their
// callers must already hold it.
struct ModuleTable {
    std::recursive_mutex lock;
    // A map leaves its elements in place when others are added or erased, so a pointer from
    // recordOf stays good until that very record is erased.
    std::map<UINT_PTR, Module> modules;
    // Handles are table keys, not load addresses. The program is recorded first and gets
    // 0x40000000, the next module 0x40000010. A value is not handed out again after its module is
    // freed.
    UINT_PTR next = 0x40000000;
    UINT_PTR main = 0;
};

ModuleTable& moduleTable()
{
    // Allocated and never freed, so a module destructor that calls in here during process exit
    // still finds a live table.
    static auto* t = new ModuleTable;
    return *t;
}

std::string baseName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves symbolic links and dot segments so that two spellings of one file compare equal. An
// empty string means the path could not be resolved, for example because the file does not exist.
std::string realPath(const std::string& path)
{
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return {};
    return buf;
}

std::string programPath()
{
    std::string p = realPath("/proc/self/exe");
    return p;
}

// Yields null for a null handle or when dlinfo fails, so a caller needs no error path of its own.
struct link_map* linkMapOf(void* dl)
{
    struct link_map* lm = nullptr;
    if (dl && dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0) lm = nullptr;
    return lm;
}

// Call with the table lock held. The result is never 0, which leaves 0 free to mean "no module" in
// the find functions.
UINT_PTR addRecord(Module m)
{
    auto& t = moduleTable();
    UINT_PTR h = t.next;
    t.next += 0x10;
    t.modules.emplace(h, std::move(m));
    return h;
}

// Builds the program's record on first use and returns the same handle from then on. The table
// lock covers both the test and the creation, so two threads cannot record the program twice.
UINT_PTR mainModule()
{
    auto& t = moduleTable();
    std::lock_guard g(t.lock);
    if (!t.main) {
        Module m;
        m.path = programPath();
        m.name = baseName(m.path) + ".exe";
        // A null file name gives the handle of the program itself. Its symbol search also covers
        // the libraries loaded with the program, which is why GetProcAddress checks the owner of
        // what it finds.
        m.dl = dlopen(nullptr, RTLD_LAZY);
        m.lm = linkMapOf(m.dl);
        m.pinned = true;
        t.main = addRecord(std::move(m));
    }
    return t.main;
}

// Call with the table lock held, and do not use the pointer after releasing it: a FreeLibrary on
// another thread may erase the record.
Module* recordOf(HMODULE h)
{
    auto& t = moduleTable();
    auto it = t.modules.find(reinterpret_cast<UINT_PTR>(h));
    return it == t.modules.end() ? nullptr : &it->second;
}

// Compares text only, so the argument must have been through realPath like the stored paths. A
// linear scan, with 0 for no match.
UINT_PTR findByPath(const std::string& path)
{
    for (auto& [h, m] : moduleTable().modules)
        if (m.path == path) return h;
    return 0;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return kv::foldCase(a) == kv::foldCase(b);
}

// Win32's default extension: a name without one gets ".dll"; a trailing
// dot means "no extension".
std::string withDefaultExtension(std::string name)
{
    // Only the last path component decides, so a dot in a folder name does not count: "dir.d/foo"
    // becomes "dir.d/foo.dll", while "foo." becomes "foo" and "foo.bin" stays as it is.
    std::string base = baseName(name);
    if (!base.empty() && base.back() == '.') {
        name.pop_back();
        return name;
    }
    if (base.find('.') == std::string::npos) name += ".dll";
    return name;
}

// The system modules that callers load by their Win32 names are this layer's
// shared objects.
std::string systemAlias(const std::string& name)
{
    static const std::pair<const char*, const char*> kAliases[] = {
        {"kernel32.dll", "libkvkernel.so"},   {"user32.dll", "libkvuser.so"}, {"gdi32.dll", "libkvgdi.so"},
        {"advapi32.dll", "libkvregistry.so"}, {"ole32.dll", "libkvole.so"},   {"oleaut32.dll", "libkvcom.so"},
    };
    // Expects a name that already has its extension: "USER32" must first become "USER32.dll" to
    // match the table and turn into "libkvuser.so". Any other name comes back unchanged.
    std::string folded = kv::foldCase(name);
    for (auto& [win, ours] : kAliases)
        if (folded == win) return ours;
    return name;
}

// The file of the module folder whose name matches case-insensitively; an
// exact match wins, otherwise the first in name order.
std::string findInModuleFolder(const std::string& name)
{
    std::string folder = kvModuleFolder();
    std::string exact = folder + "/" + name;
    struct stat st;
    // This test comes first so that an exact match needs no directory scan, and wins even if
    // another spelling sorts before it.
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string folded = kv::foldCase(name), best;
    while (dirent* e = readdir(dir)) {
        // Directory order is arbitrary, so the smallest name by byte value is kept to make the
        // choice repeatable: of "Foo.dll" and "FOO.dll", a request for "foo.dll" gets "FOO.dll".
        if (kv::foldCase(e->d_name) == folded && (best.empty() || best > e->d_name)) best = e->d_name;
    }
    closedir(dir);
    if (best.empty()) return {};
    std::string path = folder + "/" + best;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return path;
}

// Input and output of one dl_iterate_phdr walk. The form of wanted must agree with byPath, because
// phdrCallback compares it as it stands.
struct PhdrSearch {
    std::string wanted; // folded base name, or a real path
    bool byPath = false;
    std::string found;
};

// A non-zero return ends the walk, so the first match is the one reported; found stays empty if
// nothing matches.
int phdrCallback(struct dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<PhdrSearch*>(data);
    // The program itself is listed with an empty name. findLoaded has compared it before the walk
    // starts.
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    std::string path = info->dlpi_name;
    if (s->byPath) {
        // The loader may know the file by another spelling, so its path is resolved before the
        // comparison, but found keeps the loader's own spelling for the dlopen in pinRecord.
        if (realPath(path) == s->wanted) {
            s->found = path;
            return 1;
        }
    } else if (kv::foldCase(baseName(path)) == s->wanted) {
        s->found = path;
        return 1;
    }
    return 0;
}

// A record for a module already in the process that we did not load.
UINT_PTR pinRecord(const std::string& path)
{
    std::string real = realPath(path);
    // Some mapped objects have no file behind their name; these are recorded under the name the
    // loader gives.
    if (real.empty()) real = path;
    if (UINT_PTR h = findByPath(real)) return h;
    // RTLD_NOLOAD maps nothing new: it only takes a reference on a module that is already present
    // and fails otherwise. Thus no constructor runs here while the table lock is held.
    void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!dl) return 0;
    Module m;
    m.path = real;
    m.name = baseName(real);
    m.dl = dl;
    m.lm = linkMapOf(dl);
    m.pinned = true;
    return addRecord(std::move(m));
}

// A loaded module by name (bare: file name, case-insensitive; else a path).
UINT_PTR findLoaded(const std::string& name)
{
    auto& t = moduleTable();
    // The program must have its record before the scans below, since its reported name ends in
    // ".exe" and the loader's list could not supply that.
    UINT_PTR main = mainModule();
    if (name.find('/') != std::string::npos) {
        std::string real = realPath(name);
        if (real.empty()) return 0;
        if (real == t.modules[main].path) return main;
        if (UINT_PTR h = findByPath(real)) return h;
        PhdrSearch s{real, true, {}};
        dl_iterate_phdr(phdrCallback, &s);
        return s.found.empty() ? 0 : pinRecord(s.found);
    }
    if (sameNameIgnoringCase(name, t.modules[main].name)) return main;
    for (auto& [h, m] : t.modules)
        if (sameNameIgnoringCase(m.name, name)) return h;
    // Nothing in the table fits, but the module may have come in as a dependency or by a foreign
    // dlopen. The loader's list is searched last, and a hit becomes a pinned record.
    PhdrSearch s{kv::foldCase(name), false, {}};
    dl_iterate_phdr(phdrCallback, &s);
    return s.found.empty() ? 0 : pinRecord(s.found);
}

// dlopen reports failures only as text, so the Win32 code is chosen by searching for known
// phrases. Anything unrecognised, and a null message, becomes ERROR_MOD_NOT_FOUND.
DWORD loadErrorFromDl(const char* message)
{
    std::string m = message ? message : "";
    if (m.find("invalid ELF header") != std::string::npos || m.find("file too short") != std::string::npos ||
        m.find("wrong ELF class") != std::string::npos)
        return ERROR_BAD_EXE_FORMAT;
    if (m.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
    return ERROR_MOD_NOT_FOUND;
}

} // namespace

namespace {

// The folder a test made the module folder, or null. Every folder set stays
// in the list, so a text kvModuleFolder handed out never dangles.
std::atomic<const char*> g_folderForTesting{nullptr};

} // namespace

void kvSetModuleFolderForTesting(const char* folder)
{
    static std::mutex lock;
    // A list, because push_back leaves existing strings where they are; a vector could move them
    // and invalidate the pointers already given out.
    static std::list<std::string> folders;
    std::lock_guard g(lock);
    if (!folder) {
        g_folderForTesting = nullptr;
        return;
    }
    const std::string real = realPath(folder); // as the kernel's own folder is given
    // A folder that cannot be resolved is kept as written, so lookups in it fail later instead of
    // falling back to the default folder.
    folders.push_back(real.empty() ? std::string(folder) : real);
    g_folderForTesting = folders.back().c_str();
}

const char* kvModuleFolder()
{
    if (const char* testing = g_folderForTesting.load()) return testing;
    // Worked out once, on the first call without a test folder: dladdr on this very function names
    // the binary that contains it, and that binary's directory is the module folder.
    static const std::string folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&kvModuleFolder), &info) && info.dli_fname) {
            std::string real = realPath(info.dli_fname);
            auto slash = real.find_last_of('/');
            // For a file directly under the root the slash is at 0 and the substring would be
            // empty, hence the separate "/" case.
            if (slash != std::string::npos) return slash == 0 ? std::string("/") : real.substr(0, slash);
        }
        return std::string(".");
    }();
    return folder.c_str();
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = withDefaultExtension(kvNativePath(lpLibFileName));
    // Aliases apply to bare names only; a name with a folder part means exactly that file.
    if (name.find('/') == std::string::npos) name = systemAlias(name);
    std::string path;
    auto& t = moduleTable();
    {
        std::lock_guard g(t.lock);
        UINT_PTR main = mainModule();
        // The program's reported name has ".exe" added and need not exist on disk, so it has to be
        // recognised before any file lookup.
        if (name.find('/') == std::string::npos && sameNameIgnoringCase(name, t.modules[main].name)) {
            ++t.modules[main].loads;
            return reinterpret_cast<HMODULE>(main);
        }
    }
    if (name.find('/') != std::string::npos) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        path = realPath(name);
    } else {
        path = findInModuleFolder(name);
        if (path.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // The real path is the key of the table. Without this step a symbolic link and its target
        // would get two records and two handles.
        path = realPath(path);
    }
    {
        std::lock_guard g(t.lock);
        // A known module just gains a count and no second dlopen, which keeps the rule of one
        // reference per record.
        if (UINT_PTR h = findByPath(path)) {
            ++t.modules[h].loads;
            return reinterpret_cast<HMODULE>(h);
        }
    }
    // Outside the lock: the module's constructors may load modules themselves.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        // Read once into a variable, because dlerror clears the message as it returns it.
        const char* why = dlerror();
        if (getenv("KAVREN_DEBUG")) fprintf(stderr, "LoadLibraryA(%s): %s\n", lpLibFileName, why ? why : "?");
        SetLastError(loadErrorFromDl(why));
        return nullptr;
    }
    std::lock_guard g(t.lock);
    // Another thread, or the module's own constructors, may have recorded the same file while the
    // lock was free. Then the existing record gets the count and the extra reference is dropped;
    // the module stays mapped through the record's own.
    if (UINT_PTR h = findByPath(path)) {
        ++t.modules[h].loads;
        dlclose(dl);
        return reinterpret_cast<HMODULE>(h);
    }
    Module m;
    m.path = path;
    m.name = baseName(path);
    m.dl = dl;
    m.lm = linkMapOf(dl);
    m.loads = 1;
    return reinterpret_cast<HMODULE>(addRecord(std::move(m)));
}

// The file handle and the flags have no effect: this is the full load of LoadLibraryA.
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD)
{
    return LoadLibraryA(lpLibFileName);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    void* doomed = nullptr;
    {
        auto& t = moduleTable();
        std::lock_guard g(t.lock);
        Module* m = recordOf(hLibModule);
        if (!m) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        if (m->loads > 0) --m->loads;
        // Pinned records survive a count of 0, so their handles stay valid and extra calls still
        // return TRUE. For others the record goes first, so no lookup can find a module that is
        // about to be closed.
        if (m->loads == 0 && !m->pinned) {
            doomed = m->dl;
            t.modules.erase(reinterpret_cast<UINT_PTR>(hLibModule));
        }
    }
    if (doomed) dlclose(doomed); // destructors may free modules themselves
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    void* dl;
    struct link_map* lm;
    {
        auto& t = moduleTable();
        std::lock_guard g(t.lock);
        // A null handle stands for the program, as in Win32.
        Module* m = recordOf(hModule ? hModule : reinterpret_cast<HMODULE>(mainModule()));
        if (!m) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // Both values are copied so that the symbol search runs without the table lock. The caller
        // must keep the module loaded until the call returns.
        dl = m->dl;
        lm = m->lm;
    }
    // Ordinals (a number in the low word) are not offered.
    if (!lpProcName || (reinterpret_cast<UINT_PTR>(lpProcName) >> 16) == 0 || !*lpProcName) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    dlerror();
    void* sym = dlsym(dl, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // dlsym also searches the module's dependencies; Win32 looks at the
    // module's own exports only.
    Dl_info info{};
    struct link_map* owner = nullptr;
    // The link map of the object that holds the symbol must be the module's own. If a.so depends
    // on b.so, dlsym on a.so also finds b.so's functions, and those are turned down here.
    if (!dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != lm) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// Finds a module without loading it or adding to its count, so the result must not be paired with
// FreeLibrary. The name goes through the same extension and alias steps as in LoadLibraryA.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName)
{
    auto& t = moduleTable();
    std::lock_guard g(t.lock);
    if (!lpModuleName) return reinterpret_cast<HMODULE>(mainModule());
    std::string name = withDefaultExtension(kvNativePath(lpModuleName));
    if (name.find('/') == std::string::npos) name = systemAlias(name);
    UINT_PTR h = findLoaded(name);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(h);
}

HMODULE kvModuleFromAddress(const void* address)
{
    Dl_info info{};
    struct link_map* lm = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto& t = moduleTable();
    std::lock_guard g(t.lock);
    UINT_PTR main = mainModule();
    // The loader gives the program an empty name, so that also counts as the program; pinRecord
    // could not open it by such a name.
    if (lm == t.modules[main].lm || !lm->l_name || !*lm->l_name) return reinterpret_cast<HMODULE>(main);
    for (auto& [h, m] : t.modules)
        if (m.lm == lm) return reinterpret_cast<HMODULE>(h);
    UINT_PTR h = pinRecord(lm->l_name);
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return reinterpret_cast<HMODULE>(h);
}

BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule)
{
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& t = moduleTable();
    // Held from the lookup to the count below. Otherwise a FreeLibrary on another thread could
    // erase the record in between and recordOf would return null.
    std::lock_guard g(t.lock);
    // With the from-address flag the name parameter is really an address inside the module and
    // must not be read as text.
    HMODULE h = (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? kvModuleFromAddress(lpModuleName)
                                                                   : GetModuleHandleA(lpModuleName);
    *phModule = h;
    if (!h) return FALSE;
    // By default the caller receives a count of its own, to be given back with FreeLibrary.
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
        Module* m = recordOf(h);
        ++m->loads;
        if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) m->pinned = true;
    }
    return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    std::string path;
    {
        auto& t = moduleTable();
        std::lock_guard g(t.lock);
        Module* m = recordOf(hModule ? hModule : reinterpret_cast<HMODULE>(mainModule()));
        if (!m) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = m->path;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path as long as the buffer is cut too, as the terminator needs room: "/opt/a" with nSize 6
    // gives "/opt/" and returns 6, whereas nSize 7 takes it whole and returns 6 as well. The last
    // error tells the two apart.
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// Succeeds for whatever handle is passed and changes nothing in the module's record.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE)
{
    return TRUE;
}
