// The effects on real photographs against ImageMagick: each effect with its
// defaults (no window) and with settings given, within stated tolerances.
//
// ImageMagick works in 16 bits and drops the fraction when it writes 8
// (128.52 levels become 128), so even the effects that compute what it
// computes are compared within a level.
#include "test_support.h"
#include "win/errors.h"

#include <cmath>
#include <functional>

namespace {

using kbltest::Rgb;

// Crops of the desktop's nature photographs with detail, colour and flat sky.
struct Photo {
    const char* file;
    const char* crop;
};
const Photo kPhotos[] = {
    {"Dune.jpg", "160x120+960+520"},           // grass stalks against sea and sky
    {"LadyBird.jpg", "160x120+1720+780"},      // black and white spots, fine legs
    {"YellowFlower.jpg", "160x120+2200+1240"}, // saturated yellows and browns
    {"Garden.jpg", "160x120+1780+820"},        // red petals, smooth gradients
};

class Photos {
public:
    Photos()
    {
        std::vector<kbltest::MagickGroup> groups;
        for (const Photo& p : kPhotos) {
            m_paths.push_back(m_scratch.Path(std::string(p.file) + ".png"));
            groups.push_back({"'/usr/share/backgrounds/mate/nature/" + std::string(p.file) + "'",
                              {{"-crop " + std::string(p.crop) + " +repage PNG24:", m_paths.back()}}});
        }
        kbltest::Shell(kbltest::MagickWrites(groups) + " 2>&1");
        for (const std::string& path : m_paths) m_images.push_back(KBLLoadImage(nullptr, path.c_str(), nullptr));
    }
    ~Photos()
    {
        for (const short image : m_images) KBLDeleteImage(image);
    }
    const std::vector<short>& images() const { return m_images; }
    // ImageMagick's result of the arguments on every photo, in one run.
    std::vector<Rgb> Magick(const std::string& arguments, const std::string& tag) const
    {
        std::vector<kbltest::MagickGroup> groups;
        std::vector<std::string> outputs;
        for (const std::string& path : m_paths) {
            outputs.push_back(path + "." + tag + ".ppm");
            groups.push_back({"'" + path + "'", {{arguments + " -depth 8 PPM:", outputs.back()}}});
        }
        kbltest::Shell(kbltest::MagickWrites(groups) + " 2>&1");
        std::vector<Rgb> rgbs;
        for (const std::string& out : outputs) rgbs.push_back(kbltest::ReadPnm(out));
        return rgbs;
    }

private:
    kbltest::Scratch m_scratch;
    std::vector<std::string> m_paths;
    std::vector<short> m_images;
};

// The photographs are cropped and loaded once for the tests of the suite.
class KblEffects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_photos = new Photos; }
    static void TearDownTestSuite()
    {
        delete s_photos;
        s_photos = nullptr;
    }
    static const Photos& TestPhotos() { return *s_photos; }

private:
    static inline Photos* s_photos = nullptr;
};

// All channel values but a share `beyond` of them within `near` levels of
// ImageMagick's, none more than `most` away, and a mean difference of at
// most `mean`.
struct Tolerance {
    int near;
    double beyond;
    int most;
    double mean;
};

struct Case {
    const char* name;
    int code;
    // The settings changed from the defaults; none: KBLBitmapEffect without a window.
    std::function<void(KBLEFFECTSETTINGS&)> set;
    const char* magick;
    Tolerance tolerance;
};

void Strength(KBLEFFECTSETTINGS& s, int focus, int soften)
{
    s.focusStrength = focus;
    s.softenStrength = soften;
}

const Case kCases[] = {
    // Grey: the library's weights are Rec. 601's (as in its conversions);
    // ImageMagick's plain "-colorspace Gray" weighs by Rec. 709, so the
    // oracle names the weights. A part of the way is a blend with that grey.
    {"grey", KBL_EFFECT_GRAYSCALE, {}, "-grayscale Rec601Luma", {1, 0, 1, 0.6}},
    {"grey40",
     KBL_EFFECT_GRAYSCALE,
     [](KBLEFFECTSETTINGS& s) { s.greyAmount = 40; },
     "\\( +clone -grayscale Rec601Luma \\) -compose blend -define compose:args=40 -composite",
     {1, 0, 1, 0.6}},
    // Black and white: white at and above the threshold t, where ImageMagick
    // whitens above a fraction, here (t - 0.5) / 255. Its weights differ from
    // ours in the fourth decimal, which flips a few pixels at the threshold.
    {"black-white", KBL_EFFECT_BLACK_WHITE, {}, "-grayscale Rec601Luma -threshold 50%", {0, 0.0005, 255, 0.2}},
    {"black-white90",
     KBL_EFFECT_BLACK_WHITE,
     [](KBLEFFECTSETTINGS& s) { s.threshold = 90; },
     "-grayscale Rec601Luma -threshold 35.09804%",
     {0, 0.0005, 255, 0.2}},
    {"invert", KBL_EFFECT_INVERT, {}, "-negate", {0, 0, 0, 0}},
    {"invert-red-blue",
     KBL_EFFECT_INVERT,
     [](KBLEFFECTSETTINGS& s) { s.invertChannels = KBL_CHANNEL_RED | KBL_CHANNEL_BLUE; },
     "-channel RB -negate",
     {0, 0, 0, 0}},
    // Brightness and contrast: the line of the same slope and offset.
    {"brightness-contrast", KBL_EFFECT_BRIGHTNESS_CONTRAST, {}, "-brightness-contrast 0x0", {0, 0, 0, 0}},
    {"brightness-contrast+",
     KBL_EFFECT_BRIGHTNESS_CONTRAST,
     [](KBLEFFECTSETTINGS& s) {
         s.brightness = 20;
         s.contrast = 35;
     },
     "-brightness-contrast 20x35",
     {1, 0, 1, 0.6}},
    {"brightness-contrast-",
     KBL_EFFECT_BRIGHTNESS_CONTRAST,
     [](KBLEFFECTSETTINGS& s) {
         s.brightness = -30;
         s.contrast = -40;
     },
     "-brightness-contrast -30x-40",
     {1, 0, 1, 0.6}},
    // RGB: a brightness of contrast 0 adds its percent of full scale.
    {"rgb", KBL_EFFECT_ADJUST_RGB, {}, "-brightness-contrast 0x0", {0, 0, 0, 0}},
    {"rgb+-",
     KBL_EFFECT_ADJUST_RGB,
     [](KBLEFFECTSETTINGS& s) {
         s.red = 15;
         s.green = -20;
         s.blue = 5;
     },
     "-channel R -brightness-contrast 15x0 -channel G -brightness-contrast -20x0 -channel B "
     "-brightness-contrast 5x0",
     {1, 0, 1, 0.6}},
    // HSV: ImageMagick's modulate in HSV scales value and saturation by its
    // percents and turns the hue by (percent - 100) * 1.8 degrees, neither
    // held at full. It turns a hue that lands on a whole turn to black: one
    // pixel of the dune under the 90 degree turn.
    {"hsv", KBL_EFFECT_ADJUST_HSV, {}, "-define modulate:colorspace=HSV -modulate 100,100,100", {0, 0, 0, 0}},
    {"hsv-down",
     KBL_EFFECT_ADJUST_HSV,
     [](KBLEFFECTSETTINGS& s) {
         s.hue = 40;
         s.saturation = -30;
         s.value = -20;
     },
     "-define modulate:colorspace=HSV -modulate 80,70,122.2222",
     {1, 0, 1, 0.6}},
    {"hsv-up",
     KBL_EFFECT_ADJUST_HSV,
     [](KBLEFFECTSETTINGS& s) {
         s.hue = -90;
         s.saturation = 40;
         s.value = 25;
     },
     "-define modulate:colorspace=HSV -modulate 125,140,50",
     {1, 0.0001, 255, 0.6}},
    // Soften: ImageMagick's -gaussian-blur is the same Gaussian; its -blur
    // builds its one-dimensional kernel otherwise, a few levels apart at hard
    // edges for small sigmas (the ladybird's spots).
    {"soften-gaussian", KBL_EFFECT_SOFTEN, {}, "-gaussian-blur 0x1", {1, 0, 1, 0.6}},
    {"soften-blur", KBL_EFFECT_SOFTEN, {}, "-blur 0x1", {1, 0.08, 6, 0.7}},
    {"soften6-gaussian",
     KBL_EFFECT_SOFTEN,
     [](KBLEFFECTSETTINGS& s) { Strength(s, 2, 6); },
     "-gaussian-blur 0x3",
     {1, 0, 1, 0.6}},
    {"soften6-blur",
     KBL_EFFECT_SOFTEN,
     [](KBLEFFECTSETTINGS& s) { Strength(s, 2, 6); },
     "-blur 0x3",
     {1, 0.002, 2, 0.6}},
    // Focus: twice the picture less its Gaussian blur. ImageMagick's sharpen
    // weighs the centre pixel into its own blur and so adds only 1 / (1 + 1 /
    // (2 pi sigma^2)) of the difference (0.86 at sigma 1, 0.97 at 2.5):
    // several levels less at hard edges.
    {"focus-gaussian",
     KBL_EFFECT_FOCUS,
     {},
     "\\( +clone -gaussian-blur 0x1 \\) -compose mathematics -define compose:args=0,-1,2,0 -composite",
     {1, 0, 1, 0.6}},
    {"focus-sharpen", KBL_EFFECT_FOCUS, {}, "-sharpen 0x1", {2, 0.08, 14, 0.9}},
    {"focus5-gaussian",
     KBL_EFFECT_FOCUS,
     [](KBLEFFECTSETTINGS& s) { Strength(s, 5, 2); },
     "\\( +clone -gaussian-blur 0x2.5 \\) -compose mathematics -define compose:args=0,-1,2,0 -composite",
     {1, 0, 1, 0.6}},
    {"focus5-sharpen",
     KBL_EFFECT_FOCUS,
     [](KBLEFFECTSETTINGS& s) { Strength(s, 5, 2); },
     "-sharpen 0x2.5",
     {1, 0.03, 4, 0.6}},
    // Emboss: ImageMagick's -emboss sharpens along one diagonal and then
    // equalises the histogram: no relief about a fixed grey that a pixel
    // tolerance could hold. The relief is its convolution of the grey with
    // the diagonal Sobel kernel times depth / 4 (written turned by a half
    // turn: its Convolve turns the kernel) plus 128 levels.
    {"emboss",
     KBL_EFFECT_EMBOSS,
     {},
     "-grayscale Rec601Luma -define convolve:bias=50.19608% -morphology Convolve "
     "'3x3: 1.5,0.75,0 0.75,0,-0.75 0,-0.75,-1.5'",
     {1, 0, 1, 0.6}},
    {"emboss7",
     KBL_EFFECT_EMBOSS,
     [](KBLEFFECTSETTINGS& s) { s.embossDepth = 7; },
     "-grayscale Rec601Luma -define convolve:bias=50.19608% -morphology Convolve "
     "'3x3: 3.5,1.75,0 1.75,0,-1.75 0,-1.75,-3.5'",
     {1, 0, 1, 0.6}},
    // Contours: ImageMagick's edge kernel is the same square excess.
    {"contours", KBL_EFFECT_CONTOURS, {}, "-edge 1", {0, 0, 0, 0}},
    {"contours3", KBL_EFFECT_CONTOURS, [](KBLEFFECTSETTINGS& s) { s.contourRadius = 3; }, "-edge 3", {0, 0, 0, 0}},
    // Posterize: the same levels, which ImageMagick writes a level low where
    // they fall between whole levels (all but black and white for 9, 255 / 8
    // apart).
    {"posterize", KBL_EFFECT_POSTERIZE, {}, "-posterize 4", {0, 0, 0, 0}},
    {"posterize9", KBL_EFFECT_POSTERIZE, [](KBLEFFECTSETTINGS& s) { s.levels = 9; }, "-posterize 9", {1, 0, 1, 1.0}},
};

TEST_F(KblEffects, MatchImageMagickOnPhotographs)
{
    kbltest::RequireTool("convert");
    const Photos& photos = TestPhotos();
    for (const short image : photos.images()) ASSERT_GT(image, 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rgb> expected = photos.Magick(c.magick, c.name);
        for (size_t i = 0; i < photos.images().size(); ++i) {
            SCOPED_TRACE(kPhotos[i].file);
            short out = 0;
            if (c.set) {
                KBLEFFECTSETTINGS s;
                KBLDefaultEffectSettings(&s);
                c.set(s);
                out = KBLBitmapEffectEx(photos.images()[i], c.code, &s, nullptr);
            } else {
                out = KBLBitmapEffect(nullptr, photos.images()[i], c.code, 0, nullptr);
            }
            ASSERT_GT(out, 0);
            const Rgb ours = kbltest::ImageRgb(out);
            KBLDeleteImage(out);
            const Rgb& theirs = expected[i];
            ASSERT_EQ(theirs.width, ours.width);
            ASSERT_EQ(theirs.height, ours.height);
            size_t far = 0;
            for (size_t k = 0; k < ours.bytes.size(); ++k)
                if (std::abs(ours.bytes[k] - theirs.bytes[k]) > c.tolerance.near) ++far;
            EXPECT_LE(static_cast<double>(far) / static_cast<double>(ours.bytes.size()), c.tolerance.beyond);
            EXPECT_LE(kbltest::MaxDiff(ours, theirs), c.tolerance.most);
            EXPECT_LE(kbltest::MeanDiff(ours, theirs), c.tolerance.mean);
        }
    }
}

std::vector<std::pair<int, int>> g_progress;

void WINAPI Record(int, int done, int total)
{
    g_progress.emplace_back(done, total);
}

TEST_F(KblEffects, ReportEachRowOnceAndCheckTheirSettings)
{
    const short image = TestPhotos().images().front();
    const int h = KBLHeight(image);
    std::vector<std::pair<int, int>> rows;
    for (int y = 1; y <= h; ++y) rows.emplace_back(y, h);
    for (const int code : {0, 1, 2, 10, 12, 13, 20, 21, 22, 23, 24}) {
        g_progress.clear();
        const short out = KBLBitmapEffect(nullptr, image, code, 0, Record);
        ASSERT_GT(out, 0) << code;
        EXPECT_EQ(g_progress, rows) << code;
        KBLDeleteImage(out);
    }
    // Each effect checks its own fields and the size only.
    KBLEFFECTSETTINGS s;
    KBLDefaultEffectSettings(&s);
    EXPECT_EQ(s.size, sizeof s);
    s.levels = 65;
    SetLastError(0);
    EXPECT_EQ(KBLBitmapEffectEx(image, KBL_EFFECT_POSTERIZE, &s, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    const short other = KBLBitmapEffectEx(image, KBL_EFFECT_INVERT, &s, nullptr);
    EXPECT_GT(other, 0);
    KBLDeleteImage(other);
    KBLDefaultEffectSettings(&s);
    s.invertChannels = 0;
    EXPECT_EQ(KBLBitmapEffectEx(image, KBL_EFFECT_INVERT, &s, nullptr), 0);
    KBLDefaultEffectSettings(&s);
    s.size = sizeof s - 4;
    EXPECT_EQ(KBLBitmapEffectEx(image, KBL_EFFECT_INVERT, &s, nullptr), 0);
    EXPECT_EQ(KBLBitmapEffectEx(image, 3, nullptr, nullptr), 0);
    // A handle without an image is no image, not a parameter fault.
    SetLastError(0);
    EXPECT_EQ(KBLBitmapEffectEx(0, KBL_EFFECT_INVERT, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

} // namespace
