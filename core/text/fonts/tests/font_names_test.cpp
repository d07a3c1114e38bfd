// Face names as documents write them: PostScript names and Win16 names with a
// character-set word; the substring search and the similarity ratio of the
// fuzzy matcher, the latter against GNU diff's minimal edit script.
#include "fonts_env.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

TEST(PostscriptNames, DecodeFaceWeightSlantAndCharset)
{
    const BYTE user = KmfGetUserDefaultCharSet();
    struct Case {
        const char* name;
        const char* face;
        LONG weight;
        BYTE italic;
        BYTE charset;
    };
    const Case cases[] = {
        {"Arial-BoldMT", "Arial", 700, 0, user},
        // Of the vendor suffixes only "PS" ends TimesNewRomanPS.
        {"TimesNewRomanPS-BoldItalicMT", "TimesNewRoman", 700, 1, user},
        {"Arial.WinCyrillic", "Arial", 400, 0, 204},
        {"Arial-Italic.WinEastEuropean", "Arial", 400, 1, 238},
        {"Arial.wincyrillic", "Arial", 400, 0, 204}, // the suffix is compared without regard to case
        {"Arial.WinCyrillicX", "Arial", 400, 0, user},
        // Two words of DemiBold give the bold bit; it stays one bit.
        {"Futura-DemiBold", "Futura", 700, 0, user},
        {"Garamond-LightKursiv", "Garamond", 400, 1, user},
        {"Helvetica-Oblique", "Helvetica", 400, 1, user},
        {"Optima-", "Optima", 400, 0, user},
        {"GillSansMT", "GillSans", 400, 0, user},
        {"BodoniITC-Book", "Bodoni", 400, 0, user},
        {"MT", "", 400, 0, user}, // the face may become empty
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij-Bold", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 700, 0, user},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LOGFONTA lf;
        std::memset(&lf, 0x55, sizeof lf);
        ASSERT_EQ(KmfDecodePostsciptFontName(c.name, &lf), 1);
        EXPECT_STREQ(lf.lfFaceName, c.face);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, c.italic);
        EXPECT_EQ(lf.lfCharSet, c.charset);
        EXPECT_EQ(lf.lfHeight, 0);
        EXPECT_EQ(lf.lfUnderline, 0);
        EXPECT_EQ(lf.lfStrikeOut, 0);
        EXPECT_EQ(lf.lfPitchAndFamily, 0);
    }
    LOGFONTA lf{};
    EXPECT_EQ(KmfDecodePostsciptFontName(nullptr, &lf), 0);
    EXPECT_EQ(KmfDecodePostsciptFontName("Arial", nullptr), 0);
}

TEST(Win16Names, CharsetSuffixIsTakenOff)
{
    struct Case {
        const char* face;
        int result;
        const char* after;
        BYTE charset;
    };
    const Case cases[] = {
        {"Times New Roman CE", 1, "Times New Roman", 238},
        {"Arial cyr", 1, "Arial", 204},
        {"Arial Greek", 1, "Arial", 161},
        {"Courier New TUR", 1, "Courier New", 162},
        {"Arial Baltic", 1, "Arial", 186},
        {"Arial Narrow", 0, "Arial Narrow", 7},
        {"ArialCE", 0, "ArialCE", 7}, // no space before the suffix
        {"Arial TCE", 0, "Arial TCE", 7},
        {"CE", 0, "CE", 7},
        {" CE", 1, "", 238},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        LOGFONTA lf{};
        lf.lfCharSet = 7;
        std::strcpy(lf.lfFaceName, c.face);
        EXPECT_EQ(KmfDecodeWin16FontName(&lf), c.result);
        EXPECT_STREQ(lf.lfFaceName, c.after);
        EXPECT_EQ(lf.lfCharSet, c.charset);
    }
    EXPECT_EQ(KmfDecodeWin16FontName(nullptr), 0);
}

TEST(StrFindNoCase, FindsTheFirstPlaceWithoutRegardToCase)
{
    const char* text = "BoldItalic";
    EXPECT_EQ(StrFindNoCase(text, "italic"), text + 4);
    EXPECT_EQ(StrFindNoCase(text, "BOLD"), text);
    EXPECT_EQ(StrFindNoCase(text, ""), text);
    EXPECT_EQ(StrFindNoCase(text, "Oblique"), nullptr);
    EXPECT_EQ(StrFindNoCase(text, "BoldItalicX"), nullptr);
    const char* twice = "aXbxc";
    EXPECT_EQ(StrFindNoCase(twice, "x"), twice + 1);
    EXPECT_EQ(StrFindNoCase("", "a"), nullptr);
}

TEST(StringSimilarity, KnownRatios)
{
    EXPECT_DOUBLE_EQ(StringSimilarity("Arial", "Arial"), 1.0);
    // Case counts: one deletion and one insertion over ten characters.
    EXPECT_DOUBLE_EQ(StringSimilarity("Arial", "arial"), 0.8);
    EXPECT_DOUBLE_EQ(StringSimilarity("Arial", ""), 0.0);
    EXPECT_DOUBLE_EQ(StringSimilarity("", "Arial"), 0.0);
    EXPECT_DOUBLE_EQ(StringSimilarity("", ""), 1.0);
    EXPECT_DOUBLE_EQ(StringSimilarity("abc", "xyz"), 0.0);
}

// The ratio is (m + n - D) / (m + n) with D the insertions and deletions of a
// minimal edit script: GNU diff counts them independently.
TEST(StringSimilarity, AgreesWithGnuDiff)
{
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"Times New Roman", "TimesNewRoman"},
        {"Helvetica", "Arial"},
        {"Liberation Sans", "Liberatoin Sams"},
        {"Courier New", "Courier"},
        {"DejaVu Sans Mono", "Bitstream Vera Sans Mono"},
        {"ABCABBA", "CBABAC"},
        {"Arial Narrow Bold Italic", "Arial"},
        {std::string(255, 'x') + "Arial", "Arial Black Condensed Extra"},
    };
    std::mt19937 random(24);
    const std::string alphabet = "aAbB c-";
    for (int i = 0; i < 60; ++i) {
        std::uniform_int_distribution<int> length(1, i < 50 ? 31 : 255), letter(0, int(alphabet.size()) - 1);
        std::string a, b;
        for (int k = length(random); k > 0; --k) a += alphabet[letter(random)];
        for (int k = std::uniform_int_distribution<int>(1, 31)(random); k > 0; --k) b += alphabet[letter(random)];
        pairs.emplace_back(a, b);
    }
    const std::vector<long> counts = fonts_test::DiffEditCounts(pairs);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        SCOPED_TRACE(a + " / " + b);
        const long d = counts[i];
        ASSERT_GE(d, 0) << "diff did not run";
        const double total = double(a.size() + b.size());
        EXPECT_DOUBLE_EQ(StringSimilarity(a.c_str(), b.c_str()), (total - double(d)) / total);
        EXPECT_DOUBLE_EQ(StringSimilarity(b.c_str(), a.c_str()), StringSimilarity(a.c_str(), b.c_str()));
    }
}

} // namespace
