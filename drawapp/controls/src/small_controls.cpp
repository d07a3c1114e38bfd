// The image bundle reader, the logo control, the drop-arrow button and the
// view filler.
#include "controls/small_controls.h"

#include "shell/draw_helpers.h"

#include "kbl32c.h"
#include "win/module.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Reads images out of a packed bundle file and paints three small window classes. A bundle load
// checks the fixed-size header, takes one offset from its table and has the image library load
// from that position, returning a handle, or 0 on failure. The logo control owns such a handle,
// stretches the image over its client area and deletes it on replacement or destruction. The arrow
// button paints itself when its draw request is passed back to it, and the filler covers its
// client area with the button face colour.
constexpr size_t kHeaderBytes = 476;
constexpr int kTableSize = 100;

// Assembles the value byte by byte, lowest byte first, so neither host byte order nor alignment
// matters: C8 00 00 00 gives 200.
std::uint32_t at32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

short LoadBundleImageFrom(const char* path, int index)
{
    if (!path) return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    unsigned char header[kHeaderBytes] = {};
    const size_t got = std::fread(header, 1, sizeof header, f);
    // Stays -1 when the seek or the tell fails, which the offset check below turns into a refusal.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    // The length test comes first because the word at 68 needs 72 bytes actually read; a shorter
    // file would otherwise be judged on the zeros the buffer was initialised with.
    if (got < 72 || at32(header + 68) != 200 || std::memcmp(header, "KDAT", 4) != 0) return 0;
    if (got != kHeaderBytes) return 0;
    // The count and the offsets come from the file: the count is bounded by
    // the table, and an offset must point past the header into the file.
    const auto count = std::int32_t(at32(header + 72));
    if (index < 0 || index >= count || index >= kTableSize) return 0;
    // The table starts at byte 76 with four bytes per entry. Index 2 reads bytes 84 to 87, and the
    // last index, 99, ends exactly at 476, the header size, so kTableSize and kHeaderBytes must
    // change together.
    const std::uint32_t offset = at32(header + 76 + 4 * size_t(index));
    if (size < 0 || offset < kHeaderBytes || offset >= std::uint64_t(size)) return 0;
    // The lock is taken just before the load and dropped right after it, with no return in between
    // that could leave it set.
    KBLLockBreakLoad(TRUE);
    const short image = KBLLoadImageOffset(nullptr, path, LONG(offset), nullptr);
    KBLLockBreakLoad(FALSE);
    return image > 0 ? image : 0;
}

short LoadBundleImage(int index)
{
    char module[4096] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, module, sizeof module);
    // A result equal to the buffer size means the path was cut off, so it is refused rather than
    // used to build a wrong directory.
    if (n == 0 || n >= sizeof module) return 0;
    std::string path(module, n);
    const size_t slash = path.find_last_of("/\\");
    // Keeps the trailing separator, so the name can be appended directly. A path without any
    // separator leaves the bare file name, which resolves against the current directory.
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "morvimgs.dat";
    return LoadBundleImageFrom(path.c_str(), index);
}

// ---- the logo ---------------------------------------------------------------

CLogoCtrl::~CLogoCtrl()
{
    if (m_nImage) KBLDeleteImage(m_nImage);
}

void CLogoCtrl::SetImage(short image)
{
    // Setting the handle already held must not delete it, since it stays in use. Any other old
    // image is freed here, so the caller hands over ownership of what it passes; 0 clears the
    // logo.
    if (m_nImage && m_nImage != image) KBLDeleteImage(m_nImage);
    m_nImage = image;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

BOOL CLogoCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_PAINT is handled completely here and does not reach CStatic; everything else does.
    if (message != WM_PAINT) return CStatic::OnWndMsg(message, wParam, lParam, pResult);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (dc) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        if (m_nImage) {
            KBLStretchBlt(dc, client, m_nImage, client, 2, SRCCOPY, 1);
        } else {
            const RECT grown{client.left, client.top, client.right + 1, client.bottom + 1};
            DrawFilledRect(dc, &grown, ::GetSysColor(COLOR_BTNFACE));
        }
    }
    ::EndPaint(m_hWnd, &ps);
    *pResult = 0;
    return TRUE;
}

// ---- the drop-arrow button --------------------------------------------------

BOOL CDropArrowButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // An owner-drawn button's WM_DRAWITEM goes to the parent, which reflects it to the child
    // through this call.
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CDropArrowButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!lpDIS || !lpDIS->hDC) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    const bool pressed = (lpDIS->itemState & ODS_SELECTED) != 0;
    const bool disabled = (lpDIS->itemState & ODS_DISABLED) != 0;
    DrawFilledRect(dc, &r, ::GetSysColor(COLOR_BTNFACE));
    COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    // Swapping the two edge colours makes the raised frame look sunken while the button is held
    // down.
    if (pressed) std::swap(light, dark);
    DrawLine(dc, r.left, r.top, r.right, r.top, PS_SOLID, 1, light);
    DrawLine(dc, r.left, r.top, r.left, r.bottom, PS_SOLID, 1, light);
    DrawLine(dc, r.left + 1, r.bottom - 1, r.right, r.bottom - 1, PS_SOLID, 1, dark);
    DrawLine(dc, r.right - 1, r.bottom, r.right - 1, r.top, PS_SOLID, 1, dark);

    const int height = std::abs(int(r.bottom - r.top));
    // Half the height, rounded: 21 gives 10.5 + 0.5 = 11. The arrow and the text also move by p,
    // one pixel right and down, while pressed.
    const int m = int(float(height) / 2.0f + 0.5f);
    const int p = pressed ? 1 : 0;
    const int x = r.right - 9 + p, y = m + p;
    const POINT triangle[3] = {{x - 3, y - 1}, {x + 3, y - 1}, {x, y + 2}};
    const COLORREF mark = disabled ? RGB(128, 128, 128) : RGB(0, 0, 0);
    DrawPolygon(dc, triangle, 3, PS_SOLID, 1, mark, mark);

    char text[256] = {};
    if (lpDIS->hwndItem) ::GetWindowTextA(lpDIS->hwndItem, text, sizeof text);
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    const int tx = 4 + p, ty = int(float(height) / 2.0f - float(tm.tmHeight) / 2.0f + 0.5f) + p;
    ::SetBkMode(dc, TRANSPARENT);
    const int length = int(std::strlen(text));
    // The disabled look is etched: a white copy one pixel right and down, then the shadow-coloured
    // text over it. The final TextOutA serves both states, so only the colour differs there.
    if (disabled) {
        ::SetTextColor(dc, RGB(255, 255, 255));
        ::TextOutA(dc, tx + 1, ty + 1, text, length);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
    } else {
        ::SetTextColor(dc, RGB(0, 0, 0));
    }
    ::TextOutA(dc, tx, ty, text, length);
    ::SelectObject(dc, oldFont);
}

// ---- the view filler --------------------------------------------------------

BOOL CViewFillerWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_PAINT) return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    OnPaint();
    *pResult = 0;
    return TRUE;
}

void CViewFillerWnd::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (dc) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
        DrawRect(dc, client.left, client.top, client.right, client.bottom, PS_SOLID, 1, face, face);
    }
    ::EndPaint(m_hWnd, &ps);
}
