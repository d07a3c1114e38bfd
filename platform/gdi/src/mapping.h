// Logical coordinates, pens and regions in device units.
#pragma once

#include "coordinates.h"
#include "dc_state.h"
#include "gdi_objects.h"
#include "win/gdi.h"

#include <QPointF>
#include <QRect>
#include <QRegion>

#include <cstdint>

namespace kvgdi {

// A logical point in device coordinates, rounded as output calls round it;
// under rotation or shear the fraction stays, as polygon edges and paths
// there keep it.
inline QPointF devPt(const Dc& dc, LONG x, LONG y)
{
    if (dc.skewed()) return dc.devPtF(x, y);
    return QPointF(dc.toDevX(x), dc.toDevY(y));
}
// A device point in logical coordinates, rounded.
inline POINT logPt(const Dc& dc, double x, double y)
{
    if (!dc.skewed()) return POINT{dc.toLogX(x), dc.toLogY(y)};
    QPointF p;
    if (!dc.logPtF(x, y, p)) return POINT{0, 0};
    return POINT{roundCoord(p.x()), roundCoord(p.y())};
}
// The DC's pen with its width (and the lengths of a geometric pen's own
// dashes) in device units, as the mapping scales them along x (under
// rotation or shear: by the average scale, penOutline does the rest); tmp
// holds the copy when the mapping scales.
const Pen& devicePen(const Dc& dc, Pen& tmp);
// A region given in logical coordinates, in device coordinates.
QRegion deviceRegion(const Dc& dc, const QRegion& logical);
// The inverse: a device region in logical coordinates.
QRegion logicalRegion(const Dc& dc, const QRegion& device);
// A logical rectangle (right and bottom excluded) in device coordinates,
// normalised: the mapping may flip an axis.
QRect deviceRectOf(const Dc& dc, int64_t l, int64_t t, int64_t r, int64_t b);

} // namespace kvgdi
