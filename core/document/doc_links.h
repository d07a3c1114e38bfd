// The parts of the document model that later steps of the subsystem build,
// as the parts built now call them: the undo manager with its tracking
// blocks and records, and the companions that the document interface
// creates for each document (page guidelines, virtual layers, named views).
// Internal to core/document.
//
// The steps that build them install their entries (InstallDocLinks). Until
// then an entry holds its default, which says once in the debug output what
// is missing: tracking is off (IsTracking 0, no record is ever made), the
// other undo calls and the creators answer E_NOTIMPL; no default claims a
// success it did not have.
#pragma once

#include "kmf/records/document.h"
#include "win/unknwn.h"

struct IMorDocument;
struct IMorUndoManager;
struct IMorVirtualLayers;

struct KMFDOCLINKS {
    UINT cbSize; // sizeof(KMFDOCLINKS)

    // ---- undo ----
    // The undo manager of a new document (given its document interface).
    HRESULT (*CreateUndoManager)(IMorDocument* document, IMorUndoManager** out);
    // The tracking blocks and records of a document (its IUnknown): the
    // KmfUndo* functions. nameOrId is a name, or a string id in the low 16
    // bits.
    int (*UndoIsTracking)(IUnknown* document);
    HRESULT (*UndoStartTracking)(IUnknown* document, const char* nameOrId);
    HRESULT (*UndoStopTracking)(IUnknown* document);
    HRESULT (*UndoDisableTracking)(IUnknown* document);
    HRESULT (*UndoEnableTracking)(IUnknown* document);
    // A page just added (added 1) or to be deleted (0): the deletion record
    // takes the page out of the document itself.
    HRESULT (*UndoRecordAddDelPage)(IUnknown* document, ULONG page, int added);
    // An object whose data block is about to change.
    HRESULT (*UndoRecordData)(IUnknown* document, tagOBJECTDATA* object, int withoutStyleRefs);
    // An object and its four frame corners before they change.
    HRESULT (*UndoRecord4Point)(IUnknown* document, tagOBJECTDATA* object, POINT* corners);
    // The history of a document that is being destroyed: the tracking depth
    // and the disable counter go back to 0, then every group is freed, undo
    // and redo alike, so that no record outlives the model it points into.
    void (*UndoCloseHistory)(IMorUndoManager* manager);

    // ---- companions of a document (each given the document interface) ----
    HRESULT (*CreatePageGuidelines)(IMorDocument* document, IUnknown** out);
    HRESULT (*CreateVirtualLayers)(IMorDocument* document, IMorVirtualLayers** out);
    HRESULT (*CreateNamedViews)(IMorDocument* document, IUnknown** out);
};

namespace kmf {

const KMFDOCLINKS& DocLinks();

// Copies the entries that links sets (within its cbSize, non-null) over the
// table in force; null puts back the defaults.
void InstallDocLinks(const KMFDOCLINKS* links);

} // namespace kmf
