// The anti-aliased painter's coverage of random polygons against the exact
// area that each polygon covers of each pixel square (centred on integer
// device coordinates), computed by an independent clipper.
#include <gtest/gtest.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>

#include "draw_fixture.h"

namespace {

using draw_test::Fixture;
using draw_test::Target;

// One pixel is 1000 clipper units, so a pixel edge at 23.5 becomes 23500 exactly.
constexpr double kUnit = 1000.0; // clipper works on integers

// Returns the share, 0 to 1, of the pixel square centred on (x, y) that the shape covers: the
// overlap's area over the 1,000,000 square units of one pixel.
double Covered(const ClipperLib::Path& shape, int x, int y)
{
    ClipperLib::Path square{{ClipperLib::cInt((x - 0.5) * kUnit), ClipperLib::cInt((y - 0.5) * kUnit)},
                            {ClipperLib::cInt((x + 0.5) * kUnit), ClipperLib::cInt((y - 0.5) * kUnit)},
                            {ClipperLib::cInt((x + 0.5) * kUnit), ClipperLib::cInt((y + 0.5) * kUnit)},
                            {ClipperLib::cInt((x - 0.5) * kUnit), ClipperLib::cInt((y + 0.5) * kUnit)}};
    ClipperLib::Clipper c;
    c.AddPath(shape, ClipperLib::ptSubject, true);
    c.AddPath(square, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    // Non-zero filling accepts either winding, so the corner order of polygon and square does not
    // matter.
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    // Area is signed by a path's direction; the absolute value keeps separate pieces from
    // cancelling.
    for (const auto& p : out) area += std::fabs(ClipperLib::Area(p));
    return area / (kUnit * kUnit);
}

using AntialiasOracle = Fixture;

TEST_F(AntialiasOracle, CoverageMatchesTheExactOverlapOnEdgePixels)
{
    // The fixed seed repeats the same polygons on each run with a given standard library.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> coordinate(3.0, 45.0);
    const LONG white = SolidFill(RGB(255, 255, 255));
    double sum = 0, worst = 0;
    int edges = 0;
    // Corner counts cycle from 3 to 7: shape 4 has 7, shape 5 has 3 again.
    for (int shape = 0; shape < 12; ++shape) {
        // Convex polygons (a star-free fan of sorted angles), so the fill
        // rule does not matter.
        const int n = 3 + shape % 5;
        const double cx = 24, cy = 24;
        std::vector<double> angles;
        for (int i = 0; i < n; ++i) angles.push_back(std::uniform_real_distribution<double>(0, 2 * M_PI)(random));
        std::sort(angles.begin(), angles.end());
        std::vector<std::pair<double, double>> device;
        ClipperLib::Path exact;
        for (double a : angles) {
            // Radii run from about 1.4 to 20.5, which keeps corners around (24, 24) inside the 50
            // by 50 target.
            const double r = coordinate(random) / 2.2;
            const POINT d = DocAt(cx + r * std::cos(a), cy + r * std::sin(a));
            // The painter sees document integers: the oracle takes the same points.
            const double x = origin.x + d.x * scale, y = origin.y + d.y * scale;
            device.push_back({x, y});
            exact.push_back({ClipperLib::cInt(std::lround(x * kUnit)), ClipperLib::cInt(std::lround(y * kUnit))});
        }
        Target target(50, 50, 24);
        IMorDrawContext* dc = Make(&target, 6, 0x20004);
        dc->SetStyle(white, 2, nullptr);
        SetPath(dc, {Polygon(device)});
        ASSERT_EQ(dc->FillOutlines(), S_OK);
        dc->Release();
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const double want = Covered(exact, x, y);
                // Full and empty pixels are left out, as they would dilute the mean error.
                if (want <= 1e-9 || want >= 1 - 1e-9) continue;
                const int v = target.At(x, y)[1];
                // Adding 254 rounds the division up to undo the shift's truncation: count 8 is
                // stored as 127, and (2032 + 254) / 255 gives 8.
                const int count = (v * 16 + 254) / 255; // 255 * c >> 4 back to c
                // A value off the 17 levels fails here: 100 gives count 7, which maps back to 111.
                ASSERT_EQ((255 * count) >> 4, v) << x << "," << y;
                const double error = std::fabs(count / 16.0 - want);
                sum += error;
                worst = std::max(worst, error);
                ++edges;
            }
    }
    // Also keeps the mean below from dividing by zero.
    ASSERT_GT(edges, 200);
    // On average the painter may be off by one coverage step, and by five at a single pixel.
    EXPECT_LE(sum / edges, 1.0 / 16);
    EXPECT_LE(worst, 5.0 / 16);
    RecordProperty("mean_error", std::to_string(sum / edges));
    RecordProperty("worst_error", std::to_string(worst));
}

} // namespace
