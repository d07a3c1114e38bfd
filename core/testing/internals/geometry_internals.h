// The geometry kernel's library-internal functions for the measures outside
// the core (fuzz targets, benchmarks) that link the kernel's objects, as its
// own tests do: kmf/internal is the core's alone, and test support is the
// one way test code elsewhere reaches it.
#pragma once

#include "kmf/internal/geometry/blend.h"
#include "kmf/internal/geometry/gradient_ramp.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/paint_outline.h"
