// The paragraph and text style classes through the style table: the
// built-in font and paragraph styles, paragraph records and inheritance,
// text records with the uses their ids hold, packing, and the whole-text
// formatting that edits shared styles copy-on-write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style_test_util.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "win/oleauto.h"

namespace {

using namespace style_test;

// The last run of a paragraph must bring its own \r, since TextRecord adds none. A font of -1
// means that the run names no font.
struct RunText {
    std::u16string chars;
    LONG font;
};
struct ParagraphText {
    LONG style;
    std::vector<RunText> runs;
};

// A text record (kind 18) whose body is a block of these paragraphs.
Bytes TextRecord(const std::vector<ParagraphText>& text)
{
    DWORD runs = 0, chars = 0;
    for (const auto& p : text)
        for (const auto& r : p.runs) {
            ++runs;
            chars += DWORD(r.chars.size());
        }
    tagMORTEXTDATA* block = textDataAlloc(DWORD(text.size()), runs, chars);
    for (DWORD i = 0; i < text.size(); ++i) {
        // Room is handed out from front to back: a paragraph gets its runs, then each run its
        // characters, and a run is looked up once it has been assigned.
        textDataAlloc_AssignParagraph(block, i, DWORD(text[i].runs.size()));
        textDataParagraph(block, i)->nStyle = text[i].style;
        for (DWORD j = 0; j < text[i].runs.size(); ++j) {
            textDataAlloc_AssignStage(block, i, j, DWORD(text[i].runs[j].chars.size()));
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            r->nFont = text[i].runs[j].font;
            if (WCHAR* c = textDataChars(block, r))
                std::copy(text[i].runs[j].chars.begin(), text[i].runs[j].chars.end(), c);
        }
    }
    Bytes record(32 + block->cbSize);
    record.head()->cbSize = record.size;
    record.head()->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    record.head()->nRecordId = -1;
    std::memcpy(record.data() + 32, block, block->cbSize);
    textDataFree(block);
    return record;
}

// Packs the record and then overwrites the version at byte 8, so that the tests can also make
// records of version 0 and of the unknown version 2.
Bytes Paragraph(DWORD flags, float spacing, LONG font, LONG parent, DWORD version = 1)
{
    Bytes r = Packed([&](void* b, UINT n) { return stylePackParagraph(b, n, flags, spacing, font, parent); });
    r.at<DWORD>(8) = version;
    return r;
}

// The caller owns the reference in the result and hands it to a Ref. Null stands for any failure,
// be it an unknown id or a style without the interface.
template <class I>
I* As(IMorStyleTable* table, LONG id, REFIID iid)
{
    I* out = nullptr;
    if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&out), iid))) return nullptr;
    return out;
}

std::u16string Plain(const tagMORTEXTDATA* block)
{
    // The text comes back without the \r that ends the last paragraph. A null string gets a marker
    // of its own, so that it can't pass for empty text; SysFreeString accepts null.
    BSTR s = textExtractPlainText(block, TRUE);
    std::u16string t = s ? std::u16string(s, SysStringLen(s)) : u"<null>";
    SysFreeString(s);
    return t;
}

// The block belongs to the style and is not freed here. An edit may replace it, so the tests fetch
// the pointer again after each one.
tagMORTEXTDATA* BlockOf(IMorStyle* style)
{
    void* data = nullptr;
    EXPECT_EQ(style->GetData(&data), S_OK);
    return static_cast<tagMORTEXTDATA*>(data);
}

using TextStyles = TableTest;

TEST_F(TextStyles, BuiltinFontAndParagraph)
{
    Ref<IMorFontStyle> font(As<IMorFontStyle>(table, 8, IID_IMorFontStyle));
    ASSERT_NE(font.p, nullptr);
    EXPECT_STREQ(font->GetResolvedFaceName(), "Arial");
    EXPECT_EQ(font->GetResolvedSize(), 24.0f);
    EXPECT_EQ(table->IsStyleUsedBy(3, 8), 1);
    EXPECT_EQ(table->IsStyleUsedBy(8, 3), 0);
    Ref<IMorParagraphStyle> paragraph(As<IMorParagraphStyle>(table, 9, IID_IMorParagraphStyle));
    ASSERT_NE(paragraph.p, nullptr);
    EXPECT_EQ(paragraph->GetFlags(), 3u);
    EXPECT_EQ(paragraph->GetLineSpacing(), 1.2f);
    EXPECT_EQ(paragraph->GetFontStyle(), 8);
    EXPECT_EQ(paragraph->GetParentStyle(), -1);
    // An equal paragraph folds into the built-in one.
    LONG id = -1;
    ASSERT_EQ(styleCreateParagraph(&id, table, 3, 1.2f, 8, -1), S_OK);
    EXPECT_EQ(id, 9);
    table->ReleaseStyle(id);
}

TEST_F(TextStyles, ParagraphRecordsAndPacking)
{
    const LONG id = Create(table, CLSID_CParagraphStyle, Paragraph(1, 2.5f, 8, -1));
    ASSERT_GE(id, 25);
    Ref<IMorStyle> style(StyleOf(id));
    Ref<IMorParagraphStyle> p(As<IMorParagraphStyle>(table, id, IID_IMorParagraphStyle));
    EXPECT_EQ(p->GetLineSpacing(), 2.5f);
    // The line spacing of a version 0 record is not used: the flags become 2, while the 2.5 in the
    // record gives 1.0.
    EXPECT_EQ(style->Apply(Paragraph(2, 2.5f, 8, -1, 0).head()), S_OK);
    EXPECT_EQ(p->GetFlags(), 2u);
    EXPECT_EQ(p->GetLineSpacing(), 1.0f);
    // A refused version must change nothing: the flags stay 2 and do not become 1, and the spacing
    // stays 1.0 and not 3.0.
    EXPECT_EQ(style->Apply(Paragraph(1, 3.0f, 8, -1, 2).head()), E_INVALIDARG);
    EXPECT_EQ(p->GetFlags(), 2u);
    EXPECT_EQ(p->GetLineSpacing(), 1.0f);

    const Bytes packed = PackOf(style.p);
    EXPECT_EQ(packed.at<DWORD>(4), DWORD(STYLEREC_PARAGRAPH));
    // Packing writes version 1 although the last record applied was version 0, so the reset
    // spacing is now stored in the record.
    EXPECT_EQ(packed.at<DWORD>(8), 1u);
    EXPECT_EQ(packed.at<DWORD>(32), 2u);
    EXPECT_EQ(packed.at<float>(36), 1.0f);
    EXPECT_EQ(packed.size, 40u + 8);
    // Too short a buffer: refused, nothing written.
    Bytes small(packed.size);
    // The buffer has the full size and Pack is told one byte less, so a wrong write would stay
    // inside it and show in the pattern.
    std::memset(small.data(), 0xAB, small.size);
    EXPECT_EQ(style->Pack(0, packed.size - 1, small.head()), E_INVALIDARG);
    EXPECT_EQ(small.at<DWORD>(0), 0xABABABABu);
    EXPECT_EQ(style->Pack(STYLEREC_FONT, packed.size, small.head()), E_INVALIDARG);
    UINT size = 0;
    EXPECT_EQ(style->GetPackSize(STYLEREC_TEXT, &size), E_INVALIDARG);
    const LONG again = Create(table, CLSID_CParagraphStyle, packed);
    Ref<IMorStyle> copy(StyleOf(again));
    EXPECT_EQ(copy->Compare(style.p), S_OK);
    table->ReleaseStyle(again);
    table->ReleaseStyle(id);
}

TEST_F(TextStyles, ParagraphInheritance)
{
    const LONG parent = Create(table, CLSID_CParagraphStyle, Paragraph(2, 3.0f, 8, -1));
    ASSERT_NE(parent, -1);
    // The parent has alignment 2 and spacing 3.0, the child 1 and 1.5. A value is inherited when
    // PARAGRAPH_HAS_PARENT and the flag for that value are both set; the fourth case lacks the
    // first and keeps 1 and 1.5 although a parent is set. The last case promises a parent but has
    // -1: SetFlags reports the error, and the child's own values still apply.
    struct Case {
        DWORD flags;
        LONG parent;
        HRESULT resolved;
        DWORD alignment;
        float spacing;
    } cases[] = {
        {PARAGRAPH_HAS_PARENT | PARAGRAPH_PARENT_ALIGN | 1, parent, S_OK, 2, 1.5f},
        {PARAGRAPH_HAS_PARENT | 1, parent, S_OK, 1, 1.5f},
        {PARAGRAPH_HAS_PARENT | PARAGRAPH_PARENT_SPACING | 1, parent, S_OK, 1, 3.0f},
        {PARAGRAPH_PARENT_ALIGN | PARAGRAPH_PARENT_SPACING | 1, parent, S_OK, 1, 1.5f},
        {PARAGRAPH_HAS_PARENT | PARAGRAPH_PARENT_ALIGN | 1, -1, E_INVALIDARG, 1, 1.5f},
    };
    for (const Case& c : cases) {
        LONG id = -1;
        Ref<IMorStyle> style;
        ASSERT_EQ(table->CreateStyle(CLSID_CParagraphStyle, &id, style.out()), S_OK);
        Ref<IMorParagraphStyle> p;
        ASSERT_EQ(style->QueryInterface(IID_IMorParagraphStyle, reinterpret_cast<void**>(p.out())), S_OK);
        // The parent and the spacing go in before the flags, because SetFlags is the call that
        // resolves against the parent and reports a missing one.
        EXPECT_TRUE(SUCCEEDED(p->SetParentStyle(c.parent)));
        EXPECT_EQ(p->SetLineSpacing(1.5f), S_OK);
        EXPECT_EQ(p->SetFlags(c.flags), c.resolved) << std::hex << c.flags;
        EXPECT_EQ(p->GetEffectiveFlags() & PARAGRAPH_ALIGN_MASK, c.alignment) << std::hex << c.flags;
        EXPECT_EQ(p->GetEffectiveLineSpacing(), c.spacing) << std::hex << c.flags;
        table->ReleaseStyle(id);
    }
    // The font slot grows the slots to two and leaves the parent's empty.
    LONG id = -1;
    Ref<IMorStyle> style;
    ASSERT_EQ(table->CreateStyle(CLSID_CParagraphStyle, &id, style.out()), S_OK);
    Ref<IMorParagraphStyle> p;
    style->QueryInterface(IID_IMorParagraphStyle, reinterpret_cast<void**>(p.out()));
    EXPECT_EQ(style->GetRefCount(), 0u);
    EXPECT_EQ(p->SetFontStyle(8), S_OK);
    EXPECT_EQ(style->GetRefCount(), 2u);
    EXPECT_EQ(p->GetFontStyle(), 8);
    EXPECT_EQ(p->GetParentStyle(), -1);
    table->ReleaseStyle(id);
    table->ReleaseStyle(parent);
}

TEST_F(TextStyles, TextRecordHoldsItsStyles)
{
    // The built-in styles may have uses already, so the checks are relative. Each run takes a use
    // of its font even when runs name the same one: two runs add 2 to font 8, and the one
    // paragraph adds 1 to style 9.
    const LONG before8 = Uses(table, 8), before9 = Uses(table, 9);
    const Bytes record = TextRecord({{9, {{u"ab", 8}, {u"c\r", 8}}}});
    const LONG id = Create(table, CLSID_CTextStyle, record);
    ASSERT_NE(id, -1);
    EXPECT_EQ(Uses(table, 8), before8 + 2);
    EXPECT_EQ(Uses(table, 9), before9 + 1);
    Ref<IMorStyle> style(StyleOf(id));
    EXPECT_EQ(Plain(BlockOf(style.p)), u"abc");
    // Equal texts are not folded: the copy made below is a style of its own, and Compare gives
    // S_FALSE although its plain text is the same.
    EXPECT_EQ(style->IsMergeable(), FALSE);

    const Bytes packed = PackOf(style.p);
    EXPECT_EQ(packed.at<DWORD>(4), 0x80000012u);
    EXPECT_EQ(packed.size, BlockOf(style.p)->cbSize + 32);
    Bytes small(packed.size);
    std::memset(small.data(), 0xAB, small.size);
    EXPECT_EQ(style->Pack(0, packed.size - 1, small.head()), E_INVALIDARG);
    EXPECT_EQ(small.at<DWORD>(0), 0xABABABABu);
    const LONG copy = Create(table, CLSID_CTextStyle, packed);
    Ref<IMorStyle> second(StyleOf(copy));
    EXPECT_EQ(Plain(BlockOf(second.p)), u"abc");
    EXPECT_EQ(second->Compare(style.p), S_FALSE);
    EXPECT_EQ(Uses(table, 8), before8 + 4);
    // out() is called here for its effect of dropping the held interface. The texts must be gone
    // before the uses are counted, and an interface still held would keep them.
    second.out();
    style.out();
    table->ReleaseStyle(copy);
    table->ReleaseStyle(id);
    EXPECT_EQ(Uses(table, 8), before8);
    EXPECT_EQ(Uses(table, 9), before9);
}

TEST_F(TextStyles, DamagedTextRecordsAreRefused)
{
    const LONG before8 = Uses(table, 8);
    // Each record has one flaw: a font id that the table lacks, a paragraph style where a font
    // belongs, a paragraph id below the -1 for none, a size one character short, and a DWORD at
    // byte 24 of the block raised by 12, so that the parts no longer fit.
    Bytes unknown = TextRecord({{9, {{u"a\r", 5000}}}});
    Bytes wrongKind = TextRecord({{9, {{u"a\r", 9}}}});
    Bytes belowNone = TextRecord({{-2, {{u"a\r", 8}}}});
    Bytes cut = TextRecord({{9, {{u"a\r", 8}}}});
    cut.head()->cbSize -= 2;
    Bytes moved = TextRecord({{9, {{u"a\r", 8}}}});
    moved.at<DWORD>(32 + 16 + 8) += 12;
    for (Bytes* r : {&unknown, &wrongKind, &belowNone, &cut, &moved}) {
        HRESULT hr = S_OK;
        EXPECT_EQ(Create(table, CLSID_CTextStyle, *r, &hr), -1);
        EXPECT_EQ(hr, E_INVALIDARG);
    }
    // Some of the refused records name font 8 correctly, so a refusal must leave no use behind for
    // the ids that were good.
    EXPECT_EQ(Uses(table, 8), before8);
}

TEST_F(TextStyles, FormattingSharedStylesCopyOnWrite)
{
    LONG font = -1;
    ASSERT_EQ(styleCreateFont(&font, table, "DejaVu Sans", 0, 12.0f, 0, 3, -1, -1), S_OK);
    // The first paragraph has two runs on one font. The other two leave their runs without one, so
    // bold has to reach them through the font of their paragraph style.
    const LONG id = Create(table, CLSID_CTextStyle,
                           TextRecord({{9, {{u"a", font}, {u"b\r", font}}}, {9, {{u"c\r", -1}}}, {9, {{u"d\r", -1}}}}));
    table->ReleaseStyle(font);
    ASSERT_NE(id, -1);
    Ref<IMorStyle> style(StyleOf(id));
    Ref<IMorTextFormat> format;
    ASSERT_EQ(style->QueryInterface(IID_IMorTextFormat, reinterpret_cast<void**>(format.out())), S_OK);

    // Three paragraphs sharing the built-in paragraph style end on one.
    ASSERT_EQ(format->SetAlignment(1), S_OK);
    tagMORTEXTDATA* block = BlockOf(style.p);
    const LONG aligned = textDataParagraph(block, 0)->nStyle;
    for (DWORD i = 1; i < 3; ++i) EXPECT_EQ(textDataParagraph(block, i)->nStyle, aligned);
    {
        Ref<IMorParagraphStyle> p(As<IMorParagraphStyle>(table, aligned, IID_IMorParagraphStyle));
        EXPECT_EQ(p->GetEffectiveFlags() & PARAGRAPH_ALIGN_MASK, 1u);
        Ref<IMorParagraphStyle> builtin(As<IMorParagraphStyle>(table, 9, IID_IMorParagraphStyle));
        EXPECT_EQ(builtin->GetFlags(), 3u);
    }
    ASSERT_EQ(format->SetBold(TRUE), S_OK);
    block = BlockOf(style.p);
    const LONG first = textDataRun(block, 0, 0)->nFont, second = textDataRun(block, 0, 1)->nFont;
    // The runs started on one font and end on two: unlike the paragraph styles above, the edited
    // run fonts are not brought together again.
    EXPECT_NE(first, second);
    for (const LONG f : {first, second}) {
        Ref<IMorFontStyle> bold(As<IMorFontStyle>(table, f, IID_IMorFontStyle));
        ASSERT_NE(bold.p, nullptr);
        EXPECT_TRUE(bold->GetResolvedFlags() & FONTATTR_BOLD);
    }
    // The paragraphs' font was copied, not changed: the built-in font stays.
    const LONG paragraph = textDataParagraph(block, 0)->nStyle;
    EXPECT_NE(paragraph, 9);
    {
        Ref<IMorFontStyle> builtin(As<IMorFontStyle>(table, 8, IID_IMorFontStyle));
        EXPECT_FALSE(builtin->GetResolvedFlags() & FONTATTR_BOLD);
        Ref<IMorParagraphStyle> p(As<IMorParagraphStyle>(table, paragraph, IID_IMorParagraphStyle));
        Ref<IMorFontStyle> theirs(As<IMorFontStyle>(table, p->GetFontStyle(), IID_IMorFontStyle));
        EXPECT_TRUE(theirs->GetResolvedFlags() & FONTATTR_BOLD);
    }

    EXPECT_EQ(format->Reserved1(8), S_OK);

    ASSERT_EQ(format->ClearText(), S_OK);
    block = BlockOf(style.p);
    ASSERT_TRUE(textDataValidate(block, block->cbSize));
    // Clearing leaves one paragraph with one run that holds just \r, and keeps the first
    // paragraph's style and the first run's font. A second call finds nothing to remove and says
    // so with S_FALSE.
    EXPECT_EQ(block->nParagraphs, 1u);
    EXPECT_EQ(textDataParagraph(block, 0)->nStyle, paragraph);
    EXPECT_EQ(textDataRun(block, 0, 0)->nFont, first);
    EXPECT_EQ(*textDataChars(block, textDataRun(block, 0, 0)), u'\r');
    EXPECT_EQ(format->ClearText(), S_FALSE);
    format.out();
    style.out();
    const LONG uses8 = Uses(table, 8);
    table->ReleaseStyle(id);
    // Releasing the text takes no use from font 8, since bolding moved its paragraphs to a copy of
    // that font.
    EXPECT_EQ(Uses(table, 8), uses8);
    // The edited copies left with the text.
    EXPECT_EQ(Uses(table, first), 0);
    EXPECT_EQ(Uses(table, paragraph), 0);
}

} // namespace
