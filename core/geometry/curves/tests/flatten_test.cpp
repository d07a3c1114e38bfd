/*
 * Pins down how many points the curve and polyline flatteners write, which values they have, and
 * when a point is written twice. The curve tests call the Render functions directly; the polyline
 * tests build a Line or FLine, pass its record view to a flattener, and check the counts and
 * points that come back. The repeat rules differ between output types, so they are tested
 * separately. In the type arrays 5 starts a quadratic and 6 marks its controls, next to 1 for
 * lines, 2, 3, 4 for cubics and 100 for the end.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kmf/internal/geometry/bezier_flatten.h"
#include "kmf/internal/geometry/path_measure.h"
#include "kmf/internal/geometry/poly_flatten.h"

namespace {

// Owns the points and types of one test line. rec() returns a record that points into the vectors,
// so it holds only while the Line lives and the vectors are not resized.
struct Line {
    std::vector<POINT> pts;
    std::vector<INT> types;
    INT closed = 0;
    tagMEGAPLINE rec() { return tagMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), closed}; }
};

// The float counterpart of Line, with the same lifetime rule for rec().
struct FLine {
    std::vector<tagFPOINT> pts;
    std::vector<INT> types;
    INT closed = 0;
    tagFMEGAPLINE rec() { return tagFMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), closed}; }
};

FLine ToFloat(const Line& l)
{
    FLine f;
    for (const POINT& p : l.pts) f.pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    f.types = l.types;
    f.closed = l.closed;
    return f;
}

bool Eq(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

// Number of times the point q appears right after itself in the list.
int Repeats(const POINT* p, int n, POINT q)
{
    // Counts neighbouring pairs, so a point written twice in a row gives 1 and three times gives
    // 2.
    int r = 0;
    for (int i = 1; i < n; ++i) r += Eq(p[i], q) && Eq(p[i - 1], q);
    return r;
}

TEST(BezierFlatten, StepThresholds)
{
    struct Row {
        int size;
        int count;
    };
    for (const Row r :
         {Row{0, 3}, {5, 3}, {6, 5}, {10, 5}, {11, 9}, {15, 9}, {16, 17}, {20, 17}, {21, 33}, {100000, 33}}) {
        // The points after the first coincide, so the control polygon is exactly size long, along
        // x for the cubic and along y for the quadratic. The table steps up after 5, 10, 15 and
        // 20, and the counts are 2, 4, 8, 16 or 32 steps plus one.
        const tagPOINT cubic[4] = {{0, 0}, {r.size, 0}, {r.size, 0}, {r.size, 0}};
        const tagPOINT quad[3] = {{0, 0}, {0, r.size}, {0, r.size}};
        // A null output asks for the count alone. Repeated points are included: size 0 gives 3
        // here, although RenderBezierPt writes a single point for such a curve.
        EXPECT_EQ(RenderBezierPt(cubic, nullptr), r.count) << r.size;
        EXPECT_EQ(RenderQBezierPt(quad, nullptr), r.count) << r.size;
        const tagFPOINT fc[4] = {{0, 0}, {float(r.size), 0}, {float(r.size), 0}, {float(r.size), 0}};
        EXPECT_EQ(RenderBezier(fc, nullptr), r.count) << r.size;
    }
    // Float sizes are rounded before the table is read.
    const tagFPOINT justBelow[4] = {{0, 0}, {5.4f, 0}, {5.4f, 0}, {5.4f, 0}};
    const tagFPOINT justAbove[4] = {{0, 0}, {5.5f, 0}, {5.5f, 0}, {5.5f, 0}};
    EXPECT_EQ(RenderBezier(justBelow, nullptr), 3);
    EXPECT_EQ(RenderBezier(justAbove, nullptr), 5);
}

TEST(BezierFlatten, RepeatedPointRulesPerMember)
{
    const tagPOINT same[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    const tagFPOINT fsame[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    tagPOINT out[33];
    tagFPOINT fout[33];
    EXPECT_EQ(RenderBezierPt(same, out), 1);
    EXPECT_EQ(RenderBezierFPt(fsame, out), 2); // the end point is always written
    EXPECT_EQ(RenderBezier(fsame, fout), 1);
    // The quadratic functions read the first three points of the array. A curve of size 0 still
    // has two steps, hence three equal points.
    EXPECT_EQ(RenderQBezierPt(same, out), 3); // quadratics write every point
    EXPECT_EQ(RenderQBezier(fsame, fout), 3);
    const tagFCPOINT dsame[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    tagFCPOINT dout[33];
    EXPECT_EQ(RenderBezierD(dsame, dout), 1);

    // Interior points that round onto their predecessor are dropped by the
    // float member, not by the integer-output ones that compare exactly.
    const tagFPOINT tiny[4] = {{0, 0}, {0.2f, 0}, {0.2f, 0}, {0.2f, 0}};
    // The end at 0.2 rounds onto the start as well, so the start is all that remains.
    EXPECT_EQ(RenderBezier(tiny, fout), 1);
    const int w = RenderBezierFPt(tiny, out);
    EXPECT_EQ(w, 2);
    EXPECT_TRUE(Eq(out[0], POINT{0, 0}));
    EXPECT_TRUE(Eq(out[1], POINT{0, 0}));
}

TEST(BezierFlatten, EndsAndValues)
{
    const tagPOINT c[4] = {{0, 0}, {0, 3200}, {3200, 3200}, {3200, 0}};
    tagPOINT out[33];
    ASSERT_EQ(RenderBezierPt(c, out), 33);
    EXPECT_TRUE(Eq(out[0], c[0]));
    EXPECT_TRUE(Eq(out[32], c[3]));
    // With 33 points and none dropped, index 16 is the parameter 16/32. There x = (3 * 3200 +
    // 3200) / 8 = 1600 and y = (3 * 3200 + 3 * 3200) / 8 = 2400.
    EXPECT_TRUE(Eq(out[16], POINT{1600, 2400})); // curve point at 0.5
    const tagPOINT q[3] = {{0, 0}, {1600, 3200}, {3200, 0}};
    ASSERT_EQ(RenderQBezierPt(q, out), 33);
    // The quadratic's weights at 0.5 are 1/4, 1/2, 1/4: x = 1600 / 2 + 3200 / 4 = 1600 and y =
    // 3200 / 2 = 1600.
    EXPECT_TRUE(Eq(out[16], POINT{1600, 1600}));
    EXPECT_TRUE(Eq(out[32], q[2]));
    const tagFPOINT fq[3] = {{-0.5f, 0}, {10, 10}, {20.5f, 0}};
    EXPECT_EQ(RenderQBezierFPt(fq, out), 33);
    EXPECT_TRUE(Eq(out[0], POINT{-1, 0})); // halves round away from zero
    EXPECT_TRUE(Eq(out[32], POINT{21, 0}));
}

TEST(PolyFlatten, ClosedRectangle)
{
    // The start is repeated as the fifth point and the closed flag is set too. The flatteners must
    // not add a closing point of their own, so the count stays at 5.
    Line rect{{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}, {1, 1, 1, 1, 100}, 1};
    tagMEGAPLINE r = rect.rec();
    tagMEGAPPLINE m{&r, 1};
    MSPPOLY ms;
    MegaPPLineToMSPPOLY(&ms, &m);
    ASSERT_EQ(ms.nPolys, 1);
    EXPECT_EQ(ms.lpCounts[0], 5);
    DeleteMSPPOLY(ms);
    // Releasing also clears the pointer in the record, as the POLYGON check below shows for
    // Delete.
    EXPECT_EQ(ms.lpPoints, nullptr);
    FLine frect = ToFloat(rect);
    tagFMEGAPLINE fr = frect.rec();
    tagFMEGAPPLINE fm{&fr, 1};
    FPPOLY fp = FMegaPPLineToFPPOLY(&fm);
    ASSERT_EQ(fp.nPolys, 1);
    EXPECT_EQ(fp.lpCounts[0], 5);
    Delete(fp);
    POLYGON pg = MEGAPLINEToPOLYGON(&r);
    EXPECT_EQ(pg.nPoints, 5);
    Delete(pg);
    EXPECT_EQ(pg.lpPoints, nullptr);
}

// The joint after a cubic: twice in MSPPOLY; in POLYGON twice before a
// straight segment, once at the line's end; once in FPPOLY.
TEST(PolyFlatten, RepeatedJointRulesPerFlattener)
{
    const POINT end{300, 0};
    struct Case {
        Line line;
        int ms, polygon, fp;
    };
    // The numbers are the expected repeats of the joint for MSPPOLY, POLYGON and FPPOLY. In the
    // first line straight segments follow the cubic; the second line ends with it.
    std::vector<Case> cases = {
        {{{{0, 0}, {0, 300}, {300, 300}, end, {400, 0}, {400, 100}}, {2, 3, 4, 1, 1, 100}}, 1, 1, 0},
        {{{{0, 0}, {0, 300}, {300, 300}, end}, {2, 3, 4, 100}}, 1, 0, 0},
    };
    for (Case& c : cases) {
        tagMEGAPLINE l = c.line.rec();
        tagMEGAPPLINE m{&l, 1};
        MSPPOLY ms;
        MegaPPLineToMSPPOLY(&ms, &m);
        EXPECT_EQ(Repeats(ms.lpPoints, ms.lpCounts[0], end), c.ms);
        DeleteMSPPOLY(ms);
        POLYGON pg = MEGAPLINEToPOLYGON(&l);
        EXPECT_EQ(Repeats(pg.lpPoints, pg.nPoints, end), c.polygon);
        Delete(pg);
        FLine f = ToFloat(c.line);
        tagFMEGAPLINE fl = f.rec();
        tagFMEGAPPLINE fm{&fl, 1};
        FPPOLY fp = FMegaPPLineToFPPOLY(&fm);
        std::vector<POINT> rounded;
        for (int i = 0; i < fp.lpCounts[0]; ++i)
            rounded.push_back({static_cast<LONG>(fp.lppPoints[0][i].x), static_cast<LONG>(fp.lppPoints[0][i].y)});
        EXPECT_EQ(Repeats(rounded.data(), static_cast<int>(rounded.size()), end), c.fp);
        Delete(fp);
    }
}

TEST(PolyFlatten, FloatCubicStartComparedRounded)
{
    // (9.6, 0) is written as (10, 0); the cubic starting at (10.4, 0) rounds
    // onto it and replaces it instead of repeating it.
    FLine f{{{0, 0}, {9.6f, 0}, {10.4f, 0}, {10.4f, 300}, {300, 300}, {300, 0}}, {1, 1, 2, 3, 4, 100}};
    tagFMEGAPLINE l = f.rec();
    tagFMEGAPPLINE m{&l, 1};
    // This flattener returns an allocated record, released with FreeMSPPOLY. MegaPPLineToMSPPOLY
    // fills the caller's record instead, and DeleteMSPPOLY releases just its arrays.
    MSPPOLY* ms = FMegaPPLineToMSPPOLY(&m);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(Repeats(ms->lpPoints, ms->lpCounts[0], POINT{10, 0}), 0);
    EXPECT_TRUE(Eq(ms->lpPoints[1], POINT{10, 0}));
    EXPECT_EQ(Repeats(ms->lpPoints, ms->lpCounts[0], POINT{300, 0}), 1); // end point written twice
    FreeMSPPOLY(ms);
}

TEST(PolyFlatten, CubicStartAfterPreviousLine)
{
    // Line 1 starts with a cubic on the point where line 0 ended: written once,
    // and not merged with line 0.
    Line a{{{0, 0}, {50, 0}}, {1, 100}};
    Line b{{{50, 0}, {50, 300}, {300, 300}, {300, 0}}, {2, 3, 4, 100}};
    tagMEGAPLINE lines[2] = {a.rec(), b.rec()};
    tagMEGAPPLINE m{lines, 2};
    MSPPOLY ms;
    MegaPPLineToMSPPOLY(&ms, &m);
    ASSERT_EQ(ms.nPolys, 2);
    EXPECT_EQ(ms.lpCounts[0], 2);
    const POINT* l1 = ms.lpPoints + ms.lpCounts[0];
    EXPECT_TRUE(Eq(l1[0], POINT{50, 0}));
    EXPECT_FALSE(Eq(l1[1], POINT{50, 0}));
    DeleteMSPPOLY(ms);
}

TEST(PolyFlatten, ShortAndEmptyFloatLines)
{
    FLine one{{{3, 3}}, {100}};
    FLine none{};
    tagFMEGAPLINE lines[2] = {one.rec(), none.rec()};
    tagFMEGAPPLINE m{lines, 2};
    FPPOLY fp = FMegaPPLineToFPPOLY(&m);
    // Lines too short to draw keep their place with a count of 0, so the indices of the polygons
    // still match those of the lines.
    ASSERT_EQ(fp.nPolys, 2);
    EXPECT_EQ(fp.lpCounts[0], 0);
    EXPECT_EQ(fp.lpCounts[1], 0);
    Delete(fp);
    FPPOLY empty = FMegaPPLineToFPPOLY(nullptr);
    EXPECT_EQ(empty.lppPoints, nullptr);
    EXPECT_EQ(empty.nPolys, 0);
    MSPPOLY ms;
    MegaPPLineToMSPPOLY(&ms, nullptr);
    EXPECT_EQ(ms.lpPoints, nullptr);
    EXPECT_EQ(ms.nPolys, 0);
    // A null input gives no record at all here, while the two flatteners above give an empty one.
    EXPECT_EQ(FMegaPPLineToMSPPOLY(nullptr), nullptr);
}

TEST(PolyFlatten, QuadraticRunsUseImpliedMidpoints)
{
    // 5, 6, 6, 100: pieces (0,0)-(100,100)-(150,100) and (150,100)-(200,100)-(300,0).
    Line q{{{0, 0}, {100, 100}, {200, 100}, {300, 0}}, {5, 6, 6, 100}};
    tagMEGAPLINE l = q.rec();
    tagMEGAPPLINE m{&l, 1};
    MSPPOLY ms;
    MegaPPLineToMSPPOLY(&ms, &m);
    // two quadratics of 33 points each, then the end point
    ASSERT_EQ(ms.lpCounts[0], 33 + 33 + 1);
    // Quadratics write all their points, so the joint appears as the last point of the first piece
    // (32) and the first of the second (33). The second piece ends at 33 + 32 = 65, and index 66
    // repeats that end.
    EXPECT_TRUE(Eq(ms.lpPoints[32], POINT{150, 100}));
    EXPECT_TRUE(Eq(ms.lpPoints[33], POINT{150, 100}));
    EXPECT_TRUE(Eq(ms.lpPoints[65], POINT{300, 0}));
    EXPECT_EQ(MegaPPLineFlatCount(&m), 67);
    DeleteMSPPOLY(ms);
    // A float line that starts with a quadratic writes its start twice; the
    // array has room for it.
    FLine fq = ToFloat(q);
    tagFMEGAPLINE fl = fq.rec();
    tagFMEGAPPLINE fm{&fl, 1};
    FPPOLY fp = FMegaPPLineToFPPOLY(&fm);
    EXPECT_EQ(fp.lpCounts[0], 1 + 33 + 33);
    Delete(fp);
    MSPPOLY* fms = FMegaPPLineToMSPPOLY(&fm);
    ASSERT_NE(fms, nullptr);
    EXPECT_EQ(fms->lpCounts[0], 67);
    FreeMSPPOLY(fms);
}

// Counting is an upper bound of what every flattener writes, for random
// (also malformed) type sequences. AddressSanitizer checks the writes.
TEST(PolyFlatten, CountsBoundWhatIsWritten)
{
    std::mt19937 rng(1234);
    const INT kinds[] = {1, 2, 3, 4, 5, 6, 100, 7};
    for (int iter = 0; iter < 300; ++iter) {
        const int lines = 1 + rng() % 3;
        // The lines are created up front and each is filled before its record is taken, so the
        // stored pointers stay valid.
        std::vector<Line> ls(lines);
        std::vector<tagMEGAPLINE> recs;
        std::vector<FLine> fls;
        for (Line& l : ls) {
            const int n = rng() % 9;
            for (int k = 0; k < n; ++k) {
                // The cast comes before the subtraction because rng() is unsigned and would wrap
                // below zero. The small range from -20 to 20 brings in short segments and equal
                // points as well as long ones.
                l.pts.push_back({static_cast<LONG>(rng() % 41) - 20, static_cast<LONG>(rng() % 41) - 20});
                l.types.push_back(kinds[rng() % 8]);
            }
            recs.push_back(l.rec());
            fls.push_back(ToFloat(l));
        }
        tagMEGAPPLINE m{recs.data(), lines};
        MSPPOLY ms;
        MegaPPLineToMSPPOLY(&ms, &m);
        int written = 0;
        for (int i = 0; i < lines; ++i) written += ms.lpCounts[i];
        EXPECT_LE(written, MegaPPLineFlatCount(&m));
        DeleteMSPPOLY(ms);
        for (tagMEGAPLINE& r : recs) {
            POLYGON pg = MEGAPLINEToPOLYGON(&r);
            EXPECT_LE(pg.nPoints, MegaPLineFlatCount(&r));
            Delete(pg);
        }
        std::vector<tagFMEGAPLINE> frecs;
        for (FLine& f : fls) frecs.push_back(f.rec());
        tagFMEGAPPLINE fm{frecs.data(), lines};
        FPPOLY fp = FMegaPPLineToFPPOLY(&fm);
        // The float results are not compared with a count; they are produced so that their writes
        // and their release run on the same malformed input.
        Delete(fp);
        MSPPOLY* fms = FMegaPPLineToMSPPOLY(&fm);
        FreeMSPPOLY(fms);
    }
}

// The integer polygons built in kept buffers are those of flattening into a
// float poly-polygon and rounding that: random lines of every segment kind
// (malformed runs, lines that vanish or shrink to one point, coordinates on
// halves), big ones first so that the buffers hold stale points later.
TEST(PolyFlatten, KeptBuffersGiveTheRoundedFloatPolygons)
{
    std::mt19937 rng(99);
    const INT kinds[] = {MPT_LINE, MPT_LINE, MPT_BEZIER, MPT_QBEZIER, MPT_QCONTROL, MPT_END, 7};
    FlatPolys kept;
    for (int iter = 0; iter < 400; ++iter) {
        const int lines = 1 + static_cast<int>(rng() % 4);
        // Coordinates reach about 400 in the first 40 rounds, then about 30, or 0.4 in every third
        // round. At 0.4 x stays between 0.1 and 0.9, so whole lines shrink to a few equal points
        // after rounding.
        const float scale = iter < 40 ? 400.0f : iter % 3 == 0 ? 0.4f : 30.0f;
        std::vector<FLine> ls(lines);
        for (FLine& l : ls) {
            const int n = static_cast<int>(rng() % 12);
            for (int k = 0; k < n; ++k) {
                const float x = static_cast<float>(static_cast<int>(rng() % 81) - 40) / 2.0f;
                const float y = static_cast<float>(static_cast<int>(rng() % 81) - 40) / 2.0f;
                // The shift by a half puts many values exactly between two integers. At scale 400
                // an x of -20 becomes -399.5, and all other values end in .5 as well.
                l.pts.push_back({x * scale / 20.0f + 0.5f, y * scale / 20.0f - 0.5f});
                l.types.push_back(kinds[rng() % std::size(kinds)]);
            }
            l.closed = static_cast<INT>(rng() % 2);
        }
        std::vector<tagFMEGAPLINE> recs;
        for (FLine& l : ls) recs.push_back(l.rec());
        // Now and then the first line has no point array although its count may be above zero;
        // both paths must treat it alike.
        if (iter % 50 == 7) recs[0].lpPoints = nullptr;
        const tagFMEGAPPLINE m{recs.data(), lines};
        FPPOLY fp = FMegaPPLineToFPPOLY(&m);
        // The rounded copy has its own arrays, so the float polygons can be released before the
        // comparison.
        MSPPOLY want = FPPOLYToMSPPOLY(fp);
        Delete(fp);
        FMegaPPLineToFlatPolys(&m, kept);
        ASSERT_EQ(kept.counts.size(), static_cast<size_t>(want.nPolys)) << iter;
        // Runs on across the lines, because both results store their points back to back.
        int at = 0;
        for (int i = 0; i < want.nPolys; ++i) {
            ASSERT_EQ(kept.counts[i], static_cast<DWORD>(want.lpCounts[i])) << iter << " line " << i;
            for (int k = 0; k < want.lpCounts[i]; ++k, ++at)
                ASSERT_TRUE(Eq(kept.points[at], want.lpPoints[at])) << iter << " line " << i << " point " << k;
        }
        // The total must match too, or points left from a larger earlier round could remain behind
        // the last line unnoticed.
        EXPECT_EQ(kept.points.size(), static_cast<size_t>(at));
        DeleteMSPPOLY(want);
    }
    // A null input must empty the buffers, not leave the polygons of the last round in them.
    FMegaPPLineToFlatPolys(nullptr, kept);
    EXPECT_TRUE(kept.counts.empty());
    EXPECT_TRUE(kept.points.empty());
}

TEST(PolyFlatten, Compare)
{
    Line a{{{10, 10}, {20, 20}}, {1, 100}};
    Line b = a;
    // The limit itself is excluded: at tolerance 5 a difference of 4 (10 against 14) matches and
    // one of 5 (10 against 15) does not.
    b.pts[0].x = 14;
    Line c = a;
    c.pts[0].x = 15;
    tagMEGAPLINE la = a.rec(), lb = b.rec(), lc = c.rec();
    tagMEGAPPLINE ma{&la, 1}, mb{&lb, 1}, mc{&lc, 1};
    EXPECT_EQ(ComparePPLines(&ma, &mb, 5), 1);
    EXPECT_EQ(ComparePPLines(&ma, &mc, 5), 0);
    EXPECT_EQ(ComparePPLines(&ma, &mb, 0), 0);
    // Identical lines still match at tolerance 0, but a negative tolerance rejects even those.
    EXPECT_EQ(ComparePPLines(&ma, &ma, 0), 1);
    EXPECT_EQ(ComparePPLines(&ma, &ma, -1), 0);
    Line d = a;
    // The closed flag and the segment types must be equal whatever the tolerance, as this case and
    // the next one show.
    d.closed = 1;
    tagMEGAPLINE ld = d.rec();
    tagMEGAPPLINE md{&ld, 1};
    EXPECT_EQ(ComparePPLines(&ma, &md, 5), 0);
    Line e = a;
    e.types[0] = 2;
    tagMEGAPLINE le = e.rec();
    tagMEGAPPLINE me{&le, 1};
    EXPECT_EQ(ComparePPLines(&ma, &me, 5), 0);

    FLine fa = ToFloat(a), fb = ToFloat(a);
    // The float version excludes the limit as well: a difference of 0.5 matches at 1.0 and fails
    // at 0.5.
    fb.pts[1].y = 20.5f;
    tagFMEGAPLINE lfa = fa.rec(), lfb = fb.rec();
    tagFMEGAPPLINE mfa{&lfa, 1}, mfb{&lfb, 1};
    EXPECT_EQ(ComparePPLines(&mfa, &mfb, 1.0f), 1);
    EXPECT_EQ(ComparePPLines(&mfa, &mfb, 0.0f), 0);
    EXPECT_EQ(ComparePPLines(&mfa, &mfb, 0.5f), 0);
}

} // namespace
