// The rectangle: a frame of four corners with one corner form for all four
// corners and a corner size; the outline is generated from them.
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kinds_classes.h"
#include "path_object.h"

using namespace kmf::kinds;

namespace {

class CRectObject final : public CPathObject {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CRectObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_RECTANGLE; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        if (kind == OBJREC_RECTANGLE && variant < 0x10000u) return S_OK;
        return CPathObject::IsDataKindSupported(kind, variant);
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_RECTANGLE)
            return CPathObject::SetData(record);
        if (!RecordFits(record, sizeof(tagMORRECTRECORD))) return E_INVALIDARG;
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        tagMORRECTRECORD r;
        std::memcpy(&r, record, sizeof r);
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        m_dwCorner = r.dwCorner;
        m_fRatio = r.fRatio;
        const HRESULT hr = BuildOutline();
        NotifyChanged();
        return hr;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_RECTANGLE) return CPathObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(sizeof(tagMORRECTRECORD), 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_RECTANGLE)
            return CPathObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        return WriteOwnRecord(sizeof(tagMORRECTRECORD), 0, OBJREC_RECTANGLE, bufferSize, buffer, withoutStyleRefs,
                              [&](BYTE* at) {
                                  std::memcpy(at + offsetof(tagMORRECTRECORD, dwCorner), &m_dwCorner, 4);
                                  std::memcpy(at + offsetof(tagMORRECTRECORD, fRatio), &m_fRatio, 4);
                              });
    }
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CRectEditTool;
        return S_OK;
    }
    HRESULT BuildOutline() override
    {
        tagMEGAPPLINE* line = CreateMegaPPLineAsRectangle(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3],
                                                          m_dwCorner & RECTRECORD_CORNER_TYPE, m_fRatio);
        // Without a new outline the old one stays.
        if (!line) return S_OK;
        const HRESULT hr = SetOutlineFromMPPL(line);
        DestroyMegaPPLine(line);
        return hr;
    }

private:
    DWORD m_dwCorner = 0;
    float m_fRatio = 0.0f;
};

} // namespace

namespace kmf {

IUnknown* NewRectObject()
{
    return static_cast<IMorObject*>(new (std::nothrow) CRectObject());
}

} // namespace kmf
