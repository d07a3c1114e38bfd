// The anti-aliased painter through draw contexts at quality 6: exact full
// coverage, half coverage rounded per blend, the clip taken at setup, a
// reused mask, 1-bit targets and a pen under its fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "draw_fixture.h"
#include "kmf/interfaces/color_transform.h"

namespace {

using draw_test::Fixture;
using draw_test::Target;

constexpr DWORD kAA = 0x20004;

using Antialias = Fixture;

TEST_F(Antialias, FullCoverageWritesTheColourExactly)
{
    Target target(24, 24, 24);
    target.Fill(9, 99, 199);
    IMorDrawContext* dc = Make(&target, 6, kAA);
    dc->SetStyle(SolidFill(RGB(201, 102, 3)), 2, nullptr);
    SetPath(dc, {Rect(3, 3, 15, 15)});
    EXPECT_EQ(dc->FillOutlines(), S_OK);
    for (int y = 5; y <= 13; ++y)
        for (int x = 5; x <= 13; ++x) ASSERT_EQ(target.At(x, y), (std::vector<int>{3, 102, 201})) << x << "," << y;
    EXPECT_EQ(target.At(20, 20), (std::vector<int>{9, 99, 199}));
    EXPECT_EQ(target.At(1, 8), (std::vector<int>{9, 99, 199}));
    dc->Release();
}

// An edge through the middle of pixel column 12 covers 8 of its 16
// sub-pixels: a colour moves half way rounded down, a fill image half way
// rounded toward zero.
TEST_F(Antialias, HalfCoverageRoundsDownForColoursTowardZeroForImages)
{
    const double edge = 12.06; // sub-pixel columns 0 and 1 of the pixel lie left of it
    struct Case {
        BYTE background;
        COLORREF colour;
        bool gradient;
        int expected;
    } cases[] = {
        {255, RGB(0, 0, 0), false, 127},
        {0, RGB(255, 255, 255), false, 127},
        {255, RGB(0, 0, 0), true, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "background " << int(c.background) << (c.gradient ? " gradient" : ""));
        Target target(20, 20, 24);
        target.Fill(c.background, c.background, c.background);
        IMorDrawContext* dc = Make(&target, 6, kAA);
        LONG fill = -1;
        if (c.gradient) {
            tagFILLSTOP stops[2] = {{{0, c.colour, 0}, 0.0f}, {{0, c.colour, 0}, 1.0f}};
            fill = style_test::Create(table, CLSID_CFillStyle, style_test::Packed([&](void* b, UINT n) {
                                          return stylePackGradientFill(b, n, FILL_LINEAR, 0.5f, 0.5f, 0.0f, 10, 2,
                                                                       stops, STYLEREC_FILL, FALSE);
                                      }));
        } else {
            fill = SolidFill(c.colour);
        }
        ASSERT_NE(fill, -1);
        dc->SetStyle(fill, 2, nullptr);
        SetPath(dc, {Rect(2.6, 1.6, edge, 18.6)});
        EXPECT_EQ(dc->FillOutlines(), S_OK);
        for (int y = 4; y <= 15; ++y) {
            EXPECT_EQ(target.At(12, y), std::vector<int>(3, c.expected)) << y;
            EXPECT_EQ(target.At(13, y), std::vector<int>(3, c.background)) << y;
            EXPECT_EQ(target.At(8, y), std::vector<int>(3, GetRValue(c.colour))) << y;
        }
        dc->Release();
    }
}

TEST_F(Antialias, NothingChangesOutsideTheClipTakenAtSetup)
{
    Target target(30, 20, 24);
    target.Fill(255, 255, 255);
    HRGN region = CreateRectRgn(0, 0, 10, 20);
    SelectClipRgn(target.dc, region);
    IMorDrawContext* dc = Make(&target, 6, kAA);
    SelectClipRgn(target.dc, nullptr); // later changes do not count
    DeleteObject(region);
    dc->SetStyle(SolidFill(RGB(0, 0, 0)), 2, nullptr);
    SetPath(dc, {Rect(2, 2, 25, 15)});
    EXPECT_EQ(dc->FillOutlines(), S_OK);
    EXPECT_EQ(target.At(6, 8), std::vector<int>(3, 0));
    EXPECT_EQ(target.At(9, 8), std::vector<int>(3, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 30; ++x) ASSERT_EQ(target.At(x, y), std::vector<int>(3, 255)) << x << "," << y;
    dc->Release();
}

// The same small shape after a large one (the mask reused, larger than
// needed) and on a fresh context give the same pixels.
TEST_F(Antialias, AReusedMaskGivesAFreshOnesPixels)
{
    const LONG red = SolidFill(RGB(255, 0, 0)), blue = SolidFill(RGB(0, 0, 255));
    auto triangle = [&] { return Polygon({{30.3, 4.2}, {44.7, 9.9}, {33.1, 17.5}}); };
    Target reused(50, 24, 24), fresh(50, 24, 24);
    reused.Fill(255, 255, 255);
    fresh.Fill(255, 255, 255);
    IMorDrawContext* a = Make(&reused, 6, kAA);
    a->SetStyle(red, 2, nullptr);
    SetPath(a, {Rect(0.4, 0.3, 27.8, 23.2)});
    a->FillOutlines();
    a->SetStyle(blue, 2, nullptr);
    SetPath(a, {triangle()});
    a->FillOutlines();
    IMorDrawContext* b = Make(&fresh, 6, kAA);
    b->SetStyle(blue, 2, nullptr);
    SetPath(b, {triangle()});
    b->FillOutlines();
    int partial = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 29; x < 50; ++x) {
            ASSERT_EQ(reused.At(x, y), fresh.At(x, y)) << x << "," << y;
            const auto p = fresh.At(x, y);
            partial += p[0] == 255 && p[1] > 0 && p[1] < 255 ? 1 : 0;
        }
    EXPECT_GT(partial, 5); // the edges are anti-aliased
    a->Release();
    b->Release();
}

// Shapes of growing, equal and shrinking sizes on one context (its memory
// DC keeping the clip of the last size) give each a fresh context's pixels.
TEST_F(Antialias, ShapesOfChangingSizesGiveFreshContextsPixels)
{
    const LONG blue = SolidFill(RGB(0, 0, 255));
    const std::vector<std::vector<double>> boxes = {
        {2.3, 2.6, 6.8, 7.1}, {10.2, 1.4, 47.7, 22.9}, {3.3, 12.6, 7.8, 17.1}, {30.1, 3.3, 34.6, 7.8}};
    Target reused(50, 24, 24);
    reused.Fill(255, 255, 255);
    IMorDrawContext* a = Make(&reused, 6, kAA);
    a->SetStyle(blue, 2, nullptr);
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "shape " << i);
        const auto& b = boxes[i];
        // A fresh context on a copy of the pixels so far.
        Target before(50, 24, 24);
        for (int y = 0; y < 24; ++y) std::memcpy(before.Row(y), reused.Row(y), 50 * 3);
        SetPath(a, {Rect(b[0], b[1], b[2], b[3])});
        a->FillOutlines();
        IMorDrawContext* f = Make(&before, 6, kAA);
        f->SetStyle(blue, 2, nullptr);
        SetPath(f, {Rect(b[0], b[1], b[2], b[3])});
        f->FillOutlines();
        f->Release();
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 50; ++x) ASSERT_EQ(reused.At(x, y), before.At(x, y)) << x << "," << y;
    }
    a->Release();
}

// A 1-bit target takes a bit for any coverage: exactly the pixels that the
// same shape changes at all in a 24-bit target.
TEST_F(Antialias, OneBitTargetsSetEveryCoveredPixel)
{
    const LONG white = SolidFill(RGB(255, 255, 255));
    Target flat(40, 30, 1), deep(40, 30, 24);
    auto shape = [&] { return Polygon({{3.3, 2.7}, {36.2, 8.1}, {20.5, 27.4}}); };
    IMorDrawContext* a = Make(&flat, 6, kAA);
    a->SetStyle(white, 2, nullptr);
    SetPath(a, {shape()});
    EXPECT_EQ(a->FillOutlines(), S_OK);
    IMorDrawContext* b = Make(&deep, 6, kAA);
    b->SetStyle(white, 2, nullptr);
    SetPath(b, {shape()});
    b->FillOutlines();
    int set = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(flat.Bit(x, y), deep.At(x, y)[0] != 0) << x << "," << y;
            set += flat.Bit(x, y) ? 1 : 0;
        }
    EXPECT_GT(set, 100);
    a->Release();
    b->Release();
}

// A shape painter that puts the pen under the fill (pen as a wide frame,
// then the fill over it): the black fill of the pen's pass uncovers the
// inner part, so only the outer part of the stroke shows.
struct PenUnderFill {
    static void Paint(IMorMapper* mapper, HDC dc, tagFMEGAPPLINE* outline, IMorColorTransform* transform,
                      tagFillStylePack* fill, tagPenStylePack* pen, tagRECT*, tagDEVICETYPE*)
    {
        const tagFMEGAPLINE& l = outline->lpLines[0];
        float left = l.lpPoints[0].x, right = left, top = l.lpPoints[0].y, bottom = top;
        for (int i = 1; i < l.nPoints; ++i) {
            left = std::fmin(left, l.lpPoints[i].x), right = std::fmax(right, l.lpPoints[i].x);
            top = std::fmin(top, l.lpPoints[i].y), bottom = std::fmax(bottom, l.lpPoints[i].y);
        }
        auto paint = [&](float grow, const tagCOLORDATALITE& c) {
            DWORD rgb = c.value;
            transform->TransformColor(&c, &rgb);
            HBRUSH brush = CreateSolidBrush(rgb);
            const RECT r{static_cast<LONG>(std::lround(left - grow)), static_cast<LONG>(std::lround(top - grow)),
                         static_cast<LONG>(std::lround(right + grow)), static_cast<LONG>(std::lround(bottom + grow))};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        };
        if (pen) {
            LONG width = pen->lpPenData->nWidth;
            mapper->MapLengths(&width, &width, 1, MAPF_LENGTHS);
            paint(width / 2.0f, pen->lpPenData->color);
        }
        if (fill) {
            const tagFILLCOLOR& s = fill->lpFillData->solid;
            paint(0, tagCOLORDATALITE{static_cast<DWORD>(s.nType), s.crValue, nullptr});
        }
    }
};

TEST_F(Antialias, APenUnderItsFillShowsOnlyOutside)
{
    static const KMFDRAWPAINTERS table{sizeof(KMFDRAWPAINTERS), &PenUnderFill::Paint, nullptr};
    KmfInstallDrawPainters(&table);
    Target target(40, 40, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 6, kAA);
    dc->SetStyle(SolidFill(RGB(255, 0, 0)), 2, nullptr);
    dc->SetStyle(SolidPen(800, RGB(0, 0, 255)), 1, nullptr); // 8 pixels wide
    SetPath(dc, {Rect(10, 10, 30, 30)});
    EXPECT_EQ(dc->FillAndStrokeOutlines(), S_OK);
    KmfInstallDrawPainters(nullptr);
    EXPECT_EQ(target.At(20, 20), (std::vector<int>{0, 0, 255})); // fill
    EXPECT_EQ(target.At(12, 20), (std::vector<int>{0, 0, 255})); // inner half of the pen: the fill
    EXPECT_EQ(target.At(8, 20), (std::vector<int>{255, 0, 0}));  // outer half: the pen
    EXPECT_EQ(target.At(20, 33), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(target.At(2, 2), (std::vector<int>{255, 255, 255})); // beyond the pen
    dc->Release();
}

} // namespace

namespace {

using draw_test::Fixture;
using draw_test::Target;

using AntialiasClip = Fixture;

// The document clip, mapped at creation, follows a device matrix applied
// to the context: the anti-aliased painter clips to where it moved.
TEST_F(AntialiasClip, DeviceClipFollowsAnAppliedMatrix)
{
    Target target(40, 20, 24);
    target.Fill(255, 255, 255);
    const POINT a = DocAt(0, 0), b = DocAt(10, 19);
    RECT clip{a.x, a.y, b.x, b.y};
    IMorDrawContext* dc = Make(&target, 6, 0x20004, &clip);
    tagTRANSFORMMATRIX2D shift{1, 0, 0, 1, 10, 0};
    ASSERT_EQ(dc->ApplyMatrix(nullptr, &shift, nullptr, nullptr, 1.0f), S_OK);
    dc->SetStyle(SolidFill(RGB(0, 0, 0)), 2, nullptr);
    SetPath(dc, {Rect(2, 2, 18, 15)}); // lands at 12 to 28
    EXPECT_EQ(dc->FillOutlines(), S_OK);
    EXPECT_EQ(target.At(15, 8), std::vector<int>(3, 0));
    EXPECT_EQ(target.At(19, 8), std::vector<int>(3, 0));
    EXPECT_EQ(target.At(22, 8), std::vector<int>(3, 255)); // beyond the moved clip
    EXPECT_EQ(target.At(5, 8), std::vector<int>(3, 255));
    dc->Release();
}

} // namespace

namespace {

using draw_test::Fixture;
using draw_test::Target;

using AntialiasGradients = Fixture;

// Gradient fills go through the fill image: the swatch of the fill over the
// shape's bounds (linear) or the shape painted at full size (contour), then
// blended through the coverage. Inside, the anti-aliased result equals the
// plain painter's.
TEST_F(AntialiasGradients, GradientsBlendTheirFillImage)
{
    for (INT type : {FILL_LINEAR, FILL_CONTOUR}) {
        SCOPED_TRACE(type);
        tagFILLSTOP stops[2] = {{{0, RGB(255, 0, 0), 0}, 0.0f}, {{0, RGB(0, 0, 255), 0}, 1.0f}};
        const LONG fill = style_test::Create(table, CLSID_CFillStyle, style_test::Packed([&](void* b, UINT n) {
                                                 return stylePackGradientFill(b, n, type, 0.5f, 0.5f, 0.0f, 64, 2,
                                                                              stops, STYLEREC_FILL, FALSE);
                                             }));
        ASSERT_NE(fill, -1);
        Target smooth(60, 40, 24), plain(60, 40, 24);
        smooth.Fill(255, 255, 255);
        plain.Fill(255, 255, 255);
        IMorDrawContext* a = Make(&smooth, 6, 0x20004);
        IMorDrawContext* b = Make(&plain, 4, 0);
        for (IMorDrawContext* dc : {a, b}) {
            dc->SetStyle(fill, 2, nullptr);
            SetPath(dc, {Rect(5, 5, 55, 35)});
            EXPECT_EQ(dc->FillOutlines(), S_OK);
        }
        int differ = 0, coloured = 0;
        for (int y = 8; y <= 32; ++y)
            for (int x = 8; x <= 52; ++x) {
                const auto p = smooth.At(x, y), q = plain.At(x, y);
                for (int k = 0; k < 3; ++k) differ += std::abs(p[k] - q[k]) > 8 ? 1 : 0;
                coloured += p != std::vector<int>(3, 255) ? 1 : 0;
            }
        EXPECT_EQ(coloured, 45 * 25);
        EXPECT_LE(differ, 45 * 25 * 3 / 20); // band edges may fall a pixel apart
        a->Release();
        b->Release();
    }
}

} // namespace
