// CMapper and the unit records: zoom fitting, reduction, rounding step,
// stored zooms, user-unit conversions and the array forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kmf/render/mapper.h"

namespace {

// Units from CreateUserUnit and DupUserUnit go back through DestroyUserUnit. A unit has a name
// string of its own, which a plain delete would not obviously cover.
struct UnitDeleter {
    void operator()(CUserUnit* u) const { DestroyUserUnit(u); }
};
using UnitPtr = std::unique_ptr<CUserUnit, UnitDeleter>;

// Gives up the creator's reference; linked objects handed out by the mapper are released
// separately.
struct MapperDeleter {
    void operator()(CMapper* m) const { m->Release(); }
};
using CMapperPtr = std::unique_ptr<CMapper, MapperDeleter>;

// An A4 sheet, millimetres, an 800 x 600 client.
struct MapperFixture : ::testing::Test {
    // 25400 units make an inch, so one database unit is a micrometre. The sheet and the unit are
    // declared before the mapper because members are destroyed in reverse order: the mapper goes
    // first, while the objects it was given still exist.
    CSheetUnit sheet{25400, 0, 210000, 297000};
    UnitPtr mm{CreateUserUnit(USERUNIT_MM)};
    CMapperPtr mapper{new CMapper()};
    void SetUp() override
    {
        const RECT client{0, 0, 800, 600};
        // A failing ASSERT in SetUp makes gtest skip the test body, so no test runs on a
        // half-prepared mapper.
        ASSERT_EQ(mapper->OInit(&sheet, mm.get(), &client), 1);
    }
};

TEST(UserUnit, TableOfUnits)
{
    // A unit is num/den of an inch, so a millimetre is 5/127 * 25400 = 1000 units. Ten of the unit
    // are converted because the fraction is cut off after the multiplication: ten points are
    // 3527.7 and give 3527, where ten single points of 352 would give 3520.
    struct Row {
        int type;
        unsigned num, den;
        const char* abbreviation;
        int precision;
        int micrometresPer10;
    } rows[] = {
        {USERUNIT_MM, 5, 127, "mm", 1, 10000},   {USERUNIT_CM, 50, 127, "cm", 1, 100000},
        {USERUNIT_INCH, 1, 1, "in", 2, 254000},  {USERUNIT_POINT, 1, 72, "pt", 2, 3527},
        {USERUNIT_PICA, 1, 6, "pica", 2, 42333}, {USERUNIT_PIXEL, 1, 96, "Pix", 2, 2645},
    };
    CMapperPtr mapper(new CMapper());
    CSheetUnit sheet{25400, 0, 1000, 1000};
    // The mapper accepts a missing unit and client; the conversions below pass their unit
    // explicitly.
    mapper->OInit(&sheet, nullptr, nullptr);
    for (const Row& r : rows) {
        UnitPtr u(CreateUserUnit(r.type));
        ASSERT_TRUE(u) << r.type;
        EXPECT_EQ(u->nNumerator, r.num);
        EXPECT_EQ(u->nDenominator, r.den);
        EXPECT_STREQ(u->pszAbbreviation, r.abbreviation);
        EXPECT_EQ(u->nPrecision, r.precision);
        EXPECT_EQ(mapper->absUStoDB(10, u.get()), r.micrometresPer10) << r.type;
        UnitPtr copy(DupUserUnit(u.get()));
        ASSERT_TRUE(copy);
        // The copy has its own name string, so destroying one unit leaves the other's name intact.
        EXPECT_NE(copy->pszName, u->pszName);
        EXPECT_STREQ(copy->pszName, u->pszName);
    }
    UnitPtr pixel(CreateUserUnit(USERUNIT_PIXEL));
    EXPECT_STREQ(pixel->pszName, "Pixel");
    EXPECT_EQ(CreateUserUnit(0), nullptr);
    EXPECT_EQ(CreateUserUnit(7), nullptr);
    ModifyUserUnit(pixel.get(), USERUNIT_INCH);
    EXPECT_EQ(pixel->nType, USERUNIT_INCH);
    ModifyUserUnit(pixel.get(), 9); // unknown: unchanged
    EXPECT_EQ(pixel->nType, USERUNIT_INCH);
    EXPECT_EQ(DupUserUnit(nullptr), nullptr);
    std::unique_ptr<CSheetUnit> s(DupSheetUnit(&sheet));
    EXPECT_EQ(std::memcmp(s.get(), &sheet, sizeof sheet), 0);
    // With no user unit set, the type is reported as 0.
    EXPECT_EQ(mapper->GetUserUnitType(), 0);
}

TEST_F(MapperFixture, ZoomRectNeverExceedsOnePixelPerUnit)
{
    const RECT tiny{0, 0, 10, 10};
    // A 10 x 10 rectangle would need a scale of 60 or more, so it is widened to 802 x 602 units,
    // just over the client's size, to keep the scale below 1.
    mapper->ZoomRect(&tiny, 0);
    RECT z;
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, 0);
    EXPECT_EQ(z.top, 0);
    EXPECT_EQ(z.right, 802);
    EXPECT_EQ(z.bottom, 602);
    EXPECT_LE(mapper->GetScale(), 1.0);
    unsigned n, d;
    mapper->ZoomGet(&n, &d);
    // The height ratio 601/602 is smaller than the width ratio 801/802, so it decides. Zooms are
    // kept as pixels per inch, hence the factor 25400, and both terms are divided by 2.
    EXPECT_EQ(n, 601u * 25400u / 2u); // heights win the tie-breaking, reduced by 2
    EXPECT_EQ(d, 301u);
    RECT v;
    mapper->GetView(&v);
    EXPECT_EQ(v.right - v.left, static_cast<LONG>(800 / mapper->GetScale()));
}

TEST_F(MapperFixture, ZoomRectKeepsInsideTheSheet)
{
    // A rectangle that fits the sheet is pushed back inside at its full size: -5000..5000 becomes
    // 0..10000. One that is wider than the sheet is cut to the sheet's width, and reversed corners
    // are put in order.
    struct Case {
        RECT in, out;
    } cases[] = {
        {{-1000, 0, 300000, 1000}, {0, 0, 210000, 1000}},                     // wider than the sheet
        {{-5000, -3000, 5000, 7000}, {0, 0, 10000, 10000}},                   // over left and top
        {{205000, 295000, 215000, 299000}, {200000, 293000, 210000, 297000}}, // over right and bottom
        {{5000, 7000, 1000, 2000}, {1000, 2000, 5000, 7000}},                 // reversed corners
    };
    for (const Case& c : cases) {
        mapper->ZoomRect(&c.in, 1);
        RECT z;
        mapper->GetZoomRect(&z);
        EXPECT_EQ(z.left, c.out.left);
        EXPECT_EQ(z.top, c.out.top);
        EXPECT_EQ(z.right, c.out.right);
        EXPECT_EQ(z.bottom, c.out.bottom);
        // The view is centred on the zoom rectangle and covers the client.
        RECT v;
        mapper->GetView(&v);
        EXPECT_NEAR((v.left + v.right) / 2.0, (z.left + z.right) / 2.0, 1.0);
        // The view's width follows from the client's 800 pixels and the scale, not from the zoom
        // rectangle, so it can be wider than the rectangle.
        EXPECT_EQ(v.right - v.left, static_cast<LONG>(800 / mapper->GetScale()));
    }
}

TEST_F(MapperFixture, MarginLeavesSixtyPixels)
{
    const RECT r{0, 0, 100000, 10000};
    // The heights would allow (600 - 60) / 10000, a much larger scale; the smaller of the two is
    // used so that both directions fit.
    mapper->ZoomRect(&r, 1);
    // Widths win: (800 - 60) pixels over 100000 units.
    EXPECT_NEAR(mapper->GetScale(), 740.0 / 100000, 1e-12);
    mapper->ZoomRect(&r, 0);
    EXPECT_NEAR(mapper->GetScale(), 801.0 / 100000, 1e-12);
    // A client narrower than the margin still gets a positive zoom.
    const RECT narrow{0, 0, 40, 30};
    // 40 - 60 is negative, so the margin cannot simply be subtracted here. The test fixes no exact
    // scale, just a range above 0 and below 1.
    mapper->SetClient(&narrow);
    mapper->ZoomRect(&r, 1);
    EXPECT_GT(mapper->GetScale(), 0.0);
    EXPECT_LT(mapper->GetScale(), 1.0);
}

TEST_F(MapperFixture, ZoomScaleMultipliesAndReduces)
{
    // The last row multiplies to 20000000000/21, too large for 32 bits. Halving both terms three
    // times, with fractions dropped, gives 2500000000/2. The second row reduces 12/12 to 1/1.
    struct Case {
        unsigned n0, d0, a, b, n1, d1;
    } cases[] = {
        {96, 1, 2, 1, 192, 1}, {6, 4, 2, 3, 1, 1}, {4000000000u, 3, 5, 7, 2500000000u, 2}, // halved until 32 bits
    };
    for (const Case& c : cases) {
        mapper->ZoomSet(c.n0, c.d0, 1);
        RECT before;
        mapper->GetView(&before);
        mapper->ZoomScale(c.a, c.b);
        unsigned n, d;
        mapper->ZoomGet(&n, &d);
        EXPECT_EQ(n, c.n1);
        EXPECT_EQ(d, c.d1);
        RECT after;
        mapper->GetView(&after);
        // Scaling keeps the view's top left corner, so the picture grows or shrinks from there and
        // not from the centre.
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
    }
}

TEST_F(MapperFixture, RoundingStepIsOneTwoOrFiveTimesAPowerOfTen)
{
    // The zoom is in pixels per inch. One pixel's size in user units is taken down to the nearest
    // 1, 2 or 5 times a power of ten, then converted to database units. At 96, 0.2646 mm becomes
    // 0.2 mm, or 200; in inches, 0.0104 becomes 0.01, or 254.
    struct Case {
        int unit;
        unsigned n, d, step;
    } cases[] = {
        {USERUNIT_MM, 96, 1, 200},                  // one pixel 0.2646 mm
        {USERUNIT_INCH, 96, 1, 254},                // 0.0104 in
        {USERUNIT_MM, 25400, 15, 10},               // 0.015 mm
        {USERUNIT_MM, 1, 10, 200000},               // 10 inches a pixel: 254 mm -> 200 mm
        {USERUNIT_POINT, 72, 1, 352},               // one point
        {USERUNIT_MM, 1, 0xFFFFFFFFu, 0x7FFFFFFFu}, // beyond any int: the largest step
    };
    for (const Case& c : cases) {
        UnitPtr u(CreateUserUnit(c.unit));
        mapper->SetUserUnit(u.get());
        mapper->ZoomSet(c.n, c.d, 0);
        EXPECT_EQ(mapper->GetRoundingStep(), c.step) << c.unit << " " << c.n << "/" << c.d;
    }
    // The units set in the loop were destroyed at the end of their rounds, so the fixture's own
    // unit is put back.
    mapper->SetUserUnit(mm.get());
}

TEST_F(MapperFixture, InteliRoundTakesTheNextStepBeyond)
{
    mapper->ZoomSet(25400, 15, 1);
    // The expected values below hold just for a step of 10, so the test stops here if the zoom
    // gives another.
    ASSERT_EQ(mapper->GetRoundingStep(), 10u);
    struct Case {
        LONG in, out;
    } cases[] = {{-14, -10}, {14, 20}, {-20, -10}, {0, 10}};
    for (const Case& c : cases) {
        const POINT p{c.in, c.in};
        POINT out{};
        int dx = 0, dy = 0;
        EXPECT_EQ(mapper->InteliRound(&p, &out, &dx, &dy, 1, 1), 1);
        EXPECT_EQ(out.x, c.out) << c.in;
        EXPECT_EQ(out.y, c.out);
        EXPECT_EQ(dx, c.out - c.in);
    }
    const POINT origin{5, 0};
    mapper->SetOrigin(&origin);
    const POINT p{-14, 0};
    POINT out{};
    // With the origin at 5 the steps in x lie at -15, -5, 5 and so on, and the next beyond -14 is
    // -5. Null delta pointers are accepted.
    EXPECT_EQ(mapper->InteliRound(&p, &out, nullptr, nullptr, 1, 0), 1);
    EXPECT_EQ(out.x, -5);
    // With both axes switched off nothing is rounded, and the return value says so.
    EXPECT_EQ(mapper->InteliRound(&p, &out, nullptr, nullptr, 0, 0), 0);
}

// At 17156 pixels per inch a pixel is 1.48 database units, rounded to 1;
// in inches the step comes out at trunc(0.508) = 0, and then points are left
// where they are, by the mapper and by its mapper object alike.
TEST_F(MapperFixture, AStepBelowOneUnitLeavesPointsAlone)
{
    UnitPtr inch(CreateUserUnit(USERUNIT_INCH));
    mapper->SetUserUnit(inch.get());
    mapper->ZoomSet(17156, 1, 1);
    ASSERT_EQ(mapper->GetRoundingStep(), 0u);
    const POINT p{1234, -567};
    // The outputs start with recognisable values, so the checks below can tell "left alone" from
    // "written with the input".
    POINT out{77, 88};
    int dx = 5, dy = 6;
    EXPECT_EQ(mapper->InteliRound(&p, &out, &dx, &dy, 1, 1), 0);
    EXPECT_EQ(out.x, 77);
    EXPECT_EQ(out.y, 88);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, 6);
    IMorMapper* object = mapper->GetMapperObject();
    POINT snapped{77, 88}, delta{};
    // The mapper object must share the zero step; otherwise the two ways of snapping would
    // disagree at this zoom.
    EXPECT_EQ(object->SnapToStep(&p, &snapped, &delta, TRUE, TRUE), S_FALSE);
    EXPECT_EQ(snapped.x, 77);
    // In millimetres the same zoom keeps a step of one unit.
    mapper->SetUserUnit(mm.get());
    mapper->ZoomSet(17156, 1, 1);
    // One unit is 0.001 mm, which is already 1 times a power of ten, so it converts back to
    // exactly 1.
    EXPECT_EQ(mapper->GetRoundingStep(), 1u);
}

TEST_F(MapperFixture, StoreAndRestoreZoom)
{
    RECT page{10000, 10000, 200000, 287000};
    mapper->SetPage(&page);
    mapper->ZoomPage();
    EXPECT_EQ(mapper->GetFitFlag(), 1);
    tagMORZOOMSTATE state;
    mapper->StoreZoom(&state);
    // Fitting the page sets the fit and margin flags along with the valid one. The zoom to a small
    // rectangle below, made without a margin, clears both.
    EXPECT_EQ(state.dwFlags, ZOOMSTATE_VALID | ZOOMSTATE_FIT | ZOOMSTATE_MARGIN);
    const RECT small{0, 0, 20000, 20000};
    mapper->ZoomRect(&small, 0);
    tagMORZOOMSTATE plain;
    mapper->StoreZoom(&plain);
    EXPECT_EQ(plain.dwFlags, ZOOMSTATE_VALID);
    const double zoomedScale = mapper->GetScale();

    tagMORZOOMSTATE invalid = state;
    // Without the valid flag the stored state must be ignored, even though its other fields are
    // good. The scale is compared exactly because nothing may be recomputed.
    invalid.dwFlags = 0;
    mapper->RestoreZoom(&invalid);
    EXPECT_EQ(mapper->GetScale(), zoomedScale);
    EXPECT_EQ(mapper->GetFitFlag(), 0);

    mapper->RestoreZoom(&state);
    EXPECT_EQ(mapper->GetFitFlag(), 1);
    RECT z;
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, page.left);
    EXPECT_EQ(z.bottom, page.bottom);
    // While fitting, a new client refits the page.
    const RECT wide{0, 0, 1600, 1200};
    const double before = mapper->GetScale();
    mapper->SetClient(&wide);
    // The page is taller in proportion than the client, so the heights decide: (1200 - 60) / (600
    // - 60) is about 2.11 times the old scale. The 60 pixels of margin do not grow with the
    // client.
    EXPECT_NEAR(mapper->GetScale(), before * (1200 - 60) / (600 - 60.0), before * 0.01);
}

TEST_F(MapperFixture, SetClientWithoutFitKeepsScaleAndCorner)
{
    mapper->ZoomSet(12700, 1, 1); // half a pixel per unit
    const RECT view{1000, 2000, 2600, 3200};
    mapper->SetView(&view);
    const RECT client{0, 0, 400, 100};
    // The scale stays at half a pixel per unit, so 400 x 100 pixels show 800 x 200 units from the
    // same corner, which gives 1800 and 2200.
    mapper->SetClient(&client);
    RECT v;
    mapper->GetView(&v);
    EXPECT_EQ(v.left, 1000);
    EXPECT_EQ(v.top, 2000);
    EXPECT_EQ(v.right, 1800);
    EXPECT_EQ(v.bottom, 2200);
    POINT p{1100, 2100};
    mapper->DBtoVW(&p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 50);
    // The view moves right by 200 units, so its left edge is at 1200 and the point at 1100 maps to
    // -50, outside the client.
    mapper->MoveView(200, 0);
    POINT q{1100, 2100};
    mapper->DBtoVW(&q);
    EXPECT_EQ(q.x, -50);
    EXPECT_EQ(mapper->VWtoDBx(-50), 1100);
    EXPECT_EQ(mapper->DBtoVWy(2100), 50);
    // Lengths ignore the view's position and round: 301 * 0.5 = 150.5 gives 151.
    EXPECT_EQ(mapper->absDBtoVW(301), 151);
    EXPECT_EQ(mapper->absVWtoDB(3), 6);
}

TEST_F(MapperFixture, ZoomStepsAboutTheCentre)
{
    const RECT r{40000, 40000, 120000, 100000};
    mapper->ZoomRect(&r, 1);
    const double s0 = mapper->GetScale();
    // Zooming in halves the zoom rectangle about its centre: 80000 units wide around x 80000
    // becomes 60000..100000. Zooming out doubles it again.
    mapper->ZoomPlus();
    RECT z;
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, 60000);
    EXPECT_EQ(z.right, 100000);
    EXPECT_NEAR(mapper->GetScale(), 2 * s0, s0 * 1e-6);
    mapper->ZoomMinus();
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, 40000);
    EXPECT_EQ(z.right, 120000);
    const POINT at{100000, 100000};
    // Given a point, the half-size rectangle is centred on it: 40000 x 30000 around (100000,
    // 100000).
    mapper->ZoomPlus(&at);
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, 80000);
    EXPECT_EQ(z.right, 120000);
    EXPECT_EQ(z.top, 85000);
    EXPECT_EQ(z.bottom, 115000);
    mapper->ZoomOutAt(&at);
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, 60000);
    EXPECT_EQ(z.right, 140000);
}

TEST_F(MapperFixture, ZoomPercentShrinksThePage)
{
    const RECT page{0, 0, 200000, 100000};
    mapper->SetPage(&page);
    // Half of the page's width and height about its centre, which is twice the magnification of
    // the whole page. The fit flag goes off because the page as a whole is no longer fitted.
    mapper->ZoomPercent(0.5f);
    RECT z;
    mapper->GetZoomRect(&z);
    EXPECT_EQ(z.left, 50000);
    EXPECT_EQ(z.right, 150000);
    EXPECT_EQ(z.top, 25000);
    EXPECT_EQ(z.bottom, 75000);
    EXPECT_EQ(mapper->GetFitFlag(), 0);
}

TEST_F(MapperFixture, UserUnitsFromTheOrigin)
{
    const POINT origin{1000, 2000};
    mapper->SetOrigin(&origin);
    const tagFCRECT r{1, 2, 3, 4}; // left, right, top, bottom
    RECT db;
    // The user rectangle lists left and right before top and bottom, unlike RECT, so copying the
    // fields in order would mix the axes. The top is 3 mm from the origin: 3 * 1000 + 2000 = 5000.
    mapper->UStoDB(&r, &db);
    EXPECT_EQ(db.left, 2000);
    EXPECT_EQ(db.right, 3000);
    EXPECT_EQ(db.top, 5000);
    EXPECT_EQ(db.bottom, 6000);
    EXPECT_DOUBLE_EQ(mapper->DBtoUSx(3500), 2.5);
    EXPECT_DOUBLE_EQ(mapper->DBtoUSy(1000), -1.0);
    EXPECT_EQ(mapper->absUStoDB(-1.9999), -1999); // toward zero
    UnitPtr inch(CreateUserUnit(USERUNIT_INCH));
    // A unit passed as an argument replaces the mapper's own for that call: 25400 + 1000 = 26400.
    EXPECT_EQ(mapper->UStoDBx(1, inch.get()), 26400);
    mapper->ZoomSet(25400, 1, 1); // one pixel per unit; view at (0, 0)
    EXPECT_EQ(mapper->UStoVWx(1), 2000);
    EXPECT_DOUBLE_EQ(mapper->VWtoUSy(3000), 1.0);
    IMorMapper* object = mapper->GetMapperObject();
    POINT o;
    object->GetOrigin(&o);
    // The origin set on the mapper has reached its mapper object as well.
    EXPECT_EQ(o.y, 2000);
}

TEST_F(MapperFixture, ArrayFormsDropPoints)
{
    mapper->ZoomSet(25400, 1, 1);
    const POINT src[] = {{0, 0}, {1, 0}, {2, 0}, {10, 0}, {10, 0}, {10, 10}};
    POINT dst[6];
    EXPECT_EQ(mapper->DBtoVWArray(src, 6, dst, 0, 0, 0, 0), 6);
    EXPECT_EQ(mapper->DBtoVWArrayE(src, 6, dst, 0, 0, 0, 0), 6);
    EXPECT_EQ(mapper->DBtoVWArray(src, 6, dst, 0, 0, 0, 1), 5);
    // At one pixel per unit, (1, 0) is dropped because it is one pixel from (0, 0). The next point
    // is compared with the last one kept, so (2, 0) stays. The repeated (10, 0) goes as well.
    ASSERT_EQ(mapper->DBtoVWArray(src, 6, dst, 0, 0, 1, 0), 4);
    const POINT kept[] = {{0, 0}, {2, 0}, {10, 0}, {10, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dst[i].x, kept[i].x) << i;
        EXPECT_EQ(dst[i].y, kept[i].y) << i;
    }
    // Offsets: pixels for the plain form, database units for E.
    mapper->ZoomSet(12700, 1, 1);
    const POINT one{100, 100};
    POINT a, e;
    mapper->DBtoVWArray(&one, 1, &a, 10, 0, 0, 0);
    mapper->DBtoVWArrayE(&one, 1, &e, 10, 0, 0, 0);
    EXPECT_EQ(a.x, 60);
    // The E form adds the offset before scaling, (100 + 10) * 0.5 = 55, whereas the plain form
    // adds it after, 50 + 10 = 60.
    EXPECT_EQ(e.x, 55);
    const int xs[] = {100, 300};
    int out[2];
    EXPECT_EQ(mapper->DBtoVWArrayX(xs, 2, out, 10), 2);
    // The X form treats its offset like the E form: (100 + 10) * 0.5 = 55.
    EXPECT_EQ(out[0], 55);
    EXPECT_EQ(out[1], 155);
}

TEST_F(MapperFixture, LinkedObjectsFollowTheView)
{
    mapper->ZoomSet(25400, 1, 1);
    // The first argument links the object to the mapper's later changes; the second makes it
    // read-only, which the refused ApplyMatrix below shows.
    IMorMapper* linked = mapper->CreateMapperObject(1, 0);
    IMorMapper* alone = mapper->CreateMapperObject(0, 1);
    ASSERT_TRUE(linked && alone);
    mapper->MoveView(100, 0);
    POINT p{200, 0}, q{200, 0};
    linked->MapPoints(&p, &p, 1, nullptr, nullptr, 0);
    alone->MapPoints(&q, &q, 1, nullptr, nullptr, 0);
    EXPECT_EQ(p.x, 100);
    // The unlinked object keeps the view it was created with, so 200 stays 200 after the move.
    EXPECT_EQ(q.x, 200);
    EXPECT_EQ(alone->ApplyMatrix(nullptr, nullptr, nullptr, nullptr, 2.0f), E_UNEXPECTED);
    // The mapper dies first: the linked object stays usable.
    mapper.reset();
    POINT r{200, 0};
    EXPECT_EQ(linked->MapPoints(&r, &r, 1, nullptr, nullptr, 0), S_OK);
    // The orphaned object keeps the last mapping it was given, including the move by 100.
    EXPECT_EQ(r.x, 100);
    linked->Release();
    alone->Release();
}

} // namespace
