// The raster import filter: a picture file of any format the bitmap library
// reads becomes one bitmap object (a bitmap style with the picture and an
// object that shows it) at its own size, from its resolution or 96 dpi,
// placed at the import's placement point.
#pragma once

#include "win/unknwn.h"

namespace iepack {

IUnknown* NewRasterImportFilter();

// The size of a picture of w x h pixels at xDpi x yDpi (0: the default) in
// document units (micrometres).
SIZE RasterSizeInDocumentUnits(int w, int h, int xDpi, int yDpi);

} // namespace iepack
