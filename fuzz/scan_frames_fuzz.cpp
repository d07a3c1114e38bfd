// A scanner's frames (their parameters and bytes come from its driver) into
// a packed DIB: any frames are refused or read inside their bytes, and every
// block made is a whole DIB by the receivers' own check.
#include <cstdint>
#include <cstring>
#include <vector>

#include "scan/twain_session.h"
#include "scanner.h"
#include "win/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Byte 0: frame count; 8 bytes per frame: format, depth, last-frame flag,
    // one spare byte, pixels and bytes per line (16 bits each); the rest is
    // shared out among the frames.
    if (size < 1) return 0;
    const size_t count = size_t(data[0] % 3) + 1;
    if (size < 1 + count * 8) return 0;
    std::vector<kvscan::Frame> frames(count);
    const std::uint8_t* at = data + 1;
    for (kvscan::Frame& f : frames) {
        f.parameters.format = static_cast<SANE_Frame>(at[0] % 6);
        f.parameters.depth = at[1];
        f.parameters.last_frame = at[2] & 1;
        f.parameters.pixels_per_line = at[4] | (at[5] << 8);
        f.parameters.bytes_per_line = at[6] | (at[7] << 8);
        f.parameters.lines = -1;
        at += 8;
    }
    const size_t rest = size - 1 - count * 8, share = rest / count;
    for (size_t i = 0; i < count; ++i) frames[i].bytes.assign(at + i * share, at + (i + 1) * share);
    if (HGLOBAL dib = kvscan::PackedDibOfPage(frames, data[0])) {
        if (!CTwainSession::IsWholePackedDib(dib)) __builtin_trap();
        GlobalFree(dib);
    }
    // The raw input as a block someone posted.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return 0;
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    CTwainSession::IsWholePackedDib(block);
    GlobalFree(block);
    return 0;
}
