// EAN-13, EAN-8, UPC-A, UPC-E and their add-ons.
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace bctest;

namespace {

struct Options {
    std::string addOn;
    INT step = 4;
    double factor = 1.0;
    BOOL quiet = 0;
    BOOL corners = 0;
    double reduction = 0;
    std::string header;
};

// wOut and hOut work in both directions: their incoming values are handed to the generator as the
// size, and its results overwrite them. Reset them before reusing the same variables for another
// call.
ResultPtr Ean13(std::string_view data, const Options& o = {}, double* wOut = nullptr, double* hOut = nullptr)
{
    LOGFONTA font = Font();
    double w = wOut ? *wOut : 0, h = hOut ? *hOut : 0;
    ResultPtr r(GenerateEAN13(nullptr, &w, &h, 25400, nullptr, data, o.addOn, o.step, o.reduction, &font, o.corners,
                              o.factor, o.quiet, o.header));
    if (wOut) *wOut = w;
    if (hOut) *hOut = h;
    return r;
}
ResultPtr Ean8(std::string_view data, const Options& o = {})
{
    LOGFONTA font = Font();
    double w = 0, h = 0;
    return ResultPtr(GenerateEAN8(nullptr, &w, &h, 25400, nullptr, data, o.addOn, o.step, o.reduction, &font, o.corners,
                                  o.factor, o.quiet));
}
// Unlike in Ean13, wOut is output only here; the generator starts from a size of 0 whatever the
// caller's variable holds.
ResultPtr UpcA(std::string_view data, const Options& o = {}, double* wOut = nullptr)
{
    LOGFONTA font = Font();
    double w = 0, h = 0;
    ResultPtr r(GenerateUPCA(nullptr, &w, &h, 25400, nullptr, data, o.addOn, o.step, o.reduction, &font, o.corners,
                             o.factor, o.quiet));
    if (wOut) *wOut = w;
    return r;
}
ResultPtr UpcE(std::string_view data, const Options& o = {})
{
    LOGFONTA font = Font();
    double w = 0, h = 0;
    return ResultPtr(GenerateUPCE(nullptr, &w, &h, 25400, nullptr, data, o.addOn, o.step, o.reduction, &font, o.corners,
                                  o.factor, o.quiet));
}

// Parity letters of consecutive 7-module digits: set A patterns have an odd
// number of dark modules, set B an even number.
std::string Parity(const std::string& modules, size_t from, int digits, int stride = 7)
{
    std::string p;
    for (int i = 0; i < digits; ++i) {
        // The slice is 7 modules whatever the stride. Add-on digits use a stride of 9, which skips
        // the two separator modules between digits.
        const std::string d = modules.substr(from + static_cast<size_t>(i * stride), 7);
        p.push_back(std::count(d.begin(), d.end(), '1') % 2 ? 'A' : 'B');
    }
    return p;
}

TEST(Ean13, CheckDigitAndLeadingParity)
{
    const ResultPtr r = Ean13("590123412345");
    EXPECT_EQ(Text(r.get()), "5901234123457");
    // Left guard at 3.63 mm, 95 modules of 0.33 mm.
    const std::string m = Modules(Bars(r.get()), 3630, 330, 95);
    EXPECT_EQ(m.substr(0, 3), "101");
    // The leading 5 has no bars of its own; the A/B pattern of the six left digits carries it.
    // Those digits fill modules 3 to 44, the centre guard 45 to 49, the right digits 50 to 91 and
    // the last guard 92 to 94.
    EXPECT_EQ(Parity(m, 3, 6), "ABBAAB");
    EXPECT_EQ(m.substr(45, 5), "01010");
    EXPECT_EQ(m.substr(92, 3), "101");

    EXPECT_EQ(Text(Ean13("4006381333931").get()), "4006381333931"); // typed check digit recomputed
    EXPECT_EQ(Text(Ean13("4006381333939").get()), "4006381333931");
    // Short data is padded with zeros on the left to twelve digits. The check sum is 3 × 1 + 1 × 2
    // + 3 × 3 = 14, so the check digit is 6.
    EXPECT_EQ(Text(Ean13("123").get()), "0000000001236");
    // A character that is not a digit is encoded as 0 and keeps its place.
    EXPECT_TRUE(SameBars(Ean13("12A4").get(), Ean13("1204").get()));
}

TEST(Ean13, BarCountsAndHeights)
{
    // Three guards of two bars plus twelve drawn digits of two bars make 30. EAN-8 draws eight
    // digits, so 6 + 16 = 22.
    EXPECT_EQ(Bars(Ean13("590123412345").get()).size(), 30u);
    Options reduced;
    reduced.reduction = 40;
    // Bar width reduction may narrow bars but must not make one vanish.
    EXPECT_EQ(Bars(Ean13("590123412345", reduced).get()).size(), 30u);
    EXPECT_EQ(Bars(Ean8("9638507").get()).size(), 22u);

    Options tall;
    tall.factor = 1.5;
    const auto bars = Bars(Ean13("590123412345", tall).get());
    // bars[2] is the first bar of the first data digit: (22.85 + 10.04445) mm
    // high at M = 1 (EAN-8: 18.23 + 9.115).
    EXPECT_NEAR(bars[2].bottom - bars[2].top, 32894, 1);
    const auto bars8 = Bars(Ean8("9638507", tall).get());
    EXPECT_NEAR(bars8[2].bottom - bars8[2].top, 27345, 1);
}

TEST(Ean13, SizeSteps)
{
    double w = 37.29, h = 26.26;
    Options fromSize;
    // With step -1 the size passed in selects the step, so w and h must be set before the call.
    fromSize.step = -1;
    Ean13("590123412345", fromSize, &w, &h);
    EXPECT_NEAR(w, 37.29, 1e-9); // step 4
    Options big;
    big.step = 67;
    // Cleared because the previous call wrote its result into both variables.
    w = h = 0;
    const ResultPtr r = Ean13("590123412345", big, &w, &h);
    EXPECT_NEAR(w, 37.29 * 1.8928, 1e-9);
    EXPECT_NEAR(h, 26.26 * 1.8928, 1e-9);
    EXPECT_EQ(Bars(r.get())[0].right - Bars(r.get())[0].left, 624);
    big.step = 500; // beyond the table: the last step
    double w2 = 0, h2 = 0;
    Ean13("590123412345", big, &w2, &h2);
    EXPECT_EQ(w2, w);
}

TEST(Ean13, HeaderLine)
{
    Options o;
    o.header = "ISBN 978-0-201-37"; // 17 characters, one space
    o.header += "9";
    const ResultPtr with = Ean13("978020137962", o);
    const ResultPtr without = Ean13("978020137962");
    // The header now has 18 characters, but its space gets no text entry, which leaves 17. This is
    // an ASSERT because index 17, the first digit after the header, is read below.
    ASSERT_EQ(with->textCount, without->textCount + 17);
    EXPECT_EQ(Text(with.get()).substr(0, 17), "ISBN978-0-201-379");
    const INT H = MmToUnits(0.33 * 8.33333333333 * 1.2, 25400); // the digits' font height
    EXPECT_EQ(with->textPositions[17].y, without->textPositions[0].y + H);
    EXPECT_EQ(Bars(with.get())[0].top, Bars(without.get())[0].top + H);
    EXPECT_EQ(with->background.bottom, without->background.bottom + H);
}

TEST(Ean8, CheckDigitAndPadding)
{
    EXPECT_EQ(Text(Ean8("9638507").get()), "96385074");
    EXPECT_TRUE(SameBars(Ean8("9638507").get(), Ean8("96385074").get()));
    // Padded to 0012345, the weighted sum is 3 + 2 + 9 + 4 + 15 = 33, which gives check digit 7.
    EXPECT_EQ(Text(Ean8("12345").get()), "00123457");
    // The first bar lies 7 modules in (2310 / 330). The 67 modules are 3 + 28 + 5 + 28 + 3.
    const std::string m = Modules(Bars(Ean8("9638507").get()), 2310, 330, 67);
    EXPECT_EQ(Parity(m, 3, 4), "AAAA");
}

TEST(EanAddOns, DigitsParityAndIndicator)
{
    // Add-ons come in two lengths: one digit is padded to two, three digits are padded to five,
    // and anything after the fifth digit is dropped.
    Options two;
    two.addOn = "5";
    Options twoPadded;
    twoPadded.addOn = "05";
    EXPECT_TRUE(SameBars(Ean13("590123412345", two).get(), Ean13("590123412345", twoPadded).get()));
    Options five;
    five.addOn = "123";
    Options fivePadded;
    fivePadded.addOn = "00123";
    EXPECT_TRUE(SameBars(Ean13("590123412345", five).get(), Ean13("590123412345", fivePadded).get()));
    Options seven;
    seven.addOn = "1234567";
    Options cut;
    cut.addOn = "12345";
    EXPECT_TRUE(SameBars(Ean13("590123412345", seven).get(), Ean13("590123412345", cut).get()));

    // 05: row 1 (AB); start guard at x0 + 2 modules.
    const ResultPtr r = Ean13("590123412345", two);
    const std::string m = Modules(Bars(r.get()), 37290 + 2 * 330, 330, 20);
    EXPECT_EQ(m.substr(0, 4), "1011");
    EXPECT_EQ(Parity(m, 4, 2, 9), "AB");

    // The quiet-zone indicator follows the add-on, not the main symbol.
    two.quiet = 1;
    const ResultPtr q = Ean13("590123412345", two);
    EXPECT_EQ(Text(q.get()).back(), '>');
    EXPECT_EQ(q->textPositions[q->textCount - 1].x, MmToUnits(37.29 + 24 * 0.33, 25400));
    // With an add-on present the main symbol must not draw a second indicator of its own.
    EXPECT_EQ(std::count(q->text, q->text + q->textCount, '>'), 1);
    five.quiet = 1;
    const ResultPtr q5 = Ean13("590123412345", five);
    EXPECT_EQ(q5->textPositions[q5->textCount - 1].x, MmToUnits(37.29 + 53 * 0.33, 25400));
    // EAN-8 without add-on: < and >.
    Options quiet8;
    quiet8.quiet = 1;
    const std::string t8 = Text(Ean8("9638507", quiet8).get());
    EXPECT_EQ(t8, "9638507"
                  "4<>");
}

TEST(UpcA, CheckDigitAndCharacterPlaces)
{
    // Text entries are in drawing order, not reading order: number system digit, check digit, then
    // the left and right groups of five.
    const ResultPtr r = UpcA("03600029145");
    EXPECT_EQ(Text(r.get()), "0"
                             "2"
                             "36000"
                             "29145");
    EXPECT_EQ(r->textPositions[0].x, 0);
    // 9 quiet modules and 95 symbol modules end at 104; the check digit stands 3 modules further
    // right.
    EXPECT_EQ(r->textPositions[1].x, MmToUnits(107 * 0.33, 25400));
    EXPECT_EQ(Text(UpcA("123").get()), "0"
                                       "6"
                                       "00000"
                                       "00123");
    EXPECT_TRUE(SameBars(UpcA("036000291459").get(), r.get())); // a typed twelfth digit is ignored
}

TEST(UpcA, GeometryAtStep4)
{
    const ResultPtr r = UpcA("03600029145");
    EXPECT_EQ(r->background.right, 37290);
    EXPECT_EQ(r->background.bottom, 26260);
    const auto bars = Bars(r.get());
    EXPECT_EQ(bars.size(), 30u);
    EXPECT_EQ(bars[0].top, 330);
    EXPECT_EQ(bars[0].bottom, 24830); // guard
    // Bars 0 and 1 are the guard and 2 and 3 the first digit, so bar 4 is the first one of the
    // second digit. It ends 1650 units, or 5 modules, above the guard's end.
    EXPECT_EQ(bars[4].bottom, 23180); // second digit: data bar
    EXPECT_EQ(bars[0].left, 9 * 330);
    Options reduced;
    reduced.reduction = 40;
    EXPECT_EQ(Bars(UpcA("03600029145", reduced).get()).size(), 30u);
    Options tall;
    tall.factor = 1.5;
    EXPECT_EQ(UpcA("03600029145", tall)->background.bottom, MmToUnits(26.26 + 10.04445, 25400));
    // Steps outside the table are clamped.
    Options far;
    far.step = 900;
    Options last;
    last.step = 67;
    EXPECT_TRUE(SameBars(UpcA("1", far).get(), UpcA("1", last).get()));
    far.step = -7;
    last.step = 0;
    EXPECT_TRUE(SameBars(UpcA("1", far).get(), UpcA("1", last).get()));
}

TEST(UpcE, ZeroSuppressionAndParity)
{
    // Ten digits are five for the manufacturer and five for the product. 42100 00526 keeps 42,
    // then 526, then the manufacturer's third digit 1. The next three cases end in the product
    // digit 9, or in 4 or 3 to say how many manufacturer digits come first.
    EXPECT_EQ(UpceEncodedDigits("4210000526"), "425261");
    EXPECT_EQ(UpceEncodedDigits("1234500009"), "123459");
    EXPECT_EQ(UpceEncodedDigits("1234000005"), "123454");
    EXPECT_EQ(UpceEncodedDigits("1230000045"), "123453");
    const ResultPtr r = UpcE("4210000526");
    EXPECT_EQ(Text(r.get()), "0"
                             "4"
                             "425261");
    EXPECT_EQ(r->textPositions[1].x, MmToUnits(63 * 0.33, 25400));
    const std::string m = Modules(Bars(r.get()), 9 * 330, 330, 51);
    EXPECT_EQ(m.substr(0, 3), "101");
    // The check digit 4 is not drawn as bars; this parity pattern carries it.
    EXPECT_EQ(Parity(m, 3, 6), "BABBAA");
    EXPECT_EQ(m.substr(45, 6), "010101");
    EXPECT_EQ(r->background.right, MmToUnits(69 * 0.33, 25400));
}

TEST(UpcE, RepresentableNumbers)
{
    // The rejected numbers have a product number too large for their manufacturer code, such as
    // 10526 after 42100, or contain a letter. The short "45" passes because, padded with zeros, it
    // suppresses to 000453.
    const struct {
        const char* data;
        BOOL representable;
    } cases[] = {{"4210000526", 1}, {"1234500009", 1}, {"1234000005", 1},
                 {"1230000045", 1}, {"1234500003", 0}, // a product digit below 5 after a full manufacturer code
                 {"1234510009", 0}, {"4210010526", 0}, {"1230001045", 0},
                 {"12A0000045", 0}, {"45", 1}};
    for (const auto& c : cases) EXPECT_EQ(IsUpceRepresentable(c.data), c.representable) << c.data;
}

TEST(UpcAddOns, RowsWidthAndCorners)
{
    Options five;
    five.addOn = "52495";
    double w = 0;
    const ResultPtr r = UpcA("03600029145", five, &w);
    // A five-digit add-on widens the 113-module symbol by 52 modules. Its guard starts right at
    // module 113, without the two-module offset seen with EAN-13.
    EXPECT_NEAR(w, (113 + 52) * 0.33, 1e-9);
    // 52495: 3 × 14 + 9 × 11 = 141, row 1 (BABAA); start guard at 113 modules.
    const std::string m = Modules(Bars(r.get()), 113 * 330, 330, 47);
    EXPECT_EQ(m.substr(0, 4), "1011");
    EXPECT_EQ(Parity(m, 4, 5, 9), "BABAA");
    Options two;
    two.addOn = "5";
    const std::string m2 = Modules(Bars(UpcA("03600029145", two).get()), 113 * 330, 330, 20);
    EXPECT_EQ(Parity(m2, 4, 2, 9), "AB");

    Options quiet;
    quiet.quiet = 1;
    const std::string plainText = Text(UpcA("03600029145", quiet).get());
    EXPECT_EQ(plainText.find('>'), std::string::npos); // no add-on: no indicator

    five.corners = 1;
    const ResultPtr c = UpcA("03600029145", five);
    EXPECT_EQ(c->bars->lpLines[1].lpPoints[0].x, MmToUnits(165 * 0.33, 25400)); // box 1 at the add-on's edge
    EXPECT_EQ(c->background.right, MmToUnits(165 * 0.33, 25400));
}

} // namespace
