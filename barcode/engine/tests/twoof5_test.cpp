// The two-of-five codes. zbar reads only Interleaved 2 of 5 (decode_test);
// IATA, Industrial, inverted Industrial, Datalogic and Matrix 2 of 5 are read
// back here from their bar and space widths with the published digit table.
#include <gtest/gtest.h>

#include <map>

#include "engine_test_support.h"

using namespace bctest;

namespace {

struct TwoOf5RoundingDpi {
    explicit TwoOf5RoundingDpi(INT dpi) { SetModuleRoundingDpi(dpi); }
    ~TwoOf5RoundingDpi() { SetModuleRoundingDpi(0); }
};

enum class Kind { Iata, Industrial, Inverted, Datalogic, Matrix };

struct Params {
    std::string data;
    // With -1 no check digit is added; 0 has the same effect.
    INT weight = -1;
    double width = 60;
    double height = 20;
    float ratio = 3;
    float gap = 1;
    INT quiet = 10;
    BOOL readable = 1;
    BOOL grid = 0;
};

// Generates without a canvas at 25400 units per inch, so coordinates are in thousandths of a
// millimetre. Width and height go in as the requested size and come back as the realised one,
// which is why copies are passed. Only the bar-coded family takes the gap; Datalogic and Matrix
// ignore it.
ResultPtr Make(Kind kind, const Params& p, double* wOut = nullptr, double* hOut = nullptr)
{
    LOGFONTA font = Font();
    double w = p.width, h = p.height;
    BarCodeResult* r = nullptr;
    switch (kind) {
    case Kind::Iata:
    case Kind::Industrial:
    case Kind::Inverted: {
        const INT variant = kind == Kind::Iata ? 1 : kind == Kind::Industrial ? 0 : 2;
        r = Generate2of5Family(nullptr, &w, &h, 25400, nullptr, variant, p.ratio, p.data, p.gap, p.quiet, p.weight, 0,
                               p.readable, &font, 0, p.grid);
        break;
    }
    case Kind::Datalogic:
    case Kind::Matrix:
        r = Generate2of5FiveElement(nullptr, &w, &h, 25400, nullptr, kind == Kind::Datalogic ? 1 : 0, p.ratio, p.data,
                                    p.quiet, p.weight, 0, p.readable, &font, 0, p.grid);
        break;
    }
    if (wOut) *wOut = w;
    if (hOut) *hOut = h;
    return ResultPtr(r);
}

// Published two-of-five digit table, narrow N and wide W.
int DigitOfPattern(const std::string& p)
{
    // Every pattern has exactly two wide elements, so a single misread element can never turn one
    // digit into another. A pattern not in the table gives -1.
    static const std::map<std::string, int> table = {{"NNWWN", 0}, {"WNNNW", 1}, {"NWNNW", 2}, {"WWNNN", 3},
                                                     {"NNWNW", 4}, {"WNWNN", 5}, {"NWWNN", 6}, {"NNNWW", 7},
                                                     {"WNNWN", 8}, {"NWNWN", 9}};
    const auto it = table.find(p);
    return it == table.end() ? -1 : it->second;
}

// Reads the digits back from the runs; empty when the frame does not match.
std::string Read(Kind kind, const BarCodeResult* r)
{
    // Runs alternate between dark and light and start with a bar, so even indexes are bars and odd
    // ones are spaces.
    const std::vector<INT> runs = Runs(Bars(r));
    INT narrow = *std::min_element(runs.begin(), runs.end());
    // Widths are judged against the narrowest run. The limit of 1.6 lies below the lowest ratio of
    // 2, and 3.6 lies between the highest ratio of 3 and the Matrix start bar, which is 6 modules
    // at that ratio. Changed ratio limits would need new thresholds.
    auto cls = [&](INT w) { return w > 3.6 * narrow ? 'X' : w > 1.6 * narrow ? 'W' : 'N'; };
    std::string elements; // the information-carrying elements, in order
    std::string frameStart, frameStop;
    size_t group = 5, skip = 0;
    switch (kind) {
    case Kind::Iata:
    case Kind::Industrial:
        for (size_t i = 0; i < runs.size(); i += 2) elements.push_back(cls(runs[i])); // bars only
        frameStart = kind == Kind::Iata ? "NN" : "WWN";
        frameStop = kind == Kind::Iata ? "WN" : "WNW";
        break;
    case Kind::Inverted:
        // Here the light elements carry the data, so the symbol needs a narrow dark bar at each
        // end to bound the first and last of them.
        if (cls(runs.front()) != 'N' || cls(runs.back()) != 'N') return "";
        for (size_t i = 1; i < runs.size(); i += 2) elements.push_back(cls(runs[i])); // the light elements
        frameStart = "WWN";
        frameStop = "WNW";
        break;
    case Kind::Datalogic:
    case Kind::Matrix:
        for (INT w : runs) elements.push_back(cls(w));
        frameStart = kind == Kind::Datalogic ? "NNNN" : "XNNNNN";
        frameStop = kind == Kind::Datalogic ? "WNN" : "XNNNN";
        // Three bars and the two spaces between them make a digit, and a sixth, narrow space parts
        // it from the next.
        group = 6;
        skip = 1; // the narrow space after each digit
        break;
    }
    if (elements.compare(0, frameStart.size(), frameStart) != 0) return "";
    // Must come before the stop pattern is compared: the sizes are unsigned, and on a short symbol
    // the subtractions below would wrap round.
    if (elements.size() < frameStart.size() + frameStop.size()) return "";
    if (elements.compare(elements.size() - frameStop.size(), frameStop.size(), frameStop) != 0) return "";
    const std::string body = elements.substr(frameStart.size(), elements.size() - frameStart.size() - frameStop.size());
    if (body.size() % group != 0) return "";
    std::string digits;
    for (size_t i = 0; i < body.size(); i += group) {
        const int d = DigitOfPattern(body.substr(i, group - skip));
        // The separating space is checked as well, since the digit lookup does not see it.
        if (d < 0 || (skip && body[i + group - 1] != 'N')) return "";
        digits.push_back(static_cast<char>('0' + d));
    }
    return digits;
}

TEST(TwoOfFive, CheckDigitWeightsFromTheRight)
{
    EXPECT_EQ(TwoOfFiveCheckDigit("12345", 3), 7); // 3 × (5 + 3 + 1) + (4 + 2) = 33
    EXPECT_EQ(TwoOfFiveCheckDigit("1234", 3), 8);  // 3 × (4 + 2) + (3 + 1) = 22
    // From the right, 3 × (3 + 1 + 9 + 7 + 5 + 3 + 1) + (2 + 0 + 8 + 6 + 4 + 2) = 109, and 1 is
    // missing to 110.
    EXPECT_EQ(TwoOfFiveCheckDigit("1234567890123", 3), 1);
    // The sum 0 is already a multiple of ten, so the digit must be 0 and not 10.
    EXPECT_EQ(TwoOfFiveCheckDigit("", 3), 0);
}

TEST(TwoOfFive, EveryVariantReadsBack)
{
    const Kind kinds[] = {Kind::Iata, Kind::Industrial, Kind::Inverted, Kind::Datalogic, Kind::Matrix};
    struct Case {
        const char* data;
        INT weight;
        const char* expected;
    };
    // The letter in "9A" is encoded as 0, and with weight 1 the sum 9 + 0 needs a 1, which gives
    // "901". Weights -1 and 0 leave the data as it is.
    const Case cases[] = {{"0123456789", -1, "0123456789"},
                          {"12345", 3, "123457"},
                          {"1234", 3, "12348"},
                          {"7", -1, "7"},
                          {"9A", 1, "901"},
                          {"55", 0, "55"}};
    for (Kind kind : kinds) {
        for (const Case& c : cases) {
            for (float ratio : {2.0f, 2.5f, 3.0f}) {
                Params p;
                p.data = c.data;
                p.weight = c.weight;
                p.ratio = ratio;
                p.width = 200;
                EXPECT_EQ(Read(kind, Make(kind, p).get()), c.expected)
                    << static_cast<int>(kind) << " " << c.data << " r " << ratio;
            }
        }
    }
}

TEST(TwoOfFive, ModuleCounts)
{
    // Data 12345 with its check digit (n = 6), r = 3, g = 1, R = 10; with a
    // module of 0.7 mm the quiet zone stays 10.
    struct Case {
        Kind kind;
        double modules;
    };
    // The terms are both quiet zones, the frame's wide and narrow parts, then the digits. Six
    // digits with two wide elements each take 6 × 2 × 3 = 36. Bar-only codes add 3 narrow bars and
    // 4 inner spaces a digit (42) and n + 1 = 7 gaps; the other two add 3 narrow elements and the
    // separator (24). Inverted has two narrow bars more than Industrial.
    const Case cases[] = {{Kind::Iata, 20 + 3 + 5 + 36 + 42 + 7},
                          {Kind::Industrial, 20 + 12 + 6 + 36 + 42 + 7},
                          {Kind::Inverted, 20 + 12 + 8 + 36 + 42 + 7},
                          {Kind::Datalogic, 20 + 3 + 6 + 36 + 24},
                          {Kind::Matrix, 20 + 12 + 9 + 36 + 24}};
    for (const Case& c : cases) {
        Params p;
        p.data = "12345";
        p.weight = 3;
        // Asking for exactly this width makes the module 0.7 mm, so a wrong module count shows as
        // a quiet zone other than 10 × 700 units.
        p.width = c.modules * 0.7;
        double w = 0;
        const ResultPtr r = Make(c.kind, p, &w);
        EXPECT_NEAR(w, c.modules * 0.7, 1e-9) << static_cast<int>(c.kind);
        EXPECT_EQ(Bars(r.get()).front().left, 7000) << static_cast<int>(c.kind);
        EXPECT_EQ(r->background.right, MmToUnits(c.modules * 0.7, 25400));
    }
}

TEST(TwoOfFive, WidthFitting)
{
    Params p;
    p.data = "12345";
    p.weight = 3;
    double w = 0;
    // Industrial: X = 60 / 123 needs a quiet zone of 13.02, so R = 14 and X = 60 / 131.
    const ResultPtr industrial = Make(Kind::Industrial, p, &w);
    EXPECT_NEAR(w, 60, 1e-9);
    // The 13.02 is 6.35 mm divided by X = 0.488 mm. Rounding up to 14 adds 4 modules a side, 123 +
    // 8 = 131. X then falls to 0.458 mm, which needs 13.86, so 14 still holds.
    EXPECT_EQ(Bars(industrial.get()).front().left, MmToUnits(14 * 60.0 / 131, 25400));
    // Datalogic: 89 modules, X = 0.674 mm, R stays 10.
    const ResultPtr datalogic = Make(Kind::Datalogic, p, &w);
    // Ten modules of 0.674 mm make 6.74 mm, already above 6.35 mm, so the quiet zone is not
    // widened.
    EXPECT_EQ(Bars(datalogic.get()).front().left, MmToUnits(10 * 60.0 / 89, 25400));
    // Too narrow: 0.19 mm modules and a wider symbol.
    Params tiny;
    tiny.data = "0123456789";
    tiny.width = 5;
    Make(Kind::Iata, tiny, &w);
    EXPECT_GT(w, 5);
    EXPECT_EQ(Bars(Make(Kind::Iata, tiny).get()).front().right - Bars(Make(Kind::Iata, tiny).get()).front().left, 190);
}

TEST(TwoOfFive, RatioAndGapLimits)
{
    Params p;
    p.data = "1234";
    Params q = p;
    p.ratio = 1.5f;
    q.ratio = 2.0f;
    // A ratio outside the limits must give the very same bars as the limit itself: 2.0 at the low
    // end for Industrial, 2.25 for Matrix, and 3.0 at the high end for IATA.
    EXPECT_TRUE(SameBars(Make(Kind::Industrial, p).get(), Make(Kind::Industrial, q).get()));
    q.ratio = 2.25f;
    EXPECT_TRUE(SameBars(Make(Kind::Matrix, p).get(), Make(Kind::Matrix, q).get()));
    p.ratio = 3.5f;
    q.ratio = 3.0f;
    EXPECT_TRUE(SameBars(Make(Kind::Iata, p).get(), Make(Kind::Iata, q).get()));

    // X = 0.5 mm (quiet zone 13): a gap of 4 is cut to 3, then to 1.34 mm.
    Params g;
    g.data = "1";
    g.gap = 4;
    g.quiet = 13;
    // Two quiet zones of 13, the frame of 18, one digit of 6 + 7 and two gaps of 4: 65 modules.
    // The gap is counted uncut, so X = 0.5 mm holds for the gap as requested.
    g.width = (26 + 18 + 6 + 7 + 8) * 0.5;
    const auto runs = Runs(Bars(Make(Kind::Industrial, g).get()));
    EXPECT_NEAR(runs[5], 1340, 2); // the gap after the start bars W W N

    // Matrix start bar with ratio 3: 6 modules.
    Params m;
    m.data = "12";
    m.width = (20 + 12 + 9 + 2 * 6 + 8) * 0.7;
    EXPECT_EQ(Runs(Bars(Make(Kind::Matrix, m).get()))[0], 4200);
}

TEST(TwoOfFive, InvertedIndustrialFrame)
{
    Params p;
    p.data = "12";
    // Two digits take 12 modules wide and 14 narrow, with three gaps around them; the frame is 12
    // + 8.
    p.width = (20 + 12 + 8 + 12 + 14 + 3) * 0.7;
    const ResultPtr r = Make(Kind::Inverted, p);
    const auto bars = Bars(r.get());
    EXPECT_EQ(bars.front().left, 7000);
    EXPECT_EQ(bars.front().right - bars.front().left, 700); // narrow dark bar at the quiet zone's edge
    EXPECT_EQ(bars.back().right - bars.back().left, 700);
    EXPECT_EQ(bars.back().right, r->background.right - 7000);
    // Runs 0 to 5 are the narrow edge bar and the light W W N with the dark elements between them,
    // so the gap comes at index 6.
    EXPECT_EQ(Runs(bars)[6], 700); // the dark gap after the start (g = 1)
}

TEST(TwoOfFive, HeightAndText)
{
    Params p;
    p.data = "0123456789";
    p.weight = 3;
    // Lower than allowed, so the generator has to raise it; the realised height is checked below.
    p.height = 5;
    double w = 0, h = 0;
    const ResultPtr r = Make(Kind::Industrial, p, &w, &h);
    const auto bars = Bars(r.get());
    const INT barHeight = bars[0].bottom - bars[0].top;
    EXPECT_GE(barHeight, 6350);
    // The bars must also reach 15 % of the symbol's width; the 1 allows for rounding to whole
    // units.
    EXPECT_GE(barHeight, 0.15 * r->background.right - 1);
    EXPECT_NEAR(h * 1000, r->background.bottom, 1);
    EXPECT_EQ(Text(r.get()), "01234567895");
    const INT qz = bars[0].left;
    const INT W = r->background.right;
    // The 11 characters, check digit included, share the width between the quiet zones evenly, so
    // the fourth starts at 3/11 of it.
    EXPECT_EQ(r->textPositions[3].x, qz + (W - 2 * qz) * 3 / 11);

    p.readable = 0;
    const ResultPtr off = Make(Kind::Industrial, p);
    EXPECT_EQ(off->textCount, 0);
    // Without text no room is kept below, and the bars run to the bottom edge.
    EXPECT_EQ(Bars(off.get())[0].bottom, off->background.bottom);
}

TEST(TwoOfFive, DataBeyondTheTextListIsSizedFromIt)
{
    Params p;
    p.data = std::string(400, '5');
    p.width = 400;
    const ResultPtr r = Make(Kind::Iata, p);
    // Both the text and the bars must hold all 400 digits; a cut in either one would show.
    EXPECT_EQ(r->textCount, 400);
    EXPECT_EQ(Read(Kind::Iata, r.get()), p.data);
}

// Interleaved 2 of 5.
ResultPtr Itl(std::string_view data, INT weight, float ratio = 2.5f, BOOL readable = 1, double height = 20,
              double* hOut = nullptr, double width = 60)
{
    LOGFONTA font = Font();
    double w = width, h = height;
    ResultPtr r(
        GenerateInterleaved2of5(nullptr, &w, &h, 25400, nullptr, ratio, data, 10, weight, 0, readable, &font, 0, 0));
    if (hOut) *hOut = h;
    return r;
}

TEST(Interleaved2of5, DigitsPairsAndText)
{
    // 12345 + check 7: pairs 12, 34, 57; second digit below, first above, one column.
    const ResultPtr r = Itl("12345", 3);
    EXPECT_EQ(Text(r.get()), "214375");
    for (int i = 0; i < 6; i += 2) {
        EXPECT_EQ(r->textPositions[i].x, r->textPositions[i + 1].x);
        EXPECT_GT(r->textPositions[i].y, r->textPositions[i + 1].y);
        // The 76.5 modules are 20 for the quiet zones, 4 for the start, 4.5 for the stop and 6
        // digits of 2 × 2.5 + 3 = 8.
        EXPECT_EQ(r->textPositions[i + 1].y, MmToUnits(60.0 / 76.5, 25400)); // one module from the top
    }
    // Digits are coded in pairs, so an odd count, the check digit included, gets a leading zero.
    // The text is stored with the second digit of each pair first, which turns 01 23 48 into 10 32
    // 84.
    EXPECT_EQ(Text(Itl("1234", 3).get()), "103284"); // 01234 + 8
    EXPECT_EQ(Text(Itl("123", -1).get()), "1032");   // 0123
    EXPECT_EQ(Text(Itl("1234", -1).get()), "2143");
    EXPECT_EQ(Text(Itl("123", 0).get()), "1032"); // weight 0: no check digit
    // Ratio 2.0 with a module below 0.5 mm is used as 2.25.
    const auto runs = Runs(Bars(Itl("1234", 3, 2.0f, 1, 20, nullptr, 30).get()));
    const INT narrow = *std::min_element(runs.begin(), runs.end());
    const INT wide = *std::max_element(runs.begin(), runs.end());
    EXPECT_NEAR(static_cast<double>(wide) / narrow, 2.25, 0.01);
}

TEST(Interleaved2of5, BandsAndHeight)
{
    double h = 0;
    const ResultPtr r = Itl("1234", 3, 2.5f, 1, 5, &h);
    const auto bars = Bars(r.get());
    // The digits stand above and below the bars, so the two bands must be equally high.
    const INT B = bars[0].top;
    EXPECT_GT(B, 0);
    EXPECT_EQ(bars[0].bottom, r->background.bottom - B);
    EXPECT_GE(bars[0].bottom - bars[0].top, 6500);
    EXPECT_NEAR(h * 1000, r->background.bottom, 1);

    const ResultPtr off = Itl("1234", 3, 2.5f, 0, 20);
    EXPECT_EQ(off->textCount, 0);
    // With the text off both bands vanish and the bars fill the whole height.
    EXPECT_EQ(Bars(off.get())[0].top, 0);
    EXPECT_EQ(Bars(off.get())[0].bottom, off->background.bottom);
}

// ITF.
struct ItfOut {
    ResultPtr r;
    // Both go in as 0, because the size of an ITF symbol follows from the step and the factor and
    // not from a requested size.
    double w = 0, h = 0;
};
ItfOut Itf(INT length, std::string_view data, BOOL check, INT step = 13, BOOL frame = 0, double factor = 1.0)
{
    LOGFONTA font = Font();
    ItfOut o;
    o.r.reset(GenerateITF(nullptr, &o.w, &o.h, 25400, length, nullptr, data, 10, 2.5f, 0, frame, check, &font, 0, step,
                          factor));
    return o;
}

// The digits of an ITF result in reading order.
std::string ItfDigits(const BarCodeResult* r)
{
    // Sorting by x gives the reading order whatever order the generator stored the digits in.
    std::vector<std::pair<LONG, char>> v;
    for (INT i = 0; i < r->textCount; ++i) v.emplace_back(r->textPositions[i].x, r->text[i]);
    std::sort(v.begin(), v.end());
    std::string s;
    for (const auto& e : v) s.push_back(e.second);
    return s;
}

TEST(Itf, DigitsAndCheckDigit)
{
    EXPECT_EQ(ItfDigits(Itf(14, "1234567890123", 1).r.get()), "12345678901231");
    // The given last digit 9 is replaced: the check digit is computed again from the first 13
    // digits.
    EXPECT_EQ(ItfDigits(Itf(14, "12345678901239", 1).r.get()), "12345678901231");
    // Short data is filled with zeros on the left, leaving room for the check digit: 00123 gives 3
    // × (3 + 1) + 2 = 14, so 6.
    EXPECT_EQ(ItfDigits(Itf(6, "123", 1).r.get()), "001236");
    EXPECT_EQ(ItfDigits(Itf(6, "123", 0).r.get()), "000123");
    // Data that is too long keeps its first digits.
    EXPECT_EQ(ItfDigits(Itf(16, "12345678901234567890", 0).r.get()), "1234567890123456");
}

TEST(Itf, SizeBearersAndHeight)
{
    const ItfOut plain = Itf(14, "1234567890123", 1);
    EXPECT_NEAR(plain.w, 144.78, 1e-9);
    const auto bars = Bars(plain.r.get());
    // Two bearers of two modules, then the bars: 32 mm between them.
    EXPECT_EQ(bars[0].bottom - bars[0].top, 2032);
    EXPECT_EQ(bars[1].bottom - bars[1].top, 2032);
    // Two bearers, two start bars, half of the 14 × 5 digit elements, and two stop bars.
    EXPECT_EQ(bars.size(), 2u + 2 + 14 * 5 / 2 + 2);
    EXPECT_NEAR(bars[2].bottom - bars[2].top, 32000, 1);

    const ItfOut framed = Itf(14, "1234567890123", 1, 13, 1);
    // The two vertical bearers of 4.8 mm account for the 9.6 mm over the plain width. The frame
    // also puts two more rectangles ahead of the bars, so the first bar is at index 4.
    EXPECT_NEAR(framed.w, 154.38, 1e-9);
    const auto fb = Bars(framed.r.get());
    EXPECT_EQ(fb.size(), 4u + 2 + 35 + 2);
    EXPECT_NEAR(fb[4].bottom - fb[4].top, 32000, 1);
    EXPECT_EQ(fb[2].right - fb[2].left, 4800); // vertical bearer

    // The factor scales the bar height: 32 mm × 1.5 = 48 mm.
    EXPECT_NEAR(Bars(Itf(14, "1", 1, 13, 0, 1.5).r.get())[2].bottom - Bars(Itf(14, "1", 1, 13, 0, 1.5).r.get())[2].top,
                48000, 1);
}

TEST(Itf, RatioOnTheDotGrid)
{
    // 300 dpi, 8 dots (X = 0.667 mm): 2.5 stays (20 dots). The stop's wide bar is the last but one.
    const auto b24 = Bars(Itf(14, "1", 1, 24).r.get());
    const RECT wide24 = b24[b24.size() - 2];
    EXPECT_NEAR(wide24.right - wide24.left, 2.5 * 667, 2);
    // 200 dpi, 3 dots (X = 0.375 mm): floor(8) / 3.
    const auto b14 = Bars(Itf(14, "1", 1, 14).r.get());
    const RECT wide14 = b14[b14.size() - 2];
    // A wide bar of 8 whole dots at 0.125 mm is 1000 units, so the requested 2.5 becomes 2.667
    // here.
    EXPECT_NEAR(wide14.right - wide14.left, 1000, 2);
    // Steps beyond the table are the last one.
    EXPECT_TRUE(SameBars(Itf(14, "1", 1, 400).r.get(), Itf(14, "1", 1, 94).r.get()));
    EXPECT_TRUE(SameBars(Itf(14, "1", 1, -2).r.get(), Itf(14, "1", 1, 0).r.get()));
}

} // namespace
