// The effects of KBLBitmapEffect: the colour effects, the filters and the
// dialog that asks for an effect's settings.
#pragma once

#include "image_store.h"
#include "io.h"

namespace kbl {

// Effects that map each colour on its own (palette images keep their depth).
bool IsColourEffect(int code);
ImagePtr ColourEffect(const Image& image, int code, const KBLEFFECTSETTINGS& settings, Progress& rows);
// Effects that read each pixel's neighbours; the result has 24 bits.
ImagePtr FilterEffect(const Image& image, int code, const KBLEFFECTSETTINGS& settings, Progress& rows);

// The effect's dialog, owned by owner, starting from settings and writing
// them back on OK: IDOK, IDCANCEL, or -1 when it could not be shown.
INT_PTR AskEffectSettings(HWND owner, int code, KBLEFFECTSETTINGS& settings);

} // namespace kbl
