// GDI shortcuts and the "none" symbol.
#include "shell/draw_helpers.h"

#include "mfc/app.h"
#include "win/commctrl.h"

#include <cstdlib>

namespace {

// A pen and a brush selected for one drawing call, the previous ones back after it.
class Tools {
public:
    // ownPen and ownBrush say which objects the destructor deletes: those made for this call, not
    // stock objects, which need no deletion.
    Tools(HDC dc, HPEN pen, HBRUSH brush, bool ownPen, bool ownBrush)
        : m_dc(dc), m_pen(pen), m_brush(brush), m_ownPen(ownPen), m_ownBrush(ownBrush)
    {
        // SelectObject returns the object it replaces, which is kept for the destructor.
        m_oldPen = static_cast<HPEN>(SelectObject(dc, pen));
        m_oldBrush = static_cast<HBRUSH>(SelectObject(dc, brush));
    }
    ~Tools()
    {
        // The old objects go back first, because GDI does not delete a pen or brush while it is
        // selected into a device context.
        SelectObject(m_dc, m_oldPen);
        SelectObject(m_dc, m_oldBrush);
        if (m_ownPen) DeleteObject(m_pen);
        if (m_ownBrush) DeleteObject(m_brush);
    }
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;

private:
    HDC m_dc;
    HPEN m_pen, m_oldPen = nullptr;
    HBRUSH m_brush, m_oldBrush = nullptr;
    bool m_ownPen, m_ownBrush;
};

constexpr int kNoneImageWidth = 27;
constexpr UINT kNoneBitmap = 1023;

} // namespace

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, int penStyle, int penWidth, COLORREF colour)
{
    Tools t(dc, CreatePen(penStyle, penWidth, colour), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), true, false);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void DrawFrameRect(HDC dc, int left, int top, int right, int bottom, int penStyle, int penWidth, COLORREF colour)
{
    // The null brush leaves the interior untouched, so only the outline is drawn.
    Tools t(dc, CreatePen(penStyle, penWidth, colour), static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), true, false);
    Rectangle(dc, left, top, right, bottom);
}

void DrawFilledRect(HDC dc, const RECT* rect, COLORREF colour)
{
    if (!rect) return;
    // Without a pen there is no border, and GDI makes the rectangle one pixel smaller each way: a
    // rect from 0 to 10 fills pixels 0 to 8.
    Tools t(dc, static_cast<HPEN>(GetStockObject(NULL_PEN)), CreateSolidBrush(colour), false, true);
    Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
}

void DrawRect(HDC dc, int left, int top, int right, int bottom, int penStyle, int penWidth, COLORREF penColour,
              COLORREF fillColour)
{
    Tools t(dc, CreatePen(penStyle, penWidth, penColour), CreateSolidBrush(fillColour), true, true);
    Rectangle(dc, left, top, right, bottom);
}

void DrawPolygon(HDC dc, const POINT* points, int count, int penStyle, int penWidth, COLORREF penColour,
                 COLORREF fillColour)
{
    // Polygon needs at least two points.
    if (!points || count < 2) return;
    Tools t(dc, CreatePen(penStyle, penWidth, penColour), CreateSolidBrush(fillColour), true, true);
    Polygon(dc, points, count);
}

void ClipToRect(HDC dc, int left, int top, int right, int bottom)
{
    // The clip region can only shrink here; a caller that needs the old one back has to save and
    // restore the device context.
    IntersectClipRect(dc, left, top, right, bottom);
}

void DrawNoneSymbol(HDC dc, int left, int top, int right, int bottom, int image)
{
    RECT box{left, top, right, bottom};
    DrawFilledRect(dc, &box, RGB(255, 255, 255));
    // For left 0 and right 40 the centre is 0 + 20 - 1 = 19.
    const int cx = left + std::abs(right - left) / 2 - 1;
    const int cy = top + std::abs(bottom - top) / 2 - 1;
    // Pure green in the bitmap becomes the mask and is not drawn. The list is loaded and destroyed
    // on each call; if loading fails, the cross still appears on white.
    if (HIMAGELIST list = ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kNoneBitmap), kNoneImageWidth,
                                               0, RGB(0, 255, 0), IMAGE_BITMAP, 0)) {
        // 13 is half of the 27-pixel image width, rounded down, which centres the image on cx.
        ImageList_Draw(list, image, dc, cx - 13, cy - 9, ILD_TRANSPARENT);
        ImageList_Destroy(list);
    }
    const COLORREF red = RGB(255, 0, 0);
    // LineTo leaves out its end point, so this line paints from cx - 14 to cx + 14. Each diagonal
    // is drawn twice, one pixel apart, to make it two pixels wide.
    DrawLine(dc, cx - 14, cy - 14, cx + 15, cy + 15, PS_SOLID, 1, red);
    DrawLine(dc, cx - 13, cy - 14, cx + 16, cy + 15, PS_SOLID, 1, red);
    DrawLine(dc, cx - 14, cy + 14, cx + 15, cy - 15, PS_SOLID, 1, red);
    DrawLine(dc, cx - 13, cy + 14, cx + 16, cy - 15, PS_SOLID, 1, red);
}
