// The undo functions of the core library for code that holds only a
// document's IUnknown: tracking blocks around a change, and the records of
// its elementary steps. Each takes the document's undo manager, calls one
// operation and gives its result; a first argument that is no document
// gives E_INVALIDARG (0 for KmfUndoIsTracking).
//
//   KmfUndoStartTracking(document, name);
//   KmfUndoRecord_...(document, ...);   // per elementary change
//   KmfUndoStopTracking(document);      // balanced, whatever Start returned
#pragma once

#include "kmf/export.h"
#include "kmf/records/document.h"
#include "win/unknwn.h"

KMF_CAPI int KmfUndoIsTracking(IUnknown* document);
// name: a text, or a string id in the low 16 bits (upper bits 0).
KMF_CAPI LONG KmfUndoStartTracking(IUnknown* document, char* name);
KMF_CAPI LONG KmfUndoStopTracking(IUnknown* document);
KMF_CAPI LONG KmfUndoDisableTracking(IUnknown* document);
KMF_CAPI LONG KmfUndoEnableTracking(IUnknown* document);
KMF_CAPI LONG KmfUndoRevert(IUnknown* document, int flag);
KMF_CAPI LONG KmfUndoFlushRedo(IUnknown* document);

// Records: S_FALSE and no record while the document is not tracking;
// E_FAIL when the record cannot be made (a deletion then has not happened).
// An object and its four frame points before they change.
KMF_CAPI LONG KmfUndoRecord_4Point(IUnknown* document, tagOBJECTDATA* object, POINT* points);
// An object about to be locked (1) or unlocked (0); the caller then changes
// the lock bit.
KMF_CAPI LONG KmfUndoRecord_LockUnlock(IUnknown* document, tagOBJECTDATA* object, int locked);
// A blend whose direction was just reversed (its start object).
KMF_CAPI LONG KmfUndoRecord_SwapBlend(IUnknown* document, tagOBJECTDATA* blend);
// A page (absolute index) just added (1), or to be deleted (0): the record
// then takes the page out of the document itself.
KMF_CAPI LONG KmfUndoRecord_AddDelPage(IUnknown* document, ULONG page, int added);
// A layer just added (1), or to be deleted (0): the record then takes the
// layer out of every page itself.
KMF_CAPI LONG KmfUndoRecord_AddDelLayer(IUnknown* document, int layer, int added);
// An object whose data block is about to change; withoutStyleRefs as the
// object's GetData takes it.
KMF_CAPI LONG KmfUndoRecord_Data(IUnknown* document, tagOBJECTDATA* object, int withoutStyleRefs);
// Objects just added (1), or to be deleted (0): the record then takes them
// out of the document itself and keeps them.
KMF_CAPI LONG KmfUndoRecord_AddDelObject(IUnknown* document, tagOBJECTDATA* objects, ULONG count, int added);
// An object about to move: its address after the move, and the place it
// leaves (its layer, and the node it follows there or null).
KMF_CAPI LONG KmfUndoRecord_ChangeObjectNode(IUnknown* document, tagOBJECTDATA* object, tagOBJECTDATA* position);
// A group just made, and a group about to be dissolved (its start object).
KMF_CAPI LONG KmfUndoRecord_Group(IUnknown* document, tagOBJECTDATA* group);
KMF_CAPI LONG KmfUndoRecord_UnGroup(IUnknown* document, tagOBJECTDATA* group);
