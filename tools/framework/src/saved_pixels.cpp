// The kept pixels under a drag's feedback.
#include "ktools/saved_pixels.h"

#include "win/user.h"

#include <algorithm>

namespace ktools {

namespace {

// Measured on the outlines of a move drag: drawing one hairline outline
// costs about as much as keeping and putting back 2,000 pixels; the margin
// of four leaves the inverting mix the small selections where the two are
// close.
constexpr long long kPixelsPerOutline = 500;

} // namespace

CSavedPixels::~CSavedPixels()
{
    Free();
}

bool CSavedPixels::WorthKeeping(const RECT& area, long outlines)
{
    const long long w = std::max<long long>(0, area.right - area.left);
    const long long h = std::max<long long>(0, area.bottom - area.top);
    return w * h <= outlines * kPixelsPerOutline;
}

bool CSavedPixels::Keep(HDC dc, HWND window, RECT area)
{
    m_holding = false;
    if (!dc) return false;
    RECT client{};
    if (window && GetClientRect(window, &client)) {
        area.left = std::max(area.left, client.left);
        area.top = std::max(area.top, client.top);
        area.right = std::min(area.right, client.right);
        area.bottom = std::min(area.bottom, client.bottom);
    }
    const LONG w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) {
        // Nothing of the feedback can show: nothing to put back either.
        m_area = RECT{};
        m_holding = true;
        return true;
    }
    if (!m_copy || w > m_size.cx || h > m_size.cy) {
        Free();
        m_copyDC = CreateCompatibleDC(dc);
        m_copy = CreateCompatibleBitmap(dc, w, h);
        if (!m_copyDC || !m_copy) {
            Free();
            return false;
        }
        m_oldCopy = SelectObject(m_copyDC, m_copy);
        m_size = SIZE{w, h};
    }
    if (!BitBlt(m_copyDC, 0, 0, w, h, dc, area.left, area.top, SRCCOPY)) return false;
    m_area = area;
    m_holding = true;
    return true;
}

bool CSavedPixels::PutBack(HDC dc)
{
    if (!m_holding || !dc) return false;
    m_holding = false;
    const LONG w = m_area.right - m_area.left, h = m_area.bottom - m_area.top;
    if (w <= 0 || h <= 0) return true;
    return BitBlt(dc, m_area.left, m_area.top, w, h, m_copyDC, 0, 0, SRCCOPY) != FALSE;
}

void CSavedPixels::Free()
{
    if (m_copyDC) {
        if (m_oldCopy) SelectObject(m_copyDC, m_oldCopy);
        DeleteDC(m_copyDC);
    }
    if (m_copy) DeleteObject(m_copy);
    m_copyDC = nullptr;
    m_copy = nullptr;
    m_oldCopy = nullptr;
    m_size = SIZE{};
    m_area = RECT{};
    m_holding = false;
}

} // namespace ktools
