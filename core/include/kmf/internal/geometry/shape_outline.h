// The outlines of CreateMegaPPLineAsRectangle and CreateMegaPPLineAsCircle
// (kmf/geometry/shape_gen.h) made in the caller's storage rather than on the
// heap: the same points, types and closed flag, for a shape that copies its
// outline at once.
#pragma once

#include "kmf/records/mega_ppline.h"

namespace kmf::geom {

// A one-line outline with room for the points of either shape. Its line
// points into itself: not to be copied while in use.
struct ShapeOutline {
    tagMEGAPPLINE line;
    tagMEGAPLINE part;
    POINT points[20];
    INT types[20];
};

// The outline in out, or null where the heap version gives null.
const tagMEGAPPLINE* RectangleOutline(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4,
                                      unsigned corner, float roundness, ShapeOutline* out);
const tagMEGAPPLINE* EllipseOutline(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4,
                                    float start, float end, int open, ShapeOutline* out);

} // namespace kmf::geom
