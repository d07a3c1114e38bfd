// The test seam of the bitmap services (bitmap_services.h): tests install
// their fakes with it, never a product module.
// Library-internal (see README.md in this folder).
#pragma once

#include "kmf/internal/bitmap_services.h"

// The entries that services sets (within its cbSize, non-null) over the
// defaults; null puts back the defaults alone.
KMF_CAPI void KmfInstallBitmapServices(const KMFBITMAPSERVICES* services);
