// Text metrics, advances, ABC widths and extents against the font files read
// with fontTools and with FreeType directly.
#include "font_env.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

using namespace fonttest;

namespace {

// Half away from zero, as the layer rounds.
long half(double v)
{
    // lround gives -3 for -2.5, where floor(v + 0.5) would give -2. This matters for table values
    // below zero.
    return std::lround(v);
}

// Distances are in font units, upem of them to the em. The tests multiply by pixels per em over
// upem to get pixels.
struct FileMetrics {
    double upem, winAscent, winDescent, hheaAscent, hheaDescent, hheaGap, advanceMax, avgWidth, typoAscent, typoDescent,
        typoGap, capHeight, xHeight, underlinePos, underlineThickness, strikeSize, strikePos;
    int weight;
};

FileMetrics fileMetrics(const char* file)
{
    const auto rows = lines(oracle(std::string("metrics ") + file));
    EXPECT_EQ(rows.size(), 1u) << file;
    FileMetrics m{};
    // A failed lookup returns zeros instead of reading fields that are not there. 22 columns are
    // needed because the weight is read from column 21.
    if (rows.size() != 1 || rows[0].size() < 22) return m;
    // The order is that of the columns printed by the oracle, since the loop fills these 17 from
    // columns 0 to 16. A new entry must keep that order; columns 17 to 20 are not used.
    double* fields[] = {&m.upem,       &m.winAscent,  &m.winDescent, &m.hheaAscent,   &m.hheaDescent,
                        &m.hheaGap,    &m.advanceMax, &m.avgWidth,   &m.typoAscent,   &m.typoDescent,
                        &m.typoGap,    &m.capHeight,  &m.xHeight,    &m.underlinePos, &m.underlineThickness,
                        &m.strikeSize, &m.strikePos};
    for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = std::stod(rows[0][i]);
    m.weight = std::stoi(rows[0][21]);
    return m;
}

// The bounds are in font units and hold values only when inked is true; a blank glyph such as the
// space keeps zeros.
struct GlyphRef {
    double advance;
    bool inked;
    double x0, y0, x1, y1;
};

// Asks for the whole range in one oracle call, by appending the codes in hexadecimal: 0x20 to 0x22
// adds " 20 21 22". Both ends are included. The result is keyed by character code.
std::map<int, GlyphRef> fileGlyphs(const char* file, int first, int last)
{
    std::string args = std::string("glyphs ") + file;
    char hex[16];
    for (int c = first; c <= last; ++c) {
        std::snprintf(hex, sizeof hex, " %x", c);
        args += hex;
    }
    std::map<int, GlyphRef> out;
    for (const auto& row : lines(oracle(args))) {
        // Column 1 is the advance. Column 2 is either the word none or the first of four bounds,
        // so the bounds are parsed only after this check.
        GlyphRef g{std::stod(row[1]), row[2] != "none", 0, 0, 0, 0};
        if (g.inked) {
            g.x0 = std::stod(row[2]);
            g.y0 = std::stod(row[3]);
            g.x1 = std::stod(row[4]);
            g.y1 = std::stod(row[5]);
        }
        out[std::stoi(row[0], nullptr, 16)] = g;
    }
    return out;
}

struct Face {
    const char* name;
    const char* file;
};
const Face kFaces[] = {
    {"Liberation Sans", kLiberationSans},
    {"DejaVu Sans", kDejaVuSans},
    {"DejaVu Serif", kDejaVuSerif},
    {"Liberation Mono", kLiberationMono},
    {"OCR B", kOcrB},
};

TEST(TextMetrics, FollowTheFontTablesForBothSignsOfTheHeight)
{
    Canvas cv(4, 4);
    for (const Face& face : kFaces) {
        const FileMetrics m = fileMetrics(face.file);
        // A negative height sets the em, a positive one the whole cell. The first height is one
        // pixel per font unit, where the metrics must equal the table values without scaling.
        for (int height : {-static_cast<int>(m.upem), -13, -20, 16, 33}) {
            Selected s(cv.dc, face.name, height);
            TEXTMETRICA tm{};
            ASSERT_TRUE(GetTextMetricsA(cv.dc, &tm));
            const double cell = m.winAscent + m.winDescent;
            // Turns a cell height into pixels per em. With 1000 units per em and a cell of 1250,
            // height 20 gives 16 pixels per em, while height -20 gives 20.
            const double ppem = height < 0 ? -height : height * m.upem / cell;
            const double k = ppem / m.upem;
            SCOPED_TRACE(std::string(face.name) + " at " + std::to_string(height));
            EXPECT_EQ(tm.tmHeight, half(cell * k));
            EXPECT_EQ(tm.tmAscent, half(m.winAscent * k));
            // The descent is what the ascent leaves of the height. Rounded alone it could break
            // the sum: 10.5 and 3.5 would become 11 and 4, although the cell is 14.
            EXPECT_EQ(tm.tmDescent, tm.tmHeight - tm.tmAscent);
            if (height > 0) {
                EXPECT_EQ(tm.tmHeight, height); // a cell height
            } else {
                // Internal leading is the part of the cell beyond the em. With the em 1000 and the
                // cell 1250 units, height -20 gives a cell of 25 and a leading of 5.
                EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height); // a character height
            }
            EXPECT_EQ(tm.tmAveCharWidth, half(m.avgWidth * k));
            EXPECT_EQ(tm.tmMaxCharWidth, half(m.advanceMax * k));
            EXPECT_EQ(tm.tmWeight, m.weight);
            EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
            EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
            // TMPF_FIXED_PITCH is set for fonts of variable pitch, despite its name, so a clear
            // bit means fixed. The file check compares pointers and not text, so kFaces must hold
            // these very constants.
            EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0,
                      face.file == kLiberationMono || face.file == kOcrB);
        }
    }
}

TEST(TextMetrics, OutlineMetricsAreTheTablesScaledWithTheirNames)
{
    Canvas cv(4, 4);
    const FileMetrics m = fileMetrics(kLiberationSans);
    Selected s(cv.dc, "Liberation Sans", -40);
    // Without a buffer the call returns the size it needs. That is more than the structure,
    // because the name strings are stored in the same block.
    const UINT need = GetOutlineTextMetricsA(cv.dc, 0, nullptr);
    ASSERT_GT(need, sizeof(OUTLINETEXTMETRICA));
    std::vector<char> buf(need);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
    ASSERT_EQ(GetOutlineTextMetricsA(cv.dc, need, otm), need);
    // Height -40 asks for an em of 40 pixels, so this is pixels per font unit.
    const double k = 40 / m.upem;
    EXPECT_EQ(otm->otmSize, need);
    EXPECT_EQ(otm->otmEMSquare, static_cast<UINT>(m.upem));
    EXPECT_EQ(otm->otmAscent, half(m.typoAscent * k));
    EXPECT_EQ(otm->otmDescent, half(m.typoDescent * k));
    EXPECT_EQ(otm->otmLineGap, static_cast<UINT>(half(m.typoGap * k)));
    EXPECT_EQ(otm->otmMacAscent, half(m.hheaAscent * k));
    EXPECT_EQ(otm->otmMacDescent, half(m.hheaDescent * k));
    EXPECT_EQ(otm->otmsCapEmHeight, static_cast<UINT>(half(m.capHeight * k)));
    EXPECT_EQ(otm->otmsXHeight, static_cast<UINT>(half(m.xHeight * k)));
    EXPECT_EQ(otm->otmsUnderscorePosition, half(m.underlinePos * k));
    EXPECT_EQ(otm->otmsStrikeoutPosition, half(m.strikePos * k));
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    // The embedded metrics must equal a separate GetTextMetricsA call byte for byte, so both have
    // to come from the same values.
    EXPECT_EQ(std::memcmp(&otm->otmTextMetrics, &tm, sizeof tm), 0);
    // The name fields are typed as pointers but hold byte offsets from the start of the structure.
    // The text is found by adding the offset to the buffer.
    auto str = [&](PSTR field) {
        const auto off = reinterpret_cast<uintptr_t>(field);
        EXPECT_LT(off, need);
        return std::string(buf.data() + off);
    };
    EXPECT_EQ(str(otm->otmpFamilyName), "Liberation Sans");
    EXPECT_EQ(str(otm->otmpStyleName), "Regular");
    EXPECT_EQ(str(otm->otmpFaceName), "Liberation Sans");
    // A short buffer gets the start of the structure.
    std::vector<char> small(20, 0x55);
    // The return value is the number of bytes copied, 20, and not the full size. The copied start
    // includes otmSize, which still tells the full size.
    EXPECT_EQ(GetOutlineTextMetricsA(cv.dc, 20, reinterpret_cast<OUTLINETEXTMETRICA*>(small.data())), 20u);
    EXPECT_EQ(std::memcmp(small.data(), buf.data(), 20), 0);
}

TEST(Advances, AreTheScaledAdvanceWidthsOfFontToolsAndFreeType)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    Canvas cv(4, 4);
    for (const Face& face : kFaces) {
        const auto ref = fileGlyphs(face.file, 0x20, 0x7E);
        FT_Face ft;
        ASSERT_EQ(FT_New_Face(lib, face.file, 0, &ft), 0);
        for (int ppem : {11, 13, 20, 432}) {
            Selected s(cv.dc, face.name, -ppem);
            // 0x5F is 95, the number of codes from 0x20 to 0x7E with both ends; index c - 0x20
            // finds a character.
            int widths[0x5F];
            ASSERT_TRUE(GetCharWidth32A(cv.dc, 0x20, 0x7E, widths));
            // A width of 0 tells FreeType to use the height for both, so its em matches the -ppem
            // font of the DC.
            FT_Set_Pixel_Sizes(ft, 0, ppem);
            for (int c = 0x20; c <= 0x7E; ++c) {
                SCOPED_TRACE(std::string(face.name) + " " + static_cast<char>(c) + " at " + std::to_string(ppem));
                // An advance of 1139 units at 20 pixels per em of 2048 units is 11.12, so the
                // width must be 11.
                const double exact = ref.at(c).advance * ppem / ft->units_per_EM;
                EXPECT_EQ(widths[c - 0x20], half(exact));
                ASSERT_EQ(FT_Load_Char(ft, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                // linearHoriAdvance is the unhinted advance in 16.16 fixed point, hence the
                // division by 65536. Rounding to whole pixels moves a width by at most 0.5, and
                // the small extra allows for the fixed-point step.
                EXPECT_NEAR(widths[c - 0x20], ft->glyph->linearHoriAdvance / 65536.0, 0.5 + 1e-3);
            }
        }
        // Each face is released before the next one is opened, and all of them before the library
        // that owns them.
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(lib);
}

TEST(Advances, AbcWidthsBoundTheInkOfEachGlyph)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    Canvas cv(4, 4);
    for (const Face& face : kFaces) {
        const auto ref = fileGlyphs(face.file, 0x20, 0x7E);
        const FileMetrics m = fileMetrics(face.file);
        FT_Face ft;
        ASSERT_EQ(FT_New_Face(lib, face.file, 0, &ft), 0);
        for (int ppem : {static_cast<int>(m.upem), 24}) {
            Selected s(cv.dc, face.name, -ppem);
            ABC abc[0x5F];
            int widths[0x5F];
            ASSERT_TRUE(GetCharABCWidthsA(cv.dc, 0x20, 0x7E, abc));
            ASSERT_TRUE(GetCharWidthA(cv.dc, 0x20, 0x7E, widths));
            FT_Set_Pixel_Sizes(ft, 0, ppem);
            const double k = ppem / m.upem;
            // At one pixel per font unit the bounds are exact; scaled, FreeType's
            // and the exact arithmetic may fall on either side of a pixel edge.
            const int slack = ppem == static_cast<int>(m.upem) ? 0 : 1;
            for (int c = 0x20; c <= 0x7E; ++c) {
                SCOPED_TRACE(std::string(face.name) + " " + static_cast<char>(c) + " at " + std::to_string(ppem));
                const ABC& a = abc[c - 0x20];
                // A, B and C must add up to the advance exactly. abcB is unsigned, so it is cast
                // to keep the sum signed when A or C is negative.
                EXPECT_EQ(a.abcA + static_cast<int>(a.abcB) + a.abcC, widths[c - 0x20]);
                const GlyphRef& g = ref.at(c);
                // A glyph without ink has no bounds to compare, so only its zero B is checked.
                if (!g.inked) {
                    EXPECT_EQ(a.abcB, 0u);
                    continue;
                }
                // The box grows outward to whole pixels. Ink from 1.3 to 8.2 gives A = 1 and a
                // right edge of 9, so B is 8.
                EXPECT_NEAR(a.abcA, std::floor(g.x0 * k), slack);
                EXPECT_NEAR(a.abcA + static_cast<int>(a.abcB), std::ceil(g.x1 * k), slack);
                // FreeType's own bounds of the unhinted glyph at that size.
                ASSERT_EQ(FT_Load_Char(ft, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                FT_BBox box;
                // Measures the curves themselves; a box around the control points could be larger
                // than the ink.
                FT_Outline_Get_BBox(&ft->glyph->outline, &box);
                // Outline coordinates are in 1/64 pixel. FreeType has already rounded its scaled
                // points to that grid, so an edge may land one pixel away.
                EXPECT_NEAR(a.abcA, std::floor(box.xMin / 64.0), 1);
                EXPECT_NEAR(a.abcA + static_cast<int>(a.abcB), std::ceil(box.xMax / 64.0), 1);
            }
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(lib);
}

TEST(Extents, SumTheAdvancesWithCharacterExtraAndFit)
{
    Canvas cv(4, 4);
    const auto ref = fileGlyphs(kLiberationSans, 0x20, 0x7E);
    // The font is asked for as Arial but compared with the Liberation Sans file, so the test also
    // relies on that substitution.
    Selected s(cv.dc, "Arial", -17);
    const char* text = "Hamburgefonstiv, 1234!";
    const int n = static_cast<int>(std::strlen(text));
    long sum = 0;
    std::vector<int> ends;
    for (int i = 0; i < n; ++i) {
        // Each advance is rounded before it is added. Three advances of 7.4 give 21, while
        // rounding their sum of 22.2 would give 22. The 2048 is the units per em of this font.
        sum += half(ref.at(text[i]).advance * 17 / 2048);
        // Entry i is the width of the first i + 1 characters, the same layout that
        // GetTextExtentExPointA gives in dx.
        ends.push_back(static_cast<int>(sum));
    }
    SIZE sz{};
    ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, text, n, &sz));
    TEXTMETRICA tm{};
    GetTextMetricsA(cv.dc, &tm);
    EXPECT_EQ(sz.cx, sum);
    EXPECT_EQ(sz.cy, tm.tmHeight);
    // No characters is a valid request of width 0, while a negative count must fail.
    ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, text, 0, &sz));
    EXPECT_EQ(sz.cx, 0);
    EXPECT_FALSE(GetTextExtentPoint32A(cv.dc, text, -1, &sz));

    int fit = -1;
    std::vector<int> dx(n);
    // The limit is exactly the width of ten characters, so a text that just reaches it still fits.
    // dx must be filled for all 22 characters, also those beyond the limit.
    ASSERT_TRUE(GetTextExtentExPointA(cv.dc, text, n, ends[9], &fit, dx.data(), &sz));
    EXPECT_EQ(fit, 10);
    EXPECT_EQ(dx, ends);

    // Returns the previous extra, 0 in a new DC. The extra follows the last character too, so the
    // 22 characters grow by 66 pixels.
    EXPECT_EQ(SetTextCharacterExtra(cv.dc, 3), 0);
    ASSERT_TRUE(GetTextExtentPoint32A(cv.dc, text, n, &sz));
    EXPECT_EQ(sz.cx, sum + 3 * n);
    EXPECT_EQ(GetTextCharacterExtra(cv.dc), 3);
}

TEST(Extents, WidthAndSimulatedBoldChangeTheAdvances)
{
    Canvas cv(4, 4);
    SIZE normal{}, wide{}, bold{};
    TEXTMETRICA tm{};
    {
        Selected s(cv.dc, "DejaVu Sans", -20);
        GetTextMetricsA(cv.dc, &tm);
        GetTextExtentPoint32A(cv.dc, "mmmmmmmmmm", 10, &normal);
    }
    {
        LOGFONTA lf = logFont("DejaVu Sans", -20);
        // lfWidth asks for an average character width, so twice the natural one stretches the
        // glyphs sideways and must leave the height alone.
        lf.lfWidth = tm.tmAveCharWidth * 2;
        Selected s(cv.dc, lf);
        TEXTMETRICA w{};
        GetTextMetricsA(cv.dc, &w);
        EXPECT_EQ(w.tmAveCharWidth, lf.lfWidth);
        EXPECT_EQ(w.tmHeight, tm.tmHeight);
        GetTextExtentPoint32A(cv.dc, "mmmmmmmmmm", 10, &wide);
    }
    // Advances are rounded one by one at both widths, so ten of them may miss the exact double by
    // some pixels.
    EXPECT_NEAR(wide.cx, 2.0 * normal.cx, 10);
    SIZE ocr{};
    {
        Selected s(cv.dc, "OCR B", -20);
        GetTextExtentPoint32A(cv.dc, "mmmmmmmmmm", 10, &ocr);
    }
    {
        Selected s(cv.dc, "OCR B", -20, FW_BOLD); // no bold face: emboldened, one pixel wider each
        GetTextExtentPoint32A(cv.dc, "mmmmmmmmmm", 10, &bold);
        TEXTMETRICA b{};
        GetTextMetricsA(cv.dc, &b);
        EXPECT_EQ(b.tmWeight, FW_BOLD);
    }
    EXPECT_EQ(bold.cx, ocr.cx + 10);
}

TEST(Extents, TextIsInTheCodePageOfTheFontsCharset)
{
    Canvas cv(4, 4);
    // 0x41F is the Cyrillic capital that is byte 0xCF in code page 1251 and the bytes D0 9F in
    // UTF-8. All three forms must lead to this one glyph.
    const auto ref = fileGlyphs(kDejaVuSans, 0x41F, 0x41F);
    SIZE cyr{}, utf{}, west{};
    int pe = 0;
    {
        Selected s(cv.dc, "DejaVu Sans", -30, FW_NORMAL, RUSSIAN_CHARSET);
        GetTextExtentPoint32A(cv.dc, "\xcf\xf0\xe8", 3, &cyr); // "При" in code page 1251
        GetCharWidth32A(cv.dc, 0xCF, 0xCF, &pe);
    }
    {
        Selected s(cv.dc, "DejaVu Sans", -30, FW_NORMAL, DEFAULT_CHARSET);
        GetTextExtentPoint32A(cv.dc, "\xd0\x9f\xd1\x80\xd0\xb8", 6, &utf); // the same in UTF-8
    }
    {
        Selected s(cv.dc, "DejaVu Sans", -30, FW_NORMAL, ANSI_CHARSET);
        GetTextExtentPoint32A(cv.dc, "\xcf\xf0\xe8", 3, &west); // "Ïðè" in code page 1252
    }
    EXPECT_EQ(pe, half(ref.at(0x41F).advance * 30 / 2048));
    EXPECT_EQ(cyr.cx, utf.cx);
    // The same three bytes are other letters in code page 1252. Equal widths here would suggest
    // that the charset was ignored.
    EXPECT_NE(cyr.cx, west.cx);
    // A UTF-8 glyph code packs its bytes.
    Selected s(cv.dc, "DejaVu Sans", -30, FW_NORMAL, DEFAULT_CHARSET);
    int packed = 0;
    // The first UTF-8 byte is the high one: D0 9F becomes 0xD09F.
    GetCharWidth32A(cv.dc, 0xD09F, 0xD09F, &packed);
    EXPECT_EQ(packed, pe);
}

TEST(Extents, ThreadsMeasureAtTheSameTime)
{
    const char* faces[] = {"DejaVu Sans", "Liberation Serif", "OCR B", "Arial"};
    // Measured on one thread before the others start. Every name must be in the map by then,
    // because operator[] inserts a missing key and would change the map while other threads read
    // it.
    std::map<std::string, LONG> expected;
    {
        Canvas cv(4, 4);
        for (const char* f : faces) {
            Selected s(cv.dc, f, -15);
            SIZE sz;
            GetTextExtentPoint32A(cv.dc, "The quick brown fox", 19, &sz);
            expected[f] = sz.cx;
        }
    }
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread draws on its own canvas and DC; only what lies behind the API is shared.
            Canvas cv(4, 4);
            for (int i = 0; i < 200; ++i) {
                // The offset t gives the threads different faces at the same step, and over four
                // steps each thread goes through all of them.
                const char* f = faces[(t + i) % 4];
                // A new font each time: matching, realizing and measuring race.
                Selected s(cv.dc, f, -15);
                SIZE sz;
                GetTextExtentPoint32A(cv.dc, "The quick brown fox", 19, &sz);
                wrong[t] += sz.cx != expected[f];
            }
        });
    // The counters may be read only after every thread has ended.
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

} // namespace
