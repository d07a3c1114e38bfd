// Modules: shared objects of the suite loaded by name.
//
// A bare name is looked up only in the suite's module folder (the folder that
// holds this layer's own shared object); a full path is used as given. Loads
// are counted per module. A program's module name is its file name with
// ".exe" appended, compared case-insensitively. The Win32 system module
// names (kernel32.dll, user32.dll, gdi32.dll, advapi32.dll, ole32.dll,
// oleaut32.dll) name the layer's own shared objects.
#pragma once

#include "win/types.h"

KV_EXTERN_C
{
    KV_EXPORT HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
    KV_EXPORT BOOL WINAPI FreeLibrary(HMODULE hLibModule);
    KV_EXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
    KV_EXPORT HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
    KV_EXPORT DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
    // dwFlags of LoadLibraryExA other than LOAD_LIBRARY_AS_DATAFILE are accepted
    // and ignored; a data-file load is an ordinary load here.
    KV_EXPORT HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
    // GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS: lpModuleName is an address inside
    // the module; without UNCHANGED_REFCOUNT the load count is raised.
    KV_EXPORT BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE * phModule);
    KV_EXPORT BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule); // no effect
}

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// The module that contains an address (a function or data of it), NULL when
// the address is in no loaded module; the load count is not changed.
KV_EXPORT HMODULE kvModuleFromAddress(const void* address);

// The suite's module folder, without a trailing slash.
KV_EXPORT const char* kvModuleFolder();

// FARPROC converted to the real function type. A direct cast from FARPROC
// trips -Wcast-function-type; going through void (*)() does not.
template <class F>
inline F kvProcAs(FARPROC proc)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

// GetProcAddress with the result in the function type F (NULL on failure).
template <class F>
inline F kvGetProc(HMODULE module, LPCSTR name)
{
    return kvProcAs<F>(GetProcAddress(module, name));
}
