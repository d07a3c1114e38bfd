// Figures stroked with a DC's pen and polygons filled with its brush.
#pragma once

#include "dc_state.h"
#include "draw_target.h"
#include "gdi_objects.h"
#include "raster.h"
#include "scan_convert.h"
#include "win/gdi.h"

#include <QPainterPath>
#include <QPointF>

#include <vector>

namespace kvgdi {

// Draws open/closed polylines (device coordinates, doubles for path output)
// with the DC's pen.
struct Figure {
    std::vector<QPointF> pts;
    bool closed = false;
};
void strokeFigures(Dc& dc, const Target& t, const std::vector<Figure>& figs);
// The outline of a path stroked with a wide pen (fill it with WINDING).
QPainterPath penOutline(const Dc& dc, const Pen& pen, const QPainterPath& path);
void fillPolygons(Dc& dc, const Target& t, const std::vector<FixPoly>& polys, int mode);
// The figures as fixed-point polygons, one each, for filling and regions.
std::vector<FixPoly> fixPolygons(const std::vector<Figure>& figs);
// As strokeFigures; continueStyle carries a cosmetic pen's dash position over
// from the DC's last figure.
void strokeFiguresStyled(Dc& dc, const Target& t, const std::vector<Figure>& figs, bool continueStyle);
// A wide pen's outline of the path, filled into the target with the pen's ink.
void strokeGeometric(Dc& dc, const Target& t, const Pen& pen, const QPainterPath& path);
QPainterPath pathOfFigures(const std::vector<Figure>& figs);
// How one-pixel lines of a cosmetic pen (the DC's, as devicePen gives it)
// are drawn; dashes receives its pattern, which the style points to.
LineStyle lineStyleOf(const Dc& dc, const Target& t, const Pen& pen, std::vector<int>& dashes);
COLORREF penColour(const Dc& dc, const Pen& p);
bool penIsNull(const Pen& p);

} // namespace kvgdi
