// The image table of the bitmap library.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kbl32c.h"

namespace kbl {

struct Image {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int stride = 0;
    std::vector<BYTE> bits;
    std::vector<COLORREF> palette; // empty for 24-bit images
};

// The table's lock; hold it while using an Image from Lookup.
std::mutex& TableLock();
// The image of a live handle, or null (last error ERROR_INVALID_HANDLE).
Image* Lookup(short handle);

} // namespace kbl
