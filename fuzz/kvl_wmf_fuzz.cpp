// Windows metafile files through the vector preview library, as the file
// dialogs and the picture viewer hand it any file the user selects: the
// format test, the information record, a load with its size and drawing, the
// metafile copy and the small preview must neither crash nor leak handles.
#include "kvl32c.h"
#include "kbl32c.h"
#include "scratch.h"
#include "win/gdi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

const kvfuzz::Scratch& TheScratch()
{
    static const kvfuzz::Scratch scratch;
    return scratch;
}

HDC TheDc()
{
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(d, 32, 32));
        return d;
    }();
    return dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        TheScratch().write("input.wmf", std::string_view(reinterpret_cast<const char*>(data), size));
    (void)KVLGetFormatFile(path.c_str());
    KVLInfo info{};
    (void)KVLGetInfoFile(path.c_str(), &info);
    const short image = KVLLoadImage(path.c_str(), 0);
    if (image) {
        if (KVLWidth(image) < 0 || KVLHeight(image) < 0) {
            std::fprintf(stderr, "wmf fuzz: a negative picture size\n");
            std::abort();
        }
        KVLStretchDraw(TheDc(), 0, 0, 31, 23, image);
        METAFILEPICT mfp{};
        if (KVLGetMetafile(&mfp, image) && mfp.hMF) DeleteMetaFile(mfp.hMF);
        if (!KVLDeleteImage(image)) {
            std::fprintf(stderr, "wmf fuzz: a loaded image cannot be deleted\n");
            std::abort();
        }
    }
    KBLDeleteImage(KVLLoadImagePreviewOffset(path.c_str(), 0, 24, 16, 0));
    return 0;
}
