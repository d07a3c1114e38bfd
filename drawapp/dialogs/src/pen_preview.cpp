// The pen sample button.
#include "dialogs/pen_preview.h"

#include "shell/style_values.h"

#include "kmf/geometry/bezier_flatten.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/render/stroker.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/color_transform.h"

#include <algorithm>

// Paints a button face with a sample of the current pen: a frame with a wavy curve stroked in it,
// or a frame crossed by two diagonals when there is no pen. SetPen keeps a copy of the style and
// asks for a repaint. The WM_DRAWITEM that follows is reflected by the parent to OnChildNotify,
// which passes it to DrawItem to paint from that copy.
BEGIN_MESSAGE_MAP(CPenPreviewButton, CButton)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPenPreviewButton::CPenPreviewButton() = default;

// The width is converted once here, so DrawItem can take it as pixels: 25400 gives 96, 1000 gives
// 3 after the cut to int, and 100 gives 0, raised to 1 so that a thin pen still shows.
void CPenPreviewButton::SetPen(const CLineValue& pen)
{
    m_bNoPen = pen.m_bNoPen;
    pen.GetPenStyleData(&m_PenData);
    // No mapper draws the sample, so the width goes in pixels at 96 per inch.
    m_PenData.nWidth = std::max(1, int(double(m_PenData.nWidth) / 25400.0 * 96.0));
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The focus changes nothing: no focus rectangle is drawn.
void CPenPreviewButton::OnSetFocus(HWND) {}

BOOL CPenPreviewButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CPenPreviewButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // Changes of focus or selection alone come without ODA_DRAWENTIRE and paint nothing.
    if (!lpDIS || !(lpDIS->itemAction & ODA_DRAWENTIRE)) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    if (m_bNoPen) {
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        ::MoveToEx(dc, r.left, r.top, nullptr);
        ::LineTo(dc, r.right, r.bottom - 1);
        ::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        ::LineTo(dc, r.right, r.top);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        return;
    }
    CColor colour(&m_PenData.color);
    // A white pen would vanish on white, so it gets a light grey ground.
    const bool white = (colour.GetRGB(1) & 0xFFFFFF) == 0xFFFFFF;
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(white ? LTGRAY_BRUSH : WHITE_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, oldBrush);

    // One pixel inside the frame, so that a wide stroke can't paint over the border.
    HRGN clip = ::CreateRectRgn(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    ::SelectClipRgn(dc, clip);
    ::SelectObject(dc, ::GetStockObject(NULL_PEN));

    const float h = float(r.bottom - r.top);
    const tagFPOINT control[4] = {{float(r.left + 10), h / 2},
                                  {float(r.right) / 2, float(r.top)},
                                  {float(r.right) / 2, float(r.bottom)},
                                  {float(r.right - 10), h / 2}};
    FPPOLY curve{};
    curve.nPolys = 1;
    curve.lpCounts = new INT[1]{0};
    curve.lppPoints = new tagFPOINT*[1];
    // The first call, given no buffer, only yields the point count for the allocation; the next
    // one fills the array.
    curve.lppPoints[0] = new tagFPOINT[std::max(1, RenderBezier(control, nullptr))];
    curve.lpCounts[0] = RenderBezier(control, curve.lppPoints[0]);

    tagMORPENSTYLEDATA pen = m_PenData; // the stroker may write while it works
    // The pack points at the local copy, which therefore has to outlive ParaLine.
    tagPenStylePack pack{&pen, nullptr, 0.0f, nullptr, 0.0f, pen.nWidth};
    IMorColorTransform* transform = nullptr;
    if (FAILED(colCreateColorTransform(&transform))) transform = nullptr;
    ParaLine(dc, &pack, transform, curve, nullptr, nullptr);
    if (transform) transform->Release();
    Delete(curve);

    ::SelectClipRgn(dc, nullptr);
    ::DeleteObject(clip);
    ::SelectObject(dc, oldPen);
}
