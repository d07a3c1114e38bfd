// The operations of the bitmap library kbl32c that the styles use, in one
// typed table with kbl32c's signatures, so that tests can watch or fail them.
// Library-internal (see kmf/internal/README.md).
//
// The defaults are kbl32c's own. Tests install a fake through
// KmfInstallBitmapServices (text/bitmap_services_testing.h), never a product
// module.
#pragma once

#include "kmf/export.h"
#include "win/types.h"

struct KMFBITMAPSERVICES {
    UINT cbSize; // sizeof(KMFBITMAPSERVICES)
    // A new image with the same size, depth, palette and pixels; 0 when it
    // cannot be made or the handle names no image. The styles pass flags 1.
    short(WINAPI* KBLCreateImageFrom)(short image, int flags);
    // Nonzero when both handles name images that are equal in size, depth,
    // palette and pixels.
    BOOL(WINAPI* KBLCompareImages)(short first, short second);
};

namespace kmf {

// The table in force: every entry set.
const KMFBITMAPSERVICES& BitmapServices();

} // namespace kmf
