// CMapperObject: the IMorMapper of a view, draw context or slice, its matrices and the
// children that follow its zoom, scroll and origin.
#include "kmf/internal/render/mapper_object.h"

#include <climits>
#include <cmath>
#include <new>

#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/render/mapper.h"
#include "kmf/internal/geometry/matrix2d.h"
#include "win/com.h"

namespace kmf::render {

LONG RoundHalfAway(double v)
{
    return static_cast<LONG>(v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

LONG NextStepBeyond(LONG x, LONG origin, long long step)
{
    const long long t = static_cast<long long>(x) - origin;
    long long q = t / step;
    if ((t % step != 0) && ((t < 0) != (step < 0))) --q; // floor, not toward zero
    return static_cast<LONG>(origin + (q + 1) * step);
}

namespace {

void MakeZoomPair(tagTRANSFORMMATRIX2D* forward, tagTRANSFORMMATRIX2D* inverse, double f, POINT view, POINT client)
{
    *forward = {f, 0, 0, f, client.x - f * view.x, client.y - f * view.y};
    *inverse = {1 / f, 0, 0, 1 / f, view.x - client.x / f, view.y - client.y / f};
}

} // namespace

CMapperObject::CMapperObject() : KvComObject(BornReferenced{})
{
    m_state.factor = 1;
    RebuildMatrices();
}

CMapperObject::CMapperObject(double factor, POINT clientOrigin, POINT viewOrigin, LONG step, POINT origin,
                             BOOL readOnly)
    : KvComObject(BornReferenced{}), m_step(step), m_origin(origin), m_readOnly(readOnly)
{
    m_state.factor = factor == 0 ? 1 : factor;
    m_state.clientOrigin = clientOrigin;
    m_state.viewOrigin = viewOrigin;
    RebuildMatrices();
}

CMapperObject::CMapperObject(const MapperState& state, LONG step, POINT origin)
    : KvComObject(BornReferenced{}), m_step(step), m_origin(origin), m_state(state)
{}

CMapperObject::~CMapperObject()
{
    if (m_parent) m_parent->RemoveChild(this);
    // Children outliving us must not reach back into freed memory.
    for (CItemNode* n = m_children.first; n; n = n->next) static_cast<CMapperObject*>(n->item)->m_parent = nullptr;
    m_children.FreeAll();
    while (m_saved) {
        SavedState* next = m_saved->next;
        delete m_saved;
        m_saved = next;
    }
}

void CMapperObject::RebuildMatrices()
{
    MakeZoomPair(&m_state.forward, &m_state.inverse, m_state.factor, m_state.viewOrigin, m_state.clientOrigin);
    MakeZoomPair(&m_state.length, &m_state.inverseLength, m_state.factor, POINT{0, 0}, POINT{0, 0});
}

tagTRANSFORMMATRIX2D CMapperObject::Effective(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
                                              DWORD flags) const
{
    const bool lengths = (flags & MAPF_LENGTHS) != 0;
    const bool inverse = (flags & MAPF_INVERSE) != 0;
    tagTRANSFORMMATRIX2D m =
        lengths ? (inverse ? m_state.inverseLength : m_state.length) : (inverse ? m_state.inverse : m_state.forward);
    if (pre) mtCombineTransformMatrix2D(&m, pre, &m);
    if (post) mtCombineTransformMatrix2D(&m, &m, post);
    return m;
}

STDMETHODIMP CMapperObject::Clone(IMorMapper** out, BOOL independent)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* copy = new (std::nothrow) CMapperObject(m_state, m_step, m_origin);
    if (!copy) return E_OUTOFMEMORY;
    if (!independent && !AddChild(copy)) {
        copy->Release();
        return E_OUTOFMEMORY;
    }
    *out = copy;
    return S_OK;
}

STDMETHODIMP CMapperObject::MapPoints(const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                                      const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    if (count < 0) return E_INVALIDARG;
    const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
    return mtTransformPoint(src, dst, static_cast<UINT>(count), &m);
}

STDMETHODIMP CMapperObject::MapPointsF(const POINT* src, tagFPOINT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                                       const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    if (count < 0) return E_INVALIDARG;
    const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
    return mtTransformPointToFPoint(src, dst, static_cast<UINT>(count), &m);
}

namespace {

bool Grows(DWORD flags)
{
    return (flags & (MAPF_GROW | MAPF_INVERSE)) == (MAPF_GROW | MAPF_INVERSE);
}

template <class R, class P>
R BoundsOf(const P (&c)[4])
{
    R r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const P& p : c) {
        if (p.x < r.left) r.left = p.x;
        if (p.y < r.top) r.top = p.y;
        if (p.x > r.right) r.right = p.x;
        if (p.y > r.bottom) r.bottom = p.y;
    }
    return r;
}

} // namespace

STDMETHODIMP CMapperObject::MapRects(const RECT* src, RECT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                                     const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    if (!src || !dst || count < 0) return E_INVALIDARG;
    int done = count;
    if (flags & MAPF_CORNERS) {
        const POINT corners[4] = {
            {src->left, src->top}, {src->right, src->top}, {src->right, src->bottom}, {src->left, src->bottom}};
        POINT mapped[4];
        const HRESULT hr = MapPoints(corners, mapped, 4, pre, post, flags & ~MAPF_CORNERS);
        if (FAILED(hr)) return hr;
        *dst = BoundsOf<RECT>(mapped);
        done = 1;
    } else {
        const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
        const HRESULT hr = mtTransformRect(src, dst, static_cast<UINT>(count), &m);
        if (FAILED(hr)) return hr;
    }
    if (Grows(flags))
        for (int i = 0; i < done; ++i) {
            --dst[i].left;
            --dst[i].top;
            ++dst[i].right;
            ++dst[i].bottom;
        }
    return S_OK;
}

STDMETHODIMP CMapperObject::MapRectsF(const RECT* src, tagFRECT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                                      const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    if (!src || !dst || count < 0) return E_INVALIDARG;
    int done = count;
    if (flags & MAPF_CORNERS) {
        const POINT corners[4] = {
            {src->left, src->top}, {src->right, src->top}, {src->right, src->bottom}, {src->left, src->bottom}};
        tagFPOINT mapped[4];
        const HRESULT hr = MapPointsF(corners, mapped, 4, pre, post, flags & ~MAPF_CORNERS);
        if (FAILED(hr)) return hr;
        *dst = BoundsOf<tagFRECT>(mapped);
        done = 1;
    } else {
        const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
        const HRESULT hr = mtTransformRectToFRect(src, dst, static_cast<UINT>(count), &m);
        if (FAILED(hr)) return hr;
    }
    if (Grows(flags))
        for (int i = 0; i < done; ++i) {
            dst[i].left -= 1.0f;
            dst[i].top -= 1.0f;
            dst[i].right += 1.0f;
            dst[i].bottom += 1.0f;
        }
    return S_OK;
}

STDMETHODIMP CMapperObject::MapMegaline(const tagMEGAPPLINE* megaline, tagMEGAPPLINE** out,
                                        const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
    return mtTransformMegaline(megaline, out, &m);
}

STDMETHODIMP CMapperObject::MapMegalineInPlace(tagMEGAPPLINE* megaline, const tagTRANSFORMMATRIX2D* pre,
                                               const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
    return mtTransformMegalineInplace(megaline, &m);
}

STDMETHODIMP CMapperObject::MapOutline(const tagMEGAPPLINE* megaline, tagFMEGAPPLINE** out,
                                       const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
    return mtTransformMegalineToFMegaline(megaline, out, &m);
}

STDMETHODIMP CMapperObject::MapOutlineInPlace(tagFMEGAPPLINE* outline, const tagTRANSFORMMATRIX2D* pre,
                                              const tagTRANSFORMMATRIX2D* post, DWORD flags)
{
    const tagTRANSFORMMATRIX2D m = Effective(pre, post, flags);
    return mtTransformFMegalineInplace(outline, &m);
}

STDMETHODIMP CMapperObject::FreeMegaline(tagMEGAPPLINE* megaline)
{
    Delete(megaline);
    return S_OK;
}

STDMETHODIMP CMapperObject::FreeOutline(tagFMEGAPPLINE* outline)
{
    Delete(outline);
    return S_OK;
}

namespace {

template <class Out, class Round>
void MapLengthValues(const MapperState& s, const LONG* src, Out* dst, int count, DWORD flags, Round round)
{
    const bool inverse = (flags & MAPF_INVERSE) != 0;
    const double f = inverse ? 1 / s.factor : s.factor;
    if (flags & MAPF_LENGTHS) {
        for (int i = 0; i < count; ++i) dst[i] = round(f * src[i]);
        return;
    }
    bool y = (flags & MAPF_AXIS_Y) != 0;
    for (int i = 0; i < count; ++i) {
        const LONG view = y ? s.viewOrigin.y : s.viewOrigin.x;
        const LONG client = y ? s.clientOrigin.y : s.clientOrigin.x;
        const double a = inverse ? client : view;
        const double b = inverse ? view : client;
        dst[i] = round(f * (src[i] - a) + b);
        if (flags & MAPF_ALTERNATE) y = !y;
    }
}

} // namespace

STDMETHODIMP CMapperObject::MapLengths(const LONG* src, LONG* dst, int count, DWORD flags)
{
    if (!src || !dst || count < 0) return E_INVALIDARG;
    MapLengthValues(m_state, src, dst, count, flags, [](double v) { return RoundHalfAway(v); });
    return S_OK;
}

STDMETHODIMP CMapperObject::MapLengthsF(const LONG* src, float* dst, int count, DWORD flags)
{
    if (!src || !dst || count < 0 || (flags & MAPF_INVERSE)) return E_INVALIDARG;
    MapLengthValues(m_state, src, dst, count, flags, [](double v) { return static_cast<float>(v); });
    return S_OK;
}

STDMETHODIMP CMapperObject::SnapToStep(const POINT* in, POINT* out, POINT* delta, BOOL doX, BOOL doY)
{
    if (m_step == 0) return S_FALSE;
    if (!in || !out) return E_INVALIDARG;
    const POINT p = *in;
    if (doX) out->x = NextStepBeyond(p.x, m_origin.x, m_step);
    if (doY) out->y = NextStepBeyond(p.y, m_origin.y, m_step);
    if (delta) {
        if (doX) delta->x = out->x - p.x;
        if (doY) delta->y = out->y - p.y;
    }
    return (doX || doY) ? S_OK : S_FALSE;
}

STDMETHODIMP CMapperObject::GetOrigin(POINT* out)
{
    if (!out) return E_INVALIDARG;
    *out = m_origin;
    return S_OK;
}

STDMETHODIMP CMapperObject::ApplyMatrix(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
                                        const POINT* viewShift, const POINT* clientShift, float factor)
{
    if (m_readOnly) return E_UNEXPECTED;
    if (pre) mtCombineTransformMatrix2D(&m_state.forward, pre, &m_state.forward);
    if (post) mtCombineTransformMatrix2D(&m_state.forward, &m_state.forward, post);
    if (viewShift) {
        m_state.viewOrigin.x += viewShift->x;
        m_state.viewOrigin.y += viewShift->y;
    }
    if (clientShift) {
        m_state.clientOrigin.x += clientShift->x;
        m_state.clientOrigin.y += clientShift->y;
    }
    if (factor != 1.0f) {
        m_state.factor *= factor;
        if (m_state.factor == 0) m_state.factor = 1;
        tagTRANSFORMMATRIX2D s, sInverse;
        mtMakeScaleMatrix(&s, &sInverse, 0, 0, factor, factor);
        mtCombineTransformMatrix2D(&m_state.inverseLength, &sInverse, &m_state.inverseLength);
        mtCombineTransformMatrix2D(&m_state.length, &m_state.length, &s);
    }
    return S_OK;
}

STDMETHODIMP CMapperObject::SaveRestoreState(BOOL save)
{
    if (m_readOnly) return E_UNEXPECTED;
    if (save) {
        if (auto* saved = new (std::nothrow) SavedState{m_state, m_saved}) m_saved = saved;
        return S_OK;
    }
    if (!m_saved) return E_FAIL;
    SavedState* top = m_saved;
    m_state = top->state;
    m_saved = top->next;
    delete top;
    return S_OK;
}

void CMapperObject::SetParameters(double factor, POINT clientOrigin, POINT viewOrigin, LONG step)
{
    m_state.factor = factor == 0 ? 1 : factor;
    m_state.clientOrigin = clientOrigin;
    m_state.viewOrigin = viewOrigin;
    m_step = step;
    RebuildMatrices();
    for (CItemNode* n = m_children.first; n; n = n->next)
        static_cast<CMapperObject*>(n->item)->SetParameters(factor, clientOrigin, viewOrigin, step);
}

void CMapperObject::SetOrigin(POINT origin)
{
    m_origin = origin;
    for (CItemNode* n = m_children.first; n; n = n->next) static_cast<CMapperObject*>(n->item)->SetOrigin(origin);
}

bool CMapperObject::AddChild(CMapperObject* child)
{
    auto* node = new (std::nothrow) CItemNode{child, nullptr, nullptr};
    if (!node) return false;
    m_children.InsertNode(nullptr, false, node);
    child->m_parent = this;
    return true;
}

void CMapperObject::RemoveChild(CMapperObject* child)
{
    if (CItemNode* node = m_children.Find(child)) {
        m_children.Unlink(node);
        delete node;
    }
    if (child->m_parent == this) child->m_parent = nullptr;
}

} // namespace kmf::render
