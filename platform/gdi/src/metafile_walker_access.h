// The walkers' hold on a back-end: the record it is handed and whether the
// record holds its kind's fixed fields.
#pragma once

#include "win/metafile_walker.h"

namespace kvmeta {

struct WalkAccess {
    static void begin(RecordBackend& b, const Record& r, size_t fixed);
};

} // namespace kvmeta
