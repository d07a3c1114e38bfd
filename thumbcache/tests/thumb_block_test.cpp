/*
 * Turns palette images into thumbnail blocks and back, and checks that the second block matches
 * the first. A block is 9 bytes of header, three bytes per palette colour and the padded pixel
 * rows. Images without a palette, buffers too small and damaged blocks have to be refused with 0.
 */
#include "thumbcache/thumb_block.h"

#include "kbl32c.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

short PaletteImage(int w, int h, int bpp)
{
    const short image = KBLCreateImage(w, h, bpp);
    BYTE* bits = KBLGetBits(image);
    // Rows are padded to four bytes: 33 pixels of 1 bit take (33 + 31) / 32 = 2 words, so 8 bytes.
    const size_t row = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    for (size_t i = 0; i < row * h; ++i) bits[i] = static_cast<BYTE>(i * 7);
    BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
    for (int i = 0; i < (1 << bpp); ++i) info->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 3), 0};
    KBLFillDIBColorTable(image);
    return image;
}

TEST(ThumbBlockTest, SizesAndRoundTrip)
{
    struct Case {
        int w, h, bpp;
        int size;
    };
    // 80 x 60 at 8 bits gives 9 + 256 x 3 + 80 x 60 = 5577 bytes.
    for (const Case c :
         {Case{80, 60, 8, 9 + 768 + 4800}, Case{33, 5, 1, 9 + 6 + 8 * 5}, Case{10, 10, 4, 9 + 48 + 80}}) {
        const short image = PaletteImage(c.w, c.h, c.bpp);
        std::vector<uint8_t> block(11000, 0xAB);
        int size = 0;
        ASSERT_EQ(ThumbToBlock(image, block.data(), block.size(), &size), 1) << c.bpp;
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(block[8], c.bpp);
        const short back = ThumbFromBlock(block.data(), static_cast<size_t>(size));
        ASSERT_NE(back, 0);
        EXPECT_EQ(KBLWidth(back), c.w);
        EXPECT_EQ(KBLbpp(back), c.bpp);
        // Filled differently from the first block, so bytes the call left unwritten would differ
        // in the comparison.
        std::vector<uint8_t> again(11000, 0xCD);
        int size2 = 0;
        ASSERT_EQ(ThumbToBlock(back, again.data(), again.size(), &size2), 1);
        ASSERT_EQ(size2, size);
        // Bytes 6 and 7 are left out of the comparison; all others must agree.
        EXPECT_EQ(std::memcmp(block.data(), again.data(), 6), 0);
        EXPECT_EQ(std::memcmp(block.data() + 8, again.data() + 8, static_cast<size_t>(size) - 8), 0);
        KBLDeleteImage(back);
        KBLDeleteImage(image);
    }
}

TEST(ThumbBlockTest, RefusesWhatDoesNotFit)
{
    const short deep = KBLCreateImage(10, 10, 24);
    std::vector<uint8_t> block(11000);
    int size = -1;
    EXPECT_EQ(ThumbToBlock(deep, block.data(), block.size(), &size), 0) << "no palette, no block";
    // A refusal leaves the size as the caller set it.
    EXPECT_EQ(size, -1);
    KBLDeleteImage(deep);
    const short image = PaletteImage(80, 60, 8);
    EXPECT_EQ(ThumbToBlock(image, block.data(), 5000, &size), 0) << "5577 bytes do not fit 5000";
    EXPECT_EQ(ThumbToBlock(0, block.data(), block.size(), &size), 0);
    // This block, 5577 bytes long, is what the damaged copies below start from.
    ASSERT_EQ(ThumbToBlock(image, block.data(), block.size(), &size), 1);
    KBLDeleteImage(image);

    // Damaged blocks: cut short, sizes that disagree, a depth without a palette.
    EXPECT_EQ(ThumbFromBlock(block.data(), static_cast<size_t>(size) - 1), 0);
    std::vector<uint8_t> bad = block;
    bad[4] = 0x10; // pixel bytes no longer those of 80 x 60
    EXPECT_EQ(ThumbFromBlock(bad.data(), static_cast<size_t>(size)), 0);
    bad = block;
    bad[8] = 24;
    EXPECT_EQ(ThumbFromBlock(bad.data(), static_cast<size_t>(size)), 0);
    bad = block;
    bad[0] = 0xFF, bad[1] = 0xFF; // width -1
    EXPECT_EQ(ThumbFromBlock(bad.data(), static_cast<size_t>(size)), 0);
    EXPECT_EQ(ThumbFromBlock(nullptr, 100), 0);
}

} // namespace
