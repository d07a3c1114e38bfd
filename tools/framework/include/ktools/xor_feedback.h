// The one way the tools draw over a view: in R2_NOTXORPEN, so that the same
// drawing made twice leaves the window as it was. CXorScope serves marks drawn
// within one call, CRubberBand a drag from OnBeginDraw to OnEndDraw; both give
// the DC back as they found it.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

struct IMorMapper;

namespace ktools {

// The blue of the rubber band, RGB(0, 0, 255).
inline constexpr COLORREF kRubberBandBlue = 0x00FF0000;

// Within one call: the inverting mix and, where given, a pen and a brush
// selected; all given back at the end of the scope. A pen and brush passed
// in stay the caller's; a pen made from a style is the scope's, drawn with
// the hollow brush and deleted at its end.
class CXorScope {
public:
    explicit CXorScope(HDC dc, HGDIOBJ pen = nullptr, HGDIOBJ brush = nullptr);
    CXorScope(HDC dc, int style, int width, COLORREF colour);
    ~CXorScope();
    CXorScope(const CXorScope&) = delete;
    CXorScope& operator=(const CXorScope&) = delete;

private:
    HDC m_dc;
    int m_oldRop;
    HGDIOBJ m_oldPen;
    HGDIOBJ m_oldBrush;
    HPEN m_ownPen = nullptr;
};

// Across a drag: the inverting mix, a cosmetic pen of its own and the hollow
// brush selected into the drag's DC.
class CRubberBand {
public:
    CRubberBand() = default;
    ~CRubberBand();
    CRubberBand(const CRubberBand&) = delete;
    CRubberBand& operator=(const CRubberBand&) = delete;

    // False when the pen cannot be made; the DC is then left as it was.
    bool Begin(HDC dc, int style = PS_SOLID, int width = 0, COLORREF colour = kRubberBandBlue);
    // Gives back the pen, brush and mix Begin replaced and deletes the pen.
    void End(HDC dc);
    bool Active() const { return m_pen != nullptr; }
    HPEN Pen() const { return m_pen; }

private:
    HPEN m_pen = nullptr;
    HGDIOBJ m_oldPen = nullptr;
    HGDIOBJ m_oldBrush = nullptr;
    int m_oldRop = 0;
};

// The outline of the rectangle two document points span, mapped to view
// pixels (not mapped without a mapper), from the first point round by the
// second's x.
void DrawRubberFrame(HDC dc, IMorMapper* mapper, POINT first, POINT second);
// A line from the first to the last of document points mapped to view pixels.
void DrawRubberPolyline(HDC dc, IMorMapper* mapper, const POINT* points, int count);

} // namespace ktools
