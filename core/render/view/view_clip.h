// The pixel rectangles a view's redraw clips with: database rectangles
// mapped to the view, every coordinate kept within +-32000 so that regions
// made from them stay within what GDI takes.
#pragma once

#include "win/gdi.h"

class CMapper;

namespace kmf::render::view {

inline constexpr LONG kPixelClamp = 32000;

bool IsEmptyRect(const RECT& r);
RECT NormalisedRect(RECT r);
// Merges r into into (an empty into is replaced whole).
void MergeRect(RECT* into, const RECT& r);
// The redraw clip of a rectangle: mapped, right and bottom one further.
RECT RedrawPixelRect(CMapper* mapper, const RECT& db);
// The copy area of a drawn rectangle: mapped and grown by one on every side.
RECT CopyPixelRect(CMapper* mapper, const RECT& db);
// The client rectangle in database units.
RECT VisibleRect(CMapper* mapper);
// A new region equal to region; null for null or when none can be made.
HRGN CopyRegion(HRGN region);

} // namespace kmf::render::view
