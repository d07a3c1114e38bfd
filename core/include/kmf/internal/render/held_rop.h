// A renderer's walk over many objects reads its target's raster operation
// once instead of once an object. Library-internal.
#pragma once

#include "kmf/export.h"
#include "win/types.h"

struct IMorDrawContext;

// For one of the library's own draw contexts (others are left as they are):
// while held, the raster operation of its device context is read at the
// first paint and kept until the context's own SetROP2, a new target or a
// GetTarget that hands the device context out. The holder draws nothing into
// that device context itself meanwhile, nor lets anyone else. The library
// exports it for its tests, never for a product module.
KMF_CAPI void KmfDrawContextHoldRop(IMorDrawContext* context, BOOL hold);
