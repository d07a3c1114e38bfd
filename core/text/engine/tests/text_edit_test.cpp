// The editing interface: caret movement over wrapped and multi-paragraph
// text, insertion and deletion round trips with the style uses they move,
// paragraph records across breaks and joins, hit tests, the inverted
// caret, and formatting of paragraphs and character groups.
#include "engine_fixture.h"

#include "kmf/guids.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/records/styles.h"
#include "kmf/text/text_data.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/user.h"

#include <cstring>
#include <vector>
#include "win/oleauto.h"

namespace engine_test {
namespace {

class Edit : public EngineTest {
protected:
    // Loads the text the way the edit tool does, attaches the context and
    // shows the caret.
    void Load(const std::vector<ParagraphText>& text, LONG width = 1000000)
    {
        const LONG style = MakeTextStyle(table, text);
        ASSERT_NE(style, -1);
        const tagTEXTPLACEMENT frame = Frame(width, 1000000);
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

TEST_F(Edit, CaretStartsAtTheTextStartAndInverts)
{
    Load({{para, {{u"abc\r", sans}}}});
    EXPECT_EQ(CaretIndex(), 0);
    // Showing drew the caret once, with the inverting raster operation.
    GlyphContext fresh;
    ASSERT_EQ(engine->SetOutput(static_cast<IMorDrawContext*>(&fresh), IID_IMorDrawContext), S_OK);
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    // Erase at the old place, draw at the new one.
    int inverted = 0;
    for (const std::string& c : fresh.calls) inverted += c == "SetROP2 " + std::to_string(R2_NOTXORPEN);
    EXPECT_EQ(inverted, 2);
    EXPECT_EQ(fresh.megalines, 2);
    // Showing twice draws nothing more; hiding twice from there erases once.
    fresh.calls.clear();
    fresh.megalines = 0;
    EXPECT_EQ(edit->ShowCaret(TRUE), S_OK);
    EXPECT_EQ(fresh.megalines, 0);
    EXPECT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(edit->ShowCaret(FALSE), S_OK);
    EXPECT_EQ(fresh.megalines, 1);
    // The engine lets the context go before it does.
    ASSERT_EQ(engine->DetachOutput(nullptr, nullptr), S_OK);
}

TEST_F(Edit, MovementTable)
{
    // Two paragraphs, the first wrapped after "one ": lines "one ", "two\r",
    // "three\r".
    const LONG width = Advance(sans, 'o') * 2 + Advance(sans, 'n') + Advance(sans, 'e') + Advance(sans, ' ');
    Load({{para, {{u"one two\r", sans}}}, {para, {{u"three\r", sans}}}}, width);
    struct Step {
        HRESULT (IMorTextEdit::*move)(BOOL);
        HRESULT result;
        int index; // caret index in "one two\r\nthree\r\n" terms without the LF
    };
    // Indexes count characters of the engine's text (marks are one each).
    using E = IMorTextEdit;
    const std::vector<Step> steps = {
        {&E::MoveCharLeft, S_FALSE, 0},   {&E::MoveWordRight, S_OK, 4}, {&E::MoveCharRight, S_OK, 5},
        {&E::MoveLineStart, S_OK, 4},     {&E::MoveLineDown, S_OK, 8},  {&E::MoveParagraphUp, S_OK, 0},
        {&E::MoveParagraphDown, S_OK, 8}, {&E::MoveTextEnd, S_OK, 13},  {&E::MoveTextEnd, S_FALSE, 13},
        {&E::MoveWordLeft, S_OK, 8},      {&E::MoveTextStart, S_OK, 0}, {&E::MoveLineEnd, S_OK, 4},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((edit->*steps[i].move)(FALSE), steps[i].result);
        int index = CaretIndex();
        // CaretIndex counts in the CR LF text: one LF more after each mark.
        if (index > 8) --index;
        EXPECT_EQ(index, steps[i].index);
    }
}

TEST_F(Edit, WrappedLineEnd)
{
    const LONG width = Advance(sans, 'a') * 3 + Advance(sans, ' ');
    Load({{para, {{u"aaa bbb\r", sans}}}}, width);
    // The end of a wrapped line is the next line's start, shown at the end.
    ASSERT_EQ(edit->MoveLineEnd(FALSE), S_OK);
    EXPECT_EQ(edit->MoveLineEnd(FALSE), S_FALSE);
    ASSERT_EQ(edit->MoveLineStart(FALSE), S_OK);
    EXPECT_EQ(CaretIndex(), 0);
    ASSERT_EQ(edit->MoveLineEnd(FALSE), S_OK);
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK); // only leaves the line end
    EXPECT_EQ(CaretIndex(), 4);
}

TEST_F(Edit, InsertDeleteRoundTripsAcrossCharsets)
{
    // Runs of fonts with different character sets, text beyond ASCII.
    const LONG greek = Font("DejaVu Sans", 18.0f);
    IMorFontStyle* g = FontOf(greek);
    ASSERT_EQ(g->SetCharSet(161), S_OK);
    g->Release();
    Load({{para, {{u"ab", sans}, {u"\u03b1\u03b2\r", greek}}}});
    const LONG sansUses = Uses(sans), greekUses = Uses(greek);
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    Bstr text(u"x\ty\r\nz");
    ASSERT_EQ(edit->InsertText(text.p), S_OK);
    EXPECT_EQ(Text(), u"axy\r\nzb\u03b1\u03b2\r\n");
    // New characters take the style before the caret: three and a mark.
    EXPECT_EQ(Uses(sans), sansUses + 4);
    // The break made a paragraph record of the caret's paragraph style.
    tagTEXTLAYOUTINFO info{};
    info.cbSize = sizeof info;
    engine->GetLayoutInfo(nullptr, &info);
    EXPECT_EQ(info.nParagraphMarks, 2);
    ASSERT_EQ(edit->DeleteBackward(4), S_OK);
    EXPECT_EQ(Text(), u"ab\u03b1\u03b2\r\n");
    EXPECT_EQ(Uses(sans), sansUses);
    // Delete the Greek run forward; the final mark is never deleted.
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    ASSERT_EQ(edit->DeleteForward(5), S_OK);
    EXPECT_EQ(Text(), u"ab\r\n");
    EXPECT_EQ(Uses(greek), greekUses - 2);
    EXPECT_EQ(edit->DeleteForward(1), S_OK);
    EXPECT_EQ(Text(), u"ab\r\n");
    table->ReleaseStyle(greek);
}

TEST_F(Edit, BreakAndJoinKeepParagraphStyles)
{
    const LONG right = Paragraph(1);
    Load({{para, {{u"ab\r", sans}}}, {right, {{u"cd\r", sans}}}});
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    ASSERT_EQ(edit->InsertParagraphBreak(), S_OK);
    tagTEXTPARAINFO p{};
    p.cbSize = sizeof p;
    // a | b | cd: the new paragraph takes the first one's style.
    for (auto [index, alignment] : {std::pair{0, 0}, {1, 0}, {2, 1}}) {
        ASSERT_EQ(engine->GetParagraphInfo(index, &p), S_OK);
        EXPECT_EQ(p.nAlignment, alignment) << index;
    }
    // Joining b and cd keeps b's style.
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    ASSERT_EQ(edit->DeleteForward(1), S_OK);
    EXPECT_EQ(Text(), u"a\r\nbcd\r\n");
    ASSERT_EQ(engine->GetParagraphInfo(1, &p), S_OK);
    EXPECT_EQ(p.nAlignment, 0);
    table->ReleaseStyle(right);
}

TEST_F(Edit, SelectionDeleteAndUndoByReinsert)
{
    Load({{para, {{u"hello world\r", sans}}}});
    ASSERT_EQ(edit->MoveWordRight(FALSE), S_OK);
    // The last word's right is the text end, before the final mark.
    ASSERT_EQ(edit->MoveWordRight(TRUE), S_OK);
    EXPECT_EQ(edit->MoveLineEnd(TRUE), S_FALSE);
    ASSERT_EQ(edit->DeleteBackward(1), S_OK);
    EXPECT_EQ(Text(), u"hello \r\n");
    Bstr back(u"world");
    ASSERT_EQ(edit->InsertText(back.p), S_OK);
    EXPECT_EQ(Text(), u"hello world\r\n");
    EXPECT_EQ(edit->TypeChar(9), E_UNEXPECTED);
    EXPECT_EQ(edit->InsertText(nullptr), E_INVALIDARG);
}

TEST_F(Edit, HitTestHalves)
{
    Load({{para, {{u"WW\r", sans}}}});
    const LONG w = Advance(sans, 'W');
    // Points on the base line's upper side (y up is negative).
    POINT left{w + w / 5, -5000}, right{w + 4 * w / 5, -5000}, empty{10 * w, -5000};
    ASSERT_EQ(edit->SetCaretToPoint(&left, FALSE), S_OK);
    EXPECT_EQ(CaretIndex(), 1);
    ASSERT_EQ(edit->SetCaretToPoint(&right, FALSE), S_OK);
    EXPECT_EQ(CaretIndex(), 2);
    EXPECT_EQ(edit->SetCaretToPoint(&empty, FALSE), S_FALSE);
}

TEST_F(Edit, BoldGroupsOneEditEach)
{
    const LONG other = Font("DejaVu Sans", 24.0f, 0, 3, 2);
    Load({{para, {{u"a", sans}, {u"b", other}, {u"c\r", sans}}}});
    ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
    ASSERT_EQ(edit->AddFontAttributes(FONTATTR_BOLD), S_OK);
    LONG made = -1;
    ASSERT_EQ(engine->CreateTextData(&made), S_OK);
    IMorStyle* style = nullptr;
    ASSERT_EQ(table->GetStyle(made, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
    void* data = nullptr;
    style->GetData(&data);
    auto* block = static_cast<tagMORTEXTDATA*>(data);
    // Three groups, three bold copies: none of the originals is shared.
    ASSERT_EQ(textDataParagraph(block, 0)->nRuns, 3u);
    const LONG b = textDataRun(block, 0, 1)->nFont;
    EXPECT_NE(b, other);
    for (DWORD j = 0; j < 3; ++j) {
        const LONG id = textDataRun(block, 0, j)->nFont;
        EXPECT_NE(id, sans);
        IMorFontStyle* bold = FontOf(id);
        ASSERT_NE(bold, nullptr);
        EXPECT_TRUE(bold->GetResolvedFlags() & FONTATTR_BOLD) << j;
        bold->Release();
    }
    // The shared originals were not changed in place.
    IMorFontStyle* plain = FontOf(sans);
    EXPECT_FALSE(plain->GetResolvedFlags() & FONTATTR_BOLD);
    plain->Release();
    style->Release();
    table->ReleaseStyle(made);
    // Without a selection nothing changes.
    ASSERT_EQ(edit->ClearSelection(), S_OK);
    EXPECT_EQ(edit->AddFontAttributes(FONTATTR_ITALIC), S_FALSE);
    table->ReleaseStyle(other);
}

TEST_F(Edit, AlignmentOfTwoParagraphsCopiesSharedStyle)
{
    Load({{para, {{u"a\r", sans}}}, {para, {{u"b\r", sans}}}, {para, {{u"c\r", sans}}}});
    ASSERT_EQ(edit->MoveParagraphDown(TRUE), S_OK);
    ASSERT_EQ(edit->SetAlignment(3), S_OK);
    tagTEXTPARAINFO p{};
    p.cbSize = sizeof p;
    for (auto [index, alignment] : {std::pair{0, 3}, {1, 3}, {2, 0}}) {
        ASSERT_EQ(engine->GetParagraphInfo(index, &p), S_OK);
        EXPECT_EQ(p.nAlignment, alignment) << index;
    }
    IMorParagraphStyle* shared = nullptr;
    ASSERT_EQ(table->GetStyle(para, reinterpret_cast<void**>(&shared), IID_IMorParagraphStyle), S_OK);
    EXPECT_EQ(shared->GetFlags() & 15u, 0u);
    shared->Release();
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

std::u16string ClipboardUnicode()
{
    std::u16string out;
    if (!OpenClipboard(nullptr)) return u"<closed>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        const auto* p = static_cast<const WCHAR*>(GlobalLock(h));
        if (p) out = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

std::string ClipboardAnsi()
{
    std::string out;
    if (!OpenClipboard(nullptr)) return "<closed>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        const auto* p = static_cast<const char*>(GlobalLock(h));
        if (p) out = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

void PutAnsi(const char* text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const size_t n = std::strlen(text) + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(h), text, n);
    GlobalUnlock(h);
    ASSERT_NE(SetClipboardData(CF_TEXT, h), nullptr);
    CloseClipboard();
}

using Clipboard = Edit;

TEST_F(Clipboard, CopySpanningAMarkInBothFormats)
{
    Load({{para, {{u"ab\r", sans}}}, {para, {{u"c\u03b1\u4e2d\r", sans}}}});
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    EXPECT_EQ(edit->Copy(TRUE), S_FALSE);
    EXPECT_EQ(edit->Cut(FALSE), S_FALSE); // nothing selected: nothing deleted
    EXPECT_EQ(Text(), u"ab\r\nc\u03b1\u4e2d\r\n");
    ASSERT_EQ(edit->MoveTextEnd(TRUE), S_OK);
    EXPECT_EQ(edit->Copy(TRUE), S_OK);
    ASSERT_EQ(edit->Copy(FALSE), S_OK);
    // Characters outside any single-byte code page travel in both: the
    // ANSI code page is UTF-8.
    EXPECT_EQ(ClipboardUnicode(), u"b\r\nc\u03b1\u4e2d");
    EXPECT_EQ(ClipboardAnsi(), "b\r\nc\xce\xb1\xe4\xb8\xad");
    ASSERT_EQ(edit->Cut(FALSE), S_OK);
    EXPECT_EQ(Text(), u"a\r\n");
    // Pasting brings the characters back with a paragraph break.
    ASSERT_EQ(edit->Paste(TRUE), S_OK);
    ASSERT_EQ(edit->Paste(FALSE), S_OK);
    EXPECT_EQ(Text(), u"ab\r\nc\u03b1\u4e2d\r\n");
}

TEST_F(Clipboard, PasteAnsiDropsTabsAndBreaksAtLineFeeds)
{
    Load({{para, {{u"\r", sans}}}});
    // The text's only character is its final mark: the typing style comes
    // from it.
    PutAnsi("a\tb\nc");
    ASSERT_EQ(edit->Paste(FALSE), S_OK);
    EXPECT_EQ(Text(), u"ab\r\nc\r\n");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(edit->Paste(TRUE), S_FALSE);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

TEST_F(Edit, DeletingASelectionOverTwoMarksJoinsThreeParagraphs)
{
    const LONG right = Paragraph(1), centre = Paragraph(3);
    Load({{para, {{u"a\r", sans}}}, {right, {{u"b\r", sans}}}, {centre, {{u"c\r", sans}}}});
    const LONG rightUses = Uses(right), centreUses = Uses(centre);
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    ASSERT_EQ(edit->MoveParagraphDown(TRUE), S_OK);
    ASSERT_EQ(edit->MoveParagraphDown(TRUE), S_OK);
    ASSERT_EQ(edit->DeleteForward(1), S_OK);
    EXPECT_EQ(Text(), u"ac\r\n");
    tagTEXTPARAINFO p{};
    p.cbSize = sizeof p;
    ASSERT_EQ(engine->GetParagraphInfo(0, &p), S_OK);
    EXPECT_EQ(p.nAlignment, 0);
    // The two records that went released their uses.
    EXPECT_EQ(Uses(right), rightUses - 1);
    EXPECT_EQ(Uses(centre), centreUses - 1);
    table->ReleaseStyle(right);
    table->ReleaseStyle(centre);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

class CommandState : public Edit {
protected:
    void SetUp() override
    {
        Edit::SetUp();
        doc->ui = &ui;
        ASSERT_EQ(engine->SetDocument(static_cast<IMorDocument*>(doc)), S_OK);
    }
    FakeUIManager ui;
};

TEST_F(CommandState, CaretShowsTheFormatBeforeIt)
{
    const LONG bold = Font("DejaVu Sans", 24.0f, FONTATTR_BOLD);
    const LONG centre = Paragraph(3, 1.5f);
    Load({{centre, {{u"a", sans}, {u"b", bold}, {u"c\r", sans}}}});
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    EXPECT_EQ(ui.states[54], 12u); // behind a
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    EXPECT_EQ(ui.states[54], 13u); // behind the bold b
    EXPECT_EQ(ui.states[55], 12u);
    EXPECT_EQ(ui.values[59], 3);
    float spacing = 0, size = 0;
    std::memcpy(&spacing, &ui.values[136], 4);
    std::memcpy(&size, &ui.values[53], 4);
    EXPECT_EQ(spacing, 1.5f);
    EXPECT_EQ(size, 24.0f);
    table->ReleaseStyle(bold);
    table->ReleaseStyle(centre);
}

TEST_F(CommandState, TypingStyleFollowsTheGroup)
{
    Load({{para, {{u"ab\r", sans}}}});
    ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
    // Italic switched on in the group: no selection, nothing changes, but
    // the next typed character is italic.
    ui.states[55] = 13;
    EXPECT_EQ(edit->AddFontAttributes(FONTATTR_ITALIC), S_FALSE);
    ASSERT_EQ(edit->TypeChar(u'x'), S_OK);
    EXPECT_EQ(Text(), u"axb\r\n");
    LONG made = -1;
    ASSERT_EQ(engine->CreateTextData(&made), S_OK);
    IMorStyle* style = nullptr;
    ASSERT_EQ(table->GetStyle(made, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
    void* data = nullptr;
    style->GetData(&data);
    auto* block = static_cast<tagMORTEXTDATA*>(data);
    ASSERT_EQ(textDataParagraph(block, 0)->nRuns, 3u);
    IMorFontStyle* typed = FontOf(textDataRun(block, 0, 1)->nFont);
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->GetResolvedFlags() & FONTATTR_ITALIC);
    EXPECT_EQ(typed->GetResolvedSize(), 24.0f); // the group's size, shown from a
    // The typed character keeps a's fill.
    IMorStyle* ts = nullptr;
    ASSERT_EQ(table->GetStyle(textDataRun(block, 0, 1)->nFont, reinterpret_cast<void**>(&ts), IID_IMorStyle), S_OK);
    LONG fill = -1;
    ts->GetRef(1, &fill);
    EXPECT_EQ(fill, 3);
    ts->Release();
    typed->Release();
    style->Release();
    table->ReleaseStyle(made);
}

// The tools' current fill or pen (a palette click, a gallery's Apply) for
// a text being edited: the selected characters take it in their own copy
// of the style, the neighbours sharing the old style keep theirs, and the
// typing style takes it, so that what is typed next has it too.
TEST_F(CommandState, CurrentFillAndPenReachSelectionAndTyping)
{
    struct Case {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IMorTextEdit::*apply)();
        UINT slot; // the font style's reference that changes
        LONG kind; // asked of the tools
    };
    const Case cases[] = {{"fill", &IMorTextEdit::ApplyCurrentFill, 1, 10},
                          {"pen", &IMorTextEdit::ApplyCurrentPen, 2, 12}};
    // The tools answer with a style made for the question: any style will do.
    const auto make = [&] { return Paragraph(1); };
    auto refOf = [&](LONG id, UINT slot) {
        IMorStyle* s = nullptr;
        if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&s), IID_IMorStyle)) || !s) return LONG(-100);
        LONG ref = -1;
        s->GetRef(slot, &ref);
        s->Release();
        return ref;
    };
    // The font ids of the runs of the edited text.
    auto runFonts = [&] {
        LONG made = -1;
        EXPECT_EQ(engine->CreateTextData(&made), S_OK);
        IMorStyle* style = nullptr;
        std::vector<LONG> fonts;
        if (SUCCEEDED(table->GetStyle(made, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
            void* data = nullptr;
            style->GetData(&data);
            auto* block = static_cast<tagMORTEXTDATA*>(data);
            for (DWORD j = 0; j < textDataParagraph(block, 0)->nRuns; ++j)
                fonts.push_back(textDataRun(block, 0, j)->nFont);
            style->Release();
        }
        table->ReleaseStyle(made);
        return fonts;
    };
    const LONG sansFill = refOf(sans, 1), sansPen = refOf(sans, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentStyles current(table);
        current.host.answers[c.kind] = make;
        doc->current = &current;
        ASSERT_EQ(engine->SetDocument(static_cast<IMorDocument*>(doc)), S_OK);

        // The selected b of abc.
        Load({{para, {{u"abc\r", sans}}}});
        ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
        ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
        EXPECT_EQ((edit->*c.apply)(), S_OK);
        std::vector<LONG> fonts = runFonts();
        ASSERT_EQ(fonts.size(), 3u);
        EXPECT_EQ(fonts[0], sans);
        EXPECT_EQ(fonts[2], sans);
        EXPECT_NE(fonts[1], sans);
        const LONG recoloured = fonts[1];
        const LONG answer = current.host.last;
        ASSERT_NE(answer, -1);
        EXPECT_EQ(refOf(recoloured, c.slot), answer);
        EXPECT_EQ(refOf(recoloured, 3 - c.slot), c.slot == 1 ? sansPen : sansFill);
        IMorFontStyle* font = FontOf(recoloured);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetResolvedSize(), 24.0f);
        font->Release();
        // The shared style was not changed in place.
        EXPECT_EQ(refOf(sans, 1), sansFill);
        EXPECT_EQ(refOf(sans, 2), sansPen);

        // Behind the c, nothing selected: no character changes, the next
        // typed one has it.
        ASSERT_EQ(edit->MoveCharRight(FALSE), S_OK);
        EXPECT_EQ((edit->*c.apply)(), S_FALSE);
        ASSERT_EQ(edit->TypeChar(u'x'), S_OK);
        EXPECT_EQ(Text(), u"abcx\r\n");
        fonts = runFonts();
        ASSERT_EQ(fonts.size(), 4u);
        EXPECT_EQ(fonts[2], sans);
        EXPECT_EQ(refOf(fonts[3], c.slot), current.host.last);

        // When no tool answers, a selection keeps its colours.
        current.host.answers.clear();
        ASSERT_EQ(edit->MoveTextStart(FALSE), S_OK);
        ASSERT_EQ(edit->MoveCharRight(TRUE), S_OK);
        EXPECT_NE((edit->*c.apply)(), S_OK);
        fonts = runFonts();
        ASSERT_EQ(fonts.size(), 4u);
        EXPECT_EQ(fonts[0], sans);
        EXPECT_GT(current.host.asked, 0);
        EXPECT_EQ(current.transfer.open, 0);
        edit->ShowCaret(FALSE);
        edit->Release();
        edit = nullptr;
        doc->current = nullptr;
    }
}

} // namespace
} // namespace engine_test
