// The data exchange's library-internal readers for the measures outside the
// core that link its objects: the readers of a private block from outside
// and the file name a drop takes from text.
#pragma once

#include "kmf/internal/exchange/data_object.h"
