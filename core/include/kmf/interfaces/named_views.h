// IMorNamedViews: a document's ordered list of named views (a page, a zoom
// state and a name each), and the named-view record (kind 38) in which the
// list travels with the document. Slot order is part of the interface.
#pragma once

#include "kmf/records/document.h"
#include "kmf/records/styles.h"
#include "win/oleauto.h"
#include "win/unknwn.h"

inline constexpr DWORD kNamedViewRecordKind = 38;

// The fixed part of a named-view record; the UTF-16 name with its 0 follows
// at offset 52, then 2 bytes of padding.
struct tagMORNAMEDVIEWRECORD {
    tagMORTRANSPORTHEADER head; // size 56 + name bytes, kind 38, version 0, no references, id -1
    tagMORZOOMSTATE zoom;
    LONG nPage;
};
static_assert(sizeof(tagMORNAMEDVIEWRECORD) == 52 && offsetof(tagMORNAMEDVIEWRECORD, nPage) == 48);
inline constexpr DWORD kNamedViewNameOffset = 52;

struct IMorNamedViews : IUnknown {
    // after: the entry it follows (-1 or no such entry: first); *index the
    // new position, -1 on failure.
    STDMETHOD(AddView)(IUnknown* view, BSTR name, int after, int* index) PURE;
    STDMETHOD(SetView)(int index, IUnknown* view) PURE;
    // Moves the entry at from right after the one at to (before the move).
    STDMETHOD(MoveView)(int from, int to) PURE;
    STDMETHOD(DeleteView)(int index) PURE;
    STDMETHOD(DeleteAll)() PURE;
    STDMETHOD(ApplyView)(int index, IUnknown* view) PURE;
    STDMETHOD(GetCount)(int* count) PURE;
    // A new copy for the caller, or null for an entry without a name.
    STDMETHOD(GetName)(int index, BSTR* name) PURE;
    STDMETHOD(SetName)(int index, BSTR name) PURE;
    // Appends the current record of the source's read context.
    STDMETHOD(LoadView)(IUnknown* source, int context) PURE;
    // One record per entry, first to last, to the writer's data transfer.
    STDMETHOD(SaveViews)(IUnknown* writer, int value, int flags) PURE;
};
