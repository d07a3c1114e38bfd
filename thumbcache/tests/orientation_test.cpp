// Photographs taken with the camera turned: the orientation their files
// record, and the turns that bring the decoded picture upright.
#include "thumbcache/orientation.h"

#include "kbl32c.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace kphoto;

namespace {

// Top-down pixel access over the library's bottom-up rows.
struct Picture {
    // Picture does not own the handle: copies share one image, and the struct has no destructor to
    // free it, so a test has to delete what it no longer needs.
    short image;
    int width() const { return KBLWidth(image); }
    int height() const { return KBLHeight(image); }
    BYTE* at(int x, int y) const
    {
        // The row length is asked for instead of taken as 3 x width, since bitmap rows are padded;
        // without it the second row would be read from the wrong place.
        const int stride = KBLCalcScanBytes(width(), 24);
        // The top row lies last in memory: in a picture two pixels high, y = 0 starts one stride
        // in and y = 1 starts at the first byte.
        return KBLGetBits(image) + std::size_t(height() - 1 - y) * stride + 3 * x;
    }
    std::uint32_t get(int x, int y) const
    {
        const BYTE* p = at(x, y);
        // The first byte becomes the low eight bits, the same order set() writes, so a value below
        // 0x1000000 comes back unchanged.
        return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    }
    void set(int x, int y, std::uint32_t v) const
    {
        BYTE* p = at(x, y);
        p[0] = BYTE(v), p[1] = BYTE(v >> 8), p[2] = BYTE(v >> 16);
    }
};

// Where a stored pixel (x, y) of a w x h picture lies once upright, as the
// orientation's definition gives it (where the stored first row and first
// column lie when the scene is seen upright).
POINT uprightOf(int orientation, int x, int y, int w, int h)
{
    // Values 5 to 8 exchange x and y, so a w x h stored picture stands h x w upright. With
    // orientation 6 and a stored 2 x 3 picture, the first pixel (0, 0) goes to (3 - 1 - 0, 0) =
    // (2, 0), the top right corner of the 3 x 2 scene.
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
    }
}

std::uint32_t colourAt(int x, int y)
{
    // Each pixel of the 3 x 2 scene gets its own colour, so a misplaced one shows. x changes the
    // low byte (0x30, 0x70, 0xB0) and y the middle one (0x20, 0x60) without a carry between them;
    // (2, 1) gives 0x1060B0.
    return std::uint32_t(0x102030 + x * 0x40 + y * 0x4000);
}

// The stored picture of an upright 3 x 2 scene for the orientation.
Picture storedFor(int orientation)
{
    const int uw = 3, uh = 2;
    const bool swap = SwapsSides(orientation);
    // For 5 to 8 the stored sides are exchanged, 2 x 3, so that the turn under test has to bring
    // back 3 x 2.
    const int w = swap ? uh : uw, h = swap ? uw : uh;
    Picture p{KBLCreateImage(w, h, 24)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each stored pixel takes the colour of the place it must end up in. The expectation
            // thus rests on uprightOf alone and not on the steps being tested.
            const POINT u = uprightOf(orientation, x, y, w, h);
            p.set(x, y, colourAt(u.x, u.y));
        }
    return p;
}

void expectUpright(const Picture& p, const std::string& what)
{
    // The sizes are asserted first, because get() works out addresses from them and the loops
    // below run over a fixed 3 x 2. A failed assertion leaves this helper only; the calling test
    // goes on and deletes its image.
    ASSERT_EQ(p.width(), 3) << what;
    ASSERT_EQ(p.height(), 2) << what;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.get(x, y), colourAt(x, y)) << what << " at " << x << "," << y;
}

// Mirrors a picture as the TIFF decoder does for orientations 5 to 8.
void flipAsTheTiffDecoder(const Picture& p, int orientation)
{
    // Indexed by orientation - 4: 5 is not flipped, 6 is flipped horizontally, 7 both ways and 8
    // vertically. Entry 0 just fills the place of orientation 4, which the condition below keeps
    // out.
    const int modes[5] = {0, 0, KBL_FLIP_HORIZONTAL, KBL_FLIP_HORIZONTAL | KBL_FLIP_VERTICAL, KBL_FLIP_VERTICAL};
    if (orientation >= 5 && modes[orientation - 4]) KBLFlipImage(p.image, modes[orientation - 4]);
}

} // namespace

TEST(Orientation, EachOfTheEightValuesComesUpright)
{
    for (int o = 1; o <= 8; ++o) {
        Picture stored = storedFor(o);
        ASSERT_GT(stored.image, 0);
        // The second argument says whether the pixels come from the TIFF decoder. From here on the
        // test uses the returned handle alone, and that is the one it deletes.
        const short upright = MakeUpright(stored.image, StepsFor(o, false));
        ASSERT_GT(upright, 0) << o;
        expectUpright(Picture{upright}, "orientation " + std::to_string(o));
        KBLDeleteImage(upright);
    }
}

TEST(Orientation, TiffPicturesMirroredByTheDecoderComeUpright)
{
    for (int o = 1; o <= 8; ++o) {
        // Orientations 2 to 4 the decoder delivers upright already.
        Picture decoded = o <= 4 ? storedFor(1) : storedFor(o);
        flipAsTheTiffDecoder(decoded, o);
        // The same orientation numbers need other steps here: nothing is left to do for 2 to 4,
        // and for 5 to 8 only what the decoder's mirroring did not cover.
        const short upright = MakeUpright(decoded.image, StepsFor(o, true));
        ASSERT_GT(upright, 0) << o;
        expectUpright(Picture{upright}, "TIFF orientation " + std::to_string(o));
        KBLDeleteImage(upright);
    }
}

namespace {

// Builds a 38-byte TIFF block: an 8-byte header, a directory with two 12-byte entries, and a zero
// offset that ends the chain of directories. It serves as a whole TIFF file and as the Exif body
// inside the JPEG and PNG files.
std::vector<unsigned char> tiffBlock(bool intel, int orientation, bool withTag = true)
{
    auto put16 = [&](std::vector<unsigned char>& d, unsigned v) {
        if (intel)
            d.insert(d.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
        else
            d.insert(d.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
    };
    std::vector<unsigned char> d;
    d.push_back(intel ? 'I' : 'M');
    d.push_back(intel ? 'I' : 'M');
    put16(d, 42);
    put16(d, 0), put16(d, 0); // the first directory's offset, patched below
    // The directory follows the header directly, at offset 8. As the value fits one byte, only the
    // low byte of the four is patched: the first (d[4]) in little-endian order, the last (d[7]) in
    // big-endian.
    const unsigned at = 8;
    if (intel)
        d[4] = at;
    else
        d[7] = at;
    put16(d, 2);
    // An entry before the orientation: ImageWidth, a SHORT.
    put16(d, 0x0100), put16(d, 3), put16(d, 1), put16(d, 0), put16(d, 640), put16(d, 0);
    // Without the tag the entry stays but carries another number, and its value is still the
    // orientation. A reader that went by position and not by tag would then return 6 where 1 is
    // expected.
    put16(d, withTag ? 0x0112 : 0x0131), put16(d, 3), put16(d, 1), put16(d, 0), put16(d, unsigned(orientation));
    put16(d, 0);
    put16(d, 0), put16(d, 0);
    return d;
}

std::vector<unsigned char> jpegWith(const std::vector<unsigned char>& tiff)
{
    std::vector<unsigned char> d = {0xFF, 0xD8};
    // A JFIF segment first, as cameras' files often have.
    d.insert(d.end(), {0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0});
    // A segment's length counts its own two bytes and the six of the Exif mark, but not the FF E1
    // before it: 2 + 6 + 38 = 46 for the block built above.
    const std::size_t length = 2 + 6 + tiff.size();
    d.insert(d.end(), {0xFF, 0xE1, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
    d.insert(d.end(), {'E', 'x', 'i', 'f', 0, 0});
    d.insert(d.end(), tiff.begin(), tiff.end());
    d.insert(d.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return d;
}

std::vector<unsigned char> pngWith(const std::vector<unsigned char>& tiff)
{
    std::vector<unsigned char> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<unsigned char>& body) {
        const std::size_t n = body.size();
        // A PNG chunk's length is big-endian whatever the byte order of the Exif inside, and
        // counts the body alone, without the type and the CRC.
        d.insert(d.end(), {static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                           static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
        d.insert(d.end(), type, type + 4);
        d.insert(d.end(), body.begin(), body.end());
        d.insert(d.end(), 4, 0); // the CRC, not checked here
    };
    chunk("IHDR", std::vector<unsigned char>(13, 1));
    chunk("eXIf", tiff);
    chunk("IEND", {});
    return d;
}

} // namespace

TEST(Orientation, ReadFromJpegPngAndTiffFiles)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int value;
        bool tiff;
    } cases[] = {
        {"JPEG, little-endian Exif", jpegWith(tiffBlock(true, 6)), 6, false},
        {"JPEG, big-endian Exif", jpegWith(tiffBlock(false, 8)), 8, false},
        {"JPEG without the tag", jpegWith(tiffBlock(true, 6, false)), 1, false},
        {"JPEG, a value out of range", jpegWith(tiffBlock(true, 9)), 1, false},
        {"PNG eXIf", pngWith(tiffBlock(false, 3)), 3, false},
        {"TIFF", tiffBlock(true, 5), 5, true},
        {"JPEG cut short in its Exif", {}, 1, false},
        {"not a picture", {'G', 'I', 'F', '8', '9', 'a'}, 1, false},
    };
    cases[6].bytes = jpegWith(tiffBlock(true, 6));
    // Thirty bytes end inside the TIFF block: 2 for the start, 9 for JFIF, 10 up to the block,
    // then 9 of its 38. The segment still claims its full length, so the reader must go by the
    // bytes it was given. The index 6 has to follow any reordering of the list above.
    cases[6].bytes.resize(30);
    for (const Case& c : cases) {
        const FileOrientation o = OrientationOfBytes(c.bytes.data(), c.bytes.size());
        // Whatever holds no usable orientation reads as 1, the upright value, so callers get no
        // separate failure.
        EXPECT_EQ(o.value, c.value) << c.what;
        EXPECT_EQ(o.tiff, c.tiff) << c.what;
    }
}
