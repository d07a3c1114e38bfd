// CPathObject: the base of the objects whose shape is one outline
// (rectangle, ellipse, star and polygon, curve). It keeps the outline as a
// mega pack with its point and stroke bounds and does the drawing, bounds,
// hit test, outline record (kind 54) and conversion to curves for all of
// them; a shape supplies BuildOutline and its own record kind.
#pragma once

#include "kind_common.h"

class CPathObject : public CFramedObject {
public:
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override;
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override;
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override;
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override;
    STDMETHODIMP GetFirstPoint(POINT* point) override;
    STDMETHODIMP HitTest(const POINT* point, int tolerance, DWORD flags, int* where) override;
    STDMETHODIMP Draw(IMorDrawContext* context) override;
    // The frame's corners mapped by the perspective, then the outline
    // rebuilt from them.
    STDMETHODIMP ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                                  const POINT* d1, const POINT* d2, const POINT* d3) override;

    ~CPathObject() override;
    HRESULT CanRequest(DWORD capability) override;
    HRESULT ConvertToCurves(IUnknown* receiver) override;
    HRESULT HasGeometry() override;
    DWORD GetStyleFlags() override;
    void OnPenChanged() override;
    HRESULT OnFrameChanged() override;

    // The outline from the shape's parameters and frame.
    virtual HRESULT BuildOutline() = 0;
    virtual void RecomputeBounds();
    virtual void GetPerfectBounds(RECT* rect);

    // The outline, or null; owned by the object.
    const tagMEGAPACK* Outline() const { return m_pOutline; }

protected:
    CPathObject();

    // Each clears the outline first; S_FALSE for none given, E_OUTOFMEMORY.
    HRESULT SetOutlineFromMPPL(const tagMEGAPPLINE* line);
    // The same for a shape whose bounds are its outline's (RecomputeBounds
    // not its own): the bounds come from the line.
    HRESULT SetShapeOutline(const tagMEGAPPLINE* line);
    HRESULT SetOutlineFromPack(const tagMEGAPACK* pack);
    HRESULT SetOutlineFromPackReconverted(const tagMEGAPACK* pack);
    void ClearOutline();
    // The point and stroke bounds of the outline given with the pen.
    void BoundsOf(const tagMEGAPPLINE* outline);
    // Takes over a pack made by the caller (null: none).
    HRESULT TakeOutline(tagMEGAPACK* pack);

    // The shape's own record: fixed bytes (header included), kind, and the
    // writer of its fields past the frame section. Refuses a short buffer.
    template <class Write>
    HRESULT WriteOwnRecord(DWORD fixed, DWORD variable, DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer,
                           BOOL withoutStyleRefs, Write&& write)
    {
        if (!buffer || bufferSize < RecordSize(fixed, variable, withoutStyleRefs)) return E_INVALIDARG;
        int count = 0;
        CountStyleRefs(&count);
        WriteRecordHeader(buffer, fixed, variable, count, kind, withoutStyleRefs);
        kmf::kinds::WriteFrame(buffer, m_lRefWidth, m_lRefHeight, m_frame);
        write(kmf::kinds::Bytes(buffer));
        return S_OK;
    }

    tagMEGAPACK* m_pOutline;
    RECT m_rcPoints;
    RECT m_rcStroke;
};

// The offset of the outline's pack in an outline record.
constexpr DWORD kOutlinePackOffset = sizeof(tagMOROUTLINERECORD);
