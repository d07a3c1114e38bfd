// The settings of the effects: ranges and defaults.
#include "effect_settings.h"

namespace kbl {
namespace {

using S = KBLEFFECTSETTINGS;

// A row holds the member, its lowest and highest accepted value and its default. SettingsValid
// counts both bounds as valid.
const EffectField kGrey[] = {{&S::greyAmount, 0, 100, 100}};
const EffectField kBlackWhite[] = {{&S::threshold, 1, 255, 128}};
// The value is a mask of channels, and the low bound of 1 refuses a mask with no channel set.
const EffectField kInvert[] = {{&S::invertChannels, 1, 7, KBL_CHANNEL_RED | KBL_CHANNEL_GREEN | KBL_CHANNEL_BLUE}};
const EffectField kBrightness[] = {{&S::brightness, -100, 100, 0}, {&S::contrast, -100, 100, 0}};
const EffectField kRgb[] = {{&S::red, -100, 100, 0}, {&S::green, -100, 100, 0}, {&S::blue, -100, 100, 0}};
const EffectField kHsv[] = {{&S::hue, -180, 180, 0}, {&S::saturation, -100, 100, 0}, {&S::value, -100, 100, 0}};
// FilterEffect halves the strength to get the blur's sigma: 2 gives sigma 1.0 and a reach of 3
// pixels, 20 gives sigma 10 and a reach of 30. The low bound keeps sigma above zero, which
// Gaussian divides by.
const EffectField kFocus[] = {{&S::focusStrength, 1, 20, 2}};
const EffectField kSoften[] = {{&S::softenStrength, 1, 20, 2}};
const EffectField kEmboss[] = {{&S::embossDepth, 1, 10, 3}};
const EffectField kContours[] = {{&S::contourRadius, 1, 5, 1}};
const EffectField kPosterize[] = {{&S::levels, 2, 64, 4}};

} // namespace

// The spans point at the constant arrays above, so they stay valid for the whole run.
std::span<const EffectField> FieldsOf(int code)
{
    switch (code) {
    case KBL_EFFECT_GRAYSCALE: return kGrey;
    case KBL_EFFECT_BLACK_WHITE: return kBlackWhite;
    case KBL_EFFECT_INVERT: return kInvert;
    case KBL_EFFECT_BRIGHTNESS_CONTRAST: return kBrightness;
    case KBL_EFFECT_ADJUST_RGB: return kRgb;
    case KBL_EFFECT_ADJUST_HSV: return kHsv;
    case KBL_EFFECT_FOCUS: return kFocus;
    case KBL_EFFECT_SOFTEN: return kSoften;
    case KBL_EFFECT_EMBOSS: return kEmboss;
    case KBL_EFFECT_CONTOURS: return kContours;
    case KBL_EFFECT_POSTERIZE: return kPosterize;
    default: return {};
    }
}

bool IsEffect(int code)
{
    return !FieldsOf(code).empty();
}

// Only the fields of this code are checked. A code that is no effect has no fields and passes, so
// callers test IsEffect as well.
bool SettingsValid(int code, const KBLEFFECTSETTINGS& settings)
{
    if (settings.size != sizeof(KBLEFFECTSETTINGS)) return false;
    for (const EffectField& f : FieldsOf(code)) {
        const int v = settings.*f.member;
        if (v < f.low || v > f.high) return false;
    }
    return true;
}

KBLEFFECTSETTINGS DefaultSettings()
{
    KBLEFFECTSETTINGS s{};
    s.size = sizeof s;
    // An effect left out of this list would keep its fields at zero, which for the threshold lies
    // below its range of 1 to 255.
    for (const int code :
         {KBL_EFFECT_GRAYSCALE, KBL_EFFECT_BLACK_WHITE, KBL_EFFECT_INVERT, KBL_EFFECT_BRIGHTNESS_CONTRAST,
          KBL_EFFECT_ADJUST_RGB, KBL_EFFECT_ADJUST_HSV, KBL_EFFECT_FOCUS, KBL_EFFECT_SOFTEN, KBL_EFFECT_EMBOSS,
          KBL_EFFECT_CONTOURS, KBL_EFFECT_POSTERIZE})
        for (const EffectField& f : FieldsOf(code)) s.*f.member = f.initial;
    return s;
}

} // namespace kbl
