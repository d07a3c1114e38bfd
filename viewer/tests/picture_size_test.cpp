// Pictures too large to hold are told from their header, with their size.
#include "picture_size.h"

#include <gtest/gtest.h>

using namespace kpv;

TEST(PictureSize, TheMemoryAPictureTakesAndWhetherItCanBeHeld)
{
    constexpr std::uint64_t GB = 1024ull * 1024 * 1024;
    struct Case {
        int width, height, bpp;
        std::uint64_t bytes;
        std::uint64_t memory;
        bool tooLarge;
        const char* text;
    } cases[] = {
        {60000, 60000, 24, 180000ull * 60000, 64 * GB, true, "10.1 GB"}, // beyond what a picture addresses
        {60000, 60000, 1, 7500ull * 60000, 64 * GB, false, "429 MB"},    // one bit a pixel, rows of whole words
        {6000, 4000, 24, 18000ull * 4000, 64 * GB, false, "69 MB"},      // a 24-megapixel photograph
        {6000, 4000, 32, 18000ull * 4000, 64 * GB, false, "69 MB"},      // CMYK loads as RGB
        {20000, 20000, 24, 60000ull * 20000, 1 * GB, true, "1.1 GB"},    // more than the machine has
        {20000, 20000, 24, 60000ull * 20000, 0, false, "1.1 GB"},        // the machine's memory unknown
        {3, 1, 8, 4, 64 * GB, false, "0 KB"},
        {0, 100, 24, 0, 64 * GB, false, "0 KB"},
    };
    for (const Case& c : cases) {
        const std::uint64_t bytes = LoadedBytes(c.width, c.height, c.bpp);
        EXPECT_EQ(bytes, c.bytes) << c.width << "x" << c.height << "x" << c.bpp;
        EXPECT_EQ(TooLargeToHold(bytes, c.memory), c.tooLarge) << c.width << "x" << c.height << "x" << c.bpp;
        EXPECT_EQ(MemoryText(bytes), c.text) << c.width << "x" << c.height << "x" << c.bpp;
    }
    EXPECT_GT(PhysicalMemory(), 0u);
}
