// Kerning pairs: from the kern table and, for a face without one, from its
// GPOS pair positioning, both against fontTools; scaling; a kern table that
// claims more pairs than it holds.
#include "font_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace fonttest;

namespace {

using Pairs = std::map<std::pair<int, int>, int>;

// Each oracle row is read as first code in hex, second code in hex, amount in decimal; a row "41
// 56 -152" becomes {0x41, 0x56} -> -152. A pair listed twice keeps its last amount. The codec goes
// into the command unquoted, so the empty default adds no argument.
Pairs oraclePairs(const std::string& command, const std::string& file, const std::string& codec = "")
{
    Pairs out;
    for (const auto& row : lines(oracle(command + " '" + file + "' " + codec)))
        out[{std::stoi(row[0], nullptr, 16), std::stoi(row[1], nullptr, 16)}] = std::stoi(row[2]);
    return out;
}

// The pairs of the selected font between printable ASCII characters.
Pairs asciiPairs(HDC dc)
{
    // The null buffer asks for the count, which then sizes the vector for the real call. Pairs
    // with amount 0 are dropped below, and so is anything outside 0x20 to 0x7E, which keeps the
    // result independent of the code page.
    const DWORD n = GetKerningPairsA(dc, 0, nullptr);
    std::vector<KERNINGPAIR> v(n);
    EXPECT_EQ(GetKerningPairsA(dc, n, v.data()), n);
    Pairs out;
    for (const KERNINGPAIR& p : v)
        if (p.wFirst >= 0x20 && p.wFirst < 0x7F && p.wSecond >= 0x20 && p.wSecond < 0x7F && p.iKernAmount)
            out[{p.wFirst, p.wSecond}] = p.iKernAmount;
    return out;
}

TEST(Kerning, PairsOfTheKernTableInFontUnits)
{
    Canvas cv(4, 4);
    const std::pair<const char*, const char*> faces[] = {{"Liberation Sans", kLiberationSans},
                                                         {"DejaVu Sans", kDejaVuSans}};
    for (const auto& [face, file] : faces) {
        const Pairs ref = oraclePairs("kern", file);
        // A floor on the reference size keeps two empty maps from comparing equal and passing.
        ASSERT_GT(ref.size(), 20u) << face;
        // A negative height sets the em height rather than the cell height, so with 2048 units to
        // the em the amounts come back unscaled.
        Selected s(cv.dc, face, -2048); // one pixel per unit
        EXPECT_EQ(asciiPairs(cv.dc), ref) << face;
    }
}

TEST(Kerning, PairPositioningWhenTheFaceHasNoKernTable)
{
    const Pairs ref = oraclePairs("gpos", kernFreeSans());
    ASSERT_GT(ref.size(), 20u);
    Canvas cv(4, 4);
    Selected s(cv.dc, "Kern Free Sans", -2048);
    EXPECT_EQ(asciiPairs(cv.dc), ref);
    // Liberation's GPOS kerning and its kern table say the same.
    EXPECT_EQ(ref, oraclePairs("kern", kLiberationSans));
}

TEST(Kerning, AmountsScaleWithTheFontAndCountsLimitTheCopy)
{
    Canvas cv(4, 4);
    const Pairs ref = oraclePairs("kern", kLiberationSans);
    // The font is asked for as Arial but compared with Liberation Sans, so the test also relies on
    // that name resolving to the Liberation face.
    Selected s(cv.dc, "Arial", -25);
    const DWORD n = GetKerningPairsA(cv.dc, 0, nullptr);
    std::vector<KERNINGPAIR> all(n);
    ASSERT_EQ(GetKerningPairsA(cv.dc, n, all.data()), n);
    int checked = 0;
    for (const KERNINGPAIR& p : all) {
        auto it = ref.find({p.wFirst, p.wSecond});
        // The font also kerns pairs the reference does not list, and those are passed over. The
        // count compared after the loop then proves that no reference pair was missed.
        if (it == ref.end()) continue;
        // Rounding is to the nearest pixel, halves away from zero: -100 units give -100 * 25 /
        // 2048 = -1.22, so -1.
        EXPECT_EQ(p.iKernAmount, std::lround(it->second * 25.0 / 2048)) << p.wFirst << " " << p.wSecond;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(ref.size()));
    // The buffer has one entry more than the call is told about, and its marker amount shows
    // whether the copy went past the limit of 2.
    std::vector<KERNINGPAIR> few(3, KERNINGPAIR{0, 0, 12345});
    EXPECT_EQ(GetKerningPairsA(cv.dc, 2, few.data()), 2u);
    EXPECT_EQ(few[0].wFirst, all[0].wFirst);
    EXPECT_EQ(few[2].iKernAmount, 12345); // untouched
}

TEST(Kerning, PairsAreInTheCodePageOfTheFontsCharset)
{
    Canvas cv(4, 4);
    const std::pair<BYTE, const char*> sets[] = {
        {EASTEUROPE_CHARSET, "cp1250"}, {RUSSIAN_CHARSET, "cp1251"}, {GREEK_CHARSET, "cp1253"}};
    for (const auto& [charset, codec] : sets) {
        const Pairs ref = oraclePairs("kern", kDejaVuSans, codec);
        // The charset decides the code page in which wFirst and wSecond are given, so the oracle
        // gets the matching codec.
        Selected s(cv.dc, "DejaVu Sans", -2048, FW_NORMAL, charset);
        const DWORD n = GetKerningPairsA(cv.dc, 0, nullptr);
        std::vector<KERNINGPAIR> v(n);
        GetKerningPairsA(cv.dc, n, v.data());
        // No ASCII filter here: the whole set of nonzero pairs has to match.
        Pairs got;
        for (const KERNINGPAIR& p : v)
            if (p.iKernAmount) got[{p.wFirst, p.wSecond}] = p.iKernAmount;
        EXPECT_EQ(got, ref) << codec;
        bool upper = false;
        for (const auto& [k, amount] : got) upper |= k.first >= 0x80 || k.second >= 0x80;
        EXPECT_TRUE(upper) << codec; // pairs of the code page's own letters
    }
}

// Offset of a table in an sfnt file.
size_t tableOffset(const std::vector<char>& f, const char* tag)
{
    // sfnt numbers are big-endian. Each char goes through uint8_t first, because a negative char
    // would otherwise spread its sign bits over the high byte.
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(f[at]) << 8 | static_cast<uint8_t>(f[at + 1]));
    };
    auto u32 = [&](size_t at) { return static_cast<size_t>(u16(at)) << 16 | u16(at + 2); };
    // The table count is at byte 4 and the 16-byte directory entries start at byte 12, each with
    // its tag first and the table offset 8 bytes in. An absent table gives 0, which can't be a
    // real offset since the file header is there.
    const unsigned n = u16(4);
    for (unsigned i = 0; i < n; ++i)
        if (std::memcmp(&f[12 + 16 * i], tag, 4) == 0) return u32(12 + 16 * i + 8);
    return 0;
}

TEST(Kerning, AKernTableThatClaimsMorePairsThanItHoldsIsReadToItsEnd)
{
    // A renamed copy of DejaVu Sans whose kern subtable says it is 65535
    // bytes long with 65535 pairs.
    const std::string file = std::filesystem::path(kernFreeSans()).parent_path().parent_path() / "Overclaim.ttf";
    oracle(std::string("rename ") + kDejaVuSans + " '" + file + "' 'Overclaim Sans'");
    std::vector<char> bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t kern = tableOffset(bytes, "kern");
    ASSERT_NE(kern, 0u);
    // The subtable starts after the 4-byte table header, so its length is at 4 + 2 = 6 and its
    // pair count at 4 + 6 = 10.
    bytes[kern + 6] = bytes[kern + 7] = static_cast<char>(0xFF);   // subtable length
    bytes[kern + 10] = bytes[kern + 11] = static_cast<char>(0xFF); // pair count
    {
        // The inner scope closes the stream, so the changed bytes are on disk before the font is
        // added.
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr), 1);
    {
        // This scope releases the selected font and the canvas before the font file is removed.
        Canvas cv(4, 4);
        Selected s(cv.dc, "Overclaim Sans", -2048);
        char name[LF_FACESIZE];
        GetTextFaceA(cv.dc, LF_FACESIZE, name);
        // Without this check a substituted face could supply the pairs and the damaged table would
        // go untested.
        ASSERT_STREQ(name, "Overclaim Sans");
        EXPECT_EQ(asciiPairs(cv.dc), oraclePairs("kern", kDejaVuSans));
    }
    EXPECT_TRUE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
}

} // namespace
