// The star and the regular polygon: a corner count and a profile, one arm
// of the star as a float polyline, repeated around the frame's ellipse.
#include <cmath>
#include <cstring>
#include <vector>

#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/geometry/star_profile.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kinds_classes.h"
#include "path_object.h"

using namespace kmf::kinds;

namespace {

constexpr UINT kUndoStarParameters = 2237;

class CStarObject final : public CPathObject {
public:
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CStarObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_STAR; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        if (kind == OBJREC_STAR && variant < 0x10000u) return S_OK;
        return CPathObject::IsDataKindSupported(kind, variant);
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || record->cbSize < kHeader) return CPathObject::SetData(record);
        switch (KindOf(record)) {
        case OBJREC_STAR: return SetStarRecord(record);
        case OBJREC_POLYGON: return SetPolygonRecord(record);
        default: return CPathObject::SetData(record);
        }
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_STAR) return CPathObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        if (m_points.empty()) return E_FAIL;
        *size = RecordSize(sizeof(tagMORSTARRECORD), VariableSize(), withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_STAR) return CPathObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        if (m_points.empty()) return E_FAIL;
        const DWORD m = static_cast<DWORD>(m_points.size());
        return WriteOwnRecord(sizeof(tagMORSTARRECORD), VariableSize(), OBJREC_STAR, bufferSize, buffer,
                              withoutStyleRefs, [&](BYTE* at) {
                                  const LONG count = static_cast<LONG>(m);
                                  const DWORD points = sizeof(tagMORSTARRECORD), types = points + 8 * m;
                                  std::memcpy(at + offsetof(tagMORSTARRECORD, nCorners), &m_nCorners, 4);
                                  std::memcpy(at + offsetof(tagMORSTARRECORD, nPoints), &count, 4);
                                  std::memcpy(at + offsetof(tagMORSTARRECORD, dwPoints), &points, 4);
                                  std::memcpy(at + offsetof(tagMORSTARRECORD, dwTypes), &types, 4);
                                  std::memcpy(at + points, m_points.data(), 8 * m);
                                  std::memcpy(at + types, m_types.data(), 4 * m);
                              });
    }
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CStarEditTool;
        return S_OK;
    }
    STDMETHODIMP UpdateUI(IUnknown*, BOOL selected) override
    {
        int row = -1;
        IMorUIManager* bar = PropertyBar(selected, false, &row);
        if (!bar) return S_FALSE;
        bar->ExecuteItem(row, DOCBAR_STAR_CORNERS, static_cast<LONG_PTR>(m_nCorners), 1);
        // A polygon has no sharpness to show.
        if (!m_points.empty()) {
            tagFMEGAPLINE profile = Profile();
            const float sharpness = GetStarSharpness(&profile);
            if (sharpness < 1.0f) bar->ExecuteItem(row, DOCBAR_STAR_SHARPNESS, FloatItem(sharpness), 1);
        }
        bar->Release();
        return S_OK;
    }
    STDMETHODIMP OnUICommand(int event, LONG_PTR, IMorUIManager* bar, int row, int item, int* changed,
                             RECT* repaint) override
    {
        if (!IsPropertyBarCommand(event, bar, row)) return S_FALSE;
        switch (item) {
        case DOCBAR_STAR_CORNERS: {
            // The count is taken unchanged: the outline generator bounds it.
            const LONG count = ItemValue(bar, row, DOCBAR_STAR_CORNERS);
            if (count == m_nCorners) return S_OK;
            PropertyBarChange(kUndoStarParameters, changed, [&] {
                m_nCorners = count;
                Rebuild(repaint);
            });
            return S_OK;
        }
        case DOCBAR_STAR_SHARPNESS: return SetSharpness(ItemFloat(bar, row, DOCBAR_STAR_SHARPNESS), changed, repaint);
        default: return S_FALSE;
        }
    }
    HRESULT BuildOutline() override
    {
        if (m_points.empty()) return S_FALSE;
        tagFMEGAPLINE profile = Profile();
        tagMEGAPPLINE* line = CreateMegaPPLineAsStar(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3], &profile,
                                                     static_cast<unsigned long>(m_nCorners));
        if (!line) return S_OK;
        const HRESULT hr = SetShapeOutline(line);
        DestroyMegaPPLine(line);
        return hr;
    }

private:
    DWORD VariableSize() const { return 12u * static_cast<DWORD>(m_points.size()); }
    tagFMEGAPLINE Profile()
    {
        return tagFMEGAPLINE{m_points.data(), m_types.data(), static_cast<INT>(m_points.size()), 0};
    }

    // What a profile may ask of the outline generator: a count it can draw,
    // finite radii and positions within the most arms a star may have (a
    // position wraps round the arms; one beyond them is no position at all).
    static bool ProfileIsDrawable(const BYTE* points, size_t m)
    {
        if (m + 2 > kStarMaxPoints) return false;
        for (size_t i = 0; i < m; ++i) {
            tagFPOINT p;
            std::memcpy(&p, points + 8 * i, sizeof p);
            if (!std::isfinite(p.y) || !(std::fabs(p.x) <= static_cast<float>(kStarMaxArms))) return false;
        }
        return true;
    }

    // The outline rebuilt, the stroke bounds before and after in repaint.
    void Rebuild(RECT* repaint)
    {
        UniteRepaint(repaint, BOUNDS_PEN);
        BuildOutline();
        UniteRepaint(repaint, BOUNDS_PEN);
    }

    // Item 25. Without a profile nothing changes; the sharpness already
    // there makes no step. A polygon keeps its equal radii but the step is
    // made all the same. A value whose radii would be no numbers is refused:
    // the profile could not be written and read back.
    HRESULT SetSharpness(float value, int* changed, RECT* repaint)
    {
        if (m_points.empty()) return S_OK;
        tagFMEGAPLINE profile = Profile();
        if (value == GetStarSharpness(&profile)) return S_OK;
        std::vector<tagFPOINT> trial = m_points;
        tagFMEGAPLINE trialProfile{trial.data(), m_types.data(), static_cast<INT>(trial.size()), 0};
        SetStarSharpness(&trialProfile, value);
        if (!std::isfinite(value) || !ProfileIsDrawable(reinterpret_cast<const BYTE*>(trial.data()), trial.size()))
            return E_INVALIDARG;
        PropertyBarChange(kUndoStarParameters, changed, [&] {
            m_points = std::move(trial);
            Rebuild(repaint);
        });
        return S_OK;
    }

    HRESULT SetStarRecord(const tagMORTRANSPORTHEADER* record)
    {
        if (!RecordFits(record, sizeof(tagMORSTARRECORD))) return E_INVALIDARG;
        tagMORSTARRECORD r;
        std::memcpy(&r, record, sizeof r);
        // The profile arrays must lie inside the record; a profile has at
        // least one point (a record without one is never written).
        if (r.nPoints < 1 || !RangeFits(record, r.dwPoints, static_cast<unsigned long long>(r.nPoints), 8, 4) ||
            !RangeFits(record, r.dwTypes, static_cast<unsigned long long>(r.nPoints), 4, 4))
            return E_INVALIDARG;
        if (!ProfileIsDrawable(Bytes(record) + r.dwPoints, static_cast<size_t>(r.nPoints))) return E_INVALIDARG;
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        m_nCorners = r.nCorners;
        const size_t m = static_cast<size_t>(r.nPoints);
        m_points.assign(m, tagFPOINT{});
        m_types.assign(m, 0);
        std::memcpy(m_points.data(), Bytes(record) + r.dwPoints, 8 * m);
        std::memcpy(m_types.data(), Bytes(record) + r.dwTypes, 4 * m);
        const HRESULT hr = BuildOutline();
        NotifyChanged();
        return hr;
    }

    HRESULT SetPolygonRecord(const tagMORTRANSPORTHEADER* record)
    {
        if (!RecordFits(record, sizeof(tagMORPOLYGONRECORD))) return E_INVALIDARG;
        tagMORPOLYGONRECORD r;
        std::memcpy(&r, record, sizeof r);
        if (!std::isfinite(r.fSharpness)) return E_INVALIDARG;
        const float sharpness = r.fSharpness > STARRECORD_MAX_SHARPNESS ? STARRECORD_MAX_SHARPNESS : r.fSharpness;
        if (r.nProfile == STARPROFILE_STAR) {
            // A sharpness far below zero gives radii that are no numbers: the
            // profile could not be written and read back.
            tagFPOINT points[3] = {{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
            INT types[3] = {MPT_LINE, MPT_LINE, MPT_END};
            tagFMEGAPLINE trial{points, types, 3, 0};
            SetStarSharpness(&trial, sharpness);
            if (!ProfileIsDrawable(reinterpret_cast<const BYTE*>(points), 3)) return E_INVALIDARG;
        }
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        m_nCorners = r.nCorners;
        m_points.clear();
        m_types.clear();
        if (r.nProfile == STARPROFILE_STAR) {
            m_points = {{0.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
            m_types = {MPT_LINE, MPT_LINE, MPT_END};
            tagFMEGAPLINE profile = Profile();
            SetStarSharpness(&profile,
                             r.fSharpness > STARRECORD_MAX_SHARPNESS ? STARRECORD_MAX_SHARPNESS : r.fSharpness);
        } else if (r.nProfile == STARPROFILE_POLYGON) {
            m_points = {{0.0f, 1.0f}, {1.0f, 1.0f}};
            m_types = {MPT_LINE, MPT_END};
        }
        const HRESULT hr = BuildOutline();
        NotifyChanged();
        return hr;
    }

    std::vector<tagFPOINT> m_points; // the profile; empty for none
    std::vector<INT> m_types;
    LONG m_nCorners = 0;
};

} // namespace

namespace kmf {

IUnknown* NewStarObject()
{
    return static_cast<IMorObject*>(new (std::nothrow) CStarObject());
}

} // namespace kmf
