// COM registration helpers: registry entries of COM servers, shell handlers,
// quick viewers and the suite's component keys. All return an HRESULT (0 on
// success) unless said; registry failures give E_FAIL, a name that would not
// fit a registry path (255 characters) E_INVALIDARG, failed conversions
// E_OUTOFMEMORY. Nothing written before a failure is taken back.
#pragma once

#include "kmf/export.h"
#include "win/registry.h"

// The core library exports six of the helpers (KMF_KCR_EXPORT); the rest
// stay private to each module that compiles them in. A program defines
// KMF_KCR_EXPORT as KV_EXTERN_C to keep all of them private.
#ifndef KMF_KCR_EXPORT
#define KMF_KCR_EXPORT KMF_CAPI
#endif
#define KMF_KCR_API KV_EXTERN_C

// Register flags of KCRRegisterCOMObject.
#define KCR_THREADING_NONE 0x1u
#define KCR_THREADING_APARTMENT 0x2u
#define KCR_THREADING_FREE 0x3u
#define KCR_THREADING_BOTH 0x4u
#define KCR_INPROC_SERVER 0x10u
#define KCR_INPROC_HANDLER 0x20u
#define KCR_LOCAL_SERVER 0x30u
#define KCR_OVERWRITE 0x100u

// New copies (allocated with new[], freed by the caller with delete[]);
// null when out of memory or for a null text.
KMF_KCR_EXPORT char* UniToTChar(const WCHAR* text);
KMF_KCR_EXPORT WCHAR* TCharToUni(const char* text);

// "{clsid}" into buffer (at least 39 characters).
KMF_KCR_API HRESULT KCRCLSIDToString(const CLSID* clsid, char* buffer);
KMF_KCR_API HRESULT KCRSetKeyValue(HKEY root, const char* subkey, const char* text);
KMF_KCR_API HRESULT KCRRegisterCOMObject(unsigned flags, const CLSID* clsid, const char* modulePath,
                                         const char* description);
KMF_KCR_EXPORT HRESULT KCRUnregisterCOMObject(const CLSID* clsid);
KMF_KCR_API HRESULT KCRRegisterContextMenuHandler(const char* name, const CLSID* clsid);
KMF_KCR_API HRESULT KCRRegisterCopyHookHandler(const char* name, const CLSID* clsid);
KMF_KCR_API HRESULT KCRRegisterPropertySheetHandler(const char* name, const CLSID* clsid);
// Always 0.
KMF_KCR_API HRESULT KCRUnregisterContextMenuHandler(const char* name);
KMF_KCR_API HRESULT KCRUnregisterCopyHookHandler(const char* name);
KMF_KCR_API HRESULT KCRUnregisterPropertySheetHandler(const char* name);
KMF_KCR_API HRESULT KCRRegisterQuickView(const char* extension, const char* description, const char* viewerName,
                                         const CLSID* clsid);
KMF_KCR_API HRESULT KCRUnregisterQuickView(const char* extension, const CLSID* clsid);
KMF_KCR_EXPORT HRESULT KCRRegisterComponent(const char* name, const char* path);
KMF_KCR_EXPORT HRESULT KCRUnregisterComponent(const char* name);
// Deletes root\subkey with all its subkeys; 0 only when the whole tree went.
KMF_KCR_EXPORT HRESULT KCRUnregisterKey(HKEY root, const char* subkey);
