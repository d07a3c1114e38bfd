// The draw context: creation, the drawing state and its stack, paths and
// outline lists, style packs, the painter choice and blends.
#include <cstring>
#include <new>
#include <typeinfo>

#include "kmf/internal/geometry/blend.h"
#include "draw_internal.h"
#include "kmf/internal/render/held_rop.h"
#include "kmf/internal/render/lent_outlines.h"
#include "kmf/internal/render/style_lookup.h"
#include "draw_painters_testing.h"
#include "kbl32c.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/color_transform.h"
#include "kmf/internal/geometry/paint_outline.h"
#include "win/gdi_text.h"

namespace kmf::draw {

namespace {

template <class I>
void ReleaseAndClear(I*& p)
{
    if (p) p->Release();
    p = nullptr;
}

using kmf::DataOf;
using kmf::StyleOf;

// An all-zero rectangle serves as the mark for "none" in the clips and in the bounds of outline
// lists, so a single point at the origin counts as none too.
bool IsZero(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// The pen takes part in bounds only when it draws (both pattern words set).
tagPenStylePack* DrawingPen(tagPenStylePack* pen)
{
    return pen && pen->lpPenData && pen->lpPenData->dwPattern[0] && pen->lpPenData->dwPattern[1] ? pen : nullptr;
}

void DefaultPaintShape(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, IMorColorTransform* transform,
                       tagFillStylePack* fill, tagPenStylePack* pen, tagRECT* fillRect, tagDEVICETYPE* device)
{
    PaintFMegaPPLine(mapper, dc, outline, transform, fill, pen, fillRect, device);
}

HFONT DefaultCreateFont(const LOGFONTA* font)
{
    return CreateFontIndirectA(font);
}

// One table for every draw context in the process. It holds the defaults until
// KmfInstallDrawPainters puts others in, and is read through DrawPainters at each use.
KMFDRAWPAINTERS g_painters{sizeof(KMFDRAWPAINTERS), &DefaultPaintShape, &DefaultCreateFont};

} // namespace

// ---- style packs ----------------------------------------------------------------

FillPack::FillPack(IMorStyleTable* styles, LONG id)
{
    // The pack keeps a pointer to the style's data and not a copy, so it may be used only while
    // the table still holds the style. A missing style or FILL_NONE leaves lpFillData unset.
    IMorStyle* style = StyleOf(styles, id);
    if (!style) return;
    auto* fill = static_cast<tagMORFILLSTYLEDATA*>(DataOf(style));
    if (fill && fill->nType != FILL_NONE) {
        m_pack.lpFillData = fill;
        LONG linked = -1;
        // A bitmap fill names its bitmap style through reference 0. The image is looked up only
        // for this fill type, and a reference that cannot be followed leaves wImage as it was.
        if (fill->nType == FILL_BITMAP && SUCCEEDED(style->GetRef(0, &linked))) {
            if (IMorStyle* bitmap = StyleOf(styles, linked)) {
                void* slot = nullptr; // a bitmap style writes its handle into the slot itself
                if (SUCCEEDED(bitmap->GetData(&slot))) std::memcpy(&m_pack.wImage, &slot, sizeof m_pack.wImage);
                bitmap->Release();
            }
        }
    }
    style->Release(); // the table keeps the style
}

PenPack::PenPack(IMorStyleTable* styles, LONG id)
{
    IMorStyle* style = StyleOf(styles, id);
    if (!style) return;
    // Reference 0 of a pen style is the arrow at the start and reference 1 the one at the end.
    // Each is opened into a view owned by this pack, and the pack's head pointer refers to that
    // view.
    if (auto* pen = static_cast<tagMORPENSTYLEDATA*>(DataOf(style))) {
        m_pack.lpPenData = pen;
        OpenArrow(styles, style, 0, m_start, m_pack.lpStartArrow, m_pack.fStartInset);
        OpenArrow(styles, style, 1, m_end, m_pack.lpEndArrow, m_pack.fEndInset);
    }
    style->Release();
}

PenPack::~PenPack()
{
    // A head pointer is set only after its view was opened, so it also tells which views have to
    // be closed here.
    if (m_pack.lpStartArrow) fmpplFMegaPackCloseFMPPL(&m_start);
    if (m_pack.lpEndArrow) fmpplFMegaPackCloseFMPPL(&m_end);
}

void PenPack::OpenArrow(IMorStyleTable* styles, IMorStyle* pen, UINT slot, tagFMEGAPPLINE& view, tagFMEGAPPLINE*& head,
                        float& setBack)
{
    LONG id = -1;
    if (FAILED(pen->GetRef(slot, &id))) return;
    IMorStyle* arrow = StyleOf(styles, id);
    if (!arrow) return;
    auto* data = static_cast<tagMORARROWDATA*>(DataOf(arrow));
    // The head and the set-back are written only once the outline is open. On every other path the
    // pen simply has no arrow at this end.
    if (data && fmpplFMegaPackOpenFMPPL(&data->outline, &view)) {
        head = &view;
        setBack = data->fWidth;
    }
    arrow->Release();
}

// ---- helpers --------------------------------------------------------------------------

RECT ListBounds(IMorOutlineList* list, tagPenStylePack* pen)
{
    // Joins the bounds of all outlines that have any. A pen that draws widens the bounds;
    // otherwise the plain shape is measured. Boxes of (10, 10, 20, 20) and (5, 15, 30, 18) give
    // (5, 10, 30, 20).
    RECT acc{0, 0, 0, 0};
    if (!list) return acc;
    tagPenStylePack* drawing = DrawingPen(pen);
    void* pos = nullptr;
    list->GetFirst(&pos);
    tagMEGAPPLINE* outline = nullptr;
    while (pos && list->GetNext(&pos, &outline) == S_OK && outline) {
        if (outline->nLines <= 0) continue;
        RECT r{0, 0, 0, 0};
        // The bounds are asked for either without or with the pen, and the output that is not
        // wanted is passed as null.
        GetMPPLineBounds(outline, drawing, drawing ? nullptr : &r, drawing ? &r : nullptr);
        if (IsZero(r)) continue;
        // The first real box replaces the all-zero start; joining it would pull the origin into
        // the bounds.
        if (IsZero(acc)) {
            acc = r;
            continue;
        }
        if (r.left < acc.left) acc.left = r.left;
        if (r.top < acc.top) acc.top = r.top;
        if (r.right > acc.right) acc.right = r.right;
        if (r.bottom > acc.bottom) acc.bottom = r.bottom;
    }
    return acc;
}

RECT MapRectCorners(IMorMapper* mapper, const RECT& r)
{
    // Starts from the input, so without a mapper the rectangle comes back unchanged.
    RECT out = r;
    if (mapper) mapper->MapRects(&r, &out, 1, nullptr, nullptr, MAPF_CORNERS);
    return out;
}

// The edges are inclusive, so rectangles sharing just one edge still meet: 0 to 10 and 10 to 20
// have column 10 in common. The output is written even when the answer is false and then has no
// use as a rectangle.
bool Intersect(RECT& out, const RECT& a, const RECT& b)
{
    out.left = a.left > b.left ? a.left : b.left;
    out.top = a.top > b.top ? a.top : b.top;
    out.right = a.right < b.right ? a.right : b.right;
    out.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return out.left <= out.right && out.top <= out.bottom;
}

DWORD Quality(const CDrawContext& c)
{
    return c.device.dwQuality;
}

// The method is in bits 16 to 23: 0x00020000 gives 2, the coverage painter in PaintChosen.
int AAMethod(const CDrawContext& c)
{
    return static_cast<int>((c.device.dwReserved2 >> 16) & 0xFF);
}

// ---- creation and life ---------------------------------------------------------------

HRESULT CDrawContext::Init(DWORD flags, HDC dc, IMorMapper* mapperIn, IUnknown* documentIn, RECT* clip,
                           tagDEVICETYPE* deviceIn, short image, short second, DWORD reserved)
{
    // Keeps its own reference to the document and takes the style table from it. An object that is
    // not a document leaves both null, and Init goes on without styles.
    if (documentIn) {
        documentIn->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document));
        if (document) document->GetStyleTable(&styles);
    }
    mapper = mapperIn;
    if (mapper) mapper->AddRef();
    // The device description is copied, and a colour transform exists only when one was given.
    // Without it DrawGlyphs refuses to draw.
    if (deviceIn) {
        device = *deviceIn;
        if (SUCCEEDED(colCreateColorTransform(&colors)) && colors) colors->SetMode(static_cast<int>(device.dwReserved));
    }
    // Every target here takes paths, as on the systems that always do.
    device.dwType |= DEVTYPE_PATHS;
    if (clip) {
        documentClip = *clip;
        // The clip is mapped through the mapper, so the mapper has to be stored before this point.
        state.deviceClip = MapRectCorners(mapper, *clip);
    }
    state.dc = dc;
    state.image = image;
    state.second = second;
    state.reserved = reserved;
    state.flags = flags;
    RecomputeImageFlags();
    // The anti-aliasing data is set up last because the test needs the target bits from
    // RecomputeImageFlags and the quality and method from the device. It is made only for the
    // normal mode on a 24-bit or 1-bit target.
    if ((state.flags & DCFLAG_MODE_MASK) == 0 && (state.flags & (DCFLAG_TARGET_24BIT | DCFLAG_TARGET_1BIT)) &&
        Quality(*this) >= REDRAW_ANTIALIAS && AAMethod(*this) == 2)
        aa = SetupAntialias(*this);
    return S_OK;
}

CDrawContext::~CDrawContext()
{
    FreeAntialias(aa);
    aa = nullptr;
    ReleaseAndClear(path);
    ReleaseAndClear(current);
    ReleaseAndClear(m_spareList);
    ReleaseAndClear(document);
    ReleaseAndClear(styles);
    ReleaseAndClear(mapper);
    ReleaseAndClear(colors);
    // This has to come before the hairline pen is deleted, since that pen may still be selected in
    // the held DC.
    PutBackHeldObjects();
    if (m_hairlinePen) DeleteObject(m_hairlinePen);
    // States that were pushed and never popped are freed here; they are not applied.
    while (m_saved) {
        Saved* next = m_saved->next;
        delete m_saved;
        m_saved = next;
    }
}

// Derives the depth bits of the flags from the two images. It clears all three first, so a bit
// from an earlier target cannot linger, and it must run whenever the images are replaced, as Init
// and SetTarget do.
void CDrawContext::RecomputeImageFlags()
{
    state.flags &= ~(DCFLAG_TARGET_24BIT | DCFLAG_SECOND_24BIT | DCFLAG_TARGET_1BIT);
    const int bpp = state.image ? KBLbpp(state.image) : 0;
    if (bpp == 24) state.flags |= DCFLAG_TARGET_24BIT;
    if (bpp == 1) state.flags |= DCFLAG_TARGET_1BIT;
    if (state.second && KBLbpp(state.second) == 24) state.flags |= DCFLAG_SECOND_24BIT;
}

// ---- queries ---------------------------------------------------------------------------

namespace {
// Hands out an interface with a reference that the caller must release. A member that is null is
// handed out as null and still counts as success.
template <class I>
HRESULT Hand(I* p, I** out)
{
    if (!out) return E_INVALIDARG;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
}
} // namespace

STDMETHODIMP CDrawContext::GetMapper(IMorMapper** out)
{
    return Hand(mapper, out);
}

STDMETHODIMP CDrawContext::GetDocument(IMorDocument** out)
{
    return Hand(document, out);
}

STDMETHODIMP CDrawContext::GetStyleTable(IMorStyleTable** out)
{
    return Hand(styles, out);
}

STDMETHODIMP CDrawContext::GetColorTransform(IMorColorTransform** out)
{
    // Differs from the other getters in that a missing transform is reported as S_FALSE.
    if (!out) return E_INVALIDARG;
    Hand(colors, out);
    return colors ? S_OK : S_FALSE;
}

STDMETHODIMP CDrawContext::GetClipRect(RECT* out)
{
    if (!out) return E_INVALIDARG;
    if (IsZero(documentClip)) {
        *out = RECT{0, 0, 0, 0};
        return S_FALSE;
    }
    *out = documentClip;
    return S_OK;
}

STDMETHODIMP CDrawContext::GetDeviceType(tagDEVICETYPE** out)
{
    // Gives out the address of the context's own member, not a copy: it is valid only as long as
    // the context lives, and changes made through it take effect here.
    if (!out) return E_INVALIDARG;
    *out = &device;
    return S_OK;
}

STDMETHODIMP CDrawContext::SetROP2(int mode, int* oldMode)
{
    // The leading :: picks the GDI function; without it this method would be found instead.
    const int old = ::SetROP2(state.dc, mode);
    if (oldMode) *oldMode = old;
    // Drops the remembered operation, so the next call to Rop asks the DC again.
    m_ropDc = nullptr;
    return S_OK;
}

// Switches the caching in Rop on or off. While it is on, the raster operation is read once per DC,
// so code that changes it in the DC directly would go unnoticed; SetROP2 and GetTarget therefore
// forget the cached value.
void CDrawContext::HoldRop(bool hold)
{
    m_ropHeld = hold;
    m_ropDc = nullptr;
}

int CDrawContext::Rop()
{
    if (!m_ropHeld) return GetROP2(state.dc);
    // The cached value belongs to one DC, and a changed target causes a fresh read. A null m_ropDc
    // stands for nothing cached.
    if (m_ropDc != state.dc) {
        m_rop = GetROP2(state.dc);
        m_ropDc = state.dc;
    }
    return m_rop;
}

STDMETHODIMP CDrawContext::SaveRestoreState(BOOL push)
{
    // The mapper and the colour transform keep stacks of their own, so they are pushed and popped
    // together with this one to stay in step.
    if (mapper) mapper->SaveRestoreState(push);
    if (colors) colors->SaveRestoreState(push);
    // A restored target other than the held one puts the objects back at the next paint.
    if (push) {
        // The whole state is copied: target, flags, style ids and device clip. The document clip
        // and the device description are not part of it and survive a restore unchanged.
        if (auto* saved = new (std::nothrow) Saved{state, m_saved}) m_saved = saved;
        return S_OK;
    }
    if (!m_saved) return E_FAIL;
    Saved* top = m_saved;
    state = top->state;
    m_saved = top->next;
    delete top;
    return S_OK;
}

STDMETHODIMP CDrawContext::GetTarget(HDC* dc, int* image, int* second, DWORD* reserved)
{
    // The caller may draw with the DC, so it gets it back with the pen and brush that were
    // selected before the hairline ones.
    PutBackHeldObjects();
    // Whoever has the device context may change its raster operation.
    if (dc) m_ropDc = nullptr;
    if (dc) *dc = state.dc;
    if (image) *image = state.image;
    if (second) *second = state.second;
    if (reserved) *reserved = state.reserved;
    return S_OK;
}

STDMETHODIMP CDrawContext::SetTarget(HDC dc, int image, int second, DWORD reserved)
{
    // The old DC gets its own objects back while the context still deals with it; afterwards its
    // owner may do with it as it likes.
    PutBackHeldObjects();
    state.dc = dc;
    state.image = static_cast<short>(image);
    state.second = static_cast<short>(second);
    state.reserved = reserved;
    // The depth bits describe the images just replaced and choose the painter, so they are worked
    // out again here.
    RecomputeImageFlags();
    return S_OK;
}

STDMETHODIMP CDrawContext::GetFlags(DWORD* out)
{
    if (!out) return E_INVALIDARG;
    *out = state.flags;
    return S_OK;
}

STDMETHODIMP CDrawContext::SetFlags(DWORD value)
{
    state.flags = value;
    return S_OK;
}

STDMETHODIMP CDrawContext::AddFlags(DWORD bits)
{
    state.flags |= bits;
    return S_OK;
}

STDMETHODIMP CDrawContext::RemoveFlags(DWORD bits)
{
    state.flags &= ~bits;
    return S_OK;
}

STDMETHODIMP CDrawContext::ApplyMatrix(const tagTRANSFORMMATRIX2D* pre, const tagTRANSFORMMATRIX2D* post,
                                       const POINT* viewShift, const POINT* clientShift, float factor)
{
    if (mapper) mapper->ApplyMatrix(pre, post, viewShift, clientShift, factor);
    // The device clip follows the device-space matrix; a context without a
    // clip keeps none rather than gaining a point-sized one.
    if (post && !IsZero(state.deviceClip)) {
        const RECT& c = state.deviceClip;
        // All four corners are transformed, since a rotation can make any of them the outermost.
        // The clip becomes their upright bounding box: (0, 0, 10, 20) under a quarter turn that
        // takes (x, y) to (-y, x) becomes (-20, 0, 0, 10). At slanted angles the box is larger
        // than the turned clip.
        POINT corners[4] = {{c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
        mtTransformPointInplace(corners, 4, post);
        RECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const POINT& p : corners) {
            if (p.x < box.left) box.left = p.x;
            if (p.y < box.top) box.top = p.y;
            if (p.x > box.right) box.right = p.x;
            if (p.y > box.bottom) box.bottom = p.y;
        }
        state.deviceClip = box;
    }
    return S_OK;
}

STDMETHODIMP CDrawContext::SetStyle(LONG id, int kind, LONG* oldId)
{
    // The previous id is handed back so that the caller can set it again later. For pen and fill,
    // -1 means none when outlines are painted.
    LONG* slot = nullptr;
    switch (kind) {
    case 1: slot = &state.penId; break;
    case 2: slot = &state.fillId; break;
    case 3: slot = &state.style3; break;
    case 4: slot = &state.style4; break;
    default: return E_INVALIDARG;
    }
    if (oldId) *oldId = *slot;
    *slot = id;
    return S_OK;
}

// ---- paths and outline lists ---------------------------------------------------------------

// A path list nobody else holds is emptied and kept for the next path: one
// object after another makes and drops one each.
void CDrawContext::DropList(IMorOutlineList*& list)
{
    IMorOutlineList* dropped = list;
    // The caller's pointer is cleared at once, so it is null on every way out, whether the list is
    // kept or released.
    list = nullptr;
    if (!dropped) return;
    if (!m_spareList && kmf::outlineListIsOwn(dropped)) {
        dropped->AddRef();
        // Release returns the count that is left, so the AddRef and Release pair reads it without
        // changing it. A result of 1 means that the only reference is the one dropped here, and it
        // passes on to m_spareList. A list that someone else still holds must not be emptied under
        // them.
        if (dropped->Release() == 1) {
            dropped->Clear();
            m_spareList = dropped;
            return;
        }
    }
    dropped->Release();
}

STDMETHODIMP CDrawContext::BeginPath()
{
    // A path that was begun and never ended is dropped. If nobody else holds it, it becomes the
    // spare and may be taken straight back below.
    DropList(path);
    if (m_spareList) {
        path = m_spareList;
        m_spareList = nullptr;
        return S_OK;
    }
    return outlineListCreate(&path);
}

STDMETHODIMP CDrawContext::EndPath()
{
    if (!path) return E_UNEXPECTED;
    DropList(current);
    // Starts as empty, so if IsEmpty fails without writing an answer the path is treated as empty.
    int empty = 1;
    path->IsEmpty(&empty);
    // An empty path leaves no current outlines at all, so a later paint returns S_FALSE. Otherwise
    // current takes over the path's reference, which is why path is then cleared without a
    // release.
    if (empty)
        DropList(path);
    else
        current = path;
    path = nullptr;
    return S_OK;
}

STDMETHODIMP CDrawContext::AbortPath()
{
    DropList(path);
    DropList(current);
    return S_OK;
}

STDMETHODIMP CDrawContext::ClearPath()
{
    if (!path) return E_INVALIDARG;
    return path->Clear();
}

STDMETHODIMP CDrawContext::GetOutlines(IUnknown** list)
{
    if (!list) return E_INVALIDARG;
    *list = current;
    if (!current) return S_FALSE;
    // A list handed out may outlive the outlines lent to it.
    kmf::outlineListOwnLent(current);
    current->AddRef();
    return S_OK;
}

STDMETHODIMP CDrawContext::SetOutlines(IUnknown* list)
{
    ReleaseAndClear(current);
    // Only an outline list can be painted; anything else leaves none.
    if (list) list->QueryInterface(IID_IMorOutlineList, reinterpret_cast<void**>(&current));
    return S_OK;
}

STDMETHODIMP CDrawContext::ReleaseObject(IUnknown* object)
{
    if (object) object->Release();
    return S_OK;
}

STDMETHODIMP CDrawContext::CreatePathBuilder(IUnknown** builder)
{
    if (!builder) return E_INVALIDARG;
    IMorPathBuilder* made = nullptr;
    const HRESULT hr = pathBuilderCreate(&made);
    *builder = made;
    return hr;
}

STDMETHODIMP CDrawContext::AddMegaline(const tagMEGAPPLINE* outline)
{
    if (!path) return E_UNEXPECTED;
    // The list takes ownership of what is added, so it gets a copy and the caller keeps the
    // original. If Add fails, the copy still belongs to this method.
    tagMEGAPPLINE* copy = mtDuplicateMegaline(outline);
    if (!copy) return E_OUTOFMEMORY;
    const HRESULT hr = path->Add(copy);
    if (FAILED(hr)) Delete(copy); // the list did not take it
    return hr;
}

// Adds the caller's outline without copying it. It must stay alive and unchanged until EndDraw or
// GetOutlines turns the lent outlines of the list into owned ones.
HRESULT CDrawContext::AddLentMegaline(const tagMEGAPPLINE* outline)
{
    if (!path) return E_UNEXPECTED;
    return kmf::outlineListAddLent(path, outline);
}

// ---- painting -----------------------------------------------------------------------------

void CDrawContext::PutBackHeldObjects()
{
    // A null m_heldDc means that nothing is held, so repeated calls do nothing. The drawing
    // methods call this first, because only the hairline paint wants these objects selected.
    if (!m_heldDc) return;
    SelectObject(m_heldDc, m_heldOldBrush);
    SelectObject(m_heldDc, m_heldOldPen);
    m_heldDc = nullptr;
    m_heldOldPen = m_heldOldBrush = nullptr;
}

void CDrawContext::PaintPlain(IMorOutlineList* list, tagFillStylePack* fill, tagPenStylePack* pen)
{
    RECT deviceBounds{0, 0, 0, 0};
    tagRECT* fillRect = nullptr;
    // A fill that is not solid is laid out over the bounds of the whole list, pen included, so it
    // runs across all outlines together instead of starting anew in each. A solid fill needs no
    // rectangle, and the measuring is saved.
    if (fill && fill->lpFillData && fill->lpFillData->nType != FILL_SOLID) {
        deviceBounds = MapRectCorners(mapper, ListBounds(list, pen));
        fillRect = &deviceBounds;
    }
    void* pos = nullptr;
    list->GetFirst(&pos);
    tagMEGAPPLINE* outline = nullptr;
    while (pos && list->GetNext(&pos, &outline) == S_OK && outline) {
        tagFMEGAPPLINE* deviceOutline = nullptr;
        // An outline that cannot be mapped is passed over and the rest are still painted. Each
        // mapped outline comes from the mapper and goes back to it through FreeOutline after
        // painting.
        if (!mapper || FAILED(mapper->MapOutline(outline, &deviceOutline, nullptr, nullptr, 0)) || !deviceOutline)
            continue;
        kmf::DrawPainters().PaintShape(mapper, state.dc, deviceOutline, colors, fill, pen, fillRect, &device);
        mapper->FreeOutline(deviceOutline);
    }
}

// Picks the painter. The anti-aliasing method counts only for a 24-bit or 1-bit target image, at a
// quality above REDRAW_TRANSPARENCY and with the plain copy operation; everything else goes to
// PaintPlain. Rop is tested last, so the DC is asked only when the other conditions hold.
void CDrawContext::PaintChosen(IMorOutlineList* list, tagFillStylePack* fill, tagPenStylePack* pen)
{
    if ((state.flags & (DCFLAG_TARGET_24BIT | DCFLAG_TARGET_1BIT)) && Quality(*this) > REDRAW_TRANSPARENCY &&
        Rop() == R2_COPYPEN) {
        switch (AAMethod(*this)) {
        case 1: PaintPlain(list, fill, pen); break;
        case 2: PaintAntialiased(*this, list, fill, pen); break;
        default: break; // an unknown method paints nothing
        }
        return;
    }
    PaintPlain(list, fill, pen);
}

HRESULT CDrawContext::PaintOutlines(bool fill, bool stroke)
{
    int empty = 1;
    if (!current || FAILED(current->IsEmpty(&empty)) || empty) return S_FALSE;
    const DWORD mode = state.flags & DCFLAG_MODE_MASK;
    if (mode == DCFLAG_HAIRLINE) {
        // The pen is made at the first hairline paint and kept until the context is destroyed.
        if (!m_hairlinePen) m_hairlinePen = CreatePen(PS_SOLID, 1, 0xFF0000);
        // Pen and brush stay selected after the paint, so a run of objects on the same DC selects
        // them only once. When the DC changes, the previous one gets its objects back first.
        if (m_heldDc != state.dc) {
            PutBackHeldObjects();
            m_heldOldPen = SelectObject(state.dc, m_hairlinePen);
            m_heldOldBrush = SelectObject(state.dc, GetStockObject(NULL_BRUSH));
            m_heldDc = state.dc;
        }
        PaintPlain(current, nullptr, nullptr);
        return S_OK;
    }
    // Styled painting must start from the DC's own pen and brush, so hairline objects from an
    // earlier call are removed before anything else is done.
    PutBackHeldObjects();
    if (mode != 0) return E_FAIL;
    // A part that is not wanted, or whose id is -1, gets a null style table instead of a lookup.
    // The packs must outlive the paint call, as the pen's arrow views are closed when they go out
    // of scope.
    FillPack fillPack(fill && state.fillId != -1 ? styles : nullptr, state.fillId);
    PenPack penPack(stroke && state.penId != -1 ? styles : nullptr, state.penId);
    PaintChosen(current, fillPack.get(), penPack.get());
    return S_OK;
}

STDMETHODIMP CDrawContext::FillOutlines()
{
    return PaintOutlines(true, false);
}

STDMETHODIMP CDrawContext::StrokeOutlines()
{
    return PaintOutlines(false, true);
}

STDMETHODIMP CDrawContext::FillAndStrokeOutlines()
{
    return PaintOutlines(true, true);
}

namespace {

// Receives one finished step from the blend generator and paints it through PaintChosen, so steps
// follow the same choice of painter as ordinary outlines. The list would own what it is given, so
// it gets a copy of the generator's shape. The answer is 1 whether or not the step was painted.
int BlendStep(tagMEGAPPLINE* shape, tagFillStylePack* fill, tagPenStylePack* pen, void* user)
{
    auto* context = static_cast<CDrawContext*>(user);
    IMorOutlineList* list = nullptr;
    if (FAILED(outlineListCreate(&list)) || !list) return 1;
    if (tagMEGAPPLINE* copy = mtDuplicateMegaline(shape)) {
        if (FAILED(list->Add(copy)))
            Delete(copy);
        else
            context->PaintChosen(list, fill, pen);
    }
    list->Release();
    return 1;
}

} // namespace

// Blends from shapes[0] to shapes[2], with shapes[1] as an optional path between them; entry 0 of
// the pen and fill ids belongs to the start and entry 1 to the end. Each step comes back through
// BlendStep with this context as its user pointer. Outside the normal mode nothing is drawn and
// S_FALSE is returned.
STDMETHODIMP CDrawContext::DrawBlend(const tagMEGAPPLINE* const* shapes, int shapeCount, const LONG* penIds,
                                     const LONG* fillIds, int idCount, const void* ramp, int rampCount, float angle,
                                     int steps)
{
    if (!shapes || !penIds || !fillIds || shapeCount != 3 || idCount != 2) return E_INVALIDARG;
    if (!shapes[0] || !shapes[2]) return E_INVALIDARG; // a blend without a path goes straight
    PutBackHeldObjects();
    if ((state.flags & DCFLAG_MODE_MASK) != 0) return S_FALSE;
    FillPack startFill(styles, fillIds[0]), endFill(styles, fillIds[1]);
    PenPack startPen(styles, penIds[0]), endPen(styles, penIds[1]);
    // The generator works on its own copies: the caller's shapes are const.
    tagMEGAPPLINE* start = mtDuplicateMegaline(shapes[0]);
    tagMEGAPPLINE* along = shapes[1] ? mtDuplicateMegaline(shapes[1]) : nullptr;
    tagMEGAPPLINE* end = mtDuplicateMegaline(shapes[2]);
    // If a path was given but could not be copied, nothing is generated, since a straight blend
    // would be a different picture.
    if (start && end && (along || !shapes[1]))
        GenerateBlendSteps(start, end, along, startFill.get(), endFill.get(), startPen.get(), endPen.get(), steps,
                           angle, static_cast<const tagFILLSTOP*>(ramp), rampCount, &BlendStep, this);
    if (start) Delete(start);
    if (along) Delete(along);
    if (end) Delete(end);
    return S_OK;
}

STDMETHODIMP CDrawContext::Reserved37()
{
    return E_NOTIMPL;
}

STDMETHODIMP CDrawContext::Reserved38(void*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CDrawContext::EndDraw()
{
    // Each object's drawing ends here; the held objects stay for the next.
    // A path its object lent outlines to and left behind keeps copies.
    if (current && kmf::outlineListHasLent(current)) kmf::outlineListOwnLent(current);
    if (path && kmf::outlineListHasLent(path)) kmf::outlineListOwnLent(path);
    return S_OK;
}

} // namespace kmf::draw

KMF_CAPI void KmfDrawContextHoldRop(IMorDrawContext* context, BOOL hold)
{
    // The cast is valid only for this very class, so other implementations of the interface are
    // left alone.
    if (context && typeid(*context) == typeid(kmf::draw::CDrawContext))
        static_cast<kmf::draw::CDrawContext*>(context)->HoldRop(hold != FALSE);
}

KMF_CAPI HRESULT KmfLendOutline(IMorDrawContext* context, const tagMEGAPPLINE* outline)
{
    // The class is final: its exact type is the test, every object drawn.
    if (context && typeid(*context) == typeid(kmf::draw::CDrawContext))
        return static_cast<kmf::draw::CDrawContext*>(context)->AddLentMegaline(outline);
    // Another implementation cannot borrow an outline, so it gets it through the ordinary
    // AddMegaline.
    return context ? context->AddMegaline(outline) : E_INVALIDARG;
}

namespace kmf {

const KMFDRAWPAINTERS& DrawPainters()
{
    return kmf::draw::g_painters;
}

} // namespace kmf

void KmfInstallDrawPainters(const KMFDRAWPAINTERS* painters)
{
    // The defaults go in first, so null restores them, and a painter that the caller leaves out
    // falls back to its default instead of keeping an earlier replacement.
    kmf::draw::g_painters =
        KMFDRAWPAINTERS{sizeof(KMFDRAWPAINTERS), &kmf::draw::DefaultPaintShape, &kmf::draw::DefaultCreateFont};
    if (!painters) return;
    // A member is read only if the caller's cbSize covers it, which lets a caller pass a shorter
    // table. With 8-byte pointers and PaintShape at offset 8, a cbSize of 16 covers PaintShape but
    // not CreateFont.
    if (painters->cbSize >= offsetof(KMFDRAWPAINTERS, PaintShape) + sizeof(void*) && painters->PaintShape)
        kmf::draw::g_painters.PaintShape = painters->PaintShape;
    if (painters->cbSize >= offsetof(KMFDRAWPAINTERS, CreateFont) + sizeof(void*) && painters->CreateFont)
        kmf::draw::g_painters.CreateFont = painters->CreateFont;
}

HRESULT KmfCreateDrawContext(IMorDrawContext** out, DWORD flags, HDC dc, IMorMapper* mapper, IUnknown* document,
                             RECT* clip, tagDEVICETYPE* deviceType, short targetImage, short secondImage,
                             DWORD reserved)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* context = new (std::nothrow) kmf::draw::CDrawContext();
    if (!context) return E_OUTOFMEMORY;
    // This reference keeps the object alive during Init and QueryInterface. Releasing it
    // afterwards leaves the caller's reference as the only one from here, or destroys the context
    // if the interface was refused.
    context->AddRef();
    context->Init(flags, dc, mapper, document, clip, deviceType, targetImage, secondImage, reserved);
    const HRESULT hr = context->QueryInterface(IID_IMorDrawContext, reinterpret_cast<void**>(out));
    context->Release();
    return hr;
}
