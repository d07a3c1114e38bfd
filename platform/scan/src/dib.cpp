// A scanned page as a packed DIB in a global memory block: 1-bit lineart
// (palette black, white), 8-bit grey (a grey ramp), 24-bit colour; 16-bit
// samples keep their high byte; rows bottom-up; the resolution in the header.
#include <cmath>
#include <cstring>

#include "scanner.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace kvscan {
namespace {

// Sample i of a row of the given depth, scaled to 0..255. At depth 1 a set
// bit is black in grey frames and full intensity in colour ones.
int Sample(const std::uint8_t* row, long long i, int depth, bool grey)
{
    // One-bit samples are packed with the leftmost in the top bit: sample 10 is in byte 10 >> 3 =
    // 1, shifted right by 7 - 2 = 5.
    if (depth == 1) {
        const bool bit = (row[i >> 3] >> (7 - (i & 7))) & 1;
        return bit != grey ? 255 : 0;
    }
    if (depth == 16) {
        std::uint16_t v;
        // Copied rather than read through a cast pointer, since a row need not start at an even
        // address. The value is taken in the machine's own byte order, so 0xABCD gives 0xAB.
        std::memcpy(&v, row + 2 * i, 2);
        return v >> 8;
    }
    return row[i];
}

// Guards the unchecked reads in Sample: a row must be long enough for its pixels, and the frame
// must hold at least one whole row.
bool Plausible(const SANE_Parameters& p, size_t bytes)
{
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
    const long long channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // Bits rounded up to whole bytes: 10 lineart pixels need (10 + 7) / 8 = 2 bytes. The channel
    // count is long long, so the product is computed in 64 bits.
    const long long need = (p.pixels_per_line * channels * p.depth + 7) / 8;
    return p.bytes_per_line >= need && bytes >= size_t(p.bytes_per_line);
}

} // namespace

HGLOBAL PackedDibOfPage(const std::vector<Frame>& frames, int dpi)
{
    if (frames.empty()) return nullptr;
    const SANE_Parameters& p = frames[0].parameters;
    // One width drives the pixel loops for every frame, so the frames must agree on it. Passing
    // Plausible also means the division by bytes_per_line below has a nonzero divisor.
    for (const Frame& f : frames)
        if (!Plausible(f.parameters, f.bytes.size()) || f.parameters.pixels_per_line != p.pixels_per_line)
            return nullptr;
    // Height from the data: a hand scanner does not know it beforehand.
    long long height = -1;
    for (const Frame& f : frames) {
        // The division drops an unfinished last row: 1000 bytes at 300 a line count as 3 rows. The
        // shortest frame sets the height, so no plane is read past its end.
        const long long rows = static_cast<long long>(f.bytes.size() / size_t(f.parameters.bytes_per_line));
        height = height < 0 ? rows : std::min(height, rows);
    }
    const long long width = p.pixels_per_line;
    const bool colour = p.format == SANE_FRAME_RGB || p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
                        p.format == SANE_FRAME_BLUE;
    // Three frames of one channel each, or one of all three.
    const Frame* planes[3] = {nullptr, nullptr, nullptr};
    // Separate colour frames may come in any order, because each is filed by its format. If one of
    // the three is missing there is no image.
    if (colour && p.format != SANE_FRAME_RGB) {
        for (const Frame& f : frames) {
            const int c = f.parameters.format == SANE_FRAME_RED ? 0 : f.parameters.format == SANE_FRAME_GREEN ? 1 : 2;
            planes[c] = &f;
        }
        if (!planes[0] || !planes[1] || !planes[2]) return nullptr;
    }
    const bool lineart = !colour && p.depth == 1;
    const int bits = colour ? 24 : lineart ? 1 : 8;
    const int colours = colour ? 0 : lineart ? 2 : 256;
    // DIB rows are padded to a multiple of four bytes: 10 pixels at 24 bits give (240 + 31) / 32 =
    // 8 words, or 32 bytes.
    const unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
    const unsigned long long pixelBytes = stride * static_cast<unsigned long long>(height);
    if (height <= 0 || pixelBytes > (1ull << 31)) return nullptr;
    const size_t total = sizeof(BITMAPINFOHEADER) + size_t(colours) * sizeof(RGBQUAD) + size_t(pixelBytes);
    // The zero fill matters: the lineart loop sets white bits and leaves black ones untouched, and
    // the row padding is never written.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
    auto* base = block ? static_cast<std::uint8_t*>(::GlobalLock(block)) : nullptr;
    if (!base) {
        if (block) ::GlobalFree(block);
        return nullptr;
    }
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(pixelBytes);
    // Dots per inch become dots per metre: 300 / 0.0254 rounds to 11811. Zero leaves the
    // resolution unstated.
    const LONG perMetre = dpi > 0 ? static_cast<LONG>(std::lround(dpi / 0.0254)) : 0;
    header->biXPelsPerMeter = perMetre;
    header->biYPelsPerMeter = perMetre;
    header->biClrUsed = static_cast<DWORD>(colours);
    auto* palette = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < colours; ++i) {
        const BYTE v = static_cast<BYTE>(lineart ? i * 255 : i);
        palette[i] = RGBQUAD{v, v, v, 0};
    }
    std::uint8_t* pixels = base + sizeof(BITMAPINFOHEADER) + size_t(colours) * sizeof(RGBQUAD);
    for (long long y = 0; y < height; ++y) {
        // The first scanned row goes to the end of the block, because a positive biHeight means
        // bottom-up.
        std::uint8_t* out = pixels + static_cast<unsigned long long>(height - 1 - y) * stride;
        if (colour) {
            for (long long x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    int v;
                    if (planes[0]) {
                        // Each plane is read with its own line length and depth, which may differ
                        // between the frames.
                        const SANE_Parameters& q = planes[c]->parameters;
                        v = Sample(planes[c]->bytes.data() + y * q.bytes_per_line, x, q.depth, false);
                    } else {
                        v = Sample(frames[0].bytes.data() + y * p.bytes_per_line, x * 3 + c, p.depth, false);
                    }
                    // A DIB stores blue, green, red, so red (c = 0) lands at offset 2.
                    out[x * 3 + (2 - c)] = static_cast<std::uint8_t>(v);
                }
        } else {
            const std::uint8_t* row = frames[0].bytes.data() + y * p.bytes_per_line;
            for (long long x = 0; x < width; ++x) {
                const int v = Sample(row, x, p.depth, true);
                if (lineart) {
                    if (v) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                } else {
                    out[x] = static_cast<std::uint8_t>(v);
                }
            }
        }
    }
    ::GlobalUnlock(block);
    // The caller receives the block unlocked and has to free it or pass it on.
    return block;
}

} // namespace kvscan
