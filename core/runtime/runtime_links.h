// The services of the library start-up, object creation and state that the
// notification, plug-in, cache, progress, unit and calculator code calls.
// They are bound through this one place so that those units also run (and
// are tested) in processes where parts of the library are not started.
#pragma once

#include "win/unknwn.h"

struct IMorUIManager;

namespace kmf {

void Beep();
// A newly allocated text of the resource library, or null; FreeText frees it.
char* LoadText(UINT id);
void FreeText(char* text);
// The library-wide UI manager with a reference added, never created here.
IMorUIManager* GlobalUIManager();

// Object creation: REGDB_E_CLASSNOTREG / null when the class table is absent.
HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
void* StockObject(REFCLSID clsid, REFIID iid);
HMODULE LoadLib(const char* path);
BOOL FreeLib(HMODULE module);
HRESULT RegisterPlugin(const CLSID* clsids, DWORD count, const char* path);
BOOL IsMorvaneRunning();
BOOL IsEmptyDocFile(const char* path);
HRESULT ReservedName(const char* name, const char** text);
void FreeReservedNames();

}  // namespace kmf
