// Embedded objects: made from the class registry, from data (the clipboard,
// a drop) or from a storage, saved into their container's storage, and the
// menu descriptors of in-place activation (win/oleidl.h has the interfaces).
//
// An object's storage names its class in a stream of its own, written by
// WriteClassStg and OleSave. Data offer an object as "Embedded Object": a
// storage (TYMED_ISTORAGE), or the bytes of a storage on global memory
// (TYMED_HGLOBAL), as the clipboard carries it.
#pragma once

#include "win/oleidl.h"
#include "win/types.h"

#ifndef KV_OLE_API
#define KV_OLE_API KV_EXPORT
#endif

// The registered clipboard formats of objects and links.
#define CFSTR_EMBEDDEDOBJECT "Embedded Object"
#define CFSTR_EMBEDSOURCE "Embed Source"
#define CFSTR_LINKSOURCE "Link Source"
#define CFSTR_OBJECTDESCRIPTOR "Object Descriptor"

KV_EXTERN_C
{
    KV_OLE_API HRESULT WINAPI WriteClassStg(IStorage * storage, REFCLSID clsid);
    // CLSID_NULL (and S_OK) for a storage that names no class.
    KV_OLE_API HRESULT WINAPI ReadClassStg(IStorage * storage, CLSID * clsid);

    // A new object of the class, in-process, initialised empty in storage,
    // with the site given (site may be null). riid is asked of the object.
    KV_OLE_API HRESULT WINAPI OleCreate(REFCLSID clsid, REFIID riid, DWORD render, FORMATETC * format,
                                        IOleClientSite * site, IStorage * storage, void** out);
    // The object data offer as "Embedded Object", copied into storage and
    // loaded from it. OLE_E_STATIC when the data offer no object.
    KV_OLE_API HRESULT WINAPI OleCreateFromData(IDataObject * data, REFIID riid, DWORD render, FORMATETC * format,
                                                IOleClientSite * site, IStorage * storage, void** out);
    // S_OK when the data offer an object ("Embedded Object" or "Embed
    // Source"), else S_FALSE.
    KV_OLE_API HRESULT WINAPI OleQueryCreateFromData(IDataObject * data);
    // S_OK when the data offer a link ("Link Source"), else S_FALSE.
    KV_OLE_API HRESULT WINAPI OleQueryLinkFromData(IDataObject * data);
    // The object the storage holds, of the class it names.
    KV_OLE_API HRESULT WINAPI OleLoad(IStorage * storage, REFIID riid, IOleClientSite * site, void** out);
    // The object's class and data into storage.
    KV_OLE_API HRESULT WINAPI OleSave(IPersistStorage * object, IStorage * storage, BOOL sameAsLoad);

    // A descriptor of a merged menu bar: which of its popups are the
    // object's (groups 1, 3 and 5). Null when out of memory.
    KV_OLE_API HOLEMENU WINAPI OleCreateMenuDescriptor(HMENU shared, LPOLEMENUGROUPWIDTHS widths);
    KV_OLE_API HRESULT WINAPI OleDestroyMenuDescriptor(HOLEMENU descriptor);
    // While set on a frame, the commands of the object's popups (chosen or
    // through accelerators) and the opening of those popups go to the
    // object's window, the rest to the frame. descriptor null takes it off.
    KV_OLE_API HRESULT WINAPI OleSetMenuDescriptor(HOLEMENU descriptor, HWND frame, HWND activeObject,
                                                   IOleInPlaceFrame * frameObject,
                                                   IOleInPlaceActiveObject * activeObjectObject);
}
