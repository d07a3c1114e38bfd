// Angles measured as the page shows them (y grows downward), the 15-degree
// constraint of Ctrl, and a dragged point snapped through the document while
// it stays on its constrained ray.
#include "kmf/interfaces/document.h"
#include "ktools/frame_geometry.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

// SnapDragPoint hands back the document's snap as it is when unconstrained; otherwise it puts the
// point on a ray with ConstrainToAngleStep, snaps that, and slides it along the ray's line to the
// snapped x or y. Angles run counterclockwise from 0 at the right, so 90 is up. GetAngleDegrees
// adds a full turn only for points right of and below the origin, where the sum is negative, and
// so stays below 360.
double GetAngleDegrees(POINT origin, POINT point)
{
    if (origin.x == point.x && origin.y == point.y) return 0;
    const double vx = double(origin.x) - point.x, vy = double(origin.y) - point.y;
    double a = std::atan2(vx, vy) + std::numbers::pi / 2;
    if (vx < 0 && vy < 0) a += 2 * std::numbers::pi;
    return a * 180 / std::numbers::pi;
}

// Drops the fraction before rounding: 352.9 gives 345, 353 gives 0 and -8 gives 345.
double RoundAngleTo15Degrees(double angle)
{
    int n = static_cast<int>(angle);
    const int r = n % 15;
    n -= r;
    if (std::abs(r) > 7) n += r > 0 ? 15 : -15;
    return static_cast<double>(((n % 360) + 360) % 360);
}

// Keeps the distance from origin: (100, -20) seen from (0, 0) becomes (98, -26) and 15 is
// returned.
int ConstrainToAngleStep(POINT origin, POINT& point)
{
    const double phi = std::atan2(double(origin.x) - point.x, double(origin.y) - point.y);
    // Measured clockwise and turned back below; the added full turn keeps n positive, so r needs
    // no negative case.
    int n = static_cast<int>((-phi - std::numbers::pi / 2 + 2 * std::numbers::pi) * 180 / std::numbers::pi);
    const int r = n % 15;
    n -= r;
    if (r > 7) n += 15;
    const int angle = (360 - n % 360) % 360;
    const double length = std::hypot(double(point.x) - origin.x, double(point.y) - origin.y);
    const double radians = static_cast<float>(angle / 180.0f) * std::numbers::pi;
    point.x = origin.x + static_cast<LONG>(std::cos(radians) * length);
    point.y = origin.y - static_cast<LONG>(std::sin(radians) * length);
    return angle;
}

void SnapDragPoint(POINT origin, POINT point, POINT* out, BOOL constrain, IMorDocument* document, IMorMapper* mapper,
                   int page)
{
    if (!out) return;
    *out = point;
    if (!constrain) {
        if (document) document->SnapPoint(mapper, page, &point, out, nullptr, 0);
        return;
    }
    const int angle = ConstrainToAngleStep(origin, *out);
    // Starting from the ray point leaves both offsets 0 without a document.
    POINT s = *out;
    if (document) document->SnapPoint(mapper, page, out, &s, nullptr, 0);
    const LONG dx = s.x - out->x, dy = s.y - out->y;
    // Settling the level cases first keeps zero out of both divisors below.
    bool alongX = s.y == out->y || out->y == origin.y;
    if (!alongX) {
        const double slope = std::fabs((double(out->x) - origin.x) / (double(out->y) - origin.y));
        alongX = dy != 0 && slope < std::fabs(double(dx) / dy);
    }
    switch (angle) {
    case 0:
    case 180: out->x += dx; return;
    case 90:
    case 270: out->y += dy; return;
    // One offset drives both coordinates: dx 3 and dy 1 move the point by (3, -3).
    case 45:
    case 225:
        if (alongX) {
            out->x += dx;
            out->y -= dx;
        } else {
            out->x -= dy;
            out->y += dy;
        }
        return;
    case 135:
    case 315:
        if (alongX) {
            out->x += dx;
            out->y += dx;
        } else {
            out->x += dy;
            out->y += dy;
        }
        return;
    default: break;
    }
    // Ray point (86, -50) from (0, 0), snapped to (90, -49), ends at (84, -49).
    if (alongX) {
        if (out->y == origin.y)
            out->x = s.x;
        else
            out->x = origin.x + static_cast<LONG>((double(out->x) - origin.x) * (double(s.y) - origin.y) /
                                                  (double(out->y) - origin.y));
        out->y = s.y;
    } else {
        if (out->x == origin.x)
            out->y = s.y;
        else
            out->y = origin.y + static_cast<LONG>((double(out->y) - origin.y) / (double(out->x) - origin.x) *
                                                  (double(s.x) - origin.x));
        out->x = s.x;
    }
}
