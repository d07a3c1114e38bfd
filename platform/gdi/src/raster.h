// Rasterising without a pen or brush: regions from polygons, the spans of
// ellipses and one-pixel lines with their dash patterns.
#pragma once

#include "draw_target.h"
#include "scan_convert.h"
#include "win/gdi.h"

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <utility>
#include <vector>

namespace kvgdi {

// ascending and disjoint); equal consecutive rows merge into one band.
class RegionBuilder {
public:
    void add(int y, int x0, int x1);
    QRegion finish();

private:
    void endRow();
    void flushBand();
    std::vector<QRect> rects_;
    std::vector<std::pair<int, int>> prev_, cur_;
    int prevRow_ = INT32_MIN, bandTop_ = 0, curRow_ = INT32_MIN;
};
// Polygon regions are built for rows within +-kRegionRows.
constexpr int kRegionRows = 1 << 16;
QRegion regionFromPolygons(const std::vector<FixPoly>& polys, int fillMode);
// Pixels of the ellipse inscribed in [l, r) x [t, b).
void ellipseSpans(int l, int t, int r, int b, const QRect& rowLimit, const SpanFn& out);

// A one-pixel line from (x0, y0) to (x1, y1), end pixel excluded; the dash
// pattern (pixel counts, on first) advances per pixel from *styleOffset.
struct LineStyle {
    const std::vector<int>* dashes = nullptr; // null: solid
    uint32_t on = 0, off = 0;
    bool drawOff = false; // opaque background: gaps in the background colour
    int rop2 = R2_COPYPEN;
};
void cosmeticLine(const Target& t, int x0, int y0, int x1, int y1, const LineStyle& st, int* styleOffset);

// cosmeticLine for the many lines of one call (a polyline, the figures of a
// path): the pattern's period and the pixel writers are worked out once; the
// target and the style must outlive the painter.
class LinePainter {
public:
    LinePainter(const Target& t, const LineStyle& st);
    void operator()(int x0, int y0, int x1, int y1, int* styleOffset) const;

private:
    const Target& t_;
    const LineStyle& st_;
    int period_ = 0;
    uint32_t onKeep_ = 0, onFlip_ = 0, offKeep_ = 0, offFlip_ = 0; // as solidRuns gives them
};

} // namespace kvgdi
