// Object creation through the class-object table, the libraries it loads,
// the stock-object cache and the library's own class factory.
#include "class_table.h"

#include "kmf_guids.h"
#include "kmf_neighbours.h"
#include "lib_state.h"
#include "win/com.h"
#include "win/com_object.h"
#include "win/errors.h"
#include "win/file.h"
#include "win/module.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace kmf {

namespace {

// One entry for each library that has served an object. It holds one load of the module, which
// keeps both function pointers callable until UnloadLibraries drops it.
struct LoadedLibrary {
    HMODULE module;
    LPFNCANUNLOADNOW canUnloadNow;
    LPFNGETCLASSOBJECT getClassObject;
    LoadedLibrary* next;
};

// Owns one reference to the object, which ReleaseStockObjects gives back.
struct StockObject {
    CLSID clsid;
    IUnknown* object;
    StockObject* next;
};

LoadedLibrary* g_loaded = nullptr;
StockObject* g_stock = nullptr;

// The interface is optional: an object without it is left alone, and the result of Initialize is
// not passed on.
void CallInitialize(IUnknown* object)
{
    IMorInitialize* init = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IMorInitialize, reinterpret_cast<void**>(&init))) && init) {
        init->Initialize();
        init->Release();
    }
}

// The absolute path of a serving library: bare names are taken from the
// module folder (matched without regard to case, as the table spells them in
// lower case); a path must lie directly in the module folder. Empty when the
// file is not there.
std::string ServingLibraryPath(const char* fileName)
{
    if (!fileName || !*fileName) return {};
    const std::string folder = kvModuleFolder();
    std::string name = kvNativePath(fileName);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        // With the module folder /opt/app, the path /opt/app/x.dll passes, while
        // /opt/app/sub/x.dll and the relative sub/x.dll give an empty result.
        if (name[0] != '/' || name.substr(0, slash) != folder) return {};
        name = name.substr(slash + 1);
    }
    // Wildcards have to go because the search below would expand them and could return a different
    // file from the one named.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("*?") != std::string::npos) return {};
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "/" + name).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return {};
    FindClose(find);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    // The name is returned as the folder spells it, not as the caller did, so the load also works
    // where file names are case sensitive.
    return folder + "/" + found.cFileName;
}

}  // namespace

// Loads the library, asks its class factory for one object and returns it with a reference the
// caller must release. A new library enters the list only after it has delivered an object; until
// then a failure unloads it again.
IUnknown* LoadClassFromLibrary(REFCLSID clsid, const char* fileName)
{
    const std::string path = ServingLibraryPath(fileName);
    if (path.empty()) return nullptr;
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return nullptr;

    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
    bool known = false;
    for (LoadedLibrary* lib = g_loaded; lib; lib = lib->next) {
        if (lib->module == module) {
            // LoadLibraryA counts every call, so the extra load is given back here and each listed
            // library keeps exactly one.
            FreeLibrary(module);  // the list holds its load already
            getClassObject = lib->getClassObject;
            known = true;
            break;
        }
    }
    if (!known) {
        canUnloadNow = kvGetProc<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
        getClassObject = kvGetProc<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
        // Both exports are required: without DllCanUnloadNow the library could never be asked
        // whether it may go.
        if (!canUnloadNow || !getClassObject) {
            FreeLibrary(module);
            return nullptr;
        }
    }

    IUnknown* object = nullptr;
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) && factory) {
        if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object))))
            object = nullptr;
        factory->Release();
    }
    // A listed library stays loaded even when it made no object this time, as earlier objects may
    // still run its code.
    if (known) return object;
    if (!object) {
        FreeLibrary(module);
        return nullptr;
    }
    auto* record = new (std::nothrow) LoadedLibrary{module, canUnloadNow, getClassObject, g_loaded};
    if (record) {
        // The whole list holds a single module lock, taken with its first entry, so this module
        // does not report itself unloadable while it has libraries listed.
        if (!g_loaded) LockModule(TRUE);
        g_loaded = record;
    }
    return object;
}

// Built-in rows are searched first, then the plug-in lists in the order of registration. The first
// match decides: if it cannot make the object, the result is null and no later entry is tried.
IUnknown* CreateFromTable(REFCLSID clsid)
{
    for (int i = 0; i < kClassTableSize; ++i) {
        const ClassRow& row = kClassTable[i];
        if (*row.clsid != clsid) continue;
        if (row.make) {
            IUnknown* object = row.make();
            // The added reference is the caller's, so objects from a make function and from a
            // library are released alike.
            if (object) object->AddRef();
            return object;
        }
        return row.library ? LoadClassFromLibrary(clsid, row.library) : nullptr;
    }
    for (PluginClasses* list = g_state.pluginHead; list; list = list->next)
        for (DWORD i = 0; i < list->count; ++i)
            if (list->clsids[i] == clsid) return LoadClassFromLibrary(clsid, list->path);
    return nullptr;
}

HRESULT RegisterPluginClasses(const CLSID* clsids, DWORD count, const char* path)
{
    if ((count && !clsids) || !path) return E_INVALIDARG;
    const size_t pathSize = std::strlen(path) + 1;
    // Header, class ids and path share one block, so a single free releases them. For two ids and
    // the path "a.so", 32 bytes of ids and 5 of text follow the header.
    auto* block = static_cast<unsigned char*>(
        std::malloc(sizeof(PluginClasses) + count * sizeof(CLSID) + pathSize));
    if (!block) return E_OUTOFMEMORY;
    auto* list = reinterpret_cast<PluginClasses*>(block);
    list->clsids = reinterpret_cast<CLSID*>(block + sizeof(PluginClasses));
    list->count = count;
    list->path = reinterpret_cast<char*>(block + sizeof(PluginClasses) + count * sizeof(CLSID));
    list->next = nullptr;
    if (count) std::memcpy(list->clsids, clsids, count * sizeof(CLSID));
    std::memcpy(list->path, path, pathSize);
    // Appending at the tail keeps the order of registration, so for a class id registered twice
    // the earlier library serves it.
    if (g_state.pluginTail)
        g_state.pluginTail->next = list;
    else
        g_state.pluginHead = list;
    g_state.pluginTail = list;
    return S_OK;
}

void FreePluginClasses()
{
    for (PluginClasses* list = g_state.pluginHead; list;) {
        // The link lies inside the block, so it is read before the block is freed.
        PluginClasses* next = list->next;
        std::free(list);
        list = next;
    }
    g_state.pluginHead = g_state.pluginTail = nullptr;
}

void ReleaseStockObjects()
{
    while (StockObject* record = g_stock) {
        // The record is unlinked before the release, so if the object's destruction comes back to
        // the cache it does not find itself there. The head is read again on each round.
        g_stock = record->next;
        record->object->Release();
        delete record;
    }
}

namespace {

// One pass over the loaded libraries; with stopAtRefusal the first library
// that refuses ends the pass (shut-down), otherwise refusing ones are kept.
HRESULT UnloadLibraries(bool stopAtRefusal)
{
    const bool hadRecords = g_loaded != nullptr;
    // The walk holds the address of the link, not the entry, so the head and a middle entry are
    // removed alike. With A refusing and B agreeing, A's next is set to C and is looked at next.
    LoadedLibrary** link = &g_loaded;
    while (LoadedLibrary* lib = *link) {
        if (lib->canUnloadNow() == S_OK) {
            *link = lib->next;
            // The library is asked and unlinked before this, because its function pointers are
            // dead once the module is unloaded.
            FreeLibrary(lib->module);
            delete lib;
            continue;
        }
        if (stopAtRefusal) return E_FAIL;
        link = &lib->next;
    }
    // Gives back the lock taken with the first entry. Without hadRecords, a pass over an already
    // empty list would lower the count again.
    if (hadRecords && !g_loaded && !stopAtRefusal) LockModule(FALSE);
    return S_OK;
}

}  // namespace

// The first refusal ends it with E_FAIL; the libraries ahead of that one are already unloaded by
// then.
HRESULT UnloadAllLibraries()
{
    return UnloadLibraries(true);
}

namespace {

// Not KvClassFactory: the aggregation answers, E_INVALIDARG and the call of
// IMorInitialize are this table's own.
class CClassFactory final : public KvComObject<CClassFactory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    // A living factory counts as a module lock, so DllCanUnloadNow answers S_FALSE while a client
    // still holds one.
    explicit CClassFactory(REFCLSID clsid) : clsid_(clsid) { LockModule(TRUE); }
    ~CClassFactory() { LockModule(FALSE); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // Aggregation is refused in either case; the requested interface only decides which error
        // is returned.
        if (outer) return iid == IID_IUnknown ? E_FAIL : E_NOINTERFACE;
        IUnknown* object = CreateFromTable(clsid_);
        if (!object) return E_FAIL;
        const HRESULT hr = object->QueryInterface(iid, out);
        // After a successful query the caller's reference is the one that remains. After a failed
        // one this release gives up the new object.
        object->Release();
        if (SUCCEEDED(hr) && *out) CallInitialize(static_cast<IUnknown*>(*out));
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        LockModule(lock);
        return S_OK;
    }

private:
    CLSID clsid_;
};

}  // namespace

}  // namespace kmf

using namespace kmf;

void LockModule(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_state.moduleLocks);
    else
        InterlockedDecrement(&g_state.moduleLocks);
}

LONG KmfModuleLockCount()
{
    return __atomic_load_n(&g_state.moduleLocks, __ATOMIC_SEQ_CST);
}

// Tries the class table first, but only for in-process requests without an outer object. Other
// requests, and those the table cannot satisfy, go to CoCreateInstance. IMorInitialize is called
// on the result of either way.
HRESULT KmfCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Starting from a failure makes a skipped or fruitless table search fall through to COM.
    HRESULT hr = E_FAIL;
    if ((clsContext & CLSCTX_INPROC_SERVER) && !outer) {
        if (IUnknown* object = CreateFromTable(clsid)) {
            hr = object->QueryInterface(iid, out);
            object->Release();
            if (FAILED(hr)) *out = nullptr;
        }
    }
    if (FAILED(hr)) hr = CoCreateInstance(clsid, outer, clsContext, iid, out);
    if (FAILED(hr)) return hr;
    if (*out) CallInitialize(static_cast<IUnknown*>(*out));
    return hr;
}

// Returns the one shared object of a class, creating it on first use. The caller gets a reference
// of its own and must release it, whether the object was cached or new.
void* KmfGetStockClassObject(REFCLSID clsid, REFIID iid)
{
    for (StockObject* record = g_stock; record; record = record->next) {
        if (record->clsid != clsid) continue;
        void* out = nullptr;
        // A cached object without the requested interface gives null; no second object of that
        // class is created.
        if (FAILED(record->object->QueryInterface(iid, &out))) return nullptr;
        return out;
    }
    void* out = nullptr;
    if (FAILED(KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &out)) || !out) return nullptr;
    auto* object = static_cast<IUnknown*>(out);
    auto* record = new (std::nothrow) StockObject{clsid, object, g_stock};
    if (!record) {
        object->Release();
        return nullptr;
    }
    // The reference from the creation belongs to the record, so the caller needs this second one.
    object->AddRef();
    g_stock = record;
    return out;
}

HRESULT KmfGetStockClassObjectQuery(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = KmfGetStockClassObject(clsid, iid);
    return *out ? S_OK : E_FAIL;
}

void KmfFreeUnusedLibraries()
{
    UnloadLibraries(false);
    CoFreeUnusedLibraries();
}

HMODULE KmfLoadLibrary(const char* path)
{
    const std::string full = ServingLibraryPath(path);
    if (full.empty()) {
        // No system loader has run at this point, so the error code is set by hand for callers
        // that read GetLastError.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return LoadLibraryA(full.c_str());
}

BOOL KmfFreeLibrary(HMODULE module)
{
    return FreeLibrary(module);
}

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // A host may ask for a class before anything has started the library, so it is started here on
    // demand; a negative result is passed on as the error.
    if (!g_state.started) {
        const int hr = KmfInit(1, nullptr, nullptr);
        if (hr < 0) return hr;
    }
    if (clsid != CLSID_CDocUnknown && clsid != CLSID_CNotificationService) return CLASS_E_CLASSNOTAVAILABLE;
    if (iid != IID_IClassFactory) return E_FAIL;
    return KvQueryNewObject(new (std::nothrow) CClassFactory(clsid), iid, out);
}

HRESULT DllCanUnloadNow()
{
    // This has to come before the count is read: listed libraries hold a module lock, and dropping
    // the idle ones may bring the count to 0.
    UnloadLibraries(false);
    return KmfModuleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT DllRegisterServer()
{
    return S_OK;
}

HRESULT DllUnregisterServer()
{
    return S_OK;
}
