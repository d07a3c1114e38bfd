// The settings fields of each effect with their ranges and defaults: what the
// parameter entry point checks and what the dialogs offer.
#pragma once

#include <span>

#include "kbl32c.h"

namespace kbl {

struct EffectField {
    int KBLEFFECTSETTINGS::*member;
    int low, high, initial;
};

// The fields of an effect code in the order its dialog shows them; empty for
// a code that is no effect.
std::span<const EffectField> FieldsOf(int code);
bool IsEffect(int code);
// Every field of the code within its range.
bool SettingsValid(int code, const KBLEFFECTSETTINGS& settings);
KBLEFFECTSETTINGS DefaultSettings();

} // namespace kbl
