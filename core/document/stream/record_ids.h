// The style ids that a transport record carries (kmf/internal/
// transport_records.h): a stream numbers its styles for itself; writers and
// readers rewrite every id through these visits. Internal to core/document.
#pragma once

#include "kmf/internal/document/transport_records.h"
