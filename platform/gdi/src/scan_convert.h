// Scan conversion of polygons in fixed point into spans of pixels.
#pragma once

#include <QPointF>
#include <QRect>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace kvgdi {

// Polygons in fixed point (kFix units per pixel); pixel (x, y) is sampled at
// (x, y) * kFix. Spans come out half-open [x0, x1), rows top to bottom, each
// row's spans left to right and disjoint.
constexpr int64_t kFix = 256;
struct FixPt {
    int64_t x, y;
};
using FixPoly = std::vector<FixPt>;
inline FixPt fixOf(QPointF p)
{
    return {static_cast<int64_t>(std::llround(p.x() * kFix)), static_cast<int64_t>(std::llround(p.y() * kFix))};
}
using SpanFn = std::function<void(int y, int x0, int x1)>;
void scanPolygons(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, const SpanFn& out);
// One row's spans at a time, through a non-owning callback (no allocation per
// call: the hot path of many small polygons).
struct XSpan {
    int x0, x1; // half-open
};
class RowSpansRef {
public:
    // Copies copy the binding: a reference is not wrapped again.
    template <class F>
    requires(!std::is_same_v<std::remove_cv_t<F>, RowSpansRef>)
        RowSpansRef(F& f) // NOLINT: binds any callable (int y, const XSpan*, size_t)
        : obj_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, int y, const XSpan* s, size_t n) { (*static_cast<F*>(o))(y, s, n); })
    {}
    void operator()(int y, const XSpan* s, size_t n) const { call_(obj_, y, s, n); }

private:
    void* obj_;
    void (*call_)(void*, int, const XSpan*, size_t);
};
void scanPolygonRows(const std::vector<FixPoly>& polys, int fillMode, const QRect& limit, RowSpansRef out);
// Polygons laid end to end: counts[i] points each.
void scanPolygonRows(const FixPt* pts, const size_t* counts, size_t nPolys, int fillMode, const QRect& limit,
                     RowSpansRef out);

} // namespace kvgdi
