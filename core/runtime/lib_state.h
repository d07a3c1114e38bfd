// The library's one process-wide state record and the internal entry points
// that start-up and shut-down share with the class table, the thread
// registry and the global services.
#pragma once

#include "kmf_runtime.h"
#include "win/debug.h"
#include "win/sync.h"

struct dsDList;

namespace kmf {

struct DocNode {
    IUnknown* document; // not counted
    DocNode* prev;
    DocNode* next;
};

struct PluginClasses {
    CLSID* clsids;
    DWORD count;
    char* path;
    PluginClasses* next;
};

struct LibraryState {
    int started;
    DWORD screenDcSlot;
    HMODULE ownModule;
    HMODULE resourceLibrary;
    DWORD mainThreadId;
    DocNode* docHead;
    DocNode* docTail;
    int redrawQuality;
    LONG moduleLocks;
    IUnknown* activeDocument;
    IMorUIManager* uiManager;
    dsDList* addIns;
    HWND mainFrame;
    IUnknown* transportDocument;
    HWND hiddenWindow;
    HWND nextViewer;
    int impersonating;
    CRITICAL_SECTION globalLock;
    bool globalLockLive;
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter;
    bool filterInstalled;
    char resourceExt[256];
    PluginClasses* pluginHead;
    PluginClasses* pluginTail;
};

extern LibraryState g_state;

// The control word of the library: all exceptions masked, 53-bit precision,
// rounding to nearest, projective infinity.
constexpr unsigned kControlWord = 0x9001F;
void SetControlWord();

// Thread registry.
BOOL StartThreadRegistry();
void StopThreadRegistry();
BOOL RegisterThread();
BOOL UnregisterThread();

// Class table.
IUnknown* CreateFromTable(REFCLSID clsid);
HRESULT RegisterPluginClasses(const CLSID* clsids, DWORD count, const char* path);
void FreePluginClasses();
void ReleaseStockObjects();
HRESULT UnloadAllLibraries();
IUnknown* LoadClassFromLibrary(REFCLSID clsid, const char* fileName);

// Screen DC of the calling thread.
HDC GetThreadScreenDC();

}  // namespace kmf
