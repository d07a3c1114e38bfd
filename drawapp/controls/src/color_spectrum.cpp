// The colour strip: its three paintings, the picks of either button and the
// preview popup that shows the colour under the resting cursor.
#include "controls/color_button.h"
#include "controls/control_messages.h"
#include "control_helpers.h"

#include "mfc/app.h"
#include "win/dib.h"
#include "win/gdi_text.h"

#include <cstdio>
#include <vector>

using namespace kdrawctl;

namespace {

// Paints a colour strip and reports the colour that is clicked. OnPaint fills the strip from
// ColorAt, while picks and the preview read the painted pixel back from the screen. A first move
// inside starts a timer and captures the mouse; the timer opens a popup, further moves recolour
// it, and leaving the strip ends it through endPreview. The popup is a plain window whose colour
// travels in its user data. OnCreate must succeed first, as it registers the popup's class.
constexpr UINT kEyedropperCursor = 1694;
constexpr UINT_PTR kHoverTimer = 1;
constexpr const char* kSpectrumPreviewClass = "{BF21D48D-B038-4135-835A-DA08284537AA}";

// One channel of the colour as a function of hue t, counted in turns. It climbs from m1 to m2 in
// the first sixth, holds m2 until one half, falls back by two thirds and then stays at m1.
double hslChannel(double m1, double m2, double t)
{
    // A single wrap is enough, as callers shift a hue between 0 and 1 by no more than a third.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return m1 + (m2 - m1) * t * 6.0;
    if (2 * t < 1) return m2;
    if (3 * t < 2) return m1 + (m2 - m1) * (2.0 / 3.0 - t) * 6.0;
    return m1;
}

COLORREF hslToRgb(double hue, double saturation, double lightness)
{
    if (saturation == 0) {
        const int grey = int(lightness * 255);
        return RGB(grey, grey, grey);
    }
    // Here m2 is the highest and m1 the lowest channel value. Hue 0, saturation 1 and lightness
    // 0.5 give 1 and 0, and so RGB 255, 0, 0.
    const double m2 = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double m1 = 2 * lightness - m2;
    return RGB(int(hslChannel(m1, m2, hue + 1.0 / 3.0) * 255), int(hslChannel(m1, m2, hue) * 255),
               int(hslChannel(m1, m2, hue - 1.0 / 3.0) * 255));
}

CString colorText(COLORREF c)
{
    char text[160];
    // The casts are needed because a variadic call cannot convert the string objects itself. Text
    // too long for the buffer is cut off, not written past its end.
    std::snprintf(text, sizeof text, "%s:%i %s:%i %s:%i", static_cast<const char*>(ResourceText(kStrRed)),
                  int(GetRValue(c)), static_cast<const char*>(ResourceText(kStrGreen)), int(GetGValue(c)),
                  static_cast<const char*>(ResourceText(kStrBlue)), int(GetBValue(c)));
    return CString(text);
}

LRESULT CALLBACK spectrumPreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    // OnTimer and OnMouseMove store the colour here. After changing it they must cause a repaint,
    // because the popup does not notice by itself.
    const auto color = COLORREF(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    RECT client;
    ::GetClientRect(hwnd, &client);
    const CString text = colorText(color);
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_CENTER);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
    // The text height decides the layout: a white band for the text at the bottom and the colour
    // above it. The two frames share one line: at height 60 and text height 13, both have row 45
    // as their edge.
    const int t = int(size.cy);
    HBRUSH brush = ::CreateSolidBrush(color);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    ::Rectangle(dc, client.left, client.top, client.right, client.bottom - t - 1);
    ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, client.left, client.bottom - t - 2, client.right, client.bottom);
    ::TextOutA(dc, client.right / 2, client.bottom - t - 1, text, int(std::strlen(text)));
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(brush);
    ::EndPaint(hwnd, &ps);
    return 0;
}

BOOL registerSpectrumPreview()
{
    // Runs once per process, since registering the same class name again would fail. A failure is
    // remembered as well, and each later OnCreate then fails too.
    static const BOOL registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &spectrumPreviewProc;
        wc.cbWndExtra = 4;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kSpectrumPreviewClass;
        return ::RegisterClassA(&wc) != 0 ? TRUE : FALSE;
    }();
    return registered;
}

} // namespace

BEGIN_MESSAGE_MAP(CColorSpectrum, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorSpectrum::~CColorSpectrum()
{
    // Covers a popup that is still open. endPreview clears the handle, so the window is not
    // destroyed twice.
    if (m_hPreview) ::DestroyWindow(m_hPreview);
}

// Neither w nor h may be 0, as both are divisors; OnPaint calls this only when both exceed 1.
COLORREF CColorSpectrum::ColorAt(int mode, int x, int y, int w, int h, COLORREF first, COLORREF second)
{
    // Hue runs from left to right and lightness from 1 at the top down to 0.15 at the bottom, so
    // the lower edge is dark but not black.
    if (mode == SPECTRUM_COLORS) return hslToRgb(double(x) / w, 0.9, 1 - (0.85 / h) * y);
    if (mode == SPECTRUM_GREYS) {
        first = RGB(0, 0, 0);
        second = RGB(255, 255, 255);
    }
    // The other modes blend across the width and ignore y: 200 to 100 at x 50 of 200 gives 175.
    auto channel = [x, w](int a, int b) { return int(a + x * (double(b - a) / w)); };
    return RGB(channel(GetRValue(first), GetRValue(second)), channel(GetGValue(first), GetGValue(second)),
               channel(GetBValue(first), GetBValue(second)));
}

void CColorSpectrum::SetMode(int mode)
{
    m_nMode = mode;
    Invalidate();
}

// Stores the values without asking for a repaint, unlike SetMode, so a strip already on screen
// changes only with its next paint.
void CColorSpectrum::SetGradient(int mode, COLORREF first, COLORREF second)
{
    m_nMode = mode;
    m_Color1 = first;
    m_Color2 = second;
}

void CColorSpectrum::SetColor1(COLORREF color)
{
    m_Color1 = color;
    // An open popup would go on showing a colour sampled from the old painting.
    endPreview();
    Invalidate();
}

void CColorSpectrum::SetColor2(COLORREF color)
{
    m_Color2 = color;
    endPreview();
    Invalidate();
}

int CColorSpectrum::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    // Returning -1 makes the creation of the control fail.
    return registerSpectrumPreview() ? 0 : -1;
}

void CColorSpectrum::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // inActiveArea later tests clicks against the rectangle stored here.
    GetClientRect(&m_ClientRect);
    // Index of the last column, which belongs to the frame. A client width of 100 gives 99, and
    // the inner columns are 1 to 98, that is w - 1 of them.
    m_nWidth = m_ClientRect.right - 1;
    m_nHeight = m_ClientRect.bottom - 1;
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, m_ClientRect.left, m_ClientRect.top, m_ClientRect.right, m_ClientRect.bottom);
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const int w = m_nWidth, h = m_nHeight;
    if (w > 1 && h > 1) {
        // The inner pixels through one DIB: the same colours as pixel by pixel.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w - 1;
        // A negative height puts the top row first in memory, matching the order of y.
        bi.bmiHeader.biHeight = -(h - 1);
        bi.bmiHeader.biPlanes = 1;
        // At 32 bits a row has no padding, so the index can be computed from w - 1 alone.
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP dib = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // If the bitmap cannot be made, only the frame is painted.
        if (dib && bits) {
            auto* px = static_cast<DWORD*>(bits);
            for (int y = 1; y < h; ++y)
                for (int x = 1; x < w; ++x) {
                    const COLORREF c = ColorAt(m_nMode, x, y, w, h, m_Color1, m_Color2);
                    // A COLORREF has red in its lowest byte, the bitmap has blue there, so the
                    // channels are swapped.
                    px[(y - 1) * (w - 1) + (x - 1)] =
                        DWORD(GetBValue(c)) | DWORD(GetGValue(c)) << 8 | DWORD(GetRValue(c)) << 16;
                }
            HDC memory = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(memory, dib);
            ::BitBlt(dc, 1, 1, w - 1, h - 1, memory, 0, 0, SRCCOPY);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
        if (dib) ::DeleteObject(dib);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CColorSpectrum::inActiveArea(CPoint point) const
{
    RECT r = m_ClientRect;
    ::InflateRect(&r, -1, -1);
    return ::PtInRect(&r, point);
}

COLORREF CColorSpectrum::colorUnder(CPoint point)
{
    HDC dc = ::GetDC(m_hWnd);
    // Reads the screen instead of calling ColorAt, so the result is the colour as displayed. Black
    // is returned if there is no device context.
    const COLORREF c = dc ? ::GetPixel(dc, point.x, point.y) : 0;
    if (dc) ::ReleaseDC(m_hWnd, dc);
    return c;
}

void CColorSpectrum::OnMouseMove(UINT nFlags, CPoint point)
{
    RECT area;
    GetClientRect(&area);
    ::InflateRect(&area, -1, -1);
    if (::PtInRect(&area, point)) {
        m_LastMove = point;
        // Only the first move starts the timer and later ones do not restart it, so the popup
        // opens about half a second after the cursor enters. The capture lets moves outside the
        // strip arrive here, which is how leaving is noticed.
        if (!m_bHover) {
            m_bHover = TRUE;
            m_nTimer = SetTimer(kHoverTimer, 500);
            ::SetCapture(m_hWnd);
        } else if (m_hPreview) {
            ::SetWindowLongPtrA(m_hPreview, GWLP_USERDATA, LONG_PTR(colorUnder(point)));
            ::InvalidateRect(m_hPreview, nullptr, TRUE);
            ::UpdateWindow(m_hPreview);
        }
    } else {
        endPreview();
    }
    CWnd::OnMouseMove(nFlags, point);
}

// Can be called at any time and more than once, as each part is undone only if it is in place.
// Capture held by another window is left alone.
void CColorSpectrum::endPreview()
{
    m_bHover = FALSE;
    if (m_nTimer) KillTimer(m_nTimer);
    m_nTimer = 0;
    if (m_hPreview) ::DestroyWindow(m_hPreview);
    m_hPreview = nullptr;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CColorSpectrum::OnTimer(UINT_PTR nIDEvent)
{
    // The timer keeps ticking until endPreview. Clearing m_bHover and checking m_hPreview keep
    // later ticks from opening a second popup.
    if (nIDEvent == kHoverTimer && m_bHover && !m_hPreview) {
        m_bHover = FALSE;
        RECT client;
        GetClientRect(&client);
        POINT origin{client.left, client.bottom + 2};
        ::ClientToScreen(m_hWnd, &origin);
        // Placed two pixels below the strip, with its width and three times its height. It is
        // created hidden so that the colour is in place before it is shown, and SW_SHOWNA leaves
        // the activation where it was.
        m_hPreview = ::CreateWindowExA(0, kSpectrumPreviewClass, "Color Picker Preview", WS_POPUP, origin.x, origin.y,
                                       client.right - client.left, 3 * (client.bottom - client.top), m_hWnd, nullptr,
                                       AfxGetInstanceHandle(), nullptr);
        if (m_hPreview) {
            ::SetWindowLongPtrA(m_hPreview, GWLP_USERDATA, LONG_PTR(colorUnder(m_LastMove)));
            ::ShowWindow(m_hPreview, SW_SHOWNA);
        }
    }
    CWnd::OnTimer(nIDEvent);
}

BOOL CColorSpectrum::OnSetCursor(HWND hWnd, UINT nHitTest, UINT message)
{
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    RECT area;
    GetClientRect(&area);
    ::InflateRect(&area, -1, -1);
    if (::PtInRect(&area, p)) {
        // If the cursor cannot be loaded, the default handling below chooses one.
        if (HCURSOR cursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kEyedropperCursor))) {
            ::SetCursor(cursor);
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(hWnd, nHitTest, message);
}

void CColorSpectrum::pick(CPoint point, UINT message)
{
    if (!inActiveArea(point)) return;
    COLORREF color = colorUnder(point);
    // The message carries the address of a local variable. SendMessage waits for the parent, so
    // the address holds during the call, but the parent must copy the colour and not keep the
    // pointer.
    if (CWnd* parent = GetParent()) parent->SendMessage(message, reinterpret_cast<WPARAM>(&color), 0);
}

void CColorSpectrum::OnLButtonDown(UINT nFlags, CPoint point)
{
    pick(point, WM_SPECTRUM_PICK_LEFT);
    CWnd::OnLButtonDown(nFlags, point);
}

void CColorSpectrum::OnRButtonDown(UINT nFlags, CPoint point)
{
    pick(point, WM_SPECTRUM_PICK_RIGHT);
    CWnd::OnRButtonDown(nFlags, point);
}

void CColorSpectrum::OnDestroy()
{
    // Runs while the window still exists, since stopping the timer and releasing the capture both
    // need its handle.
    endPreview();
    CWnd::OnDestroy();
}
