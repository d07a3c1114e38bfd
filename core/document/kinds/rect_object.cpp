// The rectangle: a frame of four corners with one corner form for all four
// corners and a corner size; the outline is generated from them.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/internal/geometry/shape_outline.h"
#include "kmf/interfaces/ui_manager.h"
#include "kinds_classes.h"
#include "path_object.h"

using namespace kmf::kinds;

namespace {

constexpr UINT kUndoRectangleParameters = 2236;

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
    STDMETHODIMP UpdateUI(IUnknown*, BOOL selected) override
    {
        int row = -1;
        IMorUIManager* bar = PropertyBar(selected, false, &row);
        if (!bar) return S_FALSE;
        const DWORD type = CornerType();
        const long long radius = static_cast<long long>(static_cast<double>(ShortestHalfSide()) * m_fRatio);
        bar->ExecuteItem(row, DOCBAR_RECT_CORNER, static_cast<LONG_PTR>(type), 1);
        bar->ExecuteItem(row, DOCBAR_RECT_RADIUS, static_cast<LONG_PTR>(radius), 1);
        // The radius means something only for corners that have a size.
        if (type == RECTCORNER_SHARP)
            bar->ClearItemStateBits(row, DOCBAR_RECT_RADIUS, DOCBAR_STATE_AVAILABLE, 1);
        else
            bar->SetItemStateBits(row, DOCBAR_RECT_RADIUS, DOCBAR_STATE_AVAILABLE, 1);
        bar->Release();
        return S_OK;
    }
    STDMETHODIMP OnUICommand(int event, LONG_PTR, IMorUIManager* bar, int row, int item, int* changed,
                             RECT* repaint) override
    {
        if (!IsPropertyBarCommand(event, bar, row)) return S_FALSE;
        if (item >= DOCBAR_RECT_CORNER && item <= DOCBAR_RECT_CORNER_LAST) {
            RectSetCornerType(bar, row, changed, repaint);
            return S_OK;
        }
        if (item == DOCBAR_RECT_RADIUS) {
            RectSetCornerRadius(bar, row, changed, repaint);
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT BuildOutline() override
    {
        kmf::geom::ShapeOutline outline;
        const tagMEGAPPLINE* line =
            kmf::geom::RectangleOutline(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3],
                                        m_dwCorner & RECTRECORD_CORNER_TYPE, m_fRatio, &outline);
        // Without a new outline the old one stays.
        if (!line) return S_OK;
        return SetShapeOutline(line);
    }

private:
    DWORD CornerType() const { return m_dwCorner & RECTRECORD_CORNER_TYPE; }

    // Half the shortest side: each side's length truncated, halved by
    // integer division, the smallest of the four.
    long long ShortestHalfSide() const
    {
        long long shortest = -1;
        for (int i = 0; i < 4; ++i) {
            const POINT& a = m_frame[i];
            const POINT& b = m_frame[(i + 1) % 4];
            const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
            const long long half = static_cast<long long>(std::sqrt(dx * dx + dy * dy)) / 2;
            if (shortest < 0 || half < shortest) shortest = half;
        }
        return shortest;
    }

    // The ratio that a radius from the bar gives: v / r, within 0 and 1. A
    // frame without size has no ratio to give: any positive radius is the
    // whole corner, anything else none (v / 0 would be no number).
    float RatioForRadius(LONG v) const
    {
        const long long r = ShortestHalfSide();
        if (r <= 0) return v > 0 ? 1.0f : 0.0f;
        const float ratio = static_cast<float>(static_cast<double>(v) / static_cast<double>(r));
        return std::clamp(ratio, 0.0f, 1.0f);
    }

    // The ratio from the radius of item 22; a sharp corner keeps its ratio.
    void RectReadRadius(IMorUIManager* bar, int row)
    {
        if (CornerType() == RECTCORNER_SHARP) return;
        m_fRatio = RatioForRadius(ItemValue(bar, row, DOCBAR_RECT_RADIUS));
    }

    // Items 18-21: the corner type from item 18, and the radius the bar
    // holds with it. The type it already has changes nothing.
    void RectSetCornerType(IMorUIManager* bar, int row, int* changed, RECT* repaint)
    {
        const DWORD type = static_cast<DWORD>(ItemValue(bar, row, DOCBAR_RECT_CORNER)) & RECTRECORD_CORNER_TYPE;
        if (type == CornerType()) return;
        PropertyBarChange(kUndoRectangleParameters, changed, [&] {
            UniteRepaint(repaint, BOUNDS_PEN);
            m_dwCorner = (m_dwCorner & ~RECTRECORD_CORNER_TYPE) | type;
            RectReadRadius(bar, row);
            BuildOutline();
            UniteRepaint(repaint, BOUNDS_PEN);
        });
    }

    // Item 22: a sharp corner has no radius; a radius that gives the ratio
    // already there changes nothing.
    void RectSetCornerRadius(IMorUIManager* bar, int row, int* changed, RECT* repaint)
    {
        if (CornerType() == RECTCORNER_SHARP) return;
        if (RatioForRadius(ItemValue(bar, row, DOCBAR_RECT_RADIUS)) == m_fRatio) return;
        PropertyBarChange(kUndoRectangleParameters, changed, [&] {
            UniteRepaint(repaint, BOUNDS_PEN);
            RectReadRadius(bar, row);
            BuildOutline();
            UniteRepaint(repaint, BOUNDS_PEN);
        });
    }

    DWORD m_dwCorner = 0;
    float m_fRatio = 0.0f;
};

} // namespace

namespace kmf {

IUnknown* NewRectObject()
{
    return static_cast<IMorObject*>(new (std::nothrow) CRectObject());
}

bool IsRectObject(const IUnknown* object)
{
    return object && typeid(*object) == typeid(CRectObject);
}

} // namespace kmf
