// The test seam of the draw contexts' painters (the table of
// draw_painters.h): tests install their fakes with it, never a product module.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/export.h"

struct KMFDRAWPAINTERS;

// The entries that painters sets (within its cbSize, non-null) over the
// defaults; null puts back the defaults alone.
KMF_CAPI void KmfInstallDrawPainters(const KMFDRAWPAINTERS* painters);
