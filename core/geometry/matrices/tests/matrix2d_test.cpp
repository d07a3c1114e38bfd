/*
 * Checks the matrix builders, combination, inversion and the point, rectangle and megaline
 * transforms against QTransform and against points worked out by hand. ToQt and ExpectMatrixNear
 * compare coefficients, while Map sends one integer point through mtTransformPoint, so its results
 * include the rounding. The axis alignment check takes a mapper instead of a matrix, so
 * PointMapper presents a function as an IMorMapper and Through makes such a function from a
 * matrix. The tests share no state: each one builds its own matrices and releases the copies it is
 * given with Delete.
 */
#include <gtest/gtest.h>

#include <QTransform>
#include <cmath>
#include <functional>

#include "kmf/interfaces/mapper.h"
#include "kmf/internal/geometry/matrix2d.h"
#include "kmf/internal/geometry/mega_ppline.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both types use the row vector form x' = m11 x + m21 y + dx, so the coefficients carry over in
// the same order without a transpose.
QTransform ToQt(const tagTRANSFORMMATRIX2D& m)
{
    return QTransform(m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy);
}

// The tolerance is absolute and applies to the offsets too, which is enough for the small offsets
// used here.
void ExpectMatrixNear(const tagTRANSFORMMATRIX2D& m, const QTransform& q, double eps = 1e-9)
{
    EXPECT_NEAR(m.eM11, q.m11(), eps);
    EXPECT_NEAR(m.eM12, q.m12(), eps);
    EXPECT_NEAR(m.eM21, q.m21(), eps);
    EXPECT_NEAR(m.eM22, q.m22(), eps);
    EXPECT_NEAR(m.eDx, q.dx(), eps);
    EXPECT_NEAR(m.eDy, q.dy(), eps);
}

POINT Map(const tagTRANSFORMMATRIX2D& m, POINT p)
{
    POINT out;
    EXPECT_EQ(mtTransformPoint(&p, &out, 1, &m), S_OK);
    return out;
}

TEST(Matrix2D, RotationBy90Degrees)
{
    tagTRANSFORMMATRIX2D m, inv;
    mtMakeRotationMatrix(&m, &inv, 0, 0, 90);
    const POINT a = Map(m, {100, 0});
    // A positive angle takes +x to -y, which is counterclockwise when y grows downwards.
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, -100); // exact result kept: rounding to nearest
    const POINT back = Map(inv, a);
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 0);
    mtMakeRotationMatrix(&m, nullptr, 100, 100, 90);
    // About the centre (100, 100) the offset (100, 0) turns into (0, -100), which puts the point
    // at (100, 0).
    const POINT b = Map(m, {200, 100});
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.y, 0);
}

TEST(Matrix2D, BuildersAgreeWithQt)
{
    tagTRANSFORMMATRIX2D m, inv;
    // Rotation about (10, 20) by 30 degrees: the builders negate the angle.
    mtMakeRotationMatrix(&m, &inv, 10, 20, 30);
    // QTransform puts each new operation before the existing ones, so the chain reads backwards:
    // the centre goes to the origin, the turn is made, and the centre goes back.
    ExpectMatrixNear(m, QTransform().translate(10, 20).rotate(-30).translate(-10, -20));
    ExpectMatrixNear(inv, QTransform().translate(10, 20).rotate(30).translate(-10, -20));
    mtMakeRotationMatrixRad(&m, nullptr, -7, 3, kPi / 5);
    ExpectMatrixNear(m, QTransform().translate(-7, 3).rotateRadians(-kPi / 5).translate(7, -3));
    mtMakeScaleMatrix(&m, &inv, 50, -40, 2.5, 0.5);
    // The fixed point has a negative y to catch a sign slip in the offset, which is c - s * c per
    // axis: 50 - 2.5 * 50 = -75 for x.
    ExpectMatrixNear(m, QTransform().translate(50, -40).scale(2.5, 0.5).translate(-50, 40));
    ExpectMatrixNear(inv, ToQt(m).inverted());
    mtMakeOffsetMatrix(&m, &inv, 13, -8);
    ExpectMatrixNear(m, QTransform::fromTranslate(13, -8));
    ExpectMatrixNear(inv, QTransform::fromTranslate(-13, 8));
    // Skew: x' = x - a (y - cy), y' = y - b (x - cx).
    mtMakeSkewMatrix(&m, nullptr, 0.25, 0.5, 4, 6);
    // Qt's shear adds sh * y to x and sv * x to y, hence the negated factors.
    ExpectMatrixNear(m, QTransform().translate(4, 6).shear(-0.25, -0.5).translate(-4, -6));
}

TEST(Matrix2D, CombinationOrder)
{
    tagTRANSFORMMATRIX2D off, sc, ab, ba;
    mtMakeOffsetMatrix(&off, nullptr, 10, 0);
    mtMakeScaleMatrix(&sc, nullptr, 0, 0, 2, 2);
    // The second argument is applied first and the third after it: (0 + 10) * 2 = 20. With the
    // operands exchanged below, 0 * 2 + 10 = 10.
    mtCombineTransformMatrix2D(&ab, &off, &sc);
    mtCombineTransformMatrix2D(&ba, &sc, &off);
    EXPECT_EQ(Map(ab, {0, 0}).x, 20);
    EXPECT_EQ(Map(ba, {0, 0}).x, 10);
    // Qt's product also applies its left operand first, so the operand order is the same on both
    // sides.
    ExpectMatrixNear(ab, ToQt(off) * ToQt(sc));
    ExpectMatrixNear(ba, ToQt(sc) * ToQt(off));

    tagTRANSFORMMATRIX2D r, s;
    mtMakeRotationMatrix(&r, nullptr, 3, 4, 17);
    mtMakeSkewMatrix(&s, nullptr, 0.1, -0.3, 1, 2);
    // The expected product has to be taken before the call, because the call overwrites r.
    const QTransform want = ToQt(r) * ToQt(s);
    mtCombineTransformMatrix2D(&r, &r, &s); // out may be an operand
    ExpectMatrixNear(r, want);
}

TEST(Matrix2D, Inversion)
{
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse.
    tagTRANSFORMMATRIX2D sing = {1, 2, 2, 4, 5, 6};
    // The nines show whether a refused inversion writes to its output; it has to return 0 and
    // leave them alone.
    tagTRANSFORMMATRIX2D out = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(mtInvertMatrix(&out, &sing), 0);
    EXPECT_EQ(out.eM11, 9);
    EXPECT_EQ(out.eDy, 9);
    bool invertible = true;
    // Qt answers a singular matrix with identity and a cleared flag, so the two libraries agree on
    // the refusal but not on the output.
    const QTransform qi = ToQt(sing).inverted(&invertible);
    EXPECT_TRUE(qi.isIdentity());
    EXPECT_FALSE(invertible);

    // The determinant is 1.5 * 2 + 0.25 * 0.75 = 3.1875, and no coefficient is zero, so a swapped
    // or wrongly signed term shows up.
    tagTRANSFORMMATRIX2D m = {1.5, -0.25, 0.75, 2, 30, -12};
    ASSERT_EQ(mtInvertMatrix(&out, &m), 1);
    ExpectMatrixNear(out, ToQt(m).inverted());
    ASSERT_EQ(mtInvertMatrix(&m, &m), 1); // in place
    ExpectMatrixNear(m, ToQt(out));
}

TEST(Matrix2D, MirrorLineScaleRectAndZoom)
{
    tagTRANSFORMMATRIX2D m, inv;
    // The mirror line is given by two points. Along the x axis the reflection negates y, and along
    // the y axis, in the next case, it negates x.
    mtMakeMirrorMatrix(&m, nullptr, 0, 0, 10, 0);
    ExpectMatrixNear(m, QTransform(1, 0, 0, -1, 0, 0), 1e-12);
    mtMakeMirrorMatrix(&m, nullptr, 0, 0, 0, 10);
    ExpectMatrixNear(m, QTransform(-1, 0, 0, 1, 0, 0), 1e-12);
    mtMakeMirrorMatrix(&m, nullptr, 5, 5, 15, 15); // across the diagonal through (5, 5)
    // The offset from (5, 5) is (10, 0); the diagonal swaps its parts to (0, 10), which gives (5,
    // 15).
    const POINT mp = Map(m, {15, 5});
    EXPECT_EQ(mp.x, 5);
    EXPECT_EQ(mp.y, 15);

    POINT o{0, 0}, p1{100, 0}, p2{0, 200};
    // The line from o to p1 is turned and stretched onto the line from o to p2. The stretch of 2
    // acts along the line only: p1 ends 200 away from o, while (0, 100), which lies across it, is
    // turned to (-100, 0) and keeps its distance.
    mtMakeLineScaleMatrix(&m, nullptr, &o, &p1, &p2);
    EXPECT_EQ(Map(m, p1).x, 0);
    EXPECT_EQ(Map(m, p1).y, 200);
    EXPECT_EQ(Map(m, {0, 100}).x, -100);
    EXPECT_EQ(Map(m, {0, 100}).y, 0);

    POINT a{10, 10}, b{10, 110};
    // The first point stays fixed and the line of length 100 is stretched to 300, so b moves to y
    // = 10 + 300 = 310.
    mtMakeLineLengthMatrix(&m, nullptr, &a, &b, 300);
    EXPECT_EQ(Map(m, b).y, 310);
    EXPECT_EQ(Map(m, b).x, 10);
    EXPECT_EQ(Map(m, {20, 10}).x, 20); // across the direction nothing changes

    RECT src{0, 0, 100, 100}, dst{200, 200, 400, 400};
    // The factor is the ratio of the sides, 200 / 100 = 2, and the offset is 200 - 2 * 0 = 200.
    mtMakeRectTrnMatrix(&m, &inv, &src, &dst);
    EXPECT_DOUBLE_EQ(m.eM11, 2);
    EXPECT_DOUBLE_EQ(m.eM22, 2);
    EXPECT_DOUBLE_EQ(m.eDx, 200);
    EXPECT_DOUBLE_EQ(m.eDy, 200);
    EXPECT_EQ(Map(inv, {200, 200}).x, 0);
    EXPECT_EQ(Map(inv, {200, 200}).y, 0);
    // A source of zero width offers no ratio to divide by; the expected horizontal factor is then
    // 1.
    RECT flat{5, 0, 5, 100};
    mtMakeRectTrnMatrix(&m, nullptr, &flat, &dst);
    EXPECT_DOUBLE_EQ(m.eM11, 1);

    // A zoom of 0 has no reciprocal, so the inverse is expected to keep a scale of 1 instead of an
    // infinite one.
    mtMakeZoomMatrix(&m, &inv, 0, 10, 20, 3, 4);
    EXPECT_DOUBLE_EQ(inv.eM11, 1);
    EXPECT_DOUBLE_EQ(inv.eM22, 1);
    // The first point is the image and the second the source: (3, 4) lands on (10, 20) whatever
    // the zoom, and the inverse leads back.
    mtMakeZoomMatrix(&m, &inv, 4, 10, 20, 3, 4);
    EXPECT_EQ(Map(m, {3, 4}).x, 10);
    EXPECT_EQ(Map(m, {3, 4}).y, 20);
    EXPECT_EQ(Map(inv, {10, 20}).x, 3);
}

TEST(Matrix2D, AnglesAndDegeneracy)
{
    EXPECT_DOUBLE_EQ(mtGetAngleRad(0, 0, 10, 0), 0);
    // Angles run counterclockwise with y growing downwards and are brought into 0 to 2 pi, so a
    // direction down and to the right is 2 pi - pi / 4 = 7 pi / 4.
    EXPECT_DOUBLE_EQ(mtGetAngleRad(0, 0, 10, 10), 7 * kPi / 4);
    EXPECT_DOUBLE_EQ(mtGetAngleRad(0, 0, 0, 10), 3 * kPi / 2);
    EXPECT_DOUBLE_EQ(mtGetAngleRad(10, 0, 0, 0), kPi);
    // Two equal points have no direction, and the answer is then 0.
    EXPECT_DOUBLE_EQ(mtGetAngleRad(4, 4, 4, 4), 0);

    tagTRANSFORMMATRIX2D id;
    mtMakeIdentityMatrix(&id);
    EXPECT_EQ(mtIsMatrixDegenerate(&id), 0);
    tagTRANSFORMMATRIX2D thin = id;
    // The determinant is 0.001, not zero: a matrix that nearly flattens one axis already counts as
    // degenerate, although it could be inverted.
    thin.eM22 = 0.001;
    EXPECT_EQ(mtIsMatrixDegenerate(&thin), 1);
    tagTRANSFORMMATRIX2D point = {0, 0, 0, 0, 5, 5};
    EXPECT_EQ(mtIsMatrixDegenerate(&point), 1);
}

// A mapper of points only, through any function; null maps nothing and fails.
class PointMapper final : public IMorMapper {
public:
    // The function is kept by value, and an empty one is allowed: it makes MapPoints fail, which
    // is how the failing mapper case is built.
    explicit PointMapper(std::function<POINT(POINT)> map) : m_map(std::move(map)) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the mapper lives on the test's stack; Release must not delete
    // it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Clone(IMorMapper**, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP MapPoints(const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D* pre,
                           const tagTRANSFORMMATRIX2D* post, DWORD flags) override
    {
        // Matrices or flags are refused rather than ignored, so a caller that relied on them would
        // get a failure and not a wrong mapping.
        if (!m_map || pre || post || flags) return E_FAIL;
        for (int i = 0; i < count; ++i) dst[i] = m_map(src[i]);
        return S_OK;
    }
    STDMETHODIMP MapPointsF(const POINT*, tagFPOINT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                            DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRects(const RECT*, RECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                          DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRectsF(const RECT*, tagFRECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                           DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegaline(const tagMEGAPPLINE*, tagMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                             const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegalineInPlace(tagMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                    DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutline(const tagMEGAPPLINE*, tagFMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                            const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutlineInPlace(tagFMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                   DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FreeMegaline(tagMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP FreeOutline(tagFMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP MapLengths(const LONG*, LONG*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapLengthsF(const LONG*, float*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SnapToStep(const POINT*, POINT*, POINT*, BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetOrigin(POINT*) override { return E_NOTIMPL; }
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*,
                             float) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SaveRestoreState(BOOL) override { return E_NOTIMPL; }

private:
    std::function<POINT(POINT)> m_map;
};

std::function<POINT(POINT)> Through(const tagTRANSFORMMATRIX2D& m)
{
    // The matrix is captured by value, so the returned function does not depend on the lifetime of
    // m.
    return [m](POINT p) { return Map(m, p); };
}

TEST(Matrix2D, AMappingIsAxisAlignedWhenTheSquaresEdgesStayLevelAndUpright)
{
    tagTRANSFORMMATRIX2D id, zoom, mirror, turn30, turn90, skew;
    mtMakeIdentityMatrix(&id);
    // A small zoom with an offset makes the mapped square small and moves it off the origin, which
    // has to make no difference to the answer.
    mtMakeZoomMatrix(&zoom, nullptr, 0.01, 40, -7, 3, 5);
    mtMakeScaleMatrix(&mirror, nullptr, 100, 0, -1, 2);
    mtMakeRotationMatrix(&turn30, nullptr, 0, 0, 30);
    mtMakeRotationMatrix(&turn90, nullptr, 0, 0, 90);
    mtMakeSkewMatrix(&skew, nullptr, 0.2, 0, 0, 0);
    // Three corners that stay level and upright do not make it: the fourth
    // (25400, 25400) is mapped too.
    auto bentCorner = [&](POINT p) {
        // The lambda holds zoom by reference, which is fine while the cases are used inside this
        // test.
        POINT q = Map(zoom, p);
        // One unit is enough to make an edge that ends in this corner lean.
        if (p.x == 25400 && p.y == 25400) ++q.x;
        return q;
    };
    // A quarter turn leaves the edges parallel to the axes but makes level ones upright and
    // upright ones level, so it is expected to answer 0. A mirror keeps each edge level or upright
    // and answers 1.
    const struct {
        const char* name;
        std::function<POINT(POINT)> map;
        int aligned;
    } cases[] = {
        {"identity", Through(id), 1},
        {"zoom and offset", Through(zoom), 1},
        {"mirror and stretch", Through(mirror), 1},
        {"turn by 30 degrees", Through(turn30), 0},
        {"turn by 90 degrees", Through(turn90), 0},
        {"skew", Through(skew), 0},
        {"fourth corner off", bentCorner, 0},
        {"failing mapper", nullptr, 0},
    };
    for (const auto& c : cases) {
        PointMapper mapper(c.map);
        // The case name goes into the failure message, since all cases share this one line.
        EXPECT_EQ(mtIsMappingAxisAligned(&mapper), c.aligned) << c.name;
    }
    EXPECT_EQ(mtIsMappingAxisAligned(nullptr), 0);
}

TEST(Matrix2D, IdentityKeepsNegativePointsAndHalvesRoundAway)
{
    tagTRANSFORMMATRIX2D id, half;
    mtMakeIdentityMatrix(&id);
    // Negative values reveal rounding by adding a half and truncating, which would turn -100 into
    // -99.
    POINT pts[3] = {{-100, -3}, {-1, 0}, {7, -250000}};
    ASSERT_EQ(mtTransformPointInplace(pts, 3, &id), S_OK);
    EXPECT_EQ(pts[0].x, -100);
    EXPECT_EQ(pts[0].y, -3);
    EXPECT_EQ(pts[1].x, -1);
    EXPECT_EQ(pts[2].y, -250000);
    mtMakeScaleMatrix(&half, nullptr, 0, 0, 0.5, 0.5);
    // -5 * 0.5 = -2.5 becomes -3 and 2.5 becomes 3, so halves move away from zero on both sides.
    EXPECT_EQ(Map(half, {-5, 5}).x, -3);
    EXPECT_EQ(Map(half, {-5, 5}).y, 3);
}

TEST(Matrix2D, TransformFunctionsRefuseNullMatrix)
{
    POINT p[1] = {{1, 2}};
    RECT r[1] = {{1, 2, 3, 4}};
    tagFPOINT fp[1];
    tagFRECT fr[1];
    POINT pts[2] = {{0, 0}, {1, 1}};
    INT types[2] = {1, 100};
    tagMEGAPLINE line{pts, types, 2, 0};
    tagMEGAPPLINE mppl{&line, 1};
    // It starts non-null so that the check below can see the refused call set it to null.
    tagMEGAPPLINE* out = &mppl;
    tagFMEGAPPLINE* fout = nullptr;
    EXPECT_EQ(mtTransformPoint(p, p, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformPointInplace(p, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformPointToFPoint(p, fp, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformRect(r, r, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformRectInplace(r, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformRectToFRect(r, fr, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformMegalineInplace(&mppl, nullptr), E_INVALIDARG);
    EXPECT_EQ(mtTransformMegaline(&mppl, &out, nullptr), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mtTransformMegalineToFMegaline(&mppl, &fout, nullptr), E_INVALIDARG);
    // The refused calls were given the source as output or worked in place, so unchanged values
    // show that nothing was written.
    EXPECT_EQ(p[0].x, 1);
    EXPECT_EQ(r[0].right, 3);
    EXPECT_EQ(pts[1].x, 1);
}

TEST(Matrix2D, TransformedCopies)
{
    POINT pts[3] = {{0, 0}, {10, 0}, {10, 10}};
    INT types[3] = {1, 1, 100};
    tagMEGAPLINE line{pts, types, 3, 1};
    tagMEGAPPLINE mppl{&line, 1};
    tagTRANSFORMMATRIX2D m;
    // Different factors with one negative sign tell the axes apart: (10, 10) becomes (15, -20).
    mtMakeScaleMatrix(&m, nullptr, 0, 0, 1.5, -2);
    tagMEGAPPLINE* out = nullptr;
    ASSERT_EQ(mtTransformMegaline(&mppl, &out, &m), S_OK);
    ASSERT_EQ(out->nLines, 1);
    EXPECT_EQ(out->lpLines[0].bClosed, 1);
    EXPECT_EQ(out->lpLines[0].lpPoints[2].x, 15);
    EXPECT_EQ(out->lpLines[0].lpPoints[2].y, -20);
    EXPECT_EQ(out->lpLines[0].lpTypes[2], 100);
    EXPECT_EQ(pts[2].x, 10); // the source is untouched
    // The transformed copy belongs to the caller.
    Delete(out);
    tagFMEGAPPLINE* f = nullptr;
    ASSERT_EQ(mtTransformMegalineToFMegaline(&mppl, &f, &m), S_OK);
    EXPECT_FLOAT_EQ(f->lpLines[0].lpPoints[1].x, 15.0f);
    ASSERT_EQ(mtTransformFMegalineInplace(f, &m), S_OK);
    // The second pass works on the copy already scaled, 10 * 1.5 * 1.5 = 22.5, and the float form
    // keeps the half that integer points would round.
    EXPECT_FLOAT_EQ(f->lpLines[0].lpPoints[1].x, 22.5f);
    Delete(f);
    RECT r{1, 1, 3, 5};
    tagFRECT fr;
    mtTransformRectToFRect(&r, &fr, 1, &m);
    // The edges are mapped one by one and not sorted afterwards: bottom 5 becomes -10, although
    // top 1 becomes -2.
    EXPECT_FLOAT_EQ(fr.bottom, -10.0f);
}

} // namespace
