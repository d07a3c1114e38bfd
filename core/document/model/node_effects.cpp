// The raster effects of object nodes: soft and transparent shadows and
// drawing through a transparency. Each works on the part of the draw
// context's 24-bit target image that it can change, in images of the bitmap
// library: an 8-bit weight image (the grey levels), a 1-bit mask of the
// target DC's clip region and, where the object's own colours are blended, a
// copy of the target's pixels that the object is drawn over. The library's
// composites then blend colour or copy into the target by the weights.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "kbl32c.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/internal/document/document_neighbours.h"
#include "object_holder.h"
#include "win/gdi.h"

namespace {

template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref()
    {
        if (p) p->Release();
    }
    T** out() { return &p; }
    void** outv() { return reinterpret_cast<void**>(&p); }
};

// Device rectangles, edges inclusive.
bool Meet(RECT& out, const RECT& a, const RECT& b)
{
    out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return out.left <= out.right && out.top <= out.bottom;
}

RECT Grown(const RECT& r, LONG by)
{
    return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

RECT Shifted(const RECT& r, const POINT& origin)
{
    return RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

RECT DeviceRect(IMorMapper* mapper, const RECT& r)
{
    RECT out = r;
    mapper->MapRects(&r, &out, 1, nullptr, nullptr, MAPF_CORNERS);
    return out;
}

// The weight of a shadow of transparency v: 255 - v x 255, truncated.
int Level(float v)
{
    return std::clamp(static_cast<int>(255.0f - v * 255.0f), 0, 255);
}

// What the effects draw on: the context's target at the time it was asked,
// before any redirection.
struct Target {
    HDC dc = nullptr;
    short image = 0;
    short second = 0;
    DWORD mode = 0;
    IMorMapper* mapper = nullptr; // the context's, with its reference
    IMorColorTransform* colors = nullptr;

    explicit Target(IMorDrawContext* context)
    {
        int image32 = 0, second32 = 0;
        context->GetTarget(&dc, &image32, &second32, &mode);
        image = static_cast<short>(image32);
        second = static_cast<short>(second32);
        context->GetMapper(&mapper);
        context->GetColorTransform(&colors);
    }
    ~Target()
    {
        if (mapper) mapper->Release();
        if (colors) colors->Release();
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // The effects are made for a plain (mode 0) 24-bit target; any other
    // target would give them no defined size.
    bool Usable() const { return mapper && colors && mode == 0 && image && KBLbpp(image) == 24; }
    // The pixels an effect can change: those of the target image inside the
    // clip, if there is one; empty when they do not meet.
    RECT Visible(const RECT* deviceClip) const
    {
        const RECT extent{0, 0, KBLWidth(image) - 1, KBLHeight(image) - 1};
        RECT visible = extent;
        if (deviceClip && !Meet(visible, extent, *deviceClip)) visible = RECT{0, 0, -1, -1};
        return visible;
    }
};

// The images and the memory DC of one effect over an area of the target,
// freed together.
class Scratch {
public:
    explicit Scratch(const RECT& area)
        : m_origin{area.left, area.top}, m_w(area.right - area.left + 1), m_h(area.bottom - area.top + 1)
    {}
    ~Scratch()
    {
        if (m_dc) {
            if (m_selected) SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
        for (short image : m_images) KBLDeleteImage(image);
    }

    // What every effect starts with: the context's drawing moved so that
    // the area's corner lands on the images' origin, and the weight image, an 8-bit image of the area whose
    // palette entry i is grey i (inverted: 255 - i), selected into the
    // memory DC and filled black (inverted: white). E_INVALIDARG without the
    // image, E_OUTOFMEMORY without the DC.
    HRESULT Start(IMorDrawContext* dc, bool inverted)
    {
        tagTRANSFORMMATRIX2D offset, inverse;
        mtMakeOffsetMatrix(&offset, &inverse, -m_origin.x, -m_origin.y);
        dc->ApplyMatrix(nullptr, &offset, nullptr, nullptr, 1.0f);
        m_grey = Keep(KBLCreateImage(m_w, m_h, 8));
        if (!m_grey) return E_INVALIDARG;
        for (int i = 0; i < 256; ++i) {
            const int grey = inverted ? 255 - i : i;
            KBLSetColorToPalette(m_grey, i, RGB(grey, grey, grey));
        }
        if (!Dc()) return E_OUTOFMEMORY;
        Select(m_grey);
        if (inverted)
            Fill(WHITE_BRUSH, WHITE_PEN);
        else
            Fill(BLACK_BRUSH, BLACK_PEN);
        return S_OK;
    }
    short Grey() const { return m_grey; }
    const POINT& Origin() const { return m_origin; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    short Keep(short image)
    {
        if (image) m_images.push_back(image);
        return image;
    }
    HDC Dc()
    {
        if (!m_dc) m_dc = CreateCompatibleDC(nullptr);
        return m_dc;
    }
    // Selects the image's bitmap into the DC; the DC's own comes back at the end.
    void Select(short image)
    {
        HGDIOBJ previous = SelectObject(m_dc, KBLGetBitmap(image));
        if (!m_selected) m_old = previous;
        m_selected = true;
    }
    // Fills the whole of the selected image with a stock brush and pen.
    void Fill(int brush, int pen)
    {
        SelectObject(m_dc, GetStockObject(brush));
        SelectObject(m_dc, GetStockObject(pen));
        PatBlt(m_dc, 0, 0, m_w, m_h, PATCOPY);
    }

    // A 1-bit image of the area, white where the target DC's clip region
    // (in its device pixels) lets drawing through, black elsewhere;
    // everywhere white for a DC without one.
    short ClipMask(HDC target)
    {
        const short mask = Keep(KBLCreateImage(m_w, m_h, 1));
        if (!mask) return 0;
        Select(mask);
        Fill(BLACK_BRUSH, BLACK_PEN);
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        if (region && target && GetClipRgn(target, region) == 1) {
            OffsetRgn(region, -m_origin.x, -m_origin.y);
            SelectClipRgn(m_dc, region);
        }
        if (region) DeleteObject(region);
        Fill(WHITE_BRUSH, WHITE_PEN);
        SelectClipRgn(m_dc, nullptr);
        return mask;
    }

private:
    POINT m_origin;
    int m_w, m_h;
    short m_grey = 0;
    std::vector<short> m_images;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    bool m_selected = false;
};

// The draw context's state pushed for one effect and popped on every way out.
class SavedState {
public:
    explicit SavedState(IMorDrawContext* dc) : m_dc(dc) { m_dc->SaveRestoreState(TRUE); }
    ~SavedState() { m_dc->SaveRestoreState(FALSE); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    IMorDrawContext* m_dc;
};

void DrawFill(IMorMapper* mapper, HDC dc, const RECT& rect, const tagMORFILLSTYLEDATA* fill, short bitmap,
              IMorColorTransform* colors)
{
    kmf::DocNeighbours().DrawFillPreview(mapper, dc, rect, fill, bitmap, colors);
}

} // namespace

namespace kmf::doc {

short CopyImageRect(short image, const RECT& rect)
{
    const int bpp = KBLbpp(image);
    const LONG left = std::min(rect.left, rect.right), top = std::min(rect.top, rect.bottom);
    const int w = std::abs(rect.right - rect.left) + 1, h = std::abs(rect.bottom - rect.top) + 1;
    const short copy = bpp ? KBLCreateImage(w, h, bpp) : 0;
    if (!copy) return 0;
    // A palette image keeps its colours with its depth.
    if (bpp <= 8)
        for (int i = 0; i < (1 << bpp); ++i) KBLSetColorToPalette(copy, i, KBLGetColorFromPalette(image, i));
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        KBLDeleteImage(copy);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(copy));
    // The source rows are stored bottom-up: its row count starts there. What
    // lies outside the source stays zero.
    StretchDIBits(dc, 0, 0, w, h, left, KBLHeight(image) - top - h, w, h, KBLGetBits(image),
                  KBLGetBitmapInfoHeader(image), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    return copy;
}

} // namespace kmf::doc

const tagMORFILLSTYLEDATA* CObjectHolder::GetTransparencyData(IMorDrawContext* dc, short* bitmap)
{
    *bitmap = 0;
    LONG id = -1;
    if (m_pObject->GetStyleId(STYLEKIND_TRANSPARENCY, &id) != S_OK) return nullptr;
    Ref<IMorStyleTable> styles;
    dc->GetStyleTable(styles.out());
    Ref<IMorStyle> style;
    if (!styles.p || FAILED(styles.p->GetStyle(id, style.outv(), IID_IMorStyle)) || !style.p) return nullptr;
    void* data = nullptr;
    // The table keeps the style: its data stays while the drawing lasts.
    if (FAILED(style.p->GetData(&data)) || !data) return nullptr;
    const auto* fill = static_cast<const tagMORFILLSTYLEDATA*>(data);
    if (fill->nType == FILL_NONE) return nullptr;
    LONG picture = -1;
    if (fill->nType == FILL_BITMAP && SUCCEEDED(style.p->GetRef(0, &picture))) {
        Ref<IMorBitmapStyle> image;
        if (SUCCEEDED(styles.p->GetStyle(picture, image.outv(), IID_IMorBitmapStyle)) && image.p)
            *bitmap = static_cast<short>(image.p->GetImage());
    }
    return fill;
}

HRESULT CObjectHolder::DrawSoftShadow(IMorDrawContext* dc, const tagMORSHADOWSTYLEDATA* shadow,
                                      const RECT& deviceBounds, const RECT* deviceClip)
{
    const Target target(dc);
    if (!target.Usable()) return S_FALSE;
    DWORD colour = shadow->color.crValue;
    const tagCOLORDATALITE given{static_cast<DWORD>(shadow->color.nType), shadow->color.crValue, nullptr};
    target.colors->TransformColor(&given, &colour);

    LONG blur = shadow->nBlur;
    target.mapper->MapLengths(&blur, &blur, 1, MAPF_LENGTHS);
    blur = std::max<LONG>(std::labs(blur), 4);
    RECT own{0, 0, 0, 0};
    m_pObject->GetBounds(&own, BOUNDS_PEN);
    const RECT object = DeviceRect(target.mapper, own);
    // The shadow as far as it can be seen, and the pixels the blur reaches
    // those from (one beyond its radius), so that a part drawn alone matches
    // the same part of the whole.
    const RECT visible = target.Visible(deviceClip);
    RECT area;
    if (visible.left > visible.right || !Meet(area, Grown(object, blur / 2), Grown(deviceBounds, blur / 2)) ||
        !Meet(area, area, Grown(visible, blur + 1)))
        return S_FALSE;
    Scratch scratch(area);
    const HRESULT started = scratch.Start(dc, false);
    if (FAILED(started)) return started;
    const short grey = scratch.Grey();
    HDC memory = scratch.Dc();
    const POINT origin = scratch.Origin();

    short bitmap = 0;
    const tagMORFILLSTYLEDATA* transparency = GetTransparencyData(dc, &bitmap);
    const RECT inside = Shifted(object, origin);
    // With a transparency: the fill, the object in white over it and the
    // fill again, the fills in XOR mode, so that the shape holds the inverted
    // fill (made lighter by the shadow's parameter) and the rest stays black.
    auto fill = [&] {
        SetROP2(memory, R2_XORPEN);
        target.colors->SaveRestoreState(TRUE);
        target.colors->AddBrightness(shadow->fParam2);
        DrawFill(target.mapper, memory, inside, transparency, bitmap, target.colors);
        target.colors->SaveRestoreState(FALSE);
        SetROP2(memory, R2_COPYPEN);
    };
    if (transparency) fill();
    const int g = transparency ? 255 : Level(shadow->fParam2);
    const tagCOLORDATALITE level{COLORTYPE_RGB, RGB(g, g, g), nullptr};
    target.colors->SetReplaceColor(TRUE, &level);
    dc->SetTarget(memory, grey, 0, 0);
    const HRESULT hr = m_pObject->Draw(dc);
    if (FAILED(hr)) return hr;
    if (transparency) {
        target.colors->SetReplaceColor(FALSE, &level);
        fill();
    }
    IPLBlurCenter(grey, grey, blur);

    // Without a mask the shadow is given up, the object is still drawn.
    const short mask = scratch.ClipMask(target.dc);
    if (!mask) return hr;
    IPLSoftShadow(colour, target.image, grey, target.second, mask, area);
    return S_OK;
}

HRESULT CObjectHolder::DrawTransparentShadow(IMorDrawContext* dc, const tagMORSHADOWSTYLEDATA* shadow,
                                             const RECT& deviceBounds, const RECT* deviceClip)
{
    const Target target(dc);
    if (!target.Usable()) return S_FALSE;
    RECT own{0, 0, 0, 0};
    m_pObject->GetBounds(&own, BOUNDS_PEN);
    const RECT object = DeviceRect(target.mapper, own);
    RECT area;
    if (!Meet(area, object, deviceBounds) || !Meet(area, area, target.Visible(deviceClip))) return S_FALSE;
    Scratch scratch(area);
    const HRESULT started = scratch.Start(dc, false);
    if (FAILED(started)) return started;
    const short grey = scratch.Grey();
    HDC memory = scratch.Dc();
    const POINT origin = scratch.Origin();

    short bitmap = 0;
    const tagMORFILLSTYLEDATA* transparency = GetTransparencyData(dc, &bitmap);
    target.colors->SaveRestoreState(TRUE);
    if (transparency) {
        // Inverted, the fill weighs as everywhere else: black is opaque.
        target.colors->AddBrightness(shadow->fParam);
        target.colors->SetInvert(TRUE);
        DrawFill(target.mapper, memory, Shifted(object, origin), transparency, bitmap, target.colors);
    } else {
        const int g = Level(shadow->fParam);
        const tagCOLORDATALITE level{COLORTYPE_RGB, RGB(g, g, g), nullptr};
        DWORD rgb = level.value;
        target.colors->TransformColor(&level, &rgb);
        HBRUSH brush = CreateSolidBrush(rgb);
        const RECT beyond{-1, -1, scratch.Width() + 1, scratch.Height() + 1};
        if (brush) {
            FillRect(memory, &beyond, brush);
            DeleteObject(brush);
        }
    }
    target.colors->SaveRestoreState(FALSE);

    // The object in its own colours over the pixels it falls on.
    const short picture = scratch.Keep(kmf::doc::CopyImageRect(target.image, area));
    if (!picture) return E_OUTOFMEMORY;
    // Without a mask the shadow is given up, as a soft one is.
    const short mask = scratch.ClipMask(target.dc);
    if (!mask) return S_FALSE;
    scratch.Select(picture);
    dc->SetTarget(memory, picture, 0, 0);
    const HRESULT hr = m_pObject->Draw(dc);
    if (FAILED(hr)) return hr;
    IPLTransparentBlt(picture, target.image, grey, target.second, mask, area);
    return S_OK;
}

HRESULT CObjectHolder::DrawTransparent(IMorDrawContext* dc, const tagMORFILLSTYLEDATA* transparency, short bitmap)
{
    const Target target(dc);
    // Refused before anything changes, the caller draws the object plainly.
    if (!target.Usable()) return E_FAIL;
    RECT own{0, 0, 0, 0};
    m_pObject->GetBounds(&own, BOUNDS_PEN);
    const RECT object = DeviceRect(target.mapper, own);
    RECT clip{0, 0, 0, 0}, deviceClip{0, 0, 0, 0};
    const bool clipped = dc->GetClipRect(&clip) == S_OK;
    if (clipped) deviceClip = DeviceRect(target.mapper, clip);
    RECT area;
    if (!Meet(area, object, target.Visible(clipped ? &deviceClip : nullptr))) return S_FALSE;
    const SavedState saved(dc);
    Scratch scratch(area);
    // White weighs 0: where the fill is white, nothing of the object shows.
    const HRESULT started = scratch.Start(dc, true);
    if (FAILED(started)) return started;
    const short grey = scratch.Grey();
    HDC memory = scratch.Dc();
    const POINT origin = scratch.Origin();
    DrawFill(target.mapper, memory, Shifted(object, origin), transparency, bitmap, target.colors);
    const short mask = scratch.ClipMask(target.dc);
    if (!mask) return E_OUTOFMEMORY;

    const short picture = scratch.Keep(kmf::doc::CopyImageRect(target.image, area));
    if (!picture) return E_OUTOFMEMORY;
    scratch.Select(picture);
    dc->SetTarget(memory, picture, 0, 0);
    const HRESULT hr = m_pObject->Draw(dc);
    if (FAILED(hr)) return hr;
    IPLTransparentBlt(picture, target.image, grey, target.second, mask, area);
    return S_OK;
}
