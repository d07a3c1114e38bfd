// The undo records: one elementary change of a document each, taken back
// and applied again by the undo manager. Records that stand for a deletion
// make it themselves and keep what they took out, so that undo puts the
// very same nodes back. Internal to core/document.
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/undo.h"
#include "win/com_object.h"

namespace kmf::undo {

// What every record shares: its IUnknown, answering IMorUndoRecord.
class CUndoRecord : public KvComObject<CUndoRecord, KvIids<IMorUndoRecord, IID_IMorUndoRecord>> {};

// The four frame points of an object; undo and redo exchange them.
class CUndo4Point final : public CUndoRecord {
public:
    CUndo4Point(const tagOBJECTDATA& object, const POINT* points);
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    tagOBJECTDATA m_object;
    POINT m_points[4];
};

// The lock bit of an object; the flag says which way the next call goes.
class CUndoLockUnlock final : public CUndoRecord {
public:
    CUndoLockUnlock(const tagOBJECTDATA& object, int locked) : m_object(object), m_locked(locked ? 1 : 0) {}
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    tagOBJECTDATA m_object;
    int m_locked;
};

// A blend reversed: the three nodes after its start node change places,
// first and third; the same exchange undoes and redoes it.
class CUndoSwapBlend final : public CUndoRecord {
public:
    explicit CUndoSwapBlend(const tagOBJECTDATA& blend) : m_blend(blend) {}
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    tagOBJECTDATA m_blend;
};

// A page added or deleted. A deleting record detaches the page when made;
// Made() is false when that failed, and the record must not be kept.
class CUndoAddDelPage final : public CUndoRecord {
public:
    CUndoAddDelPage(IMorDocument* document, ULONG page, int added);
    ~CUndoAddDelPage() override;
    bool Made() const { return m_present || m_block; }
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    IMorDocument* m_document; // back pointer, no reference
    ULONG m_page;
    bool m_present;
    tagMORDETACHEDPAGE* m_block; // owned while the page is out
};

// A layer added or deleted on every page; a deleting record detaches the
// layer when made.
class CUndoAddDelLayer final : public CUndoRecord {
public:
    CUndoAddDelLayer(IMorDocument* document, int index, int added);
    ~CUndoAddDelLayer() override;
    bool Made() const { return m_present || m_block; }
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    bool Detach();

    IMorDocument* m_document; // back pointer, no reference
    int m_index;
    bool m_present;
    void* m_block; // the layer detach list while the layer is out
};

// The data block of an object before it changed, as the object gives it;
// the snapshot holds one use of every style it names. Undo and redo
// exchange it with the current data.
class CUndoData final : public CUndoRecord {
public:
    CUndoData(IMorDocument* document, const tagOBJECTDATA& object, int withoutStyleRefs);
    ~CUndoData() override;
    bool Made() const { return m_snapshot != nullptr; }
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    tagMORTRANSPORTHEADER* Snapshot();
    void Free(tagMORTRANSPORTHEADER* snapshot);

    tagOBJECTDATA m_object;
    tagMORTRANSPORTHEADER* m_snapshot; // owned
    int m_flag;                        // without style references
    IMorDocument* m_document;          // back pointer, no reference
};

// Objects added or deleted. A deleting record takes the objects out when
// made and keeps them in a detached-objects block; Made() is false when
// that failed.
class CUndoAddDelObject final : public CUndoRecord {
public:
    CUndoAddDelObject(IMorDocument* document, const tagOBJECTDATA* objects, ULONG count, int added);
    ~CUndoAddDelObject() override;
    bool Made() const { return m_list && (m_present || m_block); }
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    bool Detach();

    tagOBJECTDATA* m_list; // own copy
    ULONG m_count;
    void* m_block; // owned while the objects are out
    bool m_present;
    IMorDocument* m_document; // back pointer, no reference
};

// An object node moved in its page: the object as addressed after the
// move, and the place to go back to (layer and the node it followed).
class CUndoChangeObjectNode final : public CUndoRecord {
public:
    CUndoChangeObjectNode(const tagOBJECTDATA& object, const tagOBJECTDATA& position)
        : m_object(object), m_position(position)
    {}
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override { return Undo(rect, document); }

private:
    tagOBJECTDATA m_object;
    tagOBJECTDATA m_position;
};

// A group just made (its start object): undo lets the members go to the
// level around the group, redo links them again.
class CUndoGroup final : public CUndoRecord {
public:
    explicit CUndoGroup(const tagOBJECTDATA& group);
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override;

private:
    tagOBJECTDATA m_group;
    CStdNode* m_end;
    int m_grouped;
};

// A group about to be dissolved: the caller moves the start node in front
// of the end node and removes the empty bracket in a record of its own.
// The group's own link is kept, so that a nested group comes back inside
// the group that enclosed it.
class CUndoUnGroup final : public CUndoRecord {
public:
    explicit CUndoUnGroup(const tagOBJECTDATA& group);
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override;

private:
    tagOBJECTDATA m_group;
    CStdNode* m_end;
    CStdNode* m_before; // the node before the start node, null when first
    CStdNode* m_parent; // the start of the enclosing group, null at the top
    int m_ungrouped;
};

// A layer moved above another on every page: undo moves it back.
class CUndoMoveLayer final : public CUndoRecord {
public:
    CUndoMoveLayer(int from, int after) : m_from(from), m_after(after) {}
    STDMETHODIMP Undo(RECT* rect, IUnknown* document) override;
    STDMETHODIMP Redo(RECT* rect, IUnknown* document) override;

private:
    int m_from;
    int m_after;
};

// Records a layer move of the document's virtual layers (S_FALSE while not
// tracking).
HRESULT RecordMoveLayer(IUnknown* document, int from, int after);

} // namespace kmf::undo
