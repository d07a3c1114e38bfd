// The interfaces of embedded objects and in-place activation.
//
// Containers and servers of the suite live in one process and one window
// tree: an object comes from the class registry (win/com.h), keeps its data
// in a storage the container gives it, draws through IViewObject and, when
// activated in place, puts a frame window of its own inside the container's
// window and merges its menus into the container's. The interfaces carry the
// operations that round needs; monikers, links to files and the older
// presentation caches are not part of them.
#pragma once

#include "win/data_object.h"
#include "win/guid.h"
#include "win/storage.h"
#include "win/types.h"
#include "win/unknwn.h"

struct MSG; // win/user_defs.h

KV_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IPersistStorage, 0x0000010A, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IViewObject, 0x0000010D, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IAdviseSink, 0x0000010F, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleObject, 0x00000112, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleInPlaceObject, 0x00000113, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleWindow, 0x00000114, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleInPlaceUIWindow, 0x00000115, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleInPlaceFrame, 0x00000116, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleInPlaceActiveObject, 0x00000117, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleClientSite, 0x00000118, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
KV_GUID(IID_IOleInPlaceSite, 0x00000119, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Verbs of DoVerb: 0 and up are the object's own.
#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)
#define OLEIVERB_DISCARDUNDOSTATE (-6L)

// How IOleObject::Close treats unsaved changes.
#define OLECLOSE_SAVEIFDIRTY 0u
#define OLECLOSE_NOSAVE 1u
#define OLECLOSE_PROMPTSAVE 2u

// Miscellaneous status bits of an object (GetMiscStatus).
#define OLEMISC_RECOMPOSEONRESIZE 0x00000001u
#define OLEMISC_ONLYICONIC 0x00000002u
#define OLEMISC_INSERTNOTREPLACE 0x00000004u
#define OLEMISC_STATIC 0x00000008u
#define OLEMISC_CANTLINKINSIDE 0x00000010u
#define OLEMISC_CANLINKBYOLE1 0x00000020u
#define OLEMISC_ISLINKOBJECT 0x00000040u
#define OLEMISC_INSIDEOUT 0x00000080u
#define OLEMISC_ACTIVATEWHENVISIBLE 0x00000100u

// Render options of object creation.
#define OLERENDER_NONE 0u
#define OLERENDER_DRAW 1u
#define OLERENDER_FORMAT 2u
#define OLERENDER_ASIS 3u

#define OLE_E_NOTRUNNING KV_HR(0x80040005u)
#define OLE_E_NOT_INPLACEACTIVE KV_HR(0x80040010u)
#define OLE_E_CANT_BINDTOSOURCE KV_HR(0x8004000Au)
#define OLE_E_STATIC KV_HR(0x8004000Bu)
#define OLE_E_CLASSDIFF KV_HR(0x80040013u)
#define OLEOBJ_S_INVALIDVERB KV_HR(0x00040180u)
#define OLEOBJ_E_NOVERBS KV_HR(0x80040180u)
#define OLEOBJ_S_CANNOT_DOVERB_NOW KV_HR(0x00040181u)
#define INPLACE_E_NOTOOLSPACE KV_HR(0x800401A1u)
#define VIEW_E_DRAW KV_HR(0x80040140u)

// The six groups of a merged menu bar: File, Container and Window belong to
// the container (0, 2, 4), Edit, Object and Help to the object (1, 3, 5).
struct OLEMENUGROUPWIDTHS {
    LONG width[6];
};
using LPOLEMENUGROUPWIDTHS = OLEMENUGROUPWIDTHS*;
// A menu descriptor (win/ole_embed.h makes them).
using HOLEMENU = HGLOBAL;

struct OLEINPLACEFRAMEINFO {
    UINT cb;
    BOOL fMDIApp;
    HWND hwndFrame;
    HACCEL haccel;
    UINT cAccelEntries;
};
using LPOLEINPLACEFRAMEINFO = OLEINPLACEFRAMEINFO*;

using RECTL = RECT; // as win/metafile.h has it
using LPCRECTL = const RECTL*;

struct IPersist : IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

// Data of an object kept in a file of its own.
KV_GUID(IID_IPersistFile, 0x0000010B, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
struct IPersistFile : IPersist {
    // S_OK when unsaved changes exist, else S_FALSE.
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(LPCOLESTR fileName, DWORD mode) PURE;
    // fileName null: the current file. remember: the name becomes the current file.
    STDMETHOD(Save)(LPCOLESTR fileName, BOOL remember) PURE;
    STDMETHOD(SaveCompleted)(LPCOLESTR fileName) PURE;
    // The current file's name in the task allocator.
    STDMETHOD(GetCurFile)(LPOLESTR* fileName) PURE;
};

// Data of an object kept in a storage its container owns.
struct IPersistStorage : IPersist {
    // S_OK when unsaved changes exist, else S_FALSE.
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(InitNew)(IStorage* storage) PURE;
    STDMETHOD(Load)(IStorage* storage) PURE;
    STDMETHOD(Save)(IStorage* storage, BOOL sameAsLoad) PURE;
    STDMETHOD(SaveCompleted)(IStorage* storage) PURE;
    STDMETHOD(HandsOffStorage)() PURE;
};

// What an object tells its container of its changes.
struct IAdviseSink : IUnknown {
    STDMETHOD_(void, OnDataChange)(FORMATETC* format, STGMEDIUM* medium) PURE;
    STDMETHOD_(void, OnViewChange)(DWORD aspect, LONG index) PURE;
    STDMETHOD_(void, OnSave)() PURE;
    STDMETHOD_(void, OnClose)() PURE;
};

// An object's picture: drawn into bounds (logical units of hdcDraw).
struct IViewObject : IUnknown {
    STDMETHOD(Draw)
    (DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetInfo, HDC hdcDraw, LPCRECTL bounds,
     LPCRECTL metafileBounds, BOOL(STDMETHODCALLTYPE* keepDrawing)(ULONG_PTR), ULONG_PTR keepDrawingArg) PURE;
};

struct IOleClientSite : IUnknown {
    // The container saves the object into its storage.
    STDMETHOD(SaveObject)() PURE;
    STDMETHOD(ShowObject)() PURE;
    // The object's own window opened (TRUE) or closed.
    STDMETHOD(OnShowWindow)(BOOL show) PURE;
    STDMETHOD(RequestNewObjectLayout)() PURE;
};

struct IOleObject : IUnknown {
    STDMETHOD(SetClientSite)(IOleClientSite* site) PURE;
    STDMETHOD(GetClientSite)(IOleClientSite** site) PURE;
    STDMETHOD(SetHostNames)(LPCOLESTR containerApp, LPCOLESTR containerObject) PURE;
    STDMETHOD(Close)(DWORD saveOption) PURE;
    // The object's copy of its data for the clipboard.
    STDMETHOD(GetClipboardData)(DWORD reserved, IDataObject** data) PURE;
    // posRect: the object's place in the client area of parent.
    STDMETHOD(DoVerb)(LONG verb, MSG* msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT posRect) PURE;
    STDMETHOD(Update)() PURE;
    STDMETHOD(GetUserClassID)(CLSID* clsid) PURE;
    // Sizes in hundredths of a millimetre.
    STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) PURE;
    STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) PURE;
    STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) PURE;
    STDMETHOD(Unadvise)(DWORD connection) PURE;
    STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) PURE;
};

struct IOleWindow : IUnknown {
    STDMETHOD(GetWindow)(HWND* window) PURE;
    STDMETHOD(ContextSensitiveHelp)(BOOL enter) PURE;
};

struct IOleInPlaceActiveObject;

// A window of the container whose borders an active object may use.
struct IOleInPlaceUIWindow : IOleWindow {
    STDMETHOD(GetBorder)(RECT* border) PURE;
    STDMETHOD(RequestBorderSpace)(const RECT* widths) PURE;
    STDMETHOD(SetBorderSpace)(const RECT* widths) PURE;
    STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* object, LPCOLESTR name) PURE;
};

// The container's frame: the merged menu bar and its accelerators.
struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    // Puts the container's groups into the empty menu bar shared and says
    // how many popups each has (widths 0, 2 and 4).
    STDMETHOD(InsertMenus)(HMENU shared, LPOLEMENUGROUPWIDTHS widths) PURE;
    // shared null: the container's own menu bar again.
    STDMETHOD(SetMenu)(HMENU shared, HOLEMENU descriptor, HWND activeObject) PURE;
    STDMETHOD(RemoveMenus)(HMENU shared) PURE;
    STDMETHOD(SetStatusText)(LPCOLESTR text) PURE;
    STDMETHOD(EnableModeless)(BOOL enable) PURE;
    STDMETHOD(TranslateAccelerator)(MSG* msg, WORD id) PURE;
};

struct IOleInPlaceObject : IOleWindow {
    STDMETHOD(InPlaceDeactivate)() PURE;
    STDMETHOD(UIDeactivate)() PURE;
    STDMETHOD(SetObjectRects)(LPCRECT posRect, LPCRECT clipRect) PURE;
    STDMETHOD(ReactivateAndUndo)() PURE;
};

struct IOleInPlaceActiveObject : IOleWindow {
    // S_OK when the object used the key.
    STDMETHOD(TranslateAccelerator)(MSG* msg) PURE;
    STDMETHOD(OnFrameWindowActivate)(BOOL activate) PURE;
    STDMETHOD(OnDocWindowActivate)(BOOL activate) PURE;
    STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) PURE;
    STDMETHOD(EnableModeless)(BOOL enable) PURE;
};

struct IOleInPlaceSite : IOleWindow {
    // S_OK when the container lets the object activate in place.
    STDMETHOD(CanInPlaceActivate)() PURE;
    STDMETHOD(OnInPlaceActivate)() PURE;
    STDMETHOD(OnUIActivate)() PURE;
    // doc null: the frame is also the document window.
    STDMETHOD(GetWindowContext)
    (IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* posRect, RECT* clipRect,
     LPOLEINPLACEFRAMEINFO frameInfo) PURE;
    STDMETHOD(Scroll)(SIZE extent) PURE;
    STDMETHOD(OnUIDeactivate)(BOOL undoable) PURE;
    STDMETHOD(OnInPlaceDeactivate)() PURE;
    STDMETHOD(DiscardUndoState)() PURE;
    STDMETHOD(DeactivateAndUndo)() PURE;
    STDMETHOD(OnPosRectChange)(LPCRECT posRect) PURE;
};
