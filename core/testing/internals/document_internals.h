// The document model's library-internal classes for the measures outside the
// core that build on them: the shared base of the graphic objects, which a
// benchmark's own small shape derives from (see geometry_internals.h).
#pragma once

#include "kmf/internal/document/graphic_object.h"
