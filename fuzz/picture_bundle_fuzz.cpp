// The picture bundles of the drawing application and the GIF animator
// ("KDAT", version 200: a 476-byte header with a count and up to 100
// offsets, then the pictures' files as they are) lie in the program's
// folder, which a user may have replaced. Both readers must give a picture
// only for an index the header counts and an offset past the header inside
// the file, and never read outside it.
//
// Input: the bundle file's bytes.
#include "controls/small_controls.h"
#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "kbl_fuzz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 1500;

namespace {

std::uint32_t at32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        kblfuzz::TheScratch().write("bundle.dat", std::string_view(reinterpret_cast<const char*>(data), size));
    const bool headed = size >= std::size_t(kgs::kStripHeaderSize);
    const std::int32_t count = headed ? std::int32_t(at32(data + 72)) : 0;
    for (const int index : {0, 1, 2, 9, 99, 100, -1}) {
        std::uint32_t offset = 0;
        if (index >= 0 && index < kgs::kStripMaxPictures && headed) {
            offset = at32(data + 76 + 4 * index);
            // A picture that declares a huge size costs its size to load,
            // and tests nothing a small one does not.
            if (!kblfuzz::LoadableAt(data, size, offset)) continue;
        }
        const bool allowed = headed && index >= 0 && index < count && index < kgs::kStripMaxPictures &&
                             offset >= std::uint32_t(kgs::kStripHeaderSize) && offset < size;
        for (const bool drawing : {true, false}) {
            const short image =
                drawing ? LoadBundleImageFrom(path.c_str(), index) : kgs::LoadStripImage(nullptr, path.c_str(), index);
            if (!image) continue;
            if (!allowed) {
                std::fprintf(stderr, "bundle fuzz: the %s reader gave picture %d at offset %u of %zu bytes\n",
                             drawing ? "drawing's" : "animator's", index, offset, size);
                std::abort();
            }
            KBLDeleteImage(image);
        }
    }
    return 0;
}
