// Output under a world transform that rotates or shears (Dc::skewed): the
// whole logical-to-device transform as one matrix, and the shapes, regions,
// pens and block transfers drawn through it. Axis-aligned mappings never come
// here; they keep the per-axis forms of the output calls.
#pragma once

#include "dc_state.h"
#include "draw_target.h"
#include "gdi_objects.h"
#include "win/gdi.h"

#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <cstdint>

namespace kvgdi {

struct Pixels;

// Logical to device coordinates.
QTransform deviceTransform(const Dc& dc);
// How lengths scale on average: the square root of the determinant's size.
double deviceScale(const Dc& dc);
// The transform's linear part divided by deviceScale. A wide pen's outline is
// made in its inverse frame with the pen's device width, then mapped back:
// under shear or unequal scales the pen's tip becomes an ellipse, as it does
// when stroking in logical space.
QTransform penFrame(const Dc& dc);
// The pixels of a logical region's rectangles under the transform.
QRegion skewedRegion(const Dc& dc, const QRegion& logical);
// A closed logical outline filled with the brush, then stroked with the pen;
// or recorded into the DC's open path.
void drawSkewedShape(Dc& dc, const Target& t, const QPainterPath& logical);
// The same with the pen's line along another outline (an inside-frame pen's,
// within the filled one).
void drawSkewedShape(Dc& dc, const Target& t, const QPainterPath& logical, const QPainterPath& penLine);
void recordSkewedShape(Dc& dc, const QPainterPath& logical);
// A block transfer onto the logical rectangle (x, y, w, h): the source
// rectangle (source pixels, negative extents mirror) is sampled to the
// nearest pixel over the parallelogram the rectangle becomes; src may be null
// when the code does not read it.
void skewedBlit(Dc& dst, int64_t x, int64_t y, int64_t w, int64_t h, const Pixels* src, COLORREF srcBk, int64_t sx,
                int64_t sy, int64_t sw, int64_t sh, DWORD rop);

} // namespace kvgdi
