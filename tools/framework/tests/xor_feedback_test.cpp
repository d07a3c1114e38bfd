// The rubber band and the inverting scope on a memory DC: what they select
// is given back, the band's frame lands on the mapped rectangle's outline,
// and any feedback drawn twice leaves the window as it was.
#include "ktools/xor_feedback.h"
#include "tool_fakes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tooltest;

namespace {

constexpr COLORREF kBandWhite = RGB(255, 255, 255);
constexpr COLORREF kBandBlue = RGB(0, 0, 255);

// A white canvas in the plain copying mix.
struct BandCanvas : MarksCanvas {
    BandCanvas() { SetROP2(dc, R2_COPYPEN); }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

struct BandDcState {
    int rop;
    HGDIOBJ pen;
    HGDIOBJ brush;
    bool operator==(const BandDcState&) const = default;
};

BandDcState BandStateOf(HDC dc)
{
    return BandDcState{GetROP2(dc), GetCurrentObject(dc, OBJ_PEN), GetCurrentObject(dc, OBJ_BRUSH)};
}

} // namespace

TEST(RubberBand, SelectsItsPenTheHollowBrushAndTheInvertingMixAndGivesThemBack)
{
    BandCanvas canvas;
    const BandDcState before = BandStateOf(canvas.dc);
    ASSERT_EQ(before.rop, R2_COPYPEN);
    ktools::CRubberBand band;
    ASSERT_TRUE(band.Begin(canvas.dc, PS_DOT, 1, kBandBlue));
    EXPECT_TRUE(band.Active());
    EXPECT_EQ(BandStateOf(canvas.dc), (BandDcState{R2_NOTXORPEN, band.Pen(), GetStockObject(NULL_BRUSH)}));
    band.End(canvas.dc);
    EXPECT_FALSE(band.Active());
    EXPECT_EQ(BandStateOf(canvas.dc), before);
    band.End(canvas.dc); // a second end changes nothing
    EXPECT_EQ(BandStateOf(canvas.dc), before);
}

TEST(XorScope, GivesBackWhatItSelectedAtTheEndOfTheScope)
{
    BandCanvas canvas;
    const BandDcState before = BandStateOf(canvas.dc);
    HGDIOBJ black = GetStockObject(BLACK_PEN), grey = GetStockObject(LTGRAY_BRUSH);
    {
        ktools::CXorScope mix(canvas.dc);
        EXPECT_EQ(BandStateOf(canvas.dc), (BandDcState{R2_NOTXORPEN, before.pen, before.brush}));
        {
            ktools::CXorScope marks(canvas.dc, black, grey);
            EXPECT_EQ(BandStateOf(canvas.dc), (BandDcState{R2_NOTXORPEN, black, grey}));
        }
        EXPECT_EQ(BandStateOf(canvas.dc), (BandDcState{R2_NOTXORPEN, before.pen, before.brush}));
        {
            ktools::CXorScope own(canvas.dc, PS_SOLID, 0, kBandBlue);
            const BandDcState inside = BandStateOf(canvas.dc);
            EXPECT_NE(inside.pen, before.pen);
            EXPECT_EQ(inside.brush, GetStockObject(NULL_BRUSH));
        }
    }
    EXPECT_EQ(BandStateOf(canvas.dc), before);
}

TEST(RubberFrame, OutlinesTheMappedRectangleAndErasesItself)
{
    // Two document corners in either order, through the ten-to-one mapper
    // and unmapped: the outline of pixels (3, 4)-(20, 15) either way.
    struct Case {
        bool mapped;
        POINT first, second;
    };
    const Case cases[] = {
        {true, {30, 40}, {200, 150}},
        {true, {200, 150}, {30, 40}},
        {false, {3, 15}, {20, 4}},
    };
    for (const Case& c : cases) {
        BandCanvas canvas;
        const std::vector<COLORREF> blank = canvas.Pixels();
        TenMapper mapper;
        ktools::CRubberBand band;
        ASSERT_TRUE(band.Begin(canvas.dc));
        ktools::DrawRubberFrame(canvas.dc, c.mapped ? &mapper : nullptr, c.first, c.second);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 3 && x <= 20 && y >= 4 && y <= 15;
                const bool edge = inside && (x == 3 || x == 20 || y == 4 || y == 15);
                ASSERT_EQ(canvas.At(x, y), edge ? kBandBlue : kBandWhite) << "pixel " << x << "," << y;
            }
        ktools::DrawRubberFrame(canvas.dc, c.mapped ? &mapper : nullptr, c.first, c.second);
        EXPECT_EQ(canvas.Pixels(), blank);
        band.End(canvas.dc);
    }
}

TEST(RubberPolyline, DrawsTheMappedPathOnceAndErasesItself)
{
    BandCanvas canvas;
    const std::vector<COLORREF> blank = canvas.Pixels();
    TenMapper mapper;
    ktools::CRubberBand band;
    ASSERT_TRUE(band.Begin(canvas.dc));
    const POINT path[3] = {{20, 50}, {200, 50}, {200, 250}};
    ktools::DrawRubberPolyline(canvas.dc, &mapper, path, 3);
    // The horizontal run from (2, 5) and the vertical one down from (20, 5);
    // the last point is not drawn.
    for (int x = 2; x <= 20; ++x) EXPECT_EQ(canvas.At(x, 5), kBandBlue) << x;
    for (int y = 5; y < 25; ++y) EXPECT_EQ(canvas.At(20, y), kBandBlue) << y;
    EXPECT_EQ(canvas.At(20, 25), kBandWhite);
    EXPECT_EQ(canvas.At(2, 6), kBandWhite);
    ktools::DrawRubberPolyline(canvas.dc, &mapper, path, 3);
    EXPECT_EQ(canvas.Pixels(), blank);
    // A single point draws nothing.
    ktools::DrawRubberPolyline(canvas.dc, &mapper, path, 1);
    EXPECT_EQ(canvas.Pixels(), blank);
    band.End(canvas.dc);
}
