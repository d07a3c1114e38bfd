// Whether a picture is too large to hold, from its header alone, and the
// memory it would take in words a person reads.
#pragma once

#include <cstdint>
#include <string>

namespace kpv {

// The bytes a picture of the header's size takes once loaded (its rows at
// the depth the bitmap library loads a file of that depth to).
std::uint64_t LoadedBytes(int width, int height, int fileBitsPerPixel);

// Too large: more than a picture can address (2 GB) or than the machine's
// memory (available, 0 when unknown).
bool TooLargeToHold(std::uint64_t bytes, std::uint64_t available);

// "10.1 GB", "512 MB", "40 KB".
std::string MemoryText(std::uint64_t bytes);

// The machine's physical memory, 0 when it cannot be told.
std::uint64_t PhysicalMemory();

} // namespace kpv
