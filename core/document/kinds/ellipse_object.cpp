// The ellipse, arc and pie: the ellipse inscribed in the frame, with a start
// and an end angle and the arc flag; the outline is generated from them.
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kinds_classes.h"
#include "path_object.h"

using namespace kmf::kinds;

namespace {

class CEllipseObject final : public CPathObject {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CEllipseObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_ELLIPSE; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        if (kind == OBJREC_ELLIPSE && variant < 0x10000u) return S_OK;
        return CPathObject::IsDataKindSupported(kind, variant);
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_ELLIPSE)
            return CPathObject::SetData(record);
        if (!RecordFits(record, sizeof(tagMORELLIPSERECORD))) return E_INVALIDARG;
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        tagMORELLIPSERECORD r;
        std::memcpy(&r, record, sizeof r);
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        m_fStart = r.fStart;
        m_fEnd = r.fEnd;
        m_bArc = r.bArc;
        const HRESULT hr = BuildOutline();
        NotifyChanged();
        return hr;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_ELLIPSE) return CPathObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(sizeof(tagMORELLIPSERECORD), 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_ELLIPSE)
            return CPathObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        return WriteOwnRecord(sizeof(tagMORELLIPSERECORD), 0, OBJREC_ELLIPSE, bufferSize, buffer, withoutStyleRefs,
                              [&](BYTE* at) {
                                  std::memcpy(at + offsetof(tagMORELLIPSERECORD, fStart), &m_fStart, 4);
                                  std::memcpy(at + offsetof(tagMORELLIPSERECORD, fEnd), &m_fEnd, 4);
                                  std::memcpy(at + offsetof(tagMORELLIPSERECORD, bArc), &m_bArc, 4);
                              });
    }
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CEllipseEditTool;
        return S_OK;
    }
    HRESULT BuildOutline() override
    {
        tagMEGAPPLINE* line =
            CreateMegaPPLineAsCircle(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3], m_fStart, m_fEnd, m_bArc);
        if (!line) return S_OK;
        const HRESULT hr = SetOutlineFromMPPL(line);
        DestroyMegaPPLine(line);
        return hr;
    }

private:
    float m_fStart = 0.0f;
    float m_fEnd = 0.0f;
    LONG m_bArc = 0;
};

} // namespace

namespace kmf {

IUnknown* NewEllipseObject()
{
    return static_cast<IMorObject*>(new (std::nothrow) CEllipseObject());
}

} // namespace kmf
