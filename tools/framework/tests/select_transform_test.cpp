// The select tool's transform gestures on their own: the matrices of
// scaling, rotating, skewing, mirroring by a line and dragging a line's end
// against Qt's QTransform mapping the same points, and the drag steps'
// constraints (the proportional diagonal, the 15-degree steps, the convex
// envelope). No document: points are taken as given, unsnapped.
#include "kmf/geometry/matrix2d.h"
#include "ktools/frame_geometry.h"
#include "ktools/select_tool.h"

#include <QPointF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The tool with its gesture's fields set by the test.
class Probe final : public CSelectTool {
public:
    void Box(RECT r) { m_rcBounds = r; }
    void SetGesture(int gesture, int handle)
    {
        m_nGesture = gesture;
        m_nHandle = handle;
    }
    void Points(POINT press, POINT current)
    {
        m_ptPress = press;
        m_ptCurrent = current;
    }
    void Current(POINT current) { m_ptCurrent = current; }
    void Handle(POINT h) { m_ptHandle = h; }
    void Centre(POINT c, double rotation)
    {
        m_ptCentre = c;
        m_dRotation = rotation;
    }
    void Envelope(const POINT (&corners)[4], int dragged)
    {
        for (int i = 0; i < 4; ++i) m_ptEnvelope[i] = m_ptEnvelopeWork[i] = corners[i];
        m_nCorner = dragged;
        m_nHandleMode = SELMODE_ENVELOPE;
    }
    void Step(DWORD keys) { TransformStep(keys, FALSE); }
    int Now() const { return m_nGesture; }
    POINT HandleAt() const { return m_ptHandle; }
    double RotationAngle() const { return m_dRotation; }
    const POINT* Work() const { return m_ptEnvelopeWork; }
    tagTRANSFORMMATRIX2D Scale()
    {
        tagTRANSFORMMATRIX2D m{};
        MakeScaleMatrix(&m);
        return m;
    }
    tagTRANSFORMMATRIX2D Skew(DWORD keys, double* angle)
    {
        tagTRANSFORMMATRIX2D m{};
        mtMakeIdentityMatrix(&m);
        MakeSkewMatrix(&m, keys, angle);
        return m;
    }
    tagTRANSFORMMATRIX2D RotationMatrix()
    {
        tagTRANSFORMMATRIX2D m{};
        MakeRotationMatrix(&m);
        return m;
    }
    tagTRANSFORMMATRIX2D Mirror()
    {
        tagTRANSFORMMATRIX2D m{};
        MakeLineMirrorMatrix(&m);
        return m;
    }
    tagTRANSFORMMATRIX2D LineRotation()
    {
        tagTRANSFORMMATRIX2D m{};
        MakeLineRotationMatrix(&m);
        return m;
    }
};

constexpr RECT kBox{1000, 2000, 5000, 4000}; // 4000 wide, 2000 high

POINT Map(const tagTRANSFORMMATRIX2D& m, POINT p)
{
    POINT out{};
    mtTransformPoint(&p, &out, 1, &m);
    return out;
}

// The matrix and Qt's transform take the points to the same places, within
// the integer rounding of the matrix's results.
void ExpectSameMapping(const tagTRANSFORMMATRIX2D& m, const QTransform& q)
{
    const POINT points[] = {{1000, 2000}, {5000, 2000}, {5000, 4000}, {1000, 4000}, {3000, 3000}, {-700, 9100}};
    for (const POINT& p : points) {
        const POINT got = Map(m, p);
        const QPointF want = q.map(QPointF(p.x, p.y));
        EXPECT_NEAR(got.x, want.x(), 1.0) << p.x << "," << p.y;
        EXPECT_NEAR(got.y, want.y(), 1.0) << p.x << "," << p.y;
    }
}

TEST(SelectTransforms, TheScaleMatrixHoldsTheOppositeSideAndTakesTheHandleWhereItWasDragged)
{
    struct Case {
        int handle;
        POINT dragged;
        POINT fixed;
        bool scalesX, scalesY;
    } cases[] = {
        {1, {0, 1500}, {5000, 4000}, true, true},     {2, {3000, 1000}, {1000, 4000}, false, true},
        {3, {7000, 500}, {1000, 4000}, true, true},   {4, {9000, 3000}, {1000, 4000}, true, false},
        {5, {6000, 5000}, {1000, 2000}, true, true},  {6, {3000, 4600}, {1000, 2000}, false, true},
        {7, {-1000, 5000}, {5000, 2000}, true, true}, {8, {2000, 3000}, {5000, 2000}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        Probe tool;
        tool.Box(kBox);
        tool.SetGesture(SELGESTURE_SCALE, c.handle);
        tool.Handle(c.dragged);
        const tagTRANSFORMMATRIX2D m = tool.Scale();
        const POINT fixed = Map(m, c.fixed);
        EXPECT_EQ(fixed.x, c.fixed.x);
        EXPECT_EQ(fixed.y, c.fixed.y);
        EXPECT_EQ(m.eM12, 0);
        EXPECT_EQ(m.eM21, 0);
        EXPECT_EQ(m.eM11 != 1, c.scalesX);
        EXPECT_EQ(m.eM22 != 1, c.scalesY);
        // The pressed handle lands on the dragged position along the axes
        // it scales.
        const POINT handles[9] = {{},           {1000, 2000}, {3000, 2000}, {5000, 2000}, {5000, 3000},
                                  {5000, 4000}, {3000, 4000}, {1000, 4000}, {1000, 3000}};
        const POINT moved = Map(m, handles[c.handle]);
        if (c.scalesX) EXPECT_EQ(moved.x, c.dragged.x);
        if (c.scalesY) EXPECT_EQ(moved.y, c.dragged.y);
        if (!c.scalesX) EXPECT_EQ(moved.x, handles[c.handle].x);
        if (!c.scalesY) EXPECT_EQ(moved.y, handles[c.handle].y);
    }
}

TEST(SelectTransforms, RotationMirrorAndLineRotationAgreeWithQtsTransformOfTheNegatedAngle)
{
    Probe tool;
    tool.Box(kBox);
    for (double degrees : {30.0, -45.0, 90.0, 172.5}) {
        SCOPED_TRACE(degrees);
        tool.Centre(POINT{3000, 3000}, degrees);
        QTransform q;
        q.translate(3000, 3000).rotate(-degrees).translate(-3000, -3000);
        ExpectSameMapping(tool.RotationMatrix(), q);
    }
    struct Line {
        POINT a, b;
    } lines[] = {{{1000, 1000}, {5000, 3000}}, {{2000, 6000}, {2000, 500}}, {{-300, 4000}, {7000, 4000}}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.b.x);
        tool.Points(l.a, l.b);
        const double theta = std::atan2(double(l.b.y - l.a.y), double(l.b.x - l.a.x)) * 180 / std::numbers::pi;
        QTransform mirror;
        mirror.translate(l.a.x, l.a.y).rotate(theta).scale(1, -1).rotate(-theta).translate(-l.a.x, -l.a.y);
        ExpectSameMapping(tool.Mirror(), mirror);
        // Rotating by the drawn line turns by its angle as the page shows it.
        QTransform turn;
        turn.translate(l.a.x, l.a.y).rotate(-GetAngleDegrees(l.a, l.b)).translate(-l.a.x, -l.a.y);
        ExpectSameMapping(tool.LineRotation(), turn);
    }
}

TEST(SelectTransforms, ALineEndDragScalesAlongTheLineAndTurnsItAsQtDoes)
{
    const POINT fixed{1000, 1000}, was{4000, 5000}, now{6000, 2000};
    tagTRANSFORMMATRIX2D m{};
    mtMakeLineScaleMatrix(&m, nullptr, &fixed, &was, &now);
    const double a1 = std::atan2(double(was.y - fixed.y), double(was.x - fixed.x)) * 180 / std::numbers::pi;
    const double a2 = std::atan2(double(now.y - fixed.y), double(now.x - fixed.x)) * 180 / std::numbers::pi;
    const double k = std::hypot(now.x - fixed.x, now.y - fixed.y) / std::hypot(was.x - fixed.x, was.y - fixed.y);
    QTransform q;
    q.translate(fixed.x, fixed.y).rotate(a2).scale(k, 1).rotate(-a1).translate(-fixed.x, -fixed.y);
    ExpectSameMapping(m, q);
    const POINT end = Map(m, was);
    EXPECT_NEAR(end.x, now.x, 1);
    EXPECT_NEAR(end.y, now.y, 1);
}

TEST(SelectTransforms, SkewAnglesOfTheSidesAndTheirShearAboutTheOppositeCorner)
{
    const LONG h = kBox.bottom - kBox.top;
    struct Case {
        int handle;
        POINT d; // the drag
        double angle;
        QTransform shear; // what the matrix must do
    };
    const auto about = [](LONG x, LONG y, double sh, double sv) {
        QTransform t;
        t.translate(x, y).shear(sh, sv).translate(-x, -y);
        return t;
    };
    const Case cases[] = {
        // The top side sideways by the box's height: 45 to the right, 135 to
        // the left, a shear of 1 or -1 about the bottom-left corner.
        {2, {h, 0}, 45, about(kBox.left, kBox.bottom, -1, 0)},
        {2, {-h, 0}, 135, about(kBox.left, kBox.bottom, 1, 0)},
        // A side dragged along itself: no shear.
        {2, {0, 700}, 90, QTransform()},
        {6, {0, -700}, 270, QTransform()},
        {4, {900, 0}, 0, QTransform()},
        {8, {-900, 0}, 180, QTransform()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        SCOPED_TRACE(c.angle);
        Probe tool;
        tool.Box(kBox);
        tool.SetGesture(SELGESTURE_SKEW, c.handle);
        tool.Points(POINT{3000, 3000}, POINT{3000 + c.d.x, 3000 + c.d.y});
        double angle = -1;
        const tagTRANSFORMMATRIX2D m = tool.Skew(0, &angle);
        EXPECT_NEAR(angle, c.angle, 1e-9);
        ExpectSameMapping(m, c.shear);
    }
    // The top side moved right: its corners move with the drag, the bottom
    // stays.
    Probe tool;
    tool.Box(kBox);
    tool.SetGesture(SELGESTURE_SKEW, 2);
    tool.Points(POINT{3000, 2000}, POINT{3600, 2000});
    double angle = 0;
    const tagTRANSFORMMATRIX2D m = tool.Skew(0, &angle);
    EXPECT_EQ(Map(m, POINT{kBox.left, kBox.top}).x, kBox.left + 600);
    EXPECT_EQ(Map(m, POINT{kBox.right, kBox.bottom}).x, kBox.right);
}

TEST(SelectTransforms, WithCtrlSkewsAndRotationsGoIn15DegreeSteps)
{
    Probe tool;
    tool.Box(kBox);
    tool.SetGesture(SELGESTURE_SKEW, 2);
    tool.Points(POINT{3000, 2000}, POINT{3000 + 1100, 2000}); // about 61 degrees
    double angle = 0;
    tool.Skew(TOOLKEY_CTRL, &angle);
    EXPECT_EQ(angle, 60);

    // Rotation about the box's centre from its top-right corner: a turn of
    // 37.5 degrees stays at 30, one of 38.5 goes up to 45.
    for (auto [turn, stepped] : {std::pair{37.5, 30.0}, std::pair{38.5, 45.0}, std::pair{-8.5, 345.0}}) {
        SCOPED_TRACE(turn);
        Probe rotate;
        rotate.Box(kBox);
        rotate.SetGesture(SELGESTURE_ROTATE_PRESSED, 3);
        const POINT centre{3000, 3000};
        const double base = GetAngleDegrees(centre, POINT{kBox.right, kBox.top});
        const double a = (base + turn) * std::numbers::pi / 180;
        const POINT at{centre.x + LONG(std::lround(1e6 * std::cos(a))),
                       centre.y - LONG(std::lround(1e6 * std::sin(a)))};
        rotate.Points(POINT{kBox.right, kBox.top}, at);
        rotate.Step(TOOLKEY_CTRL);
        EXPECT_EQ(rotate.Now(), SELGESTURE_ROTATE);
        EXPECT_EQ(rotate.RotationAngle(), stepped);
        rotate.Step(0);
        EXPECT_NEAR(rotate.RotationAngle(), turn, 1e-3);
    }
}

TEST(SelectTransforms, AProportionalCornerKeepsToTheDiagonalAndAFlatBoxScalesFreely)
{
    Probe tool;
    tool.Box(kBox);
    tool.SetGesture(SELGESTURE_SCALE_PRESSED, 5);
    tool.Points(POINT{5000, 4000}, POINT{7000, 4300});
    tool.Step(0);
    ASSERT_EQ(tool.Now(), SELGESTURE_SCALE);
    POINT h = tool.HandleAt();
    // On the line from the fixed corner (left, top) through (right, bottom).
    EXPECT_NEAR(double(h.x - kBox.left) / double(h.y - kBox.top), 2.0, 1e-3);
    EXPECT_GT(h.x, 5000);
    // With Ctrl the corner follows the pointer.
    tool.Step(TOOLKEY_CTRL);
    h = tool.HandleAt();
    EXPECT_EQ(h.x, 7000);
    EXPECT_EQ(h.y, 4300);

    Probe flat;
    flat.Box(RECT{1000, 2000, 5000, 2000});
    flat.SetGesture(SELGESTURE_SCALE_PRESSED, 5);
    flat.Points(POINT{5000, 2000}, POINT{6500, 2900});
    flat.Step(0);
    EXPECT_EQ(flat.HandleAt().x, 6500);
    EXPECT_EQ(flat.HandleAt().y, 2900);
}

TEST(SelectTransforms, AnEnvelopeCornerThatWouldMakeTheFrameConcaveStaysOnTheDiagonal)
{
    const POINT square[4] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}};
    Probe tool;
    tool.Box(RECT{0, 0, 10000, 10000});
    tool.Envelope(square, 2);
    tool.SetGesture(SELGESTURE_CORNER_PRESSED, 0);
    // Past the diagonal from corner 1 to corner 3, towards corner 0.
    tool.Points(POINT{10000, 10000}, POINT{2000, 3000});
    tool.Step(0);
    ASSERT_EQ(tool.Now(), SELGESTURE_CORNER);
    const POINT* w = tool.Work();
    EXPECT_TRUE(IsConvexQuad(w[0], w[1], w[2], w[3]) || (w[2].x + w[2].y == 10000));
    // On the line x + y = 10000 between the neighbours.
    EXPECT_NEAR(w[2].x + w[2].y, 10000, 2);
    // A corner moved outwards goes where it is dragged.
    tool.Current(POINT{12000, 11000});
    tool.Step(0);
    EXPECT_EQ(tool.Work()[2].x, 12000);
    EXPECT_EQ(tool.Work()[2].y, 11000);
}

} // namespace
