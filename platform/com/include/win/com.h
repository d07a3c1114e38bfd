// The component object model: apartments, class objects, object creation
// through the class registry, the task allocator and GUID text.
//
// CoCreateInstance and CoGetClassObject find an in-process server under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value: the module's
// absolute path). Only modules that lie inside the suite's module folder are
// loaded; any other path gives REGDB_E_CLASSNOTREG. Loaded servers stay until
// CoFreeUnusedLibraries finds that their DllCanUnloadNow answers S_OK.
#pragma once

#include "win/guid.h"
#include "win/oleauto.h"
#include "win/types.h"
#include "win/unknwn.h"

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_INPROC_SERVER16 0x8u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Apartment models.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

// Registration of class objects.
#define REGCLS_SINGLEUSE 0u
#define REGCLS_MULTIPLEUSE 1u
#define REGCLS_MULTI_SEPARATE 2u
#define REGCLS_SUSPENDED 4u
#define REGCLS_SURROGATE 8u

#define MEMCTX_TASK 1u

struct COSERVERINFO;

// Class objects of servers in other processes. The suite's programs serve
// them over the session bus through a provider that the bus module installs;
// a request that allows both tries the in-process server first. With none
// installed, CLSCTX_LOCAL_SERVER finds no class (REGDB_E_CLASSNOTREG).
struct KvLocalServerProvider {
    DWORD cbSize;
    HRESULT(WINAPI* GetClassObject)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
};

// The program that serves clsid from another process: the default value of
// HKCR\CLSID\{clsid}\LocalServer32, admitted only as an executable file of the
// suite's module folder (links and ".." resolved); else REGDB_E_CLASSNOTREG.
KV_COM_API HRESULT kvLocalServerProgram(REFCLSID rclsid, std::string* program);

KV_EXTERN_C
{
    // Per-thread counts: S_OK for the first call on a thread, S_FALSE after;
    // RPC_E_CHANGED_MODE when the thread already uses the other model.
    KV_COM_API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
    KV_COM_API HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
    KV_COM_API void WINAPI CoUninitialize();
    KV_COM_API HRESULT WINAPI OleInitialize(LPVOID pvReserved);
    KV_COM_API void WINAPI OleUninitialize();

    KV_COM_API HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO * pServerInfo,
                                               REFIID riid, LPVOID * ppv);
    KV_COM_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                               LPVOID * ppv);
    KV_COM_API void WINAPI CoFreeUnusedLibraries();
    KV_COM_API HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                                    LPDWORD lpdwRegister);
    KV_COM_API HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister);
    // provider null (or of a smaller cbSize) removes it. The table is copied.
    KV_COM_API void WINAPI KvSetLocalServerProvider(const KvLocalServerProvider* provider);
    // HKCR\<ProgID>\CLSID; REGDB_E_CLASSNOTREG when the ProgID is not registered.
    KV_COM_API HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);

    // The task allocator. CoTaskMemFree and CoTaskMemRealloc ignore pointers that
    // it did not hand out (Realloc then gives NULL).
    KV_COM_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
    KV_COM_API LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
    KV_COM_API void WINAPI CoTaskMemFree(LPVOID pv);
    KV_COM_API HRESULT WINAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC * ppMalloc);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in a block of the task allocator.
    // CLSIDFromString and IIDFromString are in win/guid.h.
    KV_COM_API HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR * lplpsz);
    KV_COM_API HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR * lplpsz);
}
