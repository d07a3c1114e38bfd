// The coverage blends and the grey row blend on bitmap-library images:
// counts, rounding, clipping, the mask left clean, 1-bit targets, and two
// threads blending at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "antialias.h"
#include "kbl32c.h"

namespace {

using kmf::draw::BlendCoverageColor;
using kmf::draw::BlendCoverageImage;
using kmf::draw::BlendGrayRow;

// Address of row y counted from the top. The images are stored bottom-up, so in an image of height
// 2 row 1 is at offset 0. The caller must keep y within the height.
BYTE* RowOf(short image, int y)
{
    return KBLGetBits(image) + static_cast<size_t>(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image);
}

// Sets `count` sub-pixels of the 4 x 4 block of target pixel (x, y).
void Cover(short mask, int x, int y, int count)
{
    // Fills the block row by row from its top left. For pixel (1, 1) and a count of 8 it sets
    // columns 4 to 7 of mask rows 4 and 5, the bits 0x08 to 0x01 of each row's first byte. The
    // count must be 0 to 16, as more would spill into the block below. Bits are added to those
    // already set.
    for (int k = 0; k < count; ++k) {
        const int sx = x * 4 + k % 4, sy = y * 4 + k / 4;
        RowOf(mask, sy)[sx >> 3] |= static_cast<BYTE>(0x80 >> (sx & 7));
    }
}

void Put(short image, int x, int y, BYTE b, BYTE g, BYTE r)
{
    // Assumes a 24-bit image, three bytes per pixel in the order blue, green, red; Get reads them
    // back in the same order.
    BYTE* p = RowOf(image, y) + x * 3;
    p[0] = b, p[1] = g, p[2] = r;
}

std::vector<int> Get(short image, int x, int y)
{
    const BYTE* p = RowOf(image, y) + x * 3;
    return {p[0], p[1], p[2]};
}

bool MaskClear(short mask)
{
    // Walks the whole buffer, not just the blended area, so a stray bit anywhere in the mask is
    // found.
    const BYTE* bits = KBLGetBits(mask);
    for (DWORD i = 0; i < KBLSizeImage(mask); ++i)
        if (bits[i]) return false;
    return true;
}

// One starting pixel and coverage count, with the result expected from each of the two blends.
struct Case {
    int count;
    BYTE target;
    BYTE colour;
    BYTE colourResult; // channel + ((colour - channel) * c >> 4)
    BYTE imageResult;  // channel + (c * (source - channel)) / 16
};

TEST(CoverageBlend, CountsBlendWithTheirOwnRounding)
{
    // The blends part ways when a channel falls and the division leaves a remainder. Moving 255 to
    // 0 with count 8, the shift gives -2040 >> 4 = -128 and 127, the division -2040 / 16 = -127
    // and 128. Moving 100 to 101 with count 4 is a quarter step, which both drop.
    const Case cases[] = {
        {16, 10, 200, 200, 200}, {8, 0, 255, 127, 127}, {8, 255, 0, 127, 128},   {1, 255, 0, 239, 240},
        {15, 0, 255, 239, 239},  {0, 77, 0, 77, 77},    {4, 100, 101, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " target " << int(c.target));
        // The mask has 4 x 4 sub-pixels per target pixel, hence 12 x 8 for 3 x 2.
        const short target = KBLCreateImage(3, 2, 24), mask = KBLCreateImage(12, 8, 1);
        const short fill = KBLCreateImage(3, 2, 24), image = KBLCreateImage(3, 2, 24);
        ASSERT_TRUE(target && mask && fill && image);
        for (short t : {target, image}) Put(t, 1, 1, c.target, c.target, c.target);
        Put(fill, 1, 1, c.colour, c.colour, c.colour);
        Cover(mask, 1, 1, c.count);
        // Right and bottom are inclusive: 0 to 2 and 0 to 1 name all 3 x 2 pixels.
        const RECT all{0, 0, 2, 1};
        BlendCoverageColor(4, RGB(c.colour, c.colour, c.colour), mask, target, 0, all, 0, 0);
        EXPECT_EQ(Get(target, 1, 1), std::vector<int>(3, c.colourResult));
        EXPECT_TRUE(MaskClear(mask));
        // The first blend cleared the mask, so the same coverage has to be set again for the
        // second.
        Cover(mask, 1, 1, c.count);
        BlendCoverageImage(4, fill, mask, image, 0, all, 0, 0);
        EXPECT_EQ(Get(image, 1, 1), std::vector<int>(3, c.imageResult));
        EXPECT_EQ(Get(target, 0, 0), std::vector<int>(3, 0)); // uncovered pixels stay
        for (short h : {target, mask, fill, image}) KBLDeleteImage(h);
    }
}

TEST(CoverageBlend, ColourChannelsComeFromTheColourref)
{
    const short target = KBLCreateImage(1, 1, 24), mask = KBLCreateImage(4, 4, 1);
    Cover(mask, 0, 0, 16);
    // With inclusive edges an all-zero rectangle is one pixel, not an empty area.
    BlendCoverageColor(4, RGB(10, 20, 30), mask, target, 0, RECT{0, 0, 0, 0}, 0, 0);
    EXPECT_EQ(Get(target, 0, 0), (std::vector<int>{30, 20, 10})); // blue, green, red
    KBLDeleteImage(target);
    KBLDeleteImage(mask);
}

// A larger mask than the area: the area is its top-left corner, and the
// destination's rows and columns land where the rectangle says.
TEST(CoverageBlend, AreaOfALargerMaskAndAnOffsetDestination)
{
    const short target = KBLCreateImage(6, 5, 24), mask = KBLCreateImage(40, 40, 1);
    Cover(mask, 0, 0, 16);       // area pixel (0, 0)
    Cover(mask, 2, 1, 16);       // area pixel (2, 1)
    const RECT dest{2, 3, 4, 4}; // 3 x 2 target pixels
    BlendCoverageColor(4, RGB(255, 255, 255), mask, target, 0, dest, 0, 0);
    // Area pixel (0, 0) lands on the rectangle's corner (2, 3), and area pixel (2, 1) on (4, 4).
    // All others must stay black.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool white = (x == 2 && y == 3) || (x == 4 && y == 4);
            EXPECT_EQ(Get(target, x, y)[0], white ? 255 : 0) << x << "," << y;
        }
    EXPECT_TRUE(MaskClear(mask));
    KBLDeleteImage(target);
    KBLDeleteImage(mask);
}

TEST(CoverageBlend, ClipMaskKeepsPixelsWhereItIsClear)
{
    // The clip has one bit per target pixel, not per sub-pixel. Nine pixels make it run into a
    // second byte, so stepping over the byte boundary is covered too.
    const short target = KBLCreateImage(9, 1, 24), mask = KBLCreateImage(36, 4, 1), clip = KBLCreateImage(9, 1, 1);
    for (int x = 0; x < 9; ++x) Cover(mask, x, 0, 16);
    RowOf(clip, 0)[0] = 0xAA; // pixels 0, 2, 4, 6 allowed
    RowOf(clip, 0)[1] = 0x80; // and 8
    BlendCoverageColor(4, RGB(0, 0, 255), mask, target, clip, RECT{0, 0, 8, 0}, 0, 0);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Get(target, x, 0)[0], x % 2 == 0 ? 255 : 0) << x;
    EXPECT_TRUE(MaskClear(mask)); // cleared also where the clip refused
    for (short h : {target, mask, clip}) KBLDeleteImage(h);
}

TEST(CoverageBlend, OneBitTargetsTakeAnyCoverage)
{
    const short target = KBLCreateImage(8, 1, 1), mask = KBLCreateImage(32, 4, 1);
    // One sub-pixel of sixteen must set the bit just as full coverage does.
    Cover(mask, 1, 0, 1);
    Cover(mask, 6, 0, 16);
    // The colour is almost black, yet it sets bits: any colour other than black counts as white
    // here.
    BlendCoverageColor(4, RGB(0, 1, 0), mask, target, 0, RECT{0, 0, 7, 0}, 0, 0);
    // 0x42 is 0100 0010, pixels 1 and 6 counted from the left.
    EXPECT_EQ(RowOf(target, 0)[0], 0x42);
    Cover(mask, 6, 0, 3);
    BlendCoverageColor(4, RGB(0, 0, 0), mask, target, 0, RECT{0, 0, 7, 0}, 0, 0);
    // Pixel 1 keeps its bit because the first blend emptied the mask, so the second covers pixel 6
    // alone.
    EXPECT_EQ(RowOf(target, 0)[0], 0x40); // black clears
    // An image blend paints nothing into one bit.
    const short fill = KBLCreateImage(8, 1, 24);
    Cover(mask, 0, 0, 16);
    BlendCoverageImage(4, fill, mask, target, 0, RECT{0, 0, 7, 0}, 0, 0);
    EXPECT_EQ(RowOf(target, 0)[0], 0x40);
    for (short h : {target, mask, fill}) KBLDeleteImage(h);
}

TEST(CoverageBlend, GreyRowMovesBy64thsAndClearsTheLevels)
{
    // The second pixel is 200 at level 32, half way to blue 0, green 50 and red 100, giving 100,
    // 125 and 150. The last is 255 at level 1, where rounding down turns the small negative steps
    // into -4, -4 and -3, hence 251, 251 and 252.
    BYTE pixels[4 * 3] = {0, 0, 0, 200, 200, 200, 9, 9, 9, 255, 255, 255};
    BYTE levels[4] = {64, 32, 0, 1};
    BlendGrayRow(RGB(100, 50, 0), levels, pixels, 4);
    const BYTE expected[12] = {0, 50, 100, 100, 125, 150, 9, 9, 9, 251, 251, 252};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pixels[i], expected[i]) << i;
    // The levels come back as zero, so the same buffer can take the next row without being cleared
    // first.
    for (BYTE l : levels) EXPECT_EQ(l, 0);
}

// Two threads blending into their own images at once get what one thread
// alone gets: nothing is shared between the calls.
TEST(CoverageBlend, TwoThreadsBlendWithoutSharing)
{
    auto run = [](int seed, std::vector<BYTE>* out) {
        const int w = 37, h = 11;
        const short target = KBLCreateImage(w, h, 24), mask = KBLCreateImage(4 * w, 4 * h, 1);
        // The target is not reset between rounds, so each blend builds on the last and one wrong
        // pixel carries on to the end. The mask is refilled on the assumption that the blend left
        // it clear.
        for (int round = 0; round < 40; ++round) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) Cover(mask, x, y, (x * 7 + y * 3 + seed + round) % 17);
            BlendCoverageColor(4, RGB(seed * 40, 255 - round, round * 3), mask, target, 0, RECT{0, 0, w - 1, h - 1}, 0,
                               0);
        }
        const BYTE* bits = KBLGetBits(target);
        // Copies the pixels out while the image still exists, as it is deleted just below.
        out->assign(bits, bits + KBLSizeImage(target));
        KBLDeleteImage(target);
        KBLDeleteImage(mask);
    };
    std::vector<BYTE> alone1, alone2, together1, together2;
    // The reference results are made one after the other, before any thread starts.
    run(1, &alone1);
    run(2, &alone2);
    std::thread a(run, 1, &together1), b(run, 2, &together2);
    a.join();
    b.join();
    EXPECT_EQ(together1, alone1);
    EXPECT_EQ(together2, alone2);
    // The seeds must lead to different images; otherwise threads that mixed up their data could
    // still pass.
    EXPECT_NE(alone1, alone2);
}

} // namespace
