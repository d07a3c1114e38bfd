// The effect entry points: the settings checked or asked for, the colour
// effects and the filters run on a copy.
#include "effect_settings.h"
#include "effects.h"
#include "win/errors.h"
#include "win/user_defs.h"

using kbl::ImagePtr;

void WINAPI KBLDefaultEffectSettings(KBLEFFECTSETTINGS* settings)
{
    if (settings) *settings = kbl::DefaultSettings();
}

// Runs without any dialog. A null settings pointer selects the defaults, and the result is
// published under a handle of its own while the source image is only read.
short WINAPI KBLBitmapEffectEx(short handle, int code, const KBLEFFECTSETTINGS* settings, KBLPROGRESS progress)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    const KBLEFFECTSETTINGS defaults = kbl::DefaultSettings();
    if (!settings) settings = &defaults;
    // IsEffect has to be asked too, because SettingsValid finds nothing to refuse in an unknown
    // code.
    if (!kbl::IsEffect(code) || settings->size != sizeof(KBLEFFECTSETTINGS) || !kbl::SettingsValid(code, *settings)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    kbl::Progress rows(progress, image->height);
    ImagePtr out = kbl::IsColourEffect(code) ? kbl::ColourEffect(*image, code, *settings, rows)
                                             : kbl::FilterEffect(*image, code, *settings, rows);
    return out ? kbl::Publish(out) : 0;
}

short WINAPI KBLBitmapEffect(HWND window, short handle, int code, int, KBLPROGRESS progress)
{
    // Checked before the dialog opens, so that nobody is asked for settings that have no image to
    // go to.
    if (!kbl::Get(handle)) return 0;
    if (!kbl::IsEffect(code)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    KBLEFFECTSETTINGS settings = kbl::DefaultSettings();
    // Without a window no dialog is shown and the defaults are used.
    if (window) {
        const INT_PTR answer = kbl::AskEffectSettings(window, code, settings);
        if (answer != IDOK) {
            // Only a cancel sets this error; a dialog that could not be shown returns 0 without
            // setting one here.
            if (answer == IDCANCEL) SetLastError(ERROR_CANCELLED);
            return 0;
        }
    }
    return KBLBitmapEffectEx(handle, code, &settings, progress);
}
