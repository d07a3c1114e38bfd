// The views' seam for tests: no product module calls it.
#pragma once

#include "kmf/export.h"
#include "win/types.h"

// The clock the drawing threads read to space their intermediate copies
// (null: GetTickCount).
using KmfViewTickSource = DWORD (*)();
KMF_CAPI void KmfSetViewTickSource(KmfViewTickSource source);
