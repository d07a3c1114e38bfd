// The curve: a path object whose outline is its own data, never generated.
#include "doc_links.h"
#include "kmf/interfaces/document.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kinds_classes.h"
#include "path_object.h"
#include "kmf/internal/geometry/perspective_map.h"

using namespace kmf::kinds;

namespace {

// The probe of an open-end hit test.
struct EndProbe {
    // HitOpenEnd receives this through a const void pointer, so callers must pass exactly this
    // layout.
    POINT point;
    int tolerance;
};

// Edits change the stored outline point by point and move the frame corners along with it, so the
// two must be altered together. SetData is the way a whole new outline comes in; Transform and
// ApplyPerspective rework the one already there, recording undo first. BuildOutline has nothing to
// generate, so a frame change only leads to new bounds.
class CCurveObject final : public CPathObject {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CCurveObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_CURVE; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        if (kind == OBJREC_OUTLINE && variant < 0x10000u) return S_OK;
        return CPathObject::IsDataKindSupported(kind, variant);
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || record->cbSize < kHeader) return CPathObject::SetData(record);
        const DWORD kind = KindOf(record);
        if (kind != OBJREC_OUTLINE && kind != OBJREC_OUTLINE_QUADRATIC) return CPathObject::SetData(record);
        // Guarantees the pack's head is present and that the subtraction in the next check cannot
        // wrap.
        if (!RecordFits(record, kOutlinePackOffset + sizeof(tagMEGAPACK))) return E_INVALIDARG;
        // The pack must lie whole inside the record before anything reads it.
        const auto* pack = reinterpret_cast<const tagMEGAPACK*>(Bytes(record) + kOutlinePackOffset);
        if (!mpplMegaPackValidateBlock(pack, record->cbSize - kOutlinePackOffset)) return E_INVALIDARG;
        // Either branch gives a pack separate from the caller's record, owned here until
        // TakeOutline receives it.
        tagMEGAPACK* outline =
            kind == OBJREC_OUTLINE_QUADRATIC ? mpplMegaPackReconvert(pack) : mpplMegaPackDuplicate(pack);
        // A null from the conversion is blamed on the data, a null from the plain copy on memory.
        if (!outline) return kind == OBJREC_OUTLINE_QUADRATIC ? E_INVALIDARG : E_OUTOFMEMORY;
        // Comes after all checks of the record, so a refused one leaves no undo entry, and before
        // the first change to the curve.
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) {
            // TakeOutline has not been reached, so the new pack must be freed here; the old
            // outline stays in use.
            mpplMegaPackFree(outline);
            return refs;
        }
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        const HRESULT hr = TakeOutline(outline);
        NotifyChanged();
        return hr;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        // Kind 0 means the curve's own record, the outline. GetData maps it the same way, so size
        // and data agree.
        return CPathObject::GetDataSize(kind == 0 ? OBJREC_OUTLINE : kind, size, withoutStyleRefs);
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        return CPathObject::GetData(kind == 0 ? OBJREC_OUTLINE : kind, bufferSize, buffer, withoutStyleRefs);
    }
    // A curve's frame follows its outline.
    STDMETHODIMP SetFramePoints(const POINT*) override { return E_UNEXPECTED; }
    STDMETHODIMP ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                                  const POINT* d1, const POINT* d2, const POINT* d3) override
    {
        if (!s0 || !s1 || !s2 || !s3 || !d0 || !d1 || !d2 || !d3) return E_INVALIDARG;
        // The points are overwritten in place below, so the old ones must be recorded first.
        RecordDataUndo(TRUE);
        if (m_pOutline) {
            CMegaPackView view(m_pOutline);
            if (view.ok())
                for (int i = 0; i < view.get()->nLines; ++i) {
                    tagMEGAPLINE& line = view.get()->lpLines[i];
                    // Each point is mapped from its own old position, so the order of the points
                    // does not matter.
                    for (int k = 0; k < line.nPoints; ++k)
                        line.lpPoints[k] = PerspectiveMapPoint(s0, s1, s2, s3, d0, d1, d2, d3, &line.lpPoints[k]);
                }
        }
        // The data record above holds the corners too.
        if (m_pDocument) kmf::DocLinks().UndoDisableTracking(m_pDocument);
        CPathObject::ApplyPerspective(s0, s1, s2, s3, d0, d1, d2, d3);
        if (m_pDocument) kmf::DocLinks().UndoEnableTracking(m_pDocument);
        return S_OK;
    }
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override
    {
        if (!matrix) return E_INVALIDARG;
        HRESULT hr = TransformStyles(matrix);
        // If the styles cannot be transformed, the outline and frame are left unmoved.
        if (FAILED(hr)) return hr;
        // Only a plain S_OK leads to the undo record here; another success code goes straight on
        // to the geometry.
        if (hr == 0) RecordDataUndo(TRUE);
        if (m_pOutline) {
            CMegaPackView view(m_pOutline);
            if (view.ok()) mtTransformMegalineInplace(view.get(), matrix);
        }
        // The corners get the same matrix as the points, which keeps the frame in step with the
        // outline.
        mtTransformPointInplace(m_frame, 4, matrix);
        return OnFrameChanged();
    }
    STDMETHODIMP ClearTransformations() override { return S_FALSE; }
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CCurveEditTool;
        return S_OK;
    }

    HRESULT HitOpenEnd(const void* argument) override
    {
        if (!argument || !m_pOutline) return S_FALSE;
        const auto* probe = static_cast<const EndProbe*>(argument);
        CMegaPackView view(m_pOutline);
        if (!view.ok()) return S_FALSE;
        for (int i = 0; i < view.get()->nLines; ++i) {
            const tagMEGAPLINE& line = view.get()->lpLines[i];
            // Closed lines have no free end. The count test also protects the index nPoints - 1
            // below; a single point serves as both ends.
            if (line.bClosed || line.nPoints < 1) continue;
            if (IsOnPoint(probe->point, line.lpPoints[0], probe->tolerance) ||
                IsOnPoint(probe->point, line.lpPoints[line.nPoints - 1], probe->tolerance))
                return S_OK;
        }
        return S_FALSE;
    }
    HRESULT GetLineSegment(POINT* segment) override
    {
        // Answers only for a curve that is one line of two points, and segment needs room for
        // both. A line of three points gives S_FALSE and leaves segment alone.
        if (!segment || !m_pOutline || m_pOutline->nLines != 1) return S_FALSE;
        const tagMEGAPACKLINE* line = mpplMegaPackLine(m_pOutline, 0);
        if (!line || line->nPoints != 2) return S_FALSE;
        const POINT* points = mpplMegaPackLinePoints(m_pOutline, 0);
        segment[0] = points[0];
        segment[1] = points[1];
        return S_OK;
    }
    HRESULT OnFrameChanged() override
    {
        const HRESULT hr = BuildOutline();
        // Bounds are worked out only after BuildOutline succeeds, which for a curve is every time.
        if (SUCCEEDED(hr)) RecomputeBounds();
        return hr;
    }
    // The outline is stored data, so there is nothing to build, and success lets OnFrameChanged go
    // on to the bounds.
    HRESULT BuildOutline() override { return S_OK; }
};

} // namespace

namespace kmf {

IUnknown* NewCurveObject()
{
    // A failed allocation gives null instead of an exception, so the caller has to check.
    return static_cast<IMorObject*>(new (std::nothrow) CCurveObject());
}

} // namespace kmf
