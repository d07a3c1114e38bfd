// The pixel rectangles of a redraw: mapped, one pixel further right and
// down (or grown on every side), and kept within +-32000.
#include "view_clip.h"

#include "kmf/render/mapper.h"

#include <gtest/gtest.h>

using namespace kmf::render::view;

namespace {

// Each test gets its own mapper, fitted to the page in a 400 x 500 client, so the extreme zoom of
// one test cannot reach another.
struct ClipTest : ::testing::Test {
    CSheetUnit sheet{25400, 0, 210000, 297000};
    RECT client{0, 0, 400, 500};
    CMapper* mapper = nullptr;
    void SetUp() override
    {
        mapper = new CMapper;
        mapper->OInit(&sheet, nullptr, &client);
        mapper->ZoomPage();
    }
    void TearDown() override { mapper->Release(); }
};

TEST_F(ClipTest, RedrawRectangleIsOnePixelFurtherAndClamped)
{
    RECT visible = VisibleRect(mapper);
    RECT px = RedrawPixelRect(mapper, visible);
    RECT mapped = visible;
    mapper->DBtoVW(&mapped);
    EXPECT_EQ(px.left, mapped.left);
    EXPECT_EQ(px.top, mapped.top);
    EXPECT_EQ(px.right, mapped.right + 1);
    EXPECT_EQ(px.bottom, mapped.bottom + 1);

    // Zoomed in far: a page-sized rectangle is millions of pixels wide.
    const RECT tiny{100000, 100000, 100010, 100010};
    mapper->ZoomRect(&tiny, 0);
    const RECT huge{0, 0, 210000, 297000};
    RECT raw = huge;
    mapper->DBtoVW(&raw);
    // Checks the unclamped mapping first: had the zoom stayed small, the range checks below would
    // pass without the clamp doing anything.
    ASSERT_TRUE(raw.left < -32000 || raw.right > 32000) << "the zoom must overflow the clamp";
    px = RedrawPixelRect(mapper, huge);
    for (LONG v : {px.left, px.top, px.right, px.bottom}) {
        EXPECT_GE(v, -32000);
        EXPECT_LE(v, 32000);
    }
    const RECT copy = CopyPixelRect(mapper, huge);
    // The zoomed spot at 100000 lies inside the page, so the page runs off both sides of the
    // client. Landing exactly on the limits shows that the extra pixel does not get past them:
    // -32000, not -32001.
    EXPECT_EQ(copy.left, -32000);
    EXPECT_EQ(copy.right, 32000);
}

TEST_F(ClipTest, CopyRectangleGrowsByOneOnEverySide)
{
    const RECT r{10000, 20000, 50000, 60000};
    RECT mapped = r;
    mapper->DBtoVW(&mapped);
    const RECT copy = CopyPixelRect(mapper, r);
    EXPECT_EQ(copy.left, mapped.left - 1);
    EXPECT_EQ(copy.top, mapped.top - 1);
    EXPECT_EQ(copy.right, mapped.right + 1);
    EXPECT_EQ(copy.bottom, mapped.bottom + 1);
}

TEST(ClipRects, MergingStartsFromTheFirstRectangle)
{
    RECT into{};
    // An empty source leaves the target empty, and an empty target takes the next rectangle whole;
    // a plain union with 0,0,0,0 would give left 0 instead of 5.
    MergeRect(&into, RECT{});
    EXPECT_TRUE(IsEmptyRect(into));
    MergeRect(&into, RECT{5, 6, 7, 8});
    EXPECT_EQ(into.left, 5);
    EXPECT_EQ(into.bottom, 8);
    // Each edge is merged on its own: left min(5, -1) = -1, top min(6, 7) = 6, right max(7, 3) =
    // 7, bottom max(8, 20) = 20.
    MergeRect(&into, RECT{-1, 7, 3, 20});
    EXPECT_EQ(into.left, -1);
    EXPECT_EQ(into.top, 6);
    EXPECT_EQ(into.right, 7);
    EXPECT_EQ(into.bottom, 20);
    const RECT n = NormalisedRect(RECT{9, 8, 1, 2});
    EXPECT_EQ(n.left, 1);
    EXPECT_EQ(n.top, 2);
    EXPECT_EQ(n.right, 9);
    EXPECT_EQ(n.bottom, 8);
}

} // namespace
