// Layout through the draw context's glyph drawing: line breaking, the four
// alignments, vertical placement and the reference lines, clipping, and
// the outline path taken for pens and hairline drawing.
#include "engine_fixture.h"

#include "kmf/guids.h"

#include <functional>
#include <map>

namespace engine_test {
namespace {

class Layout : public EngineTest {
protected:
    // Lays the text out in a straight frame and draws it in plain black.
    void Draw(const std::vector<ParagraphText>& text, LONG width, LONG height, DWORD flags = 0, BOOL clip = TRUE)
    {
        const LONG style = MakeTextStyle(table, text);
        ASSERT_NE(style, -1);
        engine->SetPlainDrawing(TRUE);
        engine->SetClipOverflow(clip);
        const tagTEXTPLACEMENT frame = Frame(width, height, flags);
        ASSERT_EQ(engine->LayoutTextData(&frame, style, static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext), S_OK);
        engine->GetLayoutInfo(&overflow, nullptr);
        table->ReleaseStyle(style);
    }
    // The drawn lines' characters, one string per run (a line each here).
    std::vector<std::u16string> Lines() const
    {
        std::vector<std::u16string> out;
        for (const GlyphRun& r : dc.runs) out.push_back(r.codes);
        return out;
    }
    LONG Width(const std::u16string& s)
    {
        LONG w = 0;
        for (char16_t c : s) w += c < 32 ? 0 : Advance(sans, WCHAR(c));
        return w;
    }
    GlyphContext dc;
    DWORD overflow = 0;
};

TEST_F(Layout, LineBreaking)
{
    struct Case {
        const char16_t* text;
        const char16_t* fits; // the frame is as wide as this, plus 10
        std::vector<std::u16string> lines;
    };
    const std::vector<Case> cases = {
        // Words wrap at the last space; the space stays on its line.
        {u"aaa bbb ccc\r", u"aaa bbb", {u"aaa bbb ", u"ccc\r"}},
        // Spaces past the edge hang on the line, never starting the next.
        {u"aa    bb\r", u"aa ", {u"aa    ", u"bb\r"}},
        // A run of spaces that reaches the mark ends the paragraph there.
        {u"aa   \rbb\r", u"bb", {u"aa   \r", u"bb\r"}},
        // A word longer than the line is split where it overflows.
        {u"abcdefgh\r", u"abc", {u"abc", u"def", u"gh\r"}},
        // A paragraph mark always ends its line.
        {u"a\rb\r", u"aaaaaaaa", {u"a\r", u"b\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fits, c.fits + std::char_traits<char16_t>::length(c.fits)));
        dc = GlyphContext{};
        Draw({{para, {{c.text, sans}}}}, Width(c.fits) + 10, 1000000);
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(Layout, SingleCharacterWiderThanTheLine)
{
    // Each W alone makes a line; the mark that follows the second one then
    // starts a line of its own.
    Draw({{para, {{u"WW\r", sans}}}}, 10, 1000000);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"W", u"W", u"\r"}));
}

TEST_F(Layout, HorizontalAlignment)
{
    const LONG W = 300000;
    struct Case {
        DWORD alignment;
        const char16_t* text;
        // x of the first glyph's origin of each line, from the line's width V
        // (trailing spaces left out) and its inner spaces.
        std::function<LONG(LONG V)> start;
    };
    const std::vector<Case> cases = {
        {0, u"ab cd  \r", [](LONG) { return 0; }},
        {1, u"ab cd  \r", [&](LONG V) { return W - V; }},
        {3, u"ab cd  \r", [&](LONG V) { return (W - V) / 2; }},
        {4, u"ab cd  \r", [](LONG) { return 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        dc = GlyphContext{};
        const LONG p = Paragraph(c.alignment);
        Draw({{p, {{c.text, sans}}}}, W, 1000000);
        ASSERT_EQ(dc.runs.size(), 1u);
        const LONG V = Width(u"ab cd");
        // Origins are placed from glyph centres: at most a unit of rounding.
        EXPECT_NEAR(dc.runs[0].positions[0].x, c.start(V), 1);
        table->ReleaseStyle(p);
    }
}

TEST_F(Layout, JustifyStretchesInnerSpacesOnly)
{
    for (DWORD alignment : {2u, 4u}) {
        SCOPED_TRACE(alignment);
        dc = GlyphContext{};
        const LONG p = Paragraph(alignment);
        // Two lines: the wrapped one is stretched; the paragraph's last line
        // only under "justify all lines".
        const std::u16string first = u"aaaa bbbb ";
        const LONG width = Width(u"aaaa bbbb") + 10;
        Draw({{p, {{first + u"cc dd\r", sans}}}}, width, 1000000);
        ASSERT_EQ(dc.runs.size(), 2u);
        const auto& line1 = dc.runs[0].positions;
        // 'b' (index 5) moved right by the whole slack, one inner space.
        const LONG slack = width - Width(u"aaaa bbbb");
        EXPECT_NEAR(line1[5].x - line1[0].x, Width(u"aaaa ") + slack, 2);
        const auto& line2 = dc.runs[1].positions;
        const LONG slack2 = width - Width(u"cc dd");
        EXPECT_NEAR(line2[3].x - line2[0].x, Width(u"cc ") + (alignment == 4 ? slack2 : 0), 2);
        table->ReleaseStyle(p);
    }
}

TEST_F(Layout, VerticalPlacementAndReferenceLines)
{
    IMorFontStyle* f = FontOf(sans);
    OUTLINETEXTMETRICA* otm = nullptr;
    void* handle = nullptr;
    ASSERT_EQ(f->GetOutlineTextMetrics(&otm, &handle, nullptr), S_OK);
    const LONG A =
        otm->otmAscent ? LONG(otm->otmAscent) : otm->otmTextMetrics.tmAscent - otm->otmTextMetrics.tmInternalLeading;
    const LONG D = -otm->otmTextMetrics.tmDescent;
    const LONG h = otm->otmTextMetrics.tmHeight;
    const LONG G = otm->otmTextMetrics.tmInternalLeading + otm->otmTextMetrics.tmExternalLeading;
    f->ReleaseOutlineTextMetrics(handle, nullptr);
    f->Release();
    const LONG H = 100000, L = h; // spacing 1
    struct Case {
        DWORD flags;
        LONG first; // y of the first line's glyph origins
        LONG step;  // between lines
    };
    const std::vector<Case> cases = {
        {0x00, 0, G + A - D},               // top, base line on the path
        {0x80000000u, G + A, G + A - D},    // top, the first line's top on the path
        {0x01, A, A + G - D},               // ascent line: shifted by A
        {0x03, D, G + A - D},               // descent line
        {0x20, H - (G + A - D), G + A - D}, // bottom: the last line on the bottom edge
        {0x10, (H - 2 * L) / 2 + L + D, L}, // middle: by line advances, descent reference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        dc = GlyphContext{};
        Draw({{para, {{u"a\rb\r", sans}}}}, 300000, H, c.flags);
        ASSERT_EQ(dc.runs.size(), 2u);
        EXPECT_NEAR(dc.runs[0].positions[0].y, c.first, 1);
        EXPECT_NEAR(dc.runs[1].positions[0].y - dc.runs[0].positions[0].y, c.step, 1);
        EXPECT_EQ(overflow, 0u);
    }
}

TEST_F(Layout, OverflowAndClipping)
{
    // Three lines in a frame that holds two: the third is lost below.
    // (24 pt DejaVu Sans: lines about 9.8 mm apart, descent 2 mm.)
    for (BOOL clip : {TRUE, FALSE}) {
        SCOPED_TRACE(clip);
        dc = GlyphContext{};
        Draw({{para, {{u"a\rb\rc\r", sans}}}}, 300000, 20000, 0, clip);
        EXPECT_EQ(overflow & TEXTOVERFLOW_BOTTOM, TEXTOVERFLOW_BOTTOM);
        EXPECT_EQ(dc.runs.size(), clip ? 2u : 3u);
    }
    // Middle placement of a text taller than its frame loses lines above.
    dc = GlyphContext{};
    Draw({{para, {{u"a\rb\rc\rd\re\r", sans}}}}, 300000, 20000, 0x10);
    EXPECT_EQ(overflow & TEXTOVERFLOW_TOP, TEXTOVERFLOW_TOP);
}

TEST_F(Layout, PensAndHairlineModeDrawOutlines)
{
    const LONG pen = 2; // a built-in pen
    const LONG outlined = Font("DejaVu Sans", 24.0f, 0, 3, pen);
    const LONG style = MakeTextStyle(table, {{para, {{u"ab\r", outlined}}}});
    const tagTEXTPLACEMENT frame = Frame(300000, 100000);
    ASSERT_EQ(engine->LayoutTextData(&frame, style, static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext), S_OK);
    EXPECT_TRUE(dc.runs.empty());
    EXPECT_EQ(dc.megalines, 2);
    const std::vector<std::string> expected = {
        "SetStyle 1 2", "SetStyle 2 3",          "BeginPath", "AddMegaline",   "AddMegaline",
        "EndPath",      "FillAndStrokeOutlines", "AbortPath", "SetStyle 2 -7", "SetStyle 1 -7"};
    EXPECT_EQ(dc.calls, expected);
    // Hairline drawing takes outlines for every run.
    GlyphContext hairline;
    hairline.flags = DCFLAG_HAIRLINE;
    engine->SetPlainDrawing(TRUE);
    ASSERT_EQ(engine->LayoutTextData(&frame, style, static_cast<IMorDrawContext*>(&hairline), IID_IMorDrawContext),
              S_OK);
    EXPECT_TRUE(hairline.runs.empty());
    EXPECT_EQ(hairline.megalines, 2);
    table->ReleaseStyle(style);
    table->ReleaseStyle(outlined);
}

TEST_F(Layout, NoFillNoPenDrawsNothingButTakesItsPlace)
{
    const LONG invisible = Font("DejaVu Sans", 24.0f, 0, -1, -1);
    const LONG style = MakeTextStyle(table, {{para, {{u"ab", invisible}, {u"c\r", sans}}}});
    const tagTEXTPLACEMENT frame = Frame(300000, 100000);
    ASSERT_EQ(engine->LayoutTextData(&frame, style, static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext), S_OK);
    ASSERT_EQ(dc.runs.size(), 1u);
    EXPECT_EQ(dc.runs[0].codes, u"c\r");
    EXPECT_NEAR(dc.runs[0].positions[0].x, Advance(invisible, 'a') + Advance(invisible, 'b'), 2);
    table->ReleaseStyle(style);
    table->ReleaseStyle(invisible);
}

} // namespace
} // namespace engine_test
