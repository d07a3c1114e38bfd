// Tiny files whose headers ask for a huge picture: every reader must refuse
// them before it makes the picture, as the pixels the file's bytes can
// hold are far fewer. Each row is a real file of the format, written here
// at 64 x 64 (it loads), then its header patched to 24000 x 24000 (within
// the size caps, 576 megapixels) with its bytes unchanged.
#include "test_support.h"

#include <cstdint>
#include <cstring>
#include <functional>

namespace {

constexpr int kSmall = 64;
constexpr std::uint32_t kHuge = 24000;

// Overwrites two bytes in place, so the string keeps its length. 24000 is 0x5DC0: stored as C0 5D
// by default and as 5D C0 when big is set.
void Put16(std::string& s, size_t at, std::uint32_t v, bool big = false)
{
    s[at + (big ? 1 : 0)] = static_cast<char>(v & 0xFF);
    s[at + (big ? 0 : 1)] = static_cast<char>(v >> 8 & 0xFF);
}

void Put32(std::string& s, size_t at, std::uint32_t v, bool big = false)
{
    for (int i = 0; i < 4; ++i) s[at + (big ? 3 - i : i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Each byte goes through unsigned char first; a plain char of 0x80 or more could be sign-extended
// and set the higher bits of the result.
std::uint32_t Get32(const std::string& s, size_t at, bool big = false)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(s[at + (big ? 3 - i : i)])) << (8 * i);
    return v;
}

// The reflected CRC-32 that PNG uses, worked out bit by bit without a table: it starts from all
// ones and is inverted at the end. The range must lie inside the string.
std::uint32_t Crc32(const std::string& s, size_t from, size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < from + n; ++i) {
        c ^= static_cast<unsigned char>(s[i]);
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

// A little-endian TIFF's first directory: width, length and rows a strip.
void PatchTiff(std::string& s)
{
    ASSERT_EQ(s.substr(0, 2), "II");
    // Bytes 4 to 7 hold the directory's offset. The directory opens with a two-byte entry count,
    // and its entries are 12 bytes each.
    const size_t ifd = Get32(s, 4);
    const unsigned n = static_cast<unsigned char>(s[ifd]) | static_cast<unsigned char>(s[ifd + 1]) << 8;
    for (unsigned i = 0; i < n; ++i) {
        // Within an entry the tag is at byte 0, the type at 2 and the value at 8. With a directory
        // at 8, the third entry (i = 2) starts at 8 + 2 + 24 = 34.
        const size_t e = ifd + 2 + 12 * i;
        const unsigned tag = static_cast<unsigned char>(s[e]) | static_cast<unsigned char>(s[e + 1]) << 8;
        const unsigned type = static_cast<unsigned char>(s[e + 2]);
        // 256 is the width, 257 the length and 278 the rows in a strip. The last is raised too, so
        // that one strip still claims to cover the whole picture.
        if (tag != 256 && tag != 257 && tag != 278) continue;
        // Type 3 is a 16-bit value, which sits in the first two bytes of the value field; the
        // other types here are written as 32 bits.
        if (type == 3)
            Put16(s, e + 8, kHuge);
        else
            Put32(s, e + 8, kHuge);
    }
}

// A missing marker fails the test but returns 0, so the patch that follows still writes near the
// start of the string and not at npos.
size_t Find(const std::string& s, const std::string& what)
{
    const size_t at = s.find(what);
    EXPECT_NE(at, std::string::npos) << "no " << what.size() << "-byte marker";
    return at == std::string::npos ? 0 : at;
}

struct Case {
    const char* name;
    const char* ext;
    int bpp;
    int options;
    short code; // 0: the extension's
    std::function<void(std::string&)> patch;
};

const Case kCases[] = {
    {"BMP, 8-bit RLE", ".bmp", 8, KBL_SAVE_RLE, 0,
     [](std::string& s) {
         Put32(s, 18, kHuge);
         Put32(s, 22, kHuge);
     }},
    {"BMP, 24-bit stored", ".bmp", 24, KBL_SAVE_STORED, 0,
     [](std::string& s) {
         Put32(s, 18, kHuge);
         Put32(s, 22, kHuge);
     }},
    {"PCX", ".pcx", 8, KBL_SAVE_RLE, 0,
     [](std::string& s) {
         // PCX stores the last column and row, counted from 0, hence 23999. The bytes of a line at
         // 66 must grow as well, to agree with the new width.
         Put16(s, 8, kHuge - 1);
         Put16(s, 10, kHuge - 1);
         Put16(s, 66, kHuge);
     }},
    {"TGA, run lengths", ".tga", 24, KBL_SAVE_RLE, 0,
     [](std::string& s) {
         Put16(s, 12, kHuge);
         Put16(s, 14, kHuge);
     }},
    {"PNG", ".png", 24, KBL_SAVE_LZW, 0,
     [](std::string& s) {
         // The header chunk (its length, "IHDR", 13 bytes) and its check.
         const size_t at = Find(s, "IHDR");
         // The match is at the chunk's type, so the width is 4 bytes on and the height 8. The
         // check covers type and data, 4 + 13 = 17 bytes, and follows them; it is computed last
         // because it must include the new sizes.
         Put32(s, at + 4, kHuge, true);
         Put32(s, at + 8, kHuge, true);
         Put32(s, at + 17, Crc32(s, at, 17), true);
     }},
    {"GIF, the logical screen", ".gif", 8, KBL_SAVE_LZW, 0,
     [](std::string& s) {
         Put16(s, 6, kHuge);
         Put16(s, 8, kHuge);
     }},
    {"JPEG", ".jpg", 24, KBL_SAVE_JPEG, 0,
     [](std::string& s) {
         const size_t at = Find(s, "\xFF\xC0");
         // After the two marker bytes come a two-byte length and one byte of precision, so the
         // height is at 5 and the width at 7, both big-endian.
         Put16(s, at + 5, kHuge, true);
         Put16(s, at + 7, kHuge, true);
     }},
    {"JPEG, progressive", ".jpg", 24, KBL_SAVE_JPEG, KBL_FORMAT_JPEG_PROGRESSIVE,
     [](std::string& s) {
         const size_t at = Find(s, "\xFF\xC2");
         Put16(s, at + 5, kHuge, true);
         Put16(s, at + 7, kHuge, true);
     }},
    {"TIFF, deflate", ".tif", 24, KBL_SAVE_LZW, 0, [](std::string& s) { PatchTiff(s); }},
    {"ICO, the picture's header", ".ico", 8, KBL_SAVE_STORED, 0,
     [](std::string& s) {
         // The 6-byte icon header is followed by a directory entry whose last field, at 6 + 12 =
         // 18, is the offset of the bitmap. Its header counts the colour rows and the mask rows
         // together, so the height is twice the picture's: 48000.
         const size_t dib = Get32(s, 18);
         Put32(s, dib + 4, kHuge);
         Put32(s, dib + 8, 2 * kHuge);
     }},
};

TEST(KblHugeHeader, TinyFilesAskingForHugePicturesAreRefusedByEveryReader)
{
    kbltest::Scratch scratch;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const short image = KBLCreateImage(kSmall, kSmall, c.bpp);
        ASSERT_NE(image, 0);
        // A plain picture with some detail, so that each coding has runs.
        BYTE* bits = KBLGetBits(image);
        const int scan = KBLGetScanBytes(image);
        for (int y = 0; y < kSmall; ++y)
            for (int x = 0; x < scan; ++x) bits[y * scan + x] = static_cast<BYTE>(x / 16 * 40 + y / 16 * 10);
        const std::string path = scratch.Path(std::string("small") + c.ext);
        // Only the progressive JPEG row names its code, since its extension alone gives the
        // ordinary JPEG.
        ASSERT_TRUE(
            KBLSaveImage(image, path.c_str(), c.code ? c.code : KBLGetFormatFileExt(c.ext), c.options, 75, nullptr));
        KBLDeleteImage(image);
        // Loading the unpatched file first shows that a later refusal comes from the patched
        // header and not from a file that was unreadable anyway.
        const short loaded = KBLLoadImage(nullptr, path.c_str(), nullptr);
        ASSERT_NE(loaded, 0) << "the file as written loads";
        KBLDeleteImage(loaded);

        std::string bytes = kbltest::ReadFile(path);
        // The largest row is the stored 24-bit BMP, whose pixels take 64 x 64 x 3 = 12288 bytes.
        ASSERT_LT(bytes.size(), 20000u);
        c.patch(bytes);
        const std::string huge = scratch.Path(std::string("huge") + c.ext);
        kbltest::WriteFile(huge, bytes);
        EXPECT_EQ(KBLLoadImage(nullptr, huge.c_str(), nullptr), 0) << bytes.size() << " bytes";
        EXPECT_EQ(KBLLoadImagePreviewOffset(nullptr, huge.c_str(), 0, 32, 32, nullptr), 0) << "as a preview";
    }
}

} // namespace
