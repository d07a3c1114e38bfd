// The GIF writer's colour table: only the colours a picture's pixels use (and
// its transparent slot), in the fewest entries the format allows, with the
// LZW code size that fits them; the pixels read back the same, by the
// library and by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kbl32c.h"
#include "test_support.h"

namespace {

int IndexAt(short image, int x, int y)
{
    const BYTE* row = KBLGetBits(image) + static_cast<size_t>(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image);
    switch (KBLbpp(image)) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
    default: return row[x];
    }
}

void PutIndexAt(short image, int x, int y, int v)
{
    BYTE* row = KBLGetBits(image) + static_cast<size_t>(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image);
    switch (KBLbpp(image)) {
    case 1: row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7)))); break;
    case 4:
        row[x >> 1] = static_cast<BYTE>((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | (v << 4));
        break;
    default: row[x] = static_cast<BYTE>(v);
    }
}

// Where a picture is transparent (all clear without a mask).
std::vector<bool> Transparent(short image)
{
    std::vector<bool> out(static_cast<size_t>(KBLWidth(image)) * KBLHeight(image), false);
    const short mask = KBLIsImageTransparent(image) ? KBLGetImageTransparentImageEx(image) : 0;
    if (!mask) return out;
    for (int y = 0; y < KBLHeight(image); ++y)
        for (int x = 0; x < KBLWidth(image); ++x)
            out[static_cast<size_t>(y) * KBLWidth(image) + x] = IndexAt(mask, x, y) != 0;
    return out;
}

// The entries of a GIF file's global table and its image's LZW code size.
struct GifLayout {
    int entries = 0, codeSize = 0;
};

GifLayout Layout(const std::string& file)
{
    GifLayout l;
    if (file.size() < 13 || !(file[10] & 0x80)) return l;
    l.entries = 2 << (file[10] & 7);
    size_t at = 13 + 3 * static_cast<size_t>(l.entries);
    while (at < file.size() && file[at] == 0x21) { // extensions: their sub-blocks
        at += 2;
        while (at < file.size() && file[at] != 0) at += 1 + static_cast<unsigned char>(file[at]);
        ++at;
    }
    if (at + 10 < file.size() && file[at] == 0x2C) l.codeSize = file[at + 10];
    return l;
}

struct Case {
    short image = 0;
    int used = 0; // distinct indices of the pixels, the transparent slot among them
    std::string path;
};

// A picture of random size and depth whose pixels use a random set of its
// palette's indices, some of them transparent.
Case RandomCase(std::mt19937& rng, const kbltest::Scratch& scratch, int n)
{
    const int depths[] = {1, 4, 8};
    const int bpp = depths[rng() % 3], size = 1 << bpp;
    const int width = 1 + static_cast<int>(rng() % 60), height = 1 + static_cast<int>(rng() % 40);
    Case c;
    c.image = KBLCreateImage(width, height, bpp);
    for (int i = 0; i < size; ++i) KBLSetColorToPalette(c.image, i, RGB(rng() % 256, rng() % 256, rng() % 256));
    // A few colours mostly, now and then many.
    const int wanted = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? size : std::min(size, 5)));
    std::vector<int> indices;
    for (int i = 0; i < size; ++i) indices.push_back(i);
    std::shuffle(indices.begin(), indices.end(), rng);
    indices.resize(static_cast<size_t>(wanted));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Runs of one index, as drawings have.
            const int v = indices[static_cast<size_t>((x / (1 + static_cast<int>(rng() % 3)) + y) % wanted)];
            PutIndexAt(c.image, x, y, v);
        }
    // Some pixels transparent, when an index is left for the transparent slot.
    std::vector<bool> hidden(static_cast<size_t>(width) * height, false);
    bool masked = false;
    if (rng() % 3 == 0 && wanted < size)
        for (size_t i = 0; i < hidden.size(); ++i)
            if (rng() % 4 == 0) hidden[i] = masked = true;
    if (masked) {
        const short mask = KBLCreateImage(width, height, 1);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (hidden[static_cast<size_t>(y) * width + x]) PutIndexAt(mask, x, y, 1);
        EXPECT_TRUE(KBLSetImageTransparentEx(c.image, mask));
        KBLDeleteImage(mask);
    }
    std::vector<bool> seen(static_cast<size_t>(size), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!hidden[static_cast<size_t>(y) * width + x]) seen[static_cast<size_t>(IndexAt(c.image, x, y))] = true;
    for (const bool s : seen) c.used += s ? 1 : 0;
    if (masked) ++c.used; // the transparent slot, an index no visible pixel uses
    c.path = scratch.Path("case" + std::to_string(n) + ".gif");
    const int options = KBL_SAVE_LZW | (rng() % 2 ? KBL_SAVE_INTERLACED : 0);
    EXPECT_TRUE(KBLSaveImage(c.image, c.path.c_str(), KBL_FORMAT_GIF, options, 0, nullptr)) << c.path;
    return c;
}

int TableFor(int colours)
{
    int entries = 2;
    while (entries < colours) entries *= 2;
    return entries;
}

TEST(KblGifTable, HoldsOnlyThePixelsColoursAndReadsBackTheSame)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    std::mt19937 rng(20240611);
    std::vector<Case> cases;
    for (int n = 0; n < 200; ++n) cases.push_back(RandomCase(rng, scratch, n));
    std::vector<std::string> checked; // by ImageMagick too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const GifLayout layout = Layout(kbltest::ReadFile(c.path));
        EXPECT_EQ(layout.entries, TableFor(c.used));
        int bits = 1;
        while ((1 << bits) < layout.entries) ++bits;
        EXPECT_EQ(layout.codeSize, std::max(2, bits));
        const short back = KBLLoadImage(nullptr, c.path.c_str(), nullptr);
        ASSERT_GT(back, 0);
        ASSERT_EQ(KBLWidth(back), KBLWidth(c.image));
        ASSERT_EQ(KBLHeight(back), KBLHeight(c.image));
        const std::vector<bool> hidden = Transparent(c.image);
        EXPECT_EQ(Transparent(back), hidden);
        const kbltest::Rgb want = kbltest::ImageRgb(c.image), got = kbltest::ImageRgb(back);
        for (size_t i = 0; i < hidden.size(); ++i)
            if (!hidden[i])
                ASSERT_EQ(std::vector<unsigned char>(got.bytes.begin() + 3 * i, got.bytes.begin() + 3 * i + 3),
                          std::vector<unsigned char>(want.bytes.begin() + 3 * i, want.bytes.begin() + 3 * i + 3))
                    << "pixel " << i;
        KBLDeleteImage(back);
        if (checked.size() < 40) checked.push_back(c.path);
    }
    // ImageMagick's decode of the first files: the same colours where the
    // picture shows, clear where it is transparent.
    const std::vector<std::string> rgba = kbltest::MagickOutputs(checked, "", "-alpha on -depth 8", "rgba");
    for (size_t k = 0; k < checked.size(); ++k) {
        SCOPED_TRACE(checked[k]);
        const kbltest::Rgb want = kbltest::ImageRgb(cases[k].image);
        const std::vector<bool> hidden = Transparent(cases[k].image);
        ASSERT_EQ(rgba[k].size(), 4 * hidden.size());
        for (size_t i = 0; i < hidden.size(); ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(rgba[k].data()) + 4 * i;
            if (hidden[i]) {
                ASSERT_EQ(p[3], 0) << "pixel " << i;
            } else {
                ASSERT_EQ(p[3], 255) << "pixel " << i;
                ASSERT_EQ(std::vector<unsigned char>(p, p + 3),
                          std::vector<unsigned char>(want.bytes.begin() + 3 * i, want.bytes.begin() + 3 * i + 3))
                    << "pixel " << i;
            }
        }
    }
    for (const Case& c : cases) KBLDeleteImage(c.image);
}

// A picture that uses every entry of its palette keeps the table whole.
TEST(KblGifTable, AFullPaletteStaysWhole)
{
    kbltest::Scratch scratch;
    const short image = KBLCreateImage(16, 16, 8);
    for (int i = 0; i < 256; ++i) {
        KBLSetColorToPalette(image, i, RGB(i, 255 - i, i / 2));
        PutIndexAt(image, i % 16, i / 16, i);
    }
    const std::string path = scratch.Path("full.gif");
    ASSERT_TRUE(KBLSaveImage(image, path.c_str(), KBL_FORMAT_GIF, KBL_SAVE_LZW, 0, nullptr));
    const GifLayout layout = Layout(kbltest::ReadFile(path));
    EXPECT_EQ(layout.entries, 256);
    EXPECT_EQ(layout.codeSize, 8);
    const short back = KBLLoadImage(nullptr, path.c_str(), nullptr);
    ASSERT_GT(back, 0);
    EXPECT_EQ(KBLbpp(back), 8);
    EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(back), kbltest::ImageRgb(image)), 0);
    KBLDeleteImage(back);
    KBLDeleteImage(image);
}

} // namespace
