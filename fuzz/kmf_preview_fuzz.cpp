// A native drawing's stored preview: the file dialogs show it for a .kmf
// file the user points at, which may be anything with a drawing's header.
// The header's preview offset names a picture inside the file; it is read
// there and scaled into the preview's box, or nothing is shown.
//
// Input: the file's bytes.
#include "kbl32c.h"
#include "kbl_fuzz.h"
#include "kvl32c.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 600;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Only a drawing's header leads to the stored preview (any other file
    // is read as a drawing by the core, which has a target of its own).
    auto word = [&](std::size_t at) {
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    };
    if (size < 92 || word(4) != 0xD4015ADDu || word(8) != 0x12345678u || word(12) != 0) return 0;
    // A picture declaring a huge size costs that size to load, and tests
    // nothing a small one does not.
    if (!kblfuzz::LoadableAt(data, size, word(36))) return 0;
    const std::string path =
        kblfuzz::TheScratch().write("drawing.kmf", std::string_view(reinterpret_cast<const char*>(data), size));
    for (const int box : {48, 160}) {
        const short image = KVLLoadImagePreviewOffset(path.c_str(), 0, box, box * 3 / 4, 0);
        if (!image) continue;
        if (KBLWidth(image) < 1 || KBLHeight(image) < 1 || KBLWidth(image) > box || KBLHeight(image) > box * 3 / 4) {
            std::fprintf(stderr, "preview fuzz: a %d x %d preview for a %d-wide box\n", KBLWidth(image),
                         KBLHeight(image), box);
            std::abort();
        }
        KBLDeleteImage(image);
    }
    return 0;
}
