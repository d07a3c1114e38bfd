// Lines, polygons, Bezier curves, rectangles, ellipses and arcs as objects:
// the point types, polygon closing, the current position, arc angles and
// rounded corners.
#include "import_fixture.h"

#include "kmf/records/objects.h"

#include <cmath>

namespace mfi_test {
namespace {

// Finishes and imports the picture, then returns the lines of its outline. No outline and more
// than one both give an empty result. The picture must have a brush and a pen selected, since the
// checks want real ids in slots 1 and 2; slots 4 and 3 stay at -1. The writer is finished here and
// should not be used afterwards.
std::vector<Sent::Line> Lines(EmfWriter& w)
{
    RecordingReceiver r;
    EXPECT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    if (curves.size() != 1) return {};
    // Every drawn shape asks for both styles.
    const auto refs = curves[0].refs();
    EXPECT_EQ(refs.size(), 4u);
    // EXPECT_EQ does not stop on failure, so the size is tested again before the entries are
    // indexed.
    if (refs.size() == 4) {
        EXPECT_NE(refs[0].first, -1);
        EXPECT_EQ(refs[0].second, 1u);
        EXPECT_EQ(refs[1], (std::pair<LONG, DWORD>{-1, 4}));
        EXPECT_NE(refs[2].first, -1);
        EXPECT_EQ(refs[2].second, 2u);
        EXPECT_EQ(refs[3], (std::pair<LONG, DWORD>{-1, 3}));
    }
    return curves[0].lines();
}

// In the expected types a straight point carries 1, a Bezier's start and two control points carry
// 2, 3 and 4, and the last point of a line carries 100. In the seven-point Bezier the fourth point
// ends one segment and starts the next, so it is a 2. A polygon of three points gets its first
// point added again, making four; one already given closed gets no further point.
TEST(MetafileOutlines, PointTypesAndClosing)
{
    const struct {
        const char* name;
        DWORD type;
        std::vector<POINT> pts;
        std::vector<INT> types; // empty: nothing is made
        bool closed;
        size_t points;
    } cases[] = {
        {"polyline of one point", EMR_POLYLINE, {{1, 1}}, {}, false, 0},
        {"polyline of two", EMR_POLYLINE, {{1, 1}, {5, 5}}, {1, 100}, false, 2},
        {"triangle of three", EMR_POLYGON, {{0, 0}, {10, 0}, {0, 10}}, {1, 1, 1, 100}, true, 4},
        {"triangle given closed", EMR_POLYGON, {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, {1, 1, 1, 100}, true, 4},
        {"16-bit triangle", EMR_POLYGON16, {{0, 0}, {-10, 0}, {0, 10}}, {1, 1, 1, 100}, true, 4},
        {"Bezier of four", EMR_POLYBEZIER, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {2, 3, 4, 100}, false, 4},
        {"Bezier of seven",
         EMR_POLYBEZIER16,
         {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 0}},
         {2, 3, 4, 2, 3, 4, 100},
         false,
         7},
        {"Bezier of three", EMR_POLYBEZIER, {{0, 0}, {1, 1}, {2, 1}}, {}, false, 0},
    };
    for (const auto& c : cases) {
        EmfWriter w = StyledPicture(true);
        // The 16-bit record types in the table are numbered from EMR_POLYBEZIER16 upwards and the
        // 32-bit ones lie below it, so this comparison picks the point size that fits the type.
        w.addBytes(c.type, PolyBody(c.pts, c.type >= EMR_POLYBEZIER16));
        const std::vector<Sent::Line> lines = Lines(w);
        // An empty type list means that no outline may come out: one point makes no polyline, and
        // three points make no Bezier.
        if (c.types.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].types, c.types) << c.name;
        EXPECT_EQ(lines[0].closed, c.closed) << c.name;
        ASSERT_EQ(lines[0].points.size(), c.points) << c.name;
        // The 1000-unit picture lands on a 10000-unit frame, so coordinates grow tenfold: x = 5
        // becomes 50, and the 16-bit triangle's -10 becomes -100, which shows that the sign
        // survives.
        EXPECT_EQ(lines[0].points[1].x, c.pts[1].x * 10) << c.name;
        if (c.closed) {
            EXPECT_EQ(lines[0].points.back().x, lines[0].points.front().x) << c.name;
            EXPECT_EQ(lines[0].points.back().y, lines[0].points.front().y) << c.name;
        }
    }
}

TEST(MetafileOutlines, TheCurrentPositionStartsAndFollowsTheToRecords)
{
    EmfWriter w = StyledPicture(true);
    // Each "to" record below starts where the one before it ended: the Bezier runs from (10, 20)
    // to (30, 40), the polyline on to (50, 60) and the line on to (70, 80). The move itself sends
    // nothing, so three curves are expected.
    w.add(EMR_MOVETOEX, {10, 20});
    w.addBytes(EMR_POLYBEZIERTO, PolyBody({{11, 21}, {12, 22}, {30, 40}}, false));
    w.addBytes(EMR_POLYLINETO16, PolyBody({{50, 60}}, true));
    w.add(EMR_LINETO, {70, 80});
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    ASSERT_EQ(curves.size(), 3u);
    const auto bezier = curves[0].lines();
    ASSERT_EQ(bezier.size(), 1u);
    // The record holds three points, yet four come out, because the current position is put in
    // front as the Bezier's start.
    EXPECT_EQ(bezier[0].types, (std::vector<INT>{2, 3, 4, 100}));
    EXPECT_EQ(bezier[0].points[0].x, 100);
    EXPECT_EQ(bezier[0].points[0].y, 200);
    const auto to = curves[1].lines();
    EXPECT_EQ(to[0].types, (std::vector<INT>{1, 100}));
    EXPECT_EQ(to[0].points[0].x, 300) << "the Bezier ended at its third point";
    EXPECT_EQ(to[0].points[1].y, 600);
    const auto line = curves[2].lines();
    EXPECT_EQ(line[0].points[0].x, 500);
    EXPECT_EQ(line[0].points[1].x, 700);
    // The frame is the exact box of the points.
    EXPECT_EQ(curves[0].i32(28), 200);
    // The height spans y = 20 to 40, times ten. Corner 0 is the top left and corner 2 the bottom
    // right, here (300, 400).
    EXPECT_EQ(curves[0].i32(32), 200);
    EXPECT_EQ(curves[0].corner(0).x, 100);
    EXPECT_EQ(curves[0].corner(2).y, 400);
    // One fill and one pen for the whole selection.
    EXPECT_EQ(r.OfKind(STYLEREC_FILL).size(), 1u);
    EXPECT_EQ(r.OfKind(STYLEREC_PEN).size(), 1u);
}

TEST(MetafileOutlines, PolyPolygonsAndTheirCounts)
{
    EmfWriter w = StyledPicture(true);
    w.addBytes(EMR_POLYPOLYGON16,
               PolyPolyBody({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{20, 0}, {30, 0}, {25, 10}}}, true));
    w.addBytes(EMR_POLYPOLYLINE, PolyPolyBody({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}, {4, 4}}}, false));
    // Counts that do not add up to the points: nothing.
    std::vector<uint8_t> wrong = PolyPolyBody({{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}}, false);
    // The total follows 16 bytes of bounds and the 4-byte line count. Its low byte changes from 4
    // to 9, while the two line counts still add up to 4.
    wrong[20] = 9; // the total
    w.addBytes(EMR_POLYPOLYLINE, wrong);
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    // Three records went in, and the one with the wrong total leaves no curve behind.
    ASSERT_EQ(curves.size(), 2u);
    const auto polygons = curves[0].lines();
    ASSERT_EQ(polygons.size(), 2u);
    // The first polygon already ended on its start and keeps its five points; the second gains one
    // and has four.
    EXPECT_EQ(polygons[0].points.size(), 5u);
    EXPECT_EQ(polygons[1].points.size(), 4u);
    EXPECT_TRUE(polygons[0].closed && polygons[1].closed);
    EXPECT_EQ(polygons[1].types, (std::vector<INT>{1, 1, 1, 100}));
    const auto lines = curves[1].lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].closed);
    EXPECT_EQ(lines[1].types, (std::vector<INT>{1, 1, 100}));
}

TEST(MetafileOutlines, RectanglesEllipsesAndArcs)
{
    EmfWriter w = StyledPicture(true);
    w.add(EMR_RECTANGLE, {10, 20, 30, 50});
    w.add(EMR_ELLIPSE, {0, 0, 100, 50});
    // The box's centre is (50, 50). The start point (100, 50) lies straight to the right, angle 0,
    // and the end point (50, 0) straight above, a quarter turn, so angles grow counter-clockwise
    // as seen on the page.
    w.add(EMR_ARC, {0, 0, 100, 100, 100, 50, 50, 0});
    // From the centre (100, 50) the start lies to the right and the end above, so the pie gives
    // the same two angles as the arc although its box is twice as wide as high.
    w.add(EMR_PIE, {0, 0, 200, 100, 200, 50, 100, 0}); // squeezed onto the height's circle
    w.add(EMR_ARC, {5, 0, 5, 100, 5, 50, 5, 0});       // no width: no angles, no object
    w.add(EMR_CHORD, {0, 0, 100, 100, 100, 50, 50, 0});
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> rects = r.OfKind(OBJREC_RECTANGLE);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].size(), 108u);
    // A plain rectangle has 1 here and a fraction of 0; the rounded rectangles in the last test
    // have 2.
    EXPECT_EQ(rects[0].u32(68), 1u);
    EXPECT_EQ(rects[0].f32(72), 0.0f);
    EXPECT_EQ(rects[0].i32(28), 200);
    EXPECT_EQ(rects[0].i32(32), 300);
    const POINT expected[4] = {{100, 200}, {300, 200}, {300, 500}, {100, 500}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[0].corner(i).x, expected[i].x);
        EXPECT_EQ(rects[0].corner(i).y, expected[i].y);
    }
    const std::vector<Sent> ellipses = r.OfKind(OBJREC_ELLIPSE);
    // The ellipse, the first arc and the pie make the three. The arc without width adds none, and
    // neither does the chord.
    ASSERT_EQ(ellipses.size(), 3u);
    EXPECT_EQ(ellipses[0].size(), 112u);
    EXPECT_EQ(ellipses[0].f32(68), 0.0f);
    EXPECT_EQ(ellipses[0].f32(72), 0.0f);
    EXPECT_EQ(ellipses[0].u32(76), 0u);
    EXPECT_FLOAT_EQ(ellipses[1].f32(68), 0.0f);
    EXPECT_FLOAT_EQ(ellipses[1].f32(72), 1.5707964f);
    EXPECT_EQ(ellipses[1].u32(76), 1u) << "an arc is open";
    EXPECT_FLOAT_EQ(ellipses[2].f32(68), 0.0f);
    EXPECT_FLOAT_EQ(ellipses[2].f32(72), 1.5707964f);
    EXPECT_EQ(ellipses[2].u32(76), 0u) << "a pie is closed";
    const auto refs = ellipses[2].refs();
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[1].second, 4u);
}

TEST(MetafileOutlines, RoundedCornersAreLengthsOfTheMetafile)
{
    // The corner sizes map like the sides, so the fraction is the same
    // whatever the mapping: 20 + 20 over twice the shortest side 40 is 0.5.
    const struct {
        LONG windowExt;
        LONG corner;
        float fraction;
    } cases[] = {
        {1000, 20, 0.5f}, {1000, 100, 1.0f}, {250, 20, 0.5f}, {4000, 20, 0.5f}, {1000, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EmfWriter w = StyledPicture(true);
        // The window extents 250 and 4000 scale the sides and the corners by the same factor, so
        // both keep the 0.5 of the unscaled case.
        w.add(EMR_SETWINDOWEXTEX, {c.windowExt, c.windowExt});
        w.add(EMR_SETVIEWPORTEXTEX, {1000, 1000});
        w.add(EMR_ROUNDRECT, {0, 0, 40, 80, c.corner, c.corner});
        RecordingReceiver r;
        ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
        const std::vector<Sent> rects = r.OfKind(OBJREC_RECTANGLE);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].u32(68), 2u);
        EXPECT_NEAR(rects[0].f32(72), c.fraction, 1e-6) << c.windowExt << " " << c.corner;
    }
}

} // namespace
} // namespace mfi_test
