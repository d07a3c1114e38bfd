// Which kinds of files the browser lists: the filter pane's entries as it
// last published them, read by the listing thread and the job commands.
#pragma once

#include "win/types.h"

#include <cstdint>

namespace kme {

// Kind groups of the formats.
inline constexpr uint8_t kGroupBitmap = 1, kGroupVector = 2, kGroupMotion = 4, kGroupSound = 8;
inline constexpr int kFilterMax = 50;
struct FilterEntry {
    int32_t code;
    uint8_t checked; // 1 listed, 0 hidden
    uint8_t group;
};

// Whether files of the code are listed: the entry's check is exactly 1;
// codes without an entry are not. Before any filter is published every
// known code (above 0) is.
BOOL FileTypeListed(int code);
// The filter pane's entries, from now on what FileTypeListed answers.
void PublishFileFilter(const FilterEntry* entries, int count);

} // namespace kme
