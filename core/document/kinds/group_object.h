// CGroupObject: the group start, which answers for the whole group by
// handing each operation to the nodes of its direct members (a nested group
// counts as one member, its start node). The blend derives from it.
#pragma once

#include "doc_links.h"
#include "kind_common.h"
#include "kmf/document/abs_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "model/object_holder.h"

namespace kmf::kinds {

// Undo tracking held off while the group changes its own styles: the
// members record their own changes.
class TrackingOff {
public:
    // Tracking is off from here to the end of the enclosing scope, early returns included. A null
    // document makes both ends do nothing.
    explicit TrackingOff(IMorDocument* document) : m_document(document)
    {
        if (m_document) kmf::DocLinks().UndoDisableTracking(m_document);
    }
    ~TrackingOff()
    {
        if (m_document) kmf::DocLinks().UndoEnableTracking(m_document);
    }
    TrackingOff(const TrackingOff&) = delete;
    TrackingOff& operator=(const TrackingOff&) = delete;

private:
    // No reference is taken, so the document must outlive the scope.
    IMorDocument* m_document;
};

// The group keeps no list of members: each operation walks the document's nodes from its own start
// node, so it sees the members as they are at that moment. Own styles are changed with undo
// tracking off, and the members are then called with tracking back on.
class CGroupObject : public CGraphicObject {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CGroupObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_GROUP; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        return kind == OBJREC_GROUP && variant < 0x10000u ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || record->cbSize < kHeader) return E_INVALIDARG;
        switch (KindOf(record)) {
        case OBJREC_GROUP: {
            // Checked before the undo step, so a refused record changes nothing.
            if (!RecordFits(record, kHeader)) return E_INVALIDARG;
            RecordDataUndo(record->nRefs == 0);
            const HRESULT hr = ApplyStyleRefs(record);
            NotifyChanged();
            return FAILED(hr) ? hr : S_OK;
        }
        case STYLEREC_APPLYSTYLES: return ApplyStylesToGroup(record);
        case STYLEREC_APPLYCOLOR:
            // The record goes on unchanged; a nested group takes it in this same case and hands it
            // further down. GetObject gives a reference, hence the Release. The members' results
            // are not collected.
            ForEachMember([&](CAbsObject* node) {
                if (IMorObject* object = node->GetObject()) {
                    object->SetData(record);
                    object->Release();
                }
            });
            return S_OK;
        default: return CGraphicObject::SetData(record);
        }
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        // Asking OwnKind instead of naming the group's constant lets a derived kind reuse the size
        // and data methods under its own record kind.
        if (kind != 0 && kind != OwnKind()) return CGraphicObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(kHeader, 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OwnKind()) return CGraphicObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        if (!buffer || bufferSize < RecordSize(kHeader, 0, withoutStyleRefs)) return E_INVALIDARG;
        int count = 0;
        CountStyleRefs(&count);
        WriteRecordHeader(buffer, kHeader, 0, count, OwnKind(), withoutStyleRefs);
        return S_OK;
    }
    // A group has no frame, so the corners are ignored and the call succeeds.
    STDMETHODIMP SetFramePoints(const POINT*) override
    {
        TrackingOff off(m_pDocument);
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override
    {
        if (!rect) return E_INVALIDARG;
        // All zeros means not yet set to PutBounds, so the first member's rectangle replaces it
        // and later ones widen it: members spanning 10 to 20 and 30 to 50 across give 10 to 50.
        RECT running{0, 0, 0, 0};
        IMorStyleTable* styles = StyleTable();
        // Members are always asked to unite, whatever the caller wants; the caller's own mode is
        // applied once, in PutBounds. The style table is fetched once for the whole walk.
        ForEachMember([&](CAbsObject* node) { node->GetBounds(styles, &running, mode | BOUNDS_UNITE); });
        if (styles) styles->Release();
        PutBounds(rect, running, mode);
        return S_OK;
    }
    STDMETHODIMP HitTest(const POINT* point, int tolerance, DWORD flags, int* where) override
    {
        if (!point) return E_INVALIDARG;
        bool hit = false;
        // After the first hit the remaining members are walked but no longer asked, so where keeps
        // the answer of the first member hit in list order.
        ForEachMember([&](CAbsObject* node) { hit = hit || node->HitTest(point, tolerance, flags, where); });
        return hit ? S_OK : S_FALSE;
    }
    STDMETHODIMP ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                                  const POINT* d1, const POINT* d2, const POINT* d3) override
    {
        {
            // The inner block ends before the members are called. Were tracking still off then,
            // their changes would be missing from undo.
            TrackingOff off(m_pDocument);
            CGraphicObject::ApplyPerspective(s0, s1, s2, s3, d0, d1, d2, d3);
        }
        ForEachMember([&](CAbsObject* node) { node->ApplyPerspective(s0, s1, s2, s3, d0, d1, d2, d3); });
        return S_OK;
    }
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override
    {
        if (!matrix) return E_INVALIDARG;
        {
            TrackingOff off(m_pDocument);
            // Covers the styles the group itself holds; the members transform theirs in the walk
            // below.
            TransformStyles(matrix);
        }
        ForEachMember([&](CAbsObject* node) { node->Transform(matrix); });
        return S_OK;
    }
    STDMETHODIMP ClearTransformations() override
    {
        ForEachMember([&](CAbsObject* node) { node->ClearTransformations(); });
        return S_OK;
    }
    STDMETHODIMP Draw(IMorDrawContext* context) override
    {
        ForEachMember([&](CAbsObject* node) { node->Draw(context); });
        return S_OK;
    }
    DWORD GetStyleFlags() override { return STYLEMASK_TRANSPARENCY | STYLEMASK_SHADOW; }

protected:
    // The record kind that the size and data methods answer for; a derived class overrides it.
    virtual DWORD OwnKind() const { return OBJREC_GROUP; }

    // Each direct member's node, in list order.
    template <class F>
    void ForEachMember(F&& f)
    {
        // The next member is read from n after f has run, so f must not remove or free the node it
        // is given.
        for (CStdNode* n = kmf::doc::GetFirstGroupMember(m_place.pObjectNode); n; n = kmf::doc::GetNextGroupMember(n))
            if (CAbsObject* node = kmf::doc::NodeObject(n)) f(node);
    }

protected:
    // Fills and pens go to the members, one reference each as a record of
    // its own; the other kinds are the group's own.
    HRESULT ApplyStylesToGroup(const tagMORTRANSPORTHEADER* record)
    {
        // Must come first: the loop reads ids and slots at offsets taken from the record itself.
        if (!StyleRefsFit(record)) return E_INVALIDARG;
        if (record->nRefs == 0) return CGraphicObject::SetData(record);
        IMorStyleTable* styles = StyleTable();
        bool own = false;
        for (DWORD i = 0; i < record->nRefs; ++i) {
            LONG id;
            DWORD kind;
            // Ids and slots are two parallel arrays of 4-byte entries, so reference 2 lies 8 bytes
            // into each. They are copied out since the record need not be aligned.
            std::memcpy(&id, Bytes(record) + record->dwRefIds + 4 * i, 4);
            std::memcpy(&kind, Bytes(record) + record->dwRefSlots + 4 * i, 4);
            if (kind != STYLEKIND_FILL && kind != STYLEKIND_PEN) {
                // Only noted here; the record is handed to the base once after the loop, not once
                // for each such reference.
                own = true;
                continue;
            }
            // A complete record with one reference: 36 bytes are nine DWORDs, the id array starts
            // at byte 28 (index 7) and the slot array at byte 32 (index 8). Moving an entry means
            // changing these offsets too. A nested group receives it through SetData and splits it
            // again for its own members.
            DWORD one[9] = {36, STYLEREC_APPLYSTYLES, 0, 1, 28, 32, 0xFFFFFFFFu, static_cast<DWORD>(id), kind};
            ForEachMember([&](CAbsObject* node) {
                if (IMorObject* object = node->GetObject()) {
                    object->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(one));
                    object->Release();
                }
            });
        }
        HRESULT hr = S_OK;
        if (own) hr = CGraphicObject::SetData(record);
        if (styles) styles->Release();
        return hr;
    }
};

} // namespace kmf::kinds
