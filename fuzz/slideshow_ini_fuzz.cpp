// The slide-show file of the browser's command line: any text must give no
// show or a show whose pictures all lie below the file's folder, no more of
// them than the bound.
#include "links/slideshow_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" const int KvFuzzReplayRuns = 2000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto order = kme::ReadSlideShowText(text, "/base/show");
    if (!order) return 0;
    if (order->files.size() > size_t(kme::kSlideShowMaxPictures)) std::abort();
    for (const std::string& f : order->files) {
        if (f.rfind("/base/show/", 0) != 0 || f.size() <= 11) std::abort();
        if (f.find("/../") != std::string::npos || f.find("/./") != std::string::npos ||
            f.find("//") != std::string::npos)
            std::abort();
        if (f.size() >= 3 && f.compare(f.size() - 3, 3, "/..") == 0) std::abort();
        for (const char c : f)
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    return 0;
}
