// Installs the document palettes' entries of the runtime's neighbour table
// (kmf/internal/runtime/neighbour_services.h): the document installer runs it at
// library load.
#pragma once

namespace kmf::settings {

void InstallSettingsServices();

} // namespace kmf::settings

#include "win/types.h"

namespace kmf::doc {

// Entry 0-152 of the default palette as a COLORREF.
DWORD DefaultPaletteColor(int entry);

} // namespace kmf::doc
