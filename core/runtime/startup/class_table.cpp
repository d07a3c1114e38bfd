// Object creation through the class-object table, the libraries it loads,
// the stock-object cache, the plug-in class lists, the class overrides of
// tests and tools and the library's own class factory.
#include "class_table.h"

#include "kmf/guids.h"
#include "kmf/interfaces/initialize.h"
#include "kmf/internal/runtime/plugin_classes.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/library_testing.h"
#include "lib_state.h"
#include "win/com.h"
#include "win/com_object.h"
#include "win/errors.h"
#include "win/file.h"
#include "win/module.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace kmf {

namespace {

struct LoadedLibrary {
    HMODULE module;
    LPFNCANUNLOADNOW canUnloadNow;
    LPFNGETCLASSOBJECT getClassObject;
};

struct StockObject {
    CLSID clsid;
    IUnknown* object;
};

// A plug-in's class list, one block with its CLSIDs and path.
struct PluginClasses {
    CLSID* clsids;
    DWORD count;
    char* path;
};

// The class table's part of the library state.
struct ClassTableState {
    LONG moduleLocks;
    dsDList* pluginLists; // PluginClasses*, in registration order
};

constinit ClassTableState g_table{};
// The libraries the loader holds and the stock-object cache (newest first);
// separate records that start-up and shut-down fill and empty.
dsDList* g_loaded = nullptr; // LoadedLibrary*
dsDList* g_stock = nullptr;  // StockObject*

struct ClassOverride {
    CLSID clsid;
    std::string path;
};

std::vector<ClassOverride>& Overrides()
{
    static std::vector<ClassOverride> overrides;
    return overrides;
}

// The data of the first visible node, cast, and its node (null when none).
template <class T>
T* First(dsDList* list, dsDListNode** node)
{
    ULONG_PTR data = 0;
    *node = list ? dsDListFirst(list, &data) : nullptr;
    return reinterpret_cast<T*>(data);
}

template <class T>
T* Next(dsDListNode** node)
{
    ULONG_PTR data = 0;
    *node = dsDListNext(*node, &data);
    return reinterpret_cast<T*>(data);
}

// Adds data at the head of the list, creating the list on first use.
bool Push(dsDList*& list, void* data)
{
    if (!list) list = dsDListCreate();
    return list && dsDListAdd(list, nullptr, 1, reinterpret_cast<ULONG_PTR>(data));
}

void DeleteWhenEmpty(dsDList*& list)
{
    if (list && !dsDListFirst(list, nullptr)) {
        dsDListDelete(list);
        list = nullptr;
    }
}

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
        if (name[0] != '/' || name.substr(0, slash) != folder) return {};
        name = name.substr(slash + 1);
    }
    if (name.empty() || name == "." || name == ".." || name.find_first_of("*?") != std::string::npos) return {};
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "/" + name).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return {};
    FindClose(find);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return folder + "/" + found.cFileName;
}

LoadedLibrary* FindLoaded(HMODULE module)
{
    dsDListNode* node = nullptr;
    for (auto* lib = First<LoadedLibrary>(g_loaded, &node); node; lib = Next<LoadedLibrary>(&node))
        if (lib->module == module) return lib;
    return nullptr;
}

// A new object of clsid from the serving library at path (loaded as given).
// A library that made an object stays loaded, listed once.
IUnknown* LoadClassFromPath(REFCLSID clsid, const std::string& path)
{
    if (path.empty()) return nullptr;
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return nullptr;

    LPFNGETCLASSOBJECT getClassObject = nullptr;
    LPFNCANUNLOADNOW canUnloadNow = nullptr;
    const LoadedLibrary* known = FindLoaded(module);
    if (known) {
        FreeLibrary(module); // the list holds its load already
        getClassObject = known->getClassObject;
    } else {
        canUnloadNow = kvGetProc<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
        getClassObject = kvGetProc<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
        if (!canUnloadNow || !getClassObject) {
            FreeLibrary(module);
            return nullptr;
        }
    }

    IUnknown* object = nullptr;
    IClassFactory* factory = nullptr;
    if (SUCCEEDED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory))) && factory) {
        if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)))) object = nullptr;
        factory->Release();
    }
    if (known) return object;
    if (!object) {
        FreeLibrary(module);
        return nullptr;
    }
    auto* record = new (std::nothrow) LoadedLibrary{module, canUnloadNow, getClassObject};
    const bool first = !g_loaded || !dsDListFirst(g_loaded, nullptr);
    if (record && Push(g_loaded, record)) {
        if (first) LockModule(TRUE);
    } else {
        delete record;
    }
    return object;
}

IUnknown* LoadClassFromLibrary(REFCLSID clsid, const char* fileName)
{
    return LoadClassFromPath(clsid, ServingLibraryPath(fileName));
}

} // namespace

void ResetClassTableState()
{
    g_table = ClassTableState{};
}

namespace {

// Where the table takes a class from: an override, a row, or a plug-in's
// class list, looked up in that order.
struct ClassSource {
    const std::string* overridePath = nullptr;
    const ClassRow* row = nullptr;
    const char* pluginPath = nullptr;
};

bool ClsidBefore(const CLSID& a, const CLSID& b)
{
    return std::memcmp(&a, &b, sizeof(CLSID)) < 0;
}

// The rows' indexes in the order of their CLSIDs' bytes, equal ones in table
// order, made once and kept to the end (a look-up during shut-down finds
// them): a row is found by binary search, the first of its CLSID as the
// table's order has it.
const std::vector<int>& RowsByClsid()
{
    static const std::vector<int>* const rows = [] {
        auto* order = new std::vector<int>(static_cast<size_t>(kClassTableSize));
        std::iota(order->begin(), order->end(), 0);
        std::stable_sort(order->begin(), order->end(),
                         [](int a, int b) { return ClsidBefore(*kClassTable[a].clsid, *kClassTable[b].clsid); });
        return order;
    }();
    return *rows;
}

const ClassRow* SearchRow(REFCLSID clsid)
{
    const std::vector<int>& rows = RowsByClsid();
    const auto at = std::lower_bound(rows.begin(), rows.end(), clsid,
                                     [](int row, REFCLSID id) { return ClsidBefore(*kClassTable[row].clsid, id); });
    return at != rows.end() && *kClassTable[*at].clsid == clsid ? &kClassTable[*at] : nullptr;
}

// The row found last: a load makes object after object of one class.
std::atomic<int> g_lastRow{-1};

const ClassRow* FindRow(REFCLSID clsid)
{
    const int last = g_lastRow.load(std::memory_order_relaxed);
    if (last >= 0 && *kClassTable[last].clsid == clsid) return &kClassTable[last];
    const ClassRow* row = SearchRow(clsid);
    if (row) g_lastRow.store(static_cast<int>(row - kClassTable), std::memory_order_relaxed);
    return row;
}

ClassSource FindSource(REFCLSID clsid)
{
    ClassSource source;
    for (const ClassOverride& entry : Overrides())
        if (entry.clsid == clsid) {
            source.overridePath = &entry.path;
            return source;
        }
    if (const ClassRow* row = FindRow(clsid)) {
        source.row = row;
        return source;
    }
    dsDListNode* node = nullptr;
    for (auto* list = First<PluginClasses>(g_table.pluginLists, &node); node; list = Next<PluginClasses>(&node))
        for (DWORD i = 0; i < list->count; ++i)
            if (list->clsids[i] == clsid) {
                source.pluginPath = list->path;
                return source;
            }
    return source;
}

} // namespace

namespace {

// Constructors that the library's installers gave to the rows of later
// subsystems. Filled while the library is being loaded, before any other
// unit's static state may be set up, hence a constant-initialised array.
constexpr int kMaxInstalledConstructors = 64;
constinit ClassConstructorEntry g_installed[kMaxInstalledConstructors] = {};
constinit int g_installedCount = 0;

// The installed constructor of each of the first rows once found: an entry
// is only ever added, so a found one stays the first of its CLSID.
constexpr ptrdiff_t kRememberedRows = 128;
constinit std::atomic<ClassConstructor> g_rowConstructors[kRememberedRows] = {};

ClassConstructor ConstructorOf(const ClassRow& row)
{
    if (row.make) return row.make;
    const ptrdiff_t index = &row - kClassTable;
    const bool remembered = index >= 0 && index < kRememberedRows;
    if (remembered)
        if (const ClassConstructor make = g_rowConstructors[index].load(std::memory_order_acquire)) return make;
    for (int i = 0; i < g_installedCount; ++i)
        if (*g_installed[i].clsid == *row.clsid) {
            if (remembered) g_rowConstructors[index].store(g_installed[i].make, std::memory_order_release);
            return g_installed[i].make;
        }
    return nullptr;
}

} // namespace

bool InstallClassConstructors(const ClassConstructorEntry* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        const ClassRow* row = nullptr;
        for (int r = 0; r < kClassTableSize && !row; ++r)
            if (*kClassTable[r].clsid == *entries[i].clsid) row = &kClassTable[r];
        if (!row || row->make || row->library || !entries[i].make) return false;
    }
    if (count > kMaxInstalledConstructors - g_installedCount) return false;
    for (int i = 0; i < count; ++i) g_installed[g_installedCount++] = entries[i];
    return true;
}

IUnknown* CreateFromTable(REFCLSID clsid)
{
    const ClassSource source = FindSource(clsid);
    if (source.overridePath) return LoadClassFromPath(clsid, *source.overridePath);
    if (source.pluginPath) return LoadClassFromLibrary(clsid, source.pluginPath);
    if (!source.row) return nullptr;
    if (const ClassConstructor make = ConstructorOf(*source.row)) {
        IUnknown* object = make();
        if (object) object->AddRef();
        return object;
    }
    return source.row->library ? LoadClassFromLibrary(clsid, source.row->library) : nullptr;
}

void ReportUnservedClasses(MissingReport report, void* context)
{
    for (int r = 0; r < kClassTableSize; ++r) {
        const ClassRow& row = kClassTable[r];
        if (ConstructorOf(row) || (row.library && !ServingLibraryPath(row.library).empty())) continue;
        if (row.library) {
            report("class table", row.library, context);
            continue;
        }
        const GUID& g = *row.clsid;
        char text[40];
        std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                      g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                      g.Data4[7]);
        report("class table", text, context);
    }
}

bool TableServes(REFCLSID clsid)
{
    const ClassSource source = FindSource(clsid);
    if (source.row) return ConstructorOf(*source.row) || !ServingLibraryPath(source.row->library).empty();
    return source.overridePath || source.pluginPath;
}

HRESULT RegisterPluginClasses(const CLSID* clsids, DWORD count, const char* path)
{
    if ((count && !clsids) || !path) return E_INVALIDARG;
    const size_t pathSize = std::strlen(path) + 1;
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(PluginClasses) + count * sizeof(CLSID) + pathSize));
    if (!block) return E_OUTOFMEMORY;
    auto* list = reinterpret_cast<PluginClasses*>(block);
    list->clsids = reinterpret_cast<CLSID*>(block + sizeof(PluginClasses));
    list->count = count;
    list->path = reinterpret_cast<char*>(block + sizeof(PluginClasses) + count * sizeof(CLSID));
    if (count) std::memcpy(list->clsids, clsids, count * sizeof(CLSID));
    std::memcpy(list->path, path, pathSize);
    if (!g_table.pluginLists) g_table.pluginLists = dsDListCreate();
    if (!g_table.pluginLists || !dsDListAdd(g_table.pluginLists, nullptr, 0, reinterpret_cast<ULONG_PTR>(list))) {
        std::free(block);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void FreePluginClasses()
{
    if (!g_table.pluginLists) return;
    while (dsDListNode* node = g_table.pluginLists->head)
        std::free(reinterpret_cast<void*>(dsDListRemove(g_table.pluginLists, node)));
    dsDListDelete(g_table.pluginLists);
    g_table.pluginLists = nullptr;
}

void ReleaseStockObjects()
{
    if (!g_stock) return;
    while (dsDListNode* node = g_stock->head) {
        auto* record = reinterpret_cast<StockObject*>(dsDListRemove(g_stock, node));
        record->object->Release();
        delete record;
    }
    DeleteWhenEmpty(g_stock);
}

HRESULT FindOrMakeStockObject(REFCLSID clsid, REFIID iid, void** out)
{
    *out = nullptr;
    dsDListNode* node = nullptr;
    for (auto* record = First<StockObject>(g_stock, &node); node; record = Next<StockObject>(&node)) {
        if (record->clsid != clsid) continue;
        const HRESULT hr = record->object->QueryInterface(iid, out);
        if (FAILED(hr)) *out = nullptr;
        return hr;
    }
    const HRESULT hr = KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
    if (FAILED(hr) || !*out) {
        *out = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    auto* object = static_cast<IUnknown*>(*out);
    auto* record = new (std::nothrow) StockObject{clsid, object};
    if (!record || !Push(g_stock, record)) {
        delete record;
        object->Release();
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    object->AddRef();
    return S_OK;
}

namespace {

// One pass over the loaded libraries; with stopAtRefusal the first library
// that refuses ends the pass (shut-down), otherwise refusing ones are kept.
HRESULT UnloadLibraries(bool stopAtRefusal)
{
    const bool hadRecords = g_loaded && dsDListFirst(g_loaded, nullptr);
    dsDListNode* node = nullptr;
    for (auto* lib = First<LoadedLibrary>(g_loaded, &node); node;) {
        dsDListNode* current = node;
        auto* next = Next<LoadedLibrary>(&node);
        if (lib->canUnloadNow() == S_OK) {
            dsDListRemove(g_loaded, current);
            FreeLibrary(lib->module);
            delete lib;
        } else if (stopAtRefusal) {
            return E_FAIL;
        }
        lib = next;
    }
    DeleteWhenEmpty(g_loaded);
    if (hadRecords && !g_loaded && !stopAtRefusal) LockModule(FALSE);
    return S_OK;
}

} // namespace

HRESULT UnloadAllLibraries()
{
    return UnloadLibraries(true);
}

namespace {

// Not KvClassFactory: the aggregation answers, E_INVALIDARG and the call of
// IMorInitialize are this table's own.
class CClassFactory final : public KvComObject<CClassFactory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    explicit CClassFactory(REFCLSID clsid) : clsid_(clsid) { LockModule(TRUE); }
    ~CClassFactory() { LockModule(FALSE); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        if (outer) return iid == IID_IUnknown ? E_FAIL : E_NOINTERFACE;
        IUnknown* object = CreateFromTable(clsid_);
        if (!object) return E_FAIL;
        const HRESULT hr = object->QueryInterface(iid, out);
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

} // namespace

} // namespace kmf

using namespace kmf;

void LockModule(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_table.moduleLocks);
    else
        InterlockedDecrement(&g_table.moduleLocks);
}

LONG KmfModuleLockCount()
{
    return __atomic_load_n(&g_table.moduleLocks, __ATOMIC_SEQ_CST);
}

HRESULT KmfCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the closed table creates objects: a caller's CLSID never reaches
    // the system registry, so no class outside the table can be loaded.
    if (!(clsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = CreateFromTable(clsid);
    if (!object) return REGDB_E_CLASSNOTREG;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    if (FAILED(hr)) {
        *out = nullptr;
        return hr;
    }
    if (*out) CallInitialize(static_cast<IUnknown*>(*out));
    return hr;
}

void* KmfGetStockClassObject(REFCLSID clsid, REFIID iid)
{
    void* out = nullptr;
    return SUCCEEDED(FindOrMakeStockObject(clsid, iid, &out)) ? out : nullptr;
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
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return LoadLibraryA(full.c_str());
}

BOOL KmfFreeLibrary(HMODULE module)
{
    return FreeLibrary(module);
}

HRESULT KmfSetClassOverride(REFCLSID clsid, const char* libraryPath)
{
    std::vector<ClassOverride>& overrides = Overrides();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        if (it->clsid != clsid) continue;
        if (libraryPath && libraryPath[0] != '/') return E_INVALIDARG;
        if (libraryPath)
            it->path = libraryPath;
        else
            overrides.erase(it);
        return S_OK;
    }
    if (!libraryPath) return S_FALSE;
    if (libraryPath[0] != '/') return E_INVALIDARG;
    overrides.push_back(ClassOverride{clsid, libraryPath});
    return S_OK;
}

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsStarted()) {
        const int hr = KmfInit(1, nullptr, nullptr);
        if (hr < 0) return hr;
    }
    if (clsid != CLSID_CDocUnknown && clsid != CLSID_CNotificationService) return CLASS_E_CLASSNOTAVAILABLE;
    if (iid != IID_IClassFactory) return E_FAIL;
    return KvQueryNewObject(new (std::nothrow) CClassFactory(clsid), iid, out);
}

HRESULT DllCanUnloadNow()
{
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
