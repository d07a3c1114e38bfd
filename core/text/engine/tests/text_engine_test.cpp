// The engine object: creation and interfaces, content in and out of text
// data styles with the style uses it holds, and the layout queries.
#include "engine_fixture.h"

#include "fonts_env.h"
#include "kmf/guids.h"
#include "outline_lists.h"
#include "kmf/text/text_data.h"
#include "win/oleauto.h"

#include <cmath>

namespace engine_test {
namespace {

using Engine = EngineTest;

// Drives one text engine per test through its load, layout and query calls and checks the results
// against the style table's use counts and the fonts' own advances. Text goes in either piecewise,
// with AddParagraph before the AddText calls that fill it, or whole from a text data style through
// LayoutTextData. The layout figures are read after a layout, and CreateTextData turns the loaded
// text back into a style. Loaded text holds uses of its styles until Reset, so tests that count
// uses take a base figure first.
TEST_F(Engine, InterfacesAndFlags)
{
    IMorTextEdit* edit = nullptr;
    EXPECT_EQ(engine->QueryInterface(IID_IMorTextEdit, reinterpret_cast<void**>(&edit)), E_NOINTERFACE);
    EXPECT_EQ(edit, nullptr);
    // The edit object is reached by this call and not by QueryInterface on the engine; its
    // IUnknown is its own pointer, although both share one reference count.
    ASSERT_EQ(engine->GetEditInterface(&edit), S_OK);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(edit->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(edit));
    unknown->Release();
    EXPECT_EQ(edit->Release(), 1u); // the reference counts the engine
    EXPECT_EQ(engine->SetPlainDrawing(FALSE), S_FALSE);
    EXPECT_EQ(engine->SetPlainDrawing(TRUE), S_OK);
    EXPECT_EQ(engine->SetOutput(static_cast<IMorDocument*>(doc), IID_IMorStyle), E_INVALIDARG);
    EXPECT_EQ(engine->AddParagraph(0), E_INVALIDARG);
    Bstr text(u"ab");
    // Style -1 asks for the current paragraph's font, and no paragraph has been added yet, so
    // there is nothing to take it from.
    EXPECT_EQ(engine->AddText(-1, text.p, FALSE), E_FAIL);
    Bstr empty(u"");
    // Empty text succeeds even without a paragraph but loads nothing, which is why Layout then
    // answers S_FALSE.
    EXPECT_EQ(engine->AddText(sans, empty.p, FALSE), S_OK);
    EXPECT_EQ(engine->Layout(), S_FALSE);
    EXPECT_EQ(engine->GetLayoutInfo(nullptr, nullptr), S_OK);
    tagTEXTLAYOUTINFO wrong{};
    // The caller states the structure's size in cbSize, and a size the engine does not accept is
    // refused. A null pointer, as in the call before, just means the figures are not wanted.
    wrong.cbSize = 28;
    EXPECT_EQ(engine->GetLayoutInfo(nullptr, &wrong), E_INVALIDARG);
    EXPECT_EQ(engine->GetParagraphInfo(0, nullptr), E_INVALIDARG);
}

TEST_F(Engine, DefaultTextStyleComesFromTheParagraph)
{
    // The paragraph's reference 1 is its font.
    ASSERT_EQ(engine->AddParagraph(para), S_OK);
    Bstr text(u"xy\r");
    const LONG before = Uses(sans);
    ASSERT_EQ(engine->AddText(-1, text.p, FALSE), S_OK);
    // One use for each character: x, y and the paragraph mark make 3.
    EXPECT_EQ(Uses(sans), before + 3);
    LONG made = -1;
    ASSERT_EQ(engine->CreateTextData(&made), S_OK);
    // The mark goes in as a single \r and reads back as \r\n.
    EXPECT_EQ(TextOf(table, made), u"xy\r\n");
    table->ReleaseStyle(made);
    ASSERT_EQ(engine->Reset(), S_OK);
    EXPECT_EQ(Uses(sans), before);
}

TEST_F(Engine, CreateTextDataKeepsTheMarkInTheLastRun)
{
    const LONG other = Font("DejaVu Sans", 12.0f);
    ASSERT_EQ(engine->AddParagraph(para), S_OK);
    Bstr ab(u"ab"), mark(u"\r"), cd(u"cd");
    engine->AddText(sans, ab.p, FALSE);
    engine->AddText(other, mark.p, FALSE);
    engine->AddParagraph(para);
    engine->AddText(other, cd.p, FALSE);
    // The fonts are swapped against the first paragraph, so the run's font must follow the leading
    // characters and cannot be a fixed choice of one font.
    engine->AddText(sans, mark.p, FALSE);
    LONG made = -1;
    ASSERT_EQ(engine->CreateTextData(&made), S_OK);
    IMorStyle* style = nullptr;
    ASSERT_EQ(table->GetStyle(made, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
    void* data = nullptr;
    style->GetData(&data);
    auto* block = static_cast<tagMORTEXTDATA*>(data);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->nParagraphs, 2u);
    // a, b and the mark in one run of the first characters' style.
    ASSERT_EQ(textDataParagraph(block, 0)->nRuns, 1u);
    EXPECT_EQ(textDataRun(block, 0, 0)->nChars, 3u);
    EXPECT_EQ(textDataRun(block, 0, 0)->nFont, sans);
    EXPECT_EQ(textDataParagraph(block, 0)->nStyle, para);
    ASSERT_EQ(textDataParagraph(block, 1)->nRuns, 1u);
    EXPECT_EQ(textDataRun(block, 1, 0)->nFont, other);
    // The interface reference and the table's use of the style are separate counts, so each is
    // given back on its own. The block belongs to the style and is not touched after this.
    style->Release();
    table->ReleaseStyle(made);
    table->ReleaseStyle(other);
}

TEST_F(Engine, SetFrameWithoutPathOrSize)
{
    // With no size given, width and height must come from the two edge vectors. They are at right
    // angles: 30000 * -8000 + 40000 * 6000 = 0.
    tagTEXTPLACEMENT frame = Frame(0, 0);
    frame.ptBaseEnd = POINT{30000, 40000};  // length 50000
    frame.ptHeightEnd = POINT{-8000, 6000}; // length 10000
    ASSERT_EQ(engine->SetFrame(&frame), S_OK);
    engine->AddParagraph(para);
    Bstr text(u"W\r");
    engine->AddText(sans, text.p, FALSE);
    ASSERT_EQ(engine->Layout(), S_OK);
    tagTEXTLAYOUTINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(engine->GetLayoutInfo(nullptr, &info), S_OK);
    // Layout units are document units here: the scaled width equals the width.
    EXPECT_EQ(info.nLines, 1);
    EXPECT_EQ(info.nParagraphMarks, 1);
    // The width is measured along the turned base line, and the mark adds nothing to it.
    EXPECT_EQ(info.nTextWidth, Advance(sans, L'W'));
    EXPECT_NEAR(info.nDocWidth, info.nTextWidth, 1);
}

TEST_F(Engine, LayoutTextDataRoundTripAndUses)
{
    const LONG text = MakeTextStyle(table, {{para, {{u"Hello world\r", sans}}}, {para, {{u"two\r", sans}}}});
    ASSERT_NE(text, -1);
    // Counted after the text style is made, so that uses it may hold itself are part of the base
    // figure.
    const LONG sansUses = Uses(sans), paraUses = Uses(para);
    const tagTEXTPLACEMENT frame = Frame(200000, 50000);
    // A null output with GUID_NULL lays the text out without drawing, and the text stays loaded
    // for the queries below.
    ASSERT_EQ(engine->LayoutTextData(&frame, text, nullptr, GUID_NULL), S_OK);
    // Starts at a nonzero value so that the 0 expected later proves the call wrote it.
    DWORD overflow = 9;
    tagTEXTLAYOUTINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(engine->GetLayoutInfo(&overflow, &info), S_OK);
    EXPECT_EQ(overflow, 0u);
    EXPECT_EQ(info.nLines, 2);
    EXPECT_EQ(info.nParagraphMarks, 2);
    EXPECT_EQ(info.nFirstVisible, 0);
    EXPECT_EQ(info.nLastVisible, 1);
    // One use per character and per paragraph record while loaded.
    EXPECT_EQ(Uses(sans), sansUses + 16);
    EXPECT_EQ(Uses(para), paraUses + 2);
    tagTEXTPARAINFO p{};
    p.cbSize = sizeof p;
    ASSERT_EQ(engine->GetParagraphInfo(1, &p), S_OK);
    EXPECT_EQ(p.nLines, 1);
    EXPECT_EQ(p.nFirstLine, 1);
    EXPECT_EQ(p.nWidth, Advance(sans, 't') + Advance(sans, 'w') + Advance(sans, 'o'));
    LONG again = -1;
    ASSERT_EQ(engine->CreateTextData(&again), S_OK);
    EXPECT_EQ(TextOf(table, again), u"Hello world\r\ntwo\r\n");
    table->ReleaseStyle(again);
    ASSERT_EQ(engine->Reset(), S_OK);
    EXPECT_EQ(Uses(sans), sansUses);
    EXPECT_EQ(Uses(para), paraUses);
    table->ReleaseStyle(text);
    // A style that holds no text data is refused.
    EXPECT_EQ(engine->LayoutTextData(&frame, sans, nullptr, GUID_NULL), E_INVALIDARG);
}

TEST_F(Engine, AdvancesAgainstFreeType)
{
    // The pinned face read directly: the engine's text width is the sum of
    // the font's advances at the measuring height, scaled to the size.
    const fonts_test::FreeTypeFace ft(fonts_test::kDejaVuSans);
    ASSERT_NE(ft.face, nullptr);
    const std::u16string sample = u"Sphinx of black quartz, judge my vow";
    const LONG text = MakeTextStyle(table, {{para, {{sample + u"\r", sans}}}});
    // Wide enough to keep the sample on one line, as the sum below covers all of it.
    const tagTEXTPLACEMENT frame = Frame(2000000, 50000);
    ASSERT_EQ(engine->LayoutTextData(&frame, text, nullptr, GUID_NULL), S_OK);
    tagTEXTLAYOUTINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(engine->GetLayoutInfo(nullptr, &info), S_OK);
    // About 19.6 document units.
    const double unit = 24.0 * 25400.0 / 31104.0; // document units of one measuring pixel
    double expected = 0;
    long kerned = 0;
    for (size_t i = 0; i < sample.size(); ++i) {
        // Each advance is rounded to a whole measuring pixel before scaling; rounding only the sum
        // would drift from the engine's width.
        expected += std::round(double(ft.Advance(sample[i])) * FONTSTYLE_MEASURE_HEIGHT / ft.UnitsPerEm()) * unit;
        if (i + 1 < sample.size()) kerned += ft.Kerning(sample[i], sample[i + 1]);
    }
    const double kerning = double(kerned) * FONTSTYLE_MEASURE_HEIGHT / ft.UnitsPerEm() * unit;
    // For the 36 characters the slack is 72 + 2 units, plus a twentieth of the kerning, which is
    // summed here without rounding each pair.
    EXPECT_NEAR(info.nTextWidth, expected + kerning, 2.0 * sample.size() + std::fabs(kerning) * 0.05 + 2);
    table->ReleaseStyle(text);
}

TEST_F(Engine, OutputsAndDetach)
{
    IMorOutlineList* list = nullptr;
    ASSERT_EQ(outlineListCreate(&list), S_OK);
    const LONG text = MakeTextStyle(table, {{para, {{u"Ab c\r", sans}}}});
    const tagTEXTPLACEMENT frame = Frame(200000, 50000);
    ASSERT_EQ(engine->LayoutTextData(&frame, text, list, IID_IMorOutlineList), S_OK);
    int count = 0;
    list->GetCount(&count);
    EXPECT_EQ(count, 3); // A, b and c; the space and the mark draw nothing
    RECT bounds{};
    list->GetBounds(nullptr, -1, &bounds);
    // Glyph outlines sit on the base line at the path, y down.
    EXPECT_LT(bounds.top, 0);
    EXPECT_GE(bounds.left, -200);
    // The space draws no outline but still moves the c along, so its advance counts.
    EXPECT_LT(bounds.right, Advance(sans, 'A') + Advance(sans, 'b') + Advance(sans, ' ') + Advance(sans, 'c') + 200);
    // The job detached its output.
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    IID kind = IID_IUnknown;
    ASSERT_EQ(engine->DetachOutput(&out, &kind), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(kind, IID_IUnknown);
    // An output set by this call stays until it is detached, unlike the one passed to
    // LayoutTextData.
    ASSERT_EQ(engine->SetOutput(list, IID_IMorOutlineList), S_OK);
    ASSERT_EQ(engine->DetachOutput(&out, &kind), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(list));
    EXPECT_EQ(kind, IID_IMorOutlineList);
    // DetachOutput hands its reference to the caller; the next release gives back the one from
    // outlineListCreate.
    out->Release();
    list->Release();
    table->ReleaseStyle(text);
}

} // namespace
} // namespace engine_test
