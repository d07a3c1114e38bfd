// The library state, split by owner: each part lives in the file that owns
// it and is reached through the functions below (or the exported ones of
// kmf/runtime/library.h). Start-up clears every part when the library is
// loaded and again at the start of KmfInit; the document list alone is kept.
#pragma once

#include "kmf/runtime/library.h"
#include "win/sync.h"

namespace kmf {

// The control word of the library: all exceptions masked, 53-bit precision,
// rounding to nearest, projective infinity.
constexpr unsigned kControlWord = 0x9001F;
void SetControlWord();

// ---- start-up (lib_init.cpp) ----
bool IsStarted();
// The library-wide lock, live between KmfInit and KmfDone.
CRITICAL_SECTION* GlobalLock();
// The resource library's file extension with its dot, "" when none.
const char* ResourceExtension();
// Screen DC of the calling thread.
HDC GetThreadScreenDC();

// ---- main thread, impersonation and thread registry (thread_calls.cpp) ----
void ResetMainThread(DWORD threadId);
bool IsImpersonating();
BOOL StartThreadRegistry();
void StopThreadRegistry();
BOOL RegisterThread();
BOOL UnregisterThread();

// ---- documents and the application's state (documents.cpp) ----
// No active document, UI manager or main frame; the redraw quality given.
void ResetDocumentState(int redrawQuality);
void ReleaseActiveDocument();
void ReleaseGlobalUIManager();
// Every document of the list in list order; f may close its own document.
void ForEachDocument(void (*f)(IUnknown* document, void* user), void* user);

// ---- class-object table (class_table.cpp) ----
// Module lock count 0, no plug-in class lists (freed before).
void ResetClassTableState();
IUnknown* CreateFromTable(REFCLSID clsid);
// Whether a class override, a built-in row, a row whose serving library is in
// the module folder or a plug-in list serves the class.
bool TableServes(REFCLSID clsid);
// KmfGetStockClassObject with the result of the creation.
HRESULT FindOrMakeStockObject(REFCLSID clsid, REFIID iid, void** out);
void FreePluginClasses();
void ReleaseStockObjects();
HRESULT UnloadAllLibraries();

// ---- the hidden clipboard-viewer window (clipboard_viewer.cpp) ----
void ResetClipboardViewer();
HRESULT CreateClipboardViewer();
void DestroyClipboardViewer();

} // namespace kmf
