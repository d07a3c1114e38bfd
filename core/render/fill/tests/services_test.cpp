// Loading the library puts the fill painters into the rendering services
// table that the shape painter calls.
#include <gtest/gtest.h>

#include "fill_canvas.h"
#include "kmf/geometry/render_services.h"

namespace {

using fill_test::BlackToWhite;
using fill_test::Canvas;
using fill_test::kMarker;

TEST(FillServices, TheTableHoldsEveryFillPainter)
{
    const KMFRENDERSERVICES* s = KmfGetRenderServices();
    ASSERT_NE(s, nullptr);
    // A table at least this large contains every member read below.
    ASSERT_GE(s->cbSize, sizeof(KMFRENDERSERVICES));
    const KmfGradientFillFn painters[] = {s->LinearFill, s->RadialFill, s->ConicFill,
                                          s->CrossFill,  s->SquareFill, s->ContourFill};
    // Runs parallel to painters: entry i is the fill type handed to painter i, so both lists must
    // keep the same order.
    const INT types[] = {FILL_LINEAR, FILL_RADIAL, FILL_CONIC, FILL_CROSS, FILL_SQUARE, FILL_CONTOUR};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(painters[i], nullptr) << i;
        Canvas c(20, 20);
        fill_test::Gradient g = BlackToWhite(types[i], 5);
        // The rectangle ends at 19 on a 20 by 20 canvas and no marker colour may remain, so a
        // painter has to cover the right and bottom edges too.
        RECT r{0, 0, 19, 19};
        painters[i](c.dc, nullptr, nullptr, g.data(), &r, nullptr, 1, nullptr);
        EXPECT_FALSE(c.Colours().count(kMarker)) << i;
    }
    ASSERT_NE(s->BmpFill, nullptr);
    ASSERT_NE(s->DrawFillPreview, nullptr);
    Canvas c(20, 20);
    fill_test::Gradient g = BlackToWhite(FILL_RADIAL, 5);
    // The preview must paint inside its rectangle, as at (10, 10), and leave the canvas outside
    // it, as at (0, 0), untouched.
    s->DrawFillPreview(nullptr, c.dc, RECT{2, 2, 17, 17}, g.data(), 0, nullptr);
    EXPECT_NE(c.at(10, 10), kMarker);
    EXPECT_EQ(c.at(0, 0), kMarker);
}

} // namespace
