// The live palettes of the process, so that colour references can tell
// whether the palette they point into still exists.
#pragma once

#include "kmf/runtime/color.h"

namespace kmf {

// Called by the palette's constructor and destructor. Unregistering waits
// for lookups in progress, so an entry is never read while it is freed.
DWORD RegisterPalette(CKWPalette* palette);
void UnregisterPalette(CKWPalette* palette);

// The serial number of a live palette at this address, 0 when none.
DWORD PaletteSerial(CKWPalette* palette);

// Copies entry index of the palette into out when the palette is alive with
// this serial and holds the index.
bool CopyPaletteEntry(CKWPalette* palette, DWORD serial, LONG index, CColor* out);

// Renames entry index under the same checks.
bool RenamePaletteEntry(CKWPalette* palette, DWORD serial, LONG index, const CKString& name);

} // namespace kmf
