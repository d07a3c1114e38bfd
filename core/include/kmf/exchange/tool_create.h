// An edit tool made from its class and started on a document's tool host,
// as the drawing application and the tools library make their tools.
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

KV_EXTERN_C
{
    // The tool of class clsid (from the class-object table, in process),
    // started with guid and initData at the head of the host's list (last 0)
    // or at its tail. E_INVALIDARG for a null document; else the first
    // failure or the start's answer. Only the host keeps a reference.
    KMF_API HRESULT KmfToolCreate(REFCLSID clsid, const GUID* guid, IUnknown* document, void* initData, BOOL last);
}
