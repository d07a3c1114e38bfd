// What the font object measures, in document units, against the font files
// read directly: advances, metrics and kerning with FreeType, outlines with
// fontTools' glyf contours.
#include "fonts_env.h"
#include "kmf/guids.h"
#include "kmf/interfaces/cache.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/runtime/library.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fonts_test::FreeTypeFace;
using fonts_test::MakeFont;

constexpr float kSize = 24.0f;

// Document units of one pixel of the measuring font.
double Scale(float size)
{
    return size * 25400.0 / 31104.0;
}

// A pixel length of the measuring font, as the font object converts it.
long Units(double pixels, float size = kSize)
{
    return std::lround(pixels * Scale(size));
}

// Font units to pixels of the measuring font.
double Pixels(double fontUnits, int upem)
{
    return fontUnits * FONTSTYLE_MEASURE_HEIGHT / upem;
}

class FontMetrics : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_table = fonts_test::NewTable();
        ASSERT_NE(m_table, nullptr);
        m_font = MakeFont(m_table, "Liberation Sans", kSize);
        ASSERT_NE(m_font, nullptr);
    }
    void TearDown() override
    {
        m_font->Release();
        m_table->Release();
    }
    IMorStyleTable* m_table = nullptr;
    IMorFontStyle* m_font = nullptr;
};

TEST_F(FontMetrics, AdvancesAgainstFreeType)
{
    const FreeTypeFace ft(fonts_test::kLiberationSans);
    ASSERT_NE(ft.face, nullptr);
    for (WCHAR ch : std::wstring(L"The quick brown fox jumps over 0123456789 W@%&\u00e9\u00df")) {
        SCOPED_TRACE(int(ch));
        ABC abc{};
        ASSERT_EQ(m_font->MakeGlyph(ch, nullptr, &abc), S_OK);
        // Advances are whole pixels; A, B and C are converted one by one.
        const long advance = Units(std::round(Pixels(ft.Advance(ch), ft.UnitsPerEm())));
        EXPECT_NEAR(abc.abcA + long(abc.abcB) + abc.abcC, advance, 2);
        ABC cached{};
        RECT box{};
        ASSERT_EQ(m_font->GetGlyphMetrics(ch, &cached, &box, nullptr), S_OK);
        EXPECT_EQ(cached.abcA, abc.abcA);
        EXPECT_EQ(cached.abcB, abc.abcB);
        EXPECT_EQ(cached.abcC, abc.abcC);
        EXPECT_LT(box.top, 0);
        EXPECT_GE(box.right, LONG(abc.abcB) - 1);
    }
    // Characters the font's code page cannot hold are measured and drawn by
    // their Unicode value, in the face where it has them.
    for (WCHAR ch : std::wstring(L"\u03a9\u03bc\u0416\u0443")) {
        SCOPED_TRACE(int(ch));
        ABC abc{};
        ASSERT_EQ(m_font->MakeGlyph(ch, nullptr, &abc), S_OK);
        const long advance = Units(std::round(Pixels(ft.Advance(ch), ft.UnitsPerEm())));
        EXPECT_GT(advance, 0);
        EXPECT_NEAR(abc.abcA + long(abc.abcB) + abc.abcC, advance, 2);
        tagMEGAPPLINE* outline = nullptr;
        ASSERT_EQ(m_font->MakeGlyph(ch, &outline, nullptr), S_OK);
        ASSERT_NE(outline, nullptr);
        EXPECT_GE(outline->nLines, 1);
        m_font->FreeGlyphOutline(outline);
    }
}

TEST_F(FontMetrics, FontMetricsAgainstFreeType)
{
    const FreeTypeFace ft(fonts_test::kLiberationSans);
    ASSERT_NE(ft.face, nullptr);
    const long pixel = std::lround(Scale(kSize)) + 1;
    TEXTMETRICA* tm = nullptr;
    void* handle = nullptr;
    ASSERT_EQ(m_font->GetTextMetrics(&tm, &handle, nullptr), S_OK);
    ASSERT_NE(tm, nullptr);
    EXPECT_NEAR(tm->tmAscent, Units(Pixels(ft.WinAscent(), ft.UnitsPerEm())), pixel);
    EXPECT_NEAR(tm->tmDescent, Units(Pixels(ft.WinDescent(), ft.UnitsPerEm())), pixel);
    EXPECT_EQ(tm->tmHeight, tm->tmAscent + tm->tmDescent);
    EXPECT_EQ(m_font->ReleaseTextMetrics(handle, nullptr), S_OK);

    OUTLINETEXTMETRICA* otm = nullptr;
    ASSERT_EQ(m_font->GetOutlineTextMetrics(&otm, &handle, nullptr), S_OK);
    ASSERT_NE(otm, nullptr);
    EXPECT_EQ(otm->otmEMSquare, UINT(ft.UnitsPerEm())); // not a length
    EXPECT_NEAR(otm->otmTextMetrics.tmAscent, tm->tmAscent, 0);
    EXPECT_GT(otm->otmAscent, 0);
    EXPECT_LT(otm->otmDescent, 0);
    EXPECT_EQ(m_font->ReleaseOutlineTextMetrics(handle, nullptr), S_OK);

    // Twice the size, twice the lengths (within the rounding of each).
    IMorFontStyle* twice = MakeFont(m_table, "Liberation Sans", 2 * kSize);
    ASSERT_NE(twice, nullptr);
    TEXTMETRICA* big = nullptr;
    void* bigHandle = nullptr;
    ASSERT_EQ(twice->GetTextMetrics(&big, &bigHandle, nullptr), S_OK);
    ASSERT_EQ(m_font->GetTextMetrics(&tm, &handle, nullptr), S_OK);
    EXPECT_NEAR(big->tmAscent, 2 * tm->tmAscent, 1);
    EXPECT_EQ(m_font->ReleaseTextMetrics(handle, nullptr), S_OK);
    EXPECT_EQ(twice->ReleaseTextMetrics(bigHandle, nullptr), S_OK);
    twice->Release();
}

TEST_F(FontMetrics, KerningAgainstFreeType)
{
    const FreeTypeFace ft(fonts_test::kLiberationSans);
    ASSERT_NE(ft.face, nullptr);
    const long pixel = std::lround(Scale(kSize)) + 1;
    int kerned = 0;
    for (const char* pair : {"AV", "AT", "LT", "Yo", "To", "Ty", "AA", "oo", "xx"}) {
        SCOPED_TRACE(pair);
        const int units = ft.Kerning(pair[0], pair[1]);
        int amount = 12345;
        const HRESULT hr = m_font->GetKerning(WCHAR(pair[0]), WCHAR(pair[1]), &amount, nullptr);
        if (units == 0) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_EQ(amount, 0);
        } else {
            ++kerned;
            EXPECT_EQ(hr, S_OK);
            EXPECT_NEAR(amount, Units(std::round(Pixels(units, ft.UnitsPerEm()))), pixel);
            EXPECT_LT(amount, 0);
        }
    }
    EXPECT_GE(kerned, 3);
}

// A glyph's contours from the glyf table: the points on the curve and the
// implied ones between two control points, each as the outline should hold
// it (document units, y down), with the control points between them.
struct Segment {
    double x, y;           // end point
    bool curve = false;    // a quadratic segment ends here
    double qx = 0, qy = 0; // its control point
};
std::vector<std::vector<Segment>> GlyfContours(const char* file, unsigned ch)
{
    std::vector<std::vector<Segment>> contours;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", ch);
    const auto lines = fonts_test::Lines(fonts_test::Oracle(std::string("contours ") + file + " " + hex));
    int upem = 2048;
    std::vector<std::vector<std::array<double, 3>>> raw;
    for (const auto& words : lines) {
        if (words[0] == "g" && words.size() == 3) {
            upem = std::atoi(words[2].c_str());
        } else if (words[0] == "c") {
            raw.emplace_back();
        } else if (words.size() == 3 && !raw.empty()) {
            raw.back().push_back(
                {std::atof(words[0].c_str()), std::atof(words[1].c_str()), std::atof(words[2].c_str())});
        }
    }
    const double s = Scale(kSize) * FONTSTYLE_MEASURE_HEIGHT / upem;
    for (const auto& pts : raw) {
        const size_t n = pts.size();
        // Start at a point on the curve.
        size_t first = 0;
        while (first < n && pts[first][2] == 0) ++first;
        std::vector<Segment> out;
        if (first == n) continue;
        for (size_t k = 1; k <= n; ++k) {
            const auto& p = pts[(first + k) % n];
            const auto& prev = pts[(first + k - 1) % n];
            if (p[2] != 0) {
                if (prev[2] != 0)
                    out.push_back({p[0] * s, -p[1] * s});
                else
                    out.push_back({p[0] * s, -p[1] * s, true, prev[0] * s, -prev[1] * s});
            } else if (prev[2] == 0) {
                // Two control points in a row: the midpoint lies on the curve.
                out.push_back({(p[0] + prev[0]) / 2 * s, -(p[1] + prev[1]) / 2 * s, true, prev[0] * s, -prev[1] * s});
            }
        }
        contours.push_back(out);
    }
    return contours;
}

TEST_F(FontMetrics, OutlinesAgainstGlyfContours)
{
    for (WCHAR ch : {L'I', L'O', L'S', L'g', L'&'}) {
        SCOPED_TRACE(char(ch));
        tagMEGAPPLINE* outline = nullptr;
        ASSERT_EQ(m_font->MakeGlyph(ch, &outline, nullptr), S_OK);
        ASSERT_NE(outline, nullptr);
        const auto expected = GlyfContours(fonts_test::kLiberationSans, ch);
        ASSERT_EQ(outline->nLines, int(expected.size()));
        for (int i = 0; i < outline->nLines; ++i) {
            SCOPED_TRACE(i);
            const tagMEGAPLINE& line = outline->lpLines[i];
            ASSERT_GE(line.nPoints, 2);
            EXPECT_TRUE(line.bClosed);
            // Closed: the last point has type 100 and is the first again.
            EXPECT_EQ(line.lpTypes[line.nPoints - 1], MPT_END);
            EXPECT_EQ(line.lpPoints[line.nPoints - 1].x, line.lpPoints[0].x);
            EXPECT_EQ(line.lpPoints[line.nPoints - 1].y, line.lpPoints[0].y);
            // The segments of the line: (end point, quadratic control or none).
            std::vector<Segment> got;
            for (int k = 0; k + 1 < line.nPoints;) {
                const POINT p0 = line.lpPoints[k];
                if (line.lpTypes[k] == MPT_BEZIER) {
                    ASSERT_LT(k + 3, line.nPoints);
                    ASSERT_EQ(line.lpTypes[k + 1], MPT_CONTROL1);
                    ASSERT_EQ(line.lpTypes[k + 2], MPT_CONTROL2);
                    const POINT c1 = line.lpPoints[k + 1], c2 = line.lpPoints[k + 2], p3 = line.lpPoints[k + 3];
                    // The cubic of a quadratic: both controls lie 2/3 of the
                    // way to one control point.
                    const double qx = (3.0 * c1.x - p0.x) / 2, qy = (3.0 * c1.y - p0.y) / 2;
                    EXPECT_NEAR((3.0 * c2.x - p3.x) / 2, qx, 3);
                    EXPECT_NEAR((3.0 * c2.y - p3.y) / 2, qy, 3);
                    got.push_back({double(p3.x), double(p3.y), true, qx, qy});
                    k += 3;
                } else {
                    ASSERT_EQ(line.lpTypes[k], MPT_LINE);
                    got.push_back({double(line.lpPoints[k + 1].x), double(line.lpPoints[k + 1].y)});
                    k += 1;
                }
            }
            // The same segments, possibly from another starting point.
            const auto& want = expected[size_t(i)];
            ASSERT_EQ(got.size(), want.size());
            const size_t n = want.size();
            size_t shift = n;
            for (size_t r = 0; r < n && shift == n; ++r)
                if (std::abs(got[0].x - want[r].x) <= 2 && std::abs(got[0].y - want[r].y) <= 2) shift = r;
            ASSERT_LT(shift, n) << "no segment ends where the outline's first one does";
            for (size_t k = 0; k < n; ++k) {
                const Segment& g = got[k];
                const Segment& w = want[(k + shift) % n];
                EXPECT_NEAR(g.x, w.x, 2) << k;
                EXPECT_NEAR(g.y, w.y, 2) << k;
                EXPECT_EQ(g.curve, w.curve) << k;
                if (g.curve && w.curve) {
                    EXPECT_NEAR(g.qx, w.qx, 4) << k;
                    EXPECT_NEAR(g.qy, w.qy, 4) << k;
                }
            }
        }
        // y points down: the top of a capital or of an ascender is negative.
        RECT bounds{};
        GetMPPLineBoundRect(outline, &bounds, 0);
        EXPECT_LT(bounds.top, 0);
        m_font->FreeGlyphOutline(outline);
    }
}

TEST_F(FontMetrics, NoOutlineForSpaces)
{
    for (WCHAR ch : {WCHAR(32), WCHAR(160), WCHAR(9)}) {
        SCOPED_TRACE(int(ch));
        auto* sentinel = reinterpret_cast<tagMEGAPPLINE*>(0x10);
        tagMEGAPPLINE* outline = sentinel;
        ABC abc{};
        EXPECT_EQ(m_font->MakeGlyph(ch, &outline, &abc), S_OK);
        EXPECT_EQ(outline, sentinel);
    }
    ABC space{};
    ASSERT_EQ(m_font->MakeGlyph(32, nullptr, &space), S_OK);
    EXPECT_GT(space.abcA + long(space.abcB) + space.abcC, 0);
}

TEST_F(FontMetrics, OutlinesThroughTheCache)
{
    tagMEGAPPLINE* outline = nullptr;
    DWORD handle = 0;
    ASSERT_EQ(m_font->GetGlyphOutline(L'A', &outline, &handle, nullptr), S_OK);
    ASSERT_NE(outline, nullptr);
    tagMEGAPPLINE* again = nullptr;
    DWORD second = 0;
    ASSERT_EQ(m_font->GetGlyphOutline(L'A', &again, &second, nullptr), S_OK);
    EXPECT_EQ(again, outline); // held by the cache
    EXPECT_EQ(m_font->ReleaseGlyphOutline(again, second, nullptr), S_OK);
    EXPECT_EQ(m_font->ReleaseGlyphOutline(outline, handle, nullptr), S_OK);
}

// A symbol face: bytes stand for themselves.
TEST(SymbolFontMetrics, MeasuresTheSymbolFace)
{
    IMorStyleTable* table = fonts_test::NewTable();
    ASSERT_NE(table, nullptr);
    IMorFontStyle* font = MakeFont(table, "Standard Symbols PS", 20.0f, 0, SYMBOL_CHARSET);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetLogFont()->lfCharSet, SYMBOL_CHARSET);
    ABC abc{};
    EXPECT_EQ(font->MakeGlyph(L'a', nullptr, &abc), S_OK); // alpha
    EXPECT_GT(abc.abcB, 0u);
    tagMEGAPPLINE* outline = nullptr;
    ASSERT_EQ(font->MakeGlyph(L'a', &outline, nullptr), S_OK);
    ASSERT_NE(outline, nullptr);
    EXPECT_GE(outline->nLines, 1);
    font->FreeGlyphOutline(outline);
    EXPECT_EQ(font->MakeGlyph(0x263A, nullptr, &abc), E_FAIL);
    font->Release();
    table->Release();
}

} // namespace
