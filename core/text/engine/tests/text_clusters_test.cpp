// Text of every script: Latin, Greek, Cyrillic and CJK letters, a combining
// mark and a character beyond the basic plane are laid out with a width for
// each cluster (the CJK and the emoji from the faces substituted for them, as
// FreeType measures those faces), and the caret, Backspace and Delete move
// over whole clusters, never splitting a surrogate pair.
#include "engine_fixture.h"
#include "fonts_env.h"

#include "kmf/guids.h"

#include <cmath>

namespace engine_test {
namespace {

using fonts_test::FreeTypeFace;

constexpr const char* kDroidFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Document units of a FreeType advance at the measuring height, as the
// font style converts pixels.
LONG Units(int fontUnits, int upem, float size)
{
    const double pixels = std::round(double(fontUnits) * FONTSTYLE_MEASURE_HEIGHT / upem);
    return LONG(std::lround(pixels * size * 25400.0 / 31104.0));
}

class Clusters : public EngineTest {
protected:
    void Load(const std::u16string& text, LONG font)
    {
        const LONG style = MakeTextStyle(table, {{para, {{text, font}}}});
        ASSERT_NE(style, -1);
        const tagTEXTPLACEMENT frame = Frame(4000000, 1000000);
        ASSERT_EQ(engine->LayoutTextData(&frame, style, nullptr, GUID_NULL), S_OK);
        table->ReleaseStyle(style);
        ASSERT_EQ(engine->SetOutput(static_cast<IMorDrawContext*>(&dc), IID_IMorDrawContext), S_OK);
        ASSERT_EQ(engine->GetEditInterface(&edit), S_OK);
        ASSERT_EQ(edit->ShowCaret(TRUE), S_OK);
    }
    void TearDown() override
    {
        if (edit) edit->Release();
        EngineTest::TearDown();
    }
    std::u16string Text()
    {
        LONG id = -1;
        EXPECT_EQ(engine->CreateTextData(&id), S_OK);
        const std::u16string t = TextOf(table, id);
        table->ReleaseStyle(id);
        return t;
    }
    // The caret's index in the text, found by inserting a marker.
    int CaretIndex()
    {
        Bstr marker(u"#");
        edit->InsertText(marker.p);
        const std::u16string t = Text();
        edit->DeleteBackward(1);
        return int(t.find(u'#'));
    }
    GlyphContext dc;
    IMorTextEdit* edit = nullptr;
};

TEST_F(Clusters, EveryScriptTakesAWidthPerCluster)
{
    const float size = 24.0f;
    const LONG font = Font("Liberation Sans", size);
    ASSERT_NE(font, -1);
    // The clusters' first units: e + U+0301 is one, the emoji's pair is one.
    const std::u16string text = u"Hello \u2013 \u03a9\u03bc\u03ad\u03b3\u03b1 \u0416\u0443\u043a \u6f22\u5b57 "
                                u"e\u0301 \U0001F600\r";
    std::vector<size_t> starts;
    for (size_t i = 0; i <= 21; ++i) starts.push_back(i);
    for (size_t i : {23, 24, 26}) starts.push_back(i);
    Load(text, font);
    engine->SetPlainDrawing(TRUE);
    ASSERT_EQ(engine->Render(), S_OK);
    ASSERT_EQ(dc.runs.size(), 1u);
    const GlyphRun& run = dc.runs[0];
    ASSERT_EQ(run.codes, text);
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "cluster at " << starts[k]);
        EXPECT_GT(run.positions[starts[k + 1]].x, run.positions[starts[k]].x);
    }
    // The mark takes no room of its own: it stands over its base.
    EXPECT_EQ(run.positions[22].x, run.positions[23].x);
    // What the chosen face lacks is measured in the face substituted for it.
    const FreeTypeFace droid(kDroidFallback), dejavu(fonts_test::kDejaVuSans);
    struct Substituted {
        size_t at;
        const FreeTypeFace& face;
        unsigned ch;
    } substituted[] = {{18, droid, 0x6F22}, {19, droid, 0x5B57}, {24, dejavu, 0x1F600}};
    for (const Substituted& s : substituted) {
        SCOPED_TRACE(testing::Message() << std::hex << s.ch);
        ASSERT_GT(s.face.Advance(s.ch), 0);
        const LONG advance = run.positions[s.at + (s.ch > 0xFFFF ? 2 : 1)].x - run.positions[s.at].x;
        EXPECT_NEAR(advance, Units(s.face.Advance(s.ch), s.face.UnitsPerEm(), size), 2);
    }
    table->ReleaseStyle(font);
}

TEST_F(Clusters, CaretBackspaceAndDeleteMoveByCluster)
{
    // a, e + U+0301, the emoji's pair, man + ZWJ + woman, b, the mark.
    const std::u16string text = u"ae\u0301\U0001F600\U0001F468\u200D\U0001F469b\r";
    Load(text, sans);
    using E = IMorTextEdit;
    struct Step {
        HRESULT (IMorTextEdit::*move)(BOOL);
        int index;
    };
    const std::vector<Step> steps = {
        {&E::MoveCharRight, 1},  {&E::MoveCharRight, 3}, {&E::MoveCharRight, 5}, {&E::MoveCharRight, 10},
        {&E::MoveCharRight, 11}, {&E::MoveCharLeft, 10}, {&E::MoveCharLeft, 5},  {&E::MoveCharLeft, 3},
        {&E::MoveCharLeft, 1},   {&E::MoveCharLeft, 0},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((edit->*steps[i].move)(FALSE), S_OK);
        EXPECT_EQ(CaretIndex(), steps[i].index);
    }
    // Backspace from before b takes whole clusters, Delete from the start too.
    ASSERT_EQ(edit->MoveTextEnd(FALSE), S_OK);
    ASSERT_EQ(edit->MoveCharLeft(FALSE), S_OK);
    const std::vector<std::u16string> backspaced = {u"ae\u0301\U0001F600b\r\n", u"ae\u0301b\r\n", u"ab\r\n"};
    for (const std::u16string& left : backspaced) {
        EXPECT_EQ(edit->DeleteBackward(1), S_OK);
        EXPECT_EQ(Text(), left);
    }
    ASSERT_EQ(edit->MoveTextStart(FALSE), S_OK);
    Bstr more(u"e\u0301\U0001F600");
    ASSERT_EQ(edit->InsertText(more.p), S_OK);
    ASSERT_EQ(edit->MoveTextStart(FALSE), S_OK);
    const std::vector<std::u16string> deleted = {u"\U0001F600ab\r\n", u"ab\r\n"};
    for (const std::u16string& left : deleted) {
        EXPECT_EQ(edit->DeleteForward(1), S_OK);
        EXPECT_EQ(Text(), left);
    }
}

} // namespace
} // namespace engine_test
