// Modules: shared objects of the suite loaded by name.
//
// A bare name is looked up only in the suite's module folder (the folder that
// holds this layer's own shared object); a full path is used as given. Loads
// are counted per module. A program's module name is its file name with
// ".exe" appended, compared case-insensitively.
#pragma once

#include "win/types.h"

KV_EXTERN_C {
KV_EXPORT HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
KV_EXPORT BOOL WINAPI FreeLibrary(HMODULE hLibModule);
KV_EXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
KV_EXPORT HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
KV_EXPORT DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
}

// The suite's module folder, without a trailing slash.
KV_EXPORT const char* kvModuleFolder();
