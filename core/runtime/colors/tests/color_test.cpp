/*
 * Checks colour values, their conversions between models, their text and record forms, and their
 * references into palette entries. Expected numbers come from hand-written tables or from
 * double-precision reference formulas that share no code with the conversions under test. Those
 * formulas work on fractions from 0 to 1, while the packed colours hold whole percentages and
 * bytes, so comparisons between the two allow about one unit. The reference tests follow one path:
 * fill a palette, point a colour at an entry, change or remove the entry or the palette, then see
 * whether the live or the cached value shows. Tests share no mutable state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <atomic>
#include <vector>

#include "kmf/runtime/color.h"
#include "kmf/records/color.h"
#include "kmf/runtime/kw_palette.h"

namespace {

// Red goes in the low byte, so Rgb(255, 128, 0) is 0x0080FF. Nothing is masked: a component
// outside 0..255 would spill into its neighbours.
DWORD Rgb(int r, int g, int b)
{
    return static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16);
}
int R(DWORD v)
{
    return v & 0xFF;
}
int G(DWORD v)
{
    return (v >> 8) & 0xFF;
}
int B(DWORD v)
{
    return (v >> 16) & 0xFF;
}

// ---- the textbook conversions, in double precision --------------------------

void RefRgbToHsv(double r, double g, double b, double& h, double& s, double& v)
{
    // For 200, 150, 100 (over 255) the spread is 100, so hue is (150 - 100) / 100 * 60 = 30,
    // saturation 0.5 and value 0.784. Black has no maximum to divide by and gets saturation 0.
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    v = mx;
    s = mx == 0 ? 0 : (mx - mn) / mx;
    h = 0;
    if (mx != mn) {
        if (mx == r)
            h = std::fmod((g - b) / (mx - mn), 6.0);
        else if (mx == g)
            h = (b - r) / (mx - mn) + 2;
        else
            h = (r - g) / (mx - mn) + 4;
        h *= 60;
        // fmod keeps the sign, so reds leaning to blue come out negative: 255, 0, 2 gives about
        // -0.47, which becomes 359.53.
        if (h < 0) h += 360;
    }
}

void RefHsvToRgb(double h, double s, double v, double& r, double& g, double& b)
{
    // c is the spread between the strongest and weakest channel, x the middle channel's share, and
    // v - c is added to all three at the end. Hue 30, saturation 0.5, value 0.8 gives c = 0.4, x =
    // 0.2 and an offset of 0.4, so 0.8, 0.6, 0.4.
    const double c = v * s, hp = std::fmod(h, 360.0) / 60.0, x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r1 = 0, g1 = 0, b1 = 0;
    if (hp < 1) {
        r1 = c;
        g1 = x;
    } else if (hp < 2) {
        r1 = x;
        g1 = c;
    } else if (hp < 3) {
        g1 = c;
        b1 = x;
    } else if (hp < 4) {
        g1 = x;
        b1 = c;
    } else if (hp < 5) {
        r1 = x;
        b1 = c;
    } else {
        r1 = c;
        b1 = x;
    }
    r = r1 + v - c;
    g = g1 + v - c;
    b = b1 + v - c;
}

void RefRgbToHsl(double r, double g, double b, double& h, double& s, double& l)
{
    double v;
    // Only the hue is kept from this call, since both models share it; s is overwritten below.
    RefRgbToHsv(r, g, b, h, s, v);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    // Lightness 0 or 1 occurs only when all channels are equal, so the grey case also keeps the
    // divisor from being zero.
    s = mx == mn ? 0 : (mx - mn) / (1 - std::fabs(2 * l - 1));
}

void RefHslToRgb(double h, double s, double l, double& r, double& g, double& b)
{
    const double c = (1 - std::fabs(2 * l - 1)) * s;
    // Turns HSL into the equivalent HSV: value is the lightness plus half the spread, saturation
    // the spread over the value. Black would divide 0 by 0, hence the test for v == 0.
    const double v = l + c / 2;
    RefHsvToRgb(h, v == 0 ? 0 : c / v, v, r, g, b);
}

// Gives the value in the colour's own model, for example packed CMYK, whereas the DWORD conversion
// gives the RGB value that is drawn.
DWORD Native(CColor& c)
{
    tagCOLORDATALITE d;
    c.GetCDLite(&d);
    return d.value;
}

// One unit, with room for the single-precision error before truncation.
constexpr double kUnit = 1.001;

int HueDistance(int a, int b)
{
    // Hue is a circle: 359 and 0 differ by 359 one way but by 1 the other, and 360 equals 0.
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

TEST(ColorConversions, TableOfKnownValues)
{
    CColor c;
    // The rows fix how each model turns fractions into integers. For 200, 150, 100 the HSB
    // brightness 78.4 is cut to 78, while the HSL values 47.6 and 58.8 are rounded to 48 and 59.
    // In the same way hue 359.53 is 359 in HSB and 360 in HSL.
    struct Case {
        DWORD rgb;
        DWORD hsb;
        DWORD hsl;
    } cases[] = {
        {Rgb(255, 0, 0), c.HSB(0, 100, 100), c.HSL(0, 100, 50)},
        {Rgb(128, 128, 128), c.HSB(0, 0, 50), c.HSL(0, 0, 50)},
        {Rgb(200, 150, 100), c.HSB(30, 50, 78), c.HSL(30, 48, 59)},
        {Rgb(255, 204, 204), c.HSB(0, 19, 100), c.HSL(0, 100, 90)}, // 0.2 in single precision truncates to 19
        {Rgb(255, 0, 2), c.HSB(359, 100, 100), c.HSL(360, 100, 50)},
        {Rgb(2, 2, 2), c.HSB(0, 0, 0), c.HSL(0, 0, 0)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.RGBtoHSB(k.rgb), k.hsb) << std::hex << k.rgb;
        EXPECT_EQ(c.RGBtoHSL(k.rgb), k.hsl) << std::hex << k.rgb;
    }
    // Pins the packing: hue from bit 16 up, saturation in the second byte, brightness in the
    // lowest, with 100 being 0x64.
    EXPECT_EQ(c.HSB(0, 100, 100), 0x6464u);
    EXPECT_EQ(c.HSBtoRGB(c.HSB(120, 100, 50)), Rgb(0, 127, 0)); // truncated, not rounded
    EXPECT_EQ(c.HSBtoRGB(c.HSB(200, 0, 100)), Rgb(255, 255, 255));
    EXPECT_EQ(c.HSBtoRGB(c.HSB(360, 100, 100)), Rgb(255, 0, 0));
    EXPECT_EQ(c.HSBtoRGB(c.HSB(0, 0, 50)), Rgb(127, 127, 127));
    EXPECT_EQ(c.HSBtoRGB(c.HSB(480, 100, 100)), c.HSBtoRGB(c.HSB(120, 100, 100))); // wraps round
    EXPECT_EQ(c.HSLtoRGB(c.HSL(500, 100, 50)), c.HSLtoRGB(c.HSL(140, 100, 50)));
    EXPECT_EQ(c.HSLtoRGB(c.HSL(30, 48, 59)), Rgb(200, 150, 100));
    EXPECT_EQ(c.HSLtoRGB(c.HSL(360, 100, 50)), Rgb(255, 0, 0));
    EXPECT_EQ(c.HSLtoRGB(c.HSL(0, 0, 100)), Rgb(255, 255, 255));
    EXPECT_EQ(c.HSLtoRGB(c.HSL(240, 100, 50)), Rgb(0, 0, 255));
    EXPECT_EQ(c.RGBtoCMYK(Rgb(255, 128, 0)), 0x00316400u); // 0, 49, 100, 0
    // The round trip is not exact: 128 gave 49 % magenta, and 0.51 * 255 = 130.05 comes back as
    // 130.
    EXPECT_EQ(c.CMYKtoRGB(0x00316400u), Rgb(255, 130, 0));
    // Black is carried by the black ink alone, in the lowest byte; the other three inks stay 0.
    EXPECT_EQ(c.RGBtoCMYK(Rgb(0, 0, 0)), 100u);
    EXPECT_EQ(c.RGBtoCMYK(Rgb(255, 255, 255)), 0u);
    // Black is added to each ink, not multiplied in: 10 % and 40 % leave 0.5, which is 127.5 and
    // is cut to 127. The second channel is 0.4 * 255 = 102 on paper but lands just below it.
    EXPECT_EQ(c.CMYKtoRGB(0x0A141E28u), Rgb(127, 101, 76)); // single precision
}

TEST(ColorConversions, AgreeWithTextbookFormulasWithinOneUnit)
{
    CColor c;
    // A step of 15 reaches 255 exactly (17 * 15), so pure and fully saturated colours are part of
    // the grid.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                double h, s, v, l, sl;
                RefRgbToHsv(r / 255.0, g / 255.0, b / 255.0, h, s, v);
                const DWORD hsb = c.RGBtoHSB(Rgb(r, g, b));
                // Near grey the hue rests on a tiny spread and means little, so it is compared
                // only above 1 % saturation.
                if (s > 0.01) {
                    EXPECT_LE(HueDistance(hsb >> 16, static_cast<int>(h)), 1) << r << "," << g << "," << b;
                }
                EXPECT_NEAR(static_cast<int>((hsb >> 8) & 0xFF), s * 100, kUnit);
                EXPECT_NEAR(static_cast<int>(hsb & 0xFF), v * 100, kUnit);

                RefRgbToHsl(r / 255.0, g / 255.0, b / 255.0, h, sl, l);
                const DWORD hsl = c.RGBtoHSL(Rgb(r, g, b));
                if (sl > 0.01) {
                    // The expected hue is rounded here but cut for HSB above, matching how each
                    // conversion forms its integer.
                    EXPECT_LE(HueDistance(hsl >> 16, static_cast<int>(std::lround(h))), 1);
                }
                EXPECT_NEAR(static_cast<int>((hsl >> 8) & 0xFF), sl * 100, kUnit) << r << "," << g << "," << b;
                EXPECT_NEAR(static_cast<int>(hsl & 0xFF), l * 100, kUnit);
            }
    for (int h = 0; h < 360; h += 7)
        for (int s = 0; s <= 100; s += 9)
            for (int v = 0; v <= 100; v += 9) {
                double r, g, b;
                RefHsvToRgb(h, s / 100.0, v / 100.0, r, g, b);
                const DWORD rgb = c.HSBtoRGB(c.HSB(h, s, v));
                EXPECT_NEAR(R(rgb), r * 255, kUnit) << h << "," << s << "," << v;
                EXPECT_NEAR(G(rgb), g * 255, kUnit) << h << "," << s << "," << v;
                EXPECT_NEAR(B(rgb), b * 255, kUnit) << h << "," << s << "," << v;
                // The same grid value v now serves as lightness, so one pair of loops covers both
                // models.
                RefHslToRgb(h, s / 100.0, v / 100.0, r, g, b);
                const DWORD rgb2 = c.HSLtoRGB(c.HSL(h, s, v));
                EXPECT_NEAR(R(rgb2), r * 255, kUnit) << h << "," << s << "," << v;
                EXPECT_NEAR(G(rgb2), g * 255, kUnit) << h << "," << s << "," << v;
                EXPECT_NEAR(B(rgb2), b * 255, kUnit) << h << "," << s << "," << v;
            }
    // CMYK: the usual formula with the ink percentages cut to integers.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                const DWORD cmyk = c.RGBtoCMYK(Rgb(r, g, b));
                const double k = 1 - std::max({r, g, b}) / 255.0;
                EXPECT_NEAR(static_cast<int>(cmyk & 0xFF), k * 100, kUnit);
                const DWORD back = c.CMYKtoRGB(cmyk);
                // A channel depends on its own ink and on black: two losses of up to 2.55 make
                // 5.1, and cutting the result to a whole number can cost nearly one more.
                EXPECT_NEAR(R(back), r, 6.0); // percentages lose up to 2.55 per ink
                EXPECT_NEAR(G(back), g, 6.0);
                EXPECT_NEAR(B(back), b, 6.0);
            }
}

TEST(ColorValue, ConstructionAndSetters)
{
    CColor black;
    EXPECT_EQ(black.GetType(), COLORTYPE_RGB);
    EXPECT_EQ(static_cast<DWORD>(black), 0u);
    // The comma after the last channel stays even when the name is empty.
    EXPECT_STREQ(black.GetColorString(), "R:0,G:0,B:0,");

    CColor red(Rgb(255, 0, 0));
    red.ConvertToHSB();
    EXPECT_EQ(red.GetType(), COLORTYPE_HSB);
    EXPECT_EQ(red.GetHSB(), 0x6464u);
    // Converting changes the model and the native value, not the drawn RGB.
    EXPECT_EQ(static_cast<DWORD>(red), 0x0000FFu);

    CColor cmyk(COLORTYPE_CMYK, 0x0A141E28u, "Slate");
    EXPECT_EQ(static_cast<DWORD>(cmyk), Rgb(127, 101, 76));
    EXPECT_EQ(cmyk.GetCyan(), 10);
    EXPECT_EQ(cmyk.GetBlack(), 40);
    // A paper colour reads its value as CMYK, so it draws the same as the CMYK colour above.
    CColor paper(COLORTYPE_PAPER, 0x0A141E28u);
    EXPECT_EQ(static_cast<DWORD>(paper), Rgb(127, 101, 76));
    // A colour built with this type ignores the value given and derives black, which in CMYK is
    // 100 % black ink.
    CColor none(COLORTYPE_NOCOLOR, 0x123456u);
    EXPECT_EQ(static_cast<DWORD>(none), 0u);
    EXPECT_EQ(none.GetCMYK(), 100u);
    CColor odd(42, 0x123456u); // unknown types derive nothing
    EXPECT_EQ(static_cast<DWORD>(odd), 0u);
    EXPECT_STREQ(odd.GetTypeString(), "Undefined type");

    CColor named(Rgb(1, 2, 3));
    named.SetName("Dark");
    CColor copy(named);
    EXPECT_TRUE(copy == named);
    copy.SetName("Other");
    EXPECT_TRUE(copy != named); // names take part in equality
    copy = named;
    EXPECT_TRUE(copy == named);

    tagCOLORDATALITE lite;
    cmyk.GetCDLite(&lite);
    EXPECT_EQ(lite.type, 1u);
    EXPECT_EQ(lite.value, 0x0A141E28u);
    EXPECT_EQ(lite.palette, nullptr);
    CColor fromLite(&lite);
    EXPECT_EQ(static_cast<DWORD>(fromLite), Rgb(127, 101, 76));
    // The lite record has a type, a value and a palette but no name, so "Slate" does not survive
    // the trip.
    EXPECT_STREQ(fromLite.GetName(), "");
}

TEST(ColorValue, PlatesAndBrightness)
{
    CColor orange(Rgb(255, 128, 0));
    // Plate 1 is the full colour. Plates 2 to 4 show one ink as a grey, darker for more ink: 49 %
    // magenta leaves 0.51 * 255 = 130, or 0x82. Numbers outside the plates, such as 0 and 6, give
    // white.
    EXPECT_EQ(orange.GetRGB(1), Rgb(255, 128, 0));
    EXPECT_EQ(orange.GetRGB(2), 0xFFFFFFu); // no cyan
    EXPECT_EQ(orange.GetRGB(3), 0x828282u); // 49 % magenta
    EXPECT_EQ(orange.GetRGB(4), 0x000000u); // 100 % yellow
    EXPECT_EQ(orange.GetRGB(0), 0xFFFFFFu);
    EXPECT_EQ(orange.GetRGB(6), 0xFFFFFFu);

    // Negative percentages scale towards black and positive ones towards white. At 50 each channel
    // is the -50 result plus 127: 127, 0, 63 become 254, 127, 190.
    struct Case {
        int percent;
        DWORD in, out;
    } cases[] = {{100, Rgb(10, 20, 30), Rgb(255, 255, 255)},
                 {-100, Rgb(10, 20, 30), 0},
                 {50, Rgb(255, 0, 128), Rgb(254, 127, 190)},
                 {-50, Rgb(255, 0, 128), Rgb(127, 0, 63)}};
    for (const Case& k : cases) {
        CColor direct(k.in);
        direct.SetName("kept");
        direct.AdjustBright(k.percent);
        EXPECT_EQ(static_cast<DWORD>(direct), k.out) << k.percent;
        EXPECT_EQ(direct.GetType(), COLORTYPE_RGB);
        EXPECT_STREQ(direct.GetName(), "kept");
    }
    CColor inverted(Rgb(255, 128, 0));
    inverted.Invert();
    // Each channel becomes 255 minus itself, so 128 turns into 127.
    EXPECT_EQ(static_cast<DWORD>(inverted), Rgb(0, 127, 255));
}

TEST(ColorValue, SetTypeReExpressesWithoutChangingTheDrawnColour)
{
    CColor c(Rgb(200, 150, 100));
    const DWORD drawn = static_cast<DWORD>(c);
    // The steps run in order on one object, so each starts from the type the previous one left.
    // Without a palette the reference step has native value 0, its index, yet still draws the
    // cached colour.
    struct Step {
        unsigned char type;
        DWORD native;
    } steps[] = {{COLORTYPE_CMYK, CColor().RGBtoCMYK(drawn)},
                 {COLORTYPE_HSB, CColor().RGBtoHSB(drawn)},
                 {COLORTYPE_HSL, CColor().RGBtoHSL(drawn)},
                 {COLORTYPE_PAPER, CColor().RGBtoCMYK(drawn)},
                 {COLORTYPE_NOCOLOR, drawn},
                 {COLORTYPE_PALETTE, 0},
                 {COLORTYPE_RGB, 0}}; // from a palette reference: the stored RGB value
    for (const Step& s : steps) {
        c.SetType(s.type);
        EXPECT_EQ(c.GetType(), s.type);
        EXPECT_EQ(static_cast<DWORD>(c), drawn) << int(s.type);
        // The native value of the closing RGB step is not compared with its table entry; it is
        // checked against the drawn colour after the loop.
        if (s.type != COLORTYPE_RGB) {
            EXPECT_EQ(Native(c), s.native) << int(s.type);
        }
    }
    tagCOLORDATALITE d;
    c.GetCDLite(&d);
    EXPECT_EQ(d.value, drawn);

    // A plain colour ignores the request and keeps its type.
    CColor rgb(Rgb(1, 2, 3));
    rgb.SetType(COLORTYPE_DELETED); // only references can become deleted colours
    EXPECT_EQ(rgb.GetType(), COLORTYPE_RGB);
}

TEST(ColorText, FormsAndRoundTrips)
{
    CColor orange(Rgb(255, 128, 0));
    orange.SetName("Orange");
    EXPECT_STREQ(orange.GetColorString(), "R:255,G:128,B:0,Orange");
    EXPECT_STREQ(orange.GetColorStringShort(), "R:255 G:128 B:0");
    CColor asCmyk(orange);
    asCmyk.ConvertToCMYK();
    EXPECT_STREQ(asCmyk.GetColorString(), "C:0,M:49,Y:100,K:0,Orange");
    EXPECT_STREQ(asCmyk.GetColorStringShort(), "C:0 M:49 Y:100 K:0");

    // Each model's text read back with its type gives the same native value,
    // name and text.
    const unsigned char types[] = {COLORTYPE_RGB, COLORTYPE_CMYK, COLORTYPE_HSB, COLORTYPE_HSL, COLORTYPE_PAPER};
    for (unsigned char type : types) {
        CColor c(orange);
        c.SetType(type);
        const CKString text = c.GetColorString();
        CColor back(text, type);
        EXPECT_EQ(back.GetType(), type);
        EXPECT_EQ(Native(back), Native(c)) << text;
        EXPECT_STREQ(back.GetName(), "Orange");
        EXPECT_STREQ(back.GetColorString(), text);
    }
    CColor exact(COLORTYPE_CMYK, 0x0A141E28u, "Slate");
    CColor exactBack(exact.GetColorString(), COLORTYPE_CMYK);
    EXPECT_TRUE(exactBack == exact);

    // Channels are read by position, as many as the type has; the next field is the name, up to
    // the following comma. A surplus fifth channel therefore becomes the name "X:50". Channel
    // numbers keep only their low byte: 300 becomes 44 and -1 becomes 255.
    struct Parse {
        const char* text;
        unsigned char type;
        DWORD native;
        const char* name;
    } cases[] = {
        {"R: 0,G: 0,B: 0,Black", COLORTYPE_RGB, 0, "Black"},
        {"C:10,M:20,Y:30,K:40,Slate", COLORTYPE_CMYK, 0x0A141E28u, "Slate"},
        {"R:1,G:2,B:3,Blue, dark", COLORTYPE_RGB, Rgb(1, 2, 3), "Blue"},
        {"C:10,M:20,Y:30,K:40,X:50,Five", COLORTYPE_CMYK, 0x0A141E28u, "X:50"},
        {"C:1,M:2,Y:3", COLORTYPE_RGB, Rgb(1, 2, 3), ""}, // letters are not read
        {"R:300,G:-1,B:2,Wrap", COLORTYPE_RGB, Rgb(300 & 0xFF, 0xFF, 2), "Wrap"},
        {"", COLORTYPE_RGB, 0, ""},
        {"H:120,S:100,L:50,Green", COLORTYPE_HSL, CColor().HSL(120, 100, 50), "Green"},
        {"R:1,G:2,B:3,Gone", COLORTYPE_NOCOLOR, 0, ""},
    };
    for (const Parse& p : cases) {
        CColor c{CKString(p.text), p.type};
        tagCOLORDATALITE d;
        c.GetCDLite(&d);
        EXPECT_EQ(d.type, p.type) << p.text;
        EXPECT_EQ(d.value, p.native) << p.text;
        EXPECT_STREQ(c.GetName(), p.name) << p.text;
    }
    // Parsing must leave the caller's string as it was.
    CKString source("R:9,G:8,B:7,Kept");
    CColor parsed(source, COLORTYPE_RGB);
    EXPECT_STREQ(source, "R:9,G:8,B:7,Kept");
}

TEST(ColorText, TypeNames)
{
    const struct {
        int type;
        const char* name;
    } names[] = {{0, "RGB"},     {1, "CMYK"},     {2, "HSB"},    {3, "HSL"},
                 {9, "Palette"}, {97, "Deleted"}, {98, "Paper"}, {99, "No color"}};
    for (const auto& n : names) {
        EXPECT_STREQ(GetColorTypeString(n.type), n.name);
        EXPECT_EQ(GetColorTypeFromString(n.name), n.type);
    }
    EXPECT_STREQ(GetColorTypeString(5), "Undefined type");
    // Names are matched with their case, and an unknown name falls back to 99, "No color".
    // "Undefined type" therefore does not convert back to the number it came from.
    EXPECT_EQ(GetColorTypeFromString("rgb"), 99);
    EXPECT_EQ(GetColorTypeFromString("Undefined type"), 99);
}

TEST(ColorData, FillColorDataRespectsTheRecordSize)
{
    CColor c(Rgb(1, 2, 3));
    c.SetName("Ultramarine");
    // The bytes are viewed as a tagCOLORDATA, so they need its alignment; the extra length lets
    // the test see a write beyond the stated size.
    alignas(tagCOLORDATA) unsigned char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    auto* data = reinterpret_cast<tagCOLORDATA*>(buffer);
    const DWORD fixed = offsetof(tagCOLORDATA, name);
    // The size counts the closing zero: "Ultramarine" has 11 characters and needs exactly 12 bytes
    // after the fixed part.
    EXPECT_TRUE(c.FillColorData(data, fixed + 12));
    EXPECT_STREQ(data->name, "Ultramarine");
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_FALSE(c.FillColorData(data, fixed + 6)); // cut to five characters
    EXPECT_STREQ(data->name, "Ultra");
    EXPECT_EQ(buffer[fixed + 6], 0x5A); // nothing written past the record
    EXPECT_EQ(data->value, Rgb(1, 2, 3));
    // No room even for the closing zero: the call reports failure and leaves the name field alone,
    // so "Ultra" is still there to read back below.
    EXPECT_FALSE(c.FillColorData(data, fixed));
    CColor back(data);
    EXPECT_STREQ(back.GetName(), "Ultra");
    EXPECT_EQ(static_cast<DWORD>(back), Rgb(1, 2, 3));
}

// ---- references into palettes ----------------------------------------------------

TEST(ColorReference, ResolvesWhileThePaletteAndEntryExist)
{
    auto* palette = new CKWPalette;
    CColor red(Rgb(255, 0, 0));
    red.SetName("Red");
    CColor blue(Rgb(0, 0, 255));
    blue.SetName("Blue");
    // AddColor stores a copy, so these local colours can change or go without touching the
    // palette.
    palette->AddColor(&red);
    palette->AddColor(&blue);

    CColor ref;
    ref.SetPalette(palette, 1);
    EXPECT_EQ(ref.GetType(), COLORTYPE_PALETTE);
    EXPECT_EQ(static_cast<DWORD>(ref), Rgb(0, 0, 255));
    EXPECT_STREQ(ref.GetName(), "Blue");
    EXPECT_EQ(ref.GetPaletteIndex(), 1u);

    // Editing the entry shows through the resolving getters only.
    CColor green(Rgb(0, 255, 0));
    green.SetName("Green");
    // SetColor overwrites the entry in place, so the reference's index stays valid and now leads
    // to green.
    palette->SetColor(1, &green);
    EXPECT_EQ(ref.GetRGB(1), Rgb(0, 255, 0));
    EXPECT_EQ(ref.GetGreen(), 255);
    EXPECT_EQ(static_cast<DWORD>(ref), Rgb(0, 0, 255)); // cached value
    // The text takes its channels from the live entry but ends with the reference's own name,
    // which is still empty.
    EXPECT_STREQ(ref.GetColorString(), "R:0,G:255,B:0,");

    ref.SetName("Lime"); // renames the entry too
    EXPECT_STREQ(palette->GetColor(1)->GetName(), "Lime");

    // Converting a reference takes the entry's name and the cached value.
    CColor converted(ref);
    converted.ConvertToRGB();
    EXPECT_EQ(static_cast<DWORD>(converted), Rgb(0, 0, 255));
    EXPECT_STREQ(converted.GetName(), "Lime");

    // Deleting the entry: the reference falls back to its cached value.
    palette->DeleteColor(1);
    EXPECT_EQ(ref.GetRGB(1), Rgb(0, 0, 255));
    // With one entry left, index 1 is out of range and the lookup fails. The name survives because
    // SetName stored it in the reference as well.
    EXPECT_STREQ(ref.GetName(), "Lime");

    // Pointing the reference again renews its cached value, so red is what remains once the
    // palette has gone.
    ref.SetPalette(palette, 0);
    EXPECT_EQ(ref.GetRGB(1), Rgb(255, 0, 0));
    palette->Release(); // the palette goes
    EXPECT_EQ(ref.GetRGB(1), Rgb(255, 0, 0));
    EXPECT_EQ(ref.GetRed(), 255);
    EXPECT_EQ(ref.GetCMYK(), CColor().RGBtoCMYK(Rgb(255, 0, 0)));
    EXPECT_STREQ(ref.GetName(), "Lime"); // its own name now
    ref.SetName("Own");                  // no entry to rename: only the own name
    EXPECT_STREQ(ref.GetName(), "Own");
    ref.SetType(COLORTYPE_DELETED);
    // With its palette gone, the reference keeps its type when asked to become deleted.
    EXPECT_EQ(ref.GetType(), COLORTYPE_PALETTE);

    // A new palette at the freed address is not taken for the old one.
    auto* other = new CKWPalette;
    CColor white(Rgb(255, 255, 255));
    other->AddColor(&white);
    // Entry 0 exists here and is white, so matching by address alone could show white. The lookup
    // also compares serial numbers, and this palette was registered under a new one.
    EXPECT_EQ(ref.GetRGB(1), Rgb(255, 0, 0));
    other->Release();
}

TEST(ColorReference, ResolvingWhileThePaletteGoesIsSafe)
{
    // Thread timing varies, so repeated rounds give removal a chance to meet the reader at
    // different points. The round number is part of each colour, which keeps one round's value
    // from passing for another's.
    for (int round = 0; round < 20; ++round) {
        auto* palette = new CKWPalette;
        for (int i = 0; i < 3; ++i) {
            CColor c(Rgb(i, 100 + i, round));
            palette->AddColor(&c);
        }
        CColor ref;
        ref.SetPalette(palette, 2);
        const DWORD expected = Rgb(2, 102, round);
        std::atomic<bool> started{false};
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::thread reader([&] {
            // The reader works on its own copy, so the palette is the only colour data both
            // threads touch.
            CColor mine(ref);
            do {
                if (mine.GetRGB(1) != expected) ++wrong;
                // Set only after a first lookup, so the main thread cannot remove anything before
                // the reader has copied ref and resolved it once.
                started = true;
            } while (!stop);
        });
        while (!started) std::this_thread::yield();
        palette->DeleteColor(0); // entry 2 is gone: the cached value
        palette->Release();      // the palette is gone
        // The reader keeps resolving until here, so its loop spans both removals. The live entry
        // and the cached value are equal, so any other result is an error.
        stop = true;
        reader.join();
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(ref.GetRGB(1), expected);
    }
}

TEST(ColorReference, RecordsAndTextWithoutAPalette)
{
    tagCOLORDATALITE d = {COLORTYPE_PALETTE, 3, nullptr};
    CColor fromRecord(&d);
    EXPECT_EQ(fromRecord.GetType(), COLORTYPE_PALETTE);
    // Index 3 without a palette resolves to nothing, and the record brought no colour to cache, so
    // black is drawn.
    EXPECT_EQ(fromRecord.GetRGB(1), 0u);
    CColor fromText(CKString("R:10,G:20,B:30,Ref"), COLORTYPE_PALETTE);
    EXPECT_EQ(fromText.GetType(), COLORTYPE_PALETTE);
    // Text read as a reference supplies the cached RGB value and the name; there is no palette to
    // look in.
    EXPECT_EQ(fromText.GetRGB(1), Rgb(10, 20, 30));
    EXPECT_STREQ(fromText.GetName(), "Ref");
    CColor unchanged(fromText);
    unchanged.AdjustBright(0);
    // Zero percent changes nothing at all: the colour stays a reference and is not turned into
    // plain RGB.
    EXPECT_TRUE(unchanged == fromText);
}

TEST(ColorReference, SelfReferringPaletteDoesNotRecurse)
{
    auto* palette = new CKWPalette;
    // AddColor gives its copy the palette's type, so a palette of this type turns the plain seed
    // colour into a reference.
    palette->Create("Loop", COLORTYPE_PALETTE, 1);
    CColor seed(Rgb(7, 8, 9));
    palette->AddColor(&seed); // becomes a reference of index 0, palette none
    // GetColor returns the stored entry itself, not a copy, so the SetPalette call below changes
    // the palette's content.
    CColor* entry = palette->GetColor(0);
    ASSERT_NE(entry, nullptr);
    entry->SetPalette(palette, 0); // refers to itself
    CColor ref;
    // CopyPaletteEntry copies the entry while holding a non-recursive mutex. If that copy resolved
    // the entry's own reference, it would ask for the same mutex again, so a lookup has to stop
    // after one level.
    ref.SetPalette(palette, 0);
    (void)ref.GetRGB(1); // terminates
    palette->Release();
}

} // namespace
