// Bindings to the library's state services. Each is looked up weakly so a
// missing service reads as "none": no beep, no string, no UI manager, no
// class table.
#include "runtime_links.h"

#include "win/module.h"

#include <cstring>

extern "C" {
// An undefined weak function has a null address, so the wrappers below can test the name before
// calling it. A call without that test would jump to null when the service is not linked in.
void KmfMessageBeep() __attribute__((weak));
char* KmfLoadString(UINT id) __attribute__((weak));
void KmfFreeLoadedString(char* text) __attribute__((weak));
IMorUIManager* KmfGetGlobalUIManager(BOOL create) __attribute__((weak));
HRESULT KmfCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID iid, void** out)
    __attribute__((weak));
void* KmfGetStockClassObject(REFCLSID clsid, REFIID iid) __attribute__((weak));
HMODULE KmfLoadLibrary(const char* path) __attribute__((weak));
BOOL KmfFreeLibrary(HMODULE module) __attribute__((weak));
BOOL KmfIsMorvaneRunning() __attribute__((weak));
BOOL IsEmptyDocumentFile(const char* path) __attribute__((weak));
HRESULT GetReservedName(const char* name, const char** outText) __attribute__((weak));
void FreeReservedNameTexts() __attribute__((weak));
}

namespace kmf {
// Declared apart from the others because it has C++ linkage: namespace and parameter types are
// part of its symbol. A definition with other parameters would not bind, and the function would
// read as missing.
HRESULT RegisterPluginClasses(const CLSID* clsids, DWORD count, const char* path) __attribute__((weak));
}

namespace kmf {

void Beep()
{
    if (KmfMessageBeep)
        KmfMessageBeep();
}

char* LoadText(UINT id)
{
    return KmfLoadString ? KmfLoadString(id) : nullptr;
}

void FreeText(char* text)
{
    if (text && KmfFreeLoadedString)
        KmfFreeLoadedString(text);
}

IMorUIManager* GlobalUIManager()
{
    return KmfGetGlobalUIManager ? KmfGetGlobalUIManager(FALSE) : nullptr;
}

HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    // Cleared up front so that the caller also finds null when the class table is absent and
    // REGDB_E_CLASSNOTREG is returned.
    if (out)
        *out = nullptr;
    return KmfCreateInstance ? KmfCreateInstance(clsid, outer, context, iid, out) : REGDB_E_CLASSNOTREG;
}

void* StockObject(REFCLSID clsid, REFIID iid)
{
    return KmfGetStockClassObject ? KmfGetStockClassObject(clsid, iid) : nullptr;
}

HMODULE LoadLib(const char* path)
{
    return KmfLoadLibrary ? KmfLoadLibrary(path) : LoadLibraryA(path);
}

BOOL FreeLib(HMODULE module)
{
    // This choice is made separately from the one in LoadLib, so both services have to be linked
    // in or left out together for a module to be freed by the side that loaded it.
    return KmfFreeLibrary ? KmfFreeLibrary(module) : FreeLibrary(module);
}

HRESULT RegisterPlugin(const CLSID* clsids, DWORD count, const char* path)
{
    return kmf::RegisterPluginClasses ? kmf::RegisterPluginClasses(clsids, count, path) : E_NOTIMPL;
}

BOOL IsMorvaneRunning()
{
    if (KmfIsMorvaneRunning)
        return KmfIsMorvaneRunning();
    // Without the service, the answer is whether a module of this name is loaded in the current
    // process. Other processes are not searched.
    return GetModuleHandleA("kdraw.exe") != nullptr;
}

BOOL IsEmptyDocFile(const char* path)
{
    return IsEmptyDocumentFile ? IsEmptyDocumentFile(path) : FALSE;
}

HRESULT ReservedName(const char* name, const char** text)
{
    if (GetReservedName)
        return GetReservedName(name, text);
    if (text)
        *text = nullptr;
    // S_FALSE passes SUCCEEDED, so callers have to compare with S_OK or look at the text, which is
    // null here.
    return S_FALSE;
}

void FreeReservedNames()
{
    if (FreeReservedNameTexts)
        FreeReservedNameTexts();
}

}  // namespace kmf
