// The colour effects: each colour changes on its own, so 24-bit pictures
// change their pixels and palette pictures their palettes.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "effects.h"
#include "pixels.h"

namespace kbl {
namespace {

// A table of each channel (blue, green, red: the order of the pixels).
using ChannelTables = std::array<std::array<BYTE, 256>, 3>;

BYTE RoundedByte(double v)
{
    // The limits are tested first, so the cast only sees values that fit a byte; 126.5 becomes
    // 127.
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<BYTE>(v + 0.5);
}

// Division rounding to the nearest, halves up (as Luma rounds).
int RoundedQuotient(int numerator, int denominator)
{
    const int n = numerator + denominator / 2;
    // Integer division cuts toward zero, so negative values are taken down to the next whole
    // number by hand. -150 by 100 gives -1 (the half goes up), and -160 by 100 gives -2. The
    // denominator must be positive.
    return n >= 0 ? n / denominator : -((-n + denominator - 1) / denominator);
}

template <class Map>
ImagePtr MapColours(const Image& image, Progress& rows, Map map)
{
    // All changes go into a copy, and the caller's image stays as it was. The map gets references
    // in the order blue, green, red for pixels and palette entries alike.
    ImagePtr out = CopyImage(image);
    if (!out) return nullptr;
    if (out->bpp <= 8) {
        for (int i = 0; i < out->PaletteSize(); ++i) {
            RGBQUAD& q = out->Table()[i];
            map(q.rgbBlue, q.rgbGreen, q.rgbRed);
        }
        SyncPalette(*out);
        // A palette is done in one go, so all rows are reported at once.
        rows.Rows(out->height);
        return out;
    }
    for (int y = 0; y < out->height; ++y) {
        BYTE* p = out->Row(y);
        for (int x = 0; x < out->width; ++x, p += 3) map(p[0], p[1], p[2]);
        rows.Rows(y + 1);
    }
    return out;
}

ImagePtr MapChannels(const Image& image, Progress& rows, const ChannelTables& t)
{
    return MapColours(image, rows, [&t](BYTE& b, BYTE& g, BYTE& r) {
        b = t[0][b];
        g = t[1][g];
        r = t[2][r];
    });
}

template <class F>
ChannelTables SameTables(F f)
{
    ChannelTables t;
    for (int v = 0; v < 256; ++v) t[0][v] = t[1][v] = t[2][v] = f(v);
    return t;
}

// The line through mid grey whose angle contrast sets (flat at -100, upright
// at 100), raised by the brightness.
ChannelTables BrightnessContrast(int brightness, int contrast)
{
    // Contrast 0 gives tan(45 degrees) = 1, the unchanged line; -100 gives 0. At 100 the slope is
    // huge but finite, and the clamp turns the line into a step.
    const double slope = std::max(0.0, std::tan(std::numbers::pi * (contrast / 100.0 + 1.0) / 4.0));
    // At brightness 0 the line turns about the middle, since 0.5 always maps to 0.5. Brightness
    // 100 gives white and -100 black at any contrast from -100 to 100. Brightness 20 at contrast 0
    // adds a fifth of the range: 100 becomes 151.
    const double offset = brightness / 100.0 + (100 - brightness) / 200.0 * (1.0 - slope);
    return SameTables([=](int v) { return RoundedByte(std::clamp(slope * v / 255.0 + offset, 0.0, 1.0) * 255.0); });
}

ChannelTables Offsets(int blue, int green, int red)
{
    ChannelTables t;
    const int percents[3] = {blue, green, red};
    // The settings are percent of the full range, so 20 adds 51 and -100 takes every value to 0.
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) t[k][v] = RoundedByte(v + percents[k] * 2.55);
    return t;
}

// Each channel rounded to the nearest of `levels` evenly spaced values.
ChannelTables Posterize(int levels)
{
    // levels must be at least 2, as steps is a divisor below. With 4 levels the values are 0, 85,
    // 170 and 255, and 100 goes to level (300 + 127) / 255 = 1, which is 85.
    const int steps = levels - 1;
    return SameTables([steps](int v) {
        const int level = (v * steps + 127) / 255;
        return static_cast<BYTE>((level * 255 + steps / 2) / steps);
    });
}

// Hue turned by degrees, saturation and value scaled; neither is held at
// full, the channels are clipped at the end.
void ShiftHsv(BYTE& b, BYTE& g, BYTE& r, double degrees, double saturationScale, double valueScale)
{
    const double red = r / 255.0, green = g / 255.0, blue = b / 255.0;
    const double high = std::max({red, green, blue}), low = std::min({red, green, blue}), range = high - low;
    double hue = 0.0; // in sixths of a turn
    // A grey has no hue and would divide by zero here; it keeps 0, which does not matter while its
    // saturation is 0.
    if (range > 0.0) {
        if (high == red)
            hue = (green - blue) / range;
        else if (high == green)
            hue = 2.0 + (blue - red) / range;
        else
            hue = 4.0 + (red - green) / range;
    }
    // fmod keeps the sign, so a turn to the left has to be brought back into 0 to 6: red turned by
    // -90 degrees gives -1.5, then 4.5.
    hue = std::fmod(hue + degrees / 60.0, 6.0);
    if (hue < 0.0) hue += 6.0;
    const double s = (high > 0.0 ? range / high : 0.0) * saturationScale, v = high * valueScale;
    // A tiny negative hue plus 6.0 can round to exactly 6.0, which would read past the end of
    // kPick.
    const int sector = std::min(5, static_cast<int>(hue));
    const double f = hue - sector;
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    // For each sixth of the turn, which of v, p, q, t goes to red, green and blue. Red turned by
    // 120 degrees has hue 2 and takes row {1, 0, 3}: p = 0, v = 1, t = 0, pure green.
    static constexpr int kPick[6][3] = {{0, 3, 1}, {2, 0, 1}, {1, 0, 3}, {1, 2, 0}, {3, 1, 0}, {0, 1, 2}};
    const double values[4] = {v, p, q, t};
    r = RoundedByte(values[kPick[sector][0]] * 255.0);
    g = RoundedByte(values[kPick[sector][1]] * 255.0);
    b = RoundedByte(values[kPick[sector][2]] * 255.0);
}

} // namespace

bool IsColourEffect(int code)
{
    // These codes have to match the cases of ColourEffect, which returns null for any other.
    return code == KBL_EFFECT_GRAYSCALE || code == KBL_EFFECT_BLACK_WHITE || code == KBL_EFFECT_INVERT ||
           code == KBL_EFFECT_BRIGHTNESS_CONTRAST || code == KBL_EFFECT_ADJUST_RGB || code == KBL_EFFECT_ADJUST_HSV ||
           code == KBL_EFFECT_POSTERIZE;
}

ImagePtr ColourEffect(const Image& image, int code, const KBLEFFECTSETTINGS& s, Progress& rows)
{
    switch (code) {
    case KBL_EFFECT_GRAYSCALE: {
        const int amount = s.greyAmount;
        return MapColours(image, rows, [amount](BYTE& b, BYTE& g, BYTE& r) {
            // Taken once before the loop, which overwrites the channels it depends on. The divisor
            // 100000 is the thousandths times the percent of amount. Pure red has 76245: at 100
            // all channels become 76, at 50 red becomes 166 and the others 38.
            const int grey = 299 * r + 587 * g + 114 * b; // thousandths
            for (BYTE* c : {&b, &g, &r})
                *c = static_cast<BYTE>(*c + RoundedQuotient((grey - 1000 * *c) * amount, 100000));
        });
    }
    case KBL_EFFECT_BLACK_WHITE: {
        // A luma equal to the threshold counts as white.
        const int threshold = s.threshold;
        return MapColours(image, rows,
                          [threshold](BYTE& b, BYTE& g, BYTE& r) { b = g = r = Luma(r, g, b) >= threshold ? 255 : 0; });
    }
    case KBL_EFFECT_INVERT: {
        // Listed in the order of the tables, blue first, so that bits[k] belongs to t[k].
        const int bits[3] = {KBL_CHANNEL_BLUE, KBL_CHANNEL_GREEN, KBL_CHANNEL_RED};
        ChannelTables t;
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < 256; ++v) t[k][v] = static_cast<BYTE>(s.invertChannels & bits[k] ? 255 - v : v);
        return MapChannels(image, rows, t);
    }
    case KBL_EFFECT_BRIGHTNESS_CONTRAST: return MapChannels(image, rows, BrightnessContrast(s.brightness, s.contrast));
    case KBL_EFFECT_ADJUST_RGB: return MapChannels(image, rows, Offsets(s.blue, s.green, s.red));
    case KBL_EFFECT_ADJUST_HSV: {
        // Percent changes become factors: -100 gives 0, which removes the saturation or the light,
        // and 100 doubles it.
        const double degrees = s.hue, saturation = 1.0 + s.saturation / 100.0, value = 1.0 + s.value / 100.0;
        return MapColours(image, rows,
                          [=](BYTE& b, BYTE& g, BYTE& r) { ShiftHsv(b, g, r, degrees, saturation, value); });
    }
    case KBL_EFFECT_POSTERIZE: return MapChannels(image, rows, Posterize(s.levels));
    }
    return nullptr;
}

} // namespace kbl
