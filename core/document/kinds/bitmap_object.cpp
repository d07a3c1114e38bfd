// The placed bitmap: a frame of four corners and the id of a bitmap style of
// the document's style table, which holds the image. The object holds no
// pixels and no image handle: drawing hands the frame and the style id to
// the draw context.
#include "kmf/guids.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/styles.h"
#include "kinds_classes.h"
#include "kind_common.h"
#include "kmf/internal/geometry/perspective_map.h"

using namespace kmf::kinds;

namespace {

// Keeps a placed bitmap as a frame, the bounds derived from it and one bitmap style id, and moves
// them in and out of data records. SetData reads the frame from a record, and GetData writes it
// back with the style references, where this class adds its own entry after those of the base
// class. The object holds one use of its style from SetExtraStyle until the id is replaced or the
// object is destroyed. The bounds are stored, so each change of the frame must recompute them.
class CBitmapObject final : public CFramedObject {
public:
    ~CBitmapObject() override
    {
        // -1 means no style, so there is no use to give back.
        if (m_lBitmap == -1) return;
        IMorStyleTable* styles = StyleTable();
        if (styles) {
            styles->ReleaseStyle(m_lBitmap);
            // The table pointer comes with a reference of its own, separate from the style's use.
            styles->Release();
        }
        m_lBitmap = -1;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CBitmapObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_BITMAP; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        return kind == OBJREC_BITMAP && variant < 0x10000u ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        // Null, short and foreign records go to the base class; a bitmap record that does not fit
        // is refused here.
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_BITMAP)
            return CFramedObject::SetData(record);
        if (!RecordFits(record, sizeof(tagMORBITMAPOBJRECORD))) return E_INVALIDARG;
        // Comes before the first change, so undo gets the old state. The flag is true when the
        // record carries no style references.
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        // Leaving here keeps the old frame and bounds, as neither has been read yet.
        if (FAILED(refs)) return refs;
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        m_rcBounds = CornerBounds(m_frame);
        NotifyChanged();
        return S_OK;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        // Kind 0 asks for the object's own record, the same as OBJREC_BITMAP; GetData follows the
        // same rule.
        if (kind != 0 && kind != OBJREC_BITMAP) return CFramedObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(sizeof(tagMORBITMAPOBJRECORD), 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_BITMAP)
            return CFramedObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        const DWORD fixed = sizeof(tagMORBITMAPOBJRECORD);
        // The same size formula as GetDataSize, so a buffer of the size reported there is enough.
        if (!buffer || bufferSize < RecordSize(fixed, 0, withoutStyleRefs)) return E_INVALIDARG;
        int count = 0;
        CountStyleRefs(&count);
        WriteRecordHeader(buffer, fixed, 0, count, OBJREC_BITMAP, withoutStyleRefs);
        WriteFrame(buffer, m_lRefWidth, m_lRefHeight, m_frame);
        return S_OK;
    }
    STDMETHODIMP GetStyleId(int kind, LONG* id) override
    {
        if (kind != STYLEKIND_BITMAP) return CFramedObject::GetStyleId(kind, id);
        if (!id) return E_INVALIDARG;
        *id = m_lBitmap;
        // Without a style the caller still gets -1 in *id, along with S_FALSE.
        return m_lBitmap == -1 ? S_FALSE : S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override
    {
        if (!rect) return E_INVALIDARG;
        PutBounds(rect, m_rcBounds, mode);
        return S_OK;
    }
    STDMETHODIMP ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                                  const POINT* d1, const POINT* d2, const POINT* d3) override
    {
        if (!s0 || !s1 || !s2 || !s3 || !d0 || !d1 || !d2 || !d3) return E_INVALIDARG;
        // All eight points are checked first, so a refused call records no undo step.
        RecordFrameUndo();
        // Each corner is mapped on its own and stored after the call returns, so the frame can be
        // changed in place.
        for (POINT& corner : m_frame) corner = PerspectiveMapPoint(s0, s1, s2, s3, d0, d1, d2, d3, &corner);
        return OnFrameChanged();
    }
    STDMETHODIMP Draw(IMorDrawContext* context) override
    {
        // The id is passed on even when it is -1; without a context nothing is drawn and the call
        // still succeeds.
        if (context) context->DrawBitmap(m_frame, m_lBitmap);
        return S_OK;
    }
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CFrameEditTool;
        return S_OK;
    }
    HRESULT CanRequest(DWORD capability) override { return capability == OBJCAN_PERSPECTIVE ? S_OK : S_FALSE; }
    DWORD GetStyleFlags() override { return STYLEMASK_TRANSPARENCY | STYLEMASK_SHADOW; }
    void SetExtraStyle(IMorStyleTable* styles, int kind, LONG id) override
    {
        if (kind != STYLEKIND_BITMAP || !styles) return;
        // The new use first, so that an unchanged id never drops to none.
        if (id != -1) styles->AddRefStyle(id);
        // Setting a style again that is held once takes its count 1, 2, 1. Going from a style to
        // -1 only releases.
        if (m_lBitmap != -1) styles->ReleaseStyle(m_lBitmap);
        m_lBitmap = id;
    }
    void CountStyleRefs(int* counter) override
    {
        CFramedObject::CountStyleRefs(counter);
        // Counted even when the id is -1, because WriteStyleRefs writes an entry then too. The two
        // must agree, or the record's count would not match its entries.
        ++*counter;
    }
    void WriteStyleRefs(int* index, tagMORTRANSPORTHEADER* record) override
    {
        CFramedObject::WriteStyleRefs(index, record);
        const DWORD kind = STYLEKIND_BITMAP;
        // Ids and kinds are two parallel arrays of 4-byte entries. If the base class wrote two,
        // the index is 2 and this entry starts 8 bytes into each.
        std::memcpy(Bytes(record) + record->dwRefIds + 4 * *index, &m_lBitmap, 4);
        std::memcpy(Bytes(record) + record->dwRefSlots + 4 * *index, &kind, 4);
        ++*index;
    }
    HRESULT OnFrameChanged() override
    {
        // Refreshes the bounds only; unlike SetData, it sends no change notice.
        m_rcBounds = CornerBounds(m_frame);
        return S_OK;
    }

private:
    RECT m_rcBounds{0, 0, 0, 0};
    LONG m_lBitmap = -1;
};

} // namespace

namespace kmf {

IUnknown* NewBitmapObject()
{
    // A failed allocation returns null, which the cast leaves null.
    return static_cast<IMorObject*>(new (std::nothrow) CBitmapObject());
}

} // namespace kmf
