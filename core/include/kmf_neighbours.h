// The interfaces of the document model, the tool host and the font and
// notification services as far as the library's start-up, object creation
// and global services call them. The parts that build these classes extend
// the interfaces below (operations are added after the ones listed, in the
// order their parts give).
#pragma once

#include "kmf_guids.h"
#include "win/unknwn.h"

struct IMorUIManager;
struct IMorSelection;
struct IMorVirtualLayers;

// An object that answers it gets Initialize called once after
// KmfCreateInstance or a class factory of the library made it.
struct IMorInitialize : IUnknown {
    STDMETHOD(Initialize)() PURE;
};

// The font service: its first own operation adds a font provider.
struct IMorFontService : IUnknown {
    STDMETHOD(AddProvider)(REFCLSID provider) PURE;
};

// The selection: the information operation (0 something selected, 1 nothing)
// and the mode operation (3 begins an edit state).
struct IMorSelection : IUnknown {
    STDMETHOD(GetInfo)(void** state) PURE;
    STDMETHOD(SetMode)(int mode) PURE;
};

// The document: initialisation, activation, deactivation, its UI manager,
// selection and virtual layers, and core notifications (codes 400-599).
struct IMorDocument : IUnknown {
    STDMETHOD(Init)(int flag1, int flag2, int flag3, LONG_PTR a, LONG_PTR b) PURE;
    STDMETHOD(Activate)() PURE;
    STDMETHOD(Deactivate)() PURE;
    STDMETHOD(GetUIManager)(IMorUIManager** out) PURE;
    STDMETHOD(GetSelection)(IMorSelection** out) PURE;
    STDMETHOD(GetVirtualLayers)(IMorVirtualLayers** out) PURE;
    STDMETHOD(CoreNotify)(int code, void* data) PURE;
};

// The document's view manager. Commands 8 and 9 pause and resume drawing
// (nesting), 13 and 14 switch text-as-curves display on and off.
struct IMorDocumentViews : IUnknown {
    STDMETHOD(ViewsCommand)(IUnknown* exclude, int code, LONG_PTR argument) PURE;
    STDMETHOD(SetRedrawQuality)(int quality) PURE;
    STDMETHOD(UpdateArea)(int page, const RECT* rect) PURE;
    STDMETHOD(CoreNotify)(int code, void* data) PURE;
};

// The tool host's event dispatch (sender or null, tool event, data).
struct IMorToolHost : IUnknown {
    STDMETHOD(DispatchEvent)(IUnknown* sender, int event, void* data) PURE;
};

// A notification callback: (user value, document or sender, code, data).
using KmfNotifyProc = void (*)(LONG_PTR user, IUnknown* document, int code, void* data);

// The notification service, operations in their table order.
struct IMorNotificationService : IUnknown {
    STDMETHOD(RegisterFilter)(void* a, void* b) PURE;              // 3
    STDMETHOD(Reserved4)() PURE;                                    // 4: E_NOTIMPL
    STDMETHOD(DescribeFilter)(void* a, void* b) PURE;              // 5
    STDMETHOD(Reserved6)() PURE;                                    // 6: E_NOTIMPL
    STDMETHOD(LookupFilter)(void* a, void* b) PURE;                // 7
    STDMETHOD(EnumerateFilters)(int kind, void* a, void* b) PURE;  // 8
    STDMETHOD(CreateDocument)(IUnknown** out, LONG_PTR a, LONG_PTR b) PURE;
    STDMETHOD(OpenDocument)(DWORD flags, const char* path, IUnknown** out, LONG_PTR b, LONG_PTR c, LONG_PTR d,
                            LONG_PTR options, LONG_PTR e) PURE;
    STDMETHOD(AddCallback)(KmfNotifyProc function, LONG_PTR userValue, void** outNode) PURE;
    STDMETHOD(RemoveCallback)(void* node) PURE;
    STDMETHOD(Notify)(IUnknown* document, int code, void* data) PURE;
    STDMETHOD(GetReservedName)(const char* name, const char** outText) PURE;
};
