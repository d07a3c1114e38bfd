// Paths and clips: the path state machine on its own and through the
// device, poly-draw records, and the clip store as mended (intersections
// narrow, differences exclude, unions and exclusive ors combine, region
// data is the union of its rectangles).
#include "import_fixture.h"

#include "../import_state.h"
#include "kmf/records/objects.h"

#include <functional>

namespace mfi_test {
namespace {

using kmf::mfi::tagMFIMPORTSTATE;

// A state mapping logical units to ten document units, sending into r.
void MakeState(tagMFIMPORTSTATE& s, RecordingReceiver& r)
{
    // ASSERT_TRUE can only be used in a function returning void, so the state is filled through a
    // reference. On failure it leaves this helper but not the calling test.
    ASSERT_TRUE(kmf::mfi::mfiInitState(s, kTenFrame));
    // A source of 1000 units on the frame of 10000 gives the factor of ten. The state keeps just a
    // pointer to the receiver, which must therefore outlive it.
    s.srcWidth = s.srcHeight = 1000;
    s.receiver = &r;
}

// The input types are the GDI path codes: 6 moves, 2 draws a line, 4 is a Bezier point, and adding
// 1 closes the figure, hence 3 and 5. In the first case four points become five because a line
// back to the start is added. A path that already ends on its start is marked closed without
// another point. After the closing Bezier its end point turns into a 1, since a straight line now
// leaves it, and the added point takes the 100.
TEST(MetafilePaths, TheStateMachine)
{
    const POINT P0{0, 0}, P1{10, 0}, P2{10, 10}, P3{0, 10};
    const struct {
        const char* name;
        std::vector<POINT> pts;
        std::vector<BYTE> types;
        bool close;
        std::vector<std::vector<INT>> lines; // empty: nothing
        std::vector<bool> closed;
    } cases[] = {
        {"closing line for a fill", {P0, P1, P2, P3}, {6, 2, 2, 3}, true, {{1, 1, 1, 1, 100}}, {true}},
        {"open for a stroke", {P0, P1, P2, P3}, {6, 2, 2, 2}, false, {{1, 1, 1, 100}}, {false}},
        {"ending on its start", {P0, P1, P2, P0}, {6, 2, 2, 2}, false, {{1, 1, 1, 100}}, {true}},
        {"one Bezier", {P0, P1, P2, P3}, {6, 4, 4, 4}, false, {{2, 3, 4, 100}}, {false}},
        {"two figures for a fill",
         {P0, P1, P2, P3, P1, P2},
         {6, 2, 2, 6, 2, 2},
         true,
         {{1, 1, 1, 100}, {1, 1, 1, 100}},
         {true, true}},
        {"a line-to first", {P0, P1}, {2, 2}, false, {}, {}},
        {"a Bezier cut short", {P0, P1, P2}, {6, 4, 4}, false, {}, {}},
        {"an unknown type", {P0, P1, P2}, {6, 2, 9}, false, {}, {}},
        {"a closing Bezier", {P0, P1, P2, P3}, {6, 4, 4, 5}, false, {{2, 3, 4, 1, 100}}, {true}},
    };
    for (const auto& c : cases) {
        RecordingReceiver r;
        // Receiver and state are made anew for each case, so one case's curve cannot be counted in
        // the next.
        tagMFIMPORTSTATE s;
        MakeState(s, r);
        kmf::mfi::mfiConvertPath(s, c.pts.data(), c.types.data(), c.pts.size(), true, true, false, c.close);
        const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
        // A malformed path must send nothing at all, not the part before the fault: the unknown
        // type comes after a good move and a good line.
        if (c.lines.empty()) {
            EXPECT_TRUE(curves.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(curves.size(), 1u) << c.name;
        const auto lines = curves[0].lines();
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].types, c.lines[i]) << c.name << " line " << i;
            EXPECT_EQ(lines[i].closed, c.closed[i]) << c.name << " line " << i;
        }
    }
}

TEST(MetafilePaths, DevicePathsAndPolyDraw)
{
    // No pen is selected, so the filled path's pen reference is expected to be -1 further down.
    EmfWriter w = StyledPicture(false);
    w.add(EMR_BEGINPATH, {});
    w.add(EMR_MOVETOEX, {10, 10});
    w.add(EMR_LINETO, {100, 10});
    w.add(EMR_LINETO, {100, 100});
    w.add(EMR_CLOSEFIGURE, {});
    // The path has to be ended before the fill record can use it, and the fill uses it up, so the
    // stroke below begins a path of its own.
    w.add(EMR_ENDPATH, {});
    w.add(EMR_FILLPATH, {0, 0, 0, 0});
    // A world transform that doubles: the path comes back before it and is
    // transformed like every other point.
    std::vector<uint8_t> world;
    // The six floats are the matrix in record order: 2 on both diagonal places, no shear and no
    // shift.
    for (float v : {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f}) PutFloat(world, v);
    w.addBytes(EMR_SETWORLDTRANSFORM, world);
    w.add(EMR_BEGINPATH, {});
    w.add(EMR_MOVETOEX, {10, 10});
    w.add(EMR_LINETO, {50, 10});
    w.add(EMR_ENDPATH, {});
    w.add(EMR_STROKEPATH, {0, 0, 0, 0});
    // Poly-draw: one point makes nothing; a move and a line one open line.
    std::vector<uint8_t> one = PolyBody({{1, 1}});
    // Poly-draw keeps one type byte per point behind the points. That makes 29 bytes here, and
    // addBytes pads them to 32.
    one.push_back(PT_MOVETO);
    w.addBytes(EMR_POLYDRAW, one);
    std::vector<uint8_t> two = PolyBody({{5, 5}, {6, 6}});
    two.push_back(PT_MOVETO);
    two.push_back(PT_LINETO);
    w.addBytes(EMR_POLYDRAW, two);
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    // The fill, the stroke and the second poly-draw are the three; the single point sends no
    // curve.
    ASSERT_EQ(curves.size(), 3u);
    const auto fill = curves[0].lines();
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_TRUE(fill[0].closed);
    EXPECT_EQ(fill[0].types, (std::vector<INT>{1, 1, 1, 100}));
    // The fill came before the world transform, so 100 is just multiplied by ten.
    EXPECT_EQ(fill[0].points[1].x, 1000);
    EXPECT_EQ(fill[0].points[2].y, 1000);
    const auto refs = curves[0].refs();
    EXPECT_NE(refs[0].first, -1) << "filled";
    EXPECT_EQ(refs[2].first, -1) << "no pen selected";
    const auto stroke = curves[1].lines();
    ASSERT_EQ(stroke.size(), 1u);
    EXPECT_FALSE(stroke[0].closed);
    // Both factors apply, each once: 10 * 2 * 10 = 200, and 50 * 2 * 10 = 1000 for the other end.
    // A transform missed or taken twice would show as 100 or 400.
    EXPECT_EQ(stroke[0].points[0].x, 200);
    EXPECT_EQ(stroke[0].points[1].x, 1000);
    EXPECT_EQ(curves[1].refs()[0].first, -1) << "a stroke has no fill";
    const auto drawn = curves[2].lines();
    ASSERT_EQ(drawn.size(), 1u);
    // The first point's 5 becomes 5 * 2 * 10 = 100.
    EXPECT_EQ(drawn[0].points[0].x, 100) << "poly-draw points take the world transform";
}

// The clip's area after the records, as the box of the curve sent for a
// large square drawn afterwards (empty when nothing was sent).
struct Box {
    LONG l = 0, t = 0, r = 0, b = 0;
    // The default is false, so an empty {} in the table of cases stands for a clip that lets
    // nothing through.
    bool sent = false;
};

// The steps run after the brush is selected and before the square is drawn, so the square meets
// the clip they leave behind. The result is the bounding box of the first curve: a clip in several
// pieces shows as one box around them, and its gaps are not seen.
Box ClippedSquare(const std::vector<std::function<void(EmfWriter&)>>& steps)
{
    EmfWriter w = StyledPicture(false);
    for (const auto& step : steps) step(w);
    w.addBytes(EMR_POLYGON, PolyBody({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    RecordingReceiver rec;
    EXPECT_EQ(Import(rec, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> curves = rec.OfKind(OBJREC_OUTLINE);
    Box box;
    if (curves.empty()) return box;
    box.sent = true;
    box.l = curves[0].corner(0).x;
    box.t = curves[0].corner(0).y;
    box.r = curves[0].corner(2).x;
    box.b = curves[0].corner(2).y;
    return box;
}

auto Intersect(LONG l, LONG t, LONG r, LONG b)
{
    // The values are captured by copy because the step runs later, inside ClippedSquare, when this
    // function's parameters are gone.
    return [=](EmfWriter& w) { w.add(EMR_INTERSECTCLIPRECT, {l, t, r, b}); };
}
auto Exclude(LONG l, LONG t, LONG r, LONG b)
{
    return [=](EmfWriter& w) { w.add(EMR_EXCLUDECLIPRECT, {l, t, r, b}); };
}
// Region data (device units, the bounds' space) with a mode.
auto Region(std::vector<RECT> rects, int mode)
{
    return [=](EmfWriter& w) {
        std::vector<uint8_t> body;
        // The length covers the 32-byte region header and 16 bytes per rectangle: two rectangles
        // make 64. The header written below gives its own size, the type 1 for rectangles, their
        // count, their bytes and a bounding box left at zero.
        const int64_t data = 32 + 16 * static_cast<int64_t>(rects.size());
        Put32(body, data);
        Put32(body, mode);
        Put32(body, 32);
        Put32(body, 1);
        Put32(body, static_cast<int64_t>(rects.size()));
        Put32(body, 16 * static_cast<int64_t>(rects.size()));
        for (int i = 0; i < 4; ++i) Put32(body, 0);
        for (const RECT& r : rects)
            for (LONG v : {r.left, r.top, r.right, r.bottom}) Put32(body, v);
        w.addBytes(EMR_EXTSELECTCLIPRGN, body);
    };
}
auto NoRegion(int mode)
{
    // A data length of 0 followed by the mode is the form of the record that carries no region.
    return [=](EmfWriter& w) { w.add(EMR_EXTSELECTCLIPRGN, {0, mode}); };
}

// Expected boxes are the logical ones times ten. In the narrowing case the larger left and top and
// the smaller right and bottom win: 300, 100, 500, 400. The region ored in lies apart from the
// clip, so the box runs from the one's top left, 100, to the other's bottom right, 700 and 800. A
// region xored over an equal clip cancels it, and an empty clip sends no curve, unlike having no
// clip, which lets the whole square through.
TEST(MetafileClips, TheStoreCombinesByTheMode)
{
    const struct {
        const char* name;
        std::vector<std::function<void(EmfWriter&)>> steps;
        Box expected;
    } cases[] = {
        {"no clip", {}, {0, 0, 10000, 10000, true}},
        {"one intersection", {Intersect(100, 100, 500, 500)}, {1000, 1000, 5000, 5000, true}},
        {"a second intersection narrows",
         {Intersect(100, 100, 500, 500), Intersect(300, 0, 900, 400)},
         {3000, 1000, 5000, 4000, true}},
        {"disjoint intersections leave nothing", {Intersect(0, 0, 100, 100), Intersect(200, 200, 300, 300)}, {}},
        {"excluding the left half", {Exclude(0, 0, 500, 1000)}, {5000, 0, 10000, 10000, true}},
        {"excluding from a clip",
         {Intersect(100, 100, 500, 500), Exclude(100, 100, 300, 500)},
         {3000, 1000, 5000, 5000, true}},
        {"region data: the union of its rectangles",
         {Region({{100, 100, 200, 200}, {200, 100, 400, 300}}, RGN_COPY)},
         {1000, 1000, 4000, 3000, true}},
        {"a region ored in",
         {Intersect(100, 100, 200, 200), Region({{600, 600, 700, 800}}, RGN_OR)},
         {1000, 1000, 7000, 8000, true}},
        {"a region xored over itself", {Intersect(100, 100, 200, 200), Region({{100, 100, 200, 200}}, RGN_XOR)}, {}},
        {"a region anded",
         {Intersect(100, 100, 500, 500), Region({{300, 300, 900, 900}}, RGN_AND)},
         {3000, 3000, 5000, 5000, true}},
        {"a copy without data drops the clip",
         {Intersect(100, 100, 500, 500), NoRegion(RGN_COPY)},
         {0, 0, 10000, 10000, true}},
        {"other modes without data keep it",
         {Intersect(100, 100, 500, 500), NoRegion(RGN_AND)},
         {1000, 1000, 5000, 5000, true}},
    };
    for (const auto& c : cases) {
        const Box got = ClippedSquare(c.steps);
        EXPECT_EQ(got.sent, c.expected.sent) << c.name;
        // Without a curve on both sides the coordinates are just zeros, so they are compared only
        // when both boxes were sent.
        if (!got.sent || !c.expected.sent) continue;
        // The tolerance of 2 document units is a fifth of a logical unit; it leaves room for
        // rounding while the clip is computed.
        EXPECT_NEAR(got.l, c.expected.l, 2) << c.name;
        EXPECT_NEAR(got.t, c.expected.t, 2) << c.name;
        EXPECT_NEAR(got.r, c.expected.r, 2) << c.name;
        EXPECT_NEAR(got.b, c.expected.b, 2) << c.name;
    }
}

TEST(MetafileClips, OnlyCurvesAreClippedAndSavedStatesKeepTheirClip)
{
    // Two saves are nested, and each restore of -1 goes back to the latest one. The polygon
    // between the restores tells the levels apart: with the clip of 100 its box ends at 1000, with
    // the inner clip of 50 it would end at 500.
    EmfWriter w = StyledPicture(false);
    w.add(EMR_SAVEDC, {});
    w.add(EMR_INTERSECTCLIPRECT, {0, 0, 100, 100});
    w.addBytes(EMR_POLYGON, PolyBody({{500, 500}, {600, 500}, {600, 600}})); // outside: not sent
    w.add(EMR_RECTANGLE, {500, 500, 600, 600});                              // never clipped
    w.add(EMR_SAVEDC, {});
    w.add(EMR_INTERSECTCLIPRECT, {0, 0, 50, 50});
    w.add(EMR_RESTOREDC, {-1}); // back to 0..100
    w.addBytes(EMR_POLYGON, PolyBody({{0, 0}, {1000, 0}, {1000, 1000}}));
    w.add(EMR_RESTOREDC, {-1}); // no clip
    w.addBytes(EMR_POLYGON, PolyBody({{500, 500}, {600, 500}, {600, 600}}));
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    EXPECT_EQ(r.OfKind(OBJREC_RECTANGLE).size(), 1u);
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    // Of the three polygons the first lies outside the clip and is dropped. The last has the same
    // points but is drawn after the second restore, so it arrives whole, starting at 5000.
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].corner(2).x, 1000);
    EXPECT_EQ(curves[0].corner(2).y, 1000);
    EXPECT_EQ(curves[1].corner(0).x, 5000);
    // The clipped curve keeps its style references.
    const auto refs = curves[0].refs();
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_NE(refs[0].first, -1);
    EXPECT_EQ(refs[0].second, 1u);
    // Slot 3 in last place shows that the clipped curve has the same order of slots, 1, 4, 2, 3,
    // as an unclipped one.
    EXPECT_EQ(refs[3].second, 3u);
}

TEST(MetafileClips, AClipPathIsTheDevicesPath)
{
    EmfWriter w = StyledPicture(false);
    w.add(EMR_BEGINPATH, {});
    w.add(EMR_MOVETOEX, {0, 0});
    w.add(EMR_LINETO, {200, 0});
    w.add(EMR_LINETO, {200, 300});
    w.add(EMR_LINETO, {0, 300});
    w.add(EMR_CLOSEFIGURE, {});
    w.add(EMR_ENDPATH, {});
    // Turns the finished path into the clip, replacing any earlier one. The path must be ended
    // first, and no fill or stroke record uses it, so it leaves no curve of its own.
    w.add(EMR_SELECTCLIPPATH, {RGN_COPY});
    w.addBytes(EMR_POLYGON, PolyBody({{100, 100}, {1000, 100}, {1000, 1000}, {100, 1000}}));
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    ASSERT_EQ(curves.size(), 1u) << "the clip path itself is not sent";
    // The square starts at 100, inside the clip of 0..200 by 0..300, so the left edge comes from
    // the square, 1000, and the right and bottom edges from the clip, 2000 and 3000.
    EXPECT_NEAR(curves[0].corner(0).x, 1000, 2);
    EXPECT_NEAR(curves[0].corner(2).x, 2000, 2);
    EXPECT_NEAR(curves[0].corner(2).y, 3000, 2);
}

} // namespace
} // namespace mfi_test
