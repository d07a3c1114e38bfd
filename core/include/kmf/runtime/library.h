// Start-up and shut-down of the core library, object creation through its
// class-object table, calls between threads and the library-wide services.
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

struct IMorUIManager;

// A function run on another thread: (object, argument) -> result.
using KmfThreadCallProc = LONG (*)(ULONG_PTR object, ULONG_PTR argument);

KV_EXTERN_C
{
    // ---- start-up and shut-down -------------------------------------------------
    // 0 (or another non-negative value) on success, 1 when already started, a
    // negative HRESULT on failure (everything made so far is taken down again).
    // A stock service or the document whose class nothing serves (its subsystem
    // not built, no stand-in named) fails the start with REGDB_E_CLASSNOTREG and
    // the debug output "KMF40: class <name> is not available". When the calling
    // thread cannot be registered the start goes on without counting as started
    // (KmfDone then answers 1); the next KmfInit or the library's unloading takes
    // that start down.
    KMF_API int KmfInit(DWORD flags, HINSTANCE reserved, DWORD * outMessageId);
    // 1 when not started; else the KmfThreadDone result of the calling thread.
    // flags 2: OleFlushClipboard.
    KMF_API int KmfDone(DWORD flags);
    // flags 1: the thread gets its screen DC. Nests by reference count.
    KMF_API HRESULT KmfThreadInit(DWORD flags);
    KMF_API int KmfThreadDone(DWORD flags);
    KMF_API BOOL KmfVerifyVersion(DWORD requirement);
    KMF_API BOOL KmfVerifyVersionEqual(DWORD requirement);
    KMF_API IUnknown* KmfGetTransportDocumentNR();
    KMF_API int KmfOpenDocumentCount();
    KMF_API HINSTANCE KmfGetResourceInstExt();

    // ---- objects ------------------------------------------------------------------
    // Classes of the class-object table only; any other request, or an outer
    // object, is refused (REGDB_E_CLASSNOTREG, CLASS_E_NOAGGREGATION).
    KMF_API HRESULT KmfCreateInstance(REFCLSID clsid, IUnknown * outer, DWORD clsContext, REFIID iid, void** out);
    KMF_API void* KmfGetStockClassObject(REFCLSID clsid, REFIID iid);
    KMF_API HRESULT KmfGetStockClassObjectQuery(REFCLSID clsid, REFIID iid, void** out);
    KMF_API void KmfFreeUnusedLibraries();
    // Loads only files inside the suite's module folder (a bare name is taken
    // from there); the current folder is never changed.
    KMF_API HMODULE KmfLoadLibrary(const char* path);
    KMF_API BOOL KmfFreeLibrary(HMODULE module);
    KMF_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
    KMF_API HRESULT DllCanUnloadNow();
    KMF_API HRESULT DllRegisterServer();
    KMF_API HRESULT DllUnregisterServer();
    // The in-process server's lock count: nonzero lock adds one, zero takes one.
    KMF_API void LockModule(BOOL lock);
    KMF_API LONG KmfModuleLockCount();

    // ---- tool events ----------------------------------------------------------------
    // Through the tool host (kmf/internal/runtime/neighbour_services.h): the document's
    // tool host, and its event dispatch run on the main thread.
    KMF_API HRESULT KmfToolSendEventToDocument(IUnknown * document, IUnknown * sender, int event, void* data);
    KMF_API HRESULT KmfToolSendEvent(IUnknown * host, IUnknown * sender, int event, void* data);

    // ---- threads --------------------------------------------------------------------
    // 1 when the call ran or was queued, 0 when the target is not registered or
    // the call could not be queued.
    KMF_API int PostThreadCall(DWORD threadId, KmfThreadCallProc function, ULONG_PTR object, ULONG_PTR argument);
    // 1 when the call ran, 0 when it could not be queued or its target thread
    // unregistered before running it.
    KMF_API int SendThreadCall(DWORD threadId, KmfThreadCallProc function, LONG * resultOut, ULONG_PTR object,
                               ULONG_PTR argument);
    KMF_API int ProcessIncomingCalls(int wait);
    KMF_API int KmfProcessIncomingCalls();
    KMF_API void BreakIncomingCalls();
    KMF_API BOOL IsCallPending(int wait);
    KMF_API void WaitServing(HANDLE handle);
    KMF_API void* KmfImpersonateMainThread();
    KMF_API int KmfRevertImpersonation(void* token);
    // The library's main thread (the one that ran KmfInit, or the impersonator).
    KMF_API DWORD KmfGetMainThreadId();

    // ---- documents and global state ----------------------------------------------------
    KMF_API HRESULT AddDocument(IUnknown * document);
    KMF_API HRESULT RemoveDocument(IUnknown * document);
    KMF_API IUnknown* KmfDocGetFirst();
    KMF_API IUnknown* KmfDocGetNext(IUnknown * document);
    KMF_API int SetActiveDocument(IUnknown * document);
    KMF_API int DeactivateDocument(IUnknown * document);
    KMF_API HRESULT GetActiveDocument(IUnknown * *out);
    KMF_API HRESULT KmfGetActiveDocument2(void** out, REFIID iid);
    KMF_API void KmfSetRedrawQuality(int quality);
    KMF_API int KmfGetRedrawQuality();
    KMF_API void KmfSetView_TextAsCurves(BOOL on);
    KMF_API HRESULT KmfInvokeAppHelp(LONG a, LONG b);
    // The clipboard copy options: nine 32-bit words, the first the size (36).
    KMF_API HRESULT GetClipboardCopyOptions(DWORD * record);
    KMF_API BOOL KmfCompareCOMObject(IUnknown * a, IUnknown * b);
    KMF_API IMorUIManager* KmfGetGlobalUIManager(BOOL create);
    KMF_API int KmfGetDialogData(int id);
    KMF_API HWND KmfSetMainframeHwnd(HWND window);
    KMF_API HWND KmfGetMainframeHwndExt();
    KMF_API int KmfMessageBox(UINT textId, UINT style, DWORD helpId);
    KMF_API char* KmfLoadString(UINT id);
    KMF_API void KmfFreeLoadedString(char* text);
    KMF_API void KmfMessageBeep();
    KMF_API const char* KmfGetAppModuleName();
    KMF_API BOOL KmfIsMorvaneRunning();
    KMF_API BOOL IsDrawAppUIAvailable();
    KMF_API const char* KmfGetResourceLngExt();
    KMF_API int KmfGetSystemDiskFreeSpaceInMB();
    KMF_API BOOL IsEmptyDocumentFile(const char* path);
    KMF_API BOOL KmfDetectAutoScrolling(HWND window, POINT * step);
    KMF_API BOOL KmfDetectAutoScrollingDirect(const RECT* rect, POINT point, POINT* step);

    // ---- reserved names ------------------------------------------------------------------
    // 0 with the localised text, 1 (and null) for a name that is not reserved.
    KMF_API HRESULT GetReservedName(const char* name, const char** outText);
    KMF_API void FreeReservedNameTexts();

    // ---- code pages and character sets -----------------------------------------------------
    KMF_API UINT KmfGetUserDefaultACP();
    KMF_API UINT KmfGetKeyboardACP();
    KMF_API BYTE KmfGetCharsetFromACP(UINT codePage);
    KMF_API UINT KmfGetACPFromCharset(BYTE charset);
    KMF_API BYTE KmfGetUserDefaultCharSet();
    KMF_API BYTE KmfGetKeyboardCharSet();
    KMF_API BYTE KmfGetCurrentUnicodeMappingCharSet();
    KMF_API UINT KmfGetCurrentUnicodeMappingACP();
    KMF_API int KmfActivateKeyboard(LANGID languageId);
    KMF_API BYTE KmfValidateCharsetForFont(const LOGFONTA* logFont, BYTE charset);
    KMF_API UINT MakeGlyphCharCode(UINT bytes);
}
