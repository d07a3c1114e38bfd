// The gradient preview: a raised or pushed face holding fifty slices of the
// stops' colours, or a crossed empty face without stops.
#include "controls/gradient_preview.h"

#include "shell/draw_helpers.h"

#include <cmath>

void CGradientPreviewButton::SetStops(const tagCOLORSTOP* stops, int count)
{
    m_Stops.clear();
    if (stops && count > 1) m_Stops.assign(stops, stops + count);
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

COLORREF CGradientPreviewButton::ColorAt(const tagCOLORSTOP* stops, int count, float p)
{
    if (!stops || count < 1) return RGB(0, 0, 0);
    auto rgb = [](const tagCOLORSTOP& s) { return COLORREF(s.color.crValue & 0xFFFFFFu); };
    if (p == 0.0f) return rgb(stops[0]);
    // The lower neighbour is black at 0 until a stop lies below p.
    COLORREF lower = RGB(0, 0, 0);
    float lowerAt = 0.0f;
    for (int i = 0; i < count; ++i) {
        const tagCOLORSTOP& s = stops[i];
        if (s.position == p) return rgb(s);
        if (s.position < p) {
            lower = rgb(s);
            lowerAt = s.position;
            continue;
        }
        const COLORREF upper = rgb(s);
        const float span = s.position - lowerAt;
        if (span <= 0.0f) return upper;
        const float t = (p - lowerAt) / span;
        auto channel = [t](int a, int b) { return BYTE(int(float(a) + float(b - a) * t)); };
        return RGB(channel(GetRValue(lower), GetRValue(upper)), channel(GetGValue(lower), GetGValue(upper)),
                   channel(GetBValue(lower), GetBValue(upper)));
    }
    return rgb(stops[count - 1]); // beyond the last stop
}

BOOL CGradientPreviewButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CGradientPreviewButton::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_ERASEBKGND) {
        *pResult = 0; // the drawing covers the button
        return TRUE;
    }
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

void CGradientPreviewButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!lpDIS || !lpDIS->hDC) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), shadow = ::GetSysColor(COLOR_BTNSHADOW),
                   light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    if (m_Stops.empty()) {
        DrawRect(dc, r.left, r.top, r.right, r.bottom, PS_SOLID, 1, shadow, face);
        DrawLine(dc, r.left, r.top, r.right, r.bottom - 1, PS_SOLID, 1, shadow);
        DrawLine(dc, r.left, r.bottom - 1, r.right, r.top, PS_SOLID, 1, shadow);
        return;
    }
    auto polyline = [dc](std::initializer_list<POINT> pts, COLORREF c) {
        HPEN pen = ::CreatePen(PS_SOLID, 1, c);
        HGDIOBJ old = ::SelectObject(dc, pen);
        auto it = pts.begin();
        ::MoveToEx(dc, it->x, it->y, nullptr);
        for (++it; it != pts.end(); ++it) ::LineTo(dc, it->x, it->y);
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
    };
    RECT g{};
    if (lpDIS->itemState & ODS_SELECTED) {
        DrawFilledRect(dc, &r, face);
        polyline({{r.left + 1, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}}, light);
        polyline({{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}}, shadow);
        g = RECT{r.left + 3, r.top + 3, r.right, r.bottom - 1};
    } else {
        const RECT inner{r.left + 1, r.top + 1, r.right, r.bottom};
        DrawFilledRect(dc, &inner, face);
        polyline({{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}}, light);
        polyline({{r.left + 1, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}}, shadow);
        g = RECT{r.left + 2, r.top + 2, r.right - 1, r.bottom - 2};
    }
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    const float s = float(g.right - g.left) / float(kSlices);
    for (int i = 0; i < kSlices; ++i) {
        HBRUSH brush = ::CreateSolidBrush(ColorAt(m_Stops.data(), int(m_Stops.size()), float(i) * 0.02f));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        ::Rectangle(dc, g.left + int(float(i) * s), g.top, g.left + int(float(i + 1) * s) + 1, g.bottom + 1);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
    }
    ::SelectObject(dc, oldPen);
}
