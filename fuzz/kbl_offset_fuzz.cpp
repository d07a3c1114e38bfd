// Pictures read at an offset inside a file (a strip's pictures, a drawing's
// stored preview, files the viewer opens past a header): whatever precedes
// them, the picture at the offset reads as the same bytes read alone do, at
// full size and as a preview.
//
// Input: two bytes of the offset (little-endian, below 4096), then the file:
// as many bytes of anything before the picture, then the picture.
#include "kbl32c.h"
#include "kbl_fuzz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 600;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "offset fuzz: %s\n", what);
    std::abort();
}

void ExpectSame(short atOffset, short alone, const char* what)
{
    if (!atOffset != !alone) Fail(what);
    if (atOffset && !KBLCompareImages(atOffset, alone)) Fail(what);
    if (atOffset) KBLDeleteImage(atOffset);
    if (alone) KBLDeleteImage(alone);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t offset = (data[0] | data[1] << 8) % 4096;
    data += 2;
    size -= 2;
    if (offset > size || !kblfuzz::LoadableAt(data, size, offset)) return 0;
    const std::string file =
        kblfuzz::TheScratch().write("file", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string alone = kblfuzz::TheScratch().write(
        "picture", std::string_view(reinterpret_cast<const char*>(data) + offset, size - offset));
    const LONG at = static_cast<LONG>(offset);
    ExpectSame(KBLLoadImageOffset(nullptr, file.c_str(), at, nullptr),
               KBLLoadImageOffset(nullptr, alone.c_str(), 0, nullptr), "a picture reads otherwise at an offset");
    ExpectSame(KBLLoadImagePreviewOffset(nullptr, file.c_str(), at, 40, 30, nullptr),
               KBLLoadImagePreviewOffset(nullptr, alone.c_str(), 0, 40, 30, nullptr),
               "a preview reads otherwise at an offset");
    return 0;
}
