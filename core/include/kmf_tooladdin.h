// Tool add-ins (IMorToolAddIn) and the numbering of their standard shapes and
// Tools-menu entries across all add-ins (KmfADN*), and the exports of a tool
// plug-in (*.ktp).
#pragma once

#include "kmf_api.h"
#include "kmf_guids.h"
#include "kmf_neighbours.h"

struct IMorToolAddIn : IUnknown {
    // *decline nonzero: the add-in asks not to be kept.
    STDMETHOD(Init)(IMorNotificationService* service, int* outValue, int* decline) PURE;
    STDMETHOD(Done)(IMorNotificationService* service) PURE;
    STDMETHOD(SetShortcutTable)(IUnknown* table) PURE;
    // 1 when nothing was done.
    STDMETHOD(CreateTools)(IUnknown* host, int* outValue) PURE;
    STDMETHOD_(int, GetStdShapeToolCount)() PURE;
    STDMETHOD(GetStdShapeToolInfo)(int index, HBITMAP* bitmap, const char** name) PURE;
    // 0 when the add-in knows the shape.
    STDMETHOD(GetStdShapeIndex)(int* index, REFCLSID shape) PURE;
    STDMETHOD(StartStdShapeCreateTool)(IUnknown* host, int index, LONG_PTR b, LONG_PTR c, int* outValue) PURE;
    STDMETHOD_(int, GetToolsMenuCount)() PURE;
    STDMETHOD(GetToolsMenuInfo)(int index, const char** text, int* state) PURE;
    STDMETHOD(StartToolsMenu)(int index) PURE;
};

// The core's version as the plug-ins are asked to accept it.
#define KMF_CORE_VERSION_MAJOR 4
#define KMF_CORE_VERSION_MINOR 0
#define KMF_CORE_VERSION_BUILD 2481
#define KMF_CORE_VERSION_REVISION 2

// The exports of a tool plug-in, looked up by name.
using KtpVerifyCoreVersionProc = int (*)(int major, int minor, int build, int revision);
using KtpGetPluginObjectBuilderProc = int (*)(CLSID* clsids, int capacity);
using KtpGetPluginObjectProc = int (*)(CLSID* clsids, int capacity, int noApplication);

KV_EXTERN_C {
KMF_API int KmfADNGetStdShapeToolCount();
KMF_API HRESULT KmfADNGetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name);
KMF_API HRESULT KmfADNStartStdShapeCreateTool(IUnknown* host, int index, LONG_PTR b, LONG_PTR c, int* outValue);
KMF_API HRESULT KmfADNGetStdShapeIndex(int* index, REFCLSID clsid);
KMF_API int KmfADNGetToolsMenuCount();
KMF_API HRESULT KmfADNGetToolsMenuInfo(int index, const char** text, int* state);
KMF_API HRESULT KmfADNStartToolsMenu(int index);
}
