// Start-up and shut-down of the library: the start-up's part of the library
// state, the exception filter, the stock services, the thread registry, the
// tool infrastructure, the transport document and the clipboard viewer.
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/units.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/res_loader.h"
#include "kmf/runtime/library_testing.h"
#include "lib_state.h"
#include "win/com.h"
#include "win/debug.h"
#include "win/errors.h"
#include "win/fpu.h"
#include "win/module.h"
#include "win/thread.h"
#include "win/user.h"
#include "win/version.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <cstring>
#include <string>

namespace kmf {

namespace {

struct StartupState {
    int started;
    // Something of a start is up that a shut-down must take down: also when
    // the calling thread could not be registered and the library does not
    // count as started.
    bool made;
    DWORD screenDcSlot;
    HMODULE ownModule;
    HMODULE resourceLibrary;
    char resourceExt[256];
    CRITICAL_SECTION globalLock;
    bool globalLockLive;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter;
    bool filterInstalled;
    IUnknown* transportDocument; // one reference
    bool threadRegistryUp;
    bool toolsUp;
};

constinit StartupState g_startup{};

// Set by the test seam KmfSetThreadInitFault.
bool g_threadInitFault = false;

constexpr DWORD kExceptionNoncontinuable = 0x1;

// Every part of the library state; the document list is kept.
void ClearState(DWORD mainThread, int redrawQuality)
{
    std::memset(static_cast<void*>(&g_startup), 0, sizeof g_startup);
    g_startup.screenDcSlot = TLS_OUT_OF_INDEXES;
    ResetMainThread(mainThread);
    ResetDocumentState(redrawQuality);
    ResetClassTableState();
    ResetClipboardViewer();
}

// Repairs floating-point faults so the program carries on; anything else
// goes to the filter that was there before.
LONG WINAPI ExceptionFilter(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
    if (record && !(record->ExceptionFlags & kExceptionNoncontinuable) && record->ExceptionCode >= 0xC000008Du &&
        record->ExceptionCode <= 0xC0000093u) {
        _clearfp();
        SetControlWord();
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (g_startup.previousFilter) return g_startup.previousFilter(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

// A class that nothing serves (no constructor installed, no library, no
// stand-in named): the table cannot make it, and COM did not know it either
// (or, on a thread that never initialised COM, could not be asked).
bool ClassMissing(REFCLSID clsid, HRESULT hr)
{
    return hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE || !TableServes(clsid);
}

void ReportMissingClass(const char* name)
{
    const std::string text = std::string("KMF40: class ") + name + " is not available";
    OutputDebugStringA(text.c_str());
}

// A stock service. A class that nothing serves is named in the debug output
// and gives REGDB_E_CLASSNOTREG; every other failure E_OUTOFMEMORY.
HRESULT GetStockService(REFCLSID clsid, REFIID iid, const char* name, void** out)
{
    const HRESULT hr = FindOrMakeStockObject(clsid, iid, out);
    if (SUCCEEDED(hr) && *out) return S_OK;
    *out = nullptr;
    if (ClassMissing(clsid, hr)) {
        ReportMissingClass(name);
        return REGDB_E_CLASSNOTREG;
    }
    return E_OUTOFMEMORY;
}

HRESULT StartStockServices()
{
    void* out = nullptr;
    if (const HRESULT hr = GetStockService(CLSID_CFontService, IID_IMorFontService, "CFontService", &out); FAILED(hr))
        return hr;
    auto* fonts = static_cast<IMorFontService*>(out);
    const HRESULT added = fonts->AddProvider(CLSID_CSystemFontProvider);
    fonts->Release();
    if (FAILED(added) && ClassMissing(CLSID_CSystemFontProvider, added)) {
        ReportMissingClass("CSystemFontProvider");
        return REGDB_E_CLASSNOTREG;
    }
    if (FAILED(added)) return added;

    if (const HRESULT hr = GetStockService(CLSID_CUnitCollection, IID_IMorUnitCollection, "CUnitCollection", &out);
        FAILED(hr))
        return hr;
    auto* units = static_cast<IMorUnitCollection*>(out);
    const HRESULT built = units->Init();
    units->Release();
    if (FAILED(built)) return E_OUTOFMEMORY;

    if (const HRESULT hr = GetStockService(CLSID_CGlyphCache, IID_IMorCache, "CGlyphCache", &out); FAILED(hr))
        return hr;
    static_cast<IUnknown*>(out)->Release();

    if (const HRESULT hr =
            GetStockService(CLSID_CNotificationService, IID_IMorNotificationService, "CNotificationService", &out);
        FAILED(hr))
        return hr;
    static_cast<IUnknown*>(out)->Release();
    return S_OK;
}

HRESULT CreateTransportDocument()
{
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return E_OUTOFMEMORY;
    const HRESULT hr = service->CreateDocument(&g_startup.transportDocument, 0, 0);
    service->Release();
    if (FAILED(hr)) {
        g_startup.transportDocument = nullptr;
        if (ClassMissing(CLSID_CDocUnknown, hr)) {
            ReportMissingClass("CDocUnknown");
            return REGDB_E_CLASSNOTREG;
        }
        return hr;
    }
    IMorDocument* document = nullptr;
    if (g_startup.transportDocument &&
        SUCCEEDED(g_startup.transportDocument->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) &&
        document) {
        IMorSelection* selection = nullptr;
        if (SUCCEEDED(document->GetSelection(&selection)) && selection) {
            selection->Control(SELCTRL_BEGIN_BATCH);
            selection->Release();
        }
        document->Release();
    }
    return hr;
}

// Takes down whatever start-up made, in the shut-down order; also the way a
// failed start-up is undone. Returns the calling thread's KmfThreadDone, or
// 0 when the thread was not registered.
int Shutdown(DWORD flags, bool threadRegistered)
{
    DestroyClipboardViewer();
    if (flags & 2) {
        // The OLE clipboard comes with the data exchange; bound when present.
        using FlushFn = HRESULT (*)();
        if (HMODULE ole = GetModuleHandleA("ole32.dll"))
            if (auto flush = kvGetProc<FlushFn>(ole, "OleFlushClipboard")) flush();
    }
    ReleaseActiveDocument();
    if (IUnknown* transport = g_startup.transportDocument) {
        g_startup.transportDocument = nullptr;
        transport->Release();
    }
    Neighbours().filterMgrDone();
    g_startup.started = 0;
    if (g_startup.toolsUp) {
        Neighbours().toolInfraDone();
        g_startup.toolsUp = false;
    }
    Neighbours().UninstallPalettes();
    const int result = threadRegistered ? KmfThreadDone(flags) : 0;
    if (g_startup.screenDcSlot != TLS_OUT_OF_INDEXES) {
        TlsFree(g_startup.screenDcSlot);
        g_startup.screenDcSlot = TLS_OUT_OF_INDEXES;
    }
    if (g_startup.threadRegistryUp) {
        StopThreadRegistry();
        g_startup.threadRegistryUp = false;
    }
    ReleaseStockObjects();
    ReleaseGlobalUIManager();
    UnloadAllLibraries();
    FreePluginClasses();
    if (g_startup.resourceLibrary) {
        resDone(g_startup.resourceLibrary);
        g_startup.resourceLibrary = nullptr;
    }
    g_startup.resourceExt[0] = 0;
    if (g_startup.globalLockLive) {
        DeleteCriticalSection(&g_startup.globalLock);
        g_startup.globalLockLive = false;
    }
    if (g_startup.filterInstalled) {
        SetUnhandledExceptionFilter(g_startup.previousFilter);
        g_startup.previousFilter = nullptr;
        g_startup.filterInstalled = false;
    }
    g_startup.made = false;
    return result;
}

// What is left of a start at the end: KmfDone when started, else the work
// of a start that did not count as started.
void ShutdownWhatIsLeft()
{
    if (g_startup.started)
        KmfDone(0);
    else if (g_startup.made)
        Shutdown(0, false);
}

// Started inside a Qt application: taken down while Qt is still there.
bool g_postRoutineAdded = false;
void ShutdownWithApplication()
{
    g_postRoutineAdded = false;
    ShutdownWhatIsLeft();
}

// The running system's family and version, and the requirement word's
// platform (bits 16-19) and level (low 16 bits), for the version checks.
struct VersionCheck {
    DWORD platformId;
    DWORD major;
    bool v41; // Windows 95 family: 4.1 or later
    DWORD platform;
    DWORD level;
};

bool ReadVersion(DWORD requirement, VersionCheck& check)
{
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    OSVERSIONINFOA info{};
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended))) {
        std::memcpy(&info, &extended, sizeof info);
    } else {
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExA(&info)) return false;
    }
    check.platformId = info.dwPlatformId;
    check.major = info.dwMajorVersion;
    check.v41 = info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 0);
    check.platform = (requirement >> 16) & 0xF;
    check.level = requirement & 0xFFFF;
    return true;
}

// Win32s passes for platform 1; the other families by their own test.
BOOL MatchVersion(DWORD requirement, bool (*windows95)(const VersionCheck&), bool (*windowsNT)(const VersionCheck&))
{
    VersionCheck check{};
    if (!ReadVersion(requirement, check)) return FALSE;
    switch (check.platformId) {
    case VER_PLATFORM_WIN32s: return check.platform == 1;
    case VER_PLATFORM_WIN32_WINDOWS: return check.platform == 2 && windows95(check);
    case VER_PLATFORM_WIN32_NT: return check.platform == 3 && windowsNT(check);
    default: return FALSE;
    }
}

} // namespace

void SetControlWord()
{
    _controlfp(kControlWord, _MCW_EM | _MCW_RC | _MCW_PC | _MCW_IC);
}

bool IsStarted()
{
    return g_startup.started != 0;
}

CRITICAL_SECTION* GlobalLock()
{
    return &g_startup.globalLock;
}

const char* ResourceExtension()
{
    return g_startup.resourceExt;
}

HDC GetThreadScreenDC()
{
    if (g_startup.screenDcSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto dc = static_cast<HDC>(TlsGetValue(g_startup.screenDcSlot));
    if (!dc) {
        dc = GetDC(nullptr);
        if (dc) TlsSetValue(g_startup.screenDcSlot, dc);
    }
    return dc;
}

} // namespace kmf

using namespace kmf;

int KmfInit(DWORD flags, HINSTANCE, DWORD* outMessageId)
{
    SetControlWord();
    if (outMessageId) *outMessageId = 0;
    if (g_startup.started) return 1;

    // A start whose thread could not be registered left its work up without
    // counting as started; it goes before the state is cleared.
    if (g_startup.made) Shutdown(0, false);
    ClearState(GetCurrentThreadId(), 6);
    g_startup.made = true;
    g_startup.previousFilter = SetUnhandledExceptionFilter(ExceptionFilter);
    g_startup.filterInstalled = true;

    auto fail = [](HRESULT hr, bool threadRegistered) {
        Shutdown(0, threadRegistered);
        return static_cast<int>(hr);
    };

    // The resource library lies beside the core library (the suite's
    // module folder), whichever program runs.
    resSetBaseModule(kvModuleFromAddress(reinterpret_cast<const void*>(&KmfInit)));
    HINSTANCE resources = nullptr;
    resInitFromFile(KmfGetAppModuleName(), &resources);
    if (!resources) return fail(E_FAIL, false);
    g_startup.resourceLibrary = resources;
    char fileName[MAX_PATH] = {};
    GetModuleFileNameA(resources, fileName, sizeof fileName);
    if (const char* dot = std::strrchr(fileName, '.'); dot && !std::strchr(dot, '/'))
        std::strncpy(g_startup.resourceExt, dot, sizeof g_startup.resourceExt - 1);

    g_startup.ownModule = GetModuleHandleA("KMF40.dll");
    if (!g_startup.ownModule) return fail(E_FAIL, false);

    if (!KmfVerifyVersion(0x20001) && !KmfVerifyVersion(0x30002)) {
        if (outMessageId) *outMessageId = KMF_MSG_PLATFORM_TOO_OLD;
        return fail(E_FAIL, false);
    }

    InitializeCriticalSection(&g_startup.globalLock);
    g_startup.globalLockLive = true;

    if (const HRESULT hr = StartStockServices(); FAILED(hr)) return fail(hr, false);

    g_startup.screenDcSlot = TlsAlloc();
    if (g_startup.screenDcSlot == TLS_OUT_OF_INDEXES) return fail(E_OUTOFMEMORY, false);

    if (!StartThreadRegistry()) return fail(E_OUTOFMEMORY, false);
    g_startup.threadRegistryUp = true;

    // A thread that cannot be registered does not fail the start: the
    // library then stays not started while the remaining steps run.
    const bool threadRegistered = SUCCEEDED(KmfThreadInit(flags));
    if (threadRegistered) g_startup.started = 1;

    g_startup.toolsUp = true;
    if (const HRESULT hr = Neighbours().toolInfraInit(); FAILED(hr)) return fail(hr, threadRegistered);

    Neighbours().LoadSystemLayerNames();

    const HRESULT transport = CreateTransportDocument();
    if (FAILED(transport)) return fail(transport, threadRegistered);

    if (const HRESULT hr = CreateClipboardViewer(); FAILED(hr)) return fail(hr, threadRegistered);

    if (QCoreApplication::instance() && !g_postRoutineAdded) {
        qAddPostRoutine(ShutdownWithApplication);
        g_postRoutineAdded = true;
    }
    return transport;
}

int KmfDone(DWORD flags)
{
    if (!g_startup.started) return 1;
    return Shutdown(flags, true);
}

HRESULT KmfThreadInit(DWORD flags)
{
    SetControlWord();
    if (g_threadInitFault) return E_OUTOFMEMORY;
    if ((flags & 1) && !GetThreadScreenDC()) return E_OUTOFMEMORY;
    if (!RegisterThread()) return E_OUTOFMEMORY;
    return S_OK;
}

int KmfThreadDone(DWORD)
{
    if (!UnregisterThread()) return 1;
    if (g_startup.screenDcSlot != TLS_OUT_OF_INDEXES) {
        if (auto dc = static_cast<HDC>(TlsGetValue(g_startup.screenDcSlot))) {
            ReleaseDC(nullptr, dc);
            TlsSetValue(g_startup.screenDcSlot, nullptr);
        }
    }
    return 0;
}

void KmfSetThreadInitFault(BOOL fail)
{
    g_threadInitFault = fail != FALSE;
}

BOOL KmfVerifyVersion(DWORD requirement)
{
    return MatchVersion(
        requirement, [](const VersionCheck& c) { return c.level == 1 || (c.level == 2 && c.v41); },
        [](const VersionCheck& c) {
            return !(c.level == 3 && c.major < 5) && !(c.level == 2 && c.major < 4) && !(c.level == 1 && c.major < 3);
        });
}

BOOL KmfVerifyVersionEqual(DWORD requirement)
{
    return MatchVersion(
        requirement, [](const VersionCheck& c) { return c.v41 ? c.level == 2 : c.level == 1; },
        [](const VersionCheck& c) {
            return (c.level == 3 && c.major >= 5) || (c.level == 2 && c.major >= 4) || (c.level == 1 && c.major >= 4);
        });
}

IUnknown* KmfGetTransportDocumentNR()
{
    return g_startup.transportDocument;
}

HINSTANCE KmfGetResourceInstExt()
{
    return g_startup.resourceLibrary;
}

// The library starts itself when it is loaded into a program other than the
// drawing application, provided the program already runs its Qt application
// on this thread (a library loaded at run time). The start waits for the
// next turn of the event loop: while the library is being loaded, the static
// state of its other units is not set up yet. Loaded at program start,
// before any Qt application exists, it stays unstarted: the program calls
// KmfInit itself, or DllGetClassObject starts it on first demand.
namespace {
QObject* g_startContext = nullptr;
}

namespace kmf {

void PrepareAtLoad()
{
    ClearState(0, 0);
}

void StartIfLoadedLate()
{
    if (KmfIsMorvaneRunning()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) return;
    g_startContext = new QObject;
    QMetaObject::invokeMethod(
        g_startContext, [] { KmfInit(1, nullptr, nullptr); }, Qt::QueuedConnection);
}

} // namespace kmf

__attribute__((destructor)) static void KmfProcessDetach()
{
    delete g_startContext; // a start still queued is dropped with it
    g_startContext = nullptr;
    ShutdownWhatIsLeft();
    // Unloaded before the application ends: the application must not call
    // back into this library.
    if (g_postRoutineAdded && QCoreApplication::instance()) qRemovePostRoutine(ShutdownWithApplication);
    g_postRoutineAdded = false;
}
