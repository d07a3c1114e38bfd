// Metafile images: handles, loading, drawing (against libwmf's wmf2gd),
// METAFILEPICTs, saving (read back by wmf2svg) and the clipboard.
#include "kvl32c.h"
#include "wmf_fixtures.h"

#include "kbl32c.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/metafile.h"
#include "win/user.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace kvl_test;

namespace {

bool HaveTool(const char* name)
{
    // The shell's "command -v" exits with 0 only when it finds the tool.
    return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

// Reads a little-endian word. The caller makes sure that at + 1 lies within the bytes.
uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Metafiles only: no core is installed here. Each test gets a new folder with a placeable box.wmf,
// red square and blue ellipse, and a plain.wmf without a physical size. Handles taken through Load
// are deleted in TearDown, which keeps the numbering predictable for the next test.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TempFolder("image");
        WmfDrawing box;
        box.shapes = {{Shape::Rectangle, 0, 0, 1270, 1270, 0xFF0000}, {Shape::Ellipse, 1270, 0, 2540, 1270, 0x0000FF}};
        ASSERT_TRUE(WriteWmf(P("box.wmf"), box));
        WmfDrawing plain;
        plain.placeable = false;
        plain.windowWidth = 100;
        plain.windowHeight = 100;
        plain.shapes = {{Shape::Rectangle, 0, 0, 100, 100, 0x000000}};
        ASSERT_TRUE(WriteWmf(P("plain.wmf"), plain));
    }
    void TearDown() override
    {
        for (short h : handles) KVLDeleteImage(h);
    }
    short Load(const std::string& path, int offset = 0)
    {
        const short h = KVLLoadImageOffset(path.c_str(), offset, 0);
        // Only real handles are kept for TearDown; a failed load gives 0.
        if (h) handles.push_back(h);
        return h;
    }
    std::string P(const char* name) const { return folder + "/" + name; }
    std::string folder;
    std::vector<short> handles;
};

TEST_F(ImageTest, HandlesAreTheSmallestFree)
{
    // The test loads directly because it deletes the images itself. That the first handle is 1
    // relies on earlier tests having deleted theirs.
    const short a = KVLLoadImage(P("box.wmf").c_str(), 0);
    const short b = KVLLoadImage(P("box.wmf").c_str(), 0);
    const short c = KVLLoadImage(P("plain.wmf").c_str(), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(KVLDeleteImage(2), 1);
    EXPECT_EQ(KVLDeleteImage(2), 0) << "a handle that names no image";
    EXPECT_EQ(KVLWidth(2), 0);
    EXPECT_EQ(KVLStretchDraw(nullptr, 0, 0, 1, 1, 2), 0);
    // The freed number 2 is given out again before 4 is.
    const short d = KVLLoadImage(P("plain.wmf").c_str(), 0);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(KVLWidth(a), 2540);
    EXPECT_EQ(KVLHeight(a), 1270);
    EXPECT_EQ(KVLWidth(d), 299);
    EXPECT_EQ(KVLDeleteImage(0), 0);
    // These are handles 1, 3 and 2; b is left out since its number now belongs to d.
    for (short h : {a, c, d}) EXPECT_EQ(KVLDeleteImage(h), 1);
    EXPECT_EQ(KVLBreakLoad(), 0);
}

TEST_F(ImageTest, LoadingFailuresLeaveNoRecord)
{
    WriteBytes(P("cut.wmf"), [&] {
        auto b = ReadBytes(P("box.wmf"));
        // 30 bytes leave 8 after the 22-byte placeable header, while a metafile header takes 18.
        b.resize(30);
        return b;
    }());
    WriteBytes(P("junk.wmf"), std::vector<uint8_t>(64, 0x42));
    EXPECT_EQ(Load(P("cut.wmf")), 0) << "fewer bits than a metafile header";
    EXPECT_EQ(Load(P("junk.wmf")), 0);
    EXPECT_EQ(Load(P("missing.wmf")), 0);
    EXPECT_EQ(Load(P("picture.txt")), 0);
    EXPECT_EQ(Load(P("box.wmf")), 1) << "the failed loads left no handle taken";
    // A metafile length beyond the file is a short read.
    EXPECT_EQ(KVLLoadImageOffset2(P("box.wmf").c_str(), 0, 1 << 30, 0), 0);
}

TEST_F(ImageTest, ExtensionFirstContentAtAnOffset)
{
    // A metafile one byte into a file named .kmf: by extension it is a native
    // drawing (the core, not loaded here, reads those); at offset 1 the
    // content tells a metafile.
    std::vector<uint8_t> bytes{0};
    const auto wmf = ReadBytes(P("box.wmf"));
    bytes.insert(bytes.end(), wmf.begin(), wmf.end());
    WriteBytes(P("x.kmf"), bytes);
    // The extension decides at offset 0, and with no core the load fails, even though a metafile
    // follows one byte later.
    EXPECT_EQ(Load(P("x.kmf")), 0);
    const short h = Load(P("x.kmf"), 1);
    ASSERT_NE(h, 0);
    EXPECT_EQ(KVLWidth(h), 2540);
    METAFILEPICT mfp{};
    ASSERT_EQ(KVLGetMetafile(&mfp, h), 1);
    // 2540 units at 1000 per inch are 2.54 inches or 64.516 mm. In hundredths of a millimetre that
    // is 6451.6, cut to 6451.
    EXPECT_EQ(mfp.xExt, 6451);
    DeleteMetaFile(mfp.hMF);
    // An embedded metafile with its own length.
    bytes.insert(bytes.end(), 100, 0xEE);
    WriteBytes(P("y.kmf"), bytes);
    // The length covers the metafile alone, so the 100 bytes appended after it are left out.
    const short sized = KVLLoadImageOffset2(P("y.kmf").c_str(), 1, static_cast<int>(wmf.size()), 0);
    ASSERT_NE(sized, 0);
    // This handle did not come through Load, so it has to be handed to TearDown here.
    handles.push_back(sized);
}

TEST_F(ImageTest, MetafilePictures)
{
    const short box = Load(P("box.wmf"));
    const short plain = Load(P("plain.wmf"));
    METAFILEPICT mfp{};
    ASSERT_EQ(KVLGetMetafile(&mfp, box), 1);
    EXPECT_EQ(mfp.mm, MM_ANISOTROPIC);
    EXPECT_EQ(mfp.xExt, 6451) << "64.516 mm";
    EXPECT_EQ(mfp.yExt, 3225) << "32.258 mm";
    ASSERT_NE(mfp.hMF, nullptr);
    const UINT size = GetMetaFileBitsEx(mfp.hMF, 0, nullptr);
    // The first call asks only for the size. Adding the 22 bytes of the placeable header has to
    // give the length of the file.
    EXPECT_EQ(size + 22, ReadBytes(P("box.wmf")).size()) << "the bits without the placeable header";
    DeleteMetaFile(mfp.hMF);
    ASSERT_EQ(KVLGetMetafile(&mfp, plain), 1);
    // Without units per inch there is no physical size, so the extents are 0, not derived from the
    // 299 that the width reports. The metafile itself is still delivered and has to be deleted.
    EXPECT_EQ(mfp.xExt, 0);
    EXPECT_EQ(mfp.yExt, 0);
    DeleteMetaFile(mfp.hMF);
    EXPECT_EQ(KVLGetMetafile(&mfp, 0), 0);
    EXPECT_EQ(KVLGetMetafile(&mfp, 77), 0);
}

TEST_F(ImageTest, UnitsPerInchZeroGivesNoSize)
{
    auto bytes = ReadBytes(P("box.wmf"));
    // The word at 14 holds the units per inch, by which the size is divided, so 0 must be caught.
    // The checksum at 20 is left as it was, and the load has to succeed all the same.
    bytes[14] = bytes[15] = 0;
    WriteBytes(P("zero.wmf"), bytes);
    const short h = Load(P("zero.wmf"));
    ASSERT_NE(h, 0);
    METAFILEPICT mfp{};
    ASSERT_EQ(KVLGetMetafile(&mfp, h), 1);
    EXPECT_EQ(mfp.xExt, 0);
    EXPECT_EQ(mfp.yExt, 0);
    DeleteMetaFile(mfp.hMF);
}

// The share of pixels near a colour.
double Coverage(const QImage& image, QRgb colour)
{
    long near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The differences of the three channels are added up and must stay below 60. That
            // admits slightly blended edges, while white is 510 away from pure red.
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <
                60)
                ++near;
        }
    // The result runs from 0 to 1. The image must not be empty, or this divides by zero.
    return static_cast<double>(near) / (image.width() * image.height());
}

// The bounding box of the pixels near a colour.
QRect Extent(const QImage& image, QRgb colour)
{
    // A default QRect is empty, and uniting it with a pixel gives that pixel; if no pixel matches,
    // the box stays empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <
                60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

QImage ImageOf(short bitmapImage)
{
    const int w = KBLWidth(bitmapImage), h = KBLHeight(bitmapImage);
    QImage out(w, h, QImage::Format_RGB32);
    const auto* bits = static_cast<const uint8_t*>(KBLGetBits(bitmapImage));
    // Rows are padded to a multiple of four bytes: a width of 254 gives 762 bytes, rounded up to
    // 764.
    const int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom up and pixels as blue, green, red, so the first image row is
            // the last one in memory.
            const uint8_t* p = bits + (h - 1 - y) * stride + x * 3;
            out.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return out;
}

// Plays the image into a white 24-bit bitmap of w x h.
QImage Draw(short image, int w, int h)
{
    const short target = KBLCreateImage(w, h, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(target));
    // Parts the metafile does not paint stay white, which the colour comparisons rely on.
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    EXPECT_EQ(KVLStretchDraw(dc, 0, 0, w, h, image), 1);
    // The bitmap has to leave the device context before the context and the bitmap are deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The pixels are copied into a QImage of its own, so they outlast the target deleted on the
    // next line.
    QImage out = ImageOf(target);
    KBLDeleteImage(target);
    return out;
}

TEST_F(ImageTest, PlaybackMatchesAnotherReader)
{
    if (!HaveTool("wmf2gd")) GTEST_SKIP() << "libwmf-bin (scripts/deps.txt) is not installed";
    // A white ground over the whole box, so that every reader takes the
    // same picture bounds, and outlined shapes.
    WmfDrawing drawing;
    drawing.outlines = true;
    drawing.shapes = {{Shape::Rectangle, 0, 0, 2540, 1270, 0xFFFFFF},
                      {Shape::Rectangle, 100, 100, 1100, 1200, 0xFF0000},
                      {Shape::Ellipse, 1300, 100, 2400, 1200, 0x0000FF},
                      {Shape::Triangle, 600, 300, 1900, 1000, 0x00A000}};
    ASSERT_TRUE(WriteWmf(P("scene.wmf"), drawing));
    const short h = Load(P("scene.wmf"));
    ASSERT_NE(h, 0);
    // 254 x 127 is a tenth of the box of 2540 x 1270, so the picture is not distorted.
    const QImage ours = Draw(h, 254, 127);
    ours.save(QString::fromStdString(P("ours.png")));
    ASSERT_EQ(std::system(("wmf2gd --maxwidth=254 --maxheight=127 --maxsize -o '" + P("theirs.png") + "' '" +
                           P("scene.wmf") + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    QImage theirs(QString::fromStdString(P("theirs.png")));
    ASSERT_FALSE(theirs.isNull());
    // The tool may choose a slightly different size within its limits; scaling makes both images
    // cover the same pixels.
    theirs = theirs.convertToFormat(QImage::Format_RGB32).scaled(254, 127);
    for (QRgb colour : {qRgb(255, 0, 0), qRgb(0, 160, 0)}) {
        const double a = Coverage(ours, colour), b = Coverage(theirs, colour);
        // The lower bound keeps two blank images from passing as equal.
        EXPECT_GT(a, 0.05) << std::hex << colour;
        // The two renderers may differ at the edges: 0.02 of 254 x 127 is about 645 pixels.
        EXPECT_NEAR(a, b, 0.02) << std::hex << colour;
    }
    // That reader only outlines ellipses: their extents must agree.
    const QRect a = Extent(ours, qRgb(0, 0, 255)), b = Extent(theirs, qRgb(0, 0, 255));
    EXPECT_FALSE(a.isEmpty());
    // Two pixels of play on each side allow for different rounding and outline placement.
    EXPECT_NEAR(a.left(), b.left(), 2);
    EXPECT_NEAR(a.right(), b.right(), 2);
    EXPECT_NEAR(a.top(), b.top(), 2);
    EXPECT_NEAR(a.bottom(), b.bottom(), 2);
}

// The fields of a placeable header as they stand in the file. For bytes that are no such header,
// ReadPlaceable leaves them at 0 and checksumOk false.
struct Placeable {
    int left, top, right, bottom, unitsPerInch;
    bool checksumOk;
};

Placeable ReadPlaceable(const std::vector<uint8_t>& b)
{
    Placeable p{};
    // The size is tested first because U16 does not check its index. The four-byte key 0x9AC6CDD7
    // is compared as two words, the low one first.
    if (b.size() < 22 || U16(b, 0) != 0xCDD7 || U16(b, 2) != 0x9AC6) return p;
    // Box coordinates are signed 16-bit numbers, so the cast keeps negative ones negative.
    p.left = static_cast<int16_t>(U16(b, 6));
    p.top = static_cast<int16_t>(U16(b, 8));
    p.right = static_cast<int16_t>(U16(b, 10));
    p.bottom = static_cast<int16_t>(U16(b, 12));
    p.unitsPerInch = U16(b, 14);
    uint16_t sum = 0;
    // The checksum is the exclusive or of the ten words before it and is stored as the eleventh,
    // at 20.
    for (int i = 0; i < 20; i += 2) sum ^= U16(b, i);
    p.checksumOk = sum == U16(b, 20);
    return p;
}

// A metafile image of the given physical size, through the clipboard.
short ImageOfSize(LONG xExt, LONG yExt)
{
    HDC rec = CreateMetaFileA(nullptr);
    SetWindowExtEx(rec, 1000, 500, nullptr);
    Rectangle(rec, 10, 10, 990, 490);
    METAFILEPICT mfp{MM_ANISOTROPIC, xExt, yExt, CloseMetaFile(rec)};
    // The clipboard takes its data as movable global memory, holding the METAFILEPICT itself,
    // which in turn names the metafile.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof mfp);
    std::memcpy(GlobalLock(mem), &mfp, sizeof mfp);
    GlobalUnlock(mem);
    EXPECT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // From here on the clipboard owns both the memory block and the metafile in it, so neither is
    // freed here.
    SetClipboardData(CF_METAFILEPICT, mem);
    CloseClipboard();
    // The handle is not recorded here; the caller has to add it to handles.
    return KVLCreateImageFromClipboard(nullptr);
}

TEST_F(ImageTest, SavingWritesPlaceableMetafiles)
{
    const short box = Load(P("box.wmf"));
    ASSERT_EQ(KVLSaveImage(box, P("saved.wmf").c_str(), 1010, 0), 1);
    const auto saved = ReadBytes(P("saved.wmf"));
    const Placeable p = ReadPlaceable(saved);
    EXPECT_TRUE(p.checksumOk);
    EXPECT_EQ(p.left, 0);
    // The size comes back through the truncated extent: 6451 / 2540 * 1000 = 2539.8, which has to
    // be rounded and not cut to reach the original 2540.
    EXPECT_EQ(p.right, 2540) << "6451 hundredths of a millimetre at 1000 units per inch";
    EXPECT_EQ(p.bottom, 1270);
    EXPECT_EQ(p.unitsPerInch, 1000);
    EXPECT_EQ(saved.size(), ReadBytes(P("box.wmf")).size());
    struct stat st {};
    ASSERT_EQ(stat(P("saved.wmf").c_str(), &st), 0);
    // Others may read the saved file, and only its owner may write it.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Only metafile output, and never into a missing folder; the old file stays.
    EXPECT_EQ(KVLSaveImage(box, P("saved.wmf").c_str(), 1020, 0), 0);
    EXPECT_EQ(KVLSaveImage(box, P("nofolder/x.wmf").c_str(), 1010, 0), 0);
    EXPECT_EQ(KVLSaveImage(0, P("x.wmf").c_str(), 1010, 0), 0);
    EXPECT_EQ(KVLSaveImage(99, P("x.wmf").c_str(), 1010, 0), 0);
    // The refused save in format 1020 named this same file, so the comparison shows that it fails
    // before the target is touched.
    EXPECT_EQ(ReadBytes(P("saved.wmf")), saved);

    // 900 mm: the box halves once, and its units per inch with it.
    const short wide = ImageOfSize(90000, 45000);
    ASSERT_NE(wide, 0);
    handles.push_back(wide);
    ASSERT_EQ(KVLSaveImage(wide, P("wide.wmf").c_str(), 1010, 0), 1);
    const Placeable w = ReadPlaceable(ReadBytes(P("wide.wmf")));
    // At 1000 units per inch 900 mm would be 35433, beyond the signed 16-bit limit of 32767.
    // Halving gives 17716 at 500 units per inch, and the 450 mm of height become 8858.
    EXPECT_EQ(w.right, 17716);
    EXPECT_EQ(w.bottom, 8858);
    EXPECT_EQ(w.unitsPerInch, 500);
    // Turned back into millimetres the box gives 899.97, so halving the units along with the box
    // keeps the physical size.
    EXPECT_NEAR(w.right * 25.4 / w.unitsPerInch, 900.0, 0.1);

    // A plain metafile has no physical size: its own window gives the box.
    const short plain = Load(P("plain.wmf"));
    ASSERT_EQ(KVLSaveImage(plain, P("plain-saved.wmf").c_str(), 1010, 0), 1);
    const Placeable q = ReadPlaceable(ReadBytes(P("plain-saved.wmf")));
    EXPECT_EQ(q.right, 100);
    EXPECT_EQ(q.bottom, 100);
    // Only a value above 0 is required, as a 0 here would leave the saved file without a size
    // again.
    EXPECT_GT(q.unitsPerInch, 0);

    // The checks above have already run by now; without the tool only the reading by another
    // program is skipped.
    if (!HaveTool("wmf2svg")) GTEST_SKIP() << "libwmf-bin (scripts/deps.txt) is not installed";
    for (const char* name : {"saved.wmf", "wide.wmf", "plain-saved.wmf"}) {
        const std::string svg = P("out.svg");
        ASSERT_EQ(std::system(("wmf2svg -o '" + svg + "' '" + P(name) + "' >/dev/null 2>&1").c_str()), 0) << name;
        std::ifstream in(svg);
        std::stringstream text;
        text << in.rdbuf();
        // One element of a usual shape is enough: this shows that the other reader found drawing
        // records, not that they look right.
        EXPECT_TRUE(std::regex_search(text.str(), std::regex("<(rect|ellipse|path|polygon)"))) << name;
    }
}

TEST_F(ImageTest, ClipboardRoundTrip)
{
    const short box = Load(P("box.wmf"));
    ASSERT_EQ(KVLCopyImageToClipboard(nullptr, box, CF_METAFILEPICT, TRUE), 1);
    const short pasted = KVLCreateImageFromClipboard(nullptr);
    ASSERT_NE(pasted, 0);
    handles.push_back(pasted);
    // The source image reports 2540, its placeable box. The clipboard carries no such header, so
    // the pasted image reports the extents in hundredths of a millimetre.
    EXPECT_EQ(KVLWidth(pasted), 6451) << "the clipboard's extents";
    METAFILEPICT a{}, b{};
    ASSERT_EQ(KVLGetMetafile(&a, box), 1);
    ASSERT_EQ(KVLGetMetafile(&b, pasted), 1);
    EXPECT_EQ(b.xExt, a.xExt);
    EXPECT_EQ(b.yExt, a.yExt);
    // With a null buffer the call returns the number of bytes, which sizes the vectors for the two
    // reads below.
    std::vector<uint8_t> bitsA(GetMetaFileBitsEx(a.hMF, 0, nullptr)), bitsB(GetMetaFileBitsEx(b.hMF, 0, nullptr));
    GetMetaFileBitsEx(a.hMF, static_cast<UINT>(bitsA.size()), bitsA.data());
    GetMetaFileBitsEx(b.hMF, static_cast<UINT>(bitsB.size()), bitsB.data());
    EXPECT_EQ(bitsA.size(), bitsB.size());
    // The metafiles handed out belong to the caller; the images remain usable and are drawn below.
    DeleteMetaFile(a.hMF);
    DeleteMetaFile(b.hMF);
    // The share of red has to be exactly equal, since both images are played by the same code at
    // the same size.
    EXPECT_EQ(Coverage(Draw(pasted, 100, 50), qRgb(255, 0, 0)), Coverage(Draw(box, 100, 50), qRgb(255, 0, 0)));
}

TEST_F(ImageTest, OtherClipboardFormatsFailBeforeEmptying)
{
    const short box = Load(P("box.wmf"));
    // Five letters and the closing zero that CF_TEXT requires.
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();
    EXPECT_EQ(KVLCopyImageToClipboard(nullptr, box, CF_BITMAP, TRUE), 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "the clipboard was left alone";
    // A handle that names no image must be refused before the clipboard is emptied as well, so the
    // text is still there afterwards.
    EXPECT_EQ(KVLCopyImageToClipboard(nullptr, 0, CF_METAFILEPICT, TRUE), 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(KVLCreateImageFromClipboard(nullptr), 0) << "no metafile there";
}

TEST_F(ImageTest, ClipboardPictureWithoutExtentsHasNoSize)
{
    // Zero extents do not stop the image from being created; it simply has no size to report.
    const short h = ImageOfSize(0, 0);
    ASSERT_NE(h, 0);
    handles.push_back(h);
    METAFILEPICT mfp{};
    ASSERT_EQ(KVLGetMetafile(&mfp, h), 1);
    EXPECT_EQ(mfp.xExt, 0);
    DeleteMetaFile(mfp.hMF);
    // In a METAFILEPICT negative extents tell the shape of the picture, here 2:1, but no
    // measurements.
    const short proportion = ImageOfSize(-2000, -1000);
    ASSERT_NE(proportion, 0);
    handles.push_back(proportion);
    ASSERT_EQ(KVLGetMetafile(&mfp, proportion), 1);
    EXPECT_EQ(mfp.xExt, 0) << "negative extents give only a proportion";
    DeleteMetaFile(mfp.hMF);
}

} // namespace
