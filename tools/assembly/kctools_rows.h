// The classes KCTOOLS.dll serves through the core's class-object table.
#pragma once

#include "class_objects.h"

namespace kctools {
extern const ktools::ToolClassRow kClassRows[];
extern const int kClassRowCount;
} // namespace kctools
