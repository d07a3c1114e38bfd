// GetGlyphIndicesA: the glyph of each byte of a code page, and of a symbol
// face's own codes, against the glyph order fontTools reads from the file;
// missing glyphs with and without marking; multi-byte text.
#include "font_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace fonttest;

namespace {

constexpr const char* kSymbolsType1 = "/usr/share/fonts/X11/Type1/StandardSymbolsPS.pfb";
constexpr const char* kSymbolsOpenType = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";

struct Expected {
    int index; // -1: no glyph
    std::string name;
};

// The oracle's glyph of each byte 0x20-0xFF.
std::map<int, Expected> expectedIndices(const std::string& file, const char* codec)
{
    std::map<int, Expected> out;
    // A row holds the byte in hex, the index in decimal and, if there is one, the glyph's name;
    // "41 36 A" would give entry 0x41 the index 36.
    for (const auto& row : lines(oracle("indices '" + file + "' " + codec)))
        out[std::stoi(row[0], nullptr, 16)] = Expected{std::stoi(row[1]), row.size() > 2 ? row[2] : std::string()};
    return out;
}

std::string bytesFrom(int first, int last)
{
    std::string s;
    // Counts in int, as a byte-sized counter could not pass 0xFF and the loop would not end.
    for (int b = first; b <= last; ++b) s.push_back(static_cast<char>(b));
    return s;
}

// A font file added for the scope of a test, under its own family name.
struct AddedFont {
    explicit AddedFont(std::string f) : file(std::move(f))
    {
        added = AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr);
    }
    // Removal has to name the same file and flags as the call that added the font.
    ~AddedFont() { RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr); }
    std::string file;
    int added = 0;
};

TEST(GlyphIndices, EveryByteGivesTheGlyphTheFileHoldsForItsCharacterOrItsOwnCode)
{
    if (!std::filesystem::exists(kSymbolsType1) || !std::filesystem::exists(kSymbolsOpenType))
        GTEST_SKIP() << "fonts-urw-base35 is needed";
    const std::string copy = std::filesystem::path(kernFreeSans()).parent_path() / "IndexSymbols.otf";
    // The copy gets a family name of its own, so that asking for it cannot bring up the Type 1
    // face instead. It must be written before AddedFont loads it.
    oracle(std::string("rename ") + kSymbolsOpenType + " '" + copy + "' 'Index Symbols'");
    AddedFont type1(kSymbolsType1), openType(copy);
    ASSERT_EQ(type1.added, 1);
    ASSERT_EQ(openType.added, 1);
    const struct {
        const char* face;
        std::string file;
        BYTE charset;
        const char* codec;
    } cases[] = {
        {"DejaVu Sans", kDejaVuSans, ANSI_CHARSET, "cp1252"},
        {"DejaVu Sans", kDejaVuSans, GREEK_CHARSET, "cp1253"},
        {"Liberation Serif", kLiberationSerif, EASTEUROPE_CHARSET, "cp1250"},
        // A Type 1 symbol face: the codes of its built-in encoding.
        {"Standard Symbols PS", kSymbolsType1, SYMBOL_CHARSET, "own"},
        // The same glyphs in an sfnt whose character map holds the codes.
        {"Index Symbols", copy, SYMBOL_CHARSET, "own"},
    };
    Canvas cv(4, 4);
    const std::string text = bytesFrom(0x20, 0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + c.codec);
        Selected s(cv.dc, c.face, -40, FW_NORMAL, c.charset);
        char face[LF_FACESIZE] = {};
        GetTextFaceA(cv.dc, LF_FACESIZE, face);
        // The mapper answers an unknown name with some other font, so without this check a
        // substitute would be compared with the wrong file.
        ASSERT_STREQ(face, c.face);
        const std::map<int, Expected> expected = expectedIndices(c.file, c.codec);
        // 0x20 to 0xFF are 224 bytes; a full table also keeps the at() calls below from throwing.
        ASSERT_EQ(expected.size(), text.size()) << "the oracle answers every byte";
        std::vector<WORD> marked(text.size()), plain(text.size());
        // A missing glyph reads 0xFFFF with this flag and 0 without it, so the same text is asked
        // both ways.
        ASSERT_EQ(GetGlyphIndicesA(cv.dc, text.data(), int(text.size()), marked.data(), GGI_MARK_NONEXISTING_GLYPHS),
                  text.size());
        ASSERT_EQ(GetGlyphIndicesA(cv.dc, text.data(), int(text.size()), plain.data(), 0), text.size());
        int found = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const int byte = 0x20 + int(i);
            const Expected& e = expected.at(byte);
            SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte << " " << e.name);
            if (e.index < 0) {
                EXPECT_EQ(marked[i], 0xFFFF);
                EXPECT_EQ(plain[i], 0);
            } else {
                ++found;
                EXPECT_EQ(marked[i], e.index);
                EXPECT_EQ(plain[i], e.index);
            }
        }
        // Without a lower bound the loop would also pass if nearly every byte had no glyph on both
        // sides; more than 150 of the 224 must have one.
        EXPECT_GT(found, 150) << "the face answers most of the code page";
        if (std::string(c.codec) == "own")
            for (int b = 0x41; b <= 0x5A; ++b) EXPECT_NE(expected.at(b).name, "") << "a Greek capital at " << b;
    }
    // In the face's own codes 0x41 is Alpha and not the letter A, which shows that the oracle read
    // the built-in encoding and no Latin code page.
    EXPECT_EQ(expectedIndices(kSymbolsType1, "own").at(0x41).name, "Alpha");
}

TEST(GlyphIndices, AMultiByteCharacterGivesOneIndexAndBadCallsFail)
{
    Canvas cv(4, 4);
    // The fourth entry is a marker: only three characters go in, so it must survive the call.
    WORD ansi[3] = {}, utf8[4] = {0, 0, 0, 0x1234};
    {
        Selected s(cv.dc, "DejaVu Sans", -20, FW_NORMAL, ANSI_CHARSET);
        // The same three characters as the UTF-8 text below, here in code page 1252 with one byte
        // each: é is E9 and the euro sign is 80.
        ASSERT_EQ(GetGlyphIndicesA(cv.dc, "A\xE9\x80", 3, ansi, 0), 3u);
    }
    {
        Selected s(cv.dc, "DejaVu Sans", -20, FW_NORMAL, DEFAULT_CHARSET);
        // "Aé€" in UTF-8: six bytes, three characters.
        ASSERT_EQ(GetGlyphIndicesA(cv.dc, "A\xC3\xA9\xE2\x82\xAC", 6, utf8, 0), 3u);
        EXPECT_EQ(GetGlyphIndicesA(cv.dc, "", 0, nullptr, 0), 0u);
        EXPECT_EQ(GetGlyphIndicesA(cv.dc, "A", -1, utf8, 0), GDI_ERROR);
        EXPECT_EQ(GetGlyphIndicesA(cv.dc, nullptr, 1, utf8, 0), GDI_ERROR);
        WORD invalid = 0;
        EXPECT_EQ(GetGlyphIndicesA(cv.dc, "\xFF", 1, &invalid, GGI_MARK_NONEXISTING_GLYPHS), 1u);
        EXPECT_EQ(invalid, 0xFFFF) << "a byte that is no UTF-8 character";
    }
    EXPECT_EQ(std::vector<WORD>(utf8, utf8 + 3), std::vector<WORD>(ansi, ansi + 3));
    EXPECT_EQ(utf8[3], 0x1234) << "nothing written past the characters";
    // Two arrays of zeros would be equal as well, so the é has to have a real glyph.
    EXPECT_NE(ansi[1], 0);
    EXPECT_EQ(GetGlyphIndicesA(nullptr, "A", 1, ansi, 0), GDI_ERROR);
}

} // namespace
