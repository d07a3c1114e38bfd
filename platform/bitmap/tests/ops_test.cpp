// Turns, flips, resizing, crops, conversions and effects, checked against
// ImageMagick where it has the same operation.
#include "test_support.h"
#include "win/errors.h"

#include <cmath>
#include <set>

namespace {

using kbltest::Shell;

// ImageMagick's rose as a PNG file, made once for all tests.
const std::string& RosePng()
{
    // The folder is static because the path made below must stay usable for every test in the run.
    // It stands before the string because the string's initialiser already needs it.
    static const kbltest::Scratch folder;
    static const std::string png = [] {
        const std::string path = folder.Path("rose.png");
        Shell("convert rose: '" + path + "'");
        return path;
    }();
    return png;
}

// The rose loaded for one test, with a scratch folder of its own.
struct Rose {
    // Members are destroyed after the destructor's body has run, so the image handle is released
    // before this folder goes.
    kbltest::Scratch scratch;
    std::string png = RosePng();
    short image = 0;
    // A constructor cannot use ASSERT macros, so a failed load shows only in the handle. A test
    // that needs a clear message asserts that it is above 0.
    Rose() { image = KBLLoadImage(nullptr, png.c_str(), nullptr); }
    ~Rose() { KBLDeleteImage(image); }
    // Runs one ImageMagick process per call and writes the same op.png each time. The pixels are
    // returned by value, so a later call does not disturb an earlier result.
    kbltest::Rgb Magick(const std::string& operation) const
    {
        const std::string out = scratch.Path("op.png");
        Shell("convert '" + png + "' " + operation + " '" + out + "'");
        return kbltest::MagickRgb(out);
    }
};

TEST(KblOps, QuarterTurnsAndFlipsEqualMagicksAtEveryDepth)
{
    // Must come before the Rose, whose first construction already runs convert to make the
    // picture.
    kbltest::RequireTool("convert");
    Rose rose;
    ASSERT_GT(rose.image, 0);
    const int depths[] = {24, 8, 4, 1};
    const char* ops[] = {"-rotate 90", "-rotate 180", "-rotate 270", "-flop", "-flip"};
    // The reference is ImageMagick's operation on the same picture: the
    // picture at each depth saved, then all operations in one run.
    std::vector<short> images;
    // One group holds a source file and the operations on it. The outputs are listed in the same
    // order, depth by depth, which the lookup further down depends on.
    std::vector<kbltest::MagickGroup> groups;
    std::vector<std::string> outputs;
    for (const int bpp : depths) {
        // The 24-bit case takes a copy, so that each handle in the list can be deleted at the end
        // while the Rose still deletes its own.
        const short image =
            bpp == 24 ? KBLCreateImageFrom(rose.image, 0)
                      : KBLColorConvert(rose.image, bpp, KBL_DITHER_NONE, KBL_PALETTE_ADAPTIVE, FALSE, 0, nullptr);
        ASSERT_GT(image, 0);
        ASSERT_EQ(KBLbpp(image), bpp);
        images.push_back(image);
        const std::string source = rose.scratch.Path("depth" + std::to_string(bpp) + ".png");
        ASSERT_TRUE(KBLSaveImage(image, source.c_str(), KBL_FORMAT_PNG, KBL_SAVE_LZW, 0, nullptr));
        groups.push_back({"'" + source + "'", {}});
        for (int i = 0; i < 5; ++i) {
            // Both the depth and the operation's number are in the name, as all twenty results lie
            // in one folder and are read only after the single run.
            outputs.push_back(rose.scratch.Path("op" + std::to_string(bpp) + "_" + std::to_string(i) + ".png"));
            groups.back().files.push_back({ops[i], outputs.back()});
        }
    }
    Shell(kbltest::MagickWrites(groups));
    const std::vector<kbltest::Rgb> results = kbltest::MagickRgbs(outputs);
    for (size_t d = 0; d < images.size(); ++d) {
        const int bpp = depths[d];
        const short image = images[d];
        // Results lie five to a depth, in the order of ops: "-flop" at 4 bits is d = 2 and i = 3,
        // so results[13]. An operation that is not in the table gives an empty picture.
        auto magick = [&](const std::string& op) {
            for (int i = 0; i < 5; ++i)
                if (op == ops[i]) return results[d * 5 + i];
            return kbltest::Rgb{};
        };
        // The last two angles repeat quarter turns from outside 0 to 359, so the library has to
        // reduce them itself.
        for (const int angle : {90, 180, 270, -90, 450}) {
            const short turned = KBLRotateImage(image, angle, 1, nullptr);
            ASSERT_GT(turned, 0);
            EXPECT_EQ(KBLbpp(turned), bpp);
            // The remainder keeps the sign in C++, hence the added 360: -90 becomes 270, and 450
            // becomes 90. The result is one of the three turns the reference was made for.
            const int magickAngle = ((angle % 360) + 360) % 360;
            EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(turned), magick("-rotate " + std::to_string(magickAngle))), 0)
                << bpp << " " << angle;
            KBLDeleteImage(turned);
        }
        for (const int mode : {KBL_FLIP_HORIZONTAL, KBL_FLIP_VERTICAL}) {
            // Flipping changes the image itself, so each mode starts from a fresh copy of the
            // unflipped picture.
            const short copy = KBLCreateImageFrom(image, 0);
            BYTE* bits = KBLGetBits(copy);
            ASSERT_TRUE(KBLFlipImage(copy, mode));
            EXPECT_EQ(KBLGetBits(copy), bits); // in place
            EXPECT_EQ(
                kbltest::MaxDiff(kbltest::ImageRgb(copy), magick(mode == KBL_FLIP_HORIZONTAL ? "-flop" : "-flip")), 0)
                << bpp << " " << mode;
            KBLDeleteImage(copy);
        }
        KBLDeleteImage(image);
    }
}

TEST(KblOps, FreeRotationTurnsOntoWhite)
{
    const short square = KBLCreateImage(40, 20, 24);
    KBLFillImageByRGBColor(square, RGB(200, 10, 10));
    const short turned = KBLRotateImage(square, 30, 1, nullptr);
    ASSERT_GT(turned, 0);
    // The bounding box of the turned rectangle.
    const double a = 30 * M_PI / 180;
    // At 30 degrees the box is about 34.6 + 10 = 44.6 wide and 20 + 17.3 = 37.3 high. The
    // tolerance of one pixel leaves the rounding of the box open.
    EXPECT_NEAR(KBLWidth(turned), 40 * std::cos(a) + 20 * std::sin(a), 1.0);
    EXPECT_NEAR(KBLHeight(turned), 40 * std::sin(a) + 20 * std::cos(a), 1.0);
    const kbltest::Rgb rgb = kbltest::ImageRgb(turned);
    EXPECT_EQ(rgb.bytes[0], 255); // a corner is outside the picture: white
    // Pixels are packed three bytes each without padding between rows, so the offset is (row *
    // width + column) * 3. The middle of the box is also the middle of the rectangle, well away
    // from blended edges.
    const size_t centre = (static_cast<size_t>(rgb.height / 2) * rgb.width + rgb.width / 2) * 3;
    EXPECT_EQ(rgb.bytes[centre], 200);
    EXPECT_EQ(rgb.bytes[centre + 1], 10);
    // Clockwise: the top-left corner of the picture moves right of the box's left edge at its top row.
    const short marked = KBLCreateImage(40, 20, 24);
    // Black on the white surround lets the scan below recognise the picture by a red value of 0.
    KBLFillImageByRGBColor(marked, 0);
    const short spun = KBLRotateImage(marked, 30, 0, nullptr);
    const kbltest::Rgb s = kbltest::ImageRgb(spun);
    int first = -1;
    for (int x = 0; x < s.width && first < 0; ++x)
        if (s.bytes[static_cast<size_t>(x) * 3] == 0) first = x;
    // Turned clockwise, the top-left corner lies about 20 * sin 30 = 10 pixels from the left of a
    // box about 44 wide. Turned the other way, the top row would touch the top-right corner at
    // about 40 * cos 30 = 34, past the middle.
    EXPECT_LT(first, s.width / 2) << "the top row touches the turned top-left corner, left of the middle";
    KBLDeleteImage(square);
    KBLDeleteImage(turned);
    KBLDeleteImage(marked);
    KBLDeleteImage(spun);
}

TEST(KblOps, ResizeKeepsTheMeanColourOfMagicksResize)
{
    kbltest::RequireTool("convert");
    Rose rose;
    // Area averaging everywhere; bilinear sampling only where it enlarges
    // (shrinking by sampling drops pixels and the mean with them).
    const struct {
        int w, h;
    } sizes[] = {{23, 15}, {35, 23}, {140, 92}, {211, 139}};
    // ImageMagick's resizes, all in one run.
    kbltest::MagickGroup resizes{"'" + rose.png + "'", {}};
    std::vector<std::string> paths;
    for (const auto& size : sizes) {
        paths.push_back(rose.scratch.Path("resize" + std::to_string(paths.size()) + ".png"));
        // The exclamation mark makes ImageMagick give exactly this size. Without it the picture
        // would be fitted into the box with its proportions kept, and the sizes could differ by a
        // pixel.
        resizes.files.push_back(
            {"-resize " + std::to_string(size.w) + "x" + std::to_string(size.h) + "!", paths.back()});
    }
    Shell(kbltest::MagickWrites({resizes}));
    const std::vector<kbltest::Rgb> magick = kbltest::MagickRgbs(paths);
    for (size_t s = 0; s < std::size(sizes); ++s) {
        const auto& size = sizes[s];
        for (const int mode : {KBL_RESAMPLE_AREA, KBL_RESAMPLE_BILINEAR}) {
            // The rose is 70 pixels wide, so this leaves bilinear only the widths 140 and 211.
            if (mode == KBL_RESAMPLE_BILINEAR && size.w < 70) continue;
            const short resized = KBLNewSizeImageEx(rose.image, size.w, size.h, mode, nullptr);
            ASSERT_GT(resized, 0);
            ASSERT_EQ(KBLWidth(resized), size.w);
            ASSERT_EQ(KBLHeight(resized), size.h);
            double ours[3], theirs[3];
            kbltest::Mean(kbltest::ImageRgb(resized), ours);
            kbltest::Mean(magick[s], theirs);
            // Only the mean of each channel is compared, within one level of 255, because two
            // resamplers with different filters do not agree pixel by pixel.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[k], theirs[k], 1.0) << size.w << "x" << size.h << " " << mode;
            KBLDeleteImage(resized);
        }
    }
    // A strong shrink averages the whole picture: its mean stays.
    double before[3], after[3];
    kbltest::Mean(kbltest::ImageRgb(rose.image), before);
    // Each target pixel covers 10 x 9.2 source pixels, so rows on a boundary must be shared
    // between two targets by weight. Dropping or counting them twice would move the mean.
    const short tiny = KBLNewSizeImageEx(rose.image, 7, 5, KBL_RESAMPLE_AREA, nullptr);
    kbltest::Mean(kbltest::ImageRgb(tiny), after);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(before[k], after[k], 0.5);
    KBLDeleteImage(tiny);
    // Nearest keeps a palette image's depth and colours.
    const short palette = KBLColorConvert(rose.image, 8, 0, KBL_PALETTE_ADAPTIVE, FALSE, 0, nullptr);
    const short nearest = KBLNewSizeImageEx(palette, 140, 92, KBL_RESAMPLE_NEAREST, nullptr);
    EXPECT_EQ(KBLbpp(nearest), 8);
    // Nearest sampling makes no new colours, so the indices can be copied and the palette must
    // come along unchanged. Entry 7 stands as a sample.
    EXPECT_EQ(KBLGetColorFromPalette(nearest, 7), KBLGetColorFromPalette(palette, 7));
    // The size is valid here, so it is the unknown mode 7 that has to be refused with 0.
    EXPECT_EQ(KBLNewSizeImageEx(rose.image, 10, 10, 7, nullptr), 0);
    KBLDeleteImage(palette);
    KBLDeleteImage(nearest);
}

TEST(KblOps, FitsProportionsIntoBoxes)
{
    // Each case is the picture, the box and the expected fit. 70 x 46 in 80 x 60 is limited by the
    // width: 46 * 80 / 70 = 52.6, rounded to 53. 3 x 2 in 300 x 100 is limited by the height and
    // enlarged to 150 x 100. 1 x 1000 would come to 0.06 wide and is held at 1.
    const struct {
        int w, h, bw, bh, fw, fh;
    } cases[] = {{6000, 4000, 512, 512, 512, 341}, {4000, 6000, 512, 512, 341, 512}, {70, 46, 80, 60, 80, 53},
                 {10, 10, 80, 60, 60, 60},         {1, 1000, 80, 60, 1, 60},         {3, 2, 300, 100, 150, 100}};
    for (const auto& c : cases) {
        // The two variables carry the box in and the fitted size out, so they are set again for
        // each case.
        int w = c.bw, h = c.bh;
        ASSERT_TRUE(KBLNewSizeCalculateProp(c.w, c.h, &w, &h));
        EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
    }
    // A box without width is refused, and so is a picture without width.
    int w = 0, h = 10;
    EXPECT_FALSE(KBLNewSizeCalculateProp(10, 10, &w, &h));
    EXPECT_FALSE(KBLNewSizeCalculateProp(0, 10, &h, &h));
}

TEST(KblOps, CropsKeepInclusiveEdgesAndClip)
{
    Rose rose;
    const kbltest::Rgb all = kbltest::ImageRgb(rose.image);
    auto pixel = [&](const kbltest::Rgb& rgb, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * rgb.width + x) * 3;
        return RGB(rgb.bytes[at], rgb.bytes[at + 1], rgb.bytes[at + 2]);
    };
    // Both corners belong to the crop, so columns 10 to 19 and rows 5 to 14 give 10 x 10 pixels.
    // The first and the last pixel are checked against the source to catch a shift by one.
    const short crop = KBLCropImage(rose.image, 10, 5, 19, 14);
    ASSERT_GT(crop, 0);
    EXPECT_EQ(KBLWidth(crop), 10);
    EXPECT_EQ(KBLHeight(crop), 10);
    const kbltest::Rgb part = kbltest::ImageRgb(crop);
    EXPECT_EQ(pixel(part, 0, 0), pixel(all, 10, 5));
    EXPECT_EQ(pixel(part, 9, 9), pixel(all, 19, 14));
    // Reversed corners are the same rectangle; one outside the picture is clipped.
    const short reversed = KBLCropImage(rose.image, 19, 14, 10, 5);
    EXPECT_TRUE(KBLCompareImages(crop, reversed));
    // The rose is 70 x 46, so columns 60 to 69 and rows 40 to 45 remain.
    const short clipped = KBLCropImage(rose.image, 60, 40, 500, 500);
    EXPECT_EQ(KBLWidth(clipped), 10);
    EXPECT_EQ(KBLHeight(clipped), 6);
    // With no pixel in common there is no picture to return, so the handle is 0.
    EXPECT_EQ(KBLCropImage(rose.image, 100, 100, 200, 200), 0);
    // A 1-bit crop that starts inside a byte.
    const short mono = KBLColorConvert(rose.image, 1, 0, 0, TRUE, 0, nullptr);
    // Column 3 is the fourth bit of its byte, so the bits of each row must be shifted, and the ten
    // columns 3 to 12 draw on two source bytes. The loop compares all 10 x 6 pixels.
    const short monoCrop = KBLCropImage(mono, 3, 2, 12, 7);
    const kbltest::Rgb m = kbltest::ImageRgb(mono), mc = kbltest::ImageRgb(monoCrop);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(pixel(mc, x, y), pixel(m, x + 3, y + 2));
    for (const short h : {crop, reversed, clipped, mono, monoCrop}) KBLDeleteImage(h);
}

// Counts the colours that occur in the pixels, not the palette's entries: unused entries do not
// count, and entries of equal colour count once.
int Colours(short image)
{
    const kbltest::Rgb rgb = kbltest::ImageRgb(image);
    std::set<COLORREF> seen;
    for (size_t i = 0; i < rgb.bytes.size(); i += 3) seen.insert(RGB(rgb.bytes[i], rgb.bytes[i + 1], rgb.bytes[i + 2]));
    return static_cast<int>(seen.size());
}

// The mean error of 4 x 4 block averages: what the eye sees of a dithered picture.
double BlockError(const kbltest::Rgb& a, const kbltest::Rgb& b)
{
    // Errors of opposite sign inside a block cancel. Half black and half white against grey 128
    // averages 127.5, an error of 0.5, though each pixel is off by about 128. The second picture
    // must be at least as large as the first, and the first at least 4 x 4, or no block is
    // counted.
    double sum = 0;
    int n = 0;
    // Only whole blocks count: of a 70 x 46 picture the last two columns and the last two rows are
    // left out.
    for (int by = 0; by + 4 <= a.height; by += 4)
        for (int bx = 0; bx + 4 <= a.width; bx += 4)
            for (int k = 0; k < 3; ++k) {
                double sa = 0, sb = 0;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        sa += a.bytes[(static_cast<size_t>(y) * a.width + x) * 3 + k];
                        sb += b.bytes[(static_cast<size_t>(y) * b.width + x) * 3 + k];
                    }
                // The difference of two sums over 16 pixels, divided by 16, is the difference of
                // the block's averages.
                sum += std::fabs(sa - sb) / 16;
                ++n;
            }
    return sum / n;
}

TEST(KblOps, ConversionsCountColoursGreysAndDither)
{
    kbltest::RequireTool("convert");
    Rose rose;
    const kbltest::Rgb original = kbltest::ImageRgb(rose.image);
    for (const int bpp : {1, 4, 8}) {
        for (const int palette : {0, KBL_PALETTE_ADAPTIVE}) {
            const short c = KBLColorConvert(rose.image, bpp, KBL_DITHER_NONE, palette, FALSE, 0, nullptr);
            ASSERT_GT(c, 0);
            EXPECT_EQ(KBLbpp(c), bpp);
            // The number of colours is bounded by the palette: 2, 16 or 256.
            EXPECT_LE(Colours(c), 1 << bpp);
            if (palette == KBL_PALETTE_ADAPTIVE && bpp > 1) {
                // An adaptive palette should also be well used: more than 12 colours at 4 bits and
                // more than 192 at 8.
                EXPECT_GT(Colours(c), (1 << bpp) * 3 / 4) << bpp;
            }
            KBLDeleteImage(c);
        }
    }
    // Grey: the luma of every pixel, as ImageMagick's Rec601 grey.
    const short grey = KBLColorConvert(rose.image, 8, 0, 0, TRUE, 0, nullptr);
    const kbltest::Rgb g = kbltest::ImageRgb(grey);
    for (size_t i = 0; i < g.bytes.size(); i += 3) {
        // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255: (255000 +
        // 500) / 1000 = 255. The library is held to this integer formula exactly.
        const int expected =
            (299 * original.bytes[i] + 587 * original.bytes[i + 1] + 114 * original.bytes[i + 2] + 500) / 1000;
        ASSERT_EQ(g.bytes[i], expected);
        ASSERT_EQ(g.bytes[i + 1], expected);
    }
    // One level of difference is allowed, as ImageMagick may round the same luma differently.
    EXPECT_LE(kbltest::MaxDiff(g, rose.Magick("-grayscale Rec601Luma")), 1);
    const short grey24 = KBLColorConvert(rose.image, 24, 0, 0, TRUE, 0, nullptr);
    EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(grey24), g), 0);
    // Floyd-Steinberg and ordered dithering bring the block averages closer than a plain remap.
    for (const int bpp : {1, 4}) {
        const short plain = KBLColorConvert(rose.image, bpp, KBL_DITHER_NONE, 0, FALSE, 0, nullptr);
        const short fs = KBLColorConvert(rose.image, bpp, KBL_DITHER_FLOYD_STEINBERG, 0, FALSE, 0, nullptr);
        const short ordered = KBLColorConvert(rose.image, bpp, KBL_DITHER_ORDERED, 0, FALSE, 0, nullptr);
        const double e0 = BlockError(kbltest::ImageRgb(plain), original),
                     e2 = BlockError(kbltest::ImageRgb(fs), original);
        const double e1 = BlockError(kbltest::ImageRgb(ordered), original);
        // Error diffusion hands each pixel's rounding error on to its neighbours, so it has to
        // beat the plain remap by a fifth. The fixed pattern of ordered dithering only has to be
        // better.
        EXPECT_LT(e2, e0 * 0.8) << bpp;
        EXPECT_LT(e1, e0) << bpp;
        for (const short h : {plain, fs, ordered}) KBLDeleteImage(h);
    }
    // A picture of few colours keeps them exactly; an 8-bit copy is exact too.
    const short four = KBLColorConvert(rose.image, 4, 0, KBL_PALETTE_ADAPTIVE, FALSE, 0, nullptr);
    const short back = KBLColorConvert(four, 24, 0, 0, FALSE, 0, nullptr);
    // The 24-bit picture came from a 4-bit one and has at most 16 colours. They all fit into 256
    // entries, so nothing may be approximated.
    const short eight = KBLCreateImage8from24(back);
    EXPECT_EQ(KBLbpp(eight), 8);
    EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(eight), kbltest::ImageRgb(four)), 0);
    // An 8-bit picture whose indices fit 4 bits keeps indices and colours.
    const short again = KBLColorConvert(four, 8, 0, 0, FALSE, 0, nullptr);
    // The widened image uses only indices 0 to 15, so going back to 4 bits needs no new palette
    // and no matching of colours.
    const short down = KBLColorConvert(again, 4, 0, 0, FALSE, 0, nullptr);
    EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(down), kbltest::ImageRgb(four)), 0);
    // A depth of 16 bits is not offered as a target and gives 0.
    EXPECT_EQ(KBLColorConvert(rose.image, 16, 0, 0, FALSE, 0, nullptr), 0);
    for (const short h : {grey, grey24, four, back, eight, again, down}) KBLDeleteImage(h);
}

TEST(KblOps, FineConversionUsesTheTargetsPaletteAndTheMask)
{
    Rose rose;
    const int w = KBLWidth(rose.image), h = KBLHeight(rose.image);
    // A fixed palette of the 16 Windows colours in an 8-bit target.
    const short target = KBLCreateImage(w, h, 8);
    const BYTE* win16 = KBLGetWindows16Palette();
    // The table has four bytes to an entry, of which the first three are red, green and blue.
    for (int i = 0; i < 16; ++i) KBLSetColorToPalette(target, i, RGB(win16[4 * i], win16[4 * i + 1], win16[4 * i + 2]));
    const short mask = KBLCreateImage(w, h, 1);
    BYTE* m = KBLGetBits(mask);
    m[0] = 0xFF; // the left 8 pixels of the bottom row
    // The 16 limits the conversion to the first 16 entries of the target's palette. The 0 after
    // the dither mode asks for no new palette, so the colours set above are used as they are.
    ASSERT_TRUE(KBLFineColorConvert(target, rose.image, mask, 16, KBL_DITHER_FLOYD_STEINBERG, 0, nullptr));
    const BYTE* bits = KBLGetBits(target);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bits[x], 15); // the transparent index, the last of 16
    std::set<int> used;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) used.insert(bits[y * KBLGetScanBytes(target) + x]);
    // The set is ordered, so its last element is the largest index used. Anything above 15 would
    // point at palette entries that were never set here.
    EXPECT_LE(*used.rbegin(), 15);
    EXPECT_TRUE(KBLIsImageTransparent(target));
    // With a colour count the palette is made from the picture.
    const short adaptive = KBLCreateImage(w, h, 8);
    // 64 colours are asked for although 256 entries are available. The lower bound of 40 shows
    // that the palette really follows the picture.
    ASSERT_TRUE(KBLFineColorConvert(adaptive, rose.image, 0, 256, KBL_DITHER_NONE, 64, nullptr));
    EXPECT_LE(Colours(adaptive), 64);
    EXPECT_GT(Colours(adaptive), 40);
    // A second run maps onto the palette the first one made.
    ASSERT_TRUE(KBLFineColorConvert(adaptive, rose.image, 0, 64, KBL_DITHER_NONE, 0, nullptr));
    EXPECT_LE(Colours(adaptive), 64);
    const short small = KBLCreateImage(10, 10, 8);
    // A target of another size is refused, not scaled to.
    EXPECT_FALSE(KBLFineColorConvert(small, rose.image, 0, 256, 0, 0, nullptr)); // sizes differ
    for (const short x : {target, mask, adaptive, small}) KBLDeleteImage(x);
}

TEST(KblOps, EffectsFollowTheirCodes)
{
    Rose rose;
    const kbltest::Rgb original = kbltest::ImageRgb(rose.image);
    // The adjustments start from no change; every other effect changes the picture.
    for (const int code : {0, 1, 2, 10, 12, 13, 20, 21, 22, 23, 24}) {
        const short out = KBLBitmapEffect(nullptr, rose.image, code, 0, nullptr);
        ASSERT_GT(out, 0) << code;
        EXPECT_EQ(KBLWidth(out), KBLWidth(rose.image));
        // Code 11 falls within this range but is not in the list; it is among the refused codes
        // below.
        if (code >= 10 && code <= 13)
            EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(out), original), 0) << code;
        else
            EXPECT_NE(kbltest::MaxDiff(kbltest::ImageRgb(out), original), 0) << code;
        KBLDeleteImage(out);
    }
    for (const int code : {-1, 3, 5, 11, 14, 19, 25, 100}) {
        // Clearing the error first ensures that the code read afterwards was set by this call, not
        // left over from the previous round.
        SetLastError(0);
        EXPECT_EQ(KBLBitmapEffect(nullptr, rose.image, code, 0, nullptr), 0) << code;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << code;
    }
    // Inverting twice is the picture; grey has equal channels; posterize has four levels.
    const short neg = KBLBitmapEffect(nullptr, rose.image, KBL_EFFECT_INVERT, 0, nullptr);
    const short neg2 = KBLBitmapEffect(nullptr, neg, KBL_EFFECT_INVERT, 0, nullptr);
    EXPECT_TRUE(KBLCompareImages(neg2, rose.image));
    const short greyImage = KBLBitmapEffect(nullptr, rose.image, KBL_EFFECT_GRAYSCALE, 0, nullptr);
    const kbltest::Rgb grey = kbltest::ImageRgb(greyImage);
    for (size_t i = 0; i < grey.bytes.size(); i += 3) ASSERT_EQ(grey.bytes[i], grey.bytes[i + 2]);
    const short posterImage = KBLBitmapEffect(nullptr, rose.image, KBL_EFFECT_POSTERIZE, 0, nullptr);
    const kbltest::Rgb poster = kbltest::ImageRgb(posterImage);
    // Four levels spread evenly over 0 to 255 are 255 / 3 = 85 apart: 0, 85, 170 and 255.
    for (const unsigned char v : poster.bytes) ASSERT_EQ(v % 85, 0);
    // A flat picture stays flat under soften and focus; contours find nothing
    // there and emboss gives mid grey.
    const short flat = KBLCreateImage(9, 9, 24);
    KBLFillImageByRGBColor(flat, RGB(90, 120, 150));
    for (const int code : {KBL_EFFECT_SOFTEN, KBL_EFFECT_FOCUS}) {
        const short out = KBLBitmapEffect(nullptr, flat, code, 0, nullptr);
        // The comparison takes in the border pixels, whose neighbours are partly missing. A filter
        // that counted those as black would darken the edge and fail here.
        EXPECT_TRUE(KBLCompareImages(out, flat)) << code;
        KBLDeleteImage(out);
    }
    const short edgeImage = KBLBitmapEffect(nullptr, flat, KBL_EFFECT_CONTOURS, 0, nullptr);
    const kbltest::Rgb edges = kbltest::ImageRgb(edgeImage);
    // Contours come from differences between neighbours, which are zero in a flat picture.
    for (const unsigned char v : edges.bytes) ASSERT_EQ(v, 0);
    const short reliefImage = KBLBitmapEffect(nullptr, flat, KBL_EFFECT_EMBOSS, 0, nullptr);
    const kbltest::Rgb relief = kbltest::ImageRgb(reliefImage);
    // Emboss adds a difference to the middle value, so 128 stands for no relief.
    for (const unsigned char v : relief.bytes) ASSERT_EQ(v, 128);
    // Colour effects keep a palette image's depth; filters give 24 bits.
    const short pal = KBLColorConvert(rose.image, 8, 0, KBL_PALETTE_ADAPTIVE, FALSE, 0, nullptr);
    const short hsv = KBLBitmapEffect(nullptr, pal, KBL_EFFECT_ADJUST_HSV, 0, nullptr);
    const short blur = KBLBitmapEffect(nullptr, pal, KBL_EFFECT_SOFTEN, 0, nullptr);
    EXPECT_EQ(KBLbpp(hsv), 8);
    // Blurring mixes neighbours into colours the palette may not hold, so the result needs full
    // colour.
    EXPECT_EQ(KBLbpp(blur), 24);
    for (const short h : {neg, neg2, greyImage, posterImage, flat, edgeImage, reliefImage, pal, hsv, blur})
        KBLDeleteImage(h);
}

} // namespace

// Pictures compare by colour: indices into two palettes that hold one colour
// are equal, a single pixel of another colour is not, in rows of every width.
TEST(KblOps, ComparisonGoesByColourRowByRow)
{
    // DIB rows are padded to a multiple of four bytes, so the 8-bit widths take 4, 8, 64 and 336
    // bytes. They cover rows with and without padding, from a single pixel to several hundred.
    for (const int width : {1, 7, 64, 333}) {
        SCOPED_TRACE(width);
        const short a = KBLCreateImage(width, 3, 8), b = KBLCreateImage(width, 3, 8);
        ASSERT_TRUE(a && b);
        // The red value equals the index, so within one palette no two entries share a colour
        // until entry 200 of b is changed.
        for (const short image : {a, b})
            for (int i = 0; i < 256; ++i) KBLSetColorToPalette(image, i, RGB(i, 255 - i, i / 2));
        KBLSetColorToPalette(b, 200, RGB(7, 248, 3)); // the colour of entry 7
        BYTE* bitsA = KBLGetBits(a);
        BYTE* bitsB = KBLGetBits(b);
        const int scan = KBLGetScanBytes(a);
        // The remainder keeps the indices at 198 or below, so entry 200, the one that differs
        // between the palettes, is not used yet. Both images start with the same bytes.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) bitsA[y * scan + x] = bitsB[y * scan + x] = static_cast<BYTE>(x % 199);
        EXPECT_TRUE(KBLCompareImages(a, b));
        // The bytes now differ at the end of the middle row, but both entries give RGB(7, 248, 3).
        // A comparison of raw bytes would fail here.
        bitsA[scan + width - 1] = 7;
        bitsB[scan + width - 1] = 200;
        EXPECT_TRUE(KBLCompareImages(a, b));
        // The very last pixel in memory gets entry 201, RGB(201, 54, 100), which a does not have
        // there. A comparison that stops a pixel or a row too early would miss it.
        bitsB[2 * scan + width - 1] = 201;
        EXPECT_FALSE(KBLCompareImages(a, b));
        KBLDeleteImage(a);
        KBLDeleteImage(b);

        const short c = KBLCreateImage(width, 2, 24), d = KBLCreateImage(width, 2, 24);
        ASSERT_TRUE(c && d);
        EXPECT_TRUE(KBLCompareImages(c, d));
        // The last colour byte of the first row in memory changes by a single level, which is the
        // smallest difference there can be, at the place just before any padding.
        KBLGetBits(d)[3 * width - 1] = 1;
        EXPECT_FALSE(KBLCompareImages(c, d));
        KBLDeleteImage(c);
        KBLDeleteImage(d);
    }
}
