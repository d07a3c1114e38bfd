// Bitmaps, frames and glyphs through the draw context: placeholder and
// hairline frames, unrotated and mirrored placements, the silhouette under a
// replacement colour, fonts per angle and grey glyphs at quality 6.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <set>

#include "draw_fixture.h"
#include "kmf/interfaces/color_transform.h"

namespace {

using draw_test::Fixture;
using draw_test::Target;

using Bitmaps = Fixture;

// A 2 x 2 picture: red, green over blue, white (top row first).
short Quad()
{
    // The caller owns the returned image and must delete it; BitmapsWithStyle does so in its
    // destructor.
    const short image = KBLCreateImage(2, 2, 24);
    BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. The six bytes hold two pixels, and
    // the copies below leave any padding up to the stride untouched.
    const BYTE top[6] = {0, 0, 255, 0, 255, 0}, bottom[6] = {255, 0, 0, 255, 255, 255};
    std::memcpy(bits + stride, top, 6); // bottom-up: the top row is the second in memory
    std::memcpy(bits, bottom, 6);
    return image;
}

// These triples follow the byte order in which Target::At reports a pixel: blue, green, red. That
// is why kRed ends in 255 and kBlue starts with it.
const std::vector<int> kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Owns one picture and a bitmap style that refers to it, both made anew for each test. Members
// initialise in declaration order, so source has to stay above style, whose packing lambda reads
// it. The destructor deletes the picture after the test body, when the contexts drawing it have
// been released.
struct BitmapsWithStyle : Fixture {
    short source = Quad();
    LONG style = style_test::Create(table, CLSID_CBitmapStyle,
                                    style_test::Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, source); }));
    ~BitmapsWithStyle() override { KBLDeleteImage(source); }
    // Turns device pixels into the document points that DrawBitmap takes, keeping their order. The
    // order matters: the four points stand for the picture's top left, top right, bottom right and
    // bottom left, so permuting them mirrors or turns the placement.
    std::array<POINT, 4> Corners(std::array<std::pair<double, double>, 4> device) const
    {
        std::array<POINT, 4> out{};
        for (int i = 0; i < 4; ++i) out[i] = DocAt(device[i].first, device[i].second);
        return out;
    }
};

// None of these three settings paints the picture. Quality 1 gives a black frame, quality 2 adds
// grey hatching inside it, and the hairline flag gives a blue frame even at quality 4, where the
// next test expects the real picture.
TEST_F(BitmapsWithStyle, FramesByQualityAndInHairlineMode)
{
    ASSERT_NE(style, -1);
    const auto corners = Corners({{{5, 5}, {25, 5}, {25, 25}, {5, 25}}});
    struct Case {
        DWORD quality;
        DWORD flags;
        std::vector<int> border;
        bool hatched;
    } cases[] = {{1, 0, kBlack, false}, {2, 0, kBlack, true}, {4, DCFLAG_HAIRLINE, kBlue, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " flags " << c.flags);
        Target target(30, 30, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = Make(&target, c.quality, 0, nullptr, c.flags);
        EXPECT_EQ(dc->DrawBitmap(corners.data(), style), S_OK);
        EXPECT_EQ(target.At(5, 15), c.border);
        EXPECT_EQ(target.At(15, 5), c.border);
        // The scan runs from 7 to 23, two pixels inside the frame at 5 and 25, so border pixels
        // are not counted. Any of the picture's red, green or blue would land in other, which must
        // stay zero.
        int grey = 0, other = 0;
        for (int y = 7; y <= 23; ++y)
            for (int x = 7; x <= 23; ++x) {
                const auto p = target.At(x, y);
                if (p == std::vector<int>(3, 0xC8))
                    ++grey;
                else if (p != kWhite)
                    ++other;
            }
        EXPECT_EQ(grey > 0, c.hatched);
        EXPECT_EQ(other, 0);
        dc->Release();
    }
    // Missing corners and the handle -1, the value a failed style creation gives, are refused with
    // E_INVALIDARG.
    Target target(30, 30, 24);
    IMorDrawContext* dc = Make(&target, 4, 0);
    EXPECT_EQ(dc->DrawBitmap(nullptr, style), E_INVALIDARG);
    EXPECT_EQ(dc->DrawBitmap(corners.data(), -1), E_INVALIDARG);
    dc->Release();
}

// Unrotated through the blit, mirrored through StretchDIBits with negative
// sizes: each corner of the picture lands at its corner of the placement.
TEST_F(BitmapsWithStyle, UnrotatedAndMirroredPlacements)
{
    // Corners run in the picture's order, while the four colours name places on the target. In the
    // upside-down case the first corner is (4, 24), so the picture's red top left is expected at
    // the target's bottom left.
    struct Case {
        std::array<std::pair<double, double>, 4> corners;
        std::vector<int> topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {{{{4, 4}, {24, 4}, {24, 24}, {4, 24}}}, kRed, kGreen, kBlue, kWhite},
        {{{{4, 24}, {24, 24}, {24, 4}, {4, 4}}}, kBlue, kWhite, kRed, kGreen}, // upside down
        {{{{24, 4}, {4, 4}, {4, 24}, {24, 24}}}, kGreen, kRed, kWhite, kBlue}, // left for right
        {{{{24, 24}, {4, 24}, {4, 4}, {24, 4}}}, kWhite, kBlue, kGreen, kRed}, // both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first corner " << c.corners[0].first << "," << c.corners[0].second);
        Target target(30, 30, 24);
        target.Fill(0, 0, 0);
        IMorDrawContext* dc = Make(&target, 4, 0);
        const auto corners = Corners(c.corners);
        EXPECT_EQ(dc->DrawBitmap(corners.data(), style), S_OK);
        // The placement spans 4 to 24, so its quarters meet near 14. Samples at 6 and 21 sit well
        // inside a quarter, where a pixel of rounding in the stretch cannot change the colour.
        EXPECT_EQ(target.At(6, 6), c.topLeft);
        EXPECT_EQ(target.At(21, 6), c.topRight);
        EXPECT_EQ(target.At(6, 21), c.bottomLeft);
        EXPECT_EQ(target.At(21, 21), c.bottomRight);
        // Two pixels beyond the far corner the background must survive, which catches a placement
        // that is drawn too large or shifted.
        EXPECT_EQ(target.At(26, 26), kBlack);
        dc->Release();
    }
    // A turned placement shows its hatched frame.
    Target target(30, 30, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 4, 0);
    // A diamond round (15, 15) with its corners 12 pixels away. No side is parallel to an axis, so
    // neither the blit nor a mirrored stretch can place it at quality 4.
    const auto turned = Corners({{{15, 3}, {27, 15}, {15, 27}, {3, 15}}});
    EXPECT_EQ(dc->DrawBitmap(turned.data(), style), S_OK);
    EXPECT_EQ(target.At(15, 3), kBlack);
    EXPECT_NE(target.At(15, 15), kRed);
    dc->Release();
}

// A replacement colour (a separation plate, say) paints the picture's
// silhouette: the colour where it is opaque, nothing where transparent.
TEST_F(Bitmaps, ASilhouetteUnderAReplacementColour)
{
    // A 4 x 4 picture in plain red. Red never appears in the expected pixels, so a blend that
    // ignored the replacement colour would fail the green check.
    const short source = KBLCreateImage(4, 4, 24);
    IPLImageFillByColor(source, 0, RGB(255, 0, 0));
    const short mask = KBLCreateImage(4, 4, 1);
    // A set bit marks a transparent pixel. 0xC0 is 1100 0000, so columns 0 and 1 of each row are
    // transparent and columns 2 and 3 opaque; the four pixels fit into the first byte of the row.
    for (int y = 0; y < 4; ++y) KBLGetBits(mask)[y * KBLGetScanBytes(mask)] = 0xC0; // left half transparent
    ASSERT_TRUE(KBLSetImageTransparentEx(source, mask));
    const LONG style = style_test::Create(
        table, CLSID_CBitmapStyle, style_test::Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, source); }));
    for (DWORD quality : {5u, 6u}) {
        SCOPED_TRACE(quality);
        Target target(30, 30, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = Make(&target, quality, 0x20004);
        IMorColorTransform* colors = nullptr;
        // The context hands out a counted reference to its colour transform. The test releases it
        // before drawing, and the replacement must still be in force for DrawBitmap.
        ASSERT_EQ(dc->GetColorTransform(&colors), S_OK);
        const tagCOLORDATALITE green{0, RGB(0, 255, 0), nullptr};
        colors->SetReplaceColor(TRUE, &green);
        colors->Release();
        // Four columns stretched over 20 pixels make 5 pixels each: the transparent half covers x
        // from 4 to 14, the opaque half 14 to 24. Hence green at 20, untouched white at 7, and
        // white at 27, outside the placement.
        POINT corners[4] = {DocAt(4, 4), DocAt(24, 4), DocAt(24, 24), DocAt(4, 24)};
        EXPECT_EQ(dc->DrawBitmap(corners, style), S_OK);
        EXPECT_EQ(target.At(20, 14), kGreen);
        EXPECT_EQ(target.At(7, 14), kWhite);
        EXPECT_EQ(target.At(27, 14), kWhite);
        dc->Release();
    }
    KBLDeleteImage(source);
}

// At quality 6 a turned placement is warped into the 24-bit target with
// the bilinear filter: ImageMagick's perspective distortion of the same
// picture to the same corners agrees off the edges.
TEST_F(Bitmaps, WarpAgreesWithAnIndependentPerspectiveDistortion)
{
    // The comparison needs the convert command on the path. Without it the test is skipped, not
    // failed.
    if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    const int sw = 16, sh = 12, tw = 60, th = 50;
    const short source = KBLCreateImage(sw, sh, 24);
    for (int y = 0; y < sh; ++y) {
        BYTE* row = KBLGetBits(source) + static_cast<size_t>(sh - 1 - y) * KBLGetScanBytes(source);
        for (int x = 0; x < sw; ++x) {
            // Blue rises with x up to 240, green with y up to 220, and red is a checker of 4 x 3
            // blocks at 20 or 220. The pattern has no symmetry, so a mirrored, turned or
            // channel-swapped warp shows as a large difference. Red never falls below 20, which
            // the lit count further down depends on.
            row[3 * x] = static_cast<BYTE>(x * 16);
            row[3 * x + 1] = static_cast<BYTE>(y * 20);
            row[3 * x + 2] = static_cast<BYTE>(((x / 4 + y / 3) % 2) * 200 + 20);
        }
    }
    const std::string dir = testing::TempDir();
    const std::string in = dir + "/warp_source.bmp", out = dir + "/warp_expected.bmp";
    ASSERT_TRUE(KBLSaveImage(source, in.c_str(), KBL_FORMAT_BMP, KBL_SAVE_STORED, 90, nullptr));
    const LONG style = style_test::Create(
        table, CLSID_CBitmapStyle, style_test::Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, source); }));
    // Clockwise on screen from the picture's top left. The inside test below depends on this
    // direction, because its cross product is positive to the inner side only for this order.
    const POINT device[4] = {{12, 6}, {52, 14}, {46, 44}, {6, 36}};
    Target target(tw, th, 24);
    IMorDrawContext* dc = Make(&target, 6, 0x20004);
    POINT corners[4];
    for (int i = 0; i < 4; ++i) corners[i] = DocAt(device[i].x, device[i].y);
    ASSERT_EQ(dc->DrawBitmap(corners, style), S_OK);
    dc->Release();
    char command[512];
    // Each group pairs a source point with its target point. The source points are the picture's
    // outer edges, 0 to 16 and 0 to 12, not the centres of its last pixels, and the viewport crops
    // the result to the target's size so that both images can be compared pixel by pixel.
    std::snprintf(command, sizeof command,
                  "convert '%s' -filter point -interpolate bilinear -virtual-pixel black "
                  "-define distort:viewport=%dx%d+0+0 -distort Perspective "
                  "'0,0 %d,%d %d,0 %d,%d %d,%d %d,%d 0,%d %d,%d' -type TrueColor 'BMP3:%s'",
                  in.c_str(), tw, th, int(device[0].x), int(device[0].y), sw, int(device[1].x), int(device[1].y), sw,
                  sh, int(device[2].x), int(device[2].y), sh, int(device[3].x), int(device[3].y), out.c_str());
    ASSERT_EQ(std::system(command), 0) << command;
    const short expected = KBLLoadImage(nullptr, out.c_str(), nullptr);
    ASSERT_NE(expected, 0);
    // The loop below indexes the loaded image with the target's width and height, so a result of
    // another size has to stop the test here.
    ASSERT_EQ(KBLWidth(expected), tw);
    ASSERT_EQ(KBLHeight(expected), th);
    // Pixel centres at least two pixels inside every edge of the quadrilateral.
    auto inside = [&](double x, double y) {
        // The cross product divided by the edge length is the signed distance from the edge in
        // pixels. For the centre (29, 25) and the first edge, (40, 8) from (12, 6), it is (40 * 19
        // - 8 * 17) / 40.8, about 15.3, so the point passes that edge.
        for (int i = 0; i < 4; ++i) {
            const POINT a = device[i], b = device[(i + 1) % 4];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double cross = (ex * (y - a.y) - ey * (x - a.x)) / std::hypot(ex, ey);
            if (cross < 2.0) return false;
        }
        return true;
    };
    double sum = 0;
    int count = 0, lit = 0;
    for (int y = 0; y < th; ++y) {
        const BYTE* e = KBLGetBits(expected) + static_cast<size_t>(th - 1 - y) * KBLGetScanBytes(expected);
        for (int x = 0; x < tw; ++x) {
            if (!inside(x + 0.5, y + 0.5)) continue;
            const auto got = target.At(x, y);
            for (int k = 0; k < 3; ++k) sum += std::abs(got[k] - e[3 * x + k]);
            // count grows by three channels per pixel and lit by one, hence the comparison of lit
            // * 3 with count below.
            count += 3;
            lit += got[2] > 0 ? 1 : 0; // every source pixel has some red
        }
    }
    // Guards against a comparison that passes because almost nothing was compared. The
    // quadrilateral covers 1248 pixels, so more than 200 of them must remain after the two-pixel
    // margin.
    ASSERT_GT(count, 600);
    // Bilinear mixing of reds of at least 20 cannot give zero, so a compared pixel without red was
    // never painted.
    EXPECT_EQ(lit * 3, count);
    // The limit is on the mean over all compared channels, so single pixels may differ by more
    // than two levels.
    EXPECT_LE(sum / count, 2.0);
    RecordProperty("mean_difference", std::to_string(sum / count));
    KBLDeleteImage(expected);
    KBLDeleteImage(source);
}

TEST_F(Bitmaps, CrossedFrameIsAGreyBoxWithItsDiagonals)
{
    Target target(30, 30, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 4, 0);
    const POINT corners[4] = {DocAt(4, 4), DocAt(24, 4), DocAt(24, 24), DocAt(4, 24)};
    EXPECT_EQ(dc->DrawCrossedFrame(nullptr), E_INVALIDARG);
    EXPECT_EQ(dc->DrawCrossedFrame(corners), S_OK);
    EXPECT_EQ(target.At(14, 4), kRed);                      // the frame
    EXPECT_EQ(target.At(14, 14), kRed);                     // where the diagonals cross
    // The diagonal from (4, 4) to (24, 24) passes through every pixel with x equal to y.
    EXPECT_EQ(target.At(8, 8), kRed);                       // on a diagonal
    EXPECT_EQ(target.At(14, 8), std::vector<int>(3, 0x80)); // the grey fill
    EXPECT_EQ(target.At(27, 27), kWhite);
    // In hairline mode the call draws nothing and reports S_FALSE. The target is refilled first,
    // since the red frame from the earlier call would otherwise still be there.
    dc->SetFlags(DCFLAG_HAIRLINE);
    target.Fill(255, 255, 255);
    EXPECT_EQ(dc->DrawCrossedFrame(corners), S_FALSE);
    EXPECT_EQ(target.At(14, 4), kWhite);
    dc->Release();
}

// ---- glyphs ---------------------------------------------------------------------------------

struct FontCounter {
    // The painter table takes a plain function pointer with no room for an object, so Make has to
    // be static and the count lives in a static shared by all instances. Use one FontCounter at a
    // time.
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    static HFONT Make(const LOGFONTA* font)
    {
        // Counts the request and then creates the real font, so the glyphs are drawn as usual.
        ++Count();
        return CreateFontIndirectA(font);
    }
    FontCounter()
    {
        Count() = 0;
        // The table is static, so its address stays valid however long the library keeps it. The
        // null entry is the shape painter, which this test does not replace.
        static const KMFDRAWPAINTERS table{sizeof(KMFDRAWPAINTERS), nullptr, &FontCounter::Make};
        KmfInstallDrawPainters(&table);
    }
    // Takes the table out again, so later tests do not run through the counter.
    ~FontCounter() { KmfInstallDrawPainters(nullptr); }
};

struct Glyphs : Fixture {
    LONG font = style_test::Create(table, CLSID_CFontStyle, style_test::Packed([](void* b, UINT n) {
                                       return stylePackFont(b, n, "DejaVu Sans", 0, 12.0f, 0, -1, -1, -1);
                                   }));
    tagCOLORDATALITE black{0, 0, nullptr};

    // Pixels that are neither the background nor the glyph colour, and dark ones.
    static std::pair<int, int> Tally(const Target& t)
    {
        // Looks at green alone, which is enough for black text on white, where the channels are
        // equal. The counts overlap: a value of 100 is both between and dark, 200 is between, and
        // 0 is dark.
        int between = 0, dark = 0;
        for (int y = 0; y < KBLHeight(t.image); ++y)
            for (int x = 0; x < KBLWidth(t.image); ++x) {
                const int v = t.At(x, y)[1];
                between += v > 0 && v < 255 ? 1 : 0;
                dark += v < 128 ? 1 : 0;
            }
        return {between, dark};
    }
};

TEST_F(Glyphs, OneFontPerAngleStepAboveAThousandth)
{
    // The step is compared with 0.001: from 0.1 to 0.1005 is half of that and keeps the font,
    // while 0.102 is twice that and needs a second. In the third case the angle 0.2 belongs to the
    // space, so A and B share the font for 0.1.
    ASSERT_NE(font, -1);
    struct Case {
        std::vector<float> angles;
        std::u16string text;
        int fonts;
    } cases[] = {
        {{0.1f, 0.1005f}, u"AB", 1},
        {{0.1f, 0.102f}, u"AB", 2},
        {{0.1f, 0.2f, 0.1f}, u"A B", 1}, // a space changes no font
        {{0.1f, 0.2f, 0.3f}, u"ABC", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fonts);
        // Made inside the loop, so each case starts from zero, and before the context, so every
        // font the context asks for is counted.
        FontCounter counter;
        Target target(200, 80, 24);
        target.Fill(255, 255, 255);
        IMorDrawContext* dc = Make(&target, 4, 0);
        std::vector<POINT> at;
        for (size_t i = 0; i < c.text.size(); ++i) at.push_back(DocAt(20 + 40.0 * i, 50));
        // The positions and angles are bare pointers, so each must hold as many entries as the
        // text has characters. The cast works because WCHAR is 16 bits wide here, like char16_t.
        EXPECT_EQ(dc->DrawGlyphs(at.data(), c.angles.data(), reinterpret_cast<const WCHAR*>(c.text.data()),
                                 static_cast<int>(c.text.size()), font, 0.5f, &black),
                  S_OK);
        EXPECT_EQ(FontCounter::Count(), c.fonts);
        EXPECT_GT(Tally(target).second, 0);
        dc->Release();
    }
}

TEST_F(Glyphs, SpacesDrawNothingAndTheChecksHold)
{
    Target target(100, 60, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 6, 0x20004);
    const POINT at[2] = {DocAt(20, 40), DocAt(50, 40)};
    // The second character, 9, is a tab and counts as a space too.
    const char16_t spaces[2] = {u' ', 9};
    EXPECT_EQ(dc->DrawGlyphs(at, nullptr, reinterpret_cast<const WCHAR*>(spaces), 2, font, 0.5f, &black), S_OK);
    EXPECT_EQ(Tally(target).second, 0);
    // A zero in place of the 0.5 is no error: the call returns S_FALSE.
    EXPECT_EQ(dc->DrawGlyphs(at, nullptr, reinterpret_cast<const WCHAR*>(u"AB"), 2, font, 0.0f, &black), S_FALSE);
    dc->Release();
    IMorDrawContext* plain = nullptr;
    // This context is created directly and not through Make. The arguments that drew successfully
    // elsewhere must give E_FAIL on it.
    KmfCreateDrawContext(&plain, 0, target.dc, mapper, &doc, nullptr, nullptr, target.image, 0, 0);
    EXPECT_EQ(plain->DrawGlyphs(at, nullptr, reinterpret_cast<const WCHAR*>(u"AB"), 2, font, 0.5f, &black), E_FAIL);
    plain->Release();
}

// Quality 6 on a 24-bit target blends 65-level grey glyph bitmaps: every
// pixel is white moved toward black by some g/64 with the shift's rounding;
// elsewhere TextOutA draws them.
TEST_F(Glyphs, GreyGlyphsAtQualitySix)
{
    const POINT at[3] = {DocAt(10, 45), DocAt(40, 45), DocAt(70, 45)};
    const auto* text = reinterpret_cast<const WCHAR*>(u"OSW");
    Target grey(110, 60, 24), other(110, 60, 24);
    grey.Fill(255, 255, 255);
    other.Fill(255, 255, 255);
    IMorDrawContext* a = Make(&grey, 6, 0x20004);
    IMorDrawContext* b = Make(&other, 4, 0);
    EXPECT_EQ(a->DrawGlyphs(at, nullptr, text, 3, font, 0.5f, &black), S_OK);
    EXPECT_EQ(b->DrawGlyphs(at, nullptr, text, 3, font, 0.5f, &black), S_OK);
    std::set<int> levels;
    // The right shift of a negative product rounds down: g = 1 gives -255 >> 6 = -4 and so 251, g
    // = 32 gives -128 and 127, g = 64 gives 0. An untouched white pixel is the level for g = 0, so
    // the whole target can be checked against the set.
    for (int g = 0; g <= 64; ++g) levels.insert(255 + ((-255 * g) >> 6));
    int offLevel = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 110; ++x) offLevel += levels.count(grey.At(x, y)[1]) ? 0 : 1;
    EXPECT_EQ(offLevel, 0);
    const auto [betweenGrey, darkGrey] = Tally(grey);
    const auto [betweenOther, darkOther] = Tally(other);
    // Without these two checks a blank target would pass, as white is itself an allowed level.
    EXPECT_GT(darkGrey, 50);
    EXPECT_GT(betweenGrey, 20);
    // Both put the glyphs in about the same place.
    EXPECT_NEAR(darkGrey, darkOther, darkOther / 3);
    a->Release();
    b->Release();
}

} // namespace
