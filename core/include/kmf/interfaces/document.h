// The interfaces of the document model and the tool host as far as the
// library's start-up, object creation and global services call them: the
// document, its views, selection and layers, and the tool host's event
// dispatch. The parts that build these classes extend the interfaces below
// (operations are added after the ones listed, in the order their parts give).
#pragma once

#include "win/unknwn.h"

struct IMorUIManager;
struct IMorSelection;
struct IMorVirtualLayers;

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

// The document's layers.
struct IMorVirtualLayers : IUnknown {
    STDMETHOD(GetActiveLayer)(int* layer) PURE;
    // write 0 reads, 1 writes; codes 1 visible, 3 locked.
    STDMETHOD(LayerParams)(int write, int layer, const int* codes, LONG_PTR* values, int count) PURE;
    STDMETHOD(SetActiveLayer)(int layer) PURE;
};

// The tool host's event dispatch (sender or null, tool event, data).
struct IMorToolHost : IUnknown {
    STDMETHOD(DispatchEvent)(IUnknown* sender, int event, void* data) PURE;
};
