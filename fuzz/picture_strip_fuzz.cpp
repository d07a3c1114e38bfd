// The viewer's picture strips ("KDAT": a 476-byte header with a count and
// up to 100 offsets, then the pictures' files as they are) are read from
// the program's folder, which a user may have replaced: any header must
// give a picture or none, never a read outside the file.
//
// Input: the strip file's bytes.
#include "app_services.h"
#include "kbl32c.h"
#include "kbl_fuzz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 1500;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        kblfuzz::TheScratch().write("strip.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    // The About box's pictures, and indices past the header's room.
    for (const int index : {0, 1, 2, 9, 99, 100, -1}) {
        // A picture that declares a huge size costs its size to load, and
        // tests nothing a small one does not.
        if (index >= 0 && index < kpv::kStripMaxPictures && size >= static_cast<std::size_t>(kpv::kStripHeaderSize)) {
            const std::uint8_t* at = data + 76 + 4 * index;
            const std::uint32_t offset = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
            if (!kblfuzz::LoadableAt(data, size, offset)) continue;
        }
        const short image = kpv::LoadStripImage(nullptr, path.c_str(), index);
        if (!image) continue;
        if (index < 0 || index >= kpv::kStripMaxPictures) {
            std::fprintf(stderr, "strip fuzz: picture %d of a strip of at most %d\n", index, kpv::kStripMaxPictures);
            std::abort();
        }
        KBLDeleteImage(image);
    }
    return 0;
}
