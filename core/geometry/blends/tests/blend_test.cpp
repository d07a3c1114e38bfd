// Blend generation: call protocol, point correspondence, pens, fills, path
// and turn, and the blend hit test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kmf/internal/geometry/blend.h"
#include "tests/shape_builder.h"

namespace {

// Checks GenerateBlendSteps and its helpers by recording what the generator hands to its callback
// and comparing that with results worked out by hand. A test builds its shapes, fills and pens
// locally, RunBlend passes them on with a Recorder as the user pointer, and Record copies each
// call into a Call. In an uninterrupted run, index 0 is the start shape, the steps follow at t = k
// / (steps + 1), and the end shape comes last. The helper and hit tests call their functions
// directly instead. Arguments travel by pointer, so they must outlive the run.
struct Call {
    // Compared by address only, to tell the caller's own end shapes from generated ones; it is not
    // dereferenced once the run is over.
    const tagMEGAPPLINE* shapeAddress;
    std::vector<std::vector<POINT>> points;
    std::vector<std::vector<INT>> types;
    std::vector<INT> closed;
    bool hasFill = false, hasPen = false;
    // Holds the head alone. The stops sit behind the head in the original record, so they cannot
    // be reached from this copy and are kept separately in stops.
    tagMORFILLSTYLEDATA fillHead{};
    std::vector<tagFILLSTOP> stops;
    tagMORPENSTYLEDATA pen{};
};

struct Recorder {
    std::vector<Call> calls;
    int stopAfter = -1; // return 0 at this intermediate call
};

// Copies points, types, fill and pen by value, so that the assertions made after the run do not
// depend on storage the generator passed in. The return value steers the generator: 1 goes on, 0
// asks it to end early.
int Record(tagMEGAPPLINE* shape, tagFillStylePack* fill, tagPenStylePack* pen, void* user)
{
    auto* r = static_cast<Recorder*>(user);
    Call c;
    c.shapeAddress = shape;
    for (int i = 0; i < shape->nLines; ++i) {
        const tagMEGAPLINE& l = shape->lpLines[i];
        c.points.emplace_back(l.lpPoints, l.lpPoints + l.nPoints);
        c.types.emplace_back(l.lpTypes, l.lpTypes + l.nPoints);
        c.closed.push_back(l.bClosed);
    }
    if (fill && fill->lpFillData) {
        c.hasFill = true;
        c.fillHead = *fill->lpFillData;
        int n = 0;
        const tagFILLSTOP* s = GetFillStops(fill->lpFillData, &n);
        // With a null result and a count of 0 this is an empty range, so a fill without stops
        // leaves the vector empty.
        c.stops.assign(s, s + n);
    }
    if (pen && pen->lpPenData) {
        c.hasPen = true;
        c.pen = *pen->lpPenData;
    }
    r->calls.push_back(c);
    // The call was pushed just before, so size - 1 is its own index, counted from the start shape
    // at 0. The default of -1 matches no index and lets the run finish.
    return static_cast<int>(r->calls.size()) - 1 == r->stopAfter ? 0 : 1;
}

// The path comes after the pens here but before the fills in GenerateBlendSteps, so the arguments
// are reordered on the way. The count in steps leaves out the two ends: 3 steps are recorded as 5
// calls.
Recorder RunBlend(Shape& a, Shape& b, int steps, tagFillStylePack* fa = nullptr, tagFillStylePack* fb = nullptr,
                  tagPenStylePack* pa = nullptr, tagPenStylePack* pb = nullptr, tagMEGAPPLINE* path = nullptr,
                  float rotation = 0, int stopAfter = -1)
{
    Recorder r;
    r.stopAfter = stopAfter;
    GenerateBlendSteps(&a.m, &b.m, path, fa, fb, pa, pb, steps, rotation, nullptr, -1, Record, &r);
    return r;
}

// A fill record with a 36-byte head and stops, owning its bytes.
struct Fill {
    // The pack points into this buffer, so the vector must not grow after the pack is set. Moving
    // a Fill carries the buffer along and keeps the pointer good; a copy's pack would still point
    // at the source's bytes.
    std::vector<std::uint32_t> words; // 4-byte aligned storage
    tagFillStylePack pack{};
    tagMORFILLSTYLEDATA* data() { return reinterpret_cast<tagMORFILLSTYLEDATA*>(words.data()); }

    static Fill Solid(COLORREF c)
    {
        Fill f;
        // Nine words are the 36-byte head, and zeroing them gives the fields not set below a known
        // value.
        f.words.assign(9, 0);
        f.data()->cbSize = 36;
        f.data()->nType = FILL_SOLID;
        f.data()->solid = tagFILLCOLOR{COLORTYPE_RGB, c, 0};
        f.pack = tagFillStylePack{f.data(), 7};
        return f;
    }
    static Fill Linear(std::vector<tagFILLSTOP> stops)
    {
        Fill f;
        // Each stop takes four words after the head: two stops need 17 words, which is the 68
        // bytes stored in cbSize.
        f.words.assign(9 + 4 * stops.size(), 0);
        f.data()->cbSize = static_cast<DWORD>(36 + 16 * stops.size());
        f.data()->nType = FILL_LINEAR;
        f.data()->gradient.nStops = static_cast<INT>(stops.size());
        // A byte offset from the start of the record, not a pointer; it must agree with the place
        // the stops are copied to below.
        f.data()->gradient.dwStops = 36;
        f.data()->gradient.fCenterX = 0.5f;
        f.data()->gradient.fAngle = 1.0f;
        f.data()->gradient.nSteps = 10;
        // Relies on tagFILLSTOP being exactly 16 bytes, the same size used for the storage and for
        // cbSize.
        std::memcpy(reinterpret_cast<BYTE*>(f.words.data()) + 36, stops.data(), 16 * stops.size());
        f.pack = tagFillStylePack{f.data(), 3};
        return f;
    }
};

// The pack points at the data member of the same object, so a copied or moved Pen would still
// refer to the old one. Build it in place and pass its pack by address.
struct Pen {
    tagMORPENSTYLEDATA data{};
    tagPenStylePack pack{};
    Pen(INT width, COLORREF c, INT type = COLORTYPE_RGB)
    {
        data.nWidth = width;
        data.color = tagCOLORDATALITE{static_cast<DWORD>(type), c, nullptr};
        data.fNibProportion = 1.0f;
        pack.lpPenData = &data;
    }
};

} // namespace

TEST(BlendHelpers, OrientationReversalAndRestart)
{
    Shape s;
    s.Rect(0, 0, 100, 50);
    tagMEGAPLINE& l = s.lines[0];
    EXPECT_EQ(GetLineOrientation(&l), -1);
    OrientLine(&l, 1);
    // Turning the line round keeps its first point: (0, 0) stays in front and only the direction
    // of travel changes.
    const std::vector<POINT> want = {{0, 0}, {0, 50}, {100, 50}, {100, 0}, {0, 0}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(l.lpPoints[k].x, want[size_t(k)].x);
        EXPECT_EQ(l.lpPoints[k].y, want[size_t(k)].y);
    }
    EXPECT_EQ(GetLineOrientation(&l), 1);

    // A reversed cubic is again 2, 3, 4 followed by its end.
    Shape c;
    // A type belongs to the segment that leaves its point, so mirroring the array would give 100,
    // 1, 4, 3, 2, 1. The expected types read the same both ways, which is why the points are
    // checked as well: the cubic now starts at x = 40 with its first control at 30.
    c.Line({{0, 0}, {10, 0}, {20, 10}, {30, 10}, {40, 0}, {50, 0}}, {1, 2, 3, 4, 1, 100}, false);
    ReverseLine(&c.lines[0]);
    EXPECT_EQ(std::vector<INT>(c.lines[0].lpTypes, c.lines[0].lpTypes + 6), (std::vector<INT>{1, 2, 3, 4, 1, 100}));
    EXPECT_EQ(c.lines[0].lpPoints[1].x, 40);
    EXPECT_EQ(c.lines[0].lpPoints[2].x, 30);
    EXPECT_EQ(CountLineSegments(&c.lines[0]), 3);

    // The first vertex within 100 units wins over the one asked for.
    Shape r;
    // (450, 80) lies about 94 units from (500, 0), just inside the limit, and comes earlier in the
    // line than the exact match.
    r.Poly({{0, 300}, {450, 80}, {500, 0}, {900, 300}}, true);
    const tagPOINT top{500, 0};
    tagMEGAPLINE* re = RestartClosedLineAt(&r.lines[0], &top);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->lpPoints[0].x, 450);
    EXPECT_EQ(re->lpPoints[re->nPoints - 1].x, 450);
    // Still five points: the new start is repeated as the end, and the old closing point is not
    // kept as an extra vertex.
    EXPECT_EQ(re->nPoints, 5);
    EXPECT_EQ(re->lpTypes[4], MPT_END);
    EXPECT_EQ(re->lpPoints[3].x, 0);
    // The restarted line is a separate object that the caller must release; the source line stays
    // usable and is used again below.
    Delete(re);
    const tagPOINT far{5000, 5000};
    EXPECT_EQ(RestartClosedLineAt(&r.lines[0], &far), nullptr);
    Shape open;
    open.Poly({{0, 0}, {10, 0}}, false);
    EXPECT_EQ(RestartClosedLineAt(&open.lines[0], &top), nullptr);

    Shape box;
    // The box centre is (-10 + 31) / 2 = 10.5, reported as 10. A null shape gives the largest
    // 32-bit integer in place of a coordinate.
    box.Rect(-10, 0, 31, 100);
    EXPECT_EQ(GetMPPLineBoxCentre(&box.m).x, 10);
    EXPECT_EQ(GetMPPLineBoxCentre(nullptr).x, 2147483647);
}

TEST(Blend, CallCountsAndEarlyEnd)
{
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(1000, 0, 1100, 100);
    Recorder r0 = RunBlend(a, b, 0);
    ASSERT_EQ(r0.calls.size(), 2u);
    EXPECT_EQ(r0.calls[0].shapeAddress, &a.m);
    EXPECT_EQ(r0.calls[1].shapeAddress, &b.m);
    // Call 1 is the first step. Returning 0 there drops the other four steps, yet the end shape is
    // still delivered, which makes three calls.
    Recorder early = RunBlend(a, b, 5, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1);
    ASSERT_EQ(early.calls.size(), 3u);
    EXPECT_EQ(early.calls[2].shapeAddress, &b.m);
    Recorder r3 = RunBlend(a, b, 3);
    ASSERT_EQ(r3.calls.size(), 5u);
    for (int k = 1; k <= 3; ++k) {
        LONG minX = 1 << 30;
        for (const POINT& p : r3.calls[size_t(k)].points[0]) minX = std::min(minX, p.x);
        EXPECT_EQ(minX, 250 * k); // t = 0.25, 0.5, 0.75
        EXPECT_FALSE(r3.calls[size_t(k)].hasPen);
        EXPECT_FALSE(r3.calls[size_t(k)].hasFill);
    }
}

TEST(Blend, StraightSidesPairWithCurvesAtThirds)
{
    // The end is the start moved by 900 with every side a cubic whose
    // controls lie at the thirds: the middle shape must be exactly that too.
    Shape a, b;
    a.Rect(0, 0, 300, 300);
    auto cubicRect = [](LONG dx) {
        std::vector<POINT> p;
        const POINT c[5] = {{0, 0}, {0, 300}, {300, 300}, {300, 0}, {0, 0}}; // oriented as the generator turns it
        // Each side adds its start and two controls, for example (0, 0), (0, 100), (0, 200); its
        // end is the next side's start. The last end is pushed after the loop, making 13 points
        // for the 13 types. Sides of 300 keep the thirds whole.
        for (int k = 0; k < 4; ++k) {
            const POINT& u = c[k];
            const POINT& v = c[k + 1];
            p.push_back({u.x + dx, u.y});
            p.push_back({u.x + (v.x - u.x) / 3 + dx, u.y + (v.y - u.y) / 3});
            p.push_back({u.x + 2 * (v.x - u.x) / 3 + dx, u.y + 2 * (v.y - u.y) / 3});
        }
        p.push_back({dx, 0});
        return p;
    };
    b.Line(cubicRect(900), {2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4, 100}, true);
    Recorder r = RunBlend(a, b, 1);
    ASSERT_EQ(r.calls.size(), 3u);
    const Call& mid = r.calls[1];
    EXPECT_EQ(mid.types[0], (std::vector<INT>{2, 3, 4, 2, 3, 4, 2, 3, 4, 2, 3, 4, 100}));
    const auto want = cubicRect(450);
    ASSERT_EQ(mid.points[0].size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(mid.points[0][k].x, want[k].x) << k;
        EXPECT_EQ(mid.points[0][k].y, want[k].y) << k;
    }
    EXPECT_EQ(mid.closed[0], 1);
}

TEST(Blend, CutDistribution)
{
    struct Case {
        std::vector<POINT> shortLine, cutPoints;
    } cases[] = {
        // 2 segments against 7: q = 2, the first segment one cut more.
        {{{0, 0}, {4000, 0}, {4000, -3000}},
         {{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}, {4000, 0}, {4000, -1000}, {4000, -2000}, {4000, -3000}}},
        // 3 segments against 4: the first side cut once into halves.
        {{{0, 0}, {2000, 0}, {2000, -1000}, {0, -1000}}, {{0, 0}, {1000, 0}, {2000, 0}, {2000, -1000}, {0, -1000}}},
    };
    for (const Case& c : cases) {
        // The longer line lies on the cut points of the shorter one, so the
        // middle shape reproduces the cut points exactly.
        Shape a, b;
        a.Poly(c.shortLine, false);
        b.Poly(c.cutPoints, false);
        Recorder r = RunBlend(a, b, 1);
        ASSERT_EQ(r.calls.size(), 3u);
        std::vector<POINT> got = r.calls[1].points[0];
        const std::vector<POINT>& want = c.cutPoints;
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].x, want[k].x) << k;
            EXPECT_EQ(got[k].y, want[k].y) << k;
        }
        EXPECT_EQ(r.calls[1].closed[0], 0);
    }
}

TEST(Blend, LineCorrespondenceAndClosedFlags)
{
    Shape two, one, open;
    two.Rect(0, 0, 100, 100).Rect(200, 0, 300, 100);
    one.Rect(1000, 1000, 1100, 1100);
    open.Poly({{1000, 1000}, {1100, 1000}, {1100, 1100}, {1000, 1100}, {1000, 1050}}, false);
    Recorder r = RunBlend(two, one, 1);
    ASSERT_EQ(r.calls.size(), 3u);
    // The step has as many lines as the richer end, so the single rectangle serves both lines of
    // the other shape.
    EXPECT_EQ(r.calls[1].points.size(), 2u);
    EXPECT_EQ(r.calls[1].closed, (std::vector<INT>{1, 1}));
    Recorder o = RunBlend(one, open, 1);
    // One open end is enough to make the blended line open.
    EXPECT_EQ(o.calls[1].closed, (std::vector<INT>{0}));
}

TEST(Blend, PenInterpolation)
{
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(1000, 0, 1100, 100);
    Pen red(10, RGB(255, 0, 0)), blue(20, RGB(0, 0, 255)), none(40, RGB(0, 255, 0), COLORTYPE_NOCOLOR);
    red.data.fNibAngle = 1.0f;
    blue.data.fNibAngle = 2.0f;
    Recorder r = RunBlend(a, b, 1, nullptr, nullptr, &red.pack, &blue.pack);
    ASSERT_EQ(r.calls.size(), 3u);
    ASSERT_TRUE(r.calls[1].hasPen);
    // Halfway between 10 and 20. Red goes from 255 by -127.5, truncated to -127, giving 128; blue
    // rises by 127.
    EXPECT_EQ(r.calls[1].pen.nWidth, 15);
    EXPECT_EQ(r.calls[1].pen.color.value, RGB(128, 0, 127));
    EXPECT_FLOAT_EQ(r.calls[1].pen.fNibAngle, 1.5f);
    // An end pen of type COLORTYPE_NOCOLOR is not blended towards: the steps keep the start pen's
    // width and colour instead of moving to 40 and green. With the colourless pen at the start,
    // the steps get no pen at all.
    Recorder keep = RunBlend(a, b, 2, nullptr, nullptr, &red.pack, &none.pack);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(keep.calls[size_t(k)].pen.nWidth, 10);
        EXPECT_EQ(keep.calls[size_t(k)].pen.color.value, RGB(255, 0, 0));
    }
    Recorder nopen = RunBlend(a, b, 1, nullptr, nullptr, &none.pack, &red.pack);
    EXPECT_FALSE(nopen.calls[1].hasPen);
    EXPECT_TRUE(nopen.calls[0].hasPen); // the caller's own pack
}

TEST(Blend, SolidAndGradientFills)
{
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(1000, 0, 1100, 100);
    Fill red = Fill::Solid(RGB(255, 0, 0)), blue = Fill::Solid(RGB(0, 0, 255));
    Recorder s = RunBlend(a, b, 1, &red.pack, &blue.pack);
    ASSERT_TRUE(s.calls[1].hasFill);
    EXPECT_EQ(s.calls[1].fillHead.nType, FILL_SOLID);
    // The colour ramp truncates toward zero: 255 - 127.5 and 0 + 127.5.
    EXPECT_EQ(s.calls[1].fillHead.solid.crValue, RGB(128, 0, 127));

    Fill grad = Fill::Linear({{{0, RGB(255, 255, 255), 0}, 0.0f}, {{0, RGB(0, 0, 0), 0}, 1.0f}});
    Fill green = Fill::Solid(RGB(0, 200, 0));
    Recorder g = RunBlend(a, b, 1, &grad.pack, &green.pack);
    ASSERT_TRUE(g.calls[1].hasFill);
    EXPECT_EQ(g.calls[1].fillHead.nType, FILL_LINEAR);
    ASSERT_EQ(g.calls[1].stops.size(), 2u);
    EXPECT_EQ(g.calls[1].stops[0].fPosition, 0.0f);
    EXPECT_EQ(g.calls[1].stops[1].fPosition, 1.0f);
    // The solid fill acts as the same colour at both stops. White against (0, 200, 0) gives 255 -
    // 127 = 128 and 255 - 27 = 228; black gives 0 + 100. The angle stays at 1, since only the
    // gradient has one.
    EXPECT_EQ(g.calls[1].stops[0].color.crValue, RGB(128, 228, 128));
    EXPECT_EQ(g.calls[1].stops[1].color.crValue, RGB(0, 100, 0));
    EXPECT_FLOAT_EQ(g.calls[1].fillHead.gradient.fAngle, 1.0f);

    // Two gradients: every position of both ramps once.
    Fill g2 = Fill::Linear({{{0, RGB(0, 0, 0), 0}, 0.0f}, {{0, RGB(0, 0, 0), 0}, 0.3f}, {{0, 0, 0}, 1.0f}});
    g2.data()->gradient.fAngle = 3.0f;
    g2.data()->gradient.nSteps = 20;
    Recorder gg = RunBlend(a, b, 1, &grad.pack, &g2.pack);
    // The ramps hold {0, 1} and {0, 0.3, 1}; shared positions merge, leaving three stops. Angle
    // and step count are averaged: (1 + 3) / 2 and (10 + 20) / 2.
    ASSERT_EQ(gg.calls[1].stops.size(), 3u);
    EXPECT_FLOAT_EQ(gg.calls[1].stops[1].fPosition, 0.3f);
    EXPECT_FLOAT_EQ(gg.calls[1].fillHead.gradient.fAngle, 2.0f);
    EXPECT_EQ(gg.calls[1].fillHead.gradient.nSteps, 15);
}

TEST(Blend, StopCountsFromRecordsAreBounded)
{
    // A gradient record that claims far more stops than it holds.
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(1000, 0, 1100, 100);
    Fill lying = Fill::Linear({{{0, RGB(255, 0, 0), 0}, 0.0f}, {{0, RGB(0, 0, 255), 0}, 1.0f}});
    lying.data()->gradient.nStops = 50000000;
    Fill other = Fill::Linear({{{0, 0, 0}, 0.0f}, {{0, 0, 0}, 1.0f}});
    // Starts at a value no valid count can have, so a call that left it unwritten would show.
    int n = -1;
    EXPECT_NE(GetFillStops(lying.data(), &n), nullptr);
    // The 68-byte record has room for (68 - 36) / 16 = 2 stops, whatever nStops claims.
    EXPECT_EQ(n, 2);
    Recorder r = RunBlend(a, b, 2, &lying.pack, &other.pack);
    ASSERT_EQ(r.calls.size(), 4u);
    EXPECT_EQ(r.calls[1].stops.size(), 2u);
    lying.data()->gradient.dwStops = 4000; // beyond the record
    EXPECT_EQ(GetFillStops(lying.data(), &n), nullptr);
    EXPECT_EQ(n, 0);
    // A fill whose stops cannot be read does not stop the blend: start, step and end still arrive.
    Recorder r2 = RunBlend(a, b, 1, &lying.pack, &other.pack);
    EXPECT_EQ(r2.calls.size(), 3u);
}

TEST(Blend, PathAndTurn)
{
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(1000, 0, 1100, 100);
    Shape straight;
    straight.Poly({{0, 5000}, {8000, 5000}}, false);
    Recorder s = RunBlend(a, b, 1, nullptr, nullptr, nullptr, nullptr, &straight.m);
    // The recorded points are put back into a Shape because the box centre is taken from a
    // tagMEGAPPLINE.
    Shape x;
    x.Line(s.calls[1].points[0], s.calls[1].types[0], true);
    const tagPOINT c0 = GetMPPLineBoxCentre(&x.m);
    // Midway between the centres (50, 50) and (1050, 50), as without a path: a straight two-point
    // path does not pull the step to y = 5000.
    EXPECT_EQ(c0.x, 550);
    EXPECT_EQ(c0.y, 50);
    Shape bent;
    bent.Poly({{0, 0}, {0, 4000}, {4000, 4000}}, false);
    Recorder p = RunBlend(a, b, 1, nullptr, nullptr, nullptr, nullptr, &bent.m);
    Shape mid;
    mid.Line(p.calls[1].points[0], p.calls[1].types[0], true);
    const tagPOINT c = GetMPPLineBoxCentre(&mid.m);
    EXPECT_EQ(c.x, 0);
    // The path is 8000 long, so t = 0.5 falls on its corner at (0, 4000), and the step's box is
    // centred there.
    EXPECT_EQ(c.y, 4000); // half of the path's length
    // A quarter turn over the blend: the middle shape turned by 45 degrees.
    Shape wide, wide2;
    wide.Rect(0, 0, 400, 100);
    wide2.Rect(0, 0, 400, 100);
    Recorder t = RunBlend(wide, wide2, 1, nullptr, nullptr, nullptr, nullptr, nullptr, static_cast<float>(M_PI / 2));
    LONG minY = 1 << 30, maxY = -(1 << 30);
    for (const POINT& q : t.calls[1].points[0]) {
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    // Both ends are the same rectangle, so only the turn alters the height. At 45 degrees a 400 by
    // 100 box is (400 + 100) / sqrt(2), about 354, high; the tolerance of 2 allows for rounded
    // vertices.
    EXPECT_NEAR(maxY - minY, std::lround(500 / std::sqrt(2.0)), 2);
}

TEST(Blend, HitTest)
{
    Shape a, b;
    a.Rect(0, 0, 100, 100);
    b.Rect(1000, 0, 1100, 100);
    Pen pen(10, RGB(0, 0, 0));
    // On the right edge of the end shape, which spans x = 1000 to 1100.
    tagPOINT onEnd{1100, 50};
    int code = 0;
    EXPECT_EQ(HitTestBlend(&a.m, &b.m, nullptr, nullptr, nullptr, &pen.pack, &pen.pack, 3, 0, &onEnd, 2, 0, &code), 1);
    EXPECT_EQ(code, 72);
    tagPOINT insideMid{550, 50}; // the middle of three steps at t = 0.5
    code = 0;
    EXPECT_EQ(HitTestBlend(&a.m, &b.m, nullptr, nullptr, nullptr, nullptr, nullptr, 3, 0, &insideMid, 2, 0, &code), 0);
    // The same point inside an unfilled step misses with 0 in the argument before the code and
    // hits with 1. With fills on both ends it hits even with 0, and reports a different code.
    EXPECT_EQ(HitTestBlend(&a.m, &b.m, nullptr, nullptr, nullptr, nullptr, nullptr, 3, 0, &insideMid, 2, 1, &code), 1);
    EXPECT_EQ(code, 128);
    Fill f = Fill::Linear({{{0, 0, 0}, 0.0f}, {{0, 0, 0}, 1.0f}});
    EXPECT_EQ(HitTestBlend(&a.m, &b.m, nullptr, &f.pack, &f.pack, nullptr, nullptr, 3, 0, &insideMid, 2, 0, &code), 1);
    EXPECT_EQ(code, 1);
    // Falls in the gap between the first step, x = 250 to 350, and the second, 500 to 600, so even
    // filled steps give no hit.
    tagPOINT between{450, 50};
    EXPECT_EQ(HitTestBlend(&a.m, &b.m, nullptr, &f.pack, &f.pack, nullptr, nullptr, 3, 0, &between, 2, 0, &code), 0);
}
