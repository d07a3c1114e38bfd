// The preview canvas. Coordinates from a generator are in its own units per
// inch; the canvas has 72 pixels per inch and a scale below 1 when the code
// had to be shrunk to fit.
#include "barcode/bc_preview_control.h"

#include "barcode/bc_common.h"

#include "mfc/app.h"
#include "mfc/gdiobj.h"
#include "win/arith.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Two decimals whatever the process's locale.
std::string FormatScale(double value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the end of the text is taken from r.ptr. 0.456 gives
    // "0.46".
    return std::string(buf, r.ptr);
}

// Keeps the sign: 3.75 gives 0.75 and -3.75 gives -0.75. DrawBar's test for a left edge above zero
// therefore skips bars that begin left of the origin.
double Fraction(double v)
{
    return v - std::trunc(v);
}

} // namespace

BEGIN_MESSAGE_MAP(CBarCodePreview, CWnd)
ON_WM_PAINT()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CBarCodePreview::CBarCodePreview()
{
    // A negative height asks GDI for a character height in pixels. These defaults hold until a
    // font is set, and SetFont with a null font goes on using whatever is stored here.
    m_logFont.lfHeight = -10;
    m_logFont.lfWeight = 400;
    std::strcpy(m_logFont.lfFaceName, "ocrb10 at");
}

CBarCodePreview::~CBarCodePreview()
{
    // SelectNewFont can make a font while there is no memory DC. DeleteCanvas would pass over such
    // a font, so it is released here.
    DropFont();
    DeleteCanvas();
}

// Canvas pixels for one generator unit: at 1440 units per inch, 72 / 1440 = 0.05. BeginDraw sets
// the units to 0, which makes the ratio 1 until SetFont or SetFontPoints supplies them, so the
// font has to be set before FitToCanvas and the drawing calls.
float CBarCodePreview::UnitRatio() const
{
    return m_unitsPerInch ? float(m_canvasUnitsPerInch) / float(m_unitsPerInch) : 1.0f;
}

INT CBarCodePreview::ToCanvasX(double x) const
{
    // The product is truncated before the origin is added. At 720 units per inch and scale 1, x =
    // 105 becomes 10.5, then 10, plus the origin.
    return INT(x * m_scale * UnitRatio()) + m_originX;
}

INT CBarCodePreview::ToCanvasY(double y) const
{
    return INT(y * m_scale * UnitRatio()) + m_originY;
}

// Replaces the canvas together with its DC, so the picture, the selected font and the DC's colours
// are lost; a code must be drawn again afterwards.
void CBarCodePreview::CreateCanvas(INT width, INT height)
{
    DeleteCanvas();
    HDC windowDC = ::GetDC(m_hWnd);
    m_memoryDC = ::CreateCompatibleDC(windowDC);
    // Made from the window's DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would have no colours. The lower limit of 1 avoids asking for an empty
    // bitmap.
    m_canvas = ::CreateCompatibleBitmap(windowDC, std::max(width, 1), std::max(height, 1));
    ::ReleaseDC(m_hWnd, windowDC);
    m_canvasWidth = width;
    m_canvasHeight = height;
    // The canvas stays selected: every primitive and every paint uses it.
    m_savedBitmap = ::SelectObject(m_memoryDC, m_canvas);
    RECT all{0, 0, width, height};
    ::FillRect(m_memoryDC, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    // DeleteCanvas does not reset this flag. Once it is set, OnShowWindow and EnsureCanvas leave
    // the canvas alone, so a size chosen by SetCanvasSize is kept when the window is shown.
    m_created = 1;
}

// GDI objects must leave the DC before they are deleted, so the font goes first, then the old
// bitmap is put back, then the DC and the canvas are deleted. The handles are nulled, which makes
// a second call harmless.
void CBarCodePreview::DeleteCanvas()
{
    if (m_memoryDC) {
        DropFont();
        ::SelectObject(m_memoryDC, m_savedBitmap);
        ::DeleteDC(m_memoryDC);
        m_memoryDC = nullptr;
    }
    if (m_canvas) ::DeleteObject(m_canvas);
    m_canvas = nullptr;
    m_savedBitmap = nullptr;
}

void CBarCodePreview::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CWnd::OnShowWindow(bShow, nStatus);
    // The message comes for hiding as well as showing; whichever is first makes the canvas, and
    // later ones must not wipe the drawing.
    if (m_created) return;
    Invalidate();
    RECT rc{};
    GetClientRect(&rc);
    // One pixel more than the client area each way: a client of 200 x 100 gets a canvas of 201 x
    // 101.
    CreateCanvas(rc.right - rc.left + 1, rc.bottom - rc.top + 1);
}

void CBarCodePreview::OnPaint()
{
    CPaintDC dc(this);
    // The template's border is only for the designer of the layout.
    const DWORD style = GetStyle();
    // Runs at the first paint that finds the border or lacks the child style. ModifyStyle removes
    // the one and adds the other, so later paints skip it. The frame change makes Windows work out
    // the client area again at the same window size.
    if ((style & WS_BORDER) || !(style & WS_CHILD)) {
        ModifyStyle(WS_BORDER, WS_CHILD);
        RECT wr{};
        GetWindowRect(&wr);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    // Painting only copies, pixel for pixel. What the drawing calls put on the canvas appears
    // after the next invalidation, which EndDraw requests.
    if (m_memoryDC) ::BitBlt(dc.m_hDC, 0, 0, m_canvasWidth, m_canvasHeight, m_memoryDC, 0, 0, SRCCOPY);
}

void CBarCodePreview::SetCanvasSize(INT width, INT height)
{
    RECT wr{};
    GetWindowRect(&wr);
    // Only a height of 0 is replaced, by the window's full height including any border; a width of
    // 0 is taken as given.
    if (height == 0) height = wr.bottom - wr.top;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    CreateCanvas(width, height);
    Invalidate(FALSE);
}

void CBarCodePreview::SetColors(COLORREF barColor, COLORREF backgroundColor)
{
    // Only later drawing uses the new colours; pixels already on the canvas keep theirs.
    m_barColor = barColor;
    m_backgroundColor = backgroundColor;
}

void CBarCodePreview::Line(INT x0, INT y0, INT x1, INT y1, HPEN pen)
{
    // A null pen means the line is drawn with the pen already selected. LineTo leaves out the end
    // point, so a vertical line from T to B covers the same rows as a FillRect box from T to B.
    HGDIOBJ old = pen ? ::SelectObject(m_memoryDC, pen) : nullptr;
    ::MoveToEx(m_memoryDC, x0, y0, nullptr);
    ::LineTo(m_memoryDC, x1, y1);
    if (old) ::SelectObject(m_memoryDC, old);
}

void CBarCodePreview::EnsureCanvas()
{
    // A control created visible inside a dialog may never be told it shows.
    if (m_created || !m_hWnd) return;
    RECT rc{};
    GetClientRect(&rc);
    // The same size as OnShowWindow would give. Without a window no canvas is made, so callers
    // still have to check m_memoryDC.
    CreateCanvas(rc.right - rc.left + 1, rc.bottom - rc.top + 1);
}

void CBarCodePreview::ClearCanvas()
{
    EnsureCanvas();
    // Position and scale go back to their defaults, but the font and the units per inch stay as
    // they were.
    m_originX = m_originY = 0;
    m_scale = 1.0;
    if (!m_memoryDC) return;
    RECT all{0, 0, m_canvasWidth, m_canvasHeight};
    ::FillRect(m_memoryDC, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // The frame runs at the size less 2. On a canvas of 201 for a client of 200 that is column
    // 199, the last one visible. It is drawn with whichever pen is selected.
    const INT r = m_canvasWidth - 2, b = m_canvasHeight - 2;
    ::MoveToEx(m_memoryDC, 0, 0, nullptr);
    ::LineTo(m_memoryDC, r, 0);
    ::LineTo(m_memoryDC, r, b);
    ::LineTo(m_memoryDC, 0, b);
    ::LineTo(m_memoryDC, 0, 0);
}

// Starts a drawing without clearing the canvas. The order that works is BeginDraw, the font,
// SetLabelRoom, FitToCanvas, the drawing calls, then EndDraw, since each step uses values left by
// the earlier ones.
void CBarCodePreview::BeginDraw()
{
    EnsureCanvas();
    DropFont();
    m_scale = 1.0;
    m_originX = m_originY = 0;
    m_unitsPerInch = 0;
    m_labelPlacement = m_labelWidth = m_labelHeight = 0;
    if (!m_memoryDC) return;
    ::SelectObject(m_memoryDC, ::GetStockObject(BLACK_PEN));
    ::SetTextColor(m_memoryDC, 0);
    ::SetMapMode(m_memoryDC, MM_TEXT);
}

void CBarCodePreview::DropFont()
{
    if (!m_font) return;
    // The font must be out of the DC before it is deleted, so the one saved by SelectNewFont is
    // selected again.
    if (m_memoryDC) ::SelectObject(m_memoryDC, m_savedFont);
    ::DeleteObject(m_font);
    m_font = nullptr;
    m_savedFont = nullptr;
}

// Call DropFont first. Otherwise m_savedFont would be overwritten with the preview's own earlier
// font, and that font's handle would be lost.
void CBarCodePreview::SelectNewFont()
{
    m_font = ::CreateFontIndirectA(&m_logFont);
    if (m_font && m_memoryDC) m_savedFont = ::SelectObject(m_memoryDC, m_font);
}

void CBarCodePreview::SetFont(const LOGFONTA* font, INT unitsPerInch)
{
    DropFont();
    m_unitsPerInch = unitsPerInch;
    if (font) m_logFont = *font;
    // Only the created font gets the scaled height; m_logFont keeps the unscaled one, so that
    // FitToCanvas can scale from it without shrinking twice. A height of -20 at scale 0.45 makes a
    // font of -9.
    const LONG unscaled = m_logFont.lfHeight;
    m_logFont.lfHeight = LONG(m_logFont.lfHeight * m_scale);
    SelectNewFont();
    m_logFont.lfHeight = unscaled;
}

void CBarCodePreview::SetFontPoints(INT points, const char* face, INT denominator, BOOL scaled)
{
    DropFont();
    // The denominator also becomes the generator's units per inch, so this call changes how later
    // coordinates are converted.
    m_unitsPerInch = denominator;
    // With 96 pixels per inch, 10 points over a denominator of 72 give 13.33, rounded to a height
    // of -13. The figure 96 stands in when there is no canvas.
    LONG height = -::MulDiv(points, m_memoryDC ? ::GetDeviceCaps(m_memoryDC, LOGPIXELSY) : 96, denominator);
    if (scaled) height = LONG(height * m_scale);
    m_logFont.lfHeight = height;
    if (face) {
        std::strncpy(m_logFont.lfFaceName, face, sizeof m_logFont.lfFaceName - 1);
        // strncpy writes no terminating zero when the name fills the space. A null face keeps the
        // earlier name.
        m_logFont.lfFaceName[sizeof m_logFont.lfFaceName - 1] = 0;
    }
    SelectNewFont();
}

INT CBarCodePreview::PointsToDevice(INT value, INT denominator)
{
    return ::MulDiv(value, m_memoryDC ? ::GetDeviceCaps(m_memoryDC, LOGPIXELSY) : 96, denominator);
}

void CBarCodePreview::GetTextHeights(INT heights[2])
{
    TEXTMETRICA tm{};
    if (m_memoryDC) ::GetTextMetricsA(m_memoryDC, &tm);
    // Converts pixels back into generator units: at 1440 per inch q is 20, so a text height of 15
    // pixels gives 150 for the half and 300 for the whole. Before a font has set the units, both
    // results are 0.
    const float q = m_canvasUnitsPerInch ? float(m_unitsPerInch) / float(m_canvasUnitsPerInch) : 0.0f;
    heights[0] = INT(q * float(tm.tmHeight) * 0.5f);
    heights[1] = INT(float(tm.tmHeight) * q);
}

void CBarCodePreview::GetTextExtent(RECT* out, const char* text)
{
    SIZE sz{0, 0};
    // The extent stays in canvas pixels, unlike the result of GetTextHeights. Null text or no
    // canvas gives an empty rectangle.
    if (m_memoryDC && text) ::GetTextExtentPoint32A(m_memoryDC, text, INT(std::strlen(text)), &sz);
    *out = {0, 0, sz.cx, sz.cy};
}

void CBarCodePreview::SetLabelRoom(INT placement, INT width, INT height)
{
    // An unknown placement clears the room instead of keeping an earlier one. The values take
    // effect at the next FitToCanvas.
    const bool known = placement >= 1 && placement <= 4;
    m_labelPlacement = known ? placement : 0;
    m_labelWidth = known ? std::max(width, 0) : 0;
    m_labelHeight = known ? std::max(height, 0) : 0;
}

void CBarCodePreview::FitToCanvas(INT width, INT height)
{
    const float r = UnitRatio();
    m_codeWidth = INT(float(width) * r);
    m_codeHeight = INT(float(height) * r);
    // The label's room beside the code: across the text for a label at a
    // side, which reads turned, its height above or below.
    const INT roomLeft = m_labelPlacement == 1 ? m_labelHeight : 0;
    const INT roomRight = m_labelPlacement == 2 ? m_labelHeight : 0;
    const INT roomTop = m_labelPlacement == 3 ? m_labelHeight : 0;
    const INT roomBottom = m_labelPlacement == 4 ? m_labelHeight : 0;
    const INT fitWidth = m_codeWidth + roomLeft + roomRight, fitHeight = m_codeHeight + roomTop + roomBottom;
    m_scale = 1.0;
    // Leaves 10 pixels free in each direction, 5 on each side once centred.
    const INT roomX = m_canvasWidth - 10, roomY = m_canvasHeight - 10;
    // A code without width or height stays at scale 1, which also keeps zero out of the divisions
    // below.
    if ((fitWidth > roomX || fitHeight > roomY) && m_codeWidth > 0 && m_codeHeight > 0) {
        // The tighter direction decides, so proportions are kept. A code of 400 x 100 pixels
        // without a label on a canvas of 210 x 110 gets min(200 / 400, 100 / 100) = 0.5, then 0.45
        // after the next step.
        m_scale = std::min(double(roomX) / fitWidth, double(roomY) / fitHeight);
        // The text shrinks with the bars: its font is made again at the
        // final drawing scale.
        m_scale *= 0.9;
        if (m_font) {
            DropFont();
            const LONG unscaled = m_logFont.lfHeight;
            m_logFont.lfHeight = LONG(m_logFont.lfHeight * m_scale);
            // GDI takes a height of 0 as its default size, which could be far too large here, so
            // at least one pixel is kept with the original sign.
            if (m_logFont.lfHeight == 0) m_logFont.lfHeight = unscaled < 0 ? -1 : 1;
            SelectNewFont();
            m_logFont.lfHeight = unscaled;
        }
    }
    // Code and label room are centred together, then the origin moves past room at the left or
    // top, so it is the code's own corner. The 400 x 100 code at 0.45 gets (210 - 180) / 2 = 15
    // and (110 - 45) / 2 = 32.5, cut to 32.
    m_originX = INT((m_canvasWidth - fitWidth * m_scale) / 2 + roomLeft * m_scale);
    m_originY = INT((m_canvasHeight - fitHeight * m_scale) / 2 + roomTop * m_scale);
}

// The size worked out by the last FitToCanvas, in canvas pixels before shrinking and without the
// label's room.
void CBarCodePreview::GetCodeRect(RECT* out)
{
    *out = {0, 0, m_codeWidth, m_codeHeight};
}

void CBarCodePreview::DrawBar(INT x0, INT y0, INT x1, INT y1, COLORREF colour)
{
    if (!m_memoryDC) return;
    const double r = UnitRatio();
    // x1 is the last unit the bar covers, hence the added 1; y1 is used as the edge itself. With
    // ratio 1 and scale 0.5, a bar from 9 to 10 runs from 4.5 to 5.5.
    const double left = x0 * m_scale * r, right = (x1 + 1.0) * m_scale * r;
    INT L = INT(left) + m_originX, R = INT(right) + m_originX;
    INT T = INT(y0 * m_scale * r) + m_originY, B = INT(y1 * m_scale * r) + m_originY;
    if (L >= m_canvasWidth || T >= m_canvasHeight) return;
    if (R >= m_canvasWidth) R = m_canvasWidth - 1;
    // After both steps R is at most the width less 2, the column of the frame. FillRect leaves out
    // its right edge, so the fill stops short of it.
    if (R >= m_canvasWidth - 1) R = m_canvasWidth - 2;
    if (B >= m_canvasHeight) B = m_canvasHeight - 1;
    if (B >= m_canvasHeight - 1) B = m_canvasHeight - 2;
    L = std::max(L, 1);
    T = std::max(T, 1);
    // Taken from the edges before clamping, so the greys describe the bar's real position.
    const double fr = Fraction(right), fl = Fraction(left);
    RECT box{L, T, R, B};
    // Black and white stand for the bar and background colours set by SetColors; other values are
    // used as they are.
    const COLORREF fill = colour == 0 ? m_barColor : colour == 0xFFFFFF ? m_backgroundColor : colour;
    HBRUSH brush = ::CreateSolidBrush(fill);
    ::FillRect(m_memoryDC, &box, brush);
    ::DeleteObject(brush);
    if (colour != 0) return;
    // Edge columns in grey by the part of the pixel the bar covers.
    if (1.0 - fr > 0.0) {
        // A bar ending at 5.5 colours column 5 with grey 127. One ending on a whole pixel has fr 0
        // and paints the next column white, so a bar starting there must be drawn later or it
        // loses its first column.
        const INT g = INT((1.0 - fr) * 255.0);
        HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(g, g, g));
        Line(R, T, R, B, pen);
        ::DeleteObject(pen);
    }
    if (fl > 0.0) {
        // The filled first column is drawn over: a left edge at 4.5 turns column 4 to grey 127.
        const INT g = INT(fl * 255.0);
        HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(g, g, g));
        Line(L, T, L, B, pen);
        ::DeleteObject(pen);
    }
}

void CBarCodePreview::DrawText(INT x, INT y, const char* text)
{
    if (!m_memoryDC || !text) return;
    // Only the position is scaled here. The letters follow the scale through the selected font,
    // which FitToCanvas makes again when it shrinks the code.
    const double r = UnitRatio();
    ::SetBkColor(m_memoryDC, m_backgroundColor);
    ::SetTextColor(m_memoryDC, m_barColor);
    ::TextOutA(m_memoryDC, INT(x * m_scale * r + m_originX), INT(y * m_scale * r + m_originY), text,
               INT(std::strlen(text)));
}

void CBarCodePreview::DrawCornerMark(INT x0, INT y0, INT x1, INT y1, INT, INT corner)
{
    if (!m_memoryDC) return;
    INT X0 = ToCanvasX(x0), Y0 = ToCanvasY(y0), X1 = ToCanvasX(x1), Y1 = ToCanvasY(y1);
    if (X0 >= m_canvasWidth || Y0 >= m_canvasHeight) return;
    X1 = std::min(X1, m_canvasWidth - 2);
    Y1 = std::min(Y1, m_canvasHeight - 2);
    X0 = std::max(X0, 1);
    Y0 = std::max(Y0, 1);
    POINT p[3];
    // The middle point is the corner of the angle: bottom right for 0, bottom left for 1, top left
    // for 2 and top right for 3. The lines use the pen selected in the DC.
    switch (corner) {
    case 0: p[0] = {X0, Y1}, p[1] = {X1, Y1}, p[2] = {X1, Y0}; break;
    case 1: p[0] = {X1, Y1}, p[1] = {X0, Y1}, p[2] = {X0, Y0}; break;
    case 2: p[0] = {X1, Y0}, p[1] = {X0, Y0}, p[2] = {X0, Y1}; break;
    case 3: p[0] = {X0, Y0}, p[1] = {X1, Y0}, p[2] = {X1, Y1}; break;
    default: return;
    }
    ::MoveToEx(m_memoryDC, p[0].x, p[0].y, nullptr);
    ::LineTo(m_memoryDC, p[1].x, p[1].y);
    ::LineTo(m_memoryDC, p[2].x, p[2].y);
}

void CBarCodePreview::DrawLabelText(INT x, INT y, const char* text, INT placement)
{
    if (!m_memoryDC || !text || !*text || placement < 1 || placement > 4) return;
    // The text rendered upright into a scratch bitmap of its extent, in the
    // selected font without smoothed edges: the copy below takes the pixels
    // of the bar colour, and so every pixel of the letters.
    HDC scratch = ::CreateCompatibleDC(m_memoryDC);
    LOGFONTA sharp = m_logFont;
    sharp.lfQuality = NONANTIALIASED_QUALITY;
    // Without a current font, the scratch DC's default font is measured and drawn.
    HFONT font = m_font ? ::CreateFontIndirectA(&sharp) : nullptr;
    HGDIOBJ oldFont = font ? ::SelectObject(scratch, font) : nullptr;
    SIZE sz{0, 0};
    const INT n = INT(std::strlen(text));
    ::GetTextExtentPoint32A(scratch, text, n, &sz);
    if (sz.cx <= 0 || sz.cy <= 0) {
        if (oldFont) ::SelectObject(scratch, oldFont);
        if (font) ::DeleteObject(font);
        ::DeleteDC(scratch);
        return;
    }
    // Compatible with the canvas DC, which holds a colour bitmap; the scratch DC still has its
    // monochrome one, and the bar colour could not be found again in that.
    HBITMAP bmp = ::CreateCompatibleBitmap(m_memoryDC, sz.cx, sz.cy);
    HGDIOBJ oldBmp = ::SelectObject(scratch, bmp);
    RECT all{0, 0, sz.cx, sz.cy};
    ::FillRect(scratch, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SetBkColor(scratch, m_backgroundColor);
    ::SetTextColor(scratch, m_barColor);
    ::TextOutA(scratch, 0, 0, text, n);

    const bool turned = placement <= 2;
    const INT along = turned ? m_canvasHeight : m_canvasWidth; // the canvas side the text runs along
    // Text that is too long loses the same amount at both ends, rounded up so that the rest fits.
    // With 121 pixels on a side of 100, cut is 11, 99 are shown and start is 0.
    const INT cut = sz.cx > along ? (sz.cx - along + 1) / 2 : 0;
    const INT shown = sz.cx - 2 * cut;
    const INT start = (along - shown) / 2; // centred
    // x and y are canvas pixels at scale 1, so UnitRatio is not applied. Placements 1 and 2 use
    // only X, 3 and 4 only Y; the other direction is centred on the canvas.
    const INT X = INT(x * m_scale + m_originX), Y = INT(y * m_scale + m_originY);
    for (INT u = cut; u < sz.cx - cut; ++u) {
        const INT a = start + (u - cut);
        for (INT v = 0; v < sz.cy; ++v) {
            if (::GetPixel(scratch, u, v) != m_barColor) continue;
            INT cx = 0, cy = 0;
            switch (placement) {
            case 1: cx = X - sz.cy + v, cy = start + shown - 1 - (u - cut); break; // reading upward
            // Reads downward, with the bottom row of the letters at X. In placement 1 the bottom
            // row lies at X - 1, so on both sides the feet of the letters face the code.
            case 2: cx = X + (sz.cy - 1 - v), cy = a; break;
            case 3: cx = a, cy = Y - sz.cy + v; break;
            default: cx = a, cy = Y + v; break;
            }
            if (placement == 2 && cx > m_canvasWidth - 2) continue;
            if (placement == 4 && cy > m_canvasHeight - 2) continue;
            if (cx < 0 || cy < 0 || cx >= m_canvasWidth || cy >= m_canvasHeight) continue;
            ::SetPixelV(m_memoryDC, cx, cy, m_barColor);
        }
    }
    if (oldFont) ::SelectObject(scratch, oldFont);
    if (font) ::DeleteObject(font);
    ::SelectObject(scratch, oldBmp);
    ::DeleteObject(bmp);
    ::DeleteDC(scratch);
}

void CBarCodePreview::EndDraw()
{
    DropFont();
    // An exact comparison works because an unshrunk drawing has the scale assigned as 1.0, not
    // calculated.
    if (m_scale != 1.0 && m_memoryDC) {
        // This changes the units per inch and the stored font, so it must come after the last
        // drawing call.
        SetFontPoints(8, "Arial", 72, 0);
        std::string note;
        LoadResString(&note, 117);
        // A scale of 0.45 adds " x 0.45" to the resource text.
        note += " x " + FormatScale(m_scale);
        ::SetTextColor(m_memoryDC, RGB(255, 0, 0));
        ::SetBkColor(m_memoryDC, m_backgroundColor);
        ::TextOutA(m_memoryDC, 2, 2, note.c_str(), INT(note.size()));
        DropFont();
    }
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// ---- window class ------------------------------------------------------------------------------

CBarCodePreview* PreviewOfWindow(HWND hWnd)
{
    if (!hWnd) return nullptr;
    char name[64] = {};
    if (!::GetClassNameA(hWnd, name, sizeof name) || std::strcmp(name, kPreviewClassName) != 0) return nullptr;
    // A class of the same name may have another procedure, and its user data would then be no
    // CBarCodePreview. A window whose procedure has been replaced gives null too.
    if (::GetWindowLongPtrA(hWnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&PreviewWndProc)) return nullptr;
    // Null before WM_CREATE and after WM_DESTROY. The window owns the object, so callers must not
    // keep the pointer beyond the window's life.
    return reinterpret_cast<CBarCodePreview*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

LRESULT CALLBACK PreviewWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* preview = reinterpret_cast<CBarCodePreview*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (message == WM_CREATE && !preview) {
        preview = new CBarCodePreview;
        ::SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(preview));
        // Attached before the message is passed on, so that AfxWndProc can find the object by its
        // handle.
        preview->Attach(hWnd);
        return AfxWndProc(hWnd, message, wParam, lParam);
    }
    // Messages before WM_CREATE and after WM_DESTROY end here. For WM_NCCREATE the nonzero answer
    // is needed, as 0 would stop the window's creation.
    if (!preview) return 1;
    if (message == WM_DESTROY) {
        const LRESULT r = AfxWndProc(hWnd, message, wParam, lParam);
        // The object handles WM_DESTROY while still attached. It then gives up the handle, and the
        // user data is cleared before the delete, so later messages cannot reach a deleted object.
        preview->Detach();
        ::SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        delete preview;
        return r;
    }
    return AfxWndProc(hWnd, message, wParam, lParam);
}

BOOL RegisterPreviewClass()
{
    HINSTANCE instance = AfxGetResourceHandle();
    WNDCLASSA existing{};
    if (::GetClassInfoA(instance, kPreviewClassName, &existing)) return existing.lpfnWndProc == &PreviewWndProc;
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &PreviewWndProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // A system colour given as a class brush needs 1 added. It fills the window wherever no canvas
    // is copied.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kPreviewClassName;
    return ::RegisterClassA(&wc) != 0;
}

// ---- image-list static ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImageListStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CImageListStatic::~CImageListStatic()
{
    m_images.DeleteImageList();
}

BOOL CImageListStatic::LoadImages(UINT bitmapId, INT imageWidth, COLORREF mask)
{
    // Frees the earlier list, so the function may be called again; if loading then fails, the
    // control has no picture.
    m_images.DeleteImageList();
    m_images.m_hImageList = ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId), imageWidth, 2,
                                                   mask, IMAGE_BITMAP, 0);
    return m_images.m_hImageList != nullptr;
}

void CImageListStatic::OnPaint()
{
    // Constructed even without a list, because it marks the area as painted; otherwise WM_PAINT
    // would keep coming.
    CPaintDC dc(this);
    if (m_images.m_hImageList) m_images.Draw(dc.m_hDC, 0, {0, 0}, ILD_NORMAL);
}
