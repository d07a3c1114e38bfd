// The numbering of the tool add-ins' standard shapes and Tools-menu entries
// across all add-ins (KmfADN*), and the exports of a tool plug-in (*.ktp).
// The add-ins themselves answer IMorToolAddIn (kmf/interfaces/tool_addin.h).
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

// The core's version as the plug-ins are asked to accept it.
#define KMF_CORE_VERSION_MAJOR 4
#define KMF_CORE_VERSION_MINOR 0
#define KMF_CORE_VERSION_BUILD 2481
#define KMF_CORE_VERSION_REVISION 2

// The exports of a tool plug-in, looked up by name.
using KtpVerifyCoreVersionProc = int (*)(int major, int minor, int build, int revision);
using KtpGetPluginObjectBuilderProc = int (*)(CLSID* clsids, int capacity);
using KtpGetPluginObjectProc = int (*)(CLSID* clsids, int capacity, int noApplication);

KV_EXTERN_C
{
    KMF_API int KmfADNGetStdShapeToolCount();
    KMF_API HRESULT KmfADNGetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name);
    KMF_API HRESULT KmfADNStartStdShapeCreateTool(IUnknown * host, int index, LONG_PTR b, LONG_PTR c, int* outValue);
    KMF_API HRESULT KmfADNGetStdShapeIndex(int* index, REFCLSID clsid);
    KMF_API int KmfADNGetToolsMenuCount();
    KMF_API HRESULT KmfADNGetToolsMenuInfo(int index, const char** text, int* state);
    KMF_API HRESULT KmfADNStartToolsMenu(int index);
}
