// The inverting mix, the rubber band's pen and the outlines drawn with them.
#include "ktools/xor_feedback.h"

#include "kmf/interfaces/mapper.h"
#include "win/gdi.h"

#include <vector>

namespace ktools {

// Draws drag outlines with an inverting mix, so that drawing the same outline a second time
// removes it. The scope class sets up the DC for one block, while the rubber band keeps its pen
// from Begin to End across a drag. Both remember what the DC held and restore it before deleting
// their pen.
CXorScope::CXorScope(HDC dc, HGDIOBJ pen, HGDIOBJ brush)
    : m_dc(dc), m_oldRop(SetROP2(dc, R2_NOTXORPEN)), m_oldPen(pen ? SelectObject(dc, pen) : nullptr),
      m_oldBrush(brush ? SelectObject(dc, brush) : nullptr)
{}

// Delegates with a null pen so the old pen is recorded only once, when the created one is
// selected.
CXorScope::CXorScope(HDC dc, int style, int width, COLORREF colour) : CXorScope(dc, nullptr, GetStockObject(NULL_BRUSH))
{
    m_ownPen = CreatePen(style, width, colour);
    if (m_ownPen) m_oldPen = SelectObject(dc, m_ownPen);
}

CXorScope::~CXorScope()
{
    if (m_oldBrush) SelectObject(m_dc, m_oldBrush);
    if (m_oldPen) SelectObject(m_dc, m_oldPen);
    if (m_oldRop) SetROP2(m_dc, m_oldRop);
    if (m_ownPen) DeleteObject(m_ownPen);
}

CRubberBand::~CRubberBand()
{
    // A drag its tool let go of mid-way: the DC is gone, the pen is not.
    if (m_pen) DeleteObject(m_pen);
}

bool CRubberBand::Begin(HDC dc, int style, int width, COLORREF colour)
{
    // A second Begin first ends the band still open, so its pen is not lost.
    if (m_pen) End(dc);
    m_pen = CreatePen(style, width, colour);
    if (!m_pen) return false;
    m_oldRop = SetROP2(dc, R2_NOTXORPEN);
    m_oldPen = SelectObject(dc, m_pen);
    m_oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    return true;
}

// Needs the DC given to Begin, since the saved objects belong to it. Without an open band it does
// nothing.
void CRubberBand::End(HDC dc)
{
    if (!m_pen) return;
    if (m_oldBrush) SelectObject(dc, m_oldBrush);
    if (m_oldPen) SelectObject(dc, m_oldPen);
    if (m_oldRop) SetROP2(dc, m_oldRop);
    DeleteObject(m_pen);
    m_pen = nullptr;
    m_oldPen = m_oldBrush = nullptr;
    m_oldRop = 0;
}

void DrawRubberFrame(HDC dc, IMorMapper* mapper, POINT first, POINT second)
{
    POINT p[2] = {first, second};
    if (mapper) mapper->MapPoints(p, p, 2, nullptr, nullptr, 0);
    // LineTo omits its end pixel, so each corner of the frame is inverted once, not twice.
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    LineTo(dc, p[1].x, p[0].y);
    LineTo(dc, p[1].x, p[1].y);
    LineTo(dc, p[0].x, p[1].y);
    LineTo(dc, p[0].x, p[0].y);
}

void DrawRubberPolyline(HDC dc, IMorMapper* mapper, const POINT* points, int count)
{
    if (count < 2) return;
    // The copy supplies the coordinates unchanged when there is no mapper.
    std::vector<POINT> px(points, points + count);
    if (mapper) mapper->MapPoints(points, px.data(), count, nullptr, nullptr, 0);
    MoveToEx(dc, px[0].x, px[0].y, nullptr);
    for (int i = 1; i < count; ++i) LineTo(dc, px[i].x, px[i].y);
}

} // namespace ktools
