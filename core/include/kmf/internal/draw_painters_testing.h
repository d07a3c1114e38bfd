// The test seam of the draw contexts' painters (draw_painters.h): tests
// install their fakes with it, never a product module.
// Library-internal (see README.md in this folder).
#pragma once

#include "kmf/internal/draw_painters.h"

// The entries that painters sets (within its cbSize, non-null) over the
// defaults; null puts back the defaults alone.
KMF_CAPI void KmfInstallDrawPainters(const KMFDRAWPAINTERS* painters);
