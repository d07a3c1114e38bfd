// The picture-file fuzz targets of the bitmap library share this: the input
// is written as a file, then read as the library's callers read files (the
// information record, a full load, a preview) and what comes back is checked
// against itself: a load that succeeds has the size and byte count the
// record promised, and a save of it loads back equal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kbl32c.h"
#include "scratch.h"

namespace kblfuzz {

inline const kvfuzz::Scratch& TheScratch()
{
    static const kvfuzz::Scratch scratch;
    return scratch;
}

[[noreturn]] inline void Fail(const char* what, short code)
{
    std::fprintf(stderr, "bitmap fuzz: %s (format %d)\n", what, code);
    std::abort();
}

// A few bytes may rightly declare a huge picture (a GIF screen, RLE or JPEG
// data ending early): loading it costs time and memory in its declared size,
// up to the library's 2 GB, and tests nothing a small one does not (the
// decoders fill what the data does not reach a row at a time). Pictures the
// record declares above this many bytes of pixels are only described.
constexpr int kLoadBytes = 32 << 20;
// A save, reload and preview cost time in the picture's size too (a GIF save
// codes every pixel): only pictures up to this size make the round trip.
constexpr int kRoundTripBytes = 1 << 20;

// Every file input runs through here; `code` is the format the target feeds.
inline int ReadPicture(const std::uint8_t* data, std::size_t size, short code)
{
    const std::string path = TheScratch().write("input", std::string_view(reinterpret_cast<const char*>(data), size));
    FileInfoRecord info{};
    const short found = KBLGetInfoFileEx(path.c_str(), &info);
    if (found && (info.dataBytes < 0 || info.dataBytes > kLoadBytes)) return 0;
    const short image = KBLLoadImage(nullptr, path.c_str(), nullptr);
    if (image && found && found != KBL_FORMAT_GIF) {
        // GIF loads cover frames that stick out of the screen; every other
        // format loads exactly what its headers say.
        if (KBLWidth(image) != info.width || KBLHeight(image) != info.height)
            Fail("size differs from the record", found);
        if (static_cast<int>(KBLSizeImage(image)) != info.dataBytes) Fail("byte count differs from the record", found);
    }
    const bool small = info.dataBytes >= 0 && info.dataBytes <= kRoundTripBytes &&
                       (!image || static_cast<int>(KBLSizeImage(image)) <= kRoundTripBytes);
    if (image && small && found == code && code != KBL_FORMAT_ICO &&
        KblFormatDepthByte(KBLGetFormatCapability(code), KBLbpp(image))) {
        // What the library writes it reads back the same (lossless codings).
        const std::string saved = TheScratch().path("saved");
        const int options = KblFormatDepthByte(KBLGetFormatCapability(code), KBLbpp(image)) & ~KBL_SAVE_JPEG;
        if (options && KBLSaveImage(image, saved.c_str(), code, options, 90, nullptr)) {
            const short back = KBLLoadImage(nullptr, saved.c_str(), nullptr);
            if (!back) Fail("a saved picture does not load", code);
            if (!KBLCompareImages(back, image) && code != KBL_FORMAT_GIF && code != KBL_FORMAT_PNG)
                Fail("a saved picture loads differently", code);
            KBLDeleteImage(back);
        }
    }
    KBLDeleteImage(image);
    if (small) KBLDeleteImage(KBLLoadImagePreviewOffset(nullptr, path.c_str(), 0, 24, 16, nullptr));
    return 0;
}

// Whether the picture that starts at offset of the bytes is small enough to
// load (its record, read from those bytes alone, declares at most
// kLoadBytes of pixels, or no codec knows it).
inline bool LoadableAt(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    if (offset >= size) return true;
    const std::string alone =
        TheScratch().write("alone", std::string_view(reinterpret_cast<const char*>(data) + offset, size - offset));
    FileInfoRecord info{};
    return !KBLGetInfoFileEx(alone.c_str(), &info) || (info.dataBytes >= 0 && info.dataBytes <= kLoadBytes);
}

} // namespace kblfuzz

// Each input writes and reads files: a run replays fewer of them.
#define KBL_FUZZ_TARGET(code)                                                                                          \
    extern "C" const int KvFuzzReplayRuns = 600;                                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)                                  \
    {                                                                                                                  \
        return kblfuzz::ReadPicture(data, size, code);                                                                 \
    }
