// GetGlyphOutlineA: native outlines against fontTools' glyf contours and CFF
// curves, cubic outlines, matrices and escapement, bitmaps against FreeType's
// rendering, and the edge cases of the call.
#include "font_env.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using namespace fonttest;

namespace {

// Each FIXED is written fraction first, then integer part, so {0, 1} is 1.0 and not 1/65536. The
// entries run eM11, eM12, eM21, eM22.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

double fx(FIXED f)
{
    // The integer part is signed and the fraction always adds to it: -0.5 is stored as value -1
    // with fract 32768, which gives -1 + 0.5.
    return f.value + f.fract / 65536.0;
}

// A point of a contour; on tells a point on the curve from a control point. Equality is exact, so
// it suits only coordinates that carry no rounding, such as whole font units and their halves.
struct P {
    double x, y;
    bool on;
    bool operator==(const P& o) const { return x == o.x && y == o.y && on == o.on; }
};
// One run of segments of the same kind. It begins where the previous run ended, so its first point
// is not repeated in pts.
struct Curve {
    WORD type;
    std::vector<P> pts;
};
struct Polygon {
    P start;
    std::vector<Curve> curves;
};

// Walks the native buffer: polygon headers, each followed by its curve records up to cb bytes from
// the header's start. Values are copied out with memcpy because the byte buffer promises no
// alignment. The size checks here and after the loops make sure that the records fill the buffer
// exactly, with no bytes left over.
std::vector<Polygon> parse(const std::vector<uint8_t>& buf)
{
    std::vector<Polygon> out;
    size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= buf.size()) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, buf.data() + at, sizeof h);
        EXPECT_EQ(h.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
        EXPECT_LE(at + h.cb, buf.size());
        Polygon poly{{fx(h.pfxStart.x), fx(h.pfxStart.y), true}, {}};
        size_t c = at + sizeof h;
        // A curve record is a type and a count of two bytes each, then eight bytes a point, so a
        // spline of two points takes 4 + 16 = 20 bytes.
        while (c + 4 <= at + h.cb) {
            WORD type, count;
            std::memcpy(&type, buf.data() + c, 2);
            std::memcpy(&count, buf.data() + c + 2, 2);
            Curve curve{type, {}};
            for (WORD i = 0; i < count; ++i) {
                POINTFX p;
                std::memcpy(&p, buf.data() + c + 4 + 8 * i, 8);
                // The flag is only a filler here; pointsOf works it out from the curve type and
                // the point's place in the run.
                curve.pts.push_back({fx(p.x), fx(p.y), true});
            }
            poly.curves.push_back(curve);
            c += 4 + 8u * count;
        }
        EXPECT_EQ(c, at + h.cb);
        out.push_back(poly);
        at += h.cb;
    }
    EXPECT_EQ(at, buf.size());
    return out;
}

std::vector<uint8_t> outline(HDC dc, UINT ch, UINT format, GLYPHMETRICS* gm, const MAT2& m = kIdentity,
                             bool unicode = false)
{
    auto call = unicode ? GetGlyphOutlineW : GetGlyphOutlineA;
    // The first call, with no buffer, asks for the size and the second fills it. A size of 0 is a
    // valid answer for a glyph without ink and skips the second call; an error is recorded and
    // gives an empty buffer, so callers can go on to parse it.
    const DWORD n = call(dc, ch, format, gm, 0, nullptr, &m);
    EXPECT_NE(n, GDI_ERROR);
    std::vector<uint8_t> buf(n == GDI_ERROR ? 0 : n);
    if (n && n != GDI_ERROR) {
        EXPECT_EQ(call(dc, ch, format, gm, n, buf.data(), &m), n);
    }
    return buf;
}

// A native polygon as its points with the implied on-curve points between
// two controls, without the start repeated at the end.
std::vector<P> pointsOf(const Polygon& poly)
{
    std::vector<P> v{poly.start};
    for (const Curve& c : poly.curves) {
        EXPECT_TRUE(c.type == TT_PRIM_LINE || c.type == TT_PRIM_QSPLINE) << c.type;
        for (size_t i = 0; i < c.pts.size(); ++i) {
            P p = c.pts[i];
            // In a quadratic run only the last point lies on the curve, the ones before it are
            // controls. Two controls in a row imply a curve point halfway: (0, 0) and (4, 2) give
            // (2, 1).
            p.on = c.type == TT_PRIM_LINE || i + 1 == c.pts.size();
            if (!p.on && !v.back().on) v.push_back({(v.back().x + p.x) / 2, (v.back().y + p.y) / 2, true});
            v.push_back(p);
        }
    }
    // A contour may close with an explicit segment back to its start. Dropping that repeat lets it
    // compare equal to a reference that lists each point once.
    if (v.size() > 1 && v.back() == v.front()) v.pop_back();
    return v;
}

// The oracle's "contours" output per character.
std::map<int, std::vector<std::vector<std::string>>> contourRows(const char* file, const std::vector<int>& cps)
{
    std::string args = std::string("contours ") + file;
    for (int cp : cps) {
        char hex[16];
        // Code points go out in hex and come back in hex on the "g" row, which names the character
        // that the rows after it belong to.
        std::snprintf(hex, sizeof hex, " %x", cp);
        args += hex;
    }
    std::map<int, std::vector<std::vector<std::string>>> out;
    int cur = -1;
    for (const auto& row : lines(oracle(args))) {
        if (row[0] == "g")
            cur = std::stoi(row[1], nullptr, 16);
        else
            out[cur].push_back(row);
    }
    return out;
}

// fontTools' glyf contours, implied points added, each turned to begin at
// its first on-curve point.
std::vector<std::vector<P>> glyfContours(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::vector<P>> raw;
    for (const auto& row : rows) {
        // A "c" row opens a contour; the others hold x, y and 1 for a point on the curve.
        if (row[0] == "c")
            raw.emplace_back();
        else
            raw.back().push_back({std::stod(row[0]), std::stod(row[1]), row[2] == "1"});
    }
    std::vector<std::vector<P>> out;
    for (const auto& c : raw) {
        // The file may list a contour from a control point, but a native polygon has to start on
        // the curve, so the list is turned to its first on-curve point.
        size_t first = 0;
        while (first < c.size() && !c[first].on) ++first;
        std::vector<P> v;
        const size_t n = c.size();
        const size_t from = first < n ? first : 0;
        // A contour made of controls alone has no such point. It starts halfway between the last
        // control and the first, and the walk then takes the controls in file order from index 0.
        if (first == n) v.push_back({(c[n - 1].x + c[0].x) / 2, (c[n - 1].y + c[0].y) / 2, true});
        for (size_t k = 0; k < n; ++k) {
            const P& p = c[(from + k) % n];
            if (!p.on && !v.empty() && !v.back().on)
                v.push_back({(v.back().x + p.x) / 2, (v.back().y + p.y) / 2, true});
            v.push_back(p);
        }
        if (!v.back().on && !v.front().on)
            v.push_back({(v.back().x + v.front().x) / 2, (v.back().y + v.front().y) / 2, true});
        out.push_back(v);
    }
    return out;
}

TEST(NativeOutlines, AreTheGlyfContoursAtOnePixelPerUnit)
{
    Canvas cv(4, 4);
    const std::pair<const char*, const char*> faces[] = {{"Liberation Sans", kLiberationSans},
                                                         {"DejaVu Serif", kDejaVuSerif}};
    const std::vector<int> cps = {'A', 'O', 'g', '&', '@', 0xC5 /* a composite */, 'i'};
    for (const auto& [face, file] : faces) {
        // An em of 2048 pixels for faces of 2048 units to the em: coordinates come out as whole
        // units, which is what allows the exact comparison below.
        Selected s(cv.dc, face, -2048);
        auto rows = contourRows(file, cps);
        for (int cp : cps) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(cp));
            GLYPHMETRICS gm{};
            // The same number serves as a byte here and as a code point for the oracle; that works
            // because code page 1252 and Unicode agree on these characters, 0xC5 included.
            const auto polys = parse(outline(cv.dc, static_cast<UINT>(cp), GGO_NATIVE, &gm));
            const auto ref = glyfContours(rows[cp]);
            ASSERT_EQ(polys.size(), ref.size());
            // Contour order, starting point and direction have to match too, since the point lists
            // are compared entry by entry.
            for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(pointsOf(polys[i]), ref[i]) << "contour " << i;
        }
    }
}

// Points along the glyph's curves from fontTools' CFF charstrings.
std::vector<std::vector<P>> cffSamples(const std::vector<std::vector<std::string>>& rows, int steps)
{
    // Turns the path commands into dense polylines, one for each contour: M begins one, L and C
    // add steps points each, and Z samples the straight way back to the start. cur carries the end
    // of one segment over as the beginning of the next.
    std::vector<std::vector<P>> out;
    P cur{}, start{};
    for (const auto& row : rows) {
        auto num = [&](size_t i) { return std::stod(row[i]); };
        if (row[0] == "M") {
            out.emplace_back();
            cur = start = {num(1), num(2), true};
            out.back().push_back(cur);
        } else if (row[0] == "L") {
            const P e{num(1), num(2), true};
            for (int k = 1; k <= steps; ++k)
                out.back().push_back({cur.x + (e.x - cur.x) * k / steps, cur.y + (e.y - cur.y) * k / steps, true});
            cur = e;
        } else if (row[0] == "C") {
            // The four points of a cubic: the current point, two controls and the end. At t = 0.5
            // they weigh 1/8, 3/8, 3/8 and 1/8.
            const double x[4] = {cur.x, num(1), num(3), num(5)}, y[4] = {cur.y, num(2), num(4), num(6)};
            for (int k = 1; k <= steps; ++k) {
                const double t = static_cast<double>(k) / steps, u = 1 - t;
                out.back().push_back({u * u * u * x[0] + 3 * u * u * t * x[1] + 3 * u * t * t * x[2] + t * t * t * x[3],
                                      u * u * u * y[0] + 3 * u * u * t * y[1] + 3 * u * t * t * y[2] + t * t * t * y[3],
                                      true});
            }
            cur = {x[3], y[3], true};
        } else if (row[0] == "Z") {
            // If the path is already back at its start, this only repeats that point;
            // distanceToPolyline copes with the segments of no length that result.
            for (int k = 1; k <= steps; ++k)
                out.back().push_back(
                    {cur.x + (start.x - cur.x) * k / steps, cur.y + (start.y - cur.y) * k / steps, true});
        }
    }
    return out;
}

double distanceToPolyline(const P& p, const std::vector<P>& line)
{
    // The shortest distance from p to any segment of the line. A line of fewer than two points has
    // no segment and leaves the huge start value, which fails the caller's limit.
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - line[i].x) * dx + (p.y - line[i].y) * dy) / len2 : 0;
        // Keeps the foot of the perpendicular on the segment. For (5, 3) and the segment (0, 0) to
        // (4, 0), t is 20 / 16 = 1.25 and becomes 1, so the distance is measured to the end point.
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - line[i].x - t * dx, p.y - line[i].y - t * dy));
    }
    return best;
}

TEST(NativeOutlines, CubicOutlinesBecomeQuadraticWithinASixteenthOfAPixel)
{
    Canvas cv(4, 4);
    Selected s(cv.dc, "OCR B", -1000); // one pixel per unit
    const std::vector<int> cps = {'O', 'S', '8', '&', 'a', '@'};
    auto rows = contourRows(kOcrB, cps);
    for (int cp : cps) {
        SCOPED_TRACE(static_cast<char>(cp));
        GLYPHMETRICS gm{};
        const auto polys = parse(outline(cv.dc, static_cast<UINT>(cp), GGO_NATIVE, &gm));
        const auto ref = cffSamples(rows[cp], 200);
        ASSERT_EQ(polys.size(), ref.size());
        for (size_t i = 0; i < polys.size(); ++i) {
            // Points along our quadratic segments, and their distance to the
            // reference curve; and the other way round.
            std::vector<P> ours{polys[i].start};
            P cur = polys[i].start;
            for (const Curve& c : polys[i].curves) {
                // The native format has to come without cubic pieces, even though this face's own
                // curves are cubic.
                ASSERT_NE(c.type, TT_PRIM_CSPLINE);
                if (c.type == TT_PRIM_LINE) {
                    for (const P& p : c.pts) ours.push_back(cur = p);
                    continue;
                }
                // The format allows several controls in one run, but the sampling below reads just
                // pts[0] and pts[1], so longer runs must stop the test here.
                ASSERT_EQ(c.pts.size(), 2u); // one control and its end point each
                for (int k = 1; k <= 16; ++k) {
                    const double t = k / 16.0, u = 1 - t;
                    ours.push_back({u * u * cur.x + 2 * u * t * c.pts[0].x + t * t * c.pts[1].x,
                                    u * u * cur.y + 2 * u * t * c.pts[0].y + t * t * c.pts[1].y, true});
                }
                cur = c.pts[1];
            }
            // The polygon closes by implication; adding the start again brings the closing edge
            // into the polyline.
            ours.push_back(polys[i].start);
            // Both directions are needed. Measured from our side alone, an outline that leaves out
            // part of the glyph would pass, as the points it does have all lie on the reference.
            double worst = 0, back = 0;
            for (const P& p : ours) worst = std::max(worst, distanceToPolyline(p, ref[i]));
            for (const P& p : ref[i]) back = std::max(back, distanceToPolyline(p, ours));
            // A sixteenth of a pixel is the limit for the conversion; the 0.02 leaves room for the
            // reference being a polyline itself.
            EXPECT_LT(worst, 1.0 / 16 + 0.02) << "contour " << i;
            EXPECT_LT(back, 1.0 / 16 + 0.25) << "contour " << i; // our side is sampled more coarsely
        }
    }
}

TEST(BezierOutlines, AreTheCffCurvesThemselves)
{
    Canvas cv(4, 4);
    Selected s(cv.dc, "OCR B", -1000);
    GLYPHMETRICS gm{};
    const auto polys = parse(outline(cv.dc, 'S', GGO_BEZIER, &gm));
    std::vector<std::vector<double>> ref; // per contour: start, then control and end coordinates
    auto rows = contourRows(kOcrB, {'S'});
    for (const auto& row : rows['S']) {
        // Each contour becomes one flat list of numbers: M and L add two, C adds six. Z adds none,
        // because the native polygon closes without a record too.
        if (row[0] == "M") ref.emplace_back();
        if (row[0] == "Z") continue;
        for (size_t i = 1; i < row.size(); ++i) ref.back().push_back(std::stod(row[i]));
    }
    ASSERT_EQ(polys.size(), ref.size());
    for (size_t i = 0; i < polys.size(); ++i) {
        std::vector<double> ours{polys[i].start.x, polys[i].start.y};
        for (const Curve& c : polys[i].curves) {
            EXPECT_TRUE(c.type == TT_PRIM_CSPLINE || c.type == TT_PRIM_LINE);
            if (c.type == TT_PRIM_CSPLINE) {
                // Each cubic takes two controls and an end point, so a run of them holds a
                // multiple of three.
                EXPECT_EQ(c.pts.size() % 3, 0u);
            }
            for (const P& p : c.pts) {
                ours.push_back(p.x);
                ours.push_back(p.y);
            }
        }
        // A closing curve ends where the contour began; the reference says so
        // with its last point.
        ASSERT_EQ(ours.size(), ref[i].size()) << "contour " << i;
        // Compared number by number, so that a control point out of place shows up even where the
        // drawn curve would hardly change.
        for (size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], ref[i][k], 1.0 / 64) << k;
    }
}

TEST(NativeOutlines, MatrixAndEscapementTurnTheGlyph)
{
    Canvas cv(4, 4);
    GLYPHMETRICS plain{}, turned{}, escaped{};
    std::vector<Polygon> a, b, c;
    {
        Selected s(cv.dc, "Liberation Sans", -100);
        a = parse(outline(cv.dc, 'L', GGO_NATIVE, &plain));
        // In storage order this is eM11 = 0, eM12 = 1, eM21 = -1, eM22 = 0, a quarter turn
        // counterclockwise with y pointing up: (10, 3) goes to (-3, 10).
        const MAT2 quarter = {{0, 0}, {0, 1}, {0, -1}, {0, 0}}; // x' = -y, y' = x
        b = parse(outline(cv.dc, 'L', GGO_NATIVE, &turned, quarter));
    }
    {
        LOGFONTA lf = logFont("Liberation Sans", -100);
        // Tenths of a degree, so 900 is the same quarter turn as the matrix above, this time asked
        // for through the font.
        lf.lfEscapement = lf.lfOrientation = 900;
        Selected s(cv.dc, lf);
        c = parse(outline(cv.dc, 'L', GGO_NATIVE, &escaped));
    }
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    const auto pa = pointsOf(a[0]), pb = pointsOf(b[0]), pc = pointsOf(c[0]);
    ASSERT_EQ(pa.size(), pb.size());
    ASSERT_EQ(pa.size(), pc.size());
    for (size_t i = 0; i < pa.size(); ++i) {
        // Turning keeps the order of the points, so point i of each turned outline is checked
        // against point i of the upright one.
        EXPECT_NEAR(pb[i].x, -pa[i].y, 1e-4);
        EXPECT_NEAR(pb[i].y, pa[i].x, 1e-4);
        EXPECT_NEAR(pc[i].x, -pa[i].y, 1e-4);
        EXPECT_NEAR(pc[i].y, pa[i].x, 1e-4);
    }
    EXPECT_GT(plain.gmCellIncX, 0);
    EXPECT_EQ(plain.gmCellIncY, 0);
    EXPECT_EQ(turned.gmCellIncX, 0);
    // The advance turns with the glyph: what was the step along x becomes the step along y, and
    // the sides of the black box change places.
    EXPECT_EQ(turned.gmCellIncY, plain.gmCellIncX);
    EXPECT_EQ(escaped.gmCellIncY, plain.gmCellIncX);
    EXPECT_EQ(turned.gmBlackBoxX, plain.gmBlackBoxY);
    EXPECT_EQ(turned.gmBlackBoxY, plain.gmBlackBoxX);
}

TEST(GlyphBitmaps, GreyLevelsFollowFreeTypesRendering)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(lib, kLiberationSans, 0, &ft), 0);
    // A width of 0 means the same as the height, so the em is 40 pixels as with the font height of
    // -40 below.
    FT_Set_Pixel_Sizes(ft, 0, 40);
    Canvas cv(4, 4);
    Selected s(cv.dc, "Liberation Sans", -40);
    for (int cp : {'g', 'W', '%', 'e'}) {
        SCOPED_TRACE(static_cast<char>(cp));
        GLYPHMETRICS gm{};
        const auto grey = outline(cv.dc, static_cast<UINT>(cp), GGO_GRAY8_BITMAP, &gm);
        // Rows of a grey bitmap are padded to four bytes: a box 21 wide has a stride of 24.
        const UINT stride = (gm.gmBlackBoxX + 3) & ~3u;
        ASSERT_EQ(grey.size(), stride * gm.gmBlackBoxY);
        ASSERT_EQ(FT_Load_Char(ft, cp, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_Bitmap& bm = ft->glyph->bitmap;
        EXPECT_NEAR(gm.gmptGlyphOrigin.x, ft->glyph->bitmap_left, 1);
        EXPECT_NEAR(gm.gmptGlyphOrigin.y, ft->glyph->bitmap_top, 1);
        EXPECT_NEAR(gm.gmBlackBoxX, bm.width, 1);
        EXPECT_NEAR(gm.gmBlackBoxY, bm.rows, 1);
        // Pixel by pixel in device coordinates.
        long total = 0, diff = 0;
        int worst = 0;
        // Both bitmaps are read at the same place relative to the glyph origin, with y upwards.
        // The boxes may differ by a pixel, so comparing by row and column would shift one image
        // against the other; outside its box each side counts as 0. The window leaves ample room
        // around a 40-pixel glyph.
        for (int y = -60; y < 60; ++y)
            for (int x = -20; x < 60; ++x) {
                auto ours = [&] {
                    const int bx = x - gm.gmptGlyphOrigin.x, by = gm.gmptGlyphOrigin.y - y;
                    if (bx < 0 || by < 0 || bx >= static_cast<int>(gm.gmBlackBoxX) ||
                        by >= static_cast<int>(gm.gmBlackBoxY))
                        return 0;
                    // This format has levels 0 to 64, stretched here to FreeType's 0 to 255: 64
                    // gives 255 and 32 gives 127.
                    return grey[by * stride + bx] * 255 / 64;
                }();
                auto theirs = [&] {
                    const int bx = x - ft->glyph->bitmap_left, by = ft->glyph->bitmap_top - y;
                    if (bx < 0 || by < 0 || bx >= static_cast<int>(bm.width) || by >= static_cast<int>(bm.rows))
                        return 0;
                    return static_cast<int>(bm.buffer[by * bm.pitch + bx]);
                }();
                total += theirs;
                diff += std::abs(ours - theirs);
                worst = std::max(worst, std::abs(ours - theirs));
            }
        EXPECT_GT(total, 0);
        // The summed difference is set against the total ink, not the window, so the many empty
        // pixels cannot hide an error. The limit of 12 for one pixel is about three of the 64 grey
        // steps.
        EXPECT_LT(static_cast<double>(diff) / total, 0.03);
        EXPECT_LE(worst, 12);

        GLYPHMETRICS mono{};
        const auto bits = outline(cv.dc, static_cast<UINT>(cp), GGO_BITMAP, &mono);
        // One bit a pixel with rows padded to 32 bits: a box 33 wide takes 8 bytes a row.
        const UINT monoStride = ((mono.gmBlackBoxX + 31) / 32) * 4;
        ASSERT_EQ(bits.size(), monoStride * mono.gmBlackBoxY);
        long set = 0, dark = 0;
        for (UINT y = 0; y < mono.gmBlackBoxY; ++y)
            for (UINT x = 0; x < mono.gmBlackBoxX; ++x) {
                // The leftmost pixel is the highest bit of its byte, so x = 0 shifts by 7 and x =
                // 7 by 0.
                set += (bits[y * monoStride + x / 8] >> (7 - x % 8)) & 1;
                // More than half covered counts as dark. The two totals need only agree to a tenth
                // plus two pixels, so 300 dark pixels allow a difference of 32.
                dark += grey[y * stride + x] > 32;
            }
        EXPECT_NEAR(set, dark, dark / 10 + 2);
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
}

TEST(GlyphOutlines, EmptyGlyphsBadArgumentsAndGlyphIndexes)
{
    Canvas cv(4, 4);
    Selected s(cv.dc, "Liberation Sans", -30);
    GLYPHMETRICS gm{};
    // A blank glyph returns 0, which is success and not GDI_ERROR. The metrics are still filled
    // in, with a box of one by one pixel and the normal advance.
    EXPECT_EQ(GetGlyphOutlineA(cv.dc, ' ', GGO_NATIVE, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_EQ(gm.gmBlackBoxY, 1u);
    int space = 0;
    GetCharWidth32A(cv.dc, ' ', ' ', &space);
    EXPECT_EQ(gm.gmCellIncX, space);
    EXPECT_EQ(GetGlyphOutlineA(cv.dc, ' ', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(GetGlyphOutlineA(cv.dc, 'A', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(cv.dc, 'A', GGO_NATIVE, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
    const DWORD need = GetGlyphOutlineA(cv.dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
    ASSERT_NE(need, GDI_ERROR);
    // One byte short of the size just reported: the call has to refuse instead of writing a
    // cut-off outline.
    std::vector<uint8_t> small(need - 1);
    EXPECT_EQ(GetGlyphOutlineA(cv.dc, 'A', GGO_NATIVE, &gm, need - 1, small.data(), &kIdentity), GDI_ERROR);
    EXPECT_NE(GetGlyphOutlineA(cv.dc, 'A', GGO_METRICS, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(cv.dc, 0xFFFF, GGO_GLYPH_INDEX | GGO_NATIVE, &gm, 0, nullptr, &kIdentity), GDI_ERROR);

    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(lib, kLiberationSans, 0, &ft), 0);
    // FreeType supplies the index independently of the code under test; asking by that index has
    // to give the same outline and metrics as asking by character.
    const UINT index = FT_Get_Char_Index(ft, 'A');
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    GLYPHMETRICS g1{}, g2{};
    EXPECT_EQ(outline(cv.dc, index, GGO_NATIVE | GGO_GLYPH_INDEX, &g1), outline(cv.dc, 'A', GGO_NATIVE, &g2));
    // Both structures start zeroed, so comparing their bytes cannot trip over anything the calls
    // left unset.
    EXPECT_EQ(std::memcmp(&g1, &g2, sizeof g1), 0);
}

// A Unicode character the face has no glyph for is drawn and measured in
// the face the font mapping substitutes for it (OCR-B has neither the Greek
// omega nor Cyrillic letters, the pinned sans faces have both), at the
// font's size; the face's own characters stay its own.
TEST(GlyphOutlines, CharactersTheFaceLacksComeFromTheSubstitutedFace)
{
    Canvas cv(4, 4);
    Selected ocr(cv.dc, "OCR B", -30);
    GLYPHMETRICS own{};
    // Glyph 0 is the face's missing glyph. Its outline tells a real substitute apart from the
    // fallback shape below.
    const auto notdef = outline(cv.dc, 0, GGO_NATIVE | GGO_GLYPH_INDEX, &own);
    for (UINT ch : {0x3A9u, 0x3B1u, 0x416u, 0x436u}) {
        SCOPED_TRACE(ch);
        GLYPHMETRICS gm{};
        const auto shape = outline(cv.dc, ch, GGO_NATIVE, &gm, kIdentity, true);
        EXPECT_FALSE(shape.empty());
        EXPECT_NE(shape, notdef);
        EXPECT_GT(gm.gmCellIncX, 5);
        EXPECT_GT(gm.gmBlackBoxY, 10u); // a letter of a 30-pixel em
        ABC abc{};
        ASSERT_TRUE(GetCharABCWidthsW(cv.dc, ch, ch, &abc));
        // The character widths and the outline metrics must take the same substitute face. The
        // cast keeps the sum signed, as abcA and abcC can be negative.
        EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, gm.gmCellIncX);
    }
    // Its own letters: the Unicode call gives what the ANSI call gives.
    for (UINT ch : {UINT('A'), 0xE4u}) {
        GLYPHMETRICS a{}, w{};
        EXPECT_EQ(outline(cv.dc, ch, GGO_NATIVE, &a), outline(cv.dc, ch, GGO_NATIVE, &w, kIdentity, true));
        EXPECT_EQ(std::memcmp(&a, &w, sizeof a), 0);
    }
    // A character no installed face has keeps the face's missing glyph.
    GLYPHMETRICS none{};
    EXPECT_EQ(outline(cv.dc, 0xE123, GGO_NATIVE, &none, kIdentity, true), notdef); // private use
}

TEST(GlyphOutlines, AbsurdSizesAreBoundedNotOverflowed)
{
    Canvas cv(64, 64);
    // Negative heights set the em and positive ones the whole cell, so both ways are tried.
    // INT32_MIN stands apart because its positive counterpart does not fit 32 bits.
    for (LONG height : {static_cast<LONG>(-2000000000), static_cast<LONG>(2000000000), static_cast<LONG>(INT32_MIN)}) {
        LOGFONTA lf = logFont("DejaVu Sans", height);
        lf.lfWidth = 2000000000;
        Selected s(cv.dc, lf);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(cv.dc, &tm));
        EXPECT_GT(tm.tmHeight, 0);
        // The cell may be taller than the em, hence three times the bound: 49152 pixels.
        EXPECT_LE(tm.tmHeight, 3 * 16384); // the em is kept within 16384 pixels
        GLYPHMETRICS gm{};
        const DWORD n = GetGlyphOutlineA(cv.dc, 'A', GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
        ASSERT_NE(n, GDI_ERROR);
        std::vector<uint8_t> buf(n);
        ASSERT_EQ(GetGlyphOutlineA(cv.dc, 'A', GGO_NATIVE, &gm, n, buf.data(), &kIdentity), n);
        for (const Polygon& p : parse(buf)) EXPECT_GE(p.start.x, -32768); // integer parts fit 16 bits
        EXPECT_TRUE(TextOutA(cv.dc, 0, 0, "A", 1));                       // rasterised only where the DC is
    }
}

} // namespace
