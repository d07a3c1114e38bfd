// Bezier curves as polylines.
#pragma once

#include <QPointF>

#include <vector>

namespace kvgdi {

// The points after p0 of a polyline within about a quarter pixel of the
// curve.
std::vector<QPointF> flattenBezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3);

} // namespace kvgdi
