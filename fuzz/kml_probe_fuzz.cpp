// The multimedia library's probe and frame reader: what a video or sound
// file says of its container, streams, sizes and frames all comes from the
// file. Any file must be told or refused, a video's first and middle
// frames read inside their bounds or refused, and a MIDI sequence's length
// told or refused.
#include "kml32c.h"
#include "scratch.h"
#include "win/vfw.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 200;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kvfuzz::Scratch scratch;
    const int probed = KmlProbeBuffer("input.avi", data, int(size));
    if (probed != 0 && (probed < 2001 || probed > 3999)) std::abort();
    const std::string path = scratch.write("input", std::string_view(reinterpret_cast<const char*>(data), size));
    if (KMLGetFormatFile(path.c_str()) != probed) std::abort(); // the same bytes, the same answer
    if (probed == 3020 || probed == 3030) {
        // A sequence's length is walked from its tracks' events: told, or -1.
        KMLINFO sequence{};
        if (!KMLSGetInfoFile(path.c_str(), &sequence) || sequence.durationMs < -1) std::abort();
        return 0;
    }
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK) return 0;
    AVIFILEINFOA info{};
    PAVISTREAM stream = nullptr;
    if (AVIFileInfoA(file, &info, sizeof info) == AVIERR_OK &&
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        if (PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr)) {
            for (long at : {0L, long(info.dwLength) / 2 - 1})
                if (const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, at)))
                    if (dib->biBitCount != 24 || int64_t(dib->biWidth) * dib->biHeight > (int64_t(1) << 28))
                        std::abort();
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return 0;
}
