// Anti-aliased painting by 4 x 4 sub-sampling: outlines are painted N times
// larger into a 1-bit coverage mask, each 4 x 4 block is counted and the
// count blends a colour or a fill image into the 24-bit or 1-bit target.
#include "antialias.h"

#include <cstring>
#include <vector>

#include "draw_internal.h"
#include "kbl32c.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/render_services.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/mapper.h"

namespace kmf::draw {

namespace {

// Top-down rows of a bottom-up image.
struct Rows {
    BYTE* bits = nullptr;
    int stride = 0;
    int height = 0;
    explicit Rows(short h) : bits(KBLGetBits(h)), stride(KBLGetScanBytes(h)), height(KBLHeight(h)) {}
    BYTE* Row(int y) const { return bits + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride); }
};

bool Outside(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

} // namespace

// ---- setup and teardown ------------------------------------------------------------------------

AAState* SetupAntialias(CDrawContext& context)
{
    auto* s = new (std::nothrow) AAState();
    if (!s) return nullptr;
    s->factor = static_cast<int>(context.device.dwReserved2 & 0xFF);
    const short target = context.state.image;
    const int w = KBLWidth(target), h = KBLHeight(target);
    s->memoryDC = CreateCompatibleDC(nullptr);
    if (!s->memoryDC || w <= 0 || h <= 0) return s;
    // The mask starts black and is white where the target DC's clip region
    // is. A DC without a clip region needs no mask: one all white would pass
    // every pixel, and filling and testing it costs a whole frame's worth.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool clipped = region && GetClipRgn(context.state.dc, region) == 1;
    if (clipped) {
        s->clipMask = KBLCreateImage(w, h, 1);
        if (s->clipMask) {
            HGDIOBJ oldBitmap = SelectObject(s->memoryDC, KBLGetBitmap(s->clipMask));
            FillRgn(s->memoryDC, region, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            SelectObject(s->memoryDC, oldBitmap);
        }
    }
    if (region) DeleteObject(region);
    if (clipped && !s->clipMask) return s;
    s->complete = s->factor == 4;
    return s;
}

void FreeAntialias(AAState* s)
{
    if (!s) return;
    if (s->memoryDC) DeleteDC(s->memoryDC);
    KBLDeleteImage(s->fillImage);
    KBLDeleteImage(s->coverage);
    KBLDeleteImage(s->clipMask);
    delete s;
}

// ---- the painter ---------------------------------------------------------------------------------

namespace {

// Makes the memory DC with the given image the context's target, under the
// anti-aliasing matrix, for one painting into a mask or fill image.
class Redirect {
public:
    Redirect(CDrawContext& c, AAState& s, short image, const tagTRANSFORMMATRIX2D& m, float factor,
             const tagCOLORDATALITE* replace, bool reset)
        : m_c(c)
    {
        m_c.SaveRestoreState(TRUE);
        if (m_c.colors && reset) {
            m_c.colors->Reset();
            if (replace) m_c.colors->SetReplaceColor(TRUE, replace);
        }
        m_c.ApplyMatrix(nullptr, &m, nullptr, nullptr, factor);
        m_c.SetTarget(s.memoryDC, image, 0, m_c.state.reserved);
    }
    ~Redirect() { m_c.SaveRestoreState(FALSE); }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    CDrawContext& m_c;
};

COLORREF Converted(IMorColorTransform* t, const tagCOLORDATALITE& c)
{
    DWORD rgb = c.value;
    if (t) t->TransformColor(&c, &rgb);
    return rgb;
}

} // namespace

void PaintAntialiased(CDrawContext& c, IMorOutlineList* list, tagFillStylePack* fill, tagPenStylePack* pen)
{
    AAState* s = c.aa;
    if (!s || !s->complete || (!fill && !pen) || !c.state.image) return;
    const int n = s->factor;
    // The painted area in target pixels.
    const RECT bounds = MapRectCorners(c.mapper, ListBounds(list, pen));
    RECT area = bounds;
    // A context made without a clip rectangle clips to the target alone.
    if (!Outside(c.state.deviceClip) && !Intersect(area, bounds, c.state.deviceClip)) return;
    const RECT extent{0, 0, KBLWidth(c.state.image) - 1, KBLHeight(c.state.image) - 1};
    if (!Intersect(area, area, extent)) return;
    const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    const double half = (n - 1) / 2.0;
    const tagTRANSFORMMATRIX2D m{static_cast<double>(n), 0, 0, static_cast<double>(n), -area.left * n + half,
                                 -area.top * n + half};
    s->matrix = m;
    const RECT shifted{bounds.left - area.left, bounds.top - area.top, bounds.right - area.left,
                       bounds.bottom - area.top};
    // The coverage mask, reused when large enough.
    if (!s->coverage || KBLWidth(s->coverage) < n * w || KBLHeight(s->coverage) < n * h) {
        KBLDeleteImage(s->coverage);
        s->coverage = KBLCreateImage(n * w, n * h, 1);
        if (!s->coverage) return;
    }
    // Clip the memory DC to the area's mask, so that nothing lands in the
    // reused mask beyond what is counted. The DC is this state's own and
    // keeps the clip between objects: most follow with the same size.
    if (s->memoryClip.cx != n * w || s->memoryClip.cy != n * h) {
        HRGN limit = CreateRectRgn(0, 0, n * w, n * h);
        if (limit && SelectClipRgn(s->memoryDC, limit) != ERROR) {
            s->memoryClip = SIZE{n * w, n * h};
        } else {
            SelectClipRgn(s->memoryDC, nullptr);
            s->memoryClip = SIZE{-1, -1};
        }
        if (limit) DeleteObject(limit);
    }
    const short clip = c.state.reserved == 0 ? s->clipMask : 0;
    const short target = c.state.image;
    HGDIOBJ oldBitmap = nullptr;

    if (c.state.flags & DCFLAG_TARGET_1BIT) {
        // 1-bit target: the coverage of fill and pen together in white.
        oldBitmap = SelectObject(s->memoryDC, KBLGetBitmap(s->coverage));
        {
            Redirect to(c, *s, s->coverage, m, static_cast<float>(n), &s->white, true);
            tagPenStylePack penCopy{};
            if (pen) {
                penCopy = *pen;
                penCopy.nWidth = n;
            }
            c.PaintPlain(list, fill, pen ? &penCopy : nullptr);
        }
        SelectObject(s->memoryDC, oldBitmap);
        BlendCoverageColor(n, 0xFFFFFF, s->coverage, target, clip, area, 0, 0);
    } else {
        // 24-bit target.
        if (fill) {
            oldBitmap = SelectObject(s->memoryDC, KBLGetBitmap(s->coverage));
            {
                Redirect to(c, *s, s->coverage, m, static_cast<float>(n), &s->white, true);
                c.PaintPlain(list, fill, nullptr);
            }
            SelectObject(s->memoryDC, oldBitmap);
            tagMORFILLSTYLEDATA* data = fill->lpFillData;
            if (data->nType == FILL_SOLID) {
                const tagCOLORDATALITE colour{static_cast<DWORD>(data->solid.nType), data->solid.crValue, nullptr};
                BlendCoverageColor(n, Converted(c.colors, colour), s->coverage, target, clip, area, 0, 0);
            } else {
                bool ready = true;
                if (!s->fillImage || KBLWidth(s->fillImage) < w || KBLHeight(s->fillImage) < h) {
                    KBLDeleteImage(s->fillImage);
                    s->fillImage = KBLCreateImage(w, h, 24);
                    ready = s->fillImage != 0;
                }
                if (ready) {
                    oldBitmap = SelectObject(s->memoryDC, KBLGetBitmap(s->fillImage));
                    if (data->nType == FILL_CONTOUR) {
                        tagTRANSFORMMATRIX2D offset;
                        mtMakeOffsetMatrix(&offset, nullptr, -area.left, -area.top);
                        Redirect to(c, *s, s->fillImage, offset, 1.0f, nullptr, false);
                        c.PaintPlain(list, fill, nullptr);
                    } else if (const KMFRENDERSERVICES* services = KmfGetRenderServices();
                               services && services->cbSize > offsetof(KMFRENDERSERVICES, DrawFillPreview) &&
                               services->DrawFillPreview) {
                        services->DrawFillPreview(c.mapper, s->memoryDC, shifted, data,
                                                  static_cast<short>(fill->wImage), c.colors);
                    }
                    SelectObject(s->memoryDC, oldBitmap);
                    BlendCoverageImage(n, s->fillImage, s->coverage, target, clip, area, 0, 0);
                } else {
                    // Without a fill image the counted mask must still be cleared.
                    const Rows mask(s->coverage);
                    for (int y = 0; y < n * h; ++y) std::memset(mask.Row(y), 0, static_cast<size_t>((n * w + 7) / 8));
                }
            }
        }
        if (pen && pen->lpPenData) {
            oldBitmap = SelectObject(s->memoryDC, KBLGetBitmap(s->coverage));
            tagMORPENSTYLEDATA whitePen = *pen->lpPenData;
            whitePen.color = s->white;
            tagPenStylePack penCopy = *pen;
            penCopy.lpPenData = &whitePen;
            penCopy.nWidth = n;
            // A black fill under the pen uncovers what the fill hides of it.
            tagMORFILLSTYLEDATA black{};
            black.cbSize = sizeof black;
            black.nType = FILL_SOLID;
            tagFillStylePack blackPack{&black, 0};
            {
                Redirect to(c, *s, s->coverage, m, static_cast<float>(n), nullptr, true);
                c.PaintPlain(list, fill ? &blackPack : nullptr, &penCopy);
            }
            SelectObject(s->memoryDC, oldBitmap);
            BlendCoverageColor(n, Converted(c.colors, pen->lpPenData->color), s->coverage, target, clip, area, 0, 0);
        }
    }
}

} // namespace kmf::draw
