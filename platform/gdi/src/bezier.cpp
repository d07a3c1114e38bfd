// Cubic Bezier curves flattened into polylines within a quarter pixel.
#include "bezier.h"

#include <algorithm>
#include <cmath>

namespace kvgdi {

std::vector<QPointF> flattenBezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    // Enough steps that no chord strays more than about a quarter pixel.
    const double len = std::hypot(p1.x() - p0.x(), p1.y() - p0.y()) + std::hypot(p2.x() - p1.x(), p2.y() - p1.y()) +
                       std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
    const int steps = std::clamp(static_cast<int>(std::sqrt(len) * 1.5) + 1, 1, 1000);
    std::vector<QPointF> out;
    out.reserve(steps);
    for (int i = 1; i <= steps; ++i) {
        const double u = static_cast<double>(i) / steps, v = 1 - u;
        const double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
        out.emplace_back(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
                         a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y());
    }
    return out;
}

} // namespace kvgdi
