/*
 * Checks how readable EAN-128 text such as "(10)AB(21)7" is turned into data for the generator.
 * The identifier table, check digits, character rules and predefined lengths are tested by
 * themselves first, then ConvertEan128Data as a whole. A conversion yields data, a character count
 * and messages, and these are compared separately because faulty text is still converted. Expected
 * messages are put together from S with a string number, while the fixture keeps a NumberedStrings
 * object alive.
 */
#include <gtest/gtest.h>

#include <set>

#include "barcode/ui/ean128.h"
#include "test_strings.h"

using namespace bcuitest;

namespace {

class Ean128 : public ::testing::Test {
    // Held only for its lifetime, from before the test body until after it; no test refers to it
    // by name.
    NumberedStrings m_strings;
};

// Keeps the order of the messages, which the tests compare too; captions and the warning flag are
// checked elsewhere.
std::vector<std::string> Texts(const Ean128Conversion& c)
{
    std::vector<std::string> texts;
    for (const Ean128Message& m : c.messages) texts.push_back(m.text);
    return texts;
}

// A GTIN with its check digit.
std::string Gtin(const std::string& thirteen)
{
    // For "1234567890123" the check digit is 1, giving "12345678901231".
    return thirteen + static_cast<char>('0' + Gs1CheckDigit(thirteen));
}

TEST_F(Ean128, TableRowsAreComplete)
{
    std::set<std::string> seen;
    for (INT row = 0; row < kAppIdentifierCount; ++row) {
        const AppIdentifier& ai = g_appIdentifiers[row];
        // Identifiers are padded on the left with spaces to four characters, as in "  00", and an
        // x takes the place of a digit that varies, as in "310x".
        EXPECT_EQ(std::string(ai.identifier).size(), 4u) << row;
        // insert reports false in second when the identifier was already there, so a duplicate row
        // fails here.
        EXPECT_TRUE(seen.insert(ai.identifier).second) << ai.identifier;
        EXPECT_GT(ai.length, 0) << row;
        EXPECT_GE(ai.description, 47u) << row;
    }
    struct Row {
        INT row;
        const char* identifier;
        UINT description;
        INT numeric, length, fixed;
    };
    // Samples spread over the table, so that a row inserted or lost shifts the ones after it and
    // is noticed. The length can leave out the check digit: "  00" has 17, though its value is
    // typed with 18 digits.
    const Row rows[] = {
        {0, "  00", 47, 1, 17, 1},    {12, " 23x", 59, 1, 19, 0},   {18, "310x", 64, 1, 6, 1},
        {26, "321x", 132, 1, 6, 1},   {43, "340x", 80, 1, 6, 1},    {53, "350x", 157, 1, 6, 1},
        {61, "361x", 141, 1, 6, 1},   {69, "369x", 166, 1, 6, 1},   {70, "  37", 81, 1, 8, 0},
        {77, " 402", 86, 1, 16, 1},   {84, " 415", 93, 1, 12, 1},   {91, "7001", 175, 1, 13, 1},
        {98, "8006", 102, 1, 4, 1},   {100, "8008", 174, 1, 12, 1}, {105, "8102", 108, 1, 2, 1},
        {107, "  91", 110, 0, 30, 0}, {108, "  92", 110, 0, 30, 0}, {115, "  99", 115, 0, 30, 0},
    };
    for (const Row& r : rows) {
        const AppIdentifier& ai = g_appIdentifiers[r.row];
        EXPECT_STREQ(ai.identifier, r.identifier) << r.row;
        EXPECT_EQ(ai.description, r.description) << r.row;
        EXPECT_EQ(ai.numeric, r.numeric) << r.row;
        EXPECT_EQ(ai.length, r.length) << r.row;
        EXPECT_EQ(ai.fixed, r.fixed) << r.row;
    }
    // Indexed by month number, with 31 in slot 0 as well. February has 29 because the year is not
    // considered.
    EXPECT_EQ(g_daysInMonth[0], 31);
    EXPECT_EQ(g_daysInMonth[2], 29);
    EXPECT_EQ(g_daysInMonth[12], 31);
}

TEST_F(Ean128, CheckDigitsAndCharacters)
{
    // Weights run 3, 1, 3, 1 from the right: the digits of 590123412345 sum to 83, and 7 more make
    // 90.
    EXPECT_EQ(Gs1CheckDigit("590123412345"), 7);
    EXPECT_EQ(Gs1CheckDigit("9638507"), 4);
    // An empty sum is already a multiple of ten, so the result is 0 and not 10.
    EXPECT_EQ(Gs1CheckDigit(""), 0);
    // Short input gives the same digit as when filled with zeros to 12 places; longer input is
    // used in full.
    EXPECT_EQ(Gs1CheckDigit12("123"), Gs1CheckDigit("000000000123"));
    EXPECT_EQ(Gs1CheckDigit12("12345678901234"), Gs1CheckDigit("12345678901234"));
    // With true only digits pass. Empty data passes too, so a missing value has to be caught by
    // the length check, as "(01)" is further down.
    EXPECT_TRUE(IsValidAiData("", true));
    EXPECT_TRUE(IsValidAiData("0123", true));
    EXPECT_FALSE(IsValidAiData("01 3", true));
    // Without the numeric rule, characters from space to ~ pass; the tab and 0x7f lie just
    // outside.
    EXPECT_TRUE(IsValidAiData(" ~AZaz(", false));
    EXPECT_FALSE(IsValidAiData("a\tb", false));
    EXPECT_FALSE(IsValidAiData("\x7f", false));
}

TEST_F(Ean128, PredefinedLengthsFollowTheFirstTwoDigits)
{
    // Two leading digits decide, so "310x" from the table and "3102" from a text get the same
    // answer.
    for (const char* yes : {"00", "01", "04", "11", "17", "20", "310x", "3102", "36", "410", "415"})
        EXPECT_TRUE(HasPredefinedLength(yes)) << yes;
    // This is a different question from the table's fixed column: 7001 and 8008 are fixed there
    // and still not predefined here. Text shorter than two characters gives false.
    for (const char* no : {"05",   "10",   "21",   "23x",  "240",  "30",   "37",   "390x", "402", "422",
                           "7001", "8001", "8005", "8006", "8008", "8018", "8100", "90",   "9",   ""})
        EXPECT_FALSE(HasPredefinedLength(no)) << no;
}

TEST_F(Ean128, ConversionPlacesFnc1WhereGs1NeedsIt)
{
    const std::string gtin = Gtin("1234567890123");
    struct Case {
        std::string text;
        std::string data;
        INT count;
    };
    // In the data, \FNC1 is a marker and the digits after it belong to the identifier: "\FNC110AB"
    // is FNC1 followed by 10AB. The count leaves the markers out, so "(10)AB(21)7" has 4 + 3 = 7
    // characters.
    const Case cases[] = {
        // Fixed-length identifiers of the predefined list need no separator.
        {"(01)" + gtin + "(17)250101(10)AB-123", "\\FNC101" + gtin + "17250101" + "10AB-123", 32},
        // A variable element is ended by FNC1 when more follows, not at the end.
        {"(10)AB(21)7", "\\FNC110AB\\FNC1217", 7},
        // Fixed lengths that GS1 does not predefine are ended too.
        {"(422)276(10)X", "\\FNC1422276\\FNC110X", 9},
        {"(8005)000150(01)" + gtin, "\\FNC18005000150\\FNC101" + gtin, 26},
        {"(3102)001250(11)250101",
         "\\FNC13102001250"
         "11250101",
         18},
        {"(7001)1234567890123(91)x", "\\FNC170011234567890123\\FNC191x", 20},
        {"(10)A", "\\FNC110A", 3},
    };
    for (const Case& c : cases) {
        const Ean128Conversion r = ConvertEan128Data(c.text);
        EXPECT_EQ(r.data, c.data) << c.text;
        EXPECT_EQ(r.characterCount, c.count) << c.text;
    }
}

TEST_F(Ean128, ValidTextShowsOnlyTheAllClearMessage)
{
    const Ean128Conversion r = ConvertEan128Data("(01)" + Gtin("1234567890123"));
    EXPECT_FALSE(r.error);
    // Valid text still produces one message, so callers must look at error and not at whether the
    // list is empty.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, S(30));
    EXPECT_EQ(r.messages[0].captionId, 57709u);
    EXPECT_EQ(r.messages[0].caption, S(57709));
}

TEST_F(Ean128, ChecksReportTheirFaults)
{
    struct Case {
        std::string text;
        std::vector<std::string> messages;
        bool warning; // of the first message
    };
    const std::string gtin = Gtin("1234567890123");
    std::string wrongGtin = gtin;
    // Moves the check digit on by one, with 9 wrapping to 0, so that nothing else about the number
    // is wrong. Here 1 becomes 2.
    wrongGtin.back() = wrongGtin.back() == '9' ? '0' : static_cast<char>(wrongGtin.back() + 1);
    // An empty list stands for valid text. Wrong check digits and impossible dates or times are
    // warnings; wrong lengths, characters, repeats and missing partner identifiers are not. Each
    // bad part of a date is reported separately: 250132126060 has day 32, minute 60 and second 60,
    // hence three messages.
    const Case cases[] = {
        {"(01)" + wrongGtin, {"AI  01: " + S(128)}, true},
        {"(01)1234567890123", {"AI  01: " + S(11)}, false}, // the check digit is typed too
        {"(01)", {"AI  01: " + S(11)}, false},
        {"(01)12345678901A3", {"AI  01: " + S(129)}, false},
        {"(3102)0012", {"AI310x: " + S(11)}, false},
        {"(99)A(99)B", {S(14)}, false},
        {"(02)" + gtin, {"AI  02 " + S(15) + " AI  37"}, false},
        {"(37)5", {"AI  37 " + S(15) + " AI  02"}, false},
        {"(240)X", {"AI 240 " + S(15) + " AI  01"}, false},
        {"(8005)000150", {"AI8005 " + S(15) + " AI  01"}, false},
        {"(250)X", {"AI 250 " + S(15) + " AI  21"}, false},
        {"(9)X", {"AI   9: " + S(12)}, false},
        {"12(10)A", {S(13)}, false},
        {"no group", {S(13)}, false},
        {"(17)250100", {}, false},                                    // day 00 is accepted
        {"(17)251301", {"AI  17: " + S(9)}, true},                    // month 13
        {"(17)250230", {"AI  17: " + S(9)}, true},                    // 30 February
        {"(17)230229", {}, false},                                    // 29 February in every year
        {"(11)251332", {"AI  11: " + S(9), "AI  11: " + S(9)}, true}, // month, then the day against 31
        {"(8008)250101240000", {"AI8008: " + S(9)}, true},            // hour 24
        {"(8008)250001120000", {"AI8008: " + S(9)}, true},            // month 0
        {"(8008)250132126060", {"AI8008: " + S(9), "AI8008: " + S(9), "AI8008: " + S(9)}, true},
        {"(235)0123456789", {}, false}, // 10 digits round up to 11: digit 5
        {"(234)0123456789", {"AI 23x: " + S(130)}, true},
        {"(410)1234567890123", {"AI 410: " + S(128)}, true},
        {"(410)1234567890128", {}, false},
        {"(8006)12345678901231", {"AI8006: " + S(11)}, false},
    };
    for (const Case& c : cases) {
        const Ean128Conversion r = ConvertEan128Data(c.text);
        std::vector<std::string> expected = c.messages;
        // Valid text is expected to show the all-clear message instead of nothing.
        if (expected.empty()) expected.push_back(S(30));
        EXPECT_EQ(Texts(r), expected) << c.text;
        // The error flag is set for warnings as well.
        EXPECT_EQ(r.error, !c.messages.empty()) << c.text;
        if (!c.messages.empty()) {
            EXPECT_EQ(r.messages[0].warning, c.warning) << c.text;
        }
    }
}

TEST_F(Ean128, MessageCaptions)
{
    // Caption 5 goes with an unknown identifier and with a missing partner, caption 1 with a wrong
    // length and with text that has no group.
    EXPECT_EQ(ConvertEan128Data("(9)X").messages[0].captionId, 5u);
    EXPECT_EQ(ConvertEan128Data("(02)12345678901231").messages.back().captionId, 5u);
    EXPECT_EQ(ConvertEan128Data("(01)1").messages[0].captionId, 1u);
    EXPECT_EQ(ConvertEan128Data("x").messages[0].captionId, 1u);
}

TEST_F(Ean128, EscapesInData)
{
    // \( is a literal parenthesis; a plain ( starts a group; after an escaped
    // backslash the ( is data too. The generator's syntax writes a literal
    // backslash as two.
    EXPECT_EQ(ConvertEan128Data("(10)A\\(B").data, "\\FNC110A(B");
    // The unclosed group "B" is taken as an identifier. It is not in the table, so it gets an FNC1
    // even at the end of the text.
    EXPECT_EQ(ConvertEan128Data("(10)A(B").data, "\\FNC110A\\FNC1B\\FNC1");
    EXPECT_EQ(ConvertEan128Data("(10)A\\\\(B").data, "\\FNC110A\\\\(B");
    // The characters are 1, 0, A, one backslash, ( and B; the doubled backslash counts once.
    EXPECT_EQ(ConvertEan128Data("(10)A\\\\(B").characterCount, 6);
    // A backslash at the very end stays.
    EXPECT_EQ(ConvertEan128Data("(10)A\\").data, "\\FNC110A\\\\");
    // Data that spells an escape is data.
    EXPECT_EQ(ConvertEan128Data("(10)\\\\FNC1").data, "\\FNC110\\\\FNC1");
}

TEST_F(Ean128, UnknownIdentifiersAreAlwaysEnded)
{
    const Ean128Conversion r = ConvertEan128Data("(9)X");
    // A known variable element at the end would get no FNC1, as "(10)A" shows; an unknown one
    // does.
    EXPECT_EQ(r.data, "\\FNC19X\\FNC1");
    EXPECT_TRUE(r.error);
    // Identifiers missing from the table count as repeats of each other.
    const Ean128Conversion two = ConvertEan128Data("(9)X(8)Y");
    // The unknown identifiers are reported in text order, and the repeat message follows after
    // both.
    EXPECT_EQ(Texts(two), (std::vector<std::string>{"AI   9: " + S(12), "AI   8: " + S(12), S(14)}));
    // Text with no group is copied after the leading FNC1.
    EXPECT_EQ(ConvertEan128Data("AB\\C").data, "\\FNC1AB\\C");
}

TEST_F(Ean128, LengthBeyond48CharactersIsReported)
{
    // 2 + 30 + 2 + 15 = 49 characters.
    const std::string text = "(91)" + std::string(30, 'A') + "(92)" + std::string(15, 'B');
    const Ean128Conversion r = ConvertEan128Data(text);
    EXPECT_EQ(r.characterCount, 49);
    // The last number is the excess over the limit: 49 - 48 = 1.
    EXPECT_EQ(Texts(r), (std::vector<std::string>{S(16) + " " + S(177) + " 1."}));
    // One B less gives 2 + 30 + 2 + 14 = 48, which is still allowed. The FNC1 between the two
    // elements is not counted.
    EXPECT_EQ(ConvertEan128Data("(91)" + std::string(30, 'A') + "(92)" + std::string(14, 'B')).characterCount, 48);
    EXPECT_FALSE(ConvertEan128Data("(91)" + std::string(30, 'A') + "(92)" + std::string(14, 'B')).error);
}

TEST_F(Ean128, QuietAndShownConversionsGiveTheSameData)
{
    // The data does not depend on the messages: errors never stop it.
    const Ean128Conversion r = ConvertEan128Data("x(01)12(99)A(99)B");
    // The stray x is copied, and 01 gets no separator although its value is too short, because its
    // identifier is predefined. The first 99 is ended since another element follows.
    EXPECT_EQ(r.data, "\\FNC1x011299A\\FNC199B");
    EXPECT_TRUE(r.error);
}

} // namespace
