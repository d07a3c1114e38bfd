// BMP files and packed DIBs: every header version (OS/2 core and 2.x,
// Windows 3 to 5), RLE4 and RLE8, bit fields, top-down rows. Everything is
// read from outside data: sizes in 64 bits, the header, masks, colour table,
// pixels and runs all inside the bytes.
#include <string>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

// Turns BMP files and packed DIBs into images, and images back into either. BmpInfo and BmpDecode
// step over the 14-byte file header and meet in DecodeDib, where ParseHeader fills the DibHeader
// that the later steps take depth, masks and table position from. Pixels then pass through
// DecodeRle or a plain row loop into an image of 1, 4, 8 or 24 bits. On the way out BmpEncode
// builds its own header and may pack rows with EncodeRleRow, while AppendPackedDib copies table
// and bits as they lie in memory. Image memory runs bottom-up like the usual file, so only
// top-down DIBs need their rows turned.
constexpr size_t kFileHeader = 14;

// What ParseHeader found, normalised across header versions. Once it returns true, width and
// height are positive, and tableEntries is at most 2^bpp with the whole table inside the bytes. It
// is 0 above 8 bits.
struct DibHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // positive, rows counted once (icons: the XOR part)
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t masks[4] = {}; // red, green, blue, alpha
    size_t tableOffset = 0;      // from the header's start
    int tableEntries = 0;
    int entrySize = 4;
    std::int32_t xPpm = 0, yPpm = 0;
};

// Shared by BmpProbe and ParseHeader. ParseHeader picks fields by comparing the size with 20, 36,
// 40 and 52, so a size added here must also fit those comparisons.
bool KnownSize(std::uint32_t size)
{
    switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124: return true;
    default: return false;
    }
}

// A mask is contiguous, inside the depth; masks do not overlap.
bool MasksValid(const std::uint32_t* masks, int count, int bpp)
{
    // Collects the bits claimed so far, so that a later mask touching any of them is refused.
    std::uint32_t seen = 0;
    // Depth 32 is a case of its own because shifting a 32-bit 1 by 32 is undefined. Depth 16 gives
    // 0xFFFF.
    const std::uint32_t allowed = bpp == 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t m = masks[i];
        // Red, green and blue must be present; a fourth mask of zero just means no alpha.
        if (i < 3 && m == 0) return false;
        if (m == 0) continue;
        if ((m & ~allowed) || (m & seen)) return false;
        // Adding the lowest set bit carries through a single run and clears it: 0x7C00 + 0x0400 =
        // 0x8000, which shares no bit with the mask. With a gap, 0x5000 + 0x1000 = 0x6000 still
        // shares 0x4000 and is refused.
        const std::uint32_t low = m & (~m + 1);
        if (((m + low) & m) != 0) return false; // not one run of bits
        seen |= m;
    }
    return true;
}

bool ParseHeader(Bytes b, DibHeader& h, bool icon)
{
    // The bytes start at the DIB header, not at the file header. Twelve bytes cover the smallest
    // header; the next check makes sure the declared size is there before any field beyond that is
    // read. On false, h may be partly filled.
    if (b.size < 12) return false;
    h.size = U32(b.data);
    if (!KnownSize(h.size) || h.size > b.size) return false;
    const BYTE* p = b.data;
    int planes;
    if (h.size == 12) {
        h.width = U16(p + 4);
        // The 12-byte header has 16-bit sizes. The height is read as signed, so a negative one
        // marks top-down rows here too.
        h.height = static_cast<std::int16_t>(U16(p + 6));
        planes = static_cast<int>(U16(p + 8));
        h.bpp = static_cast<int>(U16(p + 10));
        h.entrySize = 3;
    } else {
        h.width = S32(p + 4);
        h.height = S32(p + 8);
        planes = static_cast<int>(U16(p + 12));
        h.bpp = static_cast<int>(U16(p + 14));
        h.compression = h.size >= 20 ? U32(p + 16) : BI_RGB;
        if (h.size >= 40) {
            h.xPpm = S32(p + 24);
            h.yPpm = S32(p + 28);
        }
    }
    if (planes != 1) return false;
    if (h.height < 0) {
        h.topDown = true;
        // The 64-bit field lets even -2147483648 be negated without overflow.
        h.height = -h.height;
    }
    // Halved after the sign is gone: a stored height of 64 means 32 picture rows followed by 32
    // AND rows.
    if (icon) h.height /= 2;
    if (h.width <= 0 || h.height <= 0) return false;
    // OS/2 2.x headers use 3 for Huffman 1D and 4 for RLE24; neither is read.
    if ((h.size == 16 || h.size == 64) && h.compression > BI_RLE4) return false;
    switch (h.compression) {
    case BI_RGB:
        if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) return false;
        break;
    case BI_RLE8:
        // Top-down runs are refused because DecodeRle counts its rows from the bottom only.
        if (h.bpp != 8 || h.topDown) return false;
        break;
    case BI_RLE4:
        if (h.bpp != 4 || h.topDown) return false;
        break;
    case BI_BITFIELDS:
    case 6: // alpha bit fields
        if (h.bpp != 16 && h.bpp != 32) return false;
        break;
    default: return false;
    }
    // Tracks where the header and any masks behind it end, which is where the colour table starts.
    size_t after = h.size;
    if (h.compression == BI_BITFIELDS || h.compression == 6) {
        const int count = h.compression == 6 ? 4 : 3;
        if (h.size >= 52) {
            // Headers of 52 bytes and more hold the masks at offset 40. The size test in the loop
            // leaves the fourth at zero for a 52-byte header, which has room for three.
            for (int i = 0; i < 4 && 40 + 4 * i + 4 <= static_cast<int>(h.size); ++i) h.masks[i] = U32(p + 40 + 4 * i);
        } else {
            if (b.size < after + 4u * count) return false;
            for (int i = 0; i < count; ++i) h.masks[i] = U32(p + after + 4 * i);
            // Masks behind a shorter header push the table back: three of them after 40 bytes put
            // it at 52.
            after += 4u * count;
        }
        if (!MasksValid(h.masks, count, h.bpp)) return false;
    } else if (h.bpp == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 and 32-bit ones 8-8-8. Setting the masks
        // here lets DecodeDib treat both cases alike.
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.bpp == 32) {
        h.masks[0] = 0xFF0000;
        h.masks[1] = 0x00FF00;
        h.masks[2] = 0x0000FF;
    }
    h.tableOffset = after;
    if (h.bpp <= 8) {
        const std::uint32_t max = 1u << h.bpp;
        std::uint32_t used = h.size >= 36 ? U32(p + 32) : 0;
        // Zero stands for a full table, so 4-bit pixels get 16 entries. More entries than the
        // depth can index are refused, since DecodeDib copies this many into the image's table.
        if (used == 0) used = max;
        if (used > max) return false;
        h.tableEntries = static_cast<int>(used);
        if (h.tableOffset + static_cast<size_t>(used) * static_cast<size_t>(h.entrySize) > b.size) return false;
    }
    return true;
}

// Palette depths are kept; 16, 24 and 32 bits all load as 24. The result is never 0 for a parsed
// header, which BmpInfo relies on.
int LoadedDepth(const DibHeader& h)
{
    return h.bpp <= 8 ? h.bpp : 24;
}

// A channel of a bit field widened to 8 bits by repeating its bits (or
// narrowed by dropping the low ones).
struct Field {
    int shift = 0, bits = 0;
    std::uint32_t max = 0;
    explicit Field(std::uint32_t mask)
    {
        if (!mask) return;
        // Ends only because a zero mask has already returned. The shift that brings the mask down
        // to bit 0 is the one later applied to each pixel.
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
        while (mask) {
            mask >>= 1;
            ++bits;
        }
    }
    BYTE operator()(std::uint32_t v) const
    {
        if (!max) return 0;
        std::uint32_t c = (v >> shift) & max;
        // Wide channels keep their top eight bits: a 10-bit value is shifted right by 2.
        if (bits >= 8) return static_cast<BYTE>(c >> (bits - 8));
        std::uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | c;
        // The number of bits the loop has put into out, the first multiple of the channel width
        // that reaches 8. For 5 bits it is 10, so 16 becomes 1000010000 and, shifted right by 2,
        // 132; the largest value 31 becomes 255.
        const int total = (8 + bits - 1) / bits * bits;
        return static_cast<BYTE>(out >> (total - 8));
    }
};

// RLE runs into an image of the loaded depth (rows from the bottom).
bool DecodeRle(Bytes b, size_t at, const DibHeader& h, Image& image, LoadControl* control)
{
    const int bpp = h.bpp;
    int x = 0, y = 0; // y counts rows from the bottom
    size_t i = at;
    int reported = 0;
    // Pixels outside the image are dropped but x still advances. Deltas can move x past the right
    // edge, so this test is what keeps the write inside the row.
    auto put = [&](int v) {
        if (x < image.width && y < image.height)
            PutIndex(image.bits + static_cast<size_t>(y) * image.stride, x, bpp, v);
        ++x;
    };
    while (y < image.height) {
        if (i + 2 > b.size) return true; // a missing end marker ends the picture
        const int count = b.data[i], value = b.data[i + 1];
        i += 2;
        if (count > 0) {
            // An encoded run never spills into the next row.
            for (int k = 0; k < count && x < image.width; ++k)
                put(bpp == 8 ? value : (k & 1) ? value & 0x0F : value >> 4);
            continue;
        }
        // A zero count turns the second byte into a command: 0, 1 and 2 are markers, and anything
        // higher is the length of an absolute run.
        if (value == 0) { // end of line
            x = 0;
            ++y;
            // Compares with the last reported row instead of testing for a multiple of 16, because
            // a delta may jump over such a row. A false from Band abandons the decode.
            if (control && y - reported >= 16) {
                reported = y;
                if (!control->Band(y)) return false;
            }
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 2 > b.size) return true;
            // Moves right and up without writing, so the pixels passed over keep what the image
            // held.
            x += b.data[i];
            y += b.data[i + 1];
            i += 2;
        } else { // absolute run of `value` pixels, padded to a word
            // RLE4 packs two pixels to a byte, high half first: 5 pixels take 3 bytes, and the
            // step below moves on by 4 to stay on a word.
            const size_t bytes = bpp == 8 ? static_cast<size_t>(value) : (static_cast<size_t>(value) + 1) / 2;
            // Unlike a missing marker, a run cut short in its pixels fails the whole decode.
            if (i + bytes > b.size) return false;
            for (int k = 0; k < value && x < image.width; ++k)
                put(bpp == 8 ? b.data[i + k] : (k & 1) ? b.data[i + k / 2] & 0x0F : b.data[i + k / 2] >> 4);
            i += (bytes + 1) & ~size_t(1);
        }
    }
    return true;
}

} // namespace

ImagePtr DecodeDib(Bytes b, size_t bitsOffset, bool icon, LoadControl* control, FileFacts* facts)
{
    // With facts given, only the header is read and the result is nullptr even on success; the
    // caller tells success by loadedBpp. Otherwise nullptr means refused, cancelled or out of
    // memory.
    DibHeader h;
    if (!ParseHeader(b, h, icon)) return nullptr;
    if (facts) {
        FileInfoRecord& info = facts->info;
        info.width = static_cast<int>(h.width);
        info.height = static_cast<int>(h.height);
        info.bitsPerPixel = h.bpp;
        info.xDpi = DpiFromPpm(h.xPpm);
        info.yDpi = DpiFromPpm(h.yPpm);
        info.imageCount = 1;
        info.options = h.compression == BI_RLE4 || h.compression == BI_RLE8 ? KBL_SAVE_RLE : KBL_SAVE_STORED;
        SetInfoText(info, h.bpp == 1 ? "bilevel" : h.bpp <= 8 ? "palette" : h.masks[3] ? "rgba" : "rgb");
        facts->loadedBpp = LoadedDepth(h);
        return nullptr;
    }
    // Checked before NewImage so that a small file cannot claim a huge picture, and before the int
    // casts below.
    if (!SizeAllowed(h.width, h.height, LoadedDepth(h))) return nullptr;
    const size_t tableBytes = static_cast<size_t>(h.tableEntries) * static_cast<size_t>(h.entrySize);
    if (bitsOffset == 0) bitsOffset = h.tableOffset + tableBytes;
    if (bitsOffset > b.size) return nullptr;
    // File rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, giving 32 bytes. The
    // arithmetic is 64-bit because the width comes straight from the file.
    const std::uint64_t stride = (static_cast<std::uint64_t>(h.width) * h.bpp + 31) / 32 * 4;
    const bool rle = h.compression == BI_RLE4 || h.compression == BI_RLE8;
    // The offset check above keeps this subtraction from wrapping. Run-length data has no size
    // known in advance, so DecodeRle checks its bounds as it goes.
    if (!rle && stride * static_cast<std::uint64_t>(h.height) > b.size - bitsOffset) return nullptr;

    ImagePtr image = NewImage(static_cast<int>(h.width), static_cast<int>(h.height), LoadedDepth(h));
    if (!image) return nullptr;
    image->xDpi = DpiFromPpm(h.xPpm);
    image->yDpi = DpiFromPpm(h.yPpm);
    image->Header().biXPelsPerMeter = h.xPpm > 0 ? h.xPpm : 0;
    image->Header().biYPelsPerMeter = h.yPpm > 0 ? h.yPpm : 0;
    // The file's table may be shorter than the image's; entries it does not supply stay black.
    for (int i = 0; i < image->PaletteSize(); ++i) image->Table()[i] = RGBQUAD{0, 0, 0, 0};
    for (int i = 0; i < h.tableEntries; ++i) {
        // Entries of 3 and 4 bytes both begin blue, green, red; the fourth byte, where there is
        // one, is not carried over.
        const BYTE* e = b.data + h.tableOffset + static_cast<size_t>(i) * h.entrySize;
        image->Table()[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    SyncPalette(*image);

    if (rle) {
        if (!DecodeRle(b, bitsOffset, h, *image, control)) return nullptr;
        return image;
    }
    const Field red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    const size_t rowBytes = static_cast<size_t>(stride);
    for (int r = 0; r < image->height; ++r) {
        // File row r: from the bottom unless top-down.
        const BYTE* src = b.data + bitsOffset + static_cast<size_t>(r) * rowBytes;
        BYTE* dst = h.topDown ? image->Row(r) : image->bits + static_cast<size_t>(r) * image->stride;
        switch (h.bpp) {
        case 1:
        case 4:
        case 8:
        // These depths have the same layout in file and image, so rows are copied whole. Depths 16
        // and 32 go through the fields and come out as blue, green, red.
        case 24: std::memcpy(dst, src, static_cast<size_t>(KBLCalcScanBytes(image->width, h.bpp))); break;
        case 16:
            for (int x = 0; x < image->width; ++x) {
                const std::uint32_t v = U16(src + 2 * x);
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
            break;
        case 32:
            for (int x = 0; x < image->width; ++x) {
                const std::uint32_t v = U32(src + 4 * x);
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
            break;
        }
        // Reports after rows 16, 32 and so on; a false from Band drops the picture.
        if (control && (r & 15) == 15 && !control->Band(r + 1)) return nullptr;
    }
    if (control) control->Rows(image->height);

    if (icon) {
        // The AND bitmap follows the XOR one: set bits are transparent. A
        // 32-bit icon with any alpha uses its alpha instead.
        const size_t xorBytes = rowBytes * static_cast<size_t>(h.height);
        const size_t andStride = static_cast<size_t>((h.width + 31) / 32 * 4);
        ImagePtr mask = NewImage(image->width, image->height, 1);
        if (!mask) return nullptr;
        // Some 32-bit icons leave the fourth byte zero throughout. Taking that as alpha would make
        // the whole icon transparent, so one nonzero byte is required before it counts.
        bool anyAlpha = false;
        if (h.bpp == 32) {
            for (int r = 0; r < image->height && !anyAlpha; ++r)
                for (int x = 0; x < image->width; ++x)
                    if (b.data[bitsOffset + r * rowBytes + 4 * x + 3]) {
                        anyAlpha = true;
                        break;
                    }
        }
        bool anySet = false;
        if (anyAlpha) {
            for (int r = 0; r < image->height; ++r) {
                BYTE* m = mask->bits + static_cast<size_t>(r) * mask->stride;
                const BYTE* src = b.data + bitsOffset + r * rowBytes;
                for (int x = 0; x < image->width; ++x)
                    if (src[4 * x + 3] < 128) {
                        // The mask has one bit per pixel, so alpha is cut at the middle: 127
                        // becomes transparent, 128 stays opaque.
                        PutIndex(m, x, 1, 1);
                        anySet = true;
                    }
            }
        } else if (bitsOffset + xorBytes + andStride * static_cast<size_t>(h.height) <= b.size) {
            for (int r = 0; r < image->height; ++r) {
                const BYTE* src = b.data + bitsOffset + xorBytes + static_cast<size_t>(r) * andStride;
                BYTE* m = mask->bits + static_cast<size_t>(r) * mask->stride;
                std::memcpy(m, src, static_cast<size_t>(mask->stride));
                // Looks at real pixels only, so set padding bits do not count as transparency.
                // Once one is found the search stops, but the remaining rows are still copied.
                for (int x = 0; x < image->width && !anySet; ++x) anySet = GetIndex(m, x, 1) != 0;
            }
        }
        // An icon with nothing transparent gets no mask. The image holds the mask, while the mask
        // is given only a raw pointer back.
        if (anySet) {
            image->mask = mask;
            mask->maskOf = image.get();
        }
    }
    return image;
}

void AppendPackedDib(const Image& image, std::string& out)
{
    // Works on a copy of the header, so the image is untouched. Size, compression and table length
    // are set afresh to describe exactly what is appended, which lets DecodeDib find the bits with
    // an offset of 0.
    BITMAPINFOHEADER h = image.Header();
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(image.SizeBytes());
    h.biClrUsed = static_cast<DWORD>(image.PaletteSize());
    h.biClrImportant = 0;
    out.append(reinterpret_cast<const char*>(&h), sizeof h);
    out.append(reinterpret_cast<const char*>(image.Table()),
               sizeof(RGBQUAD) * static_cast<size_t>(image.PaletteSize()));
    out.append(reinterpret_cast<const char*>(image.bits), image.SizeBytes());
}

bool BmpProbe(Bytes b)
{
    // The length is tested first, as it covers the signature and the four size bytes at offset 14.
    // The header size backs up the two letters, which alone could open any text.
    if (b.size < kFileHeader + 12 || b.data[0] != 'B' || b.data[1] != 'M') return false;
    return KnownSize(U32(b.data + kFileHeader));
}

bool BmpInfo(Bytes b, FileFacts& facts)
{
    if (!BmpProbe(b)) return false;
    // The returned pointer is nullptr either way. A refused header leaves loadedBpp as it came in,
    // so facts must arrive with it at 0.
    DecodeDib({b.data + kFileHeader, b.size - kFileHeader}, 0, false, nullptr, &facts);
    facts.info.code = KBL_FORMAT_BMP;
    return facts.loadedBpp != 0;
}

ImagePtr BmpDecode(Bytes b, LoadControl& control, const DecodeOptions&)
{
    if (!BmpProbe(b)) return nullptr;
    const std::uint32_t offBits = U32(b.data + 10);
    const Bytes dib{b.data + kFileHeader, b.size - kFileHeader};
    // A zero or impossible bfOffBits: the pixels follow the colour table.
    size_t at = 0;
    // The stored offset counts from the start of the file, DecodeDib's from the DIB header: 54
    // becomes 40.
    if (offBits > kFileHeader && offBits < b.size) at = offBits - kFileHeader;
    return DecodeDib(dib, at, false, &control, nullptr);
}

namespace {

// RLE8 / RLE4 of one row (top-down pixels x of the row), with an
// end-of-line marker.
void EncodeRleRow(const Image& image, const BYTE* row, std::string& out)
{
    const int bpp = image.bpp, w = image.width;
    auto at = [&](int x) { return GetIndex(row, x, bpp); };
    int x = 0;
    // Each round writes at least one pixel. Five pixels 1 2 1 2 1 in RLE4 become 05 12; in RLE8, 5
    // 5 5 7 becomes 03 05 01 07.
    while (x < w) {
        // A run of equal values (RLE4: alternating pairs count as a run of the pair).
        int run = 1;
        if (bpp == 8) {
            while (x + run < w && run < 255 && at(x + run) == at(x)) ++run;
        } else {
            while (x + run < w && run < 255 && at(x + run) == at(x + (run & 1))) ++run;
        }
        // A run that reaches the row's end is written however short it is, so the absolute branch
        // below has at least two pixels left to work with.
        if (run >= 3 || x + run >= w) {
            const int value = bpp == 8 ? at(x) : (at(x) << 4) | (run > 1 ? at(x + 1) : 0);
            out.push_back(static_cast<char>(run));
            out.push_back(static_cast<char>(value));
            x += run;
            continue;
        }
        // An absolute run up to the next repeat.
        int len = 0;
        // Stops where three equal pixels begin. The first pixel cannot start such a triple, as it
        // would have been taken as a run above, so len is at least 1.
        while (x + len < w && len < 255) {
            int ahead = 1;
            while (x + len + ahead < w && ahead < 3 && at(x + len + ahead) == at(x + len)) ++ahead;
            if (ahead >= 3) break;
            ++len;
        }
        // Absolute lengths 1 and 2 would read as the end-of-bitmap and delta markers, so these
        // pixels go out as runs of one.
        if (len < 3) {
            for (int k = 0; k < len; ++k) {
                out.push_back(1);
                out.push_back(static_cast<char>(bpp == 8 ? at(x + k) : at(x + k) << 4));
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<char>(len));
            std::string bytes;
            if (bpp == 8) {
                for (int k = 0; k < len; ++k) bytes.push_back(static_cast<char>(at(x + k)));
            } else {
                for (int k = 0; k < len; k += 2)
                    bytes.push_back(static_cast<char>((at(x + k) << 4) | (k + 1 < len ? at(x + k + 1) : 0)));
            }
            // The pad keeps the word alignment DecodeRle skips by: 1 2 3 in RLE8 is written as 00
            // 03 01 02 03 00.
            if (bytes.size() & 1) bytes.push_back(0);
            out += bytes;
        }
        x += len;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

bool BmpEncode(const Image& image, SaveFile& out, int options, int, Progress& progress)
{
    // Other depths ignore the run-length option and are stored plain.
    const bool rle = (options & KBL_SAVE_RLE) && (image.bpp == 8 || image.bpp == 4);
    std::string pixels;
    if (rle) {
        // Packed in memory first, because the header written ahead of the pixels needs their final
        // size.
        for (int r = 0; r < image.height; ++r) {
            EncodeRleRow(image, image.bits + static_cast<size_t>(r) * image.stride, pixels);
            progress.Rows(r + 1);
        }
        pixels.push_back(0);
        pixels.push_back(1);
    }
    const size_t table = sizeof(RGBQUAD) * static_cast<size_t>(image.PaletteSize());
    const size_t dataSize = rle ? pixels.size() : image.SizeBytes();
    std::string head;
    head += "BM";
    Put32(head, static_cast<std::uint32_t>(kFileHeader + 40 + table + dataSize));
    Put32(head, 0);
    // Where the pixels start: with 256 table entries, 14 + 40 + 1024 = 1078.
    Put32(head, static_cast<std::uint32_t>(kFileHeader + 40 + table));
    Put32(head, 40);
    Put32(head, static_cast<std::uint32_t>(image.width));
    // A positive height declares bottom-up rows, matching the order in which both branches walk
    // image.bits.
    Put32(head, static_cast<std::uint32_t>(image.height));
    Put16(head, 1);
    Put16(head, static_cast<unsigned>(image.bpp));
    Put32(head, rle ? (image.bpp == 8 ? BI_RLE8 : BI_RLE4) : BI_RGB);
    Put32(head, static_cast<std::uint32_t>(dataSize));
    Put32(head, static_cast<std::uint32_t>(PpmFromDpi(image.xDpi)));
    Put32(head, static_cast<std::uint32_t>(PpmFromDpi(image.yDpi)));
    Put32(head, static_cast<std::uint32_t>(image.PaletteSize()));
    Put32(head, 0);
    head.append(reinterpret_cast<const char*>(image.Table()), table);
    if (!WriteAll(out, head.data(), head.size())) return false;
    if (rle) return WriteAll(out, pixels.data(), pixels.size());
    // Padding bytes are written as zeros whatever the image holds there.
    std::vector<BYTE> row(static_cast<size_t>(image.stride));
    const size_t used = static_cast<size_t>(KBLCalcScanBytes(image.width, image.bpp));
    for (int r = 0; r < image.height; ++r) {
        std::memcpy(row.data(), image.bits + static_cast<size_t>(r) * image.stride, static_cast<size_t>(image.stride));
        // Clears the unused low bits of the last partly filled byte: 10 pixels of 1 bit leave 2 in
        // byte 1, which is masked with 0xC0. The loop below then clears from byte 2 on.
        if (image.bpp < 8 && image.width * image.bpp % 8) {
            const int keep = image.width * image.bpp % 8;
            row[static_cast<size_t>(image.width * image.bpp / 8)] &= static_cast<BYTE>(0xFF << (8 - keep));
        }
        for (size_t k = (static_cast<size_t>(image.width) * image.bpp + 7) / 8; k < used; ++k) row[k] = 0;
        if (!WriteAll(out, row.data(), row.size())) return false;
        progress.Rows(r + 1);
    }
    return true;
}

} // namespace kbl
