// The exported undo functions and the undo entries of the document's links
// (doc_links.h), through which the model and the runtime reach them.
#include "kmf/document/undo.h"

#include "doc_links.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/internal/document/link_installers.h"
#include "undo_manager.h"
#include "undo_records.h"

#include <new>

namespace {

// The undo manager of a document's IUnknown, with a reference, or null.
IMorUndoManager* ManagerOf(IUnknown* document, IMorDocument** documentOut = nullptr)
{
    // Cleared first, so that every failure leaves null here.
    if (documentOut) *documentOut = nullptr;
    IMorDocument* doc = nullptr;
    // A null document, a failed query and a query that gives no pointer all count as no document.
    if (!document || FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc)
        return nullptr;
    IMorUndoManager* manager = nullptr;
    if (FAILED(doc->GetUndoManager(&manager))) manager = nullptr;
    // The document's reference goes to the caller only together with a manager. A null result
    // therefore means that the caller has nothing to release; otherwise it must release both.
    if (documentOut && manager)
        *documentOut = doc;
    else
        doc->Release();
    return manager;
}

// Holds the manager for the length of one call. The manager's own result is passed on unchanged,
// such as S_FALSE from StartTracking while tracking is disabled; E_INVALIDARG also stands for a
// document without a manager.
template <class Call>
LONG WithManager(IUnknown* document, Call call)
{
    IMorUndoManager* manager = ManagerOf(document);
    if (!manager) return E_INVALIDARG;
    const LONG result = call(manager);
    manager->Release();
    return result;
}

// The shared frame of the record functions: no record unless tracking; the
// record given to the manager, which keeps or drops it.
template <class Make>
LONG AddRecord(IUnknown* document, Make make)
{
    IMorDocument* doc = nullptr;
    IMorUndoManager* manager = ManagerOf(document, &doc);
    if (!manager) return E_INVALIDARG;
    // Stays so when no block is open or tracking is disabled. make is then not run, which matters
    // for records that take something out of the document while they are made.
    LONG result = S_FALSE;
    if (manager->IsTracking()) {
        kmf::undo::CUndoRecord* record = make(doc);
        // Null means that memory ran out or that the record could not be made; the caller sees
        // E_FAIL for both.
        if (!record) {
            result = E_FAIL;
        } else {
            // This reference keeps the new record alive during the call, in which the manager
            // takes its own. After the Release below the record lives on only if the manager kept
            // it.
            record->AddRef();
            result = manager->AddRecord(record);
            record->Release();
        }
    }
    manager->Release();
    // Released last, because make is handed this pointer without a reference of its own.
    doc->Release();
    return result;
}

// Fits the link's const parameter to the exported function. The cast changes only the type: the
// name is read and copied, not written.
HRESULT LinkStartTracking(IUnknown* document, const char* nameOrId)
{
    return KmfUndoStartTracking(document, const_cast<char*>(nameOrId));
}

} // namespace

// Has no way to report an error: 0 can mean no document, no open block, or tracking disabled
// inside an open one.
KMF_CAPI int KmfUndoIsTracking(IUnknown* document)
{
    IMorUndoManager* manager = ManagerOf(document);
    if (!manager) return 0;
    const int tracking = manager->IsTracking();
    manager->Release();
    return tracking;
}

// The name is a text or a resource id. The group keeps its own copy, and only the outermost
// block's name is used.
KMF_CAPI LONG KmfUndoStartTracking(IUnknown* document, char* name)
{
    return WithManager(document, [name](IMorUndoManager* m) { return m->StartTracking(name); });
}

KMF_CAPI LONG KmfUndoStopTracking(IUnknown* document)
{
    return WithManager(document, [](IMorUndoManager* m) { return m->StopTracking(); });
}

// Disabling is counted: after two calls it takes two enables before IsTracking can be 1 again. The
// depth of an open block is left alone, so the block resumes afterwards.
KMF_CAPI LONG KmfUndoDisableTracking(IUnknown* document)
{
    return WithManager(document, [](IMorUndoManager* m) { return m->DisableTracking(); });
}

KMF_CAPI LONG KmfUndoEnableTracking(IUnknown* document)
{
    return WithManager(document, [](IMorUndoManager* m) { return m->EnableTracking(); });
}

// Drops the newest group without undoing it. This needs flag 0, no open block and nothing to redo.
KMF_CAPI LONG KmfUndoRevert(IUnknown* document, int flag)
{
    return WithManager(document, [flag](IMorUndoManager* m) { return m->Revert(flag); });
}

// The 1 limits the flush to the groups behind the cursor; what can be undone stays.
KMF_CAPI LONG KmfUndoFlushRedo(IUnknown* document)
{
    return WithManager(document, [](IMorUndoManager* m) { return m->Flush(1); });
}

KMF_CAPI LONG KmfUndoRecord_4Point(IUnknown* document, tagOBJECTDATA* object, POINT* points)
{
    // Checked before the document is looked up, so null arguments give E_INVALIDARG even when
    // nothing is tracked.
    if (!object || !points) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument*) -> kmf::undo::CUndoRecord* {
        // Without memory this gives null, which AddRecord turns into E_FAIL, so no exception for
        // it crosses the C interface.
        return new (std::nothrow) kmf::undo::CUndo4Point(*object, points);
    });
}

KMF_CAPI LONG KmfUndoRecord_LockUnlock(IUnknown* document, tagOBJECTDATA* object, int locked)
{
    if (!object) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument*) -> kmf::undo::CUndoRecord* {
        return new (std::nothrow) kmf::undo::CUndoLockUnlock(*object, locked);
    });
}

KMF_CAPI LONG KmfUndoRecord_SwapBlend(IUnknown* document, tagOBJECTDATA* blend)
{
    if (!blend) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument*) -> kmf::undo::CUndoRecord* {
        return new (std::nothrow) kmf::undo::CUndoSwapBlend(*blend);
    });
}

// For a deletion (added 0) making the record is what takes the page out. After S_FALSE or E_FAIL
// the page is still in place, as with page 0, the master page, and the caller must act itself.
KMF_CAPI LONG KmfUndoRecord_AddDelPage(IUnknown* document, ULONG page, int added)
{
    return AddRecord(document, [&](IMorDocument* doc) -> kmf::undo::CUndoRecord* {
        auto* record = new (std::nothrow) kmf::undo::CUndoAddDelPage(doc, page, added);
        if (record && !record->Made()) {
            // Nothing was taken out: the caller deletes directly.
            delete record;
            return nullptr;
        }
        return record;
    });
}

KMF_CAPI LONG KmfUndoRecord_AddDelLayer(IUnknown* document, int layer, int added)
{
    return AddRecord(document, [&](IMorDocument* doc) -> kmf::undo::CUndoRecord* {
        auto* record = new (std::nothrow) kmf::undo::CUndoAddDelLayer(doc, layer, added);
        if (record && !record->Made()) {
            // No reference has been taken yet, so the record is deleted rather than released.
            delete record;
            return nullptr;
        }
        return record;
    });
}

KMF_CAPI LONG KmfUndoRecord_Data(IUnknown* document, tagOBJECTDATA* object, int withoutStyleRefs)
{
    // The object itself is needed here, not just its description, so both pointers are checked.
    if (!object || !object->pObject) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument* doc) -> kmf::undo::CUndoRecord* {
        auto* record = new (std::nothrow) kmf::undo::CUndoData(doc, *object, withoutStyleRefs);
        if (record && !record->Made()) {
            delete record;
            return nullptr;
        }
        return record;
    });
}

KMF_CAPI LONG KmfUndoRecord_AddDelObject(IUnknown* document, tagOBJECTDATA* objects, ULONG count, int added)
{
    // A null list is accepted when count is 0; the record then decides through Made whether there
    // is anything to keep.
    if (!objects && count) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument* doc) -> kmf::undo::CUndoRecord* {
        auto* record = new (std::nothrow) kmf::undo::CUndoAddDelObject(doc, objects, count, added);
        if (record && !record->Made()) {
            // Nothing was taken out: the deletion has not happened.
            delete record;
            return nullptr;
        }
        return record;
    });
}

KMF_CAPI LONG KmfUndoRecord_ChangeObjectNode(IUnknown* document, tagOBJECTDATA* object, tagOBJECTDATA* position)
{
    if (!object || !position) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument*) -> kmf::undo::CUndoRecord* {
        return new (std::nothrow) kmf::undo::CUndoChangeObjectNode(*object, *position);
    });
}

KMF_CAPI LONG KmfUndoRecord_Group(IUnknown* document, tagOBJECTDATA* group)
{
    // The record needs the group's node as well as its object, so a description with only one of
    // them is refused.
    if (!group || !group->pObjectNode || !group->pObject) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument*) -> kmf::undo::CUndoRecord* {
        return new (std::nothrow) kmf::undo::CUndoGroup(*group);
    });
}

KMF_CAPI LONG KmfUndoRecord_UnGroup(IUnknown* document, tagOBJECTDATA* group)
{
    if (!group || !group->pObjectNode || !group->pObject) return E_INVALIDARG;
    return AddRecord(document, [&](IMorDocument*) -> kmf::undo::CUndoRecord* {
        return new (std::nothrow) kmf::undo::CUndoUnGroup(*group);
    });
}

namespace {

// Gives the link a function that returns HRESULT where the exported one returns LONG; the value is
// unchanged.
HRESULT LinkRecordData(IUnknown* document, tagOBJECTDATA* object, int withoutStyleRefs)
{
    return KmfUndoRecord_Data(document, object, withoutStyleRefs);
}

} // namespace

namespace kmf::undo {

// Follows the same frame as the exported functions: S_FALSE and no record outside a block,
// E_INVALIDARG for what is no document.
HRESULT RecordMoveLayer(IUnknown* document, int from, int after)
{
    return AddRecord(document,
                     [&](IMorDocument*) -> CUndoRecord* { return new (std::nothrow) CUndoMoveLayer(from, after); });
}

void InstallUndoLinks()
{
    // Starts with every entry null, so one not set below stays null.
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.CreateUndoManager = &CreateUndoManager;
    links.UndoIsTracking = &KmfUndoIsTracking;
    links.UndoStartTracking = &LinkStartTracking;
    links.UndoStopTracking = &KmfUndoStopTracking;
    links.UndoDisableTracking = &KmfUndoDisableTracking;
    links.UndoEnableTracking = &KmfUndoEnableTracking;
    links.UndoRecordAddDelPage = &KmfUndoRecord_AddDelPage;
    links.UndoRecord4Point = &KmfUndoRecord_4Point;
    links.UndoRecordData = &LinkRecordData;
    // Lets the document empty the history before its model goes, which the manager's destructor
    // relies on.
    links.UndoCloseHistory = &CloseUndoHistory;
    kmf::InstallDocLinks(&links);
}

} // namespace kmf::undo
