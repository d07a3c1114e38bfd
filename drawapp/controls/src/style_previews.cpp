// The pen and shadow samples and their preview buttons. The shadow record's
// fractions are factors already (a half-transparent shadow holds 0.5), so
// they are used as they stand.
#include "controls/style_previews.h"

#include "shell/app_lists.h"
#include "shell/draw_helpers.h"
#include "control_helpers.h"

#include "kbl32c.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/units.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/records/styles.h"
#include "kmf/render/stroker.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/color_transform.h"
#include "kmf/text/style_records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Draws miniature samples of line and shadow styles, and runs the two owner-drawn buttons that
// show them. The drawing functions turn a value into a style record, scale it to preview size and
// paint it with GDI, the image library or the stroker. The buttons register as drop targets on
// their first paint and revoke that when destroyed. Mouse messages pass first through the preset
// corner, then through the drag tracker, and last to the ordinary button handling, so a press in
// the corner neither arms a drag nor clicks the button.
constexpr COLORREF kFigureFill = RGB(109, 164, 247);
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
// These must match the extents hard-coded in FigurePoints, as they centre the figure and form the
// box given to the shadow matrix.
constexpr int kFigureWidth = 20, kFigureHeight = 23;

// Two bars joined by a diagonal, top left at (x, y).
void FigurePoints(int x, int y, POINT* p)
{
    const POINT f[10] = {{x, y},           {x + 20, y}, {x + 20, y + 6}, {x + 9, y + 17}, {x + 20, y + 17},
                         {x + 20, y + 23}, {x, y + 23}, {x, y + 17},     {x + 11, y + 6}, {x, y + 6}};
    std::copy(f, f + 10, p);
}

void Offset(POINT* p, int n, int dx, int dy)
{
    for (int i = 0; i < n; ++i) p[i].x += dx, p[i].y += dy;
}

// The pen stays the caller's to free. The brush is made here and is deselected before deletion,
// because GDI objects must not be deleted while selected into a device context.
void FillPolygon(HDC dc, const POINT* p, int n, HGDIOBJ pen, COLORREF fill)
{
    HBRUSH brush = ::CreateSolidBrush(fill);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush), oldPen = ::SelectObject(dc, pen);
    ::Polygon(dc, p, n);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(brush);
}

COLORREF RecordColour(const tagRECORDCOLOR& record)
{
    tagCOLORDATALITE lite{DWORD(record.nType), record.crValue, nullptr};
    CColor colour(0u);
    colour.SetCDLite(&lite);
    return COLORREF(colour.GetRGB(1));
}

// A float polygon of one two-point line, freed with Delete.
FPPOLY OneLine(float x1, float y1, float x2, float y2)
{
    FPPOLY line{};
    line.nPolys = 1;
    line.lpCounts = new INT[1]{2};
    line.lppPoints = new tagFPOINT*[1];
    line.lppPoints[0] = new tagFPOINT[2]{{x1, y1}, {x2, y2}};
    return line;
}

// Takes ownership of the line and frees its arrays after drawing, so callers can pass a temporary
// from OneLine. If no colour transform can be created, stroking goes ahead with a null one.
void StrokeLine(HDC dc, tagMORPENSTYLEDATA& pen, FPPOLY line)
{
    tagPenStylePack pack{&pen, nullptr, 0.0f, nullptr, 0.0f, 1};
    IMorColorTransform* transform = nullptr;
    if (FAILED(colCreateColorTransform(&transform))) transform = nullptr;
    ParaLine(dc, &pack, transform, line, nullptr, nullptr);
    if (transform) transform->Release();
    Delete(line);
}

int Round(double v)
{
    return int(v + 0.5);
}

// The active document's display unit, else the stock collection's current
// one; a reference for the caller.
IMorUnit* DisplayUnit()
{
    IMorUnit* unit = nullptr;
    IMorDocument* document = nullptr;
    if (SUCCEEDED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) && document) {
        if (FAILED(document->GetUnit(&unit))) unit = nullptr;
        document->Release();
        // The document's own unit wins. When there is no active document, or it yields no unit,
        // the stock collection is asked instead.
        if (unit) return unit;
    }
    auto* stock =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    if (!stock) return nullptr;
    CLSID current{};
    // If the current unit cannot be read, the pointer is still null from its initialisation, so
    // null is returned on either failure.
    if (SUCCEEDED(stock->GetCurrentUnit(&current)) && FAILED(stock->FindUnit(&current, &unit))) unit = nullptr;
    stock->Release();
    return unit;
}

// The width in the display unit with the unit's fine-length precision and
// its short name, as "0.35 mm".
std::string WidthText(int micrometres)
{
    IMorUnit* unit = DisplayUnit();
    // Without a unit the text is empty, and the preview simply shows no width.
    if (!unit) return {};
    double value = 0;
    if (FAILED(unit->ToUnits(&micrometres, &value, 1, nullptr, 0))) value = 0;
    float step = 0;
    BYTE decimals = 2;
    if (FAILED(unit->GetEditStep(1, &step, &decimals))) decimals = 2;
    char format[16], text[64];
    // Builds the number format at run time: two decimals give "%4.2f ", so 0.35 prints as "0.35 "
    // with the space ready for the unit name. The doubled percent sign survives this first
    // formatting as a single one.
    std::snprintf(format, sizeof format, "%%4.%if ", int(decimals));
    std::snprintf(text, sizeof text, format, value);
    const char* name = nullptr;
    std::string out = text;
    if (SUCCEEDED(unit->GetShortName(&name)) && name) out += name;
    unit->Release();
    return out;
}

} // namespace

COLORREF BlendColor(COLORREF a, float f, COLORREF b)
{
    // The factor is the share of the second colour: 0 gives a and 1 gives b. With a red of 109
    // blended by 0.5 towards 255, the result is 182. Factors should lie within 0 to 1, as the mask
    // wraps an out-of-range channel instead of clamping it.
    auto mix = [f](int x, int y) { return int((1.0f - f) * float(x) + f * float(y)) & 0xFF; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// ---- the shadow sample --------------------------------------------------------------------------------------------------

void DrawShadowPreview(HDC dc, RECT rect, CShadowValue* value)
{
    if (!dc || !value) return;
    const int w = std::abs(int(rect.right - rect.left)), h = std::abs(int(rect.bottom - rect.top));
    if (value->m_nType == SHADOWVALUE_NONE) {
        DrawNoneSymbol(dc, rect.left, rect.top, rect.right, rect.bottom, NONESYMBOL_SHADOW);
        return;
    }
    tagMORSHADOWSTYLEDATA data{};
    value->GetShadowStyleData(&data);
    POINT figure[10];
    // The figure is first placed relative to (0, 0), not to the rectangle: a 60 by 43 area puts it
    // at (20, 10). The soft shadow needs these coordinates for its own bitmap; everything drawn
    // straight to the target is shifted by the rectangle's corner later.
    FigurePoints((w - kFigureWidth) / 2, (h - kFigureHeight) / 2, figure);
    const RECT box{figure[0].x, figure[0].y, figure[0].x + kFigureWidth, figure[0].y + kFigureHeight};
    // The low four bits hold the kind of shadow and the rest are flags. Kind 0 skips the whole
    // block, leaving the figure alone on whatever background is there.
    const int type = int(data.dwType & 0x0F);
    if (type != 0) {
        POINT shadow[10];
        std::copy(figure, figure + 10, shadow);
        // Absolute offsets are scaled down, so 3000 becomes 2 pixels; relative ones go to
        // shadowPrepareMatrix as they are.
        if (!(data.dwType & SHADOW_RELATIVE)) {
            // Micrometres to preview pixels.
            data.x.nUnits = Round(data.x.nUnits / 1500.0);
            data.y.nUnits = Round(data.y.nUnits / 1500.0);
        }
        tagTRANSFORMMATRIX2D matrix{};
        // If the matrix cannot be prepared, the shadow keeps the figure's own outline and
        // position.
        if (SUCCEEDED(shadowPrepareMatrix(&data, &box, &matrix))) mtTransformPointInplace(shadow, 10, &matrix);
        if (type == SHADOW_SOFT) {
            int radius = Round(data.nBlur / 1000.0);
            // A blur that rounds to nothing still gets a radius of 1: 400 / 1000 rounds to 0 and
            // is raised.
            if (radius <= 0) radius = 1;
            const short first = KBLCreateImage(w, h, 24), second = KBLCreateImage(w, h, 24);
            // Both images must exist before the device context is created. If any of the three
            // fails, the soft shadow is left out and the figure is still drawn.
            HDC memory = first > 0 && second > 0 ? ::CreateCompatibleDC(dc) : nullptr;
            if (memory) {
                HGDIOBJ oldBitmap = ::SelectObject(memory, KBLGetBitmap(first));
                HGDIOBJ oldPen = ::SelectObject(memory, ::GetStockObject(NULL_PEN));
                HGDIOBJ oldBrush = ::SelectObject(memory, ::GetStockObject(WHITE_BRUSH));
                ::Rectangle(memory, 0, 0, w + 1, h + 1);
                ::SelectObject(memory, oldBrush);
                // Transparency is imitated by blending the shadow colour towards the white
                // background: black with a factor of 0.5 becomes a grey of 127.
                FillPolygon(memory, shadow, 10, ::GetStockObject(NULL_PEN),
                            BlendColor(RecordColour(data.color), data.fParam2, kWhite));
                ::SelectObject(memory, oldPen);
                // The blur reads the first image and writes the second. Selecting the second
                // bitmap afterwards also releases the first from the context, and the old bitmap
                // goes back before both images are deleted.
                IPLBlurCenter(first, second, radius);
                ::SelectObject(memory, KBLGetBitmap(second));
                ::BitBlt(dc, rect.left, rect.top, w, h, memory, 0, 0, SRCCOPY);
                ::SelectObject(memory, oldBitmap);
                ::DeleteDC(memory);
            }
            KBLDeleteImage(first);
            KBLDeleteImage(second);
        } else {
            // This branch draws directly to the target, so the shadow moves to the rectangle's
            // corner here. The figure gets the same shift further down, which keeps the two
            // aligned.
            Offset(shadow, 10, rect.left, rect.top);
            DrawFilledRect(dc, &rect, kWhite);
            COLORREF fill = kFigureFill, outline = kBlack;
            switch (type) {
            case SHADOW_SOLID: fill = outline = RecordColour(data.color); break;
            // The sign picks the direction and the size the amount: 0.25 moves fill and outline a
            // quarter of the way to white, -0.25 a quarter of the way to black, and 0 leaves both
            // unchanged.
            case SHADOW_BRIGHTNESS: {
                const float f = data.fParam;
                const COLORREF toward = f > 0 ? kWhite : kBlack;
                const float by = f > 0 ? f : -f;
                if (f != 0) fill = BlendColor(fill, by, toward), outline = BlendColor(outline, by, toward);
                break;
            }
            case SHADOW_TRANSPARENT:
                fill = BlendColor(fill, data.fParam, kWhite);
                outline = BlendColor(outline, data.fParam, kWhite);
                break;
            default: break;
            }
            // An offset or skewed shadow may reach beyond the sample. The clip also covers the
            // figure and is removed at the end by selecting no region, so a clip the caller had
            // set is not restored.
            ClipToRect(dc, rect.left, rect.top, rect.right, rect.bottom);
            HPEN pen = ::CreatePen(PS_SOLID, 1, outline);
            FillPolygon(dc, shadow, 10, pen, fill);
            ::DeleteObject(pen);
        }
    }
    // Drawn last, so that the figure covers its shadow.
    Offset(figure, 10, rect.left, rect.top);
    FillPolygon(dc, figure, 10, ::GetStockObject(BLACK_PEN), kFigureFill);
    ::SelectClipRgn(dc, nullptr);
}

// ---- the pen sample -----------------------------------------------------------------------------------------------------

void DrawLinePreview(HDC dc, RECT rect, CLineValue* value)
{
    if (!dc || !value) return;
    const int w = int(rect.right - rect.left), h = int(rect.bottom - rect.top);
    tagMORPENSTYLEDATA pen{};
    value->GetPenStyleData(&pen);
    // The sample line has a fixed width; the value's real width appears only as text.
    pen.nWidth = 3;
    // The pen is saved before the no-pen exit, so that both ways out restore it.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    if (value->m_bNoPen) {
        DrawNoneSymbol(dc, rect.left, rect.top, rect.right, rect.bottom, NONESYMBOL_PEN);
        ::SelectObject(dc, oldPen);
        return;
    }
    const COLORREF colour = value->m_Color.GetRGB(1);
    // A white line would vanish on a white background, so it gets light grey.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(colour == RGB(255, 255, 255) ? LTGRAY_BRUSH : WHITE_BRUSH));
    ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    ClipToRect(dc, rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    // Dividing by 1.6 puts the line at 62.5 percent of the height, 50 pixels down in an 80 pixel
    // sample, leaving the top for the arrow heads and the bottom for the text.
    const float y = float(rect.top) + float(h) / 1.6f;
    pen.nMiter = 2;
    StrokeLine(dc, pen, OneLine(float(rect.left), y, float(rect.right), y));
    // Arrow heads: closed parts filled black without outline, open parts
    // stroked by the heads' own pen.
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    tagMORPENSTYLEDATA headPen{};
    headPen.dwReserved0 = sizeof(tagMORPENSTYLEDATA);
    headPen.nMiter = 3;
    headPen.color = tagCOLORDATALITE{0, kBlack, nullptr};
    headPen.fNibProportion = 1.0f;
    headPen.dwPattern[0] = headPen.dwPattern[1] = DWORD(-1);
    tagPenStylePack headPack{&headPen, nullptr, 0.0f, nullptr, 0.0f, 1};
    // Each arrow head gets a square with half the shorter side, and k scales arrow widths to it.
    // For 120 by 80, e is 40, k is 2, half is 60 and lineY is 20 below the top.
    const int e = Round(std::min(w, h) / 2.0);
    const float k = float(e) / 20.0f;
    const int half = Round(w / 2.0), lineY = int(rect.top) + Round(e / 2.0);
    if (value->m_pStartArrow) {
        RECT box{rect.left, rect.top, rect.left + e, rect.top + e};
        DrawArrow(dc, box, value->m_pStartArrow, headPack, 0);
        // The shaft starts past the middle of the head's box by the scaled arrow width: with e =
        // 40, k = 2 and an arrow width of 5 it runs from 20 + 10 = 30 to the middle at 60.
        DrawLine(dc, int(rect.left) + Round(e / 2.0 + k * value->m_fStartArrowWidth), lineY, int(rect.left) + half,
                 lineY, PS_SOLID, 2, kBlack);
    }
    if (value->m_pEndArrow) {
        RECT box{rect.right - e, rect.top, rect.right, rect.top + e};
        // The end head is prepared on a duplicate, so the value's own arrow is not the one handed
        // to CenterArrow. If duplication fails, the shaft is still drawn without its head.
        if (tagFMEGAPPLINE* mirrored = DuplicateFMEGAPPLINE(value->m_pEndArrow)) {
            CenterArrow(mirrored);
            DrawArrow(dc, box, mirrored, headPack, 0);
            Delete(mirrored);
        }
        DrawLine(dc, int(rect.left) + half, lineY, Round(rect.right - e / 2.0 - k * value->m_fEndArrowWidth), lineY,
                 PS_SOLID, 2, kBlack);
    }
    // The width, in the stock GUI font scaled by h / 50, centred near the bottom.
    const std::string text = WidthText(value->m_nWidth);
    LOGFONTA face{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    face.lfHeight = Round(face.lfHeight * h / 50.0);
    HFONT font = ::CreateFontIndirectA(&face);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::TextOutA(dc, int(rect.left) + Round(w / 2.0 - extent.cx / 2.0),
               int(rect.bottom) - int(extent.cy) - Round(h / 30.0) + 1, text.c_str(), int(text.size()));
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SelectClipRgn(dc, nullptr);
}

// ---- the buttons --------------------------------------------------------------------------------------------------------

namespace {

// The same numbers serve as the format argument of RegisterDrop and as the kind passed to
// AddPreset.
constexpr UINT kPenDrops = 8, kShadowDrops = 16;
constexpr UINT kAddCornerBitmap = 1069;
constexpr int kAddCornerImageWidth = 11, kAddCornerSize = 13;
constexpr COLORREF kAddCornerMask = RGB(196, 196, 196);

// The add-to-presets box in a button's top right corner.
RECT cornerOf(HWND button)
{
    // In a button 100 pixels wide the box covers x from 87 up to, but not including, 100.
    // drawCorner repeats this geometry from the item rectangle, so a change in one needs the same
    // change in the other.
    RECT client{};
    ::GetClientRect(button, &client);
    return RECT{client.right - kAddCornerSize, client.top, client.right, client.top + kAddCornerSize};
}

void drawCorner(HDC dc, const RECT& item)
{
    const RECT box{item.right - kAddCornerSize, item.top, item.right, item.top + kAddCornerSize};
    DrawFrameRect(dc, box.left, box.top, box.right, box.bottom, PS_SOLID, 1, RGB(0, 0, 0));
    CImageList corner;
    // The 11 pixel image sits one pixel inside the 13 pixel frame. If the strip cannot be loaded,
    // the empty frame remains and the corner still reacts.
    if (kdrawctl::LoadImageStrip(corner, kAddCornerBitmap, kAddCornerImageWidth, kAddCornerMask))
        corner.Draw(dc, 0, CPoint(box.left + 1, box.top + 1), ILD_NORMAL);
}

// A press in the corner keeps the value as a preset; TRUE when it was there.
BOOL pressedCorner(HWND button, UINT message, LPARAM lParam, int kind, const void* value)
{
    // Without a value there is nothing to keep, so the press goes on to the ordinary button
    // handling.
    if (message != WM_LBUTTONDOWN || !value) return FALSE;
    const RECT box = cornerOf(button);
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!::PtInRect(&box, at)) return FALSE;
    // The callback is optional and is null in the default table. The press is consumed either way,
    // so it never becomes a click or a drag.
    if (ControlStyles().AddPreset) ControlStyles().AddPreset(kind, value);
    return TRUE;
}

// The press, move and release of both buttons: a press arms a drag, which
// starts once when the pointer leaves the button with the button held.
template <class Button, class Start>
void TrackDrag(Button& button, UINT message, LPARAM lParam, BOOL& armed, bool releaseOnUp, Start start)
{
    // Only watches the messages and reports nothing back: both callers go on to CButton with the
    // same message.
    switch (message) {
    case WM_LBUTTONDOWN:
        armed = TRUE;
        ::SetCapture(button.m_hWnd);
        break;
    case WM_MOUSEMOVE: {
        if (!armed) break;
        RECT client{};
        ::GetClientRect(button.m_hWnd, &client);
        // The capture keeps moves coming from outside the button, where coordinates can be
        // negative, so they must be extracted as signed values. Moves within the client area leave
        // the drag armed.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (::PtInRect(&client, at)) break;
        ::ReleaseCapture();
        // Disarmed before the callback runs, so that moves handled during the drag cannot start a
        // second one.
        armed = FALSE;
        start();
        break;
    }
    case WM_LBUTTONUP:
        armed = FALSE;
        if (releaseOnUp && ::GetCapture() == button.m_hWnd) ::ReleaseCapture();
        break;
    default: break;
    }
}

} // namespace

CLinePreviewButton::CLinePreviewButton() = default;

CLinePreviewButton::~CLinePreviewButton()
{
    // Covers a button destroyed without having handled WM_DESTROY. That handler clears the
    // pointer, so a registration is not revoked twice.
    if (m_pDropRegistration) ControlStyles().RevokeDrop(m_pDropRegistration);
}

void CLinePreviewDropTarget::OnDropPen(const CLineValue& pen)
{
    if (m_pOwner->m_onDrop) m_pOwner->m_onDrop(pen);
}

BOOL CLinePreviewButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DESTROY && m_pDropRegistration) {
        ControlStyles().RevokeDrop(m_pDropRegistration);
        m_pDropRegistration = nullptr;
    }
    // Has to come before the tracker, or a press in the corner would also arm a drag.
    if (pressedCorner(m_hWnd, message, lParam, kPenDrops, m_pLineValue)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    TrackDrag(*this, message, lParam, m_bDragArmed, false, [this] {
        // The value is tested when the drag starts, not when it is armed, as it may have been
        // cleared in between.
        if (m_pLineValue) ControlStyles().DragPenStyle(m_pLineValue, nullptr);
    });
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CLinePreviewButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CLinePreviewButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    // Only full redraws are painted; pure focus or selection changes leave the sample as it is.
    if (!item || !item->hDC || !m_pLineValue || !(item->itemAction & ODA_DRAWENTIRE)) return;
    if (m_bFirstPaint) {
        // The window exists now: it can take drops.
        m_pDropRegistration = ControlStyles().RegisterDrop(m_hWnd, kPenDrops, &m_drop);
        // Cleared whether or not a registration came back, so it is tried once. A null result just
        // means there is nothing to revoke.
        m_bFirstPaint = FALSE;
    }
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    if (m_pLineValue->m_bNoPen) {
        DrawNoneSymbol(dc, r.left, r.top, r.right, r.bottom, NONESYMBOL_PEN);
        DrawFrameRect(dc, r.left, r.top, r.right, r.bottom, PS_SOLID, 1, kBlack);
        drawCorner(dc, r);
        return;
    }
    // The record's width is replaced below by a preview width: 2540 micrometres is a tenth of an
    // inch, 9.6 pixels, halved to 4.8 and rounded to 5. The minimum of 1 keeps thin lines visible.
    tagMORPENSTYLEDATA pen{};
    m_pLineValue->GetPenStyleData(&pen);
    // Micrometres to pixels at 96 per inch, halved: the button is small.
    pen.nWidth = std::max(1, Round(double(m_pLineValue->m_nWidth) / 25400.0 * 96.0 / 2.0));
    const COLORREF colour = m_pLineValue->m_Color.GetRGB(1);
    // The channels add up to at most 765, so only nearly white lines count as light: (240, 240,
    // 240) sums to 720 and gets the grey background.
    const bool light = GetRValue(colour) + GetGValue(colour) + GetBValue(colour) > 700;
    DrawRect(dc, r.left, r.top, r.right, r.bottom, PS_SOLID, 1, kBlack, light ? RGB(196, 196, 196) : kWhite);
    ClipToRect(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const float y = float(r.top) + float(r.bottom - r.top) / 2.0f;
    StrokeLine(dc, pen, OneLine(float(r.left), y, float(r.right), y));
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::SelectClipRgn(dc, nullptr);
    // Drawn after the clip is removed and after the line, so the corner box stays on top.
    drawCorner(dc, r);
}

CShadowPreviewButton::CShadowPreviewButton() = default;

CShadowPreviewButton::~CShadowPreviewButton()
{
    if (m_pDropRegistration) ControlStyles().RevokeDrop(m_pDropRegistration);
    // The button owns the cached bitmap. DrawItem always selects it out again before deleting its
    // memory context, so it is free to be deleted here.
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
}

void CShadowPreviewDropTarget::OnDropShadow(const CShadowValue& shadow)
{
    if (m_pOwner->m_onDrop) m_pOwner->m_onDrop(shadow);
}

BOOL CShadowPreviewButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DESTROY && m_pDropRegistration) {
        ControlStyles().RevokeDrop(m_pDropRegistration);
        m_pDropRegistration = nullptr;
    }
    if (pressedCorner(m_hWnd, message, lParam, kShadowDrops, m_pShadowValue)) {
        if (pResult) *pResult = 0;
        return TRUE;
    }
    // Passes true, unlike the line button, so the tracker itself gives up the capture on release
    // if this window still holds it.
    TrackDrag(*this, message, lParam, m_bDragArmed, true, [this] {
        if (m_pShadowValue) ControlStyles().DragShadowStyle(m_pShadowValue, nullptr);
    });
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CShadowPreviewButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CShadowPreviewButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!item || !item->hDC || !m_pShadowValue) return;
    const RECT r = item->rcItem;
    const int w = int(r.right - r.left), h = int(r.bottom - r.top);
    HDC memory = ::CreateCompatibleDC(item->hDC);
    if (!memory) return;
    // The bitmap is created at the first draw and reused for later ones, so its size comes from
    // the first rectangle.
    if (m_bNeedBitmap) {
        m_hBitmap = ::CreateCompatibleBitmap(item->hDC, w + 1, h + 1);
        m_bNeedBitmap = FALSE;
    }
    if (m_bFirstPaint) {
        m_pDropRegistration = ControlStyles().RegisterDrop(m_hWnd, kShadowDrops, &m_drop);
        m_bFirstPaint = FALSE;
    }
    HGDIOBJ oldBitmap = ::SelectObject(memory, m_hBitmap);
    // Sample, frame and corner are composed off screen and copied in one step, which avoids
    // flicker. The corner comes last so that the sample cannot cover it.
    DrawShadowPreview(memory, r, m_pShadowValue);
    DrawFrameRect(memory, r.left, r.top, r.right, r.bottom, PS_SOLID, 1, kBlack);
    drawCorner(memory, r);
    ::BitBlt(item->hDC, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteDC(memory);
}
