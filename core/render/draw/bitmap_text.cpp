// Bitmaps, crossed frames, text frames and loose glyphs of the draw context.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "antialias.h"
#include "draw_internal.h"
#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/runtime/library.h"
#include "win/codepage.h"
#include "win/gdi_text.h"
#include "win/oleauto.h"

namespace kmf::draw {

namespace {

// The image handle of a bitmap style (0 without one).
short ImageOfStyle(IMorStyleTable* styles, LONG id)
{
    // An id of -1 stands for no style. A missing table, a failed lookup and a failed GetData
    // likewise give 0, which callers take as nothing to draw.
    if (!styles || id == -1) return 0;
    IMorStyle* style = nullptr;
    if (FAILED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) || !style) return 0;
    void* slot = nullptr;
    short image = 0;
    // The slot holds the image handle itself, not a pointer to data, so its leading bytes are
    // copied into the short and never dereferenced.
    if (SUCCEEDED(style->GetData(&slot))) std::memcpy(&image, &slot, sizeof image);
    style->Release();
    return image;
}

// A 24-bit copy carrying the source's transparency.
short Convert24(short image)
{
    const short converted = KBLColorConvert(image, 24, 0, 0, 0, 0, nullptr);
    if (converted && KBLIsImageTransparent(image))
        KBLSetImageTransparentEx(converted, KBLGetImageTransparentImage(image));
    return converted;
}

// The 1-bit mask of the DC's clip region over a device rectangle clipped to
// the target image: 0 when the DC has no clip region or they do not meet.
short ClipMaskOf(HDC dc, short target, const RECT& box)
{
    // GetClipRgn copies into a region that already exists, so an empty one is made first and
    // deleted at the end whatever the outcome.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region) return 0;
    short mask = 0;
    RECT part;
    const RECT extent{0, 0, KBLWidth(target) - 1, KBLHeight(target) - 1};
    // Only a result of 1 means that the DC has a clip region; 0 means none and -1 an error, and
    // both leave the mask at 0.
    if (GetClipRgn(dc, region) == 1 && Intersect(part, box, extent)) {
        // Both edges are inclusive, hence the + 1: a part from 10 to 19 is 10 pixels wide.
        const int w = part.right - part.left + 1, h = part.bottom - part.top + 1;
        mask = KBLCreateImage(w, h, 1);
        HDC memory = mask ? CreateCompatibleDC(nullptr) : nullptr;
        if (memory) {
            HGDIOBJ oldBitmap = SelectObject(memory, KBLGetBitmap(mask));
            const RECT all{0, 0, w, h};
            FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            // The region is in device coordinates while the mask starts at its own (0, 0). With
            // part.left 30 and part.top 12, device pixel (30, 12) lands on mask pixel (0, 0).
            // White then marks what may be drawn and black what is clipped away.
            OffsetRgn(region, -part.left, -part.top);
            FillRgn(memory, region, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // The mask's bitmap has to leave the memory DC before that DC is deleted, because the
            // mask image lives on and is handed to the caller.
            SelectObject(memory, oldBitmap);
            DeleteDC(memory);
        }
    }
    DeleteObject(region);
    return mask;
}

// A transformed 24-bit working copy of the image for drawing; 0 when it
// cannot be made, the image itself when nothing changes.
short WorkingCopy(IMorColorTransform* colors, short image, bool& failed)
{
    // The result may be the caller's own image, so callers delete it only when it differs from the
    // one they passed in. The flag tells them that a needed copy could not be made.
    failed = false;
    const bool deep = KBLbpp(image) == 24;
    if (colors && colors->IsActive()) {
        // A 24-bit source is transformed from the original into a blank image of the same size.
        // Any other depth is first converted, and the transform then runs in place on that copy.
        short copy = deep ? KBLCreateImage(KBLWidth(image), KBLHeight(image), 24) : Convert24(image);
        if (!copy) {
            failed = true;
            return 0;
        }
        colors->TransformBitmap(deep ? image : copy, copy);
        // Convert24 has already carried the transparency over for the other depths; the blank
        // image made for a 24-bit source has none until it is set here.
        if (deep && KBLIsImageTransparent(image)) KBLSetImageTransparentEx(copy, KBLGetImageTransparentImage(image));
        return copy;
    }
    if (deep) return image;
    const short copy = Convert24(image);
    failed = copy == 0;
    return copy;
}

} // namespace

void CDrawContext::DrawFrame(const POINT* p, bool hairline)
{
    HDC dc = state.dc;
    HPEN pen = hairline ? CreatePen(PS_SOLID, 1, 0xFF0000) : nullptr;
    HBRUSH hatch = !hairline && Quality(*this) >= REDRAW_LOW ? CreateHatchBrush(HS_DIAGCROSS, 0xC8C8C8) : nullptr;
    HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, hatch ? static_cast<HGDIOBJ>(hatch) : GetStockObject(NULL_BRUSH));
    Polygon(dc, p, 4);
    // The old objects go back first because GDI does not delete a pen or brush properly while it
    // is selected. The stock objects used as fallbacks are not deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (pen) DeleteObject(pen);
    if (hatch) DeleteObject(hatch);
}

// Maps the four corners and then picks a route. Hairline mode and low quality give only a frame.
// Otherwise the image is warped straight into the target image when its depth and the quality
// allow, as a one-colour silhouette if a replace colour is set. Whatever was not warped goes
// through GDI, which handles upright and mirrored placements and shows a frame for the rest.
STDMETHODIMP CDrawContext::DrawBitmap(const POINT* corners, LONG bitmapStyle)
{
    // An earlier hairline paint may have left its pen and brush selected in the DC, and the
    // drawing below must not pick them up.
    PutBackHeldObjects();
    if (!corners || bitmapStyle == -1) return E_INVALIDARG;
    POINT p[4];
    if (!mapper || FAILED(mapper->MapPoints(corners, p, 4, nullptr, nullptr, 0))) return S_OK;
    if ((state.flags & DCFLAG_MODE_MASK) == DCFLAG_HAIRLINE) {
        DrawFrame(p, true);
        return S_OK;
    }
    const DWORD quality = Quality(*this);
    if (quality < REDRAW_GOOD) {
        DrawFrame(p, false);
        return S_OK;
    }
    // The box in corner order, a corner at (0, 0) adding nothing while the
    // box is still all zero.
    RECT box{0, 0, 0, 0};
    // For corners (0, 0), (10, 0), (10, 10), (0, 10) the first leaves the box all zero, the second
    // restarts it at (10, 0), and the last two widen it to (0, 0, 10, 10).
    for (const POINT& c : p) {
        if (box.left == 0 && box.top == 0 && box.right == 0 && box.bottom == 0) {
            box = RECT{c.x, c.y, c.x, c.y};
            continue;
        }
        if (c.x < box.left) box.left = c.x;
        if (c.y < box.top) box.top = c.y;
        if (c.x > box.right) box.right = c.x;
        if (c.y > box.bottom) box.bottom = c.y;
    }
    // Compares a mapped corner exactly. The corner order is top-left, top-right, bottom-right,
    // bottom-left for an upright image, so the order in which the box corners turn up tells the
    // mirrored cases apart further down.
    auto at = [&](int i, LONG x, LONG y) { return p[i].x == x && p[i].y == y; };
    const bool unrotated = at(0, box.left, box.top) && at(1, box.right, box.top) && at(2, box.right, box.bottom) &&
                           at(3, box.left, box.bottom);
    const short image = ImageOfStyle(styles, bitmapStyle);
    if (!image) return S_OK;
    const int filter = quality >= REDRAW_ANTIALIAS ? 18 : 0;
    BOOL replacing = FALSE;
    tagCOLORDATALITE replace{};
    COLORREF replaceRgb = 0;
    if (colors && SUCCEEDED(colors->GetReplaceColor(&replacing, &replace)) && replacing) {
        // The untransformed value is put in first, so it stays in use if TransformColor writes
        // nothing.
        DWORD rgb = replace.value;
        colors->TransformColor(&replace, &rgb);
        replaceRgb = rgb;
    } else {
        // GetReplaceColor may have written the flag and still failed, so it is cleared for the
        // tests that follow.
        replacing = FALSE;
    }
    // Straight into the target image.
    if (!replacing && (state.flags & DCFLAG_TARGET_24BIT) && quality > REDRAW_FULL) {
        bool failed = false;
        const short work = WorkingCopy(colors, image, failed);
        if (failed) return E_OUTOFMEMORY;
        const short mask = ClipMaskOf(state.dc, state.image, box);
        const BOOL warped = IPLWarpPerspectiveQ(work, state.image, mask, p, filter);
        KBLDeleteImage(mask);
        if (work != image) KBLDeleteImage(work);
        // A warp that fails is no error here: control falls through to the GDI route below. Only a
        // working copy that cannot be made ends the call early.
        if (warped) return S_OK;
    } else if (replacing && state.image) {
        const int depth = KBLbpp(state.image);
        BOOL warped = FALSE;
        if (depth == 24 || depth == 8) {
            // The silhouette: the colour through the source's transparency,
            // which needs the source's size; without one a 4 x 4 swatch.
            const bool transparent = KBLIsImageTransparent(image);
            const short fill =
                transparent ? KBLCreateImage(KBLWidth(image), KBLHeight(image), depth) : KBLCreateImage(4, 4, depth);
            if (fill) {
                // An 8-bit fill takes just the low byte of the colour: 0x123456 becomes 0x56.
                IPLImageFillByColor(fill, 0, depth == 24 ? replaceRgb : (replaceRgb & 0xFF));
                if (transparent) KBLSetImageTransparentEx(fill, KBLGetImageTransparentImage(image));
                const short mask = ClipMaskOf(state.dc, state.image, box);
                warped = IPLWarpPerspectiveQ(fill, state.image, mask, p, filter);
                KBLDeleteImage(mask);
                KBLDeleteImage(fill);
            }
        } else if (depth == 1) {
            const short mask = ClipMaskOf(state.dc, state.image, box);
            const short shape = KBLCreateImage(KBLWidth(image), KBLHeight(image), 1);
            // A 1-bit target is done in two steps. The silhouette is warped into an empty image of
            // the target's size, and that image then serves as the mask through which the target
            // is filled, so pixels outside the silhouette keep their value.
            const short placed = KBLCreateImage(KBLWidth(state.image), KBLHeight(state.image), 1);
            if (shape && placed) {
                IPLImageFillByColor(shape, 0, 0xFFFFFF);
                // Transparent pixels leave the silhouette.
                if (const short own = KBLGetImageTransparentImageEx(image)) KBLImageFillByColor(shape, own, 0);
                // The placed image must start at zero, as every pixel set in it is painted into
                // the target afterwards.
                IPLImageFillByColor(placed, 0, 0);
                if (IPLWarpPerspectiveQ(shape, placed, mask, p, 0))
                    warped = KBLImageFillByColor(state.image, placed, replaceRgb ? 0x010101 : 0);
            }
            KBLDeleteImage(shape);
            KBLDeleteImage(placed);
            KBLDeleteImage(mask);
        }
        if (warped) return S_OK;
    }
    // Through GDI.
    int mode = 1;
    // Mode 1 stays in force when there is no colour transform, and it selects the plain stretch
    // below.
    if (colors) colors->GetMode(&mode);
    if (unrotated) {
        if (mode == 1)
            KBLStretchBlt(state.dc, box, image, box, KBL_BLT_SMOOTH, SRCCOPY, 0);
        else
            KBLStretchBltSeparate(state.dc, box, image, box, KBL_BLT_SMOOTH, SRCCOPY, mode, 0);
        return S_OK;
    }
    // Mirrored placements.
    short work = image;
    // StretchDIBits knows nothing of the colour transform, so an active one in a mode other than 1
    // is applied to a copy beforehand.
    if (mode != 1 && colors && colors->IsActive()) {
        bool failed = false;
        work = WorkingCopy(colors, image, failed);
        if (failed) return E_OUTOFMEMORY;
    }
    const LONG w = std::labs(box.right - box.left), h = std::labs(box.bottom - box.top);
    bool drawn = true;
    LONG x = 0, y = 0, dw = 0, dh = 0;
    // Upside down. StretchDIBits mirrors when the signs of the source and destination extents
    // differ, so the origin moves to the opposite edge and the extent turns negative. A box of
    // (10, 20, 110, 70) gives x 10, y 70, dw 100, dh -50.
    if (at(0, box.left, box.bottom) && at(1, box.right, box.bottom) && at(2, box.right, box.top) &&
        at(3, box.left, box.top)) {
        x = box.left, y = box.bottom, dw = w, dh = -h;
    } else if (at(0, box.right, box.top) && at(1, box.left, box.top) && at(2, box.left, box.bottom) &&
               at(3, box.right, box.bottom)) {
        // Mirrored left to right: the same box gives x 110, y 20, dw -100, dh 50.
        x = box.right, y = box.top, dw = -w, dh = h;
    } else if (at(0, box.right, box.bottom) && at(1, box.left, box.bottom) && at(2, box.left, box.top) &&
               at(3, box.right, box.top)) {
        // Turned by 180 degrees, which is both mirrorings at once: x 110, y 70, dw -100, dh -50.
        x = box.right, y = box.bottom, dw = -w, dh = -h;
    } else {
        // Quarter turns and skewed shapes cannot be expressed by signed extents, so they get the
        // frame instead.
        drawn = false;
    }
    if (drawn)
        StretchDIBits(state.dc, x, y, dw, dh, 0, 0, KBLWidth(work), KBLHeight(work), KBLGetBits(work),
                      KBLGetBitmapInfoHeader(work), DIB_RGB_COLORS, SRCCOPY);
    else
        DrawFrame(p, false);
    if (work != image) KBLDeleteImage(work);
    return S_OK;
}

// Draws a grey box with a red outline and both diagonals. Hairline mode draws nothing and answers
// S_FALSE; a missing mapper or a failed mapping also draws nothing but answers S_OK.
STDMETHODIMP CDrawContext::DrawCrossedFrame(const POINT* corners)
{
    PutBackHeldObjects();
    if (!corners) return E_INVALIDARG;
    if ((state.flags & DCFLAG_MODE_MASK) == DCFLAG_HAIRLINE) return S_FALSE;
    POINT p[4];
    if (!mapper || FAILED(mapper->MapPoints(corners, p, 4, nullptr, nullptr, 0))) return S_OK;
    HDC dc = state.dc;
    HPEN pen = CreatePen(PS_SOLID, 1, 0x0000FF);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Polygon(dc, p, 4);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    LineTo(dc, p[2].x, p[2].y);
    MoveToEx(dc, p[1].x, p[1].y, nullptr);
    LineTo(dc, p[3].x, p[3].y);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return S_OK;
}

// Sets one run of text as a single paragraph through a temporary text engine. The engine gets this
// context as its output, so its rendering comes back through the context's own drawing methods.
// The output, frame and paragraph are set up before the text is added, and layout precedes
// rendering.
STDMETHODIMP CDrawContext::DrawText(const void* frame, LONG textStyle, LONG style, const WCHAR* text)
{
    PutBackHeldObjects();
    IMorTextEngine* engine = nullptr;
    if (FAILED(KmfCreateTextEngine(&engine)) || !engine) return E_OUTOFMEMORY;
    const HRESULT hr = engine->SetDocument(document);
    if (FAILED(hr)) {
        engine->Release();
        return hr;
    }
    engine->SetOutput(static_cast<IMorDrawContext*>(this), IID_IMorDrawContext);
    engine->SetFrame(static_cast<const tagTEXTPLACEMENT*>(frame));
    engine->AddParagraph(style);
    // The string belongs to this method and is freed as soon as AddText returns, so the engine
    // cannot rely on the pointer afterwards. Null text is set as an empty string.
    BSTR copy = SysAllocString(text ? text : u"");
    engine->AddText(textStyle, copy, FALSE);
    SysFreeString(copy);
    engine->EndParagraph();
    engine->Layout();
    engine->Render();
    engine->Release();
    return S_OK;
}

// Unlike DrawText, this leaves layout and output to a single engine call, which finds its text
// through the style id. Any success code is reported as S_OK.
STDMETHODIMP CDrawContext::DrawTextObject(const void* frame, LONG textStyle)
{
    PutBackHeldObjects();
    IMorTextEngine* engine = nullptr;
    if (FAILED(KmfCreateTextEngine(&engine)) || !engine) return E_OUTOFMEMORY;
    HRESULT hr = engine->SetDocument(document);
    if (SUCCEEDED(hr))
        hr = engine->LayoutTextData(static_cast<const tagTEXTPLACEMENT*>(frame), textStyle,
                                    static_cast<IMorDrawContext*>(this), IID_IMorDrawContext);
    engine->Release();
    return FAILED(hr) ? hr : S_OK;
}

namespace {

// Converts radians to the tenths of a degree that LOGFONT expects, cutting off the fraction: a
// quarter turn of about 1.5708 becomes 900.
LONG Tenths(float radians)
{
    return static_cast<LONG>(radians * 57.29577951308232 * 10);
}

// Blends one GGO_GRAY8 glyph bitmap with its box into the 24-bit image.
void BlendGlyph(short target, COLORREF colour, BYTE* levels, const RECT& box)
{
    const int tw = KBLWidth(target), th = KBLHeight(target);
    if (box.right < 0 || box.bottom < 0 || box.left >= tw || box.top >= th) return;
    // GDI pads each row of a grey glyph bitmap to a multiple of four bytes: a glyph 5 pixels wide
    // has rows of 8.
    const int stride = ((box.right - box.left + 1) + 3) & ~3;
    BYTE* bits = KBLGetBits(target);
    const int scan = KBLGetScanBytes(target);
    const int x0 = box.left < 0 ? 0 : box.left;
    const int x1 = box.right >= tw ? tw - 1 : box.right;
    for (int y = box.top < 0 ? 0 : box.top; y <= box.bottom && y < th; ++y) {
        // A glyph cut off at the left or top starts inside its bitmap. With box.left at -3, x0 is
        // 0 and the first three levels of each row are skipped.
        BYTE* src = levels + static_cast<size_t>(y - box.top) * stride + (x0 - box.left);
        // The target is stored bottom-up: in an image 100 rows high, row 10 from the top is stored
        // row 89.
        BYTE* row = bits + static_cast<size_t>(th - 1 - y) * scan + x0 * 3;
        BlendGrayRow(colour, src, row, x1 - x0 + 1);
    }
}

} // namespace

// Draws each character at its own position, and at its own angle when angles are given. The font
// is built once and rebuilt only when the angle changes. Failures inside the loop leave it by
// break, so that the DC is restored and the font deleted in one place at the end.
STDMETHODIMP CDrawContext::DrawGlyphs(const POINT* positions, const float* angles, const WCHAR* codes, int count,
                                      LONG fontStyle, float scale, const tagCOLORDATALITE* colour)
{
    PutBackHeldObjects();
    if (!colors) return E_FAIL;
    if (!styles) return E_UNEXPECTED;
    IMorFontStyle* font = nullptr;
    HRESULT hr = styles->GetStyle(fontStyle, reinterpret_cast<void**>(&font), IID_IMorFontStyle);
    if (FAILED(hr)) return hr;
    if (!font) return E_FAIL;
    const LOGFONTA* own = font->GetLogFont();
    // The LOGFONT is copied because the font style is released just below and because height and
    // angles are changed per call.
    LOGFONTA lf = own ? *own : LOGFONTA{};
    // The result is truncated before mapping: size 12 at scale 1 gives 4233.
    LONG height = static_cast<LONG>(font->GetResolvedSize() * scale * 25400 / 72);
    font->Release();
    if (mapper) mapper->MapLengths(&height, &height, 1, MAPF_LENGTHS);
    // A negative height asks GDI for the character height rather than the cell height.
    lf.lfHeight = -height;
    // Even with nothing to draw, the answer tells whether the font would vanish at this scale:
    // S_FALSE for a height of 0.
    if (count <= 0 || !positions || !codes) return height == 0 ? S_FALSE : S_OK;
    DWORD rgb = colour ? colour->value : 0;
    if (colour) colors->TransformColor(colour, &rgb);
    std::vector<POINT> at(static_cast<size_t>(count));
    if (mapper) mapper->MapPoints(positions, at.data(), count, nullptr, nullptr, 0);
    if (height == 0) return S_FALSE;
    // Grey glyph bitmaps on a 24-bit target under anti-aliasing, else
    // TextOutA (which draws aliased) and, for what the code page cannot
    // hold, the glyph's outline filled.
    const bool grey = Quality(*this) == REDRAW_ANTIALIAS && (state.flags & DCFLAG_TARGET_24BIT);
    const UINT codePage = KmfGetACPFromCharset(lf.lfCharSet);
    float angle = angles ? angles[0] : 0.0f;
    if (angles) lf.lfEscapement = lf.lfOrientation = Tenths(angle);
    HFONT made = kmf::DrawPainters().CreateFont(&lf);
    if (!made) return E_OUTOFMEMORY;
    HDC dc = state.dc;
    HGDIOBJ oldFont = SelectObject(dc, made);
    COLORREF oldColour = 0;
    int oldMode = 0;
    UINT oldAlign = 0;
    if (!grey) {
        oldColour = SetTextColor(dc, rgb);
        oldMode = SetBkMode(dc, TRANSPARENT);
        oldAlign = SetTextAlign(dc, TA_BASELINE);
    }
    std::vector<BYTE> buffer;
    hr = S_OK;
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    int units = 1;
    for (int i = 0; i < count && hr == S_OK; i += units) {
        // A surrogate pair is one character, at its first unit's position.
        const char32_t ch = CodePointAt(codes, count, i, &units);
        // Spaces and control characters are passed over before the angle test, so they cost no
        // font. Positions are indexed by code unit, so the following characters keep theirs.
        if (ch <= 32) continue;
        // The comparison is with the angle of the font in use, not with the previous character, so
        // small steps add up: after 0, 0.0008 and 0.0016 the third one gets a new font. The
        // threshold of 0.001 is about half a tenth of a degree.
        if (angles && std::fabs(angles[i] - angle) > 0.001f) {
            angle = angles[i];
            lf.lfEscapement = lf.lfOrientation = Tenths(angle);
            HFONT next = kmf::DrawPainters().CreateFont(&lf);
            if (!next) {
                hr = E_OUTOFMEMORY;
                break;
            }
            // The new font is selected first, which frees the old one from the DC so that it can
            // be deleted.
            SelectObject(dc, next);
            DeleteObject(made);
            made = next;
        }
        char bytes[4] = {};
        int n = 0;
        // A character the code page cannot hold is taken by its Unicode
        // value; a symbol face has its own bytes only.
        const bool coded = CodePageHolds(ch, codePage, bytes, &n);
        if (!coded && codePage == 0) continue;
        if (!grey) {
            if (coded)
                TextOutA(dc, at[i].x, at[i].y, bytes, n);
            else
                FillGlyphOutline(dc, ch, at[i], rgb);
            continue;
        }
        UINT packed = 0;
        // The first byte ends up lowest: the bytes 0x83, 0x41 are packed as 0x4183.
        for (int k = n - 1; k >= 0; --k) packed = (packed << 8) | static_cast<BYTE>(bytes[k]);
        const UINT glyph = coded ? MakeGlyphCharCode(packed) : static_cast<UINT>(ch);
        auto outline = [&](GLYPHMETRICS* gm, DWORD size, void* data) {
            return coded ? GetGlyphOutlineA(dc, glyph, GGO_GRAY8_BITMAP, gm, size, data, &identity)
                         : GetGlyphOutlineW(dc, glyph, GGO_GRAY8_BITMAP, gm, size, data, &identity);
        };
        GLYPHMETRICS gm{};
        // The first call only asks for the size. A size of 0 means that the glyph has no bitmap,
        // and such glyphs are skipped just like failed ones.
        const DWORD size = outline(&gm, 0, nullptr);
        if (size == 0 || size == GDI_ERROR) continue;
        // The buffer only grows and is reused from glyph to glyph, so it may be larger than the
        // current glyph needs; the checks below therefore use size and not the buffer's length.
        if (buffer.size() < size) {
            try {
                buffer.assign(size, 0);
            } catch (const std::bad_alloc&) {
                hr = E_OUTOFMEMORY;
                break;
            }
        }
        if (outline(&gm, size, buffer.data()) == GDI_ERROR) continue;
        // The rows the metrics promise must lie inside what was fetched.
        const size_t need = static_cast<size_t>((gm.gmBlackBoxX + 3) & ~3u) * gm.gmBlackBoxY;
        if (gm.gmBlackBoxX == 0 || gm.gmBlackBoxY == 0 || need > size) continue;
        RECT box;
        box.left = at[i].x + gm.gmptGlyphOrigin.x;
        // The glyph origin is measured upwards from the baseline while the target's y runs down,
        // hence the subtraction. A position of (100, 200), an origin of (1, 12) and a black box of
        // 8 x 12 give (101, 188, 108, 199), edges included.
        box.top = at[i].y - gm.gmptGlyphOrigin.y;
        box.right = box.left + static_cast<LONG>(gm.gmBlackBoxX) - 1;
        box.bottom = box.top + static_cast<LONG>(gm.gmBlackBoxY) - 1;
        BlendGlyph(state.image, rgb, buffer.data(), box);
    }
    if (!grey) {
        SetTextAlign(dc, oldAlign);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColour);
    }
    SelectObject(dc, oldFont);
    DeleteObject(made);
    return hr;
}

} // namespace kmf::draw
