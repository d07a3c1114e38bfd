// What a node adds to its object's own operations: bounds that include the
// shadow, drawing with shadow and transparency, the raster-output question
// of the page renderers, export to a record sink and replacement of the
// object by one of another class.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "kbl32c.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "kmf/internal/document/graphic_object.h"
#include "object_holder.h"
#include "stream/record_ids.h"

namespace {

bool IsZeroRect(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Closed intervals: one contains an end of the other.
bool SpansOverlap(LONG a0, LONG a1, LONG b0, LONG b1)
{
    return (a0 <= b0 && b0 <= a1) || (a0 <= b1 && b1 <= a1) || (b0 <= a0 && a0 <= b1);
}

void Unite(RECT* rect, const RECT& other)
{
    if (IsZeroRect(*rect)) {
        *rect = other;
        return;
    }
    rect->left = std::min(rect->left, other.left);
    rect->top = std::min(rect->top, other.top);
    rect->right = std::max(rect->right, other.right);
    rect->bottom = std::max(rect->bottom, other.bottom);
}

template <class T>
struct Held {
    T* p = nullptr;
    ~Held()
    {
        if (p) reinterpret_cast<IUnknown*>(p)->Release();
    }
    T** out() { return &p; }
    void** outv() { return reinterpret_cast<void**>(&p); }
};

// A style's data record from the table, or null. The table keeps the style,
// so the record stays valid while the caller holds the table.
const void* StyleData(IMorStyleTable* styles, LONG id)
{
    if (!styles || id == -1) return nullptr;
    Held<IMorStyle> style;
    if (FAILED(styles->GetStyle(id, style.outv(), IID_IMorStyle)) || !style.p) return nullptr;
    void* data = nullptr;
    return SUCCEEDED(style.p->GetData(&data)) ? data : nullptr;
}

const tagMORSHADOWSTYLEDATA* ShadowOf(IMorObject* object, IMorStyleTable* styles)
{
    LONG id = -1;
    if (object->GetStyleId(STYLEKIND_SHADOW, &id) != S_OK) return nullptr;
    return static_cast<const tagMORSHADOWSTYLEDATA*>(StyleData(styles, id));
}

DWORD ShadowType(const tagMORSHADOWSTYLEDATA* shadow)
{
    return shadow ? shadow->dwType & SHADOW_TYPE_MASK : SHADOW_NONE;
}

tagTRANSFORMMATRIX2D Translation(double dx, double dy)
{
    return tagTRANSFORMMATRIX2D{1, 0, 0, 1, dx, dy};
}

tagTRANSFORMMATRIX2D Then(const tagTRANSFORMMATRIX2D& a, const tagTRANSFORMMATRIX2D& b)
{
    tagTRANSFORMMATRIX2D out;
    mtCombineTransformMatrix2D(&out, &a, &b);
    return out;
}

// Raster effects need a raster target of at least transparency quality.
bool CanUseBitmapEffects(IMorDrawContext* dc)
{
    DWORD flags = 0;
    dc->GetFlags(&flags);
    if ((flags & DCFLAG_MODE_MASK) || !(flags & DCFLAG_TARGET_24BIT)) return false;
    tagDEVICETYPE* device = nullptr;
    if (FAILED(dc->GetDeviceType(&device)) || !device) return false;
    return device->dwQuality >= 5;
}

} // namespace

namespace kmf::doc {

HRESULT BuildShadowMatrix(IMorObject* object, const tagMORSHADOWSTYLEDATA* shadow, tagTRANSFORMMATRIX2D* matrix)
{
    if (!object || !shadow || !matrix) return E_INVALIDARG;
    RECT r{0, 0, 0, 0};
    object->GetBounds(&r, BOUNDS_POINTS);
    double dx, dy;
    if (shadow->dwType & SHADOW_RELATIVE) {
        dx = std::trunc(std::abs(double(r.right) - r.left) * shadow->x.fFraction);
        dy = std::trunc(std::abs(double(r.bottom) - r.top) * shadow->y.fFraction);
    } else {
        dx = shadow->x.nUnits;
        dy = shadow->y.nUnits;
    }
    tagTRANSFORMMATRIX2D m = Translation(0, 0);
    if (shadow->fSkew != 0.0f) {
        // Flattened and slanted about the object's bottom-left corner.
        const double a = shadow->fSkew;
        const tagTRANSFORMMATRIX2D flatten{1, 0, 0, std::cos(a), 0, 0};
        const tagTRANSFORMMATRIX2D slant{1, 0, std::tan(a), 1, 0, 0};
        m = Then(Translation(-r.left, -r.bottom), flatten);
        m = Then(m, slant);
        m = Then(m, Translation(r.left, r.bottom));
    }
    *matrix = Then(m, Translation(dx, dy));
    return S_OK;
}

} // namespace kmf::doc

void CObjectHolder::AddShadowToBounds(IMorStyleTable* styles, RECT* rect)
{
    const tagMORSHADOWSTYLEDATA* shadow = ShadowOf(m_pObject, styles);
    if (ShadowType(shadow) == SHADOW_NONE) return;
    tagTRANSFORMMATRIX2D matrix;
    if (FAILED(kmf::doc::BuildShadowMatrix(m_pObject, shadow, &matrix))) return;
    const POINT corners[4] = {
        {rect->left, rect->top}, {rect->right, rect->top}, {rect->right, rect->bottom}, {rect->left, rect->bottom}};
    POINT moved[4];
    if (FAILED(mtTransformPoint(corners, moved, 4, &matrix))) return;
    RECT cast{moved[0].x, moved[0].y, moved[0].x, moved[0].y};
    for (const POINT& p : moved) {
        cast.left = std::min(cast.left, p.x);
        cast.top = std::min(cast.top, p.y);
        cast.right = std::max(cast.right, p.x);
        cast.bottom = std::max(cast.bottom, p.y);
    }
    if (ShadowType(shadow) == SHADOW_SOFT) {
        const LONG half = shadow->nBlur / 2;
        cast = RECT{cast.left - half, cast.top - half, cast.right + half, cast.bottom + half};
    }
    Unite(rect, cast);
}

void CObjectHolder::GetBounds(IMorStyleTable* styles, RECT* rect, DWORD mode)
{
    if (!m_pObject || !rect) return;
    const bool unite = (mode & BOUNDS_UNITE) && !IsZeroRect(*rect);
    RECT own{0, 0, 0, 0};
    m_pObject->GetBounds(&own, mode & BOUNDS_KIND_MASK);
    const DWORD kind = mode & BOUNDS_KIND_MASK;
    if (kind == BOUNDS_PEN || kind == BOUNDS_EXACT) AddShadowToBounds(styles, &own);
    if (!unite)
        *rect = own;
    else if (!IsZeroRect(own))
        Unite(rect, own);
}

HRESULT CObjectHolder::Draw(IMorDrawContext* context)
{
    if (!m_pObject || !context) return S_FALSE;
    Held<IMorStyleTable> styles;
    context->GetStyleTable(styles.out());
    RECT clip{0, 0, 0, 0};
    context->GetClipRect(&clip);
    RECT bounds{0, 0, 0, 0};
    GetBounds(styles.p, &bounds, BOUNDS_PEN);
    // Members are drawn by their group, which was culled as a whole.
    if (!IsZeroRect(clip) && !m_pGroupLink &&
        !(SpansOverlap(bounds.left, bounds.right, clip.left, clip.right) &&
          SpansOverlap(bounds.top, bounds.bottom, clip.top, clip.bottom)))
        return S_FALSE;
    HRESULT hr = DrawShadow(context, styles.p, bounds);
    if (FAILED(hr)) return hr;
    hr = DrawWithTransparency(context);
    if (FAILED(hr)) return hr;
    return context->EndDraw();
}

HRESULT CObjectHolder::DrawShadow(IMorDrawContext* dc, IMorStyleTable* styles, const RECT& bounds)
{
    DWORD flags = 0;
    dc->GetFlags(&flags);
    // A shadow's own drawing casts none, nor does a hairline or other mode.
    if ((flags & DCFLAG_MODE_MASK) || (flags & DCFLAG_SHADOW)) return S_FALSE;
    LONG id = -1;
    if (m_pObject->GetStyleId(STYLEKIND_SHADOW, &id) != S_OK) return S_FALSE;
    const auto* shadow = static_cast<const tagMORSHADOWSTYLEDATA*>(StyleData(styles, id));
    if (!shadow) return E_FAIL;
    const DWORD type = ShadowType(shadow);
    if (type == SHADOW_NONE) return S_OK;
    // Raster shadows are drawn only where bitmap effects can be had.
    if ((type == SHADOW_SOFT || type == SHADOW_TRANSPARENT) && !CanUseBitmapEffects(dc)) return S_FALSE;
    Held<IMorColorTransform> colors;
    dc->GetColorTransform(colors.out());
    // The node and the clip in device pixels, before the shadow matrix.
    RECT deviceBounds = bounds, deviceClip{0, 0, 0, 0};
    bool clipped = false;
    Held<IMorMapper> mapper;
    dc->GetMapper(mapper.out());
    if (mapper.p) {
        mapper.p->MapRects(&bounds, &deviceBounds, 1, nullptr, nullptr, MAPF_CORNERS);
        RECT clip{0, 0, 0, 0};
        clipped = dc->GetClipRect(&clip) == S_OK &&
                  SUCCEEDED(mapper.p->MapRects(&clip, &deviceClip, 1, nullptr, nullptr, MAPF_CORNERS));
    }
    tagTRANSFORMMATRIX2D matrix;
    HRESULT hr = kmf::doc::BuildShadowMatrix(m_pObject, shadow, &matrix);
    if (FAILED(hr)) return hr;

    dc->SaveRestoreState(TRUE);
    dc->ApplyMatrix(&matrix, nullptr, nullptr, nullptr, 1.0f);
    BOOL replacing = FALSE;
    tagCOLORDATALITE current{};
    if (colors.p) colors.p->GetReplaceColor(&replacing, &current);
    hr = S_OK;
    if (replacing) {
        dc->AddFlags(DCFLAG_SHADOW);
        hr = m_pObject->Draw(dc);
    } else if (type == SHADOW_SOLID) {
        dc->AddFlags(DCFLAG_SHADOW);
        // A palette colour is given by its stored value.
        const tagCOLORDATALITE colour{static_cast<DWORD>(shadow->color.nType), shadow->color.crValue, nullptr};
        if (colors.p) colors.p->SetReplaceColor(TRUE, &colour);
        hr = m_pObject->Draw(dc);
    } else if (type == SHADOW_BRIGHTNESS) {
        dc->AddFlags(DCFLAG_SHADOW);
        if (colors.p) colors.p->AddBrightness(shadow->fParam);
        hr = m_pObject->Draw(dc);
    } else if (type == SHADOW_SOFT) {
        dc->AddFlags(DCFLAG_SHADOW);
        hr = DrawSoftShadow(dc, shadow, deviceBounds, clipped ? &deviceClip : nullptr);
    } else if (type == SHADOW_TRANSPARENT) {
        dc->AddFlags(DCFLAG_SHADOW);
        hr = DrawTransparentShadow(dc, shadow, deviceBounds, clipped ? &deviceClip : nullptr);
    }
    dc->SaveRestoreState(FALSE);
    return hr;
}

HRESULT CObjectHolder::DrawWithTransparency(IMorDrawContext* dc)
{
    short bitmap = 0;
    const tagMORFILLSTYLEDATA* transparency = GetTransparencyData(dc, &bitmap);
    if (transparency && CanUseBitmapEffects(dc)) {
        // A transparency pass that cannot be made draws the object as it is.
        const HRESULT hr = DrawTransparent(dc, transparency, bitmap);
        if (SUCCEEDED(hr)) return hr;
    }
    return m_pObject->Draw(dc);
}

BOOL CObjectHolder::NeedsRasterOutput(RECT* rect, IMorStyleTable* styles)
{
    if (!m_pObject || !styles) return FALSE;
    BOOL needs = FALSE;
    LONG id = -1;
    if (m_pObject->GetStyleId(STYLEKIND_TRANSPARENCY, &id) == S_OK) {
        const auto* fill = static_cast<const tagMORFILLSTYLEDATA*>(StyleData(styles, id));
        needs = fill && fill->nType != FILL_NONE;
    }
    if (!needs) {
        const DWORD type = ShadowType(ShadowOf(m_pObject, styles));
        needs = type == SHADOW_SOFT || type == SHADOW_TRANSPARENT;
    }
    const int type = m_pObject->GetType();
    if (!needs && type == OBJTYPE_BITMAP) {
        POINT* p = nullptr;
        if (SUCCEEDED(m_pObject->GetFramePoints(&p)) && p)
            needs = p[0].y != p[1].y || p[2].y != p[3].y || p[0].x != p[3].x || p[1].x != p[2].x;
        LONG bitmap = -1;
        if (!needs && m_pObject->GetStyleId(STYLEKIND_BITMAP, &bitmap) == S_OK) {
            Held<IMorBitmapStyle> style;
            if (SUCCEEDED(styles->GetStyle(bitmap, style.outv(), IID_IMorBitmapStyle)) && style.p) {
                const LONG image = style.p->GetImage();
                needs = image != 0 && KBLIsImageTransparent(static_cast<short>(image));
            }
        }
    }
    if (!needs && (type == OBJTYPE_GROUP || type == OBJTYPE_BLEND) && m_pNode) {
        for (CStdNode* member = kmf::doc::GetFirstGroupMember(m_pNode); member && !needs;
             member = kmf::doc::GetNextGroupMember(member))
            if (CAbsObject* node = kmf::doc::NodeObject(member)) needs = node->NeedsRasterOutput(nullptr, styles);
    }
    if (needs && rect) GetBounds(styles, rect, BOUNDS_PEN);
    return needs;
}

namespace {

// The styles an exported object uses, each sent once and before every record
// that names it: the object's references of every kind and, through the same
// id visit as the record stream's, the styles those styles name (arrows of a
// pen, the bitmap of a bitmap fill, the fonts and paragraphs of a text).
// The styles are those of the object's own document, which the sink (an
// export filter's receiver, another document's transfer) need not be.
class StyleSender {
public:
    StyleSender(IMorRecordSink* sink, IMorDocument* source, void* context)
        : m_sink(sink), m_source(source), m_context(context)
    {}

    // The ids a record names; a style that cannot be sent is left out (the
    // caller writes its record all the same).
    void SendNamedBy(tagMORTRANSPORTHEADER* record, DWORD size)
    {
        std::vector<LONG> ids;
        kmf::stream::VisitRecordIds(record, size, [&](LONG& id) {
            ids.push_back(id);
            return true;
        });
        for (const LONG id : ids) Send(id);
    }

private:
    HRESULT Send(LONG id)
    {
        if (id < static_cast<LONG>(kBuiltinStyleCount)) return S_OK; // none, or in every table
        if (m_sent.count(id)) return S_OK;
        // A style that names itself, directly or not, is broken.
        if (!m_busy.insert(id).second) return E_FAIL;
        const HRESULT hr = Pack(id);
        m_busy.erase(id);
        return hr;
    }

    HRESULT Pack(LONG id)
    {
        if (!m_source) return E_FAIL;
        Held<IMorStyleTable> styles;
        HRESULT hr = m_source->GetStyleTable(styles.out());
        if (FAILED(hr)) return hr;
        if (!styles.p) return E_FAIL;
        Held<IMorStyle> style;
        hr = styles.p->GetStyle(id, style.outv(), IID_IMorStyle);
        if (FAILED(hr)) return hr;
        if (!style.p) return E_FAIL;
        // A bitmap goes with its pixels, never with a handle of this process.
        CLSID clsid{};
        const DWORD kind =
            SUCCEEDED(style.p->GetClassID(&clsid)) && clsid == CLSID_CBitmapStyle ? STYLEPACK_CARRY_IMAGE : 0;
        UINT size = 0;
        hr = style.p->GetPackSize(kind, &size);
        if (FAILED(hr)) return hr;
        if (size < sizeof(tagMORTRANSPORTHEADER)) return E_FAIL;
        std::unique_ptr<DWORD[]> buffer(new (std::nothrow) DWORD[(size + 3) / 4]);
        if (!buffer) return E_OUTOFMEMORY;
        auto* pack = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.get());
        hr = style.p->Pack(kind, size, pack);
        if (FAILED(hr)) return hr;
        SendNamedBy(pack, size);
        pack->nRecordId = id;
        m_sent.insert(id);
        return m_sink->WriteRecord(pack, 0, m_context);
    }

    IMorRecordSink* m_sink;
    IMorDocument* m_source; // no reference
    void* m_context;
    std::set<LONG> m_sent;
    std::set<LONG> m_busy;
};

} // namespace

HRESULT CObjectHolder::Export(IMorRecordSink* sink, void* context)
{
    if (!m_pObject || !sink) return E_FAIL;
    DWORD size = 0;
    HRESULT hr = m_pObject->GetDataSize(0, &size, FALSE);
    if (FAILED(hr)) return hr;
    if (size < sizeof(tagMORTRANSPORTHEADER)) return E_FAIL;
    std::unique_ptr<DWORD[]> buffer(new (std::nothrow) DWORD[(size + 3) / 4]);
    if (!buffer) return E_OUTOFMEMORY;
    auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.get());
    hr = m_pObject->GetData(0, size, record, FALSE);
    if (FAILED(hr)) return hr;
    // The object wrote it, but the references are read at its offsets:
    // a record whose arrays leave the buffer is not sent.
    if (record->cbSize > size || !StyleRefsFit(record)) return E_FAIL;
    auto* graphic = dynamic_cast<CGraphicObject*>(m_pObject);
    StyleSender(sink, graphic ? graphic->Document() : nullptr, context).SendNamedBy(record, size);
    return sink->WriteRecord(record, 0, context);
}

HRESULT CObjectHolder::ConvertTo(const CLSID* clsid, DWORD kind, IUnknown* document, const tagOBJECTDATA* place)
{
    if (!m_pObject || !clsid) return E_INVALIDARG;
    if (m_pObject->IsDataKindSupported(kind, 1) != S_OK) return S_FALSE;
    DWORD size = 0;
    HRESULT hr = m_pObject->GetDataSize(kind, &size, FALSE);
    if (FAILED(hr)) return hr;
    if (size < sizeof(tagMORTRANSPORTHEADER)) return E_INVALIDARG;
    std::unique_ptr<DWORD[]> buffer(new (std::nothrow) DWORD[(size + 3) / 4]);
    if (!buffer) return E_OUTOFMEMORY;
    auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.get());
    hr = m_pObject->GetData(kind, size, record, FALSE);
    if (FAILED(hr)) return hr;
    // Only classes of the library's closed class table can be made.
    Held<IMorObject> made;
    hr = KmfCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, made.outv());
    if (FAILED(hr)) return hr;
    if (!made.p) return E_FAIL;
    hr = made.p->SetDocument(document);
    if (FAILED(hr)) return hr;
    hr = made.p->SetData(record);
    if (FAILED(hr)) return hr;
    tagMORDOCNOTIFY event{};
    event.cbSize = sizeof event;
    event.dwKind = MORNOTIFY_OBJECT;
    event.nCount = 1;
    event.pObject = const_cast<tagOBJECTDATA*>(place);
    KmfToolSendEventToDocument(document, nullptr, DOCNOTIFY_OBJECT_REPLACING, &event);
    DetachObject();
    AttachObject(made.p, place);
    KmfToolSendEventToDocument(document, nullptr, DOCNOTIFY_OBJECT_REPLACED, &event);
    return S_OK;
}
