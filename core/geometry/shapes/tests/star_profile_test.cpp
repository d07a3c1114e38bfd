// Colour sampling, star sharpness and the star arm cycle.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <vector>

#include "kmf/geometry/star_profile.h"
#include "win/gdi_surface.h"
#include "win/gdi_testing.h"
#include "kmf/internal/geometry/mega_ppline.h"

namespace {

// Checks how a star profile is measured, normalised, turned into the points of one arm and read
// back from an edited arm, and how a colour is sampled through a device context. In a profile x is
// a position counted in arms and y a radius relative to the ellipse in the frame. This helper owns
// both arrays and line only points into them, so line is valid while the object lives, and a copy
// would still point at the source's arrays. The point list must not be empty, because types.back()
// is written.
struct Profile {
    std::vector<tagFPOINT> pts;
    std::vector<INT> types;
    tagFMEGAPLINE line{};
    explicit Profile(std::vector<tagFPOINT> p) : pts(std::move(p))
    {
        types.assign(pts.size(), MPT_LINE);
        types.back() = MPT_END;
        line = tagFMEGAPLINE{pts.data(), types.data(), static_cast<INT>(pts.size()), 0};
    }
};

TEST(StarSharpness, GetAndSet)
{
    // The lowest y is the sharpness. Setting it maps the radii linearly and keeps the highest: as
    // 0.5..1 becomes 0.2..1, the 0.75 halfway up goes to 0.2 + 0.5 x 0.8 = 0.6.
    Profile p({{0, 1.0f}, {0.5f, 0.5f}, {0.7f, 0.75f}});
    EXPECT_FLOAT_EQ(GetStarSharpness(&p.line), 0.5f);
    SetStarSharpness(&p.line, 0.2f);
    EXPECT_FLOAT_EQ(p.pts[0].y, 1.0f);
    EXPECT_FLOAT_EQ(p.pts[1].y, 0.2f);
    EXPECT_FLOAT_EQ(p.pts[2].y, 0.6f);
    // With a single radius there is no range to stretch, so setting the sharpness leaves the
    // profile as it is.
    Profile flat({{0, 0.4f}, {1, 0.4f}});
    SetStarSharpness(&flat.line, 0.1f);
    EXPECT_FLOAT_EQ(flat.pts[1].y, 0.4f);
    EXPECT_FLOAT_EQ(GetStarSharpness(&flat.line), 0.4f);
}

class ColorSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = QImage(8, 8, QImage::Format_RGB32);
        dc = kvGdiCreateSurfaceDC(&image, nullptr);
    }
    // The DC was made on the address of image, so it is released here while the fixture still
    // holds the image.
    void TearDown() override { kvGdiDeleteSurfaceDC(dc); }
    QImage image;
    HDC dc = nullptr;
};

TEST_F(ColorSample, TrueColourReadsOnePixel)
{
    image.fill(QColor(10, 20, 30));
    image.setPixel(3, 3, qRgb(200, 100, 50));
    tagPOINT p{3, 3};
    // COLORREF keeps red in the lowest byte: 200, 100, 50 are C8, 64, 32 and read 0x3264C8.
    EXPECT_EQ(SuckColorHard(dc, p), 0x3264C8u);
    tagPOINT out{-1, 0};
    EXPECT_EQ(SuckColorHard(dc, out), CLR_INVALID);
}

TEST_F(ColorSample, DitheredDisplayAverages)
{
    kvGdiSetDeviceCapsOverride(dc, BITSPIXEL, 8);
    image.fill(QColor(10, 20, 30));
    tagPOINT p{3, 3};
    EXPECT_EQ(SuckColorHard(dc, p), 0x1E140Au);
    // Checkerboard of black and white: centre black (weight 4) and corners
    // black (4 x 1) against edges white (4 x 2): 8 x 255 / 16.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // 8 x 255 / 16 is 127.5; the fraction is dropped, giving 7F.
    EXPECT_EQ(SuckColorHard(dc, p), 0x7F7F7Fu);
    // At the corner only four pixels are readable: weights 4, 2, 2, 1 of 9.
    image.fill(QColor(0, 0, 0));
    image.setPixel(1, 0, qRgb(90, 90, 90));
    image.setPixel(0, 1, qRgb(90, 90, 90));
    tagPOINT corner{0, 0};
    EXPECT_EQ(SuckColorHard(dc, corner), 0x282828u); // 4 x 90 / 9 = 40
    tagPOINT far{100, 100};
    // No sampled pixel lies in the 8 x 8 image, so there is nothing to average and the invalid
    // mark comes back.
    EXPECT_EQ(SuckColorHard(dc, far), CLR_INVALID);
}

TEST(StarArms, NormalizeScalesFrameAndProfile)
{
    tagPOINT p1{0, 0}, p2{1000, 0}, p3{1000, 600}, p4{0, 600};
    Profile pr({{0, 0.5f}, {0.5f, 0.25f}, {1, 0.5f}});
    NormalizeStar(p1, p2, p3, p4, &pr.line);
    // The largest radius, 0.5, moves from the profile into the frame: the half sizes 500 and 300
    // become 250 and 150 about the centre (500, 300), and the radii are divided by 0.5. The star
    // itself keeps its size.
    EXPECT_EQ(p1.x, 250);
    EXPECT_EQ(p1.y, 150);
    EXPECT_EQ(p3.x, 750);
    EXPECT_EQ(p3.y, 450);
    EXPECT_FLOAT_EQ(pr.pts[0].y, 1);
    EXPECT_FLOAT_EQ(pr.pts[1].y, 0.5f);
    // Already normalised: nothing changes.
    NormalizeStar(p1, p2, p3, p4, &pr.line);
    EXPECT_EQ(p1.x, 250);
    // No positive radius: left alone rather than divided by zero.
    Profile zero({{0, 0}, {1, 0}});
    NormalizeStar(p1, p2, p3, p4, &zero.line);
    EXPECT_EQ(p1.x, 250);
    EXPECT_FLOAT_EQ(zero.pts[0].y, 0);
}

struct ArmDeleter {
    void operator()(tagMEGAPPLINE* m) const { Delete(m); }
};

TEST(StarArms, OneArmFromProfile)
{
    tagPOINT p1{0, 0}, p2{1000, 0}, p3{1000, 600}, p4{0, 600};
    Profile pr({{0, 1}, {0.5f, 0.4f}, {1, 1}});
    std::unique_ptr<tagMEGAPPLINE, ArmDeleter> arm(Get1SegmentFromStar(&p1, &p2, &p3, &p4, &pr.line, 5));
    ASSERT_TRUE(arm);
    ASSERT_EQ(arm->nLines, 1);
    const tagMEGAPLINE& l = arm->lpLines[0];
    ASSERT_EQ(l.nPoints, 3);
    EXPECT_EQ(l.bClosed, 0);
    // Position 0 with radius 1 lies at the middle of the frame's right side: 500 + 500 and 300.
    EXPECT_EQ(l.lpPoints[0].x, 1000);
    EXPECT_EQ(l.lpPoints[0].y, 300);
    // The last point lies on the ellipse: ((x-500)/500)^2 + ((y-300)/300)^2 = 1.
    const double ex = (l.lpPoints[2].x - 500) / 500.0, ey = (l.lpPoints[2].y - 300) / 300.0;
    EXPECT_NEAR(ex * ex + ey * ey, 1.0, 0.01);
    EXPECT_NE(l.lpPoints[2].y, 300);
    // The middle point: 40 % of the way to the ellipse.
    const double mx = (l.lpPoints[1].x - 500) / 500.0 / 0.4, my = (l.lpPoints[1].y - 300) / 300.0 / 0.4;
    EXPECT_NEAR(mx * mx + my * my, 1.0, 0.02);
    EXPECT_EQ(l.lpTypes[2], MPT_END);
}

TEST(StarArms, PositionsWrapIntoTheArms)
{
    tagPOINT p1{0, 0}, p2{1000, 0}, p3{1000, 600}, p4{0, 600};
    // With five arms the positions repeat every 5, so 5.5 lands on 0.5 and -0.25 on 4.75.
    Profile a({{5.5f, 1}, {-0.25f, 1}});
    Profile b({{0.5f, 1}, {4.75f, 1}});
    std::unique_ptr<tagMEGAPPLINE, ArmDeleter> ra(Get1SegmentFromStar(&p1, &p2, &p3, &p4, &a.line, 5));
    std::unique_ptr<tagMEGAPPLINE, ArmDeleter> rb(Get1SegmentFromStar(&p1, &p2, &p3, &p4, &b.line, 5));
    ASSERT_TRUE(ra && rb);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ra->lpLines[0].lpPoints[i].x, rb->lpLines[0].lpPoints[i].x);
        EXPECT_EQ(ra->lpLines[0].lpPoints[i].y, rb->lpLines[0].lpPoints[i].y);
    }
    // A flat frame has no centre; no arms is refused too.
    tagPOINT q1{0, 0}, q2{1000, 0}, q3{1000, 0}, q4{0, 0};
    EXPECT_EQ(Get1SegmentFromStar(&q1, &q2, &q3, &q4, &a.line, 5), nullptr);
    EXPECT_EQ(Get1SegmentFromStar(&p1, &p2, &p3, &p4, &a.line, 0), nullptr);
}

struct ProfileDeleter {
    void operator()(tagFMEGAPLINE* p) const { Delete(p); }
};

TEST(StarArms, EditedArmRoundTrip)
{
    const tagPOINT f1{0, 0}, f2{10000, 0}, f3{10000, 6000}, f4{0, 6000};
    Profile base({{0, 1}, {0.5f, 0.4f}, {1, 1}});
    // The corners go in by pointer and can be changed by the call, so each call gets copies and f1
    // to f4 stay the reference.
    tagPOINT p1 = f1, p2 = f2, p3 = f3, p4 = f4;
    std::unique_ptr<tagMEGAPPLINE, ArmDeleter> arm(Get1SegmentFromStar(&p1, &p2, &p3, &p4, &base.line, 5));
    ASSERT_TRUE(arm);
    struct Case {
        int dx;
        bool turns;
    };
    for (const Case c : {Case{0, false}, Case{1015, false}, Case{1016, true}}) {
        SCOPED_TRACE(c.dx);
        std::vector<POINT> pts(arm->lpLines[0].lpPoints, arm->lpLines[0].lpPoints + arm->lpLines[0].nPoints);
        std::vector<INT> types(arm->lpLines[0].lpTypes, arm->lpLines[0].lpTypes + arm->lpLines[0].nPoints);
        // Despite its name, dx moves the first point along y. The last point moves along x by the
        // same amount up to 1015 and stays put in the turning case. 1015 and 1016 pin the limit
        // for turning from both sides.
        pts[0].y += c.dx;
        pts[2].x += c.dx > 1015 ? 0 : c.dx;
        tagMEGAPLINE edited{pts.data(), types.data(), static_cast<INT>(pts.size()), 0};
        Profile cur({{0, 1}, {0.5f, 0.4f}, {1, 1}});
        tagPOINT q1 = f1, q2 = f2, q3 = f3, q4 = f4;
        int turned = 0;
        std::unique_ptr<tagFMEGAPLINE, ProfileDeleter> out(
            CreateRelativeSegmentUsingModifiedAbsoluteOne(&q1, &q2, &q3, &q4, &edited, 5, &cur.line, turned));
        ASSERT_TRUE(out);
        EXPECT_EQ(turned, c.turns ? 1 : 0);
        ASSERT_EQ(out->nPoints, 3);
        EXPECT_FLOAT_EQ(out->lpPoints[0].x, 0);
        EXPECT_FLOAT_EQ(out->lpPoints[2].x, 1);
        // The end of one arm is the start of the next, so both ends must share a radius.
        EXPECT_FLOAT_EQ(out->lpPoints[2].y, out->lpPoints[0].y);
        EXPECT_EQ(out->lpTypes[2], MPT_END);
        float top = 0;
        for (int i = 0; i < out->nPoints; ++i) top = std::fmax(top, out->lpPoints[i].y);
        EXPECT_FLOAT_EQ(top, 1.0f);
        if (!c.turns) {
            // The frame is not turned (its top edge stays level; normalising may
            // scale it); an unmoved arm gives back its profile.
            EXPECT_EQ(q1.y, q2.y);
            if (c.dx == 0) {
                EXPECT_NEAR(out->lpPoints[1].x, 0.5, 0.01);
                EXPECT_NEAR(out->lpPoints[1].y, 0.4, 0.01);
            }
        } else {
            EXPECT_NE(q1.y, q2.y);
        }
    }
}

} // namespace
