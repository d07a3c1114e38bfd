// A DC's logical points as the fixed-point device points the polygon scan
// converter takes, or as whole device points.
#pragma once

#include "coordinates.h"
#include "dc_state.h"
#include "mapping.h"
#include "scan_convert.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvgdi {

// Worked out once per call: whether the mapping only shifts.
class FixPoints {
public:
    explicit FixPoints(const Dc& dc) : dc_(dc), shifts_(dc.shiftsOnly(dx_, dy_)), skewed_(dc.skewed()) {}
    // Under rotation or shear a device point keeps its fraction and depends
    // on both coordinates: devX and devY do not apply.
    bool skewed() const { return skewed_; }
    // Device points are whole pixels: fixOf(devPt(...)) without the rounding.
    void append(const POINT* pts, size_t n, std::vector<FixPt>& out) const
    {
        const size_t at = out.size();
        out.resize(at + n);
        FixPt* o = out.data() + at;
        if (shifts_) {
            for (size_t j = 0; j < n; ++j)
                o[j] = {int64_t{clampCoord(pts[j].x + dx_)} * kFix, int64_t{clampCoord(pts[j].y + dy_)} * kFix};
        } else if (skewed_) {
            for (size_t j = 0; j < n; ++j) o[j] = fixOf(devPt(dc_, pts[j].x, pts[j].y));
        } else {
            for (size_t j = 0; j < n; ++j)
                o[j] = {int64_t{dc_.toDevX(pts[j].x)} * kFix, int64_t{dc_.toDevY(pts[j].y)} * kFix};
        }
    }

    // A logical point as a whole device point: dc.toDevX and toDevY.
    int devX(LONG x) const { return shifts_ ? clampCoord(int64_t{x} + dx_) : dc_.toDevX(x); }
    int devY(LONG y) const { return shifts_ ? clampCoord(int64_t{y} + dy_) : dc_.toDevY(y); }

private:
    const Dc& dc_;
    int64_t dx_ = 0, dy_ = 0;
    bool shifts_;
    bool skewed_;
};

} // namespace kvgdi
