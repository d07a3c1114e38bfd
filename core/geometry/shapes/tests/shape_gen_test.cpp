// Rectangle, ellipse, arc, pie and star outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kmf/internal/geometry/mppl_bounds.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/internal/geometry/shape_outline.h"

namespace {

// Compares rectangle, ellipse and star outlines, mostly on one frame of 1000 x 600, with points
// worked out by hand. CheckLine compares a complete outline, and Circle makes ellipses, arcs and
// pies from angles in degrees. Outlines from the CreateMegaPPLine functions belong to the test,
// which gives them back with DestroyMegaPPLine. The last test sends random shapes through these
// functions and through those that write into the caller's ShapeOutline; both must agree, and a
// digest of the heap outlines must equal a recorded value.
const POINT F1{0, 0}, F2{1000, 0}, F3{1000, 600}, F4{0, 600};

struct Expect {
    POINT p;
    // 1 starts a straight segment, 2 starts a cubic whose controls are marked 3 and 4, and 100
    // marks the last point.
    INT type;
};

void CheckLine(const tagMEGAPPLINE* m, const std::vector<Expect>& want, bool closed)
{
    // A failed assertion leaves only this function, so the calling test goes on to its next
    // statement.
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->nLines, 1);
    const tagMEGAPLINE& l = m->lpLines[0];
    EXPECT_EQ(l.bClosed != 0, closed);
    ASSERT_EQ(l.nPoints, static_cast<INT>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(l.lpPoints[i].x, want[i].p.x) << "index " << i;
        EXPECT_EQ(l.lpPoints[i].y, want[i].p.y) << "index " << i;
        EXPECT_EQ(l.lpTypes[i], want[i].type) << "index " << i;
    }
}

// open = 1 gives the bare arc, 0 a pie closed through the centre. The last two corners can be
// replaced to deform the frame.
tagMEGAPPLINE* Circle(double startDeg, double endDeg, int open, POINT p3 = F3, POINT p4 = F4)
{
    return CreateMegaPPLineAsCircle(&F1, &F2, &p3, &p4, static_cast<float>(startDeg * M_PI / 180),
                                    static_cast<float>(endDeg * M_PI / 180), open);
}

} // namespace

TEST(Rectangle, ZeroRoundnessIsSharpForEveryCornerType)
{
    for (unsigned corner = 1; corner <= 4; ++corner) {
        tagMEGAPPLINE* m = CreateMegaPPLineAsRectangle(&F1, &F2, &F3, &F4, corner, 0.0f);
        CheckLine(m, {{F1, 1}, {F2, 1}, {F3, 1}, {F4, 1}, {F1, 100}}, true);
        DestroyMegaPPLine(m);
    }
    // A roundness of NaN has to act like 0 and give the sharp form: four corners and the closing
    // point.
    tagMEGAPPLINE* m = CreateMegaPPLineAsRectangle(&F1, &F2, &F3, &F4, 2, std::nanf(""));
    EXPECT_EQ(m->lpLines[0].nPoints, 5);
    DestroyMegaPPLine(m);
}

TEST(Rectangle, RoundedCorners)
{
    tagMEGAPPLINE* m = CreateMegaPPLineAsRectangle(&F1, &F2, &F3, &F4, 2, 0.5f); // r = 150, k r = 83.2
    // The radius is 0.5 times half the shorter side, 300. At the corner (1000, 0) the curve runs
    // from (850, 0) to (1000, 150) with controls 83 along each edge, at 850 + 83 = 933 and 150 -
    // 83 = 67. The outline starts behind its first corner, which therefore comes last.
    CheckLine(m,
              {{{150, 0}, 1},
               {{850, 0}, 2},
               {{933, 0}, 3},
               {{1000, 67}, 4},
               {{1000, 150}, 1},
               {{1000, 450}, 2},
               {{1000, 533}, 3},
               {{933, 600}, 4},
               {{850, 600}, 1},
               {{150, 600}, 2},
               {{67, 600}, 3},
               {{0, 533}, 4},
               {{0, 450}, 1},
               {{0, 150}, 2},
               {{0, 67}, 3},
               {{67, 0}, 4},
               {{150, 0}, 100}},
              true);
    DestroyMegaPPLine(m);
}

TEST(Rectangle, ConcaveCorners)
{
    tagMEGAPPLINE* m = CreateMegaPPLineAsRectangle(&F1, &F2, &F3, &F4, 3, 0.5f);
    // The curves join the same edge points as the rounded form, but their controls point into the
    // frame: from (850, 0) down to (850, 83), then from (917, 150), with 917 = 1000 - 83, across
    // to (1000, 150).
    CheckLine(m,
              {{{150, 0}, 1},
               {{850, 0}, 2},
               {{850, 83}, 3},
               {{917, 150}, 4},
               {{1000, 150}, 1},
               {{1000, 450}, 2},
               {{917, 450}, 3},
               {{850, 517}, 4},
               {{850, 600}, 1},
               {{150, 600}, 2},
               {{150, 517}, 3},
               {{83, 450}, 4},
               {{0, 450}, 1},
               {{0, 150}, 2},
               {{83, 150}, 3},
               {{150, 83}, 4},
               {{150, 0}, 100}},
              true);
    DestroyMegaPPLine(m);
}

TEST(Rectangle, ChamferedCorners)
{
    tagMEGAPPLINE* m = CreateMegaPPLineAsRectangle(&F1, &F2, &F3, &F4, 4, 0.5f);
    // Each corner is one straight cut between two edge points, so 4 x 2 points and the closing one
    // make 9.
    CheckLine(m,
              {{{150, 0}, 1},
               {{850, 0}, 1},
               {{1000, 150}, 1},
               {{1000, 450}, 1},
               {{850, 600}, 1},
               {{150, 600}, 1},
               {{0, 450}, 1},
               {{0, 150}, 1},
               {{150, 0}, 100}},
              true);
    DestroyMegaPPLine(m);
}

TEST(Rectangle, NegativeHalvesRoundAwayFromZero)
{
    // Frame mirrored to negative x: offsets of -150 stay -150.
    const POINT a{0, 0}, b{-1000, 0}, c{-1000, -600}, d{0, -600};
    tagMEGAPPLINE* m = CreateMegaPPLineAsRectangle(&a, &b, &c, &d, 4, 0.5f);
    // Adding 0.5 and truncating would give -149 here, one unit off the mirrored positive case.
    EXPECT_EQ(m->lpLines[0].lpPoints[0].x, -150);
    EXPECT_EQ(m->lpLines[0].lpPoints[1].x, -850);
    EXPECT_EQ(m->lpLines[0].lpPoints[2].y, -150);
    DestroyMegaPPLine(m);
}

TEST(Ellipse, FullEllipseQuarters)
{
    // Equal angles mean the whole ellipse, which is closed even though an open arc is asked for.
    tagMEGAPPLINE* m = Circle(0, 0, 1);
    // Quarter 0 from the middle of P2-P3 toward the middle of P1-P2 around P2:
    // controls k of the way toward the corner.
    const POINT m23{1000, 300}, m12{500, 0}, m41{0, 300}, m34{500, 600};
    // The control offsets use the same factor as the rounded corners, 83.2 / 150, or about 0.5547.
    // On the half height that is 166, hence 134 and 466; on the half width it is 277, hence 777
    // and 223.
    CheckLine(m,
              {{m23, 2},
               {{1000, 134}, 3},
               {{777, 0}, 4},
               {m12, 2},
               {{223, 0}, 3},
               {{0, 134}, 4},
               {m41, 2},
               {{0, 466}, 3},
               {{223, 600}, 4},
               {m34, 2},
               {{777, 600}, 3},
               {{1000, 466}, 4},
               {m23, 100}},
              true);
    DestroyMegaPPLine(m);
}

// points includes the last one. closed is needed beside it, because a full ellipse and an arc
// through all four quarters both have 13.
struct ArcCase {
    double start, end;
    int open;
    int points;
    bool closed;
};

TEST(Ellipse, ArcAndPieCounts)
{
    // An arc takes 3 points for each quarter it touches and one for its end; a pie adds the centre
    // and the return to the start. From 30 to 120 touches two quarters: 7 points, or 9 as a pie.
    // From 60 to 30 goes through all four and enters the first again: 5 x 3 + 1 = 16, or 18.
    const ArcCase cases[] = {
        {90, 90.3, 1, 13, true}, // same whole degree: full ellipse
        {0, 360, 1, 13, true},   // 0 and 2 pi
        {0, 90, 1, 4, false},    // one whole quarter
        {30, 120, 1, 7, false},  {30, 120, 0, 9, true},
        {45, 0, 1, 13, false}, // the long way round, ending at its start quarter's start
        {60, 30, 1, 16, false},  {60, 30, 0, 18, true},
        {300, 30, 1, 7, false},
    };
    for (const auto& c : cases) {
        tagMEGAPPLINE* m = Circle(c.start, c.end, c.open);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->lpLines[0].nPoints, c.points) << c.start << " " << c.end << " " << c.open;
        EXPECT_EQ(m->lpLines[0].bClosed != 0, c.closed) << c.start << " " << c.end;
        const tagMEGAPLINE& l = m->lpLines[0];
        EXPECT_EQ(l.lpTypes[l.nPoints - 1], 100);
        // Segment starts and the arc's end lie on the ellipse (the pie's centre not).
        for (int i = 0; i < l.nPoints; ++i) {
            // Controls lie off the ellipse and are passed over. The last point counts only for an
            // open outline, where it is the end of the arc.
            const bool onCurve = l.lpTypes[i] == 2 || (c.open && i == l.nPoints - 1);
            if (!onCurve) continue;
            // Dividing by the half axes turns the ellipse into the unit circle, so the distance
            // from the centre should be 1. The tolerance covers whole-number coordinates and the
            // cubic approximation.
            const double ex = (l.lpPoints[i].x - 500) / 500.0, ey = (l.lpPoints[i].y - 300) / 300.0;
            EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 1.0, 0.01) << c.start << " " << c.end << " index " << i;
        }
        DestroyMegaPPLine(m);
    }
}

TEST(Ellipse, ArcEndsAndPieCentre)
{
    tagMEGAPPLINE* m = Circle(0, 90, 1);
    // From 0 to 90 is exactly the first quarter, so its controls appear untrimmed, as in the full
    // ellipse.
    CheckLine(m, {{{1000, 300}, 2}, {{1000, 134}, 3}, {{777, 0}, 4}, {{500, 0}, 100}}, false);
    DestroyMegaPPLine(m);

    m = Circle(30, 120, 0);
    // Refers into m, so it must not be used once m is destroyed.
    const tagMEGAPLINE& l = m->lpLines[0];
    ASSERT_EQ(l.nPoints, 9);
    const std::vector<INT> types(l.lpTypes, l.lpTypes + 9);
    // Two cubics, then the arc's end as the start of a line to the centre, the centre as the start
    // of a line back, and the closing point.
    EXPECT_EQ(types, (std::vector<INT>{2, 3, 4, 2, 3, 4, 1, 1, 100}));
    EXPECT_EQ(l.lpPoints[7].x, 500); // the centre
    EXPECT_EQ(l.lpPoints[7].y, 300);
    EXPECT_EQ(l.lpPoints[8].x, l.lpPoints[0].x);
    EXPECT_EQ(l.lpPoints[8].y, l.lpPoints[0].y);
    // A third of the way through quarter 0 and through quarter 1: both ends lie
    // on the upper half, the start right of the centre, the end left of it.
    EXPECT_GT(l.lpPoints[0].x, 500);
    EXPECT_LT(l.lpPoints[6].x, 500);
    EXPECT_LT(l.lpPoints[0].y, 300);
    EXPECT_LT(l.lpPoints[6].y, 300);
    // The quarter parameter, not the geometric angle: a third of quarter 0 is
    // the de Casteljau point at t = 1/3.
    {
        const double t = 1.0 / 3, u = 1 - t;
        // The weights of a cubic at t = 1/3, applied to the quarter's points (1000, 300), (1000,
        // 134), (777, 0) and (500, 0). The last two have y = 0, which explains the zero terms
        // below. The result is about (932, 148).
        const double x = u * u * u * 1000 + 3 * u * u * t * 1000 + 3 * u * t * t * 777 + t * t * t * 500;
        const double y = u * u * u * 300 + 3 * u * u * t * 134 + 0 + 0;
        EXPECT_NEAR(l.lpPoints[0].x, x, 1.0);
        EXPECT_NEAR(l.lpPoints[0].y, y, 1.0);
    }
    DestroyMegaPPLine(m);

    m = Circle(45, 0, 1);
    // Index 12 ends the fourth of four quarters, which is the point where quarter 0 begins.
    EXPECT_EQ(m->lpLines[0].lpPoints[12].x, 1000);
    EXPECT_EQ(m->lpLines[0].lpPoints[12].y, 300);
    DestroyMegaPPLine(m);
}

TEST(Ellipse, CollapsedFrameGivesFullEllipse)
{
    // With corners 3 and 4 laid on 2 and 1 the frame has no height. The angles are then ignored
    // and the closed form comes back.
    tagMEGAPPLINE* m = Circle(30, 120, 1, POINT{1000, 0}, POINT{0, 0});
    EXPECT_EQ(m->lpLines[0].nPoints, 13);
    EXPECT_EQ(m->lpLines[0].bClosed, 1);
    DestroyMegaPPLine(m);
}

TEST(Star, FiveArmsAlongTheEllipse)
{
    // x runs from 0 to 1 across one arm and y is the distance from the centre as a share of the
    // ellipse: tip, inner point at 0.4, next tip.
    tagFPOINT prof[3] = {{0, 1}, {0.5f, 0.4f}, {1, 1}};
    INT types[3] = {1, 1, 100};
    tagFMEGAPLINE profile{prof, types, 3, 0};
    tagMEGAPPLINE* m = CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &profile, 5);
    ASSERT_NE(m, nullptr);
    const tagMEGAPLINE& l = m->lpLines[0];
    // The end of one arm is the start of the next and is stored once, so 5 arms x 2 points and the
    // closing point make 11.
    ASSERT_EQ(l.nPoints, 11);
    EXPECT_EQ(l.bClosed, 1);
    EXPECT_EQ(l.lpPoints[0].x, 1000);
    EXPECT_EQ(l.lpPoints[0].y, 300);
    EXPECT_EQ(l.lpTypes[10], 100);
    EXPECT_EQ(l.lpPoints[10].x, 1000);
    for (int i = 0; i < 10; ++i) {
        // Tips on the ellipse, inner points on the ellipse scaled by 0.4.
        const double ex = (l.lpPoints[i].x - 500) / 500.0, ey = (l.lpPoints[i].y - 300) / 300.0;
        const double rr = std::sqrt(ex * ex + ey * ey);
        // Even indices are tips and odd ones inner points. The tolerance allows for rounding to
        // whole coordinates.
        EXPECT_NEAR(rr, i % 2 ? 0.4 : 1.0, 0.02) << i;
        EXPECT_EQ(l.lpTypes[i], 1);
    }
    DestroyMegaPPLine(m);
    // No arms, or a profile of a single point, gives null and so leaves nothing to destroy.
    EXPECT_EQ(CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &profile, 0), nullptr);
    profile.nPoints = 1;
    EXPECT_EQ(CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &profile, 5), nullptr);
}

// A profile position wraps round the arms however far out it lies; the far
// ones once stepped by n forever (a float that large does not move by n).
TEST(Star, FarProfilePositionsWrapRoundTheArms)
{
    INT types[3] = {1, 1, 100};
    // The middle point lies 2.5 arms out, beyond its own arm but within the circle of 5. It is the
    // reference for the far positions below.
    tagFPOINT near[3] = {{0, 1}, {2.5f, 0.4f}, {1, 1}};
    tagFMEGAPLINE nearProfile{near, types, 3, 0};
    tagMEGAPPLINE* expected = CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &nearProfile, 5);
    ASSERT_NE(expected, nullptr);
    // Each value differs from 2.5 by a multiple of 5: 12.5 by 10, -2.5 by -5, -497.5 by -500. The
    // largest, 327682.5, is still exact as a float, so the points can be compared for equality.
    for (const float x : {12.5f, 502.5f, -2.5f, -497.5f, 2.5f + 5 * 65536.0f}) {
        tagFPOINT far[3] = {{0, 1}, {x, 0.4f}, {1, 1}};
        tagFMEGAPLINE profile{far, types, 3, 0};
        tagMEGAPPLINE* m = CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &profile, 5);
        ASSERT_NE(m, nullptr) << x;
        ASSERT_EQ(m->lpLines[0].nPoints, expected->lpLines[0].nPoints);
        for (int i = 0; i < m->lpLines[0].nPoints; ++i) {
            EXPECT_EQ(m->lpLines[0].lpPoints[i].x, expected->lpLines[0].lpPoints[i].x) << x << " point " << i;
            EXPECT_EQ(m->lpLines[0].lpPoints[i].y, expected->lpLines[0].lpPoints[i].y) << x << " point " << i;
        }
        DestroyMegaPPLine(m);
    }
    DestroyMegaPPLine(expected);
    // The input that hung: a position of -2e8 on 5 arms ends.
    tagFPOINT hung[3] = {{0.5f, 0}, {-200907168.0f, 0.4f}, {0.5f, 0.5f}};
    // Near 2e8 neighbouring floats are 16 apart, so adding 5 rounds back to the same value. Only
    // the end of the call and the point count are checked.
    tagFMEGAPLINE hungProfile{hung, types, 3, 0};
    tagMEGAPPLINE* m = CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &hungProfile, 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->lpLines[0].nPoints, 11);
    DestroyMegaPPLine(m);
}

TEST(Star, RefusesWhatItCannotDraw)
{
    INT types[3] = {1, 1, 100};
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // middle replaces the inner point of an otherwise valid profile, so each refusal comes from
    // that point or from the number of arms.
    const struct {
        tagFPOINT middle;
        unsigned long arms;
    } rows[] = {
        {{inf, 0.4f}, 5}, {{-inf, 0.4f}, 5}, {{nan, 0.4f}, 5},
        {{0.5f, inf}, 5}, {{0.5f, nan}, 5},  {{0.5f, 0.4f}, kStarMaxArms + 1}, // too many arms
    };
    for (const auto& row : rows) {
        tagFPOINT prof[3] = {{0, 1}, row.middle, {1, 1}};
        tagFMEGAPLINE profile{prof, types, 3, 0};
        EXPECT_EQ(CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &profile, row.arms), nullptr)
            << row.middle.x << ", " << row.middle.y << " arms " << row.arms;
    }
    // Arms x points beyond the limit, though neither alone is.
    std::vector<tagFPOINT> many(11, tagFPOINT{0.5f, 1});
    std::vector<INT> manyTypes(11, 1);
    manyTypes.back() = 100;
    tagFMEGAPLINE manyProfile{many.data(), manyTypes.data(), 11, 0};
    // An arm uses 10 of the 11 points, since the last is shared with the next arm. The product
    // with the arms is therefore what has to be refused.
    EXPECT_EQ(CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &manyProfile, kStarMaxArms), nullptr);
    // The most arms are still drawn.
    tagFPOINT prof[3] = {{0, 1}, {0.5f, 0.4f}, {1, 1}};
    tagFMEGAPLINE profile{prof, types, 3, 0};
    tagMEGAPPLINE* m = CreateMegaPPLineAsStar(&F1, &F2, &F3, &F4, &profile, kStarMaxArms);
    ASSERT_NE(m, nullptr);
    // Two points per arm and the closing one, as with five arms.
    EXPECT_EQ(m->lpLines[0].nPoints, static_cast<INT>(2 * kStarMaxArms + 1));
    DestroyMegaPPLine(m);
}

namespace {

// Random frames (small, wide and at the coordinate limits), corner kinds
// (unknown ones too), roundness (none, NaN, negative, beyond the whole) and
// angles, with a digest of every outline.
struct OutlineCases {
    // Must not be zero, since the shifts and xors in Next would then give zero forever. The fixed
    // start makes every run draw the same shapes.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    uint64_t digest = 1469598103934665603ull;

    // An xorshift step that returns 32 bits from the middle of the state. Every call moves the
    // state on, so adding, dropping or reordering calls changes all later shapes and with them the
    // digest.
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    // Picks one of four ranges: up to 1000 either way, up to a million, any 32-bit value, or
    // within 3 of the smallest or largest value.
    LONG Coord()
    {
        switch (Next() % 4) {
        case 0: return static_cast<LONG>(Next() % 2001) - 1000;
        case 1: return static_cast<LONG>(Next() % 2000001) - 1000000;
        case 2: return static_cast<LONG>(Next());
        default:
            return Next() % 2 ? INT32_MAX - static_cast<LONG>(Next() % 4) : INT32_MIN + static_cast<LONG>(Next() % 4);
        }
    }
    float Fraction()
    {
        const float table[] = {0.0f, std::nanf(""), -0.5f, 1.0f, 1.5f, 0.25f};
        const uint32_t pick = Next() % 8;
        // Six picks in eight take a special value from the table; the other two give a fraction
        // from 0 to 1 in steps of 0.00001.
        return pick < 6 ? table[pick] : static_cast<float>(Next() % 100001) / 100000.0f;
    }
    float Angle()
    {
        // One angle in five is exactly 0. The rest run from -10 to 10 radians in thousandths, so
        // negative angles and ones beyond a full turn occur too.
        return Next() % 5 == 0 ? 0.0f : static_cast<float>(static_cast<int>(Next() % 20001) - 10000) / 1000.0f;
    }
    void Add(const void* p, size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        // An FNV-1a step per byte: xor, then multiply. The result depends on the order of the
        // bytes, so fields must be added in a fixed order.
        for (size_t i = 0; i < n; ++i) digest = (digest ^ b[i]) * 1099511628211ull;
    }
    // Adds the fields one by one, because the structures hold pointers that differ from run to
    // run. The raw bytes go in, so the digest also depends on byte order and on the sizes of the
    // types.
    void Add(const tagMEGAPPLINE* m)
    {
        const tagMEGAPLINE& l = m->lpLines[0];
        Add(&m->nLines, sizeof m->nLines);
        Add(&l.nPoints, sizeof l.nPoints);
        Add(&l.bClosed, sizeof l.bClosed);
        Add(l.lpPoints, sizeof(POINT) * static_cast<size_t>(l.nPoints));
        Add(l.lpTypes, sizeof(INT) * static_cast<size_t>(l.nPoints));
    }
};

void ExpectSameLine(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->nLines, 1);
    ASSERT_EQ(b->nLines, 1);
    const tagMEGAPLINE &la = a->lpLines[0], &lb = b->lpLines[0];
    EXPECT_EQ(la.bClosed, lb.bClosed);
    // An assertion, so that the loop cannot read past the end of the shorter line.
    ASSERT_EQ(la.nPoints, lb.nPoints);
    for (INT i = 0; i < la.nPoints; ++i) {
        EXPECT_EQ(la.lpPoints[i].x, lb.lpPoints[i].x) << i;
        EXPECT_EQ(la.lpPoints[i].y, lb.lpPoints[i].y) << i;
        EXPECT_EQ(la.lpTypes[i], lb.lpTypes[i]) << i;
    }
}

// The digest of the outlines of the code before the outlines in the
// caller's storage (recorded).
constexpr uint64_t kOutlineCasesDigest = 0x94e2052f4fda28bbull;

} // namespace

TEST(ShapeOutline, TheCallersStorageHoldsTheHeapOutlineOfRandomShapes)
{
    OutlineCases cases;
    for (int i = 0; i < 4000; ++i) {
        POINT p[4];
        // Braces evaluate their values from left to right, so x is always drawn before y. In the
        // arguments of a function call that order would be open and the digest could change.
        for (POINT& q : p) q = POINT{cases.Coord(), cases.Coord()};
        if (cases.Next() % 2) {
            // Gives 0 to 5; 0 and 5 lie outside the corner kinds 1 to 4 used in the tests above.
            const unsigned corner = cases.Next() % 6;
            const float roundness = cases.Fraction();
            tagMEGAPPLINE* heap = CreateMegaPPLineAsRectangle(&p[0], &p[1], &p[2], &p[3], corner, roundness);
            // The returned line lives in this storage, so own has to outlast the comparison and
            // line is never destroyed.
            kmf::geom::ShapeOutline own;
            const tagMEGAPPLINE* line =
                kmf::geom::RectangleOutline(&p[0], &p[1], &p[2], &p[3], corner, roundness, &own);
            ExpectSameLine(heap, line);
            // Adding the heap outline is enough, since the comparison above has already checked
            // the other against it.
            cases.Add(heap);
            DestroyMegaPPLine(heap);
        } else {
            // One time in four the end repeats the start, which brings up the full ellipse far
            // more often than two random angles would.
            const float start = cases.Angle(), end = cases.Next() % 4 == 0 ? start : cases.Angle();
            const int open = static_cast<int>(cases.Next() % 2);
            tagMEGAPPLINE* heap = CreateMegaPPLineAsCircle(&p[0], &p[1], &p[2], &p[3], start, end, open);
            kmf::geom::ShapeOutline own;
            const tagMEGAPPLINE* line = kmf::geom::EllipseOutline(&p[0], &p[1], &p[2], &p[3], start, end, open, &own);
            ExpectSameLine(heap, line);
            cases.Add(heap);
            DestroyMegaPPLine(heap);
        }
    }
    // A missing corner gives null, here with no storage passed either.
    EXPECT_EQ(kmf::geom::RectangleOutline(nullptr, &F2, &F3, &F4, 1, 0, nullptr), nullptr);
    // The comparisons in the loop show that both forms agree; this one also catches a change that
    // alters both in the same way.
    EXPECT_EQ(cases.digest, kOutlineCasesDigest);
}
