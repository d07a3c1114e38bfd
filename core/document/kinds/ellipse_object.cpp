// The ellipse, arc and pie: the ellipse inscribed in the frame, with a start
// and an end angle and the arc flag; the outline is generated from them.
#include <cstring>
#include <typeinfo>
#include <utility>

#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/internal/geometry/shape_outline.h"
#include "kmf/interfaces/ui_manager.h"
#include "kinds_classes.h"
#include "path_object.h"

using namespace kmf::kinds;

namespace {

constexpr UINT kUndoEllipseParameters = 2235;

// Beyond the frame it holds two angles and the arc flag; the outline is derived from these.
// Whoever changes one of them must call BuildOutline afterwards, since the inherited drawing,
// bounds and hit test read the stored outline and not the parameters.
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
        // The own record takes any variant that fits in 16 bits; what fails here, the outline
        // record included, is left to the base to decide.
        if (kind == OBJREC_ELLIPSE && variant < 0x10000u) return S_OK;
        return CPathObject::IsDataKindSupported(kind, variant);
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        // The null and size tests stand before KindOf because that reads the header. Style records
        // and the like take the base's path.
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_ELLIPSE)
            return CPathObject::SetData(record);
        // Refusing here, before undo and styles are touched, leaves the object as it was when the
        // record is too short for the angles and flag.
        if (!RecordFits(record, sizeof(tagMORELLIPSERECORD))) return E_INVALIDARG;
        // Comes before the first field changes, while the old frame and angles are still there to
        // record.
        RecordDataUndo(record->nRefs == 0);
        const HRESULT refs = ApplyStyleRefs(record);
        if (FAILED(refs)) return refs;
        tagMORELLIPSERECORD r;
        // The record is copied to a local because the caller's buffer need not be aligned for its
        // fields. ReadFrame takes the frame section from the same bytes, right after the header.
        std::memcpy(&r, record, sizeof r);
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        m_fStart = r.fStart;
        m_fEnd = r.fEnd;
        m_bArc = r.bArc;
        // Needs the new frame, angles and flag all in place. The change is announced even if the
        // build fails, since the parameters have changed by then; the caller still gets the
        // build's result.
        const HRESULT hr = BuildOutline();
        NotifyChanged();
        return hr;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        // Kind 0 asks for the object's own record, so it is answered here together with the
        // ellipse kind.
        if (kind != 0 && kind != OBJREC_ELLIPSE) return CPathObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(sizeof(tagMORELLIPSERECORD), 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_ELLIPSE)
            return CPathObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        // WriteOwnRecord checks the buffer and writes header, style count and frame; the callback
        // adds just the three fields behind the frame. It runs only once the size check has
        // passed, so its offsets lie inside the buffer.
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
    STDMETHODIMP UpdateUI(IUnknown*, BOOL selected) override
    {
        int row = -1;
        // The bar comes with a reference that is given back at the end; row is filled in by the
        // same call and addresses the items below.
        IMorUIManager* bar = PropertyBar(selected, false, &row);
        if (!bar) return S_FALSE;
        bar->ExecuteItem(row, DOCBAR_ELLIPSE_START, FloatItem(m_fStart), 1);
        bar->ExecuteItem(row, DOCBAR_ELLIPSE_END, FloatItem(m_fEnd), 1);
        bar->ExecuteItem(row, DOCBAR_ELLIPSE_ARC, static_cast<LONG_PTR>(m_bArc), 1);
        // Arc or pie, swap and reset mean something only for arcs and pies.
        for (const int item : {DOCBAR_ELLIPSE_ARC, DOCBAR_ELLIPSE_SWAP, DOCBAR_ELLIPSE_RESET}) {
            // Equal angles stand for the whole ellipse: after a reset to 0 and 0 the three items
            // lose the available bit, while 0 and 90 give it back.
            if (m_fStart != m_fEnd)
                bar->SetItemStateBits(row, item, DOCBAR_STATE_AVAILABLE, 1);
            else
                bar->ClearItemStateBits(row, item, DOCBAR_STATE_AVAILABLE, 1);
        }
        bar->Release();
        return S_OK;
    }
    STDMETHODIMP OnUICommand(int event, LONG_PTR, IMorUIManager* bar, int row, int item, int* changed,
                             RECT* repaint) override
    {
        if (!IsPropertyBarCommand(event, bar, row)) return S_FALSE;
        // The command works on copies, so that a command without effect can be told apart below
        // and the members still hold the old values when the change begins.
        float start = m_fStart, end = m_fEnd;
        LONG arc = m_bArc;
        switch (item) {
        case DOCBAR_ELLIPSE_START: start = ItemFloat(bar, row, item); break;
        case DOCBAR_ELLIPSE_END: end = ItemFloat(bar, row, item); break;
        case DOCBAR_ELLIPSE_ARC: arc = ItemValue(bar, row, item); break;
        case DOCBAR_ELLIPSE_SWAP: std::swap(start, end); break;
        case DOCBAR_ELLIPSE_RESET: start = end = 0.0f; break;
        default: return S_FALSE;
        }
        // The values already there make no step (compared bit for bit: a
        // swap of equal angles changes nothing).
        if (SameBits(start, m_fStart) && SameBits(end, m_fEnd) && arc == m_bArc) return S_OK;
        PropertyBarChange(kUndoEllipseParameters, changed, [&] {
            // United once before and once after the change: a pie cut down to a thin slice must
            // also repaint the area it no longer covers.
            UniteRepaint(repaint, BOUNDS_PEN);
            m_fStart = start;
            m_fEnd = end;
            m_bArc = arc;
            BuildOutline();
            UniteRepaint(repaint, BOUNDS_PEN);
        });
        // The bar shows the angles that swap and reset made.
        if (item == DOCBAR_ELLIPSE_SWAP || item == DOCBAR_ELLIPSE_RESET) {
            bar->ExecuteItem(row, DOCBAR_ELLIPSE_START, FloatItem(m_fStart), 1);
            bar->ExecuteItem(row, DOCBAR_ELLIPSE_END, FloatItem(m_fEnd), 1);
        }
        return S_OK;
    }
    HRESULT BuildOutline() override
    {
        kmf::geom::ShapeOutline outline;
        // The generator gets the four frame corners one by one, so a rotated or skewed frame gives
        // a rotated or skewed ellipse. SetShapeOutline packs the line into memory of its own, so
        // the local outline may go when this returns.
        const tagMEGAPPLINE* line = kmf::geom::EllipseOutline(&m_frame[0], &m_frame[1], &m_frame[2], &m_frame[3],
                                                              m_fStart, m_fEnd, m_bArc, &outline);
        if (!line) return S_OK;
        return SetShapeOutline(line);
    }

private:
    // Unlike ==, this takes a NaN as equal to itself, so it makes no endless changes, and takes
    // 0.0 and -0.0 as different.
    static bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    float m_fStart = 0.0f;
    float m_fEnd = 0.0f;
    LONG m_bArc = 0;
};

} // namespace

namespace kmf {

IUnknown* NewEllipseObject()
{
    // Null when memory runs out; the cast keeps a null pointer null, so callers must test the
    // result.
    return static_cast<IMorObject*>(new (std::nothrow) CEllipseObject());
}

bool IsEllipseObject(const IUnknown* object)
{
    // The class is local to this file, so others must ask here. The null test comes first because
    // typeid of a dereferenced null pointer throws.
    return object && typeid(*object) == typeid(CEllipseObject);
}

} // namespace kmf
