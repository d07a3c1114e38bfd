// Tool add-ins: the built-in ones and those of the tool plug-ins (*.ktp in
// the core's own folder), numbered in one sequence for the KmfADN functions.
#include "kmf/runtime/tool_addins.h"
#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"

#include "kmf/runtime/ds_list.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/internal/runtime/plugin_classes.h"
#include "kmf/runtime/library.h"
#include "tool_addins.h"
#include "win/com.h"
#include "win/debug.h"
#include "win/file.h"
#include "win/module.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// A built-in add-in that cannot be created makes the loader, and with it
// KmfInit, fail: the serving libraries (kctools.dll, iecaps.dll) must be in
// the module folder, or stand-ins must serve these classes.
const kmf::AddInRow kBuiltIns[] = {
    {&CLSID_ToolsAddIn, 1, 1},
    {&CLSID_CapsAddIn, 1, 0},
    {nullptr, 0, 0},
};

// Asks for an in-process server only; on success the caller owns the reference in out.
HRESULT CreateWithLibrary(REFCLSID clsid, IMorToolAddIn** out)
{
    return KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorToolAddIn, reinterpret_cast<void**>(out));
}
IMorNotificationService* LibraryService()
{
    return static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
}
IUnknown* LibraryShortcuts()
{
    return kmf::Neighbours().shortcutTableGet();
}

// The entries are matched to the fields of AddInEnv by position, so both must keep the same order.
// The final null makes LoadPlugins search the folder that CoreFolder works out.
const kmf::AddInEnv kAddInLibraryEnv{&CreateWithLibrary,
                                     &kmf::RegisterPluginClasses,
                                     &KmfIsMorvaneRunning,
                                     &LibraryService,
                                     &LibraryShortcuts,
                                     kBuiltIns,
                                     &KmfLoadLibrary,
                                     &KmfFreeLibrary,
                                     nullptr};

kmf::AddInEnv g_env = kAddInLibraryEnv;
// The add-ins in creation order, one reference each. Main thread only.
dsDList* g_addIns = nullptr;

// Visits the add-ins in creation order until the callback returns false. Before loading and after
// unloading there is no list and nothing is visited. The callback must not remove the current
// node, because the walk continues from it.
template <class F>
void ForEachAddIn(F f)
{
    if (!g_addIns) return;
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(g_addIns, &data); node; node = dsDListNext(node, &data))
        if (!f(reinterpret_cast<IMorToolAddIn*>(data))) break;
}

// Creates one add-in, initialises it and appends it to g_addIns, which must already exist. The
// reference from create ends up in the list, or is released here when the add-in declines or
// cannot be stored.
HRESULT CreateAddIn(REFCLSID clsid)
{
    IMorToolAddIn* addIn = nullptr;
    HRESULT hr = g_env.create(clsid, &addIn);
    if (FAILED(hr)) return hr;
    if (!addIn) return E_NOINTERFACE;
    int value = 0;
    int decline = 0;
    if (IMorNotificationService* service = g_env.service()) {
        addIn->Init(service, &value, &decline);
        // The service is lent for the duration of Init; an add-in that wants to keep it has to add
        // its own reference.
        service->Release();
    } else {
        addIn->Init(nullptr, &value, &decline);
    }
    // Declining is not an error: S_OK lets the loader go on, and the add-in takes no place in the
    // numbering.
    if (decline) {
        addIn->Release();
        return S_OK;
    }
    if (!dsDListAdd(g_addIns, nullptr, 0, reinterpret_cast<ULONG_PTR>(addIn))) {
        addIn->Release();
        return E_OUTOFMEMORY;
    }
    IUnknown* table = g_env.shortcuts();
    addIn->SetShortcutTable(table);
    if (table) table->Release();
    return S_OK;
}

// 0 when the plug-in accepts this core and its classes are registered.
HRESULT VerifyAndRegister(HMODULE module, const std::string& path)
{
    auto verify = kvGetProc<KtpVerifyCoreVersionProc>(module, "KtpVerifyCoreVersion");
    // A missing entry point or a refused version gives S_FALSE, which is not a failure code but
    // still makes LoadPlugins skip the plug-in, since it goes on only with S_OK.
    if (!verify ||
        !verify(KMF_CORE_VERSION_MAJOR, KMF_CORE_VERSION_MINOR, KMF_CORE_VERSION_BUILD, KMF_CORE_VERSION_REVISION))
        return S_FALSE;
    auto builder = kvGetProc<KtpGetPluginObjectBuilderProc>(module, "KtpGetPluginObjectBuilder");
    if (!builder) return S_FALSE;
    // The builder is asked twice: with a null buffer for the count, then to fill a buffer of that
    // size. The second answer is capped at count, so no more ids are registered than the vector
    // holds.
    const int count = builder(nullptr, 0);
    if (count <= 0) return S_FALSE;
    std::vector<CLSID> clsids(static_cast<size_t>(count));
    const int written = builder(clsids.data(), count);
    if (written <= 0) return S_FALSE;
    return g_env.registerPlugin(clsids.data(), static_cast<DWORD>(written < count ? written : count), path.c_str());
}

// Creates the plug-in's add-ins one by one and stops at the first failure; those created before it
// stay in the list. With nothing to create the result is S_FALSE.
HRESULT CreatePluginAddIns(HMODULE module, int noApplication)
{
    auto objects = kvGetProc<KtpGetPluginObjectProc>(module, "KtpGetPluginObject");
    if (!objects) return S_FALSE;
    const int count = objects(nullptr, 0, noApplication);
    if (count <= 0) return S_FALSE;
    std::vector<CLSID> clsids(static_cast<size_t>(count));
    int written = objects(clsids.data(), count, noApplication);
    // The loop must stay within the vector even if the second call reports more than the first; a
    // negative answer makes it run zero times.
    if (written > count) written = count;
    HRESULT hr = S_FALSE;
    for (int i = 0; i < written; ++i) {
        hr = CreateAddIn(clsids[static_cast<size_t>(i)]);
        if (FAILED(hr)) return hr;
    }
    return hr;
}

std::string CoreFolder()
{
    char path[MAX_PATH] = {};
    // The address of a function in this module finds the library that holds this code, rather than
    // the program that loaded it.
    HMODULE self = kvModuleFromAddress(reinterpret_cast<const void*>(&CreateAddIn));
    const DWORD n = GetModuleFileNameA(self, path, sizeof path);
    // A return value equal to the buffer size means the path was cut off. It is then treated like
    // a failure: the string is empty, no slash is found and kvModuleFolder supplies the folder.
    std::string folder(path, n < sizeof path ? n : 0);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(kvModuleFolder()) : folder.substr(0, slash);
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A plug-in is loaded only when it is a plain file of the folder that no one
// but its owner can change: a writable or linked-in library would run foreign
// code inside every program of the suite.
bool IsTrustedPlugin(const std::string& path)
{
    struct stat info;
    // lstat describes a symbolic link itself and not its target, so a link fails the regular-file
    // test.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        OutputDebugStringA(("tool plug-in skipped (not a plain file): " + path).c_str());
        return false;
    }
    // For example, mode 0644 or 0755 passes, while 0664 and 0666 are refused.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        OutputDebugStringA(("tool plug-in skipped (group- or world-writable): " + path).c_str());
        return false;
    }
    return true;
}

void LoadPlugins(int noApplication)
{
    // The search pattern and the plug-in paths are made by plain concatenation, so a folder given
    // in g_env must end in '/'.
    const std::string folder = g_env.folder ? std::string(g_env.folder) : CoreFolder();
    if (folder.empty() || folder.front() != '/') return; // only absolute paths are loaded
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*.ktp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // In this do-while loop continue jumps to the FindNextFileA condition, so a skipped entry
        // still advances the search.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string name = data.cFileName;
        // A name with a separator could lead the joined path out of the folder.
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) continue;
        const std::string path = folder + name;
        if (!IsTrustedPlugin(path)) continue;
        HMODULE module = g_env.load(path.c_str());
        if (!module) continue;
        // Registration has to come first, because CreateAddIn finds the classes by their ids. The
        // result of the creation is dropped, so one failing plug-in does not keep the next from
        // loading.
        if (VerifyAndRegister(module, path) == S_OK) CreatePluginAddIns(module, noApplication);
        // A plug-in whose classes were created stays loaded through the
        // class loader's own load.
        g_env.free(module);
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

// The add-in whose range of the global numbering holds index, and the local
// index in it; counts are asked again on every call.
template <class Count>
IMorToolAddIn* FindRange(int index, int* local, Count count)
{
    IMorToolAddIn* found = nullptr;
    if (index < 0) return nullptr;
    int start = 0;
    ForEachAddIn([&](IMorToolAddIn* addIn) {
        // With counts 2, 0 and 3, index 3 passes the first add-in (start becomes 2), skips the
        // second and falls into the third, as 3 < 2 + 3, with local index 1. Counts of zero or
        // less take up no numbers.
        const int n = count(addIn);
        if (n > 0 && index < start + n) {
            found = addIn;
            *local = index - start;
            return false;
        }
        if (n > 0) start += n;
        return true;
    });
    // An index past the last range leaves this null, which the callers turn into E_INVALIDARG.
    return found;
}

// Shapes and menu entries are numbered independently; passing this or MenuCount to FindRange
// selects the sequence.
int ShapeCount(IMorToolAddIn* a)
{
    return a->GetStdShapeToolCount();
}
int MenuCount(IMorToolAddIn* a)
{
    return a->GetToolsMenuCount();
}

} // namespace

namespace kmf {

void SetAddInEnvironment(const AddInEnv* env)
{
    // The structure is copied, but the table and the folder string it points to are not, so they
    // must outlive its use. Add-ins already loaded stay in the list.
    g_env = env ? *env : kAddInLibraryEnv;
}

HRESULT CreateAddInTools(IUnknown* host, int* outValue)
{
    // The result is that of the last add-in called, which is the first failing one if any fails,
    // or S_FALSE if there are none. All share outValue, so a later add-in may overwrite it.
    HRESULT result = S_FALSE;
    ForEachAddIn([&](IMorToolAddIn* addIn) {
        const HRESULT hr = addIn->CreateTools(host, outValue);
        result = hr;
        return SUCCEEDED(hr);
    });
    return result;
}

} // namespace kmf

// An existing list is kept and appended to, so UnloadToolAddIns belongs between two loads. The
// built-in add-ins come first and thus get the lowest numbers.
HRESULT LoadToolAddIns()
{
    if (!g_addIns) g_addIns = dsDListCreate();
    if (!g_addIns) return E_OUTOFMEMORY;
    const BOOL app = g_env.appRunning();
    for (const kmf::AddInRow* row = g_env.builtIns; row && row->clsid; ++row) {
        if (!row->enabled || (row->onlyWithApp && !app)) continue;
        const HRESULT hr = CreateAddIn(*row->clsid);
        // Add-ins created before the failure remain in the list until UnloadToolAddIns.
        if (FAILED(hr)) return hr;
    }
    // The plug-ins expect the opposite flag: 1 when the application is not running.
    LoadPlugins(app ? 0 : 1);
    return S_OK;
}

void UnloadToolAddIns()
{
    if (!g_addIns) return;
    while (dsDListNode* node = dsDListFirst(g_addIns, nullptr)) {
        // The node goes before Done is called, so the add-in is no longer in the numbering while
        // it shuts down. The list's reference passes to addIn and is released last.
        IMorToolAddIn* addIn = reinterpret_cast<IMorToolAddIn*>(dsDListRemove(g_addIns, node));
        IMorNotificationService* service = g_env.service();
        addIn->Done(service);
        if (service) service->Release();
        addIn->Release();
    }
    dsDListDelete(g_addIns);
    // A null list makes later calls see no add-ins and lets LoadToolAddIns create a new one.
    g_addIns = nullptr;
}

int KmfADNGetStdShapeToolCount()
{
    int total = 0;
    ForEachAddIn([&](IMorToolAddIn* addIn) {
        const int n = addIn->GetStdShapeToolCount();
        // Negative counts are ignored just as in FindRange, so the indices below the total are the
        // ones it can resolve.
        if (n > 0) total += n;
        return true;
    });
    return total;
}

HRESULT KmfADNGetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name)
{
    int local = 0;
    IMorToolAddIn* addIn = FindRange(index, &local, &ShapeCount);
    return addIn ? addIn->GetStdShapeToolInfo(local, bitmap, name) : E_INVALIDARG;
}

HRESULT KmfADNStartStdShapeCreateTool(IUnknown* host, int index, LONG_PTR b, LONG_PTR c, int* outValue)
{
    int local = 0;
    IMorToolAddIn* addIn = FindRange(index, &local, &ShapeCount);
    return addIn ? addIn->StartStdShapeCreateTool(host, local, b, c, outValue) : E_INVALIDARG;
}

HRESULT KmfADNGetStdShapeIndex(int* index, REFCLSID clsid)
{
    if (!index) return E_INVALIDARG;
    *index = -1;
    HRESULT result = S_FALSE;
    int start = 0;
    ForEachAddIn([&](IMorToolAddIn* addIn) {
        int local = -1;
        // Only S_OK counts as found; S_FALSE moves on to the next add-in. If the first has 2
        // shapes and the second answers local index 1, the global index is 3.
        if (addIn->GetStdShapeIndex(&local, clsid) == S_OK) {
            *index = start + local;
            result = S_OK;
            return false;
        }
        const int n = addIn->GetStdShapeToolCount();
        if (n > 0) start += n;
        return true;
    });
    return result;
}

int KmfADNGetToolsMenuCount()
{
    int total = 0;
    ForEachAddIn([&](IMorToolAddIn* addIn) {
        const int n = addIn->GetToolsMenuCount();
        if (n > 0) total += n;
        return true;
    });
    return total;
}

HRESULT KmfADNGetToolsMenuInfo(int index, const char** text, int* state)
{
    int local = 0;
    IMorToolAddIn* addIn = FindRange(index, &local, &MenuCount);
    return addIn ? addIn->GetToolsMenuInfo(local, text, state) : E_INVALIDARG;
}

HRESULT KmfADNStartToolsMenu(int index)
{
    int local = 0;
    IMorToolAddIn* addIn = FindRange(index, &local, &MenuCount);
    return addIn ? addIn->StartToolsMenu(local) : E_INVALIDARG;
}
