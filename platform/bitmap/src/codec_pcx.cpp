// PCX files: 1 bit (one plane), 4 bits (four 1-bit planes or one 4-bit
// plane), 8 bits with a 256-colour palette at the end, 24 bits (three 8-bit
// planes). Runs are bounded by the bytes of each row; a run that would
// cross a row ends there.
#include <string>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

// Reads and writes PCX pictures. Parse turns the 128-byte header into a PcxHeader, and probing,
// the information record and decoding start from it, so they accept the same headers. Decoding
// first weighs the file's length against the size claimed, then expands one scan line of all
// planes at a time and rearranges it into the image's row. Encoding goes the other way: header,
// packed planes row by row, then the palette of an 8-bit picture, which has to come last because
// the decoder finds it by counting back from the end.
constexpr size_t kHeader = 128;

// The two sizes are 64-bit so that Parse can multiply them without overflow. rowBytes counts the
// bytes of one plane's row, so a full line takes rowBytes * planes.
struct PcxHeader {
    int version = 0, bits = 0, planes = 0, rowBytes = 0;
    std::int64_t width = 0, height = 0;
    int xDpi = 0, yDpi = 0;
    int depth = 0; // loaded depth
};

// Reads nothing beyond the first 128 bytes, so success says nothing about the pixel data. When it
// returns true, both sizes are positive, depth is 1, 4, 8 or 24, and rowBytes covers the width;
// the decoder's copies rely on this.
bool Parse(Bytes b, PcxHeader& h)
{
    if (b.size < kHeader || b.data[0] != 0x0A || b.data[2] != 1) return false;
    h.version = b.data[1];
    if (h.version > 5 || h.version == 1) return false;
    h.bits = b.data[3];
    const int xmin = static_cast<int>(U16(b.data + 4)), ymin = static_cast<int>(U16(b.data + 6));
    const int xmax = static_cast<int>(U16(b.data + 8)), ymax = static_cast<int>(U16(b.data + 10));
    // The corners are inclusive: 0 to 639 is 640 pixels. Reversed corners give zero or less and
    // are refused below.
    h.width = static_cast<std::int64_t>(xmax) - xmin + 1;
    h.height = static_cast<std::int64_t>(ymax) - ymin + 1;
    h.xDpi = static_cast<int>(U16(b.data + 12));
    h.yDpi = static_cast<int>(U16(b.data + 14));
    h.planes = b.data[65];
    h.rowBytes = static_cast<int>(U16(b.data + 66));
    if (h.width <= 0 || h.height <= 0) return false;
    if (h.bits == 1 && h.planes == 1)
        h.depth = 1;
    else if ((h.bits == 1 && h.planes == 4) || (h.bits == 4 && h.planes == 1))
        h.depth = 4;
    else if (h.bits == 8 && h.planes == 1)
        h.depth = 8;
    else if (h.bits == 8 && h.planes == 3)
        h.depth = 24;
    else
        return false;
    // Each plane's row holds at least the row's pixels.
    if (h.rowBytes <= 0 || static_cast<std::int64_t>(h.rowBytes) * 8 < h.width * h.bits) return false;
    return true;
}

} // namespace

bool PcxProbe(Bytes b)
{
    PcxHeader h;
    return Parse(b, h);
}

// Works from the header alone, so it can succeed on a file whose pixel data PcxDecode then
// refuses.
bool PcxInfo(Bytes b, FileFacts& facts)
{
    PcxHeader h;
    if (!Parse(b, h)) return false;
    FileInfoRecord& info = facts.info;
    info.code = KBL_FORMAT_PCX;
    info.width = static_cast<int>(h.width);
    info.height = static_cast<int>(h.height);
    info.xDpi = h.xDpi;
    info.yDpi = h.yDpi;
    info.bitsPerPixel = h.bits * h.planes;
    info.imageCount = 1;
    info.options = KBL_SAVE_RLE;
    SetInfoText(info, h.depth == 1 ? "bilevel" : h.depth <= 8 ? "palette" : "rgb");
    facts.loadedBpp = h.depth;
    return true;
}

// Unlike the JPEG and PNG decoders, it keeps no partial picture: data that ends early gives null.
ImagePtr PcxDecode(Bytes b, LoadControl& control, const DecodeOptions&)
{
    PcxHeader h;
    if (!Parse(b, h) || !SizeAllowed(h.width, h.height, h.depth)) return nullptr;
    // The 256-colour palette: 769 bytes from the end, marked by 12.
    const bool tail256 = h.depth == 8 && b.size >= kHeader + 769 && b.data[b.size - 769] == 0x0C;
    // Pixel data stops before the palette, so a short picture cannot take palette bytes for runs.
    const size_t end = tail256 ? b.size - 769 : b.size;
    const size_t total = static_cast<size_t>(h.rowBytes) * static_cast<size_t>(h.planes);
    // A run (two bytes) fills 63 bytes of a line at most and never crosses
    // lines: a picture its bytes cannot hold is refused before it is made.
    const std::uint64_t lineMin = 2 * (total / 63) + (total % 63 ? 1 : 0);
    // With 100 bytes to a line, lineMin is 2 * 1 + 1 = 3, so 1000 rows need at least 3000 bytes
    // after the header.
    if (lineMin * static_cast<std::uint64_t>(h.height) > end - std::min(end, kHeader)) return nullptr;
    ImagePtr image = NewImage(static_cast<int>(h.width), static_cast<int>(h.height), h.depth);
    if (!image) return nullptr;
    image->xDpi = h.xDpi;
    image->yDpi = h.yDpi;
    // Bilevel files are black and white whatever their map says (readers
    // ignore it: writers leave it empty or fill it with anything).
    if (h.depth == 4) {
        for (int i = 0; i < 16; ++i) {
            const BYTE* e = b.data + 16 + 3 * i;
            image->Table()[i] = RGBQUAD{e[2], e[1], e[0], 0};
        }
    } else if (h.depth == 8) {
        // Without the marker the table stays as NewImage left it.
        for (int i = 0; i < 256; ++i) {
            if (tail256) {
                const BYTE* e = b.data + b.size - 768 + 3 * i;
                image->Table()[i] = RGBQUAD{e[2], e[1], e[0], 0};
            }
        }
    }
    SyncPalette(*image);

    // One buffer holds all planes of a line, so a run may pass from one plane into the next,
    // though not into the next line.
    std::vector<BYTE> line(total);
    size_t at = kHeader;
    for (int y = 0; y < image->height; ++y) {
        // Decode one scan line of all planes; a run stops at the line's end.
        size_t n = 0;
        while (n < total) {
            if (at >= end) return nullptr;
            BYTE c = b.data[at++];
            size_t count = 1;
            // Two high bits set mark a count in the low six, with the value in the next byte. A
            // count of zero writes nothing but still uses up two bytes, so the loop moves on.
            if ((c & 0xC0) == 0xC0) {
                count = c & 0x3F;
                if (at >= end) return nullptr;
                c = b.data[at++];
            }
            // The excess is dropped, not carried over: with 10 bytes left, a run of 20 writes 10.
            if (count > total - n) count = total - n;
            std::memset(line.data() + n, c, count);
            n += count;
        }
        BYTE* row = image->Row(y);
        const BYTE* p = line.data();
        const int w = image->width;
        switch (h.depth) {
        case 1:
        // File rows may be padded beyond the image's row, hence the smaller of the two lengths.
        case 8: std::memcpy(row, p, std::min(static_cast<size_t>(h.rowBytes), PackedBytes(w, h.depth))); break;
        case 4:
            if (h.bits == 4) {
                std::memcpy(row, p, std::min(static_cast<size_t>(h.rowBytes), PackedBytes(w, 4)));
            } else {
                for (int x = 0; x < w; ++x) {
                    int v = 0;
                    // Plane 0 gives the lowest bit of the index. Pixel 10 is bit 5 of byte 1 in
                    // each plane; bits 1, 0, 1, 0 from planes 0 to 3 make index 5.
                    for (int plane = 0; plane < 4; ++plane)
                        v |= ((p[plane * h.rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1) << plane;
                    PutIndex(row, x, 4, v);
                }
            }
            break;
        case 24:
            // The planes come as red, green, blue; the image's rows hold blue first.
            for (int x = 0; x < w; ++x) {
                row[3 * x + 2] = p[x];
                row[3 * x + 1] = p[h.rowBytes + x];
                row[3 * x] = p[2 * h.rowBytes + x];
            }
            break;
        }
        if ((y & 15) == 15 && !control.Band(y + 1)) return nullptr;
    }
    control.Rows(image->height);
    return image;
}

namespace {

// Five bytes of 0x07 become C5 07. A single byte of 0xC0 or more also needs a count, or it would
// be read back as one: 0xC5 becomes C1 C5. The limit of 63 is what six bits hold.
void PackRun(std::string& out, const BYTE* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i]) ++run;
        if (run > 1 || (p[i] & 0xC0) == 0xC0) out.push_back(static_cast<char>(0xC0 | run));
        out.push_back(static_cast<char>(p[i]));
        i += run;
    }
}

} // namespace

bool PcxEncode(const Image& image, SaveFile& out, int, int, Progress& progress)
{
    // 4-bit pictures go out as four 1-bit planes, the form readers take.
    const int planes = image.bpp == 24 ? 3 : image.bpp == 4 ? 4 : 1;
    const int bits = image.bpp == 4 ? 1 : image.bpp == 24 ? 8 : image.bpp;
    int rowBytes = (image.width * bits + 7) / 8;
    // Rows are padded to an even length: 3 pixels of 8 bits take 4 bytes.
    rowBytes += rowBytes & 1;
    std::string head(kHeader, '\0');
    head[0] = 0x0A;
    head[1] = 5;
    head[2] = 1;
    head[3] = static_cast<char>(bits);
    auto put16 = [&](size_t at, unsigned v) {
        head[at] = static_cast<char>(v & 0xFF);
        head[at + 1] = static_cast<char>(v >> 8);
    };
    // The upper left corner stays at zero from the cleared header, so the inclusive lower right
    // one is the size less one.
    put16(8, static_cast<unsigned>(image.width - 1));
    put16(10, static_cast<unsigned>(image.height - 1));
    put16(12, static_cast<unsigned>(image.xDpi > 0 ? image.xDpi : 72));
    put16(14, static_cast<unsigned>(image.yDpi > 0 ? image.yDpi : 72));
    if (image.bpp <= 4) {
        for (int i = 0; i < image.PaletteSize(); ++i) {
            const RGBQUAD& q = image.Table()[i];
            head[16 + 3 * i] = static_cast<char>(q.rgbRed);
            head[17 + 3 * i] = static_cast<char>(q.rgbGreen);
            head[18 + 3 * i] = static_cast<char>(q.rgbBlue);
        }
    }
    head[65] = static_cast<char>(planes);
    put16(66, static_cast<unsigned>(rowBytes));
    put16(68, 1); // colour palette
    if (!WriteAll(out, head.data(), head.size())) return false;
    std::vector<BYTE> plane(static_cast<size_t>(rowBytes));
    std::string encoded;
    for (int y = 0; y < image.height; ++y) {
        const BYTE* row = image.Row(y);
        encoded.clear();
        // Each plane is packed by itself, so no run crosses a plane or a row. The buffer is
        // cleared first because the 4-bit case only sets bits and the padding must be zero.
        for (int k = 0; k < planes; ++k) {
            std::fill(plane.begin(), plane.end(), 0);
            for (int x = 0; x < image.width; ++x) {
                switch (image.bpp) {
                case 1: plane[static_cast<size_t>(x >> 3)] = row[x >> 3]; break;
                case 8: plane[static_cast<size_t>(x)] = row[x]; break;
                // Plane 0 takes offset 2, the red byte, and plane 2 takes offset 0, the blue one.
                case 24: plane[static_cast<size_t>(x)] = row[3 * x + 2 - k]; break;
                case 4:
                    if ((GetIndex(row, x, 4) >> k) & 1) plane[static_cast<size_t>(x >> 3)] |= 0x80 >> (x & 7);
                    break;
                }
            }
            // Whole bytes were copied, so bits past the width are cleared here: at width 10, byte
            // 1 is masked with 0xC0.
            if (image.bpp == 1 && image.width % 8)
                plane[static_cast<size_t>(image.width / 8)] &= static_cast<BYTE>(0xFF << (8 - image.width % 8));
            PackRun(encoded, plane.data(), plane.size());
        }
        if (!WriteAll(out, encoded.data(), encoded.size())) return false;
        progress.Rows(y + 1);
    }
    // The marker and 256 entries of three bytes make the 769 bytes PcxDecode looks for.
    if (image.bpp == 8) {
        std::string tail(769, '\0');
        tail[0] = 0x0C;
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD& q = image.Table()[i];
            tail[1 + 3 * i] = static_cast<char>(q.rgbRed);
            tail[2 + 3 * i] = static_cast<char>(q.rgbGreen);
            tail[3 + 3 * i] = static_cast<char>(q.rgbBlue);
        }
        if (!WriteAll(out, tail.data(), tail.size())) return false;
    }
    return true;
}

} // namespace kbl
