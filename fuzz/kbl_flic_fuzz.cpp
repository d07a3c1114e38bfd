// FLIC animations: header, frame and chunk sizes, colour packets, byte runs
// and line deltas all come from the file. Any file must be refused or
// decoded frame after frame inside its chunks and the canvas.
#include "kbl_fuzz.h"

extern "C" const int KvFuzzReplayRuns = 600;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        kblfuzz::TheScratch().write("input", std::string_view(reinterpret_cast<const char*>(data), size));
    HFLIC flic = nullptr;
    if (FLICFileOpen(&flic, path.c_str()) != 0) return 0;
    const short image = KBLCreateImage(flic->width, flic->height, 8);
    // One round and the start of the next: the ring back to the first frame.
    for (int i = 0; i < flic->frames + 2 && i < 64; ++i) {
        if (FLICStreamGetNextFrame(flic) != 0) break;
        if (image && FLICStreamFillImage8(flic, image, 0) != 0)
            kblfuzz::Fail("a decoded frame does not fill its image", 0);
    }
    KBLDeleteImage(image);
    FLICFileRelease(flic);
    return 0;
}
