// The picture view's zoom model and coordinate mapping.
#include "view_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace kpv;

// Zoom 0 stands for Fit and is kept, while other values end between 10 and 1000. Above 100 the
// nearest hundred wins, with 150 going up to 200. Below 100 the nearest whole divisor decides: 100
// / 60 is 1.67, so the divisor is 2 and the zoom 50, but 100 / 75 is 1.33, which gives 1 and so
// 100.
TEST(ViewGeometry, ZoomRequestsSnapToTheReachableValues)
{
    struct Case {
        int requested, zoom;
    } cases[] = {
        {1600, 1000}, {1000, 1000}, {5, 10},   {75, 100}, {60, 50}, {34, 33},  {150, 200},
        {149, 100},   {26, 25},     {99, 100}, {12, 12},  {0, 0},   {-40, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(NormaliseZoom(c.requested), c.zoom) << c.requested;
    // Below 100 only 100 / n is reachable.
    const int reachable[] = {10, 11, 12, 14, 16, 20, 25, 33, 50, 100};
    // Tries each request from 1 to 99. The list above holds 100 / n for n from 1 to 10 with the
    // fraction dropped, such as 100 / 7 = 14.
    for (int a = 1; a < 100; ++a)
        EXPECT_NE(std::find(std::begin(reachable), std::end(reachable), NormaliseZoom(a)), std::end(reachable)) << a;
}

// Zoom 0 fits the picture into the client less a margin of 2 on each side. For 404 x 304 that
// leaves 400 x 300, so 1000 x 500 shrinks by 2.5 to 400 x 200 and starts at (304 - 200) / 2 = 52.
// The tall picture becomes 150 x 300 and starts at (404 - 150) / 2 = 127. At 33 %, 81 rows give
// 26.73, cut to 26.
TEST(ViewGeometry, PictureRectangleAtAZoomAndFitted)
{
    struct Case {
        CRect client;
        int width, height, zoom;
        CRect expected;
    } cases[] = {
        {CRect(0, 0, 400, 300), 100, 80, 0, CRect(150, 110, 250, 190)}, // smaller: kept, centred
        {CRect(0, 0, 404, 304), 1000, 500, 0, CRect(2, 52, 402, 252)},  // wider: fitted into the inner area
        {CRect(0, 0, 404, 304), 500, 1000, 0, CRect(127, 2, 277, 302)}, // taller
        {CRect(0, 0, 400, 300), 100, 80, 200, CRect(0, 0, 200, 160)},   // fixed zoom from the origin
        {CRect(0, 0, 400, 300), 101, 81, 33, CRect(0, 0, 33, 26)},      // integer division
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputePictureRect(c.client, c.width, c.height, c.zoom), c.expected)
            << c.width << "x" << c.height << " at " << c.zoom;
    }
}

// The furthest position is extent less client, here 1000 - 400 = 600, and a remembered position
// beyond either end is pulled back. The maximum is 600 + 50 - 1 = 649, because a scroll bar with a
// page of 50 stops its thumb a page short of its maximum. A picture of exactly the client's size
// gets 49 and stays at 0; a smaller one gets 0.
TEST(ViewGeometry, ScrollRangesAndClamps)
{
    struct Case {
        int extent, client, cached;
        int maximum, position;
    } cases[] = {
        {1000, 400, 0, 649, 0},  {1000, 400, 700, 649, 600}, {1000, 400, 600, 649, 600},
        {1000, 400, -5, 649, 0}, {300, 400, 50, 0, 0},       {400, 400, 10, 49, 0},
    };
    for (const Case& c : cases) {
        const ScrollBarState s = ScrollBarFor(c.extent, c.client, c.cached);
        EXPECT_EQ(s.maximum, c.maximum) << c.extent << "/" << c.client;
        EXPECT_EQ(s.page, 50);
        EXPECT_EQ(s.position, c.position) << c.extent << "/" << c.client << " at " << c.cached;
    }
    EXPECT_EQ(ClampScroll(700, 1000, 400), 600);
    EXPECT_EQ(ClampScroll(-3, 1000, 400), 0);
    EXPECT_EQ(ClampScroll(30, 300, 400), 0);
}

// Scroll positions count zoomed pixels, so they are added before the zoom is divided out: at 200 %
// the point (5, 7) gives (10 + 5) / 2 = 7.5 and (20 + 7) / 2 = 13.5, rounded to (8, 14). At 50 %
// the sums double to (30, 54). A point outside the picture is still converted; the return value
// alone tells that it lies outside.
TEST(ViewGeometry, ClientPointsMapToPicturePixelsInBothModes)
{
    ViewMapping fixed;
    fixed.client = CRect(0, 0, 400, 300);
    fixed.width = 1000;
    fixed.height = 500;
    fixed.hpos = 10;
    fixed.vpos = 20;
    struct Case {
        int zoom;
        POINT in;
        POINT out;
        BOOL inside;
    } cases[] = {
        {200, {5, 7}, {8, 14}, TRUE}, // half a pixel (zoom / 200) rounds to the nearer pixel
        {50, {5, 7}, {30, 54}, TRUE}, // no rounding below 100 %
        {100, {0, 0}, {10, 20}, TRUE},
        {100, {995, 10}, {1005, 30}, FALSE}, // right of the picture
    };
    for (const Case& c : cases) {
        fixed.zoom = c.zoom;
        POINT p = c.in;
        EXPECT_EQ(ClientToPicture(fixed, p), c.inside) << c.zoom;
        EXPECT_EQ(p.x, c.out.x) << c.zoom;
        EXPECT_EQ(p.y, c.out.y) << c.zoom;
    }

    // The scroll positions 10 and 20 are copied along but must not count once the picture is
    // fitted.
    ViewMapping fit = fixed;
    fit.zoom = 0;
    fit.client = CRect(0, 0, 404, 304); // the picture lies at (2, 52, 402, 252), scale 2.5
    POINT centre{202, 152};
    EXPECT_TRUE(ClientToPicture(fit, centre));
    EXPECT_EQ(centre.x, 500);
    EXPECT_EQ(centre.y, 250);
    POINT left{1, 60};
    EXPECT_FALSE(ClientToPicture(fit, left));
    POINT corner{401, 251};
    EXPECT_TRUE(ClientToPicture(fit, corner));
    // Here the fraction is dropped: (401 - 2) x 2.5 = 997.5 gives 997, and (251 - 52) x 2.5 =
    // 497.5 gives 497.
    EXPECT_EQ(corner.x, 997);
    EXPECT_EQ(corner.y, 497);

    ViewMapping none;
    POINT p{1, 1};
    EXPECT_FALSE(ClientToPicture(none, p));
}

// The way back from picture to client. At 200 % the left edge is 1 x 2 - 10 = -8, so a selection
// scrolled out of sight keeps its negative place and is not clipped. Fitted, it is 100 / 2.5 + 2 =
// 42 and the top 50 / 2.5 + 52 = 72.
TEST(ViewGeometry, SelectionMapsToClientRectanglesInBothModes)
{
    ViewMapping m;
    m.client = CRect(0, 0, 404, 304);
    m.width = 1000;
    m.height = 500;
    m.hpos = 10;
    m.vpos = 20;
    m.zoom = 200;
    EXPECT_EQ(SelectionToClient(m, RECT{1, 2, 3, 4}), CRect(-8, -16, -4, -12));
    m.zoom = 0;
    EXPECT_EQ(SelectionToClient(m, RECT{100, 50, 200, 150}), CRect(42, 72, 82, 112));
    EXPECT_EQ(SelectionToClient(ViewMapping{}, RECT{1, 2, 3, 4}), CRect());
}

// The two functions work as a pair around a zoom change: the centre is taken at the old zoom, 100
// + 400 / 2 = 300, and the new scroll position puts it back in the middle, 300 x 2 - 200 = 400 at
// 200 %.
TEST(ViewGeometry, ZoomKeepsThePictureUnderTheCentre)
{
    ViewMapping m;
    m.client = CRect(0, 0, 400, 300);
    m.width = 2000;
    m.height = 1000;
    m.zoom = 100;
    m.hpos = 100;
    m.vpos = 50;
    const POINT c = CentrePicturePoint(m);
    EXPECT_EQ(c.x, 300);
    EXPECT_EQ(c.y, 200);
    const POINT at200 = ScrollForCentre(c, 200, m.client);
    EXPECT_EQ(at200.x, 400);
    EXPECT_EQ(at200.y, 250);
    const POINT at50 = ScrollForCentre(c, 50, m.client);
    EXPECT_EQ(at50.x, -50); // clamped to 0 by the view
    EXPECT_EQ(at50.y, -50);
    m.zoom = 0; // fitted: the picture's centre
    const POINT f = CentrePicturePoint(m);
    EXPECT_EQ(f.x, 1000);
    EXPECT_EQ(f.y, 500);
}

// The tighter side sets the fitted scale: 1200 / 6000 is 20 %, less than 900 / 4000. A step then
// goes to the next stop on the side asked for, so 37 leads to 50 or 25, and 50 itself moves on to
// 100 or 25. At 10 there is nothing lower and it stays.
TEST(ViewGeometry, ZoomingFromFitStepsFromTheFittedScale)
{
    // A 6000 x 4000 photograph in a 1204 x 904 client is fitted at 20 %.
    EXPECT_EQ(FittedPercent(CRect(0, 0, 1204, 904), 6000, 4000), 20);
    // A picture smaller than the window is shown at its own size.
    EXPECT_EQ(FittedPercent(CRect(0, 0, 400, 300), 100, 80), 100);
    struct Case {
        int fitted;
        bool in;
        int zoom;
    } cases[] = {
        {20, true, 25},  {20, false, 10},  {37, true, 50},   {37, false, 25},   {50, true, 100},
        {50, false, 25}, {100, true, 200}, {100, false, 50}, {900, true, 1000}, {10, false, 10},
    };
    for (const Case& c : cases) {
        const int zoom = ZoomStepFromFit(c.fitted, c.in);
        EXPECT_EQ(zoom, c.zoom) << c.fitted << (c.in ? " in" : " out");
        EXPECT_NE(zoom, 0) << "a step from Fit leaves Fit";
        EXPECT_EQ(NormaliseZoom(zoom), zoom) << "the step is a zoom the view keeps";
    }
}
