// Start-up and shut-down of the library: the process-wide state, the stock
// services, the thread registry, the tool infrastructure, the transport
// document and the hidden clipboard-viewer window.
#include "kmf_guids.h"
#include "kmf_neighbours.h"
#include "kmf_units.h"
#include "lib_state.h"
#include "neighbours.h"
#include "res_loader.h"
#include "win/com.h"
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

namespace kmf {

// Brings the library up in a fixed order and takes it down through one routine, with g_state and
// two flags recording what exists. KmfInit clears the state, acquires each part in turn and, when
// one fails, calls the same Shutdown that KmfDone uses. Further threads call KmfThreadInit after
// KmfInit, since it needs the thread-local slot and the registry made there, and KmfThreadDone
// before the library goes down. Loaded at run time into a Qt application, the library queues its
// own KmfInit; an application exit routine or the unloading then ends it.
constinit LibraryState g_state{};

// The control word belongs to the thread, so KmfInit and KmfThreadInit both set it for their
// caller.
void SetControlWord()
{
    _controlfp(kControlWord, _MCW_EM | _MCW_RC | _MCW_PC | _MCW_IC);
}

namespace {

constexpr DWORD kExceptionNoncontinuable = 0x1;

void ClearState()
{
    // The lists that outlive a failed shut-down are kept; the rest is zero.
    DocNode* docHead = g_state.docHead;
    DocNode* docTail = g_state.docTail;
    std::memset(static_cast<void*>(&g_state), 0, sizeof g_state);
    g_state.docHead = docHead;
    g_state.docTail = docTail;
    // Zero is a valid slot number, so "no slot" needs its own value; GetThreadScreenDC and the
    // shut-down test for it.
    g_state.screenDcSlot = TLS_OUT_OF_INDEXES;
}

// Repairs floating-point faults so the program carries on; anything else
// goes to the filter that was there before.
LONG WINAPI ExceptionFilter(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
    // A fault marked noncontinuable cannot be resumed, so it goes to the previous filter even when
    // its code is in the floating-point range.
    if (record && !(record->ExceptionFlags & kExceptionNoncontinuable) && record->ExceptionCode >= 0xC000008Du &&
        record->ExceptionCode <= 0xC0000093u) {
        // The pending status flags are cleared before the control word is set again; a flag left
        // over could raise the same fault as soon as execution resumes.
        _clearfp();
        SetControlWord();
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (g_state.previousFilter) return g_state.previousFilter(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

void SendClipboardEvent()
{
    for (DocNode* node = g_state.docHead; node;) {
        DocNode* next = node->next;  // a handler may close its document
        KmfToolSendEventToDocument(node->document, nullptr, KMF_EVENT_CLIPBOARD_CHANGED, nullptr);
        node = next;
    }
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHANGECBCHAIN:
        // wParam is the window leaving the clipboard chain and lParam the one after it. If our
        // successor leaves, we link to the one after it; otherwise the message is passed down the
        // chain.
        if (reinterpret_cast<HWND>(wParam) == g_state.nextViewer)
            g_state.nextViewer = reinterpret_cast<HWND>(lParam);
        else if (g_state.nextViewer)
            SendMessageA(g_state.nextViewer, message, wParam, lParam);
        return 0;
    case WM_DRAWCLIPBOARD:
        SendClipboardEvent();
        // Each viewer has to hand this message on, or those behind it would miss the clipboard
        // change.
        if (g_state.nextViewer) SendMessageA(g_state.nextViewer, message, wParam, lParam);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The window is never shown; it exists to receive the clipboard chain's messages.
// SetClipboardViewer returns the viewer that was first until now, which becomes our successor.
HRESULT CreateHiddenWindow()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = KMF_HIDDEN_WINDOW_CLASS;
    RegisterClassA(&wc);  // already registered by an earlier start: fine
    g_state.hiddenWindow = CreateWindowExA(0, KMF_HIDDEN_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                           instance, nullptr);
    if (!g_state.hiddenWindow) return E_OUTOFMEMORY;
    g_state.nextViewer = SetClipboardViewer(g_state.hiddenWindow);
    return S_OK;
}

// Obtains the four stock services and sets up the first two: fonts get the system provider, units
// are initialised. The order is fixed, and the first failure ends the sequence; the caller then
// undoes what was made.
HRESULT StartStockServices()
{
    auto* fonts = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
    if (!fonts) return E_OUTOFMEMORY;
    const HRESULT added = fonts->AddProvider(CLSID_CSystemFontProvider);
    fonts->Release();
    if (FAILED(added)) return added;

    auto* units =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    if (!units) return E_OUTOFMEMORY;
    const HRESULT built = units->Init();
    units->Release();
    // A failed Init is reported as E_OUTOFMEMORY, whatever code it returned.
    if (FAILED(built)) return E_OUTOFMEMORY;

    // The cache and the notification service are requested just to make sure they can be had; the
    // reference is given back at once.
    auto* cache = static_cast<IUnknown*>(KmfGetStockClassObject(CLSID_CGlyphCache, IID_IMorCache));
    if (!cache) return E_OUTOFMEMORY;
    cache->Release();

    auto* notify = static_cast<IUnknown*>(KmfGetStockClassObject(CLSID_CNotificationService,
                                                                 IID_IMorNotificationService));
    if (!notify) return E_OUTOFMEMORY;
    notify->Release();
    return S_OK;
}

// Creates the document kept in g_state.transportDocument. Success depends on CreateDocument alone:
// when the document offers no selection, the mode is left unset and the start goes on.
HRESULT CreateTransportDocument()
{
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return E_OUTOFMEMORY;
    const HRESULT hr = service->CreateDocument(&g_state.transportDocument, 0, 0);
    service->Release();
    if (FAILED(hr)) {
        // Cleared so that Shutdown does not release a pointer from a failed call.
        g_state.transportDocument = nullptr;
        return hr;
    }
    IMorDocument* document = nullptr;
    if (g_state.transportDocument &&
        SUCCEEDED(g_state.transportDocument->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) &&
        document) {
        IMorSelection* selection = nullptr;
        if (SUCCEEDED(document->GetSelection(&selection)) && selection) {
            selection->SetMode(3);
            selection->Release();
        }
        document->Release();
    }
    return hr;
}

bool g_threadRegistryUp = false;
bool g_toolsUp = false;

// Takes down whatever start-up made, in the shut-down order; also the way a
// failed start-up is undone. Returns the calling thread's KmfThreadDone.
int Shutdown(DWORD flags, bool threadRegistered)
{
    if (g_state.hiddenWindow) {
        // The window must leave the clipboard chain while it still exists; destroyed first, it
        // would leave the viewer before it pointing at a dead window.
        ChangeClipboardChain(g_state.hiddenWindow, g_state.nextViewer);
        g_state.nextViewer = nullptr;
        DestroyWindow(g_state.hiddenWindow);
        g_state.hiddenWindow = nullptr;
    }
    // Bit 2 of the flags asks for the OLE clipboard to be flushed, which keeps copied data
    // available after its source has gone. A failed start passes 0 and skips this.
    if (flags & 2) {
        // The OLE clipboard comes with the data exchange; bound when present.
        using FlushFn = HRESULT (*)();
        if (HMODULE ole = GetModuleHandleA("ole32.dll"))
            if (auto flush = kvGetProc<FlushFn>(ole, "OleFlushClipboard")) flush();
    }
    if (IUnknown* active = g_state.activeDocument) {
        // The global is cleared before the release, so code that runs during the release no longer
        // finds the document. The transport document and the UI manager are treated the same way.
        g_state.activeDocument = nullptr;
        active->Release();
    }
    if (IUnknown* transport = g_state.transportDocument) {
        g_state.transportDocument = nullptr;
        transport->Release();
    }
    filterMgrDone();
    // From here on a nested or repeated KmfDone returns at once, and a later KmfInit starts
    // afresh.
    g_state.started = 0;
    if (g_toolsUp) {
        toolInfraDone();
        g_toolsUp = false;
    }
    UninstallPalettes();
    int result = 0;
    // This has to come before the slot is freed and the registry stopped: KmfThreadDone
    // unregisters the thread and finds its screen DC through the slot.
    if (threadRegistered) result = KmfThreadDone(flags);
    if (g_state.screenDcSlot != TLS_OUT_OF_INDEXES) {
        TlsFree(g_state.screenDcSlot);
        g_state.screenDcSlot = TLS_OUT_OF_INDEXES;
    }
    if (g_threadRegistryUp) {
        StopThreadRegistry();
        g_threadRegistryUp = false;
    }
    // The calls without a condition also run after a start that failed early, so they must cope
    // with having nothing to take down.
    ReleaseStockObjects();
    if (g_state.uiManager) {
        auto* manager = reinterpret_cast<IUnknown*>(g_state.uiManager);
        g_state.uiManager = nullptr;
        manager->Release();
    }
    UnloadAllLibraries();
    FreePluginClasses();
    if (g_state.resourceLibrary) {
        resDone(g_state.resourceLibrary);
        g_state.resourceLibrary = nullptr;
    }
    g_state.resourceExt[0] = 0;
    if (g_state.globalLockLive) {
        DeleteCriticalSection(&g_state.globalLock);
        g_state.globalLockLive = false;
    }
    if (g_state.filterInstalled) {
        // Given back near the end, so floating-point faults during the shut-down are still
        // repaired.
        SetUnhandledExceptionFilter(g_state.previousFilter);
        g_state.previousFilter = nullptr;
        g_state.filterInstalled = false;
    }
    return result;
}

// Started inside a Qt application: taken down while Qt is still there.
bool g_postRoutineAdded = false;
void ShutdownWithApplication()
{
    // Qt calls the routine once. With the flag cleared, a later start registers it again and
    // unloading does not try to remove it.
    g_postRoutineAdded = false;
    if (g_state.started) KmfDone(0);
}

}  // namespace

// Gives each thread its own screen DC, fetched on first use and kept in the thread-local slot
// until KmfThreadDone releases it. Null before the slot exists or when GetDC fails.
HDC GetThreadScreenDC()
{
    if (g_state.screenDcSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto dc = static_cast<HDC>(TlsGetValue(g_state.screenDcSlot));
    if (!dc) {
        dc = GetDC(nullptr);
        if (dc) TlsSetValue(g_state.screenDcSlot, dc);
    }
    return dc;
}

}  // namespace kmf

using namespace kmf;

// Returns 1 if the library is already started, the failing HRESULT if a step fails, and otherwise
// the success code of the transport document. The message identifier is set to 0 first and changed
// just for an unsupported platform.
int KmfInit(DWORD flags, HINSTANCE, DWORD* outMessageId)
{
    SetControlWord();
    if (outMessageId) *outMessageId = 0;
    if (g_state.started) return 1;

    ClearState();
    g_state.previousFilter = SetUnhandledExceptionFilter(ExceptionFilter);
    g_state.filterInstalled = true;
    g_state.redrawQuality = 6;
    g_state.mainThreadId = GetCurrentThreadId();

    // The second argument tells Shutdown whether the calling thread has been registered; it is
    // true only for failures after KmfThreadInit has succeeded.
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
    g_state.resourceLibrary = resources;
    char fileName[MAX_PATH] = {};
    GetModuleFileNameA(resources, fileName, sizeof fileName);
    // The last dot counts only if no slash follows it: in "/opt/a.b/res" it belongs to a folder,
    // and the extension stays empty.
    if (const char* dot = std::strrchr(fileName, '.'); dot && !std::strchr(dot, '/'))
        std::strncpy(g_state.resourceExt, dot, sizeof g_state.resourceExt - 1);

    g_state.ownModule = GetModuleHandleA("KMF40.dll");
    if (!g_state.ownModule) return fail(E_FAIL, false);

    // Accepts platform 2 from level 1 or platform 3 from level 2. 0x30002 splits into platform 3
    // and level 2, which on NT means major version 4 or later.
    if (!KmfVerifyVersion(0x20001) && !KmfVerifyVersion(0x30002)) {
        if (outMessageId) *outMessageId = KMF_MSG_PLATFORM_TOO_OLD;
        return fail(E_FAIL, false);
    }

    InitializeCriticalSection(&g_state.globalLock);
    // Tells Shutdown that the lock exists and must be deleted.
    g_state.globalLockLive = true;

    if (const HRESULT hr = StartStockServices(); FAILED(hr)) return fail(hr, false);

    // The slot and the registry must both be there before KmfThreadInit, which fills the one and
    // enters the calling thread in the other.
    g_state.screenDcSlot = TlsAlloc();
    if (g_state.screenDcSlot == TLS_OUT_OF_INDEXES) return fail(E_OUTOFMEMORY, false);

    if (!StartThreadRegistry()) return fail(E_OUTOFMEMORY, false);
    g_threadRegistryUp = true;

    if (const HRESULT hr = KmfThreadInit(flags); FAILED(hr)) return fail(hr, false);
    g_state.started = 1;

    // Set before the call, so that a toolInfraInit that fails halfway is still followed by
    // toolInfraDone.
    g_toolsUp = true;
    if (const HRESULT hr = toolInfraInit(); FAILED(hr)) return fail(hr, true);

    LoadSystemLayerNames();

    const HRESULT transport = CreateTransportDocument();
    if (FAILED(transport)) return fail(transport, true);

    if (const HRESULT hr = CreateHiddenWindow(); FAILED(hr)) return fail(hr, true);

    // The flag keeps the routine from being registered twice when the library is stopped and
    // started again within one application.
    if (QCoreApplication::instance() && !g_postRoutineAdded) {
        qAddPostRoutine(ShutdownWithApplication);
        g_postRoutineAdded = true;
    }
    return transport;
}

// Returns 1 when the library is not started, and otherwise what KmfThreadDone returned for the
// calling thread. Call it on a registered thread, since Shutdown unregisters the caller.
int KmfDone(DWORD flags)
{
    if (!g_state.started) return 1;
    return Shutdown(flags, true);
}

// Flag 1 asks for the thread's screen DC right away, so a lack of one shows here and not at the
// first drawing. Without it the DC is fetched on demand.
HRESULT KmfThreadInit(DWORD flags)
{
    SetControlWord();
    if ((flags & 1) && !GetThreadScreenDC()) return E_OUTOFMEMORY;
    if (!RegisterThread()) return E_OUTOFMEMORY;
    return S_OK;
}

// If UnregisterThread returns zero, the result is 1 and the thread keeps its DC. Otherwise the DC
// is released and the slot emptied, so a later GetThreadScreenDC fetches a new one.
int KmfThreadDone(DWORD)
{
    if (!UnregisterThread()) return 1;
    if (g_state.screenDcSlot != TLS_OUT_OF_INDEXES) {
        if (auto dc = static_cast<HDC>(TlsGetValue(g_state.screenDcSlot))) {
            ReleaseDC(nullptr, dc);
            TlsSetValue(g_state.screenDcSlot, nullptr);
        }
    }
    return 0;
}

namespace {

// Asks with the extended structure first and falls back to the basic one if the system refuses
// that size. The extended structure begins with the same fields, so copying its front part is
// enough.
bool ReadVersion(OSVERSIONINFOA& info)
{
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended))) {
        std::memcpy(&info, &extended, sizeof info);
        return true;
    }
    info = OSVERSIONINFOA{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) != FALSE;
}

}  // namespace

// The requirement holds the platform in bits 16 to 19 and a level in the low 16 bits. It is met by
// that level or a later system of the same platform; a failed version query counts as not met.
BOOL KmfVerifyVersion(DWORD requirement)
{
    OSVERSIONINFOA info;
    if (!ReadVersion(info)) return FALSE;
    const DWORD platform = (requirement >> 16) & 0xF;
    const DWORD level = requirement & 0xFFFF;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return platform == 1;
    case VER_PLATFORM_WIN32_WINDOWS: {
        // True from 4.1 on: version 4.10 meets 0x20001 and 0x20002, version 4.0 just 0x20001.
        const bool v41 = info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 0);
        return platform == 2 && (level == 1 || (level == 2 && v41));
    }
    case VER_PLATFORM_WIN32_NT:
        // Written as refusals: level 3 needs major version 5, level 2 needs 4 and level 1 needs 3.
        // A level outside 1 to 3 is not refused here.
        return platform == 3 && !(level == 3 && info.dwMajorVersion < 5) && !(level == 2 && info.dwMajorVersion < 4) &&
               !(level == 1 && info.dwMajorVersion < 3);
    default: return FALSE;
    }
}

BOOL KmfVerifyVersionEqual(DWORD requirement)
{
    OSVERSIONINFOA info;
    if (!ReadVersion(info)) return FALSE;
    const DWORD platform = (requirement >> 16) & 0xF;
    const DWORD level = requirement & 0xFFFF;
    switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return platform == 1;
    case VER_PLATFORM_WIN32_WINDOWS: {
        const bool v41 = info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 0);
        // Unlike KmfVerifyVersion, exactly one level fits here: version 4.10 matches 0x20002 and
        // no longer 0x20001.
        return platform == 2 && (v41 ? level == 2 : level == 1);
    }
    case VER_PLATFORM_WIN32_NT:
        return platform == 3 && ((level == 3 && info.dwMajorVersion >= 5) || (level == 2 && info.dwMajorVersion >= 4) ||
                                 (level == 1 && info.dwMajorVersion >= 4));
    default: return FALSE;
    }
}

// No reference is added, so the caller must not release the result. It is null before the start
// and after the shut-down.
IUnknown* KmfGetTransportDocumentNR()
{
    return g_state.transportDocument;
}

int KmfOpenDocumentCount()
{
    int count = 0;
    for (DocNode* node = g_state.docHead; node; node = node->next) ++count;
    // One less than the number of nodes: three nodes give 2, an empty list gives -1.
    return count - 1;
}

HINSTANCE KmfGetResourceInstExt()
{
    return g_state.resourceLibrary;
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

__attribute__((constructor)) static void KmfProcessAttach()
{
    // Makes the slot number invalid as soon as the library is loaded, so GetThreadScreenDC returns
    // null before KmfInit instead of using slot 0.
    ClearState();
    if (KmfIsMorvaneRunning()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) return;
    // The queued start is tied to this object, which lives on the application's thread; deleting
    // it cancels the start.
    g_startContext = new QObject;
    QMetaObject::invokeMethod(
        g_startContext, [] { KmfInit(1, nullptr, nullptr); }, Qt::QueuedConnection);
}

__attribute__((destructor)) static void KmfProcessDetach()
{
    delete g_startContext;  // a start still queued is dropped with it
    g_startContext = nullptr;
    // Does nothing but return 1 if the library was never started or has already been shut down.
    KmfDone(0);
    // Unloaded before the application ends: the application must not call
    // back into this library.
    if (g_postRoutineAdded && QCoreApplication::instance()) qRemovePostRoutine(ShutdownWithApplication);
    g_postRoutineAdded = false;
}
