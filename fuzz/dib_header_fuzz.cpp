// DIB headers arrive with pictures from files and the clipboard: any header
// must be refused or drawn from bits of the size it describes, never read
// past them.
//
// Input: a usage byte, a placement byte, then the BITMAPINFO (header, masks,
// colours) and the bits. The block is laid out as a caller's would be: the
// header's own bytes as far as it claims them (zero beyond the input), and a
// bits buffer of exactly the size its width, height and depth give.
#include "win/gdi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMaxBits = 1u << 16;
// The largest DIB the layer takes (2 GB of bits).
constexpr __int128 kMaxDibBytes = __int128(1) << 31;
// Device bitmaps up to this size are made quickly enough to fuzz.
constexpr std::int64_t kMaxDeviceBitmapPixels = std::int64_t(1) << 22;

HDC TheDc()
{
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(d, 16, 16));
        return d;
    }();
    return dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 + sizeof(BITMAPINFOHEADER)) return 0;
    const UINT usage = data[0] & 1 ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    const std::uint8_t placement = data[1];
    data += 2;
    size -= 2;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    // What the header claims of the block: its size, masks and a full colour table.
    const std::size_t claimed = std::size_t(h.biSize) + 12 + 256 * 4;
    if (h.biSize > 1u << 16) return 0;
    std::vector<std::uint32_t> block((std::max(claimed, size) + 3) / 4, 0);
    std::memcpy(block.data(), data, size);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(block.data());

    const std::int64_t w = h.biWidth, rows = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
    const std::int64_t stride = (w * h.biBitCount + 31) / 32 * 4;
    const __int128 total = static_cast<__int128>(stride) * rows;
    if (w <= 0 || stride <= 0 || rows <= 0 || total > kMaxDibBytes) {
        // Headers the layer must refuse (no size, or bits beyond its limit)
        // need no bits at all: they are refused unread.
        std::uint8_t none[4] = {};
        // CreateDIBitmap makes a device bitmap of the header's size whatever
        // its format: sound up to the layer's 2 GB, but slow to fuzz.
        if (std::abs(w) * rows <= kMaxDeviceBitmapPixels)
            DeleteObject(CreateDIBitmap(TheDc(), &bmi->bmiHeader, CBM_INIT, none, bmi, usage));
        StretchDIBits(TheDc(), 0, 0, 4, 4, 0, 0, 4, 4, none, bmi, usage, SRCCOPY);
        SetDIBitsToDevice(TheDc(), 0, 0, 4, 4, 0, 0, 0, 4, none, bmi, usage);
        return 0;
    }
    if (total > static_cast<__int128>(kMaxBits)) return 0; // sound, but too large to fuzz quickly
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride * rows));
    const std::size_t tail = size > claimed ? size - claimed : 0;
    std::memcpy(bits.data(), data + (size - tail), std::min(tail, bits.size()));

    HDC dc = TheDc();
    const int x = placement % 8 - 2, y = placement / 8 % 8 - 2;
    StretchDIBits(dc, x, y, 12, 9, placement % 5, placement % 3, int(w), int(rows), bits.data(), bmi, usage, SRCCOPY);
    SetDIBitsToDevice(dc, x, y, 16, 16, 0, 0, 0, UINT(rows), bits.data(), bmi, usage);
    if (HBITMAP b = CreateDIBitmap(dc, &bmi->bmiHeader, CBM_INIT, bits.data(), bmi, usage)) {
        SetDIBits(dc, b, 0, UINT(rows), bits.data(), bmi, usage);
        GetDIBits(dc, b, 0, UINT(rows), bits.data(), bmi, usage);
        DeleteObject(b);
    }
    void* section = nullptr;
    if (HBITMAP s = CreateDIBSection(dc, bmi, usage, &section, nullptr, 0)) DeleteObject(s);
    return 0;
}
