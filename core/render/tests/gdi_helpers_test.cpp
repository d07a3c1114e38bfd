// The GDI helpers on a memory DC: dotted lines, the hatched band frame,
// corner quadrilaterals, the pen of a pen pack and the pass-through bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmf/render/gdi_helpers.h"
#include "canvas.h"
#include "kmf/internal/render/mapper_object.h"
#include "win/gdi_testing.h"
#include "win/printer.h"

namespace {

// The same white that Canvas paints as its paper, so a pixel that differs from it has been drawn
// on.
constexpr COLORREF kWhite = RGB(255, 255, 255);

using render_test::Canvas;

TEST(DottedLines, StepPhaseAndOrder)
{
    // The dots start one pixel past the smaller end: 5..10 at step 2 gives 6, 8, 10, and the
    // reversed ends give the same. For 3..3 the table lists 4, where that shift lands, although it
    // lies outside the run. A zero or negative step must draw nothing.
    struct Case {
        int a, b, step;
        std::vector<int> dots;
    } cases[] = {
        {5, 10, 2, {6, 8, 10}}, {10, 5, 2, {6, 8, 10}},
        {4, 9, 3, {5, 8}},      {3, 3, 2, {4}} /* the phase moves past a one-pixel run */,
        {2, 8, 0, {}},          {2, 8, -2, {}},
    };
    for (const Case& c : cases) {
        // The two canvases have swapped sizes, so one list of positions serves as columns for the
        // horizontal line and as rows for the vertical one.
        Canvas h(16, 4), v(4, 16);
        HorizontalDottedLine(h.dc, c.a, c.b, 1, c.step, RGB(255, 0, 0));
        VerticalDottedLine(v.dc, c.a, c.b, 2, c.step, RGB(192, 0, 192));
        std::vector<int> expected;
        // Dots beyond the larger end are dropped here, which turns the 3..3 row into an empty
        // expectation.
        for (int d : c.dots)
            if (d <= std::max(c.a, c.b)) expected.push_back(d);
        EXPECT_EQ(h.RowDots(1), expected) << c.a << ".." << c.b << " step " << c.step;
        EXPECT_EQ(v.ColumnDots(2), expected);
        // The colour can be read only where a dot exists; indexing an empty vector would be
        // undefined.
        if (!expected.empty()) {
            EXPECT_EQ(h.at(expected[0], 1), RGB(255, 0, 0));
        }
        // Counting over the whole canvas also catches dots that land outside row 1.
        EXPECT_EQ(h.Changed(), static_cast<int>(expected.size()));
    }
}

TEST(DottedLines, RectAndBresenhamDots)
{
    Canvas cv(20, 20);
    DrawDottedRect(cv.dc, 10, 8, 2, 2); // corners in any order
    // The rectangle's dots begin on the corner itself, without the one-pixel shift of the separate
    // line helpers: 2, 4, 6, 8, 10 across and 2, 4, 6, 8 down.
    EXPECT_EQ(cv.RowDots(2), (std::vector<int>{2, 4, 6, 8, 10}));
    EXPECT_EQ(cv.ColumnDots(2), (std::vector<int>{2, 4, 6, 8}));
    // A COLORREF holds blue in its high byte, so 0xFF0000 is blue and not red.
    EXPECT_EQ(cv.at(2, 2), static_cast<COLORREF>(0xFF0000));
    Canvas line(20, 4);
    DrawDottedLine(line.dc, 0, 1, 12, 1);
    // The dots of this line are three pixels apart and include both ends, 0 and 12.
    EXPECT_EQ(line.RowDots(1), (std::vector<int>{0, 3, 6, 9, 12}));
}

TEST(HatchedBandFrame, PaintsFourBandsInADiagonalPattern)
{
    Canvas cv(40, 40);
    DrawHatchedBandFrame(cv.dc, 10, 10, 30, 30, 4); // grown to 6..34
    const COLORREF text = GetTextColor(cv.dc), back = GetBkColor(cv.dc);
    int changed = 0, band = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // The band is the half-open square 6..34 less the inner square 10..30, which makes 28
            // * 28 - 20 * 20 = 384 pixels.
            const bool inBand = x >= 6 && x < 34 && y >= 6 && y < 34 && !(x >= 10 && x < 30 && y >= 10 && y < 30);
            const bool c = cv.at(x, y) != kWhite;
            if (!inBand) {
                EXPECT_FALSE(c) << x << "," << y;
                continue;
            }
            ++band;
            changed += c;
            // Period 4 along the rows, and diagonal lines.
            if (x + 4 < 34 && (y < 10 || y >= 30)) {
                // The period is tested in the top and bottom bands alone, because the side bands
                // are just 4 pixels wide and a step of 4 would leave them. The limit of 34 keeps
                // the compared pixel inside the band.
                EXPECT_EQ(c, cv.at(x + 4, y) != kWhite);
            }
        }
    // A diagonal of period 4 colours one pixel in four or three in four, depending on which part
    // of the pattern shows: 96 or 288 of the 384. Either is accepted.
    EXPECT_TRUE(changed * 4 == band || changed * 4 == band * 3) << changed << " of " << band;
    EXPECT_EQ(GetTextColor(cv.dc), text);
    EXPECT_EQ(GetBkColor(cv.dc), back);
}

TEST(CornerQuad, StylesAndRadiusLimit)
{
    // Draws one frame, 40 wide and 20 high, on a fresh canvas. The canvas is handed back through a
    // unique_ptr because its copy constructor is deleted.
    auto draw = [](int style, int r) {
        auto cv = std::make_unique<Canvas>(60, 60);
        DrawCornerQuad(cv->dc, 10, 10, 50, 10, 50, 30, 10, 30, style, r);
        return cv;
    };
    // Plain: the corner pixel is drawn; round and bevel cut it.
    EXPECT_NE(draw(CORNER_PLAIN, 5)->at(10, 10), kWhite);
    EXPECT_EQ(draw(CORNER_ROUND, 5)->at(10, 10), kWhite);
    EXPECT_EQ(draw(CORNER_BEVEL, 5)->at(10, 10), kWhite);
    // Column 30 is 20 pixels from both top corners, well clear of a radius of 5.
    EXPECT_NE(draw(CORNER_ROUND, 5)->at(30, 10), kWhite); // side middles stay
    // A radius of 0 draws the plain frame.
    EXPECT_NE(draw(CORNER_ROUND, 0)->at(10, 10), kWhite);
    // Concave corners bulge inward: the round corner's curve passes outside
    // the concave one's.
    auto concave = draw(CORNER_CONCAVE, 8);
    EXPECT_NE(concave->at(30, 10), kWhite);
    EXPECT_GT(concave->Changed(), 0);
    // A radius beyond half the shortest side (10) draws as that half.
    for (int style : {CORNER_ROUND, CORNER_CONCAVE, CORNER_BEVEL}) {
        // The shortest side is 20, so a radius of 500 must give the same pixels as 10. The
        // comparison uses ASSERT, which ends the test at the first difference instead of reporting
        // up to 3600 of them.
        auto big = draw(style, 500), half = draw(style, 10);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) ASSERT_EQ(big->at(x, y), half->at(x, y)) << style << " " << x << "," << y;
    }
}

TEST(Polygons, FilledOnesRestoreTheBrush)
{
    Canvas cv(20, 20);
    // The handle is taken before the fill and compared afterwards, so the helper must select the
    // earlier brush back into the DC.
    HGDIOBJ brush = GetCurrentObject(cv.dc, OBJ_BRUSH);
    // Pairs of x and y: a right angle at (2, 2) with the slanted side along x + y = 18. The point
    // (5, 5) lies inside it and (15, 15) outside.
    const int tri[6] = {2, 2, 16, 2, 2, 16};
    FillTriangle(cv.dc, tri, RGB(0, 0, 255));
    EXPECT_EQ(cv.at(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(cv.at(15, 15), kWhite);
    EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_BRUSH), brush);
    const int quad[8] = {10, 10, 18, 10, 18, 18, 10, 18};
    FillQuadrilateral(cv.dc, quad, RGB(0, 255, 0));
    EXPECT_EQ(cv.at(14, 14), RGB(0, 255, 0));
}

// ---- the pen of a pen pack ------------------------------------------------

struct PenInfo {
    DWORD style, width, entries;
    COLORREF colour;
    std::vector<DWORD> runs;
};

// Reads a pen back through GetObject and copies the fields out, so the result does not depend on
// the buffer. A null pen or a failed read gives a PenInfo of zeros.
PenInfo Describe(HPEN pen)
{
    // EXTLOGPEN ends in an array of variable length, so the buffer has room for 32 more run
    // entries behind the structure.
    std::vector<BYTE> buffer(sizeof(EXTLOGPEN) + 32 * sizeof(DWORD));
    PenInfo info{};
    if (!pen || GetObjectA(pen, static_cast<INT>(buffer.size()), buffer.data()) <= 0) return info;
    const auto* e = reinterpret_cast<const EXTLOGPEN*>(buffer.data());
    info.style = e->elpPenStyle;
    info.width = e->elpWidth;
    info.entries = e->elpNumEntries;
    info.colour = e->elpColor;
    info.runs.assign(e->elpStyleEntry, e->elpStyleEntry + e->elpNumEntries);
    return info;
}

// Builds the pen data for the tests. With both pattern words left at all ones the pen comes out
// solid. For a dash, the low bits of p1 are the on and off units, and p2 holds their number
// shifted up by 26: 0x7 with 5 << 26 is three on, two off.
tagMORPENSTYLEDATA Pen(int width, int cap, int join, DWORD p1 = 0xFFFFFFFFu, DWORD p2 = 0xFFFFFFFFu)
{
    tagMORPENSTYLEDATA d{};
    d.nWidth = width;
    d.nCap = cap;
    d.nJoin = join;
    d.color.value = RGB(1, 2, 3);
    d.fNibProportion = 1.0f;
    d.dwPattern[0] = p1;
    d.dwPattern[1] = p2;
    return d;
}

// The mapper is reference counted, so the smart pointer gives up its reference with Release
// instead of deleting the object.
struct MapperRelease {
    void operator()(IMorMapper* m) const { m->Release(); }
};

TEST(PenFromPack, CapsJoinsWidthAndDashes)
{
    // Two pixels per 100 micrometres.
    std::unique_ptr<IMorMapper, MapperRelease> mapper(
        new kmf::render::CMapperObject(0.02, POINT{}, POINT{}, 1, POINT{}, FALSE));
    // The numbers for caps and joins do not run in parallel: 1 is a square cap but a round join,
    // and 2 a round cap but a bevel join. The row of nines shows that an unknown number falls back
    // to round for both.
    struct Case {
        int cap, join;
        DWORD style;
    } cases[] = {
        {0, 0, PS_ENDCAP_FLAT | PS_JOIN_MITER},
        {1, 1, PS_ENDCAP_SQUARE | PS_JOIN_ROUND},
        {2, 2, PS_ENDCAP_ROUND | PS_JOIN_BEVEL},
        {9, 9, PS_ENDCAP_ROUND | PS_JOIN_ROUND},
    };
    for (const Case& c : cases) {
        tagMORPENSTYLEDATA data = Pen(400, c.cap, c.join);
        tagPenStylePack pack{&data, nullptr, 0, nullptr, 0, 0};
        HPEN pen = CreatePenFromPack(&pack, nullptr, mapper.get());
        const PenInfo info = Describe(pen);
        // The whole style word is compared, so a stray dash style would fail here as well as a
        // wrong cap or join.
        EXPECT_EQ(info.style, PS_GEOMETRIC | c.style) << c.cap;
        // A width of 400 at 0.02 pixels a unit is 8 pixels.
        EXPECT_EQ(info.width, 8u);
        EXPECT_EQ(info.colour, RGB(1, 2, 3));
        DeleteObject(pen);
    }
    // 3 on, 2 off at 8 pixels: runs of 24 and 16.
    tagMORPENSTYLEDATA dashed = Pen(400, 0, 0, 0x7u, 5u << 26);
    tagPenStylePack pack{&dashed, nullptr, 0, nullptr, 0, 0};
    HPEN pen = CreatePenFromPack(&pack, nullptr, mapper.get());
    PenInfo info = Describe(pen);
    // The mask strips the cap, join and geometric bits and leaves just the line style.
    EXPECT_EQ(info.style & PS_STYLE_MASK, static_cast<DWORD>(PS_USERSTYLE));
    EXPECT_EQ(info.runs, (std::vector<DWORD>{24, 16}));
    DeleteObject(pen);
    // 14 one-bit runs are cut to 11.
    tagMORPENSTYLEDATA fourteen = Pen(400, 0, 0, 0x1555u, 14u << 26);
    // The pack is reused and just its pen data pointer is exchanged, so that data must outlive the
    // call below.
    pack.lpPenData = &fourteen;
    pen = CreatePenFromPack(&pack, nullptr, mapper.get());
    info = Describe(pen);
    EXPECT_EQ(info.entries, 11u);
    // A run of one pattern unit is as long as the pen is wide, here 8 pixels.
    EXPECT_EQ(info.runs, std::vector<DWORD>(11, 8));
    DeleteObject(pen);
    // A dashed hairline: runs of 254 micrometres (5 pixels here).
    tagMORPENSTYLEDATA hair = Pen(0, 0, 0, 0x7u, 5u << 26);
    pack.lpPenData = &hair;
    pen = CreatePenFromPack(&pack, nullptr, mapper.get());
    info = Describe(pen);
    // With no width to scale by, 254 * 0.02 = 5.08 gives a unit of 5 pixels, so three on and two
    // off become 15 and 10.
    EXPECT_EQ(info.runs, (std::vector<DWORD>{15, 10}));
    DeleteObject(pen);
    // ... and solid where 254 micrometres map to 0 pixels.
    std::unique_ptr<IMorMapper, MapperRelease> coarse(
        new kmf::render::CMapperObject(0.001, POINT{}, POINT{}, 1, POINT{}, FALSE));
    pen = CreatePenFromPack(&pack, nullptr, coarse.get());
    // PS_SOLID is zero and Describe returns zeros for a null pen, so without this check a missing
    // pen would pass as a solid one.
    ASSERT_NE(pen, nullptr);
    info = Describe(pen);
    EXPECT_EQ(info.style & PS_STYLE_MASK, static_cast<DWORD>(PS_SOLID));
    EXPECT_EQ(info.entries, 0u);
    DeleteObject(pen);
    EXPECT_EQ(CreatePenFromPack(nullptr, nullptr, mapper.get()), nullptr);
}

// ---- pass-through -----------------------------------------------------------

struct Seen {
    INT escape, count;
    std::string bytes;
};

// Matches the recorder's callback form; the user pointer is the vector given at registration. The
// count leaves out the two bytes of the length word, so count + 2 bytes are stored.
void Record(HDC, INT escape, INT count, const char* in, INT, void* user)
{
    // A refused escape hands the whole buffer: length word and text.
    static_cast<std::vector<Seen>*>(user)->push_back(Seen{escape, count, std::string(in, in ? count + 2 : 0)});
}

// Builds the expected buffer: the length as two bytes, low byte first, and then the text. "x"
// becomes 01 00 78 in hexadecimal.
std::string Framed(const std::string& text)
{
    std::string s(2, '\0');
    s[0] = static_cast<char>(text.size() & 0xFF);
    s[1] = static_cast<char>(text.size() >> 8);
    return s + text;
}

TEST(PassThrough, HeaderBytesAndLengthWord)
{
    Canvas cv(4, 4);
    std::vector<Seen> seen;
    // The recorder holds the address of a local vector, so it has to be removed before this test
    // returns.
    kvGdiSetEscapeRecorder(&Record, &seen);
    WritePostScriptHeader(cv.dc);
    EXPECT_EQ(WritePassThrough(cv.dc, "x"), 0);
    const std::string big(70000, 'a');
    WritePassThrough(cv.dc, big.c_str());
    // Removed before the assertions, since a failing ASSERT leaves the function at once and would
    // leave the recorder pointing at a dead vector.
    kvGdiSetEscapeRecorder(nullptr, nullptr);
    // Three escapes come from the header, one from "x" and two from the long text.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].escape, POSTSCRIPT_PASSTHROUGH);
    EXPECT_EQ(seen[0].bytes, Framed("\n%%Exported from Kavren Morvane\n"));
    EXPECT_EQ(seen[0].count, 32);
    EXPECT_EQ(seen[1].bytes.substr(2, 2), "%%");
    EXPECT_EQ(seen[1].bytes.back(), '\n');
    EXPECT_EQ(seen[2].bytes, Framed("%%(x14)\n"));
    EXPECT_EQ(seen[3].bytes, Framed("x"));
    // Text beyond what the length word can say goes in two escapes.
    EXPECT_EQ(seen[4].count, 65535);
    // The second escape carries the remaining 4465 characters.
    EXPECT_EQ(seen[5].count, 70000 - 65535);
    EXPECT_EQ(cv.at(0, 0), kWhite);
}

} // namespace

namespace {

// The platform's geometric pens as this code makes them: caps and dashes.
TEST(PenFromPack, GeometricPensDrawTheirCapsAndRuns)
{
    std::unique_ptr<IMorMapper, MapperRelease> mapper(
        new kmf::render::CMapperObject(0.02, POINT{}, POINT{}, 1, POINT{}, FALSE));
    struct Case {
        // With the 8-pixel pen, a square cap adds 4 pixels at both ends, which moves the ink from
        // 20..99 to 16..103. The dashed line ends at 83, because the 16 pixels from 84 to 99 fall
        // into its second gap.
        int cap;
        DWORD p1, p2;
        int firstInk, lastInk; // along row 20 of a line from x 20 to 100
        std::vector<int> gapAt;
    } cases[] = {
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 20, 99, {}},  // butt: the line's own length
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 16, 103, {}}, // square: half the width beyond
        {0, 0x7u, 5u << 26, 20, 83, {45, 55, 90}},  // 24 on, 16 off: 20-43, 60-83
    };
    for (const Case& c : cases) {
        Canvas cv(120, 40);
        tagMORPENSTYLEDATA data = Pen(400, c.cap, 0, c.p1, c.p2);
        tagPenStylePack pack{&data, nullptr, 0, nullptr, 0, 0};
        HPEN pen = CreatePenFromPack(&pack, nullptr, mapper.get());
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(cv.dc, pen);
        MoveToEx(cv.dc, 20, 20, nullptr);
        LineTo(cv.dc, 100, 20);
        // The old pen goes back first, because a GDI pen must not be deleted while it is selected
        // into a DC.
        SelectObject(cv.dc, old);
        DeleteObject(pen);
        const std::vector<int> ink = cv.RowDots(20);
        ASSERT_FALSE(ink.empty());
        // One pixel of tolerance leaves room for the way GDI rounds the ends of a geometric line.
        EXPECT_NEAR(ink.front(), c.firstInk, 1) << c.cap;
        EXPECT_NEAR(ink.back(), c.lastInk, 1) << c.cap;
        for (int x : c.gapAt) EXPECT_EQ(cv.at(x, 20), kWhite) << "gap at " << x;
        EXPECT_NE(cv.at(30, 20), kWhite);
        EXPECT_NE(cv.at(30, 23), kWhite); // eight pixels wide
        // Half the width is 4 pixels, so row 23 is still inked and row 26, six below the line, is
        // paper.
        EXPECT_EQ(cv.at(30, 26), kWhite);
    }
}

} // namespace
