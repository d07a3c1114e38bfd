// Generated symbols rendered into grey images and read back by an
// independent decoder (zbar).
//
// zbar reads Code 128, Code 39 (without full-ASCII decoding: the pairs are
// expanded here), Code 93 (checks C and K verified and stripped, full ASCII
// decoded), Codabar, Interleaved 2 of 5 (ITF-6/14/16 included), EAN-13,
// EAN-8, UPC-A, UPC-E and the 2- and 5-digit add-ons. It has no decoder for
// IATA, Industrial, inverted Industrial, Datalogic and Matrix 2 of 5; those
// are checked by their module patterns in twoof5_test.cpp.
#include <gtest/gtest.h>
#include <zbar.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine_test_support.h"

using namespace bctest;
using namespace zbar;

namespace {

// One decoded symbol. The data may contain NUL characters, so it is a string with its own length,
// not a C string.
struct Symbol {
    zbar_symbol_type_t type;
    std::string data;
};

// Renders the bars white on grey-free paper: a quiet margin around the
// extent, `pixelsPerModule` pixels per narrowest bar, height capped.
std::vector<Symbol> Decode(const BarCodeResult* r,
                           const std::map<zbar_symbol_type_t, std::map<zbar_config_t, int>>& config,
                           int pixelsPerModule = 4)
{
    const auto bars = Bars(r);
    // The narrowest bar sets the horizontal scale. If it is 400 units wide and gets 4 pixels, one
    // pixel stands for 100 units, whatever size the generator chose.
    LONG narrow = 0x7fffffff;
    for (const RECT& b : bars) narrow = std::min(narrow, b.right - b.left);
    const double sx = static_cast<double>(narrow) / pixelsPerModule;
    // The vertical scale is at least the horizontal one and grows for tall symbols, which keeps
    // the extent within 160 pixels. A height of 25000 units gives 156.25 units per pixel. The bars
    // lose height but no width, and the widths carry the data.
    const double sy = std::max(sx, r->background.bottom / 160.0);
    const int margin = 40;
    const int w = static_cast<int>(r->background.right / sx) + 2 * margin;
    const int h = static_cast<int>(r->background.bottom / sy) + 2 * margin;
    // Three grey levels are used: 230 for the outer margin, 255 for the symbol's extent and 20 for
    // the bars.
    std::vector<unsigned char> image(static_cast<size_t>(w) * static_cast<size_t>(h), 230);
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x) image[static_cast<size_t>(y) * w + x] = 255;
    for (const RECT& b : bars) {
        // Each edge is rounded from its absolute position, so an edge is at most half a pixel off
        // and the errors do not add up along the symbol.
        const int x0 = margin + static_cast<int>(std::lround(b.left / sx));
        const int x1 = margin + static_cast<int>(std::lround(b.right / sx));
        const int y0 = margin + static_cast<int>(std::lround(b.top / sy));
        const int y1 = margin + static_cast<int>(std::lround(b.bottom / sy));
        // Clipping to the image is needed because marks or frames may reach outside the extent,
        // even to negative coordinates, and would otherwise write outside the buffer.
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) image[static_cast<size_t>(y) * w + x] = 20;
    }

    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // ZBAR_NONE addresses all symbologies at once. Switching them off has to come before the loop,
    // which enables just the requested ones; in the other order nothing would be decoded.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    for (const auto& [type, settings] : config) {
        zbar_image_scanner_set_config(scanner, type, ZBAR_CFG_ENABLE, 1);
        for (const auto& [cfg, value] : settings) zbar_image_scanner_set_config(scanner, type, cfg, value);
    }
    zbar_image_t* img = zbar_image_create();
    // Y800 means one grey byte per pixel without row padding, which is how the buffer above is
    // laid out.
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // The null cleanup handler leaves the pixels in the vector's ownership, so the vector must
    // live until the image has been destroyed.
    zbar_image_set_data(img, image.data(), image.size(), nullptr);
    zbar_scan_image(scanner, img);
    std::vector<Symbol> found;
    // Type and text are copied out here because the symbols belong to the image, which is
    // destroyed next. The explicit length keeps data after an embedded NUL.
    for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
        found.push_back(
            Symbol{zbar_symbol_get_type(s), std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s))});
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return found;
}

// Gives the text of the one symbol of this type. Symbols of other types are ignored, which lets
// the add-on test query one scan twice. None or several produce a marker text, so the failed
// comparison says what went wrong.
std::string Only(const std::vector<Symbol>& symbols, zbar_symbol_type_t type)
{
    std::string out = "<none>";
    int n = 0;
    for (const Symbol& s : symbols)
        if (s.type == type) out = s.data, ++n;
    return n == 1 ? out : n == 0 ? "<none>" : "<several>";
}

// Printable ASCII with every backslash written as two (escape syntax).
std::string AllPrintable()
{
    std::string s;
    // The loop leaves with c at 127, which still fits a signed char.
    for (char c = ' '; c <= '~'; ++c) {
        s.push_back(c);
        if (c == '\\') s.push_back('\\');
    }
    return s;
}
// The expected counterpart of AllPrintable: 95 characters, against 96 in the escaped form.
std::string AllPrintablePlain()
{
    std::string s;
    for (char c = ' '; c <= '~'; ++c) s.push_back(c);
    return s;
}

// Input is in the generators' escape syntax, expected is what a reader should return.
struct Row {
    std::string input;
    std::string expected;
};

TEST(Decode, Code128)
{
    // zbar holds at most 256 characters per symbol (start, check and stop
    // included), so the longest string read back is 252 characters.
    std::string longest;
    // Digits stand at every third position, so two never meet and set C cannot pack a pair. Each
    // character therefore costs one symbol character: 252 plus start, check and stop make 255.
    for (int i = 0; i < 252; ++i)
        longest.push_back(i % 3 == 0 ? static_cast<char>('0' + i % 10) : static_cast<char>('A' + i % 26));
    // Expected texts with a NUL inside are built with an explicit length, since a plain literal
    // would end at the NUL. In the last row the leading FNC1 is not reported, while the inner one
    // comes back as the GS character 0x1d.
    const std::vector<Row> rows = {
        {"1", "1"},
        {"12345678", "12345678"},
        {"1234567", "1234567"},
        {"ABC123456", "ABC123456"},
        {"ABC12345", "ABC12345"},
        {"Hello, World! 2024", "Hello, World! 2024"},
        {"abc{|}~", "abc{|}~"},
        {"a\\NULb", std::string("a\0b", 3)},
        {"Tab\\HTEnd\\CR\\LF", "Tab\tEnd\r\n"},
        {"x\\HTy", "x\ty"},
        {"back\\\\slash", "back\\slash"},
        {"\\\\", "\\"},
        {"A1B22C333D4444E55555", "A1B22C333D4444E55555"},
        {AllPrintable(), AllPrintablePlain()},
        {longest, longest},
        // Characters set A cannot hold after a run of digits, a set-A escape later.
        {"1234a\\HT", "1234a\t"},
        {"1234\\DEL\\CR", "1234\x7f\r"},
        {"1234`{|}~z\\NUL", std::string("1234`{|}~z\0", 11)},
        {"\\FNC1211234ab\\FNC110X1", std::string("211234ab") + '\x1d' + "10X1"},
    };
    for (const Row& row : rows) {
        LOGFONTA font = Font();
        // The generator writes the final size back through these pointers, so each row starts with
        // fresh values.
        double w = 20, h = 25;
        ResultPtr r(
            GenerateCode128(nullptr, &w, &h, 25400, nullptr, row.expected, 10, 0, 1, 1, &font, 0, 0, row.input));
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_CODE128, {}}}), ZBAR_CODE128), row.expected) << row.input;
    }
}

// GS1 strings with mixed-case serial numbers (21) and batches (10), and mixed
// text with controls after digits: every one reads back as its data.
TEST(Decode, Code128RandomDataReadsBack)
{
    // The fixed seed gives the same number sequence on each run, so a failure can be reproduced.
    std::mt19937 random(1128);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Both arrays share one order: the same index picks the escape for the input and the character
    // expected back.
    const char* const controls[] = {"\\HT", "\\CR", "\\LF", "\\NUL", "\\GS", "\\DEL"};
    const char controlChars[] = {'\t', '\r', '\n', '\0', '\x1d', '\x7f'};
    auto pick = [&](const std::string& from, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += from[random() % from.size()];
        return out;
    };
    for (int i = 0; i < 60; ++i) {
        std::string input, expected;
        if (i % 2 == 0) {
            // Four digits followed by two to nine mixed characters, so that the encoder has to
            // leave set C at varying places. With the prefix 21 the run is at least six digits
            // long.
            const std::string serial = pick("0123456789", 4) + pick(letters, 2 + random() % 8);
            // Dropping the first 26 characters leaves upper-case letters and digits for the batch.
            const std::string batch = pick(letters.substr(26), 1 + random() % 6);
            // The serial has no fixed length, so a second FNC1 has to end it before the 10 that
            // introduces the batch.
            input = "\\FNC121" + serial + "\\FNC110" + batch;
            expected = "21" + serial + '\x1d' + "10" + batch; // a leading FNC1 is GS1 data: not reported
        } else {
            // Each of the four parts has up to six digits, up to three text characters and one
            // control. Either run may be empty, so controls can follow digits directly or stand
            // side by side.
            for (int part = 0; part < 4; ++part) {
                const std::string digits = pick("0123456789", random() % 7);
                const std::string text = pick(letters + "`{|}~ ", random() % 4);
                const int c = static_cast<int>(random() % 6);
                input += digits + text + controls[c];
                expected += digits + text + controlChars[c];
            }
        }
        LOGFONTA font = Font();
        double w = 60, h = 25;
        ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, nullptr, expected, 10, 0, 1, 1, &font, 0, 0, input));
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_CODE128, {}}}), ZBAR_CODE128), expected) << input;
    }
}

TEST(Decode, Ean128WithFunctionCodeOne)
{
    LOGFONTA font = Font();
    double w = 40, h = 25;
    const std::string data = "\\FNC10112345678901231";
    // The last argument is empty here and the escape syntax stands in the data argument; the tests
    // above pass their escaped input last.
    ResultPtr r(GenerateCode128(nullptr, &w, &h, 25400, nullptr, data, 10, 0, 1, 1, &font, 0, 0, ""));
    const std::string got = Only(Decode(r.get(), {{ZBAR_CODE128, {}}}), ZBAR_CODE128);
    // zbar marks a leading FNC1 as GS1 data and reports the digits alone.
    EXPECT_EQ(got, "0112345678901231");
}

// Full-ASCII pairs of Code 39 back to ASCII, from the published table.
std::string ExpandCode39(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c == '$' || c == '%' || c == '/' || c == '+') && i + 1 < s.size()) {
            const char n = s[++i];
            if (c == '$')
                out.push_back(static_cast<char>(n - 'A' + 1));
            else if (c == '+')
                out.push_back(static_cast<char>(n - 'A' + 'a'));
            else if (c == '/')
                out.push_back(n == 'Z' ? ':' : static_cast<char>(n - 'A' + '!'));
            else {
                // Indexed by the letter after the percent sign, A to T: K is index 10 and gives [.
                // The last hex escape before the semicolon ends there because a semicolon is not a
                // hex digit; inserting a digit or a letter from A to F at that point would change
                // the character.
                static const char pct[] = "\x1b\x1c\x1d\x1e\x1f;<=>?[\\]^_{|}~\x7f";
                if (n >= 'A' && n <= 'T')
                    out.push_back(pct[n - 'A']);
                else if (n == 'U')
                    out.push_back('\0');
                else if (n == 'V')
                    out.push_back('@');
                else if (n == 'W')
                    out.push_back('`');
                else
                    out.push_back('\x7f');
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A character's value is its position in the set, 0 to 42, as the modulo-43 check needs it.
int Code39Value(char c)
{
    static const std::string set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    return static_cast<int>(set.find(c));
}

TEST(Decode, Code39FullAscii)
{
    // An unknown escape such as \z is encoded as typed, while a double backslash counts as one.
    const std::vector<Row> rows = {
        {"A", "A"},
        {"CODE39", "CODE39"},
        {"a!b", "a!b"},
        {"Hello, World!", "Hello, World!"},
        {"\\NULAB\\ESC\\DEL", std::string("\0AB\x1b\x7f", 5)},
        {"x\\\\y\\z", "x\\y\\z"},
        {"\\SP$%+/-.", " $%+/-."},
        {AllPrintable(), AllPrintablePlain()},
        {std::string(120, 'q'), std::string(120, 'q')}, // 240 characters encoded
    };
    for (const Row& row : rows) {
        for (BOOL check : {0, 1}) {
            LOGFONTA font = Font();
            double w = 30, h = 20;
            ResultPtr r(
                GenerateCode39(nullptr, &w, &h, 25400, nullptr, 1, row.input, 3, 1, 10, 0, check, 1, &font, 0, 0));
            // The minimum length of 1 lets the one-character row through.
            std::string raw = Only(Decode(r.get(), {{ZBAR_CODE39, {{ZBAR_CFG_MIN_LEN, 1}}}}), ZBAR_CODE39);
            // zbar delivers the check character as ordinary data, so it is verified and removed
            // here, before the pairs are expanded. For A the value is 10, so the check character
            // is A again and the raw text is AA.
            if (check && raw.size() > 1) {
                int sum = 0;
                for (size_t i = 0; i + 1 < raw.size(); ++i) sum += Code39Value(raw[i]);
                EXPECT_EQ(Code39Value(raw.back()), sum % 43) << row.input;
                raw.pop_back();
            }
            EXPECT_EQ(ExpandCode39(raw), row.expected) << row.input << " check " << check;
        }
    }
}

TEST(Decode, Code39WithoutFullAscii)
{
    LOGFONTA font = Font();
    double w = 30, h = 20;
    // With the full-ASCII flag at 0, the characters $, /, + and % stand for themselves. The raw
    // text is compared directly, because expanding it would merge them with their neighbours.
    ResultPtr r(GenerateCode39(nullptr, &w, &h, 25400, nullptr, 0, "AB-12 $/+%.", 2, 1, 10, 0, 0, 1, &font, 0, 0));
    EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_CODE39, {{ZBAR_CFG_MIN_LEN, 1}}}}), ZBAR_CODE39), "AB-12 $/+%.");
}

TEST(Decode, Code93FullAscii)
{
    // Code 93 has shift characters of its own, separate from the data characters $, %, + and /, so
    // the row of those four reads back without ambiguity.
    const std::vector<Row> rows = {
        {"A", "A"},
        {"TEST93", "TEST93"},
        {"a b", "a b"},
        {"Hello, World!", "Hello, World!"},
        {"\\NULx\\US\\DEL", std::string("\0x\x1f\x7f", 4)},
        {"\\SPq", " q"},
        {"$%+/", "$%+/"},
        {AllPrintable(), AllPrintablePlain()},
    };
    for (const Row& row : rows) {
        LOGFONTA font = Font();
        double w = 30, h = 20;
        ResultPtr r(GenerateCode93(nullptr, &w, &h, 25400, nullptr, 1, row.input, 10, 0, 1, 1, &font, 0, 0));
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_CODE93, {{ZBAR_CFG_MIN_LEN, 1}}}}), ZBAR_CODE93), row.expected)
            << row.input;
    }
}

TEST(Decode, Codabar)
{
    // The start and stop letters are part of the data and are reported too. The rows use each of A
    // to D both as start and as stop.
    const std::vector<std::string> rows = {"A1B", "A40156B", "C-$:/.+D", "B0123456789A", "D12345678901234567890C"};
    for (const std::string& data : rows) {
        LOGFONTA font = Font();
        double w = 30, h = 20;
        ResultPtr plain(
            GenerateCodabar(nullptr, &w, &h, 25400, nullptr, 0, data, 3.0f, 1.0f, 10, 0, 0, 1, &font, 0, 0));
        EXPECT_EQ(Only(Decode(plain.get(), {{ZBAR_CODABAR, {{ZBAR_CFG_MIN_LEN, 1}}}}), ZBAR_CODABAR), data);

        // With the check character, zbar verifies the modulo-16 rule (all values
        // summing to a multiple of 16) and drops the character.
        font = Font();
        w = 30, h = 20;
        // For A1B the values are 16, 1 and 17, together 34, so a check character of value 14
        // brings the sum to 48, a multiple of 16.
        ResultPtr checked(
            GenerateCodabar(nullptr, &w, &h, 25400, nullptr, 0, data, 3.0f, 1.0f, 10, 0, 1, 1, &font, 0, 0));
        EXPECT_EQ(Only(Decode(checked.get(), {{ZBAR_CODABAR, {{ZBAR_CFG_MIN_LEN, 1}, {ZBAR_CFG_ADD_CHECK, 1}}}}),
                       ZBAR_CODABAR),
                  data)
            << data;
    }
}

TEST(Decode, Interleaved2of5)
{
    struct Case {
        std::string data;
        INT weight;
        std::string expected;
    };
    // The symbol encodes digits in pairs, so an odd total gets a leading 0, counted after the
    // check digit is added: 1234 with check digit 8 has five digits and becomes 012348. Weights 0
    // and -1 add no check digit.
    const std::vector<Case> cases = {
        {"12345", 3, "123457"},
        {"1234", 3, "012348"},
        {"123", -1, "0123"},
        {"1234", -1, "1234"},
        {"7", 0, "07"},
        {"00", -1, "00"},
        {"12345678901234567890123456789012345678901234567890123456789", 1, ""},
    };
    for (const Case& c : cases) {
        LOGFONTA font = Font();
        double w = 40, h = 20;
        ResultPtr r(
            GenerateInterleaved2of5(nullptr, &w, &h, 25400, nullptr, 2.5f, c.data, 10, c.weight, 0, 1, &font, 0, 0));
        std::string expected = c.expected;
        if (expected.empty()) { // weight 1: plain digit sum
            int s = 0;
            for (char ch : c.data) s += ch - '0';
            // The outer modulo matters for this row: the digits sum to 270, and 10 - 0 would
            // otherwise give a character past 9.
            expected = c.data + static_cast<char>('0' + (10 - s % 10) % 10);
        }
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_I25, {{ZBAR_CFG_MIN_LEN, 2}}}}), ZBAR_I25), expected) << c.data;
    }
}

TEST(Decode, Itf)
{
    struct Case {
        INT length;
        std::string data;
        BOOL check;
        BOOL frame;
        std::string expected;
    };
    // The data is padded with zeros on the left. With a check digit, 123 becomes 00123 and then
    // 001236; without one it fills all six places. A full-length number has its last digit
    // recomputed, so the 9 at the end of 12345678901239 turns into 1.
    const std::vector<Case> cases = {
        {6, "123", 1, 0, "001236"},
        {6, "123", 0, 1, "000123"},
        {14, "1234567890123", 1, 0, "12345678901231"},
        {14, "12345678901239", 1, 1, "12345678901231"},
        {16, "123456789012345", 1, 0, "1234567890123452"},
        {16, "9876543210987654", 0, 1, "9876543210987654"},
    };
    for (const Case& c : cases) {
        for (INT step : {0, 16, 24}) {
            LOGFONTA font = Font();
            double w = 0, h = 0;
            ResultPtr r(GenerateITF(nullptr, &w, &h, 25400, c.length, nullptr, c.data, 10, 2.5f, 0, c.frame, c.check,
                                    &font, 0, step, 1.0));
            EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_I25, {{ZBAR_CFG_MIN_LEN, 2}}}}), ZBAR_I25), c.expected)
                << c.length << " " << c.data << " step " << step;
        }
    }
}

TEST(Decode, Ean13AndEan8)
{
    // Short input is padded on the left before the check digit is computed, and a character that
    // is no digit counts as 0: 12A4 is encoded as 1204 with check digit 1.
    const std::vector<Row> ean13 = {{"590123412345", "5901234123457"},
                                    {"4006381333931", "4006381333931"},
                                    {"123", "0000000001236"},
                                    {"978020137962", "9780201379624"},
                                    {"12A4", "0000000012041"}};
    for (const Row& row : ean13) {
        // The step may change the size of the symbol but not what it says, so each one must read
        // back the same number.
        for (INT step : {0, 4, 23, 24, 67}) {
            LOGFONTA font = Font();
            double w = 0, h = 0;
            ResultPtr r(GenerateEAN13(nullptr, &w, &h, 25400, nullptr, row.input, "", step, 0, &font, 0, 1.0, 0, ""));
            EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_EAN13, {}}}), ZBAR_EAN13), row.expected) << row.input << " " << step;
        }
    }
    // The wrong check digit 0 in 96385070 is replaced by 4.
    const std::vector<Row> ean8 = {{"9638507", "96385074"}, {"96385070", "96385074"}, {"12345", "00123457"}};
    for (const Row& row : ean8) {
        LOGFONTA font = Font();
        double w = 0, h = 0;
        ResultPtr r(GenerateEAN8(nullptr, &w, &h, 25400, nullptr, row.input, "", 4, 0, &font, 0, 1.0, 0));
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_EAN8, {}}}), ZBAR_EAN8), row.expected) << row.input;
    }
}

TEST(Decode, UpcAAndUpcE)
{
    const std::vector<Row> upca = {
        {"03600029145", "036000291452"}, {"123", "000000001236"}, {"012345678905", "012345678905"}};
    for (const Row& row : upca) {
        LOGFONTA font = Font();
        double w = 0, h = 0;
        ResultPtr r(GenerateUPCA(nullptr, &w, &h, 25400, nullptr, row.input, "", 4, 0, &font, 0, 1.0, 0));
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_EAN13, {}}, {ZBAR_UPCA, {}}}), ZBAR_UPCA), row.expected) << row.input;
        // Without UPC-A enabled zbar reports it as EAN-13 with a leading 0.
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_EAN13, {}}}), ZBAR_EAN13), "0" + row.expected) << row.input;
    }
    // UPC-E: zbar reports the number system, the six digits and the check digit.
    const std::vector<Row> upce = {
        {"4210000526", "04252614"}, {"1234500009", "01234596"}, {"1234000005", "01234543"}, {"1230000045", "01234531"}};
    for (const Row& row : upce) {
        LOGFONTA font = Font();
        double w = 0, h = 0;
        ResultPtr r(GenerateUPCE(nullptr, &w, &h, 25400, nullptr, row.input, "", 4, 0, &font, 0, 1.0, 0));
        EXPECT_EQ(Only(Decode(r.get(), {{ZBAR_UPCE, {}}}), ZBAR_UPCE), row.expected) << row.input;
    }
}

TEST(Decode, AddOns)
{
    struct Case {
        const char* addOn;
        zbar_symbol_type_t type;
        std::string expected;
    };
    // One or two digits make a two-digit add-on, three to five a five-digit one, padded with zeros
    // on the left: 5 becomes 05 and 123 becomes 00123.
    const Case cases[] = {
        {"12", ZBAR_EAN2, "12"}, {"5", ZBAR_EAN2, "05"}, {"52495", ZBAR_EAN5, "52495"}, {"123", ZBAR_EAN5, "00123"}};
    for (const Case& c : cases) {
        LOGFONTA font = Font();
        double w = 0, h = 0;
        ResultPtr ean(
            GenerateEAN13(nullptr, &w, &h, 25400, nullptr, "590123412345", c.addOn, 4, 0, &font, 0, 1.0, 0, ""));
        // Main symbol and add-on are separate results of one scan, so both types are enabled and
        // each is then looked up alone.
        auto found = Decode(ean.get(), {{ZBAR_EAN13, {}}, {c.type, {}}});
        EXPECT_EQ(Only(found, ZBAR_EAN13), "5901234123457") << c.addOn;
        EXPECT_EQ(Only(found, c.type), c.expected) << "EAN-13 add-on " << c.addOn;

        font = Font();
        ResultPtr upc(GenerateUPCA(nullptr, &w, &h, 25400, nullptr, "03600029145", c.addOn, 4, 0, &font, 0, 1.0, 0));
        found = Decode(upc.get(), {{ZBAR_EAN13, {}}, {ZBAR_UPCA, {}}, {c.type, {}}});
        EXPECT_EQ(Only(found, ZBAR_UPCA), "036000291452") << c.addOn;
        EXPECT_EQ(Only(found, c.type), c.expected) << "UPC-A add-on " << c.addOn;

        font = Font();
        ResultPtr upce(GenerateUPCE(nullptr, &w, &h, 25400, nullptr, "4210000526", c.addOn, 4, 0, &font, 0, 1.0, 0));
        found = Decode(upce.get(), {{ZBAR_UPCE, {}}, {c.type, {}}});
        EXPECT_EQ(Only(found, ZBAR_UPCE), "04252614") << c.addOn;
        EXPECT_EQ(Only(found, c.type), c.expected) << "UPC-E add-on " << c.addOn;

        font = Font();
        // The main number must read the same as without an add-on, so the gap between the two
        // parts has to keep them apart for the reader.
        ResultPtr ean8(GenerateEAN8(nullptr, &w, &h, 25400, nullptr, "9638507", c.addOn, 4, 0, &font, 0, 1.0, 0));
        found = Decode(ean8.get(), {{ZBAR_EAN8, {}}, {c.type, {}}});
        EXPECT_EQ(Only(found, ZBAR_EAN8), "96385074") << c.addOn;
        EXPECT_EQ(Only(found, c.type), c.expected) << "EAN-8 add-on " << c.addOn;
    }
}

} // namespace
