// Two-dimensional matrices: builders, combination, inversion and transforms.
#include "kmf/internal/geometry/matrix2d.h"
#include "kmf/internal/geometry/mega_ppline.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/line_geometry.h"
#include "kmf/interfaces/mapper.h"

using kmf::geom::RoundL;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Turns about (cx, cy); the offsets are chosen so that this point maps to itself. The inverse is
// the turn by -t, so it is written out directly without a division. Either output may be null.
void SetRotation(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy, double t)
{
    const double c = std::cos(t), s = std::sin(t);
    if (m) *m = {c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c};
    if (inv) *inv = {c, -s, s, c, cx - cx * c - cy * s, cy - cy * c + cx * s};
}

// Points are row vectors, so the product applies a first and b second. An offset of 10 followed by
// a scale of 2 gives eDx = 10 * 2 = 20; the other order gives 10.
tagTRANSFORMMATRIX2D Product(const tagTRANSFORMMATRIX2D& a, const tagTRANSFORMMATRIX2D& b)
{
    return {a.eM11 * b.eM11 + a.eM12 * b.eM21,       a.eM11 * b.eM12 + a.eM12 * b.eM22,
            a.eM21 * b.eM11 + a.eM22 * b.eM21,       a.eM21 * b.eM12 + a.eM22 * b.eM22,
            a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}

tagTRANSFORMMATRIX2D RotationRad(int cx, int cy, double radians)
{
    tagTRANSFORMMATRIX2D r;
    mtMakeRotationMatrixRad(&r, nullptr, cx, cy, radians);
    return r;
}

tagTRANSFORMMATRIX2D Scale(int cx, int cy, double sx, double sy)
{
    tagTRANSFORMMATRIX2D r;
    mtMakeScaleMatrix(&r, nullptr, cx, cy, sx, sy);
    return r;
}

// Extended precision, then rounded.
POINT Apply(const POINT& p, const tagTRANSFORMMATRIX2D& m)
{
    // Both coordinates are read before the result is built, which lets callers store it over the
    // source point.
    const long double x = p.x, y = p.y;
    return POINT{RoundL(x * m.eM11 + y * m.eM21 + m.eDx), RoundL(x * m.eM12 + y * m.eM22 + m.eDy)};
}

// The result is narrowed to float at the end, so beyond 2^24 neighbouring whole units can no
// longer be told apart.
tagFPOINT ApplyF(double x, double y, const tagTRANSFORMMATRIX2D& m)
{
    const long double lx = x, ly = y;
    return tagFPOINT{static_cast<float>(lx * m.eM11 + ly * m.eM21 + m.eDx),
                     static_cast<float>(lx * m.eM12 + ly * m.eM22 + m.eDy)};
}

double Dist(const POINT& a, const POINT& b)
{
    // Widening before the subtraction keeps differences of far-apart coordinates from overflowing
    // int.
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

} // namespace

void mtMakeIdentityMatrix(tagTRANSFORMMATRIX2D* m)
{
    if (m) *m = {1, 0, 0, 1, 0, 0};
}

void mtMakeOffsetMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int dx, int dy)
{
    if (m) *m = {1, 0, 0, 1, static_cast<double>(dx), static_cast<double>(dy)};
    // The cast comes before the minus sign, as negating the smallest int would overflow.
    if (inv) *inv = {1, 0, 0, 1, -static_cast<double>(dx), -static_cast<double>(dy)};
}

void mtMakeRotationMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy, double degrees)
{
    // The sign is flipped because SetRotation turns clockwise on screen for positive t when y
    // grows downwards; callers thus get counter-clockwise turns, matching the angles of
    // mtGetAngleRad. The factor is pi / 180.
    SetRotation(m, inv, cx, cy, -degrees * 0.017453292519943295);
}

void mtMakeRotationMatrixRad(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy, double radians)
{
    SetRotation(m, inv, cx, cy, -radians);
}

void mtMakeScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, int cx, int cy, double sx, double sy)
{
    // The offset keeps (cx, cy) in place: with cx = 10 and sx = 2 it is -10, so 10 stays 10 and 15
    // becomes 20.
    if (m) *m = {sx, 0, 0, sy, cx - cx * sx, cy - cy * sy};
    if (inv) {
        // Asking for the inverse requires both factors to be non-zero.
        const double ix = 1.0 / sx, iy = 1.0 / sy;
        *inv = {ix, 0, 0, iy, cx - cx * ix, cy - cy * iy};
    }
}

void mtMakeSkewMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D*, double a, double b, int cx, int cy)
{
    // This is x' = x - a * (y - cy) and y' = y - b * (x - cx); a and b are plain factors, not
    // angles. The inverse argument is not written.
    if (m) *m = {1, -b, -a, 1, a * cy, b * cx};
}

void mtMakeZoomMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, double s, int tx, int ty, int sx, int sy)
{
    // Source point (sx, sy) lands on (tx, ty), and everything else scales by s around it.
    if (m) *m = {s, 0, 0, s, tx - sx * s, ty - sy * s};
    if (inv) {
        // A zero factor has no inverse; 1 keeps the numbers finite, but the result does not undo
        // m.
        const double r = s == 0 ? 1.0 : 1.0 / s;
        *inv = {r, 0, 0, r, sx - tx * r, sy - ty * r};
    }
}

void mtMakeRectTrnMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* inv, const RECT* src, const RECT* dst)
{
    if (!src || !dst) return;
    // Extents are absolute, so the factors are never negative and no mirroring arises. Left and
    // top map onto left and top; right and bottom follow only if both rectangles run the same way.
    const double sw = std::fabs(static_cast<double>(src->right) - src->left);
    const double tw = std::fabs(static_cast<double>(dst->right) - dst->left);
    const double sh = std::fabs(static_cast<double>(src->bottom) - src->top);
    const double th = std::fabs(static_cast<double>(dst->bottom) - dst->top);
    // An empty extent on either side falls back to factor 1, which also keeps 1 / kx below finite.
    const double kx = (sw == 0 || tw == 0) ? 1.0 : tw / sw;
    const double ky = (sh == 0 || th == 0) ? 1.0 : th / sh;
    // For a source of 10..20 and a target of 100..150, kx is 5 and the offset 50, so 10 goes to
    // 100 and 20 to 150.
    if (m) *m = {kx, 0, 0, ky, dst->left - src->left * kx, dst->top - src->top * ky};
    if (inv) *inv = {1 / kx, 0, 0, 1 / ky, src->left - dst->left / kx, src->top - dst->top / ky};
}

void mtMakeMirrorMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D*, int x1, int y1, int x2, int y2)
{
    if (!m) return;
    // Turning by this angle makes the line vertical, so negating x mirrors across it before the
    // turn back. Equal points count as angle 0, which mirrors across the horizontal through them.
    const double a = kPi / 2 - mtGetAngleRad(x1, y1, x2, y2);
    *m = Product(Product(RotationRad(x1, y1, a), Scale(x1, y1, -1, 1)), RotationRad(x1, y1, -a));
}

void mtMakeLineScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D*, const POINT* o, const POINT* p1,
                           const POINT* p2)
{
    if (!m || !o || !p1 || !p2) return;
    // Carries p1 onto p2 with o fixed: o-p1 is turned onto the x axis, stretched by d2 / d1, then
    // turned to the direction of o-p2. Distances across the line keep their size. p1 must differ
    // from o, as d1 is a divisor.
    const double d1 = Dist(*o, *p1), d2 = Dist(*o, *p2);
    const double a1 = mrGetAngleRad(*o, *p1), a2 = mrGetAngleRad(*o, *p2);
    *m = Product(Product(RotationRad(o->x, o->y, -a1), Scale(o->x, o->y, d2 / d1, 1)), RotationRad(o->x, o->y, a2));
}

void mtMakeDirectionScaleMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D*, const POINT* p1, const POINT* p2,
                                float k)
{
    if (!m || !p1 || !p2) return;
    // Turning by -a and back by a confines the factor k to the direction p1-p2; p1 stays fixed.
    const double a = mrGetAngleRad(*p1, *p2);
    *m = Product(Product(RotationRad(p1->x, p1->y, -a), Scale(p1->x, p1->y, k, 1)), RotationRad(p1->x, p1->y, a));
}

void mtMakeLineLengthMatrix(tagTRANSFORMMATRIX2D* m, tagTRANSFORMMATRIX2D* ignored, const POINT* p1, const POINT* p2,
                            int length)
{
    if (!m || !p1 || !p2) return;
    // For points 50 apart and a length of 100 the factor is 2, moving p2 to 100 units from p1. The
    // points must differ.
    mtMakeDirectionScaleMatrix(m, ignored, p1, p2, static_cast<float>(length / Dist(*p1, *p2)));
}

// Applies a first, then b, so the order of arguments matters. With a null argument out stays
// untouched.
void mtCombineTransformMatrix2D(tagTRANSFORMMATRIX2D* out, const tagTRANSFORMMATRIX2D* a, const tagTRANSFORMMATRIX2D* b)
{
    if (!out || !a || !b) return;
    *out = Product(*a, *b); // through a temporary, so out may alias a or b
}

int mtInvertMatrix(tagTRANSFORMMATRIX2D* out, const tagTRANSFORMMATRIX2D* m)
{
    if (!out || !m) return 0;
    const double det = m->eM11 * m->eM22 - m->eM12 * m->eM21;
    // Only an exact zero is refused, and out then keeps its old content; callers must look at the
    // return value. Use mtIsMatrixDegenerate to detect nearly flat matrices.
    if (det == 0) return 0;
    // The offset is the old one sent through the inverted 2x2 part and negated. Building it in a
    // local lets out and m be the same matrix.
    const tagTRANSFORMMATRIX2D r = {m->eM22 / det,
                                    -m->eM12 / det,
                                    -m->eM21 / det,
                                    m->eM11 / det,
                                    (m->eM21 * m->eDy - m->eM22 * m->eDx) / det,
                                    (m->eM12 * m->eDx - m->eM11 * m->eDy) / det};
    *out = r;
    return 1;
}

double mtGetAngleRad(int x1, int y1, int x2, int y2)
{
    if (x1 == x2 && y1 == y2) return 0;
    double a = std::atan2(static_cast<double>(x1) - x2, static_cast<double>(y1) - y2) + kPi / 2;
    // Only when the second point lies right of and below the first is the sum negative; for (0, 0)
    // to (10, 10) it is -pi/4, and a full turn makes it 7 pi/4.
    if (x1 < x2 && y1 < y2) a += 2 * kPi;
    return a;
}

int mtIsMatrixDegenerate(const tagTRANSFORMMATRIX2D* m)
{
    if (!m) return 0;
    POINT c[4] = {{0, 0}, {25400, 0}, {25400, 25400}, {0, 25400}};
    mtTransformPointInplace(c, 4, m);
    // A diagonal as long as two adjacent sides together means the corners lie on one line; an
    // undistorted square gives about 0.71.
    const double sides = Dist(c[0], c[1]) + Dist(c[1], c[2]);
    if (sides == 0) return 1; // the square collapsed onto a point
    // Both diagonals are needed: x + y collapses the square so that the first reaches the sum, x -
    // y so that the second does. Very unequal scales, such as 100 to 1, also exceed 0.99.
    return (Dist(c[0], c[2]) / sides > 0.99 || Dist(c[1], c[3]) / sides > 0.99) ? 1 : 0;
}

int mtIsMappingAxisAligned(IMorMapper* mapper)
{
    if (!mapper) return 0;
    POINT c[4] = {{0, 0}, {25400, 0}, {25400, 25400}, {0, 25400}};
    if (FAILED(mapper->MapPoints(c, c, 4, nullptr, nullptr, 0))) return 0;
    // The comparison is exact and expects the original axes to keep their roles, so mirroring
    // passes but a quarter turn does not. A failed mapping was already answered with 0.
    return (c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[0].x == c[3].x) ? 1 : 0;
}

// src and dst may be the same array, which the in-place variant relies on. Null pointers are
// refused even for a count of 0.
HRESULT mtTransformPoint(const POINT* src, POINT* dst, UINT count, const tagTRANSFORMMATRIX2D* m)
{
    if (!src || !dst || !m) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) dst[i] = Apply(src[i], *m);
    return S_OK;
}

HRESULT mtTransformPointInplace(POINT* pts, UINT count, const tagTRANSFORMMATRIX2D* m)
{
    return mtTransformPoint(pts, pts, count, m);
}

HRESULT mtTransformPointToFPoint(const POINT* src, tagFPOINT* dst, UINT count, const tagTRANSFORMMATRIX2D* m)
{
    if (!src || !dst || !m) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) dst[i] = ApplyF(src[i].x, src[i].y, *m);
    return S_OK;
}

HRESULT mtTransformRect(const RECT* src, RECT* dst, UINT count, const tagTRANSFORMMATRIX2D* m)
{
    if (!src || !dst || !m) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) {
        // Only two opposite corners are mapped and they are not reordered: a mirror can leave left
        // greater than right, and after a rotation the result is not the bounding box.
        const POINT a = Apply(POINT{src[i].left, src[i].top}, *m);
        const POINT b = Apply(POINT{src[i].right, src[i].bottom}, *m);
        dst[i] = RECT{a.x, a.y, b.x, b.y};
    }
    return S_OK;
}

HRESULT mtTransformRectInplace(RECT* rects, UINT count, const tagTRANSFORMMATRIX2D* m)
{
    return mtTransformRect(rects, rects, count, m);
}

HRESULT mtTransformRectToFRect(const RECT* src, tagFRECT* dst, UINT count, const tagTRANSFORMMATRIX2D* m)
{
    if (!src || !dst || !m) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) {
        const tagFPOINT a = ApplyF(src[i].left, src[i].top, *m);
        const tagFPOINT b = ApplyF(src[i].right, src[i].bottom, *m);
        dst[i] = tagFRECT{a.x, a.y, b.x, b.y};
    }
    return S_OK;
}

HRESULT mtTransformMegalineInplace(tagMEGAPPLINE* mppl, const tagTRANSFORMMATRIX2D* m)
{
    if (!mppl || !m) return E_INVALIDARG;
    for (int i = 0; i < mppl->nLines; ++i) {
        tagMEGAPLINE& l = mppl->lpLines[i];
        // The sign test must precede the cast, since a negative count would become a huge unsigned
        // one.
        if (l.lpPoints && l.nPoints > 0) mtTransformPointInplace(l.lpPoints, static_cast<UINT>(l.nPoints), m);
    }
    return S_OK;
}

namespace {

// A new record of the source's shape; point conversion by the caller.
template <class OutMppl, class Convert>
HRESULT TransformCopy(const tagMEGAPPLINE* src, OutMppl** out, const tagTRANSFORMMATRIX2D* m, Convert convert)
{
    using LineT = std::remove_pointer_t<decltype((*out)->lpLines)>;
    using PointT = std::remove_pointer_t<decltype(LineT::lpPoints)>;
    // out is checked alone and cleared before the other arguments, so every later failure leaves
    // the caller with null.
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!src || !m) return E_INVALIDARG;
    OutMppl* r = new (std::nothrow) OutMppl{nullptr, 0};
    if (!r) return E_OUTOFMEMORY;
    if (src->nLines > 0) {
        // The trailing parentheses zero the new lines, so those not yet filled hold null pointers
        // and zero counts.
        r->lpLines = new (std::nothrow) LineT[static_cast<size_t>(src->nLines)]();
        if (!r->lpLines) {
            delete r;
            return E_OUTOFMEMORY;
        }
    }
    for (int i = 0; i < src->nLines; ++i) {
        const tagMEGAPLINE& s = src->lpLines[i];
        LineT& d = r->lpLines[i];
        // The count grows before this line's arrays are allocated, so a clean-up by Delete reaches
        // a line of which only one array was obtained.
        r->nLines = i + 1;
        d.bClosed = s.bClosed;
        // An empty line keeps its closed flag but gets no arrays.
        if (s.nPoints <= 0) continue;
        d.lpPoints = new (std::nothrow) PointT[static_cast<size_t>(s.nPoints)];
        d.lpTypes = new (std::nothrow) INT[static_cast<size_t>(s.nPoints)];
        if (!d.lpPoints || !d.lpTypes) {
            Delete(r); // frees what was made so far
            return E_OUTOFMEMORY;
        }
        d.nPoints = s.nPoints;
        for (int k = 0; k < s.nPoints; ++k) {
            d.lpPoints[k] = convert(s.lpPoints[k], *m);
            d.lpTypes[k] = s.lpTypes[k];
        }
    }
    *out = r;
    return S_OK;
}

} // namespace

// The source is left unchanged, and on success the caller owns a separate copy with its own points
// and types.
HRESULT mtTransformMegaline(const tagMEGAPPLINE* src, tagMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* m)
{
    return TransformCopy(src, out, m, [](const POINT& p, const tagTRANSFORMMATRIX2D& mm) { return Apply(p, mm); });
}

HRESULT mtTransformMegalineToFMegaline(const tagMEGAPPLINE* src, tagFMEGAPPLINE** out, const tagTRANSFORMMATRIX2D* m)
{
    return TransformCopy(src, out, m,
                         [](const POINT& p, const tagTRANSFORMMATRIX2D& mm) { return ApplyF(p.x, p.y, mm); });
}

HRESULT mtTransformFMegalineInplace(tagFMEGAPPLINE* mppl, const tagTRANSFORMMATRIX2D* m)
{
    if (!mppl || !m) return E_INVALIDARG;
    for (int i = 0; i < mppl->nLines; ++i) {
        tagFMEGAPLINE& l = mppl->lpLines[i];
        // Points stay in float, so repeated transforms accumulate float error but are not rounded
        // to whole units.
        for (int k = 0; k < l.nPoints; ++k) l.lpPoints[k] = ApplyF(l.lpPoints[k].x, l.lpPoints[k].y, *m);
    }
    return S_OK;
}
