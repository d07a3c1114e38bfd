// The bitmap fill and the fill swatch of any fill type.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kbl32c.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/render/fill.h"
#include "kmf/runtime/color_transform.h"
#include "kmf/internal/geometry/mppl_bounds.h"

namespace {

// The picture through an active colour transform, on a copy the caller
// deletes; 0 when no copy could be made. The transform converts 24-bit
// images, so a palette picture is widened first.
short TransformedCopy(short picture, IMorColorTransform* transform)
{
    const int w = KBLWidth(picture), h = KBLHeight(picture);
    short source = picture;
    short widened = 0;
    // A picture that is already 24-bit is transformed straight from the original; only a widened
    // one adds a temporary image, which is released below whether or not the transform succeeded.
    if (KBLbpp(picture) != 24) {
        widened = KBLColorConvert(picture, 24, 0, 0, FALSE, 0, nullptr);
        if (!widened) return 0;
        source = widened;
    }
    short copy = KBLCreateImage(w, h, 24);
    if (copy && FAILED(transform->TransformBitmap(source, copy))) {
        KBLDeleteImage(copy);
        copy = 0;
    }
    KBLDeleteImage(widened);
    // The copy starts as a fresh image, so transparency has to be carried over from the original
    // picture, not from the widened one.
    if (copy && KBLIsImageTransparent(picture)) KBLSetImageTransparentEx(copy, KBLGetImageTransparentImage(picture));
    return copy;
}

void NoneSign(HDC dc, const RECT& r)
{
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, white);
    // The null pen costs one pixel at the right and bottom, hence the extra one: for a rectangle
    // 0, 0, 10, 10 this fills pixels 0 to 9 both ways.
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // LineTo leaves out its end point, so both diagonals aim one pixel past the corner. With 0, 0,
    // 10, 10 the first ends on (9, 9), and the second runs from (0, 9) to (9, 0).
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right, r.bottom);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.right, r.top - 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(white);
}

} // namespace

// Paints the whole target rectangle, taken from rect or else from the polygons' bounds. The
// polygon outline is not followed, so a shaped fill depends on the clip region already in the DC.
void BmpFill(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE*, MSPPOLY* polygons, tagFillStylePack* pack, tagRECT* rect,
             IMorColorTransform* transform, int)
{
    if (!dc || !pack || !pack->wImage) return;
    const auto picture = static_cast<short>(pack->wImage);
    RECT r{0, 0, 0, 0};
    if (rect) {
        r = *rect;
    } else {
        if (!polygons || polygons->nPolys <= 0) return;
        GetMSPPOLYBoundRect(polygons, &r, 0);
    }
    short copy = 0;
    if (transform && transform->IsActive()) {
        copy = TransformedCopy(picture, transform);
        // With an active transform but no copy, nothing is drawn, rather than the picture in
        // untransformed colours.
        if (!copy) return;
    }
    const short image = copy ? copy : picture;
    // Under an XOR pen mode the picture is combined by XOR as well, so drawing it a second time in
    // the same place takes it away again.
    const DWORD rop = GetROP2(dc) == R2_XORPEN ? SRCINVERT : SRCCOPY;
    const tagMORFILLSTYLEDATA* fill = pack->lpFillData;
    if (fill && (fill->bitmap.bTiled & 1) && mapper) {
        LONG tw = fill->bitmap.nTileWidth, th = fill->bitmap.nTileHeight;
        mapper->MapLengths(&tw, &tw, 1, MAPF_LENGTHS);
        mapper->MapLengths(&th, &th, 1, MAPF_LENGTHS | MAPF_AXIS_Y);
        // A tile under one pixel is drawn one pixel wide, never zero.
        tw = std::max<LONG>(std::labs(tw), 1);
        // The lower limit of one also keeps the divisions below from dividing by zero.
        th = std::max<LONG>(std::labs(th), 1);
        // The extra tile covers the remainder: a width of 100 with tiles of 30 gives 3 + 1 = 4
        // columns, reaching 120. The overhang is left to the DC's clipping.
        const LONG columns = std::labs(r.right - r.left) / tw + 1, rows = std::labs(r.bottom - r.top) / th + 1;
        for (LONG i = 0; i < columns; ++i)
            for (LONG j = 0; j < rows; ++j) {
                const RECT tile{r.left + i * tw, r.top + j * th, r.left + (i + 1) * tw, r.top + (j + 1) * th};
                KBLStretchBlt(dc, tile, image, tile, KBL_BLT_SMOOTH_SHRINK, rop, 0);
            }
    } else {
        KBLStretchBlt(dc, r, image, r, KBL_BLT_SMOOTH_SHRINK, rop, 0);
    }
    // Only the transformed copy is released here; the picture in the pack stays the caller's.
    KBLDeleteImage(copy);
}

void DrawFillPreview(IMorMapper* mapper, HDC dc, tagRECT rect, tagMORFILLSTYLEDATA* fill, short image,
                     IMorColorTransform* transform)
{
    if (!dc || !fill) return;
    // The incoming right and bottom edges belong to the swatch, while a GDI region excludes them:
    // 0 to 15 becomes 0 to 16, sixteen pixels. The rectangle is passed by value, so the caller's
    // is unchanged.
    rect.right += 1;
    rect.bottom += 1;
    IMorColorTransform* tr = transform;
    // Either branch leaves one reference to give back, which the Release at the end does. If
    // creation fails, the swatch is drawn without a transform.
    if (tr)
        tr->AddRef();
    else if (FAILED(colCreateColorTransform(&tr)))
        tr = nullptr;

    int type = fill->nType;
    COLORREF colour = 0;
    if (type == FILL_SOLID) {
        const tagCOLORDATALITE c{static_cast<DWORD>(fill->solid.nType), fill->solid.crValue, nullptr};
        colour = c.value;
        if (tr) tr->TransformColor(&c, &colour);
    }
    // A replacement colour turns every type except FILL_NONE into a solid swatch, and it passes
    // through the transform like an ordinary solid colour.
    if (type != FILL_NONE && tr) {
        BOOL on = FALSE;
        tagCOLORDATALITE replace{};
        if (SUCCEEDED(tr->GetReplaceColor(&on, &replace)) && on) {
            type = FILL_SOLID;
            colour = replace.value;
            tr->TransformColor(&replace, &colour);
        }
    }

    const int saved = SaveDC(dc);
    HRGN clip = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    // Intersecting keeps whatever clip the caller had set. The DC takes a copy of the region, so
    // it can be deleted at once; RestoreDC later brings back the old clip and pen.
    ExtSelectClipRgn(dc, clip, RGN_AND);
    DeleteObject(clip);
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The painters take their bounds from the rectangle when one is given, so an empty polygon
    // list is enough.
    MSPPOLY empty{nullptr, nullptr, 0};
    switch (type) {
    case FILL_NONE: NoneSign(dc, rect); break;
    case FILL_SOLID: {
        // With the null pen a rectangle leaves its right and bottom edge out;
        // one more covers the swatch to its clipped edge.
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ old = SelectObject(dc, brush);
        Rectangle(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
        SelectObject(dc, old);
        DeleteObject(brush);
        break;
    }
    case FILL_LINEAR: LinearFill(dc, nullptr, &empty, fill, &rect, tr, 0, nullptr); break;
    // Device kind 0 without a clip shape selects RadialFill's branch of rings between ellipses.
    case FILL_RADIAL: RadialFill(dc, nullptr, &empty, fill, &rect, tr, 0, nullptr); break;
    case FILL_CONIC: ConicFill(dc, nullptr, &empty, fill, &rect, tr, 0, nullptr); break;
    case FILL_CROSS: CrossFill(dc, nullptr, &empty, fill, &rect, tr, 0, nullptr); break;
    case FILL_SQUARE: SquareFill(dc, nullptr, &empty, fill, &rect, tr, 0, nullptr); break;
    case FILL_CONTOUR: {
        // Without a shape a contour previews as an unrotated square fill.
        const size_t size = std::max<size_t>(fill->cbSize, sizeof(tagMORFILLSTYLEDATA));
        // Whole DWORDs keep the copy aligned for the structure, and the size is rounded up: 61
        // bytes take 16 DWORDs. Bytes that cbSize counts beyond the structure are copied too.
        std::vector<DWORD> copy((size + 3) / 4, 0);
        std::memcpy(copy.data(), fill, size);
        auto* square = reinterpret_cast<tagMORFILLSTYLEDATA*>(copy.data());
        // The angle is cleared in the copy only, so the caller's fill data keeps its own.
        square->gradient.fAngle = 0.0f;
        SquareFill(dc, nullptr, &empty, square, &rect, tr, 0, nullptr);
        break;
    }
    case FILL_BITMAP:
        if (image) {
            tagFillStylePack pack{fill, static_cast<WORD>(image)};
            BmpFill(mapper, dc, nullptr, &empty, &pack, &rect, tr, 0);
        } else {
            const int inner = SaveDC(dc);
            NoneSign(dc, rect);
            RestoreDC(dc, inner);
        }
        break;
    default: break;
    }
    RestoreDC(dc, saved);
    if (tr) tr->Release();
}
