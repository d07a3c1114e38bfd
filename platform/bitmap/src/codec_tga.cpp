// TGA files: colour-mapped (8-bit indices, 15/16/24/32-bit map entries),
// true colour (15, 16, 24, 32 bits) and grey (8 bits, 16 with alpha),
// stored or run-length encoded, in any of the four origins. The format has
// no signature: a file is taken for TGA when its header is consistent and
// its data can hold the picture's header parts.
#include <string>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

// Reads and writes TGA pictures held as bytes in memory. Parse turns the fixed header into a
// TgaHeader and rejects inconsistent combinations; TgaProbe adds a check that enough data follows.
// TgaInfo and TgaDecode both go through that probe and then parse again to get the fields for
// themselves. Decoding gathers one file row at a time in a line buffer, then places it in the
// image according to the origin bits. TgaEncode works the other way and writes stored rows, with a
// colour map for images of up to 8 bits.
constexpr size_t kTgaHeader = 18;

// The fields are usable only after Parse has returned true, since a rejected header leaves them
// partly filled. The two offsets count from the start of the file, and `loaded` is the depth of
// the image in memory, not that of the file.
struct TgaHeader {
    int idLength = 0, mapType = 0, type = 0;
    int mapFirst = 0, mapLength = 0, mapEntry = 0;
    std::int64_t width = 0, height = 0;
    int depth = 0, descriptor = 0;
    size_t mapOffset = 0, dataOffset = 0;
    int loaded = 0;
    bool rle() const { return type >= 9; }
};

bool Parse(Bytes b, TgaHeader& h)
{
    if (b.size < kTgaHeader) return false;
    const BYTE* p = b.data;
    h.idLength = p[0];
    h.mapType = p[1];
    h.type = p[2];
    h.mapFirst = static_cast<int>(U16(p + 3));
    h.mapLength = static_cast<int>(U16(p + 5));
    h.mapEntry = p[7];
    h.width = U16(p + 12);
    h.height = U16(p + 14);
    h.depth = p[16];
    h.descriptor = p[17];
    if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0)) return false;
    // The run-length types are the stored ones plus 8, so type 10 gives base 2 and passes, while
    // type 18 also gives base 2 but is neither 2 nor 10 and is refused.
    const int base = h.type & 7;
    if ((h.type != base && h.type != base + 8) || base < 1 || base > 3) return false;
    if (h.mapType == 1) {
        if (h.mapEntry != 15 && h.mapEntry != 16 && h.mapEntry != 24 && h.mapEntry != 32) return false;
        if (h.mapLength == 0 || h.mapFirst + h.mapLength > 65536) return false;
    }
    switch (base) {
    case 1:
        // Indices are one byte, so the map has to end within 256 entries. TgaDecode relies on this
        // when it writes at mapFirst + i in the image's table.
        if (h.mapType != 1 || h.depth != 8 || h.mapFirst + h.mapLength > 256) return false;
        h.loaded = 8;
        break;
    case 2:
        if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32) return false;
        h.loaded = 24;
        break;
    case 3:
        if (h.depth != 8 && h.depth != 16) return false;
        h.loaded = 8;
        break;
    }
    h.mapOffset = kTgaHeader + static_cast<size_t>(h.idLength);
    // Map entries take whole bytes, so 15 bits count as 2. With no id text and a map of 256
    // entries of 24 bits, the pixels start at 18 + 768 = 786. A map is skipped here even when the
    // picture is not colour-mapped.
    h.dataOffset = h.mapOffset + (h.mapType ? static_cast<size_t>(h.mapLength) * ((h.mapEntry + 7) / 8) : 0);
    return h.dataOffset <= b.size;
}

// A pixel of `bytes` bytes as red, green, blue.
inline void Colour(const BYTE* p, int bits, BYTE& r, BYTE& g, BYTE& b)
{
    // The top bit of the 16 is ignored, so 15 and 16 bits decode alike. A five-bit 31 becomes 248
    // + 7 = 255 and 16 becomes 128 + 4 = 132, which keeps full intensity reachable.
    if (bits == 15 || bits == 16) {
        const unsigned v = U16(p);
        // Five bits widened by repeating their top bits.
        const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
        r = static_cast<BYTE>((r5 << 3) | (r5 >> 2));
        g = static_cast<BYTE>((g5 << 3) | (g5 >> 2));
        b = static_cast<BYTE>((b5 << 3) | (b5 >> 2));
    } else {
        // Wider pixels are stored blue first. The fourth byte of a 32-bit pixel is not read.
        b = p[0];
        g = p[1];
        r = p[2];
    }
}

} // namespace

bool TgaProbe(Bytes b)
{
    TgaHeader h;
    if (!Parse(b, h)) return false;
    // Stored pictures must be there in full; a run-length one needs a byte a
    // row at least, and a packet (a head and one pixel at least) for every
    // 128 pixels: a picture its bytes cannot hold is not read at all.
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    const std::uint64_t pixelBytes = (h.depth + 7) / 8;
    // For 300 x 200 at 24 bits, a stored picture needs 180000 bytes. Run-length data needs at
    // least 469 packets of 4 bytes, 1876 in all, which is more than the 200 rows and so is the
    // bound used.
    const std::uint64_t need =
        h.rle() ? std::max<std::uint64_t>(h.height, (pixels + 127) / 128 * (1 + pixelBytes)) : pixels * pixelBytes;
    // The subtraction cannot wrap, because Parse has already refused a dataOffset beyond the end.
    return b.size - h.dataOffset >= need;
}

bool TgaInfo(Bytes b, FileFacts& facts)
{
    TgaHeader h;
    if (!TgaProbe(b) || !Parse(b, h)) return false;
    FileInfoRecord& info = facts.info;
    info.code = KBL_FORMAT_TGA;
    info.width = static_cast<int>(h.width);
    info.height = static_cast<int>(h.height);
    info.bitsPerPixel = h.depth;
    info.imageCount = 1;
    info.options = h.rle() ? KBL_SAVE_RLE : KBL_SAVE_STORED;
    const int base = h.type & 7;
    SetInfoText(info, base == 1 ? "palette" : base == 3 ? "grey" : h.depth == 32 ? "rgba" : "rgb");
    facts.loadedBpp = h.loaded;
    return true;
}

ImagePtr TgaDecode(Bytes b, LoadControl& control, const DecodeOptions&)
{
    TgaHeader h;
    // The probe comes before NewImage, so a small file claiming a huge picture is turned away
    // before memory is taken for it.
    if (!TgaProbe(b) || !Parse(b, h) || !SizeAllowed(h.width, h.height, h.loaded)) return nullptr;
    ImagePtr image = NewImage(static_cast<int>(h.width), static_cast<int>(h.height), h.loaded);
    if (!image) return nullptr;
    const int base = h.type & 7;
    if (base == 1) {
        // The map may cover only part of the table, so the rest is cleared first and an index
        // outside the map shows as black.
        for (int i = 0; i < 256; ++i) image->Table()[i] = RGBQUAD{0, 0, 0, 0};
        const int entry = (h.mapEntry + 7) / 8;
        for (int i = 0; i < h.mapLength; ++i) {
            BYTE r, g, bl;
            Colour(b.data + h.mapOffset + static_cast<size_t>(i) * entry, h.mapEntry, r, g, bl);
            image->Table()[h.mapFirst + i] = RGBQUAD{bl, g, r, 0};
        }
        SyncPalette(*image);
    }
    const int bytes = (h.depth + 7) / 8;
    const bool topDown = (h.descriptor & 0x20) != 0, rightToLeft = (h.descriptor & 0x10) != 0;
    const int w = image->width;
    std::vector<BYTE> line(static_cast<size_t>(w) * bytes);
    size_t at = h.dataOffset;
    // Run state carries over rows: packets may cross them.
    int runLeft = 0;
    bool runRepeat = false;
    // Points into the file's bytes at the pixel being repeated, so no copy is kept between rows.
    const BYTE* runPixel = nullptr;
    for (int r = 0; r < image->height; ++r) {
        if (!h.rle()) {
            const size_t n = line.size();
            // The bounds are checked again while reading. For run-length data this is essential,
            // as the probe established only a minimum size and the actual packets may ask for
            // more.
            if (at + n > b.size) return nullptr;
            std::memcpy(line.data(), b.data + at, n);
            at += n;
        } else {
            for (int x = 0; x < w; ++x) {
                if (runLeft == 0) {
                    if (at >= b.size) return nullptr;
                    const BYTE head = b.data[at++];
                    // The low seven bits hold the count less one, so a head of 0x83 repeats the
                    // next pixel 4 times, and 0x03 is followed by 4 separate pixels.
                    runLeft = (head & 0x7F) + 1;
                    runRepeat = (head & 0x80) != 0;
                    if (runRepeat) {
                        if (at + bytes > b.size) return nullptr;
                        runPixel = b.data + at;
                        at += static_cast<size_t>(bytes);
                    }
                }
                const BYTE* src;
                if (runRepeat) {
                    src = runPixel;
                } else {
                    if (at + bytes > b.size) return nullptr;
                    src = b.data + at;
                    at += static_cast<size_t>(bytes);
                }
                std::memcpy(line.data() + static_cast<size_t>(x) * bytes, src, static_cast<size_t>(bytes));
                --runLeft;
            }
        }
        // The image keeps its bottom row first in memory. A bottom-up file therefore fills `bits`
        // in order, while a top-down one goes through Row, which counts from the top.
        BYTE* row = topDown ? image->Row(r) : image->bits + static_cast<size_t>(r) * image->stride;
        for (int x = 0; x < w; ++x) {
            // For a right-to-left file of width 10, x = 0 takes the pixel at position 9.
            const BYTE* p = line.data() + static_cast<size_t>(rightToLeft ? w - 1 - x : x) * bytes;
            if (h.loaded == 8) {
                // One byte a pixel serves both indices and grey; for 16-bit grey the second byte,
                // the alpha, is dropped.
                row[x] = p[0];
            } else {
                Colour(p, h.depth, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
        }
        // Reports after rows 16, 32 and so on, and abandons the picture when the control returns
        // false. A last group of fewer than 16 rows is covered by the Rows call after the loop.
        if ((r & 15) == 15 && !control.Band(r + 1)) return nullptr;
    }
    control.Rows(image->height);
    return image;
}

bool TgaEncode(const Image& image, SaveFile& out, int, int, Progress& progress)
{
    // Every image of up to 8 bits goes out as 8-bit indices with a map, grey ones included; the
    // unnamed option and quality arguments have no effect.
    const bool mapped = image.bpp <= 8;
    std::string head(kTgaHeader, '\0');
    head[1] = mapped ? 1 : 0;
    head[2] = mapped ? 1 : 2;
    const int entries = mapped ? image.PaletteSize() : 0;
    // The count is split low byte first: 256 entries give 0 here and 1 in the next byte.
    head[5] = static_cast<char>(entries & 0xFF);
    head[6] = static_cast<char>(entries >> 8);
    head[7] = mapped ? 24 : 0;
    head[12] = static_cast<char>(image.width & 0xFF);
    head[13] = static_cast<char>(image.width >> 8);
    head[14] = static_cast<char>(image.height & 0xFF);
    head[15] = static_cast<char>(image.height >> 8);
    head[16] = mapped ? 8 : 24;
    head[17] = 0; // bottom-left origin: the rows go out as they are stored
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& q = image.Table()[i];
        head.push_back(static_cast<char>(q.rgbBlue));
        head.push_back(static_cast<char>(q.rgbGreen));
        head.push_back(static_cast<char>(q.rgbRed));
    }
    if (!WriteAll(out, head.data(), head.size())) return false;
    std::vector<BYTE> line(static_cast<size_t>(image.width) * (mapped ? 1 : 3));
    for (int r = 0; r < image.height; ++r) {
        const BYTE* row = image.bits + static_cast<size_t>(r) * image.stride;
        // Indices of 1 and 4 bits are spread to a byte each, since the header promises 8-bit
        // pixels. Rows of 24 bits already have TGA's blue, green, red order and are copied without
        // their stride padding.
        if (mapped)
            for (int x = 0; x < image.width; ++x)
                line[static_cast<size_t>(x)] = static_cast<BYTE>(GetIndex(row, x, image.bpp));
        else
            std::memcpy(line.data(), row, line.size());
        if (!WriteAll(out, line.data(), line.size())) return false;
        progress.Rows(r + 1);
    }
    return true;
}

} // namespace kbl
