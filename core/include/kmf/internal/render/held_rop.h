// A renderer's walk over many objects reads its target's raster operation
// once instead of once an object. Library-internal.
#pragma once

struct IMorDrawContext;

namespace kmf {

// For one of the library's own draw contexts (others are left as they are):
// while held, the raster operation of its device context is read at the
// first paint and kept until the context's own SetROP2, a new target or a
// GetTarget that hands the device context out. The holder draws nothing into
// that device context itself meanwhile, nor lets anyone else.
void drawContextHoldRop(IMorDrawContext* context, bool hold);

} // namespace kmf
