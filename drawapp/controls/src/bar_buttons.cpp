// The windowless bar buttons and the shared control images.
#include "controls/bar_buttons.h"

#include "kmf/render/bitmap_helpers.h"
#include "kmf/text/fonts.h"
#include "mfc/gdiobj.h"
#include "shell/draw_helpers.h"
#include "win/gdi_text.h"

#include <cstring>

namespace {

// Draws push buttons that have no window of their own and follows the mouse over them for a host
// window. The host passes in mouse points in its client coordinates. Each button keeps its pressed
// and tracking state, paints straight into the host's device context and posts a command when it
// is released under the pointer. Glyphs come from a shared table of bitmaps, which has to be
// created first and loaded second before any glyph shows.
constexpr int kControlBitmapCount = 7;
// The order is the image numbering, so it must not be sorted: image 2 is resource 1045 and image 6
// is resource 1044.
constexpr UINT kControlBitmapIds[kControlBitmapCount] = {1043, 1045, 1046, 1047, 1049, 1044, 1048};
CBitmap* g_controlBitmaps[kControlBitmapCount] = {};

} // namespace

void CreateControlBitmaps()
{
    for (CBitmap*& b : g_controlBitmaps)
        if (!b) b = new CBitmap;
}

void LoadControlBitmaps()
{
    // Slots that were never created are skipped, and a slot without a handle is tried again on the
    // next call.
    for (int i = 0; i < kControlBitmapCount; ++i)
        if (g_controlBitmaps[i] && !g_controlBitmaps[i]->m_hObject)
            g_controlBitmaps[i]->LoadBitmap(kControlBitmapIds[i]);
}

void DeleteControlBitmaps()
{
    // Clearing each slot makes a second call harmless and lets CreateControlBitmaps fill the table
    // again.
    for (CBitmap*& b : g_controlBitmaps) {
        delete b;
        b = nullptr;
    }
}

HBITMAP GetControlBitmap(int image)
{
    // Images count from 1, so 0 means no glyph. The handle still belongs to the table and the
    // caller must not delete it.
    if (image < 1 || image > kControlBitmapCount || !g_controlBitmaps[image - 1]) return nullptr;
    return static_cast<HBITMAP>(g_controlBitmaps[image - 1]->m_hObject);
}

// ---- the button ---------------------------------------------------------------------------------

BOOL CBarButton::Init(LPCSTR, DWORD, const RECT& rect, CWnd* host, UINT id)
{
    m_pHost = host;
    m_nID = id;
    // The rectangle's four numbers are the position and the size.
    m_x = rect.left;
    m_y = rect.top;
    m_nWidth = rect.right;
    m_nHeight = rect.bottom;
    m_bPressed = FALSE;
    m_bTracking = FALSE;
    m_bEnabled = TRUE;
    return TRUE;
}

// Only the new place is drawn; the pixels at the old one are left for the host to repaint.
void CBarButton::Move(int x, int y, int width, int height, BOOL redraw)
{
    m_x = x;
    m_y = y;
    m_nWidth = width;
    m_nHeight = height;
    if (redraw) Draw();
}

BOOL CBarButton::HitTest(int x, int y) const
{
    // The right and bottom edges are outside: with m_x 10 and a width of 20, x hits from 10 to 29.
    return x >= m_x && x < m_x + m_nWidth && y >= m_y && y < m_y + m_nHeight;
}

BOOL CBarButton::OnLButtonDown(int x, int y)
{
    // No mouse capture is taken here, so the host must keep passing moves and the release while
    // the button tracks.
    if (!m_bEnabled || !HitTest(x, y)) return FALSE;
    m_bPressed = TRUE;
    Draw();
    m_bTracking = TRUE;
    return TRUE;
}

BOOL CBarButton::OnMouseMove(int x, int y)
{
    if (!m_bTracking) return FALSE;
    const BOOL on = HitTest(x, y);
    if (on && !m_bPressed) {
        m_bPressed = TRUE;
        Draw();
    } else if (!on && m_bPressed) {
        m_bPressed = FALSE;
        Draw();
    }
    return TRUE;
}

BOOL CBarButton::OnLButtonUp(int x, int y)
{
    if (!m_bTracking) return FALSE;
    m_bTracking = FALSE;
    // The command is posted, not sent, so its handler runs after the button has been drawn up
    // again. A release outside posts nothing.
    if (HitTest(x, y) && m_pHost && m_pHost->m_hWnd) m_pHost->PostMessage(WM_COMMAND, m_nID, 0);
    if (m_bPressed) {
        m_bPressed = FALSE;
        Draw();
    }
    return TRUE;
}

void CBarButton::DrawFrame(HDC dc) const
{
    const int x = m_x, y = m_y, w = m_nWidth, h = m_nHeight;
    const RECT face{x + 1, y + 1, x + w, y + h};
    DrawFilledRect(dc, &face, ::GetSysColor(COLOR_BTNFACE));
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    // Swapping the two edge colours turns the raised frame into a sunken one.
    const COLORREF first = m_bPressed ? dark : light, second = m_bPressed ? light : dark;
    DrawLine(dc, x, y + h, x, y, PS_SOLID, 1, first);
    DrawLine(dc, x, y, x + w, y, PS_SOLID, 1, first);
    DrawLine(dc, x + 1, y + h - 1, x + w - 1, y + h - 1, PS_SOLID, 1, second);
    DrawLine(dc, x + w - 1, y + h - 1, x + w - 1, y, PS_SOLID, 1, second);
}

// ---- the image button ---------------------------------------------------------------------------

BOOL CBarImageButton::Init(LPCSTR caption, DWORD style, const RECT& rect, CWnd* host, UINT id)
{
    // Zero selects no glyph, so the image has to be set after Init, not before.
    m_nImage = 0;
    return CBarButton::Init(caption, style, rect, host, id);
}

void CBarImageButton::Draw()
{
    if (!m_pHost || !m_pHost->m_hWnd) return;
    HDC dc = ::GetDC(m_pHost->m_hWnd);
    if (!dc) return;
    DrawFrame(dc);
    const int p = m_bPressed ? 1 : 0;
    // Centres the glyph and moves it one pixel when pressed: at m_x 0 and width 18, x is 9 / 2 + 1
    // = 5, or 6 when pressed.
    const int x = (m_nWidth - 9) / 2 + m_x + 1 + p, y = (m_nHeight - 9) / 2 + m_y + 1 + p;
    if (HBITMAP image = GetControlBitmap(m_nImage)) {
        HDC memory = ::CreateCompatibleDC(dc);
        if (m_bEnabled) {
            // With SRCAND the white pixels of the image leave the button face showing and the
            // black ones stay black.
            HGDIOBJ old = ::SelectObject(memory, image);
            ::BitBlt(dc, x, y, 8, 8, memory, 0, 0, SRCAND);
            ::SelectObject(memory, old);
        } else if (HBITMAP grey = CreateDisabledBitmap(image)) {
            HGDIOBJ old = ::SelectObject(memory, grey);
            ::BitBlt(dc, x, y, 7, 7, memory, 0, 0, SRCCOPY);
            ::SelectObject(memory, old);
            ::DeleteObject(grey);
        }
        ::DeleteDC(memory);
    }
    ::ReleaseDC(m_pHost->m_hWnd, dc);
}

// ---- the text button --------------------------------------------------------------------------------

BOOL CBarTextButton::Init(LPCSTR caption, DWORD style, const RECT& rect, CWnd* host, UINT id)
{
    m_strCaption = caption ? caption : "";
    return CBarButton::Init(caption, style, rect, host, id);
}

RECT CBarTextButton::TextRect() const
{
    // Both rectangles have the same size, and the pressed one lies one pixel right and down. For a
    // height of 20 they run from 2 to 16 and from 3 to 17.
    if (m_bPressed) return RECT{m_x + 3, m_y + 3, m_x + m_nWidth - 3, m_y + m_nHeight - 3};
    return RECT{m_x + 2, m_y + 2, m_x + m_nWidth - 4, m_y + m_nHeight - 4};
}

void CBarTextButton::Draw()
{
    if (!m_pHost || !m_pHost->m_hWnd) return;
    HDC dc = ::GetDC(m_pHost->m_hWnd);
    if (!dc) return;
    DrawFrame(dc);
    HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    // Stays inside the frame lines, since FillRect leaves out the right and bottom edges.
    const RECT inner{m_x + 1, m_y + 1, m_x + 1 + m_nWidth - 2, m_y + 1 + m_nHeight - 2};
    ::FillRect(dc, &inner, face);
    ::DeleteObject(face);
    const RECT t = TextRect();
    // The font height follows the text rectangle: a button 20 high has 14 rows for text and asks
    // for 19.
    HFONT first = CreateFontSafe(t.bottom - t.top + 5, 0, 0, 0, 100, 0, 0, 0, "Arial");
    LOGFONTA lf{};
    if (first) ::GetObjectA(first, sizeof lf, &lf);
    HFONT second = first ? ::CreateFontIndirectA(&lf) : nullptr;
    // The copy is what gets selected; if either font could not be made, the context's own font
    // draws the text.
    HGDIOBJ oldFont = second ? ::SelectObject(dc, second) : nullptr;
    const UINT oldAlign = ::SetTextAlign(dc, TA_CENTER);
    const char* text = m_strCaption;
    const int length = int(std::strlen(text));
    const int cx = (t.left + t.right) / 2;
    if (m_bEnabled) {
        const RECT clip{t.left, t.top, t.right, t.bottom + 2};
        ::ExtTextOutA(dc, cx, t.top - 1, ETO_CLIPPED, &clip, text, UINT(length), nullptr);
    } else {
        // The background must be transparent, or the second pass would wipe out the first.
        // Highlight text goes down first and shadow text one pixel up and left of it, which looks
        // engraved.
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        const RECT clip{t.left, t.top, t.right, t.bottom + 2};
        COLORREF oldColor = ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::ExtTextOutA(dc, cx, t.top - 1, ETO_CLIPPED, &clip, text, UINT(length), nullptr);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
        const RECT shadowClip{t.left - 1, t.top - 1, t.right, t.bottom + 2};
        ::ExtTextOutA(dc, cx - 1, t.top - 2, ETO_CLIPPED, &shadowClip, text, UINT(length), nullptr);
        ::SetTextColor(dc, oldColor);
        ::SetBkMode(dc, oldMode);
    }
    ::SetTextAlign(dc, oldAlign);
    // The font has to leave the context before it is deleted.
    if (oldFont) ::SelectObject(dc, oldFont);
    if (second) ::DeleteObject(second);
    if (first) DeleteFontSafe(first);
    ::ReleaseDC(m_pHost->m_hWnd, dc);
}
