// The plasma texture's generator and the properties of its images; the
// recursion itself is checked byte for byte by plasma_oracle.py.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kbl32c.h"
#include "kmf/render/bitmap_helpers.h"
#include "plasma_internal.h"

namespace {

// Copies row by row with the image's own scan length, so padding bytes are dropped and pixel (x,
// y) ends up at index y * width + x. This needs one byte per pixel.
std::vector<BYTE> Pixels(short image)
{
    std::vector<BYTE> out;
    const BYTE* bits = KBLGetBits(image);
    for (int y = 0; y < KBLHeight(image); ++y)
        out.insert(out.end(), bits + y * KBLGetScanBytes(image), bits + y * KBLGetScanBytes(image) + KBLWidth(image));
    return out;
}

TEST(Plasma, RuntimeSequenceAfterSeedOne)
{
    // These are the first numbers the Windows C runtime's rand() gives after srand(1).
    kmf::plasma::Random r(1);
    for (int want : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(r.Next(), want);
}

TEST(Plasma, SameSeedSameImageAndTileableEdgesRepeat)
{
    const short a = KITCreatePlasma(45, 31, 1, 255, 99), b = KITCreatePlasma(45, 31, 1, 255, 99);
    const short c = KITCreatePlasma(45, 31, 1, 255, 100);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(KBLbpp(a), 8);
    const std::vector<BYTE> pa = Pixels(a);
    EXPECT_EQ(pa, Pixels(b));
    EXPECT_NE(pa, Pixels(c));
    // On this 45 by 31 image the last column is 44 and the last row 30, and they must equal column
    // 0 and row 0.
    for (int y = 0; y < 31; ++y) EXPECT_EQ(pa[size_t(y * 45)], pa[size_t(y * 45 + 44)]) << y;
    for (int x = 0; x < 45; ++x) EXPECT_EQ(pa[size_t(x)], pa[size_t(30 * 45 + x)]) << x;
    // The loop bounds leave out the first and last pixel and the condition the other two corners,
    // so the four corners may be 0.
    for (size_t i = 1; i + 1 < pa.size(); ++i)
        if (i != 44 && i != 30 * 45) {
            EXPECT_NE(pa[i], 0) << i;
        }
    for (short img : {a, b, c}) KBLDeleteImage(img);
}

TEST(Plasma, TexturesOnTwoThreadsMatchOneThread)
{
    // Made before the threads start, as the reference for an undisturbed run.
    const std::vector<BYTE> alone = [] {
        const short img = KITCreatePlasma(64, 64, 0, 255, 5);
        std::vector<BYTE> p = Pixels(img);
        KBLDeleteImage(img);
        return p;
    }();
    std::vector<BYTE> results[2];
    std::thread t0([&] {
        for (int i = 0; i < 20; ++i) {
            const short img = KITCreatePlasma(64, 64, 0, 255, 5);
            results[0] = Pixels(img);
            KBLDeleteImage(img);
            // Stopping here keeps the first differing image for the comparison after the joins.
            if (results[0] != alone) return;
        }
    });
    std::thread t1([&] {
        for (int i = 0; i < 20; ++i) {
            // Another seed, so that generator state shared between calls would show up in the
            // first thread's image.
            const short img = KITCreatePlasma(64, 64, 0, 255, 6);
            results[1] = Pixels(img);
            KBLDeleteImage(img);
        }
    });
    t0.join();
    t1.join();
    EXPECT_EQ(results[0], alone);
}

TEST(Plasma, NoImageForAnEmptySize)
{
    EXPECT_EQ(KITCreatePlasma(0, 10, 0, 255, 1), 0);
    EXPECT_EQ(KITCreatePlasma(10, -3, 0, 255, 1), 0);
}

} // namespace
