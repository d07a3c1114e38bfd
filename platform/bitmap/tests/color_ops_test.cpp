/*
 * Checks IPLTransformColor against exact expected bytes. For 24-bit images it reads back each
 * pixel and the row padding; for an 8-bit image it reads the palette entries instead. The
 * transform works in place on the image handle, so the cases of the first test each start from a
 * newly filled image.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kbl32c.h"

namespace {

// An image 3 pixels wide: 9 pixel bytes and 3 padding bytes a row.
struct Image3x2 {
    short h = KBLCreateImage(3, 2, 24);
    Image3x2()
    {
        BYTE* bits = KBLGetBits(h);
        // Must come before the pixel loop, since it overwrites the whole buffer; the marks left
        // after each row show later whether padding was touched.
        std::memset(bits, 0xAA, KBLSizeImage(h)); // padding marked
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 3; ++x) {
                // Rows are 12 bytes apart: row 1, x 2 starts at 12 + 6 = 18, and that row's
                // padding is bytes 21 to 23.
                BYTE* p = bits + row * 12 + x * 3;
                p[0] = 0;   // blue
                p[1] = 128; // green
                p[2] = 255; // red
            }
    }
    // Also runs when a failed ASSERT leaves the test early.
    ~Image3x2() { KBLDeleteImage(h); }
    const BYTE* pixel(int row, int x) const { return KBLGetBits(h) + row * 12 + x * 3; }
};

TEST(KblTransform, ModesOnPixelsLeavePadding)
{
    // Magenta is the complement of green: 128 gives about 49 % ink, leaving 51 % of 255, or 130
    // (0x82), in all three channels.
    struct Case {
        float brightness;
        BOOL invert;
        int mode;
        BYTE b, g, r;
    } cases[] = {
        {0.0f, FALSE, 1, 0, 128, 255},                                       // unchanged
        {0.0f, TRUE, 1, 255, 127, 0},                                        // inverted
        {0.0f, FALSE, 2, 255, 255, 255},                                     // no cyan ink: white plate
        {0.0f, FALSE, 3, 0x82, 0x82, 0x82},                                  // 49 % magenta
        {1.0f, FALSE, 1, 255, 255, 255},    {2.5f, FALSE, 1, 255, 255, 255}, // limited to +1
        {-1.0f, FALSE, 1, 0, 0, 0},         {0.5f, FALSE, 1, 127, 190, 254},
        {0.0f, FALSE, 7, 255, 255, 255}, // unknown plate: white
    };
    for (const Case& c : cases) {
        Image3x2 img;
        ASSERT_TRUE(IPLTransformColor(img.h, c.brightness, c.invert, c.mode));
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 3; ++x) {
                const BYTE* p = img.pixel(row, x);
                EXPECT_EQ(p[0], c.b) << c.mode << " " << c.brightness;
                EXPECT_EQ(p[1], c.g) << c.mode << " " << c.brightness;
                EXPECT_EQ(p[2], c.r) << c.mode << " " << c.brightness;
            }
            for (int pad = 9; pad < 12; ++pad) EXPECT_EQ(KBLGetBits(img.h)[row * 12 + pad], 0xAA);
        }
    }
}

TEST(KblTransform, PaletteImagesMapTheirPalette)
{
    const short h = KBLCreateImage(4, 4, 8);
    KBLSetColorToPalette(h, 1, 0x0080FF); // red 255, green 128, blue 0
    ASSERT_TRUE(IPLTransformColor(h, 0.0f, TRUE, 1));
    // Red is the low byte, so 255, 128, 0 inverts to 0, 127, 255.
    EXPECT_EQ(KBLGetColorFromPalette(h, 1), 0xFF7F00u);
    // Entry 0 was not set here, so white after inversion means it started black.
    EXPECT_EQ(KBLGetColorFromPalette(h, 0), 0xFFFFFFu);
    KBLDeleteImage(h);
}

} // namespace
