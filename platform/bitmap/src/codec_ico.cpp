// ICO files: a directory of icons, each a DIB (with its AND mask) or a PNG.
// A load gives the largest entry (the deepest among equals) with its
// transparency as the mask; entries must lie inside the file.
#include <string>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

// Byte sizes of the file header and of one directory entry; Directory's bounds checks and the
// offset IcoEncode writes both rest on them.
constexpr size_t kDir = 6, kEntry = 16;
constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Entry {
    int width, height, bpp;
    size_t offset, size;
};

// One bad entry rejects the whole file. On true there is at least one entry and each lies inside
// the file, so callers may index with Best and read an entry's first 12 bytes unchecked. On false,
// entries may be partly filled.
bool Directory(Bytes b, std::vector<Entry>& entries)
{
    if (b.size < kDir || U16(b.data) != 0 || (U16(b.data + 2) != 1 && U16(b.data + 2) != 2)) return false;
    const unsigned count = U16(b.data + 4);
    // The full table must fit before the loop reads it: 3 entries need 6 + 3 * 16 = 54 bytes.
    if (count == 0 || kDir + static_cast<size_t>(count) * kEntry > b.size) return false;
    for (unsigned i = 0; i < count; ++i) {
        const BYTE* e = b.data + kDir + i * kEntry;
        const std::uint32_t size = U32(e + 8), offset = U32(e + 12);
        // Data may not overlap the directory. Testing offset first keeps b.size - offset from
        // wrapping, and comparing by subtraction avoids a 32-bit overflow of offset + size.
        if (size < 12 || offset < kDir + count * kEntry || offset > b.size || size > b.size - offset) return false;
        // A size byte of 0 stands for 256, which does not fit in a byte.
        entries.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, static_cast<int>(U16(e + 6)), offset, size});
    }
    return true;
}

// The entry a load takes: the largest, then the deepest by its own header.
int Best(Bytes b, const std::vector<Entry>& entries)
{
    int best = -1;
    std::int64_t bestArea = -1;
    int bestDepth = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const BYTE* p = b.data + e.offset;
        int depth = e.bpp;
        // The depth sits in bytes 14 and 15 of a header of 40 bytes or more; a shorter header
        // keeps the directory's value.
        if (e.size >= 16 && std::memcmp(p, kPngSignature, 8) != 0 && U32(p) >= 40)
            depth = static_cast<int>(U16(p + 14));
        if (std::memcmp(p, kPngSignature, 8) == 0) depth = 32;
        const std::int64_t area = static_cast<std::int64_t>(e.width) * e.height;
        // Area decides first: 48x48 at 4 bits (2304) beats 32x32 at 32 bits (1024). On a full tie
        // the earlier entry stays.
        if (area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = static_cast<int>(i);
            bestArea = area;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace

bool IcoProbe(Bytes b)
{
    std::vector<Entry> entries;
    return Directory(b, entries);
}

bool IcoInfo(Bytes b, FileFacts& facts)
{
    std::vector<Entry> entries;
    if (!Directory(b, entries)) return false;
    const Entry& e = entries[static_cast<size_t>(Best(b, entries))];
    const Bytes data{b.data + e.offset, e.size};
    if (e.size >= 8 && std::memcmp(data.data, kPngSignature, 8) == 0) {
        if (!PngInfo(data, facts)) return false;
    } else {
        // The returned image is ignored; a loadedBpp of 0 afterwards counts as failure.
        DecodeDib(data, 0, true, nullptr, &facts);
        if (!facts.loadedBpp) return false;
    }
    // Set last, so these replace whatever the entry's own reader stored for them.
    facts.info.code = KBL_FORMAT_ICO;
    facts.info.imageCount = static_cast<int>(entries.size());
    facts.info.options = 0;
    return true;
}

ImagePtr IcoDecode(Bytes b, LoadControl& control, const DecodeOptions& options)
{
    std::vector<Entry> entries;
    if (!Directory(b, entries)) return nullptr;
    // Same choice as in IcoInfo, so the reported facts describe the entry that is loaded.
    const Entry& e = entries[static_cast<size_t>(Best(b, entries))];
    const Bytes data{b.data + e.offset, e.size};
    if (e.size >= 8 && std::memcmp(data.data, kPngSignature, 8) == 0) return PngDecode(data, control, options);
    return DecodeDib(data, 0, true, &control, nullptr);
}

bool IcoEncode(const Image& image, SaveFile& out, int, int, Progress& progress)
{
    if (image.width > 256 || image.height > 256) return false;
    const size_t table = sizeof(RGBQUAD) * static_cast<size_t>(image.PaletteSize());
    // Mask rows hold one bit a pixel, padded to 4 bytes: width 33 gives 8 bytes.
    const size_t andStride = static_cast<size_t>((image.width + 31) / 32 * 4);
    const size_t size = 40 + table + image.SizeBytes() + andStride * static_cast<size_t>(image.height);
    std::string s;
    Put16(s, 0);
    Put16(s, 1);
    Put16(s, 1);
    // 256 is stored as 0, which Directory turns back into 256.
    s.push_back(static_cast<char>(image.width & 0xFF));
    s.push_back(static_cast<char>(image.height & 0xFF));
    s.push_back(static_cast<char>(image.bpp <= 4 ? image.PaletteSize() : 0));
    s.push_back(0);
    Put16(s, 1);
    Put16(s, static_cast<unsigned>(image.bpp));
    Put32(s, static_cast<std::uint32_t>(size));
    Put32(s, static_cast<std::uint32_t>(kDir + kEntry));
    Put32(s, 40);
    Put32(s, static_cast<std::uint32_t>(image.width));
    // The height counts the colour rows and the mask rows together, hence doubled.
    Put32(s, static_cast<std::uint32_t>(image.height * 2));
    Put16(s, 1);
    Put16(s, static_cast<unsigned>(image.bpp));
    Put32(s, BI_RGB);
    Put32(s, static_cast<std::uint32_t>(size - 40 - table));
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, static_cast<std::uint32_t>(image.PaletteSize()));
    Put32(s, 0);
    s.append(reinterpret_cast<const char*>(image.Table()), table);
    s.append(reinterpret_cast<const char*>(image.bits), image.SizeBytes());
    const MaskView mask(image.mask.get(), image.width, image.height);
    std::string row(andStride, '\0');
    for (int r = 0; r < image.height; ++r) {
        // The buffer is reused and bits are only ORed in, so the previous row must be cleared.
        std::fill(row.begin(), row.end(), '\0');
        const int y = image.height - 1 - r;
        // Rows go bottom-up, the leftmost pixel in the top bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < image.width; ++x)
            if (mask.Set(x, y)) row[static_cast<size_t>(x >> 3)] |= static_cast<char>(0x80 >> (x & 7));
        s += row;
        progress.Rows(r + 1);
    }
    return WriteAll(out, s.data(), s.size());
}

} // namespace kbl
