// The fill and transparency swatches and the fill-in-pen preview.
#include "controls/fill_preview.h"

#include "kbl32c.h"
#include "kmf/render/fill.h"
#include "shell/draw_helpers.h"

#include <vector>

namespace {

// Draws fill and transparency values into small rectangles, and runs a window that shows a fill
// framed by a pen colour. The drawing goes through drawRecord, which has the value write its style
// record into a buffer and passes the part after the header to the fill renderer. The transparency
// swatch instead uses that drawing as a blend mask between a blue rectangle and a coloured
// pattern. The window keeps copies of its fill and line and repaints at once when either is set.
constexpr int kFillKind = 10;

// The value's fill record (kind 10); empty for a type that makes none.
std::vector<BYTE> fillRecord(const CFillValue* fill, short* image)
{
    // The size asked for first decides everything: at 0 no record is fetched and the image stays
    // 0.
    std::vector<BYTE> block(fill->GetStyleDataSize());
    *image = 0;
    if (!block.empty()) fill->GetFillStyleData(block.data(), kFillKind, image);
    return block;
}

// Points into the block, so the block must stay alive and keep its size while the result is used.
// It must not be empty.
tagMORFILLSTYLEDATA* fillPart(std::vector<BYTE>& block)
{
    return reinterpret_cast<tagMORFILLSTYLEDATA*>(block.data() + sizeof(tagMORSTYLEHEADER));
}

void drawRecord(HDC dc, RECT rect, const CFillValue* fill)
{
    short image = 0;
    std::vector<BYTE> block = fillRecord(fill, &image);
    if (block.empty()) return;
    DrawFillPreview(nullptr, dc, rect, fillPart(block), image, nullptr);
}

// The outline comes from the pen already selected in dc. The brush is taken out again before it is
// deleted, as GDI does not delete a selected one.
void patternRect(HDC dc, COLORREF color, int left, int top, int right, int bottom)
{
    HBRUSH brush = ::CreateSolidBrush(color);
    HGDIOBJ old = ::SelectObject(dc, brush);
    ::Rectangle(dc, left, top, right, bottom);
    ::SelectObject(dc, old);
    ::DeleteObject(brush);
}

} // namespace

// The two cases take different edges: for 1, 1, 99, 99 the symbol gets 1, 1, 100, 100 and the
// record 1, 1, 98, 98.
void DrawFillValuePreview(HDC dc, RECT rect, CFillValue* fill)
{
    if (!fill) return;
    if (fill->m_nType == FILL_NONE) {
        DrawNoneSymbol(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1, NONESYMBOL_FILL);
        return;
    }
    rect.right -= 1;
    rect.bottom -= 1;
    drawRecord(dc, rect, fill);
}

void DrawTransparencyPreview(HDC dc, RECT rect, CFillValue* fill)
{
    if (!fill) return;
    // A bitmap type without its bitmap has nothing to draw as a mask, so it shows the symbol too.
    if (fill->m_nType == FILL_NONE || (fill->m_nType == FILL_BITMAP && !fill->m_hBitmap)) {
        DrawNoneSymbol(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1, NONESYMBOL_TRANSPARENCY);
        return;
    }
    // Right and bottom count as part of the rectangle here: 1 to 99 is 99 pixels.
    const int w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
    const short background = KBLCreateImage(w, h, 24);
    if (!background) return;
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = ::SelectObject(memory, KBLGetBitmap(background));
    HGDIOBJ oldPen = ::SelectObject(memory, ::GetStockObject(NULL_PEN));
    // With a null pen Rectangle ends one pixel earlier, hence w + 1 and h + 1 to cover the whole
    // image.
    HGDIOBJ oldBrush = ::SelectObject(memory, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(memory, 0, 0, w + 1, h + 1);
    // The four-colour pattern the transparency is seen against.
    const int m = w / 12 - 1, r = (w / 12 - 1) / 2, cx = w / 2, cy = h / 2;
    ::SelectObject(memory, ::GetStockObject(BLACK_PEN));
    // For 99 by 99, m is 7, r is 3 and the centre 49, so the squares span 7 to 46 and 52 to 92
    // with a gap of 6 between them.
    patternRect(memory, RGB(220, 0, 0), m, m, cx - r, cy - r);
    patternRect(memory, RGB(0, 220, 220), m, cy + r, cx - r, h - m);
    patternRect(memory, RGB(220, 220, 0), cx + r, m, w - m, cy - r);
    patternRect(memory, RGB(0, 220, 0), cx + r, cy + r, w - m, h - m);
    ::SelectObject(memory, oldPen);
    ::SelectObject(memory, oldBrush);

    // The inner rectangle in the images' pixels (the images start at the rectangle).
    const int w2 = w - 4 * m - 2, h2 = h - 4 * m - 2;
    // The margin m follows the width alone, so a wide, low rectangle may leave no inner part: at
    // 120 by 30, m is 9 and h2 is 30 - 36 - 2 = -8. The pattern is then shown by itself, as it is
    // when an image cannot be made.
    if (w2 > 0 && h2 > 0) {
        const short foreground = KBLCreateImage(w2, h2, 24);
        const short mask = KBLCreateImage(w2, h2, 8);
        if (foreground && mask) {
            HDC work = ::CreateCompatibleDC(dc);
            HGDIOBJ oldWork = ::SelectObject(work, KBLGetBitmap(foreground));
            HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
            HGDIOBJ oldWorkBrush = ::SelectObject(work, blue);
            HGDIOBJ oldWorkPen = ::SelectObject(work, ::GetStockObject(BLACK_PEN));
            ::Rectangle(work, 0, 0, w2, h2);
            ::SelectObject(work, oldWorkBrush);
            ::DeleteObject(blue);
            // The mask's value i is the grey 255 - i: dark parts of the
            // transparency let the blue through, light ones the pattern.
            for (int i = 0; i < 256; ++i) KBLSetColorToPalette(mask, i, RGB(255 - i, 255 - i, 255 - i));
            // The table must be in place before the record is drawn, because GDI picks each
            // pixel's index by its colour: black lands on 255, grey 200 on 55.
            KBLFillDIBColorTable(mask);
            ::SelectObject(work, KBLGetBitmap(mask));
            ::SelectObject(work, ::GetStockObject(NULL_PEN));
            drawRecord(work, RECT{0, 0, w2 - 1, h2 - 1}, fill);
            ::SelectObject(work, oldWorkPen);
            ::SelectObject(work, oldWork);
            ::DeleteDC(work);
            // For the 99 pixel case w2 is 69, so the blend covers 14 to 82.
            IPLTransparentBlt(foreground, background, mask, 0, 0, RECT{2 * m, 2 * m, 2 * m + w2 - 1, 2 * m + h2 - 1});
        }
        KBLDeleteImage(foreground);
        KBLDeleteImage(mask);
    }
    ::SelectObject(memory, oldBitmap);
    ::DeleteDC(memory);
    const RECT whole{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    // The picture is built off screen and copied in one go, so its steps never show.
    KBLBitBlt(dc, whole, background, whole, 2, SRCCOPY, 1);
    KBLDeleteImage(background);
}

// ---- the fill-in-pen preview ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFillLinePreview, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CFillLinePreview::SetFill(const CFillValue& fill)
{
    m_Fill = fill;
    if (m_hWnd) paint();
}

void CFillLinePreview::SetLine(const CLineValue& line)
{
    m_Line = line;
    if (m_hWnd) paint();
}

int CFillLinePreview::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // Makes the window square with its height as the side: 80 by 30 becomes 30 by 30.
    RECT r;
    GetWindowRect(&r);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.bottom - r.top, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// paint draws through GetDC, which leaves the update region alone, so the window is validated
// first; otherwise WM_PAINT would keep coming.
void CFillLinePreview::OnPaint()
{
    ::ValidateRect(m_hWnd, nullptr);
    paint();
}

void CFillLinePreview::paint()
{
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    RECT c;
    GetClientRect(&c);
    // The 4 pixel band left around the fill shows the pen: its colour, or white with a diagonal in
    // each corner when there is no pen. In a 30 pixel client the fill's frame spans 4 to 26 and
    // goes on last, over the fill's edge.
    RECT i = c;
    ::InflateRect(&i, -4, -4);
    const COLORREF black = RGB(0, 0, 0);
    if (m_Line.m_bNoPen) {
        DrawRect(dc, c.left, c.top, c.right, c.bottom, PS_SOLID, 1, black, RGB(255, 255, 255));
        DrawLine(dc, c.left, c.top, c.left + 4, c.top + 4, PS_SOLID, 1, black);
        DrawLine(dc, c.left, c.bottom - 1, c.left + 4, c.bottom - 5, PS_SOLID, 1, black);
        DrawLine(dc, c.right - 1, c.top, c.right - 5, c.top + 4, PS_SOLID, 1, black);
        DrawLine(dc, c.right - 1, c.bottom - 1, c.right - 5, c.bottom - 5, PS_SOLID, 1, black);
    } else {
        DrawRect(dc, c.left, c.top, c.right, c.bottom, PS_SOLID, 1, black, m_Line.m_Color.GetRGB(1));
    }
    drawRecord(dc, RECT{i.left + 1, i.top + 1, i.right - 2, i.bottom - 2}, &m_Fill);
    DrawFrameRect(dc, i.left, i.top, i.right, i.bottom, PS_SOLID, 1, black);
    ::ReleaseDC(m_hWnd, dc);
}
