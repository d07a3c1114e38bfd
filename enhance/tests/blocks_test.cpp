/*
 * Checks how a picture is cut into luminance blocks and how those blocks are grouped into regions.
 * Pixels are first turned into hue, luminance and chroma planes, from which block records are
 * summed. The merging and neighbour tests skip that path and start from grids drawn as digits, so
 * their input can be read in the source. Expected values come from the fill formulas or from
 * converting single pixels.
 */
#include "test_util.h"

using namespace pixtune;
using pt_test::Image;
using pt_test::Rgb;

namespace {

TEST(Blocks, BlockSizeTable)
{
    struct Case {
        int w, h, size;
    };
    // The size does not simply grow with the picture: a shorter side of 59 gives 2, 60 and 89 give
    // 1, and 90 gives 2 again. The pairs 29/30, 59/60 and 89/90 pin both sides of these steps.
    const Case cases[] = {{600, 400, 8}, {640, 480, 8}, {1024, 768, 16}, {2000, 1500, 32}, {40, 1000, 2},
                          {180, 500, 4}, {150, 150, 2}, {29, 29, 1},     {30, 30, 2},      {59, 80, 2},
                          {60, 60, 1},   {89, 200, 1},  {90, 90, 2},     {119, 119, 2},    {4000, 3000, 64}};
    for (const Case& c : cases) EXPECT_EQ(ChooseBlockSize(c.w, c.h), c.size) << c.w << "x" << c.h;
    BlockGrid g;
    ASSERT_EQ(InitBlockGrid(g, 600, 400), TQ_OK);
    EXPECT_EQ(g.across, 75);
    EXPECT_EQ(g.down, 50);
    // One record more than there are blocks: 75 * 50 + 1 = 3751. The grids built by hand below
    // keep the same spare record.
    EXPECT_EQ(g.records.size(), 75u * 50 + 1);
}

TEST(Blocks, EdgeBlocksRepeatTheLastColumnAndRow)
{
    BuildColorTables();
    Image im(10, 6);
    im.Fill([](int x, int y) { return Rgb{x * 10, y * 10, 7}; });
    std::vector<std::uint8_t> hue(60), lum(60), chroma(60);
    RgbToPlanes(im.px.data(), hue.data(), lum.data(), chroma.data(), 10, 6, 30);
    BlockGrid g;
    // Size 4 divides neither 10 nor 6, so 3 by 2 blocks are needed, and the right and bottom ones
    // run past the picture.
    g.size = 4;
    g.across = 3;
    g.down = 2;
    g.records.assign(7, BlockRecord{});
    ComputeBlockStats(lum.data(), hue.data(), RgbView{im.px.data(), 30, 3}, 10, 6, g, false);
    const BlockRecord& last = g.records[2]; // columns 8, 9, 9, 9
    // Each row adds 80 + 90 + 90 + 90 = 350, and four rows give 1400.
    EXPECT_EQ(last.sumR, 4 * (80 + 3 * 90));
    const BlockRecord& bottom = g.records[3]; // rows 4, 5, 5, 5
    EXPECT_EQ(bottom.sumG, 4 * (40 + 3 * 50));
    // Repeated pixels count like real ones: the sum covers 16 samples although only 8 of them lie
    // in the picture.
    EXPECT_EQ(bottom.sumB, 16 * 7);
}

TEST(Blocks, SkinTest)
{
    for (Rgb c : {Rgb{224, 172, 140}, Rgb{198, 134, 103}, Rgb{240, 200, 170}, Rgb{141, 85, 60}})
        EXPECT_TRUE(IsSkinColour(c.r, c.g, c.b)) << c.r << "," << c.g << "," << c.b;
    for (Rgb c : {Rgb{128, 128, 128}, Rgb{40, 160, 60}, Rgb{60, 80, 200}, Rgb{255, 0, 0}, Rgb{250, 250, 245}})
        EXPECT_FALSE(IsSkinColour(c.r, c.g, c.b)) << c.r << "," << c.g << "," << c.b;
    double L, a, b;
    RgbToLab(255, 255, 255, &L, &a, &b);
    EXPECT_NEAR(L, 100, 0.1);
    EXPECT_NEAR(a, 0, 0.5);
    EXPECT_NEAR(b, 0, 0.5);
}

TEST(Blocks, HalfImageTakesEverySecondPixel)
{
    BuildColorTables();
    Image im(7, 5);
    im.Fill([](int x, int y) { return Rgb{x * 30, y * 40, 200 - x * 20}; });
    TqImageDesc d = im.Desc();
    HalfImage half;
    ASSERT_EQ(PrepareHalfImage(d, half), TQ_OK);
    ASSERT_EQ(half.width, 3); // the odd last column is lost
    ASSERT_EQ(half.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The sources are columns 0, 2, 4 and rows 0, 2. Column 6 and row 4 are dropped
            // although they are even, because 7 / 2 and 5 / 2 round down.
            const std::uint8_t* p = im.At(2 * x, 2 * y);
            const PlanePixel q = PixelToPlanes(p[0], p[1], p[2]);
            EXPECT_EQ(half.lum.get()[y * 3 + x], q.lum);
            EXPECT_EQ(half.hue.get()[y * 3 + x], q.hue);
            EXPECT_EQ(half.chroma.get()[y * 3 + x], q.chroma);
            // Pointers are compared, not colours: the view reads the source pixels in place, so
            // the source image must outlive the half image.
            EXPECT_EQ(half.rgb.At(x, y), p);
        }
    EXPECT_EQ(half.reserved2, 5);
    FreeHalfImage(half);
}

// A grid from a picture of luminance classes, one character per block.
BlockGrid GridOf(const std::vector<std::string>& rows)
{
    BlockGrid g;
    g.size = 1;
    g.down = int(rows.size());
    // The first row sets the width, so the picture needs at least one row, and its rows must have
    // equal length.
    g.across = int(rows[0].size());
    g.records.assign(std::size_t(g.Count()) + 1, BlockRecord{});
    for (int y = 0; y < g.down; ++y)
        for (int x = 0; x < g.across; ++x) g.records[y * g.across + x].lumClass = std::int16_t(rows[y][x] - '0');
    return g;
}

// Turns a grid back into digits, the reverse of GridOf but with a newline after each row. It is
// readable for classes 0 to 9 only.
std::string ClassesOf(const BlockGrid& g)
{
    std::string s;
    for (int y = 0; y < g.down; ++y) {
        for (int x = 0; x < g.across; ++x) s += char('0' + g.records[y * g.across + x].lumClass);
        s += '\n';
    }
    return s;
}

TEST(Blocks, RegionMerging)
{
    BlockGrid g = GridOf({
        "0000055555",
        "0000055555",
        "0000055955", // a lone bright block inside the mid-tone area
        "0011055555", // a dim pair next to the dark area
        "0011055555",
        "0000055555",
    });
    std::vector<Region> regions;
    ASSERT_EQ(MergeBlockRegions(g, regions), TQ_OK);
    EXPECT_EQ(ClassesOf(g), "0000055555\n"
                            "0000055555\n"
                            "0000055555\n"
                            "0000055555\n"
                            "0000055555\n"
                            "0000055555\n");
    // The small dark region was absorbed by the dark area, which holds all its blocks.
    ASSERT_EQ(regions.size(), 2u);
    // The sizes are added because the order of the two regions is not assumed; the 6 rows of 10
    // blocks must all be accounted for.
    EXPECT_EQ(regions[0].size + regions[1].size, 60);
    for (int i = 0; i < g.Count(); ++i) ASSERT_LT(g.records[i].label, 2);
}

TEST(Blocks, NeighboursLieOnTheOuterContour)
{
    BlockGrid g = GridOf({
        "22222",
        "21112",
        "21312", // the 3 sits in a hole of the ring of 1s
        "21112",
        "22222",
    });
    int label = 0;
    // Index 12 is row 2, column 2 (2 * 5 + 2), the block in the hole. Its own label 2 would show
    // up in the label list if the hole were visited.
    for (int i = 0; i < g.Count(); ++i) g.records[i].label = g.records[i].lumClass == 1 ? 1 : (i == 12 ? 2 : 0);
    // Eight blocks carry the 1 and they span rows and columns 1 to 3, so the 4s lie one past the
    // end.
    const Region ring{1, 8, 1, 1, 4, 4};
    std::vector<int> blocks;
    ASSERT_EQ(CollectNeighbours(g, ring, 1, 1, blocks, 100), TQ_OK);
    EXPECT_EQ(blocks.size(), 16u); // the whole border, corners included, but not the hole
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), 12), 0);
    std::vector<int> labels;
    ASSERT_EQ(CollectNeighbours(g, ring, 1, 0, labels, 100), TQ_OK);
    // With 0 instead of 1 before the list, the call gives labels without repeats: sixteen border
    // blocks shrink to the single label 0.
    EXPECT_EQ(labels, std::vector<int>{label});
    EXPECT_EQ(CollectNeighbours(g, ring, 1, 1, blocks, 15), TQ_ERR_PARAM); // full list
}

} // namespace
