// Glyph outline helpers: fixed-point rules and the flattening of a real
// TrueType glyph taken with FreeType.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QImage>

#include "kmf/geometry/glyph_outline.h"
#include "win/gdi_surface.h"

#if defined(KMF_TEST_FREETYPE)
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

// Checks the fixed-point helpers first and then the curve and outline code that relies on them. V
// and Pfx translate between FIXED and plain numbers, and AppendPolygon packs polygon records into
// the byte layout the outline functions walk. An outline is read in two passes over the same
// buffer and size: CountParamsFromOutline gives the sizes to allocate, then
// ConvertGlyphOutlineToPolyPolyline fills those arrays. Where FreeType is built in, a letter of an
// installed font is repacked into that layout and sent through both passes.
LONG V(FIXED f)
{
    return FixedToLong(f);
}

TEST(GlyphFixed, ConversionRules)
{
    // Conversion to int rounds with halves going up. 98304 is 1.5 x 65536 and gives 2, one less
    // gives 1, and -32768, which is -0.5, gives 0 and not -1.
    EXPECT_EQ(IntFromFixed(FixedFromLong(98304)), 2);
    EXPECT_EQ(IntFromFixed(FixedFromLong(98303)), 1);
    EXPECT_EQ(IntFromFixed(FixedFromLong(-32768)), 0);
    EXPECT_EQ(V(FixedFromDouble(1.0)), 65536);
    // Conversion from double cuts toward zero: -0.00001 x 65536 is about -0.66, which rounding
    // would turn into -1.
    EXPECT_EQ(V(FixedFromDouble(-0.00001)), 0);
    EXPECT_EQ(V(FixedFromDouble(-1.5)), -98304);
    EXPECT_EQ(V(fxDiv2(FixedFromLong(1), FixedFromLong(2))), 1);
    // The midpoint also cuts toward zero: (-1 - 2) / 2 = -1.5 becomes -1, where an arithmetic
    // shift would give -2.
    EXPECT_EQ(V(fxDiv2(FixedFromLong(-1), FixedFromLong(-2))), -1);
}

TEST(GlyphFixed, Matrices)
{
    MAT2 m;
    MakeRotationMat(&m, 0);
    EXPECT_EQ(V(m.eM11), 65536);
    EXPECT_EQ(V(m.eM12), 0);
    EXPECT_EQ(V(m.eM21), 0);
    EXPECT_EQ(V(m.eM22), 65536);
    MakeRotationMat(&m, 90);
    EXPECT_EQ(V(m.eM11), 0);
    EXPECT_EQ(V(m.eM22), 0);
    // The quarter turn gives 65535, one short of 1.0 in fixed point, so a comparison with 65536
    // would not recognise it.
    EXPECT_EQ(V(m.eM12), 65535);
    EXPECT_EQ(V(m.eM21), -65535);
    // The matrix still holds the rotation. The shear replaces it, since eM11 goes from 0 to 65536
    // and eM21 from -65535 to 16384, a quarter.
    ShearMat(&m);
    EXPECT_EQ(V(m.eM21), 16384);
    EXPECT_EQ(V(m.eM11), 65536);
    ScaleMat(&m, 2.0f, 0.5f);
    EXPECT_EQ(V(m.eM11), 131072);
    EXPECT_EQ(V(m.eM22), 32768);
    IdentityMat(&m);
    EXPECT_EQ(V(m.eM11), 65536);
    EXPECT_EQ(V(m.eM21), 0);
}

POINTFX Pfx(int x, int y)
{
    // The product is computed in int, so x and y have to stay within -32768 to 32767.
    return POINTFX{FixedFromLong(x * 65536), FixedFromLong(y * 65536)};
}

TEST(GlyphOutline, QuadraticSpline)
{
    POINTFX s[3] = {Pfx(0, 0), Pfx(10, 10), Pfx(20, 0)};
    POINT out[10];
    // One spline gives 10 points and leaves out its start, so point i lies at t = (i + 1) / 10.
    // out[4] is the middle: x = 0.5 x 10 + 0.25 x 20 = 10 and y = 0.5 x 10 = 5.
    EXPECT_EQ(QSpline2Polyline(out, s, 1), 10);
    EXPECT_EQ(out[9].x, 20);
    EXPECT_EQ(out[9].y, 0);
    EXPECT_EQ(out[4].x, 10);
    EXPECT_EQ(out[4].y, 5);
    // The last argument scales the result: the end x of 20 becomes 60.
    QSpline2Polyline(out, s, 3);
    EXPECT_EQ(out[9].x, 60);
}

TEST(GlyphOutline, DrawQSplineEndsOnTheEndPoint)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = kvGdiCreateSurfaceDC(&image, nullptr);
    DrawQSpline(dc, POINT{0, 0}, POINT{10, 10}, POINT{20, 1});
    // The current position must end up on the curve's end point, so that a following line or curve
    // can continue from there.
    POINT at{};
    GetCurrentPositionEx(dc, &at);
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 1);
    // The curve passes (10, 5) at its middle (coordinates truncated).
    EXPECT_EQ(image.pixel(10, 5) & 0xFFFFFF, 0u);
    kvGdiDeleteSurfaceDC(dc);
}

// Builds an outline buffer of polygons given as (start, curves).
struct Curve {
    // Stored as one curve record: this type, then the number of points, then the points.
    WORD type;
    std::vector<POINTFX> pts;
};
// Reserves the header, appends the curve records and fills the header last, because its size field
// covers the whole polygon. Places are kept as offsets, since each resize may move the buffer.
void AppendPolygon(std::vector<unsigned char>& buf, POINTFX start, const std::vector<Curve>& curves, DWORD type = 24)
{
    const size_t at = buf.size();
    buf.resize(at + sizeof(TTPOLYGONHEADER));
    for (const Curve& c : curves) {
        const size_t p = buf.size();
        // A record takes two 2-byte words and 8 bytes per point.
        buf.resize(p + 4 + 8 * c.pts.size());
        const WORD n = static_cast<WORD>(c.pts.size());
        std::memcpy(&buf[p], &c.type, 2);
        std::memcpy(&buf[p + 2], &n, 2);
        std::memcpy(&buf[p + 4], c.pts.data(), 8 * c.pts.size());
    }
    TTPOLYGONHEADER h{static_cast<DWORD>(buf.size() - at), type, start};
    std::memcpy(&buf[at], &h, sizeof h);
}

TEST(GlyphOutline, CountsAndClosingPoints)
{
    std::vector<unsigned char> buf;
    AppendPolygon(buf, Pfx(0, 0), {{TT_PRIM_LINE, {Pfx(10, 0), Pfx(10, 10), Pfx(0, 10)}}});
    AppendPolygon(buf, Pfx(0, 0), {{TT_PRIM_QSPLINE, {Pfx(5, 10), Pfx(15, 10), Pfx(20, 0)}}});
    // A polygon of an unknown type is skipped by its size; a curve type 3 adds nothing.
    AppendPolygon(buf, Pfx(0, 0), {{TT_PRIM_LINE, {Pfx(1, 1)}}}, 99);
    AppendPolygon(buf, Pfx(7, 7), {{TT_PRIM_CSPLINE, {Pfx(1, 1)}}, {TT_PRIM_LINE, {Pfx(8, 8)}}});
    // Taken only after the last append, because growing the buffer could leave this pointer
    // dangling.
    auto* outline = reinterpret_cast<TTPOLYGONHEADER*>(buf.data());
    int points = -1, polygons = -1;
    CountParamsFromOutline(outline, static_cast<DWORD>(buf.size()), points, polygons);
    EXPECT_EQ(polygons, 3);
    // Every polygon adds 2 closing points. The first has 3 line points, the second two splines of
    // 10 points each, and the third a single line point, giving 5, 22 and 3.
    EXPECT_EQ(points, 5 + 22 + 3);
    std::vector<POINT> pts(static_cast<size_t>(points));
    std::vector<int> counts(static_cast<size_t>(polygons));
    ConvertGlyphOutlineToPolyPolyline(outline, static_cast<DWORD>(buf.size()), pts.data(), counts.data(), 2);
    EXPECT_EQ(counts, (std::vector<int>{5, 22, 3}));
    // First polygon: its points, the start, the first point again; scaled by 2.
    EXPECT_EQ(pts[0].x, 20);
    EXPECT_EQ(pts[3].x, 0);
    EXPECT_EQ(pts[3].y, 0);
    EXPECT_EQ(pts[4].x, 20);
    // Second: first spline ends at the midpoint (10, 10) of the two controls.
    EXPECT_EQ(pts[5 + 9].x, 20);
    EXPECT_EQ(pts[5 + 9].y, 20);
    EXPECT_EQ(pts[5 + 19].x, 40);
    EXPECT_EQ(pts[5 + 19].y, 0);
    EXPECT_EQ(pts[5 + 21].x, pts[5].x);
    // Third: the line point, the start (14, 14), the first again.
    EXPECT_EQ(pts[27].x, 16);
    EXPECT_EQ(pts[28].x, 14);
}

TEST(GlyphOutline, TruncatedBufferStopsTheWalk)
{
    std::vector<unsigned char> buf;
    AppendPolygon(buf, Pfx(0, 0), {{TT_PRIM_LINE, {Pfx(10, 0), Pfx(10, 10)}}});
    int points = 0, polygons = 0;
    // A size that cuts the polygon: its header claims more than is there.
    CountParamsFromOutline(reinterpret_cast<TTPOLYGONHEADER*>(buf.data()), static_cast<DWORD>(buf.size() - 4), points,
                           polygons);
    EXPECT_EQ(polygons, 0);
    EXPECT_EQ(points, 0);
}

#if defined(KMF_TEST_FREETYPE)
// The native outline of a TrueType glyph in the form the platform's outline
// query gives it: polygons of straight runs and quadratic spline records.
std::vector<unsigned char> NativeOutline(const FT_Outline& o, std::vector<POINT>* onCurve)
{
    std::vector<unsigned char> buf;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        // FreeType stores the index of each contour's last point, so the next contour begins one
        // after it.
        const int last = o.contours[c];
        const int n = last - first + 1;
        // Indices wrap within the contour, which lets the walk begin at any point and run past the
        // last one.
        auto pt = [&](int i) { return o.points[first + (i % n)]; };
        auto on = [&](int i) { return (FT_CURVE_TAG(o.tags[first + (i % n)]) == FT_CURVE_TAG_ON); };
        // The polygon header needs a start on the curve, so leading control points are passed over
        // and come up again at the end of the walk.
        int s = 0;
        while (s < n && !on(s)) ++s;
        EXPECT_LT(s, n) << "contour without on-curve points";
        std::vector<Curve> curves;
        // Running up to n visits the start point again, so the last segment leads back to it.
        for (int i = 1; i <= n; ++i) {
            const int k = s + i;
            const FT_Vector v = pt(k);
            const POINTFX p = Pfx(static_cast<int>(v.x), static_cast<int>(v.y));
            // An on-curve point ends a straight run only if the point before it is on the curve
            // too; after a control point it ends a spline.
            const WORD type = on(k) && (i == 1 || on(k - 1)) ? TT_PRIM_LINE : TT_PRIM_QSPLINE;
            if (curves.empty() || curves.back().type != type || (type == TT_PRIM_QSPLINE && on(k - 1)))
                curves.push_back(Curve{type, {}});
            curves.back().pts.push_back(p);
            // An empty line record closes the finished spline, so that the next point cannot join
            // it. For on A, control B, on C, on D this gives the spline {B, C} and a line that
            // begins with D.
            if (type == TT_PRIM_QSPLINE && on(k)) curves.push_back(Curve{TT_PRIM_LINE, {}});
            if (on(k)) onCurve->push_back(POINT{static_cast<LONG>(v.x), static_cast<LONG>(v.y)});
        }
        // Drops the separators that received no points, as when one spline directly follows
        // another.
        std::vector<Curve> kept;
        for (Curve& cv : curves)
            if (!cv.pts.empty()) kept.push_back(cv);
        const FT_Vector st = pt(s);
        AppendPolygon(buf, Pfx(static_cast<int>(st.x), static_cast<int>(st.y)), kept);
        first = last + 1;
    }
    return buf;
}

const char* FindFont()
{
    static const char* kPaths[] = {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                   "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    // Opening the file serves as the test for its presence; the first path that opens wins.
    for (const char* p : kPaths)
        if (FILE* f = std::fopen(p, "rb")) {
            std::fclose(f);
            return p;
        }
    return nullptr;
}

TEST(GlyphOutline, RealTrueTypeGlyph)
{
    const char* path = FindFont();
    if (!path) GTEST_SKIP() << "no TrueType font installed (fonts-liberation2)";
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, path, 0, &face), 0);
    // "g": two contours, quadratic arcs and straight runs.
    ASSERT_EQ(FT_Load_Char(face, 'g', FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    // Belongs to the face and must not be used after FT_Done_Face. The glyph is loaded unscaled,
    // so its coordinates are whole font units and survive Pfx unchanged.
    const FT_Outline& o = face->glyph->outline;
    std::vector<POINT> onCurve;
    std::vector<unsigned char> buf = NativeOutline(o, &onCurve);
    auto* outline = reinterpret_cast<TTPOLYGONHEADER*>(buf.data());
    int points = 0, polygons = 0;
    CountParamsFromOutline(outline, static_cast<DWORD>(buf.size()), points, polygons);
    EXPECT_EQ(polygons, o.n_contours);
    ASSERT_GT(points, 40);
    std::vector<POINT> pts(static_cast<size_t>(points));
    std::vector<int> counts(static_cast<size_t>(polygons));
    ConvertGlyphOutlineToPolyPolyline(outline, static_cast<DWORD>(buf.size()), pts.data(), counts.data(), 1);
    int sum = 0;
    for (int c : counts) sum += c;
    EXPECT_EQ(sum, points);
    FT_BBox box;
    // The control box encloses the control points as well. A quadratic curve never leaves the hull
    // of its controls, so every flattened point has to lie inside.
    FT_Outline_Get_CBox(&o, &box);
    for (const POINT& p : pts) {
        EXPECT_GE(p.x, box.xMin);
        EXPECT_LE(p.x, box.xMax);
        EXPECT_GE(p.y, box.yMin);
        EXPECT_LE(p.y, box.yMax);
    }
    // Every on-curve point of the glyph is a vertex of the polygons, in order.
    size_t next = 0;
    // next advances only on a match, so it reaches the full count only if all on-curve points turn
    // up in the contour order.
    for (const POINT& p : pts)
        if (next < onCurve.size() && p.x == onCurve[next].x && p.y == onCurve[next].y) ++next;
    EXPECT_EQ(next, onCurve.size());
    // Each polygon ends with its start point and its first point again.
    int at = 0;
    for (int c = 0; c < polygons; ++c) {
        // at now stands one past this polygon; taking its count off again gives its first point.
        at += counts[static_cast<size_t>(c)];
        EXPECT_EQ(pts[static_cast<size_t>(at - 1)].x, pts[static_cast<size_t>(at - counts[static_cast<size_t>(c)])].x);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
#endif

} // namespace
