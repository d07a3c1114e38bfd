// Apartments, class objects and in-process servers.

#include "win/com.h"
#include "win/guid.h"
#include "win/oleauto.h"
#include "win/module.h"
#include "win/registry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// ---- apartments --------------------------------------------------------------

struct Apartment {
    // Successful initialisations of this thread not yet undone; at 0 the thread has no apartment
    // and model means nothing.
    int count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
    // How many of those came through OleInitialize, so that OleUninitialize never undoes one made
    // by CoInitializeEx.
    int oleCount = 0;
};
thread_local Apartment t_apartment;

// Reduces the flags to the threading model alone, so that two calls differing only in other COINIT
// bits count as the same model.
DWORD modelOf(DWORD coinit)
{
    return (coinit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
}

// ---- class objects and servers -----------------------------------------------

struct Registration {
    DWORD cookie;
    CLSID clsid;
    // The list holds a reference of its own, taken in CoRegisterClassObject and released by
    // whoever erases the entry.
    IUnknown* object;
    DWORD context;
    // The registering thread: its entries go when its last CoUninitialize runs.
    std::thread::id owner;
};

// Each entry owns one load of its module, given back by CoFreeUnusedLibraries.
struct Server {
    HMODULE module;
    LPFNGETCLASSOBJECT getClassObject;
    LPFNCANUNLOADNOW canUnloadNow; // may be null: then the server stays
};

// Guards the four variables below. It is not recursive, so code that may call back into this
// library (class objects' QueryInterface and Release, server entry points, the local server
// provider) runs after it is unlocked.
std::mutex g_mutex;
std::vector<Registration> g_registered;
// Starts at 1 because CoRegisterClassObject leaves 0 in the caller's cookie when it fails.
DWORD g_nextCookie = 1;
std::vector<Server> g_servers;
KvLocalServerProvider g_localServers{};

template <class Fn>
Fn exportOf(HMODULE module, const char* name)
{
    // Through the generic function type, which converts to any other.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The default value of HKCR\CLSID\{clsid}\<server> (InprocServer32 by default).
HRESULT registeredPath(REFCLSID clsid, std::string& path, const char* server = "InprocServer32")
{
    const std::string key = "CLSID\\" + kvGuidToString(clsid) + "\\" + server;
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h);
    if (rc == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
    if (rc != ERROR_SUCCESS) return REGDB_E_READREGDB;
    DWORD type = 0, size = 0;
    rc = RegQueryValueExA(h, nullptr, nullptr, &type, nullptr, &size);
    // The size counts the terminating zero, so 1 is an empty string. A value of another type,
    // empty or over the limit is treated below as if the class were not registered, while a failed
    // read stays REGDB_E_READREGDB.
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size > 1 && size <= 8 * PATH_MAX) {
        std::string buf(size, '\0');
        rc = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
        // Cut at the first zero character, which drops the terminator the registry counts.
        if (rc == ERROR_SUCCESS) path.assign(buf.c_str());
    } else if (rc == ERROR_SUCCESS) {
        rc = ERROR_FILE_NOT_FOUND;
    }
    RegCloseKey(h);
    if (rc == ERROR_FILE_NOT_FOUND || (rc == ERROR_SUCCESS && path.empty())) return REGDB_E_CLASSNOTREG;
    return rc == ERROR_SUCCESS ? S_OK : REGDB_E_READREGDB;
}

// The path with links and ".." resolved, or empty when realpath fails, as it does for a path that
// does not exist. realpath allocates the result, hence the free.
std::string canonical(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

// A server path from the registry is outside input: only an existing regular
// file whose real path (links and ".." resolved) lies inside the suite's
// module folder may be loaded. Gives the real path, or empty when refused.
std::string admissibleServer(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    // Relative paths are refused, as they would depend on the current directory.
    if (path.empty() || path.front() != '/') return {};
    const char* folder = kvModuleFolder();
    if (!folder || !*folder) return {};
    std::string root = canonical(folder);
    if (root.empty()) return {};
    // The slash makes the prefix test stop at a folder boundary: with the root /a/mod/ the file
    // /a/module/x.so does not match, as it would with /a/mod.
    if (root.back() != '/') root += '/';
    const std::string real = canonical(path);
    if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0) return {};
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return real;
}

// Loads a server (once: a repeated load is given back) and hands out its
// DllGetClassObject.
HRESULT loadServer(const std::string& path, LPFNGETCLASSOBJECT& getClassObject)
{
    // Loading runs the module's initialisers, which may use this library:
    // never under the lock.
    const HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return CO_E_ERRORINDLL;
    bool keep = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it =
            std::find_if(g_servers.begin(), g_servers.end(), [&](const Server& s) { return s.module == module; });
        // LoadLibraryA counts loads, and the entry already holds one; this call's load is surplus
        // and is freed below.
        if (it != g_servers.end()) {
            getClassObject = it->getClassObject;
        } else {
            getClassObject = exportOf<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
            if (getClassObject) {
                g_servers.push_back({module, getClassObject, exportOf<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow")});
                keep = true; // this load is the list's
            }
        }
    }
    if (!keep) FreeLibrary(module); // an extra load, or not a server
    return getClassObject ? S_OK : CO_E_ERRORINDLL;
}

void revokeThreadRegistrations()
{
    // Gathered under the lock and released after it, since a final Release runs the object's own
    // code, which may call CoRevokeClassObject and would then wait for the same mutex.
    std::vector<IUnknown*> released;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto self = std::this_thread::get_id();
        for (auto it = g_registered.begin(); it != g_registered.end();) {
            if (it->owner == self) {
                released.push_back(it->object);
                it = g_registered.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (IUnknown* object : released) object->Release();
}

} // namespace

// ---- apartments ----------------------------------------------------------------

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit)
{
    Apartment& apt = t_apartment;
    const DWORD model = modelOf(dwCoInit);
    if (apt.count > 0) {
        // A refused call leaves the count alone, so it must not be paired with CoUninitialize.
        // S_FALSE, in contrast, has counted and needs its pair: two equal calls give S_OK, then
        // S_FALSE, with count 2.
        if (apt.model != model) return RPC_E_CHANGED_MODE;
        ++apt.count;
        return S_FALSE;
    }
    apt.model = model;
    apt.count = 1;
    return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void WINAPI CoUninitialize()
{
    Apartment& apt = t_apartment;
    // A surplus call is ignored rather than taking the count below zero.
    if (apt.count == 0) return;
    if (--apt.count == 0) revokeThreadRegistrations();
}

HRESULT WINAPI OleInitialize(LPVOID)
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE is a success too and is counted, as CoInitializeEx has counted it.
    if (SUCCEEDED(hr)) ++t_apartment.oleCount;
    return hr;
}

void WINAPI OleUninitialize()
{
    Apartment& apt = t_apartment;
    if (apt.oleCount == 0) return;
    --apt.oleCount;
    CoUninitialize();
}

// ---- class objects ---------------------------------------------------------------

HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;

    // Sources are tried in order: objects registered in this process, whatever thread registered
    // them, then the in-process server from the registry, then the local server provider. The
    // reference taken under the lock keeps the object alive if another thread revokes it before
    // QueryInterface. A registered object that lacks the interface ends the search with its error.
    IUnknown* registered = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& r : g_registered)
            if (r.clsid == rclsid && (r.context & dwClsContext)) {
                registered = r.object;
                registered->AddRef();
                break;
            }
    }
    if (registered) {
        const HRESULT hr = registered->QueryInterface(riid, ppv);
        registered->Release();
        return hr;
    }

    // Only the function pointer is copied under the lock; the call itself comes later, without it.
    // It stays null unless the caller allows local servers.
    HRESULT (*localServer)(REFCLSID, REFIID, LPVOID*) = nullptr;
    if (dwClsContext & CLSCTX_LOCAL_SERVER) {
        std::lock_guard<std::mutex> lock(g_mutex);
        localServer = g_localServers.GetClassObject;
    }
    // The last resort: without a provider the caller's own error is returned unchanged.
    const auto fromLocalServer = [&](HRESULT notFound) {
        if (!localServer) return notFound;
        const HRESULT hr = localServer(rclsid, riid, ppv);
        if (FAILED(hr)) *ppv = nullptr;
        return hr;
    };
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return fromLocalServer(REGDB_E_CLASSNOTREG);
    std::string path;
    // Only a class with no usable in-process entry moves on to the local server; a registry that
    // could not be read is reported as it is.
    if (const HRESULT hr = registeredPath(rclsid, path); FAILED(hr))
        return hr == REGDB_E_CLASSNOTREG ? fromLocalServer(hr) : hr;
    const std::string real = admissibleServer(path);
    if (real.empty()) return fromLocalServer(REGDB_E_CLASSNOTREG);
    LPFNGETCLASSOBJECT getClassObject = nullptr;
    // Once an admissible file is found, a failed load is final and the local server is not asked.
    if (const HRESULT hr = loadServer(real, getClassObject); FAILED(hr)) return hr;
    const HRESULT hr = getClassObject(rclsid, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // A success code with no factory would otherwise be dereferenced on the next line.
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

void WINAPI CoFreeUnusedLibraries()
{
    // Works on a copy of the list, so that it can change while the servers are asked.
    std::vector<Server> servers;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        servers = g_servers;
    }
    // The servers are asked without the lock: DllCanUnloadNow may call back.
    for (const Server& s : servers) {
        // Servers without DllCanUnloadNow stay loaded for good.
        if (!s.canUnloadNow || s.canUnloadNow() != S_OK) continue;
        // Another thread may have removed the entry since the copy was made. Only the thread that
        // erases it frees the module, so the list's one load is given back once.
        bool listed = false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            const auto it =
                std::find_if(g_servers.begin(), g_servers.end(), [&](const Server& x) { return x.module == s.module; });
            if (it != g_servers.end()) {
                g_servers.erase(it);
                listed = true;
            }
        }
        if (listed) FreeLibrary(s.module);
    }
}

HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD, LPDWORD lpdwRegister)
{
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
    std::lock_guard<std::mutex> lock(g_mutex);
    const DWORD cookie = g_nextCookie++;
    g_registered.push_back({cookie, rclsid, pUnk, dwClsContext, std::this_thread::get_id()});
    // The list's reference; the caller keeps its own.
    pUnk->AddRef();
    *lpdwRegister = cookie;
    return S_OK;
}

HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister)
{
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = std::find_if(g_registered.begin(), g_registered.end(),
                                     [&](const Registration& r) { return r.cookie == dwRegister; });
        // Also the answer to a second revoke of the same cookie, or to one made after the owning
        // thread's last CoUninitialize.
        if (it == g_registered.end()) return CO_E_OBJNOTREG;
        object = it->object;
        g_registered.erase(it);
    }
    object->Release();
    return S_OK;
}

HRESULT kvLocalServerProgram(REFCLSID rclsid, std::string* program)
{
    std::string path;
    if (const HRESULT hr = registeredPath(rclsid, path, "LocalServer32"); FAILED(hr)) return hr;
    const std::string real = admissibleServer(path);
    struct stat st {};
    // Besides passing the module folder test, the program must have its owner's execute bit. A
    // refused path looks the same to the caller as a class that is not registered.
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !(st.st_mode & S_IXUSR)) return REGDB_E_CLASSNOTREG;
    // program may be null, to ask only whether there is one.
    if (program) *program = real;
    return S_OK;
}

HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid)
{
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    *lpclsid = CLSID{};
    // Any zero-terminated text, not only a BSTR: copied into one first.
    size_t n = 0;
    while (lpszProgID[n]) ++n;
    BSTR copy = SysAllocStringLen(lpszProgID, UINT(n));
    const std::string key = kvBstrToUtf8(copy);
    SysFreeString(copy);
    // Empty text ends here; so does a failed copy, because a NULL BSTR converts to "".
    if (key.empty()) return CO_E_CLASSSTRING;
    // Ample for a GUID in braces, 38 characters and a zero. A longer value makes the query fail
    // and gives REGDB_E_CLASSNOTREG.
    char text[64] = {};
    LONG size = sizeof text;
    const LONG rc = RegQueryValueA(HKEY_CLASSES_ROOT, (key + "\\CLSID").c_str(), text, &size);
    if (rc != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    return kvGuidFromStringA(text, lpclsid) ? S_OK : CO_E_CLASSSTRING;
}

void WINAPI KvSetLocalServerProvider(const KvLocalServerProvider* provider)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The structure is copied, so the caller need not keep it. A null, too small or incomplete one
    // removes the current provider; a CoGetClassObject call that has already fetched the old
    // function still uses it.
    if (provider && provider->cbSize >= sizeof(KvLocalServerProvider) && provider->GetClassObject)
        g_localServers = *provider;
    else
        g_localServers = {};
}

// ---- GUID text -------------------------------------------------------------------

HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz)
{
    if (!lplpsz) return E_INVALIDARG;
    // Two braces, 32 hexadecimal digits, 4 hyphens and the terminating zero. The caller frees the
    // text with CoTaskMemFree.
    constexpr int kChars = 39;
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc(kChars * sizeof(OLECHAR)));
    *lplpsz = text;
    if (!text) return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, text, kChars);
    return S_OK;
}

HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz)
{
    return StringFromCLSID(rclsid, lplpsz);
}
