// The tools' marks pixel for pixel on a memory DC, and the Bezier preview's
// points against fontTools' cubic evaluation.
#include "ktools/tool_drawing.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

using namespace tooltest;

namespace {

// Draws marks and curves on a small off-screen bitmap and reads the pixels back, so that the
// results can be compared exactly without a window. Expected squares are computed by formula,
// circles are checked at telling points, and erasing is checked by drawing twice in an inverting
// mix and comparing whole pixel snapshots. The curve points are compared with answers fetched in
// one batch for pseudo-random control points. The hit tests need no canvas at all and work on
// plain rectangles and points.
constexpr int kSide = 24;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kOrange = RGB(255, 128, 0);

// Owns a memory DC and its bitmap, filled with white at the start. The square and circle tests
// build a fresh one for each type, so marks from one case cannot show up in the next.
class Canvas {
public:
    Canvas()
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Made from the screen DC, not from the memory DC: a new memory DC holds a one-by-one
        // monochrome bitmap, and a bitmap compatible with that would lose the orange.
        bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, kSide, kSide};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        // The first bitmap goes back before the deletions, because GDI does not delete a bitmap
        // that is still selected into a DC.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<COLORREF> Pixels() const
    {
        // Row by row, so pixel (x, y) stands at y * kSide + x, which is how the tests index the
        // result.
        std::vector<COLORREF> out;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) out.push_back(GetPixel(dc, x, y));
        return out;
    }
    HDC dc;

private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The expected colour of each pixel of a square handle at (12, 12).
COLORREF SquareAt(int x, int y, int half, bool filled, COLORREF pen, COLORREF fill)
{
    // The larger of the two distances decides. With half 3 the square spans 9 to 15 on both axes,
    // seven pixels a side: (15, 13) is outline, (14, 13) is inside and (16, 13) is background.
    const int dx = std::abs(x - 12), dy = std::abs(y - 12);
    if (dx > half || dy > half) return kWhite;
    if (dx == half || dy == half) return pen;
    return filled ? fill : kWhite;
}

TEST(DrawHandle, SquaresPixelForPixel)
{
    struct Case {
        int type, half;
        bool filled;
        COLORREF pen, fill;
    } cases[] = {{1, 3, false, kBlack, kWhite}, {2, 2, false, kBlack, kWhite},  {3, 3, true, kBlack, kBlack},
                 {4, 2, true, kBlack, kBlack},  {7, 3, false, kOrange, kWhite}, {8, 3, true, kOrange, kOrange}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Canvas canvas;
        // A white pen would leave no visible outline on the white canvas, so the pixel check also
        // proves that DrawHandle picks its own pen.
        HGDIOBJ pen = SelectObject(canvas.dc, GetStockObject(WHITE_PEN));
        DrawHandle(canvas.dc, POINT{12, 12}, c.type);
        EXPECT_EQ(SelectObject(canvas.dc, pen), GetStockObject(WHITE_PEN)); // the pen given back
        const std::vector<COLORREF> pixels = canvas.Pixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_EQ(pixels[y * kSide + x], SquareAt(x, y, c.half, c.filled, c.pen, c.fill)) << x << "," << y;
    }
}

TEST(DrawHandle, CirclesStayInTheirBox)
{
    for (int type : {5, 6}) {
        SCOPED_TRACE(type);
        Canvas canvas;
        DrawHandle(canvas.dc, POINT{12, 12}, type);
        const std::vector<COLORREF> pixels = canvas.Pixels();
        auto at = [&](int x, int y) { return pixels[y * kSide + x]; };
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (std::abs(x - 12) > 3 || std::abs(y - 12) > 3) ASSERT_EQ(at(x, y), kWhite) << x << "," << y;
        // Round: the box's corners stay empty, its side middles are outline.
        EXPECT_EQ(at(9, 9), kWhite);
        EXPECT_EQ(at(15, 15), kWhite);
        EXPECT_EQ(at(9, 12), kBlack);
        EXPECT_EQ(at(15, 12), kBlack);
        EXPECT_EQ(at(12, 9), kBlack);
        EXPECT_EQ(at(12, 15), kBlack);
        EXPECT_EQ(at(12, 12), type == 6 ? kBlack : kWhite);
    }
}

TEST(DrawHandle, OtherTypesDrawNothingAndEveryTypeErasesItself)
{
    Canvas canvas;
    // Something under the marks, so that erasing shows.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) SetPixel(canvas.dc, x, y, RGB(x * 10, y * 10, (x * y) & 255));
    const std::vector<COLORREF> before = canvas.Pixels();
    // 0 and 9 lie just outside the range 1 to 8 that the loop below draws.
    DrawHandle(canvas.dc, POINT{12, 12}, 0);
    DrawHandle(canvas.dc, POINT{12, 12}, 9);
    EXPECT_EQ(canvas.Pixels(), before);
    // This mix stores NOT (pen XOR pixel), which undoes itself. For one byte, a black pen turns
    // 0x0F into 0xF0 and then back into 0x0F.
    SetROP2(canvas.dc, R2_NOTXORPEN);
    for (int type = 1; type <= 8; ++type) {
        SCOPED_TRACE(type);
        DrawHandle(canvas.dc, POINT{12, 12}, type);
        EXPECT_NE(canvas.Pixels(), before);
        DrawHandle(canvas.dc, POINT{12, 12}, type);
        EXPECT_EQ(canvas.Pixels(), before);
    }
}

TEST(BezierPolyline, TheTwentySixPointsAgreeWithFontTools)
{
    Seeded random(1082);
    std::vector<std::array<POINT, 4>> cases;
    std::vector<std::string> requests;
    for (int i = 0; i < 60; ++i) {
        std::array<POINT, 4> c{};
        std::ostringstream s;
        s << "cubic";
        for (POINT& q : c) {
            q = POINT{LONG(random.Next(-2000, 2000)), LONG(random.Next(-2000, 2000))};
            s << ' ' << q.x << ' ' << q.y;
        }
        cases.push_back(c);
        requests.push_back(s.str());
    }
    // Answers are matched to cases by index, so requests and cases have to be filled in step.
    const std::vector<std::string> answers = AskOracle(requests);
    int exact = 0, total = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        POINT ours[26];
        const auto& c = cases[i];
        BezierPolylinePoints(c[0], c[1], c[2], c[3], ours);
        std::istringstream answer(answers[i]);
        for (int k = 0; k < 26; ++k) {
            double x = 0, y = 0;
            char comma = 0;
            answer >> x >> comma >> y;
            for (const auto& [mine, exactValue] : {std::pair{ours[k].x, x}, std::pair{ours[k].y, y}}) {
                ++total;
                const double rounded = std::round(exactValue);
                // Single-precision weights may tip a value within a hair of
                // a half to its other neighbour, nowhere else.
                const double frac = std::fabs(exactValue - std::trunc(exactValue));
                // An exact 10.3 must come out as 10. An exact 10.495 is 0.005 from the half, so
                // both 10 and 11 pass, each being less than 1 away.
                if (std::fabs(frac - 0.5) > 0.01)
                    ASSERT_EQ(double(mine), rounded) << requests[i] << " point " << k;
                else
                    ASSERT_LE(std::fabs(mine - exactValue), 1.0);
                exact += double(mine) == rounded;
            }
        }
        // The end points are the curve's own.
        EXPECT_EQ(ours[0].x, c[0].x);
        EXPECT_EQ(ours[25].y, c[3].y);
    }
    // 60 curves of 26 points with two coordinates make 3120 values. The integer limit is 3088, so
    // at least 3089 must match and at most 31 may differ.
    EXPECT_GT(exact, total * 99 / 100);
}

TEST(BezierPolyline, DrawnAsOnePolylineItErasesItself)
{
    Canvas canvas;
    const std::vector<COLORREF> before = canvas.Pixels();
    SetROP2(canvas.dc, R2_NOTXORPEN);
    DrawBezierPolylineF(canvas.dc, tagFPOINT{1.4f, 2}, tagFPOINT{30, 0}, tagFPOINT{-8, 22}, tagFPOINT{22, 22});
    EXPECT_NE(canvas.Pixels(), before);
    DrawBezierPolylineF(canvas.dc, tagFPOINT{1.4f, 2}, tagFPOINT{30, 0}, tagFPOINT{-8, 22}, tagFPOINT{22, 22});
    EXPECT_EQ(canvas.Pixels(), before);
}

TEST(MarkHitTests, ScaleHandlesAndRotateSkewMarks)
{
    const RECT r{100, 100, 200, 160};
    // Five pixels off the corner (100, 100) still hits handle 1. Below, (196, 135) is near the
    // middle of the right side, at (200, 130), and hits handle 4.
    EXPECT_EQ(HitTestScaleHandles(r, POINT{105, 95}), 1);
    EXPECT_EQ(HitTestScaleHandles(r, POINT{150, 130}), 0);
    EXPECT_EQ(HitTestScaleHandles(r, POINT{196, 135}), 4);
    // The rotate and skew marks are hit further out: (92, 92) is eight pixels outside the corner,
    // and (150, 170) is ten below the middle of the bottom side.
    EXPECT_EQ(HitTestRotateSkewMarks(r, POINT{92, 92}), 1);
    EXPECT_EQ(HitTestRotateSkewMarks(r, POINT{150, 170}), 6);
    EXPECT_EQ(HitTestRotateSkewMarks(r, POINT{150, 130}), 0);
}

} // namespace
