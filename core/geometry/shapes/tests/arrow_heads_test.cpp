// Arrow heads: the built-in table, editing, heads from outlines, the preview
// and the cut of line ends under heads.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "kmf/internal/geometry/arrow_heads.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "fake_render.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "win/gdi_surface.h"
#include "painting/render_services_internal.h"

namespace {

// Checks the heads drawn at line ends against points worked out by hand. Heads come from Make or
// from an outline and are held in Head, which releases them through Delete, while the calls under
// test borrow the raw pointer. Edits change a head in place, and the cut test lends one head to a
// pen pack for both line ends. The drawing tests run against a fake renderer and a DC over a
// QImage, so a filled head is judged by its pixels and a stroked one by the logged call.
struct HeadDeleter {
    void operator()(tagFMEGAPPLINE* h) const { Delete(h); }
};
using Head = std::unique_ptr<tagFMEGAPPLINE, HeadDeleter>;

// Takes n by value because the call below receives its index by reference and can write to it. The
// table loop can therefore pass its own counter.
Head Make(int n, float* inset = nullptr)
{
    return Head(CreateDefaultArrows(n, inset));
}

TEST(ArrowHeads, CountRequest)
{
    // An index of -1 asks for the number of heads: nothing is created and the count is written
    // back into n, so n has to be a variable.
    int n = -1;
    EXPECT_EQ(CreateDefaultArrows(n, nullptr), nullptr);
    EXPECT_EQ(n, 14);
}

TEST(ArrowHeads, BuiltInTable)
{
    struct Row {
        int lines, points, closed;
        float inset;
        tagFPOINT first, second;
    };
    // The row index is the head number. Rows 9 and 10 are the bar of row 8 turned 45 degrees
    // either way: its corner (-0.5, -4) gives 4.5 x 0.7071068 = 3.181980 and 3.5 x 0.7071068 =
    // 2.474874. The control offsets of the two circle rows share one ratio, as 1.5707964 / 3 and
    // 0.7853982 / 1.5 are both 0.5235988.
    const Row rows[] = {
        {1, 7, 1, 2, {0, 0}, {6, -3}},
        {1, 4, 1, 2, {0, 0}, {6, -3}},
        {1, 5, 1, 2, {0, 0}, {6, -3}},
        {1, 3, 0, 0, {4, -4}, {0, 0}},
        {1, 7, 1, 0, {3, 0}, {-3, -3}},
        {1, 4, 1, 0, {3, 0}, {-3, -3}},
        {1, 5, 1, 0, {3, 0}, {-3, -3}},
        {1, 3, 0, 0, {-4, -4}, {0, 0}},
        {1, 5, 1, 0, {-0.5f, -4}, {0.5f, -4}},
        {1, 5, 1, 0, {-3.181980f, -2.474874f}, {-2.474874f, -3.181980f}},
        {1, 5, 1, 0, {2.474874f, -3.181980f}, {3.181980f, -2.474874f}},
        {1, 13, 1, 0, {-3.181980f, -2.474874f}, {-2.474874f, -3.181980f}},
        {1, 13, 1, 0, {0, -3}, {1.5707964f, -3}},
        {2, 13, 1, 2, {0, -1.5f}, {0.7853982f, -1.5f}},
    };
    for (int n = 0; n < 14; ++n) {
        SCOPED_TRACE(n);
        // No row expects -1, so a head that leaves the inset unwritten fails.
        float inset = -1;
        Head h = Make(n, &inset);
        ASSERT_TRUE(h);
        const Row& r = rows[n];
        EXPECT_EQ(h->nLines, r.lines);
        EXPECT_FLOAT_EQ(inset, r.inset);
        for (int i = 0; i < h->nLines; ++i) {
            const tagFMEGAPLINE& l = h->lpLines[i];
            EXPECT_EQ(l.nPoints, r.points);
            EXPECT_EQ(l.bClosed, r.closed);
            // Open and closed lines both end in MPT_END, so the type alone does not tell them
            // apart; bClosed does.
            EXPECT_EQ(l.lpTypes[l.nPoints - 1], MPT_END);
            if (r.closed) {
                // A closed line stores its first point again at the end, which is why the triangle
                // of row 1 counts 4 points.
                EXPECT_FLOAT_EQ(l.lpPoints[0].x, l.lpPoints[l.nPoints - 1].x);
                EXPECT_FLOAT_EQ(l.lpPoints[0].y, l.lpPoints[l.nPoints - 1].y);
            }
        }
        EXPECT_NEAR(h->lpLines[0].lpPoints[0].x, r.first.x, 1e-5);
        EXPECT_NEAR(h->lpLines[0].lpPoints[0].y, r.first.y, 1e-5);
        EXPECT_NEAR(h->lpLines[0].lpPoints[1].x, r.second.x, 1e-5);
        EXPECT_NEAR(h->lpLines[0].lpPoints[1].y, r.second.y, 1e-5);
    }
    // The circles are cubic: 2, 3, 4 four times; head 13's second line has radius 3.
    Head h13 = Make(13);
    // Each quarter takes three points, a start and two controls. Index 9 is thus the start of the
    // fourth quarter, and 4 x 3 + 1 = 13 points close the circle.
    EXPECT_EQ(h13->lpLines[0].lpTypes[0], MPT_BEZIER);
    EXPECT_EQ(h13->lpLines[0].lpTypes[1], MPT_CONTROL1);
    EXPECT_EQ(h13->lpLines[0].lpTypes[2], MPT_CONTROL2);
    EXPECT_EQ(h13->lpLines[0].lpTypes[9], MPT_BEZIER);
    // Point 3 is where the first quarter ends, so its x gives the radius directly.
    EXPECT_FLOAT_EQ(h13->lpLines[1].lpPoints[3].x, 3.0f);
    // Head 11's inner corners lie on the axes.
    Head h11 = Make(11);
    EXPECT_NEAR(h11->lpLines[0].lpPoints[2].x, 0.0, 1e-6);
    // 0.707107 is half the bar width, 0.5, times the root of 2. The absolute value leaves open on
    // which side of the axis the corner lies.
    EXPECT_NEAR(std::fabs(h11->lpLines[0].lpPoints[2].y), 0.707107, 1e-6);
}

TEST(ArrowHeads, ModifyOperations)
{
    Head h = Make(1);
    ModifyArrow(h.get(), ARROW_MIRROR_HORIZONTAL);
    // Mirroring works within the head's own extent, not about x = 0: with x from 0 to 6 each x
    // becomes 6 - x, so the tip moves from 0 to 6 and y stays.
    const tagFPOINT want1[] = {{6, 0}, {0, -3}, {0, 3}, {6, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[i].x, want1[i].x);
        EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[i].y, want1[i].y);
    }
    Head c = Make(1);
    ModifyArrow(c.get(), ARROW_CENTER_HORIZONTAL);
    // Centring moves the middle of the extent to 0. The middle of 0 to 6 is 3, so the tip goes to
    // -3 and the base to 3.
    const tagFPOINT want3[] = {{-3, 0}, {3, -3}, {3, 3}, {-3, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c->lpLines[0].lpPoints[i].x, want3[i].x);
        EXPECT_FLOAT_EQ(c->lpLines[0].lpPoints[i].y, want3[i].y);
    }
    // Head 3 spans y -4..4 and x 0..4: centring vertically changes nothing,
    // mirroring top to bottom swaps the arms.
    Head v = Make(3);
    ModifyArrow(v.get(), ARROW_CENTER_VERTICAL);
    EXPECT_FLOAT_EQ(v->lpLines[0].lpPoints[0].y, -4);
    ModifyArrow(v.get(), ARROW_MIRROR_VERTICAL);
    EXPECT_FLOAT_EQ(v->lpLines[0].lpPoints[0].y, 4);
    // A value outside the known operations must leave the head as it was.
    ModifyArrow(v.get(), static_cast<ArrowOperation>(7));
    EXPECT_FLOAT_EQ(v->lpLines[0].lpPoints[0].y, 4);
}

TEST(ArrowHeads, ModifyIntoRectangle)
{
    Head h = Make(1);
    // The head's box, x 0 to 6 and y -3 to 3, is stretched onto the rectangle. Both scales are 12
    // / 6 = 2, so the tip's y of 0 becomes 20 + (0 + 3) x 2 = 26.
    ModifyArrow(h.get(), tagFRECT{10, 20, 22, 32});
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[0].x, 10);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[0].y, 26);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[1].x, 22);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[1].y, 20);
    // All points on one x: x is only moved (scale 1).
    Head bar = Make(8);
    for (int i = 0; i < bar->lpLines[0].nPoints; ++i) bar->lpLines[0].lpPoints[i].x = 5;
    ModifyArrow(bar.get(), tagFRECT{100, 0, 300, 16});
    EXPECT_FLOAT_EQ(bar->lpLines[0].lpPoints[0].x, 100);
    // The height can still be scaled: -4 to 4 onto 0 to 16 is a factor of 2, which takes 4 to 16.
    EXPECT_FLOAT_EQ(bar->lpLines[0].lpPoints[2].y, 16);
}

TEST(ArrowHeads, FromOutline)
{
    // The width of 2000 becomes 10 units, a scale of 0.005 that also serves y, so the proportions
    // stay. About the centre (1000, 500) the first point becomes (-5, -2.5).
    POINT pts[] = {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}, {0, 0}};
    INT types[] = {1, 1, 1, 1, 100};
    tagMEGAPLINE line{pts, types, 5, 1};
    tagMEGAPPLINE m{&line, 1};
    Head h(CreateArrowFromMEGAPPLINE(&m));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->lpLines[0].bClosed, 1);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[0].x, -5);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[0].y, -2.5f);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[2].x, 5);
    EXPECT_FLOAT_EQ(h->lpLines[0].lpPoints[2].y, 2.5f);
    EXPECT_EQ(h->lpLines[0].lpTypes[4], 100);
    // A single point has no size to scale: no head.
    POINT one[] = {{7, 7}, {7, 7}};
    tagMEGAPLINE dot{one, types, 2, 0};
    tagMEGAPPLINE d{&dot, 1};
    EXPECT_EQ(CreateArrowFromMEGAPPLINE(&d), nullptr);
}

// Flattened form of one open straight line from (0, 0) to (len, 0) through
// the given x values.
struct OpenLine {
    // line and mppl point into these vectors and into the object itself, so the vectors must not
    // grow after construction and the object must not be copied.
    std::vector<tagFPOINT> pts;
    std::vector<INT> types;
    tagFMEGAPLINE line{};
    tagFMEGAPPLINE mppl{};
    // xs needs at least one value, because the last type is overwritten with the end mark.
    explicit OpenLine(std::vector<float> xs, int closed = 0)
    {
        for (float x : xs) pts.push_back(tagFPOINT{x, 0});
        types.assign(pts.size(), MPT_LINE);
        types.back() = MPT_END;
        line = tagFMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), closed};
        mppl = tagFMEGAPPLINE{&line, 1};
    }
};

TEST(ArrowHeads, CutForArrows)
{
    Head head = Make(1);
    tagMORPENSTYLEDATA data{};
    tagPenStylePack pen{&data, head.get(), 2, head.get(), 2, 0};
    struct Case {
        std::vector<float> xs;
        int closed;
        int count;
        float from, to;
    };
    // In the fourth case the cut of 8 removes the segment 0 to 5 and 3 units of the next one, and
    // the far end loses the same. That leaves 8, 10 and 12, hence 3 points.
    const Case cases[] = {
        {{0, 20}, 0, 2, 8, 12},            // width 4 x inset 2 at both ends: the middle 4 units
        {{0, 16}, 0, 0, 0, 0},             // exactly both cuts: not drawn
        {{0, 10}, 0, 0, 0, 0},             // shorter than the cuts
        {{0, 5, 10, 15, 20}, 0, 3, 8, 12}, // the walk skips whole segments
        {{0, 20}, 1, 2, 0, 20},            // closed lines are never cut
    };
    for (const Case& c : cases) {
        OpenLine l(c.xs, c.closed);
        FPPOLY flat = FMegaPPLineToFPPOLY(&l.mppl);
        // The cut edits flat in place. FPPOLY has no closed flag, so the source line is passed
        // along to supply it.
        CutLinesForArrows(&flat, &l.mppl, &pen, 4);
        // A line that is cut away entirely keeps its entry with a count of 0, so the number of
        // polygons does not change.
        ASSERT_EQ(flat.nPolys, 1);
        EXPECT_EQ(flat.lpCounts[0], c.count);
        if (c.count > 0) {
            EXPECT_FLOAT_EQ(flat.lppPoints[0][0].x, c.from);
            EXPECT_FLOAT_EQ(flat.lppPoints[0][c.count - 1].x, c.to);
        }
        Delete(flat);
    }
    // Only the start head: the end stays; width 0 cuts nothing.
    tagPenStylePack startOnly{&data, head.get(), 2, nullptr, 2, 0};
    OpenLine l({0, 20});
    FPPOLY flat = FMegaPPLineToFPPOLY(&l.mppl);
    CutLinesForArrows(&flat, &l.mppl, &startOnly, 0);
    EXPECT_FLOAT_EQ(flat.lppPoints[0][0].x, 0);
    // The second call starts from uncut points, since the first removed 4 x 0. The end keeps its
    // 20 although an inset of 2 is given there, because its head is null.
    CutLinesForArrows(&flat, &l.mppl, &startOnly, 4);
    EXPECT_FLOAT_EQ(flat.lppPoints[0][0].x, 8);
    EXPECT_FLOAT_EQ(flat.lppPoints[0][1].x, 20);
    Delete(flat);
}

class ArrowDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        kmf_fake_render::Install();
        // The log is shared between tests and has to be emptied for the call checks to see this
        // test's calls alone.
        kmf_fake_render::ResetLog();
        image = QImage(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        dc = kvGdiCreateSurfaceDC(&image, nullptr);
    }
    void TearDown() override
    {
        // The DC draws into the member image, so it is deleted while that image still exists.
        kvGdiDeleteSurfaceDC(dc);
        kmf_fake_render::Uninstall();
    }
    QImage image;
    HDC dc = nullptr;
};

TEST_F(ArrowDraw, PreviewPlacesTheHead)
{
    Head h = Make(1);
    tagRECT box{0, 0, 40, 20};
    tagMORPENSTYLEDATA data{};
    tagPenStylePack pen{&data, nullptr, 0, nullptr, 0, 0};
    HBRUSH black = CreateSolidBrush(0);
    HGDIOBJ old = SelectObject(dc, black);
    DrawArrow(dc, box, h.get(), pen, 0);
    // Tip at (10, 10), base at x 16 from y 7 to 13: inside is black, outside white.
    EXPECT_EQ(image.pixel(14, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(8, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(18, 10) & 0xFFFFFF, 0xFFFFFFu);
    image.fill(Qt::white);
    DrawArrow(dc, box, h.get(), pen, 1);
    // Mirrored: tip at (30, 10), base at 24.
    EXPECT_EQ(image.pixel(26, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(32, 10) & 0xFFFFFF, 0xFFFFFFu);
    // The old brush goes back first, since a brush must not be deleted while it is selected into a
    // DC.
    SelectObject(dc, old);
    DeleteObject(black);
    // No stroker call for a closed head.
    EXPECT_TRUE(kmf_fake_render::CallNames().empty());
}

TEST_F(ArrowDraw, OpenHeadGoesToTheStroker)
{
    Head h = Make(3);
    tagRECT box{0, 0, 40, 20};
    tagMORPENSTYLEDATA data{};
    data.nWidth = 1;
    tagPenStylePack pen{&data, nullptr, 0, nullptr, 0, 0};
    DrawArrow(dc, box, h.get(), pen, 0);
    // An assertion, not an expectation, because the next line reads the first logged call.
    ASSERT_EQ(kmf_fake_render::CallNames(), (std::vector<std::string>{"ParaLine"}));
    EXPECT_EQ(kmf_fake_render::GetLog().calls[0].counts, (std::vector<int>{3}));
}

TEST(ArrowDrawNoRenderer, MissingServicesDrawNothingAndDoNotCrash)
{
    // The renderer is shared state, so it is removed here and the test does not depend on which
    // one ran before.
    kmf_fake_render::Uninstall();
    // Head 3 is open and so takes the stroking path, the one that needs the renderer.
    Head h = Make(3);
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = kvGdiCreateSurfaceDC(&image, nullptr);
    tagRECT box{0, 0, 40, 20};
    tagMORPENSTYLEDATA data{};
    tagPenStylePack pen{&data, nullptr, 0, nullptr, 0, 0};
    DrawArrow(dc, box, h.get(), pen, 0);
    kvGdiDeleteSurfaceDC(dc);
    FPPOLY none{nullptr, nullptr, 0};
    EXPECT_EQ(kmf::render::ParaLine(nullptr, &pen, nullptr, none, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(kmf::render::CreatePenFromPack(&pen, nullptr, nullptr), nullptr);
}

} // namespace
