// Glyphs of a font style by code point: the font style's own glyph calls take
// one UTF-16 unit, which cannot name a character beyond the basic plane.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/interfaces/font_style.h"

namespace kmf {

// The metrics (in the font style's units) and the outline of the character,
// as the font style's MakeGlyph gives them: from the font's face where it has
// the glyph, else from the face substituted for the character. Free the
// outline with the font style's FreeGlyphOutline.
HRESULT MakeCodePointGlyph(IMorFontStyle* font, char32_t ch, tagMEGAPPLINE** outline, ABC* abc);

} // namespace kmf
