// GUID text comes from the registry and from files, narrow and wide:
// malformed text must be refused, and accepted text must round-trip.
//
// Input: narrow text; or a zero byte and wide text (UTF-16 units).
#include "win/guid.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void RoundTrip(const GUID& g)
{
    WCHAR wide[40];
    if (StringFromGUID2(g, wide, 40) != 39) std::abort();
    GUID back{};
    if (FAILED(CLSIDFromString(wide, &back)) || !IsEqualGUID(g, back)) std::abort();
    char narrow[40];
    if (!kvGuidToStringA(g, narrow, sizeof narrow)) std::abort();
    GUID again{};
    if (!kvGuidFromStringA(narrow, &again) || !IsEqualGUID(g, again)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 0) {
        // Wide text, terminated; odd bytes left over are dropped.
        std::vector<WCHAR> wide((size - 1) / 2 + 1, 0);
        std::memcpy(wide.data(), data + 1, (size - 1) / 2 * 2);
        GUID g{};
        const HRESULT hr = CLSIDFromString(wide.data(), &g);
        GUID i{};
        const HRESULT hi = IIDFromString(wide.data(), &i);
        if (SUCCEEDED(hr) != SUCCEEDED(hi)) std::abort();
        if (SUCCEEDED(hr)) {
            if (!IsEqualGUID(g, i)) std::abort();
            RoundTrip(g);
        }
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    GUID g{};
    if (!kvGuidFromStringA(text.c_str(), &g)) return 0;
    RoundTrip(g);
    return 0;
}
