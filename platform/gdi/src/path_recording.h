// Recording into the path of a DC between BeginPath and EndPath.
#pragma once

#include "dc_state.h"

#include <QPointF>

namespace kvgdi {

// Points in device coordinates.
bool recording(const Dc& dc);
void pathMoveTo(Dc& dc, QPointF p);
void pathLineTo(Dc& dc, QPointF p);
void pathBezierTo(Dc& dc, QPointF c1, QPointF c2, QPointF e);
void pathClose(Dc& dc);

} // namespace kvgdi
