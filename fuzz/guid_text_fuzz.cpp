// GUID text comes from the registry and from files: malformed text must be
// refused, and accepted text must round-trip.
#include "win/guid.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GUID g{};
    if (!kvGuidFromStringA(text.c_str(), &g)) return 0;
    WCHAR wide[40];
    if (StringFromGUID2(g, wide, 40) == 0) std::abort();
    GUID back{};
    if (FAILED(CLSIDFromString(wide, &back)) || !IsEqualGUID(g, back)) std::abort();
    return 0;
}
