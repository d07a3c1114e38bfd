// The undo manager of a document (IMorUndoManager): its history of named
// undo groups, each made of the records added while one tracking block was
// open, and the undo record interface (IMorUndoRecord).
#pragma once

#include "win/unknwn.h"

struct IMorUndoManager : IUnknown {
    STDMETHOD(Undo)() PURE;
    STDMETHOD(Redo)() PURE;
    STDMETHOD(Revert)(int flag) PURE;
    STDMETHOD(GetUndoName)(char** name) PURE;
    STDMETHOD(GetRedoName)(char** name) PURE;
    STDMETHOD(Flush)(int redoOnly) PURE;
    // A name, or a string id in the low 16 bits; S_FALSE while disabled.
    STDMETHOD(StartTracking)(const char* nameOrId) PURE;
    STDMETHOD(StopTracking)() PURE;
    STDMETHOD_(int, IsTracking)() PURE;
    STDMETHOD(AddRecord)(IUnknown* record) PURE;
    STDMETHOD(DisableTracking)() PURE;
    STDMETHOD(EnableTracking)() PURE;
    STDMETHOD(SetLimit)(unsigned limit) PURE;
};

// One elementary change that the undo manager takes back and applies again.
// rect gathers, in document units, every area that the record changed; the
// document is the document interface.
struct IMorUndoRecord : IUnknown {
    STDMETHOD(Undo)(RECT* rect, IUnknown* document) PURE;
    STDMETHOD(Redo)(RECT* rect, IUnknown* document) PURE;
};
