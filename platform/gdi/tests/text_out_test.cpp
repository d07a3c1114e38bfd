// Text output into DCs: coverage against FreeType's rendering of the same
// string, alignment, the current position, background modes, the opaque and
// clipping rectangles, the DC's clip, escapement, code pages, underline and
// strike-out, paths, palette targets and spacing arrays.
#include "font_env.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

using namespace fonttest;

namespace {

// The byte count comes from a's size alone, so both canvases must have the same width and height.
// The comparison is exact, and one differing byte in a pixel makes it fail.
bool samePixels(const Canvas& a, const Canvas& b)
{
    return std::memcmp(a.bits, b.bits, sizeof(uint32_t) * a.w * a.h) == 0;
}

// Sums the ink over the canvas. Zero serves as the test for a blank canvas, and dividing by 255
// gives an area in fully inked pixels.
long inkSum(const Canvas& c)
{
    long s = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) s += c.ink(x, y);
    return s;
}

TEST(TextOut, CoverageIsFreeTypesRenderingOfTheString)
{
    const char* text = "Hamburgefonstiv Quartz 0.5%";
    const int ppem = 24, x0 = 5, base = 40;
    Canvas cv(420, 60);
    {
        // A negative height asks for the em size rather than the cell height, so -24 here matches
        // the 24 pixels given to FreeType below. The block ends the selection before the pixels
        // are compared.
        Selected s(cv.dc, "Liberation Sans", -ppem);
        SetBkMode(cv.dc, TRANSPARENT);
        SetTextAlign(cv.dc, TA_BASELINE);
        ASSERT_TRUE(TextOutA(cv.dc, x0, base, text, static_cast<int>(std::strlen(text))));
    }
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(lib, kLiberationSans, 0, &ft), 0);
    FT_Set_Pixel_Sizes(ft, 0, ppem);
    std::vector<int> ref(static_cast<size_t>(cv.w) * cv.h, 0);
    int pen = x0;
    for (const char* p = text; *p; ++p) {
        // The reference is rendered without hinting, so the check holds only while the DC's glyphs
        // keep their unhinted outlines too.
        ASSERT_EQ(FT_Load_Char(ft, static_cast<unsigned char>(*p), FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_Bitmap& bm = ft->glyph->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = pen + ft->glyph->bitmap_left + static_cast<int>(c);
                // bitmap_top counts upwards from the baseline while y grows downwards, hence the
                // subtraction: with a top of 17, the bitmap's first row lands on y = 40 - 17 = 23.
                const int y = base - ft->glyph->bitmap_top + static_cast<int>(r);
                if (x < 0 || y < 0 || x >= cv.w || y >= cv.h) continue;
                int& v = ref[static_cast<size_t>(y) * cv.w + x];
                // Neighbouring glyph bitmaps may overlap, so coverage adds up and stops at full
                // ink: 200 and 100 on the same pixel give 255, not 300.
                v = std::min(255, v + bm.buffer[r * bm.pitch + c]);
            }
        // The linear advance is in 16.16 fixed point, hence the division. Rounding after each
        // glyph keeps the pen on whole pixels: 884736 / 65536 = 13.5 moves it by 14. Adding up the
        // fractions and rounding once would drift away from the DC's placement.
        pen += static_cast<int>(std::lround(ft->glyph->linearHoriAdvance / 65536.0));
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    long total = 0, diff = 0;
    int worst = 0;
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const int r = ref[static_cast<size_t>(y) * cv.w + x], d = std::abs(cv.ink(x, y) - r);
            total += r;
            diff += d;
            worst = std::max(worst, d);
        }
    // A blank reference would make the ratio below a division by zero.
    ASSERT_GT(total, 0);
    // Two limits work together: the summed difference stays under 2 % of the reference ink, and no
    // single pixel is off by more than 16 levels. The first catches a slight overall shift, the
    // second a local error too small to move the sum.
    EXPECT_LT(static_cast<double>(diff) / total, 0.02);
    EXPECT_LE(worst, 16);
}

TEST(TextOut, AlignmentPutsTheSameInkAtTheReferencePoint)
{
    const char* text = "Hxgy";
    Canvas base(200, 100), other(200, 100);
    Selected a(base.dc, "DejaVu Serif", -30), b(other.dc, "DejaVu Serif", -30);
    TEXTMETRICA tm{};
    GetTextMetricsA(base.dc, &tm);
    SIZE sz{};
    GetTextExtentPoint32A(base.dc, text, 4, &sz);
    SetBkMode(base.dc, TRANSPARENT);
    SetBkMode(other.dc, TRANSPARENT);
    SetTextAlign(base.dc, TA_BASELINE | TA_LEFT);
    TextOutA(base.dc, 50, 60, text, 4);
    // Without ink here, the comparisons below could pass on two blank canvases.
    ASSERT_GT(inkSum(base), 0);
    // Each reference point is moved by just what its alignment takes away, so the ink should land
    // where the baseline-left drawing put it. With an ascent of 28, TA_TOP needs y = 60 - 28 = 32.
    // The centred case halves in integers, so an odd extent of 73 gives x = 50 + 36 = 86.
    const struct {
        UINT align;
        int x, y;
    } cases[] = {
        {TA_TOP | TA_LEFT, 50, 60 - tm.tmAscent},          {TA_BOTTOM | TA_LEFT, 50, 60 + tm.tmDescent},
        {TA_BASELINE | TA_RIGHT, 50 + sz.cx, 60},          {TA_BASELINE | TA_CENTER, 50 + sz.cx / 2, 60},
        {TA_TOP | TA_RIGHT, 50 + sz.cx, 60 - tm.tmAscent},
    };
    for (const auto& c : cases) {
        // Ink left over from the previous case would spoil the exact comparison.
        other.clear();
        SetTextAlign(other.dc, c.align);
        EXPECT_EQ(GetTextAlign(other.dc), c.align);
        TextOutA(other.dc, c.x, c.y, text, 4);
        EXPECT_TRUE(samePixels(base, other)) << c.align;
    }
}

TEST(TextOut, UpdateCpDrawsAtAndAdvancesTheCurrentPosition)
{
    Canvas whole(200, 60), parts(200, 60);
    Selected a(whole.dc, "Liberation Sans", -20), b(parts.dc, "Liberation Sans", -20);
    SetBkMode(whole.dc, TRANSPARENT);
    SetBkMode(parts.dc, TRANSPARENT);
    SetTextAlign(whole.dc, TA_BASELINE);
    // The split drawing can only match if the advances simply add up. Kerning between "a" and "v"
    // would show here but not across the two calls below, and the pictures would differ.
    TextOutA(whole.dc, 10, 40, "Wavy", 4);
    SetTextAlign(parts.dc, TA_BASELINE | TA_UPDATECP);
    MoveToEx(parts.dc, 10, 40, nullptr);
    TextOutA(parts.dc, 999, 999, "Wa", 2); // the position arguments are not used
    TextOutA(parts.dc, -5, -5, "vy", 2);
    EXPECT_TRUE(samePixels(whole, parts));
    SIZE sz{};
    GetTextExtentPoint32A(whole.dc, "Wavy", 4, &sz);
    POINT cp{};
    GetCurrentPositionEx(parts.dc, &cp);
    // The position moves by the full extent of both pieces, and y stays put because the baseline
    // is level.
    EXPECT_EQ(cp.x, 10 + sz.cx);
    EXPECT_EQ(cp.y, 40);
}

TEST(TextOut, OpaqueModeFillsTheCellsTransparentModeLeavesThem)
{
    Canvas cv(160, 60);
    Selected s(cv.dc, "DejaVu Sans", -20);
    SIZE sz{};
    GetTextExtentPoint32A(cv.dc, "Box jq", 6, &sz);
    SetTextAlign(cv.dc, TA_TOP);
    // Black text blended onto blue has neither red nor green, so those channels must be zero
    // throughout the cell, while a white pixel left unfilled shows up at once.
    SetBkColor(cv.dc, RGB(0, 0, 255));
    SetTextColor(cv.dc, RGB(0, 0, 0));
    // The mode is not set beforehand: this relies on a fresh DC starting out opaque.
    EXPECT_EQ(GetBkMode(cv.dc), OPAQUE);
    TextOutA(cv.dc, 20, 10, "Box jq", 6);
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const bool inCell = x >= 20 && x < 20 + sz.cx && y >= 10 && y < 10 + sz.cy;
            const COLORREF c = cv.at(x, y);
            if (inCell) {
                EXPECT_EQ(GetRValue(c), 0) << x << "," << y; // blue, black or between
                EXPECT_EQ(GetGValue(c), 0) << x << "," << y;
            } else { // ink may overhang the cell, the background may not
                // Outside the cell, black ink on white gives greys with three equal channels.
                // Background blue would be (0, 0, 255) and fail.
                ASSERT_TRUE(GetRValue(c) == GetBValue(c) && GetGValue(c) == GetBValue(c)) << x << "," << y;
            }
        }
    cv.clear();
    SetBkMode(cv.dc, TRANSPARENT);
    TextOutA(cv.dc, 20, 10, "Box jq", 6);
    long white = 0, cell = 0;
    for (int y = 10; y < 10 + sz.cy; ++y)
        for (int x = 20; x < 20 + sz.cx; ++x) {
            ++cell;
            white += cv.at(x, y) == RGB(255, 255, 255);
            EXPECT_EQ(GetBValue(cv.at(x, y)), GetRValue(cv.at(x, y))); // grey: no background colour
        }
    // The grey check alone would also pass for a solid black cell, so more than half of the cell
    // must still be white.
    EXPECT_GT(white, cell / 2);
}

TEST(TextOut, OpaqueAndClippingRectangles)
{
    Canvas cv(200, 80);
    Selected s(cv.dc, "Liberation Serif", -40);
    SetBkMode(cv.dc, TRANSPARENT);
    SetBkColor(cv.dc, RGB(255, 0, 0));
    // Right and bottom are exclusive, as in the lambda below: the rectangle covers columns 30 to
    // 89 and rows 20 to 49.
    const RECT rc{30, 20, 90, 50};
    auto inside = [&](int x, int y) { return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom; };
    // The text starts at (10, 10), left of and above the rectangle, so there are glyph parts for
    // the clipping to cut off.
    ASSERT_TRUE(ExtTextOutA(cv.dc, 10, 10, ETO_OPAQUE | ETO_CLIPPED, &rc, "WWWW", 4, nullptr));
    long inked = 0;
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            if (!inside(x, y)) {
                ASSERT_EQ(cv.at(x, y), RGB(255, 255, 255)) << x << "," << y;
                continue;
            }
            EXPECT_EQ(GetGValue(cv.at(x, y)), GetBValue(cv.at(x, y)));
            EXPECT_NE(cv.at(x, y), RGB(255, 255, 255)); // the rectangle is red or text
            // Counts pixels that are not plain red, meaning glyph ink or its blended edges. This
            // shows that the text was drawn over the fill and not hidden by it.
            inked += cv.at(x, y) != RGB(255, 0, 0);
        }
    EXPECT_GT(inked, 50);

    cv.clear();
    ExtTextOutA(cv.dc, 10, 10, ETO_CLIPPED, &rc, "WWWW", 4, nullptr);
    long in = 0;
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const bool drawn = cv.at(x, y) != RGB(255, 255, 255);
            if (!inside(x, y)) {
                // A fatal check, so a clipping failure stops at the first stray pixel instead of
                // reporting thousands.
                ASSERT_FALSE(drawn) << x << "," << y;
            }
            in += drawn;
        }
    EXPECT_GT(in, 50);

    cv.clear();
    ExtTextOutA(cv.dc, 10, 10, ETO_OPAQUE, nullptr, "", 0, nullptr); // no rectangle: nothing
    EXPECT_EQ(inkSum(cv), 0);
    ExtTextOutA(cv.dc, 10, 10, ETO_OPAQUE, &rc, nullptr, 0, nullptr); // no text: only the fill
    EXPECT_EQ(cv.at(rc.left, rc.top), RGB(255, 0, 0));
    // The exclusive corner (90, 50) must stay white, while the inclusive one at (30, 20) is
    // filled.
    EXPECT_EQ(cv.at(rc.right, rc.bottom), RGB(255, 255, 255));
}

TEST(TextOut, TheDcClipLimitsTheText)
{
    Canvas cv(200, 60);
    Selected s(cv.dc, "DejaVu Sans", -30);
    SetBkMode(cv.dc, TRANSPARENT);
    IntersectClipRect(cv.dc, 0, 0, 40, 60);
    TextOutA(cv.dc, 5, 5, "MMMMMM", 6);
    const RECT ink = cv.inkBounds();
    // The clip ends before column 40, so the last column that can hold ink is 39 and the bound is
    // one past it. Six wide letters run well beyond that, which makes equality the right check.
    EXPECT_EQ(ink.right, 40);
    EXPECT_LE(ink.left, 8);
}

TEST(TextOut, EscapementTurnsTheBaseline)
{
    Canvas cv(200, 220);
    LOGFONTA lf = logFont("Liberation Sans", -30);
    // Angles are in tenths of a degree, counter-clockwise, so 900 is a quarter turn. The
    // orientation gets the same value so that the glyphs turn along with the baseline.
    lf.lfEscapement = lf.lfOrientation = 900;
    Selected s(cv.dc, lf);
    SetBkMode(cv.dc, TRANSPARENT);
    SetTextAlign(cv.dc, TA_BASELINE);
    SIZE sz{};
    GetTextExtentPoint32A(cv.dc, "Hello", 5, &sz); // extents are along the baseline
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    TextOutA(cv.dc, 100, 200, "Hello", 5);
    const RECT ink = cv.inkBounds();
    // Upwards from the reference point, the ascent on its left.
    EXPECT_NEAR(ink.bottom, 200, 3);
    EXPECT_NEAR(ink.bottom - ink.top, sz.cx, 4);
    // After the quarter turn the glyphs' tops point left, so the ascent bounds the ink on the left
    // of x = 100 and the descent bounds it on the right.
    EXPECT_GE(ink.left, 100 - tm.tmAscent);
    EXPECT_LE(ink.right, 100 + tm.tmDescent);
    EXPECT_LT(ink.right - ink.left, tm.tmHeight);
}

TEST(TextOut, BytesAreInTheCodePageOfTheFontsCharset)
{
    Canvas cyr(160, 50), utf(160, 50), west(160, 50);
    {
        Selected s(cyr.dc, "DejaVu Sans", -24, FW_NORMAL, RUSSIAN_CHARSET);
        TextOutA(cyr.dc, 5, 5, "\xcf\xf0\xe8\xe2\xe5\xf2", 6); // "Привет" in code page 1251
    }
    {
        Selected s(utf.dc, "DejaVu Sans", -24, FW_NORMAL, DEFAULT_CHARSET);
        const char* u = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
        // The same six letters take twelve bytes here, as the default charset is expected to be
        // read as UTF-8. The length passed counts bytes, not characters.
        TextOutA(utf.dc, 5, 5, u, static_cast<int>(std::strlen(u)));
    }
    {
        Selected s(west.dc, "DejaVu Sans", -24, FW_NORMAL, ANSI_CHARSET);
        TextOutA(west.dc, 5, 5, "\xcf\xf0\xe8\xe2\xe5\xf2", 6);
    }
    EXPECT_GT(inkSum(cyr), 0);
    EXPECT_TRUE(samePixels(cyr, utf));
    EXPECT_FALSE(samePixels(cyr, west));
}

// A character the selected font has no glyph for is drawn, and measured, in
// the font substituted for it, as the platform's font linking does: not as
// the font's empty box.
TEST(TextOut, CharactersTheFontLacksComeFromTheSubstitutedFont)
{
    const char* han = "\xe6\xbc\xa2"; // U+6F22
    const char* zi = "\xe5\xad\x97";  // U+5B57
    const char* both = "\xe6\xbc\xa2\xe5\xad\x97";
    auto draw = [](Canvas& cv, const char* text) {
        Selected s(cv.dc, "Liberation Sans", -32, FW_NORMAL, DEFAULT_CHARSET);
        SetBkMode(cv.dc, TRANSPARENT);
        return TextOutA(cv.dc, 4, 4, text, static_cast<int>(std::strlen(text)));
    };
    Canvas a(120, 50), b(120, 50), ab(120, 50);
    ASSERT_TRUE(draw(a, han));
    ASSERT_TRUE(draw(b, zi));
    ASSERT_TRUE(draw(ab, both));
    EXPECT_GT(inkSum(a), 0);
    // Missing-glyph boxes look alike whatever the character, so two different characters giving
    // the same picture would mean that no substitution took place.
    EXPECT_FALSE(samePixels(a, b)) << "two ideographs drew the same missing-glyph box";

    Canvas m(10, 10);
    Selected s(m.dc, "Liberation Sans", -32, FW_NORMAL, DEFAULT_CHARSET);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32A(m.dc, han, 3, &one));
    ASSERT_TRUE(GetTextExtentPoint32A(m.dc, both, 6, &two));
    // Ideographs are square: their advance is the em, and the run's ink lies
    // within the measured extent.
    EXPECT_NEAR(one.cx, 32, 2);
    EXPECT_EQ(two.cx, 2 * one.cx);
    int right = 0;
    for (int y = 0; y < ab.h; ++y)
        for (int x = 0; x < ab.w; ++x)
            if (ab.ink(x, y) > 0) right = std::max(right, x);
    // Ink past the first advance can only come from the second character. With an advance of 32 it
    // must lie beyond column 36, and not beyond 4 + 64 + 1 = 69.
    EXPECT_GT(right, 4 + one.cx) << "the second ideograph is missing";
    EXPECT_LE(right, 4 + two.cx + 1);
}

TEST(TextOut, UnderlineAndStrikeOutRunTheWholeExtent)
{
    for (const bool under : {true, false}) {
        Canvas cv(200, 60);
        LOGFONTA lf = logFont("Liberation Sans", -30);
        lf.lfUnderline = under;
        lf.lfStrikeOut = !under;
        Selected s(cv.dc, lf);
        SetBkMode(cv.dc, TRANSPARENT);
        SetTextAlign(cv.dc, TA_BASELINE);
        SIZE sz{};
        // The two spaces leave a gap that glyph ink cannot bridge, so a row inked across the whole
        // extent must be the line itself.
        GetTextExtentPoint32A(cv.dc, "a  b", 4, &sz);
        TextOutA(cv.dc, 10, 40, "a  b", 4);
        // A row entirely inked across the extent, even over the spaces:
        // below the baseline for the underline, above it for the strike-out.
        int fullRow = -1;
        for (int y = 0; y < cv.h && fullRow < 0; ++y) {
            bool all = true;
            // Half coverage is enough, because a line whose edge falls between two pixel rows is
            // inked only partly in them.
            for (int x = 10; x < 10 + sz.cx && all; ++x) all = cv.ink(x, y) > 128;
            if (all) fullRow = y;
        }
        ASSERT_GE(fullRow, 0) << under;
        if (under)
            EXPECT_GT(fullRow, 40);
        else
            EXPECT_LT(fullRow, 40);
    }
}

TEST(TextOut, InAPathTheGlyphOutlinesAreAdded)
{
    Canvas aa(200, 60), path(200, 60);
    Selected a(aa.dc, "DejaVu Sans", -40), b(path.dc, "DejaVu Sans", -40);
    SetBkMode(aa.dc, TRANSPARENT);
    TextOutA(aa.dc, 10, 5, "OK8", 3);
    ASSERT_TRUE(BeginPath(path.dc));
    TextOutA(path.dc, 10, 5, "OK8", 3);
    ASSERT_TRUE(EndPath(path.dc));
    EXPECT_EQ(inkSum(path), 0); // nothing drawn while recording
    // With a size of zero, GetPath only returns the number of points. More than 20 shows that
    // curved outlines were recorded and not merely a box around the text.
    const int n = GetPath(path.dc, nullptr, nullptr, 0);
    EXPECT_GT(n, 20);
    SelectObject(path.dc, GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(path.dc, WINDING);
    ASSERT_TRUE(FillPath(path.dc));
    // Both sums become areas in pixels. Filling the path has hard edges and text has soft ones, so
    // only the areas can agree: for 600 pixels of coverage the fill may differ by 36.
    const double aliased = inkSum(path) / 255.0, coverage = inkSum(aa) / 255.0;
    EXPECT_NEAR(aliased, coverage, coverage * 0.06);
}

TEST(TextOut, PaletteTargetsGetThePaletteColourWithoutBlending)
{
    // BITMAPINFO declares room for a single colour, so the header is followed here by a full table
    // for 8-bit pixels.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } bmi{};
    bmi.h = {sizeof(BITMAPINFOHEADER), 120, -40, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
    bmi.colors[0] = {255, 255, 255, 0};
    bmi.colors[1] = {0, 0, 0, 0};
    bmi.colors[2] = {0, 0, 200, 0};
    // The grey is a trap: half-covered text would blend to about (228, 128, 128), which is nearer
    // to this entry than to white or to the text's red, so blending would show up as index 3.
    bmi.colors[3] = {128, 128, 128, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    {
        Selected s(dc, "DejaVu Sans", -24);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(200, 0, 0));
        TextOutA(dc, 2, 2, "Smooth?", 7);
    }
    const auto* p = static_cast<const uint8_t*>(bits);
    int text = 0;
    // A width of 120 is a multiple of four, so the rows have no padding and a flat index reaches
    // the whole bitmap. The bits are never cleared: untouched pixels are expected to start as
    // index 0, white.
    for (int i = 0; i < 120 * 40; ++i) {
        EXPECT_TRUE(p[i] == 0 || p[i] == 2) << i; // never the grey between
        text += p[i] == 2;
    }
    EXPECT_GT(text, 40);
    // The bitmap must leave the DC before it is deleted, and its bits may not be read after that.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST(TextOut, SpacingArraysPlaceEachCharacter)
{
    Canvas spaced(200, 50), single(200, 50);
    Selected a(spaced.dc, "Liberation Mono", -20), b(single.dc, "Liberation Mono", -20);
    SetBkMode(spaced.dc, TRANSPARENT);
    SetBkMode(single.dc, TRANSPARENT);
    // Each entry is the distance to the next character's origin: from 10 the second starts at 50
    // and the third at 75. The last entry, 7, moves nothing that is drawn.
    const INT dx[3] = {40, 25, 7};
    ExtTextOutA(spaced.dc, 10, 10, 0, nullptr, "IWI", 3, dx);
    TextOutA(single.dc, 10, 10, "I", 1);
    TextOutA(single.dc, 50, 10, "W", 1);
    TextOutA(single.dc, 75, 10, "I", 1);
    EXPECT_TRUE(samePixels(spaced, single));
    // Pairs of x and y advances.
    spaced.clear();
    single.clear();
    // With ETO_PDY the array holds two values per character, so two characters need four entries.
    // The first pair, (30, 0), puts "B" at 10 + 30 = 40 on the same line.
    const INT pdy[4] = {30, 0, 0, 0};
    ExtTextOutA(spaced.dc, 10, 10, ETO_PDY, nullptr, "AB", 2, pdy);
    TextOutA(single.dc, 10, 10, "A", 1);
    TextOutA(single.dc, 40, 10, "B", 1);
    EXPECT_TRUE(samePixels(spaced, single));
}

TEST(TextOut, BadArgumentsFailAndEmptyTextDrawsNothing)
{
    Canvas cv(50, 30);
    EXPECT_FALSE(TextOutA(cv.dc, 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutA(cv.dc, 0, 0, "abc", -1));
    EXPECT_TRUE(TextOutA(cv.dc, 0, 0, "abc", 0));
    // Covers the three calls above together: neither the refused ones nor the empty string may
    // leave a mark.
    EXPECT_EQ(inkSum(cv), 0);
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    EXPECT_FALSE(TextOutA(gone, 0, 0, "abc", 3));
    EXPECT_EQ(SetTextAlign(gone, TA_TOP), GDI_ERROR);
    // The system font of a new DC draws.
    TextOutA(cv.dc, 1, 1, "Ab", 2);
    EXPECT_GT(inkSum(cv), 0);
}

} // namespace
