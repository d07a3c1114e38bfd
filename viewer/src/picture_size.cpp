// Whether a picture is too large to hold (see picture_size.h).
#include "picture_size.h"

#include <unistd.h>

#include <cstdio>

namespace kpv {

// Works out in 64 bits what a picture costs in memory and weighs it against a fixed ceiling and
// the machine's own memory.
std::uint64_t LoadedBytes(int width, int height, int fileBitsPerPixel)
{
    if (width <= 0 || height <= 0) return 0;
    // Depths round up to 1, 4, 8 or 24. A row of 101 pixels at 24 bits is 2424 bits, so 76 words
    // or 304 bytes.
    const int depth = fileBitsPerPixel <= 1 ? 1 : fileBitsPerPixel <= 4 ? 4 : fileBitsPerPixel <= 8 ? 8 : 24;
    // Rows are padded to whole 32-bit words.
    const std::uint64_t row = (std::uint64_t(width) * depth + 31) / 32 * 4;
    return row * std::uint64_t(height);
}

bool TooLargeToHold(std::uint64_t bytes, std::uint64_t available)
{
    constexpr std::uint64_t kAddressable = 0x7FFFFFFFull;
    return bytes > kAddressable || (available && bytes > available);
}

std::string MemoryText(std::uint64_t bytes)
{
    char text[32];
    const double kb = 1024.0, mb = kb * 1024, gb = mb * 1024;
    if (bytes >= std::uint64_t(gb))
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / gb);
    else if (bytes >= std::uint64_t(mb))
        std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / mb);
    else
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / kb);
    return text;
}

std::uint64_t PhysicalMemory()
{
    // sysconf answers -1 for what it cannot tell; the 0 returned then leaves TooLargeToHold with
    // its fixed ceiling.
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

} // namespace kpv
