// CPathObject: the outline, its bounds, hit test, drawing and outline record shared by
// every object whose shape is one outline.
#include "path_object.h"
#include "kmf/internal/document/document_neighbours.h"

#include "pen_pack.h"

#include "kmf/internal/geometry/hit_test.h"
#include "kmf/internal/geometry/perspective_map.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/guids.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/outline_list.h"

#include <memory>
#include <new>

using namespace kmf::kinds;

namespace {

// The pack as a poly-polyline over its own points and types, as
// CMegaPackView gives it, with the line records of a short outline in the
// view itself: every drawing of an object makes one, and a rectangle's
// line array on the heap cost more than the rest of its unpacking.
class PackLines {
public:
    // Points and types are not copied, so the pack must outlive the view and stay unchanged. Any
    // early return leaves m_ok false, and get then gives null.
    explicit PackLines(tagMEGAPACK* pack)
    {
        // The line count and offsets are used only after this check has passed.
        if (!mpplMegaPackValidate(pack)) return;
        const int n = pack->nLines;
        tagMEGAPLINE* lines = m_inline;
        // Up to 4 lines use the array in the object; a fifth moves all of them to the heap.
        if (n > kInline) {
            m_heap.reset(new (std::nothrow) tagMEGAPLINE[static_cast<size_t>(n)]);
            if (!m_heap) return;
            lines = m_heap.get();
        }
        for (int i = 0; i < n; ++i) {
            const tagMEGAPACKLINE* line = mpplMegaPackLine(pack, i);
            lines[i].lpPoints = mpplMegaPackLinePoints(pack, i);
            lines[i].lpTypes = mpplMegaPackLineTypes(pack, i);
            lines[i].nPoints = line->nPoints;
            lines[i].bClosed = line->bClosed;
        }
        m_view = tagMEGAPPLINE{lines, n};
        m_ok = true;
    }
    // m_view may point into m_inline, so a copy would refer to the array of the object it was
    // copied from.
    PackLines(const PackLines&) = delete;
    PackLines& operator=(const PackLines&) = delete;
    bool ok() const { return m_ok; }
    tagMEGAPPLINE* get() { return m_ok ? &m_view : nullptr; }

private:
    static constexpr int kInline = 4;
    tagMEGAPLINE m_inline[kInline];
    std::unique_ptr<tagMEGAPLINE[]> m_heap;
    tagMEGAPPLINE m_view{nullptr, 0};
    bool m_ok = false;
};

// The inside test by the even-odd rule over the closed lines, and the
// stroke test over all lines (a closed line's closing edge included).
struct Flattened {
    // Flattens each line's curves into a polygon once, for the stroke and inside tests to share.
    // The poly-polyline is only borrowed and must outlive this object, as its closed flags and
    // line count are read later, also by the destructor.
    explicit Flattened(const tagMEGAPPLINE* mppl) : m_mppl(mppl)
    {
        m_polys = new POLYGON[static_cast<size_t>(mppl->nLines)];
        for (int i = 0; i < mppl->nLines; ++i) m_polys[i] = MEGAPLINEToPOLYGON(&mppl->lpLines[i]);
    }
    ~Flattened()
    {
        for (int i = 0; i < m_mppl->nLines; ++i) Delete(m_polys[i]);
        delete[] m_polys;
    }
    Flattened(const Flattened&) = delete;
    Flattened& operator=(const Flattened&) = delete;

    bool OnStroke(const POINT& p, int distance) const
    {
        for (int i = 0; i < m_mppl->nLines; ++i) {
            const POLYGON& poly = m_polys[i];
            if (mrIsOnPolyLine(poly.lpPoints, poly.nPoints, p, distance)) return true;
            if (m_mppl->lpLines[i].bClosed && poly.nPoints > 1) {
                // The polyline test covers the edges between successive points only. For a closed
                // square of 4 points that is 3 edges; the fourth, from last to first, is tested
                // here.
                const POINT edge[2] = {poly.lpPoints[poly.nPoints - 1], poly.lpPoints[0]};
                if (mrIsOnPolyLine(edge, 2, p, distance)) return true;
            }
        }
        return false;
    }
    bool AnyClosed() const
    {
        for (int i = 0; i < m_mppl->nLines; ++i)
            if (m_mppl->lpLines[i].bClosed) return true;
        return false;
    }
    bool Inside(const POINT& p) const
    {
        // The parity of the crossings summed over the polygons is the
        // parity of the polygons that hold the point.
        bool inside = false;
        // Each closed line holding the point flips the result: inside a ring's outer line but not
        // its hole is one flip, so inside; in the hole it is two, so outside.
        for (int i = 0; i < m_mppl->nLines; ++i)
            if (m_mppl->lpLines[i].bClosed && IsInsidePolygon(m_polys[i].lpPoints, m_polys[i].nPoints, &p))
                inside = !inside;
        return inside;
    }

private:
    const tagMEGAPPLINE* m_mppl;
    POLYGON* m_polys;
};

} // namespace

CPathObject::CPathObject() : m_pOutline(nullptr), m_rcPoints{}, m_rcStroke{} {}

CPathObject::~CPathObject()
{
    ClearOutline();
}

// The bounds are zeroed with the pack, so an outline that fails to build leaves no stale
// rectangles behind.
void CPathObject::ClearOutline()
{
    mpplMegaPackFree(m_pOutline);
    m_pOutline = nullptr;
    m_rcPoints = RECT{0, 0, 0, 0};
    m_rcStroke = RECT{0, 0, 0, 0};
}

// The old outline is freed first, so the line must not point into the object's own pack. On
// failure the object is left without an outline.
HRESULT CPathObject::SetOutlineFromMPPL(const tagMEGAPPLINE* line)
{
    ClearOutline();
    if (!line) return S_FALSE;
    m_pOutline = mpplMegaPackAllocFromMPPL(line);
    if (!m_pOutline) return E_OUTOFMEMORY;
    RecomputeBounds();
    return S_OK;
}

// The object owns the pack from here on and frees it with mpplMegaPackFree, so the caller must
// neither free it nor pass the pack the object already holds.
HRESULT CPathObject::TakeOutline(tagMEGAPACK* pack)
{
    ClearOutline();
    if (!pack) return S_FALSE;
    m_pOutline = pack;
    RecomputeBounds();
    return S_OK;
}

HRESULT CPathObject::ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3,
                                      const POINT* d0, const POINT* d1, const POINT* d2, const POINT* d3)
{
    if (!s0 || !s1 || !s2 || !s3 || !d0 || !d1 || !d2 || !d3) return E_INVALIDARG;
    // Recorded before the corners are overwritten in the loop below.
    RecordFrameUndo();
    // Each corner is replaced before the next is mapped, so the eight points given must not be the
    // object's own frame corners.
    for (POINT& corner : m_frame) corner = PerspectiveMapPoint(s0, s1, s2, s3, d0, d1, d2, d3, &corner);
    return OnFrameChanged();
}

// Makes a duplicate, so the caller keeps its pack; since the old outline goes first, that pack
// must not be the one Outline returns.
HRESULT CPathObject::SetOutlineFromPack(const tagMEGAPACK* pack)
{
    ClearOutline();
    if (!pack) return S_FALSE;
    m_pOutline = mpplMegaPackDuplicate(pack);
    if (!m_pOutline) return E_OUTOFMEMORY;
    RecomputeBounds();
    return S_OK;
}

HRESULT CPathObject::SetOutlineFromPackReconverted(const tagMEGAPACK* pack)
{
    ClearOutline();
    if (!pack) return S_FALSE;
    m_pOutline = mpplMegaPackReconvert(pack);
    if (!m_pOutline) return E_OUTOFMEMORY;
    RecomputeBounds();
    return S_OK;
}

// Leaves the rectangles as they are if there is no outline or it gives no valid view; after
// ClearOutline that means zeros.
void CPathObject::RecomputeBounds()
{
    if (!m_pOutline) return;
    PackLines view(m_pOutline);
    if (!view.ok()) return;
    BoundsOf(view.get());
}

void CPathObject::BoundsOf(const tagMEGAPPLINE* outline)
{
    // Without a pen the table has nothing to give.
    StyleTableRef styles(m_lPen != -1 ? StyleTable() : nullptr);
    PenPack pack(PenPartsOf(styles.get(), m_lPen));
    GetMPPLineBounds(outline, pack.get(), &m_rcPoints, &m_rcStroke);
}

// Does the work of SetOutlineFromMPPL, but measures the line given where it can and so spares
// validating and unpacking the pack just made.
HRESULT CPathObject::SetShapeOutline(const tagMEGAPPLINE* line)
{
    ClearOutline();
    if (!line) return S_FALSE;
    m_pOutline = mpplMegaPackAllocFromMPPL(line);
    if (!m_pOutline) return E_OUTOFMEMORY;
    // A pack made from a line holds its points, types and closed flags as
    // they are, unless a line lacks the arrays for its points: the bounds
    // are then the line's, without a view of the pack.
    bool whole = line->lpLines != nullptr;
    for (int i = 0; whole && i < line->nLines; ++i) {
        const tagMEGAPLINE& l = line->lpLines[i];
        // A line with 5 points but no type array fails this, and the bounds then come from the
        // pack instead. A line of 0 points needs no arrays.
        whole = l.nPoints >= 0 && (l.nPoints == 0 || (l.lpPoints && l.lpTypes));
    }
    if (whole)
        BoundsOf(line);
    else
        RecomputeBounds();
    return S_OK;
}

// Computes on each call and stores nothing. The rectangle is left untouched without an outline or
// a valid view, so callers set it beforehand, as GetBounds does.
void CPathObject::GetPerfectBounds(RECT* rect)
{
    if (!m_pOutline || !rect) return;
    PenPack pack;
    tagPenStylePack* pen = GetPenPack(m_lPen, &pack);
    CMegaPackView view(m_pOutline);
    if (view.ok()) GetMPPLineBoundsPerfect(view.get(), pen, rect);
}

HRESULT CPathObject::IsDataKindSupported(DWORD kind, DWORD variant)
{
    // Only bits 0 and 2 may be set, so variants 0, 1, 4 and 5 are accepted, while 2 and 3 are not.
    return kind == OBJREC_OUTLINE && (variant & ~5u) == 0 ? S_OK : S_FALSE;
}

HRESULT CPathObject::GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs)
{
    if (kind != OBJREC_OUTLINE) return CFramedObject::GetDataSize(kind, size, withoutStyleRefs);
    if (!size) return E_INVALIDARG;
    if (!m_pOutline) return E_FAIL;
    *size = RecordSize(kOutlinePackOffset, m_pOutline->cbSize, withoutStyleRefs);
    return S_OK;
}

HRESULT CPathObject::GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs)
{
    if (kind != OBJREC_OUTLINE) return CFramedObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
    if (!m_pOutline) return E_FAIL;
    // The pack holds offsets only: its byte copy is valid where it lands.
    return WriteOwnRecord(kOutlinePackOffset, m_pOutline->cbSize, OBJREC_OUTLINE, bufferSize, buffer, withoutStyleRefs,
                          [&](BYTE* at) { std::memcpy(at + kOutlinePackOffset, m_pOutline, m_pOutline->cbSize); });
}

HRESULT CPathObject::GetBounds(RECT* rect, DWORD mode)
{
    if (!rect) return E_INVALIDARG;
    // Unlike HitTest and GetFirstPoint, this does not build a missing outline; the caller's
    // rectangle stays as it was.
    if (!m_pOutline) return S_FALSE;
    RECT r;
    switch (mode & BOUNDS_KIND_MASK) {
    case BOUNDS_POINTS: r = m_rcPoints; break;
    case BOUNDS_EXACT:
        r = RECT{0, 0, 0, 0};
        GetPerfectBounds(&r);
        break;
    default: r = m_rcStroke; break;
    }
    PutBounds(rect, r, mode);
    return S_OK;
}

HRESULT CPathObject::GetFirstPoint(POINT* point)
{
    if (!point) return E_INVALIDARG;
    // The outline is built on first need; if that yields none, the answer is S_FALSE.
    if (!m_pOutline) BuildOutline();
    if (!m_pOutline) return S_FALSE;
    const POINT* first = mpplMegaPackLinePoints(m_pOutline, 0);
    const tagMEGAPACKLINE* line = mpplMegaPackLine(m_pOutline, 0);
    if (!first || !line || line->nPoints < 1) return S_FALSE;
    *point = *first;
    return S_OK;
}

HRESULT CPathObject::HitTest(const POINT* point, int tolerance, DWORD flags, int* where)
{
    if (!point) return E_INVALIDARG;
    if (!m_pOutline) BuildOutline();
    if (!m_pOutline) return S_FALSE;
    // Widened to 64 bits so that adding the tolerance to a bound near the end of the LONG range
    // cannot wrap. This quick test spares the flattening for points far away; the stroke bounds
    // already include the pen.
    const long long t = tolerance;
    if (point->x < m_rcStroke.left - t || point->x > m_rcStroke.right + t || point->y < m_rcStroke.top - t ||
        point->y > m_rcStroke.bottom + t)
        return S_FALSE;
    CMegaPackView view(m_pOutline);
    if (!view.ok()) return S_FALSE;
    const Flattened flat(view.get());
    int code = 0;
    if (m_lPen != -1) {
        StyleTableRef styles(StyleTable());
        const tagMORPENSTYLEDATA* pen = PenData(styles.get(), m_lPen);
        // The stroke reaches half the pen's width to each side of the line: a width of 10 and a
        // tolerance of 3 accept points up to 8 away.
        const int half = pen ? pen->nWidth / 2 : 0;
        if (flat.OnStroke(*point, tolerance + half)) code = 72;
    }
    // The stroke has been tried first, so a point on both stroke and fill reports 72. An unfilled
    // shape is hit inside only if the caller sets flag bit 0, and then reports 128 instead of 1.
    // Open lines have no inside.
    if (!code && flat.AnyClosed() && (m_lFill != -1 || (flags & 1)) && flat.Inside(*point))
        code = m_lFill != -1 ? 1 : 128;
    if (!code) return S_FALSE;
    if (where) *where = code;
    return S_OK;
}

HRESULT CPathObject::Draw(IMorDrawContext* context)
{
    if (!m_pOutline || !context) return S_OK;
    PackLines view(m_pOutline);
    if (!view.ok()) return S_OK;
    // SetStyle hands back the styles in force before, and they are put back at the end so that the
    // next object drawn finds the context as it was.
    LONG oldPen = -1, oldFill = -1;
    context->SetStyle(m_lPen, 1, &oldPen);
    context->SetStyle(m_lFill, 2, &oldFill);
    // The outline is the object's own and stays as it is until the path
    // ends below: it is lent, not copied.
    context->BeginPath();
    kmf::DocNeighbours().LendOutline(context, view.get());
    context->EndPath();
    context->FillAndStrokeOutlines();
    context->AbortPath();
    context->SetStyle(oldPen, 1, nullptr);
    context->SetStyle(oldFill, 2, nullptr);
    return S_OK;
}

HRESULT CPathObject::CanRequest(DWORD capability)
{
    return capability == OBJCAN_TO_CURVES || capability == OBJCAN_PERSPECTIVE ? S_OK : S_FALSE;
}

HRESULT CPathObject::ConvertToCurves(IUnknown* receiver)
{
    if (!receiver) return E_INVALIDARG;
    IMorStyledOutlineList* list = nullptr;
    HRESULT hr = receiver->QueryInterface(IID_IMorStyledOutlineList, reinterpret_cast<void**>(&list));
    // A call that succeeds but gives no pointer is turned into an error, so the caller never takes
    // it for a finished conversion.
    if (FAILED(hr) || !list) return FAILED(hr) ? hr : E_NOINTERFACE;
    tagMEGAPPLINE* copy = nullptr;
    if (m_pOutline) {
        CMegaPackView view(m_pOutline);
        // A copy is needed because the view and the pack belong to this object, while the receiver
        // keeps what it is given. Without an outline the list gets null together with the styles.
        if (view.ok()) copy = mtDuplicateMegaline(view.get());
    }
    // The two arrays run in parallel: the id at each index is of the style kind at the same index,
    // so both must change together.
    const LONG ids[4] = {m_lPen, m_lFill, m_lShadow, m_lTransparency};
    const int codes[4] = {OUTLINESTYLE_PEN, OUTLINESTYLE_FILL, OUTLINESTYLE_5, OUTLINESTYLE_6};
    hr = list->Add(copy, 4, ids, codes); // the receiver owns the copy
    list->Release();
    return hr;
}

HRESULT CPathObject::HasGeometry()
{
    return m_pOutline ? S_OK : S_FALSE;
}

DWORD CPathObject::GetStyleFlags()
{
    return STYLEMASK_FILL | STYLEMASK_PEN | STYLEMASK_TRANSPARENCY | STYLEMASK_SHADOW;
}

void CPathObject::OnPenChanged()
{
    // The pen changes how far the stroke reaches but not the points, so new bounds are enough and
    // the outline stays.
    RecomputeBounds();
}

HRESULT CPathObject::OnFrameChanged()
{
    return BuildOutline();
}
