// A seam for the tests: a function told of each pipeline stage as it starts,
// so that a test can trace the order, the progress and the image between
// stages. The product never sets one.
#pragma once

#include "internal.h"

namespace pixtune {

using StageObserver = void (*)(Stage);
// nullptr removes the observer.
void SetStageObserver(StageObserver observer);

} // namespace pixtune
