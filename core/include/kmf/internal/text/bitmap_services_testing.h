// The test seam of the bitmap services (the table of bitmap_services.h):
// tests install their fakes with it, never a product module.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/export.h"

struct KMFBITMAPSERVICES;

// The entries that services sets (within its cbSize, non-null) over the
// defaults; null puts back the defaults alone.
KMF_CAPI void KmfInstallBitmapServices(const KMFBITMAPSERVICES* services);
