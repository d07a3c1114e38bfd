// The page renderer: one page, outside any view, into a DC, bitmaps or either metafile,
// paper and frame first, then the layers and the printer marks.
#include "kmf/render/page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

#include "kmf/document/doc_page.h"
#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/internal/render/held_rop.h"
#include "kmf/render/device.h"
#include "kmf/render/gdi_helpers.h"
#include "kmf/render/grid.h"
#include "kmf/render/mapper.h"
#include "kmf/runtime/color.h"
#include "win/metafile.h"
#include "win/user.h"

namespace {

// The longer side of a metafile frame in logical units. Windows metafile records hold coordinates
// as signed 16-bit numbers, so the side has to stay below 32767.
constexpr LONG kMetafileSide = 32000;
// Upper limit for the page frame's mapped edges. The shadow adds up to 6 to an edge, so the
// largest coordinate drawn is 32006, still within signed 16 bits.
constexpr LONG kFrameClamp = 32000;

// Clearing the caller's pointer makes a second call harmless, which lets the cleanup code run on
// pointers that were never filled.
template <class T>
void ReleaseOf(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// Swaps each reversed pair of edges and leaves the size as it is. A rectangle with equal edges
// stays that way, so callers still have to deal with zero width or height.
RECT Normalised(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

bool IsZero(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// An all-zero rectangle stands for "nothing merged yet" and is replaced instead of widened.
// Merging {100,200,300,400} into it gives exactly that rectangle; a plain union would have dragged
// in the origin and given {0,0,300,400}. Both rectangles must be normalised, since the edges are
// compared pairwise.
void Merge(RECT* into, const RECT& r)
{
    if (IsZero(*into)) {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

// The kind sits in the low byte of dwType. Comparing the whole value would fail as soon as a
// higher bit is set.
DWORD Kind(const tagDEVICETYPE* t)
{
    return t->dwType & 0xFFu;
}

// Null stands for a missing list, a negative index or an index without a node. The sign has to be
// tested before the cast, which would turn -1 into 4294967295.
CDocPage* PageAt(CStdServer* pages, int index)
{
    if (!pages || index < 0) return nullptr;
    CStdNode* node = pages->GetNode(static_cast<unsigned>(index));
    return node ? static_cast<CDocPage*>(node->m_pData) : nullptr;
}

// The two tests are independent. PAGEWALK_ALL_LAYERS lifts the need for the printable flag but not
// the visibility test, so together with PAGEWALK_VISIBLE it takes a visible layer that is not
// printable and still skips a hidden one.
bool LayerTaken(const CDocLayer* layer, DWORD walk)
{
    const DWORD f = layer->GetFlags();
    if (!(walk & PAGEWALK_ALL_LAYERS) && !(f & DOCLAYER_PRINTABLE)) return false;
    if ((walk & PAGEWALK_VISIBLE) && !(f & DOCLAYER_VISIBLE)) return false;
    return true;
}

// The layers of a page and of its master page in drawing order: master and
// page layers alternate, and the master layers beyond the page's count
// follow, as a view draws them. Stops when fn returns false.
bool ForEachLayer(CStdServer* pages, int page, DWORD walk, const std::function<bool(CDocLayer*)>& fn)
{
    // False means that the page does not exist. A walk that fn cut short still returns true, so a
    // caller that needs to know must keep its own flag.
    CDocPage* own = PageAt(pages, page);
    if (!own) return false;
    // Page 0 is the master page. When it is itself the page being walked it gets no master, or its
    // layers would be visited twice.
    CDocPage* master = (page != 0 && !(walk & PAGEWALK_NO_MASTER)) ? PageAt(pages, 0) : nullptr;
    CStdServer* ownLayers = own->GetLayerServer();
    CStdServer* masterLayers = master ? master->GetLayerServer() : nullptr;
    // Both lists stay read-locked while fn runs. There is no return between here and the
    // unlocking, so stopping early goes through the flag below.
    if (ownLayers) ownLayers->LockForRead();
    if (masterLayers) masterLayers->LockForRead();
    CStdNode* p = ownLayers ? ownLayers->GetFirst() : nullptr;
    CStdNode* m = masterLayers ? masterLayers->GetFirst() : nullptr;
    bool go = true;
    // A layer that the walk flags reject leaves the flag alone, so the walk goes on to the next
    // one.
    auto visit = [&](CStdNode* node) {
        auto* layer = static_cast<CDocLayer*>(node->m_pData);
        if (go && layer && LayerTaken(layer, walk)) go = fn(layer);
    };
    // With master layers M1, M2, M3 and one page layer P1 the order is M1, P1, M2, M3. If the page
    // has more layers than the master, its remaining ones follow in the same way.
    while (go && (p || m)) {
        if (m) {
            visit(m);
            m = masterLayers->GetNext(m);
        }
        // The flag is tested again because the master layer just visited may have ended the walk.
        if (p && go) {
            visit(p);
            p = ownLayers->GetNext(p);
        }
    }
    if (masterLayers) masterLayers->Unlock();
    if (ownLayers) ownLayers->Unlock();
    return true;
}

// The drawable objects of a layer: top level and, with walk flag 1,
// selected. Stops when fn returns false.
template <class Fn>
void ForEachObject(CDocLayer* layer, DWORD walk, const Fn& fn)
{
    CStdServer* objects = layer->GetObjectServer();
    if (!objects) return;
    objects->LockForRead();
    for (CStdNode* node = objects->GetFirst(); node; node = objects->GetNext(node)) {
        auto* object = static_cast<CAbsObject*>(node->m_pData);
        // An object with a group link is a member of a group and is passed over here, so fn gets
        // the top-level object instead of its parts.
        if (!object || object->GetGroupLink()) continue;
        if ((walk & PAGEWALK_SELECTED) && !object->GetSelection()) continue;
        // Leaves the loop rather than the function, because the object list still has to be
        // unlocked.
        if (!fn(object)) break;
    }
    objects->Unlock();
}

// The document object's identity, without a reference of its own: the
// renderer's caller holds the document for the whole render.
IUnknown* DocumentUnknown(CKWDoc* document)
{
    return document ? document->GetDocumentObject() : nullptr;
}

// The result carries a reference from QueryInterface that the caller must release, unlike the
// pointer from DocumentUnknown. It is null without a document or when the interface is not
// supported.
IMorDocument* DocumentInterface(CKWDoc* document)
{
    IUnknown* unknown = DocumentUnknown(document);
    IMorDocument* out = nullptr;
    if (unknown) unknown->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&out));
    return out;
}

// Accepts a null document, so the result of DocumentInterface can be passed in unchecked. The
// callers here release the table themselves.
IMorStyleTable* StylesOf(IMorDocument* document)
{
    IMorStyleTable* styles = nullptr;
    if (document) document->GetStyleTable(&styles);
    return styles;
}

// Right and bottom belong to the filled area, hence the added 1: {0,0,99,49} fills 100 by 50
// pixels. The fill starts at left and top, so these should be the smaller edges.
void SolidFill(HDC dc, COLORREF colour, const RECT& r)
{
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, r.left, r.top, std::abs(r.right - r.left) + 1, std::abs(r.bottom - r.top) + 1, PATCOPY);
    // The brush must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(brush);
}

// Copies the object's bounds from the composition bitmap onto the target.
void CopyFromComposition(tagPAGEDRAWSET* set, CAbsObject* object)
{
    // GDI may still hold batched drawing calls. The pixels are read straight from the image's
    // memory below, so the batch has to be carried out first.
    GdiFlush();
    RECT bounds{};
    object->GetBounds(set->pStyles, &bounds, 2);
    IMorMapper* targetMapper = nullptr;
    IMorMapper* imageMapper = nullptr;
    // Both mappers come with a reference and are released at the end, whether or not something was
    // copied.
    set->pTarget->GetMapper(&targetMapper);
    set->pComposition->GetMapper(&imageMapper);
    HDC targetDC = nullptr;
    int image = 0;
    set->pTarget->GetTarget(&targetDC, nullptr, nullptr, nullptr);
    set->pComposition->GetTarget(nullptr, &image, nullptr, nullptr);
    if (targetMapper && imageMapper && targetDC && image) {
        RECT t{}, b{};
        targetMapper->MapRects(&bounds, &t, 1, nullptr, nullptr, 0);
        imageMapper->MapRects(&bounds, &b, 1, nullptr, nullptr, 0);
        t = Normalised(t);
        b = Normalised(b);
        // Both mappings differ by the image's offset only: the source is
        // kept inside the image and the destination follows it.
        const LONG imageWidth = set->rcComposition.right - set->rcComposition.left + 1;
        const LONG imageHeight = set->rcComposition.bottom - set->rcComposition.top + 1;
        // Distance from image coordinates to target coordinates. If the composed area starts at
        // device column 50, an object at image column 10 maps to target column 60 and dx is 50.
        const LONG dx = t.left - b.left, dy = t.top - b.top;
        // Edges are inclusive. In an image 200 pixels wide, an object from -10 to 250 is cut to 0
        // to 199. An object wholly outside ends up with right below left or bottom below top and
        // is not copied.
        RECT s{std::max<LONG>(b.left, 0), std::max<LONG>(b.top, 0), std::min<LONG>(b.right, imageWidth - 1),
               std::min<LONG>(b.bottom, imageHeight - 1)};
        const auto bits = KBLGetBits(static_cast<short>(image));
        BITMAPINFO* info = KBLGetBitmapInfoHeader(static_cast<short>(image));
        if (s.right >= s.left && s.bottom >= s.top && bits && info) {
            const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
            // The source row is counted from the bottom of the image, as in a bottom-up DIB. For
            // an image 100 rows high and an object in rows 10 to 29, h is 20 and the source starts
            // at 100 - 10 - 20 = 70. Both sizes are the same, so nothing is scaled.
            StretchDIBits(targetDC, s.left + dx, s.top + dy, w, h, s.left, imageHeight - s.top - h, w, h, bits, info,
                          DIB_RGB_COLORS, SRCCOPY);
        }
    }
    ReleaseOf(targetMapper);
    ReleaseOf(imageMapper);
}

// The walk's contexts, which nothing but the objects draws into while it
// lasts, read their raster operations once rather than once an object.
void HoldRops(tagPAGEDRAWSET* set, bool hold)
{
    // Callers must pair a hold with a release: walkPageLayers sets it before the first object and
    // lifts it after the last.
    for (IMorDrawContext* context : {set->pTarget, set->pComposition, set->pMask})
        KmfDrawContextHoldRop(context, hold ? TRUE : FALSE);
}

// One object with the set: into the mask, into the composition bitmap (the
// objects that need composition reach the target from there), else onto
// the target; then the progress callback. Always 0.
long drawPageObject(tagPAGEDRAWSET* set, CAbsObject* object, KmfPageProgressProc progress, void* context)
{
    if (set->pMask) object->Draw(set->pMask);
    if (!set->pComposition) {
        if (set->pTarget) object->Draw(set->pTarget);
    } else {
        // With a composition bitmap present, even objects that can go straight to the target are
        // drawn into it. A later object copied from there brings its background along, and that
        // background must contain what lies beneath it.
        object->Draw(set->pComposition);
        // The direct way is taken when the object needs no raster output and the page is not
        // anti-aliased. When anti-aliasing, each object reaches the target as a copy of its
        // bounds.
        if (!object->NeedsRasterOutput(nullptr, set->pStyles) && !set->bAntiAlias) {
            if (set->pTarget) object->Draw(set->pTarget);
        } else if (set->pTarget) {
            CopyFromComposition(set, object);
        }
    }
    if (progress) {
        progress(context);
        // The caller's step may have drawn into the walk's device contexts.
        HoldRops(set, true);
    }
    return 0;
}

// Copes with a set that was filled in part, since each member is tested first. renderPage selects
// the composition bitmap out of its memory DC before calling this, because GDI does not delete a
// bitmap that is still selected.
void TearDown(tagPAGEDRAWSET* set)
{
    if (set->nCompositionImage) KBLDeleteImage(set->nCompositionImage);
    set->nCompositionImage = 0;
    ReleaseOf(set->pMask);
    ReleaseOf(set->pComposition);
    ReleaseOf(set->pTarget);
    ReleaseOf(set->pStyles);
    ReleaseOf(set->pDocument);
}

// On failure the caller's grid is left untouched and false is returned, so no grid is drawn from
// unread values.
bool ReadGrid(CKWDoc* document, tagGRIDDATA* grid)
{
    IMorDocument* d = DocumentInterface(document);
    IMorVirtualLayers* layers = nullptr;
    bool ok = false;
    if (d && SUCCEEDED(d->GetVirtualLayers(&layers)) && layers) {
        tagDOCUMENTSETTINGS settings{};
        // The size has to be filled in before the call, as it tells the callee which structure it
        // was given.
        settings.cbSize = sizeof settings;
        ok = SUCCEEDED(layers->GetSettings(&settings));
        if (ok) *grid = *GridDataOf(&settings);
    }
    ReleaseOf(layers);
    ReleaseOf(d);
    return ok;
}

} // namespace

// ---- helpers -------------------------------------------------------------------------------------------------------

CMapper* makeDocumentMapper(CKWDoc* document, const RECT* client, const RECT* documentRect)
{
    // The units and client come first, then the page and its origin, and the zoom last, so that
    // the zoom works on a mapper that is set up. Without a document rectangle there is no zoom.
    // The caller releases the mapper; null means no document or no memory.
    if (!document) return nullptr;
    auto* mapper = new (std::nothrow) CMapper();
    if (!mapper) return nullptr;
    mapper->OInit(&document->GetSheetUnit(), document->GetUserUnit(), client);
    mapper->SetPage(&document->GetPageRect());
    POINT origin = document->GetOrigin();
    mapper->SetOrigin(&origin);
    if (documentRect) mapper->ZoomRect(documentRect, 0);
    return mapper;
}

// A null colour means white here. Callers that want no fill at all without a paper colour must
// test for it themselves, as renderPage does for its target.
void fillRectWithColor(HDC dc, CColor* colour, const RECT* rect)
{
    if (!dc || !rect) return;
    SolidFill(dc, colour ? colour->GetRGB(1) : RGB(255, 255, 255), *rect);
}

// Works in two ways. Without out it is a plain yes or no and stops at the first object that needs
// raster output. With out it goes through the whole page and joins the bounds of such objects,
// leaving an all-zero rectangle if there are none. A missing page counts as nothing found.
int findCompositeObjects(IMorStyleTable* styles, CStdServer* pages, int page, DWORD walk, RECT* out)
{
    int found = 0;
    if (out) *out = RECT{};
    ForEachLayer(pages, page, walk, [&](CDocLayer* layer) {
        ForEachObject(layer, walk, [&](CAbsObject* object) {
            if (!object->NeedsRasterOutput(nullptr, styles)) return true;
            found = 1;
            if (!out) return false;
            RECT r{};
            object->GetBounds(styles, &r, 2);
            Merge(out, Normalised(r));
            return true;
        });
        // Ending the object loop does not end the layer loop, so the answer is repeated here for
        // the layers.
        return !found || out != nullptr;
    });
    return found;
}

// Opaque means that no object taken by the walk needs raster output. A missing document or page
// also gives 1.
int pageIsOpaque(CKWDoc* document, int page, DWORD walk)
{
    if (!document) return 1;
    IMorDocument* d = DocumentInterface(document);
    IMorStyleTable* styles = StylesOf(d);
    const int composite = findCompositeObjects(styles, document->GetPageServer(), page, walk, nullptr);
    ReleaseOf(styles);
    ReleaseOf(d);
    return composite ? 0 : 1;
}

long walkPageLayers(CStdServer* pages, int page, tagPAGEDRAWSET* set, DWORD walk, KmfPageProgressProc progress,
                    void* context)
{
    if (!set) return E_INVALIDARG;
    // A negative result of an object ends the walk.
    bool go = true;
    HoldRops(set, true);
    const bool found = ForEachLayer(pages, page, walk, [&](CDocLayer* layer) {
        ForEachObject(layer, walk, [&](CAbsObject* object) {
            go = drawPageObject(set, object, progress, context) >= 0;
            return go;
        });
        return go;
    });
    // The hold ends with the walk, because the printer marks and other code may use the same
    // device contexts afterwards.
    HoldRops(set, false);
    // Failure is reported for a missing page; a walk that ended early still gives 0.
    return found ? 0 : E_INVALIDARG;
}

void drawPageFrame(HDC dc, IMorMapper* mapper, const tagDEVICETYPE* deviceType, DWORD flags, CKWDoc* document,
                   const RECT* client, const RECT* page, const RECT* desk)
{
    if (!dc || !mapper || !deviceType || !client || !page) return;
    const bool screen = Kind(deviceType) == DEVKIND_SCREEN;
    RECT gridArea{};
    // Maps the client area back into document coordinates, which is how drawGridLines gets the
    // part of the grid to cover.
    mapper->MapRects(client, &gridArea, 1, nullptr, nullptr, MAPF_INVERSE);
    gridArea = Normalised(gridArea);
    // Kept as a lambda because its place in the order differs: after the paper and before the
    // outline when there is a frame, otherwise straight onto the background. The settings are not
    // read unless the device is a screen and the flag is set.
    auto gridLines = [&] {
        tagGRIDDATA grid{};
        if (screen && (flags & DRAWSTATE_GRID_LINES) && ReadGrid(document, &grid))
            drawGridLines(&grid, dc, mapper, &gridArea);
    };
    if (screen) FillClipBox(dc, RGB(255, 255, 255), client);
    if (flags & DRAWSTATE_FRAME) {
        RECT r{};
        mapper->MapRects(page, &r, 1, nullptr, nullptr, 0);
        r = Normalised(r);
        // Limits the edges from above. At a high zoom a right edge of 50000 becomes 32000, which
        // keeps it drawable with 16-bit coordinates.
        r.left = std::min(r.left, kFrameClamp);
        r.top = std::min(r.top, kFrameClamp);
        r.right = std::min(r.right, kFrameClamp);
        r.bottom = std::min(r.bottom, kFrameClamp);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
        // The page's shadow, shifted 5 pixels down and to the right. With a null pen Rectangle
        // covers one pixel less at the right and bottom, so for r.right = 99 this strip fills
        // columns 100 to 103.
        Rectangle(dc, r.right + 1, r.top + 5, r.right + 6, r.bottom + 2);
        Rectangle(dc, r.left + 5, r.bottom + 1, r.right + 6, r.bottom + 6);
        COLORREF paper = RGB(255, 255, 255);
        if (document)
            if (tagCOLORDATALITE* lite = document->GetPaperColor()) {
                CColor c(lite);
                paper = c.GetRGB(static_cast<int>(deviceType->dwReserved));
            }
        HBRUSH brush = CreateSolidBrush(paper);
        // FillRect leaves out the right and bottom edge, while r includes them, so 1 is added.
        const RECT sheet{r.left, r.top, r.right + 1, r.bottom + 1};
        FillRect(dc, &sheet, brush);
        DeleteObject(brush);
        gridLines();
        // The outline is drawn last and with a null brush, so it lies over the grid's ends and
        // does not wipe out paper and grid.
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    } else {
        gridLines();
    }
    // Paints the client area outside the desk. renderPage passes no desk, so this part serves
    // other callers.
    if (screen && desk) {
        RECT d{};
        mapper->MapRects(desk, &d, 1, nullptr, nullptr, 0);
        d = Normalised(d);
        const RECT c = Normalised(*client);
        HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0xFF, 0xC0));
        // Each strip reaches one pixel onto the desk's edge, where the outline below covers it.
        // With a client of 0 to 199 and a desk of 50 to 149, the left strip fills columns 0 to 50,
        // the right one 149 to 199, and the outline runs along columns 50 and 149.
        const RECT strips[4] = {{c.left, c.top, d.left + 1, c.bottom + 1},
                                {d.right, c.top, c.right + 1, c.bottom + 1},
                                {c.left, c.top, c.right + 1, d.top + 1},
                                {c.left, d.bottom, c.right + 1, c.bottom + 1}};
        // A strip is empty when the desk reaches past the client on that side.
        for (const RECT& s : strips)
            if (s.right > s.left && s.bottom > s.top) FillRect(dc, &s, brush);
        DeleteObject(brush);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, d.left, d.top, d.right + 1, d.bottom + 1);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
    }
}

// ---- renderPage ----------------------------------------------------------------------------------------------------

long renderPage(CKWDoc* document, CColor* paper, const tagDOCPAGEINFO* info, CMapper* mapper, HBITMAP colour, HDC dc,
                HBITMAP mask, HDC maskDC, int page, const RECT* clip, HRGN, tagDEVICETYPE* deviceType, DWORD flags,
                DWORD walk, int reducedResolution, const tagTRANSFORMMATRIX2D* matrix, KmfPageProgressProc progress,
                void* context)
{
    if (!document || !mapper || !deviceType) return E_INVALIDARG;
    // The quality is lowered for printers and metafiles before the reduced
    // resolution is judged, so a print asked at quality 6 with a reduced
    // resolution goes out at 5 instead of failing.
    const DWORD kind = Kind(deviceType);
    // Writes into the caller's structure, so the caller sees the lowered quality afterwards.
    if (deviceType->dwQuality == REDRAW_ANTIALIAS && (kind == 3 || kind == 4 || kind == 5 || kind == 6))
        deviceType->dwQuality = REDRAW_TRANSPARENCY;
    // Has to follow the step above: kinds 4 and 5 asked for anti-aliasing drop two steps, to
    // REDRAW_FULL, while kinds 3 and 6 stay at REDRAW_TRANSPARENCY.
    if (deviceType->dwQuality == REDRAW_TRANSPARENCY && (kind == 4 || kind == 5)) deviceType->dwQuality = REDRAW_FULL;
    if (reducedResolution != 0 && deviceType->dwQuality == REDRAW_ANTIALIAS) return E_INVALIDARG;
    if (deviceType->dwQuality == REDRAW_ANTIALIAS) deviceType->dwReserved2 = 0x20004;
    // Goes out before the paper, frame and objects are drawn into the printer's DC.
    if (kind == DEVKIND_PRINTER && dc) WritePostScriptHeader(dc);

    // The caller's bitmaps are attached to image numbers for the length of the render and detached
    // at the end, unlike the composition image, which is created and deleted here.
    const short colourImage = colour ? KBLCreateImageAttach(colour) : 0;
    const short maskImage = mask ? KBLCreateImageAttach(mask) : 0;

    // Zeroed, so that the members no branch below fills stay null and TearDown can run whatever
    // happened.
    tagPAGEDRAWSET set{};
    set.bAntiAlias = deviceType->dwQuality == REDRAW_ANTIALIAS ? 1 : 0;
    set.pDocument = DocumentInterface(document);
    set.pStyles = StylesOf(set.pDocument);
    IUnknown* unknown = DocumentUnknown(document);
    IMorMapper* mi = mapper->GetMapperObject();
    // Applied before any draw context is made from this mapper. The composition mapper gets the
    // same matrix further down; without that the two mappings would differ by more than an offset
    // and CopyFromComposition would copy to the wrong place.
    if (matrix && mi) mi->ApplyMatrix(matrix, nullptr, nullptr, nullptr, 1.0f);
    RECT client{};
    mapper->GetClient(&client);
    const RECT pageRect = document->GetPageRect();
    RECT clipRect{};
    RECT* clipArg = nullptr;
    if (clip) {
        clipRect = *clip;
        clipArg = &clipRect;
    }

    HDC memoryDC = nullptr;
    HGDIOBJ oldMemoryBitmap = nullptr;
    IMorMapper* imageMapper = nullptr;
    long result = S_OK;
    // Above REDRAW_FULL objects may need pixels to blend with, either from the caller's bitmap or
    // from a composition bitmap made here.
    const bool quality = deviceType->dwQuality > REDRAW_FULL;

    if (dc) {
        // The target already is an image whose pixels can be reached, so the context draws into it
        // directly and no composition bitmap is needed.
        if (quality && colourImage) {
            if (FAILED(KmfCreateDrawContext(&set.pTarget, 0, dc, mi, unknown, clipArg, deviceType, colourImage, 0, 0)))
                set.pTarget = nullptr;
            if (paper) fillRectWithColor(dc, paper, &client);
        } else if (quality) {
            RECT area{};
            bool compose = false;
            if (set.bAntiAlias) {
                // Anti-aliasing composes the whole view; otherwise the bitmap covers just the
                // joined bounds of the objects that need it, which keeps it small.
                mapper->GetView(&area);
                compose = true;
            } else {
                compose = findCompositeObjects(set.pStyles, document->GetPageServer(), page, walk, &area) != 0;
            }
            if (compose) {
                area = Normalised(area);
                if (clip) {
                    const RECT c = Normalised(*clip);
                    // Intersection with the clip, in document coordinates as before the mapping:
                    // an area from 400 to 1000 remains of 0 to 1000 and a clip of 400 to 2000. If
                    // nothing remains, the page is drawn straight to the target.
                    area = {std::max(area.left, c.left), std::max(area.top, c.top), std::min(area.right, c.right),
                            std::min(area.bottom, c.bottom)};
                    if (area.right < area.left || area.bottom < area.top) compose = false;
                }
            }
            if (compose) {
                RECT device = area;
                mapper->DBtoVW(&device);
                device = Normalised(device);
                // Device coordinates with inclusive edges, which is why 1 is added for the image
                // size here and again in CopyFromComposition.
                set.rcComposition = device;
                set.nCompositionImage =
                    KBLCreateImage(device.right - device.left + 1, device.bottom - device.top + 1, 24);
                memoryDC = set.nCompositionImage ? CreateCompatibleDC(nullptr) : nullptr;
                imageMapper = memoryDC ? mapper->CreateMapperObject(0, 0) : nullptr;
                // Any of the three failing stops the render before something is drawn. There is no
                // return, so the cleanup at the end still frees the ones that were made.
                if (!set.nCompositionImage || !memoryDC || !imageMapper) {
                    result = E_OUTOFMEMORY;
                } else {
                    oldMemoryBitmap = SelectObject(memoryDC, KBLGetBitmap(set.nCompositionImage));
                    const RECT whole{0, 0, device.right - device.left, device.bottom - device.top};
                    // Unlike the target, the composition bitmap is filled even without a paper
                    // colour, then with white, because objects are blended against it.
                    fillRectWithColor(memoryDC, paper, &whole);
                    if (matrix) imageMapper->ApplyMatrix(matrix, nullptr, nullptr, nullptr, 1.0f);
                    // In device space, after the mapping: the area's corner
                    // lands on the image's origin.
                    tagTRANSFORMMATRIX2D offset, inverse;
                    // For an area that starts at device position (50, 80) the offset is (-50,
                    // -80), so that pixel becomes (0, 0) of the image.
                    mtMakeOffsetMatrix(&offset, &inverse, -device.left, -device.top);
                    imageMapper->ApplyMatrix(nullptr, &offset, nullptr, nullptr, 1.0f);
                    if (FAILED(KmfCreateDrawContext(&set.pComposition, 0, memoryDC, imageMapper, unknown, clipArg,
                                                    deviceType, set.nCompositionImage, 0, 0)))
                        set.pComposition = nullptr;
                }
            }
        }
        // Reached by the plain quality levels, by pages with or without composition, and as a
        // second try without the image number when the context on the caller's bitmap could not be
        // made.
        if (SUCCEEDED(result) && !set.pTarget) {
            if (FAILED(KmfCreateDrawContext(&set.pTarget, 0, dc, mi, unknown, clipArg, deviceType, 0, 0, 0)))
                set.pTarget = nullptr;
            if (paper) fillRectWithColor(dc, paper, &client);
        }
    }
    if (SUCCEEDED(result) && maskDC) {
        if (SUCCEEDED(KmfCreateDrawContext(&set.pMask, 0, maskDC, mi, unknown, clipArg, deviceType, maskImage, 0, 0)) &&
            set.pMask) {
            // The mask starts out black and the contexts's colours are replaced by white, so what
            // the objects draw shows up white on black. It does not depend on dc: a render with
            // the mask alone leaves the target null.
            SolidFill(maskDC, RGB(0, 0, 0), client);
            IMorColorTransform* transform = nullptr;
            if (SUCCEEDED(set.pMask->GetColorTransform(&transform)) && transform) {
                const tagCOLORDATALITE white{COLORTYPE_RGB, RGB(255, 255, 255), nullptr};
                transform->SetReplaceColor(TRUE, &white);
                transform->Release();
            }
        } else {
            set.pMask = nullptr;
        }
    }
    if (SUCCEEDED(result)) {
        // Paper and frame go below the objects, the printer marks above them. The marks do not
        // depend on the result of the walk.
        if (dc) drawPageFrame(dc, mi, deviceType, flags, document, &client, &pageRect, nullptr);
        result = walkPageLayers(document->GetPageServer(), page, &set, walk, progress, context);
        if (dc) drawPrinterMarks(dc, mi, deviceType, flags, &pageRect, info);
    }

    // Finishes batched drawing before the images are detached and the caller looks at its bitmaps.
    GdiFlush();
    if (memoryDC) {
        // The order matters: the bitmap leaves the DC, the DC is deleted, and TearDown then
        // deletes the image.
        SelectObject(memoryDC, oldMemoryBitmap);
        DeleteDC(memoryDC);
    }
    if (colourImage) KBLDeleteImageDetach(colourImage);
    if (maskImage) KBLDeleteImageDetach(maskImage);
    TearDown(&set);
    ReleaseOf(imageMapper);
    return result;
}

// ---- the entries ---------------------------------------------------------------------------------------------------

long renderDocument(CKWDoc* document, CColor* paper, HBITMAP colour, HDC dc, HBITMAP mask, HDC maskDC,
                    const RECT* client, int page, const RECT* documentRect, const RECT* clip, HRGN region,
                    tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                    const tagTRANSFORMMATRIX2D* matrix, KmfPageProgressProc progress, void* context)
{
    if (!document) return E_INVALIDARG;
    RECT source{};
    if (documentRect) source = Normalised(*documentRect);
    RECT clipRect{};
    // The caller's clip wins; otherwise the sheet rectangle of the document's own mapper limits
    // the drawing.
    if (clip)
        clipRect = *clip;
    else if (CMapper* main = document->GetMapper())
        main->GetSheetRect(&clipRect);
    clipRect = Normalised(clipRect);
    // Without a clip of the caller's or a sheet, nothing clips: mapped, the
    // empty sheet rectangle would become a clip of one device pixel that the
    // anti-aliased painter honours, and it would paint nothing.
    const bool clipped = clip || (clipRect.right > clipRect.left && clipRect.bottom > clipRect.top);
    // A mapper of its own for each render, so the zoom and the matrix do not change the one the
    // document's view works with.
    CMapper* mapper = makeDocumentMapper(document, client, documentRect ? &source : nullptr);
    if (!mapper) return E_OUTOFMEMORY;
    const long result =
        renderPage(document, paper, nullptr, mapper, colour, dc, mask, maskDC, page, clipped ? &clipRect : nullptr,
                   region, deviceType, flags, walk, reducedResolution, matrix, progress, context);
    mapper->Release();
    return result;
}

long renderDocumentToDC(CKWDoc* document, CColor* paper, HDC dc, HDC maskDC, const RECT* client, int page,
                        const RECT* documentRect, const RECT* clip, HRGN region, tagDEVICETYPE* deviceType, DWORD flags,
                        DWORD walk, int reducedResolution, KmfPageProgressProc progress, void* context)
{
    // With no bitmap passed, the higher quality levels take the composition branch of renderPage,
    // since the pixels of a bare DC cannot be blended with directly.
    return renderDocument(document, paper, nullptr, dc, nullptr, maskDC, client, page, documentRect, clip, region,
                          deviceType, flags, walk, reducedResolution, nullptr, progress, context);
}

long renderDocumentToBitmapsEx(CKWDoc* document, CColor* paper, HBITMAP colour, HBITMAP mask, const RECT* client,
                               int page, const RECT* documentRect, const RECT* clip, HRGN region,
                               tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                               const tagTRANSFORMMATRIX2D* matrix, KmfPageProgressProc progress, void* context)
{
    // Either bitmap may be null; its DC then stays null and renderPage leaves out that output.
    HDC colourDC = nullptr, maskDC = nullptr;
    HGDIOBJ oldColour = nullptr, oldMask = nullptr;
    if (colour) {
        colourDC = CreateCompatibleDC(nullptr);
        if (!colourDC) return E_OUTOFMEMORY;
        oldColour = SelectObject(colourDC, colour);
    }
    long result = S_OK;
    if (mask) {
        maskDC = CreateCompatibleDC(nullptr);
        if (!maskDC)
            result = E_OUTOFMEMORY;
        else
            oldMask = SelectObject(maskDC, mask);
    }
    // Bitmap and DC are handed over together: GDI draws through the DC, while the draw context can
    // reach the pixels through the attached image.
    if (SUCCEEDED(result))
        result = renderDocument(document, paper, colour, colourDC, mask, maskDC, client, page, documentRect, clip,
                                region, deviceType, flags, walk, reducedResolution, matrix, progress, context);
    if (colourDC) {
        // Putting the old bitmap back frees the caller's one, which can be selected into one DC at
        // a time.
        SelectObject(colourDC, oldColour);
        DeleteDC(colourDC);
    }
    if (maskDC) {
        SelectObject(maskDC, oldMask);
        DeleteDC(maskDC);
    }
    return result;
}

long renderDocumentToBitmaps(CKWDoc* document, CColor* paper, HBITMAP colour, HBITMAP mask, const RECT* client,
                             int page, const RECT* documentRect, const RECT* clip, HRGN region,
                             tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                             KmfPageProgressProc progress, void* context)
{
    return renderDocumentToBitmapsEx(document, paper, colour, mask, client, page, documentRect, clip, region,
                                     deviceType, flags, walk, reducedResolution, nullptr, progress, context);
}

// Scales the rectangle so that its longer side becomes 32000 and insets the client by about one
// percent on each side. For 20000 by 10000 units s is min(1.6, 3.2) = 1.6, the frame 32000 by
// 16000, the margins 320 and 160, and the client {320, 160, 31679, 15839}. A null rectangle gives
// a square frame.
tagMETAFILEFRAME metafileFrameOf(const RECT* documentRect)
{
    // A zero side (the bounds of a horizontal or vertical line) counts as
    // one unit instead of dividing by zero.
    const RECT r = documentRect ? Normalised(*documentRect) : RECT{};
    const double width = std::max<LONG>(r.right - r.left, 1);
    const double height = std::max<LONG>(r.bottom - r.top, 1);
    const double s = std::min(kMetafileSide / width, kMetafileSide / height);
    tagMETAFILEFRAME f{};
    // Very long shapes would round to nothing: 1000000 by 1 gives a height of 0.032, which is
    // raised to 1 so that the window extent is not zero.
    f.nWidth = std::max<LONG>(static_cast<LONG>(std::lround(width * s)), 1);
    f.nHeight = std::max<LONG>(static_cast<LONG>(std::lround(height * s)), 1);
    const LONG mx = static_cast<LONG>(std::lround((f.nWidth - 1) / 100.0));
    const LONG my = static_cast<LONG>(std::lround((f.nHeight - 1) / 100.0));
    f.rcClient = {mx, my, f.nWidth - 1 - mx, f.nHeight - 1 - my};
    return f;
}

namespace {

// The window of a metafile's picture. The mapper draws at no more than one
// logical unit per database unit, so a drawing smaller than the client in
// database units comes out smaller than the client, somewhere inside it, and
// the picture would show it that much smaller than itself. The window then
// shrinks by as much about what the drawing covers, so that the drawing
// fills the client as a larger one does: the same margin, the same
// proportions of the picture.
struct MetafileWindow {
    // In the logical units the mapper draws in, so it can be handed to SetWindowOrgEx unchanged.
    POINT origin;
    SIZE extent;
};

MetafileWindow metafileWindowOf(CKWDoc* document, const tagMETAFILEFRAME& f, const RECT& documentRect)
{
    // The whole frame from (0, 0), which is also the answer when the drawing is large enough or
    // cannot be measured.
    MetafileWindow window{{0, 0}, {f.nWidth, f.nHeight}};
    const RECT source = Normalised(documentRect);
    const LONG cw = f.rcClient.right - f.rcClient.left, ch = f.rcClient.bottom - f.rcClient.top;
    if (source.right - source.left >= cw && source.bottom - source.top >= ch) return window;
    // Built with the same client and rectangle that renderDocument will use, so the place measured
    // here is where the drawing will really land.
    CMapper* mapper = makeDocumentMapper(document, &f.rcClient, &source);
    if (!mapper) return window;
    RECT drawn = source;
    mapper->DBtoVW(&drawn);
    mapper->Release();
    drawn = Normalised(drawn);
    const double dw = drawn.right - drawn.left, dh = drawn.bottom - drawn.top;
    // The drawing's scale over the one that fits it into the client.
    const double t = std::max(cw > 0 ? dw / cw : 0.0, ch > 0 ? dh / ch : 0.0);
    // A single point gives 0 and would lead to a division by zero below; from 1 upwards the
    // drawing already fills the client.
    if (!(t > 0) || t >= 1) return window;
    window.extent = {std::max<LONG>(std::lround(f.nWidth * t), 1), std::max<LONG>(std::lround(f.nHeight * t), 1)};
    // Where the drawing lies at the fitting scale: centred in the client.
    const double left = f.rcClient.left + (cw - dw / t) / 2, top = f.rcClient.top + (ch - dh / t) / 2;
    // Places the shrunken window so that the drawing keeps its margin. In the example the left
    // margin of about 320 shrinks to about 204 units, so the window starts that far to the left of
    // the drawing.
    window.origin = {static_cast<LONG>(std::lround(drawn.left - left * t)),
                     static_cast<LONG>(std::lround(drawn.top - top * t))};
    return window;
}

} // namespace

long renderDocumentToMetafile(CKWDoc* document, HMETAFILE* out, int page, const RECT* documentRect, const RECT* clip,
                              HRGN region, tagDEVICETYPE* deviceType, DWORD flags, DWORD walk, int reducedResolution,
                              KmfPageProgressProc progress, void* context, SIZE* size)
{
    // The result is cleared before the other arguments are checked, so the caller finds null after
    // any later failure.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!document || !documentRect) return E_INVALIDARG;
    const tagMETAFILEFRAME f = metafileFrameOf(documentRect);
    HDC mdc = CreateMetaFileA(nullptr);
    if (!mdc) return E_OUTOFMEMORY;
    // Must be known before the window is set, and the window before drawing starts, as the
    // metafile records its calls in order.
    const MetafileWindow window = metafileWindowOf(document, f, *documentRect);
    SetMapMode(mdc, MM_ANISOTROPIC);
    SetWindowExtEx(mdc, window.extent.cx, window.extent.cy, nullptr);
    SetWindowOrgEx(mdc, window.origin.x, window.origin.y, nullptr);
    if (size) {
        const RECT r = Normalised(*documentRect);
        const double cw = std::max<LONG>(f.rcClient.right - f.rcClient.left, 1);
        const double ch = std::max<LONG>(f.rcClient.bottom - f.rcClient.top, 1);
        // The size of the whole picture with its margins, in document units. For a width of 20000
        // it is 20000 * 31999 / 31359, about 20408. It is stored before rendering, so it is filled
        // even if the render fails.
        size->cx = static_cast<LONG>(std::lround(static_cast<double>(r.right - r.left) * (f.nWidth - 1) / cw));
        size->cy = static_cast<LONG>(std::lround(static_cast<double>(r.bottom - r.top) * (f.nHeight - 1) / ch));
    }
    const long result =
        renderDocument(document, nullptr, nullptr, mdc, nullptr, nullptr, &f.rcClient, page, documentRect, clip, region,
                       deviceType, flags, walk, reducedResolution, nullptr, progress, context);
    // Closed on failure too, since closing is what ends the metafile DC; the handle it returns is
    // then deleted. On success the caller owns the handle.
    HMETAFILE metafile = CloseMetaFile(mdc);
    if (result < 0) {
        if (metafile) DeleteMetaFile(metafile);
        return result;
    }
    if (!metafile) return E_OUTOFMEMORY;
    *out = metafile;
    return result;
}

long renderDocumentToEnhMetafile(CKWDoc* document, HENHMETAFILE* out, int page, const RECT* documentRect,
                                 const RECT* clip, HRGN region, tagDEVICETYPE* deviceType, DWORD flags, DWORD walk,
                                 int reducedResolution, KmfPageProgressProc progress, void* context)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!document || !documentRect) return E_INVALIDARG;
    const tagMETAFILEFRAME f = metafileFrameOf(documentRect);
    HDC screen = GetDC(nullptr);
    // Hundredths of a millimetre per screen pixel: 508 mm over 1920 pixels gives about 26.46. Zero
    // means that there is no screen DC, and the viewport then falls back to the frame's own size.
    const double xRatio =
        screen ? GetDeviceCaps(screen, HORZSIZE) * 100.0 / std::max(GetDeviceCaps(screen, HORZRES), 1) : 0.0;
    const double yRatio =
        screen ? GetDeviceCaps(screen, VERTSIZE) * 100.0 / std::max(GetDeviceCaps(screen, VERTRES), 1) : 0.0;
    const RECT r = Normalised(*documentRect);
    // CreateEnhMetaFile takes the frame in hundredths of a millimetre. The factors count 25400
    // document units to the inch, so 20000 units become 2000, which is 20 mm.
    const RECT frame{0, 0, static_cast<LONG>(std::lround((r.right - r.left) * 2540.0 / 25400.0)),
                     static_cast<LONG>(std::lround((r.bottom - r.top) * 2540.0 / 25400.0))};
    HDC edc = CreateEnhMetaFileA(screen, nullptr, &frame, nullptr);
    // The screen serves as the reference device while the metafile is created and is given back
    // before the error check, so no path keeps it.
    if (screen) ReleaseDC(nullptr, screen);
    if (!edc) return E_OUTOFMEMORY;
    const MetafileWindow window = metafileWindowOf(document, f, *documentRect);
    SetMapMode(edc, MM_ANISOTROPIC);
    SetWindowExtEx(edc, window.extent.cx, window.extent.cy, nullptr);
    if (window.origin.x || window.origin.y) SetWindowOrgEx(edc, window.origin.x, window.origin.y, nullptr);
    // The frame's width in reference pixels: 2000 / 26.46 rounds to 76, less 1 is 75. Tiny
    // drawings can come out at 0 or below, so the call below raises them to 1.
    const LONG vx = xRatio > 0 ? static_cast<LONG>(std::lround(frame.right / xRatio)) - 1 : f.nWidth;
    const LONG vy = yRatio > 0 ? static_cast<LONG>(std::lround(frame.bottom / yRatio)) - 1 : f.nHeight;
    SetViewportExtEx(edc, std::max<LONG>(vx, 1), std::max<LONG>(vy, 1), nullptr);
    const long result =
        renderDocument(document, nullptr, nullptr, edc, nullptr, nullptr, &f.rcClient, page, documentRect, clip, region,
                       deviceType, flags, walk, reducedResolution, nullptr, progress, context);
    // As with the other metafile, closing comes before the result is judged, so a failed render
    // leaves neither a DC nor a handle behind.
    HENHMETAFILE metafile = CloseEnhMetaFile(edc);
    if (result < 0) {
        if (metafile) DeleteEnhMetaFile(metafile);
        return result;
    }
    if (!metafile) return E_OUTOFMEMORY;
    *out = metafile;
    return result;
}
