// The runtime's library-internal constructors for the measures outside the
// core that link the runtime's objects: the service objects' constructors
// (a unit collection made without the class-object table).
#pragma once

#include "kmf/internal/runtime/service_objects.h"
