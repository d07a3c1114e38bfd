// The text data block: building in the writer's order, byte copies that stay
// valid where they land, the plain text and line-end conversions, and the
// check that every reader of an outside block runs (damaged blocks at every
// length and with every word broken must be refused or read within bounds).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kmf/text/text_data.h"
#include "win/oleauto.h"

namespace {

using Text = std::u16string;

// One run as a test writes it down. font becomes nFont, and chars may be empty, since a block
// keeps an entry for an empty run too.
struct Run {
    Text chars;
    LONG font;
};
// style becomes nStyle. An empty runs list gives a paragraph entry that has no run entries.
struct Paragraph {
    LONG style;
    std::vector<Run> runs;
};

// A block built the way the writers of the library build one.
tagMORTEXTDATA* Build(const std::vector<Paragraph>& text)
{
    // The block is allocated once at its final size, so runs and characters are totalled over the
    // whole text first.
    DWORD runs = 0, chars = 0;
    for (const auto& p : text)
        for (const auto& r : p.runs) {
            ++runs;
            chars += static_cast<DWORD>(r.chars.size());
        }
    tagMORTEXTDATA* block = textDataAlloc(static_cast<DWORD>(text.size()), runs, chars);
    if (!block) return nullptr;
    // The order of these loops matters: textDataAlloc_AssignParagraph takes the offset of a
    // paragraph's first characters from the last run before it, so the runs of paragraph i need
    // their lengths before paragraph i + 1 is assigned.
    for (DWORD i = 0; i < text.size(); ++i) {
        textDataAlloc_AssignParagraph(block, i, static_cast<DWORD>(text[i].runs.size()));
        textDataParagraph(block, i)->nStyle = text[i].style;
        for (DWORD j = 0; j < text[i].runs.size(); ++j) {
            const Run& run = text[i].runs[j];
            // The length must be set before the characters are copied, because textDataChars
            // returns null while nChars is 0.
            textDataAlloc_AssignStage(block, i, j, static_cast<DWORD>(run.chars.size()));
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            r->nFont = run.font;
            // An empty run has no character address, so the copy is skipped instead of being given
            // a null destination.
            if (!run.chars.empty()) std::memcpy(textDataChars(block, r), run.chars.data(), 2 * run.chars.size());
        }
    }
    return block;
}

// What a block holds, read back through the accessors.
std::vector<Paragraph> Read(tagMORTEXTDATA* block)
{
    std::vector<Paragraph> text;
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        Paragraph p{textDataParagraph(block, i)->nStyle, {}};
        for (DWORD j = 0; j < textDataParagraph(block, i)->nRuns; ++j) {
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            const WCHAR* c = textDataChars(block, r);
            // An empty run comes back as a null pointer and is stored as an empty string, so it
            // compares equal to the input.
            p.runs.push_back({c ? Text(c, r->nChars) : Text(), r->nFont});
        }
        text.push_back(p);
    }
    return text;
}

bool operator==(const Run& a, const Run& b)
{
    return a.chars == b.chars && a.font == b.font;
}
// Comparing whole texts relies on this and on the Run comparison, since vector equality calls them
// element by element.
bool operator==(const Paragraph& a, const Paragraph& b)
{
    return a.style == b.style && a.runs == b.runs;
}

// Copies the string and frees it, so a result can be checked in one expression. Null becomes
// "<null>", which keeps a failed call apart from an empty string.
Text Take(BSTR s)
{
    Text t = s ? Text(s, SysStringLen(s)) : Text(u"<null>");
    SysFreeString(s);
    return t;
}

// Three paragraphs, four runs and seven characters, with an empty run between filled ones, a
// paragraph without runs in the middle, and -1 as a font and as a style. The block takes 16 + 36 +
// 48 + 14 = 114 bytes.
const std::vector<Paragraph> kMixed = {
    {9, {{u"Ab", 8}, {u"", 12}, {u"c\r", -1}}},
    {-1, {}},
    {9, {{u"\u00e9\u4e2d\r", 8}}},
};

TEST(TextData, SizeAndLayoutOfTheWriter)
{
    // 16 for the header, 12 for the paragraph, 12 for the run and 2 for the character.
    EXPECT_EQ(textDataCalcSize(1, 1, 1), 42u);
    EXPECT_EQ(textDataCalcSize(0xFFFFFFFF, 0xFFFFFFFF, 1), 0u);
    EXPECT_EQ(textDataAlloc(0xFFFFFFFF, 1, 1), nullptr);
    tagMORTEXTDATA* block = Build(kMixed);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->cbSize, textDataCalcSize(3, 4, 7));
    EXPECT_TRUE(textDataValidate(block, block->cbSize));
    // One byte less than cbSize is already too little.
    EXPECT_FALSE(textDataValidate(block, block->cbSize - 1));
    EXPECT_EQ(Read(block), kMixed);
    // The characters follow the runs in order, through the empty run.
    EXPECT_EQ(textDataRun(block, 0, 0)->dwChars, 16u + 36 + 48);
    // Run 0 holds two characters and run 1 none, so run 2 starts 4 bytes after run 0.
    EXPECT_EQ(textDataRun(block, 0, 2)->dwChars, 16u + 36 + 48 + 4);
    EXPECT_EQ(textDataRun(block, 2, 0)->dwChars, 16u + 36 + 48 + 8);
    // Assignments that would reach outside the block write nothing.
    const std::vector<BYTE> before(reinterpret_cast<BYTE*>(block), reinterpret_cast<BYTE*>(block) + block->cbSize);
    // The four calls fail in turn on a paragraph index past the table, 12000 bytes of run entries,
    // 2000 bytes of characters, and a second run in a paragraph that has one.
    textDataAlloc_AssignParagraph(block, 3, 1);
    textDataAlloc_AssignParagraph(block, 2, 1000);
    textDataAlloc_AssignStage(block, 2, 0, 1000);
    textDataAlloc_AssignStage(block, 2, 1, 1);
    EXPECT_EQ(std::memcmp(before.data(), block, block->cbSize), 0);
    textDataFree(block);
    textDataFree(nullptr);
}

TEST(TextData, CopyIsValidWhereItLands)
{
    tagMORTEXTDATA* block = Build(kMixed);
    tagMORTEXTDATA* copy = textDataDuplicate(block);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, block);
    EXPECT_TRUE(textDataValidate(copy, copy->cbSize));
    // Moved to an odd place in a larger buffer and read there.
    std::vector<DWORD> elsewhere(block->cbSize / 4 + 8);
    std::memcpy(elsewhere.data() + 3, block, block->cbSize);
    auto* moved = reinterpret_cast<tagMORTEXTDATA*>(elsewhere.data() + 3);
    // More bytes available than cbSize is accepted; the block's own size decides where it ends.
    EXPECT_TRUE(textDataValidate(moved, block->cbSize + 20));
    // The original goes before either copy is read, so a copy that depended on its memory would
    // not pass unnoticed.
    textDataFree(block);
    EXPECT_EQ(Read(moved), kMixed);
    EXPECT_EQ(Read(copy), kMixed);
    textDataFree(copy);
    EXPECT_EQ(textDataDuplicate(nullptr), nullptr);
}

TEST(TextData, PlainText)
{
    // lines is the result with skip FALSE, skipped the one with skip TRUE, where returns are
    // dropped and paragraphs run together.
    struct Case {
        const char* what;
        std::vector<Paragraph> text;
        Text lines, skipped;
    } cases[] = {
        {"two letters", {{9, {{u"a\r", 8}}}, {9, {{u"b\r", 8}}}}, u"a\r\nb\r\n", u"ab"},
        {"no return stored", {{9, {{u"a", 8}, {u"b", 8}}}}, u"ab\r\n", u"ab"},
        {"empty paragraph after a return", {{9, {{u"a\r", 8}}}, {9, {}}}, u"a\r\n", u"a"},
        {"mixed", kMixed, u"Abc\r\n\u00e9\u4e2d\r\n", u"Abc\u00e9\u4e2d"},
    };
    for (const Case& c : cases) {
        tagMORTEXTDATA* block = Build(c.text);
        EXPECT_EQ(Take(textExtractPlainText(block, FALSE)), c.lines) << c.what;
        EXPECT_EQ(Take(textExtractPlainText(block, TRUE)), c.skipped) << c.what;
        textDataFree(block);
    }
    EXPECT_EQ(textExtractPlainText(nullptr, FALSE), nullptr);
}

TEST(TextData, LineEnds)
{
    // Either order of the two characters counts as one line end. In the first case the line feed
    // pairs with the return after it, and the last line feed stands alone, giving two returns.
    struct Case {
        Text in, enters;
    } toEnter[] = {
        {u"\n\r\n", u"\r\r"}, {u"a\r\nb", u"a\rb"}, {u"a\n\rb", u"a\rb"},
        {u"\r\r", u"\r\r"},   {u"\n", u"\r"},       {u"", u""},
    };
    for (const Case& c : toEnter) EXPECT_EQ(Take(textStringCnvCRLF2Enter(c.in.c_str())), c.enters) << int(c.in.size());
    EXPECT_EQ(textStringCnvCRLF2Enter(nullptr), nullptr);
    const Text s = u"a\rb\r";
    EXPECT_EQ(Take(textStringCnvEnter2CRLF(s.c_str(), TRUE, TRUE)), u"a\r\nb\r\n");
    EXPECT_EQ(Take(textStringCnvEnter2CRLF(s.c_str(), FALSE, TRUE)), u"a\nb\n");
    EXPECT_EQ(Take(textStringCnvEnter2CRLF(s.c_str(), TRUE, FALSE)), u"a\rb\r");
    // With both flags off a return is replaced by nothing.
    EXPECT_EQ(Take(textStringCnvEnter2CRLF(s.c_str(), FALSE, FALSE)), u"ab");
}

TEST(TextData, Blank)
{
    EXPECT_TRUE(textIsEmptyText(nullptr));
    EXPECT_TRUE(textIsEmptyText(u"\u00a0"));
    EXPECT_TRUE(textIsEmptyText(u" \t\r"));
    EXPECT_FALSE(textIsEmptyText(u"x"));
    EXPECT_FALSE(textIsEmptyText(u"\n"));
    tagMORTEXTDATA* blank = Build({{9, {{u" \t", 8}, {u"\u00a0\r", 8}}}});
    tagMORTEXTDATA* letter = Build({{9, {{u" \t", 8}, {u"x\r", 8}}}});
    EXPECT_TRUE(textIsEmptyStyleData(blank));
    EXPECT_FALSE(textIsEmptyStyleData(letter));
    textDataFree(blank);
    textDataFree(letter);
    EXPECT_TRUE(textIsEmptyStyle(nullptr, 5));
}

// A block cut short at every length and with each word set to values that
// break sizes, counts and offsets: refused, or readable within its bytes.
TEST(TextData, DamagedBlocks)
{
    tagMORTEXTDATA* good = Build(kMixed);
    const DWORD size = good->cbSize;
    // DWORD storage keeps the block aligned for its fields; 114 bytes need 114 / 4 + 1 = 29 words.
    std::vector<DWORD> words(size / 4 + 1);
    auto check = [&](SIZE_T available) {
        auto* block = reinterpret_cast<tagMORTEXTDATA*>(words.data());
        if (!textDataValidate(block, available)) return false;
        // Whatever passes is read whole; the sanitizers watch the reads.
        std::vector<DWORD> exact((block->cbSize + 3) / 4);
        // The copy has just the block's bytes, rounded up to a word, so a read past the end leaves
        // the allocation instead of landing in spare room.
        std::memcpy(exact.data(), block, block->cbSize);
        auto* copy = reinterpret_cast<tagMORTEXTDATA*>(exact.data());
        Read(copy);
        Take(textExtractPlainText(copy, FALSE));
        textIsEmptyStyleData(copy);
        return true;
    };
    // cbSize still says 114 while fewer bytes are available, so no cut may pass.
    for (DWORD cut = 0; cut < size; ++cut) {
        std::memcpy(words.data(), good, size);
        EXPECT_FALSE(check(cut)) << cut;
    }
    const DWORD values[] = {0, 1, 2, 3, 12, 16, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF4, size, size + 2};
    int accepted = 0;
    for (DWORD w = 0; w < size / 4; ++w)
        for (const DWORD v : values) {
            std::memcpy(words.data(), good, size);
            // Writing the value already there would leave the block undamaged.
            if (words[w] == v) continue;
            words[w] = v;
            accepted += check(size) ? 1 : 0;
        }
    // Style ids and character values may change freely; layout words may not.
    EXPECT_GT(accepted, 0);
    // The header is 16 bytes, and each of its four words has one acceptable value for this block,
    // so flipping any single bit must be refused.
    for (DWORD bit = 0; bit < 8 * 16; ++bit) {
        std::memcpy(words.data(), good, size);
        words[bit / 32] ^= 1u << (bit % 32);
        EXPECT_FALSE(check(size)) << "header bit " << bit;
    }
    std::memcpy(words.data(), good, size);
    // The undamaged block passes the same check, so the refusals above come from the damage.
    EXPECT_TRUE(check(size));
    EXPECT_FALSE(textDataValidate(nullptr, 100));
    textDataFree(good);
}

} // namespace
