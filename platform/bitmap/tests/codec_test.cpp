// The codecs against independent decoders: ImageMagick's reference files at
// every depth decode to ImageMagick's own pixels, JPEG to djpeg's; our saves
// read back by identify with the format, size, depth, palette and
// compression they were asked for; the information record agrees with
// identify.
#include "kv_test_full_disk.h"
#include "kv_test_kills.h"
#include "test_support.h"
#include "win/errors.h"

#include <algorithm>
#include <cstring>
#include <tiffio.h>

namespace {

using kbltest::Field;
using kbltest::Shell;

struct Reference {
    const char* file;
    const char* picture;  // convert arguments that make the picture
    const char* settings; // and those of this file's write (may end in the coder)
    short code;
    int bpp;       // depth of the loaded image
    int tolerance; // 0: lossless
    const char* text;
    // ImageMagick 6 writes TGA rows top first under a bottom-left origin
    // and reads them back the same way; ffmpeg decodes TGA as the format
    // says, so it is the oracle there.
    bool ffmpeg = false;
};

// rose: is ImageMagick's built-in 70 x 46 photograph; netscape: its 216-colour
// palette test picture. References of the same picture share its making
// (a colour reduction costs ImageMagick half a second).
// The GIF coder reduces the rose's colours as -type Palette does (the files
// are the same, byte for byte), so both GIF files share one reduction.
const char kRose[] = "rose:", kGrey[] = "rose: -colorspace Gray", kMono[] = "rose: -monochrome",
           kRoseGif[] = "rose: -type Palette", kColours200[] = "rose: -colors 200 -type Palette",
           kColours100[] = "rose: -colors 100 -type Palette";
const Reference kReferences[] = {
    {"rgb8.png", "rose: -depth 8", "", KBL_FORMAT_PNG, 24, 0, "rgb"},
    {"rgb16.png", "rose: -depth 16", "", KBL_FORMAT_PNG, 24, 0, "rgb"},
    {"rgba.png", "rose: -alpha set -channel A -fx 'i/w' +channel", "-define png:color-type=6", KBL_FORMAT_PNG, 24, 0,
     "rgba"},
    {"palette.png", "netscape: -resize 60x60", "PNG8:", KBL_FORMAT_PNG, 8, 0, "palette"},
    {"grey8.png", kGrey, "-define png:color-type=0 -depth 8", KBL_FORMAT_PNG, 8, 0, "grey"},
    {"grey16.png", kGrey, "-define png:color-type=0 -depth 16", KBL_FORMAT_PNG, 8, 0, "grey"},
    {"grey4.png", kGrey, "-define png:color-type=0 -define png:bit-depth=4", KBL_FORMAT_PNG, 4, 0, "grey"},
    {"grey2.png", kGrey, "-define png:color-type=0 -define png:bit-depth=2", KBL_FORMAT_PNG, 4, 0, "grey"},
    {"mono.png", kMono, "-define png:color-type=0 -define png:bit-depth=1", KBL_FORMAT_PNG, 1, 0, "bilevel"},
    {"interlaced.png", kRose, "-interlace PNG", KBL_FORMAT_PNG, 24, 0, "rgb"},
    {"rgb.bmp", kRose, "BMP3:", KBL_FORMAT_BMP, 24, 0, "rgb"},
    {"palette8.bmp", kColours200, "BMP3:", KBL_FORMAT_BMP, 8, 0, "palette"},
    {"palette4.bmp", "rose: -colors 16 -type Palette", "BMP3:", KBL_FORMAT_BMP, 4, 0, "palette"},
    {"mono.bmp", kMono, "BMP3:", KBL_FORMAT_BMP, 1, 0, "bilevel"},
    {"rle8.bmp", kColours200, "-compress RLE BMP3:", KBL_FORMAT_BMP, 8, 0, "palette"},
    {"rgb565.bmp", kRose, "-define bmp:subtype=RGB565 BMP:", KBL_FORMAT_BMP, 24, 0, "rgb"},
    {"rgb555.bmp", kRose, "-define bmp:subtype=RGB555 BMP:", KBL_FORMAT_BMP, 24, 0, "rgb"},
    {"argb.bmp", kRose, "-alpha set BMP:", KBL_FORMAT_BMP, 24, 0, "rgba"},
    {"v5.bmp", kRose, "BMP:", KBL_FORMAT_BMP, 24, 0, "rgb"},
    {"os2.bmp", kColours200, "BMP2:", KBL_FORMAT_BMP, 8, 0, "palette"},
    {"frame.gif", kRoseGif, "", KBL_FORMAT_GIF, 8, 0, "palette"},
    {"mono.gif", kMono, "", KBL_FORMAT_GIF, 1, 0, "palette"},
    {"interlaced.gif", kRoseGif, "-interlace GIF", KBL_FORMAT_GIF, 8, 0, "palette"},
    {"rgb.tif", kRose, "-compress None", KBL_FORMAT_TIFF, 24, 0, "rgb"},
    {"lzw.tif", kRose, "-compress LZW", KBL_FORMAT_TIFF, 24, 0, "rgb"},
    {"zip.tif", kRose, "-compress Zip", KBL_FORMAT_TIFF, 24, 0, "rgb"},
    {"packbits.tif", kRose, "-compress RLE", KBL_FORMAT_TIFF, 24, 0, "rgb"},
    {"rgb16.tif", "rose: -depth 16", "", KBL_FORMAT_TIFF, 24, 0, "rgb"},
    {"tiled.tif", kRose, "-define tiff:tile-geometry=16x16", KBL_FORMAT_TIFF, 24, 0, "rgb"},
    {"palette.tif", kColours100, "", KBL_FORMAT_TIFF, 8, 0, "palette"},
    {"grey.tif", kGrey, "-type Grayscale", KBL_FORMAT_TIFF, 8, 0, "grey"},
    {"grey16.tif", kGrey, "-type Grayscale -depth 16", KBL_FORMAT_TIFF, 8, 0, "grey"},
    {"g4.tif", kMono, "-compress Group4", KBL_FORMAT_TIFF, 1, 0, "bilevel"},
    {"cmyk.tif", kRose, "-colorspace CMYK", KBL_FORMAT_TIFF, 24, 1, "cmyk"},
    {"jpeg.tif", kRose, "-compress JPEG -quality 90", KBL_FORMAT_TIFF, 24, 3, "rgb"},
    {"rgb.pcx", kRose, "", KBL_FORMAT_PCX, 24, 0, "rgb"},
    {"palette.pcx", kColours100, "", KBL_FORMAT_PCX, 8, 0, "palette"},
    {"rgb.tga", kRose, "-compress None", KBL_FORMAT_TGA, 24, 0, "rgb", true},
    {"rle.tga", kRose, "-compress RLE", KBL_FORMAT_TGA, 24, 0, "rgb", true},
    {"palette.tga", kColours100, "", KBL_FORMAT_TGA, 8, 0, "palette", true},
    {"grey.tga", kGrey, "-type Grayscale", KBL_FORMAT_TGA, 8, 0, "grey", true},
    {"icon.ico", kRose, "-resize 32x32!", KBL_FORMAT_ICO, 24, 0, nullptr},
    {"icons.ico", kRose, "-define icon:auto-resize=48,32,16", KBL_FORMAT_ICO, 24, 0, nullptr},
};

TEST(KblCodecs, ReferenceFilesDecodeToMagicksPixels)
{
    kbltest::RequireTool("convert");
    kbltest::RequireTool("ffmpeg");
    kbltest::Scratch scratch;
    // One picture per group, written to all its files; the groups in two
    // runs side by side.
    std::vector<kbltest::MagickGroup> groups[2];
    int next = 0;
    for (const Reference& r : kReferences) {
        const kbltest::MagickFile file{r.settings, scratch.Path(r.file)};
        bool placed = false;
        for (auto& half : groups)
            for (kbltest::MagickGroup& g : half)
                if (!placed && g.picture == r.picture) g.files.push_back(file), placed = true;
        if (!placed) groups[next++ % 2].push_back({r.picture, {file}});
    }
    kbltest::ShellAll({kbltest::MagickWrites(groups[0]), kbltest::MagickWrites(groups[1])});
    // The oracles' decodes, one run each.
    std::vector<std::string> magickFiles, ffmpegFiles;
    for (const Reference& r : kReferences) (r.ffmpeg ? ffmpegFiles : magickFiles).push_back(scratch.Path(r.file));
    const std::vector<kbltest::Rgb> magick = kbltest::MagickRgbs(magickFiles),
                                    ffmpeg = kbltest::FfmpegRgbs(ffmpegFiles);
    size_t magickAt = 0, ffmpegAt = 0;
    for (const Reference& r : kReferences) {
        const kbltest::Rgb& theirs = r.ffmpeg ? ffmpeg[ffmpegAt++] : magick[magickAt++];
        const std::string path = scratch.Path(r.file);
        ASSERT_FALSE(kbltest::ReadFile(path).empty()) << r.file;
        const short image = KBLLoadImage(nullptr, path.c_str(), nullptr);
        ASSERT_GT(image, 0) << r.file;
        EXPECT_EQ(KBLbpp(image), r.bpp) << r.file;
        const kbltest::Rgb ours = kbltest::ImageRgb(image);
        const int diff = kbltest::MaxDiff(ours, theirs);
        EXPECT_GE(diff, 0) << r.file << " sizes " << ours.width << "x" << ours.height << " vs " << theirs.width << "x"
                           << theirs.height;
        EXPECT_LE(diff, r.tolerance) << r.file;
        EXPECT_EQ(KBLGetFormatFile(path.c_str()), r.code) << r.file;

        FileInfoRecord info{};
        EXPECT_EQ(KBLGetInfoFileEx(path.c_str(), &info), r.code) << r.file;
        EXPECT_EQ(info.width, theirs.width) << r.file;
        EXPECT_EQ(info.height, theirs.height) << r.file;
        EXPECT_EQ(info.dataBytes, static_cast<int>(KBLSizeImage(image))) << r.file;
        EXPECT_EQ(info.fileSize, static_cast<int>(kbltest::ReadFile(path).size())) << r.file;
        if (r.text) {
            EXPECT_STREQ(info.text, r.text) << r.file;
        }
        KBLDeleteImage(image);
    }
}

// A PCX file of 1-bit planes, written here (ImageMagick writes no such
// files): run lengths for repeats, literal bytes else.
std::string PlanarPcx(int planes, int width, int height, const std::vector<unsigned char>& indices)
{
    std::string s(128, '\0');
    const int rowBytes = ((width + 7) / 8 + 1) / 2 * 2;
    s[0] = 0x0A, s[1] = 5, s[2] = 1, s[3] = 1;
    s[8] = static_cast<char>(width - 1), s[9] = static_cast<char>((width - 1) >> 8);
    s[10] = static_cast<char>(height - 1), s[11] = static_cast<char>((height - 1) >> 8);
    for (int i = 0; i < 16; ++i) { // a 16-colour map: i * 16 in red, 255 - i * 16 in blue
        s[16 + 3 * i] = static_cast<char>(i * 16);
        s[18 + 3 * i] = static_cast<char>(255 - i * 16);
    }
    if (planes == 1) { // black and white
        for (int k = 0; k < 3; ++k) s[16 + k] = 0, s[19 + k] = static_cast<char>(255);
    }
    s[65] = static_cast<char>(planes);
    s[66] = static_cast<char>(rowBytes);
    s[68] = 1;
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < planes; ++p)
            for (int b = 0; b < rowBytes; ++b) {
                unsigned char v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = b * 8 + bit;
                    if (x < width && ((indices[static_cast<size_t>(y) * width + x] >> p) & 1)) v |= 0x80 >> bit;
                }
                if (v >= 0xC0) s += static_cast<char>(0xC1);
                s += static_cast<char>(v);
            }
    return s;
}

TEST(KblCodecs, PlanarPcxDecodesLikeMagick)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const int w = 29, h = 13;
    std::vector<unsigned char> indices(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>((x * 3 + y * 5) % 16);
    for (const int planes : {1, 4}) {
        const std::string path = scratch.Path("planes" + std::to_string(planes) + ".pcx");
        kbltest::WriteFile(path, PlanarPcx(planes, w, h, indices));
        const short image = KBLLoadImage(nullptr, path.c_str(), nullptr);
        ASSERT_GT(image, 0) << planes;
        EXPECT_EQ(KBLbpp(image), planes == 1 ? 1 : 4);
        // ImageMagick shows bilevel PCX files inverted (0 white); ffmpeg as
        // the format is written (0 black, 1 white). Neither reads the map.
        const kbltest::Rgb theirs = planes == 1 ? kbltest::FfmpegRgb(path, scratch) : kbltest::MagickRgb(path);
        EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(image), theirs), 0) << planes;
        KBLDeleteImage(image);
    }
}

TEST(KblCodecs, TopDownBmpReadsLikeBottomUp)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const std::string up = scratch.Path("up.bmp"), down = scratch.Path("down.bmp");
    Shell("convert rose: BMP3:'" + up + "'");
    // The same rows in the other order with a negative height.
    std::string bytes = kbltest::ReadFile(up);
    ASSERT_GT(bytes.size(), 54u);
    const int height = 46, stride = (70 * 3 + 3) / 4 * 4;
    std::string flipped = bytes.substr(0, 54);
    for (int r = height - 1; r >= 0; --r) flipped += bytes.substr(54 + static_cast<size_t>(r) * stride, stride);
    const std::int32_t negative = -height;
    std::memcpy(&flipped[22], &negative, 4);
    kbltest::WriteFile(down, flipped);
    const short a = KBLLoadImage(nullptr, up.c_str(), nullptr), b = KBLLoadImage(nullptr, down.c_str(), nullptr);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_TRUE(KBLCompareImages(a, b));
    KBLDeleteImage(a);
    KBLDeleteImage(b);
}

TEST(KblCodecs, JpegDecodesLikeDjpeg)
{
    kbltest::RequireTool("convert");
    kbltest::RequireTool("djpeg");
    kbltest::Scratch scratch;
    const struct {
        const char* file;
        const char* make; // convert arguments after rose:
        short code;
    } cases[] = {
        {"photo.jpg", "-resize 300% -quality 85", KBL_FORMAT_JPEG},
        {"grey.jpg", "-colorspace Gray -quality 80", KBL_FORMAT_JPEG},
        {"subsampled.jpg", "-sampling-factor 2x2 -quality 75", KBL_FORMAT_JPEG},
        {"progressive.jpg", "-interlace JPEG -quality 90", KBL_FORMAT_JPEG_PROGRESSIVE},
    };
    // All of them from rose: in one run, with the CMYK file below.
    const std::string cmyk = scratch.Path("cmyk.jpg");
    kbltest::MagickGroup files{"rose:", {{"-colorspace CMYK -quality 95", cmyk}}};
    for (const auto& c : cases) files.files.push_back({c.make, scratch.Path(c.file)});
    Shell(kbltest::MagickWrites({files}));
    for (const auto& c : cases) {
        const std::string path = scratch.Path(c.file), pnm = path + ".pnm";
        int status = 0;
        Shell("djpeg -pnm -outfile '" + pnm + "' '" + path + "'", &status);
        ASSERT_EQ(status, 0);
        const short image = KBLLoadImage(nullptr, path.c_str(), nullptr);
        ASSERT_GT(image, 0) << c.file;
        EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(image), kbltest::ReadPnm(pnm)), 0) << c.file;
        EXPECT_EQ(KBLGetFormatFile(path.c_str()), c.code) << c.file;
        KBLDeleteImage(image);
    }
    // CMYK files (Adobe's inverted inks): djpeg does not turn them into RGB; ImageMagick does.
    const short image = KBLLoadImage(nullptr, cmyk.c_str(), nullptr);
    ASSERT_GT(image, 0);
    EXPECT_LE(kbltest::MaxDiff(kbltest::ImageRgb(image), kbltest::MagickRgb(cmyk)), 2);
    FileInfoRecord info{};
    ASSERT_TRUE(KBLGetInfoFile(cmyk.c_str(), &info));
    EXPECT_STREQ(info.text, "cmyk");
    EXPECT_EQ(info.bitsPerPixel, 32);
    KBLDeleteImage(image);
}

TEST(KblCodecs, InformationRecordAgreesWithIdentify)
{
    kbltest::RequireTool("identify");
    kbltest::Scratch scratch;
    const std::string gif = scratch.Path("anim.gif"), tif = scratch.Path("pages.tif"), png = scratch.Path("res.png");
    // The three files in one run; each file's pictures and settings in parentheses of their own.
    Shell("convert null: -respect-parentheses \\( -delay 10 rose: rose: -flip rose: -flop -write '" + gif +
          "' -delete 0--1 \\) \\( rose: rose: -negate -write '" + tif +
          "' -delete 0--1 \\) \\( rose: -units PixelsPerInch -density 150 -write '" + png + "' -delete 0--1 \\) null:");
    FileInfoRecord info{};
    ASSERT_EQ(KBLGetInfoFileEx(gif.c_str(), &info), KBL_FORMAT_GIF);
    EXPECT_EQ(info.imageCount, std::stoi(Shell("identify '" + gif + "' | wc -l")));
    EXPECT_EQ(info.imageCount, 3);
    EXPECT_EQ(info.options & KBL_SAVE_LZW, KBL_SAVE_LZW);
    ASSERT_EQ(KBLGetInfoFileEx(tif.c_str(), &info), KBL_FORMAT_TIFF);
    EXPECT_EQ(info.imageCount, 2);
    EXPECT_EQ(info.bitsPerPixel, 24);
    ASSERT_EQ(KBLGetInfoFileEx(png.c_str(), &info), KBL_FORMAT_PNG);
    EXPECT_EQ(info.xDpi, 150);
    EXPECT_EQ(info.yDpi, 150);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.width, 70);
    EXPECT_EQ(info.height, 46);
    EXPECT_EQ(info.dataBytes, KBLCalcScanBytes(70, 24) * 46);
    // The record's layout is the one the callers read by offset.
    EXPECT_EQ(offsetof(FileInfoRecord, imageCount), 96u);
    EXPECT_EQ(sizeof(FileInfoRecord), 104u);
    const std::string verbose = kbltest::Identify(png);
    EXPECT_EQ(Field(verbose, "Geometry"), "70x46+0+0");
    EXPECT_EQ(KBLGetInfoFile(scratch.Path("missing.png").c_str(), &info), 0);
}

// A picture of each depth with its palette: a colour ramp.
short Picture(int bpp)
{
    const short image = KBLCreateImage(37, 23, bpp);
    BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            BYTE* row = bits + y * stride;
            if (bpp == 24) {
                row[3 * x] = static_cast<BYTE>(x * 7);
                row[3 * x + 1] = static_cast<BYTE>(y * 11);
                row[3 * x + 2] = static_cast<BYTE>(x * y);
            } else if (bpp == 8) {
                row[x] = static_cast<BYTE>(x + y * 5);
            } else if (bpp == 4) {
                const int v = (x + y) & 15;
                row[x >> 1] = static_cast<BYTE>((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | (v << 4));
            } else if ((x * y) % 3 == 0) {
                row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
        }
    if (bpp <= 8)
        for (int i = 0; i < (1 << bpp); ++i) KBLSetColorToPalette(image, i, RGB(i * 37 % 256, 255 - i, i * 3 % 256));
    if (bpp == 1) {
        KBLSetColorToPalette(image, 0, 0);
        KBLSetColorToPalette(image, 1, 0xFFFFFF);
    }
    return image;
}

// The predictor tag as libtiff reads it (identify does not show it).
int TiffPredictor(const std::string& path)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return -1;
    std::uint16_t predictor = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &predictor);
    TIFFClose(t);
    return predictor;
}

TEST(KblCodecs, SavesOfEveryCapabilityReadBackInIdentify)
{
    kbltest::RequireTool("identify");
    kbltest::Scratch scratch;
    // identify's names of the option bits, per format.
    auto compression = [](short code, int bit, int bpp) -> std::string {
        switch (bit) {
        case KBL_SAVE_STORED: return "None";
        case KBL_SAVE_RLE: return code == KBL_FORMAT_BMP ? (bpp == 8 || bpp == 4 ? "RLE" : "None") : "RLE";
        case KBL_SAVE_LZW: return code == KBL_FORMAT_PNG ? "Zip" : "LZW";
        case KBL_SAVE_CCITT4: return "Group4";
        case KBL_SAVE_JPEG: return "JPEG";
        }
        return "";
    };
    const char* formats[] = {"", "PCX", "GIF", "TIFF", "BMP", "", "ICO", "", "TGA", "JPEG", "PNG"};
    struct Save {
        std::string file, what;
        short code;
        int bpp, bit, switches;
        short image;
    };
    std::vector<Save> done;
    for (const KBLFORMATDESC& d : kKblFormats) {
        for (const int bpp : {1, 4, 8, 24}) {
            const int byte = KblFormatDepthByte(d.capability, bpp);
            for (int bit = 1; bit <= 0x10; bit <<= 1) {
                if (!(byte & bit)) continue;
                for (const int switches : {0, byte & (KBL_SAVE_PREDICTOR | KBL_SAVE_INTERLACED)}) {
                    const short image = Picture(bpp);
                    const std::string path = scratch.Path("save" + std::to_string(done.size()) + d.extensions);
                    const std::string file = path.substr(0, path.find(';'));
                    const std::string what = std::to_string(d.code) + " at " + std::to_string(bpp) + " bits, options " +
                                             std::to_string(bit | switches);
                    ASSERT_TRUE(
                        KBLSaveImage(image, file.c_str(), static_cast<short>(d.code), bit | switches, 80, nullptr))
                        << what;
                    done.push_back({file, what, static_cast<short>(d.code), bpp, bit, switches, image});
                }
            }
        }
    }
    std::vector<std::string> files;
    for (const Save& save : done) files.push_back(save.file);
    const std::vector<std::string> described = kbltest::IdentifyVerbose(files);
    for (size_t i = 0; i < done.size(); ++i) {
        const Save& save = done[i];
        const std::string& v = described[i];
        const std::string& what = save.what;
        const int bpp = save.bpp, bit = save.bit, switches = save.switches;
        EXPECT_NE(Field(v, "Format").find(formats[save.code / 10]), std::string::npos) << what << "\n" << v;
        EXPECT_EQ(Field(v, "Geometry"), "37x23+0+0") << what;
        if (save.code == KBL_FORMAT_PCX) {
            // identify does not name PCX's coding: byte 2 is 1 for run lengths.
            EXPECT_EQ(kbltest::ReadFile(save.file)[2], 1) << what;
        } else {
            EXPECT_EQ(Field(v, "Compression"), compression(save.code, bit, bpp)) << what;
        }
        if (bpp <= 8 && save.code != KBL_FORMAT_JPEG) {
            // Palette pictures keep a colour map of their depth.
            const std::string entries = Field(v, "Colormap entries");
            if (bpp > 1 || save.code == KBL_FORMAT_GIF || save.code == KBL_FORMAT_TGA) {
                EXPECT_EQ(entries, std::to_string(1 << bpp)) << what << "\n" << v;
            }
        }
        if (switches & KBL_SAVE_INTERLACED) {
            EXPECT_NE(Field(v, "Interlace"), "None") << what;
        }
        // The predictor belongs to LZW; other codings leave it out.
        if ((switches & KBL_SAVE_PREDICTOR) && bit == KBL_SAVE_LZW) {
            EXPECT_EQ(TiffPredictor(save.file), 2) << what;
        }
        EXPECT_EQ(Field(v, "Type"), bpp == 24 ? "TrueColor" : bpp == 1 ? "Bilevel" : "Palette") << what;
        // What was written reads back the same (JPEG within its losses).
        const short back = KBLLoadImage(nullptr, save.file.c_str(), nullptr);
        ASSERT_GT(back, 0) << what;
        if (bit == KBL_SAVE_JPEG) {
            EXPECT_LE(kbltest::MeanDiff(kbltest::ImageRgb(back), kbltest::ImageRgb(save.image)), 12.0) << what;
        } else {
            EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(back), kbltest::ImageRgb(save.image)), 0) << what;
        }
        KBLDeleteImage(back);
        KBLDeleteImage(save.image);
    }
    const size_t saves = done.size();
    EXPECT_GT(saves, 30u);
}

TEST(KblCodecs, SavesRefuseWhatTheFormatCannotHold)
{
    kbltest::Scratch scratch;
    const short rgb = Picture(24), grey = Picture(8);
    const std::string path = scratch.Path("x.gif");
    EXPECT_FALSE(KBLSaveImage(rgb, path.c_str(), KBL_FORMAT_GIF, KBL_SAVE_LZW, 0, nullptr));
    EXPECT_FALSE(KBLSaveImage(grey, scratch.Path("x.jpg").c_str(), KBL_FORMAT_JPEG, KBL_SAVE_JPEG, 75, nullptr));
    for (const short code : std::initializer_list<short>{KBL_FORMAT_WPG, KBL_FORMAT_MAC, KBL_FORMAT_BMI, 5, 0})
        EXPECT_FALSE(KBLSaveImage(rgb, scratch.Path("x.out").c_str(), code, 1, 0, nullptr)) << code;
    // Nothing is left behind by a refused or failed save, not even a temporary file.
    EXPECT_EQ(Shell("ls -A '" + scratch.folder() + "'"), "");
    EXPECT_FALSE(KBLSaveImage(rgb, "/nonexistent-folder/x.bmp", KBL_FORMAT_BMP, 1, 0, nullptr));
    KBLDeleteImage(rgb);
    KBLDeleteImage(grey);
}

TEST(KblCodecs, SaveReplacesTheTargetOnlyWhenComplete)
{
    kbltest::Scratch scratch;
    const std::string path = scratch.Path("keep.png");
    kbltest::WriteFile(path, "old contents");
    const short image = Picture(24);
    ASSERT_TRUE(KBLSaveImage(image, path.c_str(), KBL_FORMAT_PNG, KBL_SAVE_LZW, 0, nullptr));
    EXPECT_EQ(KBLGetFormatFile(path.c_str()), KBL_FORMAT_PNG);
    EXPECT_EQ(Shell("ls -A '" + scratch.folder() + "'"), "keep.png\n");
    // A save that fails half-way (an icon too large) keeps the old file.
    const short big = KBLCreateImage(300, 300, 24);
    EXPECT_FALSE(KBLSaveImage(big, path.c_str(), KBL_FORMAT_ICO, 0, 0, nullptr));
    EXPECT_EQ(KBLGetFormatFile(path.c_str()), KBL_FORMAT_PNG);
    EXPECT_EQ(Shell("ls -A '" + scratch.folder() + "'"), "keep.png\n");
    KBLDeleteImage(image);
    KBLDeleteImage(big);
}

// A save onto a full disk, in every format that writes, fails saying the
// disk is full (not a write fault of no named cause), over an old file and
// as a new one: the old file stays as it was and nothing is left beside it.
TEST(KblCodecs, SavesOntoAFullDiskSaySoAndKeepTheOldFile)
{
    struct Case {
        const char* name;
        short code;
        int bpp, options;
    };
    static const Case kCases[] = {
        {"png", KBL_FORMAT_PNG, 24, KBL_SAVE_LZW},    {"jpg", KBL_FORMAT_JPEG, 24, KBL_SAVE_JPEG},
        {"bmp", KBL_FORMAT_BMP, 24, KBL_SAVE_STORED}, {"tif", KBL_FORMAT_TIFF, 24, KBL_SAVE_LZW},
        {"gif", KBL_FORMAT_GIF, 8, KBL_SAVE_LZW},     {"pcx", KBL_FORMAT_PCX, 8, KBL_SAVE_RLE},
        {"tga", KBL_FORMAT_TGA, 24, KBL_SAVE_STORED}};
    const std::string old = "old contents";
    kvtest::OnFullDisk(
        [&](const std::string& folder) {
            for (const Case& c : kCases) kbltest::WriteFile(folder + "/old." + c.name, old);
        },
        [&](const std::string& folder) {
            int faults = 0;
            std::vector<std::string> olds;
            for (const Case& c : kCases) olds.push_back(std::string("old.") + c.name);
            std::sort(olds.begin(), olds.end());
            std::string expectedNames;
            for (const std::string& name : olds) expectedNames += (expectedNames.empty() ? "" : " ") + name;
            for (const Case& c : kCases) {
                // Noise, larger than a stream's buffer: the codec's own
                // writes fail, not only the last flush.
                const short image = KBLCreateImage(300, 200, c.bpp);
                BYTE* bits = KBLGetBits(image);
                unsigned v = 107;
                for (int i = 0; i < KBLGetScanBytes(image) * 200; ++i)
                    bits[i] = static_cast<BYTE>((v = v * 1103515245u + 12345u) >> 24);
                for (const char* stem : {"new.", "old."}) {
                    const std::string path = folder + "/" + stem + c.name;
                    ::SetLastError(0);
                    const BOOL saved = KBLSaveImage(image, path.c_str(), c.code, c.options, 80, nullptr);
                    const DWORD error = ::GetLastError();
                    if (saved || error != ERROR_DISK_FULL) {
                        std::fprintf(stderr, "%s: saved %d, error %u (not a full disk)\n", path.c_str(), saved,
                                     unsigned(error));
                        ++faults;
                    }
                }
                KBLDeleteImage(image);
                if (kbltest::ReadFile(folder + "/old." + c.name) != old) {
                    std::fprintf(stderr, "old.%s changed\n", c.name);
                    ++faults;
                }
            }
            const std::string left = kvtest::NamesBesideFiller(folder);
            if (left != expectedNames) {
                std::fprintf(stderr, "the folder holds '%s'\n", left.c_str());
                ++faults;
            }
            return faults ? 1 : 0;
        });
}

// A hundred picture saves killed at random moments: the file reads back as
// the old picture or the new one, and nothing stays beside it.
TEST(KblCodecs, SavesKilledAtRandomLeaveTheOldPictureOrTheNew)
{
    kbltest::Scratch scratch;
    const std::string path = scratch.Path("photo.png");
    auto picture = [](unsigned seed) {
        const short image = KBLCreateImage(200, 150, 24);
        BYTE* bits = KBLGetBits(image);
        const int stride = KBLGetScanBytes(image);
        unsigned v = seed;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200 * 3; ++x)
                bits[y * stride + x] = static_cast<BYTE>((v = v * 1103515245u + 12345u) >> 24);
        return image;
    };
    const short pictures[2] = {picture(1), picture(2)};
    ASSERT_TRUE(KBLSaveImage(pictures[0], path.c_str(), KBL_FORMAT_PNG, 0, 0, nullptr));
    auto save = [&](int n) { KBLSaveImage(pictures[n % 2], path.c_str(), KBL_FORMAT_PNG, 0, 0, nullptr); };
    kvtest::KillSavesAtRandom(100, save, [&](int round) {
        const short back = KBLLoadImage(nullptr, path.c_str(), nullptr);
        ASSERT_GT(back, 0) << "round " << round;
        EXPECT_TRUE(KBLCompareImages(back, pictures[0]) || KBLCompareImages(back, pictures[1])) << "round " << round;
        KBLDeleteImage(back);
        kvtest::ExpectNothingLeftBeside(scratch.folder(), "photo.png", [&] { save(0); });
    });
    KBLDeleteImage(pictures[0]);
    KBLDeleteImage(pictures[1]);
}

TEST(KblCodecs, TransparencyTravelsThroughPngGifAndIco)
{
    kbltest::Scratch scratch;
    for (const int bpp : {8, 24}) {
        const short image = Picture(bpp);
        const short mask = KBLCreateImage(37, 23, 1);
        BYTE* m = KBLGetBits(mask);
        for (int y = 0; y < 10; ++y) m[y * KBLGetScanBytes(mask)] = 0xF0; // left columns of the bottom rows
        ASSERT_TRUE(KBLSetImageTransparentEx(image, mask));
        for (const short code : {KBL_FORMAT_PNG, KBL_FORMAT_GIF, KBL_FORMAT_ICO}) {
            if (code == KBL_FORMAT_GIF && bpp == 24) continue;
            const std::string path = scratch.Path("t" + std::to_string(code) + ".img");
            ASSERT_TRUE(KBLSaveImage(image, path.c_str(), code, 0x04, 0, nullptr)) << code;
            const short back = KBLLoadImage(nullptr, path.c_str(), nullptr);
            ASSERT_GT(back, 0) << code;
            ASSERT_TRUE(KBLIsImageTransparent(back)) << code << " " << bpp;
            RECT box{};
            KBLGetOptimalRect(&box, KBLGetImageTransparentImageEx(back), 0);
            EXPECT_EQ(box.left, 0);
            EXPECT_EQ(box.right, 4);
            EXPECT_EQ(box.top, 13); // bottom rows: top-down 13..22
            EXPECT_EQ(box.bottom, 23);
            KBLDeleteImage(back);
        }
        KBLDeleteImage(image);
    }
}

TEST(KblCodecs, GifFrameOnALargerScreenLoadsWithTheScreenAroundItTransparent)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    // A 13 x 5 frame at an odd place of a 40 x 30 screen, with maps of 2, 8
    // and 128 entries (loads of 1, 4 and 8 bits), with and without
    // transparent pixels of its own: one crop, written six ways.
    kbltest::MagickGroup frames{"rose: -crop 13x5+20+10 +repage", {}};
    std::vector<std::string> paths;
    for (const int colours : {2, 9, 100}) {
        for (const bool own : {false, true}) {
            paths.push_back(scratch.Path("f" + std::to_string(colours) + (own ? "t" : "") + ".gif"));
            frames.files.push_back(
                {"-colors " + std::to_string(colours) +
                     (own ? " -alpha set -channel A -fx '(i==4&&j==2)||(i==12&&j==0)?0:1' +channel" : "") +
                     " -repage 40x30+11+7",
                 paths.back()});
        }
    }
    // Three runs side by side, as each colour reduction costs ImageMagick
    // half a second.
    std::vector<std::string> makes;
    for (size_t i = 0; i < frames.files.size(); i += 2)
        makes.push_back(kbltest::MagickWrites({{frames.picture, {frames.files[i], frames.files[i + 1]}}}));
    kbltest::ShellAll(makes);
    // ImageMagick's pixels of the frames; the screen around them is clear.
    const std::vector<std::string> pixels = kbltest::MagickOutputs(paths, "", "+repage -depth 8", "rgba");
    size_t at = 0;
    for (const int colours : {2, 9, 100}) {
        for (const bool own : {false, true}) {
            const std::string& path = paths[at];
            const std::string& rgba = pixels[at++];
            const short image = KBLLoadImage(nullptr, path.c_str(), nullptr);
            ASSERT_GT(image, 0) << path;
            ASSERT_EQ(KBLWidth(image), 40);
            ASSERT_EQ(KBLHeight(image), 30);
            if (!own) {
                EXPECT_EQ(KBLbpp(image), colours == 2 ? 1 : colours == 9 ? 4 : 8) << path;
            }
            ASSERT_EQ(rgba.size(), 13u * 5 * 4);
            const kbltest::Rgb ours = kbltest::ImageRgb(image);
            const short mask = KBLGetImageTransparentImageEx(image);
            ASSERT_GT(mask, 0);
            int wrong = 0, clear = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool inside = x >= 11 && x < 24 && y >= 7 && y < 12;
                    const size_t f = inside ? static_cast<size_t>((y - 7) * 13 + x - 11) : 0;
                    const bool expected = !inside || rgba[4 * f + 3] == 0;
                    clear += expected;
                    if (expected != (KBLSuckColor(mask, x, y, x, y) != 0)) ++wrong;
                    if (!expected && std::memcmp(&rgba[4 * f], &ours.bytes[3 * static_cast<size_t>(y * 40 + x)], 3))
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << path;
            EXPECT_EQ(clear, 40 * 30 - 13 * 5 + (own ? 2 : 0)) << path;
            KBLDeleteImage(image);
        }
    }
}

TEST(KblCodecs, JpegEndingEarlyKeepsItsRowsAndClearsTheRest)
{
    kbltest::RequireTool("convert");
    kbltest::RequireTool("djpeg");
    kbltest::Scratch scratch;
    // Noise, so the data of every row is about as long; cut at a third.
    const std::string whole = scratch.Path("noise.jpg"), cut = scratch.Path("cut.jpg");
    Shell("convert -size 64x480 xc: +noise Random -colorspace Gray -quality 90 '" + whole + "'");
    const std::string bytes = Shell("cat '" + whole + "'");
    ASSERT_GT(bytes.size(), 3000u);
    Shell("head -c " + std::to_string(bytes.size() / 3) + " '" + whole + "' > '" + cut + "'");
    const short full = KBLLoadImage(nullptr, whole.c_str(), nullptr);
    const short image = KBLLoadImage(nullptr, cut.c_str(), nullptr);
    ASSERT_GT(full, 0);
    ASSERT_GT(image, 0);
    ASSERT_EQ(KBLHeight(image), 480);
    const kbltest::Rgb a = kbltest::ImageRgb(full), b = kbltest::ImageRgb(image);
    const size_t row = 64 * 3;
    // The rows the data holds decode as in the whole file (the first quarter
    // at least); past the data nothing is decoded: black, not the grey of
    // empty blocks (the second half at least).
    int kept = 0, cleared = 0;
    while (kept < 480 && std::memcmp(&a.bytes[kept * row], &b.bytes[kept * row], row) == 0) ++kept;
    while (cleared < 480) {
        const unsigned char* r = &b.bytes[(479 - cleared) * row];
        if (std::count(r, r + row, 0) != static_cast<long>(row)) break;
        ++cleared;
    }
    EXPECT_GE(kept, 120);
    EXPECT_GE(cleared, 240);
    EXPECT_LE(kept + cleared, 480);
    KBLDeleteImage(full);
    KBLDeleteImage(image);
}

TEST(KblCodecs, TgaWhoseRunsCannotCoverThePictureIsNotTakenForOne)
{
    kbltest::Scratch scratch;
    // Run-length true colour, 200 x 100: a packet covers 128 pixels at most.
    auto file = [&](int packets) {
        std::string t(18, '\0');
        t[2] = 10;
        t[12] = static_cast<char>(200);
        t[14] = 100;
        t[16] = 24;
        for (int i = 0; i < packets; ++i) t += std::string("\xFF\x10\x20\x30", 4);
        const std::string path = scratch.Path("runs" + std::to_string(packets) + ".tga");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(t.data(), 1, t.size(), f);
        std::fclose(f);
        return path;
    };
    const int needed = (200 * 100 + 127) / 128;
    const std::string enough = file(needed), short_ = file(needed - 1);
    FileInfoRecord info{};
    EXPECT_EQ(KBLGetInfoFileEx(enough.c_str(), &info), KBL_FORMAT_TGA);
    const short image = KBLLoadImage(nullptr, enough.c_str(), nullptr);
    ASSERT_GT(image, 0);
    EXPECT_EQ(KBLSuckColor(image, 199, 99, 199, 99), RGB(0x30, 0x20, 0x10));
    KBLDeleteImage(image);
    EXPECT_EQ(KBLGetInfoFileEx(short_.c_str(), &info), 0);
    EXPECT_EQ(KBLLoadImage(nullptr, short_.c_str(), nullptr), 0);
}

} // namespace
