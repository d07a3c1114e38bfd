// Transform paths (kmf/interfaces/transform.h) for copies in rows and
// columns.
#pragma once

#include "kmf/export.h"
#include "win/unknwn.h"

struct IMorTransformPath;

// Copies in rows and columns: columns x rows - 1 steps, each moving the
// previous copy to the next place of the grid (row by row).
KMF_CAPI HRESULT mtGetArrayCopyTransformPath(IMorTransformPath** out, int columns, int rows, int dx, int dy);
