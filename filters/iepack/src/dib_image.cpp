// Packed DIBs of records: the sizes are checked here, the pixels converted by
// the graphics layer into a 32-bit top-down DIB section.
#include "dib_image.h"

#include "win/dib.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstring>

namespace iepack {
namespace {
// Turns a packed DIB inside a metafile record into the RGBA Image that the canvases draw, and cuts
// rectangles out of such images. decodePackedDib first proves from the header that table and
// pixels lie within the record, then lets GDI convert them into a 32-bit section and reorders the
// bytes. The limit here bounds the decoded size: 8192 by 8192 pixels just pass and take 256 MiB as
// RGBA.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
} // namespace

// The DIB starts at off, and usage tells whether its colour table holds colours or palette
// indexes. out is written only when the result is Ok.
DibStatus decodePackedDib(const kvmeta::Record& r, size_t off, unsigned usage, Image& out)
{
    if (!r.has(off, sizeof(BITMAPINFOHEADER))) return DibStatus::Damaged;
    BITMAPINFOHEADER h{};
    std::memcpy(&h, r.data() + off, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024) return DibStatus::Damaged;
    const int bpp = h.biBitCount;
    // A negative height marks a top-down DIB. INT32_MIN is refused because its magnitude does not
    // fit the int that height becomes below.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return DibStatus::Damaged;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return DibStatus::Unsupported;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return DibStatus::Unsupported;
    if (h.biCompression == BI_BITFIELDS && bpp != 16 && bpp != 32) return DibStatus::Damaged;
    const uint64_t w = static_cast<uint64_t>(h.biWidth);
    const uint64_t rows =
        h.biHeight < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.biHeight)) : static_cast<uint64_t>(h.biHeight);
    size_t header = h.biSize;
    // With the plain 40-byte header the three colour masks follow it as 12 extra bytes; longer
    // headers hold them inside biSize.
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) header += 12;
    if (bpp <= 8) {
        const uint32_t max = 1u << bpp;
        // A count of zero, or one too large, means the full table: 4 bits per pixel give 16
        // entries, 64 bytes as colours or 32 as indexes.
        const uint32_t n = h.biClrUsed && h.biClrUsed < max ? h.biClrUsed : max;
        header += static_cast<size_t>(n) * (usage == DIB_PAL_COLORS ? 2u : 4u);
    }
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which makes 32 bytes.
    const uint64_t stride = (w * static_cast<uint64_t>(bpp) + 31) / 32 * 4;
    // Dividing the limit, rather than multiplying first, keeps the product on the next line from
    // overflowing.
    if (rows > (uint64_t(1) << 31) / stride) return DibStatus::Damaged;
    const uint64_t bitsBytes = stride * rows;
    if (!r.has(off, header) || !r.has(off + header, static_cast<size_t>(bitsBytes))) return DibStatus::Damaged;
    // A record that is large enough can still decode to far more: at 1 bit per pixel the output is
    // 32 times the source.
    if (w * rows > kMaxPixels) return DibStatus::Unsupported;

    // An aligned copy of the header and table, room for a full table behind.
    std::vector<uint8_t> info(r.data() + off, r.data() + off + header);
    info.resize(std::max<size_t>(info.size(), sizeof(BITMAPINFO) + 256 * 4), 0);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    const int width = static_cast<int>(w), height = static_cast<int>(rows);

    void* pixels = nullptr;
    HBITMAP bm = kvGdiCreateTopDownDib(nullptr, width, height, &pixels);
    if (!bm || !pixels) {
        if (bm) DeleteObject(bm);
        return DibStatus::Unsupported;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = dc ? SelectObject(dc, bm) : nullptr;
    // The call returns the number of scan lines set, so zero means that nothing was converted.
    const bool drawn = dc && SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                                               static_cast<UINT>(height), r.data() + off + header, bmi, usage) > 0;
    if (dc) {
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (drawn) {
        out.width = width;
        out.height = height;
        out.rgba.resize(static_cast<size_t>(width) * height * 4);
        const auto* src = static_cast<const uint8_t*>(pixels);
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
            // The section stores blue, green, red; the fourth byte is ignored and every pixel made
            // opaque.
            out.rgba[4 * i] = src[4 * i + 2];
            out.rgba[4 * i + 1] = src[4 * i + 1];
            out.rgba[4 * i + 2] = src[4 * i];
            out.rgba[4 * i + 3] = 255;
        }
    }
    DeleteObject(bm);
    return drawn ? DibStatus::Ok : DibStatus::Unsupported;
}

// Clips the rectangle to the source, so the result may be smaller than asked: x = -10 and w = 50
// leave columns 0 to 39. Without overlap it is a 0 by 0 image, which CairoCanvas::image skips.
Image cropImage(const Image& src, int x, int y, int w, int h)
{
    Image out;
    const int x0 = std::clamp(x, 0, src.width), y0 = std::clamp(y, 0, src.height);
    // The sum is formed in 64 bits because x + w may exceed an int.
    const int x1 = std::clamp(static_cast<int>(std::min<int64_t>(int64_t(x) + w, INT32_MAX)), 0, src.width);
    const int y1 = std::clamp(static_cast<int>(std::min<int64_t>(int64_t(y) + h, INT32_MAX)), 0, src.height);
    if (x1 <= x0 || y1 <= y0) return out;
    if (x0 == 0 && y0 == 0 && x1 == src.width && y1 == src.height) return src;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int row = 0; row < out.height; ++row)
        std::memcpy(out.rgba.data() + static_cast<size_t>(row) * out.width * 4,
                    src.rgba.data() + (static_cast<size_t>(y0 + row) * src.width + x0) * 4,
                    static_cast<size_t>(out.width) * 4);
    return out;
}

} // namespace iepack
